// Frames shaped for one adapter offload or steering feature: checksum and segmentation offload
// frames with their tunnel and tag variants, RSS frames from a tuple table, and the segments
// the hardware is expected to cut a large TCP frame into.
#include <cstring>

#include "brun_packet_internal.h"
#include "kor_debug.h"

namespace {

constexpr uint32_t OFFLOAD_MODE_SCTP_PORTS = 0x200000;
constexpr uint32_t OFFLOAD_MODE_RSS_TUPLES = 0x1000000;
constexpr uint32_t OFFLOAD_MODE_FLOW_DIRECTOR = 0x2000000;
constexpr uint32_t OFFLOAD_MODE_TUPLE_FILTER = 0x4000000;
constexpr uint32_t OFFLOAD_MODE_TCP_ACK = 0x22004;
constexpr uint32_t OFFLOAD_MODE_TCP_PSEUDO = 0x22000;
constexpr uint32_t OFFLOAD_MODE_IPV4_FORM = 0x22001;
constexpr uint16_t TCP_FLAG_FIN = 0x01;
constexpr uint16_t TCP_FLAG_PSH = 0x08;
constexpr uint16_t TCP_FLAG_ACK = 0x10;

struct Offload {
    BRUN_ADAPTER_NODE* node;
    BRUN_PACKET_PARAMETERS* params;
    uint32_t mode;
    bool copy;
    bool failed;
};

BRUN_PACKET_HEADER* _Push(Offload* o, uint32_t kind, bool withParameters) {
    BRUN_PACKET_HEADER* r = _BrunPushHeader(o->node, kind, &o->failed);
    if (r == nullptr) {
        return nullptr;
    }
    if (withParameters && o->copy) {
        if (kind == BRUN_HEADER_IPV4) {
            _BrunApplyIpv4Parameters(o->params, r);
        } else if (kind == BRUN_HEADER_TCP || kind == BRUN_HEADER_UDP) {
            _BrunApplyL4Parameters(o->params, r);
        } else if (kind == BRUN_HEADER_NVGRE) {
            BrunSet16(r->header, o->params->NvgreHeaderWord);
        } else if (kind == BRUN_HEADER_CTS_L3) {
            BrunSet32(r->header, o->params->CtsL3Word);
        }
    }
    return r;
}

// The IPv4 record in the form the checksum offloads expect.
void _OffloadForm(BRUN_PACKET_HEADER* ip, uint32_t checksum) {
    _BrunSetOption32(ip, BRUN_OPT_CHECKSUM, checksum);
    BrunSet16(ip->header + 6, 0x4000);
    BrunSet32(ip->header + 12, 0xC044'0001);  // 192.68.0.1
    BrunSet32(ip->header + 16, 0xC044'0002);  // 192.68.0.2
}

void _OwnDestination(Offload* o, BRUN_PACKET_HEADER* l2) {
    if (l2 != nullptr) {
        memcpy(l2->header, o->node->MacAddress, 6);
    }
}

// The outer part of a tunnel offload frame: inner VLAN, tunnel, outer IPv4, outer VLAN.
void _TunnelOuter(Offload* o, bool vxlan, uint32_t innerIpChecksumMask) {
    _OwnDestination(o, _Push(o, BRUN_HEADER_VLAN, false));
    if (vxlan) {
        _Push(o, BRUN_HEADER_VXLAN, false);
        BRUN_PACKET_HEADER* udp = _Push(o, BRUN_HEADER_UDP, true);
        if (udp != nullptr && (o->mode & BRUN_OFFLOAD_UDP_CHECKSUM)) {
            _BrunSetOption32(udp, BRUN_OPT_CHECKSUM, 1);
        }
    } else {
        _Push(o, BRUN_HEADER_NVGRE, true);
    }
    BRUN_PACKET_HEADER* outer = _Push(o, BRUN_HEADER_IPV4, true);
    if (outer != nullptr && (o->mode & innerIpChecksumMask)) {
        _OffloadForm(outer, 1);
    }
    _OwnDestination(o, _Push(o, BRUN_HEADER_VLAN, false));
}

// The outermost part of an offload frame: SNAP (+p), Ethernet II to the adapter itself, a tag
// header, or a tunnel (kind NVGRE or VXLAN) whose outer IPv4 record takes the offload form
// with a checksum when the mode has a bit of `outerIpMask`.
void _OffloadL2(Offload* o, uint32_t kind, uint32_t outerIpMask) {
    switch (kind) {
    case BRUN_HEADER_SNAP: _Push(o, BRUN_HEADER_SNAP, true); break;
    case BRUN_HEADER_ETHERNET: _OwnDestination(o, _Push(o, BRUN_HEADER_ETHERNET, false)); break;
    case BRUN_HEADER_CTS_L2:
    case BRUN_HEADER_SIA: _Push(o, kind, false); break;
    default: _TunnelOuter(o, kind == BRUN_HEADER_VXLAN, outerIpMask); break;
    }
}

}  // namespace

uint32_t _BrunBuildOffloadTestPacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params,
                                     const uint8_t* destination, uint32_t sourceLength, const uint8_t* source,
                                     uint8_t* frame) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || params == nullptr || frame == nullptr) {
        return 0;
    }
    (void)BrunClearPacketHeaders(node);
    Offload o{node, params, stack->Adapter.OffloadMode, params->UseDefaultHeaderFields == 0, false};
    const uint32_t type = BrunPacketType(params);
    switch (type) {
    case 6:
    case 7:
    case 13:
    case 16:
    case 19:
    case 20:
    case 21: {
        BRUN_PACKET_HEADER* tcp = _Push(&o, BRUN_HEADER_TCP, true);
        if (tcp != nullptr && (o.mode & OFFLOAD_MODE_TCP_ACK)) {
            BrunSet16(tcp->header + 12, (uint16_t)(BrunGet16(tcp->header + 12) | TCP_FLAG_ACK));
            BrunSet16(tcp->header, 1025);
            BrunSet16(tcp->header + 2, 23);
            BrunSet32(tcp->header + 4, 1);
            BrunSet32(tcp->header + 8, 1);
            BrunSet16(tcp->header + 14, 0x8000);
            _BrunSetOption32(tcp, BRUN_OPT_TCP_CHECKSUM_MODE, (o.mode & OFFLOAD_MODE_TCP_PSEUDO) ? 2 : 1);
            tcp->options[BRUN_OPT_TCP_ADVANCE_SEQUENCE] = 1;
        }
        if (type == 20) {
            _Push(&o, BRUN_HEADER_CTS_L3, true);
        }
        BRUN_PACKET_HEADER* ip = _Push(&o, BRUN_HEADER_IPV4, true);
        if (ip != nullptr && (o.mode & OFFLOAD_MODE_IPV4_FORM)) {
            _OffloadForm(ip, 0);
        }
        _OffloadL2(&o,
                   type == 7                   ? BRUN_HEADER_SNAP
                   : (type == 6 || type == 20) ? BRUN_HEADER_ETHERNET
                   : type == 19                ? BRUN_HEADER_CTS_L2
                   : type == 21                ? BRUN_HEADER_SIA
                   : type == 16                ? BRUN_HEADER_VXLAN
                                               : BRUN_HEADER_NVGRE,
                   OFFLOAD_MODE_IPV4_FORM);
        break;
    }
    case 8:
    case 9:
    case 14:
    case 17:
    case 48:
    case 50:
    case 51: {
        BRUN_PACKET_HEADER* udp = _Push(&o, BRUN_HEADER_UDP, true);
        if (udp != nullptr && (o.mode & BRUN_OFFLOAD_UDP_CHECKSUM)) {
            _BrunSetOption32(udp, BRUN_OPT_CHECKSUM, 0);
        }
        if (type == 50) {
            _Push(&o, BRUN_HEADER_CTS_L3, true);
        }
        BRUN_PACKET_HEADER* ip = _Push(&o, BRUN_HEADER_IPV4, true);
        if (ip != nullptr && (o.mode & BRUN_OFFLOAD_IPV4_CHECKSUM)) {
            _BrunSetOption32(ip, BRUN_OPT_CHECKSUM, 0);
        }
        _OffloadL2(&o,
                   type == 9                   ? BRUN_HEADER_SNAP
                   : (type == 8 || type == 50) ? BRUN_HEADER_ETHERNET
                   : type == 48                ? BRUN_HEADER_CTS_L2
                   : type == 51                ? BRUN_HEADER_SIA
                   : type == 17                ? BRUN_HEADER_VXLAN
                                               : BRUN_HEADER_NVGRE,
                   BRUN_OFFLOAD_IPV4_CHECKSUM);
        break;
    }
    case 15:
    case 18: {
        BRUN_PACKET_HEADER* sctp = _Push(&o, BRUN_HEADER_SCTP, false);
        if (sctp != nullptr && o.copy) {
            BrunSet32(sctp->header + 4, params->SctpVerificationTag);
        }
        if (sctp != nullptr && (o.mode & OFFLOAD_MODE_SCTP_PORTS)) {
            BrunSet16(sctp->header, 1025);
            BrunSet16(sctp->header + 2, 23);
        }
        BRUN_PACKET_HEADER* ip = _Push(&o, BRUN_HEADER_IPV4, true);
        if (ip != nullptr && (o.mode & BRUN_OFFLOAD_IPV4_CHECKSUM)) {
            _OffloadForm(ip, 0);
        }
        _OffloadL2(&o, type == 18 ? BRUN_HEADER_VXLAN : BRUN_HEADER_NVGRE, OFFLOAD_MODE_IPV4_FORM);
        break;
    }
    default: return _BrunBuildTestPacket(node, params, destination, sourceLength, source, frame);
    }
    if (o.failed) {
        return 0;
    }
    (void)destination;  // offload frames are addressed to the adapter itself
    // A tag header's second address is its first.
    const uint32_t count = _BrunGetPacketHeaderCount(stack);
    BRUN_PACKET_HEADER* outer = &stack->records[count - 1];
    if (outer->kind == BRUN_HEADER_SIA || outer->kind == BRUN_HEADER_CTS_L2) {
        memcpy(outer->header + 6, outer->header, 6);
    }
    return _BrunBuildPacketFromHeaders(node, params, source, sourceLength, frame);
}

