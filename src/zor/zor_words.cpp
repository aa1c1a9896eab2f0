// NVM word access (adapter or image in memory) and the adapter-identity queries.
#include "zor_words.h"

#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "zor_platform.h"

uint8_t ZorUpdateChecksumAfterWrite = 1;

namespace {

// The plain value the word-by-word reader ends with at the first failing read.
constexpr ZOR_STATUS kZorPlainReadFailure = 6;
constexpr uint16_t kZorPointerUnset = 0x7FFF;

// Families whose access layer reads a run of NVM words in one call.
bool _ZorReadsWordRuns(KOR_MAC_TYPE macType) { return KorMacTypeHasTrait(macType, KOR_MAC_TRAIT_NVM_WORD_RUNS); }

// The NVM size in words of the adapter, and the bound check of a word index against it.
ZOR_STATUS _ZorCheckDeviceIndex(KOR_ADAPTER_HANDLE adapter, uint32_t index) {
    uint32_t words = 0;
    KOR_STATUS status = KorGetEepromSize(adapter, &words);
    if (status != KOR_SUCCESS) {
        return status;
    }
    return index < words ? ZOR_SUCCESS : _ZorError(ZOR_EEPROM_WORD_OUT_OF_BOUNDS);
}

}  // namespace

ZOR_STATUS ZorSetUpdateChecksumAfterWrite(uint8_t value) {
    ZorUpdateChecksumAfterWrite = value;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorReadWord(KOR_ADAPTER_HANDLE adapter, uint32_t index, uint16_t* value, const uint16_t* image,
                        uint32_t imageWords) {
    if (image != nullptr) {
        if (index >= imageWords) {
            return _ZorError(ZOR_EEPROM_WORD_OUT_OF_BOUNDS);
        }
        if (value == nullptr) {
            return KOR_INVALID_PARAMETER;
        }
        *value = image[index];
        return ZOR_SUCCESS;
    }
    ZOR_STATUS status = _ZorCheckDeviceIndex(adapter, index);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    return KorReadEeprom16(adapter, index, value);
}

ZOR_STATUS _ZorReadWords(KOR_ADAPTER_HANDLE adapter, uint32_t index, uint32_t count, uint16_t* words,
                         const uint16_t* image, uint32_t imageWords) {
    if (words == nullptr || count == 0) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (image != nullptr) {
        if (index >= imageWords || count > imageWords - index) {
            return _ZorError(ZOR_EEPROM_WORD_OUT_OF_BOUNDS);
        }
        for (uint32_t i = 0; i < count; ++i) {
            words[i] = image[index + i];
        }
        return ZOR_SUCCESS;
    }
    ZOR_STATUS status = _ZorCheckDeviceIndex(adapter, index);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    if (_ZorReadsWordRuns(KorGetMacType(adapter))) {
        return KorReadEepromBuffer16(adapter, index, count, words);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (KorReadEeprom16(adapter, index + i, &words[i]) != KOR_SUCCESS) {
            return kZorPlainReadFailure;
        }
    }
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorWriteWord(KOR_ADAPTER_HANDLE adapter, uint32_t index, uint16_t value, uint16_t** image,
                         uint32_t imageWords) {
    if (image != nullptr) {
        if (*image == nullptr) {
            return _ZorError(ZOR_BAD_PARAMETER);
        }
        if (index >= imageWords) {
            return _ZorError(ZOR_EEPROM_WORD_OUT_OF_BOUNDS);
        }
        (*image)[index] = value;
        return ZOR_SUCCESS;
    }
    ZOR_STATUS status = _ZorCheckDeviceIndex(adapter, index);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    return KorWriteEeprom16(adapter, index, value);
}

ZOR_STATUS _ZorWriteWordIfChanged(KOR_ADAPTER_HANDLE adapter, uint32_t index, uint16_t value) {
    uint16_t current = 0;
    ZOR_STATUS status = _ZorReadWord(adapter, index, &current, nullptr, 0);
    if (status != ZOR_SUCCESS || current == value) {
        return status;
    }
    return _ZorWriteWord(adapter, index, value, nullptr, 0);
}

ZOR_STATUS _ZorReadPointerWord(KOR_ADAPTER_HANDLE adapter, uint32_t index, uint16_t* value) {
    if (value == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint16_t word = 0;
    if (_ZorReadWord(adapter, index, &word, nullptr, 0) != ZOR_SUCCESS) {
        return _ZorError(ZOR_EEPROM_READ_FAILED);
    }
    if ((word & kZorPointerUnset) == kZorPointerUnset) {
        return _ZorError(ZOR_ERROR);
    }
    *value = word;
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorGetPciFunctionNumber(KOR_ADAPTER_HANDLE adapter, uint8_t* function) {
    if (function == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    KOR_DEVICE_LOCATION* location = static_cast<KOR_DEVICE_LOCATION*>(KOR_ALLOCATE(sizeof(KOR_DEVICE_LOCATION)));
    if (location == nullptr) {
        return _ZorError(ZOR_RESOURCE_ALLOCATION_FAILURE);
    }
    KOR_STATUS status = KorGetAdapterLocation(adapter, location);
    if (status == KOR_SUCCESS) {
        *function = (uint8_t)(location->DeviceFunction >> 5);
    }
    KOR_FREE(location);
    return status;
}

ZOR_STATUS _ZorGetPortNumber(KOR_ADAPTER_HANDLE adapter, uint32_t* port) {
    if (port == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    KOR_DEVICE_LOCATION location = {};
    KOR_STATUS status = KorGetAdapterLocation(adapter, &location);
    if (status != KOR_SUCCESS) {
        return _ZorError(ZOR_INVALID_ADAPTER);
    }
    const KOR_MODULE_ID module = KorGetDeviceModuleId(&location);
    if (KorFamilyHasTrait(module, KOR_FAMILY_TRAIT_PORT_FROM_FUNCTION)) {
        *port = (uint32_t)(location.DeviceFunction >> 5);
        return ZOR_SUCCESS;
    }
    if (KorFamilyHasTrait(module, KOR_FAMILY_TRAIT_PORT_FROM_MODULE)) {
        // The physical-function number the module keeps in its context, asked of the module
        // through the registry; a module that cannot tell leaves the adapter unusable here.
        return _KorModuleGetPortNumber(adapter, module, port) == KOR_SUCCESS ? ZOR_SUCCESS
                                                                             : _ZorError(ZOR_INVALID_ADAPTER);
    }
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorGetLanPortId(KOR_ADAPTER_HANDLE adapter, uint8_t* port) {
    if (port == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    ZOR_ADAPTER_FAMILY family = _ZorGetAdapterFamily(adapter);
    KOR_MAC_TYPE macType = KorGetMacType(adapter);
    uint32_t reg = 0;
    uint32_t shift = 0;
    uint32_t mask = 0;
    if (family == ZOR_FAMILY_40G) {
        reg = ZOR_REG_40G_LAN_PORT;
        mask = 0x3;
    } else if (family == ZOR_FAMILY_100G) {
        reg = ZOR_REG_100G_LAN_PORT;
        mask = 0x7;
    } else if (family == 8 || family == 13 || family == ZOR_FAMILY_10G || family == ZOR_FAMILY_10G_ADMIN ||
               KorMacTypeHasTrait(macType, KOR_MAC_TRAIT_LAN_PORT_IN_STATUS_REGISTER)) {
        reg = ZOR_REG_GIGABIT_STATUS;
        shift = 2;
        mask = 0x3;
    } else {
        return _ZorGetPciFunctionNumber(adapter, port);
    }
    uint32_t value = 0;
    if (KorReadMacRegister32(adapter, reg, &value) != KOR_SUCCESS) {
        return _ZorError(ZOR_ERROR);
    }
    *port = (uint8_t)((value >> shift) & mask);
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorGetDeviceId(KOR_ADAPTER_HANDLE adapter, uint16_t* deviceId) {
    if (deviceId == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    KOR_VENDOR_INFORMATION information = {};
    if (KorGetVendorInformation(adapter, &information) != KOR_SUCCESS) {
        return _ZorError(ZOR_ERROR);
    }
    *deviceId = information.DeviceId;
    return ZOR_SUCCESS;
}

ZOR_STATUS ZorGet4PartDeviceId(KOR_ADAPTER_HANDLE adapter, ZOR_4PART_DEVICE_ID* id) {
    if (id == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    KOR_VENDOR_INFORMATION information = {};
    if (KorGetVendorInformation(adapter, &information) != KOR_SUCCESS) {
        return _ZorError(ZOR_ERROR);
    }
    ZOR_4PART_DEVICE_ID result = {information.VendorId, information.DeviceId, information.SubsystemVendorId,
                                  information.SubsystemId};
    if (_ZorGetAdapterFamily(adapter) == ZOR_FAMILY_40G) {
        uint8_t function = 0;
        if (_ZorGetPciFunctionNumber(adapter, &function) != ZOR_SUCCESS) {
            return _ZorError(ZOR_ERROR);
        }
        if (function != 0) {
            uint32_t value = 0;
            if (KorReadMacRegister32(adapter, ZOR_REG_40G_SUBSYSTEM_ID, &value) != KOR_SUCCESS) {
                return _ZorError(ZOR_ERROR);
            }
            result.SubsystemDeviceId = (uint16_t)value;
        }
    }
    *id = result;
    return ZOR_SUCCESS;
}

void _ZorWordsToText(const uint16_t* words, uint32_t count, char* text) {
    if (words == nullptr || text == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        text[i] = (char)(words[i] & 0xFF);
    }
    text[count] = '\0';
}

ZOR_STATUS _ZorGetTlvOffset(KOR_ADAPTER_HANDLE adapter, uint32_t type, uint32_t* offset) {
    // Plain values, as the boot-configuration library expects them.
    if (adapter == nullptr || offset == nullptr) {
        return ZOR_INVALID_ADAPTER;
    }
    return KorGetTlvOffset(adapter, type, 0, 0, offset) == KOR_SUCCESS ? ZOR_SUCCESS : ZOR_ERROR;
}
