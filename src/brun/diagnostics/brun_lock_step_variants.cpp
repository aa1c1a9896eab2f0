// Two forms of the lock-step test: the burst form, which sends several copies of one packet
// per cycle and waits for all of them, and the management-tolerant form, which takes a packet
// that fails the address check for a management controller's and goes on.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr const char* BRUN_BURST_NAME = "_BrunGenericTestTransmitAndReceiveLockStepEx";
constexpr const char* BRUN_MNG_NAME = "_BrunGenericTestTransmitAndReceiveLockStepWithMngTolerance";
constexpr uint32_t BRUN_BURST_PACING_US = 2;

bool _BrunIsLockStepLimit(uint64_t count) { return count != 0 && count != BRUN_NO_PACKET_LIMIT; }

bool _BrunRebuildEachCycle(const BRUN_TXRX_PARAMETERS* p) {
    return p->GenerateRandomPacketData || p->GenerateRandomPayloadData || p->GenerateRandomPacketSize;
}

// The count targets of a lock-step run against the absolute counters.
struct BRUN_LOCK_STEP_TARGETS {
    bool ReceiveDone;
    bool SendDone;
};

bool _BrunLockStepDone(const BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, BRUN_LOCK_STEP_TARGETS* t,
                       const char* receiveLine) {
    const BRUN_TEST_STATISTICS& s = node->TestStatistics;
    if (!t->ReceiveDone && s.PacketsReceived >= p->PacketsToReceive) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, receiveLine, (unsigned long long)s.PacketsReceived,
                      (unsigned long long)p->PacketsToReceive);
        t->ReceiveDone = true;
    }
    if (!_BrunIsLockStepLimit(p->PacketsToSend)) {
        return false;
    }
    t->SendDone = t->SendDone || s.PacketsSent >= p->PacketsToSend;
    return t->SendDone && t->ReceiveDone;
}

// Sends the burst: copies of the packet until BytesPerTransmit bytes went out.
KOR_STATUS _BrunSendBurst(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint8_t* packet, uint32_t length,
                          uint32_t* copies) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    *copies = 0;
    for (uint64_t handed = 0; handed < p->BytesPerTransmit; handed += length) {
        uint32_t options = 1;
        if (handed + length < p->BytesPerTransmit) {
            options |= BRUN_TX_OPTION_MORE_IN_BURST;
        }
        const KOR_STATUS status =
            p->ConfirmEveryTransmit
                ? KorTransmitDataAndConfirm(handle, packet, length, KOR_DEFAULT_CONFIRM_WAIT, &options)
                : KorTransmitData(handle, packet, length, &options);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "KorTransmitDataAndConfirm failed code %08x, %s\n", status,
                          KorGetStatusCodeText(status));
            return status;
        }
        (void)_BrunCountSentPacket(node, p);
        (*copies)++;
    }
    if (!p->TxPacketPacingDisabled) {
        KorDelayMicroseconds(p->PacketPacingMicrosecondValue != 0 ? p->PacketPacingMicrosecondValue
                                                                  : BRUN_BURST_PACING_US);
    }
    return KOR_SUCCESS;
}

// Receives the burst's copies: 0, 0xC86B7014 (none came) or 0x486B701A (some wrong or lost).
KOR_STATUS _BrunReceiveBurst(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, const uint8_t* packet, uint32_t length,
                             uint32_t copies, uint8_t* receive, volatile uint32_t* stop, bool* missing) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TEST_STATISTICS& s = node->TestStatistics;
    *missing = false;
    uint32_t good = 0;
    bool wrongSeen = false;
    for (uint32_t attempt = 0; attempt < BRUN_LOCK_STEP_ATTEMPTS && good < copies && *stop != BRUN_STOP; attempt++) {
        if (_BrunPollForReceiveResources(node, 0, BRUN_RECEIVE_POLL_MS) == 0) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s - RxResources = 0, timed out retry %d of %d\n", BRUN_BURST_NAME,
                          attempt, BRUN_LOCK_STEP_ATTEMPTS);
            return _BrunLockStepTimedOut(node, good != 0 || wrongSeen, missing);
        }
        while (good < copies) {
            uint32_t size = BRUN_PACKET_BUFFER_SIZE;
            memset(receive, 0, BRUN_PACKET_BUFFER_SIZE);
            const KOR_STATUS status = KorReceiveData(handle, receive, &size, nullptr);
            if (status != KOR_SUCCESS) {
                if (status != KOR_RESOURCE_UNAVAILABLE) {
                    KorDebugPrint(BRUN_DEBUG_ERROR, "KorReceiveData failed with %x - %s\n", status,
                                  KorGetStatusCodeText(status));
                }
                break;
            }
            if (!_BrunCheckPacketAddressesQueue0(node, receive, p)) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Packet is not destined for me or header is corrupted\n");
                wrongSeen = true;
                continue;
            }
            if (p->VerifyReceiveData &&
                !_BrunValidatePacketData(node, receive, size, packet, length, p->PacketVerifyPercentage)) {
                s.DataVerifyErrors--;  // counted once more only if the copy never comes
                wrongSeen = true;
                KorDebugPrint(BRUN_DEBUG_ERROR, "Corrupted packet #%lld or it wasnt ours we sent, MyPacket %s\n",
                              (long long)s.PacketsReceived, "False");
                continue;
            }
            s.PacketsReceived++;
            good++;
        }
    }
    return good == copies ? KOR_SUCCESS : BRUN_STATUS_PACKET_FAILED_VALIDATION;
}

