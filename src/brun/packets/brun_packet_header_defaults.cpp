// The default contents of every pushable header kind, written when a record is pushed. The
// record at `index` may look at record index - 1, the header inside it.
#include <cstring>

#include "brun_packet_internal.h"
#include "kor_debug.h"

namespace {

const uint8_t BROADCAST[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

void _Addresses(BRUN_ADAPTER_NODE* node, uint8_t* h) {
    memcpy(h, BROADCAST, 6);
    memcpy(h + 6, node->MacAddress, 6);
}

void _Llc(uint8_t* h) {
    h[0] = 0xAA;
    h[1] = 0xAA;
    h[2] = 0x03;
    h[3] = h[4] = h[5] = 0;
    BrunSet16(h + 6, 0x0800);
}

// The ports of an L4 record by the header inside it: none, NFS reply, NFS call. Other inner
// kinds leave them.
void _Ports(uint8_t* h, uint32_t inner, uint16_t plainSource, uint16_t plainDestination) {
    if (inner == 0) {
        BrunSet16(h, plainSource);
        BrunSet16(h + 2, plainDestination);
    } else if (inner == BRUN_HEADER_NFS_REPLY) {
        BrunSet16(h, 2049);
        BrunSet16(h + 2, plainDestination);
    } else if (inner == BRUN_HEADER_NFS_CALL) {
        BrunSet16(h, plainSource);
        BrunSet16(h + 2, 2049);
    }
}

void _Fcoe(BRUN_ADAPTER_NODE* node, BRUN_PACKET_HEADERS* stack, BRUN_PACKET_HEADER* r, uint32_t kind) {
    uint8_t* h = r->header;
    const bool device = kind == BRUN_HEADER_FCOE_DEVICE || kind == BRUN_HEADER_FCOE_DEVICE_ALT_SOF;
    _Addresses(node, h);
    BrunSet16(h + 12, 0x8100);
    BrunSet16(h + 14, 0x0001);
    BrunSet16(h + 16, 0x8906);
    h[31] = (kind == BRUN_HEADER_FCOE_DEVICE || kind == BRUN_HEADER_FCOE) ? 0x0E : 0x0D;  // SOF
    // FC header: R_CTL | D_ID, CS_CTL | S_ID, TYPE | F_CTL as 32-bit words.
    BrunSet32(h + 32, (0x06u << 24) | 0x000022);
    BrunSet32(h + 36, 0x000011);
    BrunSet32(h + 40, 0x290000);
    h[44] = 0xFF;            // SEQ_ID
    h[45] = device ? 3 : 0;  // DF_CTL
    BrunSet16(h + 46, (uint16_t)(stack->packet_counter - 1));
    BrunSet16(h + 48, 0x0250);
    BrunSet16(h + 50, 0x0350);
    BrunSet32(h + 52, 0);
    uint32_t trailer = 56;
    if (device) {
        memset(h + 56, 0, 64);
        memset(h + 56, 0x01, 5);
        memset(h + 56 + 59, 0x01, 5);
        trailer = 120;
        r->options[BRUN_OPT_FCOE_DEVICE_HEADER] = 1;
    }
    BrunSet32(h + trailer, 0);  // FC CRC
    h[trailer + 4] = 0x42;      // EOF
    r->length = device ? 128 : 64;
    r->options[BRUN_OPT_L2_APPEND_CRC] = 1;
    r->options[BRUN_OPT_L2_PAD] = 1;
    r->options[BRUN_OPT_L2_OPTION2] = 0;
}

void _CtsL2(BRUN_ADAPTER_NODE* node, BRUN_PACKET_HEADERS* stack, BRUN_PACKET_HEADER* r, uint32_t index) {
    uint8_t* h = r->header;
    uint32_t tagLength = _BrunCtsL2TagLength(stack, true);
    uint32_t tagType = stack->Adapter.CtsL2Tag[1] & 0xFFFF;
    uint32_t optionCount = _BrunPacketRandom() % 3;
    memcpy(h, node->MacAddress, 6);
    memcpy(h + 6, BROADCAST, 6);
    BrunSet16(h + 12, (uint16_t)tagType);
    BrunSet16(h + 14, _BrunGetTagNextTypeForInnerHeader(node, index));
    BrunSet32(h + 16, optionCount);
    BrunSet32(h + 20, tagLength);
    r->length = 2 * tagLength + 4 * optionCount + 16;
    r->options[BRUN_OPT_L2_APPEND_CRC] = 0;
}

void _CtsL3(BRUN_ADAPTER_NODE* node, BRUN_PACKET_HEADERS* stack, BRUN_PACKET_HEADER* r, uint32_t index) {
    uint8_t* h = r->header;
    uint32_t tagLength = _BrunCtsL3TagLength(stack, true);
    BrunSet32(h, stack->Adapter.CtsL3Tag[0]);
    BrunSet32(h + 4, 0x02DA5487);
    BrunSet32(h + 8, 0x02DA5487);
    BrunSet32(h + 12, (uint32_t)_BrunCtsL3TagByte(stack) << 24);
    for (uint32_t i = 0; i < tagLength; i++) {
        uint32_t word = i == 0 ? ((uint32_t)_BrunGetTagNextTypeForInnerHeader(node, index) << 24) | 1 : i;
        BrunSet32(h + 16 + 4 * i, word);
    }
    r->length = 4 * tagLength + 16;
}

void _Sia(BRUN_ADAPTER_NODE* node, BRUN_PACKET_HEADERS* stack, BRUN_PACKET_HEADER* r, uint32_t index) {
    uint8_t* h = r->header;
    const uint32_t* v = stack->Adapter.SiaTag;
    const bool modeA = (v[0] & 0x10000) != 0;
    const bool modeB = (v[0] & 0x20000) != 0;
    uint32_t skip = (v[0] & 0x7C0000) >> (v[2] & 31);
    if (skip > 29) {
        (void)KorDebugPrint(BRUN_DEBUG_PACKET_ERROR,
                            "Error: SIA Skip Length exceed the maximum allowed. Set it to zero to prevent a crash\n");
        (void)KorDebugPrint(BRUN_DEBUG_PACKET_ERROR, "SiaSkipLength = %d\n", (int)skip);
        skip = 0;
    }
    uint32_t optionCount = _BrunPacketRandom() % 3;
    uint32_t optionValue = optionCount != 0 ? 100 : 0;
    uint32_t length = 2 * (skip + 2 * optionCount + 7);
    memcpy(h, node->MacAddress, 6);
    memcpy(h + 6, BROADCAST, 6);
    uint16_t next = _BrunGetTagNextTypeForInnerHeader(node, index);
    if (!modeA) {
        BrunSet16(h + 12, 0x8847);
        next = 0x8847;
    } else {
        length += 4;
        BrunSet16(h + 12, next);
        BrunSet16(h + 14, 0x8848);
        length += next == 0x0800 ? 20 : 40;
    }
    BrunSet32(h + 28, optionValue);
    _BrunWriteSiaSettings(node, r);
    if (!modeB) {
        length += 2;
        BrunSet16(h + 18, _BrunGetTagNextTypeForInnerHeader(node, index));
    }
    BrunSet32(h + 20, optionCount);
    BrunSet32(h + 24, skip);
    r->length = length;
}

}  // namespace

uint32_t _BrunCtsL2TagLength(const BRUN_PACKET_HEADERS* stack, bool log) {
    const uint32_t* v = stack->Adapter.CtsL2Tag;
    uint32_t tagLength = (v[0] & 0x7C0000) >> (v[2] & 31);
    if (tagLength > 31) {
        if (log) {
            (void)KorDebugPrint(
                BRUN_DEBUG_PACKET_ERROR,
                "Error: CTSL2 CMD Tag Length exceed the maximum allowed. Set it to zero to prevent a crash\n");
            (void)KorDebugPrint(BRUN_DEBUG_PACKET_ERROR, "CmdTagLength = %d\n", (int)tagLength);
        }
        tagLength = 0;
    }
    return tagLength;
}

uint32_t _BrunCtsL3TagLength(const BRUN_PACKET_HEADERS* stack, bool log) {
    const uint32_t* v = stack->Adapter.CtsL3Tag;
    uint32_t tagLength = (v[1] & 0x780000) >> (v[2] & 31);
    if (tagLength > 15) {
        if (log) {
            (void)KorDebugPrint(
                BRUN_DEBUG_PACKET_ERROR,
                "Error: CTSL3 CMD Tag Length exceed the maximum allowed. Set it to zero to prevent a crash\n");
            (void)KorDebugPrint(BRUN_DEBUG_PACKET_ERROR, "CmdTagLength = %u,\n", tagLength);
        }
        tagLength = 0;
    }
    return tagLength;
}

uint8_t _BrunCtsL3TagByte(const BRUN_PACKET_HEADERS* stack) { return (uint8_t)(stack->Adapter.CtsL3Tag[1] & 0xFF); }

void _BrunWriteSiaSettings(BRUN_ADAPTER_NODE* node, const BRUN_PACKET_HEADER* record) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || record == nullptr) {
        return;
    }
    uint32_t* v = stack->Adapter.SiaTag;
    v[0] = (v[0] & 0xFFFF0000u) | BrunGet16(record->header + 14);
    uint32_t next = BrunGet16(record->header + 12);
    v[1] = (v[1] & 0xF0000000u) | (next & 0xFFFF) | ((BrunGet32(record->header + 28) & 0xFFF) << 16);
}

