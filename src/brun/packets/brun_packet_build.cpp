// Building one test frame from the transmit/receive parameters: the records of the packet
// type, sizing, the length fields, the copy, the payload, the checksums, the conversion to
// network order and the frame's layout for the adapter's offloads. Also the inline frames
// (payload only, 802.3, adapter diagnostic) and FCoE frames.
#include <cstring>

#include "brun_packet_internal.h"
#include "kor_debug.h"

namespace {

const uint8_t BROADCAST[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const char DIAGNOSTIC_SIGNATURE[] = "ADAPTER DIAGNOSTIC";
constexpr uint16_t DIAGNOSTIC_ETHERTYPE = 0x8887;
constexpr uint32_t DIAGNOSTIC_HEADER_LENGTH = 48;
constexpr uint32_t FTAG_LENGTH = 8;
constexpr uint32_t MINIMUM_FRAME = 64;

struct Builder {
    BRUN_ADAPTER_NODE* node;
    BRUN_PACKET_PARAMETERS* params;
    bool copy;  // the parameters' header values go into the records
    bool failed;
};

BRUN_PACKET_HEADER* _Push(Builder* b, uint32_t kind) { return _BrunPushHeader(b->node, kind, &b->failed); }

void _Ipv6Addresses(const BRUN_PACKET_PARAMETERS* p, BRUN_PACKET_HEADER* r) {
    // The first 8 bytes of each address, as host-order words.
    for (uint32_t i = 0; i < 4; i++) {
        BrunSet16(r->header + 8 + 2 * i, BrunGetBe16(p->Ipv6SourceAddress + 2 * i));
        BrunSet16(r->header + 24 + 2 * i, BrunGetBe16(p->Ipv6DestinationAddress + 2 * i));
    }
    r->header[7] = p->Ipv6HeaderByte7;
}

void _Snap(const BRUN_PACKET_PARAMETERS* p, BRUN_PACKET_HEADER* r) {
    uint8_t* llc = r->header + (r->kind == BRUN_HEADER_SNAP ? 14 : 18);
    llc[0] = p->SnapDsap;
    llc[1] = p->SnapSsap;
    memcpy(llc + 3, p->SnapOrganizationCode, 3);
}

// Pushes a record of `kind` and copies the parameter values it takes (+p).
BRUN_PACKET_HEADER* _PushP(Builder* b, uint32_t kind) {
    BRUN_PACKET_HEADER* r = _Push(b, kind);
    if (r == nullptr || !b->copy) {
        return r;
    }
    switch (kind) {
    case BRUN_HEADER_IPV4: _BrunApplyIpv4Parameters(b->params, r); break;
    case BRUN_HEADER_IPV6: _Ipv6Addresses(b->params, r); break;
    case BRUN_HEADER_TCP:
    case BRUN_HEADER_UDP: _BrunApplyL4Parameters(b->params, r); break;
    case BRUN_HEADER_SNAP:
    case BRUN_HEADER_VLAN_SNAP: _Snap(b->params, r); break;
    case BRUN_HEADER_SCTP: BrunSet32(r->header + 4, b->params->SctpVerificationTag); break;
    case BRUN_HEADER_NVGRE: BrunSet16(r->header, b->params->NvgreHeaderWord); break;
    case BRUN_HEADER_CTS_L3: BrunSet32(r->header, b->params->CtsL3Word); break;
    case BRUN_HEADER_VLAN:
        // A tag without a VLAN id would be refused when the frame is copied: the default tag stays.
        if ((b->params->VlanTci & 0x0FFF) != 0) {
            BrunSet16(r->header + 14, b->params->VlanTci);
        }
        break;
    default: break;
    }
    return r;
}

void _SctpWithChunk(Builder* b) {
    if (_PushP(b, BRUN_HEADER_SCTP) != nullptr && BrunAddSctpChunk(b->node, b->params, 7, 0, nullptr, 0) != 0) {
        b->failed = true;
    }
}

// The records of a tunnel type: inner L4 (pushed by the caller), inner IPv4, inner VLAN, the
// tunnel, outer IPv4, outer VLAN.
void _Tunnel(Builder* b, bool vxlan) {
    _PushP(b, BRUN_HEADER_IPV4);
    _Push(b, BRUN_HEADER_VLAN);
    if (vxlan) {
        _Push(b, BRUN_HEADER_VXLAN);
        _PushP(b, BRUN_HEADER_UDP);
    } else {
        _PushP(b, BRUN_HEADER_NVGRE);
    }
    _PushP(b, BRUN_HEADER_IPV4);
    _PushP(b, BRUN_HEADER_VLAN);
}

uint32_t _StackLength(BRUN_ADAPTER_NODE* node) {
    uint32_t total = 0;
    (void)_BrunGetHeaderStackLength(node, &total);
    return total;
}

// The IP record outside record i (within the part), or -1.
int _OuterIp(const BRUN_PACKET_HEADERS* stack, uint32_t i, uint32_t end) {
    for (uint32_t k = i + 1; k < end; k++) {
        if (stack->records[k].kind == BRUN_HEADER_IPV4 || stack->records[k].kind == BRUN_HEADER_IPV6) {
            return (int)k;
        }
    }
    return -1;
}

void _SetFrameSize(const BRUN_PACKET_PARAMETERS* params, uint32_t h, uint32_t* size, BRUN_PACKET_PARAMETERS* out) {
    if (params->GenerateRandomPacketSize) {
        uint32_t r = _BrunGetRandomPacketSize(params);
        if (r < h) {
            out->MinRandomPacketSize = h;
            *size = h;
        } else {
            *size = r;
        }
    } else if (params->PacketSize < h) {
        out->PacketSize = h;
        *size = h;
    } else {
        *size = params->PacketSize;
    }
}

// Types 0, 1, 2, 55: frames built inline.
uint32_t _BuildInline(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, const uint8_t* destination,
                      uint32_t sourceLength, const uint8_t* source, uint8_t* frame) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (!params->EnableCustomProtocolInfo) {
        (void)BrunClearPacketHeaders(node);
    }
    const uint32_t type = BrunPacketType(params);
    const uint32_t h = type == 1 ? 14 : type == 2 ? DIAGNOSTIC_HEADER_LENGTH : 0;
    uint32_t size = 0;
    _SetFrameSize(params, h, &size, params);
    if (size > BRUN_MAX_FRAME - FTAG_LENGTH) {
        (void)KorDebugPrint(BRUN_DEBUG_PACKET, "Packet size %u exceeds the frame buffer\n", size);
        return 0;
    }
    memset(frame, 0, size);
    const uint8_t* dst = destination != nullptr ? destination : BROADCAST;
    if (type == 1 || type == 2) {
        memcpy(frame, dst, 6);
        memcpy(frame + 6, node->MacAddress, 6);
    }
    if (type == 1) {
        BrunSetBe16(frame + 12, (uint16_t)(size - 14));
    } else if (type == 2) {
        BrunSetBe16(frame + 12, DIAGNOSTIC_ETHERTYPE);
        memcpy(frame + 18, DIAGNOSTIC_SIGNATURE, sizeof(DIAGNOSTIC_SIGNATURE) - 1);
        BrunSetBe32(frame + 36, size - 14);
        BrunSetBe32(frame + 40, stack != nullptr ? stack->packet_counter : 0);
        if (stack != nullptr) {
            stack->packet_counter++;
        }
    }
    (void)_BrunFillPacketPayload(node, BrunPacketPattern(params), frame + h, size - h, source, sourceLength);
    if (type == 2 && params->CalculatePacketDataCrc) {
        (void)_BrunStorePacketDataCrc(frame, size);
    }
    return size;
}

}  // namespace