KOR_STATUS _BrunBurstFinish(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, KOR_STATUS status) {
    const BRUN_TEST_STATISTICS& s = node->TestStatistics;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s Finish stats:\n", BRUN_BURST_NAME);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   PacketsSent = %llu\n", (unsigned long long)s.PacketsSent);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   PacketsToSend: %llu\n", (unsigned long long)p->PacketsToSend);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   PacketsReceived: %llu\n", (unsigned long long)s.PacketsReceived);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   Verification Errors: %llu\n", (unsigned long long)s.DataVerifyErrors);
    return status;
}

KOR_STATUS _BrunMngFinish(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, KOR_STATUS status) {
    const BRUN_TEST_STATISTICS& s = node->TestStatistics;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s Finish stats:\n", BRUN_MNG_NAME);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   PacketsSent: %u\n", (uint32_t)s.PacketsSent);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   PacketsReceived: %u\n", (uint32_t)s.PacketsReceived);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   PacketsToSend: %u\n", (uint32_t)p->PacketsToSend);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   Verification Success: %u\n", (uint32_t)s.DataVerifySuccesses);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   Verification Errors: %u\n", (uint32_t)s.DataVerifyErrors);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   Returning code 0x%08x - %s\n", status, KorGetStatusCodeText(status));
    return status;
}

// The buffers of a run and the link before it; false when the run cannot start.
struct BRUN_VARIANT_RUN {
    uint8_t* Packet;
    uint8_t* Receive;
    uint32_t Length;
    bool Built;
    BRUN_LOCK_STEP_TARGETS Targets;
    KOR_STATUS FirstFailure;
};

bool _BrunVariantStart(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, volatile uint32_t* stop, BRUN_VARIANT_RUN* run,
                       KOR_STATUS* status) {
    *run = {};
    run->Targets.ReceiveDone = !_BrunIsLockStepLimit(p->PacketsToReceive);
    if (!_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Quitting because no valid link or loopback state.\n");
        *status = BRUN_STATUS_ADAPTER_HAS_NO_LINK;
        return false;
    }
    _BrunDetermineAndRunTxRxCallback(node);
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    run->Packet = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    run->Receive = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (*stop == BRUN_STOP || run->Packet == nullptr || run->Receive == nullptr) {
        *status = BRUN_STATUS_PACKET_NOT_RECEIVED;
        return false;
    }
    memset(run->Packet, 0, BRUN_PACKET_BUFFER_SIZE);
    return true;
}

void _BrunVariantEnd(BRUN_VARIANT_RUN* run) {
    KOR_FREE(run->Packet);
    KOR_FREE(run->Receive);
}

// The start of a cycle: the callback, and the packet built in the first cycle and again when
// it changes. False when no packet could be built (the run's status is then set).
bool _BrunVariantPacket(BRUN_VARIANT_RUN* run, BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p,
                        const uint8_t* destination, uint16_t payloadLength, const uint8_t* payload, bool changes,
                        KOR_STATUS* status) {
    _BrunDetermineAndRunTxRxCallback(node);
    if (!run->Built || changes) {
        run->Length = _BrunBuildTestFrame(node, p, destination, payloadLength, payload, run->Packet);
        run->Built = true;
    }
    if (run->Length == 0) {
        *status = BRUN_STATUS_PACKET_NOT_SENT;
        return false;
    }
    return true;
}

// The end of a cycle that let the run go on: true when the run is over. A cycle that failed
// under the Continue flags does not end it, but the run still fails at its end.
bool _BrunVariantCycleDone(BRUN_VARIANT_RUN* run, BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p,
                           volatile uint32_t* stop, KOR_STATUS* status) {
    if (run->FirstFailure == KOR_SUCCESS) {
        run->FirstFailure = *status;
    }
    if (_BrunLockStepDone(node, p, &run->Targets, "RxDone - PacketsSent = %llu / %llu\n") || *stop == BRUN_STOP) {
        if (*status == KOR_SUCCESS) {
            *status = run->FirstFailure;
        }
        return true;
    }
    return false;
}

}  // namespace

