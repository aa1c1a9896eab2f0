// Checks around an update of a 100-gigabit adapter: the preparation (image size, image
// validation, pending-update revert, and the package data and component table the firmware
// judges first), the validation of an image's signed modules against those in flash, the
// security revision check, end of manufacturing, lockdown and the DPLL upgrade wait.
//
// Every operation leaves the flash ownership as its caller had it: what it takes it gives
// back, and what the caller held is held again when it returns.
#include "vexa_i_update_checks.h"

#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_update_package.h"
#include "shared/vexa_common.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_nvm.h"
#include "shared/vexa_sideband.h"
#include "vexa_i_flash_banks.h"
#include "vexa_i_image_write.h"
#include "vexa_i_internal.h"
#include "vexa_i_nvm.h"
#include "vexa_i_security.h"
#include "vexa_i_verify.h"

namespace {

constexpr uint32_t kLastValidatedModule = 27;
// Shadow-RAM word holding the 4 KB page of the factory-settings area (bits 14:0).
constexpr uint32_t kFactorySettingsPointerWord = 0x61;
constexpr uint32_t kCssModuleSizeField = 24;
constexpr uint32_t kCssModuleIdField = 60;
constexpr uint32_t kCssKeyField = 128;
constexpr uint32_t kCssDeviceIdFromEnd = 16;  // the device id sits this far before the header's end
constexpr uint32_t kDpllBusyPolls = 10;
constexpr uint32_t kDpllDonePolls = 240;
constexpr uint32_t kDpllPollMs = 1000;
// Transfer flags of the package and component-table commands.
constexpr uint8_t kTransferStart = 1;
constexpr uint8_t kTransferMiddle = 2;
constexpr uint8_t kTransferEnd = 4;
constexpr uint8_t kTransferOnly = kTransferStart | kTransferEnd;

struct VexaCssGeometry {
    uint32_t size;
    uint32_t keyBytes;  // 0: the part has no signing key in the header
};

VexaCssGeometry _KorVexaCssGeometry(KOR_ADAPTER_HANDLE handle, const KOR_VEXA_ADAPTER_INTERFACE* context) {
    const uint32_t size = _KorVexaCssHeaderSize(handle);
    const uint32_t key = context->Hw.mac_type == VEXA_MAC_6 ? 388 : context->Hw.mac_type == VEXA_MAC_3 ? 0 : 260;
    return {size, key};
}

// Flash ownership as a caller holds it, restored when the scope ends.
struct VexaOwnershipScope {
    KOR_ADAPTER_HANDLE handle;
    KOR_VEXA_ADAPTER_INTERFACE* context;
    bool heldOnEntry;
};

VexaOwnershipScope _KorVexaEnterOwnership(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context) {
    return {handle, context, context->FlashOwnershipHeld != 0};
}

// Gives back or takes again so that the ownership is what it was on entry.
KOR_STATUS _KorVexaRestoreOwnership(const VexaOwnershipScope& scope) {
    const bool held = scope.context->FlashOwnershipHeld != 0;
    if (held && !scope.heldOnEntry) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing FLASH ownership\n");
        return KorReleaseFlashOwnership(scope.handle);
    }
    if (!held && scope.heldOnEntry) {
        const KOR_STATUS status = KorAcquireFlashOwnership(scope.handle, 1);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to re-acquire flash ownership\n");
        }
        return status;
    }
    return KOR_SUCCESS;
}

// Taken here, given back by the ownership scope.
KOR_STATUS _KorVexaTakeOwnershipIfFree(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context) {
    bool taken = false;
    return _KorVexaTakeWriteOwnership(handle, context, &taken);
}

bool _KorVexaIsBlankMode(KOR_ADAPTER_HANDLE handle) {
    const uint32_t mode = _KorVexaGetFlashAccessMode(handle);
    return mode == KOR_VEXA_FLASH_MODE_SPI || mode == KOR_VEXA_FLASH_MODE_BIT_BANG;
}

