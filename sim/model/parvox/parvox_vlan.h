// The VLAN handling of the simulated 10-gigabit MAC:
// - transmit: a data descriptor with command bit 30 (VLE) gets an 802.1Q tag inserted after
//   its source address: the EtherType from the VLAN control 0x5088 bits 15:0 (0x8100 while
//   they are 0) and the tag from the legacy descriptor's dword 3 bits 31:16, or for an
//   advanced one from its context descriptor's dword 0 bits 31:16;
// - receive, for a frame whose EtherType is the VLAN control's: with the filter enable (0x5088
//   bit 30) the frame passes only when its VLAN id's bit is set in the filter table (0xA000 +
//   4 (id / 32), bit id % 32) and is dropped otherwise; the tag is taken out of the frame and
//   reported in the write-back (legacy status bit 3 with the tag in bytes 14-15, advanced dword
//   2 bit 3 with the tag in dword 3 bits 31:16) when tqa's 0x5088 bit 31 is set or, after tqa,
//   the receiving queue's control (+0x28) bit 30.
// Knobs (flags): `vlan_filter_ignored` the filter drops nothing; `vlan_strip_ignored` every
// tag stays in the frame and none is reported.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace hostsim::parvox {

constexpr uint32_t kRegVlanControl = 0x5088;
constexpr uint32_t kRegVlanFilterTable = 0xA000;
constexpr uint32_t kVlanFilterRegisters = 128;
constexpr uint32_t kVlanFilterEnable = 1u << 30;
constexpr uint32_t kVlanStripTqa = 1u << 31;
constexpr uint32_t kRxQueueVlanStrip = 1u << 30;
constexpr uint32_t kTxCommandVlanInsert = 1u << 30;
constexpr const char* kKnobVlanFilterIgnored = "vlan_filter_ignored";
constexpr const char* kKnobVlanStripIgnored = "vlan_strip_ignored";

// Inserts the tag `tag` after the frame's addresses, with the VLAN control's EtherType.
void insertVlanTag(std::vector<uint8_t>& frame, uint32_t vlanControl, uint16_t tag);

// What the receive side does with a frame's tag.
struct RxVlan {
    bool tagged = false;  // the frame carries a tag of the VLAN control's EtherType
    bool drop = false;    // the filter refuses its VLAN id
    uint16_t tag = 0;
};

// The filter's verdict on a received frame (data bytes without the FCS); `reg` reads the
// model's registers.
RxVlan filterVlan(const std::vector<uint8_t>& frame, const std::function<uint32_t(uint32_t)>& reg,
                  bool filterIgnored);

// Takes the frame's tag out (4 bytes after the addresses).
void stripVlanTag(std::vector<uint8_t>& frame);

}  // namespace hostsim::parvox
