// The wake-up filters of the simulated 10-gigabit MAC (tqb and later): the filter control
// 0x5808 enables causes, and every good frame that arrives latches the enabled causes it
// matches into the status 0x5810 (writing 1s clears them): bit 1 a magic packet (somewhere
// behind the Ethernet header six 0xFF bytes and then the station address of receive address
// 0, 0x5400/0x5404, sixteen times over), bit 2 a frame to that station address, bit 3 a
// multicast frame, bit 4 a broadcast frame. The other control bits (link change, ARP, directed
// IPv4 and IPv6, the flexible filters) are kept; no frame matches them here.
//
// Knob "wake_up_any_cause": every frame latches every cause the control enables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsim::parvox {

constexpr uint32_t kRegWakeUpControl = 0x5808;
constexpr uint32_t kRegWakeUpStatus = 0x5810;
constexpr uint32_t kWakeUpMagic = 1u << 1;
constexpr uint32_t kWakeUpDirected = 1u << 2;
constexpr uint32_t kWakeUpMulticast = 1u << 3;
constexpr uint32_t kWakeUpBroadcast = 1u << 4;
constexpr const char* kKnobWakeUpAnyCause = "wake_up_any_cause";

// The causes a frame's `length` data bytes match, of those `control` enables.
uint32_t wakeUpCauses(const uint8_t* data, size_t length, const uint8_t station[6], uint32_t control);

}  // namespace hostsim::parvox