// On a blank flash there is nothing in flash to compare with and no firmware to ask for
// minimum revisions; what the image itself shows can still be checked: its NVM module's CSS
// header must lie inside the module and name this device.
KOR_STATUS _KorVexaCheckImageForBlankFlash(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context,
                                           const uint8_t* image, uint32_t size) {
    uint8_t* nvm = nullptr;
    uint32_t length = 0;
    KOR_STATUS status =
        _KorVexaGetModuleFromComboImage(handle, KOR_VEXA_MODULE_NVM, const_cast<uint8_t*>(image), size, &nvm, &length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Cannot get module %d from image\n", status,
                      (int)KOR_VEXA_MODULE_NVM);
        return status;
    }
    const VexaCssGeometry css = _KorVexaCssGeometry(handle, context);
    if (length < css.size) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM module of the image cannot hold its CSS header\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    const uint16_t deviceId = vexa_le16(nvm + css.size - kCssDeviceIdFromEnd);
    if (deviceId != context->Hw.device_id) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Device ID for module %d do not match\n", KOR_FLASH_IMAGE_BAD,
                      (int)KOR_VEXA_MODULE_NVM);
        return KOR_FLASH_IMAGE_BAD;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                  "Blank flash: security revisions and signing keys cannot be compared with the device\n");
    return KOR_SUCCESS;
}

// Sends the package data and the component table of the present, selected components.
KOR_STATUS _KorVexaSendComponentTable(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_PASS_COMPONENT_TABLE* table,
                                      uint32_t flags) {
    if (table->PackageData == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Buffer PackageData is NULL.\n");
        return KOR_INVALID_PARAMETER;
    }
    // Sent in this order; a component the flags skip is neither sent nor counted, so the
    // last one sent carries the end flag.
    const uint32_t order[KOR_PACKAGE_SLOTS] = {KOR_PACKAGE_SLOT_OPTION_ROM, KOR_PACKAGE_SLOT_NETLIST,
                                               KOR_PACKAGE_SLOT_NVM};
    bool selected[KOR_PACKAGE_SLOTS] = {};
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < KOR_PACKAGE_SLOTS; ++slot) {
        const KOR_PACKAGE_COMPONENT& c = table->Component[slot];
        if (c.Present == 0) {
            continue;
        }
        if (c.Entry == nullptr || c.EntryLength == 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Buffer is NULL or empty for 0x070B module: %d.\n", (int)slot);
            return KOR_INVALID_PARAMETER;
        }
        const bool skipped = (slot == KOR_PACKAGE_SLOT_OPTION_ROM && (flags & KOR_VEXA_PREPARE_SKIP_OPTION_ROM) != 0) ||
                             (slot == KOR_PACKAGE_SLOT_NETLIST && (flags & KOR_VEXA_PREPARE_SKIP_NETLIST) != 0);
        selected[slot] = !skipped;
        count += skipped ? 0 : 1;
    }
    if (count == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "No modules for update, while there should be.\n");
        return KOR_INVALID_PARAMETER;
    }
    vexa_hw* hw = &context->Hw;
    const uint8_t first = count == 1 ? kTransferOnly : kTransferStart;
    if (vexa_nvm_set_pkg_data(hw, count == 1, table->PackageData, table->PackageDataLength) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Command 0x070A failed!\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    uint32_t sent = 0;
    for (uint32_t slot : order) {
        if (!selected[slot]) {
            continue;
        }
        const uint8_t transfer = sent == 0 ? first : (sent + 1 == count ? kTransferEnd : kTransferMiddle);
        KOR_PACKAGE_COMPONENT& c = table->Component[slot];
        if (vexa_nvm_pass_component_tbl(hw, c.Entry, c.EntryLength, transfer, &table->Answer[slot][0],
                                        &table->Answer[slot][1]) != VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Command 0x070B failed!\n");
            return KOR_AQ_COMMAND_FAILED;
        }
        ++sent;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorVexaPrepareUpdate(KOR_ADAPTER_HANDLE handle, void* record, uint32_t recordSize, const uint8_t* image,
                                 uint32_t imageSize, uint8_t checkImage, uint32_t flags) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const bool sizeChecked = checkImage != 0;
    if (sizeChecked &&
        (image == nullptr || imageSize < KOR_VEXA_IMAGE_SIZE_MIN || imageSize > KOR_VEXA_IMAGE_SIZE_MAX)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Incorrect image size.\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    if (_KorVexaIsBlankMode(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Blank mode detected - skipping preupdate image checks.\n");
        if (sizeChecked && (flags & KOR_VEXA_PREPARE_SKIP_VALIDATION) == 0) {
            return _KorVexaCheckImageForBlankFlash(handle, context, image, imageSize);
        }
        return KOR_SUCCESS;
    }
    if (sizeChecked && (flags & KOR_VEXA_PREPARE_SKIP_VALIDATION) == 0) {
        const uint32_t mask = (flags & KOR_VEXA_PREPARE_SKIP_OPTION_ROM) != 0 ? 0x7FFFFFBF : 0x7FFFFFFF;
        const KOR_STATUS status = KorValidateImageForUpdate(handle, mask, image, imageSize);
        if (status == KOR_NETLIST_SIGNATURE_UNKNOWN) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot determine whether Netlist is signed\n");
        } else if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Image check has failed.\n");
            return status;
        }
    }
    KOR_STATUS status = _KorVexaCheckAndPerformRollback(handle, flags);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const bool taken = context->FlashOwnershipHeld == 0;
    if (taken) {
        status = KorAcquireFlashOwnership(handle, 1);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
            return status;
        }
    }
    if ((flags & KOR_VEXA_PREPARE_UNIFORM_FLOW) == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Flags indicated that uniform flow (pDCR153) should not be called.\n");
    } else if (context->Hw.dev_caps.common_cap.nvm_unified_update == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                      "Device caps indicated that uniform flow (pDCR153) should not be called.\n");
    } else if (record == nullptr || recordSize < sizeof(KOR_PASS_COMPONENT_TABLE)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Buffer is NULL.\n");
        status = KOR_INVALID_PARAMETER;
    } else {
        status = _KorVexaAcquireToolsAq(handle);
        if (status == KOR_SUCCESS) {
            status = _KorVexaSendComponentTable(context, static_cast<KOR_PASS_COMPONENT_TABLE*>(record), flags);
            _KorVexaReleaseToolsAq(handle);
        }
    }
    if (taken) {
        KorReleaseFlashOwnership(handle);
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing FLASH ownership\n");
    }
    return status;
}

