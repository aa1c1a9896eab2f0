// The simulated 100-gigabit switch's rules and VSI lists (vexa_switch_rules.h).
#include "model/vexa/vexa_switch_rules.h"

#include <algorithm>
#include <cstring>

#include "model/vexa/vexa_switch_recipes.h"
#include "model/vexa/vexa_switch_vsis.h"

namespace hostsim::vexa {

namespace {

// This is the smallest lookup entry: 16 bytes of fields followed by at least 16 bytes of header.
// The fields take as much room as a removal entry, so kRemovalBytes also serves as the offset of
// the header.
constexpr size_t kLookupRuleBytes = 32;
constexpr size_t kRemovalBytes = 16;
constexpr size_t kListRuleHeader = 8;
constexpr uint16_t kRuleLookupRx = 0;
constexpr uint16_t kRuleLookupTx = 1;
constexpr uint16_t kRuleLargeAction = 2;
constexpr size_t kLargeActionHeader = 8;
constexpr uint16_t kRuleListSet = 3;
constexpr uint16_t kRulePruneSet = 5;
constexpr uint16_t kRulePruneClear = 6;
constexpr uint16_t kRecipeMac = 1;
constexpr uint16_t kRecipeMacVlan = 2;
constexpr uint32_t kActionToQueue = 1u << 0;
constexpr uint32_t kActionToList = 1u << 14;
constexpr uint32_t kActionDrop = 0x60000;
constexpr uint32_t kActionIdShift = 4;
constexpr uint16_t kIdMask = 0x3FF;
constexpr uint16_t kResourceTypeMask = 0x7F;
constexpr uint16_t kResourceForwardList = 3;
constexpr uint16_t kResourcePruneList = 4;
constexpr uint16_t kResourceCounter = 1;
constexpr uint16_t kResourceLargeActionFirst = 10;
constexpr uint16_t kResourceLargeActionLast = 12;
constexpr uint16_t kRecipeVlan = 4;
constexpr uint16_t kRecipePrune = 10;
constexpr uint32_t kActionLarge = 2;
// Bits 4 to 16 hold the index, the same 13 bits that kLargeIndexMask keeps after the shift by 4.
constexpr uint32_t kActionLargeIndexBits = 0x1FFF0;
constexpr uint16_t kLargeIndexMask = 0x1FFF;
constexpr uint32_t kLargeForward = 1u << 16;
constexpr uint32_t kLargeForwardToList = 1u << 13;
constexpr uint32_t kLargeForwardIdShift = 3;
constexpr uint16_t kVlanTpid = 0x8100;
constexpr uint16_t kVlanIdMask = 0x0FFF;

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return (uint32_t)le16(p) | (uint32_t)le16(p + 2) << 16; }
uint16_t be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }
void put16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// A MAC-kind lookup rule pointing at a large action (VLAN and pruning actions share bit 1).
bool isLarge(const SwitchRule& r) {
    // Outside the index bits the action must be exactly 2. Action 0x52 leaves 2 once they are
    // masked off, so it is large, with index 5.
    return r.recipe != kRecipeVlan && r.recipe != kRecipePrune && (r.action & ~kActionLargeIndexBits) == kActionLarge;
}
uint16_t largeIndex(const SwitchRule& r) { return (uint16_t)((r.action >> kActionIdShift) & kLargeIndexMask); }

}  // namespace

const SwitchRule* SwitchRules::rule(uint16_t id) const {
    auto it = rules_.find(id);
    return it == rules_.end() ? nullptr : &it->second;
}

const std::set<uint16_t>* SwitchRules::list(uint16_t id) const {
    auto it = lists_.find(id);
    return it == lists_.end() ? nullptr : &it->second;
}

const std::vector<uint32_t>* SwitchRules::largeAction(uint16_t index) const {
    auto it = largeActions_.find(index);
    return it == largeActions_.end() ? nullptr : &it->second;
}

