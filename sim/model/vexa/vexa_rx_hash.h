// The receive-side hash of the simulated 100-gigabit adapter: the hash block (block 3) of the
// package classifies an arriving frame by its packet type and the receiving VSI, and the profile
// the block's tables give (vexa_ddp_firmware.h) names the words of the frame that the hash is
// made of (DdpEngine::flowHash). The hash is written back into the receive descriptor's first
// quadword, bits 63:32 (where this model puts it: a placeholder of the model, the device's
// write-back layout being its own); a frame without a profile gets 0 there.
//
// Packet types (vexa_ddp_package.h) from the frame's outer headers, behind its VLAN tags:
// ARP, IPv4 (a fragment, UDP, TCP, SCTP, ICMP or other payload), IPv6 (a fragment header,
// UDP, TCP, SCTP, ICMPv6 or other), else the plain MAC payload.
#pragma once

#include <cstdint>
#include <vector>

namespace hostsim::vexa {

class DdpEngine;

constexpr uint32_t kRxHashShift = 32;
constexpr uint16_t kEtherTypeVlan = 0x8100;
constexpr uint32_t kHashBlock = 3;

uint16_t packetTypeOf(const std::vector<uint8_t>& frame);
// The hash the block makes of the frame for the VSI number `vsi`, 0 without a profile.
uint32_t rxHash(const DdpEngine& ddp, uint16_t vsi, const std::vector<uint8_t>& frame);

}  // namespace hostsim::vexa
