// The option-ROM chain walker and the component versions.
#include "zor_orom_chain.h"

#include <cstring>

#include "zor_bytes.h"
#include "zor_combos.h"

const char* const ZorImageTypeNames[ZOR_IMAGE_TYPE_COUNT] = {"Invalid",
                                                             "PXE",
                                                             "Setup",
                                                             "iSCSI",
                                                             "iSCSI Setup",
                                                             "FCoE",
                                                             "UEFI32",
                                                             "UEFIx64",
                                                             "UEFIaarch64",
                                                             "CIVD",
                                                             "Combo Rules",
                                                             "OCD",
                                                             "NVM",
                                                             "Clp-Loader",
                                                             "40G Interface",
                                                             "Shared 10G",
                                                             "Shared 1G",
                                                             "UEFI FCoE",
                                                             "Signed NVM Head",
                                                             "QRD Fcode",
                                                             "PHY NVM",
                                                             "Vpd data",
                                                             "Compressed Preboot Master FLB image"};

namespace {

// The state of one walk over a chain.
struct ZOR_CHAIN_WALK {
    const uint8_t* Chain;
    uint32_t Length;
    ZOR_OROM_COMPONENT* Table;
    uint32_t Capacity;
    uint32_t Count;
    bool SeenX64;
    uint64_t LoaderEmbedded;  // running sum of the sizes embedded in loaders, over the whole walk
};

ZOR_STATUS _ZorAddComponent(ZOR_CHAIN_WALK* walk, ZOR_IMAGE_TYPE type, const uint8_t* image, uint32_t size,
                            uint32_t* index) {
    if (walk->Count >= walk->Capacity) {
        return _ZorError(ZOR_FLASH_IMAGE_TOO_BIG);
    }
    // Every component lies inside the chain.
    if (image < walk->Chain || (uint64_t)(image - walk->Chain) + size > walk->Length) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    ZOR_OROM_COMPONENT& entry = walk->Table[walk->Count];
    entry = ZOR_OROM_COMPONENT{type, image, size, 0, 0};
    if (index != nullptr) {
        *index = walk->Count;
    }
    ++walk->Count;
    return ZOR_SUCCESS;
}

// Bytes of the chain from `position` on (0 past its end).
uint32_t _ZorRemaining(const ZOR_CHAIN_WALK* walk, uint64_t position) {
    return position < walk->Length ? (uint32_t)(walk->Length - position) : 0;
}

// The image that a container field at `field` of the image at `base` points to: it must
// start with 55 AA inside the chain. 0 in *position when the field is 0.
ZOR_STATUS _ZorEmbeddedImage(const ZOR_CHAIN_WALK* walk, uint64_t base, uint32_t field, uint64_t* position) {
    uint32_t offset = _ZorGet32(walk->Chain + base + field);
    *position = 0;
    if (offset == 0) {
        return ZOR_SUCCESS;
    }
    uint64_t at = base + offset;
    if (!_ZorIsOpRomImage(walk->Chain + (at < walk->Length ? at : 0), _ZorRemaining(walk, at))) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    *position = at;
    return ZOR_SUCCESS;
}

// Adds the images a CLP or iSCSI setup container carries, sized by their PCIR lengths; they
// must lie inside the container, whose entry keeps what they leave.
ZOR_STATUS _ZorAddContained(ZOR_CHAIN_WALK* walk, uint64_t base, uint32_t containerLength, uint32_t containerIndex,
                            const uint32_t (*fields)[2], uint32_t fieldCount) {
    uint64_t embedded = 0;
    for (uint32_t i = 0; i < fieldCount; ++i) {
        uint64_t at = 0;
        ZOR_STATUS status = _ZorEmbeddedImage(walk, base, fields[i][0], &at);
        if (status != ZOR_SUCCESS) {
            return status;
        }
        if (at == 0) {
            continue;
        }
        uint32_t size = _ZorGetPcirImageLength(walk->Chain + at, _ZorRemaining(walk, at));
        if (size == 0 || at - base + size > containerLength) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        embedded += size;
        if (embedded > containerLength) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        status = _ZorAddComponent(walk, fields[i][1], walk->Chain + at, size, nullptr);
        if (status != ZOR_SUCCESS) {
            return status;
        }
    }
    walk->Table[containerIndex].Size = containerLength - (uint32_t)embedded;
    return ZOR_SUCCESS;
}

// The CLP loader at `base`: its own span, the images it carries (sized by their spans) and
// the step to the next image of the chain.
ZOR_STATUS _ZorAddLoader(ZOR_CHAIN_WALK* walk, uint64_t base, uint32_t length, uint64_t* step) {
    static constexpr uint32_t kFields[][2] = {
        {ZOR_HDR_40G_OFFSET, ZOR_IMAGE_40G_INTERFACE},   {ZOR_HDR_SHARED_10G_OFFSET, ZOR_IMAGE_SHARED_10G},
        {ZOR_HDR_SHARED_1G_OFFSET, ZOR_IMAGE_SHARED_1G}, {ZOR_HDR_PXE_OFFSET, ZOR_IMAGE_PXE},
        {ZOR_HDR_FCOE_OFFSET, ZOR_IMAGE_FCOE},           {ZOR_HDR_OCD_OFFSET, ZOR_IMAGE_OCD},
        {ZOR_HDR_ISCSI_OFFSET, ZOR_IMAGE_ISCSI_SETUP}};
    uint32_t ownSpan = 0;
    ZOR_STATUS status = _ZorGetImageSpan(walk->Chain + base, _ZorRemaining(walk, base), &ownSpan);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    uint64_t next = base + ownSpan;
    uint32_t nextSpan = 0;
    status = _ZorGetImageSpan(walk->Chain + (next < walk->Length ? next : 0), _ZorRemaining(walk, next), &nextSpan);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    uint32_t loaderIndex = 0;
    status = _ZorAddComponent(walk, ZOR_IMAGE_CLP_LOADER, walk->Chain + base, ownSpan, &loaderIndex);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    for (const auto& field : kFields) {
        uint64_t at = 0;
        status = _ZorEmbeddedImage(walk, base, field[0], &at);
        if (status != ZOR_SUCCESS) {
            return status;
        }
        if (at == 0) {
            continue;
        }
        uint32_t span = 0;
        status = _ZorGetImageSpan(walk->Chain + at, _ZorRemaining(walk, at), &span);
        if (status == ZOR_SUCCESS) {
            status = _ZorAddComponent(walk, field[1], walk->Chain + at, span, nullptr);
        }
        if (status != ZOR_SUCCESS) {
            return status;
        }
        walk->LoaderEmbedded += span;
        if (field[1] == ZOR_IMAGE_ISCSI_SETUP && _ZorRemaining(walk, at) >= ZOR_HDR_CONTAINER_END) {
            // The iSCSI image inside the iSCSI setup image.
            uint64_t inner = 0;
            status = _ZorEmbeddedImage(walk, at, ZOR_HDR_ISCSI_OFFSET, &inner);
            if (status != ZOR_SUCCESS) {
                return status;
            }
            if (inner != 0) {
                uint32_t innerSpan = 0;
                status = _ZorGetImageSpan(walk->Chain + inner, _ZorRemaining(walk, inner), &innerSpan);
                if (status == ZOR_SUCCESS) {
                    status = _ZorAddComponent(walk, ZOR_IMAGE_ISCSI, walk->Chain + inner, innerSpan, nullptr);
                }
                if (status != ZOR_SUCCESS) {
                    return status;
                }
                walk->LoaderEmbedded += innerSpan;
            }
        }
    }
    // A loader whose PCIR length covers the image after it is followed by the images it
    // carries; step over all of them.
    *step = (uint64_t)length == (uint64_t)ownSpan + nextSpan ? (uint64_t)length - nextSpan + walk->LoaderEmbedded
                                                             : (uint64_t)length;
    return ZOR_SUCCESS;
}

// The version of an entry from its image; false when the image lacks 55 AA or a PCIR.
bool _ZorComponentVersion(const ZOR_OROM_COMPONENT& entry, uint32_t available, uint16_t* version) {
    const uint8_t* pcir = _ZorGetPcirHeader(entry.Image, available);
    if (pcir == nullptr) {
        return false;
    }
    uint16_t revision = _ZorGet16(pcir + ZOR_PCIR_REVISION);
    switch (entry.Type) {
    case ZOR_IMAGE_PXE: {
        uint32_t at = _ZorGet16(entry.Image + ZOR_HDR_PXE_VERSION_OFFSET);
        *version = 0;
        if ((uint64_t)at + 3 <= available) {
            const uint8_t* v = entry.Image + at;
            *version = (uint16_t)(((v[0] & 0xF) << 12) | ((v[1] & 0xF) << 8) | v[2]);
        }
        return true;
    }
    case ZOR_IMAGE_UEFI32:
    case ZOR_IMAGE_UEFI_X64:
    case ZOR_IMAGE_UEFI_AARCH64:
    case ZOR_IMAGE_UEFI_FCOE:
        // The low byte of the code revision holds two BCD digits.
        *version = (uint16_t)((revision & 0xFF00) + 10 * ((revision >> 4) & 0xF) + (revision & 0xF));
        return true;
    case ZOR_IMAGE_FCODE: *version = (uint16_t)(((revision & 0xFF) << 8) + ((revision >> 8) << 12)); return true;
    default: *version = revision; return true;
    }
}

void _ZorSetVersions(const ZOR_CHAIN_WALK* walk) {
    for (uint32_t i = 0; i < walk->Count; ++i) {
        ZOR_OROM_COMPONENT& entry = walk->Table[i];
        uint32_t available = (uint32_t)(walk->Chain + walk->Length - entry.Image);
        if (!_ZorComponentVersion(entry, available, &entry.Version)) {
            break;
        }
    }
}

}  // namespace

