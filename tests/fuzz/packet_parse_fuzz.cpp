// Feeds arbitrary bytes as a received frame to the received-frame parsers. Each parser is given
// the frame's exact length in a buffer of that size, so a read past the end is caught; every
// offset a parser gives back must lie within the frame, and the frame must be left as it was.
// The seeds (corpus/packet_parse/) are frames the builder makes, one per packet type; the unit
// test PacketFuzzSeeds keeps them equal to what the builder builds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "brun_packet_builder.h"

namespace {

void _Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > BRUN_MAX_FRAME) {
        return 0;
    }
    const uint32_t length = (uint32_t)size;
    std::vector<uint8_t> frame(data, data + size);
    const uint8_t* f = frame.data();

    uint32_t kind = 0;
    const uint32_t l2 = _BrunParseL2Header(f, length, &kind);
    _Check(l2 <= length && (l2 == 0) == (kind == 0));
    _Check(_BrunGetL2HeaderLength(f, length) <= length);
    (void)_BrunGetL2HeaderKind(f, length, &kind);

    uint32_t l3 = 0, protocol = 0, end = 0, l3Length = 0, l2Kind = 0, l3Kind = 0;
    if (_BrunParseL3Header(f, length, &l3, &protocol, &end, &l3Length, &l2Kind, &l3Kind) == 1) {
        _Check(l3 + l3Length <= length && end <= length);
        uint64_t chain = 0;
        uint32_t l4Kind = 0;
        const uint32_t l4 = l3Kind == BRUN_HEADER_IPV4 ? _BrunParseIpv4Packet(f, length, l3, &l4Kind, &chain)
                                                       : _BrunParseIpv6Packet(f, length, l3, &l4Kind, &chain);
        _Check(l4 <= length);
        if (l4Kind == BRUN_HEADER_SCTP && l4 != 0) {
            const uint32_t chunks = _BrunGetSctpChunksLength(f, length, l4);
            _Check(l4 + chunks <= length);
        }
        if ((l4Kind == BRUN_HEADER_TCP || l4Kind == BRUN_HEADER_UDP) && l4 != 0) {
            uint32_t nfs = 0;
            _Check(_BrunParseNfsHeader(f, length, l4, &l4Kind, &nfs) <= length);
        }
    }
    for (uint32_t at = 0; at < 64 && at < length; at += 14) {
        uint32_t next = 0;
        const uint32_t ipv6 = _BrunSkipIpv6Extensions(f, length, at, &next);
        _Check(ipv6 == 0 || (ipv6 >= 40 && at + ipv6 <= length));
    }
    uint64_t chain = 0;
    _Check(BrunGetPacketHeaderLength(f, length, &chain) <= length);
    _Check(_BrunGetTunnelInnerOffset(f, length) <= length);
    const uint32_t version = _BrunGetIpVersion(f, length, false);
    _Check(version == 0 || version == 4 || version == 6);
    (void)_BrunGetCommandPacketCode(f, length);
    (void)_BrunVerifyPacketDataCrc(f, length);
    _Check(memcmp(f, data, size) == 0);
    return 0;
}
