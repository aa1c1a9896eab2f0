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

// A composition while it is built: the layout's slots, the output with its room and the bytes
// used, and the slots of the container (Clp or Clp-Loader), of the iSCSI setup image and of the
// third copied component (-1 for none).
struct ZOR_COMPOSITION {
    ZOR_LAYOUT_SLOT Slots[kZorMaxSlots];
    uint32_t SlotCount;
    uint8_t* Out;
    uint32_t Room;
    uint32_t Used;
    int32_t Container;
    int32_t Setup;
    int32_t Third;
};

// The layout's slots, each wanted when its type is in the combo.
void _ZorInitializeSlots(ZOR_COMPOSITION* c, const uint32_t* combo, bool loaderLayout) {
    const uint32_t* layout = loaderLayout ? kZorLoaderLayout : kZorClassicLayout;
    c->SlotCount = loaderLayout ? kZorMaxSlots : (uint32_t)(sizeof(kZorClassicLayout) / sizeof(uint32_t));
    for (uint32_t i = 0; i < c->SlotCount; ++i) {
        c->Slots[i].Type = layout[i];
        c->Slots[i].Wanted = _ZorIsTypeInList(layout[i], combo);
    }
}

// Payloads of the device's entries; a later entry of a type replaces an earlier one.
void _ZorCollectPayloads(ZOR_COMPOSITION* c, const ZOR_4PART_DEVICE_ID* id, const uint8_t* flb, uint32_t flbLength) {
    uint32_t position = 0;
    while (position < flbLength && _ZorGetFlbEntryKind(flb + position, flbLength - position) == ZOR_FLB_KIND_FLB3) {
        const uint8_t* entry = flb + position;
        uint32_t available = flbLength - position;
        if (_ZorDoesFlbEntryMatchDeviceAnyVariant(id, entry, available)) {
            ZOR_IMAGE_TYPE type = _ZorGetFlbEntryType(entry, available);
            for (uint32_t i = 0; i < c->SlotCount; ++i) {
                if (c->Slots[i].Wanted && c->Slots[i].Type == type) {
                    c->Slots[i].Payload = _ZorGetFlbEntryPayload(entry, available);
                    c->Slots[i].Size = _ZorGetFlbEntryPayloadSize(entry, available);
                    break;
                }
            }
        }
        position += _ZorGetFlbEntrySize(entry, available);
    }
}

// Every wanted component is an option-ROM image whose container fields can be read, and all of
// them fit in the output; the bytes used become their total.
ZOR_STATUS _ZorCheckComponents(ZOR_COMPOSITION* c) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < c->SlotCount; ++i) {
        const ZOR_LAYOUT_SLOT& slot = c->Slots[i];
        if (slot.Wanted && (slot.Payload == nullptr || slot.Size < ZOR_HDR_CONTAINER_END ||
                            !_ZorIsOpRomImage(slot.Payload, slot.Size))) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        total += slot.Wanted ? slot.Size : 0;
    }
    if (total > c->Room) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    c->Used = (uint32_t)total;
    return ZOR_SUCCESS;
}

// Copies the components back to back and notes the container, the setup image and the third
// component.
void _ZorCopyComponents(ZOR_COMPOSITION* c) {
    c->Container = -1;
    c->Setup = -1;
    c->Third = -1;
    uint32_t copies = 0;
    uint32_t at = 0;
    for (uint32_t i = 0; i < c->SlotCount; ++i) {
        ZOR_LAYOUT_SLOT& slot = c->Slots[i];
        if (!slot.Wanted) {
            continue;
        }
        memcpy(c->Out + at, slot.Payload, slot.Size);
        slot.Offset = at;
        at += slot.Size;
        if (c->Container < 0 && (slot.Type == ZOR_IMAGE_CLP || slot.Type == ZOR_IMAGE_CLP_LOADER)) {
            c->Container = (int32_t)i;
        }
        if (slot.Type == ZOR_IMAGE_ISCSI_SETUP) {
            c->Setup = (int32_t)i;
        }
        if (copies == 2) {
            c->Third = (int32_t)i;
        }
        ++copies;
    }
}

