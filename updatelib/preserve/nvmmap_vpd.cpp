// The EEPROM map's VPD records applied to an image being built: the records of one section
// handed out as an array, the VPD area copied out of an image and back, and the OVERWRITE
// section's fields set in the image's VPD to given texts or to the fields of a reference
// image. The VPD is rebuilt by the VPD library, so its lengths and RV checksum stay right; an
// edit that fails or grows past the area leaves the image unchanged.
#include <cstring>

#include "adapters/vem_kfo.h"
#include "devices/vem_device.h"
#include "kor_mac_type_facts.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "preserve/preserve_internal.h"
#include "vpd/vem_vpd.h"

namespace {

// The longest value text a map record sets.
constexpr uint32_t VEM_VPD_MAX_TEXT = VPD_MAX_BYTES - 1;

const VEM_NVMMAP_RECORD* _VemVpdMapRecord(const VEM_LIST_ITEM* item) {
    return static_cast<const VEM_NVMMAP_RECORD*>(VemListGetItemData(item));
}

// MAC types whose saved VPD fields are padded to 4-byte boundaries.
bool _VemIsVpdAlignedMacType(KOR_MAC_TYPE macType) {
    return KorMacTypeHasTrait(macType, KOR_MAC_TRAIT_VPD_FIELDS_ALIGNED);
}

bool _VemIsCopyableImage(const VEM_IMAGE_HANDLE* image) {
    return image->ImageType == VEM_IMAGE_EEPROM || image->ImageType == VEM_IMAGE_SR_MODULE ||
           image->ImageType == VEM_IMAGE_SR_BANKS;
}

// The largest VPD of the device's adapter in bytes: 0, 8 without an adapter, or the rule
// lookup's status.
VEM_STATUS _VemDeviceMaxVpdSize(VEM_DEVICE* device, uint32_t* bytes) {
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (adapter == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(adapter);
    const VEM_STATUS status = _VemGetMaxVpdSize(&source, bytes);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetMaxVpdSize error", status);
    }
    return status;
}

// Parses the words for an overwrite: 0, 13 after the blank warning, 8 for another failure.
VPD_STATUS _VemLoadOverwriteVpd(const uint16_t* words, uint32_t count, VPD_BUFFER* vpd) {
    const VPD_STATUS loaded = LoadVPDFromBuffer(words, count, vpd);
    if (loaded == VPD_BLANK) {
        VemLogMessage(VEM_LOG_WARNING, "VPD module in the image is blank. Can't overwrite VPD fields.\n");
    } else if (loaded != VPD_SUCCESS) {
        VEM_TRACE_FAILURE("LoadVPDFromBuffer error", loaded);
    }
    return loaded;
}

}  // namespace

VEM_STATUS _VemGetVpdWordsFromList(const VEM_LIST* list, uint32_t section, VEM_NVMMAP_VPD** array, uint32_t* count) {
    if (array == nullptr || count == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *array = nullptr;
    *count = 0;
    uint32_t found = 0;
    for (VEM_LIST_ITEM* item = list != nullptr ? VemListGetHead(list) : nullptr; item != nullptr;
         item = VemListGetNextItem(item)) {
        const VEM_NVMMAP_RECORD* record = _VemVpdMapRecord(item);
        if (record == nullptr) {
            return VEM_STATUS_BAD_PARAMETER;
        }
        found += (record->Id == section && record->Type == VEM_NVMMAP_RECORD_VPD) ? 1 : 0;
    }
    if (found == 0) {
        VemDebugTrace("VPD array is empty\n");
        return VEM_STATUS_SUCCESS;
    }
    auto* records = static_cast<VEM_NVMMAP_VPD*>(KOR_ALLOCATE((uint64_t)found * sizeof(VEM_NVMMAP_VPD)));
    if (records == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    uint32_t at = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_NVMMAP_RECORD* record = _VemVpdMapRecord(item);
        if (record->Id == section && record->Type == VEM_NVMMAP_RECORD_VPD) {
            records[at++] = record->Vpd;
        }
    }
    *array = records;
    *count = at;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemCopyVpdFromNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint16_t* words, uint32_t count) {
    if (device == nullptr || image == nullptr || words == nullptr || count == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t location = 0;
    const VEM_STATUS status = _VemGetVpdOffsetFromBuffer(device, image, &location);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetVpdOffsetFromBuffer error", status);
        return status;
    }
    if (!_VemIsCopyableImage(image)) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // The word accessors read the shadow-RAM module's bytes low byte first and map a banked
    // image's words into its active bank.
    return _VemGetImageBuffer16(image, location, count, words);
}

VEM_STATUS _VemCopyVpdToNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, VPD_BUFFER* vpd) {
    if (device == nullptr || image == nullptr || vpd == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t maxBytes = 0;
    VEM_STATUS status = _VemDeviceMaxVpdSize(device, &maxBytes);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    auto* words = static_cast<uint16_t*>(KOR_ALLOCATE(maxBytes + 1));
    if (words == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    const bool alignment = GetVPDFieldAlignment();
    SetVPDFieldAlignment(_VemIsVpdAlignedMacType(KorGetMacType(_VemGetDeviceAdapterHandle(device))));
    uint32_t count = maxBytes / 2;
    const VPD_STATUS saved = SaveVPDToArray(vpd, words, &count);
    SetVPDFieldAlignment(alignment);
    uint32_t location = 0;
    if (saved != VPD_SUCCESS) {
        // The VPD does not fit the area (or cannot be laid out): the image keeps its own.
        VEM_TRACE_FAILURE("SaveVPDToArray error", saved);
        status = VEM_PRESERVE_IMAGE_KIND;
    } else {
        status = _VemGetVpdOffsetFromBuffer(device, image, &location);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetVpdOffsetFromBuffer error", status);
        } else if (image->ImageType != VEM_IMAGE_EEPROM && image->ImageType != VEM_IMAGE_SR_MODULE) {
            status = VEM_STATUS_BAD_PARAMETER;
        }
    }
    // Every word must lie inside the image before the first one is written.
    uint16_t last = 0;
    if (status == VEM_STATUS_SUCCESS && count > 0) {
        status = _VemGetImageValue16(image, location + count - 1, &last);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        }
    }
    for (uint32_t i = 0; i < count && status == VEM_STATUS_SUCCESS; ++i) {
        status = _VemSetImageValue16(image, location + i, words[i]);
    }
    KOR_FREE(words);
    return status;
}

