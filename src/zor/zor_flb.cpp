// FLB entry accessors, device matching, the image readers and the checks.
#include "zor_flb.h"

#include <cstring>

#include "zor_bytes.h"

namespace {

struct ZOR_FLB_TYPE_ROW {
    uint32_t Bits;
    ZOR_IMAGE_TYPE Type;
};

// Type bits of entries as they are read, searched in this order.
constexpr ZOR_FLB_TYPE_ROW kZorFlbReadRows[] = {
    {0x100, ZOR_IMAGE_COMBO_RULES},
    {0x3, ZOR_IMAGE_PXE},
    {0x40, ZOR_IMAGE_CLP},
    {0x8000, ZOR_IMAGE_CLP_LOADER},
    {0x10000, ZOR_IMAGE_ISCSI_SETUP},
    {0x10, ZOR_IMAGE_ISCSI},
    {0x20, ZOR_IMAGE_FCOE},
    {0x20000, ZOR_IMAGE_40G_INTERFACE},
    {0x200, ZOR_IMAGE_UEFI32},
    {0x8, ZOR_IMAGE_UEFI_X64},
    {0x400, ZOR_IMAGE_UEFI_AARCH64},
    {0x2000, ZOR_IMAGE_OCD},
    {0x0, ZOR_IMAGE_INVALID},
    {0x4000, ZOR_IMAGE_NVM},
    {0x4001, ZOR_IMAGE_NVM},
    {0x4002, ZOR_IMAGE_NVM},
    {0x400000, ZOR_IMAGE_PHY_NVM},
    {0x1000, ZOR_IMAGE_CIVD},
    {0x100000, ZOR_IMAGE_UEFI_FCOE},
    {0x200000, ZOR_IMAGE_SIGNED_NVM_HEAD},
    {0x200001, ZOR_IMAGE_SIGNED_NVM_HEAD},
    {0x80, ZOR_IMAGE_FCODE},
    {0x800000, ZOR_IMAGE_VPD},
    {0x1000000, ZOR_IMAGE_COMPRESSED_MASTER},
};

// Bits written for each type, indexed by type.
constexpr uint32_t kZorFlbWriteBits[ZOR_IMAGE_TYPE_COUNT] = {
    0,      0x3,    0x40,    0x10,    0x10000, 0x20,     0x200,    0x8,  0x400,    0x1000, 0x100, 0x2000,
    0x4002, 0x8000, 0x20000, 0x40000, 0x80000, 0x100000, 0x200001, 0x80, 0x400000, 0,      0};

bool _ZorIsFlb3(const uint8_t* entry, uint32_t available) {
    return _ZorGetFlbEntryKind(entry, available) == ZOR_FLB_KIND_FLB3;
}

uint32_t _ZorHeaderLength(const uint8_t* entry) { return _ZorGet32(entry + ZOR_FLB_HEADER_LENGTH); }

// The walk of the image readers: the first entry of `type` that matches the device (and, for
// PHY NVM, the PHY identifier). 0 and the entry, or the reader's failure.
ZOR_STATUS _ZorFindImageEntry(uint64_t id, int16_t variant, ZOR_IMAGE_TYPE type, uint16_t* phyId, const uint8_t* flb,
                              uint32_t length, const uint8_t** found, uint32_t* foundAvailable) {
    ZOR_4PART_DEVICE_ID device = ZorUnpackDeviceId(id);
    uint16_t wantedPhy = phyId != nullptr ? *phyId : 0;
    uint32_t position = 0;
    while (position < length) {
        const uint8_t* entry = flb + position;
        uint32_t available = length - position;
        if (!_ZorIsFlb3(entry, available) || _ZorIsFlbCompressedEntry(entry, available)) {
            break;
        }
        if (_ZorGetFlbEntryType(entry, available) == type &&
            _ZorDoesFlbEntryMatchDevice(&device, variant, entry, available)) {
            if (type != ZOR_IMAGE_PHY_NVM) {
                *found = entry;
                *foundAvailable = available;
                return ZOR_SUCCESS;
            }
            uint16_t entryPhy = (uint16_t)_ZorGet32(entry + ZOR_FLB_COMBO_MASK);
            if (wantedPhy == 0 || wantedPhy == 0xFFFF) {
                wantedPhy = entryPhy;
            }
            if (entryPhy != wantedPhy) {
                break;
            }
            *phyId = wantedPhy;
            *found = entry;
            *foundAvailable = available;
            return ZOR_SUCCESS;
        }
        position += _ZorGetFlbEntrySize(entry, available);
    }
    return _ZorError(ZOR_UNSUPPORTED_FEATURE);
}

ZOR_STATUS _ZorReadImage(uint64_t id, int16_t variant, ZOR_IMAGE_TYPE type, uint16_t* phyId, const uint8_t* flb,
                         uint32_t length, uint8_t* out, uint32_t size) {
    if (flb == nullptr || out == nullptr || (type == ZOR_IMAGE_PHY_NVM && phyId == nullptr)) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const uint8_t* entry = nullptr;
    uint32_t available = 0;
    ZOR_STATUS status = _ZorFindImageEntry(id, variant, type, phyId, flb, length, &entry, &available);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    uint32_t payloadSize = _ZorGetFlbEntryPayloadSize(entry, available);
    if (payloadSize > size) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    memcpy(out, _ZorGetFlbEntryPayload(entry, available), payloadSize);
    return ZOR_SUCCESS;
}

uint32_t _ZorImageSize(uint64_t id, int16_t variant, ZOR_IMAGE_TYPE type, uint16_t* phyId, const uint8_t* flb,
                       uint32_t length) {
    if (flb == nullptr || (type == ZOR_IMAGE_PHY_NVM && phyId == nullptr)) {
        return 0;
    }
    const uint8_t* entry = nullptr;
    uint32_t available = 0;
    if (_ZorFindImageEntry(id, variant, type, phyId, flb, length, &entry, &available) != ZOR_SUCCESS) {
        return 0;
    }
    return _ZorGetFlbEntryPayloadSize(entry, available);
}

}  // namespace

