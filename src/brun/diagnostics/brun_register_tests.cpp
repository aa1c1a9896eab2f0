// Write-and-read-back tests of the device: blocks of MAC registers with fixed and random
// patterns, the FIFO pattern test, table-driven register and PHY-register tests, and the EEPROM
// checksum word. Every access goes through the access layer and its status is looked at: a
// register that cannot be read never passes.
#include "brun_family_traits.h"
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint32_t BRUN_PATTERN_PASSES = 50;
constexpr uint32_t BRUN_RANDOM_PATTERN_INDEX = 2;
constexpr uint32_t BRUN_FIXED_PATTERNS[BRUN_PATTERN_COUNT] = {0x5A5A5A5A, 0xA5A5A5A5, 0, 0x00000000, 0xFFFFFFFF};

uint32_t _BrunRandomHalf() {
    const float product = (float)_BrunGetRandomNumber() * 65535.0f;
    return (uint32_t)(int32_t)((double)product * (1.0 / 2147483648.0)) & 0xFFFF;
}

bool _BrunStopped(volatile uint32_t* stop) { return stop != nullptr && *stop == BRUN_STOP; }

}  // namespace

uint32_t _BrunGetTestPattern(uint32_t index) {
    if (index % BRUN_PATTERN_COUNT != BRUN_RANDOM_PATTERN_INDEX) {
        return BRUN_FIXED_PATTERNS[index % BRUN_PATTERN_COUNT];
    }
    const uint32_t high = _BrunRandomHalf();
    return (high << 16) | _BrunRandomHalf();
}

uint32_t _BrunBlockMemoryTest(BRUN_ADAPTER_NODE* node, uint32_t offset, uint32_t startValue, uint32_t compareMask,
                              uint32_t count, uint32_t stride, volatile uint32_t* stop) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    uint32_t mismatches = 0;
    for (uint32_t index = 0; index < count && !_BrunStopped(stop); index++, offset += stride) {
        uint32_t read = 0;
        const KOR_STATUS written = KorWriteMacRegister32(handle, offset, startValue);
        const KOR_STATUS status = written == KOR_SUCCESS ? KorReadMacRegister32(handle, offset, &read) : written;
        if (status == KOR_SUCCESS && read == (startValue & compareMask)) {
            continue;
        }
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunBlockMemoryTest:\n");
        KorDebugPrint(BRUN_DEBUG_ERROR, "Error occurred at address: %X\n", offset);
        KorDebugPrint(BRUN_DEBUG_ERROR, "Index:  %d\n", index);
        KorDebugPrint(BRUN_DEBUG_ERROR, "StartValue:  %X\n", startValue);
        KorDebugPrint(BRUN_DEBUG_ERROR, "PatternMask: %X\n", compareMask);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Register access failed: 0x%X\n", status);
        } else {
            KorDebugPrint(BRUN_DEBUG_ERROR, "ReadValue:   %X\n", read);
        }
        KorDebugPrint(BRUN_DEBUG_ERROR, "(StartValue & PatternMask): %X\n", startValue & compareMask);
        mismatches++;
    }
    return mismatches;
}

uint32_t _BrunRegisterPatternTest(BRUN_ADAPTER_NODE* node, uint32_t offset, uint32_t compareMask, uint32_t valueMask,
                                  uint32_t count, volatile uint32_t* stop) {
    for (uint32_t pass = 0; pass < BRUN_PATTERN_PASSES && !_BrunStopped(stop); pass++) {
        const uint32_t pattern = _BrunGetTestPattern(pass);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running pattern test with pattern 0x%08x\n", pattern);
        const uint32_t errors = _BrunBlockMemoryTest(node, offset, pattern & valueMask, compareMask, count, 4, stop);
        if (errors != 0) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Error count at %d, quitting test\n", errors);
            return errors;
        }
    }
    return 0;
}

KOR_STATUS _BrunFifoPatternTest(BRUN_ADAPTER_NODE* node, uint32_t dwordCount, volatile uint32_t* stop) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (_BrunMacTypeHasTrait(KorGetMacType(handle), BRUN_MAC_TRAIT_FIFO_STATUS_CHECK)) {
        const KOR_STATUS status = KorReadStatusRegisterValue(handle, 0);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    KOR_STATUS result = KOR_SUCCESS;
    const uint32_t randomPattern = _BrunGetTestPattern(BRUN_RANDOM_PATTERN_INDEX);
    for (uint32_t p = 0; p < BRUN_PATTERN_COUNT && !_BrunStopped(stop); p++) {
        const uint32_t pattern = p == BRUN_RANDOM_PATTERN_INDEX ? randomPattern : BRUN_FIXED_PATTERNS[p];
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running pattern test with pattern 0x%08x\n", pattern);
        for (uint32_t i = 0; i < dwordCount; i++) {
            uint32_t read = 0;
            const KOR_STATUS written = KorWriteFifo32(handle, i, pattern);
            if (written == KOR_SUCCESS && KorReadFifo32(handle, i, &read) == KOR_SUCCESS && read == pattern) {
                continue;
            }
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          "_BrunFifoPatternTest: DWORD %d ReadValue 0x%08x but expected 0x%08x. Rereading..\n", i, read,
                          pattern);
            read = 0;
            if (written == KOR_SUCCESS && KorReadFifo32(handle, i, &read) == KOR_SUCCESS && read == pattern) {
                continue;
            }
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          "_BrunFifoPatternTest: DWORD %d ReadValue 0x%08x but expected 0x%08x. Failing..\n", i, read,
                          pattern);
            result = BRUN_STATUS_FIFO_TEST_FAILED;
            break;
        }
    }
    return result;
}

