// The congestion-notification tag the simulated 10-gigabit MAC (tqb and later) inserts: a
// frame whose first data descriptor asks for its context (dword 3 bit 7) under a context
// descriptor that is not of the FCoE kind leaves with a 4-byte tag behind its addresses and
// its 802.1Q tag, when the tag's EtherType register 0x8B00 holds an EtherType in bits 31:16
// and the priority mask 0x4A90 (bits 7:0) enables the frame's priority (its tag's PCP, 0
// untagged): that EtherType, then the 16-bit flow identifier of the transmit queue, whose low
// byte is the complement of the queue number (the high byte 0).
//
// Knob "cn_tag_ignored": the MAC inserts no tag.
#pragma once

#include <cstdint>
#include <vector>

namespace hostsim::parvox {

constexpr uint32_t kRegCnTagType = 0x8B00;
constexpr uint32_t kRegCnTagPriorities = 0x4A90;
constexpr const char* kKnobCnTagIgnored = "cn_tag_ignored";

// Inserts the tag of transmit queue `queue` into `frame` (its data without the FCS) when the
// two registers ask for it.
void insertCongestionTag(std::vector<uint8_t>& frame, uint32_t tagType, uint32_t priorities, uint32_t queue);

}  // namespace hostsim::parvox
