// The M88 kind's energy-detect power-down: with bits 9..8 of its specific control (register
// 16) both set the PHY sleeps while no energy comes over the cable and shows that in bit 4 of
// its specific status (register 17), the link-disconnect indication. Without a partner on the
// wire there is no energy.
#pragma once

#include <cstdint>

namespace hostsim::vosk {

constexpr uint16_t kM88EnergyDetectMask = 0x0300;
constexpr uint16_t kM88LinkDisconnect = 0x0010;

inline uint16_t m88LinkDisconnectBit(uint16_t specificControl, bool partnerConnected) {
    return (specificControl & kM88EnergyDetectMask) == kM88EnergyDetectMask && !partnerConnected ? kM88LinkDisconnect
                                                                                                 : 0;
}

}  // namespace hostsim::vosk
