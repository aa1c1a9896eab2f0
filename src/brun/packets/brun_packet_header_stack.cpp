// The packet-header stack of a node: push and clear, the look-ups of neighbouring records,
// the standard header lengths, the pass that fills the length fields, IPv6 extension headers
// and SCTP chunks.
#include <cstring>

#include "brun_packet_internal.h"
#include "kor_debug.h"
#include "kor_os.h"

namespace {

BRUN_PACKET_HEADERS* _Stack(BRUN_ADAPTER_NODE* node) {
    return node != nullptr ? (BRUN_PACKET_HEADERS*)node->PacketHeaders : nullptr;
}

}  // namespace

KOR_STATUS _BrunAllocatePacketHeaders(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return 0;
    }
    KOR_FREE(node->PacketHeaders);
    node->PacketHeaders = nullptr;
    BRUN_PACKET_HEADERS* stack = (BRUN_PACKET_HEADERS*)KOR_ALLOCATE(sizeof(BRUN_PACKET_HEADERS));
    if (stack == nullptr) {
        return BRUN_STATUS_PACKET_NO_MEMORY;
    }
    memset(stack, 0, sizeof(*stack));
    stack->packet_counter = 1;
    node->PacketHeaders = stack;
    return 0;
}

BRUN_PACKET_HEADERS* BrunGetPacketHeaders(BRUN_ADAPTER_NODE* node) { return _Stack(node); }

uint32_t _BrunPacketRandom() { return KorGetRandomNumber(); }

uint32_t _BrunGetPacketHeaderCount(const BRUN_PACKET_HEADERS* stack) {
    if (stack == nullptr) {
        return 0;
    }
    uint32_t count = 0;
    while (count < BRUN_PACKET_HEADER_SLOTS && stack->records[count].kind != 0) {
        count++;
    }
    return count;
}

BRUN_PACKET_HEADER* BrunAddPacketHeader(BRUN_ADAPTER_NODE* node, uint32_t kind) {
    BRUN_PACKET_HEADERS* stack = _Stack(node);
    if (stack == nullptr) {
        return nullptr;
    }
    uint32_t index = _BrunGetPacketHeaderCount(stack);
    if (index >= BRUN_PACKET_HEADER_SLOTS) {
        return nullptr;
    }
    BRUN_PACKET_HEADER* record = &stack->records[index];
    if (_BrunFillDefaultHeader(node, stack, kind, index)) {
        record->kind = kind;
    }
    return record;
}

BRUN_PACKET_HEADER* _BrunPushHeader(BRUN_ADAPTER_NODE* node, uint32_t kind, bool* failed) {
    if (*failed) {
        return nullptr;
    }
    BRUN_PACKET_HEADER* r = BrunAddPacketHeader(node, kind);
    if (r == nullptr || r->kind != kind) {
        *failed = true;
        return nullptr;
    }
    return r;
}

KOR_STATUS BrunClearPacketHeaders(BRUN_ADAPTER_NODE* node) {
    BRUN_PACKET_HEADERS* stack = _Stack(node);
    if (stack == nullptr) {
        return 1;
    }
    const uint32_t written =
        stack->written_records < BRUN_PACKET_HEADER_SLOTS ? stack->written_records : BRUN_PACKET_HEADER_SLOTS;
    memset(stack->records, 0, written * sizeof(BRUN_PACKET_HEADER));
    stack->written_records = 0;
    return 0;
}

int _BrunFindKind(const BRUN_PACKET_HEADERS* stack, uint32_t kind) {
    uint32_t count = _BrunGetPacketHeaderCount(stack);
    for (uint32_t i = 0; i < count; i++) {
        if (stack->records[i].kind == kind) {
            return (int)i;
        }
    }
    return -1;
}

bool _BrunHasSctpHeader(const BRUN_PACKET_HEADERS* stack) { return stack != nullptr && _BrunFindKind(stack, 38) >= 0; }

bool _BrunFindTunnelHeader(const BRUN_PACKET_HEADERS* stack, uint32_t count, uint32_t* kind) {
    if (stack == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < count && i < BRUN_PACKET_HEADER_SLOTS; i++) {
        uint32_t k = stack->records[i].kind;
        if (k == BRUN_HEADER_NVGRE || k == BRUN_HEADER_VXLAN) {
            if (kind != nullptr) {
                *kind = k;
            }
            return true;
        }
    }
    return false;
}

