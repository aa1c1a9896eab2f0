// The SCTP CRC offload tests of the engine: transmit (the adapter inserts the CRC-32C of each
// SCTP frame, which the family's descriptor check compares with the CRC computed here) and
// receive (a pass of intact frames and a pass whose SCTP bytes are changed after the CRC was
// written, each judged by the family's descriptor check). Both run on receive queue 0 and put
// the caller's queue selection back.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr KOR_STATUS kSctpSetupFailed = 1;
constexpr uint32_t kSctpPacketsPerPass = 100;
constexpr uint32_t kSctpReceiveWaitMs = 200;
constexpr uint64_t kSctpFormatCtsL2 = 0xFF310001;
constexpr uint64_t kSctpFormatSia = 0xFF340001;
constexpr uint64_t kSctpFormatPlain = 0xFF0C0001;
// The receive test's broken byte: inside the SCTP common header of the plain frame, or this far
// past the tag record of a tagged one.
constexpr uint32_t kSctpCorruptedByte = 42;
constexpr uint32_t kSctpCorruptedPastTag = 28;
constexpr uint32_t kReceiveDescriptorBytes = 16;
constexpr uint32_t kWriteBackWords = 4;  // room for a 32-byte write-back

struct BRUN_SCTP_TEST {
    bool Receive;
    const char* StartLine;
    const char* AllocationLine;  // what a failed allocation-amount read logs
    const char* DescriptorLine;
};

const BRUN_SCTP_TEST kSctpTransmit = {false, "Starting SCTP TX CRC offload (Checksum insertion) test.\n",
                                      "ERROR: Failed to get Rx resource allocation amount.\n",
                                      "\nRxDescriptor: LowPart = %08X, %08X, HighPart = %08X, %08X\n"};
const BRUN_SCTP_TEST kSctpReceive = {true, "Starting SCTP RX CRC offload (Checksum insertion) test.\n",
                                     "ERROR: Failed to get Rx resource allocation amount\n",
                                     "RxDescriptor: LowPart = %08X, %08X, HighPart = %08X, %08X\n"};

uint64_t _BrunSctpFormat(int32_t offloads) {
    if (((uint32_t)offloads & BRUN_OFFLOAD_TAG_CTS_L2) != 0) {
        return kSctpFormatCtsL2;
    }
    return ((uint32_t)offloads & BRUN_OFFLOAD_TAG_SIA) != 0 ? kSctpFormatSia : kSctpFormatPlain;
}

// Where the receive test breaks the frame: past the tag record of a tagged frame.
uint32_t _BrunSctpCorruptionOffset(BRUN_ADAPTER_NODE* node, int32_t offloads) {
    const uint32_t tags = (uint32_t)offloads & (BRUN_OFFLOAD_TAG_CTS_L2 | BRUN_OFFLOAD_TAG_SIA);
    if (tags == 0) {
        return kSctpCorruptedByte;
    }
    const uint32_t flag = (tags & BRUN_OFFLOAD_TAG_CTS_L2) != 0 ? BRUN_FIND_CTS_L2 : BRUN_FIND_SIA;
    return _BrunFindPacketHeader(node, flag) + kSctpCorruptedPastTag;
}