// ---- Small queries ----------------------------------------------------------------------------------

bool _ZorIsOpRomImage(const uint8_t* image, uint32_t available) {
    return image != nullptr && available >= 2 && _ZorGet16(image) == ZOR_OROM_SIGNATURE;
}

const uint8_t* _ZorGetPcirHeader(const uint8_t* image, uint32_t available) {
    if (!_ZorIsOpRomImage(image, available) || available < ZOR_HDR_PCIR_OFFSET + 2) {
        return nullptr;
    }
    uint32_t offset = _ZorGet16(image + ZOR_HDR_PCIR_OFFSET);
    if (offset == 0 || offset + ZOR_PCIR_SIZE > available || !_ZorHasTag(image + offset, "PCIR")) {
        return nullptr;
    }
    return image + offset;
}

uint8_t* _ZorGetPcirHeader(uint8_t* image, uint32_t available) {
    return const_cast<uint8_t*>(_ZorGetPcirHeader(static_cast<const uint8_t*>(image), available));
}

uint32_t _ZorGetPcirImageLength(const uint8_t* image, uint32_t available) {
    const uint8_t* pcir = _ZorGetPcirHeader(image, available);
    return pcir == nullptr ? 0 : (uint32_t)_ZorGet16(pcir + ZOR_PCIR_LENGTH) * ZOR_OROM_UNIT;
}