bool _BrunHasEspHeader(const BRUN_PACKET_HEADERS* stack, uint32_t count) {
    if (stack == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < count && i < BRUN_PACKET_HEADER_SLOTS; i++) {
        if (stack->records[i].kind == BRUN_HEADER_ESP) {
            return true;
        }
    }
    return false;
}

uint32_t _BrunFindPacketHeader(BRUN_ADAPTER_NODE* node, uint32_t flags) {
    BRUN_PACKET_HEADERS* stack = _Stack(node);
    if (stack == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < BRUN_PACKET_HEADER_SLOTS && stack->records[i].kind != 0; i++) {
        uint32_t k = stack->records[i].kind;
        if (((flags & BRUN_FIND_CTS_L2) && k == BRUN_HEADER_CTS_L2) ||
            ((flags & BRUN_FIND_CTS_L3) && k == BRUN_HEADER_CTS_L3) ||
            ((flags & BRUN_FIND_SIA) && k == BRUN_HEADER_SIA)) {
            return stack->records[i].length;
        }
    }
    return 0;
}

uint16_t _BrunGetEtherTypeForInnerHeader(BRUN_ADAPTER_NODE* node, uint32_t index) {
    BRUN_PACKET_HEADERS* stack = _Stack(node);
    if (stack == nullptr || index < 1 || index > 7) {
        return 0x8888;
    }
    switch (stack->records[index - 1].kind) {
    case BRUN_HEADER_PTP: return 0x88F7;
    case BRUN_HEADER_IPV4: return 0x0800;
    case BRUN_HEADER_IPV6: return 0x86DD;
    default: return 0x8888;
    }
}

namespace {

// The IP protocol number (IPv4) or next header (IPv6) of an L3/L4 kind; -1 for other kinds.
int _IpNumberOfKind(uint32_t kind) {
    switch (kind) {
    case BRUN_HEADER_IPV4: return 4;
    case BRUN_HEADER_IPV6: return 41;
    case BRUN_HEADER_AH: return 51;
    case BRUN_HEADER_ESP:
    case BRUN_HEADER_CTS_L3: return 50;
    case BRUN_HEADER_ICMP: return 1;
    case BRUN_HEADER_TCP: return 6;
    case BRUN_HEADER_UDP: return 17;
    case BRUN_HEADER_SCTP: return 132;
    default: return -1;
    }
}

}  // namespace

uint32_t _BrunGetIpProtocolForInnerHeader(BRUN_ADAPTER_NODE* node, uint32_t index) {
    BRUN_PACKET_HEADERS* stack = _Stack(node);
    if (stack == nullptr || index < 1 || index > 8) {
        return 0xFFFFFFFD;
    }
    const uint32_t k = stack->records[index - 1].kind;
    const int number = _IpNumberOfKind(k);
    if (number >= 0) {
        return (uint32_t)number;
    }
    if (k == BRUN_HEADER_NVGRE) {
        return 47;
    }
    if ((k >= 39 && k <= 42) || (k >= 44 && k <= 52)) {
        return 253;
    }
    return 0xFFFFFFFD;
}

uint8_t _BrunGetIpv6NextHeaderForInnerHeader(BRUN_ADAPTER_NODE* node, uint32_t index) {
    BRUN_PACKET_HEADERS* stack = _Stack(node);
    if (stack == nullptr || index < 1 || index > 7) {
        return 59;
    }
    const int number = _IpNumberOfKind(stack->records[index - 1].kind);
    if (number >= 0) {
        return (uint8_t)number;
    }
    const uint8_t current = stack->records[index].header[6];
    return _BrunIsIpv6Extension(current) ? current : 254;
}

uint16_t _BrunGetTagNextTypeForInnerHeader(BRUN_ADAPTER_NODE* node, uint32_t index) {
    BRUN_PACKET_HEADERS* stack = _Stack(node);
    if (stack == nullptr || index < 1 || index > 7) {
        return 0;
    }
    switch (stack->records[index - 1].kind) {
    case BRUN_HEADER_IPV4: return 0x0800;
    case BRUN_HEADER_IPV6: return 0x86DD;
    case BRUN_HEADER_TCP: return 6;
    case BRUN_HEADER_UDP: return 17;
    default: return 0;
    }
}

const char* _BrunOptionText(const BRUN_PACKET_HEADER* record) {
    // The text ends within the header area; an unterminated one counts as empty.
    const char* text = (const char*)record->header + 20;
    return memchr(text, 0, 40) != nullptr ? text : "";
}

