// The lock-step test with transmit offloads: the packet leaves with its checksums (and, with
// segmentation, its cutting into segments) to the adapter, and the test expects back what the
// adapter makes of it: a copy of the packet with every checksum computed here, or one packet
// per segment that the builder cuts the same way.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr const char* BRUN_TX_OFFLOAD_NAME = "_BrunGenericTestTransmitAndReceiveLockStepWithTxOffload";
constexpr uint32_t BRUN_MISSING_PACKETS_TOLERATED = 10;  // over a run, with ContinueOnMissingPacket
constexpr uint32_t BRUN_TCP_FULL_CHECKSUM = 0;

bool _BrunIsOffloadLimit(uint64_t count) { return count != 0 && count != BRUN_NO_PACKET_LIMIT; }

struct BRUN_TX_OFFLOAD_RUN {
    uint8_t* Packet;
    uint32_t PacketLength;
    uint8_t* Expected;
    uint32_t ExpectedLength;
    uint8_t* Receive;
    uint8_t* Segments;  // with segmentation only
    uint32_t* SegmentLengths;
    uint32_t SegmentCount;
};

// Builds the packet, then what should come back: the copy with the checksums the adapter
// inserts and, with segmentation, the segments cut from it.
KOR_STATUS _BrunBuildOffloadRun(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, const uint8_t* destination,
                                BRUN_TX_OFFLOAD_RUN& run) {
    run.PacketLength = _BrunBuildOffloadFrame(node, p, destination, run.Packet);
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (run.PacketLength == 0 || stack == nullptr) {
        return BRUN_STATUS_PACKET_NOT_SENT;
    }
    memcpy(run.Expected, run.Packet, run.PacketLength);
    run.ExpectedLength = run.PacketLength;
    for (uint32_t i = 0; i < BRUN_PACKET_HEADER_SLOTS && stack->records[i].kind != 0; i++) {
        if (stack->records[i].kind == BRUN_HEADER_TCP) {
            const uint32_t full = BRUN_TCP_FULL_CHECKSUM;
            memcpy(stack->records[i].options + BRUN_OPT_TCP_CHECKSUM_MODE, &full, sizeof(full));
        }
    }
    const uint32_t count = _BrunGetPacketHeaderCount(stack);
    (void)_BrunSwapHeadersToHostOrder(node, count, run.Expected);
    uint32_t length = run.ExpectedLength;
    const KOR_STATUS checksums = _BrunCalculatePacketChecksums(node, count, 0, run.Expected, &length);
    (void)_BrunSwapHeadersToNetworkOrder(node, count, run.Expected);
    if (checksums != KOR_SUCCESS) {
        return checksums;
    }
    run.SegmentCount = 1;
    if (run.Segments != nullptr) {
        const KOR_STATUS status =
            _BrunBuildPacketSegments(node, run.Expected, run.ExpectedLength, run.Segments, BRUN_SEGMENT_AREA_SIZE,
                                     run.SegmentLengths, BRUN_MAX_SEGMENTS, &run.SegmentCount);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunBuildPacketSegments failed code %08x, %s\n", status,
                          KorGetStatusCodeText(status));
            return status;
        }
    }
    return KOR_SUCCESS;
}

