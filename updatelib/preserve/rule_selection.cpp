// Which rules apply to a device and an image: the row of the device-configuration table by
// MAC type and NVM structure version, or the rules of the preservation module an image (or
// the device) carries, handed out as this device's own copy; the structure-version check
// before preservation; the minimal and the verification-exclude arrays.
#include <cstring>
#include <initializer_list>

#include "core/vem_options.h"
#include "devices/vem_device.h"
#include "families/vem_family_update_facts.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "preserve/preserve_internal.h"

namespace {

constexpr uint32_t VEM_PRESERVATION_MODULE_POINTER = 0x70;
constexpr uint32_t VEM_PRESERVATION_FIELD_WORDS = 9;

// The first of the rows of the set with the structure version (0: any); NULL when none is.
const VEM_DEVICE_CONFIG* _VemRowOfSet(const VEM_DEVICE_CONFIG* rows, uint32_t count, KOR_PRESERVE_RULE_SET set,
                                      uint32_t structVersion) {
    for (uint32_t i = 0; rows != nullptr && i < count; ++i) {
        if (rows[i].RuleSet == set && (structVersion == 0 || rows[i].StructVersion == structVersion)) {
            return &rows[i];
        }
    }
    return nullptr;
}

VEM_STATUS _VemLookupRow(const VEM_NVM_SOURCE* device, uint32_t version, const VEM_DEVICE_CONFIG** row) {
    return _VemFindDeviceConfigRecord(_VemDeviceMacType(device), version, row);
}

bool _VemHasRow(const VEM_NVM_SOURCE* device, uint32_t version) {
    const VEM_DEVICE_CONFIG* row = nullptr;
    return _VemLookupRow(device, version, &row) == VEM_STATUS_SUCCESS;
}

// The preservation module's place (pointer word 0x70); 102 where the rows do not go by NVM
// structure version.
VEM_STATUS _VemSetNvmPreservationModuleLocation(const VEM_NVM_SOURCE* device, VEM_NVM_LOCATION* location) {
    if (!_VemIsNvmStructureVersioned(device)) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    memset(location, 0, sizeof(*location));
    location->Type = VEM_LOCATION_POINTER;
    location->Offset1 = VEM_PRESERVATION_MODULE_POINTER;
    return VEM_STATUS_SUCCESS;
}

// Word `index` of the module at `offset`: from the image, or from the device's flash.
VEM_STATUS _VemReadModuleWord(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, uint32_t offset,
                              uint32_t index, uint16_t* value) {
    const uint64_t word = (uint64_t)offset + index;
    if (word > 0x7FFFFFFFull) {
        return VEM_STATUS_OUT_OF_RANGE;
    }
    if (image != nullptr) {
        return _VemGetImageValue16(image, (uint32_t)word, value);
    }
    uint8_t bytes[2] = {};
    if (_VemReadDeviceFlash(device, (uint32_t)word * 2, bytes, 2) != VEM_STATUS_SUCCESS) {
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    *value = (uint16_t)(bytes[0] | (bytes[1] << 8));
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemResolveModule(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, VEM_NVM_OFFSET* offset) {
    VEM_NVM_LOCATION location = {};
    VEM_STATUS status = _VemSetNvmPreservationModuleLocation(device, &location);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    status = image != nullptr ? _VemGetNvmLocationFromBuffer(device, image, offset, location)
                              : _VemGetNvmLocation(device, offset, location);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE(image != nullptr ? "_VemGetNvmLocationFromBuffer error" : "_VemGetNvmLocation error", status);
    }
    return status;
}

// Word 1 of the module (its structure version); 102 when its pointer is not set.
VEM_STATUS _VemReadModuleVersion(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, uint32_t* version) {
    VEM_NVM_OFFSET offset = {};
    VEM_STATUS status = _VemResolveModule(device, image, &offset);
    if (status == VEM_PRESERVE_NOT_USED) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    uint16_t value = 0;
    status = _VemReadModuleWord(device, image, offset.Offset, 1, &value);
    if (status == VEM_STATUS_SUCCESS) {
        *version = value;
    }
    return status;
}

VEM_STATUS _VemCopyRow(const VEM_NVM_LOCATION* rows, uint32_t count, VEM_PRESERVE_ARRAY* holder,
                       uint32_t* holderCount) {
    VEM_NVM_LOCATION* copy = nullptr;
    const VEM_STATUS status = _VemCopyNvmRecords(rows, count, &copy);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    holder->Records = copy;
    holder->Allocated = true;
    *holderCount = count;
    return VEM_STATUS_SUCCESS;
}

// The version a minimal, exclude or CRC lookup uses: 0 when the side carries a readable
// preservation module (the first row of the MAC type), else its structure version.
VEM_STATUS _VemLookupVersion(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, uint32_t* version) {
    uint32_t module = 0;
    if ((image != nullptr ? _VemGetNvmModuleStructFromBuffer(device, image, &module)
                          : _VemGetNvmModuleStruct(device, &module)) == VEM_STATUS_SUCCESS) {
        *version = 0;
        return VEM_STATUS_SUCCESS;
    }
    const VEM_STATUS status =
        image != nullptr ? _VemGetNvmStructFromBuffer(device, image, version) : _VemGetNvmStruct(device, version);
    if (status == VEM_STATUS_NOT_AVAILABLE) {
        *version = 0;
        return VEM_STATUS_SUCCESS;
    }
    return status;
}

}  // namespace

VEM_STATUS _VemCopyNvmRecords(const VEM_NVM_LOCATION* source, uint32_t count, VEM_NVM_LOCATION** copy) {
    *copy = nullptr;
    if (count == 0 || source == nullptr) {
        return VEM_STATUS_SUCCESS;
    }
    auto* records = static_cast<VEM_NVM_LOCATION*>(KOR_ALLOCATE((uint64_t)count * sizeof(VEM_NVM_LOCATION)));
    if (records == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memcpy(records, source, (size_t)count * sizeof(VEM_NVM_LOCATION));
    *copy = records;
    return VEM_STATUS_SUCCESS;
}

const VEM_FAMILY_PRESERVE_RULES* _VemGetFamilyPreserveRules(KOR_MAC_TYPE macType) {
    const KOR_MAC_TYPE_FACTS* facts = KorGetMacTypeFacts(macType);
    if (facts == nullptr || facts->PreserveRules == KOR_PRESERVE_RULES_NONE) {
        return nullptr;
    }
    for (KOR_MODULE_ID id = 0; id < KOR_MODULE_ID_COUNT; ++id) {
        const VEM_FAMILY_UPDATE_FACTS* family = VemGetFamilyUpdateFacts(id);
        const VEM_FAMILY_PRESERVE_RULES* rules = family != nullptr ? family->PreserveRules : nullptr;
        if (rules != nullptr &&
            (_VemRowOfSet(rules->Rows, rules->RowCount, facts->PreserveRules, 0) != nullptr ||
             _VemRowOfSet(rules->RecoveryRows, rules->RecoveryRowCount, facts->PreserveRules, 0) != nullptr)) {
            return rules;
        }
    }
    return nullptr;
}

VEM_STATUS _VemFindDeviceConfigRecord(KOR_MAC_TYPE macType, uint32_t structVersion, const VEM_DEVICE_CONFIG** row) {
    const KOR_MAC_TYPE_FACTS* facts = KorGetMacTypeFacts(macType);
    if (facts == nullptr || facts->PreserveRules == KOR_PRESERVE_RULES_NONE) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // The generic rows, then the rows of the family that holds the set.
    const VEM_DEVICE_CONFIG* found =
        _VemRowOfSet(VemDeviceConfigTable, VemDeviceConfigTableSize, facts->PreserveRules, structVersion);
    const VEM_FAMILY_PRESERVE_RULES* family = found == nullptr ? _VemGetFamilyPreserveRules(macType) : nullptr;
    if (family != nullptr) {
        found = _VemRowOfSet(family->Rows, family->RowCount, facts->PreserveRules, structVersion);
    }
    if (found == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (row != nullptr) {
        *row = found;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemGetDeviceConfigRecord(const VEM_NVM_SOURCE* device, uint32_t structVersion,
                                     const VEM_DEVICE_CONFIG** row) {
    return _VemLookupRow(device, structVersion, row);
}

VEM_STATUS _VemGetPreserveRecord(const VEM_NVM_SOURCE* device, uint32_t structVersion, uint32_t id,
                                 VEM_NVM_LOCATION* record) {
    const VEM_DEVICE_CONFIG* row = nullptr;
    const VEM_STATUS status = _VemLookupRow(device, structVersion, &row);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < row->PreserveArraySize; ++i) {
        if (row->PreserveArray[i].Id == id) {
            *record = row->PreserveArray[i];
            break;
        }
    }
    return VEM_STATUS_SUCCESS;
}

bool _VemIsNvmStructureVersioned(const VEM_NVM_SOURCE* device) {
    const VEM_FAMILY_PRESERVE_RULES* family = _VemGetFamilyPreserveRules(_VemDeviceMacType(device));
    return family != nullptr && family->NvmStructureVersioned;
}

VEM_STATUS _VemGetNvmStruct(const VEM_NVM_SOURCE* device, uint32_t* version) {
    if (!_VemIsNvmStructureVersioned(device)) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    uint16_t value = 0;
    const VEM_STATUS status = _VemReadDeviceWord(device, VEM_NVM_STRUCT_VERSION_WORD, &value);
    if (status == VEM_STATUS_SUCCESS) {
        *version = value;
    }
    return status;
}

VEM_STATUS _VemGetNvmStructFromBuffer(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, uint32_t* version) {
    if (!_VemIsNvmStructureVersioned(device)) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    uint16_t value = 0;
    const VEM_STATUS status = _VemGetImageValue16(image, VEM_NVM_STRUCT_VERSION_WORD, &value);
    if (status == VEM_STATUS_SUCCESS) {
        *version = value;
    }
    return status;
}

VEM_STATUS _VemGetNvmModuleStruct(const VEM_NVM_SOURCE* device, uint32_t* version) {
    return _VemReadModuleVersion(device, nullptr, version);
}

VEM_STATUS _VemGetNvmModuleStructFromBuffer(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                            uint32_t* version) {
    if (image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    return _VemReadModuleVersion(device, image, version);
}

VEM_STATUS _VemGetNvmModuleDeviceConfigRecord(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                              VEM_NVM_LOCATION** records, uint32_t* count, uint32_t* version) {
    *records = nullptr;
    *count = 0;
    VEM_NVM_OFFSET offset = {};
    VEM_STATUS status = _VemResolveModule(device, image, &offset);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    uint16_t length = 0;
    uint16_t moduleVersion = 0;
    status = _VemReadModuleWord(device, image, offset.Offset, 0, &length);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemReadModuleWord(device, image, offset.Offset, 1, &moduleVersion);
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("Preservation module header read error", status);
        return status;
    }
    const uint32_t dataWords = (uint16_t)(length - 1);
    const uint32_t fields = dataWords / VEM_PRESERVATION_FIELD_WORDS;
    // The module must lie inside its NVM before any record of it is read.
    uint32_t bytes = 0;
    if (image != nullptr) {
        bytes = _VemGetImageByteSize(image);
    } else if (_VemGetDeviceNvmSize(device, &bytes) != VEM_STATUS_SUCCESS) {
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    if (((uint64_t)offset.Offset + 2 + (uint64_t)fields * VEM_PRESERVATION_FIELD_WORDS) * 2 > bytes) {
        VEM_TRACE_FAILURE("Preservation module exceeds the NVM", VEM_STATUS_OUT_OF_RANGE);
        return VEM_STATUS_OUT_OF_RANGE;
    }
    VEM_NVM_LOCATION* list = nullptr;
    if (fields != 0) {
        list = static_cast<VEM_NVM_LOCATION*>(KOR_ALLOCATE((uint64_t)fields * sizeof(VEM_NVM_LOCATION)));
        if (list == nullptr) {
            VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
            return VEM_STATUS_NO_MEMORY;
        }
    }
    const VEM_FAMILY_PRESERVE_ROUTINES& family = _VemFamilyRoutines();
    for (uint32_t k = 0; k < fields; ++k) {
        uint16_t w[VEM_PRESERVATION_FIELD_WORDS] = {};
        for (uint32_t j = 0; j < VEM_PRESERVATION_FIELD_WORDS && status == VEM_STATUS_SUCCESS; ++j) {
            status = _VemReadModuleWord(device, image, offset.Offset, 2 + VEM_PRESERVATION_FIELD_WORDS * k + j, &w[j]);
        }
        VemDebugTrace("Field %d: ", k);
        if (status != VEM_STATUS_SUCCESS) {
            VemDebugTrace("Preservation field from %s was read incorrectly.\n", image != nullptr ? "buffer" : "device");
            KOR_FREE(list);
            return status;
        }
        VEM_NVM_LOCATION& r = list[k];
        memset(&r, 0, sizeof(r));
        r.Type = w[0];
        r.Offset1 = w[1];
        r.Offset2 = w[2];
        r.Offset3 = w[3];
        r.Size = w[4];
        r.Mask = w[5];
        r.Id = w[6];
        r.Attribute = w[7];
        r.PreserveFunction = (w[8] >= 1 && w[8] < VEM_FAMILY_ROUTINE_CODES) ? family.FunctionByCode[w[8]] : nullptr;
        VemDebugTrace("Preservation field from %s was read correctly: Type: %d, O1: 0x%04X, O2: 0x%04X, O3: 0x%04X, "
                      "Size: %d, OW: {0}, Mask: 0x%04X, Id: %d, Attr: %d\n",
                      image != nullptr ? "buffer" : "device", r.Type, r.Offset1, r.Offset2, r.Offset3, r.Size, r.Mask,
                      r.Id, r.Attribute);
    }
    *records = list;
    *count = fields;
    if (version != nullptr) {
        *version = moduleVersion;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemGetNvmPreserveArray(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                   VEM_PRESERVE_ARRAY* imageArray, uint32_t* imageCount,
                                   VEM_PRESERVE_ARRAY* deviceArray, uint32_t* deviceCount) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (imageArray != nullptr) {
        *imageArray = {};
        *imageCount = 0;
    }
    if (deviceArray != nullptr) {
        *deviceArray = {};
        *deviceCount = 0;
    }
    // Module arrays first.
    uint32_t vi = 0;
    uint32_t mi = 0;
    VEM_STATUS imageVersion = _VemGetNvmStructFromBuffer(device, image, &vi);
    if (imageVersion != VEM_STATUS_SUCCESS && imageVersion != VEM_STATUS_NOT_AVAILABLE) {
        VEM_TRACE_FAILURE("_VemGetNvmModulePreserveArray error", imageVersion);
        return imageVersion;
    }
    if (imageVersion == VEM_STATUS_NOT_AVAILABLE) {
        vi = 0;
    }
    VEM_STATUS imageModule = _VemGetNvmModuleStructFromBuffer(device, image, &mi);
    if (imageModule != VEM_STATUS_SUCCESS && imageModule != VEM_STATUS_NOT_AVAILABLE) {
        VEM_TRACE_FAILURE("_VemGetNvmModulePreserveArray error", VEM_PRESERVE_RULES_DEVICE_ERROR);
        return VEM_PRESERVE_RULES_DEVICE_ERROR;
    }
    const bool imageModuleMatches = imageModule == VEM_STATUS_SUCCESS && imageVersion == VEM_STATUS_SUCCESS && mi == vi;
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    if (imageArray != nullptr) {
        if (imageModuleMatches) {
            VEM_NVM_LOCATION* records = nullptr;
            uint32_t count = 0;
            if (_VemGetNvmModuleDeviceConfigRecord(device, image, &records, &count, nullptr) != VEM_STATUS_SUCCESS) {
                return VEM_PRESERVE_RULES_DEVICE_ERROR;
            }
            imageArray->Records = records;
            imageArray->Allocated = true;
            *imageCount = count;
        } else if (imageVersion == VEM_STATUS_SUCCESS && !_VemHasRow(device, vi)) {
            return VEM_PRESERVE_UNSUPPORTED_NVM;
        }
    }
    bool deviceDone = deviceArray == nullptr;
    if (deviceArray != nullptr) {
        uint32_t vd = 0;
        uint32_t md = 0;
        status = _VemGetNvmStruct(device, &vd);
        if (status == VEM_STATUS_NOT_AVAILABLE) {
            vd = 0;
        } else if (status != VEM_STATUS_SUCCESS) {
            _VemFreeNvmArrays(imageArray, nullptr);
            return status;
        } else {
            const VEM_STATUS deviceModule = _VemGetNvmModuleStruct(device, &md);
            if (deviceModule != VEM_STATUS_SUCCESS && deviceModule != VEM_STATUS_NOT_AVAILABLE) {
                _VemFreeNvmArrays(imageArray, nullptr);
                return VEM_PRESERVE_RULES_DEVICE_ERROR;
            }
            const VEM_NVM_SOURCE* source = nullptr;
            const VEM_IMAGE_HANDLE* from = nullptr;
            if (deviceModule == VEM_STATUS_SUCCESS && md == vd) {
                source = device;  // the device's own module, read from its flash
            } else if (!_VemHasRow(device, vd)) {
                if (imageModule == VEM_STATUS_SUCCESS && vd == vi && vd == mi) {
                    source = device;
                    from = image;  // the device's module is broken: the image's stands in
                } else {
                    _VemFreeNvmArrays(imageArray, nullptr);
                    return VEM_PRESERVE_RULES_DEVICE_ERROR;
                }
            }
            if (source != nullptr) {
                VEM_NVM_LOCATION* records = nullptr;
                uint32_t count = 0;
                if (_VemGetNvmModuleDeviceConfigRecord(source, from, &records, &count, nullptr) != VEM_STATUS_SUCCESS) {
                    _VemFreeNvmArrays(imageArray, nullptr);
                    return VEM_PRESERVE_RULES_DEVICE_ERROR;
                }
                deviceArray->Records = records;
                deviceArray->Allocated = true;
                *deviceCount = count;
                deviceDone = true;
            }
        }
        // The table side: this device's own copy of the row's records.
        if (!deviceDone) {
            const VEM_DEVICE_CONFIG* row = nullptr;
            status = _VemLookupRow(device, vd, &row);
            if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemGetDeviceConfigRecord error", status);
                _VemFreeNvmArrays(imageArray, nullptr);
                return status;
            }
            status = _VemCopyRow(row->PreserveArray, row->PreserveArraySize, deviceArray, deviceCount);
            if (status != VEM_STATUS_SUCCESS) {
                _VemFreeNvmArrays(imageArray, nullptr);
                return status;
            }
        }
    }
    if (imageArray != nullptr && !imageArray->Allocated) {
        const VEM_DEVICE_CONFIG* row = nullptr;
        status = _VemLookupRow(device, vi, &row);
        if (status == VEM_STATUS_SUCCESS) {
            status = _VemCopyRow(row->PreserveArray, row->PreserveArraySize, imageArray, imageCount);
        } else {
            VEM_TRACE_FAILURE("_VemGetDeviceConfigRecord error", status);
        }
        if (status != VEM_STATUS_SUCCESS) {
            _VemFreeNvmArrays(deviceArray, nullptr);
            return status;
        }
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemGetMinNvmPreserveArray(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                      VEM_NVM_LOCATION** imageArray, uint32_t* imageCount,
                                      VEM_NVM_LOCATION** deviceArray, uint32_t* deviceCount) {
    struct Side {
        VEM_NVM_LOCATION** Array;
        uint32_t* Count;
        const VEM_IMAGE_HANDLE* Image;
    };
    const Side sides[] = {{imageArray, imageCount, image}, {deviceArray, deviceCount, nullptr}};
    for (const Side& side : sides) {
        if (side.Array == nullptr) {
            continue;
        }
        *side.Array = nullptr;
        *side.Count = 0;
        uint32_t version = 0;
        VEM_STATUS status = _VemLookupVersion(device, side.Image, &version);
        const VEM_DEVICE_CONFIG* row = nullptr;
        if (status == VEM_STATUS_SUCCESS) {
            status = _VemLookupRow(device, version, &row);
        }
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
        if (row->MinimalIdsSize == 0) {
            continue;
        }
        auto* records =
            static_cast<VEM_NVM_LOCATION*>(KOR_ALLOCATE((uint64_t)row->MinimalIdsSize * sizeof(VEM_NVM_LOCATION)));
        if (records == nullptr) {
            VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
            return VEM_STATUS_NO_MEMORY;
        }
        *side.Array = records;
        for (uint32_t i = 0; i < row->MinimalIdsSize; ++i) {
            uint32_t j = 0;
            while (j < row->PreserveArraySize && row->PreserveArray[j].Id != row->MinimalIds[i]) {
                ++j;
            }
            if (j == row->PreserveArraySize) {
                VEM_TRACE_FAILURE("j == DeviceConfig->PreserveArraySize error", VEM_STATUS_BAD_PARAMETER);
                return VEM_STATUS_BAD_PARAMETER;
            }
            records[i] = row->PreserveArray[j];
            *side.Count = i + 1;
        }
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemGetNvmExcludeArray(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, const VEM_LIST* map,
                                  VEM_NVM_LOCATION** array, uint32_t* count, uint32_t flags) {
    if (array == nullptr || count == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *array = nullptr;
    *count = 0;
    // Up to four parts, in this order: preserve rules, map PRESERVE words, exclude rules, map
    // VERIFICATION EXCLUDED words.
    const VEM_NVM_LOCATION* parts[4] = {};
    uint32_t counts[4] = {};
    VEM_NVM_LOCATION* owned[3] = {};
    VEM_PRESERVE_ARRAY preserve = {};
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    if ((flags & VEM_EXCLUDE_PRESERVED) != 0) {
        if ((flags & VEM_EXCLUDE_MINIMAL) != 0) {
            status = _VemGetMinNvmPreserveArray(device, image, &owned[0], &counts[0], nullptr, nullptr);
            parts[0] = owned[0];
        } else {
            status = _VemGetNvmPreserveArray(device, image, &preserve, &counts[0], nullptr, nullptr);
            parts[0] = preserve.Records;
        }
        if (status == VEM_STATUS_SUCCESS && map != nullptr) {
            status = _VemGetEepromOffsetsFromList(map, VEM_NVMMAP_ID_PRESERVE, &owned[1], &counts[1]);
            parts[1] = owned[1];
        }
    }
    if (status == VEM_STATUS_SUCCESS && (flags & VEM_EXCLUDE_EXCLUDED) != 0) {
        uint32_t version = 0;
        const VEM_DEVICE_CONFIG* row = nullptr;
        status = _VemLookupVersion(device, image, &version);
        if (status == VEM_STATUS_SUCCESS) {
            status = _VemLookupRow(device, version, &row);
        }
        if (status == VEM_STATUS_SUCCESS) {
            parts[2] = row->ExcludeArray;
            counts[2] = row->ExcludeArraySize;
        }
        if (status == VEM_STATUS_SUCCESS && map != nullptr) {
            status = _VemGetEepromOffsetsFromList(map, VEM_NVMMAP_ID_EXCLUDE, &owned[2], &counts[3]);
            parts[3] = owned[2];
        }
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        total += parts[i] != nullptr ? counts[i] : 0;
    }
    if (status == VEM_STATUS_SUCCESS && total != 0) {
        auto* result = static_cast<VEM_NVM_LOCATION*>(KOR_ALLOCATE(total * sizeof(VEM_NVM_LOCATION)));
        if (result == nullptr) {
            VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
            status = VEM_STATUS_NO_MEMORY;
        } else {
            uint32_t at = 0;
            for (uint32_t i = 0; i < 4; ++i) {
                if (parts[i] != nullptr && counts[i] != 0) {
                    memcpy(result + at, parts[i], (size_t)counts[i] * sizeof(VEM_NVM_LOCATION));
                    at += counts[i];
                }
            }
            *array = result;
            *count = at;
        }
    }
    _VemFreeNvmArrays(&preserve, nullptr);
    for (VEM_NVM_LOCATION* block : owned) {
        KOR_FREE(block);
    }
    return status;
}

VEM_STATUS _VemGetDefaultCrcCalculationArray(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                             const VEM_NVM_LOCATION** array, uint32_t* count) {
    *array = nullptr;
    *count = 0;
    uint32_t version = 0;
    VEM_STATUS status = _VemLookupVersion(device, image, &version);
    const VEM_DEVICE_CONFIG* row = nullptr;
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemLookupRow(device, version, &row);
    }
    if (status == VEM_STATUS_SUCCESS) {
        *array = row->CrcArray;
        *count = row->CrcArraySize;
    }
    return status;
}

VEM_STATUS _VemValidateNvmStructureVersion(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image) {
    if (VemAreOptionFlagsSet(VEM_OPTION_RESET_USER_SETTINGS)) {
        return VEM_STATUS_SUCCESS;
    }
    uint32_t vi = 0;
    uint32_t mi = 0;
    VEM_STATUS status = _VemGetNvmStructFromBuffer(device, image, &vi);
    if (status == VEM_STATUS_NOT_AVAILABLE) {
        return VEM_STATUS_SUCCESS;
    }
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    const VEM_STATUS imageModule = _VemGetNvmModuleStructFromBuffer(device, image, &mi);
    if (imageModule != VEM_STATUS_SUCCESS && imageModule != VEM_STATUS_NOT_AVAILABLE) {
        return VEM_PRESERVE_RULES_DEVICE_ERROR;
    }
    if (imageModule == VEM_STATUS_SUCCESS && mi == vi) {
        VemDebugTrace("Preservation rules module is supported in the image and NVM Structure Version in Shadow RAM "
                      "[0x%X] matches with version in the module [0x%X].\n",
                      vi, mi);
    } else if (!_VemHasRow(device, vi)) {
        VemLogMessage(VEM_LOG_WARNING, "Not supported NVM structure in image [0x%X].\n", vi);
        return VEM_PRESERVE_UNSUPPORTED_NVM;
    }
    uint32_t vd = 0;
    uint32_t md = 0;
    status = _VemGetNvmStruct(device, &vd);
    if (status == VEM_STATUS_NOT_AVAILABLE) {
        return VEM_STATUS_SUCCESS;
    }
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    const VEM_STATUS deviceModule = _VemGetNvmModuleStruct(device, &md);
    if (deviceModule != VEM_STATUS_SUCCESS && deviceModule != VEM_STATUS_NOT_AVAILABLE) {
        return VEM_PRESERVE_RULES_DEVICE_ERROR;
    }
    if (deviceModule == VEM_STATUS_SUCCESS && md == vd) {
        VemDebugTrace("Preservation rules module is supported in the device and NVM Structure Version in Shadow RAM "
                      "[0x%X] matches with version in the module [0x%X].\n",
                      vd, md);
        return VEM_STATUS_SUCCESS;
    }
    if (_VemHasRow(device, vd)) {
        return VEM_STATUS_SUCCESS;
    }
    if (vd != vi || imageModule != VEM_STATUS_SUCCESS || vd != mi) {
        VemLogMessage(VEM_LOG_WARNING, "Not supported NVM structure on device [0x%X].\n", vd);
        return VEM_PRESERVE_RULES_DEVICE_ERROR;
    }
    VemDebugTrace("Preservation rules module in the device is broken. The tool will use the module from the image for "
                  "preservation process needs.\n");
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemRemoveEepromOffsets(const VEM_NVM_SOURCE* device, VEM_NVM_LOCATION* array, uint32_t* count) {
    if (device == nullptr || array == nullptr || count == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t type = 0;
    uint32_t words = 0;
    if (device->Ops->GetEepromInfo(device->Context, &type, &words) != KOR_SUCCESS) {
        *count = 0;
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    uint32_t kept = 0;
    const uint32_t total = *count;
    for (uint32_t i = 0; i < total; ++i) {
        VEM_NVM_OFFSET offset = {};
        const VEM_STATUS status = _VemGetNvmLocation(device, &offset, array[i]);
        if (status == VEM_PRESERVE_NOT_USED) {
            VemDebugTrace("Device NVM location (0x%X 0x%X 0x%X) is not used. Skipping.\n", array[i].Offset1,
                          array[i].Offset2, array[i].Offset3);
            continue;
        }
        if (status != VEM_STATUS_SUCCESS) {
            *count = kept;
            return status;
        }
        if (words < offset.Offset && array[i].Id != VEM_ITEM_FEATURE_AREA) {
            array[kept++] = array[i];
        }
    }
    *count = kept;
    return VEM_STATUS_SUCCESS;
}

bool _VemMarkRecordNotPreserved(VEM_NVM_LOCATION* array, uint32_t count, uint32_t id) {
    for (uint32_t i = 0; array != nullptr && i < count; ++i) {
        if (array[i].Id == id) {
            array[i].Attribute |= VEM_PRESERVE_ATTR_DO_NOT_PRESERVE;
            return true;
        }
    }
    return false;
}

bool _VemIsEepromAddressPreserved(const VEM_NVM_SOURCE* device, uint32_t address, const uint16_t* words,
                                  uint32_t wordCount, const VEM_NVM_LOCATION* records, uint32_t recordCount) {
    if (words == nullptr || records == nullptr) {
        return false;
    }
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = VEM_IMAGE_EEPROM;
    image.Payload = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(words));
    image.PayloadSize = wordCount;
    for (uint32_t i = 0; i < recordCount; ++i) {
        const VEM_NVM_LOCATION& record = records[i];
        if (record.Id == VEM_ITEM_PBA) {
            const uint32_t p = record.Offset1;
            if (p >= wordCount) {
                VemDebugTrace("PBA offset exceeds EEPROM size\n");
                continue;
            }
            if (words[p] != VEM_PBA_POINTER_MARK) {
                if (p <= address && address < (uint64_t)p + record.Size) {
                    return true;
                }
                continue;
            }
            if (p + 1 >= wordCount || words[p + 1] >= wordCount) {
                VemDebugTrace("PBA offset exceeds EEPROM size\n");
                continue;
            }
            const uint32_t q = words[p + 1];
            if (q <= address && address < (uint64_t)q + words[q]) {
                return true;
            }
            continue;
        }
        VEM_NVM_OFFSET offset = {};
        const VEM_STATUS status = _VemGetNvmLocationFromBuffer(device, &image, &offset, record);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
            continue;
        }
        const uint32_t w = offset.Offset;
        uint64_t end = (uint64_t)w + record.Size;
        if (record.Id == VEM_ITEM_ISCSI) {
            if ((uint64_t)w + 1 >= wordCount) {
                VemDebugTrace("IscsiBlock offset exceeds image size\n");
                continue;
            }
            end = (uint64_t)w + words[w + 1];
        } else if (record.Id == VEM_ITEM_VPD) {
            if (w >= wordCount) {
                continue;
            }
            uint32_t available = wordCount - w;
            if (available > VEM_VPD_MAX_WORDS) {
                available = VEM_VPD_MAX_WORDS;
            }
            uint32_t bytes = 0;
            const VEM_STATUS vpd = _VemGetVpdSizeFromWords(words + w, available, &bytes);
            if (vpd == VEM_STATUS_NOT_SUPPORTED) {
                // No VPD library: the rule's size, within the area.
                end = (uint64_t)w + (record.Size < available ? record.Size : available);
            } else if (vpd != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("LoadVPDFromBuffer error", vpd);
                continue;
            } else {
                end = (uint64_t)w + (bytes + 1) / 2;
            }
        }
        if (w <= address && address < end) {
            return true;
        }
    }
    return false;
}

VEM_STATUS _VemGetMaxVpdSize(const VEM_NVM_SOURCE* device, uint32_t* bytes) {
    const VEM_DEVICE_CONFIG* row = nullptr;
    VEM_STATUS status = _VemLookupRow(device, 0, &row);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < row->PreserveArraySize; ++i) {
        const VEM_NVM_LOCATION& record = row->PreserveArray[i];
        if (record.Id == VEM_ITEM_VPD) {
            const bool byteKind = record.Type == VEM_LOCATION_FLASH_BYTE || record.Type == VEM_LOCATION_FLASH_24;
            *bytes = byteKind ? record.Size : record.Size * 2;
            return VEM_STATUS_SUCCESS;
        }
    }
    return VEM_STATUS_BAD_PARAMETER;
}

void _VemFreeNvmArrays(VEM_PRESERVE_ARRAY* first, VEM_PRESERVE_ARRAY* second) {
    for (VEM_PRESERVE_ARRAY* holder : {first, second}) {
        if (holder != nullptr && holder->Allocated) {
            KOR_FREE(holder->Records);
            holder->Records = nullptr;
            holder->Allocated = false;
        }
    }
}