uint32_t _BrunGetOptionsLength(const char* text, uint32_t* length, uint32_t* padding) {
    uint32_t n = text != nullptr ? (uint32_t)strnlen(text, 40) : 0;
    uint32_t l = n == 0 ? 0 : n + 1;
    uint32_t p = (4 - (l % 4)) % 4;
    if (length != nullptr) {
        *length = l;
    }
    if (padding != nullptr) {
        *padding = p;
    }
    return l + p;
}

uint32_t _BrunGetNfsHeaderLength(BRUN_ADAPTER_NODE* node, uint32_t kind, const BRUN_PACKET_HEADER* record,
                                 uint32_t index) {
    BRUN_PACKET_HEADERS* stack = _Stack(node);
    if (record == nullptr || index > 6) {
        return 0;
    }
    uint32_t result = 0;
    if (kind == BRUN_HEADER_NFS_REPLY) {
        uint32_t v = BrunGet32(record->header + 12);
        if (v > BRUN_NFS_MAX_OPAQUE) {
            v = BRUN_NFS_MAX_OPAQUE;
        }
        // Five words, the verifier padded to four bytes, the accept-state word.
        result = 16 + v + _BrunXdrPad(v) + 4;
    } else if (kind == BRUN_HEADER_NFS_CALL) {
        uint32_t c = BrunGet32(record->header + 20);
        uint32_t w = BrunGet32(record->header + 424);
        if (c > BRUN_NFS_MAX_OPAQUE) {
            c = BRUN_NFS_MAX_OPAQUE;
        }
        if (w > BRUN_NFS_MAX_OPAQUE) {
            w = BRUN_NFS_MAX_OPAQUE;
        }
        result = 20 + 4 + c + _BrunXdrPad(c) + 4 + w + _BrunXdrPad(w);
    } else {
        return 0;
    }
    if (stack != nullptr && result != 0 && _BrunOuterKind(stack, index) == BRUN_HEADER_TCP) {
        result += 4;  // the record mark
    }
    return result;
}

uint32_t _BrunRecordOffset(const BRUN_PACKET_HEADERS* stack, uint32_t index, uint32_t count) {
    uint32_t offset = 0;
    for (uint32_t i = index + 1; i < count; i++) {
        offset += stack->records[i].length;
    }
    return offset;
}

KOR_STATUS _BrunGetHeaderStackLength(BRUN_ADAPTER_NODE* node, uint32_t* total) {
    BRUN_PACKET_HEADERS* stack = _Stack(node);
    if (stack == nullptr || total == nullptr) {
        return 1;
    }
    KOR_STATUS status = 0;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < BRUN_PACKET_HEADER_SLOTS && stack->records[i].kind != 0; i++) {
        const BRUN_PACKET_HEADER* r = &stack->records[i];
        switch (r->kind) {
        case BRUN_HEADER_FCOE_DEVICE:
        case BRUN_HEADER_FCOE_DEVICE_ALT_SOF: sum = 128; break;
        case BRUN_HEADER_FCOE:
        case BRUN_HEADER_FCOE_ALT_SOF: sum += 64; break;
        case BRUN_HEADER_SCTP: sum += r->chunk_length + 12; break;
        case BRUN_HEADER_NFS_CALL: sum += _BrunGetNfsHeaderLength(node, r->kind, r, i) + 24; break;
        case BRUN_HEADER_NFS_REPLY: sum += _BrunGetNfsHeaderLength(node, r->kind, r, i) + 12; break;
        default:
            if (r->kind < BRUN_HEADER_KIND_LIMIT) {
                sum += r->length;
            } else {
                status = BRUN_STATUS_PACKET_UNKNOWN_KIND;
            }
            break;
        }
    }
    *total = sum;
    return status;
}