uint32_t _BrunBuildIpSecPacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, const uint8_t* destination,
                               uint32_t sourceLength, const uint8_t* source, uint32_t l4Kind, uint8_t* frame) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || params == nullptr || frame == nullptr) {
        return 0;
    }
    BRUN_PACKET_IPSEC_SA* sa = &stack->Adapter.IpSecSa;
    const uint32_t sequence = sa->Sequence++;
    const bool esp = sa->EspFlag == 1 || sa->EspFlag == 2;
    const bool offloaded = (stack->Adapter.OffloadMode & BRUN_OFFLOAD_SEGMENTATION) != 0;
    (void)BrunClearPacketHeaders(node);
    Offload o{node, params, stack->Adapter.OffloadMode, false, false};
    BRUN_PACKET_HEADER* tcp = _Push(&o, BRUN_HEADER_TCP, false);
    if (tcp != nullptr) {
        BrunSet16(tcp->header, 1025);
        BrunSet16(tcp->header + 2, 23);
        BrunSet32(tcp->header + 4, sa->TcpSequence);
        BrunSet32(tcp->header + 8, 45);
        BrunSet16(tcp->header + 12, (uint16_t)(BrunGet16(tcp->header + 12) | TCP_FLAG_ACK));
        _BrunSetOption32(tcp, BRUN_OPT_TCP_CHECKSUM_MODE, offloaded ? 2 : 0);
        tcp->options[BRUN_OPT_TCP_ADVANCE_SEQUENCE] = 1;
    }
    BRUN_PACKET_HEADER* security = _Push(&o, esp ? BRUN_HEADER_ESP : BRUN_HEADER_AH, false);
    if (security != nullptr) {
        const uint32_t at = esp ? 0 : 4;
        BrunSet32(security->header + at, sa->Spi);
        BrunSet32(security->header + at + 4, sequence);
    }
    BRUN_PACKET_HEADER* ip = _Push(&o, BRUN_HEADER_IPV4, false);
    if (ip != nullptr) {
        BrunSet32(ip->header + 12, 0xC044'0001);  // 192.68.0.1
        BrunSet32(ip->header + 16, sa->DestinationAddress);
        _BrunSetOption32(ip, BRUN_OPT_CHECKSUM, offloaded ? 0 : 1);
    }
    BRUN_PACKET_HEADER* l2 = _Push(&o, BRUN_HEADER_ETHERNET, false);
    if (o.failed) {
        return 0;
    }
    if (destination != nullptr) {
        memcpy(l2->header, destination, 6);
    }
    uint32_t length = _BrunBuildPacketFromHeaders(node, params, source, sourceLength, frame);
    if (length == 0) {
        return 0;
    }
    sa->TcpSequence = stack->sequence;
    if (esp && !offloaded) {
        // The ESP trailer: padding 1, 2, 3 ... to four bytes with the two trailer bytes, the
        // pad length, the next header and a 16-byte integrity value.
        const uint32_t espAt = _BrunRecordOffset(stack, 1, 4);
        const uint32_t protected_ = length - espAt - 16;
        const uint32_t padding = (4 - ((protected_ + 2) % 4)) % 4;
        for (uint32_t i = 0; i < padding; i++) {
            frame[length + i] = (uint8_t)(i + 1);
        }
        frame[length + padding] = (uint8_t)padding;
        frame[length + padding + 1] = l4Kind == BRUN_HEADER_TCP ? 6 : l4Kind == BRUN_HEADER_UDP ? 17 : 253;
        memset(frame + length + padding + 2, 0, 16);
        const uint32_t trailer = padding + 18;
        uint8_t* ipv4 = frame + 14;
        BrunSetBe16(ipv4 + 2, (uint16_t)(BrunGetBe16(ipv4 + 2) + trailer));
        BrunSetBe16(ipv4 + 10, 0);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < 20; i += 2) {
            sum += BrunGetBe16(ipv4 + i);
        }
        while (sum >> 16) {
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        BrunSetBe16(ipv4 + 10, (uint16_t)~sum);
        length += trailer;
    }
    return length;
}

