// Read operations of the dual-bank devices: the NVM module inventory, the part number from
// the PFA, the NVM version with the version pending activation, the minimum security
// revisions kept in the PFA and the pending-update flags the firmware reports.
#include <cstring>

#include "adapters/kfo_dispatch.h"
#include "adapters/vem_nvm_operations.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_module_state.h"
#include "modules/vem_nvm_location.h"
#include "modules/vem_pfa.h"
#include "preserve/vem_preserve.h"

// PFA TLVs read here.
constexpr uint16_t VEM_PFA_TLV_PBA = 22;
constexpr uint16_t VEM_PFA_TLV_MIN_SREV = 0x130;
constexpr uint16_t VEM_PFA_TLV_NETLIST_MIN_SREV = 0x146;
// Pending-update capability bits of the firmware.
constexpr uint32_t VEM_PENDING_NVM_BIT = 0x200000;
constexpr uint32_t VEM_PENDING_OROM_BIT = 0x80000;
constexpr uint32_t VEM_PENDING_NETLIST_BIT = 0x100000;
// Name of the image saved before an update under -debug_save_image.
constexpr const char* VEM_PREUPDATE_NVM_IMAGE_NAME = "preupdate_lumora_nvm.bin";

namespace {

// Where a module's minimum security revision lies in its PFA TLV.
struct MIN_SREV_PLACE {
    uint32_t ModuleId;
    uint16_t TlvType;
    uint16_t FlagBit;
    uint32_t LowWord;
    uint32_t HighWord;
};
constexpr MIN_SREV_PLACE kMinSrevPlaces[] = {
    {VEM_FLASH_MODULE_NVM, VEM_PFA_TLV_MIN_SREV, 0x1, 1, 2},
    {VEM_FLASH_MODULE_OROM, VEM_PFA_TLV_MIN_SREV, 0x2, 3, 4},
    {VEM_FLASH_MODULE_NETLIST, VEM_PFA_TLV_NETLIST_MIN_SREV, 0x1, 1, 2},
};

// The step lines of the shadow-RAM inventory are shown for an adapter with a shadow RAM.
bool _VemDoubleBankHasShadowRam(VEM_DEVICE* device) {
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr || _VemUsesDevlinkInterface(device)) {
        return false;
    }
    const KOR_EEPROM_INFO* info = KorGetEepromInfo(handle);
    return info != nullptr && info->Type == VEM_EEPROM_TYPE_SHADOW_RAM;
}

// Loads the configured NVM image, saves it under -debug_save_image and checks its signature;
// the NVM state tells what failed (19 the load, 17 a lower revision, 13 another failure).
VEM_STATUS _VemDoubleBankInventoryCheckImage(VEM_DEVICE* device) {
    VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemGetNvmImage(device, &image);
    if (status != VEM_SUCCESS) {
        VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_PREPARE_FAILED));
        return status;
    }
    if (VemAreOptionFlagsSet(VEM_OPTION_DEBUG_SAVE_IMAGE)) {
        (void)_VemSaveImage(VEM_PREUPDATE_NVM_IMAGE_NAME, image.Payload, image.PayloadSize);
    }
    status = _VemValidateImageSignature(device);
    if (status == VEM_LOWER_SECURITY_REVISION) {
        VemDebugTrace("Image for update has lower security revision.\n");
        VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_BLOCKED));
        return status;
    }
    if (status == VEM_STATUS_NOT_SUPPORTED) {
        return VEM_SUCCESS;
    }
    if (status != VEM_SUCCESS) {
        VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_VALIDATION_FAILED));
    }
    return status;
}

}  // namespace