// Receives the frames waiting on the queue until one is addressed to this node; false when
// none is. The descriptor holds what the adapter wrote back for it.
bool _BrunReceiveSctpFrame(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, const BRUN_SCTP_TEST& test,
                           uint32_t queue, uint32_t waiting, uint8_t* rx, uint32_t* received, uint64_t* descriptor) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    for (uint32_t i = 0; i < waiting; ++i) {
        memset(rx, 0, BRUN_PACKET_BUFFER_SIZE);
        descriptor[0] = descriptor[1] = 0;
        *received = BRUN_PACKET_BUFFER_SIZE;
        // The family's receive information fills the low word; the high word is the second word
        // of the write-back itself, where a family whose information cannot hold the packet type
        // and error bits finds them.
        uint64_t writeBack[kWriteBackWords] = {};
        const KOR_STATUS status = KorReceiveDataAndDescriptorOnQueue(handle, queue, rx, received, descriptor, writeBack);
        descriptor[1] = writeBack[1];
        KorDebugPrint(BRUN_DEBUG_PROGRESS, test.DescriptorLine, (uint32_t)(descriptor[0] >> 32),
                      (uint32_t)descriptor[0], (uint32_t)(descriptor[1] >> 32), (uint32_t)descriptor[1]);
        if (status != KOR_SUCCESS) {
            if (test.Receive) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "No packet received \n");
            }
            continue;
        }
        if (_BrunCheckPacketAddresses(node, rx, p, queue)) {
            return true;
        }
    }
    if (!test.Receive) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "No packet received in SCTP Tx checksum offload test.\n");
    }
    return false;
}

// One frame: built, CRC computed (transmit) or broken (receive, pass 1), sent, received and
// judged by the family's check.
KOR_STATUS _BrunSctpPacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, const BRUN_SCTP_TEST& test, uint32_t pass,
                           uint32_t queue, uint32_t amount, uint8_t* tx, uint8_t* rx) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (!test.Receive) {
        memset(tx, 0, BRUN_PACKET_BUFFER_SIZE);
        memset(rx, 0, BRUN_PACKET_BUFFER_SIZE);
    }
    const uint32_t length = _BrunBuildTestFrame(node, p, nullptr, 0, nullptr, tx);
    if (length == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "SCTP Tx Packet was not created. Aborting.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    uint32_t expected = 0;
    if (!test.Receive) {
        // The adapter lays its CRC insertion out by the frame the builder made.
        BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
        if (stack != nullptr) {
            (void)KorUpdatePacketContextInfo(handle, &stack->Context);
        }
        // The CRC over the frame as sent: the field itself is zero, which the adapter fills.
        uint32_t position = 0;
        expected = _BrunCalculateSctpChecksum(node, tx, &position, length, true);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nExpectedChecksum = 0x%08X\n", expected);
    } else if (pass == 1) {
        const uint32_t offset = _BrunSctpCorruptionOffset(node, p->EnableOffloads);
        if (offset < length) {
            tx[offset] = (uint8_t)(tx[offset] + 1);
        }
    }
    node->TestState = BRUN_STATE_BLAST;
    const uint32_t confirm = 1;
    KOR_STATUS status = _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), tx, length, &confirm);
    BrunPrintPacket(tx, length);
    node->TestState = BRUN_STATE_RECEIVING;
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t waiting = _BrunPollForReceiveResources(node, queue, kSctpReceiveWaitMs);
    if (waiting > amount) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Too many (%u) packets in the receive queue\n", waiting);
        waiting = amount;
    }
    if (waiting == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "No Packet in SCTP CRC offload test\n");
        KorDebugPrint(BRUN_DEBUG_ERROR, test.Receive ? "No packet received \n"
                                                     : "No packet received in SCTP Tx checksum offload test.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    uint32_t received = 0;
    uint64_t descriptor[kReceiveDescriptorBytes / 8] = {};
    if (!_BrunReceiveSctpFrame(node, p, test, queue, waiting, rx, &received, descriptor)) {
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Received Packet: \n");
    BrunPrintPacket(rx, received < BRUN_PACKET_BUFFER_SIZE ? received : BRUN_PACKET_BUFFER_SIZE);
    const auto check = reinterpret_cast<BRUN_SCTP_CRC_CHECK>(node->Diagnostics.BrunFuncSetupSctpCrcOffload);
    if (check == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return check(node, descriptor[0], descriptor[1], expected, rx, pass);
}

KOR_STATUS _BrunSctpCrcTest(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* linkSettings,
                            volatile uint32_t* stop, const BRUN_SCTP_TEST& test) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s", test.StartLine);
    if (node == nullptr || p == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Invalid Adapter Node pointer.\n");
        return kSctpSetupFailed;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)_BrunStartAdapterForTest(node, p, linkSettings, 1);
    const uint32_t callerQueue = KorGetCurrentRxQueue(handle);
    if (KorSetCurrentRxQueue(handle, 0) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Failed to set RX queue\n");
        return kSctpSetupFailed;
    }
    uint32_t amount = 0;
    if (KorGetRxResourceAllocationAmount(handle, &amount) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "%s", test.AllocationLine);
        (void)KorSetCurrentRxQueue(handle, callerQueue);
        return kSctpSetupFailed;
    }
    (void)KorSetTxDescriptorType(handle, 1);
    (void)KorSetRxDescriptorType(handle, 1);
    _BrunOffloadTestLinkSteps(node, p, linkSettings, stop);
    if (test.Receive) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting SCTP RX CRC offload test.\n");
    }
    node->TestState = BRUN_STATE_BUSY;
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    KOR_STATUS status = KOR_SUCCESS;
    if (tx == nullptr || rx == nullptr) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Not enough space for TxPacket or RxBuffer.\n");
        status = KOR_NOT_ENOUGH_SPACE;
    } else {
        memset(tx, 0, BRUN_PACKET_BUFFER_SIZE);
        memset(rx, 0, BRUN_PACKET_BUFFER_SIZE);
        p->PacketFormat = _BrunSctpFormat(p->EnableOffloads);
    }
    const uint32_t passes = test.Receive ? 2 : 1;
    for (uint32_t pass = 0; pass < passes && status == KOR_SUCCESS; ++pass) {
        if (test.Receive) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Testing SCTP RX CRC offload: Test Pass - %d.\n", pass);
        }
        for (uint32_t i = 0; i < kSctpPacketsPerPass && status == KOR_SUCCESS; ++i) {
            if (stop != nullptr && *stop != 0) {
                break;
            }
            status = _BrunSctpPacket(node, p, test, pass, 0, amount, tx, rx);
        }
    }
    (void)KorSetOffloadMode(handle, 0);
    if (KorSetCurrentRxQueue(handle, callerQueue) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Failed to restore RX queue selection\n");
        status = kSctpSetupFailed;
    } else {
        (void)KorStopAdapter(handle);
    }
    KOR_FREE(tx);
    KOR_FREE(rx);
    return status;
}

}  // namespace

