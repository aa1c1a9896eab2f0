// The option-ROM area of an adapter's flash: support, start, maximum size, the writer and the
// CIVD record read in place.
#include "zor_flash_area.h"

#include <cstring>

#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "zor_platform.h"
#include "zor_words.h"

namespace {

constexpr uint32_t kZor64K = 0x10000;
constexpr uint32_t kZor128K = 0x20000;
constexpr uint32_t kZorOromCap = 0x80000;
constexpr uint16_t kZorOromDisabledWord = 0x8002;  // word 0x10 when the option ROM is disabled
constexpr uint32_t kZorBuildVariantBit = 0x1000;   // word 0 of the types with a build variant
constexpr uint32_t kZorFixedOromStart = 0x2000;    // the types whose area starts at a fixed place

// The devices whose option ROM is the access layer's flash module, its size in word 0x41.
bool _ZorHasOromFlashModule(KOR_MAC_TYPE mac) { return KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_OROM_FLASH_MODULE); }
// The generations that erase and write the option-ROM region of the flash themselves, and
// whose area is capped at 512 KB.
bool _ZorIsRegionWriterMac(KOR_MAC_TYPE mac) { return KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_OROM_REGION_WRITER); }
// The generations whose NVM keeps its own flash-size field.
bool _ZorHasNvmFlashSize(KOR_MAC_TYPE mac) { return KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_NVM_KEEPS_FLASH_SIZE); }
// Flash with two banks per module.
bool _ZorIsDualBankMac(KOR_MAC_TYPE mac) { return KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_DUAL_BANK_FLASH); }

ZOR_STATUS _ZorReadDeviceWord(KOR_ADAPTER_HANDLE adapter, uint32_t index, uint16_t* value) {
    return _ZorReadWord(adapter, index, value, nullptr, 0);
}

// A start word: bit 15 set counts 4 KB units in the low 15 bits, else the value itself.
uint32_t _ZorDecodeStartWord(uint16_t word) { return (word & 0x8000) != 0 ? ((uint32_t)(word & 0x7FFF) << 12) : word; }

// A device without an option ROM: its MAC type's facts say so (KOR_MAC_TRAIT_NO_OPTION_ROM),
// or the facts of the MAC type's family list its PCI device id.
bool _ZorIsOromLessDevice(const KOR_VENDOR_INFORMATION& info, KOR_MAC_TYPE mac) {
    const KOR_FAMILY_FACTS* family = KorGetFamilyFacts(KorMacTypeModule(mac));
    if (family != nullptr &&
        KorIsDeviceIdListed(family->NoOptionRomDeviceIds, family->NoOptionRomDeviceIdCount, info.DeviceId)) {
        return true;
    }
    return KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_NO_OPTION_ROM);
}

// The NVM configuration word that holds the LAN-on-motherboard bit on the device: word 0x10 for
// the MAC types whose facts say so and every adapter of the 10-gigabit classification; word 3
// for the others.
uint32_t _ZorDeviceLomWord(KOR_MAC_TYPE mac, bool tenGigClass) {
    const bool newWord = KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_LOM_BIT_IN_WORD_0x10) || tenGigClass;
    return newWord ? ZOR_NVM_CONFIG_WORD : ZOR_NVM_CONFIG_WORD_OLD;
}

// The module writer's failure as the library reports it.
ZOR_STATUS _ZorModuleWriteStatus(KOR_STATUS status) {
    if (status == KOR_SUCCESS) {
        return ZOR_SUCCESS;
    }
    return _ZorError(status == ZOR_KOR_IMAGE_AUTHENTICATION_FAILED ? ZOR_FLASH_AUTHENTICATION_FAILED
                                                                   : ZOR_FLASH_OPERATION_FAILED);
}

void _ZorReport(ZOR_PROGRESS_CALLBACK progress, uint32_t percent) {
    if (progress != nullptr) {
        progress(percent);
    }
}

// The access layer's writers take a byte percentage; the library's callback a word.
ZOR_PROGRESS_CALLBACK g_zorWriteProgress = nullptr;
void _ZorForwardProgress(uint8_t percent) { _ZorReport(g_zorWriteProgress, percent); }