KOR_STATUS _KorVexaIsEomDone(KOR_ADAPTER_HANDLE handle, bool* done) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (_KorVexaGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (done == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t page = 0;
    KOR_STATUS status = KorReadEepromBuffer16(handle, kFactorySettingsPointerWord, 1, &page);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Could not read Factory Settings word.\n");
        return status;
    }
    uint16_t marker = 0;
    status = KorReadFlash16(handle, (uint32_t)(page & 0x7FFF) * 4096 + KOR_VEXA_EOM_MARKER_OFFSET, &marker);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Could not read Password word from the flash.\n");
        return status;
    }
    *done = marker == KOR_VEXA_EOM_MARKER;
    return KOR_SUCCESS;
}

namespace {

KOR_STATUS _KorVexaLockdownByte(KOR_ADAPTER_HANDLE handle, bool* out, bool status, const char* recoveryText) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorVexaIsInRecoveryMode(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s", recoveryText);
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS result = _KorVexaDiscoverCapabilities(handle);
    if (result == KOR_SUCCESS) {
        const vexa_common_caps_record& caps = context->Hw.dev_caps.common_cap;
        *out = (status ? caps.fw_lockdown_status : caps.fw_lockdown_support) != 0;
    }
    return result;
}

}  // namespace

KOR_STATUS _KorVexaGetFwLockdownSupport(KOR_ADAPTER_HANDLE handle, bool* supported) {
    return _KorVexaLockdownByte(handle, supported, false,
                                "Recovery mode detected - skipping check for lockdown support");
}

