// The switch rules and VSI lists of the simulated 100-gigabit firmware, kept per function:
// the VSI-list resources (allocate 0x0208 / free 0x0209, types 3 and 4), the lookup rules
// added (0x02A0), updated (0x02A1) and removed (0x02A2), and the VSI-list rules that set
// and clear a list's VSIs. Received frames are steered through the rules: once the function
// holds a MAC or MAC-VLAN rule, a frame reaches a VSI only when a rule whose destination MAC
// (and VLAN) matches forwards to that VSI or to a list that holds it; with no such rule the
// switch passes every frame to the function's default VSI. A lookup rule is 16 bytes and its
// header, whose length it names (at least 16 bytes are read). A received frame that a receive
// rule of an advanced recipe matches (vexa_switch_recipes.h) goes where that rule forwards it,
// before any other rule is looked at.
//
// Answers: a rule buffer that does not parse into the number of rules named, 14; a rule that
// forwards to a VSI that is not there, or to a list not allocated, 2; an update or removal of
// a rule that is not there, 2; more rules than kMaxSwitchRules or lists than kMaxVsiLists, 16.
// Nothing of a refused command is taken.
//
// Large actions: counter (type 1) and large-action (types 10-12) resources are allocated and
// freed like lists; a large-action rule (type 2) stores the actions of an allocated large
// action, and a MAC or MAC-VLAN lookup rule whose action word is 2 OR index << 4 forwards as
// the large action's forward action (bit 16; VSI or list id in bits 3-12, bit 13 for a list).
// A rule naming a large action not allocated answers 2; more than kMaxLargeActions, 16.
// A pruning-list clear (type 6) may come in a removal command and may name no VSI.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim::vexa {

class SwitchVsis;
class SwitchRecipes;

constexpr uint16_t kOpcodeAllocResources = 0x0208;
constexpr uint16_t kOpcodeFreeResources = 0x0209;
constexpr uint16_t kOpcodeAddSwitchRules = 0x02A0;
constexpr uint16_t kOpcodeUpdateSwitchRules = 0x02A1;
constexpr uint16_t kOpcodeRemoveSwitchRules = 0x02A2;
// How many lookup rules and VSI lists one function may hold: the device's own limits are
// not known; these placeholders are the model's.
constexpr size_t kMaxSwitchRules = 1024;
constexpr size_t kMaxVsiLists = 64;
constexpr size_t kMaxLargeActions = 64;
constexpr size_t kMaxCounters = 64;

struct SwitchRule {
    uint16_t recipe = 0;
    uint16_t source = 0;
    uint32_t action = 0;
    bool transmit = false;
    std::vector<uint8_t> header = std::vector<uint8_t>(16, 0);  // the rule's header length, at least 16
};

class SwitchRules {
public:
    explicit SwitchRules(const SwitchVsis& vsis) : vsis_(vsis) {}
    // The recipes that rules on advanced recipes match by (none: such rules match nothing).
    void attachRecipes(const SwitchRecipes* recipes) { recipes_ = recipes; }
    static bool handles(uint16_t opcode) {
        return opcode == kOpcodeAddSwitchRules || opcode == kOpcodeUpdateSwitchRules ||
               opcode == kOpcodeRemoveSwitchRules;
    }
    // The allocate/free-resources commands for VSI lists; false for any other resource.
    bool handlesResources(uint16_t opcode, const std::vector<uint8_t>& buffer) const;
    uint16_t execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    uint16_t executeResources(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);

    size_t ruleCount() const { return rules_.size(); }
    size_t listCount() const { return lists_.size(); }
    const SwitchRule* rule(uint16_t id) const;
    const std::set<uint16_t>* list(uint16_t id) const;
    // Whether a received frame reaches the VSI (its number).
    bool delivers(uint16_t vsi, const std::vector<uint8_t>& frame) const;
    void clear() {
        rules_.clear();
        lists_.clear();
        largeActions_.clear();
        counters_.clear();
    }
    size_t largeActionCount() const { return largeActions_.size(); }
    size_t counterCount() const { return counters_.size(); }
    // The actions of an allocated large action (null when it is not allocated).
    const std::vector<uint32_t>* largeAction(uint16_t index) const;
    // The lookup rules in their order of ids.
    const std::map<uint16_t, SwitchRule>& rules() const { return rules_; }

private:
    bool forwardsTo(const SwitchRule& r, uint16_t vsi) const;
    uint16_t checkTarget(const SwitchRule& r, const std::map<uint16_t, std::set<uint16_t>>& lists,
                         const std::map<uint16_t, std::vector<uint32_t>>& largeActions) const;

    const SwitchVsis& vsis_;
    const SwitchRecipes* recipes_ = nullptr;
    std::map<uint16_t, SwitchRule> rules_;
    std::map<uint16_t, std::set<uint16_t>> lists_;
    std::map<uint16_t, std::vector<uint32_t>> largeActions_;
    std::map<uint16_t, bool> counters_;  // the allocated counters
};

}  // namespace hostsim::vexa
