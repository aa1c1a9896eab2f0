// The simulated 40-gigabit adapter's transmit checksum insertion (selk_tx_offloads.h).
#include "model/selk/selk_tx_offloads.h"

#include "wire/frame_checksums.h"

namespace hostsim::selk {

namespace {

constexpr size_t kIpv4MinHeader = 20;
constexpr size_t kIpv6Header = 40;
constexpr size_t kTcpHeader = 20;
constexpr size_t kUdpHeader = 8;

uint16_t be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }

}  // namespace

void insertTxChecksums(std::vector<uint8_t>& frame, uint64_t word, bool ignore) {
    const uint64_t ipType = (word >> kTxIpTypeShift) & kTxIpTypeMask;
    const uint64_t l4Type = (word >> kTxL4TypeShift) & kTxL4TypeMask;
    if (ignore || ipType == 0) {
        return;
    }
    wire::FrameLayout layout;
    layout.ipOffset = (size_t)((word >> kTxMacLengthShift) & kTxLengthMask) * 2;
    layout.ipHeaderLength = (size_t)((word >> kTxIpLengthShift) & kTxLengthMask) * 4;
    layout.ipv4 = ipType != kTxIpTypeIpv6;
    const size_t at = layout.ipOffset;
    const size_t minimum = layout.ipv4 ? kIpv4MinHeader : kIpv6Header;
    if (layout.ipHeaderLength < minimum || at + layout.ipHeaderLength > frame.size()) {
        return;
    }
    const uint8_t* ip = frame.data() + at;
    layout.protocol = layout.ipv4 ? ip[9] : ip[6];
    const size_t total = layout.ipv4 ? be16(ip + 2) : kIpv6Header + be16(ip + 4);
    if (ipType == kTxIpTypeIpv4Checksum) {
        wire::insertIpv4Checksum(frame.data(), layout);
    }
    const size_t need = l4Type == kTxL4Tcp ? kTcpHeader : l4Type == kTxL4Udp ? kUdpHeader : 0;
    if (need == 0 || total < layout.ipHeaderLength + need || at + total > frame.size()) {
        return;
    }
    // The checksum goes where the descriptor's L4 type has it, whatever the IP header says.
    layout.protocol = l4Type == kTxL4Tcp ? wire::kProtocolTcp : wire::kProtocolUdp;
    layout.l4Offset = at + layout.ipHeaderLength;
    layout.l4Length = total - layout.ipHeaderLength;
    wire::insertL4Checksum(frame.data(), layout);
}

}  // namespace hostsim::selk