ZOR_STATUS _ZorGetImageSpan(const uint8_t* image, uint32_t available, uint32_t* span) {
    if (!_ZorIsOpRomImage(image, available) || span == nullptr) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    uint32_t length = _ZorGetPcirImageLength(image, available);
    if (length > available) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    *span = length;
    for (uint32_t at = ZOR_OROM_UNIT; at < length && at < available; at += ZOR_OROM_UNIT) {
        if (_ZorIsOpRomImage(image + at, available - at)) {
            *span = at;
            break;
        }
    }
    return ZOR_SUCCESS;
}

bool _ZorIsEfiImage(const uint8_t* image, uint32_t available) {
    return _ZorIsOpRomImage(image, available) && available >= ZOR_HDR_EFI_SIGNATURE + 4 &&
           _ZorGet32(image + ZOR_HDR_EFI_SIGNATURE) == ZOR_EFI_SIGNATURE;
}

bool _ZorIsFcodeImage(const uint8_t* image, uint32_t available) {
    const uint8_t* pcir = _ZorGetPcirHeader(image, available);
    return pcir != nullptr && pcir[ZOR_PCIR_CODE_TYPE] == ZOR_CODE_TYPE_FCODE;
}

bool _ZorIsLastFcodeImage(const uint8_t* image, uint32_t available) {
    const uint8_t* pcir = _ZorGetPcirHeader(image, available);
    return pcir != nullptr && pcir[ZOR_PCIR_CODE_TYPE] == ZOR_CODE_TYPE_FCODE &&
           (pcir[ZOR_PCIR_INDICATOR] & ZOR_PCIR_LAST_IMAGE) != 0;
}

