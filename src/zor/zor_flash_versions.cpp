// Option-ROM component versions read from the adapter's flash, image header by image header.
#include "zor_flash_versions.h"

#include <cstring>

#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "zor_bytes.h"
#include "zor_flash_area.h"

namespace {

// Where the option-ROM area lies, for reads by flash position.
struct ZorFlashArea {
    uint32_t Start;
    uint32_t FlashSize;
};

// Reads bytes at a flash position: as a piece of flash module 7 (the option ROM), else byte by
// byte. Bytes at or past the flash size the access layer reports cannot be reached.
ZOR_STATUS _ZorReadAreaBytes(KOR_ADAPTER_HANDLE adapter, const ZorFlashArea& area, uint32_t position, uint8_t* buffer,
                             uint32_t count) {
    if (position >= area.Start &&
        KorReadFlashModule(adapter, KOR_FLASH_MODULE_OPTION_ROM, position - area.Start, buffer, count) == KOR_SUCCESS) {
        return ZOR_SUCCESS;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = (uint64_t)position + i;
        if (at >= area.FlashSize || KorReadFlash8(adapter, (uint32_t)at, &buffer[i]) != KOR_SUCCESS) {
            return _ZorError(ZOR_FLASH_OPERATION_FAILED);
        }
    }
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorGetArea(KOR_ADAPTER_HANDLE adapter, ZorFlashArea* area) {
    if (ZorGetOpRomStart(adapter, &area->Start) != ZOR_SUCCESS ||
        KorGetFlashSize(adapter, &area->FlashSize) != KOR_SUCCESS) {
        return _ZorError(ZOR_FLASH_OPERATION_FAILED);
    }
    return ZOR_SUCCESS;
}

void _ZorStoreVersion(ZOR_OROM_VERSIONS* versions, uint32_t index, uint16_t v) {
    versions->Entry[index][0] = (uint8_t)((v >> 12) & 0xF);
    versions->Entry[index][1] = (uint8_t)((v >> 8) & 0xF);
    versions->Entry[index][2] = (uint8_t)(v & 0xFF);
    versions->Entry[index][3] = 0;
}

// The kind text at byte 8, followed (where the kind asks for it) by its tail and a 0 byte.
bool _ZorIsKind(const uint8_t* header, const char* kind) {
    const size_t n = strlen(kind);
    return memcmp(header + 8, kind, n) == 0 && header[8 + n] == 0;
}

// One image whose header is already read (`header`, 64 bytes) at `position`.
ZOR_STATUS _ZorRecordImage(KOR_ADAPTER_HANDLE adapter, const ZorFlashArea& area, uint32_t position,
                           const uint8_t* header, ZOR_OROM_VERSIONS* versions, uint16_t* capabilities, uint32_t* span) {
    uint8_t pcir[ZOR_OROM_HEADER_READ] = {};
    const uint16_t pcirOffset = _ZorGet16(header + ZOR_HDR_PCIR_OFFSET);
    bool hasPcir = false;
    if (pcirOffset != 0) {
        ZOR_STATUS status = _ZorReadAreaBytes(adapter, area, position + pcirOffset, pcir, sizeof pcir);
        if (status != ZOR_SUCCESS) {
            return status;
        }
        hasPcir = _ZorHasTag(pcir, "PCIR");
    }
    if (span != nullptr) {
        *span = hasPcir ? (uint32_t)_ZorGet16(pcir + ZOR_PCIR_LENGTH) * ZOR_OROM_UNIT : 0;
    }
    const uint16_t revision = _ZorGet16(pcir + ZOR_PCIR_REVISION);
    struct Kind {
        const char* Text;
        uint16_t Capability;
        uint32_t Index;
        uint32_t AlsoIndex;  // ZOR_OROM_VERSION_NONE: none
    };
    static constexpr Kind kKinds[] = {
        {"$CLP", ZOR_CAPABILITY_CLP, 0, ZOR_OROM_VERSION_NONE},
        {"$LDR", ZOR_CAPABILITY_CLP, 10, ZOR_OROM_VERSION_NONE},
        {"$OCD", ZOR_CAPABILITY_OCD, 9, ZOR_OROM_VERSION_NONE},
        {"$iSCSI", ZOR_CAPABILITY_ISCSI, 1, ZOR_OROM_VERSION_NONE},
        {"$ISE", ZOR_CAPABILITY_ISCSI, 11, 1},
        {"$iFCoE", ZOR_CAPABILITY_FCOE, 4, ZOR_OROM_VERSION_NONE},
    };
    for (const Kind& k : kKinds) {
        if (_ZorIsKind(header, k.Text)) {
            *capabilities |= k.Capability;
            _ZorStoreVersion(versions, k.Index, revision);
            if (k.AlsoIndex != ZOR_OROM_VERSION_NONE) {
                _ZorStoreVersion(versions, k.AlsoIndex, revision);
            }
            return ZOR_SUCCESS;
        }
    }
    if (memcmp(header + ZOR_HDR_KIND, "$SC40", 5) == 0) {
        _ZorStoreVersion(versions, 12, revision);
        return ZOR_SUCCESS;
    }
    if (_ZorGet32(header + ZOR_HDR_EFI_SIGNATURE) == ZOR_EFI_SIGNATURE) {
        // The low byte of the code revision holds two BCD digits.
        const uint16_t bcd = (uint16_t)((revision & 0xFF00) + 10 * ((revision >> 4) & 0xF) + (revision & 0xF));
        const uint16_t machine = _ZorGet16(header + ZOR_HDR_EFI_MACHINE);
        if (machine == ZOR_EFI_MACHINE_X64) {
            if (!_ZorIsOromVersionPresent(versions, 3)) {
                *capabilities |= ZOR_CAPABILITY_UEFI_X64;
                _ZorStoreVersion(versions, 3, bcd);
            } else {
                _ZorStoreVersion(versions, 15, revision);
            }
        } else if (machine == ZOR_EFI_MACHINE_AARCH64) {
            *capabilities |= ZOR_CAPABILITY_UEFI_AARCH64;
            _ZorStoreVersion(versions, 8, bcd);
        } else {
            *capabilities |= ZOR_CAPABILITY_UEFI32;
            _ZorStoreVersion(versions, 7, bcd);
        }
        return ZOR_SUCCESS;
    }
    if (hasPcir && pcir[ZOR_PCIR_CODE_TYPE] == ZOR_CODE_TYPE_FCODE) {
        versions->Entry[16][0] = (uint8_t)(revision >> 8);
        versions->Entry[16][1] = (uint8_t)revision;
        versions->Entry[16][2] = 0;
        versions->Entry[16][3] = 0;
        return ZOR_SUCCESS;
    }
    uint8_t undi[4] = {};
    ZOR_STATUS status = _ZorReadAreaBytes(adapter, area, position + _ZorGet16(header + ZOR_HDR_UNDI_OFFSET), undi, 4);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if (!_ZorHasTag(undi, "UNDI")) {
        *capabilities |= ZOR_CAPABILITY_UNKNOWN_IMAGE;
        return ZOR_SUCCESS;
    }
    uint8_t v[3] = {};
    status = _ZorReadAreaBytes(adapter, area, position + _ZorGet16(header + ZOR_HDR_PXE_VERSION_OFFSET), v, 3);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    *capabilities |= ZOR_CAPABILITY_PXE;
    _ZorStoreVersion(versions, 2, (uint16_t)(((v[0] & 0xF) << 12) | ((v[1] & 0xF) << 8) | v[2]));
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorReadImageAt(KOR_ADAPTER_HANDLE adapter, const ZorFlashArea& area, uint32_t position,
                           ZOR_OROM_VERSIONS* versions, uint16_t* capabilities, uint32_t* span) {
    uint8_t header[ZOR_OROM_HEADER_READ];
    ZOR_STATUS status = _ZorReadAreaBytes(adapter, area, position, header, sizeof header);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if (_ZorGet16(header) != ZOR_OROM_SIGNATURE) {
        if (span != nullptr) {
            *span = 0;
        }
        return ZOR_SUCCESS;
    }
    return _ZorRecordImage(adapter, area, position, header, versions, capabilities, span);
}

// The images a container carries at non-zero offsets of its header, in the order given.
ZOR_STATUS _ZorReadEmbedded(KOR_ADAPTER_HANDLE adapter, const ZorFlashArea& area, uint32_t position,
                            const uint8_t* header, const uint32_t* fields, uint32_t count, ZOR_OROM_VERSIONS* versions,
                            uint16_t* capabilities) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = _ZorGet32(header + fields[i]);
        if (offset == 0) {
            continue;
        }
        const uint64_t at = (uint64_t)position + offset;
        if (at > 0xFFFFFFFFull) {
            return _ZorError(ZOR_FLASH_OPERATION_FAILED);
        }
        const ZOR_STATUS status = _ZorReadImageAt(adapter, area, (uint32_t)at, versions, capabilities, nullptr);
        if (status != ZOR_SUCCESS) {
            return status;
        }
    }
    return ZOR_SUCCESS;
}

}  // namespace

