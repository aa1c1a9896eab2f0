// The IEEE 1588 time-sync tests the families install: the primary loop (Sync and Follow_Up at
// an interval, Delay_Resp to each Delay_Req), the secondary loop (the four time stamps of an
// exchange, the clock stepped by the measured offset within a bound, the increment corrected
// from the averaged steps) and the support test (looped PTP frames whose time stamps must be
// readable).
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint32_t kPtpHeaderLength = 34;
constexpr uint32_t kPtpSequenceOffset = 30;
constexpr uint8_t kPtpTypeMask = 0x0F;
constexpr uint32_t kTimestampedSendTries = 11;
// The averaging threshold: 64 units of exponent 3, in system-time units.
constexpr uint64_t kThresholdValue = 64;
constexpr uint32_t kThresholdUnit = 3;
constexpr uint32_t kSupportPackets = 256;
constexpr uint64_t kSupportPacketFormat = 0xFF370001;
constexpr uint32_t kSupportHeaders[] = {BRUN_HEADER_TCP, BRUN_HEADER_IPV4, BRUN_HEADER_PTP, BRUN_HEADER_ETHERNET};
constexpr uint32_t kDescriptorBytes = 32;
// The wait between two passes of a loop: a loop polls its receive queue on the host's clock
// rather than spinning on it, so that its pace does not depend on how fast the machine runs it.
constexpr uint32_t kPassPollMicroseconds = 10;

// A received PTP message: its type, sequence id and (for Follow_Up and Delay_Resp) the time value.
struct BRUN_PTP_MESSAGE {
    uint8_t Type;
    uint16_t SequenceId;
    uint64_t Value;
    bool HasValue;
};

bool _BrunParsePtpMessage(const uint8_t* frame, uint32_t length, BRUN_PTP_MESSAGE* message) {
    uint32_t kind = 0;
    const uint32_t offset = _BrunGetL2HeaderKind(frame, length, &kind);
    if ((kind != BRUN_HEADER_PTP && kind != BRUN_HEADER_PTP_VLAN) || offset + kPtpHeaderLength > length) {
        return false;
    }
    message->Type = frame[offset] & kPtpTypeMask;
    message->SequenceId = BrunGetBe16(frame + offset + kPtpSequenceOffset);
    const uint32_t headers = BrunGetPacketHeaderLength(frame, length, nullptr);
    message->HasValue = headers != 0 && headers + sizeof(message->Value) <= length;
    message->Value = 0;
    if (message->HasValue) {
        memcpy(&message->Value, frame + headers, sizeof(message->Value));
    }
    return true;
}

void _BrunTimesyncDump(BRUN_TIMESYNC_RUN* run) {
    if (run->Record->DumpRegisters) {
        (void)KorDumpTimeSyncRegisters(run->Node->AdapterHandle);
    }
}

// The latched sequence id and receive time stamp of the frame just received; the frame's own id
// when the adapter cannot report a latched one.
uint16_t _BrunTimesyncLatch(BRUN_TIMESYNC_RUN* run, const BRUN_PTP_MESSAGE& message) {
    const KOR_ADAPTER_HANDLE handle = run->Node->AdapterHandle;
    uint16_t latched = 0;
    if (KorGetRxTimestampSequenceId(handle, &latched) == KOR_NOT_IMPLEMENTED) {
        latched = message.SequenceId;
    }
    run->Record->RxTimestamp = 0;
    (void)KorGetRxTimestamp(handle, &run->Record->RxTimestamp);
    return latched;
}

// Sends `type` until it has a transmit time stamp (at most 11 tries); true when one came.
bool _BrunTimesyncSendStamped(BRUN_TIMESYNC_RUN* run, uint8_t type) {
    BRUN_TIMESYNC_PARAMETERS* r = run->Record;
    for (uint32_t i = 0; i < kTimestampedSendTries; i++) {
        _BrunTimesyncDump(run);
        if (type == BRUN_PTP_SYNC) {
            r->SequenceId++;
            run->SyncsTried++;
        }
        run->Status = _BrunSendTimeSyncPacket(run->Node, r, type, r->SequenceId, 0);
        if (r->TxTimestamp != 0) {
            return true;
        }
    }
    return false;
}

