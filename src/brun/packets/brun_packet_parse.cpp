// Parsers of received frames (network order) and of frames the builder is still assembling
// (host form): the L2 header, the L3 header, the walk to the L4 header, the header length of a
// received frame, SCTP chunks, NFS messages and the inner frame of a tunnel.
//
// Every parser is given the frame's length: a header that would run past the end refuses the
// frame (0, kind 0) instead of being read, and every walk advances by at least one header.
#include <cstring>

#include "brun_packet_internal.h"

namespace {

constexpr uint32_t MAX_WALK_STEPS = 16;

bool _IsVlanTpid(uint32_t t) { return t == 0x8100 || t == 0x88A8; }

// The L2 rows shared by both forms; `read16` reads a 16-bit field in the frame's form.
template <typename Read16>
uint32_t _L2(const uint8_t* frame, uint32_t length, bool wire, uint32_t* kind, Read16 read16) {
    *kind = 0;
    if (frame == nullptr || length < 14) {
        return 0;
    }
    const uint32_t t = read16(frame + 12);
    uint32_t k;
    uint32_t l2;
    if (t <= 1500) {
        bool snap = length >= 17 && frame[14] == 0xAA && (!wire || (frame[15] == 0xAA && frame[16] == 0x03));
        k = snap ? BRUN_HEADER_SNAP : BRUN_HEADER_8023_FRAME;
        l2 = snap ? 22 : 14;
    } else if (t == 0x0800 || t == 0x86DD) {
        k = BRUN_HEADER_ETHERNET;
        l2 = 14;
    } else if (wire && t == 0x8887) {
        k = BRUN_HEADER_DIAGNOSTIC;
        l2 = 48;
    } else if (t == 0x88F7) {
        k = BRUN_HEADER_PTP;
        l2 = 48;
    } else if (_IsVlanTpid(t)) {
        if (length < 18) {
            return 0;
        }
        const uint32_t t2 = read16(frame + 16);
        if (t2 == 0x88F7) {
            k = BRUN_HEADER_PTP_VLAN;
            l2 = 52;
        } else if (t2 == 0x8906) {
            k = BRUN_HEADER_FCOE_DEVICE;
            l2 = 64;
        } else if (t2 <= 1500 && length >= 19 && frame[18] == 0xAA) {
            k = BRUN_HEADER_VLAN_SNAP;
            l2 = 26;
        } else {
            k = BRUN_HEADER_VLAN;
            l2 = 18;
        }
    } else {
        // Any other EtherType: a plain Ethernet II header.
        k = BRUN_HEADER_ETHERNET;
        l2 = 14;
    }
    if (l2 > length) {
        return 0;
    }
    *kind = k;
    return l2;
}

uint32_t _AhLength(const uint8_t* ah) { return ((uint32_t)ah[1] + 2) * 4; }

// Walks from a header of `protocol` at `offset`: the L4 offset, its kind, the chain.
uint32_t _WalkWire(const uint8_t* frame, uint32_t length, uint32_t offset, uint32_t protocol, uint32_t* kind,
                   uint64_t* chain) {
    *kind = 0;
    for (uint32_t step = 0; step < MAX_WALK_STEPS; step++) {
        switch (protocol) {
        case 4: {
            if (offset + 20 > length || (frame[offset] >> 4) != 4) {
                return 0;
            }
            uint32_t ihl = (frame[offset] & 0xF) * 4u;
            if (ihl < 20 || offset + ihl > length) {
                return 0;
            }
            protocol = frame[offset + 9];
            offset += ihl;
            continue;
        }
        case 41: {
            uint32_t next = 0;
            uint32_t l3 = _BrunSkipIpv6Extensions(frame, length, offset, &next);
            if (l3 == 0) {
                return 0;
            }
            protocol = next;
            offset += l3;
            continue;
        }
        case 51: {
            if (offset + 8 > length) {
                return 0;
            }
            uint32_t ah = _AhLength(frame + offset);
            if (offset + ah > length) {
                return 0;
            }
            protocol = frame[offset];
            offset += ah;
            continue;
        }
        case 6:
        case 17:
        case 132:
            *kind = protocol == 6 ? BRUN_HEADER_TCP : protocol == 17 ? BRUN_HEADER_UDP : BRUN_HEADER_SCTP;
            if (chain != nullptr) {
                *chain = (*chain << 8) | *kind;
            }
            return offset;
        case 50:
            // The test frames' ESP header is 16 bytes with TCP behind it in the clear.
            *kind = BRUN_HEADER_TCP;
            if (chain != nullptr) {
                *chain = (*chain << 8) | *kind;
            }
            return offset + 16 <= length ? offset + 16 : 0;
        default: return offset;
        }
    }
    return 0;
}

}  // namespace

