// The simulated Tqd's flash: shadow-RAM banks, module pointers and the copy between them.
#include "model/parvox/parvox_tqd_nvm.h"

#include <cstring>

#include "model/parvox/parvox_eeprom_image.h"

namespace hostsim::parvox {

namespace {

// Prepares the words of a Tqd image, lays them out in a flash image with filler modules, and moves
// them between flash and shadow RAM. addTqdWords finishes the words, checksum included, before
// buildTqdFlash places them in the bank at offset 0. At run time loadTqdShadowRam fills the shadow
// RAM from the valid bank, and copyTqdShadowRam writes it to the other bank and then switches the
// markers. Words are stored low byte first throughout.
constexpr uint16_t kFirstSectionPointer = 0x03;
constexpr uint16_t kSecondSectionPointer = 0x06;
constexpr uint16_t kLastSectionPointer = 0x0E;
constexpr uint16_t kWordChecksumTqd = 0x3F;

uint16_t sectors(uint32_t offset) { return (uint16_t)(kTqdPointerInSectors | offset / kFlashSector); }

void putWord(std::vector<uint8_t>& image, uint32_t at, uint16_t value) {
    // A word that does not fit entirely inside the image is dropped, so small flash sizes need no
    // checks in the callers.
    if (at + 1 < image.size()) {
        image[at] = (uint8_t)value;
        image[at + 1] = (uint8_t)(value >> 8);
    }
}

// A module's bytes: its id and the offset's low bits, so that modules tell apart.
void fillModule(std::vector<uint8_t>& image, uint32_t at, uint32_t length, uint8_t id) {
    for (uint32_t i = 0; i < length && at + i < image.size(); i++) {
        // The value changes every 16 bytes and, being cut to 8 bits, repeats after 4096.
        image[at + i] = (uint8_t)(id ^ (i >> 4));
    }
}

}  // namespace

uint16_t tqdChecksum(const std::vector<uint16_t>& words) {
    const uint32_t size = (uint32_t)words.size();
    uint16_t sum = 0;
    // The checksum word itself is left out, so storing the result does not change what a later
    // calculation returns.
    for (uint32_t i = 0; i < kWordChecksumTqd && i < size; i++) {
        sum = (uint16_t)(sum + words[i]);
    }
    for (uint32_t p = kFirstSectionPointer; p <= kLastSectionPointer && p < size; p++) {
        if (p > kFirstSectionPointer && p < kSecondSectionPointer) {
            continue;  // the module pointers 0x04 and 0x05
        }
        const uint32_t pointer = words[p];
        if (pointer == 0 || pointer == 0xFFFF || pointer >= size) {
            continue;
        }
        const uint32_t length = words[pointer];
        // A section that would run past the end is skipped whole. The length word is not summed:
        // pointer 0x100 with length 3 adds words 0x101 to 0x103.
        if (length == 0 || length == 0xFFFF || pointer + length >= size) {
            continue;
        }
        for (uint32_t i = pointer + 1; i <= pointer + length; i++) {
            sum = (uint16_t)(sum + words[i]);
        }
    }
    return (uint16_t)(kChecksumTarget - sum);
}

void addTqdWords(std::vector<uint16_t>& words, uint32_t etrack, uint16_t nvmVersion) {
    if (words.size() <= kWordChecksumTqd) {
        return;
    }
    // Just the low byte carries the marker; the high byte keeps its value.
    words[0] = (uint16_t)((words[0] & 0xFF00) | kTqdBankMarker);
    words[kTqdWordPhyFirmware] = sectors(kTqdPhyFirmwareAt);
    words[kTqdWordOptionRom] = sectors(kTqdOptionRomAt);
    words[kTqdWordEmpImage] = sectors(kTqdEmpImageAt);
    words[kTqdWordFreeArea] = sectors(kTqdFreeAreaAt);
    // Zero for the etrack or the version means keeping what the words already hold.
    if (etrack != 0) {
        words[kWordEtrackLow] = (uint16_t)etrack;
        words[kWordEtrackHigh] = (uint16_t)(etrack >> 16);
    }
    if (nvmVersion != 0) {
        words[kWordNvmVersion] = nvmVersion;
    }
    // This must stay last, because the sum covers words changed above.
    words[kWordChecksumTqd] = tqdChecksum(words);
}

std::vector<uint8_t> buildTqdFlash(const std::vector<uint16_t>& words, uint32_t flashBytes, uint8_t seed,
                                   const TqdPhyPatch& patch) {
    std::vector<uint8_t> image(flashBytes, 0xFF);
    for (uint32_t i = 0; i < words.size() && i < kTqdBankWords; i++) {
        putWord(image, 2 * i, words[i]);
    }
    fillModule(image, kTqdPhyFirmwareAt, kTqdModuleBytes, (uint8_t)(9 ^ seed));
    fillModule(image, kTqdEmpImageAt, kTqdModuleBytes, (uint8_t)(21 ^ seed));
    fillModule(image, kTqdOptionRomAt, kTqdOptionRomBytes, (uint8_t)(7 ^ seed));
    // The PHY patch version: word 4 of the EMP image gives the length of the link before it.
    const uint32_t base = kTqdEmpImageAt;
    // The patch words go in after fillModule, which would otherwise overwrite them. Word 4 is byte
    // offset 8, and the link length is doubled below to turn words into bytes.
    putWord(image, base + 8, kTqdPatchLinkWords);
    const uint32_t block = base + 2 * kTqdPatchLinkWords;
    putWord(image, block + 10, patch.monthDay);
    putWord(image, block + 12, patch.year);
    putWord(image, block + 14, patch.revision);
    return image;
}

bool loadTqdShadowRam(const FlashStore& flash, EepromStore& shadowRam) {
    const auto bank = tqdValidBank(flash);
    // With no valid bank the shadow RAM keeps its previous contents.
    if (!bank) {
        return false;
    }
    std::vector<uint8_t> bytes(kTqdBankBytes, 0xFF);
    (void)flash.read(*bank, bytes.data(), kTqdBankBytes);
    for (uint32_t i = 0; i < kTqdBankWords && i < shadowRam.words(); i++) {
        shadowRam.setWord(i, (uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8));
    }
    return true;
}

bool copyTqdShadowRam(FlashStore& flash, const EepromStore& shadowRam, const std::function<bool()>& step) {
    const auto valid = tqdValidBank(flash);
    // The copy goes to the bank not in use, or to the one at offset 0 when neither is valid, so
    // the current bank stays intact while the new one is written.
    const uint32_t target = valid && *valid == 0 ? kTqdBankBytes : 0;
    std::vector<uint8_t> bytes(kTqdBankBytes, 0xFF);
    for (uint32_t i = 0; i < kTqdBankWords && i < shadowRam.words(); i++) {
        const uint16_t w = shadowRam.word(i);
        bytes[2 * i] = (uint8_t)w;
        bytes[2 * i + 1] = (uint8_t)(w >> 8);
    }
    // The callback runs before each erase or program and can stop the copy there; whatever was
    // already written stays in flash.
    if (!step()) {
        return false;
    }
    flash.erase(target, kTqdBankBytes);
    // The bank is programmed a page at a time; the marker byte last, so that a bank cut off
    // part way never reads valid.
    for (uint32_t page = 0; page < kTqdBankBytes; page += kFlashPage) {
        if (!step()) {
            return false;
        }
        // Page 0 starts at byte 1 and programs one byte less, leaving the marker erased; other
        // pages are written in full.
        const uint32_t from = page == 0 ? 1 : page;
        (void)flash.program(target + from, &bytes[from], page + kFlashPage - from);
    }
    if (!step()) {
        return false;
    }
    (void)flash.program(target, &bytes[0], 1);
    // The old marker is cleared after the new one is in place, so a stop at this point leaves both
    // banks marked rather than none.
    if (valid && *valid != target) {
        if (!step()) {
            return false;
        }
        const uint8_t cleared = 0;
        (void)flash.program(*valid, &cleared, 1);
    }
    return true;
}

}  // namespace hostsim::parvox