void _BrunApplyIpv4Parameters(const BRUN_PACKET_PARAMETERS* params, BRUN_PACKET_HEADER* r) {
    BrunSet32(r->header + 12, params->Ipv4SourceAddress);
    BrunSet32(r->header + 16, params->Ipv4DestinationAddress);
    BrunSet16(r->header + 6, params->Ipv4HeaderWord6);
    r->header[9] = params->Ipv4HeaderByte9;
}

void _BrunApplyL4Parameters(const BRUN_PACKET_PARAMETERS* params, BRUN_PACKET_HEADER* r) {
    BrunSet16(r->header, params->SourcePort);
    BrunSet16(r->header + 2, params->DestinationPort);
    if (r->kind == BRUN_HEADER_TCP) {
        BrunSet16(r->header + 12, params->TcpFlagsWord);
    }
}

uint32_t _BrunGetDefaultHeaderLength(BRUN_ADAPTER_NODE* node, uint32_t packetType) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (_BrunGetPacketHeaderCount(stack) != 0) {
        return _StackLength(node);
    }
    switch (packetType) {
    case 1:
    case 3:
    case 29: return 14;
    case 2: return DIAGNOSTIC_HEADER_LENGTH;
    case 4: return 22;
    case 5: return 74;
    case 6:
    case 36: return 54;
    case 7:
    case 12:
    case 38:
    case 24: return 62;
    case 8:
    case 37: return 42;
    case 9: return 50;
    case 10:
    case 22: return 128;
    case 11:
    case 23: return 64;
    case 13: return 104;
    case 14: return 92;
    case 15: return 96;
    case 16: return 112;
    case 17: return 100;
    case 18: return 104;
    case 19:
    case 21: return 40;
    case 20: return 54;
    case 25: return 18;
    case 26: return 26;
    case 48:
    case 51: return 28;
    case 50: return 42;
    default: return 0;
    }
}

