// The 100-gigabit family's loopback tests: the runner (the engine's loopback core with this
// family's addressing), the loopback test in a given mode (slot 18), the MAC loopback test
// (slot 21), and the link poll (slot 83).
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_loopback_runner.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "vexa_diag.h"
#include "vexa_mac_types.h"

namespace {

// Returned by the MAC loopback test when the link cannot be put into loopback, in which case no
// frame has been sent.
constexpr KOR_STATUS kMacLoopbackNotEnabled = 0xC86B8003;
// The one failure that the link reset at the end of the MAC loopback test lets pass without a
// message.
constexpr KOR_STATUS kLinkNotDown = 0xC86A2008;
constexpr uint16_t kMacLoopback = 1;
constexpr uint32_t kLoopbackWithAddress = 6;
// The link poll's time-outs when none is given (the longer one for MAC type 0x70002).
constexpr uint32_t kLinkTimeoutMs = 20000;
constexpr uint32_t kLinkTimeoutVqaMs = 55000;

// The length has to be supplied to the call but is dropped here, as the callers print the text as
// a terminated string.
const char* _BrunVexaStatusText(KOR_STATUS status) {
    uint32_t length = 0;
    return BrunGetStatusText(status, &length);
}

}  // namespace

// Reads the loopback mode from `settings` but does not apply it: the link must already have been
// set up by the caller. The MAC loopback test calls this directly, and the test in a given mode
// hands it to the engine as a callback, so the signature has to suit both. `data` may be null as
// far as this check goes and is passed on as it is.
KOR_STATUS _BrunVexaLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* settings,
                             uint16_t value, void* data, volatile uint32_t* stop) {
    if (node == nullptr || p == nullptr || settings == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    // The frames go to the broadcast address, or in loopback mode 6 to the adapter's own
    // address without waiting for a link.
    const bool ownAddress = BRUN_LINK_LOOPBACK_MODE(*settings) == kLoopbackWithAddress;
    // The first two flags are opposites taken from one comparison: mode 1 gives true, false and
    // mode 6 gives false, true. The third is the same for both modes.
    const BRUN_LOOPBACK_RUN run = {!ownAddress, ownAddress, true, value, static_cast<const uint8_t*>(data)};
    return _BrunRunLoopbackCore(node, p, settings, &run, stop);
}

// Snapshots the link settings, resets the link into MAC loopback, runs the frames and resets the
// link again. `linkSettings` may be null; the current settings then serve as the base. The status
// returned is that of the frames, so trouble in the closing reset shows up only in the log.
KOR_STATUS _BrunVexaTestMacLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                    KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* data,
                                    volatile uint32_t* stop) {
    // The node is tested before its handle is read, and the message repeats the null test for the
    // same reason.
    if (node == nullptr || !KorIsAdapterHandleValid(node->AdapterHandle)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Adapter handle is not valid: %p, %p\n", (void*)node,
                      node != nullptr ? (void*)node->AdapterHandle : nullptr);
        return 1;
    }
    if (parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Performing MAC Loopback test\n");
    KOR_LINK_SETTINGS current = {};
    current.Size = sizeof(current);
    // Has to come before the first link reset, since `current` is what the link is given back at
    // the end.
    KOR_STATUS status = KorGetLinkSettings(handle, &current);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to get Link Settings: %s\n", _BrunVexaStatusText(status));
    }
    // Works on a copy, so the caller's record keeps its own loopback mode.
    KOR_LINK_SETTINGS settings = linkSettings != nullptr ? *linkSettings : current;
    BRUN_LINK_LOOPBACK_MODE(settings) = kMacLoopback;
    status = KorResetLink(handle, &settings, nullptr);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to enable MAC Loopback: %s\n", _BrunVexaStatusText(status));
        // Leaves without the closing reset, because loopback was not reported as enabled.
        return kMacLoopbackNotEnabled;
    }
    // `settings` holds mode 1 here, so the runner uses the broadcast address and waits for a link.
    const KOR_STATUS result = _BrunVexaLoopback(node, parameters, &settings, count, data, stop);
    if (result != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Loopback test failes: %s\n", _BrunVexaStatusText(result));
    }
    BRUN_LINK_LOOPBACK_MODE(settings) = 0;
    // The snapshot may itself have been taken in a loopback mode; clearing it makes the reset
    // below end in normal operation in that case too.
    BRUN_LINK_LOOPBACK_MODE(current) = 0;
    // Applies the snapshot and not the tested settings, so speeds the caller asked for last only
    // as long as the test.
    status = KorResetLink(handle, &current, nullptr);
    if (status != KOR_SUCCESS && status != kLinkNotDown) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to disable MAC Loopback: %s\n", _BrunVexaStatusText(status));
    }
    return result;
}

// Leaves the mode handling and parameter checks to the engine, which gets this family's runner as
// the last argument.
KOR_STATUS _BrunVexaTestLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                 KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* data, volatile uint32_t* stop,
                                 uint32_t mode) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    return _BrunTestLoopbackInMode(node, parameters, linkSettings, count, data, stop, mode, _BrunVexaLoopback);
}

bool _BrunVexaPollForValidLink(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, uint32_t timeoutMs) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid parameter\n");
        return false;
    }
    if (!KorIsAdapterHandleValid(node->AdapterHandle)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid adapter structure\n");
        return false;
    }
    // A time-out given by the caller wins and the MAC type is then not queried: 5000 stays 5000,
    // while 0 becomes 55000 or 20000.
    const uint32_t limit = timeoutMs != 0                                                ? timeoutMs
                           : KorGetMacType(node->AdapterHandle) == KOR_MAC_TYPE_VEXA_VQA ? kLinkTimeoutVqaMs
                                                                                         : kLinkTimeoutMs;
    return _BrunPollForValidLinkWithin(node, stop, limit);
}

void _BrunVexaInstallLoopbackSlots(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    // The table stores one general function pointer type. Whoever calls a slot must cast it back
    // to the exact signature defined here, so changing a parameter list means changing the callers
    // as well; the compiler will not notice a mismatch.
    slots.BrunFuncTestMacLoopback = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaTestMacLoopback);
    slots.BrunFuncTestLoopback = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaTestLoopback);
    slots.BrunFuncPollForValidLink = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaPollForValidLink);
}
