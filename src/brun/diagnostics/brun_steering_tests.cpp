// The queue steering tests of the engine that families install in their feature slots: the
// receive-side-scaling test, which sends frames of known tuples, checks that the adapter's
// redirection table names the queue the hash selects, that the frame arrives there, and that
// the adapter reports the tuple's RSS type and hash.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

// One tuple of the RSS test: the IPv4 addresses (network order), the ports, the Toeplitz hash
// under the published verification key and the RSS type (1 TCP over IPv4, 2 IPv4).
struct BRUN_RSS_VECTOR {
    // Address bytes are kept in wire order and copied unchanged. The ports and the hash are plain
    // integers, so the tuple table receives them in host byte order.
    uint8_t Source[4];
    uint16_t SourcePort;
    uint8_t Destination[4];
    uint16_t DestinationPort;
    // The first five rows and the last five use the same addresses and ports. Only the hash and
    // type differ, because a type 1 hash covers the ports and a type 2 hash covers the addresses
    // alone.
    uint32_t Hash;
    uint32_t Type;
};

// The first row is the engine's published vector; the others are the published verification
// tuples, their hashes computed with the same key. The IPv6 rows are not here: their input
// layout is the adapter's (placeholder: none).
constexpr BRUN_RSS_VECTOR kRssVectors[] = {
    {{66, 9, 149, 187}, 2749, {161, 142, 100, 80}, 1766, 0x19D908AF, 1},
    {{199, 92, 111, 2}, 14230, {65, 69, 140, 83}, 4739, 0xC626B0EA, 1},
    {{24, 19, 198, 95}, 12898, {12, 22, 207, 184}, 38024, 0x5C2B394A, 1},
    {{38, 27, 205, 30}, 48228, {209, 142, 163, 6}, 2217, 0xAFC7327F, 1},
    {{153, 39, 163, 191}, 44251, {202, 188, 127, 2}, 1303, 0x10E828A2, 1},
    {{66, 9, 149, 187}, 2749, {161, 142, 100, 80}, 1766, 0x323E8FC2, 2},
    {{199, 92, 111, 2}, 14230, {65, 69, 140, 83}, 4739, 0xD718262A, 2},
    {{24, 19, 198, 95}, 12898, {12, 22, 207, 184}, 38024, 0xD2D0A5DE, 2},
    {{38, 27, 205, 30}, 48228, {209, 142, 163, 6}, 2217, 0x82989176, 2},
    {{153, 39, 163, 191}, 44251, {202, 188, 127, 2}, 1303, 0x5D1809C5, 2},
};
// Ten rows at present. Packet c uses row c % 10, so a table of 128 entries runs through the rows
// twelve times and then uses rows 0 to 7 once more.
constexpr uint32_t kRssVectorCount = sizeof(kRssVectors) / sizeof(kRssVectors[0]);

// Each mask is a table size less one, so it keeps the hash bits that index the table: seven bits
// here, nine in the large one.
constexpr uint32_t kSmallTableMask = 127;
constexpr uint32_t kLargeTableMask = 511;
constexpr uint32_t kSmallTableEntries = 128;
// The RSS type occupies bits 23 to 26 of the receive status: 0x00800000 decodes to 1 and
// 0x01000000 to 2.
constexpr uint32_t kRssTypeShift = 23;
constexpr uint32_t kRssTypeMask = 0xF;
constexpr uint32_t kTupleAddressAt = 12;  // the IPv4 address in the last 4 of its 16 bytes
// Both address fields are 16 bytes wide. An IPv4 source therefore lies at bytes 12 to 15 of an
// entry and a destination at bytes 28 to 31, with the ports, hash and type following from byte 32.
constexpr uint32_t kTupleDestinationAt = 16;
constexpr uint32_t kTupleSourcePortAt = 32;
constexpr uint32_t kTupleDestinationPortAt = 34;
constexpr uint32_t kTupleHashAt = 36;
constexpr uint32_t kTupleTypeAt = 40;

// The vectors in the builder's tuple-table layout.
void _BrunFillRssTupleTable(uint8_t* table) {
    // Clearing first matters because the loop writes only part of each entry: the 12 bytes in
    // front of each IPv4 address and whatever follows the type byte must not keep old buffer
    // contents.
    memset(table, 0, (size_t)kRssVectorCount * BRUN_RSS_TUPLE_ENTRY_SIZE);
    for (uint32_t i = 0; i < kRssVectorCount; ++i) {
        uint8_t* entry = table + (size_t)i * BRUN_RSS_TUPLE_ENTRY_SIZE;
        const BRUN_RSS_VECTOR& v = kRssVectors[i];
        memcpy(entry + kTupleAddressAt, v.Source, 4);
        memcpy(entry + kTupleDestinationAt + kTupleAddressAt, v.Destination, 4);
        memcpy(entry + kTupleSourcePortAt, &v.SourcePort, 2);
        memcpy(entry + kTupleDestinationPortAt, &v.DestinationPort, 2);
        memcpy(entry + kTupleHashAt, &v.Hash, 4);
        entry[kTupleTypeAt] = (uint8_t)v.Type;
    }
}