KOR_STATUS _BrunTimesyncBegin(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record, volatile uint32_t* stop,
                              BRUN_TIMESYNC_RUN* run) {
    memset(run, 0, sizeof(*run));
    run->Node = node;
    run->Record = record;
    _BrunDetermineAndRunTxRxCallback(node);
    _BrunTimesyncDump(run);
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    run->Buffer = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    (void)_BrunPollForValidLinkState(node, stop, 0, record->TxRx.IgnoreLinkStatus);
    return run->Buffer != nullptr ? KOR_SUCCESS : KOR_NOT_ENOUGH_SPACE;
}

// Receives one frame into the run's buffer; true with the PTP message when it is one.
bool _BrunTimesyncReceive(BRUN_TIMESYNC_RUN* run, bool withDescriptor, BRUN_PTP_MESSAGE* message) {
    const KOR_ADAPTER_HANDLE handle = run->Node->AdapterHandle;
    memset(run->Buffer, 0, BRUN_PACKET_BUFFER_SIZE);
    uint32_t size = BRUN_PACKET_BUFFER_SIZE;
    KOR_STATUS status;
    if (withDescriptor) {
        uint8_t descriptor[kDescriptorBytes] = {};
        status = KorReceiveDataAndDescriptor(handle, run->Buffer, &size, descriptor, nullptr);
    } else {
        uint32_t word = 0;
        status = KorReceiveData(handle, run->Buffer, &size, &word);
    }
    // Nothing waiting is the usual answer of a pass, not a receive failure.
    if (status != KOR_RESOURCE_UNAVAILABLE) {
        run->Status = status;
    }
    if (status != KOR_SUCCESS || size > BRUN_PACKET_BUFFER_SIZE ||
        !_BrunCheckReceivedPacket(run->Node, &run->Record->TxRx, run->Buffer, size, nullptr, 0)) {
        return false;
    }
    return _BrunParsePtpMessage(run->Buffer, size, message);
}

int64_t _BrunAbs(int64_t v) { return v < 0 ? -v : v; }

void _BrunTimesyncCompleteExchange(BRUN_TIMESYNC_RUN* run) {
    BRUN_TIMESYNC_PARAMETERS* r = run->Record;
    r->PathDelay = (int64_t)(r->T4 + r->T2 - r->T1 - r->T3) / 2;
    (void)KorGetSystemTime(run->Node->AdapterHandle, &r->SystemTime);
    const int64_t adjustment = r->PathDelay + (int64_t)(r->T1 - r->T2);
    KorDebugPrint(BRUN_DEBUG_TIME_SYNC_CSV, "Timesync, %d,%u,%d,%u,%d,%u,%d,%u,%d\n", (int)(r->T1 >> 32),
                  (unsigned)r->T1, (int)(r->T2 >> 32), (unsigned)r->T2, (int)(r->T3 >> 32), (unsigned)r->T3,
                  (int)(r->T4 >> 32), (unsigned)r->T4, (int)r->PathDelay);
    // A peer's time values must not move the clock without limit: a step beyond the bound is
    // refused, kept out of the averaging and reported.
    if ((uint64_t)_BrunAbs(adjustment) > run->Bound) {
        r->RefusedSteps++;
        KorDebugPrint(BRUN_DEBUG_ERROR, "Timesync step of %lld refused: beyond the bound of %llu\n",
                      (long long)adjustment, (unsigned long long)run->Bound);
        return;
    }
    if (!r->DontAdjustClock) {
        (void)KorAdjustSystemTime(run->Node->AdapterHandle, adjustment);
        // The first step aligns the clocks; it says nothing of their rates and is not averaged.
        if (!run->Aligned) {
            run->Aligned = 1;
            return;
        }
    }
    r->AdjustmentBuffer[r->AdjustmentCount].Adjustment = adjustment;
    r->AdjustmentBuffer[r->AdjustmentCount].T1 = r->T1;
    r->AdjustmentCount++;
}