ZOR_STATUS _ZorReadFlashImageVersion(KOR_ADAPTER_HANDLE adapter, uint32_t position, ZOR_OROM_VERSIONS* versions,
                                     uint16_t* capabilities, uint32_t* span) {
    if (versions == nullptr || capabilities == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    ZorFlashArea area = {};
    const ZOR_STATUS status = _ZorGetArea(adapter, &area);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    return _ZorReadImageAt(adapter, area, position, versions, capabilities, span);
}

ZOR_STATUS ZorGetAdapterFlashFirmwareVersions(KOR_ADAPTER_HANDLE adapter, ZOR_OROM_VERSIONS* versions,
                                              uint16_t* capabilities) {
    if (adapter == nullptr || versions == nullptr || capabilities == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    KOR_DEVICE_LOCATION location = {};
    if (KorGetAdapterLocation(adapter, &location) != KOR_SUCCESS) {
        return _ZorError(ZOR_INVALID_ADAPTER);
    }
    uint32_t maximum = 0;
    if (ZorGetMaximumOpRomSize(adapter, &maximum) != ZOR_SUCCESS || maximum < ZOR_OROM_HEADER_READ) {
        return _ZorError(ZOR_FLASH_OPERATION_FAILED);
    }
    memset(versions, 0, sizeof(*versions));
    *capabilities = 0;
    ZorFlashArea area = {};
    ZOR_STATUS status = _ZorGetArea(adapter, &area);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    static constexpr uint32_t kClpFields[] = {ZOR_HDR_ISCSI_OFFSET, ZOR_HDR_PXE_OFFSET, ZOR_HDR_FCOE_OFFSET,
                                              ZOR_HDR_OCD_OFFSET};
    static constexpr uint32_t kLoaderTail[] = {ZOR_HDR_ISCSI_OFFSET, ZOR_HDR_PXE_OFFSET, ZOR_HDR_FCOE_OFFSET,
                                               ZOR_HDR_OCD_OFFSET};
    static constexpr uint32_t kLoaderHead[] = {ZOR_HDR_40G_OFFSET};
    static constexpr uint32_t kSetupFields[] = {ZOR_HDR_ISCSI_OFFSET, ZOR_HDR_40G_OFFSET};
    bool loaderSeen = false;
    uint32_t remaining = maximum;
    uint32_t position = area.Start;
    while (remaining != 0) {
        uint8_t header[ZOR_OROM_HEADER_READ];
        status = _ZorReadAreaBytes(adapter, area, position, header, sizeof header);
        if (status != ZOR_SUCCESS) {
            return status;
        }
        if (_ZorGet16(header) != ZOR_OROM_SIGNATURE) {
            break;
        }
        uint32_t span = 0;
        if (_ZorIsKind(header, "$CLP")) {
            status = _ZorRecordImage(adapter, area, position, header, versions, capabilities, &span);
            if (status == ZOR_SUCCESS) {
                status = _ZorReadEmbedded(adapter, area, position, header, kClpFields, 4, versions, capabilities);
            }
        } else if (_ZorIsKind(header, "$LDR")) {
            loaderSeen = true;
            status = _ZorReadEmbedded(adapter, area, position, header, kLoaderHead, 1, versions, capabilities);
            if (status == ZOR_SUCCESS) {
                status = _ZorRecordImage(adapter, area, position, header, versions, capabilities, &span);
            }
            if (status == ZOR_SUCCESS) {
                status = _ZorReadEmbedded(adapter, area, position, header, kLoaderTail, 4, versions, capabilities);
            }
        } else if (_ZorIsKind(header, "$ISE")) {
            status = _ZorRecordImage(adapter, area, position, header, versions, capabilities, &span);
            if (status == ZOR_SUCCESS) {
                status = _ZorReadEmbedded(adapter, area, position, header, kSetupFields, 2, versions, capabilities);
            }
        } else {
            status = _ZorRecordImage(adapter, area, position, header, versions, capabilities, &span);
        }
        if (status != ZOR_SUCCESS) {
            return status;
        }
        // A length of 0 would never advance and one past the area would leave it: either ends
        // the chain here.
        if (span == 0 || span >= remaining) {
            break;
        }
        remaining -= span;
        position += span;
    }
    if (!loaderSeen && (*capabilities & ZOR_CAPABILITY_CLP) != 0 && _ZorIsOromVersionPresent(versions, 0) &&
        _ZorIsOromVersionPresent(versions, 1)) {
        memcpy(versions->Entry[1], versions->Entry[0], 4);
        *capabilities |= ZOR_CAPABILITY_ISCSI;
    }
    return ZOR_SUCCESS;
}
