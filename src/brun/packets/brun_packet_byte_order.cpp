// Conversion of a built frame's headers between the builder's host form and network order.
// Every conversion reverses the bytes of a field, so running it twice gives the frame back.
#include <cstring>

#include "brun_packet_internal.h"

namespace {

void _S16(uint8_t* p, uint32_t at) { _BrunSwapBytes(p + at, 2); }
void _S32(uint8_t* p, uint32_t at) { _BrunSwapBytes(p + at, 4); }
void _S64(uint8_t* p, uint32_t at) { _BrunSwapBytes(p + at, 8); }

// Chunk length in the current form of the chunk.
uint16_t _ChunkLength(const uint8_t* chunk, bool hostForm) {
    return hostForm ? BrunGet16(chunk + 2) : BrunGetBe16(chunk + 2);
}

void _SwapChunk(uint8_t* c) {
    switch (c[0]) {
    case 0:
        _S32(c, 4);
        _S16(c, 8);
        _S32(c, 12);
        break;
    case 1:
    case 2:
        _S32(c, 4);
        _S32(c, 8);
        _S32(c, 16);
        _S16(c, 12);
        _S16(c, 14);
        break;
    case 3:
        for (uint32_t at : {4u, 8u, 24u, 28u}) {
            _S32(c, at);
        }
        for (uint32_t at = 12; at <= 22; at += 2) {
            _S16(c, at);
        }
        break;
    case 4:
    case 5:
        _S16(c, 4);
        _S16(c, 6);
        for (uint32_t i = 0; i < 8; i++) {
            _S32(c, 8 + 4 * i);
        }
        break;
    case 6:
    case 9:
        for (uint32_t block = 0; block < 2; block++) {
            uint8_t* b = c + 4 + 36 * block;
            _S16(b, 0);
            _S16(b, 2);
            for (uint32_t i = 0; i < 8; i++) {
                _S32(b, 4 + 4 * i);
            }
        }
        break;
    case 7: _S32(c, 4); break;
    case 10:
        for (uint32_t i = 0; i < 8; i++) {
            _S32(c, 4 + 4 * i);
        }
        break;
    default: break;
    }
    _S16(c, 2);
}

// SCTP chunks behind the common header, bounded by the record's length.
void _SwapChunks(const BRUN_PACKET_HEADER* r, uint8_t* p, bool toNetwork) {
    uint32_t at = 12;
    for (uint32_t i = 0; i < r->chunk_count && at + 4 <= r->length; i++) {
        uint8_t* c = p + at;
        uint16_t before = _ChunkLength(c, toNetwork);
        uint32_t size = (uint32_t)before + ((4 - (before % 4)) % 4);
        if (size < 4 || at + size > r->length) {
            break;
        }
        _SwapChunk(c);
        at += size;
    }
}

void _SwapNfs(const BRUN_PACKET_HEADERS* stack, uint32_t index, uint8_t* p) {
    const BRUN_PACKET_HEADER* r = &stack->records[index];
    const bool behindTcp = _BrunOuterKind(stack, index) == BRUN_HEADER_TCP;
    if (behindTcp) {
        _S32(p, 0);  // the record mark
        p += 4;
    }
    if (r->kind == BRUN_HEADER_NFS_CALL) {
        uint32_t c = BrunGet32(r->header + 20);
        c = c > BRUN_NFS_MAX_OPAQUE ? BRUN_NFS_MAX_OPAQUE : c;
        uint32_t w = BrunGet32(r->header + 424);
        w = w > BRUN_NFS_MAX_OPAQUE ? BRUN_NFS_MAX_OPAQUE : w;
        for (uint32_t at = 0; at <= 20; at += 4) {
            _S32(p, at);
        }
        const uint32_t verifier = 24 + c + _BrunXdrPad(c);
        _S32(p, verifier);
        const uint32_t a = verifier + 4 + w + _BrunXdrPad(w);
        _S64(p, a);
        _S64(p, a + 8);
        _S32(p, a + 16);
        _S32(p, a + 20);
    } else {
        uint32_t v = BrunGet32(r->header + 12);
        v = v > BRUN_NFS_MAX_OPAQUE ? BRUN_NFS_MAX_OPAQUE : v;
        for (uint32_t at = 0; at <= 12; at += 4) {
            _S32(p, at);
        }
        const uint32_t accept = 16 + v + _BrunXdrPad(v);
        _S32(p, accept);
        for (uint32_t at = accept + 4; at < accept + 16; at += 4) {
            _S32(p, at);
        }
    }
}

}  // namespace

void _BrunSwapBytes(uint8_t* p, uint32_t width) {
    for (uint32_t i = 0; i < width / 2; i++) {
        uint8_t t = p[i];
        p[i] = p[width - 1 - i];
        p[width - 1 - i] = t;
    }
}

