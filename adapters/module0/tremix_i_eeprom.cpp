// EEPROM word access with the size check, the word checksum (words 0x00 to 0x3F sum to 0xBABA)
// and the MAC-address words of each LAN port, whose place differs between generations.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_internal.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_host_interface.h"

namespace {

constexpr uint32_t kTraceEeprom = 0x40000;
constexpr uint32_t kWordWaitUs = 100;
constexpr uint32_t kReloadWaitMs = 100;
constexpr uint32_t kWordPortSwap = 0x21;
constexpr uint16_t kPortSwapBit = 1u << 12;
constexpr uint32_t kWordHubValidFlagOld = 0x19;  // MAC types 50 to 54, bit 6
constexpr uint32_t kWordHubValidFlagNew = 0x03;  // MAC types 55 to 62, bit 0
constexpr uint32_t kMacAddressOwn = 0;
constexpr uint32_t kMacAddressAlternateOld = 2;
constexpr uint32_t kMacAddressAlternateBlock = 6;
constexpr uint32_t kFlashMacPlaceEeprom = 1u << 6;
constexpr uint8_t kHostInterfaceSetMac = 0x66;
constexpr uint32_t kHostInterfaceBufferBytes = 256;

bool _KorTremixNoPointer(uint16_t pointer) { return pointer == 0x0000 || pointer == 0xFFFF; }

void _KorTremixSetEecdAccessBit(KorAdapter* adapter) {
    uint32_t eecd = 0;
    if (_KorTremixRead(adapter, KOR_TREMIX_REG_EECD, &eecd) == KOR_SUCCESS) {
        _KorTremixWrite(adapter, KOR_TREMIX_REG_EECD, eecd | KOR_TREMIX_EECD_ACCESS);
    }
}

// Reads three words into an address, low byte first.
KOR_STATUS _KorTremixReadAddressWords(KOR_ADAPTER_HANDLE handle, uint32_t first, uint8_t* address) {
    for (uint32_t i = 0; i < 3; ++i) {
        uint16_t word = 0;
        const KOR_STATUS status = KorReadEeprom16(handle, first + i, &word);
        if (status != KOR_SUCCESS) {
            return status;
        }
        address[2 * i] = (uint8_t)word;
        address[2 * i + 1] = (uint8_t)(word >> 8);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixWriteAddressWords(KOR_ADAPTER_HANDLE handle, uint32_t first, const uint8_t* address) {
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < 3; ++i) {
        status = KorWriteEeprom16(handle, first + i, (uint16_t)(address[2 * i] | address[2 * i + 1] << 8));
    }
    return status;
}

// The alternate block of the older generations (address type 2); false for a MAC type without.
bool _KorTremixOldAlternateBase(KOR_ADAPTER_HANDLE handle, KOR_MAC_TYPE mac, uint32_t port, uint32_t* base) {
    if (mac == 11) {
        *base = 0x9B;
    } else if (mac == 20 || mac == 40) {
        *base = port == 1 ? 0x52 : 0x42;
    } else if (mac == 30) {
        *base = 0x80;
    } else if (mac == 64) {
        uint16_t pointer = 0;
        if (KorReadEeprom16(handle, port == 1 ? 0x59 : 0x56, &pointer) != KOR_SUCCESS) {
            return false;
        }
        *base = (uint32_t)pointer + 9;
    } else {
        return false;
    }
    return true;
}

uint32_t _KorTremixLanSectionOfPort(uint32_t port) {
    return port >= 1 && port <= 3 ? KOR_TREMIX_LAN_SECTIONS[port] : 0;
}

uint32_t _KorTremixPciFunction(const KorAdapter* adapter) { return (adapter->Location.DeviceFunction >> 5) & 0x7; }

}  // namespace

const uint32_t KOR_TREMIX_LAN_SECTIONS[4] = {0x000, 0x080, 0x0C0, 0x100};

// ---- Word access ----------------------------------------------------------------------------------

KOR_STATUS _KorTremixReadEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (_KorTremixIsIn(adapter->MacType, 67, 69)) {
        _KorTremixSetEecdAccessBit(adapter);
    }
    uint32_t size = 0;
    KOR_STATUS status = KorGetEepromSize(handle, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Failed to get EEPROM size\n");
        return status;
    }
    if (index >= size || index > 0xFFFF) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Provided WordIndex exceeds the EEPROM size\n");
        return KOR_EEPROM_INDEX_BAD;
    }
    const int32_t shared = gemlo_read_nvm(&context->Hw, (uint16_t)index, 1, value);
    if (shared != GEMLO_STATUS_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Failed to read EEPROM at offset 0x%X, read status %d\n", index,
                      (int)shared);
        return KOR_EEPROM_READ_FAILED;
    }
    KorDelayMicroseconds(kWordWaitUs);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixWriteEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t value) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->MacType == 67) {
        _KorTremixSetEecdAccessBit(adapter);
    }
    uint32_t size = 0;
    KOR_STATUS status = KorGetEepromSize(handle, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Failed to get EEPROM size\n");
        return status;
    }
    if (index >= size || index > 0xFFFF) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Provided WordIndex exceeds the EEPROM size\n");
        return KOR_EEPROM_INDEX_BAD;
    }
    uint16_t data = value;
    const int32_t shared = gemlo_write_nvm(&context->Hw, (uint16_t)index, 1, &data);
    if (shared != GEMLO_STATUS_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Failed to write EEPROM at offset 0x%X, write status %d\n", index,
                      (int)shared);
        status = KOR_EEPROM_WRITE_FAILURE;
    }
    uint16_t back = 0;
    (void)gemlo_read_nvm(&context->Hw, (uint16_t)index, 1, &back);
    KorDelayMicroseconds(kWordWaitUs);
    return status;
}