KOR_STATUS _BrunGenericTestTransmitAndReceiveLockStepEx(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                                        const uint8_t* destination, uint16_t payloadLength,
                                                        const uint8_t* payload, volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", BRUN_BURST_NAME);
    if (node == nullptr || parameters == nullptr || destination == nullptr || stop == nullptr ||
        parameters->BytesPerTransmit == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid parameters\n");
        return KOR_INVALID_PARAMETER;
    }
    BRUN_TXRX_PARAMETERS* p = parameters;
    BRUN_VARIANT_RUN run;
    KOR_STATUS result = KOR_SUCCESS;
    if (_BrunVariantStart(node, p, stop, &run, &result)) {
        while (
            _BrunVariantPacket(&run, node, p, destination, payloadLength, payload, _BrunRebuildEachCycle(p), &result)) {
            uint32_t copies = 0;
            result = _BrunSendBurst(node, p, run.Packet, run.Length, &copies);
            if (result != KOR_SUCCESS) {
                break;
            }
            bool missing = false;
            result = _BrunReceiveBurst(node, p, run.Packet, run.Length, copies, run.Receive, stop, &missing);
            if ((missing && !p->ContinueOnMissingPacket) ||
                (result == BRUN_STATUS_PACKET_FAILED_VALIDATION && !p->ContinueAfterVerifyError) ||
                _BrunVariantCycleDone(&run, node, p, stop, &result)) {
                break;
            }
        }
    }
    _BrunVariantEnd(&run);
    return _BrunBurstFinish(node, p, result);
}

KOR_STATUS _BrunGenericTestTransmitAndReceiveLockStepWithMngTolerance(BRUN_ADAPTER_NODE* node,
                                                                      BRUN_TXRX_PARAMETERS* parameters,
                                                                      const uint8_t* destination,
                                                                      uint16_t payloadLength, const uint8_t* payload,
                                                                      volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", BRUN_MNG_NAME);
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "%s: Invalid adapter node so test cannot be run\n", BRUN_MNG_NAME);
        return KOR_INVALID_PARAMETER;
    }
    if (parameters == nullptr || destination == nullptr || stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid parameters\n");
        return KOR_INVALID_PARAMETER;
    }
    BRUN_TXRX_PARAMETERS* p = parameters;
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_VARIANT_RUN run;
    KOR_STATUS result = KOR_SUCCESS;
    if (_BrunVariantStart(node, p, stop, &run, &result)) {
        while (_BrunVariantPacket(&run, node, p, destination, payloadLength, payload,
                                  _BrunRebuildEachCycle(p) || p->EnableOffloads != 0, &result)) {
            const uint32_t queue = KorGetCurrentTxQueue(handle);
            result = _BrunSendOnePacket(node, p, queue, run.Packet, run.Length, nullptr);
            if (result != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "KorTransmitDataAndConfirm on queue %d failed code %08x, %s\n", queue,
                              result, KorGetStatusCodeText(result));
                break;
            }
            uint32_t size = BRUN_PACKET_BUFFER_SIZE;
            memset(run.Receive, 0, BRUN_PACKET_BUFFER_SIZE);
            result = _BrunPollForAndReceivePacket(node, p, KorGetCurrentRxQueue(handle), run.Receive, &size, nullptr,
                                                  nullptr);
            if (result == BRUN_STATUS_PACKET_FAILED_VALIDATION) {
                KorDebugPrint(BRUN_DEBUG_PROGRESS, "Unexpected packet detected, possibly MNG packet. Ignoring\n");
                result = KOR_SUCCESS;
            } else if (result == BRUN_STATUS_PACKET_NOT_RECEIVED) {
                bool missing = false;
                result = _BrunLockStepTimedOut(node, false, &missing);
                if (!p->ContinueOnMissingPacket) {
                    break;
                }
            } else if (result == KOR_SUCCESS && p->VerifyReceiveData &&
                       !_BrunValidatePacketData(node, run.Receive, size, run.Packet, run.Length,
                                                p->PacketVerifyPercentage)) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Corrupted packet #%llu detected\n",
                              (unsigned long long)node->TestStatistics.PacketsReceived);
                result = BRUN_STATUS_PACKET_FAILED_VALIDATION;
                if (!p->ContinueAfterVerifyError) {
                    KorDebugPrint(BRUN_DEBUG_ERROR, "Breaking due to corrupted packet\n");
                    break;
                }
            }
            if (_BrunVariantCycleDone(&run, node, p, stop, &result)) {
                break;
            }
        }
    }
    _BrunVariantEnd(&run);
    return _BrunMngFinish(node, p, result);
}
