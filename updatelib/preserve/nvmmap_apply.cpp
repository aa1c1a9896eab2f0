// The EEPROM map's records applied to an image being built: its word records of one section
// handed out as a rule array, its TLV records counted and copied, and its OVERWRITE words
// written into the image (a given value, or the word of a reference image).
#include <cstring>

#include "kor_os.h"
#include "log/vem_log.h"
#include "preserve/preserve_internal.h"

namespace {

const VEM_NVMMAP_RECORD* _VemMapRecord(const VEM_LIST_ITEM* item) {
    return static_cast<const VEM_NVMMAP_RECORD*>(VemListGetItemData(item));
}

}  // namespace

VEM_STATUS _VemGetEepromOffsetsFromList(const VEM_LIST* list, uint32_t section, VEM_NVM_LOCATION** array,
                                        uint32_t* count) {
    if (array == nullptr || count == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *array = nullptr;
    *count = 0;
    uint32_t found = 0;
    for (VEM_LIST_ITEM* item = list != nullptr ? VemListGetHead(list) : nullptr; item != nullptr;
         item = VemListGetNextItem(item)) {
        const VEM_NVMMAP_RECORD* record = _VemMapRecord(item);
        if (record == nullptr) {
            return VEM_STATUS_BAD_PARAMETER;
        }
        found += (record->Id == section && record->Type == VEM_NVMMAP_RECORD_NVM) ? 1 : 0;
    }
    if (found == 0) {
        VemDebugTrace("NVM array is empty\n");
        return VEM_STATUS_SUCCESS;
    }
    auto* records = static_cast<VEM_NVM_LOCATION*>(KOR_ALLOCATE((uint64_t)found * sizeof(VEM_NVM_LOCATION)));
    if (records == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    uint32_t at = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_NVMMAP_RECORD* record = _VemMapRecord(item);
        if (record->Id == section && record->Type == VEM_NVMMAP_RECORD_NVM) {
            records[at] = record->Nvm;
            // A map record names no routine and no attribute, whatever its payload held.
            records[at].PreserveFunction = nullptr;
            records[at].Attribute = 0;
            ++at;
        }
    }
    *array = records;
    *count = at;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemGetTlvWordsFromList(const VEM_LIST* list, uint32_t section, VEM_NVMMAP_TLV* array, uint32_t* count) {
    if (count == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t found = 0;
    for (VEM_LIST_ITEM* item = list != nullptr ? VemListGetHead(list) : nullptr; item != nullptr;
         item = VemListGetNextItem(item)) {
        const VEM_NVMMAP_RECORD* record = _VemMapRecord(item);
        if (record == nullptr) {
            return VEM_STATUS_BAD_PARAMETER;
        }
        if (record->Id == section && record->Type == VEM_NVMMAP_RECORD_TLV) {
            if (array != nullptr) {
                array[found] = record->Tlv;
            }
            ++found;
        }
    }
    if (found == 0) {
        VemDebugTrace("TLV type array is empty\n");
    }
    *count = found;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemOverwriteNvm(const VEM_NVM_SOURCE* device, const VEM_LIST* list, const VEM_IMAGE_HANDLE* reference,
                            VEM_IMAGE_HANDLE* image) {
    if (image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_NVM_LOCATION* records = nullptr;
    uint32_t count = 0;
    VEM_STATUS status = _VemGetEepromOffsetsFromList(list, VEM_NVMMAP_ID_OVERWRITE, &records, &count);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetEepromOffsetsFromList error", status);
        return VEM_PRESERVE_IMAGE_KIND;
    }
    for (uint32_t i = 0; i < count && status == VEM_STATUS_SUCCESS; ++i) {
        const VEM_NVM_LOCATION& record = records[i];
        VEM_NVM_OFFSET offset = {};
        const VEM_STATUS resolved = _VemGetNvmLocationFromBuffer(device, image, &offset, record);
        if (resolved == VEM_PRESERVE_NOT_USED) {
            VemDebugTrace("Image NVM location (0x%X 0x%X 0x%X) is not set.\n", record.Offset1, record.Offset2,
                          record.Offset3);
            continue;
        }
        // An offset that lands on the end of the image is no word of it either.
        if (resolved == VEM_STATUS_OUT_OF_RANGE ||
            (resolved == VEM_STATUS_SUCCESS && (uint64_t)offset.Offset * 2 + 2 > _VemGetImageByteSize(image))) {
            VemLogMessage(VEM_LOG_ERROR,
                          "Calculated offset is bigger than image size (offset=0x%X, image size=0x%X).\n",
                          offset.Offset, _VemGetImageByteSize(image));
            status = VEM_PRESERVE_IMAGE_KIND;
            break;
        }
        if (resolved != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", resolved);
            status = VEM_PRESERVE_IMAGE_KIND;
            break;
        }
        if (record.WriteValueValid != 0) {
            status = _VemSetImageValue16(image, offset.Offset, record.WriteValue);
            if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemSetImageValue16 error", status);
            }
            continue;
        }
        if (reference == nullptr) {
            VEM_TRACE_FAILURE("No reference image", VEM_STATUS_BAD_PARAMETER);
            status = VEM_STATUS_BAD_PARAMETER;
            break;
        }
        VEM_NVM_OFFSET from = {};
        status = _VemGetNvmLocationFromBuffer(device, reference, &from, record);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
            break;
        }
        uint16_t word = 0;
        status = _VemGetImageValue16(reference, from.Offset, &word);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("Get word from reference image error", status);
            break;
        }
        status = _VemSetImageValue16(image, from.Offset, word);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("Set word from reference image error", status);
        }
    }
    KOR_FREE(records);
    return status;
}