KOR_STATUS _KorTremixReadEepromBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count, uint16_t* buffer) {
    uint32_t size = 0;
    if (buffer == nullptr || KorGetEepromSize(handle, &size) != KOR_SUCCESS || first >= size) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t i = 0; i < count && first + i < size; ++i) {
        const KOR_STATUS status = _KorTremixReadEeprom16(handle, first + i, &buffer[i]);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

// ---- Checksum -------------------------------------------------------------------------------------

KOR_STATUS _KorTremixCalculateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (checksum == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t sum = 0;
    for (uint32_t i = 0; i < KOR_TREMIX_WORD_CHECKSUM; ++i) {
        uint16_t word = 0;
        (void)KorReadEeprom16(handle, i, &word);
        sum = (uint16_t)(sum + word);
    }
    *checksum = (uint16_t)(KOR_TREMIX_CHECKSUM_TARGET - sum);
    return KOR_SUCCESS;
}

bool _KorTremixIsEepromChecksumValid(KOR_ADAPTER_HANDLE handle) {
    uint16_t computed = 0;
    uint16_t stored = 0;
    return _KorTremixCalculateShadowRamSwChecksum(handle, &computed) == KOR_SUCCESS &&
           KorReadEeprom16(handle, KOR_TREMIX_WORD_CHECKSUM, &stored) == KOR_SUCCESS && computed == stored;
}

KOR_STATUS _KorGqabUpdateImageChecksum(KOR_ADAPTER_HANDLE /*handle*/, uint16_t* image) {
    if (image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    auto* copy = static_cast<uint16_t*>(KOR_ALLOCATE(KOR_TREMIX_WORD_CHECKSUM * sizeof(uint16_t)));
    if (copy == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memcpy(copy, image, KOR_TREMIX_WORD_CHECKSUM * sizeof(uint16_t));
    uint16_t sum = 0;
    for (uint32_t i = 0; i < KOR_TREMIX_WORD_CHECKSUM; ++i) {
        sum = (uint16_t)(sum + copy[i]);
    }
    KOR_FREE(copy);
    image[KOR_TREMIX_WORD_CHECKSUM] = (uint16_t)(KOR_TREMIX_CHECKSUM_TARGET - sum);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixValidateEepromChecksum(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return gemlo_validate_nvm_checksum(&context->Hw) == GEMLO_STATUS_SUCCESS ? KOR_SUCCESS : KOR_EEPROM_READ_FAILED;
}

KOR_STATUS _KorTremixUpdateEepromChecksum(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (_KorTremixIsHub(mac)) {
        const uint32_t word = mac <= 54 ? kWordHubValidFlagOld : kWordHubValidFlagNew;
        const uint16_t bit = mac <= 54 ? 0x0040 : 0x0001;
        uint16_t value = 0;
        if (KorReadEeprom16(handle, word, &value) == KOR_SUCCESS) {
            (void)KorWriteEeprom16(handle, word, (uint16_t)(value | bit));
        }
    }
    if (mac == 31) {
        KorDebugPrint(kTraceEeprom, "Checking and updating gql flash OpCodes\n");
        KOR_FLASH_INFO flash = {};
        const KOR_EEPROM_INFO* eeprom = KorGetEepromInfo(handle);
        if (eeprom != nullptr && eeprom->Type == KOR_TREMIX_EEPROM_KIND_EMULATED &&
            KorGetFlashInfo(handle, &flash) == KOR_SUCCESS && flash.PartApplied != 0) {
            uint16_t w11 = 0;
            if (KorReadEeprom16(handle, 0x11, &w11) == KOR_SUCCESS && (w11 >> 8) != flash.Part.SectorEraseOpcode) {
                KorDebugPrint(kTraceEeprom, "  Fixing word 11h, was incorrect sector erase opcode.\n");
                (void)KorWriteEeprom16(handle, 0x11, (uint16_t)((w11 & 0xFF) | flash.Part.SectorEraseOpcode << 8));
            }
            uint16_t w12 = 0;
            if (KorReadEeprom16(handle, 0x12, &w12) == KOR_SUCCESS) {
                uint16_t fixed = w12;
                const uint16_t eraseSize = flash.Part.SectorSize == 4096 ? 0x0004 : 0x0000;
                if ((flash.Part.SectorSize == 256 || flash.Part.SectorSize == 4096) && (fixed & 0x000C) != eraseSize) {
                    KorDebugPrint(kTraceEeprom, "  Fixing word 12h, was incorrect sector erase size.\n");
                    fixed = (uint16_t)((fixed & ~0x000Cu) | eraseSize);
                }
                if ((fixed & 0x0080) == 0) {
                    KorDebugPrint(kTraceEeprom, "  Fixing word 12h, setting FLOP loaded from NVM.\n");
                    fixed |= 0x0080;
                }
                if (fixed != w12) {
                    (void)KorWriteEeprom16(handle, 0x12, fixed);
                }
            }
            uint16_t w15 = 0;
            if (KorReadEeprom16(handle, 0x15, &w15) == KOR_SUCCESS && (w15 & 0x0080) != 0) {
                KorDebugPrint(kTraceEeprom, "  Fixing word 15h, disabling HW NVM ID.\n");
                (void)KorWriteEeprom16(handle, 0x15, (uint16_t)(w15 & ~0x0080u));
            }
        }
    }
    const int32_t shared = gemlo_update_nvm_checksum(&context->Hw);
    uint16_t flush = 0;
    (void)gemlo_read_nvm(&context->Hw, 0, 1, &flush);
    if (shared == GEMLO_STATUS_SUCCESS) {
        return KOR_SUCCESS;
    }
    const char* recorded = KorGetNvmWriteFailure(handle);
    if (recorded == nullptr || recorded[0] == '\0') {
        KorSetNvmWriteFailure(handle, "the checksum word's update or the commit of the NVM to flash did not complete");
    }
    return KOR_EEPROM_WRITE_FAILURE;
}

KOR_STATUS _KorTremixReloadEeprom(KorAdapter* adapter) {
    uint32_t extended = 0;
    if (_KorTremixRead(adapter, KOR_TREMIX_REG_CTRL_EXT, &extended) == KOR_SUCCESS) {
        _KorTremixWrite(adapter, KOR_TREMIX_REG_CTRL_EXT, extended | KOR_TREMIX_CTRL_EXT_RELOAD);
    }
    KorDelayMilliseconds(kReloadWaitMs);
    return KOR_SUCCESS;
}

// ---- Ports and MAC words -------------------------------------------------------------------------

uint32_t _KorTremixGetPortNumber(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return 0;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    uint32_t port = _KorTremixPciFunction(adapter);
    if (mac > 65) {
        port = (_KorTremixReadOr(adapter, KOR_TREMIX_REG_STATUS, 0) >> 2) & 0x3;
    } else if (_KorTremixIsIn(mac, 53, 62)) {
        port = 0;
    }
    if (mac == 20 || _KorTremixIsIn(mac, 63, 65)) {
        uint16_t word = 0;
        if (KorReadEeprom16(handle, kWordPortSwap, &word) == KOR_SUCCESS && (word & kPortSwapBit) != 0) {
            port = port == 0 ? 1 : 0;
        }
    }
    return port;
}

KOR_STATUS _KorTremixReadMacAddressFromEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* address) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_MAC_TYPE mac = _KorGetAdapterFromHandle(handle)->MacType;
    const uint32_t port = _KorTremixGetPortNumber(handle);
    KOR_STATUS status = KOR_INVALID_PARAMETER;
    if (type == kMacAddressOwn) {
        status = _KorTremixReadAddressWords(handle, 0, address);
    } else if (type == kMacAddressAlternateOld) {
        uint32_t base = 0;
        if (!_KorTremixOldAlternateBase(handle, mac, port, &base)) {
            return KOR_INVALID_PARAMETER;
        }
        return _KorTremixReadAddressWords(handle, base, address);
    } else if (type == kMacAddressAlternateBlock) {
        uint16_t pointer = 0;
        status = KorReadEeprom16(handle, KOR_TREMIX_WORD_ALT_MAC_POINTER, &pointer);
        if (status == KOR_SUCCESS) {
            status = _KorTremixReadAddressWords(handle, pointer, address);
        }
    } else {
        return KOR_INVALID_PARAMETER;
    }
    if (status == KOR_SUCCESS && port == 1) {
        address[5] ^= 0x01;
    }
    return status;
}

KOR_STATUS _KorTremixWriteMacAddressToEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* address) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_MAC_TYPE mac = _KorGetAdapterFromHandle(handle)->MacType;
    const uint32_t port = _KorTremixGetPortNumber(handle);
    if (type == kMacAddressOwn) {
        uint8_t stored[6];
        memcpy(stored, address, sizeof(stored));
        if (port == 1) {
            stored[5] ^= 0x01;  // the stored base address is port 0's
        }
        return _KorTremixWriteAddressWords(handle, 0, stored);
    }
    uint32_t base = 0;
    if (type == kMacAddressAlternateOld && _KorTremixOldAlternateBase(handle, mac, port, &base)) {
        return _KorTremixWriteAddressWords(handle, base, address);
    }
    return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
}

