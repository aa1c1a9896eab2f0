// What the 100-gigabit flash holds of the netlist and of the GFID: the netlist module of a
// bank and the GFID section of the shadow RAM, as the factory image carries them and as tests
// and image tools build them with other versions.
//
// Netlist module (offsets from the bank start, little-endian):
//   0   module header: word 0x011B (the netlist's type), then the length in words of what follows
//   4   the netlist: word 0 its length L (the netlist spans 4 x L + 4 bytes), word 1 bits 0-9 the
//       position N of the identifier block, byte 5 the map version (above 1: a block is present)
//   4 + 8 + 4 x N   the 96-byte identifier block: major (words 2-3), minor (4-5) and type (6-7)
//       as packed decimal (high word x 10000 + low word), revision (32 bits at 16), IANA (32
//       bits at 90), customer version (16 bits at 94)
// GFID section: shadow-RAM word 3 points at it (in words); a length word (1 to 36), the
// current GFID (18 words) and, with length 36, the original GFID (18 words).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace hostsim::vexa {

constexpr uint16_t kNetlistModuleType = 0x011B;
constexpr uint32_t kNetlistModuleHeaderBytes = 4;
constexpr uint32_t kNetlistIdBlockSize = 96;

// A netlist's identity; the factory's comes from ImageVersions::netlistVersion (major, minor,
// type, revision).
struct NetlistIdentity {
    uint32_t major = 1;
    uint32_t minor = 4;
    uint32_t type = 2;
    uint32_t revision = 3;
    uint16_t custVersion = 0x0005;
    uint32_t iana = 0x00000157;
    uint8_t mapVersion = 3;
    uint16_t blockPosition = 0;  // N
    uint16_t lengthWord = 48;    // L
};
NetlistIdentity netlistIdentity(const std::array<uint32_t, 4>& netlistVersion);

// The module as a bank holds it (module header, netlist of 4 x L + 4 bytes).
std::vector<uint8_t> buildNetlistModule(const NetlistIdentity& identity);
// Four packed-decimal digits of a value below 10000.
uint16_t packedDecimal(uint32_t value);

constexpr uint32_t kSrGfidPointer = 3;
constexpr uint32_t kGfidSectionWord = 0x0C00;
constexpr uint32_t kGfidWords = 18;

struct GfidSection {
    uint16_t length = 2 * kGfidWords;
    std::array<uint16_t, kGfidWords> current{};
    std::array<uint16_t, kGfidWords> original{};
};
// The factory's section: both identifiers equal (the adapter still has its original
// configuration). The words are a placeholder pattern, not any real configuration's.
GfidSection factoryGfid();
// Writes the section at kGfidSectionWord and points word 3 at it.
void addGfidSection(std::vector<uint16_t>& shadowRam, const GfidSection& section);

}  // namespace hostsim::vexa