KOR_STATUS _BrunGenericTestFifo(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    const uint32_t size = KorGetFifoSize(node->AdapterHandle, 0);
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering generic FIFO test.\n");
    (void)KorStopAdapter(node->AdapterHandle);
    return _BrunFifoPatternTest(node, size / 4, stop);
}

KOR_STATUS _BrunRegisterSequenceTest(BRUN_ADAPTER_NODE* node, BRUN_REGISTER_TEST_ENTRY* table, uint32_t rows,
                                     volatile uint32_t* stop) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_STATUS result = KOR_SUCCESS;
    for (uint32_t i = 0; i < rows && !_BrunStopped(stop); i++) {
        BRUN_REGISTER_TEST_ENTRY& row = table[i];
        KOR_STATUS access = KOR_SUCCESS;
        if (row.WriteFirst) {
            const uint32_t value = row.WriteValue != 0 ? row.WriteValue : row.CompareMask;
            access = KorWriteMacRegister32(handle, row.Offset, value & row.WriteMask);
            KorDelayMicroseconds(row.DelayMicroseconds);
        }
        if (row.Passed) {
            continue;
        }
        uint32_t read = 0;
        if (access == KOR_SUCCESS) {
            access = KorReadMacRegister32(handle, row.Offset, &read);
        }
        row.ReadValue = read;
        if (access == KOR_SUCCESS && (read & row.CompareMask) == row.ExpectedValue) {
            row.Passed = 1;
            continue;
        }
        row.Passed = 0;
        if (access != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Offset 0x%08x could not be accessed: 0x%X\n", row.Offset, access);
        } else {
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          "Offset 0x%08x not expected value. Expected/Masked = 0x%08x/0x%08x, Register = 0x%08x\n",
                          row.Offset, row.ExpectedValue, read & row.CompareMask, read);
        }
        result = BRUN_STATUS_REGISTER_TEST_FAILED;
    }
    return result;
}

KOR_STATUS _BrunPhyRegisterTest(BRUN_ADAPTER_NODE* node, BRUN_PHY_REGISTER_TEST_ENTRY* table, uint32_t rows,
                                volatile uint32_t* stop) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_STATUS result = KOR_SUCCESS;
    for (uint32_t i = 0; i < rows && !_BrunStopped(stop); i++) {
        BRUN_PHY_REGISTER_TEST_ENTRY& row = table[i];
        const uint32_t page = row.Address >> 16;
        const uint32_t reg = row.Address & 0xFFFF;
        uint16_t value = 0;
        if (row.WriteFirst) {
            if (KorReadPhyRegister16Ex(handle, page, reg, &value) != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Can't read PHY register %x.%04x initial value.\n", page, reg);
                row.Passed = 0;
                return BRUN_STATUS_REGISTER_TEST_FAILED;
            }
            row.InitialValue = value;
            if (KorWritePhyRegister16Ex(handle, page, reg, (uint16_t)(row.WriteValue & row.Mask)) != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Can't write PHY register %x.%04x.\n", page, reg);
                return BRUN_STATUS_REGISTER_TEST_FAILED;
            }
            KorDelayMicroseconds(row.DelayMicroseconds);
        }
        if (KorReadPhyRegister16Ex(handle, page, reg, &value) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Can't read PHY register %x.%04x.\n", page, reg);
            row.Passed = 0;
            return BRUN_STATUS_REGISTER_TEST_FAILED;
        }
        const uint16_t masked = (uint16_t)(value & row.Mask);
        if (masked == (uint16_t)row.ExpectedValue) {
            row.Passed = 1;
        } else {
            row.Passed = 0;
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          "Offset %x.%04x not expected value. Expected/Masked = 0x%04x/0x%04x, Register = 0x%04x\n",
                          page, reg, (uint16_t)row.ExpectedValue, masked, value);
            result = BRUN_STATUS_REGISTER_TEST_FAILED;
        }
        if (row.WriteFirst && KorWritePhyRegister16Ex(handle, page, reg, (uint16_t)row.InitialValue) != KOR_SUCCESS) {
            row.Passed = 0;
            KorDebugPrint(BRUN_DEBUG_ERROR, "Can't write PHY register %x.%04x initial value.\n", page, reg);
            result = BRUN_STATUS_REGISTER_TEST_FAILED;
        }
    }
    return result;
}

KOR_STATUS _BrunTestEepromChecksumWord(BRUN_ADAPTER_NODE* node, uint32_t wordOffset) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorStopAdapter(handle);
    uint16_t stored = 0;
    uint16_t computed = 0;
    const KOR_STATUS read = KorReadEeprom16(handle, wordOffset, &stored);
    const KOR_STATUS sum = KorCalculateShadowRamSwChecksum(handle, &computed);
    if (read != KOR_SUCCESS || sum != KOR_SUCCESS || stored != computed) {
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    const KOR_STATUS size = KorVerifyEepromSizeWord(handle);
    return size == KOR_SUCCESS || size == KOR_NOT_IMPLEMENTED ? KOR_SUCCESS : BRUN_STATUS_EEPROM_UNCONFIGURED;
}

bool _BrunCompareMaskedBits(uint32_t readValue, uint32_t expected, uint32_t mask, uint32_t width) {
    for (uint32_t bit = 0; bit < width && bit < 32; bit++) {
        const uint32_t b = 1u << bit;
        if ((mask & b) != 0 && (readValue & b) != (expected & b)) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Bit %d mismatch error", bit);
            return false;
        }
    }
    return true;
}

uint32_t _BrunMergeMaskedBits(uint32_t current, uint32_t value, uint32_t mask, uint32_t width) {
    uint32_t merged = 0;
    for (uint32_t bit = 0; bit < width && bit < 32; bit++) {
        const uint32_t b = 1u << bit;
        merged |= (mask & b) != 0 ? (value & b) : (current & b);
    }
    return merged;
}
