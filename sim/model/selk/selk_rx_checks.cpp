// The receive checks of the simulated 40-gigabit adapter (selk_rx_checks.h).
#include "model/selk/selk_rx_checks.h"

#include "model/function.h"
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

}  // namespace

uint64_t receiveChecksumErrors(Function& function, const uint8_t* data, size_t length) {
    if (function.fault("rx_checksum_blind") != 0) {
        return 0;
    }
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