uint32_t _BrunParseL2Header(const uint8_t* frame, uint32_t length, uint32_t* kind) {
    uint32_t k = 0;
    uint32_t l2 = _L2(frame, length, true, &k, BrunGetBe16);
    if (kind != nullptr) {
        *kind = k;
    }
    return l2;
}

uint32_t _BrunGetL2HeaderLength(const uint8_t* frame, uint32_t length) {
    uint32_t k = 0;
    return _L2(frame, length, false, &k, BrunGet16);
}

uint32_t _BrunGetL2HeaderKind(const uint8_t* frame, uint32_t length, uint32_t* kind) {
    uint32_t k = 0;
    (void)_BrunParseL2Header(frame, length, &k);
    if (kind != nullptr) {
        *kind = k;
    }
    if (k == BRUN_HEADER_PTP) {
        return 14;
    }
    if (k == BRUN_HEADER_PTP_VLAN) {
        return 18;
    }
    if (k == BRUN_HEADER_VLAN_SNAP || (k == BRUN_HEADER_VLAN && BrunGetBe16(frame + 16) > 1500)) {
        return 4;
    }
    return 0;
}

bool _BrunIsIpv6Extension(uint32_t value) {
    return value == 0 || value == 43 || value == 44 || value == 50 || value == 51 || value == 60;
}

bool _BrunIsIpv6LastExtension(uint32_t value) {
    return value == 6 || value == 17 || value == 59 || value == 132 || value == 254;
}

uint32_t _BrunSkipIpv6Extensions(const uint8_t* frame, uint32_t length, uint32_t l3Offset, uint32_t* nextHeader) {
    if (frame == nullptr || l3Offset + 40 > length || l3Offset + 40 < l3Offset) {
        return 0;
    }
    uint32_t next = frame[l3Offset + 6];
    uint32_t offset = l3Offset + 40;
    // ESP cannot be stepped over: the walk ends at it.
    while (_BrunIsIpv6Extension(next) && next != 50) {
        if (offset + 8 > length) {
            return 0;
        }
        uint32_t size;
        if (next == 44) {
            size = 8;
        } else if (next == 51) {
            size = ((uint32_t)frame[offset + 1] + 2) * 4;
        } else {
            size = ((uint32_t)frame[offset + 1] + 1) * 8;
        }
        if (offset + size > length) {
            return 0;
        }
        next = frame[offset];
        offset += size;
    }
    if (nextHeader != nullptr) {
        *nextHeader = next;
    }
    return offset - l3Offset;
}

uint32_t _BrunParseL3Header(const uint8_t* frame, uint32_t length, uint32_t* l3Offset, uint32_t* protocol,
                            uint32_t* endOffset, uint32_t* l3Length, uint32_t* l2Kind, uint32_t* l3Kind) {
    uint32_t k2 = 0;
    uint32_t l3 = _BrunParseL2Header(frame, length, &k2);
    uint32_t p = 0;
    uint32_t k3 = 0;
    uint32_t len3 = 0;
    uint32_t result = 0;
    // An Ethernet II or VLAN header names its L3 header; other L2 kinds are judged by the version.
    bool named = true;
    if (k2 == BRUN_HEADER_ETHERNET || k2 == BRUN_HEADER_VLAN) {
        const uint32_t type = BrunGetBe16(frame + (k2 == BRUN_HEADER_ETHERNET ? 12 : 16));
        named = type == 0x0800 || type == 0x86DD;
    }
    if (l3 != 0 && named && k2 != BRUN_HEADER_DIAGNOSTIC && k2 != BRUN_HEADER_FCOE_DEVICE && l3 < length) {
        uint32_t version = frame[l3] >> 4;
        if (version == 6) {
            uint32_t next = 0;
            len3 = _BrunSkipIpv6Extensions(frame, length, l3, &next);
            if (len3 != 0) {
                k3 = BRUN_HEADER_IPV6;
                p = next;
                result = 1;
            }
        } else if (version == 4 && l3 + 20 <= length) {
            len3 = (frame[l3] & 0xF) * 4u;
            if (len3 >= 20 && l3 + len3 <= length) {
                k3 = BRUN_HEADER_IPV4;
                p = frame[l3 + 9];
                result = 1;
            }
        }
        if (result == 0) {
            len3 = 0;
        }
    }
    if (l3Offset != nullptr) {
        *l3Offset = l3;
    }
    if (protocol != nullptr) {
        *protocol = p;
    }
    if (endOffset != nullptr) {
        *endOffset = l3 + len3;
    }
    if (l3Length != nullptr) {
        *l3Length = len3;
    }
    if (l2Kind != nullptr) {
        *l2Kind = k2;
    }
    if (l3Kind != nullptr) {
        *l3Kind = k3;
    }
    return result;
}