namespace {

// The failed update's cause, for the user: the update itself only says that the flash update failed.
void _VemLogVpdFieldTooLong(const char* keyword, uint32_t length) {
    VemLogMessage(VEM_LOG_ERROR, "VPD field '%c%c' of %u bytes does not fit into the VPD.\n", keyword[0], keyword[1],
                  length);
}

}  // namespace

VEM_STATUS _VemModifyVpdField(VPD_BUFFER* target, VPD_BUFFER* source, uint32_t fieldType, const char* keyword,
                              const char* value) {
    if (target == nullptr || keyword == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    auto* field = static_cast<VPD_FIELD*>(KOR_ALLOCATE(sizeof(VPD_FIELD)));
    if (field == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memset(field, 0, sizeof *field);
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    if (value != nullptr && value[0] != '\0') {
        const size_t length = strlen(value);
        field->Type = fieldType;
        field->Keyword[0] = keyword[0];
        field->Keyword[1] = keyword[1];
        field->Length = (uint16_t)(length < VEM_VPD_MAX_TEXT ? length : VEM_VPD_MAX_TEXT);
        memcpy(field->Data, value, field->Length);
    } else {
        const VPD_STATUS found = FindVPDField(source, fieldType, keyword, field);
        if (found == VPD_END) {
            VemDebugTrace("Cannot find VPD field '%c%c'.\n", keyword[0], keyword[1]);
            status = VEM_VPD_FIELD_ABSENT;
        } else if (found != VPD_SUCCESS) {
            VEM_TRACE_FAILURE("FindVPDField error", found);
            status = VEM_PRESERVE_IMAGE_KIND;
        }
    }
    if (status == VEM_STATUS_SUCCESS) {
        const VPD_STATUS modified = ModifyVPDField(target, field);
        if (modified == VPD_END) {
            const VPD_STATUS created = CreateVPDField(target, field);
            if (created == VPD_SUCCESS) {
                VemDebugTrace("\tAdded new VPD field '%c%c'.\n", keyword[0], keyword[1]);
            } else {
                if (created == VPD_NO_SPACE) {
                    VemDebugTrace("\tFailed to add new VPD field '%c%c' - not enough space.\n", keyword[0], keyword[1]);
                    _VemLogVpdFieldTooLong(keyword, field->Length);
                } else {
                    VemDebugTrace("\tFailed to add new VPD field '%c%c'.\n", keyword[0], keyword[1]);
                }
                status = VEM_VPD_FIELD_ABSENT;
            }
        } else if (modified != VPD_SUCCESS) {
            if (modified == VPD_NO_SPACE) {
                VemDebugTrace("\tFailed to modify VPD field '%c%c' - not enough space.\n", keyword[0], keyword[1]);
                _VemLogVpdFieldTooLong(keyword, field->Length);
            }
            VEM_TRACE_FAILURE("ModifyVPDField error", modified);
            status = VEM_PRESERVE_IMAGE_KIND;
        }
    }
    KOR_FREE(field);
    return status;
}

VEM_STATUS _VemModifyVpd(const VEM_NVMMAP_VPD* record, const char* value, VPD_BUFFER* target, VPD_BUFFER* source) {
    if (record == nullptr || target == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const char* keyword = record->Keyword;
    if (record->Access == VEM_VPD_READ || record->Access == VEM_VPD_WRITE) {
        const uint32_t type = record->Access == VEM_VPD_READ ? VPD_FIELD_READ_ONLY : VPD_FIELD_READ_WRITE;
        const VEM_STATUS status = _VemModifyVpdField(target, source, type, keyword, value);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemModifyVpdField error", status);
        }
        return status;
    }
    if (record->Access != VEM_VPD_READ_WRITE) {
        return VEM_STATUS_SUCCESS;  // ALL: the whole VPD was taken already
    }
    VPD_FIELD present = {};
    bool found = false;
    for (uint32_t type : {VPD_FIELD_READ_ONLY, VPD_FIELD_READ_WRITE}) {
        if (FindVPDField(target, type, keyword, &present) != VPD_SUCCESS) {
            continue;
        }
        found = true;
        const VEM_STATUS status = _VemModifyVpdField(target, source, type, keyword, value);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemModifyVpdField error", status);
            return status;
        }
    }
    if (!found) {
        VemLogMessage(VEM_LOG_WARNING, "Cannot find VPD field '%c%c'.\n", keyword[0], keyword[1]);
        return VEM_VPD_FIELD_ABSENT;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemOverwriteVpdFields(VEM_DEVICE* device, const VEM_LIST* list, VEM_IMAGE_HANDLE* reference,
                                  VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VemInstallVpdLibrary();
    VEM_NVMMAP_VPD* records = nullptr;
    uint32_t count = 0;
    VEM_STATUS status = _VemGetVpdWordsFromList(list, VEM_NVMMAP_ID_OVERWRITE, &records, &count);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetVpdWordsFromList error", status);
        return status;
    }
    if (count == 0) {
        return VEM_STATUS_SUCCESS;
    }
    uint32_t maxBytes = 0;
    status = _VemDeviceMaxVpdSize(device, &maxBytes);
    if (status != VEM_STATUS_SUCCESS) {
        KOR_FREE(records);
        return status;
    }
    const uint32_t words = (maxBytes + 1) / 2;
    auto* sourceWords = static_cast<uint16_t*>(KOR_ALLOCATE(words * 2));
    auto* targetWords = static_cast<uint16_t*>(KOR_ALLOCATE(words * 2));
    auto* source = static_cast<VPD_BUFFER*>(KOR_ALLOCATE(sizeof(VPD_BUFFER)));
    auto* target = static_cast<VPD_BUFFER*>(KOR_ALLOCATE(sizeof(VPD_BUFFER)));
    if (sourceWords == nullptr || targetWords == nullptr || source == nullptr || target == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        status = VEM_STATUS_NO_MEMORY;
    }
    if (status == VEM_STATUS_SUCCESS) {
        status = reference != nullptr ? _VemCopyVpdFromNvmImage(device, reference, sourceWords, words)
                                      : VEM_STATUS_BAD_PARAMETER;
        if (status == VEM_PRESERVE_NOT_USED) {
            VemLogMessage(VEM_LOG_WARNING,
                          "VPD fields are defined in EEPROM map file, but image does not contain VPD section.\n");
            status = VEM_STATUS_SUCCESS;
            count = 0;  // nothing to do
            goto done;
        }
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCopyVpdFromNvmImage error", status);
            goto done;
        }
        const VPD_STATUS loaded = _VemLoadOverwriteVpd(sourceWords, words, source);
        if (loaded != VPD_SUCCESS) {
            status = loaded == VPD_BLANK ? VEM_STATUS_SUCCESS : VEM_DEVICE_ERROR;
            goto done;
        }
        status = _VemCopyVpdFromNvmImage(device, image, targetWords, words);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCopyVpdFromNvmImage error", status);
            goto done;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (records[i].Access == VEM_VPD_ALL) {
                memcpy(targetWords, sourceWords, words * 2);
                break;
            }
        }
        const VPD_STATUS targetLoaded = _VemLoadOverwriteVpd(targetWords, words, target);
        if (targetLoaded != VPD_SUCCESS) {
            status = targetLoaded == VPD_BLANK ? VEM_STATUS_SUCCESS : VEM_DEVICE_ERROR;
            goto done;
        }
        for (uint32_t i = 0; i < count && status == VEM_STATUS_SUCCESS; ++i) {
            status = _VemModifyVpd(&records[i], records[i].Text, target, source);
            if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemModifyVpd error", status);
            }
        }
        if (status != VEM_STATUS_SUCCESS) {
            goto done;
        }
        if (target->UsedLength > maxBytes) {
            VemLogMessage(VEM_LOG_WARNING,
                          "Modified VPD image exceeds allowed VPD size [VPD block size: %d bytes, max size: %d "
                          "Bytes].\n",
                          target->UsedLength, maxBytes);
            status = VEM_PRESERVE_IMAGE_KIND;
            goto done;
        }
        status = _VemCopyVpdToNvmImage(device, image, target);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCopyVpdToNvmImage error", status);
        }
    }
done:
    KOR_FREE(records);
    KOR_FREE(sourceWords);
    KOR_FREE(targetWords);
    KOR_FREE(source);
    KOR_FREE(target);
    return status;
}