// The flash-size adjustment of the gigabit and 10-gigabit parts whose NVM keeps its own idea
// of the flash size (N) and a flag (F) beside the part size P the access layer found.
ZOR_STATUS _ZorAdjustFlashSize(KOR_ADAPTER_HANDLE adapter, KOR_MAC_TYPE mac, uint32_t* size) {
    if (!_ZorHasNvmFlashSize(mac)) {
        return ZOR_SUCCESS;
    }
    KOR_FLASH_INFO info = {};
    if (KorGetFlashInfo(adapter, &info) != KOR_SUCCESS || info.PartSize == 0) {
        return ZOR_SUCCESS;  // the part was not identified: the size stays as reported
    }
    const uint32_t part = info.PartSize;
    uint16_t word = 0;
    uint16_t pointer = 0;
    uint32_t nvmSize = 0;
    bool flag = false;
    // The field behind word 6 also compares the part and the NVM's size its own way.
    const bool behindWord6 = KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_FLASH_SIZE_BEHIND_WORD_6);
    if (behindWord6) {
        // The flag is always the word that word 6 points at (+ 7); some generations keep
        // their size bits in word 0 instead.
        uint16_t sizeWord = 0;
        if (_ZorReadDeviceWord(adapter, 6, &pointer) != ZOR_SUCCESS ||
            _ZorReadDeviceWord(adapter, (uint32_t)pointer + 7, &word) != ZOR_SUCCESS) {
            return _ZorError(ZOR_FLASH_OPERATION_FAILED);
        }
        sizeWord = word;
        if (KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_FLASH_SIZE_BITS_IN_WORD_0) &&
            _ZorReadDeviceWord(adapter, 0, &sizeWord) != ZOR_SUCCESS) {
            return _ZorError(ZOR_FLASH_OPERATION_FAILED);
        }
        nvmSize = kZor64K << ((sizeWord >> 8) & 0x7);
        flag = (word & 0x2000) != 0;
    } else if (KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_FLASH_SIZE_IN_WORD_0x28)) {
        if (_ZorReadDeviceWord(adapter, 0x28, &word) != ZOR_SUCCESS) {
            return _ZorError(ZOR_FLASH_OPERATION_FAILED);
        }
        nvmSize = kZor64K << ((word >> 1) & 0x7);
        flag = (word & 0x1) != 0;
    } else {
        if (_ZorReadDeviceWord(adapter, 0x0F, &word) != ZOR_SUCCESS) {
            return _ZorError(ZOR_FLASH_OPERATION_FAILED);
        }
        nvmSize = kZor64K << ((word >> 8) & 0x7);
        flag = (word & 0x20) != 0;
    }
    uint32_t s = *size;
    const bool partAbove = behindWord6 ? part >= s : part > s;
    if (partAbove) {
        if (flag) {
            s = nvmSize;
        } else if ((uint64_t)s + kZor128K < nvmSize) {
            const uint32_t limit = nvmSize - kZor128K;
            s = part < limit ? part : limit;
        }
    } else if ((uint64_t)s + kZor128K > nvmSize && !flag) {
        if (behindWord6) {
            s = nvmSize < kZor128K ? 0 : nvmSize - kZor128K;
        } else {
            s = nvmSize > kZor128K ? nvmSize - kZor128K : nvmSize;
        }
    }
    *size = s;
    return ZOR_SUCCESS;
}

}  // namespace

uint8_t _ZorIsLomBitClear(KOR_ADAPTER_HANDLE adapter) {
    const KOR_MAC_TYPE mac = KorGetMacType(adapter);
    // A blank word (0xFFFF) counts as clear on every adapter of the 10-gigabit classification,
    // the module generations that read word 0x10 by MAC type included.
    const bool tenGigClass = _ZorGetAdapterFamily(adapter) == ZOR_FAMILY_10G;
    const uint32_t index = _ZorDeviceLomWord(mac, tenGigClass);
    uint16_t word = 0;
    if (_ZorReadDeviceWord(adapter, index, &word) != ZOR_SUCCESS) {
        return 0;
    }
    if (tenGigClass && word == 0xFFFF) {
        return 1;
    }
    return (word & ZOR_LOM_BIT) == 0 ? 1 : 0;
}

