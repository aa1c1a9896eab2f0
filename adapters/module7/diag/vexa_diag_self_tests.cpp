// The 100-gigabit register, EEPROM and interrupt self tests. Every message goes through the
// located debug print (function name and line).
#include "vexa_diag_self_tests.h"

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "kor_status.h"
#include "kor_types.h"
#include "shared/vexa_nvm.h"
#include "vexa_i.h"

// Has to be a macro: `__func__` and `__LINE__` then expand where the message is written, whereas a
// helper function would report its own name and line.
#define BRUN_VEXA_PRINT(debugClass, ...) KorDebugPrintWithLocation((debugClass), __func__, __LINE__, __VA_ARGS__)

namespace {

constexpr uint32_t kClassFailure = 0xB00000;
constexpr uint32_t kClassPassed = 0x200000;
constexpr uint32_t kClassEeprom = 0x940000;
constexpr KOR_STATUS kBadArgument = 1;
constexpr KOR_STATUS kFlashOwnershipNotObtained = KOR_STATUS_NOT_SET;  // 0xC86A0008
// The register names stay in the table; the messages print this in their place.
constexpr const char* kPrivateName = "<PRIVATE-NAME>";
// Used both in the table and in the loop that skips this row, so the two cannot drift apart.
constexpr uint32_t kRegMacRxEnable = 0x1E30E0;

// Interrupt 0's control and cause registers (the cause is cleared by reading it).
constexpr uint32_t kRegIntControl0 = 0x160000;
constexpr uint32_t kRegIntCause0 = 0x16CA00;
constexpr uint32_t kIntEnable = 0x1;
constexpr uint32_t kIntFire = 0x5;  // enable and software trigger
constexpr uint32_t kCauseInterrupt = 1u << 0;
// The low bits, bits 2-30 and bit 31 split the cause register without gap or overlap: 0x3,
// 0x7FFFFFFC and 0x80000000 together make 0xFFFFFFFF.
constexpr uint32_t kCauseLowBits = 0x3;
constexpr uint32_t kCauseSoftware = 1u << 31;
constexpr uint32_t kCauseOthers = 0x7FFFFFFC;  // bits 2-30
constexpr uint32_t kIntWaitMs = 10;
constexpr uint32_t kLinkTries = 30;
constexpr uint32_t kLinkWaitMs = 1000;
constexpr uint32_t kMediaUnknown = 0xFFFF;

const char* _BrunVexaText(KOR_STATUS status) { return KorGetStatusCodeText(status); }

// The order matters: each test relies on the one before it, and the handle is looked up only when
// it is not null.
bool _BrunVexaHandleValid(BRUN_ADAPTER_NODE* node) {
    return node != nullptr && node->AdapterHandle != nullptr && KorIsAdapterHandleValid(node->AdapterHandle);
}

// One row; false when it failed (the failure logged).
bool _BrunVexaTestRegisterRow(KOR_ADAPTER_HANDLE handle, const BRUN_VEXA_REGISTER_TEST& row) {
    // Keeps the value found on entry, which a writable row must put back after its test.
    uint32_t entry = 0;
    KOR_STATUS status = _KorVexaReadMacRegister32(handle, row.Offset, &entry);
    if (status != KOR_SUCCESS) {
        BRUN_VEXA_PRINT(kClassFailure, "Cannot read register '%s' (0x%08X): %s\n", kPrivateName, row.Offset,
                        _BrunVexaText(status));
        return false;
    }
    // Only the bits in Mask count. The vendor row has mask 0xFFFF, so the upper 16 bits may hold
    // anything. Expected must lie within Mask, or the row could never pass.
    if (row.ReadOnly) {
        const bool passed = (entry & row.Mask) == row.Expected;
        BRUN_VEXA_PRINT(passed ? kClassPassed : kClassFailure,
                        "Result of test of register '%s' (0x%08X): %s - READ: 0x%08X - EXPECTED: 0x%08X\n",
                        kPrivateName, row.Offset, passed ? "OK" : "FAILED", entry, row.Expected);
        return passed;
    }
    status = _KorVexaWriteMacRegister32(handle, row.Offset, row.WriteValue);
    if (status != KOR_SUCCESS) {
        BRUN_VEXA_PRINT(kClassFailure, "Cannot write register '%s' (0x%08X): %s\n", kPrivateName, row.Offset,
                        _BrunVexaText(status));
        // The one early exit after the write was tried; from here on the register is taken as
        // changed and every path goes through the restore.
        return false;
    }
    uint32_t written = 0;
    status = _KorVexaReadMacRegister32(handle, row.Offset, &written);
    // A failed read-back is noted here and does not return, because the entry value still has to
    // be written back.
    bool passed = true;
    if (status != KOR_SUCCESS) {
        BRUN_VEXA_PRINT(kClassFailure, "Cannot read register '%s' (0x%08X) after write: %s\n", kPrivateName, row.Offset,
                        _BrunVexaText(status));
        passed = false;
    }
    // The entry value goes back before the row is judged.
    status = _KorVexaWriteMacRegister32(handle, row.Offset, entry);
    if (status != KOR_SUCCESS) {
        BRUN_VEXA_PRINT(kClassFailure, "Cannot restore value 0x%08X of register '%s' (0x%08X): %s\n", entry,
                        kPrivateName, row.Offset, _BrunVexaText(status));
        // A register that could not be restored fails the row even if the test value was read back
        // correctly.
        passed = false;
    }
    if (!passed) {
        return false;
    }
    // Writable rows are judged against WriteValue and do not use Expected. With mask 0xF and value
    // 0xF, a read-back of 0x1000000F passes and 0x7 fails. WriteValue must lie within Mask.
    passed = (written & row.Mask) == row.WriteValue;
    BRUN_VEXA_PRINT(passed ? kClassPassed : kClassFailure,
                    "Result of test of register '%s' (0x%08X): %s - READ ON ENTRY: 0x%08X / EXPECTED: 0x%08X / WRITE: "
                    "0x%08X / WRITTEN: 0x%08X\n",
                    kPrivateName, row.Offset, passed ? "OK" : "FAILED", entry, row.WriteValue, row.WriteValue, written);
    return passed;
}

// Drops the read's status, so a caller cannot tell a failed read from a register that holds 0.
// Some callers use it only for its side effect of clearing the cause register.
uint32_t _BrunVexaRead(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
    uint32_t value = 0;
    (void)_KorVexaReadMacRegister32(handle, offset, &value);
    return value;
}

// The link state; false when it could not be read.
bool _BrunVexaLinkState(KOR_ADAPTER_HANDLE handle, KOR_LINK_STATE* state) {
    *state = {};
    // The record was just zeroed, so no LinkUp from an earlier poll survives; the size must
    // therefore be set anew for each query.
    state->Size = sizeof(*state);
    return KorGetLinkState(handle, &state->Size) == KOR_SUCCESS;
}

// Steps 3-4: the link after the reset; false when its state could not be read.
bool _BrunVexaWaitForLink(KOR_ADAPTER_HANDLE handle) {
    KOR_LINK_STATE state = {};
    if (!_BrunVexaLinkState(handle, &state)) {
        BRUN_VEXA_PRINT(BRUN_DEBUG_ERROR, "ERROR: Failed to get link state in Interrupt test.\n");
        return false;
    }
    // With the media unknown there is no point in waiting for a link, and the interrupt test goes
    // ahead at once.
    if (state.MediaType == kMediaUnknown) {
        return true;
    }
    // The state is read before each wait, so a link that is already up costs no delay. A link that
    // stays down costs 30 waits of 1000 ms, about 30 seconds.
    for (uint32_t attempt = 1; attempt <= kLinkTries; ++attempt) {
        BRUN_VEXA_PRINT(BRUN_DEBUG_PROGRESS, "Retry #%d out of %d\n", attempt, kLinkTries);
        if (!_BrunVexaLinkState(handle, &state)) {
            BRUN_VEXA_PRINT(BRUN_DEBUG_ERROR,
                            "ERROR: Failed to get link state after adapter reset in Interrupt test.\n");
            return false;
        }
        if (state.LinkUp) {
            BRUN_VEXA_PRINT(BRUN_DEBUG_PROGRESS, "Link established after link reset in Interrupt test.\n");
            return true;
        }
        KorDelayMilliseconds(kLinkWaitMs);
    }
    BRUN_VEXA_PRINT(BRUN_DEBUG_PROGRESS,
                    "Link was not established after adapter reset in Interrupt test. The test may fail if the link "
                    "goes up during test.\n");
    // A missing link does not stop the test; it only leaves the risk that a link change raises a
    // cause of its own.
    return true;
}

// Step 6's checks once interrupt 0 was fired.
KOR_STATUS _BrunVexaCheckMsi(BRUN_ADAPTER_NODE* node) {
    // Runs after the software trigger and its wait. The checks depend on their order, because
    // reading the cause register also clears it.
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    // Both the enable bit and the trigger bit written by the caller must be gone by now.
    if (_BrunVexaRead(handle, kRegIntControl0) != 0) {
        BRUN_VEXA_PRINT(BRUN_DEBUG_ERROR,
                        "MSI Interrupt Test: Failed. PFINT_DYN_CTL0 register should be cleared by HW.\n");
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    // Read once and kept: the next three checks all use this copy, since a second read would find
    // the causes already cleared.
    const uint32_t cause = _BrunVexaRead(handle, kRegIntCause0);
    if ((cause & kCauseInterrupt) == 0) {
        BRUN_VEXA_PRINT(BRUN_DEBUG_ERROR, "MSI Interrupt Test: Failed. No interrupt was fired.\n");
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    // Bit 1 is tolerated, other causes are not: 0x80000001 and 0x80000003 pass, while 0x80000011
    // fails for bit 4.
    if ((cause & ~kCauseLowBits & kCauseOthers) != 0) {
        BRUN_VEXA_PRINT(BRUN_DEBUG_ERROR,
                        "MSI Interrupt Test: Failed. There is interrupt which should not be fired, interrupt flags: "
                        "0x%X.\n",
                        cause);
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    if ((cause & kCauseSoftware) == 0) {
        BRUN_VEXA_PRINT(BRUN_DEBUG_ERROR, "MSI Interrupt Test: Failed. Unknown interrupt cause.\n");
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    // This second read is the test of clear-on-read. Bits 0 and 1 are left out of it, but a
    // software cause that is still set fails.
    if ((_BrunVexaRead(handle, kRegIntCause0) & ~kCauseLowBits) != 0) {
        BRUN_VEXA_PRINT(BRUN_DEBUG_ERROR,
                        "MSI Interrupt Test: Failed. PFINT_ICR0 register should be cleared after read.\n");
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    // The causes alone do not show that the message reached the host: it must be in the page.
    if (!_BrunMsiTestMessageArrived(node)) {
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    return KOR_SUCCESS;
}

// Steps 6-7 with the context's MSI page in place.
KOR_STATUS _BrunVexaRunMsi(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    // Both variables go to the enabling call and again to the closing one, so they must be kept
    // unchanged in between.
    uint32_t savedMsi = 0;
    uint32_t savedMsix = 0;
    KOR_STATUS status = _BrunSetPciExpressMsiMode(node, true, true, &savedMsi, &savedMsix);
    if (status != KOR_SUCCESS) {
        BRUN_VEXA_PRINT(BRUN_DEBUG_ERROR, "MSI Interrupt Test: Failed. MSI could not be enabled\n");
        // Does not return: only the firing is skipped, while the mode and message clean-up below
        // still runs.
        status = BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    uint32_t saved[BRUN_MSI_MESSAGE_DWORDS] = {};
    // The message must point at the test page before the interrupt fires, as the last check looks
    // for it there.
    _BrunAimMsiAtTestPage(node, saved);
    if (status == KOR_SUCCESS) {
        (void)_KorVexaWriteMacRegister32(handle, kRegIntControl0, kIntEnable);
        // Gives the enable time to take effect before the trigger is written; the second wait
        // gives the message time to arrive before it is checked.
        KorDelayMilliseconds(kIntWaitMs);
        (void)_KorVexaWriteMacRegister32(handle, kRegIntControl0, kIntFire);
        KorDelayMilliseconds(kIntWaitMs);
        status = _BrunVexaCheckMsi(node);
    }
    (void)_KorVexaWriteMacRegister32(handle, kRegIntControl0, 0);
    // Interrupt 0 is switched off and given time to settle while the message still aims at the
    // test page. The message is restored last, so that a late interrupt is not sent to the
    // restored address.
    KorDelayMilliseconds(kIntWaitMs);
    (void)_BrunSetPciExpressMsiMode(node, true, false, &savedMsi, &savedMsix);
    _BrunRestoreMsiMessage(node, saved);
    return status;
}

}  // namespace

// Rows are tested in this order. The row constant must match the list: surplus rows do not
// compile, while missing ones would be filled with zeros and tested as writable registers at
// offset 0.
const BRUN_VEXA_REGISTER_TEST kBrunVexaRegisterTest[BRUN_VEXA_REGISTER_TEST_ROWS] = {
    {"PRTGEN_STATUS", 0xB8100, true, 0x1, 0x1, 0},
    {"PFPCI_STATUS1", 0x9DA00, true, 0x1, 0x1, 0},
    {"GLPCI_VENDORID", 0x9DEC8, true, 0xFFFF, KOR_MAKER_VENDOR_ID, 0},
    {"PRTMAC_HSEC_CTL_RX_ENABLE", kRegMacRxEnable, true, 0x1, 0x1, 0},
    {"PFGEN_STATE", 0x88000, false, 0xF, 0x0, 0xF},
};

// Runs every applicable row even after a failure, so one call logs the state of them all.
// `lastRegister` is not written when the arguments are refused.
KOR_STATUS _BrunVexaTestAdapterRegisters(BRUN_ADAPTER_NODE* node, uint32_t* lastRegister, volatile uint32_t* /*stop*/) {
    if (node == nullptr) {
        BRUN_VEXA_PRINT(kClassFailure, "Adapter node is NULL\n");
        return kBadArgument;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (!_BrunVexaHandleValid(node)) {
        BRUN_VEXA_PRINT(kClassFailure, "Adapter handle is not valid: %p\n", (void*)handle);
        return kBadArgument;
    }
    if (lastRegister == nullptr) {
        BRUN_VEXA_PRINT(kClassFailure, "LastRegisterTested cannot be NULL!\n");
        return kBadArgument;
    }
    const KOR_MAC_TYPE macType = KorGetMacType(handle);
    if (macType == 0) {
        BRUN_VEXA_PRINT(kClassFailure, "Kor MAC type invalid!\n");
        return kBadArgument;
    }
    bool failed = false;
    for (const BRUN_VEXA_REGISTER_TEST& row : kBrunVexaRegisterTest) {
        if (macType == KOR_MAC_TYPE_VEXA_VQF && row.Offset == kRegMacRxEnable) {
            continue;
        }
        *lastRegister = row.Offset;
        // The row test stands on the left of `||` on purpose. With `failed` first, the short
        // circuit would skip all rows after the first failure.
        failed = !_BrunVexaTestRegisterRow(handle, row) || failed;
    }
    // On failure the output keeps the offset of the last row run, which is 0x88000 with this
    // table, and not that of the row that failed. The log tells which one it was.
    if (failed) {
        return BRUN_STATUS_REGISTER_TEST_FAILED;
    }
    *lastRegister = BRUN_VEXA_ALL_REGISTERS_PASSED;
    return KOR_SUCCESS;
}

// Takes the tools queue first and flash ownership second, and gives them back in the reverse
// order.
KOR_STATUS _BrunVexaTestEeprom(BRUN_ADAPTER_NODE* node) {
    KOR_VEXA_ADAPTER_INTERFACE* context =
        _BrunVexaHandleValid(node) ? _KorVexaGetContext(node->AdapterHandle) : nullptr;
    if (context == nullptr) {
        BRUN_VEXA_PRINT(kClassEeprom, "Adapter handle is not valid: %p, %p\n", (void*)node,
                        node != nullptr ? (void*)node->AdapterHandle : nullptr);
        return kBadArgument;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    // Nothing is held yet, so this path may return directly; later failures must reach the release
    // at the end.
    if (_KorVexaAcquireToolsAq(handle) != KOR_SUCCESS) {
        BRUN_VEXA_PRINT(kClassEeprom, "Cannot aquire Tools Q.\n");
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    KOR_STATUS status = KOR_SUCCESS;
    // Holds the shared code's own result, which is a different set of codes from KOR_STATUS. It
    // starts as success so that a path without a check reports no checksum error.
    int checksum = VEXA_SUCCESS;
    // When ownership is already held it is neither taken nor released here, so the holder still
    // has it afterwards.
    if (context->FlashOwnershipHeld != 0) {
        checksum = vexa_aq_nvm_verify_checksum(&context->Hw);
    } else if (KorAcquireFlashOwnership(handle, 0) != KOR_SUCCESS) {
        BRUN_VEXA_PRINT(kClassEeprom, "ERROR: Failed to acquire flash ownership\n");
        status = kFlashOwnershipNotObtained;
    } else {
        // Ownership is given up right after the check, before its result is looked at, so a bad
        // checksum cannot leave the flash held.
        checksum = vexa_aq_nvm_verify_checksum(&context->Hw);
        (void)KorReleaseFlashOwnership(handle);
        BRUN_VEXA_PRINT(kClassEeprom, "Releasing FLASH ownership\n");
    }
    if (status == KOR_SUCCESS && checksum != VEXA_SUCCESS) {
        BRUN_VEXA_PRINT(kClassEeprom, "Checksum validation failed. Error: %s.\n", _KorVexaGetStatusString(checksum));
        status = BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    (void)_KorVexaReleaseToolsAq(handle);
    return status;
}

// Resets the adapter, waits for the link, fires the interrupt and leaves the adapter stopped. A
// caller that wants traffic afterwards has to start it again.
KOR_STATUS _BrunVexaTestAdapterInterrupt(BRUN_ADAPTER_NODE* node) {
    BRUN_VEXA_PRINT(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    if (node == nullptr) {
        BRUN_VEXA_PRINT(BRUN_DEBUG_ERROR, "ERROR: Invalid parameter.\n");
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)_BrunVexaRead(handle, kRegIntCause0);  // clears what is pending
    BRUN_VEXA_PRINT(BRUN_DEBUG_PROGRESS, "Resetting Adapter to put into known state.\n");
    (void)KorResetAdapter(handle);
    // Starts as failed, so an unreadable link state or missing MSI support ends as a failure; only
    // a completed MSI run can replace it.
    KOR_STATUS status = BRUN_STATUS_INTERRUPT_TEST_FAILED;
    if (_BrunVexaWaitForLink(handle)) {
        (void)_BrunVexaRead(handle, kRegIntCause0);
        (void)_BrunInitializeMsiTestContext(node);
        // The result of the set-up is judged by what it left in the node: without a capability
        // offset and a page there is nothing to aim the message at.
        if (node->MsiCapabilityOffset == 0 || node->MsiPage == nullptr) {
            BRUN_VEXA_PRINT(BRUN_DEBUG_ERROR, "MSI test is unsupported.\n");
        } else {
            status = _BrunVexaRunMsi(node);
        }
    }
    // Reached on every path after the reset, even when the context was not set up because the link
    // state could not be read.
    _BrunReleaseMsiTestContext(node);
    (void)KorStopAdapter(handle);
    BRUN_VEXA_PRINT(BRUN_DEBUG_ENTRY, "Exiting %s with status %X\n", __func__, status);
    return status;
}

void _BrunVexaInstallSelfTests(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    // The signatures differ, the register test taking three arguments and the other two only the
    // node, so each slot must be cast back to its own type before the call.
    slots.BrunFuncTestRegisters = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaTestAdapterRegisters);
    slots.BrunFuncTestEeprom = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaTestEeprom);
    slots.BrunFuncTestInterrupt = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaTestAdapterInterrupt);
}