KOR_STATUS _BrunSetStandardHeaderLengths(BRUN_ADAPTER_NODE* node, uint32_t* total) {
    BRUN_PACKET_HEADERS* stack = _Stack(node);
    if (stack == nullptr || total == nullptr) {
        return 1;
    }
    const bool offloadedOptions = (stack->Adapter.OffloadMode & 0x60000000) != 0;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < BRUN_PACKET_HEADER_SLOTS && stack->records[i].kind != 0; i++) {
        BRUN_PACKET_HEADER* r = &stack->records[i];
        uint32_t length = 0;
        switch (r->kind) {
        case 1:
        case BRUN_HEADER_ETHERNET:
        case BRUN_HEADER_8023: length = 14; break;
        case BRUN_HEADER_SNAP: length = 22; break;
        case BRUN_HEADER_FCOE_DEVICE:
        case BRUN_HEADER_FCOE_DEVICE_ALT_SOF: length = 128; break;
        case BRUN_HEADER_FCOE:
        case BRUN_HEADER_FCOE_ALT_SOF: length = 64; break;
        case BRUN_HEADER_VLAN: length = 18; break;
        case BRUN_HEADER_VLAN_SNAP: length = 26; break;
        case BRUN_HEADER_PTP: length = 34; break;
        case BRUN_HEADER_IPV4:
            length = 20 + (offloadedOptions ? 0 : _BrunGetOptionsLength(_BrunOptionText(r), nullptr, nullptr));
            break;
        case BRUN_HEADER_IPV6:
            length = 40;
            if (r->options[BRUN_OPT_IPV6_EXTENSIONS_PRESENT] && !offloadedOptions) {
                length += BrunGet16(r->options + BRUN_OPT_IPV6_EXTENSION_LENGTH);
            }
            break;
        case BRUN_HEADER_AH:
            length = (i + 1 < BRUN_PACKET_HEADER_SLOTS && stack->records[i + 1].kind == BRUN_HEADER_IPV4) ? 36 : 40;
            break;
        case BRUN_HEADER_ESP: length = 16; break;
        case BRUN_HEADER_TCP: length = 20 + _BrunGetOptionsLength(_BrunOptionText(r), nullptr, nullptr); break;
        case BRUN_HEADER_UDP:
        case BRUN_HEADER_NVGRE:
        case BRUN_HEADER_VXLAN: length = 8; break;
        case BRUN_HEADER_SCTP: length = r->chunk_length + 12u; break;
        case BRUN_HEADER_NFS_CALL: length = _BrunGetNfsHeaderLength(node, r->kind, r, i) + 24; break;
        case BRUN_HEADER_NFS_REPLY: length = _BrunGetNfsHeaderLength(node, r->kind, r, i) + 12; break;
        case BRUN_HEADER_SIA:
        case BRUN_HEADER_CTS_L2:
        case BRUN_HEADER_CTS_L3: length = stack->records[_BrunFindKind(stack, r->kind)].length; break;
        case BRUN_HEADER_8023_LLC:
            sum += r->length;
            *total = sum;
            return BRUN_STATUS_PACKET_UNSUPPORTED;
        default:
            sum += r->length;
            *total = sum;
            return BRUN_STATUS_PACKET_UNKNOWN_KIND;
        }
        r->length = length;
        sum += length;
    }
    *total = sum;
    return 0;
}

