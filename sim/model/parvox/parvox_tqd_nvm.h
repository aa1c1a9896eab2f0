// The NVM of the simulated Tqd: a serial flash whose first two 4-KB sectors are the banks of
// the shadow RAM (a bank is valid when its first byte lies in 0x40-0x7F; bit 25 of the
// EEPROM/flash control register says the second one is), and the modules its pointer words
// name: the PHY firmware (word 4), the option ROM (word 5, cut at the end of the flash), the
// EMP image (word 0x0F, with the PHY patch version chain) and the free area (word 0x3E), each
// pointer counting 4-KB units (bit 15 set).
//
// The shadow RAM is the function's EEPROM file: EERD and EEWR reach it, a flash update copies
// it into the other bank and makes that one the valid bank, and a power-on loads it from the
// valid bank (words written since the last flash update are lost).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/flash_store.h"
#include "model/parvox/parvox_eeprom_store.h"

namespace hostsim::parvox {

constexpr uint32_t kTqdBankBytes = 0x1000;
constexpr uint32_t kTqdBankWords = kTqdBankBytes / 2;
constexpr uint8_t kTqdBankMarker = 0x40;  // the first byte of a valid bank
constexpr uint16_t kTqdWordPhyFirmware = 0x04;
constexpr uint16_t kTqdWordOptionRom = 0x05;
constexpr uint16_t kTqdWordEmpImage = 0x0F;
constexpr uint16_t kTqdWordFreeArea = 0x3E;
constexpr uint16_t kTqdPointerInSectors = 0x8000;
constexpr uint32_t kTqdModuleBytes = 0x40000;
constexpr uint32_t kTqdOptionRomBytes = 0x80000;
// Where the factory puts the modules.
constexpr uint32_t kTqdPhyFirmwareAt = 0x10000;
constexpr uint32_t kTqdEmpImageAt = 0x50000;
constexpr uint32_t kTqdFreeAreaAt = 0x90000;
constexpr uint32_t kTqdOptionRomAt = 0xF0000;  // the last 64 KB: cut at the end of the flash
// The EEPROM/flash control register's bank bit.
constexpr uint32_t kEecSector1Valid = 1u << 25;

// The PHY patch version the EMP image carries: month << 8 | day, the year's low byte, major << 8
// | minor.
struct TqdPhyPatch {
    uint16_t monthDay = 0x0315;
    uint16_t year = 14;
    uint16_t revision = 0x0203;
};
// Words of the EMP image before the patch version's block (the chain's first link).
constexpr uint16_t kTqdPatchLinkWords = 4;

// The Tqd words over a factory shadow RAM: the bank marker in word 0, the module pointers and
// the checksum of the Tqd rule. `nvmVersion` 0 keeps the factory's.
void addTqdWords(std::vector<uint16_t>& words, uint32_t etrack = 0, uint16_t nvmVersion = 0);
// The checksum word the Tqd rule asks for: 0xBABA minus the sum of words 0x00-0x3E and of the
// sections of pointers 0x03 and 0x06-0x0E that lie inside the shadow RAM.
uint16_t tqdChecksum(const std::vector<uint16_t>& words);
// The whole flash of `flashBytes` bytes: bank 0 holds the words, bank 1 is erased, the modules
// carry a pattern of their id and `seed` (an image's differ from the factory's) and the EMP
// image the PHY patch version.
std::vector<uint8_t> buildTqdFlash(const std::vector<uint16_t>& words, uint32_t flashBytes, uint8_t seed = 0,
                                   const TqdPhyPatch& patch = {});
// The offset of the valid bank (nothing when neither is): the EEPROM/flash control register
// shows it on every read, in line there.
inline std::optional<uint32_t> tqdValidBank(const FlashStore& flash) {
    const auto marked = [](uint8_t first) { return first >= kTqdBankMarker && first <= 0x7F; };
    if (marked(flash.byteAt(0))) {
        return 0u;
    }
    if (marked(flash.byteAt(kTqdBankBytes))) {
        return kTqdBankBytes;
    }
    return std::nullopt;
}
// The shadow RAM from the valid bank; false (the shadow RAM untouched) when there is none.
bool loadTqdShadowRam(const FlashStore& flash, EepromStore& shadowRam);
// Copies the shadow RAM into the flash: the bank that is not valid is erased and programmed,
// then the old bank's first byte is cleared. Each erase and program is one `step`; false when
// one was lost (the flash as far as it got).
bool copyTqdShadowRam(FlashStore& flash, const EepromStore& shadowRam, const std::function<bool()>& step);

}  // namespace hostsim::parvox