KOR_STATUS _KorGqsReadMacAddressFromEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* address) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t port = _KorTremixGetPortNumber(handle);
    if (type == kMacAddressOwn) {
        return _KorTremixReadAddressWords(handle, _KorTremixLanSectionOfPort(port), address);
    }
    if (type == kMacAddressAlternateBlock) {
        uint16_t pointer = 0;
        const KOR_STATUS status = KorReadEeprom16(handle, KOR_TREMIX_WORD_ALT_MAC_POINTER, &pointer);
        if (status != KOR_SUCCESS) {
            return status;
        }
        const uint32_t shift = port >= 1 && port <= 3 ? 3 * port : 0;
        return _KorTremixReadAddressWords(handle, (uint32_t)pointer + shift, address);
    }
    return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
}

KOR_STATUS _KorGqsWriteMacAddressToEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* address) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (type != kMacAddressOwn) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const KOR_MAC_TYPE mac = adapter->MacType;
    KOR_STATUS status = KOR_SUCCESS;
    if (mac == 70 && (_KorTremixReadOr(adapter, KOR_TREMIX_REG_FLASH_MAC_PLACE, 0) & kFlashMacPlaceEeprom) == 0) {
        for (uint32_t i = 0; i < 6 && status == KOR_SUCCESS; ++i) {
            status = KorWriteFlash8(handle, i, address[i]);
        }
    } else {
        status =
            _KorTremixWriteAddressWords(handle, _KorTremixLanSectionOfPort(_KorTremixGetPortNumber(handle)), address);
    }
    if (mac == 66) {
        return status;
    }
    uint16_t pointer = 0;
    if (KorReadEeprom16(handle, KOR_TREMIX_WORD_ALT_MAC_POINTER, &pointer) == KOR_SUCCESS &&
        !_KorTremixNoPointer(pointer)) {
        const uint32_t function = _KorTremixPciFunction(adapter);
        const uint32_t shift = function >= 1 && function <= 3 ? 3 * function : 0;
        (void)_KorTremixWriteAddressWords(handle, (uint32_t)pointer + shift, address);
    }
    return status;
}