KOR_STATUS _KorVexaGetFwLockdownStatus(KOR_ADAPTER_HANDLE handle, bool* status) {
    return _KorVexaLockdownByte(handle, status, true, "Recovery mode detected - can not read the lockdown status.\n");
}

KOR_STATUS _KorVexaCheckDpllFwUpgrade(KOR_ADAPTER_HANDLE handle, uint32_t* inProgress, uint32_t* complete) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (_KorVexaGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (inProgress == nullptr || complete == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    *inProgress = 0;
    *complete = 0;
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    bool busy = false;
    for (uint32_t i = 0; i < kDpllBusyPolls && !busy; ++i) {
        busy = (_KorVexaReadOr(adapter, KOR_VEXA_REG_DPLL_STATUS, 0) & KOR_VEXA_DPLL_LOAD_BUSY) != 0;
        if (!busy) {
            KorDelayMilliseconds(kDpllPollMs);
        }
    }
    if (!busy) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "PHY_FW_LOAD_BUSY bit not set, can continue with normal flow\n");
        return KOR_SUCCESS;
    }
    *inProgress = 1;
    for (uint32_t i = 0; i < kDpllDonePolls; ++i) {
        KorDelayMilliseconds(kDpllPollMs);
        // A failed read counts as still busy.
        if ((_KorVexaReadOr(adapter, KOR_VEXA_REG_DPLL_STATUS, KOR_VEXA_DPLL_LOAD_BUSY) & KOR_VEXA_DPLL_LOAD_BUSY) ==
            0) {
            *complete = (_KorVexaReadOr(adapter, KOR_VEXA_REG_DPLL_STATUS, 0) & KOR_VEXA_DPLL_LOAD_DONE) != 0 ? 1 : 0;
            return KOR_SUCCESS;
        }
    }
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: DPLL FW upgrade failed\n");
    return KOR_DPLL_FW_UPGRADE_FAILED;
}

// ---- Image validation -------------------------------------------------------------------------

KOR_STATUS _KorVexaValidateImageForUpdate(KOR_ADAPTER_HANDLE handle, uint32_t flags, const uint8_t* image,
                                          uint32_t size) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (_KorVexaGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || size == 0) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t module = 0; module <= kLastValidatedModule; ++module) {
        if (!KorIsFlashModuleSupported(handle, module)) {
            continue;
        }
        const bool netlist = module == KOR_VEXA_MODULE_NETLIST;
        if (!netlist && !_KorVexaIsFlashModuleSigned(handle, module)) {
            continue;
        }
        uint8_t* data = nullptr;
        uint32_t length = 0;
        KOR_STATUS status =
            KorGetModuleFromComboImage(handle, module, const_cast<uint8_t*>(image), size, &data, &length);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Cannot get module %d from image\n", status, (int)module);
            return status;
        }
        if (module == KOR_VEXA_MODULE_OPTION_ROM && (flags & KOR_VEXA_VALIDATE_OPTION_ROM) == 0) {
            continue;
        }
        status = _KorVexaValidateModuleForUpdate(handle, module, flags, data, length);
        if (status == KOR_NETLIST_SIGNATURE_UNKNOWN) {
            if (netlist) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot determine whether Netlist is signed\n");
            }
            return status;
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Module %x cannot be updated\n", status, module);
            return status;
        }
    }
    return KOR_SUCCESS;
}