VEM_STATUS _VemDoubleBankDeviceInventoryNvm(VEM_DEVICE* device, VEM_LIST* /*nvmMapRecords*/) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    const bool rollback = VemAreOptionFlagsSet(VEM_OPTION_ROLLBACK);
    const bool pending = _VemIsUpdatePending(device) != 0;
    const bool saveImage = VemAreOptionFlagsSet(VEM_OPTION_DEBUG_SAVE_IMAGE);
    const bool hasPath = device->NvmModule.ImagePath[0] != '\0';
    const bool shown = _VemDoubleBankHasShadowRam(device);

    _VemLogModuleStep(VEM_LOG_INFO, "Shadow RAM", "inventory", "started", shown);
    VEM_STATUS status = _VemGetInfoFromShadowram(device);
    bool loadImage = false;
    if (status != VEM_SUCCESS) {
        _VemLogModuleStep(VEM_LOG_INFO, "Shadow RAM", "inventory", "failed", shown);
    } else {
        _VemLogModuleStep(VEM_LOG_INFO, "Shadow RAM", "inventory", "finished", shown);
        bool checkSave = false;
        if (rollback) {
            VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_NOT_SUPPORTED));
            checkSave = true;
        } else if (nvm.State == VEM_MODULE_UPDATE_REQUIRED) {
            if (pending && device->ForceUpdate == 0) {
                VemDebugTrace("Update skipped because another update is already pending.\n");
                VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_PENDING_REBOOT));
                checkSave = true;
            } else {
                loadImage = hasPath;
            }
        } else {
            checkSave = true;
        }
        if (checkSave && saveImage && hasPath) {
            loadImage = true;
        }
    }
    if (loadImage) {
        status = _VemDoubleBankInventoryCheckImage(device);
        if (status == VEM_LOWER_SECURITY_REVISION || nvm.Reason == VEM_SKIP_PREPARE_FAILED) {
            return status;
        }
    }
    if (nvm.State == VEM_MODULE_UPDATE_REQUIRED) {
        device->EepromModule.PreviousETrackId = device->EepromModule.ETrackId;
    }
    return status;
}

VEM_STATUS _VemDoubleBankDeviceRecoveryGetInfoFromEeprom(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS status = _VemReadETrackId(device, VEM_RUNNING_VERSION_TYPE);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadETrackId error", status);
    }
    _VemReadSerialNumberText(device);
    status = _VemGetNvmVersion(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmVersion error", status);
    }
    return status;
}

VEM_STATUS _VemDoubleBankDeviceRecoveryInventoryNvm(VEM_DEVICE* device, VEM_LIST* /*nvmMapRecords*/) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    const bool pending = _VemIsUpdatePending(device) != 0;
    const bool hasPath = device->NvmModule.ImagePath[0] != '\0';
    const bool shown = _VemDoubleBankHasShadowRam(device);

    _VemLogModuleStep(VEM_LOG_INFO, "Shadow RAM", "inventory", "started", shown);
    VEM_STATUS status = _VemDoubleBankDeviceRecoveryGetInfoFromEeprom(device);
    if (status != VEM_SUCCESS) {
        _VemLogModuleStep(VEM_LOG_INFO, "Shadow RAM", "inventory", "failed", shown);
    } else {
        _VemLogModuleStep(VEM_LOG_INFO, "Shadow RAM", "inventory", "finished", shown);
        if (!hasPath) {
            VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_NONE, VEM_SKIP_NO_IMAGE));
        } else if (pending) {
            VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_RECOVERY_REVERT));
        } else {
            VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, VEM_RECOVERY_UPDATE_REASON));
        }
        const bool loadImage =
            hasPath && (nvm.State == VEM_MODULE_UPDATE_REQUIRED || VemAreOptionFlagsSet(VEM_OPTION_DEBUG_SAVE_IMAGE));
        if (loadImage) {
            status = _VemDoubleBankInventoryCheckImage(device);
            if (status == VEM_LOWER_SECURITY_REVISION || nvm.Reason == VEM_SKIP_PREPARE_FAILED) {
                return status;
            }
        }
    }
    if (nvm.State == VEM_MODULE_UPDATE_REQUIRED) {
        device->EepromModule.PreviousETrackId = device->EepromModule.ETrackId;
    }
    return status;
}

