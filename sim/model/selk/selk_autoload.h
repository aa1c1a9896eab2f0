// The auto-load modules of the simulated 40-gigabit adapter's NVM: register values the device
// loads at a reset from the module that shadow-RAM word 0x3B (global and EMP resets) or 0x3C
// (core resets) points at, and the factory's two modules.
//
// A module at word O: its length L at O, entries from O + 1 while an entry starts below O + L.
// An entry is a header of three words (address low, address high, attributes; its type is the
// low word's bits 3:0, its register (high << 16 | low) >> 4) and then, by type: 1 one more word
// (the value is attributes | next << 16); 2 (attributes >> 5) values of two words (low, high),
// value k for register + k * size[(attributes >> 3) & 3]; 3 and 4 data the device takes
// elsewhere, (attributes >> 5) * 2 * size[attributes & 3] words and (attributes >> 5) * 2 *
// (size[attributes & 3] + 2) words; any other type nothing. The sizes: 4, 32, 128, 0.
//
// Knob: autoload_wrong_values N: the device loads the first N values of a module inverted.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace hostsim::selk {

constexpr uint32_t kWordGlobalAutoloadPointer = 0x3B;
constexpr uint32_t kWordCoreAutoloadPointer = 0x3C;
// Where the factory's modules sit in the shadow RAM and the registers they load (placeholders:
// the device's own modules are not given; these registers hold nothing else in the model).
constexpr uint16_t kFactoryGlobalAutoloadBlock = 0x0A00;
constexpr uint16_t kFactoryCoreAutoloadBlock = 0x0B00;
constexpr uint32_t kGlobalAutoloadRegisters = 0xB4000;
constexpr uint32_t kCoreAutoloadRegisters = 0xB5000;
// Values of one type-2 entry of a factory module (stride 4), after its four type-1 entries.
constexpr uint32_t kFactoryAutoloadSingles = 4;
constexpr uint32_t kFactoryAutoloadBlockValues = 32;

// The module `pointerWord` names in `shadowRam` (`words` long), loaded: `store` takes each
// register and the value the device loads into it. A module that does not fit ends the walk.
void loadAutoloadModule(const uint16_t* shadowRam, uint32_t words, uint32_t pointerWord, int64_t spoiled,
                        const std::function<void(uint32_t, uint32_t)>& store);
// The words of a factory module whose registers start at `registers`: four type-1 entries, a
// type-3 entry the device skips, and a type-2 entry of 32 values.
std::vector<uint16_t> factoryAutoloadModule(uint32_t registers);

}  // namespace hostsim::selk
