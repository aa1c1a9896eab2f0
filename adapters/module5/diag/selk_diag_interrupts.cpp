// The 40-gigabit interrupt tests. Both reset the adapter, point its message-signalled
// interrupts at a DMA page of the engine's interrupt-test context and fire interrupts with the
// software trigger of the PF's interrupt controls: interrupt 0 through MSI (its causes and the
// message 0xBEEF checked), then every MSI-X vector (quiet while disabled, its own message when
// triggered). Configuration space and the MSI-X table are put back before returning.
#include "selk_diag_interrupts.h"

#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "shared/selk_registers.h"

namespace {

constexpr uint32_t kWaitMs = 10;
// The copy of the MSI-X table (four dwords a vector).
constexpr uint32_t kMsixTableCopyBytes = 2048;
constexpr uint32_t kMsixWordsPerVector = 4;
// Message Control (the capability's first dword, bits 26:16): the table size less one.
constexpr uint32_t kMsixTableSizeShift = 16;
constexpr uint32_t kMsixTableSizeMask = 0x7FF;
constexpr uint32_t kTrigger = SELK_INT_DYN_CTL_ENABLE | SELK_INT_DYN_CTL_SW_TRIGGER;

// The control register of MSI-X vector v: interrupt 0's own, then one per further vector.
uint32_t _BrunSelkVectorControl(uint32_t vector) {
    return vector == 0 ? SELK_REG_INT_DYN_CTL0 : SELK_REG_INT_DYN_CTL + 4 * (vector - 1);
}

uint32_t _BrunSelkRead(KOR_ADAPTER_HANDLE h, uint32_t offset) {
    uint32_t value = 0;
    (void)KorReadMacRegister32(h, offset, &value);
    return value;
}

uint32_t _BrunSelkReadSlot(const void* slot) {
    uint32_t value = 0;
    if (KorKtoUMemcpy(&value, slot, sizeof(value)) == nullptr) {
        value = 0;
    }
    return value;
}

// The checks of the MSI test once the interrupt was fired; 0 or 0xC86B8002.
KOR_STATUS _BrunSelkCheckMsi(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    if (_BrunSelkRead(h, SELK_REG_INT_DYN_CTL0) != 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "MSI Interrupt Test: Failed. PFINT_DYN_CTL0 register should be cleared by HW.\n");
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    const uint32_t cause = _BrunSelkRead(h, SELK_REG_INT_CAUSE0);
    if ((cause & SELK_INT_CAUSE_EVENT) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "MSI Interrupt Test: Failed. No interrupt was fired.\n");
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    if ((cause & SELK_INT_CAUSE_SOFTWARE) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "MSI Interrupt Test: Failed. Unknown interrupt cause.\n");
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    if (_BrunSelkRead(h, SELK_REG_INT_CAUSE0) != 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "MSI Interrupt Test: Failed. PFINT_ICR0 register should be cleared after read.\n");
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    // The causes alone do not show that the message reached the host: it must be in the page.
    if (!_BrunMsiTestMessageArrived(node)) {
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    return KOR_SUCCESS;
}

// The MSI test with MSI selected and the context's page in the capability.
KOR_STATUS _BrunSelkRunMsi(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    uint32_t savedMsi = 0;
    uint32_t savedMsix = 0;
    KOR_STATUS status = _BrunSetPciExpressMsiMode(node, true, true, &savedMsi, &savedMsix);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " MSI Interrupt Test: Failed. MSI could not be enabled\n");
    }
    uint32_t saved[BRUN_MSI_MESSAGE_DWORDS] = {};
    _BrunAimMsiAtTestPage(node, saved);
    if (status == KOR_SUCCESS) {
        (void)KorWriteMacRegister32(h, SELK_REG_INT_DYN_CTL0, SELK_INT_DYN_CTL_ENABLE);
        (void)KorWriteMacRegister32(h, SELK_REG_INT_CAUSE_ENA, 0);
        (void)KorWriteMacRegister32(h, SELK_REG_INT_STAT_CTL0, 0);
        KorDelayMilliseconds(kWaitMs);
        (void)KorWriteMacRegister32(h, SELK_REG_INT_DYN_CTL0, kTrigger);
        KorDelayMilliseconds(kWaitMs);
        status = _BrunSelkCheckMsi(node);
    }
    const KOR_STATUS restored = _BrunSetPciExpressMsiMode(node, true, false, &savedMsi, &savedMsix);
    _BrunRestoreMsiMessage(node, saved);
    return status != KOR_SUCCESS ? status : restored;
}

// Vector v of the MSI-X test: quiet while disabled, then its own message once triggered.
// False when it failed; `stop` is set when the run should not go on to the next vector.
bool _BrunSelkCheckVector(BRUN_ADAPTER_NODE* node, uint32_t v, bool* stop) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    const BRUN_MSIX_VECTOR& vector = static_cast<const BRUN_MSIX_VECTOR*>(node->MsixVectors)[v];
    const uint32_t control = _BrunSelkVectorControl(v);
    (void)KorWriteMacRegister32(h, control, 0);
    uint32_t slot = _BrunSelkReadSlot(vector.Slot);
    if (slot != 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      " MSI-X Interrupt Test: Failed. Message received while interrupts disabled\nMessage %d "
                      "Interrupt %d\n",
                      slot, v);
        (void)KorKMemset(vector.Slot, 0, sizeof(uint32_t));
        return false;
    }
    (void)KorWriteMacRegister32(h, control, kTrigger);
    KorDelayMilliseconds(kWaitMs);
    bool passed = true;
    if ((_BrunSelkRead(h, control) & SELK_INT_DYN_CTL_SW_TRIGGER) != 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " MSI-X Interrupt Test: Failed. Interrupt %d not received.\n", v);
        passed = false;
    } else if ((slot = _BrunSelkReadSlot(vector.Slot)) != vector.MessageData) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " MSI-X Interrupt Test: Failed. Message Received/Expected %4.4X/%4.4X\n", slot,
                      vector.MessageData);
        passed = false;
    }
    (void)KorWriteMacRegister32(h, control, 0);
    (void)KorKMemset(vector.Slot, 0, sizeof(uint32_t));
    *stop = !passed;
    return passed;
}

