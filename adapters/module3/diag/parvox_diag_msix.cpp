// The 10-gigabit MSI-X test (slot 88, parvox_diag_interrupts.h): tqa's pass over every vector
// and its auto-clear pass, and the later generations' pass with each vector masked, triggered,
// then unmasked, both over the table the engine programs and restores.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "parvox_diag_interrupts.h"
#include "parvox_i.h"
#include "public/parvox_mac_types.h"
#include "shared/parvox_registers.h"

namespace {

// Four table dwords for each of up to 128 vectors.
constexpr uint32_t kSaveAreaBytes = 2048;
// Vector v owns the table dwords from 4 * v to 4 * v + 3, the last of them being its control word.
constexpr uint32_t kWordsPerVector = 4;
constexpr uint32_t kVectorControlWord = 3;
constexpr uint32_t kVectorMasked = 1;
constexpr uint32_t kRegisterWaitUs = 1;
// Multiple MSI-X vectors, auto-mask and the pending-bit array on for the test.
constexpr uint32_t kTestConfiguration = 0xC0000010;
constexpr uint32_t kTqaTriggerWaitUs = 50;
constexpr uint32_t kTriggerWaitUs = 500;
constexpr uint32_t kUnmaskWaitMs = 10;
constexpr uint32_t kRestoreWaitUs = 1000;
constexpr uint32_t kQueueCauses = 0xFFFF;  // the causes auto-clear must leave clear
constexpr uint32_t kMessageControlShift = 16;
constexpr uint32_t kMessageControlTableSize = 0x7FF;  // table size - 1
constexpr uint32_t kSlotFill = 0x55555555;

// The read's status is dropped, so value starts at 0 to keep a failed read from returning an
// indeterminate number.
uint32_t _Read(KOR_ADAPTER_HANDLE h, uint32_t offset) {
    uint32_t value = 0;
    (void)KorReadMacRegister32(h, offset, &value);
    return value;
}

// The fill works byte by byte with the low byte of value: 0x55555555 stores 0x55 four times. Only
// values made of four equal bytes are stored as given.
void _FillSlot(const BRUN_MSIX_VECTOR& vector, uint32_t value) {
    (void)KorKMemset(vector.Slot, (int)(value & 0xFF), sizeof(uint32_t));
}

// The vector's slot holds its message (its cause bit cleared, every other bit set): the OK
// line, or the failure line.
bool _MessageArrived(const BRUN_MSIX_VECTOR& vector) {
    // For cause bit 0x4 the message is 0xFFFFFFFB, and setting the bit gives all ones. A slot
    // still holding 0 gives 0x4, and one holding 0x55555555 stays 0x55555555, so a prefilled slot
    // counts as no message.
    const uint32_t received = _BrunMsixSlotMessage(vector);
    if ((received | vector.CauseBit) == 0xFFFFFFFF) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " MSI-X Interrupt Test: OK. Message Received/Expected %8.8X/%8.8X\n",
                      received, vector.MessageData);
        return true;
    }
    KorDebugPrint(BRUN_DEBUG_ERROR, " MSI-X Interrupt Test: Failed. Message Received/Expected %8.8X/%8.8X\n",
                  received, vector.MessageData);
    return false;
}

// Joins the cause bits of the first vectors into one register mask; bits 0x1, 0x2 and 0x4 give
// 0x7. The caller limits the count to the vectors it tests.
uint32_t _EnableSet(BRUN_ADAPTER_NODE* node, uint32_t vectors) {
    uint32_t set = 0;
    for (uint32_t v = 0; v < vectors; ++v) {
        set |= _BrunMsixVectors(node)[v].CauseBit;
    }
    return set;
}

// Passes only if each tested vector delivered and no queue cause is left. Causes above bit 15 are
// ignored: 0x00100000 left over still passes, while 0x00000004 fails even when all the messages
// came.
KOR_STATUS _AutoClearVerdict(BRUN_ADAPTER_NODE* node, uint32_t passed, uint32_t tested) {
    const uint32_t left = _Read(node->AdapterHandle, PARVOX_INTERRUPT_CAUSE);
    if (passed != tested || (left & kQueueCauses) != 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "MSI-X Interrupt Test:  Failed Auto-Clear test.");
        KorDebugPrint(BRUN_DEBUG_ERROR, "Vectors test %d out of %d. InterruptRegister = 0x%08x (should be 0).",
                      (int)passed, (int)tested, left);
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    return KOR_SUCCESS;
}