// An invalid handle yields 0, which equals no hash in the vector table, so the comparison in
// _BrunRssPacket then fails instead of passing by accident.
uint32_t _BrunLastRssHash(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? _KorGetAdapterFromHandle(handle)->LastRssHash : 0;
}

// Looks for the frame on the other queues after a time-out on the expected one.
void _BrunFindStrayRssFrame(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, uint32_t queues, uint8_t* rx,
                            uint32_t hash) {
    // Polls from queue 0 upwards, including the queue that has just timed out, and stops at the
    // first frame found. The result is only logged; the caller reports a validation failure either
    // way.
    for (uint32_t k = 0; k < queues; ++k) {
        // Set again for each queue, since the poll takes the length by address and may have
        // changed it.
        uint32_t length = BRUN_PACKET_BUFFER_SIZE;
        uint32_t status = 0;
        if (_BrunPollForAndReceivePacket(node, p, k, rx, &length, nullptr, &status) == KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          "_BrunGenericTestRssOffload: Packet erroneously received in queue %d in RSS test\n", k);
            KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRssOffload: RSS hash by the HW %x and in SW %x\n",
                          _BrunLastRssHash(node->AdapterHandle), hash);
            return;
        }
    }
}

// One round of the test for one vector. The redirection entry is checked before anything is sent,
// so a wrongly programmed table is reported as a configuration failure and not as a lost frame.
// After that the frame must arrive on the chosen queue, then carry the right type, then the right
// hash; the first mismatch ends the round.
KOR_STATUS _BrunRssPacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, const uint8_t* table, uint32_t c,
                          uint32_t queues, uint32_t mask, uint8_t* tx, uint8_t* rx) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t index = c % kRssVectorCount;
    const BRUN_RSS_VECTOR& v = kRssVectors[index];
    const uint32_t hardware = KorGetRssRedirectionEntry(handle, v.Hash);
    // With a 128-entry table and 4 queues, the first vector's 0x19D908AF & 127 gives 47, and 47 %
    // 4 selects queue 3.
    const uint32_t expected = (uint32_t)(uint8_t)(v.Hash & mask) % queues;
    if (hardware != expected) {
        KorDebugPrint(BRUN_DEBUG_FAILURE,
                      "_BrunGenericTestRssOffload: RDTABLE did not get configured right, SW calcualated Rx Queue %d, "
                      "In Hw %d\n",
                      expected, hardware);
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    _BrunStoreBuilderAdapterSettings(node);
    // Only the format and size come from the caller's parameters; every other field stays zero.
    // The addresses and ports come from the tuple table through the row index.
    BRUN_PACKET_PARAMETERS packet = {};
    packet.PacketFormat = p->PacketFormat;
    packet.PacketSize = p->PacketSize;
    const uint32_t length = _BrunBuildRssTestPacket(node, &packet, table, index, node->MacAddress, tx);
    const uint32_t unconfirmed = 1;
    // A length of 0 means no frame was built. It becomes a send failure here, so both cases share
    // the error path below.
    KOR_STATUS status = length == 0
                            ? BRUN_STATUS_PACKET_NOT_SENT
                            : _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), tx, length, &unconfirmed);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRssOffload: Can't send packet no.: %d\n", c);
        return status;
    }
    uint32_t received = BRUN_PACKET_BUFFER_SIZE;
    uint32_t receiveStatus = 0;
    // The queue read from the adapter is polled; at this point it is known to equal the computed
    // one.
    status = _BrunPollForAndReceivePacket(node, p, hardware, rx, &received, nullptr, &receiveStatus);
    if (status == BRUN_STATUS_PACKET_NOT_RECEIVED) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRssOffload: No packet received in RSS offload test.\n");
        // Runs only to tell a misdirected frame from a lost one in the log, and reuses rx, whose
        // contents are no longer needed.
        _BrunFindStrayRssFrame(node, p, queues, rx, v.Hash);
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    if (((receiveStatus >> kRssTypeShift) & kRssTypeMask) != v.Type) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRssOffload: Hardware has the wrong RSSTYPE in RSS test\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    // Read after the receive, because the value belongs to the adapter's state and not to the
    // frame in rx.
    const uint32_t hash = _BrunLastRssHash(handle);
    if (hash != v.Hash) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "_BrunGenericTestRssOffload: Hardware didnot calculate the right HASH for the Packet in RSS "
                      "test\n");
        KorDebugPrint(BRUN_DEBUG_ERROR, " Packet entry %d Hardware Hash %x Expected Hash %x\n", index, hash, v.Hash);
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    return KOR_SUCCESS;
}

}  // namespace

