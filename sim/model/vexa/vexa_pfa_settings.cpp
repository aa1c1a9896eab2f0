// The settings TLVs of the factory PFA.
#include "model/vexa/vexa_pfa_settings.h"

#include <cstdio>
#include <cstring>

#include "model/vexa/vexa_flash_layout.h"

namespace hostsim::vexa {

namespace {

// Writes type, length and data at `at` and moves `at` behind them, so successive calls lay TLVs
// back to back. The length counts the data words only. The vector must already be large enough:
// `at()` throws std::out_of_range instead of growing it.
void put(std::vector<uint16_t>& w, uint32_t& at, uint16_t type, const std::vector<uint16_t>& data) {
    w.at(at) = type;
    w.at(at + 1) = (uint16_t)data.size();
    for (size_t i = 0; i < data.size(); ++i) {
        w.at(at + 2 + i) = data[i];
    }
    at += 2 + (uint32_t)data.size();
}

}  // namespace

// Packs two characters per word, the first in the low byte: "1.2" gives 0x2E31, 0x0032. Longer
// text is cut, and text that fills all the words has no ending 0.
std::vector<uint16_t> packageVersionWords(const std::string& version) {
    std::vector<uint16_t> d(kPackageVersionWords, 0);
    for (size_t i = 0; i < version.size() && i < 2 * kPackageVersionWords; ++i) {
        d[i / 2] |= (i % 2 == 0) ? (uint8_t)version[i] : (uint16_t)((uint8_t)version[i] << 8);
    }
    return d;
}

std::string readPackageVersion(const uint16_t* words, uint32_t count) {
    uint32_t lengthWord = 0;
    uint16_t length = 0;
    if (!findPfaTlv(words, count, kTlvPackageVersion, &lengthWord, &length)) {
        return {};
    }
    std::string text;
    // Stops at the first 0 or at the TLV's end, so a version that fills its words completely is
    // still read correctly.
    for (uint32_t i = 0; i < 2u * length; ++i) {
        const uint16_t w = words[lengthWord + 1 + i / 2];
        const char c = (char)(i % 2 == 0 ? w & 0xFF : w >> 8);
        if (c == '\0') {
            break;
        }
        text.push_back(c);
    }
    return text;
}

nlohmann::json optionRomTlvReport(const uint16_t* words, uint32_t count) {
    // Returns an empty list when the TLV is missing or too short. Every caller asks for at least
    // one word, so empty can only mean no value, which the report shows as null.
    auto value = [&](uint16_t type, uint16_t needed) -> std::vector<uint16_t> {
        uint32_t lengthWord = 0;
        uint16_t length = 0;
        if (!findPfaTlv(words, count, type, &lengthWord, &length) || length < needed) {
            return {};
        }
        return std::vector<uint16_t>(words + lengthWord + 1, words + lengthWord + 1 + needed);
    };
    auto hex = [](uint32_t v) {
        char b[16];
        snprintf(b, sizeof b, "0x%X", v);
        return nlohmann::json(b);
    };
    nlohmann::json j;
    const std::vector<uint16_t> combo = value(kTlvComboVersion, 2);
    // The high word comes first, as appendPfaSettingsTlvs stores it: 0x0102, 0x0304 reads as
    // 0x1020304, since the format adds no leading zeros.
    j["combo_version"] = combo.empty() ? nlohmann::json() : hex((uint32_t)combo[0] << 16 | combo[1]);
    const std::vector<uint16_t> capabilities = value(kTlvBootCapabilities, 1);
    j["boot_capabilities"] = capabilities.empty() ? nlohmann::json() : hex(capabilities[0]);
    const std::vector<uint16_t> pxe = value(kTlvPxeVersion, 1);
    j["pxe_version"] = pxe.empty() ? nlohmann::json() : hex(pxe[0]);
    return j;
}

// Needs 24 words plus kPackageVersionWords from `at` on, and leaves `at` behind the last TLV for
// whatever follows.
void appendPfaSettingsTlvs(std::vector<uint16_t>& words, uint32_t& at, uint32_t comboVersion) {
    // Count word (itself and the pairs), then the pairs.
    put(words, at, kTlvFeatureConfig, {5, kFeatureOromEnable, 1, 0x0018, 0});
    put(words, at, kTlvImmediateFields, {3, 0x0001, 0x0000});
    put(words, at, kTlvPackageVersion, packageVersionWords(kFactoryPackageVersion));
    put(words, at, kTlvBootCapabilities, {0x0003});
    put(words, at, kTlvPxeVersion, {0x0201});
    put(words, at, kTlvComboVersion, {(uint16_t)(comboVersion >> 16), (uint16_t)comboVersion});
}

}  // namespace hostsim::vexa