uint32_t _BrunBuildRssTestPacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, const uint8_t* tupleTable,
                                 uint32_t index, const uint8_t* destination, uint8_t* frame) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || params == nullptr || frame == nullptr) {
        return 0;
    }
    (void)BrunClearPacketHeaders(node);
    const uint32_t mode = stack->Adapter.OffloadMode;
    uint8_t source[16] = {};
    uint8_t target[16] = {};
    uint16_t sourcePort = 0;
    uint16_t destinationPort = 0;
    uint8_t type = 0;
    if (tupleTable != nullptr && (mode & OFFLOAD_MODE_RSS_TUPLES)) {
        const uint8_t* entry = tupleTable + BRUN_RSS_TUPLE_ENTRY_SIZE * (size_t)index;
        memcpy(source, entry, 16);
        memcpy(target, entry + 16, 16);
        sourcePort = BrunGet16(entry + 32);
        destinationPort = BrunGet16(entry + 34);
        type = entry[40];
    }
    const bool ipv6 = type >= 3 && type <= 5;
    const bool noTcp = type == 2 || type == 4 || type == 5;
    Offload o{node, params, mode, false, false};
    if (!noTcp) {
        BRUN_PACKET_HEADER* tcp = _Push(&o, BRUN_HEADER_TCP, false);
        if (tcp != nullptr) {
            BrunSet16(tcp->header + 12, (uint16_t)(BrunGet16(tcp->header + 12) | TCP_FLAG_ACK));
            BrunSet16(tcp->header, sourcePort);
            BrunSet16(tcp->header + 2, destinationPort);
            BrunSet32(tcp->header + 4, 1);
            BrunSet32(tcp->header + 8, 1);
            BrunSet16(tcp->header + 14, 0x8000);
            tcp->options[BRUN_OPT_TCP_ADVANCE_SEQUENCE] = 1;
        }
    }
    if (mode & BRUN_OFFLOAD_TAG_CTS_L3) {
        _Push(&o, BRUN_HEADER_CTS_L3, false);
    }
    BRUN_PACKET_HEADER* ip = _Push(&o, ipv6 ? BRUN_HEADER_IPV6 : BRUN_HEADER_IPV4, false);
    if (ip != nullptr && ipv6) {
        for (uint32_t i = 0; i < 8; i++) {
            BrunSet16(ip->header + 8 + 2 * i, BrunGetBe16(source + 2 * i));
            BrunSet16(ip->header + 24 + 2 * i, BrunGetBe16(target + 2 * i));
        }
    } else if (ip != nullptr) {
        BrunSet32(ip->header + 12, BrunGetBe32(source + 12));
        BrunSet32(ip->header + 16, BrunGetBe32(target + 12));
        BrunSet16(ip->header + 6, 0x4000);
        _BrunSetOption32(ip, BRUN_OPT_CHECKSUM, 1);
    }
    const uint32_t l2 = (mode & BRUN_OFFLOAD_TAG_CTS_L2) ? BRUN_HEADER_CTS_L2
                        : (mode & BRUN_OFFLOAD_TAG_SIA)  ? BRUN_HEADER_SIA
                                                         : BRUN_HEADER_ETHERNET;
    BRUN_PACKET_HEADER* outer = _Push(&o, l2, false);
    if (o.failed) {
        return 0;
    }
    uint8_t* address = l2 == BRUN_HEADER_ETHERNET ? outer->header : outer->header + 6;
    memcpy(address, destination != nullptr ? destination : node->MacAddress, 6);
    const uint64_t format = params->PacketFormat;
    BrunSetPacketFormat(params, 55, 1);
    uint32_t length = _BrunBuildPacketFromHeaders(node, params, nullptr, 0, frame);
    params->PacketFormat = format;
    return length;
}

