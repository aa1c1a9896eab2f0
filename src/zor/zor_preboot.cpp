// Preboot capability, setup and version words in the NVM.
#include "zor_preboot.h"

#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "kor_pci.h"
#include "zor_boot_config.h"
#include "zor_civd.h"
#include "zor_combos.h"
#include "zor_device_id.h"
#include "zor_flash_versions.h"
#include "zor_platform.h"
#include "zor_words.h"

namespace {

constexpr uint32_t kZorSetupWords[] = {0x30, 0x34, 0x38, 0x3A};
constexpr uint32_t kZorSetupWordBase40G = 0x30;
constexpr uint16_t kZorIscsiBlockPointerMin = 64;
constexpr uint16_t kZorIscsiBlockPointerMax = 0xFFFE;
constexpr uint16_t kZorIscsiOnePortBytes = 900;
constexpr uint16_t kZorIscsiTwoPortBytes = 1504;
constexpr uint16_t kZorIscsiAnyPortBytes = 2712;
constexpr uint32_t kZorIscsiSection0 = 296;
constexpr uint32_t kZorIscsiSection1 = 900;
constexpr uint16_t kZorIscsiSectionFlags = 0x3D03;
constexpr uint16_t kZorIscsiSectionKeptFlags = 0x00FC;
constexpr uint16_t kZorIscsiPort = 3260;
constexpr uint16_t kZorOnePortBits = 0x0C00;  // word 0x10
// The combo image version handed over when the option ROM carries none.
constexpr uint32_t kZorNoComboImageVersion = 0xFFFFFFFF;
// The iSCSI block pointer word of a MAC type; false when it has none.
bool _ZorIscsiPointerWord(KOR_MAC_TYPE mac, uint32_t* word) {
    if (KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_ISCSI_POINTER_GIGABIT_WORD)) {
        *word = ZOR_NVM_ISCSI_POINTER_GIGABIT;
        return true;
    }
    if (KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_ISCSI_POINTER_COMMON_WORD)) {
        *word = ZOR_NVM_ISCSI_POINTER;
        return true;
    }
    return false;
}

uint16_t _ZorApplyUefiRule(uint16_t capabilities) {
    if ((capabilities & (ZOR_CAPABILITY_UEFI32 | ZOR_CAPABILITY_UEFI_AARCH64)) != 0) {
        capabilities |= ZOR_CAPABILITY_UEFI_X64;
    }
    return capabilities;
}

ZOR_STATUS _ZorRead(KOR_ADAPTER_HANDLE adapter, uint32_t index, uint16_t* value) {
    return _ZorReadWord(adapter, index, value, nullptr, 0) == ZOR_SUCCESS ? ZOR_SUCCESS
                                                                          : _ZorError(ZOR_EEPROM_READ_FAILED);
}
ZOR_STATUS _ZorWrite(KOR_ADAPTER_HANDLE adapter, uint32_t index, uint16_t value) {
    return _ZorWriteWord(adapter, index, value, nullptr, 0) == ZOR_SUCCESS ? ZOR_SUCCESS
                                                                           : _ZorError(ZOR_EEPROM_WRITE_FAILED);
}

// The default iSCSI block of the generations that get one when they have none, written from
// word 0x400 on.
ZOR_STATUS _ZorWriteDefaultIscsiBlock(KOR_ADAPTER_HANDLE adapter) {
    uint16_t config = 0;
    ZOR_STATUS status = _ZorRead(adapter, 0x10, &config);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    const bool onePort = (config & kZorOnePortBits) != 0;
    const uint16_t bytes = onePort ? kZorIscsiOnePortBytes : kZorIscsiTwoPortBytes;
    uint16_t block[kZorIscsiTwoPortBytes / 2] = {};
    block[0] = ZOR_ISCSI_BLOCK_SIGNATURE;
    block[1] = bytes;
    block[2] = 1;  // byte 4
    const uint32_t sections[] = {kZorIscsiSection0, kZorIscsiSection1};
    for (uint32_t i = 0; i < (onePort ? 1u : 2u); ++i) {
        uint16_t& flags = block[sections[i] / 2];
        flags = (uint16_t)(kZorIscsiSectionFlags | (flags & kZorIscsiSectionKeptFlags));
        block[(sections[i] + 20) / 2] = kZorIscsiPort;
    }
    for (uint32_t i = 0; i < bytes / 2u; ++i) {
        status = _ZorWrite(adapter, ZOR_ISCSI_DEFAULT_BLOCK_WORD + i, block[i]);
        if (status != ZOR_SUCCESS) {
            return status;
        }
    }
    return _ZorWrite(adapter, ZOR_NVM_ISCSI_POINTER_GIGABIT, (uint16_t)ZOR_ISCSI_DEFAULT_BLOCK_WORD);
}

