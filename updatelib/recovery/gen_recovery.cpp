// The generic recovery flow of the families with one NVM bank: what the operation table runs
// while the adapter's firmware is in recovery mode. The inventory cannot trust the running NVM,
// so it reads the identity the secure area keeps and always makes the NVM due when an image is
// configured; the image build restores the manufacturing data into the new image by the
// recovery rows instead of carrying the user's settings over.
#include <cstring>

#include "adapters/vem_kfo.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_nvm_location.h"
#include "recovery/vem_recovery.h"
#include "steps/vem_module_steps.h"

namespace {

constexpr uint32_t kMacWords = 3;

// The whole VPD of the recovery image: pointer word 0x2F, 512 words.
constexpr uint32_t kVpdPointerWord = 0x2F;

VEM_NVM_LOCATION _VemRecoveryVpdRecord() {
    VEM_NVM_LOCATION record = {};
    record.Type = VEM_LOCATION_POINTER;
    record.Offset1 = kVpdPointerWord;
    record.Size = VEM_VPD_MAX_WORDS;
    record.Mask = 0xFFFF;
    record.Id = VEM_ITEM_VPD;
    record.PreserveFunction = _VemPreserveVPD;
    return record;
}

// The words at the resolved location of the adapter. The location's status, or 8.
VEM_STATUS _VemReadSecureWords(KOR_ADAPTER_HANDLE handle, const VEM_NVM_LOCATION& location, uint16_t* words,
                               uint32_t count) {
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    VEM_NVM_OFFSET offset = {};
    const VEM_STATUS status = _VemGetNvmLocation(&source, &offset, location);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocation error", status);
        return status;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (_VemReadDeviceWord(&source, offset.Offset + i, &words[i]) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadEeprom16 error", VEM_DEVICE_ERROR);
            return VEM_DEVICE_ERROR;
        }
    }
    return VEM_SUCCESS;
}

// The shadow-RAM module inside the image, as a handle on the same bytes. 113 without one.
VEM_STATUS _VemRecoveryShadowRamView(KOR_ADAPTER_HANDLE handle, VEM_IMAGE_HANDLE* image, VEM_IMAGE_HANDLE* view) {
    uint8_t* start = nullptr;
    uint32_t size = 0;
    const KOR_STATUS found = KorGetModuleFromComboImage(handle, KOR_FLASH_MODULE_SHADOW_RAM, image->Payload,
                                                        image->PayloadSize, &start, &size);
    if (found != KOR_SUCCESS || start == nullptr || start < image->Payload ||
        (uint64_t)(start - image->Payload) + size > image->PayloadSize) {
        VEM_TRACE_FAILURE("KorGetModuleFromComboImage error", found);
        return VEM_DUAL_BANK_IMAGE_UNREADABLE;
    }
    *view = VEM_IMAGE_HANDLE{};
    view->ImageType = VEM_IMAGE_SR_MODULE;
    view->Buffer = image->Buffer;
    view->BufferSize = image->BufferSize;
    view->Payload = start;
    view->PayloadSize = size;
    return VEM_SUCCESS;
}

// The recovery rows of the device: the target and source arrays as this build's own copies
// (the routines may rewrite records) and the CRC array, which the device record keeps.
struct VEM_RECOVERY_ROWS {
    VEM_NVM_LOCATION* Target;
    VEM_NVM_LOCATION* Source;
    uint32_t TargetCount;
    uint32_t SourceCount;
    const VEM_NVM_LOCATION* Crc;
    uint32_t CrcCount;
};

VEM_STATUS _VemTakeRecoveryRows(VEM_DEVICE* device, const VEM_NVM_SOURCE* source, VEM_RECOVERY_ROWS* rows) {
    const VEM_NVM_LOCATION* target = nullptr;
    const VEM_NVM_LOCATION* adapter = nullptr;
    VEM_STATUS status = _VemGetRecoveryNvmArray(source, &target, &rows->TargetCount, &adapter, &rows->SourceCount,
                                                &rows->Crc, &rows->CrcCount);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetRecoveryNvmArray error", status);
        return status;
    }
    device->CrcArray = const_cast<VEM_NVM_LOCATION*>(rows->Crc);
    device->CrcCount = rows->CrcCount;
    status = _VemCopyNvmRecords(target, rows->TargetCount, &rows->Target);
    if (status == VEM_SUCCESS) {
        status = _VemCopyNvmRecords(adapter, rows->SourceCount, &rows->Source);
    }
    return status;
}