KOR_STATUS _BrunSctpCrcVerdict(bool insertion, bool crcError, uint32_t found, uint32_t expectedCrc, uint32_t pass) {
    if (insertion) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nPacketChecksum in Rx'd buffer = %08X\n", found);
        if (!crcError && found == expectedCrc) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "SCTP Tx CRC offload passed.\n");
            return KOR_SUCCESS;
        }
        KorDebugPrint(BRUN_DEBUG_ERROR, "SCTP CRC offload failed.\n");
        KorDebugPrint(BRUN_DEBUG_ERROR, "Checksum = %08X.  Expected checksum = %08X.\n", found, expectedCrc);
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    if (pass == 1) {
        if (crcError) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "TestPass1: SCTP CRC error bit set passed.\n");
            return KOR_SUCCESS;
        }
        KorDebugPrint(BRUN_DEBUG_ERROR, "TestPass1: SCTP CRC error bit set failed.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    if (!crcError) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "TestPass 0: SCTP CRC error bit not set passed.\n");
        return KOR_SUCCESS;
    }
    KorDebugPrint(BRUN_DEBUG_ERROR, "TestPass 0: SCTP CRC error bit not set failed.\n");
    return BRUN_STATUS_PACKET_FAILED_VALIDATION;
}

KOR_STATUS _BrunGenericTestSctpTxCrcOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                            KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    return _BrunSctpCrcTest(node, parameters, linkSettings, stop, kSctpTransmit);
}

KOR_STATUS _BrunGenericTestSctpRxCrcOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                            KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    return _BrunSctpCrcTest(node, parameters, linkSettings, stop, kSctpReceive);
}