// ---- tqa ------------------------------------------------------------------------------------------

KOR_STATUS _TqaRun(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    BRUN_MSIX_VECTOR* vectors = _BrunMsixVectors(node);
    const uint32_t count = node->MsixVectorCount;
    // The first pass goes on after a failure, so the log shows the outcome for each vector.
    bool failed = false;
    for (uint32_t v = 0; v < count; ++v) {
        const uint32_t bit = vectors[v].CauseBit;
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entry %d VirtAddr = 0x%p, PHYS = 0x%08x\n", (int)v, vectors[v].Slot,
                      (uint32_t)vectors[v].MessageAddress);
        (void)KorWriteMacRegister32(h, PARVOX_INTERRUPT_CAUSE_SET, bit);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " MSI-X Interrupt Test: Pass %d, Setting EICS for bit %x\n", (int)v, bit);
        KorDelayMicroseconds(kTqaTriggerWaitUs);
        // The cause has to be visible here, so auto-clear is switched on only after this pass. The
        // read also clears the cause before the next vector.
        const uint32_t cause = _Read(h, PARVOX_INTERRUPT_CAUSE);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " MSI-X Interrupt Test: Pass %d, Read EICR: 0x%x = 0x%x\n", (int)v,
                      PARVOX_INTERRUPT_CAUSE, cause);
        if ((cause & bit) == 0) {
            KorDebugPrint(BRUN_DEBUG_ERROR, " MSI-X Interrupt Test: Failed. EICR is %8.8X but Expected %8.8X\n", cause,
                          bit);
            failed = true;
        } else if (!_MessageArrived(vectors[v])) {
            failed = true;
        }
    }
    if (failed) {
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting auto-clear test\n");
    // The messages of the first pass are still in the slots and would count as arrived in the
    // second.
    for (uint32_t v = 0; v < count; ++v) {
        _FillSlot(vectors[v], 0);
    }
    _BrunWriteRegisterSettled(h, PARVOX_INTERRUPT_AUTO_CLEAR, _EnableSet(node, count));
    uint32_t passed = 0;
    // The cause register is not read in this loop, because a read clears it and would hide a
    // failing auto-clear. The loop ends at the first missing message, which leaves passed below
    // count.
    for (uint32_t v = 0; v < count; ++v) {
        (void)KorWriteMacRegister32(h, PARVOX_INTERRUPT_CAUSE_SET, vectors[v].CauseBit);
        KorDelayMicroseconds(kTqaTriggerWaitUs);
        if (!_MessageArrived(vectors[v])) {
            break;
        }
        passed++;
    }
    return _AutoClearVerdict(node, passed, count);
}

// saved must hold four dwords for each vector; the first programming call fills it and the last
// one writes it back. The cleanup runs even when the tests fail or are skipped.
KOR_STATUS _TqaTest(BRUN_ADAPTER_NODE* node, uint32_t* saved) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering 10 Gigabit MSI-X Interrupt Test\n");
    uint32_t savedMsi = 0;
    uint32_t savedMsix = 0;
    // The previous MSI and MSI-X modes are kept in the two locals and handed back to the restoring
    // call below.
    KOR_STATUS status = _BrunSetPciExpressMsiMode(node, false, true, &savedMsi, &savedMsix);
    for (uint32_t offset : {PARVOX_INTERRUPT_CAUSE, PARVOX_INTERRUPT_MASK_SET, PARVOX_INTERRUPT_MASK_CLEAR,
                            PARVOX_INTERRUPT_AUTO_CLEAR}) {
        _BrunWriteRegisterSettled(h, offset, 0);
    }
    (void)_BrunProgramMsixTableForTest(node, saved, true);
    _BrunWriteRegisterSettled(h, PARVOX_INTERRUPT_MASK_SET, _EnableSet(node, node->MsixVectorCount));
    // If the mode switch failed no vector is triggered, but the table and registers were already
    // changed, so the steps after this still run.
    if (status == KOR_SUCCESS) {
        status = _TqaRun(node);
    }
    (void)KorConfigureInterrupts(h, 0);
    KorDelayMicroseconds(kRestoreWaitUs);
    const KOR_STATUS restored = _BrunSetPciExpressMsiMode(node, false, false, &savedMsi, &savedMsix);
    // The vector registers lie four bytes apart, so k = 3 clears the one at offset 12 from the
    // first.
    for (uint32_t k = 0; k < node->MsixVectorCount; ++k) {
        _BrunWriteRegisterSettled(h, PARVOX_INTERRUPT_VECTOR + 4 * k, 0);
    }
    (void)_BrunProgramMsixTableForTest(node, saved, false);
    // The test's own error comes first; a failed restore is reported only after a pass.
    return status == KOR_SUCCESS ? restored : status;
}