void _VemFreeRecoveryRows(VEM_RECOVERY_ROWS* rows) {
    KOR_FREE(rows->Target);
    KOR_FREE(rows->Source);
}

}  // namespace

VEM_STATUS _VemGenReadMacAddressFromSecureArea(VEM_FUNCTION* function, VEM_NVM_LOCATION location) {
    if (function == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = BrunGetAdapterHandle(function->Node);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    uint16_t words[kMacWords] = {};
    const VEM_STATUS status = _VemReadSecureWords(handle, location, words, kMacWords);
    if (status != VEM_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < kMacWords; ++i) {
        function->LanMac[2 * i] = (uint8_t)(words[i] & 0xFF);
        function->LanMac[2 * i + 1] = (uint8_t)(words[i] >> 8);
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenReadETrackIdFromSecureArea(VEM_DEVICE* device, VEM_NVM_LOCATION location) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    uint16_t words[2] = {};
    const VEM_STATUS status = _VemReadSecureWords(handle, location, words, 2);
    if (status != VEM_SUCCESS) {
        return status;
    }
    device->EepromModule.ETrackId = (uint32_t)words[1] << 16 | words[0];
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenRecoveryInventoryNvm(VEM_DEVICE* device, VEM_LIST* /*nvmMapRecords*/) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS size = KorGetFlashSize(handle, &device->EepromModule.FlashSize);
    if (size != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetFlashSize error", size);
        VemLogMessage(VEM_LOG_ERROR, "\tCan't read flash size.\n");
        return VEM_INVENTORY_ERROR;
    }
    const bool shown = _VemIsShadowRamSupported(device);
    _VemLogModuleStep(VEM_LOG_INFO, "Shadow RAM", "inventory", "started", shown);
    VEM_STATUS result = VEM_SUCCESS;
    VEM_STATUS status = _VemReadETrackIdFromSecureArea(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadETrackIdFromSecureArea error", status);
        device->EepromModule.ETrackId = 0;
        result = VEM_INVENTORY_ERROR;
    }
    _VemReadSerialNumberText(device);
    status = _VemGetNvmVersion(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmVersion error", status);
        return status;
    }
    VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    if (device->NvmModule.ImagePath[0] != '\0') {
        VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, VEM_RECOVERY_UPDATE_REASON));
        status = _VemValidateImageSignature(device);
        if (status == VEM_LOWER_SECURITY_REVISION) {
            VemLogMessage(VEM_LOG_ERROR, "Image for update has lower security revision.\n");
            VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_BLOCKED));
            result = status;
        } else if (status != VEM_SUCCESS && status != VEM_STATUS_NOT_SUPPORTED) {
            VEM_TRACE_FAILURE("_VemValidateImageSignature error", status);
            VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_VALIDATION_FAILED));
            result = status;
        }
    } else {
        VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_NO_IMAGE));
    }
    _VemLogModuleStep(VEM_LOG_INFO, "Shadow RAM", "inventory", "finished", shown);
    if (nvm.State == VEM_MODULE_UPDATE_REQUIRED) {
        device->EepromModule.PreviousETrackId = device->EepromModule.ETrackId;
    }
    return result;
}

