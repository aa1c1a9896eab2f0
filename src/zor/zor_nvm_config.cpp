// Word-level NVM configuration operations of the gigabit and 10-gigabit style layouts.
#include "zor_nvm_config.h"

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "zor_platform.h"
#include "zor_words.h"

namespace {

constexpr ZOR_STATUS kZorRecordNotFound = 0xC86A0007;
constexpr uint16_t kZorRecordListEnd = 0xFFFF;
constexpr uint32_t kZorNvmTypeShadowRam = 2;

// The first word of the alternate MAC address of the classification and LAN port.
ZOR_STATUS _ZorAlternateMacWord(KOR_ADAPTER_HANDLE adapter, uint32_t* word) {
    const ZOR_ADAPTER_FAMILY family = _ZorGetAdapterFamily(adapter);
    switch (family) {
    case 8:
    case 10: {
        uint8_t port = 0;
        if (_ZorGetLanPortId(adapter, &port) != ZOR_SUCCESS) {
            return _ZorError(ZOR_ERROR);
        }
        *word = port == 1 ? 82 : 66;
        return ZOR_SUCCESS;
    }
    case 7: *word = 155; return ZOR_SUCCESS;
    case 9: *word = 128; return ZOR_SUCCESS;
    default: return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
}

// The first words of every alternate MAC address: classifications 8 and 10 keep a second one
// at 66 beside the one at 82.
// A null `macs` is refused.
ZOR_STATUS _ZorAlternateMacWords(KOR_ADAPTER_HANDLE adapter, const uint8_t* macs, uint32_t words[2],
                                 uint32_t* addresses) {
    if (macs == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const ZOR_STATUS status = _ZorAlternateMacWord(adapter, &words[0]);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    const ZOR_ADAPTER_FAMILY family = _ZorGetAdapterFamily(adapter);
    *addresses = family == 8 || family == 10 ? 2 : 1;
    if (*addresses == 2) {
        words[0] = 82;
        words[1] = 66;
    }
    return ZOR_SUCCESS;
}

// The protocol field of word 15: its lowest bit and its mask.
void _ZorProtocolField(ZOR_ADAPTER_FAMILY family, uint32_t* shift, uint16_t* mask) {
    if (family == 8 || family == 13 || family == 14 || family == 15 || family == 18) {
        *shift = 8;
        *mask = 0x7;
    } else if (family == 9) {
        *shift = 7;
        *mask = 0xF;
    } else {
        *shift = 9;
        *mask = 0x3;
    }
}

// Where the setup protocol word lies, and its value.
ZOR_STATUS _ZorReadSetupWord(KOR_ADAPTER_HANDLE adapter, uint32_t* word, uint16_t* value) {
    const ZOR_STATUS status = _ZorLayoutWord(adapter, ZOR_SETUP_PROTOCOL_WORD, 7, word);
    return status == ZOR_SUCCESS ? _ZorReadConfigWord(adapter, *word, value) : status;
}

}  // namespace

bool _ZorIsPointerLayout(ZOR_ADAPTER_FAMILY family) { return family == 14 || family == 18; }

// Word 11 or 12, or word 15, where the layout keeps it.
ZOR_STATUS _ZorLayoutWord(KOR_ADAPTER_HANDLE adapter, uint32_t plain, uint32_t fromPointer, uint32_t* word) {
    if (!_ZorIsPointerLayout(_ZorGetAdapterFamily(adapter))) {
        *word = plain;
        return ZOR_SUCCESS;
    }
    uint16_t pointer = 0;
    const ZOR_STATUS status = _ZorReadPointerWord(adapter, ZOR_POINTER_LAYOUT_WORD, &pointer);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    *word = pointer + fromPointer;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorChecksumAfterWrite(KOR_ADAPTER_HANDLE adapter) {
    if (ZorUpdateChecksumAfterWrite != 0 && KorUpdateEepromChecksum(adapter) != KOR_SUCCESS) {
        return _ZorError(ZOR_EEPROM_WRITE_FAILED);
    }
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorWriteConfigWord(KOR_ADAPTER_HANDLE adapter, uint32_t word, uint16_t value) {
    if (_ZorWriteWord(adapter, word, value, nullptr, 0) != ZOR_SUCCESS) {
        return _ZorError(ZOR_EEPROM_WRITE_FAILED);
    }
    return _ZorChecksumAfterWrite(adapter);
}

ZOR_STATUS _ZorReadConfigWord(KOR_ADAPTER_HANDLE adapter, uint32_t word, uint16_t* value) {
    if (value == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    return _ZorReadWord(adapter, word, value, nullptr, 0) == ZOR_SUCCESS ? ZOR_SUCCESS
                                                                         : _ZorError(ZOR_EEPROM_READ_FAILED);
}

ZOR_STATUS _ZorGetNvmMapVersion(KOR_ADAPTER_HANDLE adapter, uint8_t* major, uint8_t* minor) {
    if (major == nullptr || minor == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint16_t word = 0;
    const ZOR_STATUS status = _ZorReadConfigWord(adapter, ZOR_NVM_MAP_VERSION_WORD, &word);
    if (status == ZOR_SUCCESS) {
        *major = (uint8_t)(word >> 12);
        *minor = (uint8_t)word;
    }
    return status;
}

ZOR_STATUS _ZorReadAlternateMacAddress(KOR_ADAPTER_HANDLE adapter, uint8_t mac[6]) {
    if (mac == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t first = 0;
    ZOR_STATUS status = _ZorAlternateMacWord(adapter, &first);
    for (uint32_t i = 0; status == ZOR_SUCCESS && i < 3; ++i) {
        uint16_t word = 0;
        status = _ZorReadConfigWord(adapter, first + i, &word);
        mac[2 * i] = (uint8_t)word;
        mac[2 * i + 1] = (uint8_t)(word >> 8);
    }
    return status;
}

ZOR_STATUS _ZorWriteAlternateMacAddress(KOR_ADAPTER_HANDLE adapter, const uint8_t mac[6]) {
    if (mac == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t first = 0;
    ZOR_STATUS status = _ZorAlternateMacWord(adapter, &first);
    for (uint32_t i = 0; status == ZOR_SUCCESS && i < 3; ++i) {
        if (_ZorWriteWord(adapter, first + i, (uint16_t)(mac[2 * i] | mac[2 * i + 1] << 8), nullptr, 0) !=
            ZOR_SUCCESS) {
            status = _ZorError(ZOR_EEPROM_WRITE_FAILED);
        }
    }
    return status == ZOR_SUCCESS ? _ZorChecksumAfterWrite(adapter) : status;
}

ZOR_STATUS _ZorReadAlternateMacAddresses(KOR_ADAPTER_HANDLE adapter, uint8_t* macs, uint32_t* count) {
    uint32_t words[2] = {};
    uint32_t addresses = 0;
    ZOR_STATUS status = _ZorAlternateMacWords(adapter, count == nullptr ? nullptr : macs, words, &addresses);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if (*count < addresses) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    for (uint32_t a = 0; a < addresses; ++a) {
        for (uint32_t i = 0; status == ZOR_SUCCESS && i < 3; ++i) {
            uint16_t word = 0;
            status = _ZorReadConfigWord(adapter, words[a] + i, &word);
            macs[6 * a + 2 * i] = (uint8_t)word;
            macs[6 * a + 2 * i + 1] = (uint8_t)(word >> 8);
        }
    }
    if (status == ZOR_SUCCESS) {
        *count = addresses;
    }
    return status;
}

ZOR_STATUS _ZorWriteAlternateMacAddresses(KOR_ADAPTER_HANDLE adapter, const uint8_t* macs, uint32_t count) {
    uint32_t words[2] = {};
    uint32_t addresses = 0;
    ZOR_STATUS status = _ZorAlternateMacWords(adapter, macs, words, &addresses);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if (count != addresses) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    for (uint32_t a = 0; a < count; ++a) {
        for (uint32_t i = 0; status == ZOR_SUCCESS && i < 3; ++i) {
            const uint16_t word = (uint16_t)(macs[6 * a + 2 * i] | macs[6 * a + 2 * i + 1] << 8);
            if (_ZorWriteWord(adapter, words[a] + i, word, nullptr, 0) != ZOR_SUCCESS) {
                status = _ZorError(ZOR_EEPROM_WRITE_FAILED);
            }
        }
    }
    return status == ZOR_SUCCESS ? _ZorChecksumAfterWrite(adapter) : status;
}

ZOR_STATUS _ZorReadWord11(KOR_ADAPTER_HANDLE adapter, uint16_t* value) {
    uint32_t word = 0;
    const ZOR_STATUS status = _ZorLayoutWord(adapter, 11, 8, &word);
    return status == ZOR_SUCCESS ? _ZorReadConfigWord(adapter, word, value) : status;
}
ZOR_STATUS _ZorReadWord12(KOR_ADAPTER_HANDLE adapter, uint16_t* value) {
    uint32_t word = 0;
    const ZOR_STATUS status = _ZorLayoutWord(adapter, 12, 9, &word);
    return status == ZOR_SUCCESS ? _ZorReadConfigWord(adapter, word, value) : status;
}
ZOR_STATUS _ZorWriteWord11(KOR_ADAPTER_HANDLE adapter, uint16_t value) {
    uint32_t word = 0;
    const ZOR_STATUS status = _ZorLayoutWord(adapter, 11, 8, &word);
    return status == ZOR_SUCCESS ? _ZorWriteConfigWord(adapter, word, value) : status;
}
ZOR_STATUS _ZorWriteWord12(KOR_ADAPTER_HANDLE adapter, uint16_t value) {
    uint32_t word = 0;
    const ZOR_STATUS status = _ZorLayoutWord(adapter, 12, 9, &word);
    return status == ZOR_SUCCESS ? _ZorWriteConfigWord(adapter, word, value) : status;
}

ZOR_STATUS _ZorGetSetupProtocol(KOR_ADAPTER_HANDLE adapter, uint16_t* protocol) {
    if (protocol == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t word = 0;
    uint16_t value = 0;
    const ZOR_STATUS status = _ZorReadSetupWord(adapter, &word, &value);
    if (status == ZOR_SUCCESS) {
        uint32_t shift = 0;
        uint16_t mask = 0;
        _ZorProtocolField(_ZorGetAdapterFamily(adapter), &shift, &mask);
        *protocol = (uint16_t)((value >> shift) & mask);
    }
    return status;
}

ZOR_STATUS _ZorSetSetupProtocol(KOR_ADAPTER_HANDLE adapter, uint16_t protocol) {
    uint32_t shift = 0;
    uint16_t mask = 0;
    _ZorProtocolField(_ZorGetAdapterFamily(adapter), &shift, &mask);
    if ((protocol & ~mask) != 0) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t word = 0;
    uint16_t value = 0;
    const ZOR_STATUS status = _ZorReadSetupWord(adapter, &word, &value);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    value = (uint16_t)((value & ~(mask << shift)) | protocol << shift);
    return _ZorWriteConfigWord(adapter, word, value);
}

ZOR_STATUS _ZorReloadNvm(KOR_ADAPTER_HANDLE adapter) {
    const KOR_EEPROM_INFO* info = KorGetEepromInfo(adapter);
    if (info == nullptr) {
        return _ZorError(ZOR_INVALID_ADAPTER);
    }
    if (info->Type != kZorNvmTypeShadowRam) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    uint32_t control = 0;
    if (KorReadMacRegister32(adapter, ZOR_REG_NVM_CONTROL, &control) != KOR_SUCCESS ||
        KorWriteMacRegister32(adapter, ZOR_REG_NVM_CONTROL, control | ZOR_NVM_RELOAD_START) != KOR_SUCCESS) {
        return _ZorError(ZOR_ERROR);
    }
    for (uint32_t poll = 0; poll < ZOR_NVM_RELOAD_POLLS; ++poll) {
        if (KorReadMacRegister32(adapter, ZOR_REG_NVM_CONTROL, &control) != KOR_SUCCESS) {
            return _ZorError(ZOR_ERROR);
        }
        if ((control & ZOR_NVM_RELOAD_START) == 0) {
            return KorWriteMacRegister32(adapter, ZOR_REG_NVM_CONTROL, control | ZOR_NVM_RELOAD_DONE) == KOR_SUCCESS
                       ? ZOR_SUCCESS
                       : _ZorError(ZOR_ERROR);
        }
        KorDelayMilliseconds(1);
    }
    return _ZorError(ZOR_BAD_EEPROM_IMAGE);
}

ZOR_STATUS _ZorFindNvmRecord(uint16_t type, const uint16_t* list, uint32_t words, uint32_t* offset) {
    if (list == nullptr || offset == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t at = 0;
    // A record's header is two words; its data starts after them.
    while (at + 2 <= words && list[at] != kZorRecordListEnd) {
        if (list[at] == type) {
            *offset = at + 2;
            return ZOR_SUCCESS;
        }
        at += 2 + (uint32_t)list[at + 1];
    }
    return kZorRecordNotFound;
}

void _ZorAdjustCapabilityFlags(uint16_t* word) {
    if (word == nullptr || (*word & 0x40) != 0) {
        return;
    }
    const uint16_t asks = (*word & 0x3) != 0 ? 0x30 : 0x10;
    if ((*word & asks) != 0) {
        *word = (uint16_t)(*word | 0x40);
    }
}
