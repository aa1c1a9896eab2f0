// Editing the PFA during a dual-bank update: the EEPROM map's TLV entries are applied to the
// adapter's PFA copy (kept values, or values of the new image), and the TLVs so changed are
// written back to the adapter, the feature configuration and the immediate fields through
// the adapter's own commands.
#include <cstring>

#include "adapters/vem_kfo.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_pfa.h"
#include "preserve/vem_preserve.h"

// Time the firmware is given after the flash ownership is taken.
constexpr uint32_t VEM_PFA_CONFIG_SETTLE_MS = 100;
// Ownership for writing.
constexpr uint32_t VEM_PFA_WRITE_ACCESS = 1;
// Bytes of one configuration command record: {id, 0, value}.
constexpr uint16_t VEM_PFA_CONFIG_RECORD_BYTES = 6;
constexpr uint16_t VEM_PFA_CONFIG_RECORD_COUNT = 1;

VEM_STATUS _VemWriteConfig(VEM_DEVICE* device, const VEM_TLV_RECORD* record) {
    if (device == nullptr || record == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    VEM_STATUS result = VEM_SUCCESS;
    KOR_STATUS status = KorAcquireFlashOwnership(handle, VEM_PFA_WRITE_ACCESS);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorAcquireFlashOwnership error", status);
        result = VEM_UPDATE_ERROR;
    }
    KorDelayMilliseconds(VEM_PFA_CONFIG_SETTLE_MS);
    const bool feature = record->Type == device->Pfa.FeatureConfigTlvType;
    // A count word, then (id, value) pairs; only the words the TLV really holds are read.
    const uint32_t count = (record->Length != 0 && record->Data != nullptr) ? record->Data[0] : 0;
    for (uint32_t i = 0; i + 2 < count && i + 2 < record->Length; i += 2) {
        const uint16_t command[3] = {record->Data[i + 1], 0, record->Data[i + 2]};
        if (command[0] == 0) {
            continue;
        }
        if (feature) {
            VemDebugTrace("Write feature: 0x%04X 0x%04X\n", command[0], command[2]);
            status =
                KorWriteNvmFeatureConfig(handle, command, VEM_PFA_CONFIG_RECORD_BYTES, VEM_PFA_CONFIG_RECORD_COUNT);
        } else {
            VemDebugTrace("Write Immediate Fields: 0x%04X 0x%04X\n", command[0], command[2]);
            status =
                KorWriteNvmImmediateFields(handle, command, VEM_PFA_CONFIG_RECORD_BYTES, VEM_PFA_CONFIG_RECORD_COUNT);
        }
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE(feature ? "KorWriteNvmFeatureConfig error" : "KorWriteNvmImmediateFields error", status);
            result = VEM_UPDATE_ERROR;
            break;
        }
    }
    (void)KorReleaseFlashOwnership(handle);
    return result;
}

VEM_STATUS _VemWriteTlvListToDevice(VEM_DEVICE* device, const VEM_LIST* list, const VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || list == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (VemListGetCount(list) == 0) {
        return VEM_STATUS_TLV_LIST_EMPTY;
    }
    VEM_STATUS result = VEM_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_NVMMAP_TLV* entry = (const VEM_NVMMAP_TLV*)VemListGetItemData(item);
        if (entry == nullptr) {
            continue;
        }
        VemDebugTrace("Updating TLV 0x%X\n", entry->TlvType);
        VEM_TLV_RECORD record = {entry->TlvType, 0, nullptr};
        VEM_STATUS status = _VemReadTlvFromBuffer(image, 1, image->PayloadSize, &record);
        if (status == VEM_SUCCESS) {
            if (record.Type == device->Pfa.FeatureConfigTlvType || record.Type == device->Pfa.ImmediateFieldsTlvType) {
                status = _VemWriteConfig(device, &record);
            } else {
                status = _VemWriteTlv(device, device->Pfa.Start + 1, device->Pfa.Start + device->Pfa.Length, &record);
            }
        }
        if (status == VEM_SUCCESS) {
            VemDebugTrace("Successfully modified TLV type 0x%X.\n", entry->TlvType);
        } else {
            VEM_TRACE_FAILURE("Updating TLV error", status);
            VemDebugTrace("Modified TLV type 0x%X failed.\n", entry->TlvType);
            result = status;
        }
        _VemFreeTlvRecord(&record);
    }
    return result;
}

// Applies the map's TLV entries of one section; the changed types join `modified` once each.
static VEM_STATUS _VemModifyPfaSection(VEM_DEVICE* device, const VEM_LIST* map, uint32_t section,
                                       VEM_IMAGE_HANDLE* target, const VEM_IMAGE_HANDLE* source, VEM_LIST* modified,
                                       uint32_t* entries) {
    uint32_t count = 0;
    VEM_STATUS status = _VemGetTlvWordsFromList(map, section, nullptr, &count);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetTlvWordsFromList error", status);
        return status;
    }
    *entries += count;
    if (count == 0) {
        return VEM_SUCCESS;
    }
    VEM_NVMMAP_TLV* array = (VEM_NVMMAP_TLV*)KOR_ALLOCATE(count * sizeof(VEM_NVMMAP_TLV));
    if (array == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    status = _VemGetTlvWordsFromList(map, section, array, &count);
    for (uint32_t i = 0; status == VEM_SUCCESS && i < count; i++) {
        status = _VemModifyTlvInBuffer(device, &array[i], section, target, source);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemModifyTlvInBuffer error", status);
            break;
        }
        bool known = false;
        for (VEM_LIST_ITEM* item = VemListGetHead(modified); item != nullptr; item = VemListGetNextItem(item)) {
            const VEM_NVMMAP_TLV* seen = (const VEM_NVMMAP_TLV*)VemListGetItemData(item);
            known = known || (seen != nullptr && seen->TlvType == array[i].TlvType);
        }
        if (!known) {
            status = VemListAddItemData(modified, &array[i], sizeof(VEM_NVMMAP_TLV));
            if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("VemListAddItemData error", status);
            }
        }
    }
    KOR_FREE(array);
    return status;
}

VEM_STATUS _VemModifyPfa(VEM_DEVICE* device, const VEM_LIST* map, const VEM_IMAGE_HANDLE* sourcePfa,
                         const VEM_IMAGE_HANDLE* newImage, VEM_IMAGE_HANDLE* targetPfa) {
    if (device == nullptr || sourcePfa == nullptr || newImage == nullptr || targetPfa == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_LIST modified;
    VemListInitialize(&modified);
    uint32_t entries = 0;
    VEM_STATUS status =
        _VemModifyPfaSection(device, map, VEM_PFA_SECTION_PRESERVE, targetPfa, sourcePfa, &modified, &entries);
    const VEM_STATUS overwrite =
        _VemModifyPfaSection(device, map, VEM_PFA_SECTION_OVERWRITE, targetPfa, newImage, &modified, &entries);
    if (status == VEM_SUCCESS) {
        status = overwrite;
    }
    if (entries != 0) {
        status = _VemWriteTlvListToDevice(device, &modified, targetPfa);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemWriteTlvListToDevice error", status);
        }
    }
    VemListRemoveAllItems(&modified);
    return status;
}
