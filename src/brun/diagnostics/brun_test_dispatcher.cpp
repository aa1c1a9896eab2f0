// The test dispatcher: runs one test by its id through its entry point, with an optional
// periodic callback for the duration of the test.
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_status.h"

namespace {

// Used when the caller passes an interval of 0.
constexpr uint32_t BRUN_DEFAULT_CALLBACK_INTERVAL_MS = 500;

// The tests whose transmit/receive loops run the callback themselves.
bool _BrunRunsCallbackInLoops(BRUN_TEST_ID id) {
    // For these ids the callback is registered on the node, for all others on a timer. A test
    // listed here whose loops do not run the node's callback would never call it.
    return id == BRUN_TEST_MAC_LOOPBACK || id == BRUN_TEST_PHY_LOOPBACK || id == BRUN_TEST_NETWORK ||
           id == BRUN_TEST_PCS_PHY_LOOPBACK;
}

// The network test at the node's default link settings; an argument's first word is the
// speed/duplex bit to advertise, with autonegotiation on. It has no slot of its own: a family
// that does not list it answers Not Implemented, as an empty slot does.
KOR_STATUS _BrunDispatchNetworkTest(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, const void* argument) {
    if (!BrunIsTestSupported(node, BRUN_TEST_NETWORK)) {
        return KOR_NOT_IMPLEMENTED;
    }
    KOR_LINK_SETTINGS settings = {};
    (void)_BrunGetDefaultLinkSettings(node, &settings);
    // Set after the defaults are fetched, so the size is right whatever that call wrote or
    // returned.
    settings.Size = sizeof(settings);
    if (argument != nullptr) {
        // The argument must point to at least one readable uint32_t. Its value replaces the
        // default advertisement and is not combined with it.
        BRUN_LINK_AUTONEG_ENABLED(settings) = 1;
        BRUN_LINK_ADVERTISED_SPEED_DUPLEX(settings) = *static_cast<const uint32_t*>(argument);
    }
    return BrunTestPreconfiguredNetwork(node, &settings, stop);
}

// Maps an id to its entry point. What argument must point to depends on the id: a speed word for
// the network test, a parameter record for the external loopback and IP security tests. Most tests
// ignore it.
KOR_STATUS _BrunDispatch(BRUN_ADAPTER_NODE* node, BRUN_TEST_ID id, volatile uint32_t* stop, void* argument,
                         char* buffer) {
    // Filled for the register test but not passed on; the caller gets only the status.
    uint32_t registerResult = 0;
    switch (id) {
    case BRUN_TEST_EEPROM: return BrunTestEeprom(node);
    case BRUN_TEST_FIFO: return BrunTestFifo(node, stop);
    case BRUN_TEST_REGISTER: return BrunTestRegisters(node, &registerResult, stop);
    case BRUN_TEST_INTERRUPT: return BrunTestInterrupt(node);
    case BRUN_TEST_MAC_LOOPBACK: return BrunTestPreconfiguredMacLoopback(node, stop);
    case BRUN_TEST_PHY_LOOPBACK: return BrunTestPreconfiguredPhyLoopback(node, stop);
    case BRUN_TEST_EXTERNAL_LOOPBACK:
        // A missing argument is refused here with a loopback status, whereas the IP security test
        // answers with KOR_INVALID_PARAMETER.
        if (argument == nullptr) {
            return BRUN_STATUS_LOOPBACK_FAILED;
        }
        return BrunTestExternalLoopback(node, argument, buffer, stop);
    case BRUN_TEST_LINK: return BrunTestLink(node, stop);
    case BRUN_TEST_NETWORK: return _BrunDispatchNetworkTest(node, stop, argument);
    case BRUN_TEST_IP_SECURITY:
        if (argument == nullptr) {
            return KOR_INVALID_PARAMETER;
        }
        return BrunTestIpSecurity(node, argument, stop);
    case BRUN_TEST_TDR: return BrunTestTdr(node, buffer, stop);
    case BRUN_TEST_MODEM: return BrunTestModem(node, stop);
    case BRUN_TEST_QRP: return BrunTestQrp(node);
    case BRUN_TEST_LOOPBACK: return BrunTestPreconfiguredLoopback(node, stop);
    case BRUN_TEST_EXTENDED_LOOPBACK: return BrunTestExtendedLoopback(node, stop);
    case BRUN_TEST_TSO: return BrunTestPreconfiguredTso(node, stop);
    case BRUN_TEST_SWITCH_LOOPBACK: return BrunTestPreconfiguredSwitchLoopback(node, stop);
    case BRUN_TEST_FLASH: return BrunTestFlash(node);
    case BRUN_TEST_PCS_PHY_LOOPBACK: return BrunTestPreconfiguredPcsPhyLoopback(node, stop);
    default:
        if (_BrunIsFeatureTest(id)) {
            return _BrunDispatchFeatureTest(node, id, stop, argument);
        }
        // Ids 7, 9, 10 and those outside 1 to 66 name no test.
        return KOR_NOT_IMPLEMENTED;
    }
}

}  // namespace

