// The receive checksum checks of the simulated 100-gigabit adapter (vexa_rx_checks.h).
#include "model/vexa/vexa_rx_checks.h"

#include "model/function.h"
#include "wire/frame_checksums.h"

namespace hostsim::vexa {

namespace {

// Bits of write-back quadword 1, returned ready-shifted so they can be ORed into it.
constexpr uint64_t kRxIpHeaderError = 1ull << 22;
constexpr uint64_t kRxL4ChecksumError = 1ull << 23;

}  // namespace

uint64_t rxChecksumErrors(Function& function, const std::vector<uint8_t>& data) {
    const wire::FrameLayout at = wire::layoutOf(data.data(), data.size());
    if (function.fault("rx_checksum_blind") != 0 || !at.ipv4) {
        return 0;
    }
    // A zero layer 4 offset or another protocol leaves only the header check. With both checksums
    // wrong the result is 0xC00000, bits 22 and 23 together.
    const bool segment = at.l4Offset != 0 && (at.protocol == wire::kProtocolTcp || at.protocol == wire::kProtocolUdp);
    return (wire::ipv4ChecksumGood(data.data(), at) ? 0 : kRxIpHeaderError) |
           (segment && !wire::l4ChecksumGood(data.data(), at) ? kRxL4ChecksumError : 0);
}

}  // namespace hostsim::vexa
