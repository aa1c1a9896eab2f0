// The firmware's NVM settings from a package's device package data.
#include "model/vexa/vexa_package_settings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/host.h"
#include "host/host_files.h"
#include "model/function.h"
#include "model/vexa/vexa_flash_layout.h"

namespace hostsim::vexa {

namespace {

constexpr size_t kLeadingBytes = 2;
constexpr size_t kTlvHeaderBytes = 4;
constexpr uint16_t kSettingFixedWords = 3;  // PFA TLV type, offset, count

uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

std::string settingsPath(Function& function) { return function.folder() + "/memory/package_settings.bin"; }

}  // namespace

// Walks the TLVs and collects the settings, skipping other types after checking their bounds. Two
// bytes alone are valid and give no settings. On false the output may already hold the settings
// read before the bad TLV, so callers must not use it.
bool packageSettingsOf(const std::vector<uint8_t>& data, std::vector<PackageSetting>* settings) {
    settings->clear();
    if (data.size() < kLeadingBytes) {
        return false;
    }
    size_t at = kLeadingBytes;
    while (at < data.size()) {
        // One to three bytes left over at the end cannot hold a TLV header and make the whole data
        // invalid.
        if (at + kTlvHeaderBytes > data.size()) {
            return false;
        }
        const uint16_t type = le16(data, at);
        const size_t valueBytes = 2u * le16(data, at + 2);
        const size_t value = at + kTlvHeaderBytes;
        if (value + valueBytes > data.size()) {
            return false;
        }
        if (type == kPackageDataNvmSettingTlv) {
            if (valueBytes < 2u * kSettingFixedWords) {
                return false;
            }
            PackageSetting s;
            s.tlvType = le16(data, value);
            s.offset = le16(data, value + 2);
            const uint16_t count = le16(data, value + 4);
            // The count may be smaller than the TLV's room but not larger: a value of 5 words
            // holds the 3 fixed words and at most 2 setting words. Spare words are ignored, since
            // the walk advances by the TLV's own length.
            if (2u * (kSettingFixedWords + (size_t)count) > valueBytes) {
                return false;
            }
            for (uint16_t i = 0; i < count; ++i) {
                s.words.push_back(le16(data, value + 6 + 2u * i));
            }
            settings->push_back(std::move(s));
        }
        at = value + valueBytes;
    }
    return true;
}

bool keepPackageSettings(Function& function, const std::vector<uint8_t>& packageData) {
    std::vector<PackageSetting> settings;
    std::error_code ec;
    // Malformed data is handled like data without settings: the kept file goes, and the result is
    // true unless the removal fails. Removing a file that does not exist is no error.
    if (!packageSettingsOf(packageData, &settings) || settings.empty()) {
        std::filesystem::remove(settingsPath(function), ec);
        return !ec;
    }
    try {
        // Stores the package data as received, not the parsed list; keptPackageSettings parses it
        // again.
        files::writeBytes(settingsPath(function), packageData);
    } catch (const HostError&) {
        return false;  // the settings kept before stay whole
    }
    return true;
}

// A missing file and a file that does not parse both give an empty list, so a partly read list is
// never applied.
std::vector<PackageSetting> keptPackageSettings(Function& function) {
    std::ifstream in(settingsPath(function), std::ios::binary);
    std::vector<PackageSetting> settings;
    if (!in) {
        return settings;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!packageSettingsOf(data, &settings)) {
        settings.clear();
    }
    return settings;
}

uint32_t applyPackageSettings(Function& function, uint16_t* words, uint32_t count) {
    const std::vector<PackageSetting> settings = keptPackageSettings(function);
    std::error_code ec;
    // Comes after the settings are loaded and before they are written, so they are used for one
    // activation only, including those skipped below.
    std::filesystem::remove(settingsPath(function), ec);
    uint32_t applied = 0;
    for (const PackageSetting& s : settings) {
        uint32_t lengthWord = 0;
        uint16_t length = 0;
        // The sum is taken in size_t, so a large offset cannot wrap. In a TLV of 8 words, offset 6
        // with 2 words fits and with 3 is skipped; a setting is written whole or not at all.
        if (!findPfaTlv(words, count, s.tlvType, &lengthWord, &length) || s.offset + s.words.size() > length) {
            continue;
        }
        for (size_t i = 0; i < s.words.size(); ++i) {
            // The value starts one word after the length word. Where settings overlap, the later
            // one in the package wins.
            words[lengthWord + 1 + s.offset + i] = s.words[i];
        }
        ++applied;
    }
    return applied;
}

}  // namespace hostsim::vexa