// Receives every packet the transmit should have become, each through the lock-step receive.
KOR_STATUS _BrunReceiveOffloadRun(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, BRUN_TX_OFFLOAD_RUN& run,
                                  uint32_t options, volatile uint32_t* stop, bool* missing) {
    BRUN_LOCK_STEP_RUN receive = {
        node, p, run.Expected, run.ExpectedLength, run.Receive, options, 0, KorGetCurrentRxQueue(node->AdapterHandle),
        false};
    for (uint32_t k = 0; k < run.SegmentCount; k++) {
        if (run.Segments != nullptr) {
            // Segment k lies at k x (headers + segment size): k x the first one's length.
            receive.Packet = run.Segments + (size_t)k * run.SegmentLengths[0];
            receive.PacketLength = run.SegmentLengths[k];
            receive.CompareWholePacket = true;
        }
        const KOR_STATUS status = _BrunLockStepReceive(receive, stop, missing);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunRunTxOffloadCycles(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, const uint8_t* destination,
                                   BRUN_TX_OFFLOAD_RUN& run, volatile uint32_t* stop) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const BRUN_TEST_STATISTICS& s = node->TestStatistics;
    bool receiveDone = !_BrunIsOffloadLimit(p->PacketsToReceive);
    bool sendDone = false;
    bool built = false;
    uint32_t packetIndex = 0;
    uint32_t missingCount = 0;
    KOR_STATUS firstFailure = KOR_SUCCESS;
    for (;;) {
        _BrunDetermineAndRunTxRxCallback(node);
        if (!built || p->GenerateRandomPacketData || p->GenerateRandomPayloadData || p->GenerateRandomPacketSize ||
            p->EnableOffloads != 0) {
            (void)_BruNsetIpSec(node, p, packetIndex++);
            const KOR_STATUS status = _BrunBuildOffloadRun(node, p, destination, run);
            if (status != KOR_SUCCESS) {
                return status;
            }
            built = true;
        }
        _BrunSelectTestQueue(node, p, 1);
        (void)KorDrainReceiveQueue(handle, KorGetCurrentRxQueue(handle));
        const uint32_t options = 1;
        const uint32_t queue = KorGetCurrentTxQueue(handle);
        const KOR_STATUS sent = _BrunSendOnePacket(node, p, queue, run.Packet, run.PacketLength, &options);
        if (sent != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "KorTransmitDataAndConfirm on queue %d failed code %08x, %s\n", queue, sent,
                          KorGetStatusCodeText(sent));
            return sent;
        }
        bool missing = false;
        const KOR_STATUS cycle = _BrunReceiveOffloadRun(node, p, run, options, stop, &missing);
        if (missing && (!p->ContinueOnMissingPacket || ++missingCount > BRUN_MISSING_PACKETS_TOLERATED)) {
            return cycle;
        }
        if (cycle == BRUN_STATUS_PACKET_FAILED_VALIDATION || cycle == BRUN_STATUS_VLAN_VALIDATION_FAILED) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Breaking due to corrupted packet\n");
            if (!p->ContinueAfterVerifyError) {
                return cycle;
            }
        }
        // A cycle that failed under a continue flag still fails the run at its end.
        if (firstFailure == KOR_SUCCESS) {
            firstFailure = cycle;
        }
        if (!receiveDone && s.PacketsReceived >= p->PacketsToReceive) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "RxDone - PacketsSent = %llu/%llu\n",
                          (unsigned long long)s.PacketsReceived, (unsigned long long)p->PacketsToReceive);
            receiveDone = true;
        }
        bool done = false;
        if (_BrunIsOffloadLimit(p->PacketsToSend)) {
            sendDone = sendDone || s.PacketsSent >= p->PacketsToSend;
            done = sendDone && receiveDone;
        }
        if (done || *stop == BRUN_STOP) {
            return firstFailure;
        }
    }
}

}  // namespace

KOR_STATUS _BrunGenericTestTransmitAndReceiveLockStepWithTxOffload(BRUN_ADAPTER_NODE* node,
                                                                   BRUN_TXRX_PARAMETERS* parameters,
                                                                   const uint8_t* destination, uint16_t payloadLength,
                                                                   const uint8_t* payload, volatile uint32_t* stop) {
    (void)payloadLength;  // offload frames carry the builder's own pattern
    (void)payload;
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", BRUN_TX_OFFLOAD_NAME);
    if (node == nullptr || parameters == nullptr || destination == nullptr || stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid parameters\n");
        return KOR_INVALID_PARAMETER;
    }
    BRUN_TXRX_PARAMETERS* p = parameters;
    _BrunPrintTxrxParameters(p);
    if (!_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Quitting because no valid link or loopback state.\n");
        return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    }
    const uint32_t mode = KorGetOffloadMode(node->AdapterHandle);
    _BrunDetermineAndRunTxRxCallback(node);
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    BRUN_TX_OFFLOAD_RUN run = {};
    run.Packet = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    run.Expected = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    run.Receive = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    bool missingBuffer = run.Packet == nullptr || run.Expected == nullptr || run.Receive == nullptr;
    if ((mode & BRUN_OFFLOAD_SEGMENTATION) != 0) {
        run.Segments = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_SEGMENT_AREA_SIZE));
        run.SegmentLengths = static_cast<uint32_t*>(KOR_ALLOCATE(sizeof(uint32_t) * BRUN_MAX_SEGMENTS));
        missingBuffer = missingBuffer || run.Segments == nullptr || run.SegmentLengths == nullptr;
    }
    KOR_STATUS result = KOR_NOT_ENOUGH_SPACE;
    if (!missingBuffer) {
        memset(run.Packet, 0, BRUN_PACKET_BUFFER_SIZE);
        memset(run.Expected, 0, BRUN_PACKET_BUFFER_SIZE);
        result = *stop == BRUN_STOP ? BRUN_STATUS_PACKET_NOT_RECEIVED
                                    : _BrunRunTxOffloadCycles(node, p, destination, run, stop);
    }
    _BrunLockStepFinish(BRUN_TX_OFFLOAD_NAME, node, p, result);
    KOR_FREE(run.Packet);
    KOR_FREE(run.Expected);
    KOR_FREE(run.Receive);
    KOR_FREE(run.Segments);
    KOR_FREE(run.SegmentLengths);
    return result;
}