void _BrunTimesyncAverage(BRUN_TIMESYNC_RUN* run) {
    BRUN_TIMESYNC_PARAMETERS* r = run->Record;
    const uint32_t n = r->AdjustmentBufferSize;
    _BrunTimesyncDump(run);
    int64_t sum = 0;
    for (uint32_t i = 0; i < n; i++) {
        sum += r->AdjustmentBuffer[i].Adjustment;
    }
    const uint64_t span = r->AdjustmentBuffer[n - 1].T1 - r->AdjustmentBuffer[0].T1;
    const int64_t mean = sum / (int64_t)n;
    if ((uint64_t)_BrunAbs(mean) < run->Bound && !r->DontAdjustClock) {
        (void)KorSetTimeIncrement(run->Node->AdapterHandle, (uint32_t)(span / n), (uint32_t)mean,
                                  mean < 0 ? 0xFFFFFFFFu : 0, (uint32_t)sum);
    }
    KorDebugPrint(BRUN_DEBUG_TIME_SYNC_CSV, "Adjustment Buffer, %d,%u,%d,%u\n", (int)(span >> 32), (unsigned)span,
                  (int)((uint64_t)sum >> 32), (unsigned)sum);
    r->AdjustmentCount = 0;
}

// Begin, passes until the stop word is 1, end. A run whose buffers could not be had ends with
// the begin's status.
KOR_STATUS _BrunTimesyncRunLoop(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record, volatile uint32_t* stop,
                                KOR_STATUS (*begin)(BRUN_ADAPTER_NODE*, BRUN_TIMESYNC_PARAMETERS*, volatile uint32_t*,
                                                    BRUN_TIMESYNC_RUN*),
                                void (*pass)(BRUN_TIMESYNC_RUN*), KOR_STATUS (*end)(BRUN_TIMESYNC_RUN*)) {
    BRUN_TIMESYNC_RUN run = {};
    const KOR_STATUS begun = begin(node, record, stop, &run);
    if (begun == KOR_INVALID_PARAMETER) {
        return begun;
    }
    while (run.Buffer != nullptr && (stop == nullptr || *stop != BRUN_STOP)) {
        pass(&run);
        KorDelayMicroseconds(kPassPollMicroseconds);
    }
    if (run.Buffer == nullptr) {
        node->TestState = BRUN_STATE_IDLE;
        return begun;
    }
    return end(&run);
}

}  // namespace

KOR_STATUS _BrunTimesyncPrimaryBegin(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record, volatile uint32_t* stop,
                                     BRUN_TIMESYNC_RUN* run) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering _BrunGenericTestTimesyncPrimaryMode\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "This routine performs timesync in primary mode.  This means\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "that we transmit sync and follow_up packets at a specified\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "interval.  We also respond to delay request packets\n");
    if (node == nullptr || record == nullptr || run == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid adapter node so test cannot be run\n");
        return KOR_INVALID_PARAMETER;
    }
    const uint64_t interval = KorConvertTimeUnits(record->IncrementValue, (uint32_t)record->IncrementUnit,
                                                  record->SyncInterval, (uint32_t)record->SyncIntervalUnit);
    const KOR_STATUS status = _BrunTimesyncBegin(node, record, stop, run);
    run->Interval = interval;
    return status;
}

void _BrunTimesyncPrimaryPass(BRUN_TIMESYNC_RUN* run) {
    BRUN_TIMESYNC_PARAMETERS* r = run->Record;
    _BrunDetermineAndRunTxRxCallback(run->Node);
    _BrunTimesyncDump(run);
    BRUN_PTP_MESSAGE message = {};
    if (_BrunTimesyncReceive(run, true, &message)) {
        const uint16_t latched = _BrunTimesyncLatch(run, message);
        if (message.Type == BRUN_PTP_DELAY_REQ && message.SequenceId == latched) {
            r->DelayRequestsReceived++;
            if (r->RxTimestamp != 0) {
                run->Status = _BrunSendTimeSyncPacket(run->Node, r, BRUN_PTP_DELAY_RESP, r->SequenceId, r->RxTimestamp);
                r->DelayResponsesSent++;
            }
        }
    }
    (void)KorGetSystemTime(run->Node->AdapterHandle, &r->SystemTime);
    if (r->SystemTime - run->LastSync > run->Interval) {
        if (_BrunTimesyncSendStamped(run, BRUN_PTP_SYNC)) {
            r->SyncsSent++;
            run->Status = _BrunSendTimeSyncPacket(run->Node, r, BRUN_PTP_FOLLOW_UP, r->SequenceId, r->TxTimestamp);
            r->FollowUpsSent++;
        }
        (void)KorGetSystemTime(run->Node->AdapterHandle, &run->LastSync);
    }
}