// The number of bytes a caller must provide to _BrunFillRssTuples. It grows with the vector table,
// so it should not be replaced by a fixed number.
uint32_t _BrunRssTupleTableSize() { return kRssVectorCount * BRUN_RSS_TUPLE_ENTRY_SIZE; }

// A null table is ignored. Any other pointer must have room for _BrunRssTupleTableSize() bytes, as
// the size is not passed and cannot be checked.
void _BrunFillRssTuples(uint8_t* table) {
    if (table != nullptr) {
        _BrunFillRssTupleTable(table);
    }
}

// Any index is accepted because it wraps: 12 gives row 2 and so 0x5C2B394A.
uint32_t _BrunRssTupleHash(uint32_t index) { return kRssVectors[index % kRssVectorCount].Hash; }

KOR_STATUS _BrunGenericTestRssOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                      KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    uint32_t queues = 0;
    uint32_t tableSize = 0;
    if (KorGetRssHwSpecs(handle, &queues, &tableSize) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRssOffload: Can't get parameters needed for RSS test\n");
        return KOR_INVALID_PARAMETER;
    }
    // An adapter without a redirection table passes at once, before its descriptor types or state
    // are touched.
    if (tableSize == 0) {
        return KOR_SUCCESS;
    }
    // The queue count divides every expected queue: an adapter that reports none has no
    // redirection to test.
    if (queues == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRssOffload: The adapter reports no RSS queues\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    // Up to 128 entries use the 7-bit mask, anything larger the 9-bit one.
    const uint32_t mask = tableSize <= kSmallTableEntries ? kSmallTableMask : kLargeTableMask;
    // A refused descriptor type is logged but does not end the test; the same holds for the
    // receive side.
    if (KorSetTxDescriptorType(handle, 1) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRssOffload: Can't set Tx descriptor type\n");
    }
    if (KorSetRxDescriptorType(handle, 1) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRssOffload: Can't set Rx descriptor type\n");
    }
    KOR_STATUS status = _BrunStartAdapterForTest(node, p, linkSettings, 1);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRssOffload: Can't start adapter for test\n");
        return status;
    }
    status = _BrunSetPreferredLoopbackMode(node, linkSettings);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRssOffload: Can't set loopback mode\n");
        return status;
    }
    (void)_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus);
    (void)KorReadAdapterMacAddress(handle, node->MacAddress);
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* table = static_cast<uint8_t*>(KOR_ALLOCATE(kRssVectorCount * BRUN_RSS_TUPLE_ENTRY_SIZE));
    // One check covers all three buffers. A failure does not return here but goes on to the shared
    // cleanup, since the adapter is already running.
    status = tx == nullptr || rx == nullptr || table == nullptr ? KOR_NOT_ENOUGH_SPACE : KOR_SUCCESS;
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRssOffload: Can't allocate memory for Tx or/and Rx buffer\n");
    } else {
        _BrunFillRssTupleTable(table);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunGenericTestRssOffload: Starting RSS test\n");
        for (uint32_t q = 0; q < queues && status == KOR_SUCCESS; ++q) {
            if (KorSetCurrentRxQueue(handle, q) != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestRssOffload: Can't set current Rx Queue no: %d\n", q);
                // Whatever code the queue selection gave, the caller sees KOR_NOT_ENOUGH_SPACE,
                // and the packet loop below is skipped.
                status = KOR_NOT_ENOUGH_SPACE;
            }
        }
        node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
        // Sends one packet per redirection entry, not per vector, and ends at the first failure.
        for (uint32_t c = 0; c < tableSize && status == KOR_SUCCESS; ++c) {
            // A stop request leaves status at KOR_SUCCESS, so an interrupted run reports success
            // if no packet failed before it.
            if (stop != nullptr && *stop != 0) {
                break;
            }
            status = _BrunRssPacket(node, p, table, c, queues, mask, tx, rx);
        }
    }
    // Starts at 1 because queue 0 stays in place and becomes the current queue again. This cleanup
    // also runs after a failed allocation or a failed packet.
    for (uint32_t q = 1; q < queues; ++q) {
        (void)KorDisableReceiveQueue(handle, q);
        (void)KorFreeReceiveResourcesPerQueue(handle, q);
    }
    (void)KorSetCurrentRxQueue(handle, 0);
    (void)KorSetOffloadMode(handle, 0);
    KOR_FREE(tx);
    KOR_FREE(rx);
    KOR_FREE(table);
    (void)KorStopAdapter(handle);
    node->TestState = BRUN_STATE_IDLE;
    // The result of the test itself; the cleanup calls do not change it.
    return status;
}
