// Copying the header records into a frame, outermost first, with the checks each kind's
// record must pass (unless the stack keeps its lengths as they stand).
#include <cstring>

#include "brun_packet_internal.h"
#include "kor_debug.h"

namespace {

constexpr KOR_STATUS COPY_REFUSED = 1;

bool _IsIpKind(uint32_t kind) { return kind == BRUN_HEADER_IPV4 || kind == BRUN_HEADER_IPV6; }

bool _IsL4Outer(uint32_t kind) {
    return _IsIpKind(kind) || kind == BRUN_HEADER_AH || kind == BRUN_HEADER_ESP || kind == BRUN_HEADER_CTS_L3;
}

struct CopyState {
    BRUN_ADAPTER_NODE* node;
    BRUN_PACKET_HEADERS* stack;
    uint32_t count;
    uint32_t payloadLength;
    bool validate;
    uint32_t lastL3;  // 4 after IPv4, 6 after IPv6
};

// VLAN tags of a tag header's option count: 81 00 00 1E, then 81 00 00 64.
uint32_t _OptionTags(uint8_t* out, uint32_t optionCount) {
    for (uint32_t i = 0; i < optionCount; i++) {
        out[4 * i] = 0x81;
        out[4 * i + 1] = 0x00;
        out[4 * i + 2] = 0x00;
        out[4 * i + 3] = i == 0 ? 0x1E : 0x64;
    }
    return 4 * optionCount;
}

uint32_t _CountingWords(uint8_t* out, uint32_t words) {
    for (uint32_t i = 0; i < words; i++) {
        out[2 * i] = (uint8_t)i;
        out[2 * i + 1] = (uint8_t)(i >> 8);
    }
    return 2 * words;
}

KOR_STATUS _CopyCtsL2(CopyState* s, const BRUN_PACKET_HEADER* r, uint8_t* out) {
    const uint8_t* h = r->header;
    const uint16_t next = BrunGet16(h + 14);
    if (s->validate && next != 0x0800 && next != 0x86DD) {
        return BRUN_STATUS_PACKET_UNKNOWN_KIND;
    }
    uint32_t optionCount = BrunGet32(h + 16) % 3;
    uint32_t tagLength = BrunGet32(h + 20) & 31;
    uint32_t at = 0;
    memcpy(out, h, 12);
    at = 12;
    at += _OptionTags(out + at, optionCount);
    BrunSetBe16(out + at, BrunGet16(h + 12));
    at += 2;
    at += _CountingWords(out + at, tagLength);
    BrunSetBe16(out + at, next);
    return 0;
}

KOR_STATUS _CopySia(CopyState* s, const BRUN_PACKET_HEADER* r, uint8_t* out) {
    const uint8_t* h = r->header;
    const uint16_t type = BrunGet16(h + 12);
    if (s->validate && type != 0x8847 && type != 0x0800 && type != 0x86DD) {
        return BRUN_STATUS_PACKET_UNKNOWN_KIND;
    }
    uint32_t optionCount = BrunGet32(h + 20) % 3;
    uint32_t skip = BrunGet32(h + 24) & 31;
    memcpy(out, h, 12);
    uint32_t at = 12;
    at += _OptionTags(out + at, optionCount);
    BrunSetBe16(out + at, type);
    at += 2;
    if (BrunGet16(h + 14) == 0x8848) {
        if (type == 0x0800) {
            static const uint8_t ipv4[20] = {0x45, 0, 0,   0,   0, 0, 0,   0,   255, 47,
                                             0,    0, 192, 168, 0, 1, 255, 255, 255, 255};
            memcpy(out + at, ipv4, 20);
            at += 20;
        } else {
            uint8_t ipv6[40] = {0x60, 0, 0, 0, 0, 0, 47, 64, 0x20, 0x01};
            memset(ipv6 + 24, 0xFF, 16);
            memcpy(out + at, ipv6, 40);
            at += 40;
        }
        static const uint8_t word[4] = {0x00, 0x00, 0x88, 0x48};
        memcpy(out + at, word, 4);
        at += 4;
    }
    at += _CountingWords(out + at, skip);
    const uint16_t next = BrunGet16(h + 18);
    if (next != 0 && at + 2 <= r->length) {
        BrunSetBe16(out + at, next);
    }
    return 0;
}

KOR_STATUS _CopyNfs(CopyState* s, uint32_t index, const BRUN_PACKET_HEADER* r, uint8_t* out) {
    const uint8_t* h = r->header;
    uint32_t at = 0;
    if (_BrunOuterKind(s->stack, index) == BRUN_HEADER_TCP) {
        BrunSet32(out, 0);  // record mark
        at = 4;
    }
    if (r->kind == BRUN_HEADER_NFS_CALL) {
        static const uint32_t words[5] = {0, 2, 100963, 4, 38};
        uint32_t c = BrunGet32(h + 20);
        uint32_t w = BrunGet32(h + 424);
        if (s->validate) {
            for (uint32_t i = 0; i < 5; i++) {
                if (BrunGet32(h + 4 * i) != words[i]) {
                    return BRUN_STATUS_PACKET_INVALID_HEADER;
                }
            }
        }
        if (c >= BRUN_NFS_MAX_OPAQUE || w >= BRUN_NFS_MAX_OPAQUE) {
            return BRUN_STATUS_PACKET_INVALID_HEADER;
        }
        memcpy(out + at, h, 24 + c + _BrunXdrPad(c));
        at += 24 + c + _BrunXdrPad(c);
        memcpy(out + at, h + 424, 4 + w + _BrunXdrPad(w));
        at += 4 + w + _BrunXdrPad(w);
        memcpy(out + at, h + BRUN_NFS_CALL_TRAILER, 24);
    } else {
        uint32_t v = BrunGet32(h + 12);
        if ((s->validate && BrunGet32(h + 4) != 1) || v >= BRUN_NFS_MAX_OPAQUE) {
            return BRUN_STATUS_PACKET_INVALID_HEADER;
        }
        memcpy(out + at, h, 16 + v + _BrunXdrPad(v));
        at += 16 + v + _BrunXdrPad(v);
        memcpy(out + at, h + 416, 4);
        at += 4;
        memcpy(out + at, h + BRUN_NFS_REPLY_TRAILER, 12);
    }
    return 0;
}

// The option text behind a fixed header: copied when the header-length nibble agrees.
void _CopyOptions(const BRUN_PACKET_HEADER* r, uint8_t* out, uint32_t nibble) {
    uint32_t length = 0;
    uint32_t padding = 0;
    uint32_t total = _BrunGetOptionsLength(_BrunOptionText(r), &length, &padding);
    if (total == 0 || nibble * 4 != 20 + total) {
        return;
    }
    memcpy(out + 20, r->header + 20, length);
    memset(out + 20 + length, 0, padding);
}

KOR_STATUS _CopyRecord(CopyState* s, uint32_t index, uint8_t* out) {
    BRUN_PACKET_HEADER* r = &s->stack->records[index];
    const uint8_t* h = r->header;
    const uint32_t outer = index + 1 < s->count ? s->stack->records[index + 1].kind : 0;
    const bool alone = s->count == 1;
    const bool validate = s->validate;
    switch (r->kind) {
    case BRUN_HEADER_ETHERNET: {
        uint16_t type = BrunGet16(h + 12);
        if (validate && type != 0x0800 && type != 0x86DD && type != 0x88F7 && !(alone && type == 0x8888)) {
            return BRUN_STATUS_PACKET_INVALID_HEADER;
        }
        memcpy(out, h, 14);
        return 0;
    }
    case BRUN_HEADER_VLAN: {
        uint16_t type = BrunGet16(h + 16);
        uint16_t vid = BrunGet16(h + 14) & 0x0FFF;
        if (validate && ((type != 0x0800 && type != 0x86DD && !(alone && type == 0x8888)) || vid < 1 || vid > 4094)) {
            return BRUN_STATUS_PACKET_INVALID_HEADER;
        }
        memcpy(out, h, 18);
        return 0;
    }
    case BRUN_HEADER_VLAN_SNAP: {
        uint16_t vid = BrunGet16(h + 14) & 0x0FFF;
        if (validate && (vid < 1 || vid > 4094)) {
            return BRUN_STATUS_PACKET_INVALID_HEADER;
        }
        if (validate && BrunGet16(h + 16) > 1500) {
            return COPY_REFUSED;
        }
        if (validate && s->count >= 2 && index >= 1 && !_IsIpKind(s->stack->records[index - 1].kind)) {
            return BRUN_STATUS_PACKET_INVALID_HEADER;
        }
        memcpy(out, h, 26);
        return 0;
    }
    case BRUN_HEADER_SNAP:
        if (validate && s->count >= 2 && index >= 1 && !_IsIpKind(s->stack->records[index - 1].kind)) {
            return BRUN_STATUS_PACKET_INVALID_HEADER;
        }
        memcpy(out, h, 22);
        return 0;
    case BRUN_HEADER_PTP:
        if (validate && s->count < 2) {
            return BRUN_STATUS_PACKET_INVALID_HEADER;
        }
        memcpy(out, h, 34);
        return 0;
    case BRUN_HEADER_8023:
        if (validate && BrunGet16(h + 12) > 1500) {
            return COPY_REFUSED;
        }
        memcpy(out, h, 14);
        return 0;
    case BRUN_HEADER_IPV4: {
        const uint16_t first = BrunGet16(h);
        const uint32_t nibble = (first >> 8) & 0xF;
        const bool options = _BrunOptionText(r)[0] != 0;
        if (validate) {
            static const uint8_t protocols[] = {1, 4, 6, 17, 41, 47, 50, 51, 132, 253};
            const uint8_t protocol = h[8];
            bool known = memchr(protocols, protocol, sizeof(protocols)) != nullptr;
            uint8_t expected = (uint8_t)_BrunGetIpProtocolForInnerHeader(s->node, index);
            if ((!options && first != 0x4500) || BrunGet16(h + 2) < (options ? 21 : 20) || !known ||
                protocol != expected || BrunGet16(h + 10) != 0) {
                return BRUN_STATUS_PACKET_INVALID_HEADER;
            }
        }
        memcpy(out, h, 20);
        if (nibble > 5 && options) {
            _CopyOptions(r, out, nibble);
        }
        s->lastL3 = 4;
        return 0;
    }
    case BRUN_HEADER_IPV6: {
        const uint8_t next = h[6];
        if (validate) {
            static const uint8_t nexts[] = {1, 4, 6, 17, 41, 50, 51, 59, 132, 254};
            if ((BrunGet32(h) >> 28) != 6 ||
                (memchr(nexts, next, sizeof(nexts)) == nullptr && !_BrunIsIpv6Extension(next))) {
                return BRUN_STATUS_PACKET_INVALID_HEADER;
            }
        }
        memcpy(out, h, 40);
        if (r->options[BRUN_OPT_IPV6_EXTENSIONS_PRESENT] && r->length > 40) {
            memcpy(out + 40, r->options, r->length - 40);
        }
        s->lastL3 = 6;
        return 0;
    }
    case BRUN_HEADER_AH:
        if (validate && !_IsIpKind(outer)) {
            return COPY_REFUSED;
        }
        memcpy(out, h, r->length < 36 ? r->length : 36);
        if (r->length >= 40) {
            static const uint8_t tail[4] = {0x00, 0x01, 0x02, 0x03};
            memcpy(out + 36, tail, 4);
        }
        return 0;
    case BRUN_HEADER_ESP:
        if (validate && !_IsIpKind(outer)) {
            return COPY_REFUSED;
        }
        memcpy(out, h, 16);
        return 0;
    case BRUN_HEADER_CTS_L3:
        if (validate && !_IsIpKind(outer)) {
            return BRUN_STATUS_PACKET_UNKNOWN_KIND;
        }
        memcpy(out, h, r->length);
        return 0;
    case BRUN_HEADER_TCP: {
        const uint16_t word = BrunGet16(h + 12);
        const uint32_t nibble = word >> 12;
        const bool options = _BrunOptionText(r)[0] != 0;
        if (validate) {
            bool synFin = (word & 0x3) == 0x3;
            uint32_t optionLength = _BrunGetOptionsLength(_BrunOptionText(r), nullptr, nullptr);
            if ((s->count >= 2 && !_IsL4Outer(outer)) || (word & 0x0FC0) != 0 || synFin || BrunGet16(h + 16) != 0 ||
                (!options && nibble != 5) || (options && nibble * 4 != 20 + optionLength)) {
                return BRUN_STATUS_PACKET_INVALID_HEADER;
            }
        }
        memcpy(out, h, 20);
        if (options) {
            _CopyOptions(r, out, nibble);
        }
        if (r->options[BRUN_OPT_TCP_ADVANCE_SEQUENCE]) {
            s->stack->sequence = BrunGet32(h + 4) + s->payloadLength;
        }
        return 0;
    }
    case BRUN_HEADER_UDP:
        if (validate && ((s->count >= 2 && !_IsL4Outer(outer)) || BrunGet16(h + 6) != 0)) {
            return BRUN_STATUS_PACKET_INVALID_HEADER;
        }
        memcpy(out, h, 8);
        return 0;
    case BRUN_HEADER_SCTP: {
        KOR_STATUS status = 0;
        if (validate && s->count >= 2 && outer != BRUN_HEADER_IPV4 && outer != BRUN_HEADER_IPV6 &&
            outer != BRUN_HEADER_AH && outer != BRUN_HEADER_ESP) {
            status = BRUN_STATUS_PACKET_INVALID_HEADER;
            (void)KorDebugPrint(BRUN_DEBUG_PACKET, "Sctp packet header build error\n");
        } else {
            memcpy(out, h, 12);
            if (r->chunk_count != 0) {
                memcpy(out + 12, r->options + BRUN_OPT_SCTP_CHUNKS, r->chunk_length);
            }
        }
        return status;
    }
    case BRUN_HEADER_NFS_CALL:
    case BRUN_HEADER_NFS_REPLY: return _CopyNfs(s, index, r, out);
    case BRUN_HEADER_SIA: return _CopySia(s, r, out);
    case BRUN_HEADER_CTS_L2: return _CopyCtsL2(s, r, out);
    case BRUN_HEADER_NVGRE:
        if (validate && BrunGet16(h) != 0x2000 && BrunGet16(h + 2) != 0x6558) {
            return BRUN_STATUS_PACKET_INVALID_HEADER;
        }
        memcpy(out, h, 8);
        return 0;
    case BRUN_HEADER_VXLAN:
        if (validate && h[0] != 0x08) {
            return BRUN_STATUS_PACKET_INVALID_HEADER;
        }
        memcpy(out, h, 8);
        return 0;
    default: return BRUN_STATUS_PACKET_INVALID_HEADER;
    }
}

}  // namespace

// Copies the records into the frame; the length copied (the walk stops at the first record
// that fails).
uint32_t _BrunCopyHeadersToPacket(BRUN_ADAPTER_NODE* node, uint8_t* frame, uint32_t payloadLength) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || frame == nullptr) {
        return 0;
    }
    CopyState s{node, stack, _BrunGetPacketHeaderCount(stack), payloadLength, stack->keep_lengths == 0, 0};
    uint32_t offset = 0;
    for (uint32_t i = s.count; i-- > 0;) {
        if (_CopyRecord(&s, i, frame + offset) != 0) {
            break;
        }
        offset += stack->records[i].length;
    }
    return offset;
}