KOR_STATUS _BrunTimesyncPrimaryEnd(BRUN_TIMESYNC_RUN* run) {
    KOR_FREE(run->Buffer);
    run->Buffer = nullptr;
    run->Node->TestState = BRUN_STATE_IDLE;
    // Syncs that never got a transmit time stamp are no synchronisation.
    if (run->SyncsTried != 0 && run->Record->SyncsSent == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Timesync primary: no Sync got a transmit time stamp\n");
        return BRUN_STATUS_TIME_SYNC_FAILED;
    }
    return run->Status;
}

KOR_STATUS _BrunGenericTestTimesyncPrimaryMode(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record,
                                               volatile uint32_t* stop) {
    return _BrunTimesyncRunLoop(node, record, stop, _BrunTimesyncPrimaryBegin, _BrunTimesyncPrimaryPass,
                                _BrunTimesyncPrimaryEnd);
}

KOR_STATUS _BrunTimesyncSecondaryBegin(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record,
                                       volatile uint32_t* stop, BRUN_TIMESYNC_RUN* run) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering _BrunGenericTestTimesyncSecondaryMode\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "This routine performs timesync in secondary mode.  This means\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "that we transmit delay request packets periodically, and \n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "respond to sync events.\n");
    if (node == nullptr || record == nullptr || run == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid adapter node so test cannot be run\n");
        return KOR_INVALID_PARAMETER;
    }
    // The averaging divides by the buffer size.
    if (record->AdjustmentBufferSize == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Timesync secondary: the adjustment buffer needs at least one entry\n");
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_TIME_SYNC_CSV,
                  "Timesync, T1 Hi, T1 Lo, T2 Hi, T2 Lo, T3 Hi, T3 Lo, T4 Hi, T4 Lo, Delay\n");
    KorDebugPrint(BRUN_DEBUG_TIME_SYNC_CSV, "Adjustment Buffer, Hi Time, Lo Time, Hi Adj, Lo Adj\n");
    KOR_STATUS status = _BrunTimesyncBegin(node, record, stop, run);
    run->Bound =
        KorConvertTimeUnits(record->IncrementValue, (uint32_t)record->IncrementUnit, kThresholdValue, kThresholdUnit);
    record->AdjustmentCount = 0;
    record->AdjustmentBuffer = static_cast<BRUN_TIMESYNC_ADJUSTMENT*>(
        KOR_ALLOCATE(sizeof(BRUN_TIMESYNC_ADJUSTMENT) * (size_t)record->AdjustmentBufferSize));
    if (record->AdjustmentBuffer == nullptr || run->Buffer == nullptr) {
        KOR_FREE(run->Buffer);
        run->Buffer = nullptr;
        KOR_FREE(record->AdjustmentBuffer);
        record->AdjustmentBuffer = nullptr;
        status = KOR_NOT_ENOUGH_SPACE;
    }
    return status;
}

void _BrunTimesyncSecondaryPass(BRUN_TIMESYNC_RUN* run) {
    BRUN_TIMESYNC_PARAMETERS* r = run->Record;
    _BrunDetermineAndRunTxRxCallback(run->Node);
    _BrunTimesyncDump(run);
    BRUN_PTP_MESSAGE message = {};
    if (_BrunTimesyncReceive(run, false, &message)) {
        const uint16_t latched = _BrunTimesyncLatch(run, message);
        if (message.Type == BRUN_PTP_SYNC && message.SequenceId == latched) {
            r->SequenceId = message.SequenceId;
            r->T1 = 0;
            r->T2 = r->RxTimestamp;
            r->SyncsReceived++;
        } else if (message.Type == BRUN_PTP_FOLLOW_UP && message.SequenceId == r->SequenceId && message.HasValue) {
            r->T1 = message.Value;
            r->FollowUpsReceived++;
            r->T4 = 0;
            if (_BrunTimesyncSendStamped(run, BRUN_PTP_DELAY_REQ)) {
                r->T3 = r->TxTimestamp;
                r->DelayRequestsSent++;
            }
        } else if (message.Type == BRUN_PTP_DELAY_RESP && message.SequenceId == r->SequenceId &&
                   message.SequenceId == latched && message.HasValue) {
            r->T4 = message.Value;
            r->DelayResponsesReceived++;
            if (r->T1 != 0 && r->T2 != 0 && r->T3 != 0 && r->T4 != 0) {
                _BrunTimesyncCompleteExchange(run);
            }
        }
    }
    if (r->AdjustmentCount >= r->AdjustmentBufferSize) {
        _BrunTimesyncAverage(run);
    }
}

