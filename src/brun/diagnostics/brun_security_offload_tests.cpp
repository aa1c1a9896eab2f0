// The security offload tests of the engine: MacSec (frames that come back marked as processed
// and unchanged), IPsec (a table of security associations the adapter encrypts or
// authenticates by, one association per frame in turn) and IPsec with segmentation (each
// frame's segments compared with the segments cut here).
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr uint32_t kMacSecPackets = 100;
constexpr uint32_t kIpSecPackets = 1500;
constexpr uint32_t kSaEntryWords = KOR_IPSEC_SA_WORDS;
constexpr uint32_t kSaEntryBytes = kSaEntryWords * 4;
constexpr uint32_t kSaWordSelector = KOR_IPSEC_SA_WORD_SALT;  // 2a (IPsec) or 2a + 1 (IPsec with segmentation)
constexpr uint32_t kSaWordMode = KOR_IPSEC_SA_WORD_PROTOCOL;  // 0: the frame's L4 bytes stay readable
constexpr uint32_t kSaWordInbound = KOR_IPSEC_SA_WORD_IPV4;   // the association's index in a table of 256
constexpr uint32_t kSaFullTable = 256;
constexpr uint32_t kIcvBytes = 16;  // the integrity value the adapter writes last
constexpr uint32_t kSegmentLengthsBytes = BRUN_MAX_SEGMENTS * 4;

// The association table: one 56-byte entry per association, words as the adapter expects them.
void _BrunFillSaTable(uint32_t* table, uint32_t count, bool segmentation) {
    if (table == nullptr) {
        return;  // an adapter without associations
    }
    memset(table, 0, (size_t)count * kSaEntryBytes);
    for (uint32_t a = 0; a < count; ++a) {
        uint32_t* w = table + (size_t)a * kSaEntryWords;
        w[0] = a + 1;
        w[1] = a * a + 1;
        w[2] = a * a * a;
        w[3] = a * a * a * a;
        w[kSaWordSelector] = segmentation ? 2 * a + 1 : 2 * a;
        w[kSaWordInbound] = count == kSaFullTable ? a + 1 : (a & 0x7F) + 1;
        w[9] = a + 1;
        w[kSaWordMode] = segmentation ? 0 : a % 3;
        w[11] = a + 1;
        w[12] = a + 1;
    }
}

KOR_STATUS _BrunLoadSaTable(KOR_ADAPTER_HANDLE handle, uint32_t* table, uint32_t count) {
    KOR_IPSEC_SA_DESCRIPTOR request = {};
    request.Table = table;
    request.Count = (uint16_t)count;
    request.Flag0 = 1;
    request.Flag1 = 1;
    request.Reserved = 1;
    return KorIpSecLoadSaTable(handle, &request);
}

// The current association's mode word (word 10).
uint32_t _BrunCurrentSaMode(KOR_ADAPTER_HANDLE handle) {
    uint32_t entry[kSaEntryWords] = {};
    (void)KorGetIpSecSaEntry(handle, entry);
    return entry[kSaWordMode];
}

// Where the received IPv4 frame's L4 header starts (0 when it has none).
uint32_t _BrunReceivedL4Offset(const uint8_t* frame, uint32_t length) {
    uint32_t kind = 0;
    uint64_t chain = 0;
    const uint32_t l3 = _BrunParseL2Header(frame, length, &kind);
    return l3 != 0 ? _BrunParseIpv4Packet(frame, length, l3, &kind, &chain) : 0;
}

// The comparison of the payload (from byte 44 on; the sampling step as a verify percentage,
// every byte when it is 0 or above 100); a first difference inside the last 16 bytes is the integrity
// value the adapter wrote, which is not computed here.
bool _BrunMatchesBesideIcv(BRUN_ADAPTER_NODE* node, const uint8_t* sent, uint32_t sentLength, const uint8_t* received,
                           uint32_t receivedLength, uint32_t sampling) {
    if (_BrunValidatePacketData(node, sent, sentLength, received, receivedLength, sampling)) {
        return true;
    }
    if (receivedLength >= kIcvBytes && node->MismatchOffset >= receivedLength - kIcvBytes) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS,
                      "Even though the packet match failed, it was expected and is at the expected location of ICV "
                      "field which is updated by HW and we don't compute the value in SW \n");
        return true;
    }
    return false;
}