void _BrunBuildHeaderStackForType(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, const uint8_t* destination) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || params == nullptr) {
        return;
    }
    if (!params->EnableCustomProtocolInfo) {
        (void)BrunClearPacketHeaders(node);
    }
    Builder b{node, params, params->UseDefaultHeaderFields == 0, false};
    const uint32_t type = BrunPacketType(params);
    bool outerTci = false;
    switch (type) {
    case 3: _Push(&b, BRUN_HEADER_ETHERNET); break;
    case 4: _PushP(&b, BRUN_HEADER_SNAP); break;
    case 5:
        _PushP(&b, BRUN_HEADER_TCP);
        _PushP(&b, BRUN_HEADER_IPV6);
        _Push(&b, BRUN_HEADER_ETHERNET);
        break;
    case 6:
    case 7:
    case 8:
    case 9:
        _PushP(&b, (type == 6 || type == 7) ? BRUN_HEADER_TCP : BRUN_HEADER_UDP);
        _PushP(&b, BRUN_HEADER_IPV4);
        if (type == 6 || type == 8) {
            _Push(&b, BRUN_HEADER_ETHERNET);
        } else {
            _PushP(&b, BRUN_HEADER_SNAP);
        }
        break;
    case 12:
    case 38:
        _SctpWithChunk(&b);
        _PushP(&b, BRUN_HEADER_IPV4);
        _Push(&b, BRUN_HEADER_ETHERNET);
        break;
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18: {
        const uint32_t inner = (type == 13 || type == 16)   ? BRUN_HEADER_TCP
                               : (type == 14 || type == 17) ? BRUN_HEADER_UDP
                                                            : BRUN_HEADER_SCTP;
        _PushP(&b, inner);
        _Tunnel(&b, type >= 16);
        outerTci = true;
        break;
    }
    case 19:
        _Push(&b, BRUN_HEADER_TCP);
        _Push(&b, BRUN_HEADER_IPV4);
        _Push(&b, BRUN_HEADER_CTS_L2);
        break;
    case 20:
        _PushP(&b, BRUN_HEADER_TCP);
        _PushP(&b, BRUN_HEADER_CTS_L3);
        _PushP(&b, BRUN_HEADER_IPV4);
        _Push(&b, BRUN_HEADER_ETHERNET);
        break;
    case 21:
        _PushP(&b, BRUN_HEADER_TCP);
        _PushP(&b, BRUN_HEADER_IPV4);
        _Push(&b, BRUN_HEADER_SIA);
        break;
    case 24:
        _PushP(&b, BRUN_HEADER_UDP);
        _PushP(&b, BRUN_HEADER_IPV6);
        _Push(&b, BRUN_HEADER_ETHERNET);
        break;
    case 25: _Push(&b, BRUN_HEADER_VLAN); break;
    case 26: _Push(&b, BRUN_HEADER_VLAN_SNAP); break;
    case 27:
        _Push(&b, BRUN_HEADER_PTP);
        _Push(&b, BRUN_HEADER_ETHERNET);
        break;
    case 29: _Push(&b, BRUN_HEADER_8023); break;
    case 31:
    case 32:
        _Push(&b, type == 31 ? BRUN_HEADER_IPV4 : BRUN_HEADER_IPV6);
        _Push(&b, BRUN_HEADER_ETHERNET);
        break;
    case 36:
    case 37:
        _Push(&b, type == 36 ? BRUN_HEADER_TCP : BRUN_HEADER_UDP);
        _Push(&b, BRUN_HEADER_IPV4);
        _Push(&b, BRUN_HEADER_ETHERNET);
        break;
    case 39:
    case 40:
        _Push(&b, type == 39 ? BRUN_HEADER_NFS_CALL : BRUN_HEADER_NFS_REPLY);
        _Push(&b, BRUN_HEADER_UDP);
        _Push(&b, BRUN_HEADER_IPV4);
        _Push(&b, BRUN_HEADER_ETHERNET);
        break;
    case 45:
        _Push(&b, BRUN_HEADER_IPV4);
        _Push(&b, BRUN_HEADER_CTS_L2);
        break;
    case 46:
        _Push(&b, BRUN_HEADER_CTS_L3);
        _Push(&b, BRUN_HEADER_IPV4);
        _Push(&b, BRUN_HEADER_ETHERNET);
        break;
    case 47:
        _PushP(&b, BRUN_HEADER_IPV4);
        _Push(&b, BRUN_HEADER_SIA);
        break;
    case 48:
        _PushP(&b, BRUN_HEADER_UDP);
        _PushP(&b, BRUN_HEADER_IPV4);
        _Push(&b, BRUN_HEADER_CTS_L2);
        break;
    case 49:
    case 52:
        _SctpWithChunk(&b);
        _Push(&b, BRUN_HEADER_IPV4);
        _Push(&b, type == 49 ? BRUN_HEADER_CTS_L2 : BRUN_HEADER_SIA);
        break;
    case 50:
        _Push(&b, BRUN_HEADER_UDP);
        _Push(&b, BRUN_HEADER_CTS_L3);
        _Push(&b, BRUN_HEADER_IPV4);
        _Push(&b, BRUN_HEADER_ETHERNET);
        break;
    case 51:
        _Push(&b, BRUN_HEADER_UDP);
        _Push(&b, BRUN_HEADER_IPV4);
        _Push(&b, BRUN_HEADER_SIA);
        break;
    default: break;
    }
    (void)outerTci;
    // The destination goes into the outermost header: the second address of a tag header.
    const uint32_t count = _BrunGetPacketHeaderCount(stack);
    if (destination != nullptr && count != 0) {
        BRUN_PACKET_HEADER* outer = &stack->records[count - 1];
        if (outer->kind == BRUN_HEADER_SIA || outer->kind == BRUN_HEADER_CTS_L2) {
            memcpy(outer->header + 6, destination, 6);
        } else if (_BrunIsL2Kind(outer->kind)) {
            memcpy(outer->header, destination, 6);
        }
    }
}

