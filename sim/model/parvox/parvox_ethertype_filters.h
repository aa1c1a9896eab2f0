// The ethertype filters of the simulated 10-gigabit MAC (tqb and later): eight filters, each a
// match register 0x5128 + 4·f (bit 31 on, bits 15:0 the EtherType, read behind one 802.1Q
// tag) and a queue register 0xEC00 + 4·f (bit 31: the filter steers, bits 22:16 the receive
// queue). A received frame that matches an enabled filter (the lowest f) goes to that filter's
// queue when it steers, before the other steering, and its advanced write-back dword 0 has
// bit 15 set and f in bits 6:4. A filter marked FCoE (bit 27) is the FCoE filter of
// parvox_fcoe.h and is left to the FCoE redirection.
//
// Knob "ethertype_filter_ignored": no frame matches an ethertype filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace hostsim::parvox {

constexpr uint32_t kRxEtherTypeMatched = 1u << 15;  // write-back dword 0
constexpr uint32_t kRxEtherTypeFilterShift = 4;
constexpr const char* kKnobEtherTypeFilterIgnored = "ethertype_filter_ignored";

struct EtherTypeMatch {
    bool matched = false;
    uint32_t filter = 0;
    bool steers = false;
    uint32_t queue = 0;
};

// The filter a frame's `length` data bytes match, with the registers `reg` reads.
EtherTypeMatch etherTypeFilterOf(const uint8_t* data, size_t length, const std::function<uint32_t(uint32_t)>& reg);

}  // namespace hostsim::parvox
