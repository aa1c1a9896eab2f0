// Combo lists, their normalisers and the allowed-combo computation over an FLB file.
#include "zor_combos.h"

#include <cstring>

#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "zor_bytes.h"
#include "zor_flb.h"
#include "zor_platform.h"

namespace {

// Types that take part in a set comparison of combos.
constexpr uint32_t kZorComparedTypes[] = {1, 2, 3, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 19};

struct ZOR_MASK_ROW {
    uint32_t Bits;
    ZOR_IMAGE_TYPE Type;
};
// Capability bits to types, in the order they are added to a combo.
constexpr ZOR_MASK_ROW kZorMaskRows[] = {
    {0x3, ZOR_IMAGE_PXE},
    {0x40, ZOR_IMAGE_CLP},
    {0x10, ZOR_IMAGE_ISCSI},
    {0x20, ZOR_IMAGE_FCOE},
    {0x200, ZOR_IMAGE_UEFI32},
    {0x8, ZOR_IMAGE_UEFI_X64},
    {0x400, ZOR_IMAGE_UEFI_AARCH64},
    {0x2000, ZOR_IMAGE_OCD},
    {0x4000, ZOR_IMAGE_NVM},
    {0x4001, ZOR_IMAGE_NVM},
    {0x4002, ZOR_IMAGE_NVM},
    {0x8000, ZOR_IMAGE_CLP_LOADER},
    {0x10000, ZOR_IMAGE_ISCSI_SETUP},
    {0x20000, ZOR_IMAGE_40G_INTERFACE},
    {0x40000, ZOR_IMAGE_SHARED_10G},
    {0x80000, ZOR_IMAGE_SHARED_1G},
    {0x100000, ZOR_IMAGE_UEFI_FCOE},
    {0x200000, ZOR_IMAGE_SIGNED_NVM_HEAD},
    {0x200001, ZOR_IMAGE_SIGNED_NVM_HEAD},
    {0x80, ZOR_IMAGE_FCODE},
};

// Combos that count as simple (one component, or a container with what it always carries).
const uint32_t kZorSimpleCombos[][4] = {{0},       {12, 0},    {1, 0},        {2, 0},    {13, 0}, {3, 0},
                                        {17, 0},   {5, 0},     {6, 0},        {7, 0},    {8, 0},  {11, 0},
                                        {3, 2, 0}, {3, 13, 0}, {3, 4, 14, 0}, {13, 2, 0}};

void _ZorCopyList(uint32_t* destination, const uint32_t* source) {
    memcpy(destination, source, sizeof(uint32_t) * ZOR_COMBO_LIST_SIZE);
}

// The record of a combo-rules entry matches the id.
bool _ZorComboRecordMatches(const uint8_t* record, const ZOR_4PART_DEVICE_ID& id) {
    uint16_t device = _ZorGet16(record + 2);
    uint16_t subVendor = _ZorGet16(record + 4);
    uint16_t subDevice = _ZorGet16(record + 6);
    return _ZorGet16(record) == KOR_MAKER_VENDOR_ID && (device == id.DeviceId || device == ZOR_FLB_ANY) &&
           (subVendor == id.SubsystemVendorId || subVendor == ZOR_FLB_ANY) &&
           (subDevice == id.SubsystemDeviceId || subDevice == ZOR_FLB_ANY);
}

// Removes an allowed combo that a forbidding record names.
void _ZorRemoveCombo(uint32_t (*lists)[ZOR_COMBO_LIST_SIZE], uint16_t* count, const uint32_t* list) {
    for (uint16_t i = 0; i < *count;) {
        if (_ZorAreCombosEqual(lists[i], list)) {
            for (uint16_t j = i; j + 1 < *count; ++j) {
                _ZorCopyList(lists[j], lists[j + 1]);
            }
            --*count;
        } else {
            ++i;
        }
    }
}

// The rules of one combo-rules entry for the device.
ZOR_STATUS _ZorApplyComboRules(const uint8_t* entry, uint32_t available, const ZOR_4PART_DEVICE_ID& id,
                               uint32_t normaliser, uint32_t (*lists)[ZOR_COMBO_LIST_SIZE], uint16_t* found,
                               uint16_t capacity, uint32_t (*excluded)[ZOR_COMBO_LIST_SIZE], uint16_t* excludedCount,
                               bool* defaults) {
    const uint8_t* payload = _ZorGetFlbEntryPayload(entry, available);
    uint32_t payloadSize = _ZorGetFlbEntryPayloadSize(entry, available);
    for (uint32_t at = 0;; at += ZOR_COMBO_RECORD_SIZE) {
        if (at + ZOR_COMBO_RECORD_SIZE > payloadSize) {
            // The record list must end with a zero record inside the payload.
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        const uint8_t* record = payload + at;
        if (_ZorGet32(record) == 0) {
            return ZOR_SUCCESS;
        }
        if (!_ZorComboRecordMatches(record, id)) {
            continue;
        }
        if (*found >= capacity) {
            return _ZorError(ZOR_FLASH_IMAGE_TOO_BIG);
        }
        ZOR_COMBO_LIST combo;
        _ZorBuildComboFromMasks(normaliser, _ZorGet32(record + ZOR_COMBO_RECORD_MASK_A),
                                _ZorGet32(record + ZOR_COMBO_RECORD_MASK_B), combo);
        uint32_t flags = _ZorGet32(record + ZOR_COMBO_RECORD_FLAGS);
        *defaults = (flags & ZOR_COMBO_FLAG_REPLACES_DEFAULTS) == 0;
        if ((flags & ZOR_COMBO_FLAG_FORBIDDEN) != 0) {
            if (*excludedCount >= ZOR_ALLOWED_COMBO_CAPACITY) {
                return _ZorError(ZOR_FLASH_IMAGE_TOO_BIG);
            }
            _ZorCopyList(excluded[*excludedCount], combo);
            ++*excludedCount;
            // A forbidden combo is not allowed whatever rule came before.
            _ZorRemoveCombo(lists, found, combo);
        } else {
            _ZorAddComboIfNew(lists, found, combo, excluded, excludedCount);
        }
    }
}

}  // namespace

// ---- Combo lists ----------------------------------------------------------------------------------

uint32_t _ZorAddImageTypeToList(uint32_t type, uint32_t* list) {
    if (list == nullptr) {
        return ZOR_COMBO_MAX_TYPES;
    }
    for (uint32_t i = 0; i < ZOR_COMBO_MAX_TYPES; ++i) {
        if (list[i] == type) {
            return i;
        }
        if (list[i] == 0) {
            list[i] = type;
            list[i + 1] = 0;
            return i;
        }
    }
    return ZOR_COMBO_MAX_TYPES;
}

void _ZorSetSingleTypeList(uint32_t type, uint32_t* list) {
    if (list == nullptr) {
        return;
    }
    memset(list, 0, sizeof(uint32_t) * ZOR_COMBO_LIST_SIZE);
    list[0] = type;
}

bool _ZorIsTypeInList(uint32_t type, const uint32_t* list) {
    if (list == nullptr || type == 0) {
        return false;
    }
    for (uint32_t i = 0; i < ZOR_COMBO_MAX_TYPES && list[i] != 0; ++i) {
        if (list[i] == type) {
            return true;
        }
    }
    return false;
}

bool _ZorAreCombosEqual(const uint32_t* a, const uint32_t* b) {
    for (uint32_t type : kZorComparedTypes) {
        if (_ZorIsTypeInList(type, a) != _ZorIsTypeInList(type, b)) {
            return false;
        }
    }
    return true;
}

void _ZorNormaliseCombo(uint32_t normaliser, uint32_t* list) {
    if (list == nullptr) {
        return;
    }
    ZOR_COMBO_LIST source;
    _ZorCopyList(source, list);
    memset(list, 0, sizeof(uint32_t) * ZOR_COMBO_LIST_SIZE);
    for (uint32_t i = 0; i < ZOR_COMBO_MAX_TYPES && source[i] != 0; ++i) {
        uint32_t type = source[i];
        if (normaliser == ZOR_NORMALISER_CLASSIC) {
            if (type == ZOR_IMAGE_ISCSI_SETUP || type == ZOR_IMAGE_40G_INTERFACE) {
                continue;
            }
            _ZorAddImageTypeToList(type == ZOR_IMAGE_CLP_LOADER ? ZOR_IMAGE_CLP : type, list);
        } else if (type == ZOR_IMAGE_CLP) {
            _ZorAddImageTypeToList(ZOR_IMAGE_CLP_LOADER, list);
            _ZorAddImageTypeToList(ZOR_IMAGE_40G_INTERFACE, list);
        } else if (type == ZOR_IMAGE_ISCSI) {
            _ZorAddImageTypeToList(ZOR_IMAGE_ISCSI, list);
            _ZorAddImageTypeToList(ZOR_IMAGE_ISCSI_SETUP, list);
            _ZorAddImageTypeToList(ZOR_IMAGE_40G_INTERFACE, list);
        } else {
            _ZorAddImageTypeToList(type, list);
        }
    }
}

void _ZorBuildComboFromMasks(uint32_t normaliser, uint32_t maskA, uint32_t /*maskB*/, uint32_t* list) {
    if (list == nullptr) {
        return;
    }
    // Every row requires no bits of mask B, so mask B never keeps a type out.
    memset(list, 0, sizeof(uint32_t) * ZOR_COMBO_LIST_SIZE);
    for (const ZOR_MASK_ROW& row : kZorMaskRows) {
        if ((maskA & row.Bits) == row.Bits) {
            _ZorAddImageTypeToList(row.Type, list);
        }
    }
    _ZorNormaliseCombo(normaliser, list);
}

uint32_t _ZorGetComboCapabilityMask(const uint32_t* list) {
    uint32_t mask = 0;
    for (uint32_t i = 0; list != nullptr && i < ZOR_COMBO_MAX_TYPES && list[i] != 0; ++i) {
        mask |= _ZorFlbBitsFromImageType(list[i]);
    }
    return mask;
}

bool _ZorIsLoaderLayoutCombo(const uint32_t* list) {
    return _ZorIsTypeInList(ZOR_IMAGE_40G_INTERFACE, list) || _ZorIsTypeInList(ZOR_IMAGE_CLP_LOADER, list) ||
           _ZorIsTypeInList(ZOR_IMAGE_ISCSI_SETUP, list);
}

bool _ZorIsMultiComponentCombo(const uint32_t* list) {
    for (const auto& simple : kZorSimpleCombos) {
        ZOR_COMBO_LIST candidate = {};
        for (uint32_t i = 0; i < 4 && simple[i] != 0; ++i) {
            candidate[i] = simple[i];
        }
        if (_ZorAreCombosEqual(list, candidate)) {
            return false;
        }
    }
    return true;
}

bool _ZorHasAllTypes(const uint32_t* needed, const uint32_t* present) {
    for (uint32_t i = 0; needed != nullptr && i < ZOR_COMBO_MAX_TYPES && needed[i] != 0; ++i) {
        bool there = _ZorIsTypeInList(needed[i], present) ||
                     (needed[i] == ZOR_IMAGE_CLP && _ZorIsTypeInList(ZOR_IMAGE_CLP_LOADER, present));
        if (!there) {
            return false;
        }
    }
    return true;
}

void _ZorAddComboIfNew(uint32_t (*lists)[ZOR_COMBO_LIST_SIZE], uint16_t* count, const uint32_t* list,
                       uint32_t (*excluded)[ZOR_COMBO_LIST_SIZE], const uint16_t* excludedCount) {
    for (uint16_t i = 0; excluded != nullptr && excludedCount != nullptr && i < *excludedCount; ++i) {
        if (_ZorAreCombosEqual(excluded[i], list)) {
            return;
        }
    }
    for (uint16_t i = 0; i < *count; ++i) {
        if (_ZorAreCombosEqual(lists[i], list)) {
            return;
        }
    }
    _ZorCopyList(lists[*count], list);
    ++*count;
}

// ---- Component types of an FLB ------------------------------------------------------------------------

ZOR_STATUS _ZorGetFlbComponentTypes(uint64_t id, const uint8_t* flb, uint32_t length, uint32_t* list) {
    ZOR_4PART_DEVICE_ID device = ZorUnpackDeviceId(id);
    if (flb == nullptr || length == 0 || list == nullptr || device.VendorId != KOR_MAKER_VENDOR_ID) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (!_ZorIsFlbChainValid(flb, length)) {
        return _ZorError(ZOR_INVALID_FLB_FORMAT);
    }
    if (_ZorIsFlbCompressedEntry(flb, length)) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    memset(list, 0, sizeof(uint32_t) * ZOR_COMBO_LIST_SIZE);
    uint32_t position = 0;
    while (position < length) {
        const uint8_t* entry = flb + position;
        uint32_t available = length - position;
        if (_ZorGet16(entry + ZOR_FLB_VENDOR) != KOR_MAKER_VENDOR_ID) {
            break;
        }
        if (_ZorIsFlbComponentEntry(entry, available) &&
            _ZorDoesFlbEntryMatchDeviceAnyVariant(&device, entry, available)) {
            _ZorAddImageTypeToList(_ZorGetFlbEntryType(entry, available), list);
        }
        position += _ZorGetFlbEntrySize(entry, available);
    }
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorGetFlbAllComponentTypes(const uint8_t* flb, uint32_t length, uint32_t* list) {
    if (flb == nullptr || length == 0 || list == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    memset(list, 0, sizeof(uint32_t) * ZOR_COMBO_LIST_SIZE);
    uint32_t position = 0;
    while (position < length) {
        const uint8_t* entry = flb + position;
        uint32_t available = length - position;
        if (_ZorGetFlbEntryKind(entry, available) != ZOR_FLB_KIND_FLB3) {
            return _ZorError(ZOR_ERROR);
        }
        if (_ZorIsFlbComponentEntry(entry, available)) {
            _ZorAddImageTypeToList(_ZorGetFlbEntryType(entry, available), list);
        }
        position += _ZorGetFlbEntrySize(entry, available);
    }
    return ZOR_SUCCESS;
}

bool _ZorIsLoaderLayoutFlb(uint64_t id, const uint8_t* flb, uint32_t length) {
    ZOR_COMBO_LIST types;
    if (_ZorGetFlbComponentTypes(id, flb, length, types) != ZOR_SUCCESS) {
        return false;
    }
    return _ZorIsLoaderLayoutCombo(types);
}

// ---- Allowed combos ------------------------------------------------------------------------------------

ZOR_STATUS ZorGetAllowedImageTypesFromFlb(uint64_t id, const uint8_t* flb, uint32_t length,
                                          uint32_t (*lists)[ZOR_COMBO_LIST_SIZE], uint16_t* count) {
    if (flb == nullptr || length == 0 || lists == nullptr || count == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (_ZorIsFlbCompressedEntry(flb, length)) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    if (!_ZorIsFlbChainValid(flb, length)) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    ZOR_4PART_DEVICE_ID device = ZorUnpackDeviceId(id);
    uint16_t capacity = *count;
    uint16_t found = 0;
    uint32_t excluded[ZOR_ALLOWED_COMBO_CAPACITY][ZOR_COMBO_LIST_SIZE];
    uint16_t excludedCount = 0;
    bool aarch64Combo = _ZorTakesUefiPxeAarch64Combo(&device);
    bool pxeCombo = _ZorTakesUefiPxeCombo(&device);
    bool defaults = !aarch64Combo && !pxeCombo;
    uint32_t normaliser = _ZorIsLoaderLayoutFlb(id, flb, length) ? ZOR_NORMALISER_LOADER : ZOR_NORMALISER_CLASSIC;

    uint32_t position = 0;
    while (position < length) {
        const uint8_t* entry = flb + position;
        uint32_t available = length - position;
        if (_ZorIsFlbComboRulesEntry(entry, available)) {
            ZOR_STATUS status = _ZorApplyComboRules(entry, available, device, normaliser, lists, &found, capacity,
                                                    excluded, &excludedCount, &defaults);
            if (status != ZOR_SUCCESS) {
                return status;
            }
        } else if (defaults && _ZorIsFlbComponentEntry(entry, available) &&
                   _ZorDoesFlbEntryMatchDeviceAnyVariant(&device, entry, available)) {
            ZOR_IMAGE_TYPE type = _ZorGetFlbEntryType(entry, available);
            if (type != ZOR_IMAGE_CLP && type != ZOR_IMAGE_ISCSI_SETUP && type != ZOR_IMAGE_OCD &&
                type != ZOR_IMAGE_CLP_LOADER && type != ZOR_IMAGE_40G_INTERFACE) {
                if (found + 1 >= capacity) {
                    return _ZorError(ZOR_FLASH_IMAGE_TOO_BIG);
                }
                ZOR_COMBO_LIST single;
                _ZorSetSingleTypeList(type, single);
                _ZorAddComboIfNew(lists, &found, single, excluded, &excludedCount);
            }
        }
        position += _ZorGetFlbEntrySize(entry, available);
    }
    static constexpr uint32_t kUefiWithPxe[] = {ZOR_IMAGE_UEFI_X64, ZOR_IMAGE_PXE, 0};
    static constexpr uint32_t kUefiPxeAarch64[] = {ZOR_IMAGE_UEFI_X64, ZOR_IMAGE_PXE, ZOR_IMAGE_UEFI_AARCH64, 0};
    ZOR_COMBO_LIST combo = {};
    if (defaults) {
        ZOR_COMBO_LIST present;
        ZOR_STATUS status = _ZorGetFlbComponentTypes(id, flb, length, present);
        if (status != ZOR_SUCCESS) {
            return status;
        }
        if (found + 1 >= capacity) {
            return _ZorError(ZOR_FLASH_IMAGE_TOO_BIG);
        }
        if (_ZorHasAllTypes(kUefiWithPxe, present)) {
            memcpy(combo, kUefiWithPxe, sizeof(kUefiWithPxe));
            _ZorAddComboIfNew(lists, &found, combo, excluded, &excludedCount);
        }
    }
    if (aarch64Combo || pxeCombo) {
        if (found >= capacity) {
            return _ZorError(ZOR_FLASH_IMAGE_TOO_BIG);
        }
        memset(combo, 0, sizeof(combo));
        if (aarch64Combo) {
            memcpy(combo, kUefiPxeAarch64, sizeof(kUefiPxeAarch64));
        } else {
            memcpy(combo, kUefiWithPxe, sizeof(kUefiWithPxe));
        }
        _ZorAddComboIfNew(lists, &found, combo, excluded, &excludedCount);
    }
    *count = found;
    return ZOR_SUCCESS;
}

bool ZorIsImageComboAllowed(uint64_t id, const uint8_t* flb, uint32_t length, const uint32_t* list) {
    if (list == nullptr) {
        return false;
    }
    uint32_t allowed[ZOR_ALLOWED_COMBO_CAPACITY][ZOR_COMBO_LIST_SIZE];
    uint16_t count = ZOR_ALLOWED_COMBO_CAPACITY;
    if (ZorGetAllowedImageTypesFromFlb(id, flb, length, allowed, &count) != ZOR_SUCCESS) {
        return false;
    }
    uint32_t normaliser = _ZorIsLoaderLayoutCombo(list) ? ZOR_NORMALISER_LOADER : ZOR_NORMALISER_CLASSIC;
    for (uint16_t i = 0; i < count; ++i) {
        _ZorNormaliseCombo(normaliser, allowed[i]);
        if (_ZorAreCombosEqual(allowed[i], list)) {
            return true;
        }
    }
    return false;
}

ZOR_STATUS _ZorIsCivdRequired(const uint32_t* list, uint64_t id, bool* required) {
    if (list == nullptr || required == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (_ZorIsMultiComponentCombo(list)) {
        *required = true;
        return ZOR_SUCCESS;
    }
    ZOR_4PART_DEVICE_ID device = ZorUnpackDeviceId(id);
    KOR_VENDOR_INFORMATION information = {device.VendorId, device.DeviceId, device.SubsystemVendorId,
                                          device.SubsystemDeviceId, 0};
    // The MAC types whose facts say so carry a CIVD; only the claiming module's own
    // classification of the ids tells the MAC type.
    *required = KorMacTypeHasTrait(_KorGetMacTypeFromIds(&information), KOR_MAC_TRAIT_CARRIES_CIVD);
    return ZOR_SUCCESS;
}
