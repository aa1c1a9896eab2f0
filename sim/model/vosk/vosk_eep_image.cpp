// The maker's EEPROM images of the simulated gigabit generations, as `hostsim image` writes them.
#include "model/vosk/vosk_eep_image.h"

#include <algorithm>
#include <cstdio>

#include "host/host.h"
#include "model/function.h"
#include "model/vosk/vosk_eeprom_image.h"
#include "model/vosk/vosk_flash_nvm.h"
#include "model/vosk/vosk_manageability.h"

namespace hostsim::vosk {

namespace {

constexpr uint32_t kWordsPerLine = 8;

// Zero and negative values fail, which sends such a knob back to the generation's own size.
bool powerOfTwo(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Word 5 as the generation prints it. The option's word carries the minor's two decimal
// digits as hexadecimal digits (1.64 is 0x1064), the form of gqai and later; the generations
// before print bits 14..12 and 11..4 in decimal, so 1.64 is 1 << 12 | 64 << 4 there.
uint16_t versionWord(const GenerationInfo& g, uint16_t option) {
    if (g.adapterMacType >= 67) {
        return option;
    }
    // Turns the two hexadecimal digits into a number: 0x1064 gives 6 * 10 + 4 = 64, and the word
    // becomes 0x1000 | 0x0400 = 0x1400.
    const uint32_t minor = ((option >> 4) & 0xF) * 10 + (option & 0xF);
    return (uint16_t)((option >> 12 & 0x7) << 12 | minor << 4);
}

// The part-number block of the factory layout, holding `text`.
void putPba(std::vector<uint16_t>& image, const std::string& text) {
    // The length word counts itself, and an odd last character still takes a whole word. "ABC"
    // gives length 3, followed by 0x4142 and 0x4300.
    const uint32_t length = 1 + (uint32_t)(text.size() + 1) / 2;
    // A block that would run past the image is left out whole, never cut short.
    if (kGqaiPbaBlock + length > image.size()) {
        return;
    }
    image[kGqaiPbaBlock] = (uint16_t)length;
    for (uint32_t i = 0; i + 1 < length; ++i) {
        const uint8_t hi = (uint8_t)text[2 * i];
        const uint8_t lo = 2 * i + 1 < text.size() ? (uint8_t)text[2 * i + 1] : 0;
        image[kGqaiPbaBlock + 1 + i] = (uint16_t)(hi << 8 | lo);
    }
}

}  // namespace

// Starts from the factory image and patches it. The order matters: every content change and the
// manageability seal come before the area checksums, which would otherwise be stale.
std::vector<uint16_t> buildMakerEeprom(const GenerationInfo& g, uint32_t words, const FactoryImageVersions& versions) {
    std::vector<uint16_t> image = buildFactoryEeprom(g, {}, words);
    const std::vector<uint32_t> areas = checksumAreas(g);
    for (uint32_t area : areas) {
        for (uint32_t i = 0; i < 3 && area + i < words; ++i) {
            image[area + i] = 0xFFFF;
        }
    }
    // The block is written only when the factory image marks its part number as a string.
    if (image.size() > kWordPba1 && image[kWordPba0] == kPbaStringMark) {
        putPba(image, kImagePlaceholderPba);
    }
    if (versions.nvmVersion && image.size() > kWordVersion) {
        image[kWordVersion] = versionWord(g, *versions.nvmVersion);
    }
    if (versions.etrack && image.size() > kWordEtrackHigh) {
        image[kWordEtrackLow] = (uint16_t)(*versions.etrack & 0xFFFF);
        image[kWordEtrackHigh] = (uint16_t)(*versions.etrack >> 16);
    }
    sealManageability(g, image);
    // Words past the end read as 0xFFFF, so the checksum code can't index outside the vector.
    const WordReader reader = [&](uint32_t i) { return i < words ? image[i] : (uint16_t)0xFFFF; };
    for (uint32_t area : areas) {
        // An area that doesn't fit whole gets no checksum; for the others it goes in the area's
        // last word.
        if (area + kAreaWords <= words) {
            image[area + kAreaWords - 1] = areaChecksum(reader, area);
        }
    }
    return image;
}

std::string eepText(const std::vector<uint16_t>& words) {
    std::string text;
    char word[8];
    for (size_t i = 0; i < words.size(); ++i) {
        snprintf(word, sizeof(word), "%04X", words[i]);
        text += word;
        // A line ends after eight words and after the last one, so ten words make lines of eight
        // and two, and a full last line gets a single newline.
        text += (i + 1) % kWordsPerLine == 0 || i + 1 == words.size() ? "\n" : " ";
    }
    return text;
}

std::vector<uint8_t> makeGigabitImage(Function& function, const FactoryImageVersions& versions) {
    const GenerationInfo* g = generationOf(function.description().deviceId);
    if (g == nullptr) {
        throw HostError("no EEPROM image maker for this gigabit device");
    }
    const FlashNvmBoard* board = flashNvmBoardOf(function.description().deviceId);
    // A raw request on a part without a flash falls through to the text form, which then needs the
    // eep option.
    if (versions.raw && board != nullptr && board->flash) {
        // The shadow-RAM parts with a flash take a combo NVM image.
        const uint32_t fw =
            versions.firmwareVersion.value_or(kFactoryFirmwareVersion >> 8 << 16 | (kFactoryFirmwareVersion & 0xFF));
        // Set on the caller's options, so the caller can tell that the result is binary and not
        // text.
        versions.madeRaw = true;
        ComboOptionRom optionRom;
        optionRom.comboVersion = versions.oromVersion.value_or(kFactoryOromComboVersion);
        if (versions.pxeVersion) {
            std::copy(versions.pxeVersion->begin(), versions.pxeVersion->end(), optionRom.parts.pxe);
        }
        if (versions.uefiVersion) {
            std::copy(versions.uefiVersion->begin(), versions.uefiVersion->end(), optionRom.parts.uefi);
        }
        // Packs the major from bits 31..16 and the low byte of the minor into one word: 0x00010005
        // becomes 0x0105.
        return buildComboImage(*board, buildMakerEeprom(*g, g->nvmWords, versions),
                               (uint16_t)((fw >> 16) << 8 | (fw & 0xFF)), versions.badFirmware, optionRom);
    }
    if (!versions.eep) {
        throw HostError("a gigabit function's image needs --eep (or --raw on a part with a flash NVM)");
    }
    const int64_t knob = function.fault("eeprom_words");
    // The knob resizes only the text image, and only to a power of two from 64 to 32768 words;
    // 1024 is used, while 1000 gives the generation's size.
    const uint32_t words = powerOfTwo(knob) && knob >= 64 && knob <= 0x8000 ? (uint32_t)knob : g->nvmWords;
    const std::string text = eepText(buildMakerEeprom(*g, words, versions));
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace hostsim::vosk
