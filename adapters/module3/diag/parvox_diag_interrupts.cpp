// The 10-gigabit MSI test runs the engine's generic MSI test over the MAC's interrupt
// registers, with the interrupt configuration's bit 30 set for its duration; the slots of both
// interrupt tests (the MSI-X test is parvox_diag_msix.cpp).
#include "parvox_diag_interrupts.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "parvox_i.h"
#include "shared/parvox_registers.h"

namespace {

// The MSI test masks and clears the interrupts, resets the adapter, builds the engine's MSI
// context and passes a map of causes to the generic test, then undoes the configuration bit and
// releases the context. The configuration and clearing helpers are shared with the MSI-X test. The
// installer fills both interrupt slots without looking at the MAC type.
constexpr uint32_t kMsiTestConfigurationBit = 0x40000000;
constexpr uint32_t kClearWaitMs = 10;
constexpr uint32_t kCommonCauses = 20;  // bits 0-19
constexpr uint32_t kCauseBit30 = 30;
constexpr uint32_t kCauseBit31 = 31;

}  // namespace

// Clears first and sets second, so a bit given in both arguments ends up set. With 0x10 in the
// register and set = 0x40000000, 0x40000010 is written. If the read fails nothing is written, as
// the other bits would be lost.
void _BrunParvoxModifyConfiguration(KOR_ADAPTER_HANDLE handle, uint32_t set, uint32_t clear) {
    uint32_t value = 0;
    if (KorReadMacRegister32(handle, PARVOX_INTERRUPT_CONFIGURATION, &value) == KOR_SUCCESS) {
        (void)KorWriteMacRegister32(handle, PARVOX_INTERRUPT_CONFIGURATION, (value & ~clear) | set);
    }
}

void _BrunParvoxClearInterrupts(KOR_ADAPTER_HANDLE handle) {
    (void)KorWriteMacRegister32(handle, PARVOX_INTERRUPT_MASK_CLEAR, 0xFFFFFFFF);
    KorDelayMilliseconds(kClearWaitMs);
    uint32_t causes = 0;
    (void)KorReadMacRegister32(handle, PARVOX_INTERRUPT_CAUSE, &causes);
}

void _BrunParvoxSelectMsiCauses(BRUN_ADAPTER_NODE* node, uint8_t map[BRUN_INTERRUPT_CAUSES]) {
    // The parameter is really a pointer, so the size must come from the constant; sizeof(map)
    // would give the size of a pointer.
    memset(map, 0, BRUN_INTERRUPT_CAUSES);
    for (uint32_t bit = 0; bit < kCommonCauses; bit++) {
        map[bit] = 1;
    }
    map[kCauseBit30] = 1;
    if (KorGetMacType(node->AdapterHandle) == KOR_MAC_TYPE_PARVOX_TQA) {
        map[kCauseBit31] = 1;
    }
}

KOR_STATUS _BrunParvoxTestMsiInterrupt(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    _BrunParvoxClearInterrupts(handle);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Resetting Adapter to put into known state.\n");
    (void)KorResetAdapter(handle);
    (void)_BrunInitializeMsiTestContext(node);
    node->MsixCapabilityOffset = 0;  // the MSI mode switch leaves MSI-X alone
    // Stays a success when there is no MSI page, so an unsupported adapter does not fail the test.
    KOR_STATUS status = KOR_SUCCESS;
    if (node->MsiPage == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "MSI test is unsupported.\n");
    } else {
        uint8_t map[BRUN_INTERRUPT_CAUSES];
        _BrunParvoxSelectMsiCauses(node, map);
        _BrunParvoxModifyConfiguration(handle, kMsiTestConfigurationBit, 0);
        status = _BrunGenericTestMsiInterrupt(node, PARVOX_INTERRUPT_CAUSE, PARVOX_INTERRUPT_CAUSE_SET, PARVOX_INTERRUPT_MASK_CLEAR,
                                              PARVOX_INTERRUPT_MASK_SET, map);
        _BrunParvoxModifyConfiguration(handle, 0, kMsiTestConfigurationBit);
    }
    // Reached with or without an MSI page, since the context was set up before the page was
    // checked.
    _BrunReleaseMsiTestContext(node);
    (void)KorStopAdapter(handle);
    return status;
}

void _BrunParvoxInstallInterruptTests(BRUN_ADAPTER_NODE* node) {
    // The slot type differs from the function's own type, so a caller must convert it back to the
    // real signature before the call.
    node->Diagnostics.BrunFuncTestInterrupt = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunParvoxTestMsiInterrupt);
    node->Diagnostics.BrunFuncTestMsixInterrupts = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunParvoxTestMsixInterrupts);
}
