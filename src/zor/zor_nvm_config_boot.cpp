// The boot words among the NVM configuration word operations.
#include "zor_nvm_config_boot.h"

#include "kor_ops_logic.h"
#include "zor_boot_config.h"
#include "zor_nvm_config.h"
#include "zor_platform.h"
#include "zor_words.h"

namespace {

constexpr uint32_t kZorPort0ConfigPointer = 7;
constexpr uint32_t kZorPort1ConfigPointer = 8;
constexpr uint32_t kZorPortConfigOffset = 2;
constexpr uint32_t kZorPort0ConfigWord = 13;
constexpr uint32_t kZorPort1ConfigWord = 17;
constexpr uint32_t kZorClass15PortConfigBase = 77;
constexpr uint32_t kZorClass15PortStride = 64;
// Classification 1 keeps the word at 35 on the devices of a list the layout does not name;
// placeholder: every classification-1 device takes it.
constexpr uint32_t kZorClass1PortConfigWord = 35;

struct ZorBootProtocolRow {
    uint32_t Kind;
    uint16_t Bits;
};
constexpr ZorBootProtocolRow kZorBootProtocolRows[] = {{1, 0x400}, {2, 0x1400}, {4, 0x800}, {8, 0x1800}};

ZOR_STATUS _ZorPort(KOR_ADAPTER_HANDLE adapter, uint8_t* port) {
    return _ZorGetLanPortId(adapter, port) == ZOR_SUCCESS ? ZOR_SUCCESS : _ZorError(ZOR_ERROR);
}

}  // namespace

ZOR_STATUS _ZorGetPortConfigWordIndex(KOR_ADAPTER_HANDLE adapter, uint32_t* word) {
    if (word == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const ZOR_ADAPTER_FAMILY family = _ZorGetAdapterFamily(adapter);
    if (family == ZOR_FAMILY_NONE) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    if (family == 1) {
        *word = kZorClass1PortConfigWord;
        return ZOR_SUCCESS;
    }
    uint8_t port = 0;
    ZOR_STATUS status = _ZorPort(adapter, &port);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if (_ZorIsPointerLayout(family)) {
        if (port > 1) {
            return _ZorError(ZOR_UNSUPPORTED_FEATURE);
        }
        uint16_t pointer = 0;
        status = _ZorReadPointerWord(adapter, port == 1 ? kZorPort1ConfigPointer : kZorPort0ConfigPointer, &pointer);
        *word = (uint32_t)pointer + kZorPortConfigOffset;
        return status;
    }
    if (family == 15) {
        if (port > 3) {
            return _ZorError(ZOR_UNSUPPORTED_FEATURE);
        }
        *word = port == 0 ? kZorPort0ConfigWord : kZorClass15PortConfigBase + kZorClass15PortStride * port;
        return ZOR_SUCCESS;
    }
    if (port > 1) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    *word = port == 1 ? kZorPort1ConfigWord : kZorPort0ConfigWord;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorWritePortConfigWord(KOR_ADAPTER_HANDLE adapter, uint16_t value) {
    uint32_t word = 0;
    const ZOR_STATUS status = _ZorGetPortConfigWordIndex(adapter, &word);
    return status == ZOR_SUCCESS ? _ZorWriteConfigWord(adapter, word, value) : status;
}

ZOR_STATUS _ZorGetBootAgentKind(KOR_ADAPTER_HANDLE adapter, uint32_t* kind) {
    if (kind == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const ZOR_ADAPTER_FAMILY family = _ZorGetAdapterFamily(adapter);
    switch (family) {
    case 1:
    case 3:
    case ZOR_FAMILY_NONE: return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    case 8:
    case 13:
    case 14:
    case 18: *kind = 7; return ZOR_SUCCESS;
    default: *kind = 3; return ZOR_SUCCESS;
    }
}

ZOR_STATUS _ZorGetFirstSetupWordIndex(KOR_ADAPTER_HANDLE adapter, uint32_t* word) {
    if (word == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    // The boot-configuration library keeps the setup word rule of every layout.
    BCF_HANDLE bcf = {};
    if (BcfInitializeHandle(adapter, &bcf) != BCF_SUCCESS) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    const BCF_STATUS status = BcfGetSetupWordAddress(&bcf, word);
    BcfReleaseHandle(&bcf);
    return status == BCF_SUCCESS ? ZOR_SUCCESS : _ZorError(ZOR_EEPROM_READ_FAILED);
}

ZOR_STATUS _ZorSetBootProtocolBits(KOR_ADAPTER_HANDLE adapter, uint32_t kind) {
    const ZorBootProtocolRow* row = nullptr;
    for (const ZorBootProtocolRow& r : kZorBootProtocolRows) {
        if (r.Kind == kind) {
            row = &r;
        }
    }
    if (row == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const ZOR_ADAPTER_FAMILY family = _ZorGetAdapterFamily(adapter);
    if (family == ZOR_FAMILY_10G || family == ZOR_FAMILY_40G || family == ZOR_FAMILY_10G_ADMIN ||
        KorGetMediaType(adapter) != 0) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    uint32_t word = 0;
    uint16_t value = 0;
    ZOR_STATUS status = _ZorGetFirstSetupWordIndex(adapter, &word);
    if (status == ZOR_SUCCESS) {
        status = _ZorReadConfigWord(adapter, word, &value);
    }
    if (status != ZOR_SUCCESS) {
        return status;
    }
    return _ZorWriteConfigWord(adapter, word, (uint16_t)((value & ~ZOR_BOOT_PROTOCOL_FIELD) | row->Bits));
}