bool SwitchRules::forwardsTo(const SwitchRule& r, uint16_t vsi) const {
    if (isLarge(r)) {
        const std::vector<uint32_t>* actions = largeAction(largeIndex(r));
        // The first forwarding word decides and later ones are not looked at. Word 0x12018 has
        // bits 16 and 13 set and id 3, so it forwards to the members of list 3. An allocated
        // action that has not been filled forwards nowhere.
        for (uint32_t a : actions != nullptr ? *actions : std::vector<uint32_t>{}) {
            if ((a & kLargeForward) != 0) {
                const uint16_t id = (uint16_t)((a >> kLargeForwardIdShift) & kIdMask);
                if ((a & kLargeForwardToList) != 0) {
                    const std::set<uint16_t>* l = list(id);
                    return l != nullptr && l->count(vsi) != 0;
                }
                return id == vsi;
            }
        }
        return false;
    }
    // Queue and drop actions do not count as delivery to a VSI. Drop needs both bits of 0x60000,
    // so one of them alone falls through to the id below.
    if ((r.action & kActionToQueue) != 0 || (r.action & kActionDrop) == kActionDrop) {
        return false;
    }
    // The same id bits name a VSI or a list, depending on bit 14: action 0x50 means VSI 5 and
    // action 0x4050 means list 5.
    const uint16_t id = (uint16_t)((r.action >> kActionIdShift) & kIdMask);
    if ((r.action & kActionToList) != 0) {
        const std::set<uint16_t>* l = list(id);
        return l != nullptr && l->count(vsi) != 0;
    }
    return id == vsi;
}

// Checks that what an action points at exists, before execute stores the action. The caller passes
// in the tables to search, which lets execute use its working copies; VSIs are looked up in vsis_.
// Queue and drop actions pass without a lookup.
uint16_t SwitchRules::checkTarget(const SwitchRule& r, const std::map<uint16_t, std::set<uint16_t>>& lists,
                                  const std::map<uint16_t, std::vector<uint32_t>>& largeActions) const {
    if (isLarge(r)) {
        return largeActions.count(largeIndex(r)) != 0 ? kRcOk : kRcNoEntry;
    }
    if ((r.action & kActionToQueue) != 0 || (r.action & kActionDrop) == kActionDrop) {
        return kRcOk;
    }
    const uint16_t id = (uint16_t)((r.action >> kActionIdShift) & kIdMask);
    if ((r.action & kActionToList) != 0) {
        return lists.count(id) != 0 ? kRcOk : kRcNoEntry;
    }
    return vsis_.exists(id) ? kRcOk : kRcNoEntry;
}