ZOR_STATUS ZorIsLomBitSetInImage(KOR_ADAPTER_HANDLE adapter, const uint16_t* image, uint8_t* isLom) {
    if (image == nullptr || isLom == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    *isLom = 0;
    const KOR_MAC_TYPE mac = KorGetMacType(adapter);
    const bool tenGigClass = _ZorGetAdapterFamily(adapter) == ZOR_FAMILY_10G;
    // The image's word: 0x10 for the MAC types whose facts say so and the 10-gigabit
    // classification, word 3 for every other adapter (the admin-command generation included,
    // unlike the device-side test).
    const bool newWord = KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_IMAGE_LOM_BIT_IN_WORD_0x10) || tenGigClass;
    const uint16_t word = image[newWord ? ZOR_NVM_CONFIG_WORD : ZOR_NVM_CONFIG_WORD_OLD];
    if (tenGigClass && word == 0xFFFF) {
        return ZOR_SUCCESS;
    }
    *isLom = (word & ZOR_LOM_BIT) != 0 ? 1 : 0;
    return ZOR_SUCCESS;
}

ZOR_STATUS ZorGetFlashSupportInformation(KOR_ADAPTER_HANDLE adapter, uint8_t* supported) {
    if (adapter == nullptr || supported == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    KOR_VENDOR_INFORMATION info = {};
    const KOR_STATUS status = KorGetVendorInformation(adapter, &info);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *supported = 1;
    const KOR_MAC_TYPE mac = KorGetMacType(adapter);
    if (_ZorIsOromLessDevice(info, mac) || _ZorIsLomBitClear(adapter) == 0) {
        *supported = 0;
        return _ZorError(ZOR_OROM_AREA_UNSUPPORTED);
    }
    if (KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_OROM_POINTER_MAY_BE_UNSET)) {
        uint16_t pointer = 0;  // a failed read leaves 0 and passes
        _ZorReadDeviceWord(adapter, ZOR_NVM_OROM_POINTER_WORD, &pointer);
        if (pointer == 0xFFFF) {
            *supported = 0;
            return _ZorError(ZOR_OROM_AREA_UNSUPPORTED);
        }
    }
    uint32_t flashSize = 0;
    if (KorGetFlashSize(adapter, &flashSize) != KOR_SUCCESS || flashSize == 0) {
        *supported = 0;
        return _ZorError(ZOR_FLASH_UNSUPPORTED);
    }
    return ZOR_SUCCESS;
}

uint8_t _ZorGetOromBuildVariant(KOR_ADAPTER_HANDLE adapter) {
    if (!KorMacTypeHasTrait(KorGetMacType(adapter), KOR_MAC_TRAIT_OROM_BUILD_VARIANT)) {
        return 0;
    }
    uint16_t word = 0;
    if (_ZorReadDeviceWord(adapter, 0, &word) != ZOR_SUCCESS) {
        return 0;
    }
    return (word & kZorBuildVariantBit) != 0 ? 1 : 0;
}

ZOR_STATUS ZorGetOpRomStart(KOR_ADAPTER_HANDLE adapter, uint32_t* start) {
    if (start == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    *start = 0;
    uint8_t supported = 0;
    if (ZorGetFlashSupportInformation(adapter, &supported) != ZOR_SUCCESS || supported == 0) {
        return _ZorError(ZOR_OROM_AREA_UNSUPPORTED);
    }
    const KOR_MAC_TYPE mac = KorGetMacType(adapter);
    uint16_t word = 0;
    if (KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_OROM_FIXED_START)) {
        *start = kZorFixedOromStart;
        return ZOR_SUCCESS;
    }
    uint32_t index = 0;
    if (KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_OROM_POINTER_WORD_0x4A)) {
        index = ZOR_NVM_OROM_POINTER_WORD_72;
    } else if (KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_OROM_POINTER_WORD_5)) {
        index = ZOR_NVM_OROM_POINTER_WORD;
    } else if (_ZorIsDualBankMac(mac)) {
        index = ZOR_NVM_DUAL_BANK_OROM_POINTER_WORD;
    } else {
        return ZOR_SUCCESS;
    }
    if (_ZorReadDeviceWord(adapter, index, &word) != ZOR_SUCCESS) {
        return _ZorError(ZOR_EEPROM_READ_FAILED);
    }
    if (index == ZOR_NVM_OROM_POINTER_WORD_72 && (word == 0x0000 || word == 0xFFFF)) {
        // An empty pointer in word 0x4A means the flash has no option-ROM area (read as a start
        // word, 0xFFFF would point 128 MB into a flash of a few).
        return _ZorError(ZOR_OROM_AREA_UNSUPPORTED);
    }
    uint32_t offset = _ZorDecodeStartWord(word);
    if (_ZorIsDualBankMac(mac)) {
        uint16_t control = 0;
        if (_ZorReadDeviceWord(adapter, ZOR_NVM_DUAL_BANK_CONTROL_WORD, &control) != ZOR_SUCCESS) {
            return _ZorError(ZOR_EEPROM_READ_FAILED);
        }
        if ((control & ZOR_DUAL_BANK_OROM_BIT) != 0) {
            uint32_t bank = 0;
            if (KorGetFlashModuleSize(adapter, KOR_FLASH_MODULE_OPTION_ROM, &bank) != KOR_SUCCESS) {
                return _ZorError(ZOR_EEPROM_READ_FAILED);
            }
            offset += bank;
        }
    }
    *start = offset;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorReadOpRomByte(KOR_ADAPTER_HANDLE adapter, uint32_t offset, uint8_t* value) {
    uint32_t start = 0;
    const ZOR_STATUS status = ZorGetOpRomStart(adapter, &start);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    return KorReadFlash8(adapter, start + offset, value);
}