KOR_STATUS _BrunCalculatePacketChecksums(BRUN_ADAPTER_NODE* node, uint32_t end, uint32_t start, uint8_t* frame,
                                         uint32_t* length) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || frame == nullptr || length == nullptr || end < 1 || end > BRUN_PACKET_HEADER_SLOTS ||
        start >= end) {
        return 1;
    }
    for (uint32_t i = start; i < end; i++) {
        BRUN_PACKET_HEADER* r = &stack->records[i];
        const uint32_t at = _BrunRecordOffset(stack, i, end);
        const int ip = _OuterIp(stack, i, end);
        switch (r->kind) {
        case BRUN_HEADER_IPV4:
            if (_BrunOption32(r, BRUN_OPT_CHECKSUM) == 1) {
                BrunSet16(frame + at + 10, _BrunIpv4ChecksumAt(frame, at));
            }
            break;
        case BRUN_HEADER_TCP:
        case BRUN_HEADER_UDP: {
            if (ip < 0) {
                *length = 0;
                return BRUN_STATUS_PACKET_NO_MEMORY;
            }
            const uint32_t ipAt = _BrunRecordOffset(stack, (uint32_t)ip, end);
            // Headers inside the L4 header (NFS) are summed as they go on the wire.
            if (i > start) {
                (void)_BrunSwapHeaderRange(node, start, i - 1, frame, _BrunRecordOffset(stack, i - 1, end), true);
            }
            if (r->kind == BRUN_HEADER_TCP) {
                BrunSet16(frame + at + 16,
                          _BrunTcpChecksumAt(frame, ipAt, at, _BrunOption32(r, BRUN_OPT_TCP_CHECKSUM_MODE), *length));
            } else {
                BrunSet16(frame + at + 6,
                          _BrunUdpChecksumAt(frame, ipAt, at, _BrunOption32(r, BRUN_OPT_CHECKSUM) != 1));
            }
            if (i > start) {
                (void)_BrunSwapHeaderRange(node, start, i - 1, frame, _BrunRecordOffset(stack, i - 1, end), false);
            }
            break;
        }
        case BRUN_HEADER_SCTP:
            if (r->options[BRUN_OPT_SCTP_OPTION1]) {
                // The CRC runs over the network-order header and chunks.
                BrunSet32(frame + at + 8, 0);
                (void)_BrunSwapHeaderRange(node, i, i, frame, at, true);
                uint32_t crc = _BrunCalculateCrc32c(frame + at, r->length);
                (void)_BrunSwapHeaderRange(node, i, i, frame, at, false);
                BrunSet32(frame + at + 8, crc);
            }
            break;
        default: break;
        }
    }
    return 0;
}

