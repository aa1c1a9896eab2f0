// The lock-step transmit/receive test: one packet is built and sent, the test waits for it to
// come back, checks that it is the packet it sent (addresses, VLAN tag, optionally every data
// byte), counts it and only then sends the next.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr const char* BRUN_LOCK_STEP_NAME = "_BrunGenericTestTransmitAndReceiveLockStep";
constexpr uint32_t BRUN_RX_STATUS_CRC_ERROR = 0x2;

bool _BrunIsCountLimit(uint64_t count) { return count != 0 && count != BRUN_NO_PACKET_LIMIT; }

void _BrunReportPacket(BRUN_LOCK_STEP_RUN& run, KOR_STATUS status) {
    BRUN_ADAPTER_NODE* node = run.Node;
    const bool mine = _BrunCheckPacketAddresses(node, run.Receive, run.Parameters, run.Queue);
    KorDebugPrint(BRUN_DEBUG_ERROR, "Corrupted packet #%llu or it wasnt ours we sent, MyPacket = %s\n",
                  (unsigned long long)node->TestStatistics.PacketsReceived, mine ? "True" : "False");
    KorDebugPrint(BRUN_DEBUG_ERROR, "The packet may have arrived from an external source.\n");
    KorDebugPrint(BRUN_DEBUG_ERROR, "We'll attempt to receive again to see if other packets are pending.\n");
    KorDebugPrint(BRUN_DEBUG_ERROR, "Status = %x.\n", status);
}

}  // namespace

KOR_STATUS _BrunLockStepReceive(BRUN_LOCK_STEP_RUN& run, volatile uint32_t* stop, bool* missing) {
    BRUN_ADAPTER_NODE* node = run.Node;
    BRUN_TXRX_PARAMETERS* p = run.Parameters;
    BRUN_TEST_STATISTICS& s = node->TestStatistics;
    memset(run.Receive, 0, BRUN_PACKET_BUFFER_SIZE);
    *missing = false;
    KOR_STATUS status = KOR_SUCCESS;
    bool wrongPacketSeen = false;
    for (uint32_t attempt = 0; attempt < BRUN_LOCK_STEP_ATTEMPTS && *stop != BRUN_STOP; attempt++) {
        uint32_t length = BRUN_PACKET_BUFFER_SIZE;
        uint32_t receiveStatus = 0;
        status = _BrunPollForAndReceivePacket(node, p, run.Queue, run.Receive, &length, nullptr, &receiveStatus);
        if (status == KOR_SUCCESS) {
            status = _BrunCheckVlanTag(node, p, run.Options, receiveStatus, run.VlanId, KOR_SUCCESS);
        }
        if (status == BRUN_STATUS_PACKET_NOT_RECEIVED) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "RxResources = 0, timed out retry %d of %d\n", attempt,
                          BRUN_LOCK_STEP_ATTEMPTS);
            return _BrunLockStepTimedOut(node, wrongPacketSeen, missing);
        }
        if (p->StopOnDescWbError && (receiveStatus & BRUN_RX_STATUS_CRC_ERROR) != 0) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Descriptor write-back shows a CRC error! Stopping the loop\n");
            s.CrcVerifyErrors++;
            _BrunReportPacket(run, status);
            wrongPacketSeen = true;
            if (status == KOR_SUCCESS) {
                status = BRUN_STATUS_PACKET_FAILED_VALIDATION;
                continue;
            }
            return status;
        }
        if (!p->VerifyReceiveData) {
            return status;
        }
        const uint32_t received = length < BRUN_PACKET_BUFFER_SIZE ? length : BRUN_PACKET_BUFFER_SIZE;
        const auto validate = run.CompareWholePacket ? _BrunValidateWholePacketData : _BrunValidatePacketData;
        if (status == KOR_SUCCESS &&
            validate(node, run.Receive, received, run.Packet, run.PacketLength, p->PacketVerifyPercentage)) {
            return KOR_SUCCESS;
        }
        if (status == KOR_SUCCESS) {
            // Counted again only if no right packet follows: the time-out above counts it.
            s.DataVerifyErrors--;
            status = BRUN_STATUS_PACKET_FAILED_VALIDATION;
        }
        wrongPacketSeen = true;
        _BrunReportPacket(run, status);
        if (status == BRUN_STATUS_PACKET_FAILED_VALIDATION && attempt + 1 < BRUN_LOCK_STEP_ATTEMPTS - 1) {
            continue;
        }
        return status;
    }
    return status;
}