KOR_STATUS _BrunSetHeaderLengthFields(BRUN_ADAPTER_NODE* node, uint32_t count, uint32_t* length) {
    BRUN_PACKET_HEADERS* stack = _Stack(node);
    if (stack == nullptr || length == nullptr || count < 1 || count > BRUN_PACKET_HEADER_SLOTS) {
        (void)KorDebugPrint(BRUN_DEBUG_PACKET, "ERROR: Invalid parameter\n");
        return 1;
    }
    const uint32_t payload = *length;
    uint32_t d = payload;
    KOR_STATUS status = 0;
    for (uint32_t i = 0; i < count && status == 0; i++) {
        BRUN_PACKET_HEADER* r = &stack->records[i];
        uint8_t* h = r->header;
        // An L2 or tunnel header inside a tunnel is part of the outer datagram.
        const bool inner = i + 1 < count;
        switch (r->kind) {
        case 1:
        case BRUN_HEADER_8023:
            BrunSet16(h + 12, (uint16_t)d);
            d += r->length;
            if (d < 64) {
                BrunSet16(h + 12, (uint16_t)(64 - r->length));
                d = 64;
            }
            break;
        case BRUN_HEADER_SNAP:
        case BRUN_HEADER_VLAN_SNAP: {
            // The length field counts the LLC/SNAP bytes (8) and everything behind them.
            uint32_t at = r->kind == BRUN_HEADER_SNAP ? 12 : 16;
            // The SNAP type names the header inside, as an EtherType would.
            BrunSet16(h + at + 8, _BrunGetEtherTypeForInnerHeader(node, i));
            BrunSet16(h + at, (uint16_t)(d + 8));
            d += r->length;
            if (d < 64) {
                BrunSet16(h + at, (uint16_t)(72 - r->length));
                d = 64;
            }
            break;
        }
        case BRUN_HEADER_ETHERNET:
            BrunSet16(h + 12, _BrunGetEtherTypeForInnerHeader(node, i));
            if (inner) {
                d += r->length;
            }
            break;
        case BRUN_HEADER_VLAN:
            BrunSet16(h + 16, _BrunGetEtherTypeForInnerHeader(node, i));
            if (inner) {
                d += r->length;
            }
            break;
        case BRUN_HEADER_NVGRE:
        case BRUN_HEADER_VXLAN:
            if (inner) {
                d += r->length;
            }
            break;
        case BRUN_HEADER_FCOE_DEVICE:
        case BRUN_HEADER_FCOE:
        case BRUN_HEADER_FCOE_DEVICE_ALT_SOF:
        case BRUN_HEADER_FCOE_ALT_SOF:
        case BRUN_HEADER_SIA:
        case BRUN_HEADER_CTS_L2: break;
        case BRUN_HEADER_PTP:
            // The message length counts the 34-byte common header and the body.
            BrunSet16(h + 2, (uint16_t)(d + 34));
            d += r->length;
            break;
        case BRUN_HEADER_IPV4: {
            uint16_t first = BrunGet16(h);
            BrunSet16(h, (uint16_t)((first & 0xF0FF) | (((r->length / 4) & 0xF) << 8)));
            BrunSet16(h + 2, (uint16_t)(d + r->length));
            d += r->length;
            break;
        }
        case BRUN_HEADER_IPV6:
            BrunSet16(h + 4, (uint16_t)d);
            d += r->length;
            break;
        case BRUN_HEADER_AH: {
            uint32_t outer = _BrunOuterKind(stack, i);
            if (outer == BRUN_HEADER_IPV4) {
                h[1] = 7;
            } else if (outer == BRUN_HEADER_IPV6) {
                h[1] = 8;
            }
            d += r->length;
            break;
        }
        case BRUN_HEADER_ESP:
        case BRUN_HEADER_CTS_L3: d += r->length; break;
        case BRUN_HEADER_TCP: {
            uint16_t word = BrunGet16(h + 12);
            BrunSet16(h + 12, (uint16_t)((word & 0x0FFF) | (((r->length / 4) & 0xF) << 12)));
            d += r->length;
            break;
        }
        case BRUN_HEADER_UDP:
            BrunSet16(h + 4, (uint16_t)(d + r->length));
            d += r->length;
            break;
        case BRUN_HEADER_SCTP: d = d - payload + r->length; break;
        case BRUN_HEADER_NFS_CALL:
            BrunSet32(h + 848, d);
            d += r->length;
            break;
        case BRUN_HEADER_NFS_REPLY:
            BrunSet32(h + 428, d);
            d += r->length;
            break;
        default: status = BRUN_STATUS_PACKET_UNSUPPORTED; break;
        }
    }
    *length = d;
    return status;
}

KOR_STATUS BrunAddIpv6ExtensionHeader(BRUN_PACKET_HEADER* record, uint32_t length, const uint8_t* data,
                                      uint32_t index) {
    if (record == nullptr || record->kind != BRUN_HEADER_IPV6) {
        return 1;
    }
    static const uint8_t types[] = {0, 60, 43, 51, 50, 44};
    const uint8_t type = index < sizeof(types) ? types[index] : 254;
    const uint32_t n = length % 256;
    uint8_t* area = record->options;
    const uint32_t used = BrunGet16(record->options + BRUN_OPT_IPV6_EXTENSION_LENGTH);
    const uint32_t r = (n + 2) % 8;
    const uint32_t padded = n + 2 + (r == 0 ? 0 : 8 - r);
    if (used + padded > BRUN_IPV6_EXTENSION_AREA - 1 || (type == 44 && padded != 8)) {
        return 1;
    }
    // The next-header byte that ends the chain so far.
    uint8_t* chainEnd = record->header + 6;
    uint32_t walk = 0;
    for (uint8_t k = 0; k < record->options[BRUN_OPT_IPV6_EXTENSION_COUNT] && walk + 8 <= used; k++) {
        const uint8_t current = *chainEnd;
        chainEnd = area + walk;
        walk += current == 44   ? 8
                : current == 51 ? ((uint32_t)area[walk + 1] + 2) * 4
                                : ((uint32_t)area[walk + 1] + 1) * 8;
    }
    uint8_t* ext = area + used;
    ext[0] = *chainEnd;
    *chainEnd = type;
    // The length byte as the extension's own rule counts it (fragment headers have none).
    ext[1] = type == 44 ? 0 : type == 51 ? (uint8_t)(padded / 4 - 2) : (uint8_t)(padded / 8 - 1);
    if (n != 0 && data != nullptr) {
        memcpy(ext + 2, data, n);
    } else if (n != 0) {
        memset(ext + 2, 0, n);
    }
    uint8_t* pad = ext + 2 + n;
    if (r == 7) {
        pad[0] = 0;  // Pad1
    } else if (r != 0) {
        pad[0] = 1;  // PadN
        pad[1] = (uint8_t)(6 - r);
        memset(pad + 2, 0, 6 - r);
    }
    record->options[BRUN_OPT_IPV6_EXTENSIONS_PRESENT] = 1;
    record->options[BRUN_OPT_IPV6_EXTENSION_COUNT]++;
    BrunSet16(record->options + BRUN_OPT_IPV6_EXTENSION_LENGTH, (uint16_t)(used + padded));
    record->length += padded;
    return 0;
}

