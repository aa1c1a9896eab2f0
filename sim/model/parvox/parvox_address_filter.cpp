// The simulated 10-gigabit MAC's receive-address filter (parvox_address_filter.h).
#include "model/parvox/parvox_address_filter.h"

#include "model/parvox/parvox_registers.h"

namespace hostsim::parvox {
namespace {

constexpr uint32_t kFilterControl = 0x5080;
constexpr uint32_t kMulticastPromiscuous = 1u << 8;
constexpr uint32_t kUnicastPromiscuous = 1u << 9;
constexpr uint32_t kBroadcastAccept = 1u << 10;
constexpr uint32_t kMulticastControl = 0x5090;
constexpr uint32_t kMulticastFilterType = 0x3;
constexpr uint32_t kMulticastTableOn = 1u << 2;
constexpr uint32_t kMulticastTable = 0x5200;
constexpr uint32_t kVectorBits = 0xFFF;
constexpr uint32_t kReceiveAddressesTqa = 16;

// Builds the two words the way the register pair holds them: 02:00:00:00:00:05 gives low
// 0x00000002 and high 0x0500. The first match ends the scan, so a duplicate entry changes nothing.
bool heldByReceiveAddress(const uint8_t* a, const std::function<uint32_t(uint32_t)>& reg, bool tqa) {
    const uint32_t low = (uint32_t)a[0] | (uint32_t)a[1] << 8 | (uint32_t)a[2] << 16 | (uint32_t)a[3] << 24;
    const uint32_t high = (uint32_t)a[4] | (uint32_t)a[5] << 8;
    const uint32_t entries = tqa ? kReceiveAddressesTqa : kReceiveAddresses;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t at = receiveAddressLow(i);
        const uint32_t h = reg(at + 4);
        // The low word is read last, once the entry is valid and bytes 4-5 match; the 0xFFFF mask
        // keeps the valid bit out of the comparison.
        if ((h & kRarValid) != 0 && (h & 0xFFFF) == high && reg(at) == low) {
            return true;
        }
    }
    return false;
}

// For 01:00:5E:00:00:FB type 0 gives 0xFB0 and type 3 gives 0xB00: the mask cuts what the wider
// shifts push past bit 11.
uint32_t multicastVector(const uint8_t* a, uint32_t filterType) {
    switch (filterType) {
    case 0: return ((uint32_t)a[4] >> 4 | (uint32_t)a[5] << 4) & kVectorBits;
    case 1: return ((uint32_t)a[4] >> 3 | (uint32_t)a[5] << 5) & kVectorBits;
    case 2: return ((uint32_t)a[4] >> 2 | (uint32_t)a[5] << 6) & kVectorBits;
    default: return ((uint32_t)a[4] | (uint32_t)a[5] << 8) & kVectorBits;
    }
}

}  // namespace

bool receiveAddressAccepted(const uint8_t* data, size_t length, const std::function<uint32_t(uint32_t)>& reg,
                            bool tqa) {
    if (length < 6) {
        return false;
    }
    const uint32_t control = reg(kFilterControl);
    bool broadcast = true;
    for (size_t i = 0; i < 6; ++i) {
        broadcast = broadcast && data[i] == 0xFF;
    }
    // Broadcast is settled first because all ones also has the group bit set; with broadcast
    // accept off the frame is refused even under multicast promiscuous.
    if (broadcast) {
        return (control & kBroadcastAccept) != 0;
    }
    if ((data[0] & 1) == 0) {
        return (control & kUnicastPromiscuous) != 0 || heldByReceiveAddress(data, reg, tqa);
    }
    if ((control & kMulticastPromiscuous) != 0 || heldByReceiveAddress(data, reg, tqa)) {
        return true;
    }
    const uint32_t multicast = reg(kMulticastControl);
    if ((multicast & kMulticastTableOn) == 0) {
        return false;
    }
    const uint32_t v = multicastVector(data, multicast & kMulticastFilterType);
    // Vector 0xFB0 is word 125, bit 16, read from register 0x53F4. Twelve bits keep the word index
    // at 127 or below.
    return (reg(kMulticastTable + 4 * (v >> 5)) >> (v & 31) & 1u) != 0;
}

}  // namespace hostsim::parvox