KOR_STATUS _BrunLockStepFinish(const char* name, BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p,
                               KOR_STATUS status) {
    const BRUN_TEST_STATISTICS& s = node->TestStatistics;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s Finish stats:\n", name);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   PacketsSent: %llu\n", (unsigned long long)s.PacketsSent);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   PacketsReceived: %llu\n", (unsigned long long)s.PacketsReceived);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   PacketsToSend: %llu\n", (unsigned long long)p->PacketsToSend);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   Verification Success: %llu\n", (unsigned long long)s.DataVerifySuccesses);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   Verification Errors: %llu\n", (unsigned long long)s.DataVerifyErrors);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "   Returning code 0x%08x - %s\n", status, KorGetStatusCodeText(status));
    return status;
}

KOR_STATUS _BrunLockStepTimedOut(BRUN_ADAPTER_NODE* node, bool wrongPacketSeen, bool* missing) {
    BRUN_TEST_STATISTICS& s = node->TestStatistics;
    *missing = !wrongPacketSeen;
    if (!wrongPacketSeen) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "Expected packet is not received. No data corruption occurred, but packet is missing\n");
        KorDebugPrint(BRUN_DEBUG_ERROR, "Expected packet not received, total rx packets so far: %llu\n",
                      (unsigned long long)s.PacketsReceived);
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    KorDebugPrint(BRUN_DEBUG_ERROR, "Incrementing packet validation error count\n");
    s.DataVerifyErrors++;
    return BRUN_STATUS_PACKET_FAILED_VALIDATION;
}

