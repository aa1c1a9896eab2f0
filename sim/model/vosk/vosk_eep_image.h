// `hostsim image DIR LOCATION --eep` for a gigabit function: the maker's EEPROM image of the
// function's generation and size in the text form the update tool reads (hexadecimal words,
// eight to a line), with the maker's generic settings where a device keeps its own: blank MAC
// words in every LAN section and a placeholder part number. --nvm-version sets word 5 in the form
// the generation prints it (1.64 is 0x1064 on gqai and later, 1 << 12 | 64 << 4 on the
// generations before) and --etrack words 0x42/0x43; the manageability check
// values and every LAN section's checksum are made for the words as they end up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/device_model.h"
#include "model/factory_image_request.h"
#include "model/vosk/vosk_identity.h"

namespace hostsim::vosk {

constexpr char kImagePlaceholderPba[] = "000000-000";

// The words of the maker's image of `words` words.
std::vector<uint16_t> buildMakerEeprom(const GenerationInfo& generation, uint32_t words,
                                       const FactoryImageVersions& versions);
// The text form of an EEPROM image.
std::string eepText(const std::vector<uint16_t>& words);
// The factory image the family's image maker writes (refuses anything but --eep).
std::vector<uint8_t> makeGigabitImage(Function& function, const FactoryImageVersions& versions);

}  // namespace hostsim::vosk
