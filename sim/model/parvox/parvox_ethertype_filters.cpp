// The ethertype filters of the simulated 10-gigabit MAC (parvox_ethertype_filters.h).
#include "model/parvox/parvox_ethertype_filters.h"

#include "wire/frame_bytes.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kFilters = 8;
constexpr uint32_t kRegFilter = 0x5128;
constexpr uint32_t kRegFilterQueue = 0xEC00;
constexpr uint32_t kFilterOn = 1u << 31;
constexpr uint32_t kFilterFcoe = 1u << 27;
constexpr uint32_t kQueueOn = 1u << 31;
constexpr uint32_t kQueueShift = 16;
constexpr uint32_t kQueueMask = 0x7F;
constexpr size_t kEtherTypeAt = 12;
constexpr uint16_t kVlanTag = 0x8100;

}  // namespace

EtherTypeMatch etherTypeFilterOf(const uint8_t* data, size_t length, const std::function<uint32_t(uint32_t)>& reg) {
    EtherTypeMatch m;
    if (length < kEtherTypeAt + 2) {
        return m;
    }
    uint16_t type = wire::be16(data + kEtherTypeAt);
    // Only one tag is stepped over, moving the EtherType from byte 12 to byte 16. A tagged frame
    // under 18 bytes has no inner type to read and is compared as type 0x8100.
    if (type == kVlanTag && length >= kEtherTypeAt + 6) {
        type = wire::be16(data + kEtherTypeAt + 4);
    }
    for (uint32_t f = 0; f < kFilters; ++f) {
        const uint32_t filter = reg(kRegFilter + 4 * f);
        // A filter marked FCoE is passed over without ending the search, so a later filter with
        // the same EtherType can still match.
        if ((filter & kFilterOn) == 0 || (filter & kFilterFcoe) != 0 || (filter & 0xFFFF) != type) {
            continue;
        }
        const uint32_t queue = reg(kRegFilterQueue + 4 * f);
        m.matched = true;
        m.filter = f;
        m.steers = (queue & kQueueOn) != 0;
        // The queue is filled in even when the filter does not steer, so it counts only together
        // with `steers`. Example: 0x80050000 steers to queue 5.
        m.queue = (queue >> kQueueShift) & kQueueMask;
        return m;
    }
    return m;
}

}  // namespace hostsim::parvox
