// The LAN, SAN, alternate and serial MAC addresses of the register-access generations, their
// port number and NVM version string. Every NVM word goes through the adapter's own EEPROM
// word slots, so the same code serves the EEPROM parts and the shadow RAM of later parts.
#include "parvox_i_mac_addresses.h"

#include <cstdio>

#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "shared/parvox_api.h"

namespace {

constexpr uint32_t kMacWords = 3;
constexpr uint16_t kSwapBitTqa = 0x400;        // PCI section word 5, tqa
constexpr uint16_t kSwapBitOlder = 0x8;        // PCI section word 5, tqb and Tqd
constexpr uint16_t kSwapBitControl = 0x8000;   // word 1, after Tqd
constexpr uint32_t kSerialOffsetOlder = 0x11;  // from the PCI section, tqb and Tqd
constexpr uint32_t kSerialOffsetTqe = 4;
// tqa devices whose port number a PCI section bit may reverse on function 0.
constexpr uint16_t kTqaDualPortIds[] = {0x10C7, 0x10C8};
constexpr uint16_t kPortSelectBit = 0x400;

bool IsValidPointer(uint16_t pointer) { return pointer != 0 && pointer != 0xFFFF; }

uint32_t PciFunction(const KorAdapter* adapter) { return (uint32_t)(adapter->Location.DeviceFunction >> 5); }

// The word at `offset` of the section pointer word `pointerWord` points at.
KOR_STATUS ReadSectionWord(KOR_ADAPTER_HANDLE handle, uint32_t pointerWord, uint32_t offset, uint16_t* value) {
    uint16_t pointer = 0;
    KOR_STATUS status = KorReadEeprom16(handle, pointerWord, &pointer);
    if (status == KOR_SUCCESS) {
        status = KorReadEeprom16(handle, (uint32_t)pointer + offset, value);
    }
    return status;
}

void WordsToBytes(const uint16_t* words, uint8_t* bytes) {
    for (uint32_t i = 0; i < kMacWords; i++) {
        bytes[2 * i] = (uint8_t)words[i];
        bytes[2 * i + 1] = (uint8_t)(words[i] >> 8);
    }
}

uint16_t AddressWord(const uint8_t* address, uint32_t i) {
    return (uint16_t)(address[2 * i] | (address[2 * i + 1] << 8));
}

// Writes the address at `first` to `first` + 2 and answers the first failure.
KOR_STATUS WriteAddressWords(KOR_ADAPTER_HANDLE handle, uint32_t first, const uint8_t* address) {
    for (uint32_t i = 0; i < kMacWords; i++) {
        const KOR_STATUS status = KorWriteEeprom16(handle, first + i, AddressWord(address, i));
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

// The word offset of the LAN section of this port.
KOR_STATUS LanSectionPointer(KOR_ADAPTER_HANDLE handle, uint16_t* pointer) {
    const uint32_t word =
        _KorParvoxGetPortNumber(handle) != 0 ? KOR_PARVOX_WORD_LAN1_SECTION : KOR_PARVOX_WORD_LAN0_SECTION;
    return KorReadEeprom16(handle, word, pointer);
}

}  // namespace

bool _KorParvoxAreLanFunctionsSwapped(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorParvoxGetContext(handle) != nullptr ? _KorGetAdapterFromHandle(handle) : nullptr;
    if (adapter == nullptr) {
        return false;
    }
    uint16_t word = 0;
    switch (adapter->MacType) {
    case KOR_MAC_TYPE_PARVOX_TQA:
        return ReadSectionWord(handle, KOR_PARVOX_WORD_PCI_SECTION, KOR_PARVOX_PCI_SECTION_SWAP_WORD, &word) ==
                   KOR_SUCCESS &&
               (word & kSwapBitTqa) != 0;
    case KOR_MAC_TYPE_PARVOX_TQB:
    case KOR_MAC_TYPE_PARVOX_TQD:
        return ReadSectionWord(handle, KOR_PARVOX_WORD_PCI_SECTION, KOR_PARVOX_PCI_SECTION_SWAP_WORD, &word) ==
                   KOR_SUCCESS &&
               (word & kSwapBitOlder) != 0;
    default:
        return KorReadEeprom16(handle, KOR_PARVOX_WORD_CONTROL, &word) == KOR_SUCCESS && (word & kSwapBitControl) != 0;
    }
}

uint32_t _KorParvoxGetPortNumber(KOR_ADAPTER_HANDLE handle) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        return 0;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint32_t function = PciFunction(adapter);
    const bool swapped = _KorParvoxAreLanFunctionsSwapped(handle);
    bool dualPortTqa = false;
    for (uint16_t id : kTqaDualPortIds) {
        dualPortTqa = dualPortTqa || adapter->VendorInformation.DeviceId == id;
    }
    if (!dualPortTqa) {
        return swapped ? (function == 0 ? 1u : 0u) : function;
    }
    if (swapped) {
        return function;
    }
    uint16_t word = 0;
    if (function == 0 &&
        ReadSectionWord(handle, KOR_PARVOX_WORD_PCI_SECTION, KOR_PARVOX_PCI_SECTION_SWAP_WORD, &word) == KOR_SUCCESS &&
        (word & kPortSelectBit) != 0) {
        return 1u - (word & 1u);
    }
    return function;
}

KOR_STATUS _KorParvoxGetSerialMacLocation(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords,
                                          uint32_t* location) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (location == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t pointer = 0;
    uint32_t size = 0;
    if (image != nullptr) {
        if (imageWords <= KOR_PARVOX_WORD_PCI_SECTION) {
            return KOR_CONFIGURATION_FAILED;
        }
        pointer = image[KOR_PARVOX_WORD_PCI_SECTION];
        size = imageWords;
    } else {
        KOR_STATUS status = KorGetEepromSize(handle, &size);
        if (status == KOR_SUCCESS) {
            status = KorReadEeprom16(handle, KOR_PARVOX_WORD_PCI_SECTION, &pointer);
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    uint32_t offset = 0;
    switch (_KorGetAdapterFromHandle(handle)->MacType) {
    case KOR_MAC_TYPE_PARVOX_TQB:
    case KOR_MAC_TYPE_PARVOX_TQD: offset = kSerialOffsetOlder; break;
    case KOR_MAC_TYPE_PARVOX_TQE: offset = kSerialOffsetTqe; break;
    default: return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    // The whole address must lie inside the NVM, not only the pointer.
    if (!IsValidPointer(pointer) || (uint32_t)pointer + offset + kMacWords > size) {
        return KOR_EEPROM_INDEX_BAD;
    }
    *location = pointer + offset;
    return KOR_SUCCESS;
}

KOR_STATUS _KorIParvoxReadSerialMacAddress(KOR_ADAPTER_HANDLE handle, uint16_t* words) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    if (_KorParvoxGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (words == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t location = 0;
    KOR_STATUS status = _KorParvoxGetSerialMacLocation(handle, nullptr, 0, &location);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get serial MAC address location.\n");
        return status;
    }
    for (uint32_t i = 0; i < kMacWords; i++) {
        status = KorReadEeprom16(handle, location + i, &words[i]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read EEPROM from address %X.\n", location + i);
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxWriteSerialMacAddress(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t imageWords,
                                           const uint8_t* address) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s.\n", __func__);
    if (_KorParvoxGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t location = 0;
    KOR_STATUS status = _KorParvoxGetSerialMacLocation(handle, image, imageWords, &location);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get serial MAC address location.\n");
        return status;
    }
    for (uint32_t i = 0; i < kMacWords; i++) {
        if (image != nullptr) {
            image[location + i] = AddressWord(address, i);
            continue;
        }
        status = KorWriteEeprom16(handle, location + i, AddressWord(address, i));
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to write EERPOM at address %X.\n", location + i);
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxReadMacAddressFromEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* address) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t words[kMacWords] = {};
    uint32_t first = 0;
    KOR_STATUS status = KOR_SUCCESS;
    switch (type) {
    case KOR_PARVOX_ADDRESS_LAN: {
        uint16_t pointer = 0;
        if ((status = LanSectionPointer(handle, &pointer)) != KOR_SUCCESS) {
            return status;
        }
        first = (uint32_t)pointer + 1;
        break;
    }
    case KOR_PARVOX_ADDRESS_SAN:
        return parvox_get_san_mac_addr(&context->Hw, address) == PARVOX_SUCCESS ? KOR_SUCCESS
                                                                                : KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    case KOR_PARVOX_ADDRESS_SERIAL:
        if ((status = _KorIParvoxReadSerialMacAddress(handle, words)) == KOR_SUCCESS) {
            WordsToBytes(words, address);
        }
        return status;
    case KOR_PARVOX_ADDRESS_ALTERNATE: {
        uint16_t pointer = 0;
        if ((status = KorReadEeprom16(handle, KOR_PARVOX_WORD_ALTERNATE_BLOCK, &pointer)) != KOR_SUCCESS) {
            return status;
        }
        // A blank pointer names no block: the words at 0 are not an address.
        if (!IsValidPointer(pointer)) {
            return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
        }
        const uint32_t k = PciFunction(_KorGetAdapterFromHandle(handle)) != 0 ? 1 : 0;
        first = (uint32_t)pointer + kMacWords * k;
        break;
    }
    default: return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    for (uint32_t i = 0; i < kMacWords; i++) {
        if ((status = KorReadEeprom16(handle, first + i, &words[i])) != KOR_SUCCESS) {
            return status;
        }
    }
    WordsToBytes(words, address);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxReadMacAddressFromEepromByIndex(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* address,
                                                     uint32_t /*index*/) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (type != KOR_PARVOX_ADDRESS_SERIAL) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    return _KorParvoxReadMacAddressFromEeprom(handle, type, address);
}

KOR_STATUS _KorParvoxWriteMacAddressToEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* address) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_STATUS status = KOR_SUCCESS;
    uint16_t pointer = 0;
    switch (type) {
    case KOR_PARVOX_ADDRESS_LAN: {
        if ((status = LanSectionPointer(handle, &pointer)) != KOR_SUCCESS) {
            return status;
        }
        // A failed word fails the write: a part-written address is never reported as written.
        if ((status = WriteAddressWords(handle, (uint32_t)pointer + 1, address)) != KOR_SUCCESS) {
            return status;
        }
        const uint32_t port = _KorParvoxGetPortNumber(handle);
        if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQB && port == 0) {
            status = _KorParvoxWriteSerialMacAddress(handle, nullptr, 0, address);
        }
        if (adapter->MacType != KOR_MAC_TYPE_PARVOX_TQA &&
            KorReadEeprom16(handle, KOR_PARVOX_WORD_ALTERNATE_BLOCK, &pointer) == KOR_SUCCESS &&
            IsValidPointer(pointer)) {
            uint32_t k = port;
            if (_KorParvoxAreLanFunctionsSwapped(handle)) {
                k = port != 1 ? 1 : 0;
            }
            (void)WriteAddressWords(handle, (uint32_t)pointer + kMacWords * k, address);
        }
        return status;
    }
    case KOR_PARVOX_ADDRESS_SAN: {
        if (parvox_set_san_mac_addr(&context->Hw, address) != PARVOX_SUCCESS) {
            return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
        }
        if (KorReadEeprom16(handle, KOR_PARVOX_WORD_SAN_POINTER, &pointer) == KOR_SUCCESS && IsValidPointer(pointer)) {
            const uint32_t first = (uint32_t)pointer + (PciFunction(adapter) == 1 ? 4 : 1);
            (void)WriteAddressWords(handle, first, address);
        }
        return KOR_SUCCESS;
    }
    case KOR_PARVOX_ADDRESS_SERIAL: return _KorParvoxWriteSerialMacAddress(handle, nullptr, 0, address);
    default: return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
}

KOR_STATUS _KorParvoxGetNvmVersionString(KOR_ADAPTER_HANDLE handle, char* text) {
    if (handle == nullptr || text == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorParvoxGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint16_t high = 0;
    uint16_t low = 0;
    KOR_STATUS status = KorReadEeprom16(handle, KOR_PARVOX_WORD_EEPROM_VERSION, &high);
    if (status == KOR_SUCCESS) {
        status = KorReadEeprom16(handle, KOR_PARVOX_WORD_EEPROM_VERSION + 1, &low);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    const KOR_MAC_TYPE macType = _KorGetAdapterFromHandle(handle)->MacType;
    if (macType == KOR_MAC_TYPE_PARVOX_TQA || macType == KOR_MAC_TYPE_PARVOX_TQB) {
        snprintf(text, KOR_PARVOX_NVM_VERSION_TEXT, "%04X.%04X", high, low);
        return KOR_SUCCESS;
    }
    uint16_t v = 0;
    if ((status = KorReadEeprom16(handle, KOR_PARVOX_WORD_NVM_VERSION, &v)) != KOR_SUCCESS) {
        return status;
    }
    if (macType == KOR_MAC_TYPE_PARVOX_TQD) {
        snprintf(text, KOR_PARVOX_NVM_VERSION_TEXT, "%.1X.%02X.%.1X", v >> 12, (v >> 4) & 0xFF, v & 0xF);
    } else {
        snprintf(text, KOR_PARVOX_NVM_VERSION_TEXT, "%.1X.%02X", v >> 12, v & 0xFF);
    }
    return KOR_SUCCESS;
}
