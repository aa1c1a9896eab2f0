// The congestion-notification tag of the simulated 10-gigabit MAC (parvox_congestion_tag.h).
#include "model/parvox/parvox_congestion_tag.h"

#include "wire/frame_bytes.h"

namespace hostsim::parvox {

namespace {

constexpr size_t kAddresses = 12;
constexpr size_t kVlanTagBytes = 4;
constexpr uint16_t kVlanTag = 0x8100;
constexpr uint32_t kPriorityShift = 13;
constexpr uint32_t kTagTypeShift = 16;

}  // namespace

void insertCongestionTag(std::vector<uint8_t>& frame, uint32_t tagType, uint32_t priorities, uint32_t queue) {
    const uint16_t type = (uint16_t)(tagType >> kTagTypeShift);
    // A zero EtherType adds nothing, and neither does a frame without room for both addresses and
    // an EtherType, since the next test reads two bytes at offset 12.
    if (type == 0 || frame.size() < kAddresses + 2) {
        return;
    }
    size_t at = kAddresses;
    uint32_t priority = 0;
    if (wire::be16(frame.data() + kAddresses) == kVlanTag && frame.size() >= kAddresses + kVlanTagBytes + 2) {
        priority = wire::be16(frame.data() + kAddresses + 2) >> kPriorityShift;
        at += kVlanTagBytes;
    }
    // The shift binds before the `&`. A tag control field of 0x6005 gives priority 3, so bit 3 of
    // the mask decides.
    if ((priorities >> priority & 1u) == 0) {
        return;
    }
    // The EtherType goes out high byte first; queue 5 ends the tag with 0xFA.
    const uint8_t tag[4] = {(uint8_t)(type >> 8), (uint8_t)type, 0, (uint8_t)~(uint8_t)queue};
    frame.insert(frame.begin() + (std::ptrdiff_t)at, tag, tag + sizeof(tag));
}

}  // namespace hostsim::parvox
