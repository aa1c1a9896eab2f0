// The Internet checksums of a frame whose headers are still in the builder's host form (IPv4
// header, TCP and UDP with the partial forms the checksum offloads expect), the L4 walks they
// use, and the SCTP checksum over a network-order frame.
//
// Header fields are summed as the host-order 16-bit words they are stored as, which gives the
// same ones-complement sum as the network-order words; option bytes and payload are summed as
// big-endian pairs.
#include <cstring>

#include "brun_packet_internal.h"

namespace {

constexpr uint32_t HOST_FRAME_BOUND = 2 * BRUN_MAX_FRAME;

uint32_t _SumHostWords(const uint8_t* p, uint32_t length) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i + 1 < length; i += 2) {
        sum += BrunGet16(p + i);
    }
    return sum;
}

uint32_t _SumBytes(const uint8_t* p, uint32_t length) {
    uint32_t sum = 0;
    uint32_t i = 0;
    for (; i + 1 < length; i += 2) {
        sum += ((uint32_t)p[i] << 8) | p[i + 1];
    }
    if (i < length) {
        sum += (uint32_t)p[i] << 8;
    }
    return sum;
}

uint16_t _Fold(uint32_t sum) {
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return (uint16_t)sum;
}

uint32_t _HostIpVersion(const uint8_t* l3) {
    if ((BrunGet16(l3) >> 12) == 4) {
        return 4;
    }
    if ((BrunGet32(l3) >> 28) == 6) {
        return 6;
    }
    return 0;
}

uint32_t _HostIpv4HeaderLength(const uint8_t* l3) { return ((BrunGet16(l3) >> 8) & 0xF) * 4u; }

// Walks from the IP header at `offset` to the L4 header: its offset, its kind (0 when the
// walk ends elsewhere) and the offset of the last IP header passed.
uint32_t _WalkToL4(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t offset, uint32_t version, uint32_t* kind,
                   uint32_t* lastIp) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    *kind = 0;
    *lastIp = offset;
    uint32_t protocol;
    if (version == 4) {
        protocol = frame[offset + 8];
        offset += _HostIpv4HeaderLength(frame + offset);
    } else {
        protocol = frame[offset + 6];
        uint32_t next = 0;
        offset = offset + _BrunSkipIpv6Extensions(frame, HOST_FRAME_BOUND, offset, &next);
        protocol = next;
    }
    for (uint32_t steps = 0; steps < BRUN_PACKET_HEADER_SLOTS; steps++) {
        switch (protocol) {
        case 4:
            *lastIp = offset;
            protocol = frame[offset + 8];
            offset += _HostIpv4HeaderLength(frame + offset);
            continue;
        case 41: {
            *lastIp = offset;
            uint32_t next = 0;
            offset += _BrunSkipIpv6Extensions(frame, HOST_FRAME_BOUND, offset, &next);
            protocol = next;
            continue;
        }
        case 6: *kind = BRUN_HEADER_TCP; return offset;
        case 17: *kind = BRUN_HEADER_UDP; return offset;
        case 132: *kind = BRUN_HEADER_SCTP; return offset;
        case 50: {
            int cts = stack != nullptr ? _BrunFindKind(stack, BRUN_HEADER_CTS_L3) : -1;
            *kind = BRUN_HEADER_TCP;
            return offset + (cts >= 0 ? stack->records[cts].length : 16);
        }
        case 51: *kind = BRUN_HEADER_TCP; return offset + 36;
        default: return offset;
        }
    }
    return offset;
}

uint32_t _PseudoAddresses(const uint8_t* ip, uint32_t version) {
    return version == 4 ? _SumHostWords(ip + 12, 8) : _SumHostWords(ip + 8, 32);
}

}  // namespace

uint32_t _BrunGetL3Offset(BRUN_ADAPTER_NODE* node, const uint8_t* frame) {
    uint32_t tag = _BrunFindPacketHeader(node, BRUN_FIND_CTS_L2 | BRUN_FIND_SIA);
    return tag > 16 ? tag : _BrunGetL2HeaderLength(frame, HOST_FRAME_BOUND);
}

namespace {

uint32_t _FindL4From(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t version, uint32_t* kind) {
    uint32_t k = 0;
    uint32_t lastIp = 0;
    uint32_t offset =
        frame != nullptr ? _WalkToL4(node, frame, _BrunGetL3Offset(node, frame), version, &k, &lastIp) : 0;
    if (kind != nullptr) {
        *kind = k;
    }
    return offset;
}

}  // namespace

uint32_t _BrunFindIpv4L4Header(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t* kind) {
    return _FindL4From(node, frame, 4, kind);
}

uint32_t _BrunFindIpv6L4Header(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t* kind) {
    return _FindL4From(node, frame, 6, kind);
}