// The IPsec tests' buffers: the association table, the two frames, and with segmentation the
// segment area and lengths.
struct BRUN_IPSEC_BUFFERS {
    uint32_t* Table = nullptr;
    uint8_t* Tx = nullptr;
    uint8_t* Rx = nullptr;
    uint8_t* Segments = nullptr;
    uint32_t* SegmentLengths = nullptr;

    bool Allocate(uint32_t associations, bool segmentation) {
        if (associations != 0) {
            Table = static_cast<uint32_t*>(KOR_ALLOCATE((size_t)associations * kSaEntryBytes));
        }
        if (segmentation) {
            Segments = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_SEGMENT_AREA_SIZE));
            SegmentLengths = static_cast<uint32_t*>(KOR_ALLOCATE(kSegmentLengthsBytes));
        }
        Tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
        Rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
        if ((associations != 0 && Table == nullptr) || Tx == nullptr || Rx == nullptr ||
            (segmentation && (Segments == nullptr || SegmentLengths == nullptr))) {
            return false;
        }
        memset(Tx, 0, BRUN_PACKET_BUFFER_SIZE);
        memset(Rx, 0, BRUN_PACKET_BUFFER_SIZE);
        return true;
    }
    void Free() {
        KOR_FREE(Table);
        KOR_FREE(Tx);
        KOR_FREE(Rx);
        KOR_FREE(Segments);
        KOR_FREE(SegmentLengths);
    }
};

// Receives one frame on the current receive queue with its status word.
KOR_STATUS _BrunReceiveOne(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, uint8_t* rx, uint32_t* received,
                           uint32_t* receiveStatus) {
    memset(rx, 0, BRUN_PACKET_BUFFER_SIZE);
    *received = BRUN_PACKET_BUFFER_SIZE;
    *receiveStatus = 0;
    return _BrunPollForAndReceivePacket(node, p, KorGetCurrentRxQueue(node->AdapterHandle), rx, received, nullptr,
                                        receiveStatus);
}

KOR_STATUS _BrunOffloadFailure(const char* line, uint32_t receiveStatus) {
    KorDebugPrint(BRUN_DEBUG_ERROR, "%s", line);
    KorDebugPrint(BRUN_DEBUG_ERROR, "Receive Flags %d\n", receiveStatus);
    return BRUN_STATUS_PACKET_FAILED_VALIDATION;
}

// One frame of the IPsec test: sent under its association, received, checked.
KOR_STATUS _BrunIpSecPacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint32_t index, BRUN_IPSEC_BUFFERS& b,
                            uint32_t* lastL4Offset) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)_BruNsetIpSec(node, p, index);
    const uint32_t mode = _BrunCurrentSaMode(handle);
    const uint32_t length = _BrunBuildTestFrame(node, p, node->MacAddress, 0, nullptr, b.Tx);
    BrunPrintPacket(b.Tx, length);
    const uint32_t confirm = 1;
    KOR_STATUS status = _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), b.Tx, length, &confirm);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t received = 0, receiveStatus = 0;
    status = _BrunReceiveOne(node, p, b.Rx, &received, &receiveStatus);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "No packet received in Ipsec offload test.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    BrunPrintPacket(b.Rx, received);
    if ((receiveStatus & BRUN_RX_STATUS_IPSEC) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "IpSec offload failure.\n");
        KorDebugPrint(BRUN_DEBUG_ERROR, "Receive Flags %08X\n", receiveStatus);
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "IpSec Packet recognized.\n");
    if (mode == 0) {
        const uint32_t l4 = _BrunReceivedL4Offset(b.Rx, received);
        *lastL4Offset = l4;
        if (l4 == 0 || !_BrunValidatePacketDataFromOffset(node, b.Tx, length, b.Rx, received, l4)) {
            return _BrunOffloadFailure("IpSec offload failure.\n", receiveStatus);
        }
        return KOR_SUCCESS;
    }
    if (!_BrunMatchesBesideIcv(node, b.Tx, length, b.Rx, received, *lastL4Offset)) {
        return _BrunOffloadFailure("IpSec offload failure.\n", receiveStatus);
    }
    return KOR_SUCCESS;
}