// ---- Type bits ---------------------------------------------------------------------------------------

ZOR_IMAGE_TYPE _ZorImageTypeFromFlbBits(uint32_t bits, uint32_t subKind) {
    if (subKind != 0) {
        return ZOR_IMAGE_INVALID;
    }
    for (const ZOR_FLB_TYPE_ROW& row : kZorFlbReadRows) {
        if (row.Bits == bits) {
            return row.Type;
        }
    }
    return ZOR_IMAGE_INVALID;
}

uint32_t _ZorFlbBitsFromImageType(ZOR_IMAGE_TYPE type) {
    return type < ZOR_IMAGE_TYPE_COUNT ? kZorFlbWriteBits[type] : 0;
}

// ---- Entry accessors ------------------------------------------------------------------------------------

uint32_t _ZorGetFlbEntryKind(const uint8_t* entry, uint32_t available) {
    if (entry == nullptr) {
        return ZOR_FLB_KIND_OTHER;
    }
    if (_ZorIsOpRomImage(entry, available)) {
        return ZOR_FLB_KIND_OPROM;
    }
    if (available < ZOR_FLB_DEVICE_TABLE || !_ZorHasTag(entry, "FLB3")) {
        return ZOR_FLB_KIND_OTHER;
    }
    uint32_t header = _ZorHeaderLength(entry);
    uint32_t payload = _ZorGet32(entry + ZOR_FLB_PAYLOAD_LENGTH);
    if (header < ZOR_FLB_DEVICE_TABLE || header > available || payload > available - header) {
        return ZOR_FLB_KIND_OTHER;
    }
    return ZOR_FLB_KIND_FLB3;
}

uint32_t _ZorGetFlbEntrySize(const uint8_t* entry, uint32_t available) {
    if (!_ZorIsFlb3(entry, available)) {
        return 0;
    }
    return _ZorHeaderLength(entry) + _ZorGet32(entry + ZOR_FLB_PAYLOAD_LENGTH);
}

const uint8_t* _ZorGetFlbEntryPayload(const uint8_t* entry, uint32_t available) {
    return _ZorIsFlb3(entry, available) ? entry + _ZorHeaderLength(entry) : nullptr;
}

uint32_t _ZorGetFlbEntryPayloadSize(const uint8_t* entry, uint32_t available) {
    return _ZorIsFlb3(entry, available) ? _ZorGet32(entry + ZOR_FLB_PAYLOAD_LENGTH) : 0;
}

