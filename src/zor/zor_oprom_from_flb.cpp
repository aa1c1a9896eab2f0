// Composing the option ROM of one device and combo from the components of an FLB file.
#include <cstring>

#include "kor_os.h"
#include "zor_builders.h"
#include "zor_bytes.h"
#include "zor_civd.h"
#include "zor_flb.h"
#include "zor_words.h"

namespace {

// One position of a layout.
struct ZOR_LAYOUT_SLOT {
    uint32_t Type;
    bool Wanted;
    const uint8_t* Payload;  // in the FLB
    uint32_t Size;
    uint32_t Offset;  // of the copy in the output
};

constexpr uint32_t kZorClassicLayout[] = {
    ZOR_IMAGE_CLP,      ZOR_IMAGE_PXE,          ZOR_IMAGE_ISCSI,  ZOR_IMAGE_FCOE,      ZOR_IMAGE_OCD,
    ZOR_IMAGE_UEFI_X64, ZOR_IMAGE_UEFI_AARCH64, ZOR_IMAGE_UEFI32, ZOR_IMAGE_UEFI_FCOE, ZOR_IMAGE_FCODE};
constexpr uint32_t kZorLoaderLayout[] = {
    ZOR_IMAGE_CLP_LOADER,   ZOR_IMAGE_PXE,           ZOR_IMAGE_ISCSI_SETUP, ZOR_IMAGE_ISCSI,     ZOR_IMAGE_FCOE,
    ZOR_IMAGE_OCD,          ZOR_IMAGE_40G_INTERFACE, ZOR_IMAGE_SHARED_10G,  ZOR_IMAGE_SHARED_1G, ZOR_IMAGE_UEFI_X64,
    ZOR_IMAGE_UEFI_AARCH64, ZOR_IMAGE_UEFI32,        ZOR_IMAGE_UEFI_FCOE,   ZOR_IMAGE_FCODE};
constexpr uint32_t kZorMaxSlots = sizeof(kZorLoaderLayout) / sizeof(kZorLoaderLayout[0]);

// The container header field pair (offset u32, size byte) of an embedded image type; false
// for types that are not embedded.
bool _ZorContainerField(uint32_t type, uint32_t* field) {
    switch (type) {
    case ZOR_IMAGE_PXE: *field = ZOR_HDR_PXE_OFFSET; return true;
    case ZOR_IMAGE_ISCSI:
    case ZOR_IMAGE_ISCSI_SETUP: *field = ZOR_HDR_ISCSI_OFFSET; return true;
    case ZOR_IMAGE_FCOE: *field = ZOR_HDR_FCOE_OFFSET; return true;
    case ZOR_IMAGE_OCD: *field = ZOR_HDR_OCD_OFFSET; return true;
    case ZOR_IMAGE_40G_INTERFACE: *field = ZOR_HDR_40G_OFFSET; return true;
    case ZOR_IMAGE_SHARED_10G: *field = ZOR_HDR_SHARED_10G_OFFSET; return true;
    case ZOR_IMAGE_SHARED_1G: *field = ZOR_HDR_SHARED_1G_OFFSET; return true;
    default: return false;
    }
}

// The loader-layout flag of the FLB's first Clp-Loader entry; 0 when it has none.
uint8_t _ZorFirstLoaderFlag(const uint8_t* flb, uint32_t length) {
    uint32_t position = 0;
    while (position < length && _ZorGetFlbEntryKind(flb + position, length - position) == ZOR_FLB_KIND_FLB3) {
        const uint8_t* entry = flb + position;
        uint32_t available = length - position;
        if (_ZorGetFlbEntryType(entry, available) == ZOR_IMAGE_CLP_LOADER) {
            return _ZorGetFlbLoaderFlag(entry, available);
        }
        position += _ZorGetFlbEntrySize(entry, available);
    }
    return 0;
}

// Raises a header's size byte and a PCIR's maximum-runtime length to at least `units`.
void _ZorRaiseSizes(uint8_t* header, uint8_t* pcir, uint8_t units) {
    if (header[ZOR_HDR_SIZE_UNITS] < units) {
        header[ZOR_HDR_SIZE_UNITS] = units;
    }
    if (_ZorGet16(pcir + ZOR_PCIR_MAX_RUNTIME) < units) {
        _ZorPut16(pcir + ZOR_PCIR_MAX_RUNTIME, units);
    }
}

// Grows a PCIR image length by `units`; false when it would not fit in 16 bits.
bool _ZorGrowLength(uint8_t* pcir, uint32_t units) {
    uint32_t length = _ZorGet16(pcir + ZOR_PCIR_LENGTH) + units;
    if (length > 0xFFFF) {
        return false;
    }
    _ZorPut16(pcir + ZOR_PCIR_LENGTH, (uint16_t)length);
    return true;
}

// The device-table test of signature entries: the first device entry matches whatever its
// subsystem ids say, the others as in any other entry.
bool _ZorSignatureMatchesDevice(const ZOR_4PART_DEVICE_ID* id, const uint8_t* entry, uint32_t available) {
    uint32_t header = _ZorGet32(entry + ZOR_FLB_HEADER_LENGTH);
    if (header >= ZOR_FLB_DEVICE_TABLE + ZOR_FLB_DEVICE_ENTRY_SIZE) {
        const uint8_t* first = entry + ZOR_FLB_DEVICE_TABLE;
        uint16_t vendor = _ZorGet16(first + ZOR_FLB_DEV_VENDOR);
        uint16_t device = _ZorGet16(first + ZOR_FLB_DEV_DEVICE);
        if (device == 0) {
            return false;
        }
        if (device == id->DeviceId && (vendor == KOR_MAKER_VENDOR_ID || vendor == ZOR_FLB_ANY)) {
            return true;
        }
    }
    return _ZorDoesFlbEntryMatchDeviceAnyVariant(id, entry, available);
}

}  // namespace