KOR_STATUS _BrunBuildOffloadContext(BRUN_ADAPTER_NODE* node, BRUN_PACKET_CONTEXT* context, uint32_t frameLength,
                                    uint32_t count) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || context == nullptr || count == 0 || count > BRUN_PACKET_HEADER_SLOTS) {
        return 1;
    }
    memset(context, 0, sizeof(*context));
    context->context_version = BRUN_CONTEXT_VERSION;
    if (stack->records[count - 1].kind == BRUN_HEADER_VXLAN) {
        return 1;
    }
    // A tunnelled frame describes its inner headers; the outer ones give the two lengths.
    uint32_t first = count;
    uint32_t tunnel = 0;
    uint32_t counted = 0;
    if (_BrunFindTunnelHeader(stack, count, &tunnel)) {
        int t = _BrunFindKind(stack, tunnel);
        context->flags |= tunnel == BRUN_HEADER_NVGRE ? BRUN_CONTEXT_NVGRE : BRUN_CONTEXT_VXLAN;
        for (uint32_t i = (uint32_t)t; i < count; i++) {
            const BRUN_PACKET_HEADER* r = &stack->records[i];
            if (r->kind == BRUN_HEADER_IPV4) {
                context->outer_ipv4_length = (uint8_t)r->length;
            } else if (r->kind == BRUN_HEADER_NVGRE || r->kind == BRUN_HEADER_VXLAN || r->kind == BRUN_HEADER_UDP) {
                context->tunnel_length = (uint8_t)(context->tunnel_length + r->length);
            }
            counted += r->length;
        }
        first = (uint32_t)t;
    }
    for (uint32_t i = first; i-- > 0;) {
        const BRUN_PACKET_HEADER* r = &stack->records[i];
        counted += r->length;
        switch (r->kind) {
        case BRUN_HEADER_ETHERNET:
        case BRUN_HEADER_VLAN:
        case BRUN_HEADER_8023:
            context->flags |= BRUN_CONTEXT_ETHERNET;
            context->l2_length = (uint16_t)(context->l2_length + r->length);
            break;
        case BRUN_HEADER_SNAP:
        case BRUN_HEADER_VLAN_SNAP:
            context->is_8023 = 1;
            context->l2_length = (uint16_t)(context->l2_length + r->length);
            break;
        case BRUN_HEADER_CTS_L2:
            context->flags |= BRUN_CONTEXT_CTS_L2;
            context->l2_length = (uint16_t)(context->l2_length + r->length);
            break;
        case BRUN_HEADER_SIA:
            context->flags |= BRUN_CONTEXT_SIA;
            context->l2_length = (uint16_t)(context->l2_length + r->length);
            break;
        case BRUN_HEADER_IPV4:
            context->flags |= r->length > 20 ? BRUN_CONTEXT_IPV4_OPTIONS : BRUN_CONTEXT_IPV4;
            context->is_ipv4 = 1;
            context->l3_length = (uint16_t)(context->l3_length + r->length);
            break;
        case BRUN_HEADER_IPV6:
            context->flags |= BRUN_CONTEXT_IPV6;
            context->l3_length = (uint16_t)(context->l3_length + r->length);
            break;
        case BRUN_HEADER_AH:
        case BRUN_HEADER_ESP: context->l3_length = (uint16_t)(context->l3_length + r->length); break;
        case BRUN_HEADER_CTS_L3:
            context->flags |= BRUN_CONTEXT_CTS_L3;
            context->l3_length = (uint16_t)(context->l3_length + r->length);
            break;
        case BRUN_HEADER_TCP: {
            context->flags |= BRUN_CONTEXT_TCP;
            context->l4_type = BRUN_CONTEXT_L4_TCP;
            context->l4_length = (uint16_t)r->length;
            const uint32_t offset = _BrunRecordOffset(stack, i, count);
            context->tcp_offset = (uint16_t)offset;
            context->tcp_checksum_offset = (uint16_t)(offset + 16);
            context->segment_size = _BrunOption32(r, BRUN_OPT_TCP_SEGMENT_SIZE);
            break;
        }
        case BRUN_HEADER_UDP:
            context->flags |= BRUN_CONTEXT_UDP;
            context->l4_type = BRUN_CONTEXT_L4_UDP;
            context->l4_length = (uint16_t)r->length;
            break;
        case BRUN_HEADER_SCTP:
            context->flags |= BRUN_CONTEXT_SCTP;
            context->l4_type = BRUN_CONTEXT_L4_SCTP;
            context->l4_length = (uint16_t)r->length;
            break;
        default: break;
        }
    }
    context->payload_length = (uint16_t)(frameLength > counted ? frameLength - counted : 0);
    return 0;
}

