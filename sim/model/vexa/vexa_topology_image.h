// The external topology device image that an NVM image carries for the PHY behind the adapter
// (the PHY's own firmware), and how the firmware finds it in the active NVM bank.
//
// Shadow-RAM words 0x68-0x6B point (bit 15: 4 KB units) at such images. An image, offsets from
// its start, little-endian: words 0/1 the module size in words (low, high); bytes 4-11 the
// version, four 16-bit parts A, B, C, D; byte 12 bit 2 the versioning type; word 6 the part
// code of the device it serves in its high byte. The images an update image carries lie 1 MB
// into the NVM module's bank, so they are written and activated with the NVM module; the
// pointer names the place in the first bank and the firmware adds the bank offset when the
// second bank is the active one (as for the board area).
//
// The firmware announces the image of the active bank (device capability 129) with its part,
// programming enabled and its versioning type, and its version as two words: versioning type
// 1 high = A << 16 | B, low = C << 16 | D; type 0 high = B << 16 | A, low = D << 16 | C. So the
// get-PHY-capabilities version of a PHY programmed from it reads back as the image's version.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

class NvmEngine;

constexpr uint16_t kSrTopologyImagePointers[4] = {0x68, 0x69, 0x6A, 0x6B};
// Where an update image puts the first image: 4 KB sector 0x120, 1 MB into the first NVM bank.
constexpr uint16_t kTopologyImagePointer = 0x8120;
// Bytes of a built image (a placeholder body after the header).
constexpr uint32_t kTopologyImageBytes = 4096;

struct TopologyImage {
    uint8_t part = 0;                   // the part code of the PHY it serves
    std::array<uint16_t, 4> version{};  // A, B, C, D as bytes 4-11 hold them
    bool versioningType1 = true;        // byte 12 bit 2
};

// The image's bytes (kTopologyImageBytes).
std::vector<uint8_t> buildTopologyImage(const TopologyImage& image);

// The announced image's flag: the firmware may program the device from it.
constexpr uint32_t kTopologyImageProgrammingEnabled = 0x2;

// What the firmware announces of an image.
struct AnnouncedTopologyImage {
    uint8_t part = 0;
    uint32_t versionHigh = 0;
    uint32_t versionLow = 0;
    uint32_t flags = 0;  // bit 1 programming enabled, bit 2 versioning type
};
// The first image the active NVM bank's shadow-RAM copy points at; none when no pointer is
// set or its target holds no image.
std::optional<AnnouncedTopologyImage> findTopologyImage(NvmEngine& nvm);
// What the firmware announces: the active bank's image, else, with the netlist setting
// `topology_image_part`, an image of that part with the fixed version words of
// vexa_external_phy.h and the flags of `topology_image_flags`; none without either.
std::optional<AnnouncedTopologyImage> announcedTopologyImage(Function& function, NvmEngine& nvm);

}  // namespace hostsim::vexa