ZOR_STATUS ZorGetMaximumOpRomSize(KOR_ADAPTER_HANDLE adapter, uint32_t* size) {
    if (size == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t start = 0;
    ZOR_STATUS status = ZorGetOpRomStart(adapter, &start);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    uint32_t flashSize = 0;
    if (KorGetFlashSize(adapter, &flashSize) != KOR_SUCCESS || flashSize == 0) {
        return _ZorError(ZOR_FLASH_OPERATION_FAILED);
    }
    const KOR_MAC_TYPE mac = KorGetMacType(adapter);
    status = _ZorAdjustFlashSize(adapter, mac, &flashSize);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    uint32_t result = 0;
    if (KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_OROM_SIZE_OF_FLASH_MODULE) || _ZorIsDualBankMac(mac)) {
        if (KorGetFlashModuleSize(adapter, KOR_FLASH_MODULE_OPTION_ROM, &result) != KOR_SUCCESS) {
            return _ZorError(ZOR_FLASH_OPERATION_FAILED);
        }
    } else {
        // An area that starts at or past the end of the flash holds nothing.
        result = start < flashSize ? flashSize - start : 0;
    }
    if (_ZorIsRegionWriterMac(mac) && result > kZorOromCap) {
        result = kZorOromCap;
    }
    if (_ZorHasOromFlashModule(mac)) {
        uint16_t word = 0;
        if (_ZorReadDeviceWord(adapter, 0x41, &word) != ZOR_SUCCESS) {
            return _ZorError(ZOR_FLASH_OPERATION_FAILED);
        }
        result = (uint32_t)word << 12;
    }
    if (KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_OROM_OFF_IN_CONFIG_WORD)) {
        uint16_t word = 0;
        if (_ZorReadDeviceWord(adapter, ZOR_NVM_CONFIG_WORD, &word) == ZOR_SUCCESS && word == kZorOromDisabledWord) {
            result = 0;
        }
    }
    *size = result;
    return ZOR_SUCCESS;
}