bool _ZorIsChecksumValid(const uint8_t* bytes, uint32_t length) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        sum = (uint8_t)(sum + bytes[i]);
    }
    return sum == 0;
}

uint16_t _ZorGetPcirDeviceId(const uint8_t* image, uint32_t available) {
    const uint8_t* pcir = _ZorGetPcirHeader(image, available);
    return pcir == nullptr ? 0 : _ZorGet16(pcir + ZOR_PCIR_DEVICE);
}

// ---- The walker -------------------------------------------------------------------------------------

ZOR_STATUS _ZorParseOpRomChain(const uint8_t* chain, uint32_t length, ZOR_OROM_COMPONENT* table, uint32_t* count) {
    if (chain == nullptr || length == 0 || table == nullptr || count == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (*count < ZOR_OROM_COMPONENT_MIN_CAPACITY) {
        return _ZorError(ZOR_FLASH_IMAGE_TOO_BIG);
    }
    static constexpr uint32_t kClpFields[][2] = {{ZOR_HDR_PXE_OFFSET, ZOR_IMAGE_PXE},
                                                 {ZOR_HDR_FCOE_OFFSET, ZOR_IMAGE_FCOE},
                                                 {ZOR_HDR_ISCSI_OFFSET, ZOR_IMAGE_ISCSI},
                                                 {ZOR_HDR_OCD_OFFSET, ZOR_IMAGE_OCD}};
    static constexpr uint32_t kSetupFields[][2] = {{ZOR_HDR_40G_OFFSET, ZOR_IMAGE_40G_INTERFACE},
                                                   {ZOR_HDR_SHARED_10G_OFFSET, ZOR_IMAGE_SHARED_10G},
                                                   {ZOR_HDR_SHARED_1G_OFFSET, ZOR_IMAGE_SHARED_1G},
                                                   {ZOR_HDR_ISCSI_OFFSET, ZOR_IMAGE_ISCSI}};
    ZOR_CHAIN_WALK walk = {chain, length, table, *count, 0, false, 0};
    uint64_t position = 0;
    while (position < length && _ZorIsOpRomImage(chain + position, _ZorRemaining(&walk, position))) {
        const uint8_t* image = chain + position;
        uint32_t remaining = _ZorRemaining(&walk, position);
        uint32_t imageLength = _ZorGetPcirImageLength(image, remaining);
        if (imageLength == 0 || imageLength > remaining) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        // Every header field read below lies inside the image: its length is a whole number of
        // 512-byte units.
        const uint8_t* pcir = _ZorGetPcirHeader(image, remaining);
        uint64_t step = imageLength;
        ZOR_STATUS status = ZOR_SUCCESS;
        uint32_t index = 0;
        uint32_t undi = _ZorGet16(image + ZOR_HDR_UNDI_OFFSET);
        if (_ZorHasTag(image + ZOR_HDR_KIND, "$CLP")) {
            status = _ZorAddComponent(&walk, ZOR_IMAGE_CLP, image, imageLength, &index);
            if (status == ZOR_SUCCESS) {
                status = _ZorAddContained(&walk, position, imageLength, index, kClpFields, 4);
            }
        } else if (_ZorHasTag(image + ZOR_HDR_KIND, "$LDR")) {
            status = _ZorAddLoader(&walk, position, imageLength, &step);
        } else if (_ZorIsEfiImage(image, remaining)) {
            uint16_t machine = _ZorGet16(image + ZOR_HDR_EFI_MACHINE);
            ZOR_IMAGE_TYPE type = ZOR_IMAGE_UEFI32;
            if (machine == ZOR_EFI_MACHINE_X64) {
                type = walk.SeenX64 ? ZOR_IMAGE_UEFI_FCOE : ZOR_IMAGE_UEFI_X64;
                walk.SeenX64 = true;
            } else if (machine == ZOR_EFI_MACHINE_AARCH64) {
                type = ZOR_IMAGE_UEFI_AARCH64;
            }
            status = _ZorAddComponent(&walk, type, image, imageLength, nullptr);
        } else if (_ZorHasTag(image + ZOR_HDR_KIND, "$iSC") && image[12] == 'S' && image[13] == 'I') {
            status = _ZorAddComponent(&walk, ZOR_IMAGE_ISCSI, image, imageLength, nullptr);
        } else if (_ZorHasTag(image + ZOR_HDR_KIND, "$ISE")) {
            status = _ZorAddComponent(&walk, ZOR_IMAGE_ISCSI_SETUP, image, imageLength, &index);
            if (status == ZOR_SUCCESS) {
                status = _ZorAddContained(&walk, position, imageLength, index, kSetupFields, 4);
            }
        } else if (_ZorHasTag(image + ZOR_HDR_KIND, "$iFC") && image[12] == 'o' && image[13] == 'E') {
            status = _ZorAddComponent(&walk, ZOR_IMAGE_FCOE, image, imageLength, nullptr);
        } else if (undi != 0 && undi + 4 <= imageLength && _ZorHasTag(image + undi, "UNDI")) {
            status = _ZorAddComponent(&walk, ZOR_IMAGE_PXE, image, imageLength, nullptr);
        } else if (pcir[ZOR_PCIR_CODE_TYPE] == ZOR_CODE_TYPE_FCODE) {
            // The FCode pair: this image and the one after it form one component.
            uint64_t second = position + imageLength;
            uint32_t secondRemaining = _ZorRemaining(&walk, second);
            uint32_t secondLength = secondRemaining == 0 ? 0 : _ZorGetPcirImageLength(chain + second, secondRemaining);
            if (secondLength == 0 || secondLength > secondRemaining) {
                _ZorSetVersions(&walk);
                *count = walk.Count;
                return _ZorError(ZOR_INVALID_FLASH_IMAGE);
            }
            status = _ZorAddComponent(&walk, ZOR_IMAGE_FCODE, image, imageLength + secondLength, nullptr);
            step = (uint64_t)imageLength + secondLength;
        }
        if (status != ZOR_SUCCESS) {
            return status;
        }
        if (step == 0 || step > remaining) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        position += step;
    }
    _ZorSetVersions(&walk);
    *count = walk.Count;
    return ZOR_SUCCESS;
}

// ---- Versions ---------------------------------------------------------------------------------------

uint32_t _ZorTranslateImageTypeToVersionIndex(ZOR_IMAGE_TYPE type) {
    switch (type) {
    case ZOR_IMAGE_CLP: return 0;
    case ZOR_IMAGE_ISCSI: return 1;
    case ZOR_IMAGE_PXE: return 2;
    case ZOR_IMAGE_UEFI_X64: return 3;
    case ZOR_IMAGE_FCOE: return 4;
    case ZOR_IMAGE_UEFI32: return 7;
    case ZOR_IMAGE_UEFI_AARCH64: return 8;
    case ZOR_IMAGE_OCD: return 9;
    case ZOR_IMAGE_CLP_LOADER: return 10;
    case ZOR_IMAGE_ISCSI_SETUP: return 11;
    case ZOR_IMAGE_40G_INTERFACE: return 12;
    case ZOR_IMAGE_SHARED_10G: return 13;
    case ZOR_IMAGE_SHARED_1G: return 14;
    case ZOR_IMAGE_UEFI_FCOE: return 15;
    case ZOR_IMAGE_FCODE: return 16;
    default: return ZOR_OROM_VERSION_NONE;
    }
}

ZOR_STATUS _ZorTranslateZorVersionToOpromVersion(const uint8_t version[4], uint16_t* packed) {
    if (version == nullptr || packed == nullptr || version[0] > 15 || version[1] > 15) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    *packed = (uint16_t)((version[0] << 12) | (version[1] << 8) | version[2]);
    return ZOR_SUCCESS;
}

bool _ZorIsOromVersionPresent(const ZOR_OROM_VERSIONS* versions, uint32_t index) {
    if (versions == nullptr || index >= ZOR_OROM_VERSION_COUNT) {
        return false;
    }
    const uint8_t* e = versions->Entry[index];
    return e[0] != 0 || e[1] != 0 || e[2] != 0 || e[3] != 0;
}

ZOR_STATUS ZorGetVersionsFromOprom(const uint8_t* chain, uint32_t length, ZOR_OROM_VERSIONS* versions) {
    if (versions == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    memset(versions, 0, sizeof(*versions));
    ZOR_OROM_COMPONENT table[ZOR_OROM_COMPONENT_CAPACITY];
    uint32_t count = ZOR_OROM_COMPONENT_CAPACITY;
    ZOR_STATUS status = _ZorParseOpRomChain(chain, length, table, &count);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = _ZorTranslateImageTypeToVersionIndex(table[i].Type);
        if (index >= ZOR_OROM_VERSION_COUNT) {
            continue;
        }
        uint16_t v = table[i].Version;
        versions->Entry[index][0] = (uint8_t)((v >> 12) & 0xF);
        versions->Entry[index][1] = (uint8_t)((v >> 8) & 0xF);
        versions->Entry[index][2] = (uint8_t)(v & 0xFF);
        versions->Entry[index][3] = 0;
    }
    _ZorMergeClpIscsiVersions(versions);
    return ZOR_SUCCESS;
}

void _ZorMergeClpIscsiVersions(ZOR_OROM_VERSIONS* versions) {
    // The iSCSI inside a CLP image reports the CLP version.
    const uint8_t* clp = versions->Entry[0];
    if ((clp[0] != 0 || clp[2] != 0) && _ZorIsOromVersionPresent(versions, 1)) {
        memcpy(versions->Entry[1], clp, 4);
    }
}

ZOR_STATUS ZorValidateChecksumForOprom(const uint8_t* chain, uint32_t length, ZOR_IMAGE_TYPE type, uint8_t* valid) {
    if (valid == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    *valid = 0;
    ZOR_OROM_COMPONENT table[ZOR_OROM_COMPONENT_CAPACITY];
    uint32_t count = ZOR_OROM_COMPONENT_CAPACITY;
    ZOR_STATUS status = _ZorParseOpRomChain(chain, length, table, &count);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i].Type != type) {
            continue;
        }
        uint32_t available = (uint32_t)(chain + length - table[i].Image);
        uint32_t bytes = (uint32_t)table[i].Image[ZOR_HDR_SIZE_UNITS] * ZOR_OROM_UNIT;
        if (bytes > available) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        *valid = _ZorIsChecksumValid(table[i].Image, bytes) ? 1 : 0;
        return ZOR_SUCCESS;
    }
    return _ZorError(ZOR_BAD_PARAMETER);
}

ZOR_STATUS ZorGetImageTypeFromOprom(const uint8_t* chain, uint32_t length, uint32_t types[ZOR_IMAGE_TYPE_COUNT]) {
    if (types == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    memset(types, 0, sizeof(uint32_t) * ZOR_IMAGE_TYPE_COUNT);
    ZOR_OROM_COMPONENT table[ZOR_OROM_COMPONENT_CAPACITY];
    uint32_t count = ZOR_OROM_COMPONENT_CAPACITY;
    ZOR_STATUS status = _ZorParseOpRomChain(chain, length, table, &count);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < count; ++i) {
        _ZorAddImageTypeToList(table[i].Type, types);
    }
    return ZOR_SUCCESS;
}
