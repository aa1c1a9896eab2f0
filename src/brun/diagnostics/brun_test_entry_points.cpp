// The test entry points of the basic, link and adapter self tests: each logs its begin line,
// checks its arguments, brings the adapter into the state the test needs, marks the node busy
// around the family's slot and logs its end line with the status.
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

// The node stores its slots as BRUN_DIAGNOSTIC_SLOT, and these types restore the real signature
// before the call. The cast hides any mismatch from the compiler, so a family's function must
// match the type its entry point uses.
typedef KOR_STATUS (*BRUN_NODE_SLOT)(BRUN_ADAPTER_NODE*);
typedef KOR_STATUS (*BRUN_STOP_SLOT)(BRUN_ADAPTER_NODE*, volatile uint32_t*);
typedef KOR_STATUS (*BRUN_REGISTERS_SLOT)(BRUN_ADAPTER_NODE*, uint32_t*, volatile uint32_t*);
typedef KOR_STATUS (*BRUN_BUFFER_SLOT)(BRUN_ADAPTER_NODE*, char*, volatile uint32_t*);
typedef KOR_STATUS (*BRUN_RECORD_SLOT)(BRUN_ADAPTER_NODE*, void*, volatile uint32_t*);
typedef KOR_STATUS (*BRUN_EXTERNAL_LOOPBACK_SLOT)(BRUN_ADAPTER_NODE*, void*, char*, volatile uint32_t*);

void _BrunBegin(const char* name) { KorDebugPrint(BRUN_DEBUG_PROGRESS, "\n%s Test Beginning\n", name); }

// Hands the status back unchanged, so an entry point can log and return in one statement.
KOR_STATUS _BrunEnd(const char* name, KOR_STATUS status) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s Test ending returning %08x - %s\n", name, status,
                  KorGetStatusCodeText(status));
    return status;
}

// Has to run before an entry point reads node->Diagnostics to pick its slot. Most callers return
// at once when it is true, so their begin line then has no matching end line.
bool _BrunNodeMissing(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid parameter: pointer to adapter node is invalid\n");
        return true;
    }
    return false;
}

// Calls the slot with the node marked busy; an empty slot is not implemented.
template <typename Slot, typename... Args>
KOR_STATUS _BrunBusySlot(BRUN_ADAPTER_NODE* node, BRUN_DIAGNOSTIC_SLOT slot, Args... args) {
    // Checked before the state is touched: an empty slot leaves TestState as it was.
    if (slot == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    node->TestState = BRUN_STATE_BUSY;
    const KOR_STATUS status = reinterpret_cast<Slot>(slot)(node, args...);
    // Set whatever the slot returned, so a failed test does not leave the node marked busy.
    node->TestState = BRUN_STATE_IDLE;
    return status;
}

// The self tests that reset the adapter first and fail when it does not come back.
template <typename Slot, typename... Args>
KOR_STATUS _BrunResetAndRun(const char* name, BRUN_ADAPTER_NODE* node, BRUN_DIAGNOSTIC_SLOT slot, Args... args) {
    // The reset's own error code is replaced by BRUN_STATUS_ADAPTER_NOT_READY, and the slot is not
    // called. The reset also comes before the check for an empty slot, so an adapter without the
    // test is still reset.
    if (KorResetAdapter(node->AdapterHandle) != KOR_SUCCESS) {
        return _BrunEnd(name, BRUN_STATUS_ADAPTER_NOT_READY);
    }
    return _BrunEnd(name, _BrunBusySlot<Slot>(node, slot, args...));
}

}  // namespace

KOR_STATUS BrunTestEeprom(BRUN_ADAPTER_NODE* node) {
    _BrunBegin("EEPROM");
    if (_BrunNodeMissing(node)) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunResetAndRun<BRUN_NODE_SLOT>("EEPROM", node, node->Diagnostics.BrunFuncTestEeprom);
}

// The stop flag is cleared before the node is checked, so it is reset even when the call is
// refused. The other entry points that take a stop flag and a node follow the same order.
KOR_STATUS BrunTestFifo(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    _BrunBegin("FIFO");
    if (stop != nullptr) {
        *stop = 0;
    }
    if (_BrunNodeMissing(node)) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunResetAndRun<BRUN_STOP_SLOT>("FIFO", node, node->Diagnostics.BrunFuncTestFifo, stop);
}

// The parameter record goes to the slot unchecked. The dispatcher refuses a null one, but a direct
// caller has to see to that itself.
KOR_STATUS BrunTestIpSecurity(BRUN_ADAPTER_NODE* node, void* parameters, volatile uint32_t* stop) {
    _BrunBegin("IP Security");
    if (stop != nullptr) {
        *stop = 0;
    }
    if (_BrunNodeMissing(node)) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunResetAndRun<BRUN_RECORD_SLOT>("IP Security", node, node->Diagnostics.BrunFuncTestIpSecurity, parameters,
                                              stop);
}