uint8_t _BrunGetSctpChunkType(uint32_t index) {
    if (index <= 14) {
        return (uint8_t)index;
    }
    return index == 15 ? 132 : index == 16 ? 254 : 255;
}

KOR_STATUS BrunAddSctpChunk(BRUN_ADAPTER_NODE* node, BRUN_PACKET_PARAMETERS* params, uint8_t flags, uint32_t typeIndex,
                            const uint8_t* data, uint32_t dataLength) {
    BRUN_PACKET_HEADERS* stack = _Stack(node);
    if (stack == nullptr) {
        return 1;
    }
    int at = _BrunFindKind(stack, BRUN_HEADER_SCTP);
    if (at < 0) {
        return 1;
    }
    BRUN_PACKET_HEADER* r = &stack->records[at];
    uint32_t n;
    if (data != nullptr) {
        n = dataLength;
    } else if (params != nullptr && params->GenerateRandomPacketSize) {
        n = _BrunGetRandomPacketSize(params);
    } else {
        n = (params != nullptr && params->PacketSize > 62) ? params->PacketSize - 62 : 0;
    }
    if (n < 2) {
        n = 2;
    }
    // The body of one chunk is kept below 256 bytes.
    n %= 256;
    if (n < 2) {
        n = 2;
    }
    const uint8_t type = _BrunGetSctpChunkType(typeIndex);
    uint8_t chunk[16 + 256 + 4];
    memset(chunk, 0, sizeof(chunk));
    uint32_t size;
    uint32_t bodyAt;
    if (typeIndex == 8 || typeIndex == 11 || typeIndex == 14) {
        chunk[0] = type;
        chunk[1] = flags;
        BrunSet16(chunk + 2, 4);
        size = 4;
        bodyAt = 0;
        n = 0;
    } else {
        bodyAt = typeIndex == 0 ? 16 : 4;
        chunk[0] = type;
        chunk[1] = flags;
        size = bodyAt + n;
        uint32_t padding = (4 - (size % 4)) % 4;
        // The length field counts header and body; the padding follows outside it.
        BrunSet16(chunk + 2, (uint16_t)size);
        size += padding;
        if (typeIndex == 0) {
            (void)KorDebugPrint(BRUN_DEBUG_PACKET_PADDING, "Padding bytes = %d\n", (int)padding);
        }
    }
    if (r->chunk_length + size > BRUN_SCTP_CHUNK_AREA) {
        return 1;
    }
    if (n != 0) {
        if (data != nullptr) {
            memcpy(chunk + bodyAt, data, n);
        } else {
            (void)_BrunFillPacketPayload(node, params != nullptr ? BrunPacketPattern(params) : 0, chunk + bodyAt, n,
                                         nullptr, 0);
        }
    }
    const uint32_t offset = r->chunk_count == 0 ? 0 : r->chunk_length;
    if (typeIndex == 0) {
        (void)KorDebugPrint(BRUN_DEBUG_PACKET, "ChunkOffset = %d, SctpFeatures->TotalChunkLength = %d\n", (int)offset,
                            (int)(offset + size));
    }
    memcpy(r->options + BRUN_OPT_SCTP_CHUNKS + offset, chunk, size);
    r->chunk_count++;
    r->chunk_length = (uint16_t)(offset + size);
    r->length = r->chunk_length + 12u;
    return 0;
}