// ---- tqb and later --------------------------------------------------------------------------------

void _DumpVector(BRUN_ADAPTER_NODE* node, uint32_t v) {
    KorDebugPrint(BRUN_DEBUG_ERROR, " MSI-X PCI-E message control word 0x%08x\n", _BrunMsixMessageControl(node));
    _BrunLogMsixTableEntry(node, v);
}

// One vector: masked, triggered (its message pending), unmasked; true when the message came.
bool _VectorPasses(BRUN_ADAPTER_NODE* node, uint32_t v) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    const BRUN_MSIX_VECTOR& vector = _BrunMsixVectors(node)[v];
    // Vector 2 gives 4 * 2 + 3 = dword 11.
    const uint32_t control = kWordsPerVector * v + kVectorControlWord;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, " Setting bit 0=1 in MSIx Vector control for DWORD %d\n", (int)control);
    (void)KorWriteMsixTable32(h, control, kVectorMasked);
    // The value read back is only logged and does not affect the result.
    uint32_t readBack = 0;
    (void)KorReadMsixTable32(h, control, &readBack);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, " Reading vector control DWORD %d = 0x%08x\n", (int)control, readBack);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, " Triggering interrupt vector by writing 0x%08x to EICS (0x%08x)\n",
                  vector.CauseBit, PARVOX_INTERRUPT_CAUSE_SET);
    (void)KorWriteMacRegister32(h, PARVOX_INTERRUPT_CAUSE_SET, vector.CauseBit);
    KorDelayMicroseconds(kTriggerWaitUs);
    // The pending bits are logged too, not judged. Whether the vector passes rests on its slot
    // after the unmasking.
    KorDebugPrint(BRUN_DEBUG_PROGRESS, " Reading PBACL = 0x%08x\n", _Read(h, PARVOX_MSIX_PENDING_LOW));
    KorDebugPrint(BRUN_DEBUG_PROGRESS, " Setting bit 0=0 in MSIx Vector control for DWORD %d\n", (int)control);
    (void)KorWriteMsixTable32(h, control, 0);
    // Gives the held message time to reach memory before the slot is read.
    KorDelayMilliseconds(kUnmaskWaitMs);
    if (!_MessageArrived(vector)) {
        _DumpVector(node, v);
        return false;
    }
    return true;
}

