// The receive checksum checks of the simulated 100-gigabit adapter: the error bits its receive
// write-back carries in quadword 1 (bits 22-24). An IPv4 frame (after at most one VLAN tag)
// whose header checksum does not add up sets bit 22, a TCP or UDP segment whose checksum does
// not sets bit 23; no outer header is checked, so bit 24 stays clear. Knob
// `rx_checksum_blind` (flag): no frame gets an error bit.
#pragma once

#include <cstdint>
#include <vector>

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

// The checksum error bits of a received frame (its data bytes, without the FCS).
uint64_t rxChecksumErrors(Function& function, const std::vector<uint8_t>& data);

}  // namespace hostsim::vexa