namespace {

// One CSS header field of the image compared with the same bytes of the module in flash.
// In recovery mode a field the flash cannot give is left unchecked (logged); a field that
// differs is refused all the same.
KOR_STATUS _KorVexaCompareField(KOR_ADAPTER_HANDLE handle, uint32_t module, const uint8_t* data, uint32_t length,
                                uint32_t offset, uint32_t bytes, const char* name, bool recovery) {
    if ((uint64_t)offset + bytes > length) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Searching for %s beyond the buffer size\n", name);
        return KOR_FLASH_IMAGE_BAD;
    }
    uint8_t* flash = static_cast<uint8_t*>(KOR_ALLOCATE(bytes));
    if (flash == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not allocate memory for %s\n", name);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    KOR_STATUS status = KorReadFlashModule(handle, module, offset, flash, bytes);
    if (status != KOR_SUCCESS) {
        if (recovery) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Recovery mode: %s of module %d cannot be read, not compared\n", name,
                          (int)module);
            status = KOR_SUCCESS;
        } else {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Could not read %s for module %d\n", status, name,
                          (int)module);
        }
    } else if (memcmp(flash, data + offset, bytes) != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: %s for module %d do not match\n", KOR_FLASH_IMAGE_BAD, name,
                      (int)module);
        status = KOR_FLASH_IMAGE_BAD;
    }
    KOR_FREE(flash);
    return status;
}

KOR_STATUS _KorVexaValidateModuleHeld(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t module,
                                      uint32_t flags, const uint8_t* data, uint32_t length, bool recovery) {
    uint32_t moduleSize = 0;
    KOR_STATUS status = KorGetFlashModuleSize(handle, module, &moduleSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (length != moduleSize) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Incorrect buffer size\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    const VexaCssGeometry css = _KorVexaCssGeometry(handle, context);
    if (css.keyBytes == 0) {
        flags &= ~KOR_VEXA_VALIDATE_SIGNING_KEY;
    }
    if (length < css.size) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Module %d cannot hold its CSS header\n", (int)module);
        return KOR_FLASH_IMAGE_BAD;
    }
    const uint32_t header = module == KOR_VEXA_MODULE_NVM ? 0 : length - css.size;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Calculated CSS header offset %X\n", header);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Calculated RSA key size %X\n", css.keyBytes / 2);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Calculated device ID offset %X\n", css.size - kCssDeviceIdFromEnd);
    if ((flags & KOR_VEXA_VALIDATE_SREV) != 0) {
        status = _KorVexaCheckSecurityRevision(handle, module, data, length);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Security check failed\n", status);
            return status;
        }
    }
    if (module == KOR_VEXA_MODULE_NETLIST) {
        bool imageSigned = false;
        bool flashSigned = false;
        status = _KorVexaIsNetlistModuleSigned(handle, data, length, &imageSigned);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to verify whether Netlist from image is signed\n");
            return status;
        }
        status = _KorVexaIsNetlistModuleSigned(handle, nullptr, 0, &flashSigned);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                          "ERROR: Failed to verify whether current Netlist on the device is signed\n");
            return recovery ? KOR_SUCCESS : status;
        }
        if (!imageSigned || !flashSigned) {
            return KOR_SUCCESS;
        }
    }
    struct Field {
        uint32_t flag, offset, bytes;
        const char* name;
    };
    const Field fields[] = {
        {KOR_VEXA_VALIDATE_MODULE_ID, header + kCssModuleIdField, 4, "LAD ModuleID"},
        {KOR_VEXA_VALIDATE_MODULE_SIZE, header + kCssModuleSizeField, 4, "Module Size"},
        {KOR_VEXA_VALIDATE_DEVICE_ID, header + css.size - kCssDeviceIdFromEnd, 2, "Device ID"},
        {KOR_VEXA_VALIDATE_SIGNING_KEY, header + kCssKeyField, css.keyBytes, "RSA Public Key"},
    };
    for (const Field& f : fields) {
        if ((flags & f.flag) == 0) {
            continue;
        }
        status = _KorVexaCompareField(handle, module, data, length, f.offset, f.bytes, f.name, recovery);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorVexaValidateModuleForUpdate(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t flags,
                                           const uint8_t* data, uint32_t length) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!KorIsFlashModuleSupported(handle, module) || data == nullptr || length == 0) {
        return KOR_INVALID_PARAMETER;
    }
    const VexaOwnershipScope scope = _KorVexaEnterOwnership(handle, context);
    // In recovery mode the capabilities are not refreshed; the checks run on what can be read.
    const bool recovery = _KorVexaIsInRecoveryMode(handle);
    if (!recovery) {
        const KOR_STATUS status = _KorVexaDiscoverCapabilities(handle);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (module == KOR_VEXA_MODULE_NETLIST && context->Hw.dev_caps.common_cap.netlist_auth == 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                          "Skip security checks for Netlist as Netlist authentication is not supported\n");
            return KOR_SUCCESS;
        }
    }
    KOR_STATUS status = _KorVexaTakeOwnershipIfFree(handle, context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not acquire Tools Q \n");
        _KorVexaRestoreOwnership(scope);
        return status;
    }
    status = _KorVexaValidateModuleHeld(handle, context, module, flags, data, length, recovery);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing Tools Q\n");
    _KorVexaReleaseToolsAq(handle);
    const KOR_STATUS restored = _KorVexaRestoreOwnership(scope);
    return status != KOR_SUCCESS ? status : restored;
}

