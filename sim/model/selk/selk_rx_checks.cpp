// The receive checks of the simulated 40-gigabit adapter (selk_rx_checks.h).
#include "model/selk/selk_rx_checks.h"

#include "model/function.h"
#include "model/selk/selk_tunnels.h"
#include "wire/frame_checksums.h"
#include "wire/sctp_crc.h"

namespace hostsim::selk {

namespace {

constexpr size_t kEthernetHeader = 14;

// True when the frame carries an SCTP packet whose CRC is not the one computed over it.
bool sctpCrcBad(const uint8_t* data, size_t length) {
    size_t at = 0;
    size_t sctpLength = 0;
    if (!wire::sctpSpan(data, length, &at, &sctpLength)) {
        return false;
    }
    return wire::sctpCrc(data + at, sctpLength) != wire::storedSctpCrc(data + at + wire::kSctpCrcAt);
}

// The error bits of a frame's own headers (bits 22 and 23).
uint64_t plainChecksumErrors(const uint8_t* data, size_t length) {
    const wire::FrameLayout layout = wire::layoutOf(data, length);
    uint64_t errors = 0;
    if (layout.ipv4 && !wire::ipv4ChecksumGood(data, layout)) {
        errors |= kRxIpHeaderError;
    }
    const bool l4 = layout.ipv4 && layout.l4Offset != 0 &&
                    (layout.protocol == wire::kProtocolTcp || layout.protocol == wire::kProtocolUdp);
    if (l4 && !wire::l4ChecksumGood(data, layout)) {
        errors |= kRxL4Error;
    }
    if (sctpCrcBad(data, length)) {
        errors |= kRxL4Error;
    }
    return errors;
}

}  // namespace

uint64_t receiveChecksumErrors(Function& function, const uint8_t* data, size_t length, const uint16_t* udpPorts,
                               size_t portCount) {
    if (function.fault("rx_checksum_blind") != 0) {
        return 0;
    }
    size_t inner = 0;
    size_t innerLength = 0;
    if (!innerFrameOf(data, length, udpPorts, portCount, &inner, &innerLength)) {
        return plainChecksumErrors(data, length);
    }
    const wire::FrameLayout outer = wire::layoutOf(data, length);
    const uint64_t errors = wire::ipv4ChecksumGood(data, outer) ? 0 : kRxOuterIpHeaderError;
    uint64_t innerErrors = plainChecksumErrors(data + inner, innerLength);
    if ((innerErrors & kRxIpHeaderError) != 0) {
        innerErrors |= kRxL4Error;  // nothing behind a bad inner header is taken as checked
    }
    return errors | innerErrors;
}

uint64_t receivePacketType(const uint8_t* data, size_t length) {
    if (length < kEthernetHeader) {
        return 0;
    }
    const wire::FrameLayout layout = wire::layoutOf(data, length);
    uint8_t type = kPacketTypeL2;
    if (layout.ipOffset != 0) {
        type = layout.ipv4 ? kPacketTypeIpv4 : kPacketTypeIpv6;
        size_t at = 0;
        size_t sctpLength = 0;
        if (layout.protocol == wire::kProtocolTcp) {
            type += kPacketTypeTcp;
        } else if (layout.protocol == wire::kProtocolUdp) {
            type += kPacketTypeUdp;
        } else if (wire::sctpSpan(data, length, &at, &sctpLength)) {
            type += kPacketTypeSctp;
        }
    }
    return (uint64_t)type << kRxPacketTypeShift;
}

}  // namespace hostsim::selk
