// The engine's adapter and link steps: preparing an adapter for a test, the link check and the
// link polls on the OS layer's clock, the default link settings, the periodic transmit/receive
// callback and the node's random byte table.
#include <cstring>

#include "brun_family_traits.h"
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint32_t BRUN_LINK_POLL_STEP_MS = 100;
constexpr uint32_t BRUN_IGNORED_LINK_WAIT_MS = 5000;
constexpr uint32_t BRUN_LINK_SETTLE_MS = 1000;
constexpr uint32_t BRUN_RANDOM_SWAPS = 1024;

typedef KOR_STATUS (*BRUN_DEFAULT_LINK_SLOT)(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* settings);
typedef bool (*BRUN_POLL_LINK_SLOT)(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, uint32_t timeoutMs);

KOR_LINK_STATE* _BrunNodeLinkState(BRUN_ADAPTER_NODE* node) {
    static_assert(sizeof(KOR_LINK_STATE) == BRUN_LINK_STATE_SIZE, "the node keeps a whole link state");
    return reinterpret_cast<KOR_LINK_STATE*>(node->LinkState);
}

void _BrunReadLinkState(BRUN_ADAPTER_NODE* node) {
    memset(node->LinkState, 0, sizeof(node->LinkState));
    KOR_LINK_STATE* state = _BrunNodeLinkState(node);
    state->Size = sizeof(KOR_LINK_STATE);
    (void)KorGetLinkState(node->AdapterHandle, &state->Size);
}

}  // namespace

KOR_STATUS _BrunStartAdapterForTest(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters,
                                    KOR_LINK_SETTINGS* linkSettings, uint8_t enableUnits) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (parameters != nullptr && (parameters->GenerateRandomPacketData || parameters->GenerateRandomPayloadData)) {
        _BrunShuffleRandomTable(node, 0);
    }
    if (parameters == nullptr || !parameters->DontResetAdapter) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunStartAdapterForTest: Resetting adapter\n");
        if (KorResetAdapter(handle) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunStartAdapterForTest: Can't reset adapter\n");
        }
    } else if (parameters->DontStartAdapter) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunStartAdapterForTest: Skipping adapter reset and start\n");
    } else {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunStartAdapterForTest: Starting adapter\n");
        if (KorStartAdapter(handle) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunStartAdapterForTest: Can't start adapter\n");
        }
    }
    if (linkSettings != nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunStartAdapterForTest: Resetting link\n");
        (void)KorResetLink(handle, linkSettings, nullptr);
    } else {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunStartAdapterForTest: Skipping link reset\n");
    }
    bool offloadFailed = false;
    if (parameters != nullptr) {
        offloadFailed = KorSetOffloadMode(handle, (uint32_t)parameters->EnableOffloads) != KOR_SUCCESS;
    }
    _BrunReadLinkState(node);
    if (enableUnits) {
        (void)KorSetTransmitUnit(handle, 1);
        (void)KorSetReceiveUnit(handle, 1);
    } else if (parameters == nullptr) {
        return KOR_SUCCESS;
    }
    if (parameters != nullptr && parameters->DisableK1 &&
        _BrunMacTypeHasTrait(KorGetMacType(handle), BRUN_MAC_TRAIT_K1_POWER_STATE)) {
        (void)KorConfigureK1(handle, false);
    }
    return offloadFailed ? KOR_INVALID_PARAMETER : KOR_SUCCESS;
}

bool _BrunCheckForValidLinkState(BRUN_ADAPTER_NODE* node) {
    const KOR_MAC_TYPE macType = KorGetMacType(node->AdapterHandle);
    _BrunReadLinkState(node);
    const KOR_LINK_STATE* state = _BrunNodeLinkState(node);
    const bool valid = state->LinkUp != 0 || !_BrunLoopbackModeNeedsLink(macType, state->Loopback);
    KorDebugPrint(BRUN_DEBUG_LINK,
                  "_BrunCheckForValidLinkState - link: %s, speed: 0x%x, loopback: 0x%x, returning %s\n",
                  state->LinkUp != 0 ? "TRUE" : "FALSE", state->Speed, state->Loopback, valid ? "TRUE" : "FALSE");
    return valid;
}

