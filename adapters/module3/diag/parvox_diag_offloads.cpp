// The 10-gigabit family's offload checks (parvox_diag_offloads.h).
#include "parvox_diag_offloads.h"

#include <cstring>

#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "parvox_i.h"
#include "private/parvox_i_offloads.h"
#include "shared/parvox_mbx.h"
#include "public/parvox_mac_types.h"

namespace {

constexpr uint32_t kReceiveBufferBytes = 16384;
constexpr uint32_t kReceiveWaitMs = 200;
constexpr uint32_t kDescriptorWords = 4;
constexpr KOR_MAC_TYPE kLastFamilyMacType = 0x30063;
// The judge's view of the write-back: the status flag of a recognised SCTP packet, and the
// error flags of an SCTP packet and of its bad CRC.
constexpr uint32_t kSctpRecognised = 0x400;
constexpr uint32_t kSctpPacket = 0x20;
constexpr uint32_t kSctpCrcError = 1u << 30;
// Where the transmit test finds the SCTP header: after an untagged IPv4 header, or this far
// past the tag record the builder put in front of it.
constexpr uint32_t kSctpHeaderAt = 34;
constexpr uint32_t kSctpPastTag = 20;
constexpr uint32_t kSctpCrcAt = 8;
// The mailbox test: one word to virtual function 0 and read back from its buffer.
constexpr uint16_t kMailboxId = 0;
constexpr uint32_t kMailboxWord = 0xDEADBEEF;

template <typename F>
BRUN_DIAGNOSTIC_SLOT _BrunParvoxOffloadSlot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

KOR_STATUS _Failed(const char* line) {
    KorDebugPrint(BRUN_DEBUG_ERROR, "%s", line);
    return BRUN_STATUS_PACKET_FAILED_VALIDATION;
}

uint32_t _BigEndian32(const uint8_t* at) {
    return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3];
}

// The generations from tqb on: the SCTP checks and the engine's virtual-function test.
bool _SctpFamily(KOR_MAC_TYPE m) { return m >= KOR_MAC_TYPE_PARVOX_TQB && m <= kLastFamilyMacType; }

}  // namespace