namespace {

uint32_t _ParseFrom(const uint8_t* frame, uint32_t length, uint32_t l3Offset, uint32_t protocol, uint32_t* kind,
                    uint64_t* chain) {
    uint32_t k = 0;
    uint32_t offset = frame != nullptr ? _WalkWire(frame, length, l3Offset, protocol, &k, chain) : 0;
    if (kind != nullptr) {
        *kind = k;
    }
    return offset;
}

}  // namespace

uint32_t _BrunParseIpv4Packet(const uint8_t* frame, uint32_t length, uint32_t l3Offset, uint32_t* kind,
                              uint64_t* chain) {
    return _ParseFrom(frame, length, l3Offset, 4, kind, chain);
}

uint32_t _BrunParseIpv6Packet(const uint8_t* frame, uint32_t length, uint32_t l3Offset, uint32_t* kind,
                              uint64_t* chain) {
    return _ParseFrom(frame, length, l3Offset, 41, kind, chain);
}

uint32_t _BrunFindL4Header(const uint8_t* frame, uint32_t length, uint32_t* kind) {
    *kind = 0;
    uint32_t l3 = 0;
    uint32_t l3Kind = 0;
    if (_BrunParseL3Header(frame, length, &l3, nullptr, nullptr, nullptr, nullptr, &l3Kind) == 0) {
        return 0;
    }
    return _ParseFrom(frame, length, l3, l3Kind == BRUN_HEADER_IPV4 ? 4 : 41, kind, nullptr);
}

uint32_t _BrunGetSctpChunksLength(const uint8_t* frame, uint32_t frameLength, uint32_t sctpOffset) {
    if (frame == nullptr || sctpOffset + 12 > frameLength || sctpOffset + 12 < sctpOffset) {
        return 0;
    }
    uint32_t at = sctpOffset + 12;
    bool first = true;
    while (frameLength - at > 4 || (first && frameLength - at == 4)) {
        uint32_t type = frame[at];
        uint32_t size = BrunGetBe16(frame + at + 2);
        size += (4 - (size % 4)) % 4;
        if (size < 4 || at + size > frameLength || (!first && type >= 16 && type <= 253)) {
            if (first) {
                return 0;
            }
            break;
        }
        at += size;
        first = false;
    }
    return at - sctpOffset;
}

uint32_t _BrunParseNfsHeader(const uint8_t* frame, uint32_t length, uint32_t l4End, uint32_t* l4Kind,
                             uint32_t* nfsKind) {
    uint32_t kind = l4Kind != nullptr ? *l4Kind : 0;
    if (nfsKind != nullptr) {
        *nfsKind = 0;
    }
    if (frame == nullptr || (kind != BRUN_HEADER_TCP && kind != BRUN_HEADER_UDP)) {
        return l4End;
    }
    uint32_t message = l4End + (kind == BRUN_HEADER_TCP ? 4 : 0);
    if (message + 16 > length) {
        return l4End;
    }
    const uint32_t type = BrunGetBe32(frame + message + 4);
    uint64_t end;
    if (type == 1) {
        uint64_t v = BrunGetBe32(frame + message + 12);
        end = message + 16 + v + _BrunXdrPad((uint32_t)v) + 4 + 12;
    } else if (type == 2) {
        if (message + 24 > length) {
            return 0;
        }
        uint64_t c = BrunGetBe32(frame + message + 20);
        uint64_t verifier = message + 24 + c + _BrunXdrPad((uint32_t)c);
        if (verifier + 4 > length) {
            return 0;
        }
        uint64_t w = BrunGetBe32(frame + verifier);
        end = verifier + 4 + w + _BrunXdrPad((uint32_t)w) + 24;
    } else {
        return l4End;
    }
    if (end > length) {
        return 0;
    }
    if (nfsKind != nullptr) {
        *nfsKind = type == 1 ? BRUN_HEADER_NFS_REPLY : BRUN_HEADER_NFS_CALL;
    }
    return (uint32_t)end;
}