bool _BrunPollForValidLink(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, uint32_t timeoutMs) {
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Warning: %s called with invalid Adapter parameter\n",
                      "_BrunPollForValidLink");
        return false;
    }
    auto slot = reinterpret_cast<BRUN_POLL_LINK_SLOT>(node->Diagnostics.BrunFuncPollForValidLink);
    if (slot != nullptr) {
        return slot(node, stop, timeoutMs);
    }
    volatile uint32_t localStop = 0;
    if (stop == nullptr) {
        stop = &localStop;
    }
    const uint32_t limit = timeoutMs == 0 ? BRUN_DEFAULT_LINK_TIMEOUT_MS : timeoutMs;
    const uint64_t start = KorGetTimeStamp();
    const uint64_t perMs = KorGetTimeStampsPerMillisecond();
    while (*stop != BRUN_STOP) {
        KorDelayMilliseconds(BRUN_LINK_POLL_STEP_MS);
        _BrunDetermineAndRunTxRxCallback(node);
        const bool valid = _BrunCheckForValidLinkState(node);
        const uint64_t elapsed = perMs != 0 ? (KorGetTimeStamp() - start) / perMs : limit;
        if (valid || elapsed >= limit) {
            return valid;
        }
    }
    return false;
}

bool _BrunPollForValidLinkState(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, uint32_t timeoutMs,
                                uint8_t ignoreLink) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering %s\n", "_BrunPollForValidLinkState");
    bool link = true;
    if (ignoreLink) {
        KorDelayMilliseconds(BRUN_IGNORED_LINK_WAIT_MS);
        KorDelayMilliseconds(BRUN_LINK_SETTLE_MS);
    } else {
        link = _BrunPollForValidLink(node, stop, timeoutMs);
        if (link) {
            KorDelayMilliseconds(BRUN_LINK_SETTLE_MS);
        }
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Exiting %s with link state %s\n", "_BrunPollForValidLinkState",
                  link ? "up" : "down");
    return link;
}

bool BrunWaitForValidLink(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, uint32_t timeoutMs) {
    if (node == nullptr) {
        return false;
    }
    volatile uint32_t localStop = 0;
    return _BrunPollForValidLinkState(node, stop != nullptr ? stop : &localStop, timeoutMs, 0);
}

KOR_STATUS _BrunGetDefaultLinkSettings(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* settings) {
    if (node == nullptr || settings == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    memset(settings, 0, sizeof(*settings));
    auto slot = reinterpret_cast<BRUN_DEFAULT_LINK_SLOT>(node->Diagnostics.BrunFuncGetDefaultLinkSettings);
    return slot != nullptr ? slot(node, settings) : KOR_NOT_IMPLEMENTED;
}

bool _BrunIsTxOffloadEnabled(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters) {
    return parameters->VerifyReceiveData && (KorGetOffloadMode(node->AdapterHandle) & 0x2005u) != 0;
}

void _BrunDetermineAndRunTxRxCallback(BRUN_ADAPTER_NODE* node) {
    const uint64_t perMs = KorGetTimeStampsPerMillisecond();
    if (perMs == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunDetermineAndRunTxRxCallback: Kor returned 0 TimestampsPerMicrosecond\n");
        return;
    }
    if (node->TxRxCallbackInterval == 0 || node->TxRxCallback == nullptr) {
        return;
    }
    const uint64_t elapsedMs = (KorGetTimeStamp() - node->TxRxCallbackLastRun) / perMs;
    if ((uint32_t)elapsedMs >= node->TxRxCallbackInterval || node->TxRxCallbackLastRun == 0) {
        node->TxRxCallback(node->TxRxCallbackContext);
        node->TxRxCallbackLastRun = KorGetTimeStamp();
    }
}

void _BrunSeedRandom() { _KorSeedRandom(); }

uint32_t _BrunGetRandomNumber() { return KorGetRandomNumber(); }

void _BrunShuffleRandomTable(BRUN_ADAPTER_NODE* node, uint8_t refill) {
    if (refill) {
        for (uint32_t i = 0; i < BRUN_RANDOM_TABLE_SIZE; i++) {
            node->RandomTable[i] = (uint8_t)i;
        }
    }
    for (uint32_t i = 0; i < BRUN_RANDOM_SWAPS; i++) {
        const uint8_t a = (uint8_t)_BrunGetRandomNumber();
        const uint8_t b = (uint8_t)_BrunGetRandomNumber();
        const uint8_t swap = node->RandomTable[a];
        node->RandomTable[a] = node->RandomTable[b];
        node->RandomTable[b] = swap;
    }
}