KOR_STATUS _KorGqagWriteMacAddressToEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* address) {
    static const char* const kName = "_KorGqagWriteMacAddressToEeprom";
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering %s\n", kName);
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = KOR_SUCCESS;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Invalid adapter handle.\n");
        status = KOR_INVALID_ADAPTER_HANDLE;
    } else if (address == nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: MacAddress is NULL.\n");
        status = KOR_INVALID_PARAMETER;
    } else {
        const uint32_t mode = KorGetFlashAccessMode(handle);
        KorDebugPrint(kTraceEeprom, "FlashMode is %d\n", (int)mode);
        if (mode == 1) {
            status = _KorGqsWriteMacAddressToEeprom(handle, type, address);
        } else if (mode != 0) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Unsupported flash mode\n");
            status = KOR_FLASH_DOES_NOT_EXIST;
        } else {
            uint32_t buffer[kHostInterfaceBufferBytes / 4] = {};
            auto* bytes = reinterpret_cast<uint8_t*>(buffer);
            bytes[0] = kHostInterfaceSetMac;
            bytes[1] = 6;
            memcpy(bytes + 4, address, 6);
            uint8_t sum = 0;
            for (uint32_t i = 0; i < 10; ++i) {
                sum = (uint8_t)(sum + bytes[i]);
            }
            bytes[3] = (uint8_t)(0x100 - sum);
            if (gemlo_host_interface_command(&context->Hw, buffer, kHostInterfaceBufferBytes) != GEMLO_STATUS_SUCCESS) {
                KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Sending host interface command failed\n");
                status = KOR_TREMIX_HOST_INTERFACE_SEND_FAILED;
            } else if (bytes[2] != 1) {
                KorDebugPrint(KOR_TREMIX_TRACE_ERROR,
                              "Host interface command returned unsuccessful status, status = %d\n", bytes[2]);
                status = KOR_TREMIX_HOST_INTERFACE_FAILED;
            }
        }
    }
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "%s: returning %d\n", kName, (int)status);
    return status;
}

