// Shadow-RAM words, NVM pointers and PFA TLVs of a 100-gigabit device, reached through the
// access layer on the handle of the device's primary adapter. TLV lengths and the module
// length come from the NVM: the walk is done in 32 bits and ends after as many steps as the
// module has words, so that no length read from the device can make it wrap or loop.
#include "pfa/orva_pfa.h"

#include "kor_ops_logic.h"
#include "log/orva_log.h"

namespace {

constexpr uint32_t ORVA_POINTER_MASK = 0x7FFF;
constexpr uint32_t ORVA_POINTER_IN_SECTORS = 0x8000;
constexpr uint32_t ORVA_SECTOR_WORD_SHIFT = 11;  // 4 KB sectors of 2048 words
constexpr uint32_t ORVA_TLV_HEADER_WORDS = 2;

// Finds the TLV and reads its length word.
ORVA_STATUS _OrvaPfaFindTlv(ORVA_DEVICE* device, uint32_t start, uint16_t type, uint32_t* offset, uint16_t* length) {
    ORVA_STATUS status = _OrvaGetTlvOffset(device, start, type, offset);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_PFA, "_OrvaGetTlvOffset status", status);
        return status;
    }
    status = _OrvaReadShadowram16(device, *offset + 1, length);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_PFA, "_OrvaReadShadowram16 status", status);
    }
    return status;
}

}  // namespace

ORVA_STATUS _OrvaReadShadowram16(ORVA_DEVICE* device, uint32_t word, uint16_t* value) {
    KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
    if (handle == nullptr || value == nullptr) {
        return ORVA_NOT_IMPLEMENTED;
    }
    const KOR_STATUS status = KorReadEeprom16(handle, word, value);
    if (status != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_HW, "KorReadEeprom16 status", status);
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaReadShadowramBuffer16(ORVA_DEVICE* device, uint32_t word, uint16_t* buffer, uint32_t count) {
    KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
    if (handle == nullptr || buffer == nullptr || count == 0) {
        return ORVA_NOT_IMPLEMENTED;
    }
    const KOR_STATUS status = KorReadEepromBuffer16(handle, word, count, buffer);
    if (status != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_HW, "KorReadEepromBuffer16 status", status);
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaWriteShadowram16(ORVA_DEVICE* device, uint32_t word, uint16_t value) {
    KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
    if (handle == nullptr) {
        return ORVA_NOT_IMPLEMENTED;
    }
    const KOR_STATUS status = KorWriteEeprom16(handle, word, value);
    if (status != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_HW, "KorWriteEeprom16 status", status);
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaWriteShadowramBuffer16(ORVA_DEVICE* device, uint32_t word, const uint16_t* values, uint32_t count) {
    if (OrvaGetPrimaryAdapterHandle(device) == nullptr || values == nullptr || count == 0) {
        return ORVA_NOT_IMPLEMENTED;
    }
    for (uint32_t i = 0; i < count; i++) {
        const ORVA_STATUS status = _OrvaWriteShadowram16(device, word + i, values[i]);
        if (status != ORVA_SUCCESS) {
            return status;
        }
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaGetPfaOffset(ORVA_DEVICE* device, uint16_t* pointer) {
    if (device == nullptr || pointer == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    return _OrvaReadShadowram16(device, ORVA_SR_PFA_POINTER_WORD, pointer);
}

ORVA_STATUS _OrvaGetTlvOffset(ORVA_DEVICE* device, uint32_t start, uint16_t type, uint32_t* offset) {
    if (device == nullptr || offset == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    uint16_t length = 0;
    ORVA_STATUS status = _OrvaReadShadowram16(device, start, &length);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_PFA, "_OrvaReadShadowram16 status", status);
        return status;
    }
    // The module spans words start .. start + length - 1; a TLV's type word must lie before
    // its last word. Each step moves at least two words, so `length` steps reach the end.
    const uint32_t end = start + length - 1;
    uint32_t position = start + 1;
    for (uint32_t step = 0; step < length && position < end; step++) {
        uint16_t word = 0;
        status = _OrvaReadShadowram16(device, position, &word);
        if (status == ORVA_SUCCESS && word == type) {
            *offset = position;
            return ORVA_SUCCESS;
        }
        uint16_t size = 0;
        if (status == ORVA_SUCCESS) {
            status = _OrvaReadShadowram16(device, position + 1, &size);
        }
        if (status != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_PFA, "_OrvaReadShadowram16 status", status);
            return status;
        }
        position += size + ORVA_TLV_HEADER_WORDS;
    }
    return ORVA_TLV_NOT_FOUND;
}

ORVA_STATUS _OrvaReadTlv(ORVA_DEVICE* device, uint32_t start, uint16_t type, uint16_t* values, uint16_t* length) {
    if (device == nullptr || length == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    uint32_t offset = 0;
    uint16_t size = 0;
    ORVA_STATUS status = _OrvaPfaFindTlv(device, start, type, &offset, &size);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    if (values != nullptr) {
        // The caller's count is read from the device only when the TLV holds that many words.
        if (*length > size) {
            ORVA_LOG_STATUS(ORVA_SOURCE_PFA, "TLV holds fewer words than asked", size);
            return ORVA_TLV_TOO_SHORT;
        }
        status = _OrvaReadShadowramBuffer16(device, offset + ORVA_TLV_HEADER_WORDS, values, *length);
        if (status != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_PFA, "_OrvaReadEepromBuff16 status", status);
            return status;
        }
    }
    *length = size;
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaModifyTlv(ORVA_DEVICE* device, uint32_t start, uint16_t type, const uint16_t* values, uint16_t count) {
    if (device == nullptr || values == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    uint32_t offset = 0;
    uint16_t size = 0;
    ORVA_STATUS status = _OrvaPfaFindTlv(device, start, type, &offset, &size);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    if (size < count) {
        return ORVA_TLV_TOO_SHORT;
    }
    // The length word stays as it is: writing a smaller count there would cut the TLV short
    // and leave its last words in the way of the walk to the next TLV.
    status = _OrvaWriteShadowramBuffer16(device, offset + ORVA_TLV_HEADER_WORDS, values, count);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_PFA, "_OrvaWriteShadowramBuffer16 status", status);
    }
    return status;
}

ORVA_STATUS _OrvaValidateNvmPointer(uint32_t* pointer) {
    if (pointer == nullptr) {
        return ORVA_INVALID_NVM_POINTER;
    }
    const uint32_t value = *pointer & ORVA_POINTER_MASK;
    if (value == 0 || value == ORVA_POINTER_MASK) {
        OrvaDebugPrint(ORVA_LOG_PROGRESS, "%s:%s:%d: Invalid pointer 0x%X\n", ORVA_SOURCE_PFA, __func__, __LINE__,
                       *pointer);
        return ORVA_INVALID_NVM_POINTER;
    }
    *pointer = (*pointer & ORVA_POINTER_IN_SECTORS) != 0 ? value << ORVA_SECTOR_WORD_SHIFT : value;
    return ORVA_SUCCESS;
}

bool _OrvaIsCapabilitySet(ORVA_DEVICE* device, uint32_t capability) {
    KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
    if (handle == nullptr || capability != ORVA_CAPABILITY_TX_SCHED_COMPAT_MODE) {
        return false;
    }
    bool enabled = false;
    const KOR_STATUS status = KorIsTxTopoSchedEnabled(handle, &enabled);
    if (status != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_PFA, "KorIsTxTopoSchedEnabled status", status);
        return false;
    }
    return enabled;
}