VEM_STATUS _VemGenRecoveryInventoryOrom(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const bool both = device->OromModule.ImagePath[0] != '\0' && device->NvmModule.ImagePath[0] != '\0';
    VemSetStateAndReason(&device->OromModule.ModuleState,
                         both ? VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, VEM_RECOVERY_UPDATE_REASON)
                              : VemMakeStateAndReason(VEM_MODULE_NONE, 0));
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenRecoveryGetNvmVersion(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    device->EepromModule.NvmVersion.Parts[0] = 0;
    device->EepromModule.NvmVersion.Parts[1] = 0;
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenRecoveryValidateImageSignature(VEM_DEVICE* device) {
    if (device == nullptr || device->NvmModule.Image.Buffer != nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemCreateImage(device, device->NvmModule.ImagePath, VEM_IMAGE_KIND_NVM, &image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCreateImage error", status);
        _VemReleaseImageHandle(&image);
        device->NvmModule.ModuleState.State = VEM_MODULE_SKIPPED;
        return status;
    }
    const KOR_STATUS checked = KorValidateImageForUpdate(handle, 1, image.Payload, image.PayloadSize);
    _VemReleaseImageHandle(&image);
    if (checked == KOR_SUCCESS || checked == KOR_NOT_IMPLEMENTED) {
        return VEM_SUCCESS;
    }
    VEM_TRACE_FAILURE("KorValidateImageForUpdate error", checked);
    return checked == KOR_LOWER_SECURITY_REVISION ? VEM_LOWER_SECURITY_REVISION : VEM_DUAL_BANK_IMAGE_UNREADABLE;
}

VEM_STATUS _VemGenRecoveryPreserveVpd(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, const VEM_NVMMAP_VPD* entries,
                                      uint32_t count) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (uint32_t i = 0; i < count && entries != nullptr; ++i) {
        if (entries[i].Access != VEM_VPD_ALL) {
            continue;
        }
        const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
        if (handle == nullptr) {
            VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
            return VEM_DEVICE_ERROR;
        }
        const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
        VEM_NVM_LOCATION record = _VemRecoveryVpdRecord();
        const VEM_STATUS status = _VemPreserveNvm(&source, image, &record, 1, nullptr, 0);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemPreserveNvm error", status);
        }
        return status;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenRecoveryCreateNvmImage(VEM_DEVICE* device, VEM_LIST* nvmMapRecords, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS status = _VemValidateManufacturingData(device, nvmMapRecords, image, nullptr);
    if (status != VEM_SUCCESS && status != VEM_STATUS_NOT_SUPPORTED) {
        VEM_TRACE_FAILURE("_VemValidateManufacturingData error", status);
        return status;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    if (image->Buffer == nullptr) {
        status = _VemCreateImage(device, device->NvmModule.ImagePath, VEM_IMAGE_KIND_NVM, image);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCreateImage error", status);
            return status;
        }
    }
    // The restore edits the image in place: a handle on the file's shared bytes gets its own copy.
    status = _VemMakeImageHandleWritable(image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemMakeImageHandleWritable error", status);
        return status;
    }
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    // A versioned NVM structure is restored over the whole image, else over its shadow RAM.
    VEM_IMAGE_HANDLE shadowRam = {};
    const bool whole = _VemIsNvmStructureVersioned(&source);
    if (!whole) {
        status = _VemRecoveryShadowRamView(handle, image, &shadowRam);
        if (status != VEM_SUCCESS) {
            return status;
        }
    }
    VEM_IMAGE_HANDLE* target = whole ? image : &shadowRam;

    VEM_RECOVERY_ROWS rows = {};
    status = _VemTakeRecoveryRows(device, &source, &rows);
    if (status != VEM_SUCCESS) {
        _VemFreeRecoveryRows(&rows);
        return status;
    }
    VEM_STATUS result = _VemPreserveNvm(&source, target, rows.Target, rows.TargetCount, rows.Source, rows.SourceCount);
    _VemFreeRecoveryRows(&rows);
    if (result != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPreserveNvm error", result);
        VemLogMessage(VEM_LOG_WARNING, "Restore manufacturing data failed. Please check your device configuration "
                                       "to avoid network outages.\n");
    } else {
        VemLogMessage(VEM_LOG_INFO, "\tManufacturing data was restored successfully.\n");
    }

    VEM_NVMMAP_VPD* entries = nullptr;
    uint32_t entryCount = 0;
    status = _VemGetVpdWordsFromList(nvmMapRecords, VEM_NVMMAP_ID_PRESERVE, &entries, &entryCount);
    if (status == VEM_SUCCESS) {
        status = _VemGenRecoveryPreserveVpd(device, target, entries, entryCount);
    }
    KOR_FREE(entries);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenRecoveryPreserveVpd error", status);
        result = status;
    }

    if (whole) {
        status = _VemRecoveryShadowRamView(handle, image, &shadowRam);
        if (status != VEM_SUCCESS) {
            return status;
        }
    }
    auto* module = static_cast<uint8_t*>(KOR_ALLOCATE(shadowRam.PayloadSize));
    if (module == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memcpy(module, shadowRam.Payload, shadowRam.PayloadSize);
    VEM_IMAGE_HANDLE reference = shadowRam;
    reference.Buffer = module;
    reference.BufferSize = shadowRam.PayloadSize;
    reference.Payload = module;
    status = _VemOverwriteVpdFields(device, nvmMapRecords, &reference, &shadowRam);
    KOR_FREE(module);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemOverwriteVpdFields error", status);
        result = status;
    }

    status = _VemCalculateNvmCrc(&source, target, rows.Crc, rows.CrcCount);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCalculateNvmCrc error", status);
        return VEM_RECOVERY_ERROR;
    }
    return result;
}