KOR_STATUS _BrunTimesyncSecondaryEnd(BRUN_TIMESYNC_RUN* run) {
    BRUN_TIMESYNC_PARAMETERS* r = run->Record;
    KOR_FREE(run->Buffer);
    run->Buffer = nullptr;
    KOR_FREE(r->AdjustmentBuffer);
    r->AdjustmentBuffer = nullptr;
    run->Node->TestState = BRUN_STATE_IDLE;
    if (r->RefusedSteps != 0) {
        return BRUN_STATUS_TIME_SYNC_FAILED;
    }
    if (r->DelayResponsesReceived == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Timesync secondary: no exchange completed\n");
        return BRUN_STATUS_TIME_SYNC_FAILED;
    }
    return run->Status;
}

KOR_STATUS _BrunGenericTestTimesyncSecondaryMode(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record,
                                                 volatile uint32_t* stop) {
    return _BrunTimesyncRunLoop(node, record, stop, _BrunTimesyncSecondaryBegin, _BrunTimesyncSecondaryPass,
                                _BrunTimesyncSecondaryEnd);
}

KOR_STATUS _BrunGenericTestTimesyncSupport(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                           KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)_BrunStartAdapterForTest(node, parameters, linkSettings, 1);
    (void)KorSetTxDescriptorType(handle, 1);
    (void)KorSetRxDescriptorType(handle, 1);
    (void)_BrunSetPreferredLoopbackMode(node, linkSettings);
    (void)_BrunPollForValidLinkState(node, stop, 0, parameters->IgnoreLinkStatus);
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    parameters->AcceptBroadcastPackets = 1;
    parameters->PacketFormat = kSupportPacketFormat;
    uint32_t length = 0;
    if (tx != nullptr) {
        memset(tx, 0, BRUN_PACKET_BUFFER_SIZE);
        (void)BrunClearPacketHeaders(node);
        for (uint32_t kind : kSupportHeaders) {
            (void)BrunAddPacketHeader(node, kind);
        }
        BRUN_PACKET_PARAMETERS packet = {};
        packet.PacketFormat = parameters->PacketFormat;
        packet.PacketSize = parameters->PacketSize;
        length = _BrunBuildPacketFromHeaders(node, &packet, nullptr, 0, tx);
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running TimeSync support test\n");
    KOR_STATUS status = KOR_SUCCESS;
    if (tx == nullptr || rx == nullptr) {
        status = KOR_NOT_ENOUGH_SPACE;
    } else if (length == 0) {
        status = BRUN_STATUS_PACKET_NOT_SENT;
    }
    for (uint32_t i = 0; status == KOR_SUCCESS && i < kSupportPackets; i++) {
        const uint32_t unconfirmed = 1;
        status = _BrunSendOnePacket(node, parameters, 0, tx, length, &unconfirmed);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Timesync Error, packet did not transmit.\n");
            break;
        }
        uint32_t received = BRUN_PACKET_BUFFER_SIZE;
        uint32_t receiveStatus = 0;
        const KOR_STATUS got = _BrunPollForAndReceivePacket(node, parameters, KorGetCurrentRxQueue(handle), rx,
                                                            &received, nullptr, &receiveStatus);
        if (got == BRUN_STATUS_PACKET_NOT_RECEIVED) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Packet was not received TimeSync test.\n");
            status = got;
        } else if (got == BRUN_STATUS_PACKET_FAILED_VALIDATION) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Packet validation error TimeSync test.\n");
            status = got;
        } else if (got == KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "TimeSync Test successfully received packet.\n");
            if (KorReadPtpTimestamps(handle) != KOR_SUCCESS) {
                status = BRUN_STATUS_TIME_SYNC_FAILED;
            }
        }
    }
    (void)KorSetOffloadMode(handle, 0);
    KOR_FREE(tx);
    KOR_FREE(rx);
    (void)KorSetTxDescriptorType(handle, 0);
    (void)KorSetRxDescriptorType(handle, 0);
    (void)KorStopAdapter(handle);
    return status;
}
