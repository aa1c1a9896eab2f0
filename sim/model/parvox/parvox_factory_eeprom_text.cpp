// EEPROM update images of the simulated tqa and tqb in the update tool's text form.
#include <cstdio>
#include <filesystem>

#include "model/function.h"
#include "model/parvox/parvox_eeprom_image.h"
#include "model/parvox/parvox_identity.h"

namespace hostsim::parvox {

namespace {
constexpr uint32_t kWordsPerLine = 8;
}  // namespace

std::vector<uint8_t> buildEepromTextImage(Function& function, const FactoryImageVersions& versions) {
    if (!versions.eep) {
        throw HostError("a tqa or tqb function's update image is its EEPROM: ask for it with --eep");
    }
    function.reload();
    const FunctionDescription& d = function.description();
    const auto identity = identifyDevice(d.deviceId);
    // The chip's size: the EEPROM file's when it exists, else the generation's.
    std::error_code ec;
    const auto chip = std::filesystem::file_size(function.folder() + "/memory/eeprom.bin", ec);
    // 128 bytes are the 64 words up to and including the checksum word 0x3F, so a smaller file is
    // not taken as the chip's size. Without a usable file the generation decides, and an unknown
    // device id falls back to 0x2000 words.
    uint32_t words = !ec && chip >= 128 ? (uint32_t)(chip / 2) : identity ? identity->generation->eepromWords : 0x2000;
    std::vector<uint16_t> w = buildFactoryEeprom(d, words);
    // A value that was not asked for leaves the factory word alone. An id of 0x80001234 puts
    // 0x1234 in word 0x2D and 0x8000 in word 0x2E.
    if (versions.etrack) {
        w[kWordEtrackLow] = (uint16_t)(*versions.etrack & 0xFFFF);
        w[kWordEtrackHigh] = (uint16_t)(*versions.etrack >> 16);
    }
    if (versions.mapVersion) {
        w[kWordVersion29] = *versions.mapVersion;
    }
    if (versions.nvmVersion) {
        w[kWordVersion2A] = *versions.nvmVersion;
    }
    // The sum covers the words patched above, so it has to be taken after them.
    w[kWordChecksum] = eepromChecksum([&](uint32_t i) { return w[i]; }, words);
    std::string text;
    char word[8];
    for (uint32_t i = 0; i < words; ++i) {
        snprintf(word, sizeof word, "%04X", w[i]);
        text += word;
        // The eighth word of a line, such as index 7 or 15, is followed by a newline instead of a
        // space.
        text += (i + 1) % kWordsPerLine == 0 ? "\n" : " ";
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace hostsim::parvox
