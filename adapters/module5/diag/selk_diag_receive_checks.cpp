// The 40-gigabit per-packet receive checks: the packet the engine sent is taken back with the
// status word of its receive write-back, judged by the engine's receive checksum routine; and
// the SCTP CRC verdict of a write-back the engine's SCTP tests received.
#include "selk_diag_receive_checks.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "shared/selk_packet_types.h"

namespace {

constexpr uint64_t kStatusReceived = 0x3;        // bits 0-1: a completed packet
constexpr uint64_t kStatusChecksumErrors = 0x7ull << 22;
constexpr uint32_t kSctpInnerProtocols = SELK_PTYPE_SCTP_IPV4 | SELK_PTYPE_SCTP_IPV6;
constexpr uint32_t kModeSctpCrcInsertion = 0x200000;
constexpr uint32_t kSctpCrcAt = 42;  // the CRC field of an SCTP packet behind an untagged IPv4 header

KOR_STATUS _Failed(const char* line) {
    KorDebugPrint(BRUN_DEBUG_ERROR, "%s", line);
    return BRUN_STATUS_PACKET_FAILED_VALIDATION;
}

uint32_t _BigEndian32(const uint8_t* at) {
    return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3];
}

}  // namespace

KOR_STATUS _BrunSelkReceiveAndCheckChecksum(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                            volatile uint32_t* stop, uint8_t* good) {
    (void)stop;
    if (node == nullptr || parameters == nullptr || good == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (buffer == nullptr) {
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    const KOR_STATUS status = _BrunReceiveAndJudgeChecksum(node, parameters, buffer, good);
    KOR_FREE(buffer);
    return status;
}

KOR_STATUS _BrunSelkCheckSctpCrcOffload(BRUN_ADAPTER_NODE* node, uint64_t unread, uint64_t statusWord,
                                        uint32_t expectedCrc, const uint8_t* packet, uint32_t pass) {
    (void)unread;
    if (node == nullptr) {
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    const uint32_t type = (uint32_t)((statusWord >> SELK_RX_PACKET_TYPE_SHIFT) & SELK_RX_PACKET_TYPE_MASK);
    if ((selk_packet_type_table[type] & kSctpInnerProtocols) == 0 || (statusWord & kStatusReceived) != kStatusReceived) {
        return _Failed("SCTP packet is not recognized.\n");
    }
    const bool errors = (statusWord & kStatusChecksumErrors) != 0;
    if ((KorGetOffloadMode(node->AdapterHandle) & kModeSctpCrcInsertion) != 0) {
        if (packet == nullptr) {
            return _Failed("SCTP CRC offload failed.\n");
        }
        return _BrunSctpCrcVerdict(true, errors, _BigEndian32(packet + kSctpCrcAt), expectedCrc, pass);
    }
    return _BrunSctpCrcVerdict(false, errors, 0, expectedCrc, pass);
}

void _BrunSelkInstallReceiveChecks(BRUN_DIAGNOSTIC_FUNCTIONS& slots) {
    slots.BrunFuncReceiveAndCheckChecksum = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkReceiveAndCheckChecksum);
    slots.BrunFuncSetupSctpCrcOffload = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkCheckSctpCrcOffload);
    // The engine's SCTP CRC tests, which judge each packet through the check above.
    slots.BrunFuncTestSctpTxCrcOffload = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestSctpTxCrcOffload);
    slots.BrunFuncTestSctpRxCrcOffload = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestSctpRxCrcOffload);
}