uint32_t _BrunBuildFcoePacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, uint32_t* crc, uint8_t* frame) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || params == nullptr || frame == nullptr || !_BrunIsFcoeKind(stack->records[0].kind)) {
        return 0;
    }
    BRUN_PACKET_HEADER* r = &stack->records[0];
    const bool device = r->options[BRUN_OPT_FCOE_DEVICE_HEADER] != 0;
    const uint32_t h = device ? 128 : 64;
    const uint32_t headerBytes = h - 8;
    uint32_t size = 0;
    if (params->GenerateRandomPacketSize) {
        uint32_t random = _BrunGetRandomPacketSize(params);
        if (random > h) {
            size = random;
        } else {
            params->MinRandomPacketSize = h;
            size = h;
        }
    } else if (params->PacketSize < h) {
        params->PacketSize = h;
        size = h;
    } else {
        size = params->PacketSize;
    }
    if (size > BRUN_MAX_FRAME - FTAG_LENGTH - 8) {
        return 0;
    }
    uint32_t p = size - h;
    if (device) {
        r->header[45] = 3;
    }
    memcpy(frame, r->header, headerBytes);
    (void)_BrunFillPacketPayload(node, BrunPacketPattern(params), frame + headerBytes, p, nullptr, 0);
    const uint32_t padding = (4 - ((headerBytes + p) % 4)) % 4;
    memset(frame + headerBytes + p, 0, padding);
    p += padding;
    size += padding;
    memcpy(frame + headerBytes + p, r->header + headerBytes, 8);
    r->length = h + p;
    _BrunSwapRecord(node, stack, 0, frame, true);
    uint32_t fc = size >= 40 ? _BrunCalculateCrc32(frame + 32, size - 40) : 0;
    if (r->options[BRUN_OPT_L2_APPEND_CRC]) {
        const uint32_t at = 32 + (device ? 88 : 24) + p;
        for (uint32_t i = 0; i < 4; i++) {
            frame[at + i] = (uint8_t)(fc >> (8 * i));
        }
    }
    if (crc != nullptr) {
        *crc = __builtin_bswap32(fc);
    }
    if (r->options[BRUN_OPT_L2_OPTION2]) {
        uint32_t ethernet = _BrunCalculateCrc32(frame, size);
        for (uint32_t i = 0; i < 4; i++) {
            frame[size + i] = (uint8_t)(ethernet >> (8 * i));
        }
        size += 4;
    }
    stack->Adapter.FcoeFrameLength = size;
    return size;
}