BRUN_PACKET_HEADER* BrunAddPtpHeader(BRUN_ADAPTER_NODE* node, uint8_t messageType, uint16_t sequenceId) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    uint32_t index = _BrunGetPacketHeaderCount(stack);
    if (stack == nullptr || index >= BRUN_PACKET_HEADER_SLOTS) {
        return nullptr;
    }
    BRUN_PACKET_HEADER* r = &stack->records[index];
    (void)_BrunFillDefaultHeader(node, stack, BRUN_HEADER_PTP, index);
    r->header[0] = messageType;
    // The byte-order conversion leaves the sequence id, so it is stored in wire order here.
    BrunSetBe16(r->header + 30, sequenceId);
    r->kind = BRUN_HEADER_PTP;
    return r;
}

bool _BrunFillDefaultHeader(BRUN_ADAPTER_NODE* node, BRUN_PACKET_HEADERS* stack, uint32_t kind, uint32_t index) {
    BRUN_PACKET_HEADER* r = &stack->records[index];
    if (stack->written_records <= index) {
        stack->written_records = index + 1;
    }
    uint8_t* h = r->header;
    const uint32_t inner = _BrunInnerKind(stack, index);
    switch (kind) {
    case BRUN_HEADER_ETHERNET:
        _Addresses(node, h);
        BrunSet16(h + 12, _BrunGetEtherTypeForInnerHeader(node, index));
        r->options[BRUN_OPT_L2_APPEND_CRC] = 0;
        r->options[BRUN_OPT_L2_PAD] = 1;
        r->length = 14;
        return true;
    case BRUN_HEADER_SNAP:
        _Addresses(node, h);
        BrunSet16(h + 12, 0);
        _Llc(h + 14);
        r->length = 22;
        return true;
    case BRUN_HEADER_8023:
        _Addresses(node, h);
        BrunSet16(h + 12, 0);
        r->length = 14;
        return true;
    case BRUN_HEADER_VLAN:
    case BRUN_HEADER_VLAN_SNAP:
        _Addresses(node, h);
        BrunSet16(h + 12, 0x8100);
        BrunSet16(h + 14, 0x0001);
        if (kind == BRUN_HEADER_VLAN) {
            BrunSet16(h + 16, _BrunGetEtherTypeForInnerHeader(node, index));
            r->length = 18;
        } else {
            BrunSet16(h + 16, 8);
            _Llc(h + 18);
            r->length = 26;
        }
        r->options[BRUN_OPT_L2_OPTION2] = 1;
        r->options[BRUN_OPT_L2_OPTION3] = 1;
        return true;
    case BRUN_HEADER_PTP: {
        static const uint8_t clock[8] = {0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
        h[0] = 0x01;
        h[1] = 0x02;
        memcpy(h + 20, clock, 8);
        BrunSet16(h + 28, 0x0140);
        h[30] = 0xCD;
        h[31] = 0xAB;
        r->length = 34;
        return true;
    }
    case BRUN_HEADER_IPV4:
        BrunSet16(h, 0x4500);
        BrunSet16(h + 2, 20);
        h[8] = (uint8_t)_BrunGetIpProtocolForInnerHeader(node, index);
        h[9] = 255;  // TTL: the 16-bit word at 8 is TTL | protocol
        BrunSet32(h + 12, 0xC0A80001);
        BrunSet32(h + 16, 0xFFFFFFFF);
        _BrunSetOption32(r, BRUN_OPT_CHECKSUM, 1);
        r->length = 20;
        return true;
    case BRUN_HEADER_IPV6:
        BrunSet32(h, 0x60000000);
        BrunSet16(h + 4, 6);
        h[6] = _BrunGetIpv6NextHeaderForInnerHeader(node, index);
        h[7] = 64;
        BrunSet16(h + 8, 0x2001);
        memset(h + 24, 0xFF, 16);
        r->length = 40;
        return true;
    case BRUN_HEADER_AH:
        h[0] = (uint8_t)_BrunGetIpProtocolForInnerHeader(node, index);
        h[1] = 7;
        BrunSet32(h + 4, 1);
        BrunSet32(h + 8, stack->packet_counter);
        BrunSet32(h + 12, _BrunPacketRandom());
        BrunSet32(h + 16, _BrunPacketRandom());
        r->length = 40;
        return true;
    case BRUN_HEADER_ESP:
        BrunSet32(h, 1);
        BrunSet32(h + 4, stack->packet_counter);
        BrunSet32(h + 8, _BrunPacketRandom());
        BrunSet32(h + 12, _BrunPacketRandom());
        r->length = 16;
        return true;
    case BRUN_HEADER_TCP:
        _Ports(h, inner, 1021, 1022);
        BrunSet32(h + 4, stack->sequence);
        BrunSet16(h + 12, 0x5000);
        BrunSet16(h + 14, 0xFFFF);
        _BrunSetOption32(r, BRUN_OPT_TCP_SEGMENT_SIZE,
                         (stack->Adapter.OffloadMode & 0x20000) ? 600 : stack->Adapter.SegmentSize);
        _BrunSetOption32(r, BRUN_OPT_TCP_CHECKSUM_MODE, 0);
        r->options[BRUN_OPT_TCP_ADVANCE_SEQUENCE] = 0;
        r->length = 20;
        return true;
    case BRUN_HEADER_UDP:
        BrunSet16(h + 4, 8);
        _Ports(h, inner, 1021, 1022);
        if (inner == BRUN_HEADER_VXLAN) {
            BrunSet16(h, 1021);
            BrunSet16(h + 2, 1023);
        }
        _BrunSetOption32(r, BRUN_OPT_CHECKSUM, 1);
        r->length = 8;
        return true;
    case BRUN_HEADER_SCTP:
        BrunSet32(h + 4, _BrunPacketRandom());
        _Ports(h, inner, 1022, 1021);
        r->options[BRUN_OPT_SCTP_OPTION0] = 0;
        r->options[BRUN_OPT_SCTP_OPTION1] = 1;
        memset(r->options + BRUN_OPT_SCTP_CHUNKS, 0, BRUN_SCTP_CHUNK_AREA);
        r->chunk_count = 0;
        r->chunk_length = 0;
        r->length = 12;
        return true;
    case BRUN_HEADER_NFS_CALL: {
        static const uint32_t words[5] = {0, 2, 100963, 4, 38};
        for (uint32_t i = 0; i < 5; i++) {
            BrunSet32(h + 4 * i, words[i]);
        }
        BrunSet32(h + 20, 0);
        BrunSet32(h + 424, 0);
        memset(h + BRUN_NFS_CALL_TRAILER, 0, 24);
        int first = _BrunFindKind(stack, kind);
        r->length = _BrunGetNfsHeaderLength(node, kind, r, first >= 0 ? (uint32_t)first : index) + 24;
        return true;
    }
    case BRUN_HEADER_NFS_REPLY: {
        BrunSet32(h, 0);
        BrunSet32(h + 4, 1);
        memset(h + 8, 0, 12);
        memset(h + 416, 0, 16);
        int first = _BrunFindKind(stack, kind);
        r->length = _BrunGetNfsHeaderLength(node, kind, r, first >= 0 ? (uint32_t)first : index) + 12;
        return true;
    }
    case BRUN_HEADER_SIA: _Sia(node, stack, r, index); return true;
    case BRUN_HEADER_CTS_L2: _CtsL2(node, stack, r, index); return true;
    case BRUN_HEADER_CTS_L3: _CtsL3(node, stack, r, index); return true;
    case BRUN_HEADER_NVGRE:
        BrunSet16(h, 0x2000);
        BrunSet16(h + 2, 0x6558);
        h[4] = 0;
        h[5] = 0;
        h[6] = 1;
        h[7] = 0;
        r->length = 8;
        return true;
    case BRUN_HEADER_VXLAN:
        h[0] = 0x08;
        h[4] = 0;
        h[5] = 0;
        h[6] = 1;
        r->length = 8;
        return true;
    case BRUN_HEADER_FCOE_DEVICE:
    case BRUN_HEADER_FCOE:
    case BRUN_HEADER_FCOE_DEVICE_ALT_SOF:
    case BRUN_HEADER_FCOE_ALT_SOF: _Fcoe(node, stack, r, kind); return true;
    default: return false;
    }
}