// Clears the stop flag, registers the callback, runs the test and then takes the callback away
// again. A stop request made before the call is therefore lost. The returned status is that of the
// test; callback problems do not show in it.
KOR_STATUS BrunPerformDiagnosticTest(BRUN_ADAPTER_NODE* node, BRUN_TXRX_CALLBACK callback, uint32_t intervalMs,
                                     BRUN_TEST_ID id, volatile uint32_t* stop, void* argument, char* buffer) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", "BrunPerformDiagnosticTest");
    KOR_LINK_SETTINGS settings = {};
    if (node != nullptr) {
        (void)_BrunGetDefaultLinkSettings(node, &settings);
    }
    // Stands in for a missing stop flag, so the tests get a valid pointer even when the caller has
    // no means to stop them.
    volatile uint32_t localStop = 0;
    if (stop == nullptr) {
        stop = &localStop;
    }
    *stop = 0;
    // The timer registration receives the address of this variable, so the final wait uses the
    // value as that call leaves it.
    uint32_t interval = intervalMs != 0 ? intervalMs : BRUN_DEFAULT_CALLBACK_INTERVAL_MS;
    uint32_t timerId = 0;
    bool onNode = false;
    bool onTimer = false;
    // A failed registration is not an error: both flags stay false and the test runs without a
    // callback.
    if (callback != nullptr && node != nullptr) {
        if (_BrunRunsCallbackInLoops(id)) {
            onNode = BrunRegisterTxRxCallback(node, callback, interval, node) == KOR_SUCCESS;
        } else {
            onTimer = KorRegisterTimerCallback(callback, &interval, node, &timerId) == KOR_SUCCESS;
        }
    }
    const KOR_STATUS status = node != nullptr ? _BrunDispatch(node, id, stop, argument, buffer) : KOR_INVALID_PARAMETER;
    const char* name = BrunGetTestName((uint64_t)(int64_t)id);
    // Unnamed ids all get the same "Unknown" pointer, so comparing pointers is enough. Id 9, for
    // example, lies in the range but has no name, and its failure is not logged.
    if (status != KOR_SUCCESS && id >= 1 && id <= BRUN_TEST_LAST_ID && name != BrunGetTestName((uint64_t)-1)) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Test '%s' failed 0x%x (%s)\n", name, status, KorGetStatusCodeText(status));
    }
    if (onNode || onTimer) {
        if (onNode) {
            (void)BrunUnregisterTxRxCallback(node);
        } else {
            (void)KorUnregisterTimerCallback(timerId);
        }
        // Waits one interval after unregistering, which gives a callback already under way time to
        // finish before the caller may release what it uses.
        KorDelayMilliseconds(interval);
    }
    return status;
}