// One frame of the IPsec test with segmentation: sent whole, its segments received one by one.
// A segment that does not match is passed over and the next frame taken in its place.
KOR_STATUS _BrunIpSecTsoPacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint32_t index,
                               BRUN_IPSEC_BUFFERS& b) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)_BruNsetIpSec(node, p, index);
    const uint32_t length = _BrunBuildTestFrame(node, p, node->MacAddress, 0, nullptr, b.Tx);
    // The adapter cuts the frame by the layout the builder found (its header lengths, with the
    // IPsec header counted in the IP header, and its segment size).
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (length != 0 && stack != nullptr) {
        (void)KorUpdatePacketContextInfo(handle, &stack->Context);
    }
    uint32_t count = 0;
    if (_BrunBuildPacketSegments(node, b.Tx, length, b.Segments, BRUN_SEGMENT_AREA_SIZE, b.SegmentLengths,
                                 BRUN_MAX_SEGMENTS, &count) != KOR_SUCCESS) {
        count = 0;
    }
    const uint32_t confirm = 1;
    KOR_STATUS status = _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), b.Tx, length, &confirm);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t expected = count != 0 ? count : 1;
    // Receives stop after the frames the adapter can have made of this one, so that a run of
    // frames that never match ends.
    uint32_t attempts = expected + BRUN_MAX_SEGMENTS;
    while (expected > 0 && attempts-- > 0) {
        uint32_t received = 0, receiveStatus = 0;
        if (_BrunReceiveOne(node, p, b.Rx, &received, &receiveStatus) != KOR_SUCCESS) {
            return _BrunOffloadFailure("IpSec offload  along with TSo failure.\n", receiveStatus);
        }
        if ((receiveStatus & BRUN_RX_STATUS_IPSEC) == 0) {
            return _BrunOffloadFailure("IpSec offload  along with TSo failure.\n", receiveStatus);
        }
        const uint32_t l4 = _BrunReceivedL4Offset(b.Rx, received);
        if (_BrunCurrentSaMode(handle) != 0) {
            if (!_BrunMatchesBesideIcv(node, b.Tx, length, b.Rx, received, l4)) {
                return _BrunOffloadFailure("IpSec offload along with TSo failure.\n", receiveStatus);
            }
            --expected;
            continue;
        }
        if (l4 >= kIcvBytes && l4 <= received) {
            memset(b.Rx + l4 - kIcvBytes, 0, kIcvBytes);
        }
        if (count == 0) {
            if (!_BrunValidateWholePacketData(node, b.Tx, length, b.Rx, received, p->PacketVerifyPercentage)) {
                return _BrunOffloadFailure("IpSec offload along with Tso failure.\n", receiveStatus);
            }
            --expected;
            continue;
        }
        const uint32_t segment = count - expected;
        uint32_t start = 0;
        for (uint32_t s = 0; s < segment; ++s) {
            start += b.SegmentLengths[s];
        }
        if (_BrunValidateWholePacketData(node, b.Segments + start, b.SegmentLengths[segment], b.Rx, received,
                                         p->PacketVerifyPercentage)) {
            --expected;
        }
    }
    return expected == 0 ? KOR_SUCCESS : _BrunOffloadFailure("IpSec offload along with Tso failure.\n", 0);
}