uint32_t _BrunBuildPacketFromHeaders(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, const uint8_t* source,
                                     uint32_t sourceLength, uint8_t* frame) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || params == nullptr || frame == nullptr) {
        return 0;
    }
    if (_BrunIsFcoeKind(stack->records[0].kind)) {
        uint32_t crc = 0;
        return _BrunBuildFcoePacket(node, params, &crc, frame);
    }
    const uint32_t type = BrunPacketType(params);
    const uint32_t h = _BrunGetDefaultHeaderLength(node, type);
    const uint32_t first = stack->records[0].kind;
    const bool innerPayload = _BrunHasSctpHeader(stack) || first == BRUN_HEADER_SCTP_INNER ||
                              first == BRUN_HEADER_CTS_L2_SCTP || first == BRUN_HEADER_SIA_SCTP;
    uint32_t size = 0;
    if (params->GenerateRandomPacketSize && innerPayload) {
        size = h;
    } else if (params->GenerateRandomPacketSize) {
        uint32_t r = _BrunGetRandomPacketSize(params);
        if (r < h) {
            params->MinRandomPacketSize = h;
            size = r + h;
        } else {
            size = r;
        }
    } else {
        size = params->PacketSize > h ? params->PacketSize : h;
    }
    const uint32_t count = _BrunGetPacketHeaderCount(stack);
    if (count == 0) {
        (void)KorDebugPrint(BRUN_DEBUG_PACKET, "No headers added, packet cannot be built\n");
        return 0;
    }
    uint32_t total = 0;
    KOR_STATUS status =
        stack->keep_lengths ? _BrunGetHeaderStackLength(node, &total) : _BrunSetStandardHeaderLengths(node, &total);
    uint32_t result = 0;
    do {
        if (status != 0) {
            break;
        }
        if (source != nullptr && sourceLength != 0) {
            size = total + sourceLength;
        }
        if (size < total) {
            size = total;
        }
        if (size > BRUN_MAX_FRAME - FTAG_LENGTH - 4) {
            (void)KorDebugPrint(BRUN_DEBUG_PACKET, "Packet size %u exceeds the frame buffer\n", size);
            break;
        }
        const BRUN_PACKET_HEADER* outer = &stack->records[count - 1];
        const bool l2Outer = _BrunIsL2Kind(outer->kind) && outer->kind != BRUN_HEADER_8023_FRAME;
        const bool appendCrc = l2Outer && outer->options[BRUN_OPT_L2_APPEND_CRC] != 0;
        const bool pad = l2Outer && outer->options[BRUN_OPT_L2_PAD] != 0;
        memset(frame, 0, size < MINIMUM_FRAME ? MINIMUM_FRAME : size);
        const uint32_t payload = innerPayload ? 0 : size - total;
        uint32_t d = payload;
        if (_BrunSetHeaderLengthFields(node, count, &d) != 0) {
            break;
        }
        const uint32_t copied = _BrunCopyHeadersToPacket(node, frame, payload);
        if (copied != total) {
            (void)KorDebugPrint(BRUN_DEBUG_PACKET_VALIDATION,
                                "Validation Error: CurrentLengthOfPacket = %d, CurrentTotalHeaderLength = %d\n",
                                (int)copied, (int)total);
            break;
        }
        if (payload != 0) {
            if (source != nullptr && sourceLength != 0) {
                memcpy(frame + total, source, payload);
            } else {
                (void)_BrunFillPacketPayload(node, BrunPacketPattern(params), frame + total, payload, nullptr, 0);
            }
        }
        uint32_t length = total + payload;
        uint32_t tunnel = 0;
        if (_BrunFindTunnelHeader(stack, count, &tunnel)) {
            // Inner headers first, in network order before the outer checksums sum them.
            const uint32_t t = (uint32_t)_BrunFindKind(stack, tunnel);
            const uint32_t inner = _BrunRecordOffset(stack, t - 1, count);
            if (t == 0 || inner == 0 || inner >= length) {
                break;
            }
            uint32_t innerLength = length - inner;
            if (_BrunCalculatePacketChecksums(node, t, 0, frame + inner, &innerLength) != 0) {
                break;
            }
            (void)_BrunSwapHeaderRange(node, 0, t - 1, frame, inner, true);
            if (_BrunCalculatePacketChecksums(node, count, t, frame, &length) != 0) {
                break;
            }
            (void)_BrunSwapHeaderRange(node, t, count - 1, frame, 0, true);
        } else {
            if (_BrunCalculatePacketChecksums(node, count, 0, frame, &length) != 0) {
                break;
            }
            (void)_BrunSwapHeadersToNetworkOrder(node, count, frame);
        }
        // Short frames are padded with zeros behind the payload; the Ethernet CRC, when asked
        // for, goes behind the padding over the network-order frame.
        const uint32_t minimum = appendCrc ? MINIMUM_FRAME - 4 : MINIMUM_FRAME;
        if (pad && length < minimum) {
            length = minimum;
        }
        if (appendCrc) {
            uint32_t crc = _BrunCalculateCrc32(frame, length);
            for (uint32_t i = 0; i < 4; i++) {
                frame[length + i] = (uint8_t)(crc >> (8 * i));
            }
            length += 4;
        }
        result = length;
    } while (false);
    // The SCTP chunks are consumed by the build.
    int sctp = _BrunFindKind(stack, BRUN_HEADER_SCTP);
    if (sctp >= 0) {
        memset(stack->records[sctp].options + BRUN_OPT_SCTP_CHUNKS, 0, stack->records[sctp].chunk_length);
        stack->records[sctp].chunk_length = 0;
    }
    (void)_BrunBuildOffloadContext(node, &stack->Context, result, count);
    stack->packet_counter++;
    return result;
}