uint32_t _ZorGetSignatureLength(uint32_t kind) {
    switch (kind) {
    case 225: return 944;
    case 417: return 3464;
    case 161: return 688;
    default: return 0;
    }
}

ZOR_STATUS _ZorComposeOprom(const ZOR_4PART_DEVICE_ID* id, const uint8_t* flb, uint32_t flbLength, uint8_t* out,
                            uint32_t* outSize, const uint32_t* combo, bool loaderLayout) {
    if (id == nullptr || flb == nullptr || flbLength == 0 || out == nullptr || outSize == nullptr || combo == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const uint32_t* layout = loaderLayout ? kZorLoaderLayout : kZorClassicLayout;
    uint32_t slotCount = loaderLayout ? kZorMaxSlots : (uint32_t)(sizeof(kZorClassicLayout) / sizeof(uint32_t));
    ZOR_LAYOUT_SLOT slots[kZorMaxSlots] = {};
    for (uint32_t i = 0; i < slotCount; ++i) {
        slots[i].Type = layout[i];
        slots[i].Wanted = _ZorIsTypeInList(layout[i], combo);
    }
    // Payloads of the device's entries; a later entry of a type replaces an earlier one.
    uint32_t position = 0;
    while (position < flbLength && _ZorGetFlbEntryKind(flb + position, flbLength - position) == ZOR_FLB_KIND_FLB3) {
        const uint8_t* entry = flb + position;
        uint32_t available = flbLength - position;
        if (_ZorDoesFlbEntryMatchDeviceAnyVariant(id, entry, available)) {
            ZOR_IMAGE_TYPE type = _ZorGetFlbEntryType(entry, available);
            for (uint32_t i = 0; i < slotCount; ++i) {
                if (slots[i].Wanted && slots[i].Type == type) {
                    slots[i].Payload = _ZorGetFlbEntryPayload(entry, available);
                    slots[i].Size = _ZorGetFlbEntryPayloadSize(entry, available);
                    break;
                }
            }
        }
        position += _ZorGetFlbEntrySize(entry, available);
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < slotCount; ++i) {
        // Every component is an option-ROM image whose container fields can be read.
        if (slots[i].Wanted && (slots[i].Payload == nullptr || slots[i].Size < ZOR_HDR_CONTAINER_END ||
                                !_ZorIsOpRomImage(slots[i].Payload, slots[i].Size))) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        total += slots[i].Wanted ? slots[i].Size : 0;
    }
    uint32_t room = *outSize;
    if (total > room) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    uint32_t used = (uint32_t)total;

    // Copy the components back to back.
    int32_t container = -1;
    int32_t setup = -1;
    int32_t third = -1;
    uint32_t copies = 0;
    uint32_t at = 0;
    for (uint32_t i = 0; i < slotCount; ++i) {
        if (!slots[i].Wanted) {
            continue;
        }
        memcpy(out + at, slots[i].Payload, slots[i].Size);
        slots[i].Offset = at;
        at += slots[i].Size;
        if (container < 0 && (slots[i].Type == ZOR_IMAGE_CLP || slots[i].Type == ZOR_IMAGE_CLP_LOADER)) {
            container = (int32_t)i;
        }
        if (slots[i].Type == ZOR_IMAGE_ISCSI_SETUP) {
            setup = (int32_t)i;
        }
        if (copies == 2) {
            third = (int32_t)i;
        }
        ++copies;
    }

    if (container >= 0) {
        uint8_t* base = out + slots[container].Offset;
        uint32_t baseAvailable = used - slots[container].Offset;
        uint8_t* pcir = _ZorGetPcirHeader(base, baseAvailable);
        if (pcir == nullptr || baseAvailable < ZOR_HDR_CONTAINER_END) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        // A container that carries only what it always carries grows like the flag-0 layout;
        // an FLB without a loader entry does the same.
        uint8_t flag = _ZorIsMultiComponentCombo(combo) ? _ZorFirstLoaderFlag(flb, flbLength) : 0;
        if (flag == 1 && third >= 0) {
            uint8_t* thirdImage = out + slots[third].Offset;
            uint32_t thirdAvailable = used - slots[third].Offset;
            uint8_t* thirdPcir = _ZorGetPcirHeader(thirdImage, thirdAvailable);
            if (thirdPcir == nullptr) {
                return _ZorError(ZOR_INVALID_FLASH_IMAGE);
            }
            bool uefi = _ZorIsTypeInList(ZOR_IMAGE_UEFI32, combo) || _ZorIsTypeInList(ZOR_IMAGE_UEFI_X64, combo) ||
                        _ZorIsTypeInList(ZOR_IMAGE_UEFI_AARCH64, combo);
            _ZorPut16(thirdPcir + ZOR_PCIR_DEVICE, 0xFFFF);
            _ZorPut16(thirdPcir + ZOR_PCIR_DEVICE + 2, 0);
            if (!uefi) {
                thirdPcir[ZOR_PCIR_INDICATOR] |= ZOR_PCIR_LAST_IMAGE;
            }
            _ZorPut16(thirdPcir + ZOR_PCIR_LENGTH, 0);
            uint32_t ownSpan = 0;
            uint32_t nextSpan = 0;
            if (_ZorGetImageSpan(base, baseAvailable, &ownSpan) != ZOR_SUCCESS || ownSpan >= baseAvailable ||
                _ZorGetImageSpan(base + ownSpan, baseAvailable - ownSpan, &nextSpan) != ZOR_SUCCESS ||
                (ownSpan + nextSpan) / ZOR_OROM_UNIT > 0xFFFF) {
                return _ZorError(ZOR_INVALID_FLASH_IMAGE);
            }
            _ZorPut16(pcir + ZOR_PCIR_LENGTH, (uint16_t)((ownSpan + nextSpan) / ZOR_OROM_UNIT));
        }
        _ZorPut16(pcir + ZOR_PCIR_MAX_RUNTIME, 0);
        uint8_t* setupImage = setup >= 0 ? out + slots[setup].Offset : nullptr;
        uint8_t* setupPcir =
            setupImage != nullptr ? _ZorGetPcirHeader(setupImage, used - slots[setup].Offset) : nullptr;
        if (setupImage != nullptr && setupPcir == nullptr) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        for (uint32_t i = 0; i < slotCount; ++i) {
            uint32_t field = 0;
            if (!slots[i].Wanted || (int32_t)i == container || !_ZorContainerField(slots[i].Type, &field)) {
                continue;
            }
            uint8_t units = out[slots[i].Offset + ZOR_HDR_SIZE_UNITS];
            bool insideSetup =
                setupPcir != nullptr && (slots[i].Type == ZOR_IMAGE_ISCSI || slots[i].Type == ZOR_IMAGE_40G_INTERFACE);
            if (insideSetup) {
                _ZorPut32(setupImage + field, slots[i].Offset - slots[setup].Offset);
                setupImage[field + 4] = units;
            } else {
                _ZorPut32(base + field, slots[i].Offset - slots[container].Offset);
                base[field + 4] = units;
            }
            bool grow = flag == 0 || (flag == 1 && (third < 0 || slots[i].Type != slots[third].Type));
            if (grow && !_ZorGrowLength(pcir, slots[i].Size / ZOR_OROM_UNIT)) {
                return _ZorError(ZOR_INVALID_FLASH_IMAGE);
            }
            _ZorRaiseSizes(base, pcir, units);
        }
    } else if (setup >= 0) {
        uint8_t* setupImage = out + slots[setup].Offset;
        uint32_t setupAvailable = used - slots[setup].Offset;
        uint8_t* setupPcir = _ZorGetPcirHeader(setupImage, setupAvailable);
        if (setupPcir == nullptr || setupAvailable < ZOR_HDR_CONTAINER_END) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        for (uint32_t i = 0; i < slotCount; ++i) {
            if (!slots[i].Wanted || (slots[i].Type != ZOR_IMAGE_ISCSI && slots[i].Type != ZOR_IMAGE_40G_INTERFACE)) {
                continue;
            }
            uint32_t field = slots[i].Type == ZOR_IMAGE_ISCSI ? ZOR_HDR_ISCSI_OFFSET : ZOR_HDR_40G_OFFSET;
            uint8_t units = out[slots[i].Offset + ZOR_HDR_SIZE_UNITS];
            _ZorPut32(setupImage + field, slots[i].Offset - slots[setup].Offset);
            setupImage[field + 4] = units;
            if (!_ZorGrowLength(setupPcir, slots[i].Size / ZOR_OROM_UNIT)) {
                return _ZorError(ZOR_INVALID_FLASH_IMAGE);
            }
            _ZorRaiseSizes(setupImage, setupPcir, units);
        }
    }

    bool civdRequired = false;
    ZOR_STATUS status = _ZorIsCivdRequired(combo, ZorPackDeviceId(*id), &civdRequired);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if (civdRequired) {
        uint8_t civd[ZOR_CIVD_SIZE];
        status = _ZorGetCivdFromFlb(flb, flbLength, civd);
        if (status == ZOR_SUCCESS) {
            // The record goes in as the FLB holds it (its text terminator was only for reading).
            const uint8_t* raw = nullptr;
            position = 0;
            while (position < flbLength && raw == nullptr) {
                const uint8_t* entry = flb + position;
                uint32_t available = flbLength - position;
                if (_ZorGetFlbEntryType(entry, available) == ZOR_IMAGE_CIVD &&
                    _ZorGetFlbEntryPayloadSize(entry, available) >= ZOR_CIVD_SIZE) {
                    raw = _ZorGetFlbEntryPayload(entry, available);
                }
                uint32_t size = _ZorGetFlbEntrySize(entry, available);
                if (size == 0) {
                    break;
                }
                position += size;
            }
            status = _ZorPlaceCivd(out, room, &used, raw != nullptr ? raw : civd);
            if (status != ZOR_SUCCESS) {
                return status;
            }
        } else if (status != ZorStatusValue(ZOR_UNSUPPORTED_FEATURE)) {
            return status;
        }
    }

    if (container < 0) {
        status = _ZorMarkChainEnd(out, used);
        if (status == ZOR_SUCCESS) {
            status = _ZorPatchChainIds(id, out, used);
        }
    } else {
        status = ZOR_SUCCESS;
        if (_ZorIsTypeInList(ZOR_IMAGE_FCODE, combo)) {
            status = _ZorMarkChainEnd(out, used);
        }
        if (status == ZOR_SUCCESS) {
            status = _ZorPatchChainIds(id, out, used);
        }
        if (status == ZOR_SUCCESS) {
            uint32_t bytes = (uint32_t)out[ZOR_HDR_SIZE_UNITS] * ZOR_OROM_UNIT;
            if (bytes > used) {
                return _ZorError(ZOR_INVALID_FLASH_IMAGE);
            }
            _ZorFixImageChecksum(out, bytes, ZOR_HDR_CHECKSUM);
        }
    }
    if (status != ZOR_SUCCESS) {
        return status;
    }
    *outSize = used;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorPrepareCombo(const ZOR_4PART_DEVICE_ID* id, const uint8_t* flb, uint32_t flbLength, uint8_t* out,
                            uint32_t* outSize, const uint32_t* combo, bool alreadyTested, uint32_t* completed) {
    if (id == nullptr || flb == nullptr || flbLength == 0 || combo == nullptr || completed == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (_ZorIsFlbCompressedEntry(flb, flbLength)) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    if (_ZorGetFlbEntryKind(flb, flbLength) != ZOR_FLB_KIND_FLB3) {
        return _ZorError(ZOR_INVALID_FLB_FORMAT);
    }
    uint64_t packed = ZorPackDeviceId(*id);
    if (!alreadyTested && !ZorIsImageComboAllowed(packed, flb, flbLength, combo)) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    bool loader = _ZorIsLoaderLayoutFlb(packed, flb, flbLength);
    memset(completed, 0, sizeof(uint32_t) * ZOR_COMBO_LIST_SIZE);
    for (uint32_t i = 0; i < ZOR_COMBO_MAX_TYPES && combo[i] != 0; ++i) {
        _ZorAddImageTypeToList(combo[i], completed);
    }
    auto has = [completed](uint32_t type) { return _ZorIsTypeInList(type, completed); };
    if (loader) {
        if (has(ZOR_IMAGE_ISCSI)) {
            _ZorAddImageTypeToList(ZOR_IMAGE_ISCSI_SETUP, completed);
        }
        if (has(ZOR_IMAGE_CLP) || has(ZOR_IMAGE_OCD)) {
            _ZorAddImageTypeToList(ZOR_IMAGE_CLP_LOADER, completed);
        }
        if ((has(ZOR_IMAGE_PXE) ? 1 : 0) + (has(ZOR_IMAGE_FCOE) ? 1 : 0) + (has(ZOR_IMAGE_ISCSI) ? 1 : 0) >= 2) {
            _ZorAddImageTypeToList(ZOR_IMAGE_CLP_LOADER, completed);
        }
        if (has(ZOR_IMAGE_ISCSI) || has(ZOR_IMAGE_CLP_LOADER) || has(ZOR_IMAGE_CLP) || has(ZOR_IMAGE_OCD)) {
            _ZorAddImageTypeToList(ZOR_IMAGE_40G_INTERFACE, completed);
        }
    } else if (!has(ZOR_IMAGE_CLP) && (has(ZOR_IMAGE_ISCSI) || (has(ZOR_IMAGE_FCOE) && has(ZOR_IMAGE_PXE)))) {
        _ZorAddImageTypeToList(ZOR_IMAGE_CLP, completed);
    }
    return _ZorComposeOprom(id, flb, flbLength, out, outSize, completed, loader);
}

ZOR_STATUS _ZorGetSignatureFromFlb(const uint8_t* flb, uint32_t flbLength, const uint32_t* combo,
                                   const ZOR_4PART_DEVICE_ID* id, uint8_t* record, uint8_t variant) {
    if (flb == nullptr || combo == nullptr || id == nullptr || record == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    ZOR_COMBO_LIST folded = {};
    for (uint32_t i = 0; i < ZOR_COMBO_MAX_TYPES && combo[i] != 0; ++i) {
        _ZorAddImageTypeToList(combo[i] == ZOR_IMAGE_CLP_LOADER ? ZOR_IMAGE_CLP : combo[i], folded);
    }
    uint32_t comboBits = _ZorGetComboCapabilityMask(folded) & ZOR_SIGNATURE_COMBO_BITS;
    uint32_t position = 0;
    while (position < flbLength && _ZorGetFlbEntryKind(flb + position, flbLength - position) == ZOR_FLB_KIND_FLB3) {
        const uint8_t* entry = flb + position;
        uint32_t available = flbLength - position;
        position += _ZorGetFlbEntrySize(entry, available);
        if (!_ZorIsFlbSignatureEntry(entry, available) || entry[ZOR_FLB_BUILD_VARIANT] != variant ||
            !_ZorSignatureMatchesDevice(id, entry, available)) {
            continue;
        }
        uint32_t mask = _ZorGet32(entry + ZOR_FLB_COMBO_MASK);
        if ((mask != ZOR_SIGNATURE_ANY_COMBO && mask != comboBits) || _ZorGet32(entry + ZOR_FLB_COMBO_SECOND) != 0) {
            continue;
        }
        uint32_t size = _ZorGetFlbEntryPayloadSize(entry, available);
        if (size > ZOR_SIGNATURE_MAX_SIZE) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        memset(record, 0, ZOR_SIGNATURE_MAX_SIZE);
        memcpy(record, _ZorGetFlbEntryPayload(entry, available), size);
        return ZOR_SUCCESS;
    }
    return _ZorError(ZOR_INVALID_FLASH_IMAGE);
}

ZOR_STATUS _ZorAppendSignature(uint8_t* out, uint32_t room, uint32_t* used, const uint8_t* record) {
    if (out == nullptr || used == nullptr || record == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t length = _ZorGetSignatureLength(_ZorGet32(record + ZOR_SIGNATURE_KIND));
    if (length == 0) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    uint64_t end = 2ull * _ZorGet32(record + length - 10);
    if (end > room || end < *used || end - *used < length) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    memset(out + *used, 0, (size_t)(end - *used));
    memcpy(out + end - length, record, length);
    *used = (uint32_t)end;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorBuildOpromFromFlb(const ZOR_4PART_DEVICE_ID* id, const uint8_t* flb, uint32_t flbLength, uint8_t* out,
                                 uint32_t* outSize, const uint32_t* combo, bool alreadyTested, uint8_t variant) {
    if (id == nullptr || flb == nullptr || flbLength == 0 || out == nullptr || outSize == nullptr || *outSize == 0 ||
        combo == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t room = *outSize;
    uint32_t used = room;
    ZOR_COMBO_LIST completed;
    ZOR_STATUS status = _ZorPrepareCombo(id, flb, flbLength, out, &used, combo, alreadyTested, completed);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    uint8_t* record = static_cast<uint8_t*>(KOR_ALLOCATE(ZOR_SIGNATURE_MAX_SIZE));
    if (record == nullptr) {
        return _ZorError(ZOR_RESOURCE_ALLOCATION_FAILURE);
    }
    // A missing signature is not an error: the option ROM goes without one.
    if (_ZorGetSignatureFromFlb(flb, flbLength, completed, id, record, variant) == ZOR_SUCCESS) {
        status = _ZorAppendSignature(out, room, &used, record);
    }
    KOR_FREE(record);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    *outSize = used;
    return ZOR_SUCCESS;
}

namespace {

// The adapter's 4-part id, then the build from the bundle; `alreadyTested` skips the check
// that the image combination is allowed.
ZOR_STATUS _ZorBuildOpromForAdapter(KOR_ADAPTER_HANDLE adapter, const uint8_t* flb, uint32_t flbLength, uint8_t* out,
                                    uint32_t* outSize, const uint32_t* combo, bool alreadyTested, uint8_t variant) {
    if (adapter == nullptr || flb == nullptr || flbLength == 0 || out == nullptr || outSize == nullptr ||
        *outSize == 0 || combo == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    ZOR_4PART_DEVICE_ID id = {};
    ZOR_STATUS status = ZorGet4PartDeviceId(adapter, &id);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    return _ZorBuildOpromFromFlb(&id, flb, flbLength, out, outSize, combo, alreadyTested, variant);
}

}  // namespace

ZOR_STATUS ZorKorBuildOpromFromFlb(KOR_ADAPTER_HANDLE adapter, const uint8_t* flb, uint32_t flbLength, uint8_t* out,
                                   uint32_t* outSize, const uint32_t* combo, uint32_t /*reserved*/, uint8_t variant) {
    return _ZorBuildOpromForAdapter(adapter, flb, flbLength, out, outSize, combo, false, variant);
}

ZOR_STATUS _ZorKorBuildOpromFromFlbNoCheck(KOR_ADAPTER_HANDLE adapter, const uint8_t* flb, uint32_t flbLength,
                                           uint8_t* out, uint32_t* outSize, const uint32_t* combo,
                                           uint32_t /*reserved*/, uint8_t variant) {
    return _ZorBuildOpromForAdapter(adapter, flb, flbLength, out, outSize, combo, true, variant);
}
