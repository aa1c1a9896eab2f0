// The NFS packet type of the simulated 10-gigabit receive side: an IPv4 frame (with or without
// one VLAN tag) carrying UDP, or TCP with its record mark, whose RPC message is a call to port
// 2049 (message type 0) or a reply from port 2049 (message type 1) is reported in the advanced
// write-back's dword 0 bit 11. The model does not read the filter control (0x5008) for it.
// Knob (flag) `nfs_type_unreported`: no frame is reported as NFS.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsim::parvox {

constexpr uint32_t kRxPacketTypeNfs = 1u << 11;
constexpr const char* kKnobNfsTypeUnreported = "nfs_type_unreported";

bool isNfsFrame(const uint8_t* data, size_t length);

}  // namespace hostsim::parvox
