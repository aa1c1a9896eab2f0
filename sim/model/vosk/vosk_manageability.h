// The manageability firmware's configuration in a gigabit EEPROM and its check values, as the
// factory writes them: on gqai and gqaj the firmware module behind word 0x51 (common
// parameters with the manageability mode word, flexible filters, traffic types, a PHY
// configuration sideband block and the firmware's version record); on the older server
// generations the ASF area at word 0x40 whose CRC-8 sits in the high byte of word 0xF7, with
// their mode word and empty block pointers. The CRC is CRC-8, polynomial 0x07, initial 0, over
// the words' bytes low byte first.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/vosk/vosk_identity.h"

namespace hostsim::vosk {

constexpr uint32_t kWordFirmwareModule = 0x51;
constexpr uint32_t kFirmwareModule = 0x2A0;  // the module's pointer words
constexpr uint32_t kFirmwareVersionRecord = 0x2F0;
// The version the firmware record carries: date 2026-10-07, revision 3.18.
constexpr uint16_t kFirmwareDate = 0x1A0A;
constexpr uint16_t kFirmwareDay = 0x0007;
constexpr uint16_t kFirmwareRevision = 0x0312;

uint8_t crc8(uint8_t crc, uint8_t byte);

// Places the firmware configuration the generation carries (nothing for the others).
void putManageability(const GenerationInfo& generation, std::vector<uint16_t>& image);
// Recomputes every check value putManageability's layout has, from the words as they are.
void sealManageability(const GenerationInfo& generation, std::vector<uint16_t>& image);

using ManageabilityReader = std::function<uint16_t(uint32_t)>;
// Whether every check value of the generation's layout matches the words.
bool manageabilityValid(const GenerationInfo& generation, const ManageabilityReader& word, uint32_t words);

}  // namespace hostsim::vosk