// The result pointer is passed straight to the family's slot; nothing is written to it here, so it
// keeps its old value when the reset fails or the slot is empty.
KOR_STATUS BrunTestRegisters(BRUN_ADAPTER_NODE* node, uint32_t* result, volatile uint32_t* stop) {
    _BrunBegin("Register");
    if (stop != nullptr) {
        *stop = 0;
    }
    if (_BrunNodeMissing(node)) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Resetting adapter to put it into a known state\n");
    return _BrunResetAndRun<BRUN_REGISTERS_SLOT>("Register", node, node->Diagnostics.BrunFuncTestRegisters, result,
                                                 stop);
}

KOR_STATUS BrunTestInterrupt(BRUN_ADAPTER_NODE* node) {
    _BrunBegin("Interrupt");
    if (_BrunNodeMissing(node)) {
        return KOR_INVALID_PARAMETER;
    }
    // Runs without a reset, so the slot finds the adapter in whatever state the previous operation
    // left it.
    return _BrunEnd("Interrupt", _BrunBusySlot<BRUN_NODE_SLOT>(node, node->Diagnostics.BrunFuncTestInterrupt));
}

// Needs a started adapter and not just a reset one: it fetches the default link settings, starts
// the adapter with them and only then calls the slot.
KOR_STATUS BrunTestLink(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    _BrunBegin("Link");
    if (stop != nullptr) {
        *stop = 0;
    }
    if (_BrunNodeMissing(node)) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_LINK_SETTINGS settings = {};
    KOR_STATUS status = _BrunGetDefaultLinkSettings(node, &settings);
    if (status != KOR_SUCCESS) {
        return _BrunEnd("Link", status);
    }
    // The start gets no transmit/receive parameters, and any failure is reported as
    // BRUN_STATUS_ADAPTER_NOT_READY.
    if (_BrunStartAdapterForTest(node, nullptr, &settings, 0) != KOR_SUCCESS) {
        return _BrunEnd("Link", BRUN_STATUS_ADAPTER_NOT_READY);
    }
    status = _BrunBusySlot<BRUN_STOP_SLOT>(node, node->Diagnostics.BrunFuncTestLink, stop);
    // Not redundant: with an empty slot _BrunBusySlot returns without setting the state, and this
    // line still leaves the node idle after the start.
    node->TestState = BRUN_STATE_IDLE;
    return _BrunEnd("Link", status);
}

KOR_STATUS BrunTestTdr(BRUN_ADAPTER_NODE* node, char* buffer, volatile uint32_t* stop) {
    _BrunBegin("TDR");
    if (stop != nullptr) {
        *stop = 0;
    }
    if (_BrunNodeMissing(node)) {
        return KOR_INVALID_PARAMETER;
    }
    (void)KorResetAdapter(node->AdapterHandle);
    // Runs even if the reset before it failed, unlike the tests that go through _BrunResetAndRun.
    KOR_STATUS status = _BrunBusySlot<BRUN_BUFFER_SLOT>(node, node->Diagnostics.BrunFuncTestTdr, buffer, stop);
    if (status == KOR_NOT_IMPLEMENTED) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "TDR not supported by this adapter\n");
    }
    return _BrunEnd("TDR", status);
}

KOR_STATUS BrunTestModem(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nTest for Modem Beginning\n");
    if (stop != nullptr) {
        *stop = 0;
    }
    // Starts as the answer for a missing node. The single exit means the end line is logged in
    // that case too.
    KOR_STATUS status = KOR_INVALID_PARAMETER;
    if (!_BrunNodeMissing(node)) {
        status = KorResetAdapter(node->AdapterHandle) != KOR_SUCCESS
                     ? BRUN_STATUS_ADAPTER_NOT_READY
                     : _BrunBusySlot<BRUN_NODE_SLOT>(node, node->Diagnostics.BrunFuncTestModem);
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Test for Modem ending returning %08x - %s\n", status,
                  KorGetStatusCodeText(status));
    return status;
}

KOR_STATUS BrunTestQrp(BRUN_ADAPTER_NODE* node) {
    _BrunBegin("QRP");
    if (_BrunNodeMissing(node)) {
        return KOR_INVALID_PARAMETER;
    }
    // Called directly, with neither a reset nor a change of TestState, so the node does not show
    // as busy during this test. The firmware interface test works the same way.
    auto slot = reinterpret_cast<BRUN_NODE_SLOT>(node->Diagnostics.BrunFuncTestQrp);
    return _BrunEnd("QRP", slot != nullptr ? slot(node) : KOR_NOT_IMPLEMENTED);
}

KOR_STATUS BrunTestFirmwareInterface(BRUN_ADAPTER_NODE* node) {
    _BrunBegin("Firmware Interface");
    if (_BrunNodeMissing(node)) {
        return KOR_INVALID_PARAMETER;
    }
    auto slot = reinterpret_cast<BRUN_NODE_SLOT>(node->Diagnostics.BrunFuncTestFirmwareInterface);
    return _BrunEnd("Firmware Interface", slot != nullptr ? slot(node) : KOR_NOT_IMPLEMENTED);
}

