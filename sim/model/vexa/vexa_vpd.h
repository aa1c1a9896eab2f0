// The PCI VPD the simulated 100-gigabit adapter leaves the factory with, kept as a PFA TLV:
// an identifier string, a read-only resource with the part number, the serial number and the
// RV checksum, and the end tag.
#pragma once

#include <cstdint>
#include <vector>

#include "model/vexa/vexa_flash_layout.h"

namespace hostsim::vexa {

// The PFA TLV type that holds the VPD.
constexpr uint16_t kTlvVpd = 0x2F;
// The identifier string of the factory VPD.
constexpr const char* kVpdIdentifier = "Ethernet Network Adapter";

// The VPD bytes of a factory image: PN is the image's PBA, SN the function's MAC address in
// twelve hexadecimal digits.
std::vector<uint8_t> buildFactoryVpd(const FactoryImageOptions& options);
// The same as TLV data: 16-bit words, low byte first, the last one padded with 0.
std::vector<uint16_t> buildFactoryVpdWords(const FactoryImageOptions& options);

}  // namespace hostsim::vexa