uint32_t _KorTremixLanSectionCount(KOR_MAC_TYPE mac) {
    if (mac == 20) {
        return 2;
    }
    if (mac == 31 || _KorTremixIsIn(mac, 50, 55) || _KorTremixIsIn(mac, 57, 64) || _KorTremixIsIn(mac, 70, 72)) {
        return 1;
    }
    return 4;
}

KOR_STATUS _KorTremixPreserveMacAddressWords(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count) {
    if (!KorIsAdapterHandleValid(handle) || image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_MAC_TYPE mac = _KorGetAdapterFromHandle(handle)->MacType;
    const uint32_t sections = _KorTremixLanSectionCount(mac);
    for (uint32_t s = 0; s < sections; ++s) {
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t index = KOR_TREMIX_LAN_SECTIONS[s] + i;
            uint16_t word = 0;
            if (index < count && KorReadEeprom16(handle, index, &word) == KOR_SUCCESS) {
                image[index] = word;
            }
        }
    }
    if (mac >= 67 && count > KOR_TREMIX_WORD_ALT_MAC_POINTER) {
        const uint16_t pointer = image[KOR_TREMIX_WORD_ALT_MAC_POINTER];
        if (!_KorTremixNoPointer(pointer)) {
            for (uint32_t i = pointer; i < (uint32_t)pointer + 3 * sections && i < count; ++i) {
                image[i] = 0xFFFF;
            }
        }
    }
    return KOR_SUCCESS;
}