VEM_STATUS _VemDoubleBankDeviceReadPbaFromDevice(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_TLV_RECORD record = {VEM_PFA_TLV_PBA, 0, nullptr};
    uint32_t offset = 0;
    VEM_STATUS status = _VemSearchTlv(device, &record, &offset);
    if (status == VEM_STATUS_TLV_NOT_FOUND) {
        VemDebugTrace("PBA doesn't exist in this adapter.\n");
        return VEM_STATUS_NOT_AVAILABLE;
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSearchTlv error", status);
        return status;
    }
    uint16_t length = 0;
    uint16_t blockLength = 0;
    if (_VemReadEeprom16(device, offset + 1, &length) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadEeprom16 error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    if (length == 0) {
        VemDebugTrace("PBA TLV length is zero.\n");
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemReadEeprom16(device, offset + 2, &blockLength) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadEeprom16 error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    if (blockLength != length) {
        VemDebugTrace("PBA length is incorrect.\n");
        return VEM_STATUS_BAD_PARAMETER;
    }
    char text[VEM_PBA_SIZE] = {};
    status = _VemGenReadNewPbaFromDevice(device, offset + 3, length - 1u, text);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenReadNewPbaFromDevice error", status);
        return VEM_DEVICE_ERROR;
    }
    memcpy(device->Pba, text, VEM_PBA_SIZE - 1);
    device->Pba[VEM_PBA_SIZE - 1] = '\0';
    return VEM_SUCCESS;
}

VEM_STATUS _VemDoubleBankDeviceGetNvmVersion(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS status = _VemGenGetNvmVersion(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenGetNvmVersion error", status);
        return status;
    }
    if (device->EepromModule.PendingUpdate == 0) {
        return VEM_SUCCESS;
    }
    uint32_t pendingCopy = 0;
    status = _VemGetOffsetToNvmShadowramCopy(device, nullptr, nullptr, &pendingCopy);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetOffsetToNvmShadowramCopy error", status);
        return status;
    }
    status = _VemReadNvmVersionFromNvmBank(device, pendingCopy, &device->EepromModule.PendingNvmVersion);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNvmVersionFromNvmBank error", status);
    }
    return status;
}

