// The settings TLVs of the factory PFA.
#include "model/vexa/vexa_pfa_settings.h"

#include <cstring>

namespace hostsim::vexa {

namespace {

void put(std::vector<uint16_t>& w, uint32_t& at, uint16_t type, const std::vector<uint16_t>& data) {
    w.at(at) = type;
    w.at(at + 1) = (uint16_t)data.size();
    for (size_t i = 0; i < data.size(); ++i) {
        w.at(at + 2 + i) = data[i];
    }
    at += 2 + (uint32_t)data.size();
}

// A text as its length in characters, then two characters per word, high byte first.
std::vector<uint16_t> text(const char* s) {
    const size_t n = strlen(s);
    std::vector<uint16_t> d(1 + (n + 1) / 2, 0);
    d[0] = (uint16_t)n;
    for (size_t i = 0; i < n; ++i) {
        d[1 + i / 2] |= (i % 2 == 0) ? (uint16_t)((uint8_t)s[i] << 8) : (uint8_t)s[i];
    }
    return d;
}

}  // namespace

void appendPfaSettingsTlvs(std::vector<uint16_t>& words, uint32_t& at) {
    // Count word (itself and the pairs), then the pairs.
    put(words, at, kTlvFeatureConfig, {5, kFeatureOromEnable, 1, 0x0018, 0});
    put(words, at, kTlvImmediateFields, {3, 0x0001, 0x0000});
    put(words, at, kTlvPackageVersion, text(kFactoryPackageVersion));
    put(words, at, kTlvBootCapabilities, {0x0003});
    put(words, at, kTlvPxeVersion, {0x0201});
}

}  // namespace hostsim::vexa
