// The packet-processing package file of the simulated 100-gigabit adapter, written by
// `hostsim package` and read by its firmware. The layout is the one the driver side reads:
//   header        format version 1.0.0.0, segment count, segment offsets
//   segments      a 44-byte header (type, format version, size, name) each:
//     vexa (0x10, 0x17 for MAC type 3): device table (one entry), NVM table (none), buffers:
//       buffer 0  metadata (type 1: version, name, track id), the VLAN-mode map (0x3A: bit 183
//                 says the package supports double VLAN mode), the switch field vectors (0x10:
//                 profiles 1 MAC, 2 IPv4 UDP, 3 VLAN IPv4 UDP, 4 UDP tunnel with an inner MAC,
//                 5 GRE with an inner MAC and IPv4), the boost TCAM (0x38, the tunnels'
//                 entries) and a second 0x10 from profile 41 (41 GTP-U without payload, 43
//                 GTP-U with an inner IPv4 packet)
//       buffer 1  the hash block's tables (0x2A..0x2E: packet-type and VSI translation, TCAM,
//                 redirection, extraction)
//       buffer 2  a metadata buffer (first section type with bit 31): the tunnel labels
//     signing (0x1001, unless unsigned): the vexa segment's type, signature type, index, first
//       signed buffer 0, the two content buffers, flags "last run"; one signature buffer with
//       the manifest (section kManifestSection: security version, count, a hash per signed
//       buffer, a signature over them)
//     Tx topology (0x20, when asked for): one buffer, one section 0x10: the layer count (5)
// Packet types of the package (translation 1 of the hash block maps them to groups): the
// firmware's classifier (vexa_ddp_firmware.h) gives a frame one of these.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "model/image_options.h"

namespace hostsim::vexa {

constexpr uint32_t kDdpBufferSize = 4096;
constexpr uint32_t kDdpSegmentHeader = 44;
constexpr uint32_t kDdpSegmentVexa = 0x10;
constexpr uint32_t kDdpSegmentVexaMac3 = 0x17;
constexpr uint32_t kDdpSegmentSigning = 0x1001;
constexpr uint32_t kDdpSegmentTxTopology = 0x20;
constexpr uint32_t kDdpSectionMetadata = 1;
constexpr uint32_t kDdpSectionSwitchVectors = 0x10;
constexpr uint32_t kDdpSectionBoostTcam = 0x38;
constexpr uint32_t kDdpSectionBoostTcamWrite = 0x42;
constexpr uint32_t kDdpSectionVlanMap = 0x3A;
constexpr uint32_t kDdpSectionTunnelLabels = 0x80000018u;
// The hash block's sections: translation 1, translation 2, TCAM, redirection, extraction.
constexpr uint32_t kDdpSectionHashXlt1 = 42;
constexpr uint32_t kDdpSectionHashXlt2 = 43;
constexpr uint32_t kDdpSectionHashTcam = 44;
constexpr uint32_t kDdpSectionHashRedirection = 45;
constexpr uint32_t kDdpSectionHashExtraction = 46;
constexpr uint32_t kDdpHashWords = 24;  // words per extraction sequence of the hash block
// The switch profiles of the tunnels with their own classes.
constexpr uint16_t kDdpGreProfile = 5;
constexpr uint16_t kDdpGtpuNoPayloadProfile = 41;
constexpr uint16_t kDdpGtpuProfile = 43;
constexpr uint32_t kDdpDvmBit = 183;
// The manifest section of a signature buffer (this model's own type) and its signing key.
constexpr uint32_t kManifestSection = 0x2001;
constexpr uint32_t kManifestKey = 0x5EC0DE17;
// Signature type of the default MAC types.
constexpr uint32_t kDdpSignatureType = 1;
constexpr uint8_t kDdpTopologyLayers = 5;

// Packet types of the package.
constexpr uint16_t kPtypeMacPay = 1;
constexpr uint16_t kPtypeArp = 11;
constexpr uint16_t kPtypeIpv4Frag = 22;
constexpr uint16_t kPtypeIpv4Pay = 23;
constexpr uint16_t kPtypeIpv4Udp = 24;
constexpr uint16_t kPtypeIpv4Tcp = 26;
constexpr uint16_t kPtypeIpv4Sctp = 27;
constexpr uint16_t kPtypeIpv4Icmp = 28;
constexpr uint16_t kPtypeIpv6Frag = 88;
constexpr uint16_t kPtypeIpv6Pay = 89;
constexpr uint16_t kPtypeIpv6Udp = 90;
constexpr uint16_t kPtypeIpv6Tcp = 92;
constexpr uint16_t kPtypeIpv6Sctp = 93;
constexpr uint16_t kPtypeIpv6Icmp = 94;

struct DdpPackageOptions {
    std::array<uint8_t, 4> version{1, 3, 30, 0};
    std::string name = "Simulated QRW Package";  // at most 28 bytes kept
    uint32_t trackId = 0xC0000001;
    std::array<uint8_t, 4> segmentFormat{1, 0, 0, 0};
    uint32_t segmentType = kDdpSegmentVexa;
    uint32_t securityVersion = 1;
    bool sign = true;
    bool doubleVlan = true;  // the package supports double VLAN mode
    bool txTopology = true;  // carries the 5-layer Tx topology segment
};

// The package file.
std::vector<uint8_t> buildDdpPackage(const DdpPackageOptions& options);
// `hostsim package` for a 100-gigabit function: the options of package_command.cpp.
int makeDdpPackageFile(Function& function, const std::vector<ImageArgument>& arguments, std::ostream& out,
                       std::ostream& err);

// The hash of a buffer the manifest lists, and the manifest's signature.
uint32_t ddpBufferHash(const uint8_t* data, size_t size);

}  // namespace hostsim::vexa