namespace {

bool _Allowed(const BRUN_PACKET_FILTER_TABLE* table, uint32_t kind) {
    return kind > 2 || (table->AllowedL4Kinds & (1u << kind)) != 0;
}

// Pushes the records of a frame for the table's entry at `index`.
KOR_STATUS _BuildFilterPacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, uint32_t index,
                              BRUN_PACKET_FILTER_TABLE* table, uint32_t bit, uint32_t kindMask) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || params == nullptr || (stack->Adapter.OffloadMode & bit) == 0 || table->Entries == nullptr) {
        return 0;
    }
    const uint32_t n = table->Count != 0 ? table->Count : 1;
    index %= n;
    table->Index = index;
    BRUN_PACKET_FILTER_ENTRY entry{};
    if (table->FillMode == 2) {
        entry.SourceAddress = _BrunPacketRandom();
        entry.DestinationAddress = _BrunPacketRandom();
        entry.SourcePort = (uint16_t)_BrunPacketRandom();
        entry.DestinationPort = (uint16_t)_BrunPacketRandom();
        entry.L4Kind = (uint8_t)(index % 3);
    } else if (table->FillMode == 1) {
        if (table->FixedEntries == nullptr) {
            return 0;
        }
        entry = table->FixedEntries[index % BRUN_PACKET_FIXED_FILTER_ENTRIES];
    } else {
        // The table entry, or the next one whose kind the adapter allows.
        uint32_t tried = 0;
        while (!_Allowed(table, table->Entries[(index + tried) % n].L4Kind & kindMask)) {
            if (_BrunGetPacketHeaderCount(stack) != 0 || ++tried == n) {
                return 0;
            }
        }
        entry = table->Entries[(index + tried) % n];
    }
    uint32_t kind = entry.L4Kind & kindMask;
    if (table->FillMode != 0 && !_Allowed(table, kind)) {
        if (_Allowed(table, (kind + 1) % 3)) {
            kind = (kind + 1) % 3;
        } else if (_Allowed(table, (kind + 2) % 3)) {
            kind = (kind + 2) % 3;
        } else {
            return 0;
        }
    }
    BrunSetPacketFormat(params, 55, BrunPacketPattern(params));
    (void)BrunClearPacketHeaders(node);
    Offload o{node, params, stack->Adapter.OffloadMode, false, false};
    if (kind <= 2) {
        static const uint32_t kinds[3] = {BRUN_HEADER_TCP, BRUN_HEADER_UDP, BRUN_HEADER_SCTP};
        BRUN_PACKET_HEADER* l4 = _Push(&o, kinds[kind], false);
        if (l4 != nullptr) {
            BrunSet16(l4->header, entry.SourcePort);
            BrunSet16(l4->header + 2, entry.DestinationPort);
            if (kind == 2 && BrunAddSctpChunk(node, params, 7, 0, nullptr, 0) != 0) {
                o.failed = true;
            }
        }
    }
    BRUN_PACKET_HEADER* ip = _Push(&o, BRUN_HEADER_IPV4, false);
    if (ip != nullptr) {
        BrunSet32(ip->header + 12, entry.SourceAddress);
        BrunSet32(ip->header + 16, entry.DestinationAddress);
    }
    _OwnDestination(&o, _Push(&o, BRUN_HEADER_ETHERNET, false));
    return 0;
}

}  // namespace

