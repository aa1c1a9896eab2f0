// Images for the PHY of part 0x2F, as a user brings them to an update (and tests build them):
// the helper program downloaded into the PHY's RAM and the firmware image written into the
// PHY's flash.
//
// Helper image: a chain of sections, each a 32-byte header (bytes 0-3 data length, 4-7 RAM
// address, 8-9 the RAM checksum: the inverted 16-bit sum of every byte written since the PHY
// last entered its download mode, header and data; byte 10 bit 6 clear on a section after
// which the code starts; 12-15 the offset of the next section, 0 for the last; 16-17 the
// inverted sum of header bytes 0-15), then its data.
// Firmware image: a chain of blocks (next offset at +12, 0 for the last) whose last block
// carries the four version bytes at +288..+291.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace hostsim::vexa {

struct Phy2FHelperSection {
    std::vector<uint8_t> data;
    bool start = true;  // the PHY starts the code after this section
};

// The helper image of the sections with the checksums the PHY computes. RAM addresses are
// `ramAddress` + 0x1000 x section index.
std::vector<uint8_t> buildPhy2FHelperImage(const std::vector<Phy2FHelperSection>& sections,
                                           uint32_t ramAddress = 0x2000);
// A one-block firmware image of `size` bytes (at least 292) carrying `version`.
std::vector<uint8_t> buildPhy2FFirmwareImage(uint32_t size, const std::array<uint8_t, 4>& version);

}  // namespace hostsim::vexa