// The loader-layout flag 1: the third component ends the chain for any device (and is the
// last image unless a UEFI image follows), and the container's length spans it and the image
// after the container.
ZOR_STATUS _ZorJoinThirdComponent(ZOR_COMPOSITION* c, const uint32_t* combo, uint8_t* base, uint32_t baseAvailable,
                                  uint8_t* pcir) {
    uint8_t* thirdImage = c->Out + c->Slots[c->Third].Offset;
    uint32_t thirdAvailable = c->Used - c->Slots[c->Third].Offset;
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
    return ZOR_SUCCESS;
}

// The container's header names the offset and size of each embedded component (the iSCSI and
// 40-gigabit interface images in the setup image's header when there is one), and its length
// and sizes grow to hold them.
ZOR_STATUS _ZorLinkIntoContainer(ZOR_COMPOSITION* c, const uint32_t* combo, const uint8_t* flb, uint32_t flbLength) {
    uint8_t* base = c->Out + c->Slots[c->Container].Offset;
    uint32_t baseAvailable = c->Used - c->Slots[c->Container].Offset;
    uint8_t* pcir = _ZorGetPcirHeader(base, baseAvailable);
    if (pcir == nullptr || baseAvailable < ZOR_HDR_CONTAINER_END) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    // A container that carries only what it always carries grows like the flag-0 layout;
    // an FLB without a loader entry does the same.
    uint8_t flag = _ZorIsMultiComponentCombo(combo) ? _ZorFirstLoaderFlag(flb, flbLength) : 0;
    if (flag == 1 && c->Third >= 0) {
        ZOR_STATUS status = _ZorJoinThirdComponent(c, combo, base, baseAvailable, pcir);
        if (status != ZOR_SUCCESS) {
            return status;
        }
    }
    _ZorPut16(pcir + ZOR_PCIR_MAX_RUNTIME, 0);
    uint8_t* setupImage = c->Setup >= 0 ? c->Out + c->Slots[c->Setup].Offset : nullptr;
    uint8_t* setupPcir =
        setupImage != nullptr ? _ZorGetPcirHeader(setupImage, c->Used - c->Slots[c->Setup].Offset) : nullptr;
    if (setupImage != nullptr && setupPcir == nullptr) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    for (uint32_t i = 0; i < c->SlotCount; ++i) {
        const ZOR_LAYOUT_SLOT& slot = c->Slots[i];
        uint32_t field = 0;
        if (!slot.Wanted || (int32_t)i == c->Container || !_ZorContainerField(slot.Type, &field)) {
            continue;
        }
        uint8_t units = c->Out[slot.Offset + ZOR_HDR_SIZE_UNITS];
        bool insideSetup =
            setupPcir != nullptr && (slot.Type == ZOR_IMAGE_ISCSI || slot.Type == ZOR_IMAGE_40G_INTERFACE);
        if (insideSetup) {
            _ZorPut32(setupImage + field, slot.Offset - c->Slots[c->Setup].Offset);
            setupImage[field + 4] = units;
        } else {
            _ZorPut32(base + field, slot.Offset - c->Slots[c->Container].Offset);
            base[field + 4] = units;
        }
        bool grow = flag == 0 || (flag == 1 && (c->Third < 0 || slot.Type != c->Slots[c->Third].Type));
        if (grow && !_ZorGrowLength(pcir, slot.Size / ZOR_OROM_UNIT)) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        _ZorRaiseSizes(base, pcir, units);
    }
    return ZOR_SUCCESS;
}

// Without a container, the setup image's header names the iSCSI and 40-gigabit interface
// images, and its length and sizes grow to hold them.
ZOR_STATUS _ZorLinkIntoSetupImage(ZOR_COMPOSITION* c) {
    uint8_t* setupImage = c->Out + c->Slots[c->Setup].Offset;
    uint32_t setupAvailable = c->Used - c->Slots[c->Setup].Offset;
    uint8_t* setupPcir = _ZorGetPcirHeader(setupImage, setupAvailable);
    if (setupPcir == nullptr || setupAvailable < ZOR_HDR_CONTAINER_END) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    for (uint32_t i = 0; i < c->SlotCount; ++i) {
        const ZOR_LAYOUT_SLOT& slot = c->Slots[i];
        if (!slot.Wanted || (slot.Type != ZOR_IMAGE_ISCSI && slot.Type != ZOR_IMAGE_40G_INTERFACE)) {
            continue;
        }
        uint32_t field = slot.Type == ZOR_IMAGE_ISCSI ? ZOR_HDR_ISCSI_OFFSET : ZOR_HDR_40G_OFFSET;
        uint8_t units = c->Out[slot.Offset + ZOR_HDR_SIZE_UNITS];
        _ZorPut32(setupImage + field, slot.Offset - c->Slots[c->Setup].Offset);
        setupImage[field + 4] = units;
        if (!_ZorGrowLength(setupPcir, slot.Size / ZOR_OROM_UNIT)) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        _ZorRaiseSizes(setupImage, setupPcir, units);
    }
    return ZOR_SUCCESS;
}