uint32_t _BrunBuildTestPacket(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, const uint8_t* destination,
                              uint32_t sourceLength, const uint8_t* source, uint8_t* frame) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || params == nullptr || frame == nullptr) {
        return 0;
    }
    uint8_t* out = frame;
    if (params->AddFabricTag) {
        (void)KorDebugPrint(BRUN_DEBUG_PACKET, "Enabling FTAG generation\n");
        BrunSetBe32(frame, stack->ftag_word1);
        BrunSetBe32(frame + 4, stack->ftag_word2);
        out = frame + FTAG_LENGTH;
        stack->Adapter.FtagGeneration = 1;
    } else {
        (void)KorDebugPrint(BRUN_DEBUG_PACKET, "DISABLING FTAG generation\n");
        stack->Adapter.FtagGeneration = 0;
    }
    const uint32_t type = BrunPacketType(params);
    uint32_t length = 0;
    if (type == 0 || type == 1 || type == 2 || type == 55) {
        length = _BuildInline(node, params, destination, sourceLength, source, out);
    } else if (type == 10 || type == 11 || type == 22 || type == 23) {
        if (!params->EnableCustomProtocolInfo) {
            (void)BrunClearPacketHeaders(node);
        }
        BRUN_PACKET_HEADER* r = BrunAddPacketHeader(node, type);
        if (r != nullptr && r->kind == type) {
            if (destination != nullptr) {
                memcpy(r->header, destination, 6);
            }
            if (!params->UseDefaultHeaderFields) {
                memcpy(r->header + 6, params->FcoeSourceAddress, 6);
            }
            uint32_t crc = 0;
            length = _BrunBuildFcoePacket(node, params, &crc, out);
        }
        stack->packet_counter++;
    } else if (type == 33 || type == 34) {
        length = _BrunBuildIpSecPacket(node, params, destination, sourceLength, source, BRUN_HEADER_TCP, out);
    } else {
        _BrunBuildHeaderStackForType(node, params, destination);
        length = _BrunBuildPacketFromHeaders(node, params, source, sourceLength, out);
    }
    if (params->AddFabricTag && length != 0) {
        length += FTAG_LENGTH;
        params->PacketSize = length;
    }
    return length;
}

uint32_t _BrunBuildTypedPacket(BRUN_ADAPTER_NODE* node, const uint8_t* destination, uint32_t packetType,
                               uint32_t pattern, uint32_t size, const uint8_t* source, uint32_t sourceLength,
                               uint8_t* frame) {
    if (node == nullptr || frame == nullptr) {
        return 0;
    }
    BRUN_PACKET_PARAMETERS params;
    memset(&params, 0, sizeof(params));
    params.PacketSize = size;
    BrunSetPacketFormat(&params, packetType, pattern);
    return _BrunBuildTestPacket(node, &params, destination != nullptr ? destination : BROADCAST,
                                sourceLength > BRUN_MAX_FRAME ? BRUN_MAX_FRAME : sourceLength, source, frame);
}