// A missing node is not logged as such, but the end line still appears with KOR_INVALID_PARAMETER.
KOR_STATUS BrunTestMsixInterrupts(BRUN_ADAPTER_NODE* node) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nMSIx Interrupt Test Beginning\n");
    const KOR_STATUS status = node == nullptr
                                  ? KOR_INVALID_PARAMETER
                                  : _BrunBusySlot<BRUN_NODE_SLOT>(node, node->Diagnostics.BrunFuncTestMsixInterrupts);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "MSIx Interrupt Test ending returning %08x - %s\n", status,
                  KorGetStatusCodeText(status));
    return status;
}

KOR_STATUS BrunTestExternalLoopback(BRUN_ADAPTER_NODE* node, void* parameters, char* buffer, volatile uint32_t* stop) {
    _BrunBegin("External Loopback");
    if (stop != nullptr) {
        *stop = 0;
    }
    if (_BrunNodeMissing(node)) {
        return KOR_INVALID_PARAMETER;
    }
    (void)BrunResetStatistics(node);
    // The statistics are reset just before this, so counts from earlier traffic do not mix with
    // those of the test. The adapter itself is not reset, and parameters is not checked for null.
    const KOR_STATUS status = _BrunBusySlot<BRUN_EXTERNAL_LOOPBACK_SLOT>(
        node, node->Diagnostics.BrunFuncTestExternalLoopback, parameters, buffer, stop);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "External Loopback ending returning %08x - %s\n", status,
                  KorGetStatusCodeText(status));
    return status;
}

// Has three outcomes besides the slot's own: no mapped flash counts as success, a mapped flash of
// size 0 fails, and a family without a flash test passes. All of them meet at one exit that sets
// the node idle.
KOR_STATUS BrunTestFlash(BRUN_ADAPTER_NODE* node) {
    _BrunBegin("Flash");
    if (_BrunNodeMissing(node)) {
        return KOR_INVALID_PARAMETER;
    }
    node->TestState = BRUN_STATE_BUSY;
    KOR_FLASH_INFO info = {};
    KOR_STATUS status = KOR_SUCCESS;
    // A failed query and a missing mapping are treated alike: there is nothing to test, so the
    // status stays KOR_SUCCESS.
    if (KorGetFlashInfo(node->AdapterHandle, &info) != KOR_SUCCESS || info.MappedAddress == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "FLASH test was not run because the FLASH memory BAR is not present\n");
    } else if (info.PartSize == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "FLASH test failed because FLASH was unknown\n");
        KorDebugPrint(BRUN_DEBUG_ERROR, " FLASH ID: 0x%04x\n", info.FlashId);
        KorDebugPrint(BRUN_DEBUG_ERROR, " FLASH Size: 0x%08x\n", info.PartSize);
        status = BRUN_STATUS_FLASH_TEST_FAILED;
    } else {
        auto slot = reinterpret_cast<BRUN_NODE_SLOT>(node->Diagnostics.BrunFuncTestFlash);
        status = slot != nullptr ? slot(node) : KOR_NOT_IMPLEMENTED;
        // Covers both an empty slot and a slot that itself answers KOR_NOT_IMPLEMENTED.
        if (status == KOR_NOT_IMPLEMENTED) {
            status = KOR_SUCCESS;
        }
    }
    node->TestState = BRUN_STATE_IDLE;
    return _BrunEnd("Flash", status);
}

// Resets the adapter until *stop equals BRUN_STOP; any other value keeps it going. The flag is
// cleared on entry, so the request must come from elsewhere while the loop runs, which is why
// stop, unlike count, is mandatory.
KOR_STATUS BrunTestResetLoop(KOR_ADAPTER_HANDLE* handle, volatile uint32_t* stop, uint32_t* count) {
    if (handle == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *stop = 0;
    if (count != nullptr) {
        *count = 0;
    }
    while (*stop != BRUN_STOP) {
        (void)KorResetAdapter(*handle);
        // Counts attempts, not successes, as the result of the reset is ignored.
        if (count != nullptr) {
            (*count)++;
        }
    }
    return KOR_SUCCESS;
}

// Returns null until a mismatch has been captured. The pointer leads into the node, starting at
// the flag itself, so the first byte read is the flag and the pointer is good only as long as the
// node exists.
const uint8_t* BrunGetMismatchCapture(BRUN_ADAPTER_NODE* node) {
    return node != nullptr && node->MismatchCaptured ? &node->MismatchCaptured : nullptr;
}

// Gives the same answer as an empty slot does through _BrunBusySlot.
KOR_STATUS _BrunNotImplemented() { return KOR_NOT_IMPLEMENTED; }