KOR_STATUS _BrunParvoxReceiveAndCheckIpv4Checksum(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                                  volatile uint32_t* /*unused*/, uint8_t* good) {
    if (node == nullptr || parameters == nullptr || good == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t queue = KorGetCurrentRxQueue(handle);
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(kReceiveBufferBytes));
    if (rx == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    KOR_STATUS status = BRUN_STATUS_PACKET_NOT_RECEIVED;
    uint32_t waiting = _BrunPollForReceiveResources(node, queue, kReceiveWaitMs);
    uint32_t d[kDescriptorWords] = {};
    bool accepted = false;
    while (waiting-- > 0 && !accepted) {
        uint32_t length = kReceiveBufferBytes;
        memset(d, 0, sizeof(d));
        if (KorReceiveDataAndDescriptorOnQueue(handle, queue, rx, &length, nullptr, d) != KOR_SUCCESS) {
            break;
        }
        accepted = _BrunCheckPacketAddresses(node, rx, parameters, queue);
    }
    if (accepted) {
        if ((d[3] & KOR_PARVOX_RX_LEGACY_IP_CHECKED) == 0) {
            status = _Failed("IPv4 checksum test failed to set IPCS in RX descriptor.\n");
        } else {
            *good = (d[3] & KOR_PARVOX_RX_LEGACY_IP_ERROR) != 0 ? 0 : 1;
            status = KOR_SUCCESS;
        }
    }
    KOR_FREE(rx);
    return status;
}

KOR_STATUS _BrunParvoxCheckSctpCrcOffload(BRUN_ADAPTER_NODE* node, uint64_t descriptorLow, uint64_t descriptorHigh,
                                          uint32_t expectedCrc, const uint8_t* packet, uint32_t pass) {
    if (node == nullptr || !_SctpFamily(KorGetMacType(node->AdapterHandle))) {
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    // The engine hands over the receive status word in the low half.
    (void)descriptorHigh;
    const uint32_t word = (uint32_t)descriptorLow;
    const bool checked = (word & (KOR_PARVOX_STATUS_SCTP_GOOD | KOR_PARVOX_STATUS_SCTP_ERROR)) != 0;
    const uint32_t statusFlags = checked ? kSctpRecognised : 0;
    const uint32_t errorFlags =
        (checked ? kSctpPacket : 0) | ((word & KOR_PARVOX_STATUS_SCTP_ERROR) != 0 ? kSctpCrcError : 0);
    if ((statusFlags & kSctpRecognised) == 0 || (errorFlags & kSctpPacket) == 0) {
        return _Failed("SCTP packet is not recognized.\n");
    }
    const bool crcGood = (errorFlags & kSctpCrcError) == 0;
    const uint32_t mode = KorGetOffloadMode(node->AdapterHandle);
    if ((mode & KOR_PARVOX_OFFLOAD_SCTP) != 0) {
        if (packet == nullptr) {
            return _Failed("SCTP CRC offload failed.\n");
        }
        uint32_t at = kSctpHeaderAt;
        if ((mode & BRUN_OFFLOAD_TAG_CTS_L2) != 0) {
            at = _BrunFindPacketHeader(node, BRUN_FIND_CTS_L2) + kSctpPastTag;
        } else if ((mode & BRUN_OFFLOAD_TAG_SIA) != 0) {
            at = _BrunFindPacketHeader(node, BRUN_FIND_SIA) + kSctpPastTag;
        }
        return _BrunSctpCrcVerdict(true, !crcGood, _BigEndian32(packet + at + kSctpCrcAt), expectedCrc, pass);
    }
    return _BrunSctpCrcVerdict(false, !crcGood, 0, expectedCrc, pass);
}

KOR_STATUS _BrunParvoxTestIovMailbox(BRUN_ADAPTER_NODE* node, BRUN_ADAPTER_NODE*, volatile uint32_t*, uint8_t) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = node != nullptr ? _KorParvoxGetContext(node->AdapterHandle) : nullptr;
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\n_BrunParvoxTestIovMailbox Testing VF Mailbox\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, " Sending message 0xDEADBEEF from PF to VF0\n");
    uint32_t message = kMailboxWord;
    (void)parvox_write_mbx(&context->Hw, &message, 1, kMailboxId);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, " Receiving message on VF\n");
    uint32_t received = 0;
    (void)parvox_read_mbx(&context->Hw, &received, 1, kMailboxId);
    if (received == kMailboxWord) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " Mail sent successfully\n");
        return KOR_SUCCESS;
    }
    KorDebugPrint(BRUN_DEBUG_ERROR, " Message was not correct. Received nothing or 0x%08x instead of 0xDEADBEEF\n",
                  received);
    return BRUN_STATUS_PACKET_NOT_RECEIVED;
}

void _BrunParvoxInstallOffloadTests(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    slots.BrunFuncReceiveAndCheckChecksum = _BrunParvoxOffloadSlot(_BrunParvoxReceiveAndCheckIpv4Checksum);
    slots.BrunFuncTestTxChecksumOffload = _BrunParvoxOffloadSlot(_BrunGenericTestTxChecksumOffload);
    slots.BrunFuncTestRxChecksumOffload = _BrunParvoxOffloadSlot(_BrunGenericTestRxChecksumOffload);
    if (_SctpFamily(KorGetMacType(node->AdapterHandle))) {
        slots.BrunFuncSetupSctpCrcOffload = _BrunParvoxOffloadSlot(_BrunParvoxCheckSctpCrcOffload);
        slots.BrunFuncTestSctpTxCrcOffload = _BrunParvoxOffloadSlot(_BrunGenericTestSctpTxCrcOffload);
        slots.BrunFuncTestSctpRxCrcOffload = _BrunParvoxOffloadSlot(_BrunGenericTestSctpRxCrcOffload);
        // Its virtual functions open on tqb and Tqd parents; on the later generations the
        // test finds none and answers that it is not supported.
        slots.BrunFuncTestIov = _BrunParvoxOffloadSlot(_BrunGenericTestIov);
    }
    const KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(node->AdapterHandle);
    if (context != nullptr && parvox_mbx_pf_supported(context->Hw.mac.type)) {
        slots.BrunFuncTestIovMailbox = _BrunParvoxOffloadSlot(_BrunParvoxTestIovMailbox);
    }
}
