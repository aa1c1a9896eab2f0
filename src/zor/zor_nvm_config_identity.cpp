// The identity words among the NVM configuration word operations: MAC address, image version
// text, subsystem vendor id and part number text.
#include "zor_nvm_config_identity.h"

#include <cstdio>
#include <cstring>

#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "zor_nvm_config.h"
#include "zor_platform.h"
#include "zor_words.h"

namespace {

constexpr uint32_t kZorNvmTypeNone = 3;
constexpr uint32_t kZorNvmVersionRoom = 256;  // more than any family's NVM version text
constexpr uint32_t kZorMacWords = 3;
// On the 10-gigabit pointer layout the MAC words follow the port block's first word.
constexpr uint32_t kZorPortMacOffset = 1;
constexpr uint32_t kZorPort0MacCopyOffset = 17;         // behind word 6, where the facts keep the copy
constexpr uint16_t kZorSubsystemFromWord12 = 1u << 13;  // classification 1, word 10
constexpr uint32_t kZorSubsystemWordOfClass1 = 12;
constexpr uint32_t kZorInitControlWord = 10;

// A pointer word of the adapter or of the image, refused when its low 15 bits are all ones.
ZOR_STATUS _ZorPointerOf(KOR_ADAPTER_HANDLE adapter, uint32_t index, const uint16_t* image, uint32_t imageWords,
                         uint16_t* pointer) {
    if (image == nullptr) {
        return _ZorReadPointerWord(adapter, index, pointer);
    }
    if (_ZorReadWord(adapter, index, pointer, image, imageWords) != ZOR_SUCCESS) {
        return _ZorError(ZOR_EEPROM_READ_FAILED);
    }
    return (*pointer & 0x7FFF) == 0x7FFF ? _ZorError(ZOR_ERROR) : ZOR_SUCCESS;
}

// The first MAC word of the port on the pointer layout.
ZOR_STATUS _ZorPortMacWord(KOR_ADAPTER_HANDLE adapter, const uint16_t* image, uint32_t imageWords, uint32_t* word) {
    uint8_t port = 0;
    if (_ZorGetLanPortId(adapter, &port) != ZOR_SUCCESS) {
        return _ZorError(ZOR_ERROR);
    }
    if (port > 1) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    uint16_t pointer = 0;
    const ZOR_STATUS status = _ZorPointerOf(
        adapter, port == 1 ? ZOR_PORT1_MAC_POINTER_WORD : ZOR_PORT0_MAC_POINTER_WORD, image, imageWords, &pointer);
    *word = (uint32_t)pointer + kZorPortMacOffset;
    return status;
}

// Words 0-2 keep port 0's address; port 1's differs in bit 0 of the last byte.
ZOR_STATUS _ZorPlainMacPortMask(KOR_ADAPTER_HANDLE adapter, uint8_t* mask) {
    uint8_t port = 0;
    if (_ZorGetLanPortId(adapter, &port) != ZOR_SUCCESS) {
        return _ZorError(ZOR_ERROR);
    }
    *mask = port == 1 ? 1 : 0;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorReadMacWords(KOR_ADAPTER_HANDLE adapter, uint32_t first, uint8_t mac[6]) {
    uint16_t words[kZorMacWords] = {};
    if (_ZorReadWords(adapter, first, kZorMacWords, words, nullptr, 0) != ZOR_SUCCESS) {
        return _ZorError(ZOR_EEPROM_READ_FAILED);
    }
    for (uint32_t i = 0; i < kZorMacWords; ++i) {
        mac[2 * i] = (uint8_t)words[i];
        mac[2 * i + 1] = (uint8_t)(words[i] >> 8);
    }
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorWriteMacWords(KOR_ADAPTER_HANDLE adapter, uint32_t first, const uint8_t mac[6], uint16_t* image,
                             uint32_t imageWords) {
    if (image != nullptr && first + kZorMacWords > imageWords) {
        return _ZorError(ZOR_EEPROM_WORD_OUT_OF_BOUNDS);  // nothing written
    }
    uint16_t* target = image;
    for (uint32_t i = 0; i < kZorMacWords; ++i) {
        const uint16_t word = (uint16_t)(mac[2 * i] | mac[2 * i + 1] << 8);
        if (_ZorWriteWord(adapter, first + i, word, image == nullptr ? nullptr : &target, imageWords) != ZOR_SUCCESS) {
            return _ZorError(ZOR_EEPROM_WRITE_FAILED);
        }
    }
    return ZOR_SUCCESS;
}

// The second copy of port 0's address behind word 6 where the MAC type's facts keep one.
ZOR_STATUS _ZorWritePort0MacCopy(KOR_ADAPTER_HANDLE adapter, const uint8_t mac[6], uint16_t* image,
                                 uint32_t imageWords) {
    uint8_t port = 0;
    if (!KorMacTypeHasTrait(KorGetMacType(adapter), KOR_MAC_TRAIT_PORT0_MAC_COPY_BEHIND_WORD_6)) {
        return ZOR_SUCCESS;
    }
    if (_ZorGetLanPortId(adapter, &port) != ZOR_SUCCESS) {
        return _ZorError(ZOR_ERROR);
    }
    if (port != 0) {
        return ZOR_SUCCESS;
    }
    uint16_t pointer = 0;
    const ZOR_STATUS status = _ZorPointerOf(adapter, ZOR_POINTER_LAYOUT_WORD, image, imageWords, &pointer);
    return status == ZOR_SUCCESS
               ? _ZorWriteMacWords(adapter, (uint32_t)pointer + kZorPort0MacCopyOffset, mac, image, imageWords)
               : status;
}

// Copies the text when it fits `size` with its end.
ZOR_STATUS _ZorCopyText(const char* from, char* text, uint32_t size) {
    const size_t length = strlen(from);
    if (length >= size) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    memcpy(text, from, length + 1);
    return ZOR_SUCCESS;
}

}  // namespace

ZOR_STATUS _ZorReadPortMacAddress(KOR_ADAPTER_HANDLE adapter, uint8_t mac[6]) {
    if (mac == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t first = 0;
    const ZOR_STATUS status = _ZorPortMacWord(adapter, nullptr, 0, &first);
    return status == ZOR_SUCCESS ? _ZorReadMacWords(adapter, first, mac) : status;
}

ZOR_STATUS _ZorReadMacAddress(KOR_ADAPTER_HANDLE adapter, uint8_t mac[6]) {
    if (mac == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (_ZorIsPointerLayout(_ZorGetAdapterFamily(adapter))) {
        return _ZorReadPortMacAddress(adapter, mac);
    }
    const KOR_EEPROM_INFO* info = KorGetEepromInfo(adapter);
    if (info == nullptr) {
        return _ZorError(ZOR_INVALID_ADAPTER);
    }
    if (info->Type == kZorNvmTypeNone) {
        return KorReadAdapterMacAddress(adapter, mac) == KOR_SUCCESS ? ZOR_SUCCESS : _ZorError(ZOR_ERROR);
    }
    uint8_t mask = 0;
    ZOR_STATUS status = _ZorPlainMacPortMask(adapter, &mask);
    if (status == ZOR_SUCCESS) {
        status = _ZorReadMacWords(adapter, 0, mac);
        mac[5] ^= mask;
    }
    return status;
}

ZOR_STATUS _ZorWriteMacAddress(KOR_ADAPTER_HANDLE adapter, const uint8_t mac[6], uint16_t* image, uint32_t imageWords) {
    if (mac == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    ZOR_STATUS status = ZOR_SUCCESS;
    if (_ZorIsPointerLayout(_ZorGetAdapterFamily(adapter))) {
        uint32_t first = 0;
        status = _ZorPortMacWord(adapter, image, imageWords, &first);
        if (status == ZOR_SUCCESS) {
            status = _ZorWriteMacWords(adapter, first, mac, image, imageWords);
        }
        if (status == ZOR_SUCCESS) {
            status = _ZorWritePort0MacCopy(adapter, mac, image, imageWords);
        }
    } else {
        uint8_t mask = 0;
        status = _ZorPlainMacPortMask(adapter, &mask);
        uint8_t stored[6] = {};
        memcpy(stored, mac, sizeof stored);
        stored[5] ^= mask;
        if (status == ZOR_SUCCESS) {
            status = _ZorWriteMacWords(adapter, 0, stored, image, imageWords);
        }
    }
    if (status != ZOR_SUCCESS || image != nullptr) {
        return status;
    }
    return KorUpdateEepromChecksum(adapter) == KOR_SUCCESS ? ZOR_SUCCESS : _ZorError(ZOR_EEPROM_WRITE_FAILED);
}

ZOR_STATUS _ZorGetImageVersionString(KOR_ADAPTER_HANDLE adapter, char* text, uint32_t size) {
    if (text == nullptr || size == 0) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    char version[kZorNvmVersionRoom] = {};
    if (_ZorIsPointerLayout(_ZorGetAdapterFamily(adapter))) {
        uint16_t words[2] = {};
        if (_ZorReadWords(adapter, ZOR_IMAGE_VERSION_WORD, 2, words, nullptr, 0) != ZOR_SUCCESS) {
            return _ZorError(ZOR_EEPROM_READ_FAILED);
        }
        if (words[0] == 0xFFFF && words[1] == 0xFFFF) {
            return _ZorError(ZOR_UNSUPPORTED_FEATURE);
        }
        snprintf(version, sizeof version, "%04x.%04x", words[0], words[1]);
    } else {
        const KOR_STATUS status = KorGetNvmVersion(adapter, version);
        if (status == KOR_NOT_IMPLEMENTED) {
            return _ZorError(ZOR_UNSUPPORTED_FEATURE);
        }
        if (status != KOR_SUCCESS) {
            return _ZorError(ZOR_EEPROM_READ_FAILED);
        }
        version[sizeof version - 1] = '\0';
    }
    return _ZorCopyText(version, text, size);
}

ZOR_STATUS _ZorReadSubsystemVendorId(KOR_ADAPTER_HANDLE adapter, uint16_t* id) {
    if (id == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const ZOR_ADAPTER_FAMILY family = _ZorGetAdapterFamily(adapter);
    if (_ZorIsPointerLayout(family)) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    if (family != 1) {
        return _ZorReadConfigWord(adapter, ZOR_SUBSYSTEM_VENDOR_WORD, id);
    }
    uint16_t control = 0;
    const ZOR_STATUS status = _ZorReadConfigWord(adapter, kZorInitControlWord, &control);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if ((control & kZorSubsystemFromWord12) != 0) {
        return _ZorReadConfigWord(adapter, kZorSubsystemWordOfClass1, id);
    }
    *id = KOR_MAKER_VENDOR_ID;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorWriteSubsystemVendorId(KOR_ADAPTER_HANDLE adapter, uint16_t id) {
    const ZOR_ADAPTER_FAMILY family = _ZorGetAdapterFamily(adapter);
    if (family == 1 || _ZorIsPointerLayout(family)) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    return _ZorWriteConfigWord(adapter, ZOR_SUBSYSTEM_VENDOR_WORD, id);
}

ZOR_STATUS _ZorGetPartNumberString(KOR_ADAPTER_HANDLE adapter, char* text, uint32_t size) {
    if (text == nullptr || size == 0) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    char number[kZorNvmVersionRoom] = {};
    uint32_t room = sizeof number - 1;
    const KOR_STATUS status = KorReadPartNumberString(adapter, number, &room);
    if (status == KOR_SUCCESS) {
        number[sizeof number - 1] = '\0';
        return _ZorCopyText(number, text, size);
    }
    if (status != KOR_NOT_IMPLEMENTED) {
        return _ZorError(ZOR_EEPROM_READ_FAILED);
    }
    uint32_t value = 0;
    if (KorReadPartNumber(adapter, &value) != KOR_SUCCESS) {
        return _ZorError(ZOR_EEPROM_READ_FAILED);
    }
    snprintf(number, sizeof number, "%X-%03X", value >> 8, value & 0xFF);
    return _ZorCopyText(number, text, size);
}