uint16_t SwitchRules::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    const uint16_t count = (uint16_t)(d.u16(16) & 0xFF);
    const bool remove = d.opcode() == kOpcodeRemoveSwitchRules;
    const bool update = d.opcode() == kOpcodeUpdateSwitchRules;
    // The command works on copies that replace the tables only when every rule is taken.
    auto rules = rules_;
    auto lists = lists_;
    auto largeActions = largeActions_;
    uint16_t nextId = 0;
    // Entries differ in length, so each branch moves this offset on by the size of the entry it
    // handled.
    size_t at = 0;
    for (uint16_t n = 0; n < count; ++n) {
        if (at + kListRuleHeader > buffer.size()) {
            return kRcInvalid;
        }
        // The pointer goes into the caller's buffer, unlike the table copies. Ids written through
        // it remain there even if a later entry fails, but dataBack is set just on success.
        uint8_t* p = &buffer[at];
        const uint16_t type = le16(p);
        // Removal entries are 16 bytes long with the rule id at byte 12. A pruning-list clear may
        // come in a remove command too and is handled as a list entry below. Naming the same rule
        // twice fails on the second, which fails the whole command.
        if (remove && type != kRulePruneClear) {
            if (at + kRemovalBytes > buffer.size()) {
                return kRcInvalid;
            }
            if (rules.erase(le16(p + 12)) == 0) {
                return kRcNoEntry;
            }
            at += kRemovalBytes;
            continue;
        }
        if (type == kRuleLookupRx || type == kRuleLookupTx) {
            // A short header still occupies 16 bytes: a stated length of 14 makes a 32-byte entry,
            // a length of 20 a 36-byte one. The minimum matters to delivers, which reads header
            // bytes 14 and 15 without checking the size.
            const size_t headerLength = std::max<size_t>(kLookupRuleBytes - kRemovalBytes, le16(p + 14));
            const size_t ruleBytes = kRemovalBytes + headerLength;
            if (at + ruleBytes > buffer.size()) {
                return kRcInvalid;
            }
            SwitchRule r;
            r.recipe = le16(p + 4);
            r.source = le16(p + 6);
            r.action = le32(p + 8);
            r.transmit = type == kRuleLookupTx;
            r.header.assign(p + 16, p + 16 + headerLength);
            const uint16_t target = checkTarget(r, lists, largeActions);
            if (target != kRcOk) {
                return target;
            }
            if (update) {
                auto it = rules.find(le16(p + 12));
                if (it == rules.end()) {
                    return kRcNoEntry;
                }
                it->second.action = r.action;  // the match stays as it was added
            } else {
                // The lowest free id is taken, and the search carries on from there for the next
                // entry. With ids 0, 1 and 3 in use, two added rules get 2 and 4.
                while (rules.count(nextId) != 0) {
                    ++nextId;
                }
                if (rules.size() >= kMaxSwitchRules) {
                    return kRcNoSpace;
                }
                rules[nextId] = r;
                // The id goes to byte 12, the place where update and remove commands look for it.
                put16(p + 12, nextId);
            }
            at += ruleBytes;
            continue;
        }
        if (type == kRuleLargeAction) {
            const uint16_t actions = le16(p + 6);
            if (actions == 0 || at + kLargeActionHeader + 4u * actions > buffer.size()) {
                return kRcInvalid;
            }
            // The large action must already have been allocated through executeResources; this
            // entry replaces its words. Three actions make an entry of 8 + 12 = 20 bytes.
            auto la = largeActions.find(le16(p + 4));
            if (la == largeActions.end()) {
                return kRcNoEntry;
            }
            la->second.clear();
            for (uint16_t k = 0; k < actions; ++k) {
                la->second.push_back(le32(p + kLargeActionHeader + 4 * k));
            }
            at += kLargeActionHeader + 4u * actions;
            continue;
        }
        if (type < kRuleListSet || type > kRulePruneClear) {
            return kRcInvalid;
        }
        const uint16_t vsiCount = le16(p + 6);
        // A pruning-list clear may name no VSI: the list is then left as it is.
        if ((vsiCount == 0 && type != kRulePruneClear) || at + kListRuleHeader + 2u * vsiCount > buffer.size()) {
            return kRcInvalid;
        }
        auto l = lists.find(le16(p + 4));
        if (l == lists.end()) {
            return kRcNoEntry;
        }
        // The clear kinds (list 4, prune 6) lie between and after the set kinds.
        const bool set = type == kRuleListSet || type == kRulePruneSet;
        for (uint16_t k = 0; k < vsiCount; ++k) {
            const uint16_t vsi = (uint16_t)(le16(p + kListRuleHeader + 2 * k) & kIdMask);
            // Only a set requires the VSI to exist. A clear can therefore take out one that is
            // gone, and clearing a VSI that is not in the list does nothing.
            if (set && !vsis_.exists(vsi)) {
                return kRcNoEntry;
            }
            if (set) {
                l->second.insert(vsi);
            } else {
                l->second.erase(vsi);
            }
        }
        at += kListRuleHeader + 2u * vsiCount;
    }
    // Reached once all entries have been accepted; the error returns above leave the member tables
    // as they were.
    rules_ = std::move(rules);
    lists_ = std::move(lists);
    largeActions_ = std::move(largeActions);
    dataBack = !remove;
    return kRcOk;
}

bool SwitchRules::handlesResources(uint16_t opcode, const std::vector<uint8_t>& buffer) const {
    if ((opcode != kOpcodeAllocResources && opcode != kOpcodeFreeResources) || buffer.size() < 4) {
        return false;
    }
    // Recipe ids, type 5, are not claimed here, as SwitchRecipes answers for them. The four-byte
    // minimum above lets executeResources read the type and count directly.
    const uint16_t type = (uint16_t)(le16(&buffer[0]) & kResourceTypeMask);
    return type == kResourceForwardList || type == kResourcePruneList || type == kResourceCounter ||
           (type >= kResourceLargeActionFirst && type <= kResourceLargeActionLast);
}

