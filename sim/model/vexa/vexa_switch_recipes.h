// The switch recipes of the simulated 100-gigabit firmware: the recipes held (64-byte elements,
// added with 0x0290 and read with 0x0292), the recipe bitmap of each profile (0x0291 / 0x0293)
// and the recipe ids as resources (type 5 of 0x0208 / 0x0209; an allocation with bit 15 names
// a recipe held that the driver goes on using: it answers 2 when the recipe is not there, and
// one free still releases the id). The firmware's own recipes 0..kFixedRecipes-1 are there from power-on, each its own
// root without lookup words; recipe 1 is the template a driver starts its elements from.
//
// A lookup rule on a recipe that is not a fixed one matches a frame as the hardware does: the
// words of the recipe's chain (each lookup index names a word of the field vector of the first
// profile mapped to the recipe) are taken from the frame and from the rule's sample packet at
// the position of their header, and every word equal under its mask (metadata words, protocol
// 255, are not modelled and always equal) makes the match; a header missing from the frame
// fails it. A UDP datagram to a tunnel port the boost TCAM opened carries the tunnel and inner
// headers (vexa_frame_headers.h).
//
// Answers: elements of an id not allocated, or a buffer shorter than the count named, 14; a get
// or share of a recipe not held, 2; a profile above 255, 14; a map naming a recipe not held, 2;
// no free id, 16.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim::vexa {

class DdpEngine;

constexpr uint16_t kOpcodeAddRecipe = 0x0290;
constexpr uint16_t kOpcodeMapRecipe = 0x0291;
constexpr uint16_t kOpcodeGetRecipe = 0x0292;
constexpr uint16_t kOpcodeGetRecipeMap = 0x0293;
constexpr uint16_t kFixedRecipes = 11;  // the lookup types' recipes the firmware holds
constexpr size_t kRecipeElementBytes = 64;

class SwitchRecipes {
public:
    explicit SwitchRecipes(const DdpEngine& ddp) : ddp_(ddp) { clear(); }
    static bool handles(uint16_t opcode) { return opcode >= kOpcodeAddRecipe && opcode <= kOpcodeGetRecipeMap; }
    static bool handlesResources(uint16_t opcode, const std::vector<uint8_t>& buffer);
    uint16_t execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    uint16_t executeResources(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    void clear();

    bool advanced(uint16_t recipe) const { return recipe >= kFixedRecipes && recipes_.count(recipe) != 0; }
    // Whether a frame matches the rule header (a sample packet) under the recipe's words.
    bool matches(uint16_t recipe, const std::vector<uint8_t>& header, const std::vector<uint8_t>& frame) const;
    size_t recipeCount() const { return recipes_.size(); }
    const std::array<uint8_t, kRecipeElementBytes>* element(uint16_t id) const;
    uint64_t profileRecipes(uint16_t profile) const;
    size_t allocatedCount() const { return allocated_.size(); }

private:
    const DdpEngine& ddp_;
    std::map<uint16_t, std::array<uint8_t, kRecipeElementBytes>> recipes_;
    std::set<uint16_t> allocated_;
    std::map<uint16_t, uint64_t> profiles_;
};

}  // namespace hostsim::vexa