// One port's setup word for the new capabilities. `status` receives the per-port outcome;
// false ends the loop over the ports.
bool _ZorUpdateSetupWord(KOR_ADAPTER_HANDLE adapter, uint32_t index, uint16_t capabilities, ZOR_STATUS* status) {
    uint16_t word = 0;
    *status = _ZorRead(adapter, index, &word);
    if (*status != ZOR_SUCCESS) {
        return false;
    }
    uint16_t wanted = word;
    if (word == 0 || word == 0xFFFF) {
        wanted = ZOR_SETUP_WORD_BLANK_VALUE;
    } else {
        const uint16_t protocol = word & ZOR_BOOT_PROTOCOL_MASK;
        bool offered = true;
        if (protocol == ZOR_BOOT_PXE) {
            offered = (capabilities & ZOR_CAPABILITY_PXE) == ZOR_CAPABILITY_PXE;
        } else if (protocol == 2 || protocol == 3) {
            offered = (capabilities & ZOR_CAPABILITY_ISCSI) != 0;
        } else if (protocol == ZOR_BOOT_FCOE) {
            offered = (capabilities & ZOR_CAPABILITY_FCOE) != 0;
        }
        if (!offered) {
            wanted = (uint16_t)((word & ~ZOR_BOOT_PROTOCOL_MASK) | ZOR_BOOT_NONE);
        }
    }
    if (wanted != word) {
        *status = _ZorWrite(adapter, index, wanted);
        if (*status != ZOR_SUCCESS) {
            return false;
        }
    }
    if ((capabilities & ZOR_CAPABILITY_ISCSI) == 0) {
        return true;
    }
    uint16_t pointer = 0;
    uint16_t size = 0;
    *status = _ZorFindIscsiBootBlock(adapter, &pointer, &size);
    if (*status != ZOR_SUCCESS) {
        return false;
    }
    if (pointer == 0xFFFF) {
        if (KorMacTypeHasTrait(KorGetMacType(adapter), KOR_MAC_TRAIT_DEFAULT_ISCSI_BLOCK)) {
            *status = _ZorWriteDefaultIscsiBlock(adapter);
            return *status == ZOR_SUCCESS;
        }
        *status = _ZorError(ZOR_INVALID_ISCSI_BOOT_CONFIG);
    }
    return true;
}

}  // namespace