KOR_STATUS _BrunBuildFlowDirectorPacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, uint32_t index) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    return stack == nullptr
               ? 0
               : _BuildFilterPacket(node, params, index, &stack->Adapter.FlowDirector, OFFLOAD_MODE_FLOW_DIRECTOR, 0x3);
}

KOR_STATUS _BrunBuildTupleFilterPacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, uint32_t index) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    return stack == nullptr
               ? 0
               : _BuildFilterPacket(node, params, index, &stack->Adapter.TupleFilter, OFFLOAD_MODE_TUPLE_FILTER, 0xFF);
}

KOR_STATUS _BrunBuildPacketSegments(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t frameLength,
                                    uint8_t* segments, uint32_t segmentsSize, uint32_t* segmentLengths,
                                    uint32_t maxSegments, uint32_t* segmentCount) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || frame == nullptr || segments == nullptr || segmentLengths == nullptr ||
        segmentCount == nullptr) {
        return 1;
    }
    *segmentCount = 0;
    const uint32_t count = _BrunGetPacketHeaderCount(stack);
    const BRUN_PACKET_HEADER* r = stack->records;
    uint32_t ipIndex = 1;
    if (count < 2 || r[0].kind != BRUN_HEADER_TCP) {
        return 1;
    }
    if (r[1].kind != BRUN_HEADER_IPV4) {
        const bool ipsec = (stack->Adapter.OffloadMode & BRUN_OFFLOAD_IPSEC) != 0 && count >= 3 &&
                           (r[1].kind == BRUN_HEADER_AH || r[1].kind == BRUN_HEADER_ESP) &&
                           r[2].kind == BRUN_HEADER_IPV4;
        if (!ipsec) {
            return 1;
        }
        ipIndex = 2;
    }
    const uint32_t headers = _BrunRecordOffset(stack, 0, count) + r[0].length;
    const uint32_t ipAt = _BrunRecordOffset(stack, ipIndex, count);
    const uint32_t tcpAt = _BrunRecordOffset(stack, 0, count);
    const uint32_t slice = BrunGet32(r[0].options + BRUN_OPT_TCP_SEGMENT_SIZE);
    if (slice == 0 || headers > frameLength || ipAt + 20 > frameLength) {
        return 1;
    }
    // The datagram ends where its IPv4 total length says (a short frame may be padded).
    uint32_t end = ipAt + BrunGetBe16(frame + ipAt + 2);
    end = end < frameLength ? end : frameLength;
    const uint32_t payload = end > headers ? end - headers : 0;
    const uint32_t n = (payload + slice - 1) / slice;
    if (n > maxSegments || (uint64_t)n * (headers + slice) > segmentsSize) {
        return 1;
    }
    const uint16_t builtFlags = BrunGetBe16(frame + tcpAt + 12);
    for (uint32_t k = 0; k < n; k++) {
        uint8_t* s = segments + (size_t)k * (headers + slice);
        const uint32_t part = k + 1 < n ? slice : payload - k * slice;
        memcpy(s, frame, headers);
        memcpy(s + headers, frame + headers + k * slice, part);
        segmentLengths[k] = headers + part;
        (void)_BrunSwapHeadersToHostOrder(node, count, s);
        // FIN and PSH go with the last segment only; each segment carries its own sequence.
        uint16_t flags = (uint16_t)(k + 1 < n ? builtFlags & ~(TCP_FLAG_FIN | TCP_FLAG_PSH) : builtFlags);
        BrunSet16(s + tcpAt + 12, flags);
        BrunSet32(s + tcpAt + 4, BrunGet32(s + tcpAt + 4) + k * slice);
        uint32_t l3 = 0;
        for (uint32_t i = 0; i <= ipIndex; i++) {
            l3 += r[i].length;
        }
        BrunSet16(s + ipAt + 2, (uint16_t)(l3 + part));
        BrunSet16(s + ipAt + 4, (uint16_t)(BrunGet16(s + ipAt + 4) + k));
        if (ipIndex == 2) {
            // AH: sequence at 8 and the word behind it; ESP: sequence at 4 and the word behind it.
            const uint32_t at = _BrunRecordOffset(stack, 1, count) + (r[1].kind == BRUN_HEADER_AH ? 8 : 4);
            BrunSet32(s + at, BrunGet32(s + at) + k);
            uint64_t word;
            memcpy(&word, s + at + 4, 8);
            word += k;
            memcpy(s + at + 4, &word, 8);
        }
        const uint32_t outerKind = r[count - 1].kind;
        if (n >= 2 && (outerKind == BRUN_HEADER_SNAP || outerKind == BRUN_HEADER_8023)) {
            BrunSet16(s + 12, (uint16_t)(headers - 14 + part));
        }
        BrunSet16(s + tcpAt + 16, 0);
        BrunSet16(s + tcpAt + 16, _BrunTcpChecksumAt(s, ipAt, tcpAt, 0, headers + part));
        BrunSet16(s + ipAt + 10, 0);
        BrunSet16(s + ipAt + 10, _BrunIpv4ChecksumAt(s, ipAt));
        (void)_BrunSwapHeadersToNetworkOrder(node, count, s);
    }
    *segmentCount = n;
    (void)KorDebugPrint(BRUN_DEBUG_PACKET, "TCP frame of %u bytes cut into %u segments of %u\n", frameLength, n, slice);
    return 0;
}