namespace {

// Allocates (ids written into the element) or frees the element's resources of one pool.
template <typename Pool>
uint16_t poolResources(Pool& pool, size_t limit, bool free, uint16_t count, std::vector<uint8_t>& buffer,
                       bool& dataBack) {
    if (free) {
        // The first pass only checks, so one unknown id leaves the whole set allocated.
        for (uint16_t k = 0; k < count; ++k) {
            if (pool.count(le16(&buffer[4 + 2 * k])) == 0) {
                return kRcNoEntry;
            }
        }
        for (uint16_t k = 0; k < count; ++k) {
            pool.erase(le16(&buffer[4 + 2 * k]));
        }
        return kRcOk;
    }
    // Space for the full count is checked up front, so an allocation is granted entirely or not at
    // all.
    if (pool.size() + count > limit) {
        return kRcNoSpace;
    }
    uint16_t id = 0;
    for (uint16_t k = 0; k < count; ++k) {
        while (pool.count(id) != 0) {
            ++id;
        }
        // The empty braces create an empty value: a new VSI list has no members and a new large
        // action no words. Both already exist for checkTarget, so a rule may point at them before
        // they are filled.
        pool.insert(typename Pool::value_type{id, {}});
        put16(&buffer[4 + 2 * k], id);
    }
    dataBack = true;
    return kRcOk;
}

}  // namespace

uint16_t SwitchRules::executeResources(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    const uint16_t count = le16(&buffer[2]);
    if (buffer.size() < 4u + 2u * count) {
        return kRcInvalid;
    }
    const bool free = d.opcode() == kOpcodeFreeResources;
    const uint16_t type = (uint16_t)(le16(&buffer[0]) & kResourceTypeMask);
    if (type == kResourceCounter) {
        return poolResources(counters_, kMaxCounters, free, count, buffer, dataBack);
    }
    // The types from 10 to 12 draw on one pool and share its ids and limit.
    if (type >= kResourceLargeActionFirst && type <= kResourceLargeActionLast) {
        return poolResources(largeActions_, kMaxLargeActions, free, count, buffer, dataBack);
    }
    // Forwarding and pruning lists, types 3 and 4, likewise share one id space, which is why
    // execute can find either kind by id alone.
    return poolResources(lists_, kMaxVsiLists, free, count, buffer, dataBack);
}

bool SwitchRules::delivers(uint16_t vsi, const std::vector<uint8_t>& frame) const {
    // Receive rules on advanced recipes go first. The first one that matches settles the answer,
    // even when it forwards to another VSI and the result is false. Without a recipe table this
    // pass finds nothing.
    for (const auto& [id, r] : rules_) {
        if (recipes_ != nullptr && !r.transmit && recipes_->advanced(r.recipe) && recipes_->matches(r.recipe, r.header, frame)) {
            return forwardsTo(r, vsi);
        }
    }
    bool anyRule = false;
    for (const auto& [id, r] : rules_) {
        if (r.recipe != kRecipeMac && r.recipe != kRecipeMacVlan) {
            continue;
        }
        // Set before the address is compared: the mere presence of a MAC or MAC-and-VLAN rule
        // turns off the default at the end.
        anyRule = true;
        // The first 6 bytes are the destination address; frames shorter than a 14-byte Ethernet
        // header match no rule here.
        if (frame.size() < 14 || memcmp(frame.data(), r.header.data(), 6) != 0) {
            continue;
        }
        if (r.recipe == kRecipeMacVlan) {
            const bool tagged = frame.size() >= 16 && be16(&frame[12]) == kVlanTpid;
            // The tag's low 12 bits are the VLAN id, and the priority bits above them are ignored.
            // Frame bytes 81 00 A0 05 give id 5, compared with the id at the same position in the
            // rule header.
            if (!tagged || (be16(&frame[14]) & kVlanIdMask) != (be16(&r.header[14]) & kVlanIdMask)) {
                continue;
            }
        }
        // A matching rule that forwards elsewhere does not end the search, since another rule for
        // the same address may name this VSI.
        if (forwardsTo(r, vsi)) {
            return true;
        }
    }
    // With no MAC-kind rule in the table, a frame that no advanced rule claimed reaches any VSI;
    // once there is one, unmatched frames are not delivered.
    return !anyRule;
}

}  // namespace hostsim::vexa
