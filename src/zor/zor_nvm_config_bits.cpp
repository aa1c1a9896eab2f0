// Single-bit NVM configuration settings: wake bit, bit pair, flash-firmware enable bit, the
// boot setup bits of classification 1 and a word through the boot-configuration library.
#include "zor_nvm_config_bits.h"

#include <cstddef>
#include <cstring>

#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "zor_boot_config.h"
#include "zor_flash_area.h"
#include "zor_nvm_config.h"
#include "zor_orom_chain.h"
#include "zor_platform.h"
#include "zor_words.h"

namespace {

// Where a MAC type's facts place a bit (or a pair): a plain word, or a word behind pointer
// word 6; the first and second bit of a pair (Second 0 for a single bit).
struct ZorBitPlace {
    KOR_MAC_TYPE_TRAITS Trait;
    uint32_t Word;
    bool BehindWord6;
    uint16_t First;
    uint16_t Second;
};
constexpr ZorBitPlace kZorWakeBits[] = {
    {KOR_MAC_TRAIT_WAKE_BIT_IN_WORD_26, 26, false, 1u << 9, 0},
    {KOR_MAC_TRAIT_WAKE_BIT_BEHIND_WORD_6, 7, true, 1u << 12, 0},
};
constexpr ZorBitPlace kZorBitPairs[] = {
    {KOR_MAC_TRAIT_BIT_PAIR_IN_WORD_33, 33, false, 1u << 9, 1u << 10},
    {KOR_MAC_TRAIT_BIT_PAIR_BEHIND_WORD_6_AT_7, 7, true, 1u << 14, 1u << 15},
    {KOR_MAC_TRAIT_BIT_PAIR_BEHIND_WORD_6_AT_2, 2, true, 1u << 0, 1u << 1},
};

// Classification 9 keeps the bit only on two devices whose word 15 has bit 12 set; 13 moves
// it to bit 7 on a device revision above 0 and on one device.
constexpr uint16_t kZorClass9FlashFirmwareDevices[] = {0x4307, 0x4342};
constexpr uint16_t kZorClass13Bit7Device = 0x4297;
constexpr uint16_t kZorClass9Word15Gate = 1u << 12;

// Classifications 17 and 18 keep the enable in the NVM feature configuration: the item of the
// port (port x 256 + 23), as the firmware reads and writes its 6-byte records.
constexpr uint32_t kZorFlashFirmwareFeature = 23;
constexpr uint32_t kZorFeaturePortStride = 256;
constexpr uint16_t kZorFeatureEnabled = 1;
constexpr uint16_t kZorFeatureDisabled = 2;
struct ZorFeatureRecord {
    uint16_t Id;
    uint16_t Reserved;
    uint16_t Value;
};
static_assert(sizeof(ZorFeatureRecord) == 6, "the firmware's feature record");

// The boot setup words of classification 1 and the bits of ZOR_SETUP_BIT.
constexpr uint32_t kZorClass1FirstSetupWord = 48;
constexpr uint32_t kZorClass1SecondSetupWord = 49;
struct ZorSetupBitRow {
    uint32_t Word;
    uint16_t Bit;
    bool ClearedWhenOn;
};
constexpr ZorSetupBitRow kZorSetupBits[ZOR_SETUP_BIT_COUNT] = {
    {kZorClass1FirstSetupWord, 1u << 9, false},   {kZorClass1SecondSetupWord, 1u << 4, true},
    {kZorClass1SecondSetupWord, 1u << 3, true},   {kZorClass1SecondSetupWord, 1u << 2, true},
    {kZorClass1SecondSetupWord, 1u << 0, true},   {kZorClass1SecondSetupWord, 1u << 1, true},
    {kZorClass1SecondSetupWord, 1u << 11, false},
};

// The row of the MAC type's facts among `rows` and the word it names; 0003 when none is the
// type's.
template <size_t N>
ZOR_STATUS _ZorPlacedWord(KOR_ADAPTER_HANDLE adapter, const ZorBitPlace (&rows)[N], const ZorBitPlace** place,
                          uint32_t* word) {
    const KOR_MAC_TYPE macType = KorGetMacType(adapter);
    for (const ZorBitPlace& row : rows) {
        if (!KorMacTypeHasTrait(macType, row.Trait)) {
            continue;
        }
        *place = &row;
        if (!row.BehindWord6) {
            *word = row.Word;
            return ZOR_SUCCESS;
        }
        uint16_t pointer = 0;
        const ZOR_STATUS status = _ZorReadPointerWord(adapter, ZOR_POINTER_LAYOUT_WORD, &pointer);
        *word = (uint32_t)pointer + row.Word;
        return status;
    }
    return _ZorError(ZOR_UNSUPPORTED_FEATURE);
}

// Sets the `set` bits and clears the `clear` bits of one word.
ZOR_STATUS _ZorChangeBits(KOR_ADAPTER_HANDLE adapter, uint32_t word, uint16_t set, uint16_t clear) {
    uint16_t value = 0;
    const ZOR_STATUS status = _ZorReadConfigWord(adapter, word, &value);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    return _ZorWriteConfigWord(adapter, word, (uint16_t)((value & ~clear) | set));
}

// The classifications whose rules below place the bit.
bool _ZorHasFlashFirmwareBit(ZOR_ADAPTER_FAMILY family) {
    constexpr ZOR_ADAPTER_FAMILY kPlaced[] = {1, 2, 4, 6, 7, 8, 9, 13, ZOR_FAMILY_10G, 15, ZOR_FAMILY_40G};
    for (ZOR_ADAPTER_FAMILY placed : kPlaced) {
        if (placed == family) {
            return true;
        }
    }
    return false;
}

// Where the classification keeps the flash-firmware enable bit. 0003 where no rule places it.
ZOR_STATUS _ZorFlashFirmwareBit(KOR_ADAPTER_HANDLE adapter, uint32_t* word, uint16_t* bit) {
    const ZOR_ADAPTER_FAMILY family = _ZorGetAdapterFamily(adapter);
    if (!_ZorHasFlashFirmwareBit(family)) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    uint8_t port = 0;
    if (_ZorGetLanPortId(adapter, &port) != ZOR_SUCCESS) {
        return _ZorError(ZOR_ERROR);
    }
    KOR_VENDOR_INFORMATION information = {};
    switch (family) {
    case 1:
        *word = 10;
        *bit = 1u << 11;
        return ZOR_SUCCESS;
    case 2:
    case 4:
        *word = 15;
        *bit = 1u << 8;
        return ZOR_SUCCESS;
    case 6:
    case 7:
    case 8:
        *word = port == 1 ? 20 : 36;
        *bit = 1u << 11;
        return ZOR_SUCCESS;
    case 9: {
        uint16_t gate = 0;
        if (KorGetVendorInformation(adapter, &information) != KOR_SUCCESS) {
            return _ZorError(ZOR_ERROR);
        }
        const ZOR_STATUS status = _ZorReadConfigWord(adapter, 15, &gate);
        if (status != ZOR_SUCCESS) {
            return status;
        }
        if (!KorIsDeviceIdListed(kZorClass9FlashFirmwareDevices, 2, information.DeviceId) ||
            (gate & kZorClass9Word15Gate) == 0) {
            return _ZorError(ZOR_UNSUPPORTED_FEATURE);
        }
        *word = 33;
        *bit = 1u << 7;
        return ZOR_SUCCESS;
    }
    case 13:
        if (KorGetVendorInformation(adapter, &information) != KOR_SUCCESS) {
            return _ZorError(ZOR_ERROR);
        }
        *word = port == 1 ? 20 : 36;
        *bit = information.Revision != 0 || information.DeviceId == kZorClass13Bit7Device ? 1u << 7 : 1u << 11;
        return ZOR_SUCCESS;
    case ZOR_FAMILY_10G: {
        if (port > 1) {
            return _ZorError(ZOR_UNSUPPORTED_FEATURE);
        }
        uint16_t pointer = 0;
        const ZOR_STATUS status = _ZorReadPointerWord(adapter, port == 1 ? 8 : 7, &pointer);
        const bool inPortConfig =
            KorMacTypeHasTrait(KorGetMacType(adapter), KOR_MAC_TRAIT_FLASH_FIRMWARE_BIT_IN_PORT_CONFIG);
        *word = (uint32_t)pointer + (inPortConfig ? 2 : 1);
        *bit = inPortConfig ? 1u << 3 : 1u << 8;
        return status;
    }
    case 15:
        if (port > 3) {
            return _ZorError(ZOR_UNSUPPORTED_FEATURE);
        }
        *word = port == 0 ? 36 : 100 + 64 * (uint32_t)port;
        *bit = 1u << 7;
        return ZOR_SUCCESS;
    case ZOR_FAMILY_40G: {
        BCF_HANDLE bcf = {};
        if (BcfInitializeHandle(adapter, &bcf) == BCF_SUCCESS) {
            const bool allowed = BcfIsBootControlAllowed(&bcf);
            BcfReleaseHandle(&bcf);
            if (!allowed) {
                return _ZorError(ZOR_UNSUPPORTED_FEATURE);
            }
        }
        uint8_t function = 0;
        uint16_t base = 0;
        if (_ZorGetPciFunctionNumber(adapter, &function) != ZOR_SUCCESS) {
            return _ZorError(ZOR_ERROR);
        }
        const ZOR_STATUS status = _ZorReadConfigWord(adapter, 8, &base);
        *word = (uint32_t)base + 2 * (uint32_t)function + 4;
        *bit = 1u << 3;
        return status;
    }
    default: return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
}

// Classification 5 keeps no bit: the option ROM is enabled while the area starts with its
// signature, and is disabled by clearing the signature's two bytes.
constexpr ZOR_ADAPTER_FAMILY kZorSignatureFamily = 5;

ZOR_STATUS _ZorReadOromSignature(KOR_ADAPTER_HANDLE adapter, bool* enabled) {
    uint16_t word = 0;
    if (KorReadFlash16(adapter, 0, &word) != KOR_SUCCESS) {
        return _ZorError(ZOR_FLASH_OPERATION_FAILED);
    }
    *enabled = word == ZOR_OROM_SIGNATURE;
    return ZOR_SUCCESS;
}

// Reads the whole option-ROM area, sets or clears its signature and writes it back over the
// erased flash (the writer of these adapters lays an image at flash offset 0, so an area that
// starts elsewhere is refused, 0xC86E3003). Nothing is erased unless the whole area was read,
// and an area that holds no option ROM (no PCI data structure behind its header) is not given a
// signature (0xC86E5000).
ZOR_STATUS _ZorWriteOromSignature(KOR_ADAPTER_HANDLE adapter, bool enable) {
    uint32_t size = 0;
    uint32_t start = 1;
    ZOR_STATUS status = ZorGetMaximumOpRomSize(adapter, &size);
    if (status == ZOR_SUCCESS && (ZorGetOpRomStart(adapter, &start) != ZOR_SUCCESS || start != 0 ||
                                  size < ZOR_OROM_HEADER_READ || size % 4 != 0)) {
        status = _ZorError(ZOR_OROM_AREA_UNSUPPORTED);
    }
    if (status != ZOR_SUCCESS) {
        return status;
    }
    uint8_t* area = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (area == nullptr) {
        return _ZorError(ZOR_RESOURCE_ALLOCATION_FAILURE);
    }
    for (uint32_t at = 0; at < size && status == ZOR_SUCCESS; at += 4) {
        uint32_t value = 0;
        if (KorReadFlash32(adapter, at, &value) != KOR_SUCCESS) {
            status = _ZorError(ZOR_FLASH_OPERATION_FAILED);
        }
        memcpy(area + at, &value, sizeof value);
    }
    if (status == ZOR_SUCCESS) {
        const uint16_t signature = enable ? ZOR_OROM_SIGNATURE : 0;
        memcpy(area, &signature, sizeof signature);
        if (enable && _ZorGetPcirHeader(area, size) == nullptr) {
            status = _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
    }
    if (status == ZOR_SUCCESS) {
        status = ZorWriteFlashImage(adapter, area, size, nullptr);
    }
    KOR_FREE(area);
    return status;
}

bool _ZorKeepsFlashFirmwareFeature(KOR_ADAPTER_HANDLE adapter) {
    const ZOR_ADAPTER_FAMILY family = _ZorGetAdapterFamily(adapter);
    return family == ZOR_FAMILY_100G || family == ZOR_FAMILY_10G_ADMIN;
}

ZOR_STATUS _ZorFlashFirmwareFeatureId(KOR_ADAPTER_HANDLE adapter, uint32_t* id) {
    uint8_t port = 0;
    if (_ZorGetLanPortId(adapter, &port) != ZOR_SUCCESS) {
        return _ZorError(ZOR_ERROR);
    }
    *id = (uint32_t)port * kZorFeaturePortStride + kZorFlashFirmwareFeature;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorReadFlashFirmwareFeature(KOR_ADAPTER_HANDLE adapter, bool* enabled) {
    uint32_t id = 0;
    const ZOR_STATUS status = _ZorFlashFirmwareFeatureId(adapter, &id);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    ZorFeatureRecord record = {};
    uint32_t count = 0;
    if (KorReadNvmFeatureConfig(adapter, id, &record, sizeof record, &count) != KOR_SUCCESS || count == 0 ||
        (record.Value != kZorFeatureEnabled && record.Value != kZorFeatureDisabled)) {
        return _ZorError(ZOR_EEPROM_READ_FAILED);
    }
    *enabled = record.Value == kZorFeatureEnabled;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorWriteFlashFirmwareFeature(KOR_ADAPTER_HANDLE adapter, bool enable) {
    uint32_t id = 0;
    const ZOR_STATUS status = _ZorFlashFirmwareFeatureId(adapter, &id);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    const ZorFeatureRecord record = {(uint16_t)id, 0, enable ? kZorFeatureEnabled : kZorFeatureDisabled};
    return KorWriteNvmFeatureConfig(adapter, &record, sizeof record, 1) == KOR_SUCCESS
               ? ZOR_SUCCESS
               : _ZorError(ZOR_EEPROM_WRITE_FAILED);
}

}  // namespace

ZOR_STATUS _ZorGetWakeBit(KOR_ADAPTER_HANDLE adapter, bool* on) {
    if (on == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const ZorBitPlace* place = nullptr;
    uint32_t word = 0;
    uint16_t value = 0;
    ZOR_STATUS status = _ZorPlacedWord(adapter, kZorWakeBits, &place, &word);
    if (status == ZOR_SUCCESS) {
        status = _ZorReadConfigWord(adapter, word, &value);
    }
    if (status == ZOR_SUCCESS) {
        *on = (value & place->First) != 0;
    }
    return status;
}

ZOR_STATUS _ZorSetWakeBit(KOR_ADAPTER_HANDLE adapter, bool on) {
    const ZorBitPlace* place = nullptr;
    uint32_t word = 0;
    const ZOR_STATUS status = _ZorPlacedWord(adapter, kZorWakeBits, &place, &word);
    return status == ZOR_SUCCESS ? _ZorChangeBits(adapter, word, on ? place->First : 0, on ? 0 : place->First) : status;
}

ZOR_STATUS _ZorSetBitPair(KOR_ADAPTER_HANDLE adapter, bool on) {
    const ZorBitPlace* place = nullptr;
    uint32_t word = 0;
    const ZOR_STATUS status = _ZorPlacedWord(adapter, kZorBitPairs, &place, &word);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    return on ? _ZorChangeBits(adapter, word, place->First, place->Second)
              : _ZorChangeBits(adapter, word, place->Second, place->First);
}

ZOR_STATUS _ZorIsFlashFirmwareEnabled(KOR_ADAPTER_HANDLE adapter, bool* enabled) {
    if (enabled == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (_ZorKeepsFlashFirmwareFeature(adapter)) {
        return _ZorReadFlashFirmwareFeature(adapter, enabled);
    }
    if (_ZorGetAdapterFamily(adapter) == kZorSignatureFamily) {
        return _ZorReadOromSignature(adapter, enabled);
    }
    uint32_t word = 0;
    uint16_t bit = 0;
    uint16_t value = 0;
    ZOR_STATUS status = _ZorFlashFirmwareBit(adapter, &word, &bit);
    if (status == ZOR_SUCCESS) {
        status = _ZorReadConfigWord(adapter, word, &value);
    }
    if (status == ZOR_SUCCESS) {
        *enabled = (value & bit) == 0;
    }
    return status;
}

ZOR_STATUS _ZorSetFlashFirmwareEnabled(KOR_ADAPTER_HANDLE adapter, bool enable) {
    if (_ZorKeepsFlashFirmwareFeature(adapter)) {
        return _ZorWriteFlashFirmwareFeature(adapter, enable);
    }
    if (_ZorGetAdapterFamily(adapter) == kZorSignatureFamily) {
        return _ZorWriteOromSignature(adapter, enable);
    }
    uint32_t word = 0;
    uint16_t bit = 0;
    const ZOR_STATUS status = _ZorFlashFirmwareBit(adapter, &word, &bit);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    return _ZorChangeBits(adapter, word, enable ? 0 : bit, enable ? bit : 0);
}

ZOR_STATUS _ZorCheckFlashFirmwareAccess(KOR_ADAPTER_HANDLE adapter) {
    uint8_t supported = 0;
    ZOR_STATUS status = ZorGetFlashSupportInformation(adapter, &supported);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if (supported == 0) {
        return _ZorError(ZOR_OROM_AREA_UNSUPPORTED);
    }
    bool enabled = false;
    status = _ZorIsFlashFirmwareEnabled(adapter, &enabled);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if (!enabled) {
        return _ZorError(ZOR_FLASH_ACCESS_DISABLED);
    }
    uint16_t id = 0;
    return KorGetFlashId(adapter, &id) == KOR_SUCCESS ? ZOR_SUCCESS : _ZorError(ZOR_OROM_AREA_UNSUPPORTED);
}

ZOR_STATUS _ZorSetSetupBit(KOR_ADAPTER_HANDLE adapter, ZOR_SETUP_BIT bit, bool on) {
    if (bit >= ZOR_SETUP_BIT_COUNT) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (_ZorGetAdapterFamily(adapter) != 1) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    const ZorSetupBitRow& row = kZorSetupBits[bit];
    const bool set = on != row.ClearedWhenOn;
    return _ZorChangeBits(adapter, row.Word, set ? row.Bit : 0, set ? 0 : row.Bit);
}

ZOR_STATUS _ZorSetSetupDefaults(KOR_ADAPTER_HANDLE adapter) {
    if (_ZorGetAdapterFamily(adapter) != 1) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    const ZOR_STATUS status = _ZorWriteConfigWord(adapter, kZorClass1FirstSetupWord, ZOR_CLASS1_FIRST_SETUP_DEFAULT);
    return status == ZOR_SUCCESS
               ? _ZorWriteConfigWord(adapter, kZorClass1SecondSetupWord, ZOR_CLASS1_SECOND_SETUP_DEFAULT)
               : status;
}

ZOR_STATUS _ZorReadBootConfigValue(KOR_ADAPTER_HANDLE adapter, uint32_t word, uint16_t* value) {
    if (value == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    BCF_HANDLE bcf = {};
    if (BcfInitializeHandle(adapter, &bcf) != BCF_SUCCESS) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const BCF_STATUS status = BcfReadWord(&bcf, word, value);
    BcfReleaseHandle(&bcf);
    return status == BCF_SUCCESS ? ZOR_SUCCESS : _ZorError(ZOR_EEPROM_READ_FAILED);
}

ZOR_STATUS _ZorWriteBootConfigValue(KOR_ADAPTER_HANDLE adapter, uint32_t word, uint16_t value) {
    BCF_HANDLE bcf = {};
    if (BcfInitializeHandle(adapter, &bcf) != BCF_SUCCESS) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const BCF_STATUS status = BcfWriteWord(&bcf, word, value);
    BcfReleaseHandle(&bcf);
    return status == BCF_SUCCESS ? _ZorChecksumAfterWrite(adapter) : _ZorError(ZOR_EEPROM_WRITE_FAILED);
}