ZOR_STATUS ZorConvertCombiToCapabilities(uint16_t* capabilities, const uint32_t* combo) {
    if (capabilities == nullptr || combo == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint16_t mask = 0;
    for (uint32_t i = 0; i < ZOR_COMBO_LIST_SIZE && combo[i] != 0; ++i) {
        switch (combo[i]) {
        case ZOR_IMAGE_PXE: mask |= ZOR_CAPABILITY_PXE; break;
        case ZOR_IMAGE_ISCSI: mask |= ZOR_CAPABILITY_ISCSI; break;
        case ZOR_IMAGE_FCOE: mask |= ZOR_CAPABILITY_FCOE; break;
        case ZOR_IMAGE_UEFI32: mask |= ZOR_CAPABILITY_UEFI32; break;
        case ZOR_IMAGE_UEFI_X64: mask |= ZOR_CAPABILITY_UEFI_X64; break;
        case ZOR_IMAGE_UEFI_AARCH64: mask |= ZOR_CAPABILITY_UEFI_AARCH64; break;
        default: break;  // the UEFI FCoE bit does not fit the word
        }
    }
    *capabilities = mask;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorFindIscsiBootBlock(KOR_ADAPTER_HANDLE adapter, uint16_t* pointer, uint16_t* size) {
    if (adapter == nullptr || pointer == nullptr || size == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    *pointer = 0;
    *size = 0;
    KOR_DEVICE_LOCATION location = {};
    if (KorGetAdapterLocation(adapter, &location) != KOR_SUCCESS) {
        return _ZorError(ZOR_INVALID_ADAPTER);
    }
    uint32_t index = 0;
    if (!_ZorIscsiPointerWord(KorGetMacType(adapter), &index)) {
        return _ZorError(ZOR_ADAPTER_NOT_SUPPORTED);
    }
    uint16_t at = 0;
    ZOR_STATUS status = _ZorRead(adapter, index, &at);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if (at < kZorIscsiBlockPointerMin || at > kZorIscsiBlockPointerMax) {
        *pointer = 0xFFFF;
        return ZOR_SUCCESS;
    }
    uint16_t signature = 0;
    uint16_t bytes = 0;
    if ((status = _ZorRead(adapter, at, &signature)) != ZOR_SUCCESS) {
        return status;
    }
    if (signature != ZOR_ISCSI_BLOCK_SIGNATURE) {
        return _ZorError(ZOR_INVALID_ISCSI_BOOT_CONFIG);
    }
    if ((status = _ZorRead(adapter, (uint32_t)at + 1, &bytes)) != ZOR_SUCCESS) {
        return status;
    }
    const uint32_t function = KorLocationFunction(location);
    const bool sizeFits = (bytes == kZorIscsiOnePortBytes && function == 0) ||
                          (bytes == kZorIscsiTwoPortBytes && function <= 1) || bytes == kZorIscsiAnyPortBytes;
    uint32_t nvmWords = 0;
    if (!sizeFits || KorGetEepromSize(adapter, &nvmWords) != KOR_SUCCESS || (uint32_t)at + bytes / 2u > nvmWords) {
        return _ZorError(ZOR_INVALID_ISCSI_BOOT_CONFIG);
    }
    *pointer = at;
    *size = bytes;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorSetPrebootCapabilities(KOR_ADAPTER_HANDLE adapter, uint16_t capabilities) {
    if (adapter == nullptr || capabilities == 0) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    capabilities = _ZorApplyUefiRule(capabilities);
    uint16_t word = 0;
    ZOR_STATUS status = _ZorRead(adapter, ZOR_NVM_CAPABILITY_WORD, &word);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if ((word & ZOR_CAPABILITY_VALID_MASK) != ZOR_CAPABILITY_WORD_VALID) {
        word = ZOR_CAPABILITY_WORD_VALID;
    }
    const uint16_t current = word & ZOR_CAPABILITY_COMPARED_BITS;
    const uint16_t wanted = capabilities & ZOR_CAPABILITY_STORED_BITS;
    if (wanted == current) {
        return ZOR_SUCCESS;
    }
    status = _ZorWrite(adapter, ZOR_NVM_CAPABILITY_WORD, (uint16_t)((word & ZOR_CAPABILITY_KEPT_BITS) | wanted));
    if (status != ZOR_SUCCESS) {
        return status;
    }
    KOR_DEVICE_LOCATION location = {};
    uint32_t highest = 0;
    ZOR_STATUS last = ZOR_SUCCESS;
    if (KorGetAdapterLocation(adapter, &location) != KOR_SUCCESS ||
        KorGetPciMaxFunction(&location, &highest) != KOR_SUCCESS) {
        last = _ZorError(ZOR_INVALID_ADAPTER);
    } else if (_ZorGetAdapterFamily(adapter) == ZOR_FAMILY_40G) {
        // One setup word only: the function's own, after the block that word 0x30 points at.
        uint16_t base = 0;
        last = _ZorRead(adapter, kZorSetupWordBase40G, &base);
        if (last == ZOR_SUCCESS) {
            _ZorUpdateSetupWord(adapter, (uint32_t)base + KorLocationFunction(location) + 1, capabilities, &last);
        }
    } else {
        for (uint32_t port = 0; port <= highest; ++port) {
            if (port >= sizeof(kZorSetupWords) / sizeof(kZorSetupWords[0])) {
                last = _ZorError(ZOR_ADAPTER_NOT_SUPPORTED);
                break;
            }
            if (!_ZorUpdateSetupWord(adapter, kZorSetupWords[port], capabilities, &last)) {
                break;
            }
        }
    }
    if (KorUpdateEepromChecksum(adapter) != KOR_SUCCESS) {
        return _ZorError(ZOR_EEPROM_WRITE_FAILED);
    }
    return last;
}

ZOR_STATUS ZorUpdateEpromPrebootWordsFromCombi(KOR_ADAPTER_HANDLE adapter, const uint32_t* combo) {
    uint16_t capabilities = 0;
    const ZOR_STATUS status = ZorConvertCombiToCapabilities(&capabilities, combo);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    return _ZorSetPrebootCapabilities(adapter, capabilities);
}

namespace {

// The combo image version for the boot-configuration words: the option ROM's CIVD version where
// the device's option ROM needs one and has it, else 0xFFFFFFFF.
ZOR_STATUS _ZorComboImageVersion(KOR_ADAPTER_HANDLE adapter, const uint8_t* oprom, uint32_t opromLength,
                                 const uint32_t* combo, uint32_t* version) {
    *version = kZorNoComboImageVersion;
    ZOR_4PART_DEVICE_ID id = {};
    const ZOR_STATUS status = ZorGet4PartDeviceId(adapter, &id);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    // Without a combo list the question has no answer: no record is looked for.
    bool required = false;
    if (_ZorIsCivdRequired(combo, ZorPackDeviceId(id), &required) != ZOR_SUCCESS) {
        required = false;
    }
    uint8_t civd[ZOR_CIVD_SIZE];
    if (required && oprom != nullptr && ZorGetCivdFromOpRom(oprom, opromLength, civd) == ZOR_SUCCESS) {
        *version = ZorGetCivdVersion(civd);
    }
    return ZOR_SUCCESS;
}

// Hands the boot-configuration words the combo image version. An adapter the boot-configuration
// library cannot open is left alone, and the setter's own answer does not stop the version
// words that follow.
ZOR_STATUS _ZorSetComboImageVersion(KOR_ADAPTER_HANDLE adapter, const uint8_t* oprom, uint32_t opromLength,
                                    const uint32_t* combo) {
    BCF_HANDLE bcf;
    if (BcfInitializeHandle(adapter, &bcf) != BCF_SUCCESS) {
        return ZOR_SUCCESS;
    }
    uint32_t version = 0;
    const ZOR_STATUS status = _ZorComboImageVersion(adapter, oprom, opromLength, combo, &version);
    if (status == ZOR_SUCCESS) {
        (void)BcfSetOromVersion(&bcf, version);
    }
    BcfReleaseHandle(&bcf);
    return status;
}

}  // namespace

ZOR_STATUS ZorUpdatePrebootVersionInNvm(KOR_ADAPTER_HANDLE adapter, const ZOR_OROM_VERSIONS* versions,
                                        const uint8_t* oprom, uint32_t opromLength, const uint32_t* combo) {
    if (adapter == nullptr || versions == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const ZOR_STATUS combined = _ZorSetComboImageVersion(adapter, oprom, opromLength, combo);
    if (combined != ZOR_SUCCESS) {
        return combined;
    }
    const struct {
        uint32_t Index;
        uint32_t Word;
    } words[] = {{1, ZOR_NVM_ISCSI_VERSION_WORD}, {2, ZOR_NVM_PXE_VERSION_WORD}};
    for (const auto& w : words) {
        if (!_ZorIsOromVersionPresent(versions, w.Index)) {
            continue;
        }
        uint16_t packed = 0;
        ZOR_STATUS status = _ZorTranslateZorVersionToOpromVersion(versions->Entry[w.Index], &packed);
        if (status == ZOR_SUCCESS) {
            status = _ZorWriteWordIfChanged(adapter, w.Word, packed);
        }
        if (status != ZOR_SUCCESS) {
            return status;
        }
    }
    if (KorUpdateEepromChecksum(adapter) != KOR_SUCCESS) {
        return _ZorError(ZOR_EEPROM_WRITE_FAILED);
    }
    return ZOR_SUCCESS;
}
