// The device side of preservation: the NVM source over an adapter of the access layer, and
// the two reads every rule uses (flash bytes under flash ownership, one NVM word wherever it
// lies).
#include <cstring>

#include "kor_adapter.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_private_ops.h"
#include "log/vem_log.h"
#include "preserve/vem_preserve.h"
#include "vpd/vem_vpd.h"

namespace {

KOR_MAC_TYPE _VemAdapterGetMacType(void* context) { return KorGetMacType(context); }

KOR_STATUS _VemAdapterGetEepromInfo(void* context, uint32_t* type, uint32_t* words) {
    const KOR_EEPROM_INFO* info = KorGetEepromInfo(context);
    if (info == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *type = info->Type;
    *words = info->Size;
    if (*words == 0) {
        return KorGetEepromSize(context, words);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _VemAdapterGetFlashSize(void* context, uint32_t* bytes) { return KorGetFlashSize(context, bytes); }

KOR_STATUS _VemAdapterReadEeprom16(void* context, uint32_t word, uint16_t* value) {
    return KorReadEeprom16(context, word, value);
}

KOR_STATUS _VemAdapterReadEepromBuffer16(void* context, uint32_t word, uint32_t count, uint16_t* words) {
    return KorReadEepromBuffer16(context, word, count, words);
}

KOR_STATUS _VemAdapterAcquireFlash(void* context) { return KorAcquireFlashOwnership(context, KOR_FLASH_ACCESS_READ); }

KOR_STATUS _VemAdapterReleaseFlash(void* context) { return KorReleaseFlashOwnership(context); }

KOR_STATUS _VemAdapterReadFlash8(void* context, uint32_t byte, uint8_t* value) {
    return KorReadFlash8(context, byte, value);
}

KOR_STATUS _VemAdapterGetVendorInformation(void* context, KOR_VENDOR_INFORMATION* information) {
    return KorGetVendorInformation(context, information);
}

KOR_STATUS _VemAdapterReadETrackId(void* context, uint32_t* eTrackId) { return KorReadETrackId(context, eTrackId); }

// Whether the adapter's VPD loads: KOR_SUCCESS, or the VPD library's status (5 without memory).
KOR_STATUS _VemAdapterCheckVpd(void* context) {
    VemInstallVpdLibrary();
    auto* vpd = static_cast<VPD_BUFFER*>(KOR_ALLOCATE(sizeof(VPD_BUFFER)));
    if (vpd == nullptr) {
        return VPD_OUT_OF_MEMORY;
    }
    const VPD_STATUS loaded = LoadVPD(context, vpd);
    KOR_FREE(vpd);
    return loaded == VPD_SUCCESS ? KOR_SUCCESS : loaded;
}

KOR_STATUS _VemAdapterPreserveFeatureConfig(void* context, uint8_t* image, uint32_t size, VEM_NVM_LOCATION* record) {
    return _KorPreserveFeatureConfig(context, reinterpret_cast<uint16_t*>(image), size / 2, record);
}

KOR_STATUS _VemAdapterGetFlashModuleSize(void* context, uint32_t module, uint32_t* bytes) {
    return KorGetFlashModuleSize(context, module, bytes);
}

KOR_STATUS _VemAdapterReadFlashModule(void* context, uint32_t module, uint32_t offset, uint8_t* buffer,
                                      uint32_t bytes) {
    return KorReadFlashModule(context, module, offset, buffer, bytes);
}

KOR_STATUS _VemAdapterGetModuleFromComboImage(void* context, uint32_t module, uint8_t* image, uint32_t size,
                                              uint8_t** moduleStart, uint32_t* moduleSize) {
    return KorGetModuleFromComboImage(context, module, image, size, moduleStart, moduleSize);
}

KOR_STATUS _VemAdapterReadMacAddressByIndex(void* context, uint32_t kind, uint32_t index, uint8_t* mac) {
    return KorReadMacAddressFromEepromByIndex(context, kind, mac, index);
}

}  // namespace

const VEM_NVM_SOURCE_OPS VemAdapterNvmSourceOps = {
    _VemAdapterGetMacType,
    _VemAdapterGetEepromInfo,
    _VemAdapterGetFlashSize,
    _VemAdapterReadEeprom16,
    _VemAdapterReadEepromBuffer16,
    _VemAdapterAcquireFlash,
    _VemAdapterReleaseFlash,
    _VemAdapterReadFlash8,
    _VemAdapterGetVendorInformation,
    _VemAdapterReadETrackId,
    _VemAdapterCheckVpd,  // the VPD library's load of the adapter's VPD
    _VemAdapterPreserveFeatureConfig,
    _VemAdapterGetFlashModuleSize,
    _VemAdapterReadFlashModule,
    _VemAdapterGetModuleFromComboImage,
    _VemAdapterReadMacAddressByIndex,
};

VEM_NVM_SOURCE VemMakeAdapterNvmSource(KOR_ADAPTER_HANDLE adapter) {
    VEM_NVM_SOURCE source = {};
    source.Ops = &VemAdapterNvmSourceOps;
    source.Context = adapter;
    return source;
}

VEM_STATUS _VemReadDeviceFlash(const VEM_NVM_SOURCE* device, uint32_t byte, uint8_t* buffer, uint32_t count) {
    if (device == nullptr || device->Ops == nullptr || buffer == nullptr) {
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    const KOR_STATUS owned = device->Ops->AcquireFlashOwnership(device->Context);
    if (owned != KOR_SUCCESS && owned != VEM_KOR_NOT_IMPLEMENTED) {
        VEM_TRACE_FAILURE("KorAcquireFlashOwnership error", owned);
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    for (uint32_t i = 0; i < count; ++i) {
        const KOR_STATUS read = device->Ops->ReadFlash8(device->Context, byte + i, &buffer[i]);
        if (read != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadFlash8 error", read);
            status = VEM_PRESERVE_DEVICE_ERROR;
            break;
        }
    }
    device->Ops->ReleaseFlashOwnership(device->Context);
    return status;
}

VEM_STATUS _VemReadDeviceWord(const VEM_NVM_SOURCE* device, uint32_t word, uint16_t* value) {
    uint32_t type = 0;
    uint32_t words = 0;
    const KOR_STATUS info = device->Ops->GetEepromInfo(device->Context, &type, &words);
    if (info != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetEepromSize error", info);
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    if (words <= word) {
        if (word > 0x7FFFFFFFu) {
            return VEM_PRESERVE_READ_FAILED;
        }
        uint8_t bytes[2] = {};
        if (_VemReadDeviceFlash(device, word * 2, bytes, 2) != VEM_STATUS_SUCCESS) {
            return VEM_PRESERVE_READ_FAILED;
        }
        *value = (uint16_t)(bytes[0] | (bytes[1] << 8));
        return VEM_STATUS_SUCCESS;
    }
    const KOR_STATUS read = device->Ops->ReadEeprom16(device->Context, word, value);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", read);
        return VEM_PRESERVE_READ_FAILED;
    }
    return VEM_STATUS_SUCCESS;
}

// ---- Report ---------------------------------------------------------------------------------

void VemInitializePreserveReport(VEM_PRESERVE_REPORT* report) {
    if (report != nullptr) {
        VemListInitialize(&report->Entries);
    }
}

void VemFreePreserveReport(VEM_PRESERVE_REPORT* report) {
    if (report != nullptr) {
        VemListRemoveAllItems(&report->Entries);
    }
}

const char* VemPreserveOutcomeName(uint32_t outcome) {
    switch (outcome) {
    case VEM_KEPT: return "kept";
    case VEM_KEPT_NOT_USED: return "not used";
    case VEM_KEPT_SKIPPED: return "skipped";
    case VEM_KEPT_MARKED: return "not to be preserved";
    case VEM_KEPT_NO_PAIR: return "no device record";
    case VEM_KEPT_FAILED: return "refused";
    default: return "unknown";
    }
}

void VemTracePreserveReport(const VEM_PRESERVE_REPORT* report) {
    if (report == nullptr) {
        return;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(&report->Entries); item != nullptr; item = VemListGetNextItem(item)) {
        const auto* entry = static_cast<const VEM_PRESERVE_ENTRY*>(VemListGetItemData(item));
        if (entry == nullptr) {
            continue;
        }
        if (entry->Outcome == VEM_KEPT) {
            VemDebugTrace("Preserved item %u: %s, device %s 0x%X -> image %s 0x%X, size %u\n", entry->Id,
                          VemPreserveOutcomeName(entry->Outcome),
                          entry->DeviceOffset.Type == VEM_OFFSET_WORD ? "word" : "byte", entry->DeviceOffset.Offset,
                          entry->ImageOffset.Type == VEM_OFFSET_WORD ? "word" : "byte", entry->ImageOffset.Offset,
                          entry->Size);
        } else {
            VemDebugTrace("Preserved item %u: %s [0x%X]\n", entry->Id, VemPreserveOutcomeName(entry->Outcome),
                          entry->Status);
        }
    }
}