KOR_STATUS _KorVexaIsSecurityCheckDisabled(KOR_ADAPTER_HANDLE handle, bool* disabled) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (disabled == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // The capabilities are read without the flash ownership; the caller gets back what it had.
    const VexaOwnershipScope scope = _KorVexaEnterOwnership(handle, context);
    if (scope.heldOnEntry) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing FLASH ownership\n");
        KorReleaseFlashOwnership(handle);
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (!_KorVexaIsInRecoveryMode(handle)) {
        status = _KorVexaDiscoverCapabilities(handle);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot discover device capabilities\n");
        }
    }
    const KOR_STATUS restored = _KorVexaRestoreOwnership(scope);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (restored != KOR_SUCCESS) {
        return restored;
    }
    *disabled = context->Hw.dev_caps.common_cap.sec_rev_disabled != 0;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, *disabled ? "Security check disabled\n" : "Security check enabled\n");
    return KOR_SUCCESS;
}

namespace {

// The minimum security revision that applies to a module and whether one is in force.
KOR_STATUS _KorVexaReadMinSrev(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t module,
                               bool optIn, uint32_t* minimum, bool* valid) {
    *valid = false;
    const bool netlist = module == KOR_VEXA_MODULE_NETLIST;
    if (context->Hw.mac_type == VEXA_MAC_3) {
        uint32_t current = 0;
        uint32_t inNvm = 0;
        const bool held = context->FlashOwnershipHeld != 0;
        if (held && KorReleaseFlashOwnership(handle) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to temporarily release flash ownership\n");
        }
        const KOR_STATUS status = _KorVexaGetSecurityRevisionInfo(handle, module, &current, minimum, &inNvm);
        if (held && KorAcquireFlashOwnership(handle, 1) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to re-acquire flash ownership\n");
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
        *valid = !netlist || optIn;
        return KOR_SUCCESS;
    }
    uint32_t count = 0;
    KOR_STATUS status = _KorVexaGetTlvMinSecRev(handle, module, &count, nullptr);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t* words = static_cast<uint16_t*>(KOR_ALLOCATE(2 * count));
    if (words == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not allocate memory for MinSREV TLV\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    status = _KorVexaGetTlvMinSecRev(handle, module, &count, words);
    if (status == KOR_SUCCESS) {
        const bool orom = module == KOR_VEXA_MODULE_OPTION_ROM;
        const uint32_t first = orom ? 3 : 1;
        *valid = (words[0] & (orom ? 0x2 : 0x1)) != 0 && (!netlist || optIn);
        *minimum = (uint32_t)words[first] | (uint32_t)words[first + 1] << 16;
    }
    KOR_FREE(words);
    return status;
}

KOR_STATUS _KorVexaReadFlashSrev(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t offset, uint32_t* srev) {
    uint8_t bytes[4] = {};
    const KOR_STATUS status = KorReadFlashModule(handle, module, offset, bytes, sizeof bytes);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read SREV from flash\n");
        return status;
    }
    *srev = vexa_le32(bytes);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaRefuseRollback(KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t module) {
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Module %d has SREV lower than on device\n", (int)module);
    uint64_t first = 0;
    uint64_t last = 0;
    if (vexa_aq_get_mgblty_error_code_resp(&context->Hw, 0, &first, &last) == VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Downgrade not permitted. Reponse from AQ 0xFF12:\n");
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "First Error Code - Flags: %d, Command Code: %d, Response code: %d\n",
                      (int)(first & 0xFF), (int)((first >> 8) & 0xFF), (int)((first >> 16) & 0xFFFF));
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Last Error Code - Flags: %d, Command Code: %d, Response code: %d\n",
                      (int)(last & 0xFF), (int)((last >> 8) & 0xFF), (int)((last >> 16) & 0xFFFF));
    }
    return KOR_LOWER_SECURITY_REVISION;
}

// The check itself, with the tools queue and the flash ownership held. In recovery mode a
// reference value the device cannot give leaves the revision unchecked (logged), while a
// revision below a reference that could be read is still refused.
KOR_STATUS _KorVexaCheckSrevHeld(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t module,
                                 const uint8_t* data, uint32_t length, bool recovery) {
    const bool netlist = module == KOR_VEXA_MODULE_NETLIST;
    const bool optIn = KorIsOptInSupported(handle);
    if (!netlist && !optIn) {
        if (recovery) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Skipping security revision check in recovery mode\n");
            return KOR_SUCCESS;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: OPT-IN is not supported\n");
        return KOR_NVM_UPDATE_FAILED;
    }
    bool checkDisabled = false;
    if (_KorVexaIsSecurityCheckDisabled(handle, &checkDisabled) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Cannot determine security check enablement\n");
    }
    uint32_t minimum = 0;
    bool minimumValid = false;
    if (_KorVexaReadMinSrev(handle, context, module, optIn, &minimum, &minimumValid) != KOR_SUCCESS && !netlist) {
        if (recovery) {
            minimumValid = false;  // compared with the flash below, where it can be read
        } else {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, context->Hw.mac_type == VEXA_MAC_3
                                                    ? "ERROR: Could not get MinSREV value\n"
                                                    : "ERROR: Could not get MinSREV from PFA\n");
            return KOR_NVM_UPDATE_FAILED;
        }
    }
    uint32_t moduleSize = 0;
    KOR_STATUS status = KorGetFlashModuleSize(handle, module, &moduleSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get flash module size\n");
        return status;
    }
    if (length != moduleSize) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Incorrect buffer size\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    const uint32_t header = _KorVexaCssHeaderSize(handle);
    if (module != KOR_VEXA_MODULE_NVM && length < header) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Searching for SREV beyond the buffer size\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    const uint32_t offset =
        module == KOR_VEXA_MODULE_NVM ? KOR_VEXA_CSS_SREV_OFFSET : length - header + KOR_VEXA_CSS_SREV_OFFSET;
    if (offset >= length || length - offset < 4) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Searching for SREV beyond the buffer size\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    const uint32_t imageSrev = vexa_le32(data + offset);
    if (!netlist) {
        uint32_t reference = minimum;
        if (minimumValid) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Image SREV will be compared with MinSREV as it's valid\n");
        } else {
            status = _KorVexaReadFlashSrev(handle, module, offset, &reference);
            if (status != KOR_SUCCESS) {
                if (recovery) {
                    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Skipping security revision check in recovery mode\n");
                    return KOR_SUCCESS;
                }
                return status;
            }
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Image SREV will be compared with SREV from flash\n");
        }
        if (imageSrev >= reference) {
            return KOR_SUCCESS;
        }
        if (checkDisabled) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                          "WARNING: Module %d has SREV lower than on device. It's not treated as an error as "
                          "security check is disabled.\n",
                          (int)module);
            return KOR_SUCCESS;
        }
        return _KorVexaRefuseRollback(context, module);
    }
    uint32_t flashSrev = 0;
    if (minimumValid) {
        status = _KorVexaReadFlashSrev(handle, module, offset, &flashSrev);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    bool imageSigned = false;
    status = _KorVexaIsNetlistModuleSigned(handle, data, length, &imageSigned);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to verify whether netlist in image is signed\n");
        return status;
    }
    if (!imageSigned) {
        if (minimumValid) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                          "ERROR: Netlist in image is unsigned while netlist MinSREV is valid - reject update\n");
            return KOR_UNSIGNED_MODULE_REFUSED;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                      "Netlist in image is unsigned, netlist MinSREV is invalid - no need for SREV checks\n");
        return KOR_SUCCESS;
    }
    if (!minimumValid) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                      "Netlist in image is signed, netlist MinSREV is invalid - no need for SREV checks\n");
        return KOR_SUCCESS;
    }
    if (checkDisabled) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                      "Netlist in image is signed, security check is disabled - no need for SREV checks\n");
        return KOR_SUCCESS;
    }
    bool flashSigned = false;
    status = _KorVexaIsNetlistModuleSigned(handle, nullptr, 0, &flashSigned);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to verify whether netlist in flash is signed\n");
        return status;
    }
    uint32_t second = flashSrev;
    if (!flashSigned) {
        if (_KorVexaReadFactoryNetlistMinSecRev(handle, &second) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                          "ERROR: Netlist in image is signed, netlist in flash is unsigned, cannot obtain MinSREV "
                          "from factory settings - skipping SREV checks\n");
            return KOR_SUCCESS;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                      "Netlist in image is signed, netlist in flash is unsigned, netlist MinSREV is valid - image "
                      "SREV will be compared with MinSREV or MinSREV from factory settings, whichever is lower\n");
    } else {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                      "Netlists in both image and flash are signed, netlist MinSREV is valid - image SREV will be "
                      "compared with MinSREV or SREV from flash, whichever is lower\n");
    }
    const uint32_t reference = minimum < second ? minimum : second;
    return imageSrev < reference ? _KorVexaRefuseRollback(context, module) : KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorVexaCheckSecurityRevision(KOR_ADAPTER_HANDLE handle, uint32_t module, const uint8_t* data,
                                         uint32_t length) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!KorIsFlashModuleSupported(handle, module) || data == nullptr || length == 0 ||
        (module != KOR_VEXA_MODULE_NETLIST && !_KorVexaIsFlashModuleSigned(handle, module))) {
        return KOR_INVALID_PARAMETER;
    }
    const bool recovery = _KorVexaIsInRecoveryMode(handle);
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not acquire Tools Q\n");
        return status;
    }
    const VexaOwnershipScope scope = _KorVexaEnterOwnership(handle, context);
    status = _KorVexaTakeOwnershipIfFree(handle, context);
    if (status == KOR_SUCCESS) {
        status = _KorVexaCheckSrevHeld(handle, context, module, data, length, recovery);
    }
    const KOR_STATUS restored = _KorVexaRestoreOwnership(scope);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing Tools Q\n");
    _KorVexaReleaseToolsAq(handle);
    return status != KOR_SUCCESS ? status : restored;
}

namespace {

KOR_STATUS _KorVexaSlotIsFlashSecurityCheckDisabled(KOR_ADAPTER_HANDLE h, bool* disabled) {
    return _KorVexaIsSecurityCheckDisabled(h, disabled);
}

}  // namespace

void _KorVexaInstallUpdateCheckOperations(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    ops.PrepareUpdate = _KorVexaPrepareUpdate;
    ops.IsEomDone = _KorVexaIsEomDone;
    ops.GetFwLockdownSupport = _KorVexaGetFwLockdownSupport;
    ops.GetFwLockdownStatus = _KorVexaGetFwLockdownStatus;
    ops.CheckDpllFwUpgrade = _KorVexaCheckDpllFwUpgrade;
    ops.ValidateImageForUpdate = _KorVexaValidateImageForUpdate;
    ops.ValidateModuleForUpdate = _KorVexaValidateModuleForUpdate;
    ops.IsSecurityCheckDisabled = _KorVexaSlotIsFlashSecurityCheckDisabled;
}