ZOR_STATUS ZorWriteFlashImageEx(KOR_ADAPTER_HANDLE adapter, const uint8_t* image, uint32_t imageSize, uint32_t flags,
                                ZOR_PROGRESS_CALLBACK progress) {
    if (adapter == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const KOR_MAC_TYPE mac = KorGetMacType(adapter);
    g_zorWriteProgress = progress;
    KOR_PROGRESS_CALLBACK forward = progress != nullptr ? _ZorForwardProgress : nullptr;
    if (_ZorIsRegionWriterMac(mac)) {
        uint32_t start = 0;
        uint32_t maximum = 0;
        ZOR_STATUS status = ZorGetOpRomStart(adapter, &start);
        if (status == ZOR_SUCCESS) {
            status = ZorGetMaximumOpRomSize(adapter, &maximum);
        }
        if (status != ZOR_SUCCESS) {
            return status;
        }
        if (KorEraseFlashRegion(adapter, start, maximum) != KOR_SUCCESS ||
            KorWriteFlashRegion(adapter, image, imageSize, start, forward) != KOR_SUCCESS) {
            return _ZorError(ZOR_FLASH_OPERATION_FAILED);
        }
        return ZOR_SUCCESS;
    }
    if (_ZorHasOromFlashModule(mac)) {
        const ZOR_STATUS status =
            _ZorModuleWriteStatus(KorUpdateFlashModule(adapter, KOR_FLASH_MODULE_OPTION_ROM, image, imageSize));
        if (status == ZOR_SUCCESS) {
            _ZorReport(progress, 100);
        }
        return status;
    }
    if (KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_OROM_MODULE_UPDATE)) {
        _ZorReport(progress, 0);
        const ZOR_STATUS status =
            _ZorModuleWriteStatus(KorUpdateFlashModule(adapter, KOR_FLASH_MODULE_OPTION_ROM, image, imageSize));
        if (status == ZOR_SUCCESS) {
            _ZorReport(progress, 50);
            _ZorReport(progress, 100);
            KorRunOemPostUpdateFlow(adapter);  // its answer does not change the write's
        }
        return status;
    }
    if (_ZorIsDualBankMac(mac)) {
        _ZorReport(progress, 0);
        const ZOR_STATUS status = _ZorModuleWriteStatus(
            KorUpdateFlashModuleEx(adapter, KOR_FLASH_MODULE_OPTION_ROM, image, imageSize, flags));
        if (status == ZOR_SUCCESS) {
            _ZorReport(progress, 100);
        }
        return status;
    }
    if (KorEraseFlashImage(adapter) != KOR_SUCCESS ||
        KorWriteFlashImage(adapter, image, imageSize, forward) != KOR_SUCCESS) {
        return _ZorError(ZOR_FLASH_OPERATION_FAILED);
    }
    return ZOR_SUCCESS;
}

ZOR_STATUS ZorWriteFlashImage(KOR_ADAPTER_HANDLE adapter, const uint8_t* image, uint32_t imageSize,
                              ZOR_PROGRESS_CALLBACK progress) {
    return ZorWriteFlashImageEx(adapter, image, imageSize, ZOR_GENERIC_OROM_UPDATE_FLAGS, progress);
}

ZOR_STATUS _ZorFindCivdInFlash(KOR_ADAPTER_HANDLE adapter, uint32_t start, uint32_t size, uint32_t* offset) {
    if (offset == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t signature = 0;
    memcpy(&signature, "$CIV", 4);
    for (uint64_t at = 0; at + ZOR_CIVD_SIZE <= size; at += ZOR_CIVD_ALIGNMENT) {
        uint32_t word = 0;
        if (start + at > 0xFFFFFFFFull || KorReadFlash32(adapter, (uint32_t)(start + at), &word) != KOR_SUCCESS) {
            return _ZorError(ZOR_FLASH_OPERATION_FAILED);
        }
        if (word == signature) {
            *offset = (uint32_t)(start + at);
            return ZOR_SUCCESS;
        }
    }
    return _ZorError(ZOR_INVALID_FLASH_IMAGE);
}

ZOR_STATUS _ZorReadCivdFromFlash(KOR_ADAPTER_HANDLE adapter, uint8_t civd[ZOR_CIVD_SIZE]) {
    if (civd == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t size = 0;
    uint32_t start = 0;
    if (ZorGetMaximumOpRomSize(adapter, &size) != ZOR_SUCCESS || ZorGetOpRomStart(adapter, &start) != ZOR_SUCCESS) {
        return _ZorError(ZOR_FLASH_OPERATION_FAILED);
    }
    uint32_t at = 0;
    ZOR_STATUS status = _ZorFindCivdInFlash(adapter, start, size, &at);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    uint8_t record[ZOR_CIVD_SIZE];
    for (uint32_t i = 0; i < ZOR_CIVD_SIZE; ++i) {
        if (KorReadFlash8(adapter, at + i, &record[i]) != KOR_SUCCESS) {
            return _ZorError(ZOR_FLASH_OPERATION_FAILED);
        }
    }
    status = _ZorValidateCivd(record);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    memcpy(civd, record, ZOR_CIVD_SIZE);
    return ZOR_SUCCESS;
}