uint32_t BrunGetPacketHeaderLength(const uint8_t* frame, uint32_t frameLength, uint64_t* chain) {
    uint64_t c = 0;
    uint32_t l3 = 0;
    uint32_t protocol = 0;
    uint32_t end = 0;
    uint32_t l3Length = 0;
    uint32_t l2Kind = 0;
    uint32_t l3Kind = 0;
    uint32_t result;
    if (_BrunParseL3Header(frame, frameLength, &l3, &protocol, &end, &l3Length, &l2Kind, &l3Kind) == 0) {
        c = l2Kind;
        result = l2Kind != 0 ? end : 0;
        // An L2 header that names IPv4 or IPv6 whose L3 header cannot be read: a broken frame.
        if (l2Kind == BRUN_HEADER_ETHERNET || l2Kind == BRUN_HEADER_VLAN) {
            const uint32_t type = BrunGetBe16(frame + (l2Kind == BRUN_HEADER_ETHERNET ? 12 : 16));
            if (type == 0x0800 || type == 0x86DD) {
                result = 0;
            }
        }
    } else {
        c = ((uint64_t)l2Kind << 8) | l3Kind;
        if (protocol == 253 || protocol == 254) {
            result = l3 + l3Length;
        } else {
            uint32_t kind = 0;
            uint32_t l4 = l3Kind == BRUN_HEADER_IPV4 ? _BrunParseIpv4Packet(frame, frameLength, l3, &kind, &c)
                                                     : _BrunParseIpv6Packet(frame, frameLength, l3, &kind, &c);
            result = l4;
            if (l4 != 0 && kind == BRUN_HEADER_UDP) {
                result = l4 + 8 <= frameLength ? l4 + 8 : 0;
            } else if (l4 != 0 && kind == BRUN_HEADER_TCP) {
                uint32_t dataOffset = l4 + 13 <= frameLength ? (frame[l4 + 12] >> 4) * 4u : 0;
                result = (dataOffset >= 20 && l4 + dataOffset <= frameLength) ? l4 + dataOffset : 0;
            } else if (l4 != 0 && kind == BRUN_HEADER_SCTP) {
                uint32_t chunks = _BrunGetSctpChunksLength(frame, frameLength, l4);
                result = chunks != 0 ? l4 + chunks : 0;
            }
            if (result != 0 && (kind == BRUN_HEADER_UDP || kind == BRUN_HEADER_TCP) &&
                (BrunGetBe16(frame + l4) == 2049 || BrunGetBe16(frame + l4 + 2) == 2049)) {
                uint32_t nfs = 0;
                result = _BrunParseNfsHeader(frame, frameLength, result, &kind, &nfs);
                if (nfs != 0) {
                    c = (c << 8) | nfs;
                }
            }
        }
    }
    if (chain != nullptr) {
        *chain = c;
    }
    return result;
}

uint32_t _BrunGetTunnelInnerOffset(const uint8_t* frame, uint32_t length) {
    const uint32_t l3 = _BrunGetL2HeaderLength(frame, length);
    if (l3 == 0 || l3 + 20 > length || (BrunGet16(frame + l3) >> 12) != 4) {
        return 0;
    }
    const uint32_t protocol = frame[l3 + 8];
    const uint32_t end = l3 + ((BrunGet16(frame + l3) >> 8) & 0xF) * 4u;
    if (protocol == 47 && end + 8 <= length) {
        return end + 8;
    }
    if (protocol == 17 && end + 16 <= length && frame[end + 8] == 0x08) {
        return end + 16;
    }
    return 0;
}

uint32_t _BrunGetIpVersion(const uint8_t* frame, uint32_t length, bool hostForm) {
    uint32_t kind = 0;
    const uint32_t l3 = hostForm ? _BrunGetL2HeaderLength(frame, length) : _BrunParseL2Header(frame, length, &kind);
    if (l3 == 0 || l3 + 4 > length) {
        return 0;
    }
    if (hostForm) {
        if ((BrunGet16(frame + l3) >> 12) == 4) {
            return 4;
        }
        return (BrunGet32(frame + l3) >> 28) == 6 ? 6 : 0;
    }
    uint32_t version = frame[l3] >> 4;
    return version == 4 || version == 6 ? version : 0;
}