KOR_STATUS _BrunGenericTestTransmitAndReceiveLockStep(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                                      const uint8_t* destination, uint16_t payloadLength,
                                                      const uint8_t* payload, volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", BRUN_LOCK_STEP_NAME);
    if (node == nullptr || parameters == nullptr || destination == nullptr || stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid parameters\n");
        return KOR_INVALID_PARAMETER;
    }
    if (_BrunIsTxOffloadEnabled(node, parameters)) {
        return _BrunGenericTestTransmitAndReceiveLockStepWithTxOffload(node, parameters, destination, payloadLength,
                                                                       payload, stop);
    }
    if (parameters->BytesPerTransmit != 0) {
        return _BrunGenericTestTransmitAndReceiveLockStepEx(node, parameters, destination, payloadLength, payload,
                                                            stop);
    }
    BRUN_TXRX_PARAMETERS* p = parameters;
    _BrunPrintTxrxParameters(p);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "This routine performs tx/rx in lock-step. This means\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "we TX one packet, poll for write-back to show packet is transmitted,\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "we poll hardware for a packet to receive, and we receive the packet\n");
    if (p->VerifyReceiveData) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Then we byte compare the sent to the received packet.\n");
    }
    if (!_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Quitting because no valid link or loopback state.\n");
        return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TEST_STATISTICS& s = node->TestStatistics;
    _BrunDetermineAndRunTxRxCallback(node);
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    BRUN_LOCK_STEP_RUN run = {node, p, nullptr, 0, nullptr, 1, 0, 0, false};
    run.Packet = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    run.Receive = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    _BrunDetermineAndRunTxRxCallback(node);
    const uint64_t baseline = s.PacketsSent;
    KOR_STATUS result = KOR_SUCCESS;
    if (*stop == BRUN_STOP || run.Packet == nullptr || run.Receive == nullptr) {
        result = BRUN_STATUS_PACKET_NOT_RECEIVED;
    } else {
        memset(run.Packet, 0, BRUN_PACKET_BUFFER_SIZE);
        const uint64_t R = p->PacketsToReceive;
        const uint64_t T = p->PacketsToSend;
        bool receiveDone = !_BrunIsCountLimit(R);
        bool sendDone = false;
        uint32_t packetIndex = 0;
        bool built = false;
        // A cycle that failed under ContinueOnMissingPacket or ContinueAfterVerifyError lets
        // the run go on, but the run still reports it: a lost or corrupted packet is no success.
        KOR_STATUS firstFailure = KOR_SUCCESS;
        for (;;) {
            KOR_STATUS cycle = KOR_SUCCESS;
            _BrunDetermineAndRunTxRxCallback(node);
            if (!built || p->GenerateRandomPacketData || p->GenerateRandomPayloadData || p->GenerateRandomPacketSize ||
                p->EnableOffloads != 0) {
                (void)_BruNsetIpSec(node, p, packetIndex);
                run.PacketLength = _BrunBuildTestFrame(node, p, destination, payloadLength, payload, run.Packet);
                packetIndex++;
                built = true;
            }
            if (run.PacketLength == 0) {
                result = BRUN_STATUS_PACKET_NOT_SENT;
                break;
            }
            (void)_BrunSetNextVlanId(node, p, &run.Options, &run.VlanId);
            _BrunSelectTestQueue(node, p, 1);
            (void)KorDrainReceiveQueue(handle, KorGetCurrentRxQueue(handle));
            const uint32_t queue = KorGetCurrentTxQueue(handle);
            const KOR_STATUS sent = _BrunSendOnePacket(node, p, queue, run.Packet, run.PacketLength, &run.Options);
            if (sent != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "KorTransmitDataAndConfirm on queue %d failed code %08x, %s\n", queue,
                              sent, KorGetStatusCodeText(sent));
                result = sent;
                break;
            }
            bool missing = false;
            run.Queue = KorGetCurrentRxQueue(handle);
            cycle = _BrunLockStepReceive(run, stop, &missing);
            if (missing && !p->ContinueOnMissingPacket) {
                result = cycle;
                break;
            }
            if (cycle == BRUN_STATUS_PACKET_FAILED_VALIDATION || cycle == BRUN_STATUS_VLAN_VALIDATION_FAILED) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Breaking due to corrupted packet\n");
                if (!p->ContinueAfterVerifyError) {
                    result = cycle;
                    break;
                }
            }
            result = cycle;
            if (firstFailure == KOR_SUCCESS) {
                firstFailure = cycle;
            }
            // Accounting.
            bool done = false;
            if (!receiveDone && s.PacketsReceived >= R) {
                KorDebugPrint(BRUN_DEBUG_PROGRESS, "RxDone - PacketsSent = %llu / %llu\n",
                              (unsigned long long)s.PacketsReceived, (unsigned long long)R);
                receiveDone = true;
            }
            if (_BrunIsCountLimit(T)) {
                sendDone = sendDone || s.PacketsSent - baseline >= T;
                done = sendDone && receiveDone;
            }
            if (done || *stop == BRUN_STOP) {
                if (result == KOR_SUCCESS && firstFailure != KOR_SUCCESS) {
                    KorDebugPrint(
                        BRUN_DEBUG_ERROR, "%llu packets were sent and %llu received; returning the first failure\n",
                        (unsigned long long)(s.PacketsSent - baseline), (unsigned long long)s.PacketsReceived);
                    result = firstFailure;
                }
                break;
            }
        }
    }
    _BrunLockStepFinish(BRUN_LOCK_STEP_NAME, node, p, result);
    KOR_FREE(run.Packet);
    KOR_FREE(run.Receive);
    return result;
}

KOR_STATUS _BrunQuickTestTransmitAndReceiveLockStep(BRUN_ADAPTER_NODE* node, uint32_t packets, uint16_t payloadLength,
                                                    const uint8_t* payload, uint32_t packetFormat,
                                                    const uint8_t* destination, volatile uint32_t* stop) {
    BRUN_TXRX_PARAMETERS* p = node != nullptr ? BrunCreateTxRxParameters(false) : nullptr;
    if (p == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    (void)BrunResetStatistics(node);
    p->PacketsToSend = packets;
    p->PacketFormat = packetFormat;
    p->VerifyReceiveData = 1;
    p->ClearStatsCounts = 1;
    p->PacketVerifyPercentage = 100;
    p->GenerateRandomPacketSize = 1;
    p->PacketSize = 1008;
    p->MinRandomPacketSize = 100;
    p->MaxRandomPacketSize = 1024;
    p->ConfirmEveryTransmit = 1;
    p->ContinueAfterVerifyError = packets == 0 || packets == 0xFFFFFFFF;
    if ((packetFormat & 0xFFFF) == 1) {
        p->GenerateRandomPacketData = 1;
        p->GenerateRandomPayloadData = 1;
    }
    node->TestState = BRUN_STATE_BLAST;
    const KOR_STATUS status =
        _BrunGenericTestTransmitAndReceiveLockStep(node, p, destination, payloadLength, payload, stop);
    KOR_FREE(p);
    return status;
}
