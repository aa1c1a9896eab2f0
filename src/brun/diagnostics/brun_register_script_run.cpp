// Running a register script: each line reads, compares, writes or waits, in order. Every
// access's status is looked at: the run stops at the first access that fails, or the first
// compare that does not match, and names that line.
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_pci.h"

namespace {

constexpr uint32_t BRUN_ALL_BITS = 0xFFFFFFFF;

uint32_t _BrunAccessWidth(uint32_t memoryType) {
    switch (memoryType) {
    case BRUN_MEMORY_PHY:
    case BRUN_MEMORY_EEPROM: return 16;
    case BRUN_MEMORY_FLASH: return 8;
    default: return 32;
    }
}

KOR_STATUS _BrunScriptRead(BRUN_ADAPTER_NODE* node, const BRUN_SCRIPT_LINE& line, uint32_t* value) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_STATUS status = KOR_NOT_IMPLEMENTED;
    uint16_t half = 0;
    uint8_t byte = 0;
    switch (line.MemoryType) {
    case BRUN_MEMORY_CSR: return KorReadMacRegister32(handle, line.Offset, value);
    case BRUN_MEMORY_PHY:
        status = KorReadPhyRegister16Ex(handle, line.Offset >> 16, line.Offset & 0xFFFF, &half);
        *value = half;
        return status;
    case BRUN_MEMORY_FIFO: return KorReadFifo32(handle, line.Offset, value);
    case BRUN_MEMORY_EEPROM:
        status = KorReadEeprom16(handle, line.Offset, &half);
        *value = half;
        return status;
    case BRUN_MEMORY_FLASH:
        status = KorReadFlash8(handle, line.Offset, &byte);
        *value = byte;
        return status;
    case BRUN_MEMORY_PCI: return KorReadPciConfig32(node->Location, line.Offset, value);
    case BRUN_MEMORY_MSIX: return KorReadMsixTable32(handle, line.Offset, value);
    default: return status;
    }
}

KOR_STATUS _BrunScriptWrite(BRUN_ADAPTER_NODE* node, const BRUN_SCRIPT_LINE& line, uint32_t value) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    switch (line.MemoryType) {
    case BRUN_MEMORY_CSR: return KorWriteMacRegister32(handle, line.Offset, value);
    case BRUN_MEMORY_PHY:
        return KorWritePhyRegister16Ex(handle, line.Offset >> 16, line.Offset & 0xFFFF, (uint16_t)value);
    case BRUN_MEMORY_FIFO: return KorWriteFifo32(handle, line.Offset, value);
    case BRUN_MEMORY_EEPROM: return KorWriteEeprom16(handle, line.Offset, (uint16_t)value);
    case BRUN_MEMORY_FLASH: return KorWriteFlash8(handle, line.Offset, (uint8_t)value);
    case BRUN_MEMORY_PCI: return KorWritePciConfig32(node->Location, line.Offset, value);
    case BRUN_MEMORY_MSIX: return KorWriteMsixTable32(handle, line.Offset, value);
    default: return KOR_NOT_IMPLEMENTED;
    }
}

void _BrunReportLine(const BRUN_SCRIPT_LINE& line, uint32_t read, uint32_t* offset, uint32_t* value, uint32_t* number) {
    if (offset != nullptr) {
        *offset = line.Offset;
    }
    if (value != nullptr) {
        *value = read;
    }
    if (number != nullptr) {
        *number = line.LineNumber;
    }
}

KOR_STATUS _BrunAccessFailed(const BRUN_SCRIPT_LINE& line, KOR_STATUS status, uint32_t* offset, uint32_t* value,
                             uint32_t* number) {
    KorDebugPrint(BRUN_DEBUG_ERROR, "Line %d: %s register 0x%x could not be accessed: 0x%X\n", line.LineNumber,
                  _BrunGetMemoryTypeName(line.MemoryType), line.Offset, status);
    _BrunReportLine(line, 0, offset, value, number);
    return status;
}

}  // namespace

KOR_STATUS _BrunRunRegisterScript(BRUN_ADAPTER_NODE* node, uint32_t* offset, uint32_t* value, uint32_t* number) {
    for (const auto* line = static_cast<const BRUN_SCRIPT_LINE*>(node->RegisterScript); line != nullptr;
         line = line->Next) {
        const char* type = _BrunGetMemoryTypeName(line->MemoryType);
        const uint32_t width = _BrunAccessWidth(line->MemoryType);
        uint32_t read = 0;
        switch (line->Operation) {
        case BRUN_SCRIPT_READ:
        case BRUN_SCRIPT_COMPARE: {
            const KOR_STATUS status = _BrunScriptRead(node, *line, &read);
            if (status != KOR_SUCCESS) {
                return _BrunAccessFailed(*line, status, offset, value, number);
            }
            if (line->Operation == BRUN_SCRIPT_READ) {
                KorDebugPrint(BRUN_DEBUG_PROGRESS, "Line %d: Read 0x%x from %s register 0x%x", line->LineNumber, read,
                              type, line->Offset);
                break;
            }
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Line %d: Comparing value 0x%x against 0x%x from %s register 0x%x...\n",
                          line->LineNumber, read, line->Value & line->Mask, type, line->Offset);
            const bool match = line->Mask == BRUN_ALL_BITS
                                   ? read == line->Value
                                   : _BrunCompareMaskedBits(read, line->Value, line->Mask, width);
            if (!match) {
                _BrunReportLine(*line, read, offset, value, number);
                KorDebugPrint(BRUN_DEBUG_ERROR, "Line %d: Compare failed! Read 0x%x. Expected 0x%x\n", line->LineNumber,
                              read, line->Value);
                return BRUN_STATUS_REGISTER_TEST_FAILED;
            }
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "PASS\n");
            break;
        }
        case BRUN_SCRIPT_WRITE: {
            uint32_t written = line->Value;
            if (line->Mask != BRUN_ALL_BITS) {
                const KOR_STATUS status = _BrunScriptRead(node, *line, &read);
                if (status != KOR_SUCCESS) {
                    return _BrunAccessFailed(*line, status, offset, value, number);
                }
                written = _BrunMergeMaskedBits(read, line->Value, line->Mask, width);
            }
            const KOR_STATUS status = _BrunScriptWrite(node, *line, written);
            if (status != KOR_SUCCESS) {
                return _BrunAccessFailed(*line, status, offset, value, number);
            }
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Line %d: Wrote %s offset 0x%x = 0x%x\n", line->LineNumber, type,
                          line->Offset, written);
            break;
        }
        case BRUN_SCRIPT_DELAY:
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Line %d: Delay %d microseconds\n", line->LineNumber, line->Value);
            KorDelayMicroseconds(line->Value);
            break;
        default:
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Line %d: Unknown operation %d\n", line->LineNumber, line->Operation);
            break;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS BrunExecuteRegisterScript(BRUN_ADAPTER_NODE* node, uint32_t* offset, uint32_t* value, uint32_t* line) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunRunRegisterScript(node, offset, value, line);
}

KOR_STATUS BrunLoadAndExecuteRegisterScript(BRUN_ADAPTER_NODE* node, const char* path, uint32_t* offset,
                                            uint32_t* value, uint32_t* line) {
    const KOR_STATUS status = BrunLoadRegisterScript(node, path, line);
    if (status != KOR_SUCCESS) {
        if (line != nullptr) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Parsing register script file failed line %d\n", *line);
        }
        return status;
    }
    return BrunExecuteRegisterScript(node, offset, value, line);
}
