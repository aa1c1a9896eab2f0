// The factory contents of a simulated 10-gigabit function's EEPROM: the words the family's
// shared code reads from every generation (checksum, pointer blocks, LAN sections with the
// MAC addresses, part number, versions, ETrack id, SAN MAC and world-wide-name blocks, device
// capabilities, the thermal-sensor block of the tqb generation, the manageability module with
// its CRC-8 sections on tqa and tqb, and the SFP+ init sequences of tqb).
#pragma once

#include <cstdint>
#include <vector>

#include "host/host.h"
#include "model/device_model.h"
#include "model/factory_image_request.h"

namespace hostsim {
class Function;
}

namespace hostsim::parvox {

// Word offsets of the EEPROM map.
constexpr uint32_t kWordFirstPointer = 0x03;
constexpr uint32_t kWordLastPointer = 0x0E;
constexpr uint32_t kWordLan0Pointer = 0x09;
constexpr uint32_t kWordManageability = 0x0F;
constexpr uint32_t kWordSfpInitList = 0x2B;
constexpr uint32_t kWordLan1Pointer = 0x0A;
constexpr uint32_t kWordPba0 = 0x15;
constexpr uint32_t kWordPba1 = 0x16;
constexpr uint32_t kWordOemPointer = 0x17;
constexpr uint32_t kWordNvmVersion = 0x18;
constexpr uint32_t kWordVersion2 = 0x19;
constexpr uint32_t kWordThermalPointer = 0x26;
constexpr uint32_t kWordWwnPointer = 0x27;
constexpr uint32_t kWordSanPointer = 0x28;
constexpr uint32_t kWordVersion29 = 0x29;
constexpr uint32_t kWordVersion2A = 0x2A;
constexpr uint32_t kWordDeviceCaps = 0x2C;
constexpr uint32_t kWordEtrackLow = 0x2D;
constexpr uint32_t kWordEtrackHigh = 0x2E;
constexpr uint32_t kWordChecksum = 0x3F;
constexpr uint16_t kPbaStringMarker = 0xFAFA;
constexpr uint16_t kChecksumTarget = 0xBABA;

// The factory image of `words` words (a power of two) for the function: its MAC address in
// the LAN section of its port, the next address in the other port's. Images too small for
// the blocks keep only the first 64 words (pointers 0xFFFF, the part number in number form).
std::vector<uint16_t> buildFactoryEeprom(const FunctionDescription& function, uint32_t words);

// The function's factory EEPROM (the chip's size) as an update image in the update tool's text
// form (eight hexadecimal words a line), with the ETrack id (words 0x2D/0x2E), the version
// words 0x29 (--map-version) and 0x2A (--nvm-version) asked for, the manageability CRCs and
// the checksum made right. Throws HostError unless `versions.eepromText` asks for it.
std::vector<uint8_t> buildEepromTextImage(Function& function, const FactoryImageVersions& versions);
// The CRC-8 of the manageability sections (polynomial 0x07, initial 0), words low byte first.
uint8_t manageabilityCrc8(const uint16_t* words, uint32_t count);

// Whether every CRC-8 section of the manageability module behind word 0x0F (tqa and tqb: the
// section pointers at the module's words 0, 5, 6, 7, 8 and 10) holds the CRC of its block: the
// block's first word has its length in words in the low byte and the CRC in the high byte,
// taken as 0 for the CRC. No module, or a section pointer 0 or 0xFFFF, has nothing to check;
// a block of no words or one that leaves the EEPROM is wrong.
template <typename WordAt>
bool manageabilityCrcsValid(WordAt word, uint32_t words) {
    const uint32_t base = words > kWordManageability ? word(kWordManageability) : 0;
    if (base == 0 || base == 0xFFFF || base + 10 >= words) {
        return true;
    }
    for (uint32_t s : {0u, 5u, 6u, 7u, 8u, 10u}) {
        const uint32_t at = word(base + s);
        if (at == 0 || at == 0xFFFF) {
            continue;
        }
        const uint32_t length = at < words ? (word(at) & 0xFFu) : 0;
        if (length == 0 || at + length > words) {
            return false;
        }
        std::vector<uint16_t> block(length);
        for (uint32_t i = 0; i < length; ++i) {
            block[i] = word(at + i);
        }
        block[0] = (uint16_t)(block[0] & 0xFF);
        if (manageabilityCrc8(block.data(), length) != (word(at) >> 8)) {
            return false;
        }
    }
    return true;
}

// The checksum word the contents call for: 0xBABA minus the sum of words 0x00-0x3E and of
// the blocks the pointer words 0x03-0x0E name (pointer and length each 1..0xFFFE; a block
// that leaves the EEPROM is summed as far as it lies inside).
template <typename WordAt>
uint16_t eepromChecksum(WordAt word, uint32_t words) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < kWordChecksum && i < words; ++i) {
        sum = (uint16_t)(sum + word(i));
    }
    for (uint32_t p = kWordFirstPointer; p <= kWordLastPointer && p < words; ++p) {
        const uint32_t pointer = word(p);
        if (pointer == 0 || pointer == 0xFFFF || pointer >= words) {
            continue;
        }
        const uint32_t length = word(pointer);
        if (length == 0 || length == 0xFFFF) {
            continue;
        }
        for (uint32_t i = pointer + 1; i <= pointer + length && i < words; ++i) {
            sum = (uint16_t)(sum + word(i));
        }
    }
    return (uint16_t)(kChecksumTarget - sum);
}

}  // namespace hostsim::parvox