// The FLB's first CIVD entry whose payload holds a whole record, as the FLB holds it; null
// when there is none.
const uint8_t* _ZorFindRawCivd(const uint8_t* flb, uint32_t flbLength) {
    uint32_t position = 0;
    while (position < flbLength) {
        const uint8_t* entry = flb + position;
        uint32_t available = flbLength - position;
        if (_ZorGetFlbEntryType(entry, available) == ZOR_IMAGE_CIVD &&
            _ZorGetFlbEntryPayloadSize(entry, available) >= ZOR_CIVD_SIZE) {
            return _ZorGetFlbEntryPayload(entry, available);
        }
        uint32_t size = _ZorGetFlbEntrySize(entry, available);
        if (size == 0) {
            break;
        }
        position += size;
    }
    return nullptr;
}

// Appends the FLB's CIVD record where the combo and the device require one; an FLB without a
// record leaves the option ROM without it.
ZOR_STATUS _ZorAppendCivd(ZOR_COMPOSITION* c, const ZOR_4PART_DEVICE_ID* id, const uint8_t* flb, uint32_t flbLength,
                          const uint32_t* combo) {
    bool civdRequired = false;
    ZOR_STATUS status = _ZorIsCivdRequired(combo, ZorPackDeviceId(*id), &civdRequired);
    if (status != ZOR_SUCCESS || !civdRequired) {
        return status;
    }
    uint8_t civd[ZOR_CIVD_SIZE];
    status = _ZorGetCivdFromFlb(flb, flbLength, civd);
    if (status == ZOR_SUCCESS) {
        // The record goes in as the FLB holds it (its text terminator was only for reading).
        const uint8_t* raw = _ZorFindRawCivd(flb, flbLength);
        return _ZorPlaceCivd(c->Out, c->Room, &c->Used, raw != nullptr ? raw : civd);
    }
    if (status != ZorStatusValue(ZOR_UNSUPPORTED_FEATURE)) {
        return status;
    }
    return ZOR_SUCCESS;
}

// Ends the chain and patches its device ids: without a container always, with one only when
// the combo holds FCode, and then the container's checksum over its own size.
ZOR_STATUS _ZorFinishChain(ZOR_COMPOSITION* c, const ZOR_4PART_DEVICE_ID* id, const uint32_t* combo) {
    ZOR_STATUS status = ZOR_SUCCESS;
    if (c->Container < 0 || _ZorIsTypeInList(ZOR_IMAGE_FCODE, combo)) {
        status = _ZorMarkChainEnd(c->Out, c->Used);
    }
    if (status == ZOR_SUCCESS) {
        status = _ZorPatchChainIds(id, c->Out, c->Used);
    }
    if (status == ZOR_SUCCESS && c->Container >= 0) {
        uint32_t bytes = (uint32_t)c->Out[ZOR_HDR_SIZE_UNITS] * ZOR_OROM_UNIT;
        if (bytes > c->Used) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        _ZorFixImageChecksum(c->Out, bytes, ZOR_HDR_CHECKSUM);
    }
    return status;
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
    ZOR_COMPOSITION composition = {};
    composition.Out = out;
    composition.Room = *outSize;
    _ZorInitializeSlots(&composition, combo, loaderLayout);
    _ZorCollectPayloads(&composition, id, flb, flbLength);
    ZOR_STATUS status = _ZorCheckComponents(&composition);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    _ZorCopyComponents(&composition);
    if (composition.Container >= 0) {
        status = _ZorLinkIntoContainer(&composition, combo, flb, flbLength);
    } else if (composition.Setup >= 0) {
        status = _ZorLinkIntoSetupImage(&composition);
    }
    if (status == ZOR_SUCCESS) {
        status = _ZorAppendCivd(&composition, id, flb, flbLength, combo);
    }
    if (status == ZOR_SUCCESS) {
        status = _ZorFinishChain(&composition, id, combo);
    }
    if (status != ZOR_SUCCESS) {
        return status;
    }
    *outSize = composition.Used;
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
