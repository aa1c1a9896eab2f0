// Before a Tqk or Vqh flash is written: the revert of a pending activation when the update
// flags ask for it, and the preparation that checks the image and hands the firmware the
// package data and the component table, keeping the firmware's answer per component.
#include "kor_ops_logic.h"
#include "kor_update_package.h"
#include "parvox_i_internal.h"
#include "public/parvox_mac_types.h"
#include "parvox_i_tqk_nvm.h"
#include "parvox_i_tqk_update.h"
#include "shared/parvox_aci_nvm.h"
#include "shared/parvox_type.h"

namespace {

// Check flags of the image validation: everything, everything but the option ROM, and the
// recovery-bank modules as well.
constexpr uint32_t kCheckAll = 0x7FFFFFFF;
constexpr uint32_t kCheckAllButOrom = 0x7FFFFFBF;
constexpr uint32_t kCheckRecovery = 0xFFFFFFFF;
// Transfer flags of a component-table entry: first, middle, last; a lone entry is both
// first and last.
constexpr uint8_t kTransferFirst = 1;
constexpr uint8_t kTransferMiddle = 2;
constexpr uint8_t kTransferLast = 4;
constexpr uint8_t kTransferOnly = kTransferFirst | kTransferLast;

bool TqkInRecovery(KOR_ADAPTER_HANDLE handle) {
    return KorGetMacType(handle) == KOR_MAC_TYPE_PARVOX_TQK && _KorTqkIsInRecoveryMode(handle);
}

// Whether the component in `slot` goes to the firmware: the NVM always, the option ROM and
// the netlist unless the update flags skip them.
bool Selected(uint32_t slot, uint32_t updateFlags) {
    if (slot == KOR_PACKAGE_SLOT_OPTION_ROM) {
        return (updateFlags & KOR_TQK_UPDATE_SKIP_OROM) == 0;
    }
    if (slot == KOR_PACKAGE_SLOT_NETLIST) {
        return (updateFlags & KOR_TQK_UPDATE_SKIP_NETLIST) == 0;
    }
    return true;
}

// Sends the package data and the selected present entries of `table`. The transfer flags
// follow the entries actually sent, so that the last flag reaches the firmware even when the
// update flags drop the last present entry.
KOR_STATUS PassComponentTable(parvox_hw* hw, KOR_PASS_COMPONENT_TABLE* table, uint32_t updateFlags) {
    uint32_t toSend[KOR_PACKAGE_SLOTS] = {};
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < KOR_PACKAGE_SLOTS; slot++) {
        const KOR_PACKAGE_COMPONENT& c = table->Component[slot];
        if (c.Present == 0) {
            continue;
        }
        if (c.Entry == nullptr || c.EntryLength == 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Buffer is NULL or empty for 0x070B module: %d.\n", slot);
            return KOR_INVALID_PARAMETER;
        }
        if (Selected(slot, updateFlags)) {
            toSend[count++] = slot;
        }
    }
    if (count == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "No modules for update, while there should be.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (parvox_nvm_set_pkg_data(hw, false, table->PackageData, table->PackageDataLength) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Command 0x070A failed!\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t slot = toSend[i];
        KOR_PACKAGE_COMPONENT& c = table->Component[slot];
        const uint8_t transfer = count == 1       ? kTransferOnly
                                 : i + 1 == count ? kTransferLast
                                 : i == 0         ? kTransferFirst
                                                  : kTransferMiddle;
        if (parvox_nvm_pass_component_tbl(hw, c.Entry, c.EntryLength, transfer, &table->Answer[slot][0],
                                          &table->Answer[slot][1]) != PARVOX_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Command 0x070B failed!\n");
            return KOR_AQ_COMMAND_FAILED;
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorTqkCheckAndPerformRollback(KOR_ADAPTER_HANDLE handle, uint32_t updateFlags) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    if (_KorParvoxGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_PARAMETER;
    }
    if (TqkInRecovery(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Recovery mode detected, skiping checks for rollback.\n");
        return KOR_SUCCESS;
    }
    uint32_t pending = 0;
    KOR_STATUS status = _KorTqkIsPendingUpdate(handle, &pending);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Pending Update function is failed with error 0x%x\n", status);
        return status;
    }
    if ((updateFlags & KOR_TQK_UPDATE_REVERT_FIRST) == 0 || pending == 0) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Revert is required to update a new image\n");
    status = _KorTqkWriteActivate(handle, KOR_TQK_ACTIVATE_REVERT);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Write activate function failed with error 0x%x\n", status);
    }
    return status;
}

KOR_STATUS _KorTqkPrepareUpdate(KOR_ADAPTER_HANDLE handle, void* record, uint32_t recordSize, const uint8_t* image,
                                uint32_t imageSize, bool validateImage, uint32_t updateFlags) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t mode = _KorTqkGetFlashAccessMode(handle);
    if (mode == KOR_PARVOX_FLASH_MODE_BLANK || mode == KOR_PARVOX_FLASH_MODE_GLOBAL_BLANK) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Blank mode detected - skipping preupdate image checks.\n");
        return KOR_SUCCESS;
    }
    if (validateImage) {
        if (image == nullptr || imageSize < KOR_TQK_IMAGE_MIN_SIZE || imageSize > KOR_TQK_IMAGE_MAX_SIZE) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Incorrect image size.\n");
            return KOR_FLASH_IMAGE_BAD;
        }
        if ((updateFlags & KOR_TQK_UPDATE_SKIP_IMAGE_CHECK) == 0) {
            const uint32_t checks = (updateFlags & KOR_TQK_UPDATE_SKIP_OROM) != 0        ? kCheckAllButOrom
                                    : (updateFlags & KOR_TQK_UPDATE_RECOVERY_IMAGE) != 0 ? kCheckRecovery
                                                                                         : kCheckAll;
            const KOR_STATUS status = KorValidateImageForUpdate(handle, checks, image, imageSize);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Image check has failed.\n");
                return status;
            }
        }
    }
    KOR_STATUS status = _KorTqkCheckAndPerformRollback(handle, updateFlags);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const bool owned = context->NvmHeld == 0;
    if (owned) {
        status = _KorTqkAcquireFlashOwnership(handle, 1);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
            return status;
        }
    }
    auto* table = static_cast<KOR_PASS_COMPONENT_TABLE*>(record);
    if ((updateFlags & KOR_TQK_UPDATE_UNIFIED_FLOW) == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flags indicated that uniform flow (pDCR153) should not be called.\n");
    } else if (!context->Hw.dev_caps.common_cap.nvm_unified_update) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH,
                      "Device caps indicated that uniform flow (pDCR153) should not be called.\n");
    } else if (table == nullptr || recordSize < sizeof(KOR_PASS_COMPONENT_TABLE)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Buffer is NULL.\n");
        status = KOR_INVALID_PARAMETER;
    } else if (table->PackageData == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Buffer PackageData is NULL.\n");
        status = KOR_INVALID_PARAMETER;
    } else {
        status = PassComponentTable(&context->Hw, table, updateFlags);
    }
    if (owned) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Releasing FLASH ownership\n");
        (void)_KorTqkReleaseFlashOwnership(handle);
    }
    return status;
}

bool _KorTqkIsOptInSupported(KOR_ADAPTER_HANDLE handle) { return _KorParvoxGetContext(handle) != nullptr; }