uint16_t _BrunIpv4ChecksumAt(const uint8_t* frame, uint32_t l3) {
    const uint32_t length = _HostIpv4HeaderLength(frame + l3);
    if (length == 0) {
        return 0xFFFF;
    }
    uint32_t sum = _SumHostWords(frame + l3, 10) + _SumHostWords(frame + l3 + 12, 8);
    if (length > 20) {
        sum += _SumBytes(frame + l3 + 20, length - 20);
    }
    return (uint16_t)~_Fold(sum);
}

uint16_t _BrunTcpChecksumAt(const uint8_t* frame, uint32_t ip, uint32_t tcp, uint32_t mode, uint32_t frameLength) {
    if (tcp + 20 > frameLength) {
        return 0;
    }
    const uint32_t tcpLength = frameLength - tcp;
    uint32_t sum = _PseudoAddresses(frame + ip, _HostIpVersion(frame + ip)) + 6;
    if (mode == 2) {
        return _Fold(sum);
    }
    sum += tcpLength;
    if (mode == 1) {
        return _Fold(sum);
    }
    uint32_t headerLength = (BrunGet16(frame + tcp + 12) >> 12) * 4u;
    headerLength = headerLength < 20 ? 20 : headerLength > tcpLength ? tcpLength : headerLength;
    sum += _SumHostWords(frame + tcp, 16) + _SumHostWords(frame + tcp + 18, 2);
    sum += _SumBytes(frame + tcp + 20, headerLength - 20);
    sum += _SumBytes(frame + tcp + headerLength, tcpLength - headerLength);
    return (uint16_t)~_Fold(sum);
}

uint16_t _BrunUdpChecksumAt(const uint8_t* frame, uint32_t ip, uint32_t udp, bool pseudoOnly) {
    const uint32_t udpLength = BrunGet16(frame + udp + 4);
    uint32_t sum = _PseudoAddresses(frame + ip, _HostIpVersion(frame + ip)) + 17 + udpLength;
    uint16_t result;
    if (pseudoOnly) {
        result = _Fold(sum);
    } else {
        sum += _SumHostWords(frame + udp, 6);
        if (udpLength > 8) {
            sum += _SumBytes(frame + udp + 8, udpLength - 8);
        }
        result = (uint16_t)~_Fold(sum);
    }
    return result == 0 ? 0xFFFF : result;
}

uint16_t _BrunCalculateIpv4HeaderChecksum(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t* position) {
    if (frame == nullptr) {
        return 0xFFFF;
    }
    const uint32_t l3 = _BrunGetL3Offset(node, frame);
    if (_HostIpv4HeaderLength(frame + l3) != 0 && position != nullptr) {
        *position = l3 + 10;
    }
    return _BrunIpv4ChecksumAt(frame, l3);
}

namespace {

// The L4 header of a host-form frame and the IP header its pseudo-header takes: false when the
// frame holds no IP header.
bool _FindL4(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t* ip, uint32_t* l4) {
    if (frame == nullptr) {
        return false;
    }
    const uint32_t l3 = _BrunGetL3Offset(node, frame);
    const uint32_t version = _HostIpVersion(frame + l3);
    if (version == 0) {
        return false;
    }
    uint32_t kind = 0;
    *l4 = _WalkToL4(node, frame, l3, version, &kind, ip);
    return true;
}

}  // namespace

uint16_t _BrunCalculateTcpChecksum(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t* position, uint32_t mode,
                                   uint32_t frameLength) {
    uint32_t ip = 0;
    uint32_t tcp = 0;
    if (!_FindL4(node, frame, &ip, &tcp) || tcp + 20 > frameLength) {
        return 0;
    }
    if (position != nullptr) {
        *position = tcp + 16;
    }
    return _BrunTcpChecksumAt(frame, ip, tcp, mode, frameLength);
}

uint16_t _BrunCalculateUdpChecksum(BRUN_ADAPTER_NODE* node, const uint8_t* frame, uint32_t* position, bool pseudoOnly) {
    uint32_t ip = 0;
    uint32_t udp = 0;
    if (!_FindL4(node, frame, &ip, &udp)) {
        return 0;
    }
    if (position != nullptr) {
        *position = udp + 6;
    }
    return _BrunUdpChecksumAt(frame, ip, udp, pseudoOnly);
}

uint32_t _BrunCalculateSctpChecksum(BRUN_ADAPTER_NODE* node, uint8_t* frame, uint32_t* position, uint32_t frameLength,
                                    bool enabled) {
    (void)node;
    if (!enabled || position == nullptr || frame == nullptr) {
        return 0;
    }
    uint32_t kind = 0;
    const uint32_t sctp = _BrunFindL4Header(frame, frameLength, &kind);
    if (kind != BRUN_HEADER_SCTP || sctp + 12 > frameLength) {
        return 0;
    }
    memset(frame + sctp + 8, 0, 4);
    *position = sctp + 8;
    return _BrunCalculateCrc32c(frame + sctp, frameLength - sctp);
}