void _BrunSwapRecord(BRUN_ADAPTER_NODE* node, const BRUN_PACKET_HEADERS* stack, uint32_t index, uint8_t* p,
                     bool toNetwork) {
    (void)node;
    const BRUN_PACKET_HEADER* r = &stack->records[index];
    switch (r->kind) {
    case 1:
    case BRUN_HEADER_ETHERNET:
    case BRUN_HEADER_8023:
    case BRUN_HEADER_8023_LLC: _S16(p, 12); break;
    case BRUN_HEADER_SNAP:
        _S16(p, 12);
        _S16(p, 20);
        break;
    case BRUN_HEADER_VLAN:
        _S16(p, 12);
        _S16(p, 14);
        _S16(p, 16);
        break;
    case BRUN_HEADER_VLAN_SNAP:
        _S16(p, 12);
        _S16(p, 14);
        _S16(p, 16);
        _S16(p, 24);
        break;
    case BRUN_HEADER_PTP:
        _S16(p, 2);
        _S16(p, 6);
        _S16(p, 28);
        break;
    case BRUN_HEADER_IPV4:
        for (uint32_t at = 0; at <= 10; at += 2) {
            _S16(p, at);
        }
        _S32(p, 12);
        _S32(p, 16);
        break;
    case BRUN_HEADER_IPV6:
        _S32(p, 0);
        _S16(p, 4);
        for (uint32_t at = 8; at <= 38; at += 2) {
            _S16(p, at);
        }
        break;
    case BRUN_HEADER_AH:
        _S16(p, 2);
        _S32(p, 4);
        _S32(p, 8);
        _S64(p, 12);
        for (uint32_t at = 20; at <= 32 && at + 4 <= r->length; at += 4) {
            _S32(p, at);
        }
        break;
    case BRUN_HEADER_ESP:
        _S32(p, 0);
        _S32(p, 4);
        _S64(p, 8);
        break;
    case BRUN_HEADER_ICMP:
        _S16(p, 2);
        _S16(p, 4);
        _S16(p, 6);
        break;
    case BRUN_HEADER_TCP:
        for (uint32_t at : {0u, 2u, 12u, 14u, 16u, 18u}) {
            _S16(p, at);
        }
        _S32(p, 4);
        _S32(p, 8);
        break;
    case BRUN_HEADER_UDP:
        for (uint32_t at = 0; at <= 6; at += 2) {
            _S16(p, at);
        }
        break;
    case BRUN_HEADER_SCTP:
        _S16(p, 0);
        _S16(p, 2);
        _S32(p, 4);
        _S32(p, 8);
        _SwapChunks(r, p, toNetwork);
        break;
    case BRUN_HEADER_CTS_L3: {
        _S32(p, 0);
        _S32(p, 4);
        _S64(p, 8);
        uint32_t words = (r->length - 16) / 4;
        for (uint32_t i = 0; i < words; i++) {
            _S32(p, 16 + 4 * i);
        }
        break;
    }
    case BRUN_HEADER_NVGRE:
        _S16(p, 0);
        _S16(p, 2);
        break;
    case BRUN_HEADER_FCOE_DEVICE:
    case BRUN_HEADER_FCOE:
    case BRUN_HEADER_FCOE_DEVICE_ALT_SOF:
    case BRUN_HEADER_FCOE_ALT_SOF:
        for (uint32_t at : {12u, 14u, 16u, 18u, 20u, 28u, 46u, 48u, 50u}) {
            _S16(p, at);
        }
        for (uint32_t at : {24u, 32u, 36u, 40u, 52u}) {
            _S32(p, at);
        }
        break;
    case BRUN_HEADER_NFS_CALL:
    case BRUN_HEADER_NFS_REPLY: _SwapNfs(stack, index, p); break;
    default: break;
    }
}

KOR_STATUS _BrunSwapHeaderRange(BRUN_ADAPTER_NODE* node, uint32_t inner, uint32_t outer, uint8_t* frame,
                                uint32_t offset, bool toNetwork) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    if (stack == nullptr || frame == nullptr || outer >= BRUN_PACKET_HEADER_SLOTS || inner > outer) {
        return 1;
    }
    for (uint32_t i = outer + 1; i-- > inner;) {
        _BrunSwapRecord(node, stack, i, frame + offset, toNetwork);
        offset += stack->records[i].length;
    }
    return 0;
}

KOR_STATUS _BrunSwapHeadersToNetworkOrder(BRUN_ADAPTER_NODE* node, uint32_t count, uint8_t* frame) {
    if (count == 0 || count > BRUN_PACKET_HEADER_SLOTS) {
        return 1;
    }
    return _BrunSwapHeaderRange(node, 0, count - 1, frame, 0, true);
}

KOR_STATUS _BrunSwapHeadersToHostOrder(BRUN_ADAPTER_NODE* node, uint32_t count, uint8_t* frame) {
    if (count != 0 && count <= BRUN_PACKET_HEADER_SLOTS) {
        (void)_BrunSwapHeaderRange(node, 0, count - 1, frame, 0, false);
    }
    return 0;
}