ZOR_STATUS _ZorGetFlbEntryVersion(const uint8_t* entry, uint32_t available, uint8_t version[4]) {
    if (version == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (!_ZorIsFlb3(entry, available)) {
        return _ZorError(ZOR_INVALID_FLB_FORMAT);
    }
    memcpy(version, entry + ZOR_FLB_VERSION, 4);
    return ZOR_SUCCESS;
}

void _ZorGetFlbEntryName(const uint8_t* entry, uint32_t available, char* name, uint32_t size) {
    if (name == nullptr || size == 0) {
        return;
    }
    name[0] = '\0';
    if (!_ZorIsFlb3(entry, available)) {
        return;
    }
    uint32_t i = 0;
    for (; i + 1 < size && i + 1 < ZOR_FLB_NAME_SIZE && entry[ZOR_FLB_NAME + i] != 0; ++i) {
        name[i] = (char)entry[ZOR_FLB_NAME + i];
    }
    name[i] = '\0';
}

ZOR_IMAGE_TYPE _ZorGetFlbEntryType(const uint8_t* entry, uint32_t available) {
    if (!_ZorIsFlb3(entry, available)) {
        return ZOR_IMAGE_INVALID;
    }
    return _ZorImageTypeFromFlbBits(_ZorGet32(entry + ZOR_FLB_TYPE_BITS), _ZorGet32(entry + ZOR_FLB_SUB_KIND));
}

uint8_t _ZorGetFlbLoaderFlag(const uint8_t* entry, uint32_t available) {
    return _ZorIsFlb3(entry, available) ? entry[ZOR_FLB_LOADER_FLAG] : ZOR_FLB_NO_LOADER_FLAG;
}

bool _ZorIsComponentImageType(ZOR_IMAGE_TYPE type) {
    return type != ZOR_IMAGE_CIVD && type != ZOR_IMAGE_COMBO_RULES && type != ZOR_IMAGE_NVM &&
           type != ZOR_IMAGE_SIGNED_NVM_HEAD;
}

bool _ZorIsFlbComponentEntry(const uint8_t* entry, uint32_t available) {
    return _ZorIsFlb3(entry, available) && _ZorIsComponentImageType(_ZorGetFlbEntryType(entry, available));
}

bool _ZorIsFlbComboRulesEntry(const uint8_t* entry, uint32_t available) {
    return _ZorIsFlb3(entry, available) && _ZorGetFlbEntryType(entry, available) == ZOR_IMAGE_COMBO_RULES;
}

bool _ZorIsFlbNvmEntry(const uint8_t* entry, uint32_t available) {
    return _ZorIsFlb3(entry, available) && _ZorGetFlbEntryType(entry, available) == ZOR_IMAGE_NVM;
}

bool _ZorIsFlbPhyNvmEntry(const uint8_t* entry, uint32_t available) {
    return _ZorIsFlb3(entry, available) && _ZorGetFlbEntryType(entry, available) == ZOR_IMAGE_PHY_NVM;
}

bool _ZorIsFlbVpdEntry(const uint8_t* entry, uint32_t available) {
    return _ZorIsFlb3(entry, available) && _ZorGetFlbEntryType(entry, available) == ZOR_IMAGE_VPD;
}

bool _ZorIsFlbSignatureEntry(const uint8_t* entry, uint32_t available) {
    return _ZorIsFlb3(entry, available) && _ZorGetFlbEntryType(entry, available) == ZOR_IMAGE_SIGNED_NVM_HEAD;
}

bool _ZorIsFlbCompressedEntry(const uint8_t* entry, uint32_t available) {
    return _ZorIsFlb3(entry, available) && _ZorGetFlbEntryType(entry, available) == ZOR_IMAGE_COMPRESSED_MASTER;
}

// ---- Device matching and chain validity --------------------------------------------------------------

bool _ZorDoesFlbEntryMatchDevice(const ZOR_4PART_DEVICE_ID* id, int16_t variant, const uint8_t* entry,
                                 uint32_t available) {
    if (id == nullptr || !_ZorIsFlb3(entry, available)) {
        return false;
    }
    uint32_t devices = (_ZorHeaderLength(entry) - ZOR_FLB_DEVICE_TABLE) / ZOR_FLB_DEVICE_ENTRY_SIZE;
    for (uint32_t i = 0; i < devices; ++i) {
        const uint8_t* d = entry + ZOR_FLB_DEVICE_TABLE + i * ZOR_FLB_DEVICE_ENTRY_SIZE;
        uint16_t device = _ZorGet16(d + ZOR_FLB_DEV_DEVICE);
        if (device == 0) {
            break;
        }
        uint16_t vendor = _ZorGet16(d + ZOR_FLB_DEV_VENDOR);
        uint16_t subVendor = _ZorGet16(d + ZOR_FLB_DEV_SUBVENDOR);
        uint16_t subDevice = _ZorGet16(d + ZOR_FLB_DEV_SUBDEVICE);
        if (device != id->DeviceId || (vendor != KOR_MAKER_VENDOR_ID && vendor != ZOR_FLB_ANY) ||
            (subVendor != id->SubsystemVendorId && subVendor != ZOR_FLB_ANY) ||
            (subDevice != id->SubsystemDeviceId && subDevice != ZOR_FLB_ANY)) {
            continue;
        }
        uint16_t tableVariant = _ZorGet16(d + ZOR_FLB_DEV_VARIANT);
        return variant == -1 || tableVariant == ZOR_FLB_ANY || (uint16_t)variant == tableVariant;
    }
    return false;
}

bool _ZorDoesFlbEntryMatchDeviceAnyVariant(const ZOR_4PART_DEVICE_ID* id, const uint8_t* entry, uint32_t available) {
    return _ZorDoesFlbEntryMatchDevice(id, -1, entry, available);
}

bool _ZorIsFlbChainValid(const uint8_t* flb, uint32_t length) {
    if (flb == nullptr || length == 0) {
        return false;
    }
    uint32_t position = 0;
    while (position < length) {
        uint32_t size = _ZorGetFlbEntrySize(flb + position, length - position);
        if (size == 0) {
            return false;
        }
        position += size;
    }
    return position == length;
}

// ---- Readers ------------------------------------------------------------------------------------------

ZOR_STATUS ZorReadNvmFromFlb(uint64_t id, int16_t variant, const uint8_t* flb, uint32_t length, uint8_t* out,
                             uint32_t size) {
    return _ZorReadImage(id, variant, ZOR_IMAGE_NVM, nullptr, flb, length, out, size);
}

uint32_t ZorGetNvmImageSize(uint64_t id, int16_t variant, const uint8_t* flb, uint32_t length) {
    return _ZorImageSize(id, variant, ZOR_IMAGE_NVM, nullptr, flb, length);
}

ZOR_STATUS ZorReadPhyNvmFromFlb(uint64_t id, int16_t variant, uint16_t* phyId, const uint8_t* flb, uint32_t length,
                                uint8_t* out, uint32_t size) {
    return _ZorReadImage(id, variant, ZOR_IMAGE_PHY_NVM, phyId, flb, length, out, size);
}

uint32_t ZorGetPhyNvmImageSize(uint64_t id, int16_t variant, uint16_t* phyId, const uint8_t* flb, uint32_t length) {
    return _ZorImageSize(id, variant, ZOR_IMAGE_PHY_NVM, phyId, flb, length);
}

ZOR_STATUS _ZorReadVpdFromFlb(uint64_t id, int16_t variant, const uint8_t* flb, uint32_t length, uint8_t* out,
                              uint32_t size) {
    return _ZorReadImage(id, variant, ZOR_IMAGE_VPD, nullptr, flb, length, out, size);
}

uint32_t _ZorGetVpdImageSize(const uint8_t* flb, uint32_t length) {
    if (flb == nullptr) {
        return 0;
    }
    uint32_t position = 0;
    while (position < length && _ZorIsFlb3(flb + position, length - position)) {
        const uint8_t* entry = flb + position;
        uint32_t available = length - position;
        if (_ZorIsFlbVpdEntry(entry, available)) {
            return _ZorGetFlbEntryPayloadSize(entry, available);
        }
        position += _ZorGetFlbEntrySize(entry, available);
    }
    return 0;
}

// ---- Checks ---------------------------------------------------------------------------------------------

ZOR_STATUS _ZorValidateFlbFormat(const uint8_t* flb, uint32_t length) {
    if (flb == nullptr || length == 0) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (!_ZorIsFlbChainValid(flb, length)) {
        return _ZorError(ZOR_INVALID_FLB_FORMAT);
    }
    uint32_t position = _ZorGetFlbEntrySize(flb, length);
    while (position < length) {
        const uint8_t* entry = flb + position;
        uint32_t available = length - position;
        if (_ZorGetFlbEntryType(entry, available) == ZOR_IMAGE_FCODE) {
            const uint8_t* payload = _ZorGetFlbEntryPayload(entry, available);
            uint32_t payloadSize = _ZorGetFlbEntryPayloadSize(entry, available);
            if (_ZorGetPcirHeader(payload, payloadSize) == nullptr ||
                _ZorGetPcirImageLength(payload, payloadSize) == payloadSize) {
                return _ZorError(ZOR_INVALID_FLB_FORMAT);
            }
        }
        position += _ZorGetFlbEntrySize(entry, available);
    }
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorValidateFlbChecksums(const uint8_t* flb, uint32_t length) {
    if (flb == nullptr || length == 0) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t position = 0;
    while (position < length) {
        const uint8_t* entry = flb + position;
        uint32_t available = length - position;
        if (!_ZorIsFlb3(entry, available) || !_ZorIsChecksumValid(entry, _ZorHeaderLength(entry))) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        position += _ZorGetFlbEntrySize(entry, available);
    }
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorGetComboRulesVersion(const uint8_t* flb, uint32_t length, uint8_t version[4]) {
    if (flb == nullptr || length == 0 || version == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (_ZorIsFlbCompressedEntry(flb, length)) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    uint32_t position = 0;
    while (position < length && _ZorIsFlb3(flb + position, length - position)) {
        const uint8_t* entry = flb + position;
        uint32_t available = length - position;
        if (_ZorIsFlbComboRulesEntry(entry, available)) {
            return _ZorGetFlbEntryVersion(entry, available, version);
        }
        position += _ZorGetFlbEntrySize(entry, available);
    }
    return _ZorError(ZOR_INVALID_FLASH_IMAGE);
}

ZOR_STATUS _ZorGetComboRuleFlags(const ZOR_4PART_DEVICE_ID* id, const uint8_t* flb, uint32_t length, uint16_t* flags) {
    if (id == nullptr || flb == nullptr || flags == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t position = 0;
    while (position < length && _ZorIsFlb3(flb + position, length - position)) {
        const uint8_t* entry = flb + position;
        uint32_t available = length - position;
        if (_ZorIsFlbComboRulesEntry(entry, available)) {
            const uint8_t* payload = _ZorGetFlbEntryPayload(entry, available);
            uint32_t payloadSize = _ZorGetFlbEntryPayloadSize(entry, available);
            for (uint32_t at = 0; at + ZOR_COMBO_RECORD_SIZE <= payloadSize; at += ZOR_COMBO_RECORD_SIZE) {
                const uint8_t* record = payload + at;
                if (_ZorGet32(record) == 0) {
                    break;
                }
                uint16_t device = _ZorGet16(record + 2);
                uint16_t subVendor = _ZorGet16(record + 4);
                uint16_t subDevice = _ZorGet16(record + 6);
                if (_ZorGet16(record) == KOR_MAKER_VENDOR_ID && (device == id->DeviceId || device == ZOR_FLB_ANY) &&
                    (subVendor == id->SubsystemVendorId || subVendor == ZOR_FLB_ANY) &&
                    (subDevice == id->SubsystemDeviceId || subDevice == ZOR_FLB_ANY)) {
                    *flags = (uint16_t)_ZorGet32(record + ZOR_COMBO_RECORD_FLAGS);
                    return ZOR_SUCCESS;
                }
            }
            break;
        }
        position += _ZorGetFlbEntrySize(entry, available);
    }
    return _ZorError(ZOR_INVALID_FLB_FORMAT);
}

bool _ZorComboRuleFlagsAllowDefault(uint16_t flags) { return (flags & 0x9) == 0; }

bool _ZorComboRuleFlagsAllowSingle(uint16_t flags) { return (flags & 0x11) == 0; }
