// The receive checks of the simulated 40-gigabit adapter: the checksum error bits the receive
// write-back carries in its status word (bits 22-24). An IPv4 frame (after at most one VLAN
// tag) whose header checksum does not add up sets bit 22, one whose TCP or UDP checksum does
// not sets bit 23; the model checks no outer checksum, so bit 24 stays clear. Knob
// `rx_checksum_blind` (flag): no frame gets an error bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::selk {

constexpr uint64_t kRxIpHeaderError = 1ull << 22;
constexpr uint64_t kRxL4Error = 1ull << 23;

// The checksum error bits of a received frame's `length` data bytes.
uint64_t receiveChecksumErrors(Function& function, const uint8_t* data, size_t length);

}  // namespace hostsim::selk
