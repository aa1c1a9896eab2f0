// The tunnelled frames of the simulated 10-gigabit MAC (parvox_tunnels.h).
#include "model/parvox/parvox_tunnels.h"

#include "wire/frame_bytes.h"
#include "wire/frame_checksums.h"

namespace hostsim::parvox {

namespace {

constexpr uint8_t kProtocolGre = 47;
constexpr uint16_t kGreChecksumPresent = 0x8000;
constexpr uint16_t kGreEthernet = 0x6558;
constexpr size_t kGreHeader = 4;
constexpr size_t kVxlanHeader = 8;
constexpr size_t kUdpHeader = 8;
constexpr size_t kVxlanIdAt = 4;

}  // namespace

TunnelFrame tunnelFrameOf(const uint8_t* data, size_t length, uint16_t vxlanPort) {
    TunnelFrame t;
    const wire::FrameLayout l = wire::layoutOf(data, length);
    if (l.ipOffset == 0) {
        return t;
    }
    const size_t l4 = l.ipOffset + l.ipHeaderLength;
    if (l.protocol == wire::kProtocolUdp && vxlanPort != 0 && l4 + kUdpHeader + kVxlanHeader <= length &&
        wire::be16(data + l4 + 2) == vxlanPort) {
        t.type = kTunnelVxlan;
        t.idOffset = l4 + kUdpHeader + kVxlanIdAt;
        t.inner = l4 + kUdpHeader + kVxlanHeader;
    } else if (l.protocol == kProtocolGre && l4 + kGreHeader <= length) {
        const uint16_t flags = wire::be16(data + l4);
        // The NVGRE header always holds the key word (the virtual subnet and flow ids): it is
        // taken as there whether or not the flags announce it.
        const size_t key = l4 + kGreHeader + ((flags & kGreChecksumPresent) != 0 ? 4 : 0);
        if (wire::be16(data + l4 + 2) != kGreEthernet || key + 4 > length) {
            return t;
        }
        t.type = kTunnelNvgre;
        t.idOffset = key;
        t.inner = key + 4;
    } else {
        return t;
    }
    t.present = true;
    return t;
}

}  // namespace hostsim::parvox
