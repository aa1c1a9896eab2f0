// Helper and firmware images of the PHY of part 0x2F (see vexa_phy_images.h).
#include "model/vexa/vexa_phy_images.h"

#include <cstring>

#include "model/vexa/vexa_external_phy.h"

namespace hostsim::vexa {

namespace {

// Assembles the two PHY images purely in memory: a chain of checksummed helper sections, and a
// patterned firmware block with a version in it. For the helper, each section is appended to one
// growing vector, and a running byte sum passes from section to section because the RAM checksum
// covers everything written since download mode began. Sections therefore have to be built in
// download order.
constexpr size_t kSectionHeader = 32;
constexpr uint8_t kNoStartFlag = 0x40;

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = (uint8_t)(v >> (8 * i));
    }
}

uint16_t sum(const uint8_t* p, size_t n) {
    uint16_t s = 0;
    for (size_t i = 0; i < n; ++i) {
        s = (uint16_t)(s + p[i]);
    }
    return s;
}

}  // namespace

std::vector<uint8_t> buildPhy2FHelperImage(const std::vector<Phy2FHelperSection>& sections, uint32_t ramAddress) {
    std::vector<uint8_t> image;
    uint16_t running = 0;
    for (size_t s = 0; s < sections.size(); ++s) {
        const size_t at = image.size();
        image.resize(at + kSectionHeader + sections[s].data.size(), 0);
        uint8_t* h = &image[at];
        put32(image, at, (uint32_t)sections[s].data.size());
        put32(image, at + 4, ramAddress + (uint32_t)(0x1000 * s));
        h[10] = sections[s].start ? 0 : kNoStartFlag;
        const uint32_t next = s + 1 < sections.size() ? (uint32_t)(at + kSectionHeader + sections[s].data.size()) : 0;
        put32(image, at + 12, next);
        memcpy(h + kSectionHeader, sections[s].data.data(), sections[s].data.size());
        const uint16_t dataSum = sum(sections[s].data.data(), sections[s].data.size());
        // The stored RAM checksum is itself part of the sum, so it is found by search (a spare
        // header byte is varied when no value fits).
        bool found = false;
        // The header sum covers bytes 0-15 and so changes with every candidate in bytes 8-9; it is
        // recomputed before the total is tested. Byte 18 lies outside that sum but inside the
        // total, so varying it shifts only the RAM checksum.
        for (uint32_t spare = 0; spare < 256 && !found; ++spare) {
            h[18] = (uint8_t)spare;
            for (uint32_t f = 0; f < 0x10000 && !found; ++f) {
                h[8] = (uint8_t)f;
                h[9] = (uint8_t)(f >> 8);
                const uint16_t headerSum = (uint16_t)~sum(h, 16);
                h[16] = (uint8_t)headerSum;
                h[17] = (uint8_t)(headerSum >> 8);
                found = (uint16_t) ~(uint16_t)(running + sum(h, kSectionHeader) + dataSum) == f;
            }
        }
        running = (uint16_t)(running + sum(h, kSectionHeader) + dataSum);
        if (sections[s].start) {
            running = 0;  // the PHY enters its download mode again
        }
    }
    return image;
}

std::vector<uint8_t> buildPhy2FFirmwareImage(uint32_t size, const std::array<uint8_t, 4>& version) {
    if (size < kPhy2FVersionOffset + 4) {
        size = kPhy2FVersionOffset + 4;
    }
    std::vector<uint8_t> image(size);
    // A repeatable filler: bytes 0, 1 and 2 become 3, 10 and 17, wrapping at 256.
    for (size_t i = 0; i < size; ++i) {
        image[i] = (uint8_t)(i * 7 + 3);
    }
    // Has to follow the filler, which would otherwise leave a nonzero next offset and make this
    // block look chained.
    put32(image, 12, 0);
    memcpy(&image[kPhy2FVersionOffset], version.data(), 4);
    return image;
}

}  // namespace hostsim::vexa
