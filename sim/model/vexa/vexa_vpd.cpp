// The factory VPD of the simulated 100-gigabit adapter.
#include "model/vexa/vexa_vpd.h"

#include <cstdio>
#include <string>

namespace hostsim::vexa {

namespace {

// Writes the tag byte, a 16-bit body length with the low byte first, then the body. The body must
// stay below 65536 bytes for the length to describe it.
void putResource(std::vector<uint8_t>& b, uint8_t tag, const std::vector<uint8_t>& body) {
    b.push_back(tag);
    b.push_back(static_cast<uint8_t>(body.size() & 0xFF));
    b.push_back(static_cast<uint8_t>(body.size() >> 8));
    b.insert(b.end(), body.begin(), body.end());
}

// The length is one byte, so a value may hold at most 255 bytes.
void putKeyword(std::vector<uint8_t>& b, const char* keyword, const std::string& value) {
    b.push_back(static_cast<uint8_t>(keyword[0]));
    b.push_back(static_cast<uint8_t>(keyword[1]));
    b.push_back(static_cast<uint8_t>(value.size()));
    b.insert(b.end(), value.begin(), value.end());
}

}  // namespace

std::vector<uint8_t> buildFactoryVpd(const FactoryImageOptions& options) {
    char serial[13];
    snprintf(serial, sizeof serial, "%02X%02X%02X%02X%02X%02X", options.mac[0], options.mac[1], options.mac[2],
             options.mac[3], options.mac[4], options.mac[5]);
    std::vector<uint8_t> vpd;
    const std::string identifier = kVpdIdentifier;
    putResource(vpd, 0x82, std::vector<uint8_t>(identifier.begin(), identifier.end()));
    std::vector<uint8_t> readOnly;
    putKeyword(readOnly, "PN", options.pba);
    putKeyword(readOnly, "SN", serial);
    // The explicit count of 1 gives RV one zero byte to hold the checksum; a plain "\0" literal
    // would convert to an empty string.
    putKeyword(readOnly, "RV", std::string(1, '\0'));
    // Index that RV's byte will have once the resource is appended: 27 identifier bytes, 3 header
    // bytes and, with a 10-character PBA, 32 keyword bytes give 27 + 3 + 32 - 1 = 61.
    const size_t checksumAt = vpd.size() + 3 + readOnly.size() - 1;
    putResource(vpd, 0x90, readOnly);
    uint8_t sum = 0;
    for (size_t i = 0; i < checksumAt; ++i) {
        sum = static_cast<uint8_t>(sum + vpd[i]);
    }
    vpd[checksumAt] = static_cast<uint8_t>(0x100 - sum);  // every byte through RV sums to 0
    vpd.push_back(0x78);
    return vpd;
}

std::vector<uint16_t> buildFactoryVpdWords(const FactoryImageOptions& options) {
    const std::vector<uint8_t> bytes = buildFactoryVpd(options);
    // Rounds up, so 63 bytes make 32 words. The first two bytes, 0x82 and 0x18, become 0x1882.
    std::vector<uint16_t> words((bytes.size() + 1) / 2, 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        words[i / 2] |= static_cast<uint16_t>(i % 2 == 0 ? bytes[i] : bytes[i] << 8);
    }
    return words;
}

}  // namespace hostsim::vexa