VEM_STATUS _VemDoubleBankDeviceReadMinSrev(VEM_DEVICE* device, uint32_t moduleId, uint8_t* fromNvm, uint32_t* value) {
    if (device == nullptr || fromNvm == nullptr || value == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const MIN_SREV_PLACE* place = nullptr;
    for (const MIN_SREV_PLACE& candidate : kMinSrevPlaces) {
        if (candidate.ModuleId == moduleId) {
            place = &candidate;
        }
    }
    if (place == nullptr) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    VEM_TLV_RECORD record = {place->TlvType, 0, nullptr};
    VEM_STATUS status = VemReadTlv(device, &record);
    if (status != VEM_SUCCESS) {
        if (place->TlvType == VEM_PFA_TLV_NETLIST_MIN_SREV && status == VEM_STATUS_TLV_NOT_FOUND) {
            *fromNvm = 0;
            return VEM_STATUS_NOT_AVAILABLE;
        }
        VEM_TRACE_FAILURE("_VemReadTlv error", status);
        return status;
    }
    // The value words must lie inside the TLV; a shorter TLV keeps no minimum.
    if (record.Length <= place->HighWord) {
        *fromNvm = 0;
        return VEM_STATUS_NOT_AVAILABLE;
    }
    record.Data = (uint16_t*)KOR_ALLOCATE(2u * record.Length);
    if (record.Data == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    status = VemReadTlv(device, &record);
    if (status == VEM_SUCCESS) {
        if ((record.Data[0] & place->FlagBit) != 0) {
            *fromNvm = 1;
            *value = (uint32_t)record.Data[place->HighWord] << 16 | record.Data[place->LowWord];
        } else {
            *fromNvm = 0;
            status = VEM_STATUS_NOT_AVAILABLE;
        }
    } else {
        VEM_TRACE_FAILURE("_VemReadTlv error", status);
    }
    _VemFreeTlvRecord(&record);
    return status;
}

VEM_STATUS _VemDoubleBankDeviceGetPendingUpdateCapabilities(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = VEM_SUCCESS;
    if ((device->State & VEM_STATE_RECOVERY_MODE) == 0 && (device->InitFlags & VEM_INIT_FLAG_RECOVERY_MODE) == 0) {
        const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
        uint32_t capabilities = 0;
        const KOR_STATUS status = handle != nullptr ? KorIsPendingUpdate(handle, &capabilities) : KOR_SUCCESS;
        if (handle == nullptr || status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorIsPendingUpdate error", status);
            result = VEM_DEVICE_ERROR;
        } else {
            if ((capabilities & VEM_PENDING_NVM_BIT) != 0) {
                device->EepromModule.PendingUpdate = 1;
            }
            if ((capabilities & VEM_PENDING_OROM_BIT) != 0) {
                device->OromModule.PendingUpdate = 1;
            }
            if ((capabilities & VEM_PENDING_NETLIST_BIT) != 0) {
                device->NetlistModule.PendingUpdate = 1;
            }
        }
    }
    VemDebugTrace("Pending NVM update    : %d\n", device->EepromModule.PendingUpdate);
    VemDebugTrace("Pending OROM update   : %d\n", device->OromModule.PendingUpdate);
    VemDebugTrace("Pending Netlist update: %d\n", device->NetlistModule.PendingUpdate);
    return result;
}

// Modules the signature check covers: without and with the option ROM inside the NVM image.
constexpr uint32_t VEM_SIGNATURE_MODULES = 0x3D;
constexpr uint32_t VEM_SIGNATURE_MODULES_WITH_OROM = 0x7D;

VEM_STATUS _VemDoubleBankDeviceValidateImageSignature(VEM_DEVICE* device) {
    if (device == nullptr || device->NvmModule.Image.Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const bool oromApart = device->OromModule.ImagePath[0] != '\0' || device->OromModule.Skip != 0;
    const KOR_STATUS status =
        KorValidateImageForUpdate(handle, oromApart ? VEM_SIGNATURE_MODULES : VEM_SIGNATURE_MODULES_WITH_OROM,
                                  device->NvmModule.Image.Payload, device->NvmModule.Image.PayloadSize);
    if (status == KOR_SUCCESS) {
        return VEM_SUCCESS;
    }
    VEM_TRACE_FAILURE("KorValidateImageForUpdate error", status);
    // An adapter module without the check has nothing to say about the image: the same as
    // a family without the operation, not a bad image. (The firmware checks the package
    // again when it is offered for the update.)
    if (status == KOR_NOT_IMPLEMENTED) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    if (status == KOR_LOWER_SECURITY_REVISION || status == KOR_UNSIGNED_MODULE_REFUSED ||
        status == KOR_NVM_UPDATE_FAILED) {
        return VEM_LOWER_SECURITY_REVISION;
    }
    if (status == KOR_NETLIST_SIGNATURE_UNKNOWN) {
        return device->SrevModule.MinSrevValid[VEM_FLASH_MODULE_NETLIST] == 1 ? VEM_LOWER_SECURITY_REVISION
                                                                              : VEM_SUCCESS;
    }
    // The adapter's answer and the sizes are all the user gets on why the image is not taken.
    uint32_t flashSize = 0;
    if (KorGetFlashSize(handle, &flashSize) != KOR_SUCCESS) {
        flashSize = 0;
    }
    VemLogMessage(VEM_LOG_ERROR, "The adapter refused the NVM image (%u bytes, the flash holds %u): %s [0x%X].\n",
                  device->NvmModule.Image.PayloadSize, flashSize, KorGetStatusCodeText(status), status);
    return VEM_FLASH_BAD_IMAGE;
}
