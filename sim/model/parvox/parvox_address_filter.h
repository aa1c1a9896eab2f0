// The simulated 10-gigabit MAC's receive-address filter: which destinations the MAC takes, the
// first check a good frame meets once the receive unit is on (parvox_data_path.h).
//
// By the destination address of the frame:
//  - broadcast (all ones): taken with the filter control's broadcast accept (0x5080 bit 10);
//  - unicast: with unicast promiscuous (0x5080 bit 9), or when a valid receive address holds it
//    (entry i at 0x5400 + 8 i below 16, else 0xA200 + 8 i: low word address bytes 0-3, first
//    byte lowest, high word bytes 4-5 in bits 15:0 and bit 31 valid; tqa keeps 16 entries, the
//    later MAC types 128);
//  - multicast: with multicast promiscuous (0x5080 bit 8), when a valid receive address holds
//    it, or with the multicast table on (0x5090 bit 2) when its bit is set in the 4096-bit table
//    at 0x5200 (word v / 32, bit v % 32), where the 12-bit vector v comes from the address's
//    last two bytes as the filter type (0x5090 bits 1:0) selects: 0 (b4 >> 4) | (b5 << 4),
//    1 (b4 >> 3) | (b5 << 5), 2 (b4 >> 2) | (b5 << 6), 3 b4 | (b5 << 8).
// A frame the filter refuses is dropped without a count. While the virtual functions are on
// (parvox_pool_switch.h) the filter stands aside: the pools decide what each of them takes.
//
// Knob "rx_address_filter_ignored": every destination is taken, as if the MAC were promiscuous.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace hostsim::parvox {

constexpr const char* kKnobRxAddressFilterIgnored = "rx_address_filter_ignored";

// Whether the MAC takes a frame of `length` bytes (without FCS) by its destination; `reg`
// reads the MAC's registers.
bool receiveAddressAccepted(const uint8_t* data, size_t length, const std::function<uint32_t(uint32_t)>& reg, bool tqa);

}  // namespace hostsim::parvox