// Prepares the registers, the table and the slots, arms auto-clear, and only then triggers the
// vectors one at a time. saved is used as in _TqaTest, and here too the cleanup runs after a
// failure.
KOR_STATUS _VectorsTest(BRUN_ADAPTER_NODE* node, uint32_t* saved) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering 10 Gigabit MSI-X Interrupt Test\n");
    uint32_t savedMsi = 0;
    uint32_t savedMsix = 0;
    KOR_STATUS status = _BrunSetPciExpressMsiMode(node, false, true, &savedMsi, &savedMsix);
    // The field holds the table size less one: a control dword of 0x003F0011 gives 0x3F + 1 = 64
    // vectors.
    const uint32_t enabled = ((_BrunMsixMessageControl(node) >> kMessageControlShift) & kMessageControlTableSize) + 1;
    // The smaller count is used, so the test goes past neither the function's table nor the
    // engine's vector array.
    const uint32_t tested = enabled < node->MsixVectorCount ? enabled : node->MsixVectorCount;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%d MSIx vectors enabled by PCI-E 0x72 (EEPROM word 0x16)\n", (int)tested);
    for (uint32_t offset : {PARVOX_INTERRUPT_MASK_SET, PARVOX_INTERRUPT_MASK_CLEAR, PARVOX_INTERRUPT_AUTO_CLEAR}) {
        _BrunWriteRegisterSettled(h, offset, 0);
    }
    (void)_Read(h, PARVOX_INTERRUPT_CAUSE);
    KorDelayMicroseconds(kRegisterWaitUs);
    (void)KorWriteMacRegister32(h, PARVOX_INTERRUPT_CONFIGURATION, kTestConfiguration);
    (void)_BrunProgramMsixTableForTest(node, saved, true);
    const uint32_t set = _EnableSet(node, tested);
    for (uint32_t v = 0; v < tested; ++v) {
        _FillSlot(_BrunMsixVectors(node)[v], 0);
    }
    _BrunWriteRegisterSettled(h, PARVOX_INTERRUPT_MASK_SET, set);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting MSIx auto-clear test\n");
    // Filling the slots again once the interrupts are enabled overwrites anything that arrived by
    // then, so a message found later belongs to its own trigger.
    for (uint32_t v = 0; v < tested; ++v) {
        _FillSlot(_BrunMsixVectors(node)[v], kSlotFill);
    }
    _BrunWriteRegisterSettled(h, PARVOX_INTERRUPT_AUTO_CLEAR, set);
    uint32_t passed = 0;
    // passed is both the next vector's index and the number that succeeded. The status is tested
    // first, so a failed mode switch triggers nothing.
    while (status == KOR_SUCCESS && passed < tested && _VectorPasses(node, passed)) {
        passed++;
    }
    // After a failed mode switch the verdict is skipped, which keeps the switch's own status as
    // the result.
    if (status == KOR_SUCCESS) {
        status = _AutoClearVerdict(node, passed, tested);
    }
    // Interrupts are masked and the causes read before MSI-X mode is given back, so that a cause
    // left by the test does not raise an interrupt in the restored mode.
    _BrunParvoxClearInterrupts(h);
    const KOR_STATUS restored = _BrunSetPciExpressMsiMode(node, false, false, &savedMsi, &savedMsix);
    _BrunWriteRegisterSettled(h, PARVOX_INTERRUPT_MASK_SET, 0);
    _BrunWriteRegisterSettled(h, PARVOX_INTERRUPT_MASK_CLEAR, 0);
    (void)_Read(h, PARVOX_INTERRUPT_CAUSE);
    KorDelayMicroseconds(kRegisterWaitUs);
    (void)_BrunProgramMsixTableForTest(node, saved, false);
    return status == KOR_SUCCESS ? restored : status;
}

}  // namespace

// Resets the adapter, builds the engine's context and picks the pass by MAC type. The context is
// released on each path past the null check.
KOR_STATUS _BrunParvoxTestMsixInterrupts(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    (void)KorResetAdapter(h);
    (void)_BrunInitializeMsiTestContext(node);
    // Returned unchanged when the condition below refuses the test.
    KOR_STATUS status = KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    // The last term keeps the saved table inside its buffer: 128 vectors need 128 * 4 * 4 = 2048
    // bytes and fit, while 129 need 2064 and are refused.
    if (node->MsixVectorCount != 0 && node->MsixCapabilityOffset != 0 &&
        node->MsixVectorCount * kWordsPerVector * sizeof(uint32_t) <= kSaveAreaBytes) {
        // The tqa pass does not write these bits itself and relies on this call.
        _BrunParvoxModifyConfiguration(h, kTestConfiguration, 0);
        auto* saved = static_cast<uint32_t*>(KOR_ALLOCATE(kSaveAreaBytes));
        if (saved == nullptr) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Could not allocate memory to save current MSI-X table\n");
            status = BRUN_STATUS_INTERRUPT_TEST_FAILED;
        } else {
            memset(saved, 0, kSaveAreaBytes);
            status = KorGetMacType(h) == KOR_MAC_TYPE_PARVOX_TQA ? _TqaTest(node, saved) : _VectorsTest(node, saved);
            KOR_FREE(saved);
        }
        // Runs after a failed allocation as well, because the bits were set before it.
        _BrunParvoxModifyConfiguration(h, 0, kTestConfiguration);
    }
    _BrunReleaseMsiTestContext(node);
    return status;
}
