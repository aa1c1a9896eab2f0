// The PTP message the time-sync tests send: a frame of the header stack TCP, IPv4, PTP and
// Ethernet II with the message type, the sequence id and an 8-byte time value as payload, sent on
// the current transmit queue; the transmit time stamp the adapter latched for it is read back
// into the record.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint32_t kTimeSyncHeadersBeforePtp[] = {BRUN_HEADER_TCP, BRUN_HEADER_IPV4};
constexpr uint64_t kTimeSyncPacketFormat = 0xFF370001;
constexpr uint32_t kTxTimestampReads = 6;
constexpr uint32_t kTxTimestampWaitUs = 100;

}  // namespace

KOR_STATUS _BrunSendTimeSyncPacket(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record, uint8_t messageType,
                                   uint16_t sequenceId, uint64_t value) {
    if (node == nullptr || record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    record->TxTimestamp = 0;
    uint8_t* frame = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (frame == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    memset(frame, 0, BRUN_PACKET_BUFFER_SIZE);
    (void)KorCheckTxTimestamp(handle);
    (void)BrunClearPacketHeaders(node);
    bool stacked = true;
    for (uint32_t kind : kTimeSyncHeadersBeforePtp) {
        stacked = stacked && BrunAddPacketHeader(node, kind) != nullptr;
    }
    stacked = stacked && BrunAddPtpHeader(node, messageType, sequenceId) != nullptr;
    stacked = stacked && BrunAddPacketHeader(node, BRUN_HEADER_ETHERNET) != nullptr;
    uint8_t payload[sizeof(value)];
    memcpy(payload, &value, sizeof(payload));
    BRUN_PACKET_PARAMETERS packet = {};
    packet.PacketFormat = kTimeSyncPacketFormat;
    const uint32_t length = stacked ? _BrunBuildPacketFromHeaders(node, &packet, payload, sizeof(payload), frame) : 0;
    KOR_STATUS status = BRUN_STATUS_PACKET_NOT_SENT;
    if (length != 0) {
        _BrunSelectTestQueue(node, &record->TxRx, 1);
        const uint32_t unconfirmed = 1;
        status = _BrunSendOnePacket(node, &record->TxRx, KorGetCurrentTxQueue(handle), frame, length, &unconfirmed);
    }
    KOR_FREE(frame);
    for (uint32_t i = 0; status == KOR_SUCCESS && i < kTxTimestampReads; i++) {
        if (KorGetTxTimestamp(handle, &record->TxTimestamp) != BRUN_STATUS_NO_TIMESTAMP) {
            break;
        }
        KorDelayMicroseconds(kTxTimestampWaitUs);
    }
    return status;
}