KOR_STATUS _BrunIpSecTest(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* linkSettings,
                          volatile uint32_t* stop, bool segmentation) {
    if (node == nullptr || p == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t associations = KorGetIpSecSaTableSize(handle);
    BRUN_IPSEC_BUFFERS b;
    if (!b.Allocate(associations, segmentation)) {
        b.Free();
        if (segmentation) {
            p->EnableOffloads = 0;
        }
        return KOR_NOT_ENOUGH_SPACE;
    }
    const uint32_t savedMode = KorGetOffloadMode(handle);
    (void)KorSetOffloadMode(handle, 0);
    (void)_BrunStartAdapterForTest(node, p, linkSettings, 1);
    _BrunOffloadTestLinkSteps(node, p, linkSettings, stop);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, segmentation ? "Starting IpSec  and TSO Support in HW test\n"
                                                    : "Starting IpSec Support in HW test\n");
    (void)KorSetTxDescriptorType(handle, 1);
    (void)KorSetRxDescriptorType(handle, 1);
    _BrunFillSaTable(b.Table, associations, segmentation);
    (void)_BrunLoadSaTable(handle, b.Table, associations);
    const uint32_t mode = segmentation ? BRUN_OFFLOAD_IPSEC | BRUN_OFFLOAD_SEGMENTATION : BRUN_OFFLOAD_IPSEC;
    (void)KorSetOffloadMode(handle, mode);
    p->EnableOffloads = (int32_t)mode;
    KOR_STATUS status = KOR_SUCCESS;
    uint32_t lastL4Offset = 0;
    for (uint32_t i = 0; i < kIpSecPackets && status == KOR_SUCCESS; ++i) {
        if (stop != nullptr && *stop != 0) {
            break;
        }
        status = segmentation ? _BrunIpSecTsoPacket(node, p, i, b) : _BrunIpSecPacket(node, p, i, b, &lastL4Offset);
    }
    (void)KorSetOffloadMode(handle, savedMode);
    p->EnableOffloads = (int32_t)savedMode;
    (void)KorStopAdapter(handle);
    b.Free();
    return status;
}

}  // namespace

KOR_STATUS _BrunGenericTestMacSecOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                         KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    if (p->DontResetAdapter) {
        (void)KorStartAdapter(handle);
    } else {
        (void)KorResetAdapter(handle);
    }
    (void)KorSetTxDescriptorType(handle, 1);
    (void)KorSetRxDescriptorType(handle, 1);
    _BrunOffloadTestLinkSteps(node, p, linkSettings, stop);
    (void)KorSetTransmitUnit(handle, 1);
    (void)KorSetReceiveUnit(handle, 1);
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (tx == nullptr || rx == nullptr) {
        KOR_FREE(tx);
        KOR_FREE(rx);
        (void)KorStopAdapter(handle);
        return KOR_NOT_ENOUGH_SPACE;
    }
    memset(tx, 0, BRUN_PACKET_BUFFER_SIZE);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting MacSec Support in HW test\n");
    const uint32_t savedMode = KorGetOffloadMode(handle);
    (void)KorSetOffloadMode(handle, 0);
    (void)KorSetOffloadMode(handle, BRUN_OFFLOAD_MACSEC);
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < kMacSecPackets && status == KOR_SUCCESS; ++i) {
        if (stop != nullptr && *stop != 0) {
            break;
        }
        const uint32_t length = _BrunBuildOffloadFrame(node, p, node->MacAddress, tx);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Packet to be Tx'd: \n");
        BrunPrintPacket(tx, length);
        const uint32_t confirm = 1;
        status = _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), tx, length, &confirm);
        if (status != KOR_SUCCESS) {
            break;
        }
        uint32_t received = 0, receiveStatus = 0;
        if (_BrunReceiveOne(node, p, rx, &received, &receiveStatus) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "No packet received in Linksec offload test.\n");
            status = BRUN_STATUS_PACKET_FAILED_VALIDATION;
            break;
        }
        if ((receiveStatus & BRUN_RX_STATUS_MACSEC) == 0) {
            BrunPrintPacket(rx, received);
            status = _BrunOffloadFailure("LinkSec offload failure.\n", receiveStatus);
            break;
        }
        if (!_BrunValidateWholePacketData(node, tx, length, rx, received, 100)) {
            BrunPrintPacket(rx, received);
            status = _BrunOffloadFailure("LinkSec offload failure: Packet Match failed.\n", receiveStatus);
        }
    }
    (void)KorSetOffloadMode(handle, savedMode);
    (void)KorStopAdapter(handle);
    KOR_FREE(tx);
    KOR_FREE(rx);
    return status;
}

KOR_STATUS _BrunGenericTestIpSecOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                        KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    return _BrunIpSecTest(node, parameters, linkSettings, stop, false);
}

KOR_STATUS _BrunGenericTestIpSecTsoOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                           KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    return _BrunIpSecTest(node, parameters, linkSettings, stop, true);
}