// The MSI-X test with MSI-X selected: n vectors of the context pointed at their slots.
KOR_STATUS _BrunSelkRunMsix(BRUN_ADAPTER_NODE* node, uint32_t* tableCopy) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    uint32_t savedMsi = 0;
    uint32_t savedMsix = 0;
    KOR_STATUS status = _BrunSetPciExpressMsiMode(node, false, true, &savedMsi, &savedMsix);
    uint32_t header = 0;
    (void)KorReadPciConfig32(node->Location, node->MsixCapabilityOffset / 4, &header);
    const uint32_t tableSize = (header >> kMsixTableSizeShift) & kMsixTableSizeMask;
    uint32_t n = tableSize + 1;
    if (n > node->MsixVectorCount) {
        n = node->MsixVectorCount;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%d MSIx vectors enabled by PCI-E 0x72 (EEPROM word 0x16)\n", n);
    (void)_BrunProgramMsixTableForTest(node, tableCopy, true);
    (void)KorWriteMacRegister32(h, SELK_REG_INT_CAUSE_ENA, 0);
    (void)KorWriteMacRegister32(h, SELK_REG_INT_STAT_CTL0, 0);
    for (uint32_t i = 0; i < tableSize; ++i) {
        (void)KorWriteMacRegister32(h, SELK_REG_INT_DYN_CTL + 4 * i, 0);
    }
    KorDelayMilliseconds(kWaitMs);
    const BRUN_MSIX_VECTOR* vectors = static_cast<const BRUN_MSIX_VECTOR*>(node->MsixVectors);
    for (uint32_t v = 0; v < n; ++v) {
        (void)KorKMemset(vectors[v].Slot, 0, sizeof(uint32_t));
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " MSI-X Interrupt Test: Failed. MSI-X could not be enabled\n");
    }
    uint32_t failed = 0;
    bool stop = status != KOR_SUCCESS;
    for (uint32_t v = 0; v < n && !stop; ++v) {
        failed += _BrunSelkCheckVector(node, v, &stop) ? 0 : 1;
    }
    (void)_BrunSelkRead(h, SELK_REG_INT_CAUSE0);  // what vector 0 latched
    if (failed != 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " MSI-X Interrupt Test: %d of %d vectors failed.\n", failed, n);
        status = BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    (void)_BrunProgramMsixTableForTest(node, tableCopy, false);
    const KOR_STATUS restored = _BrunSetPciExpressMsiMode(node, false, false, &savedMsi, &savedMsix);
    return status != KOR_SUCCESS ? status : restored;
}

}  // namespace

KOR_STATUS _BrunSelkTestAdapterInterrupt(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering %s\n", __func__);
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    (void)_BrunSelkRead(h, SELK_REG_INT_CAUSE0);  // clears what is pending
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Resetting Adapter to put into known state.\n");
    (void)KorResetAdapter(h);
    (void)_BrunInitializeMsiTestContext(node);
    KOR_STATUS status = BRUN_STATUS_INTERRUPT_TEST_FAILED;
    if (node->MsiCapabilityOffset == 0 || node->MsiPage == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "MSI test is unsupported.\n");
    } else {
        status = _BrunSelkRunMsi(node);
    }
    _BrunReleaseMsiTestContext(node);
    (void)KorStopAdapter(h);
    return status;
}

KOR_STATUS _BrunSelkTestAdapterMsiXInterrupts(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering %s\n", __func__);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Resetting Adapter to put into known state.\n");
    (void)KorResetAdapter(node->AdapterHandle);
    auto* tableCopy = static_cast<uint32_t*>(KOR_ALLOCATE(kMsixTableCopyBytes));
    if (tableCopy == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Could not allocate memory to save current MSI-X table\n");
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    (void)_BrunInitializeMsiTestContext(node);
    KOR_STATUS status = KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    if (node->MsixVectorCount == 0 || node->MsixVectors == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "No MSIx vectors defined in PCIe config space\n");
    } else if (node->MsixVectorCount * kMsixWordsPerVector * sizeof(uint32_t) > kMsixTableCopyBytes) {
        // The context never holds more vectors than the copy has room for; refused if it did.
        status = BRUN_STATUS_INTERRUPT_TEST_FAILED;
    } else {
        status = _BrunSelkRunMsix(node, tableCopy);
    }
    KOR_FREE(tableCopy);
    _BrunReleaseMsiTestContext(node);
    return status;
}

void _BrunSelkInstallInterruptTests(BRUN_DIAGNOSTIC_FUNCTIONS& slots) {
    slots.BrunFuncTestInterrupt = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkTestAdapterInterrupt);
    slots.BrunFuncTestMsixInterrupts = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkTestAdapterMsiXInterrupts);
}
