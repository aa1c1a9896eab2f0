// The 10-gigabit FIFO tests run through the module's FIFO window operations.
#include "parvox_diag_fifo.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "parvox_i.h"
#include "parvox_i_fifo.h"

namespace {

constexpr uint32_t kShiftStep = 4;
constexpr uint32_t kShiftLimit = 32;
constexpr uint32_t kEccDwordStep = 8;
constexpr uint32_t kEccSettleUs = 2;
constexpr uint32_t kEccOff = 0;
constexpr uint32_t kEccOn = 1;
constexpr uint32_t kEccPattern = 1;

bool _Stopped(volatile uint32_t* stop) { return stop != nullptr && *stop != 0; }

template <typename F>
BRUN_DIAGNOSTIC_SLOT _BrunParvoxFifoSlot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

// Sets the ECC check of both windows; the first failing write's status.
KOR_STATUS _BrunParvoxSetEcc(KOR_ADAPTER_HANDLE handle, uint32_t value) {
    const KOR_STATUS first = KorWriteMacRegister32(handle, KOR_PARVOX_REG_FIFO_FIRST_ECC, value);
    const KOR_STATUS second = KorWriteMacRegister32(handle, KOR_PARVOX_REG_FIFO_SECOND_ECC, value);
    return first != KOR_SUCCESS ? first : second;
}

}  // namespace

KOR_STATUS _BrunParvoxTestMemoryShorts(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t dwords = KorGetFifoSize(handle, 0) / 4;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting memory shorts test. Writing 0x1, 0x10, 0x100 etc to each memory DWORD "
                                       "and reading it back.\n");
    KOR_STATUS result = KOR_SUCCESS;
    for (uint32_t offset = 0; offset < dwords && result == KOR_SUCCESS && !_Stopped(stop); offset++) {
        for (uint32_t shift = 0; shift < kShiftLimit; shift += kShiftStep) {
            const uint32_t written = 1u << shift;
            uint32_t read = 0;
            // An access that fails is a failed dword as much as a wrong value is.
            const bool accessed = KorWriteFifo32(handle, offset, written) == KOR_SUCCESS &&
                                  KorReadFifo32(handle, offset, &read) == KOR_SUCCESS;
            if (!accessed || read != written) {
                KorDebugPrint(BRUN_DEBUG_ERROR,
                              " Error: Expected 0x%08x but read 0x%08X from DWORD offset %d in FIFO\n", written, read,
                              offset);
                result = BRUN_STATUS_FIFO_TEST_FAILED;
                break;
            }
        }
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Completed memory shorts test\n");
    return result;
}

KOR_STATUS _BrunParvoxTestEcc(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorResetAdapter(handle);
    if (KorGetMacType(handle) == KOR_MAC_TYPE_PARVOX_TQA) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting ECC test.\n");
    const uint32_t dwords = KorGetFifoSize(handle, 0) / 4;
    for (uint32_t offset = 0; offset < dwords && !_Stopped(stop); offset += kEccDwordStep) {
        uint32_t read = 0;
        bool accessed = _BrunParvoxSetEcc(handle, kEccOff) == KOR_SUCCESS &&
                        KorWriteFifo32(handle, offset, kEccPattern) == KOR_SUCCESS &&
                        _BrunParvoxSetEcc(handle, kEccOn) == KOR_SUCCESS;
        KorDelayMicroseconds(kEccSettleUs);
        accessed = accessed && KorReadFifo32(handle, offset, &read) == KOR_SUCCESS;
        if (!accessed || read != 0) {
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          " Error (ECC on): Expected 0 but read 0x%08X from DWORD offset %d in FIFO\n", read, offset);
            return BRUN_STATUS_FIFO_TEST_FAILED;
        }
        read = 0;
        accessed = _BrunParvoxSetEcc(handle, kEccOff) == KOR_SUCCESS;
        KorDelayMicroseconds(kEccSettleUs);
        accessed = accessed && KorReadFifo32(handle, offset, &read) == KOR_SUCCESS;
        if (!accessed || read != kEccPattern) {
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          " Error (ECC on): Expected 1 but read 0x%08X from DWORD offset %d in FIFO\n", read, offset);
            return BRUN_STATUS_FIFO_TEST_FAILED;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunParvoxTestFifo(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    KOR_STATUS status = _BrunGenericTestFifo(node, stop);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _BrunParvoxTestMemoryShorts(node, stop);
    if (status != KOR_SUCCESS) {
        return status;
    }
    return _BrunParvoxTestEcc(node, stop);
}

void _BrunParvoxInstallFifoTests(BRUN_ADAPTER_NODE* node) {
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    slots.BrunFuncTestFifo = _BrunParvoxFifoSlot(_BrunParvoxTestFifo);
    slots.BrunFuncTestMemoryShorts = _BrunParvoxFifoSlot(_BrunParvoxTestMemoryShorts);
    slots.BrunFuncTestEcc = _BrunParvoxFifoSlot(_BrunParvoxTestEcc);
}
