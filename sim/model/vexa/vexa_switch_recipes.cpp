// The simulated 100-gigabit switch's recipes (vexa_switch_recipes.h).
#include "model/vexa/vexa_switch_recipes.h"

#include <cstring>

#include "model/vexa/vexa_ddp_firmware.h"
#include "model/vexa/vexa_frame_headers.h"

namespace hostsim::vexa {

namespace {

constexpr uint16_t kResourceTypeMask = 0x7F;
constexpr uint16_t kResourceRecipe = 5;
constexpr uint16_t kResourceShared = 0x8000;
constexpr uint16_t kRecipes = 64;
constexpr uint16_t kProfiles = 256;
constexpr uint8_t kRootFlag = 0x80;
// The same bit value as the root flag, but in other bytes: the root flag sits in byte 16, the
// free-slot flag in the lookup indexes at bytes 18 to 21.
constexpr uint8_t kFreeSlot = 0x80;
constexpr uint8_t kMetadata = 0xFF;
constexpr uint32_t kWordsPerRecipe = 4;
constexpr size_t kVectorWords = 48;

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint64_t le64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = (uint8_t)(v >> (8 * i));
    }
}

}  // namespace

// Puts back the power-on state: the fixed recipes are held and allocated, and no profile is
// mapped. The constructor relies on it for the first fill.
void SwitchRecipes::clear() {
    recipes_.clear();
    allocated_.clear();
    profiles_.clear();
    for (uint16_t id = 0; id < kFixedRecipes; ++id) {
        std::array<uint8_t, kRecipeElementBytes> e{};
        e[0] = (uint8_t)id;
        // Bytes 4 to 11 hold the chain as a bitmap of recipe ids. A fixed recipe names just
        // itself, so recipe 3 stores 0x08.
        put64(&e[4], 1ull << id);
        e[16] = (uint8_t)(id | kRootFlag);
        for (uint32_t k = 1; k <= kWordsPerRecipe; ++k) {
            e[17 + k] = kFreeSlot;
        }
        put16(&e[22], 0x00FF);
        recipes_[id] = e;
        allocated_.insert(id);
    }
}

const std::array<uint8_t, kRecipeElementBytes>* SwitchRecipes::element(uint16_t id) const {
    auto it = recipes_.find(id);
    return it == recipes_.end() ? nullptr : &it->second;
}

uint64_t SwitchRecipes::profileRecipes(uint16_t profile) const {
    auto it = profiles_.find(profile);
    return it == profiles_.end() ? 0 : it->second;
}

bool SwitchRecipes::handlesResources(uint16_t opcode, const std::vector<uint8_t>& buffer) {
    return (opcode == 0x0208 || opcode == 0x0209) && buffer.size() >= 4 &&
           (le16(&buffer[0]) & kResourceTypeMask) == kResourceRecipe;
}

uint16_t SwitchRecipes::executeResources(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    // The count can be read unchecked because handlesResources has already required four bytes.
    const uint16_t count = le16(&buffer[2]);
    if (count != 1 || buffer.size() < 6) {
        return kRcInvalid;
    }
    const uint16_t id = le16(&buffer[4]);
    if (d.opcode() == 0x0209) {
        auto it = allocated_.find(id);
        if (it == allocated_.end() || id < kFixedRecipes) {
            return kRcNoEntry;
        }
        allocated_.erase(it);
        recipes_.erase(id);
        // Profiles must lose the freed id too, or a later recipe given the same id would inherit
        // their mappings. Allocated ids stay below 64, which keeps the shift within the bitmap.
        for (auto& [profile, bitmap] : profiles_) {
            bitmap &= ~(1ull << id);
        }
        return kRcOk;
    }
    if ((le16(&buffer[0]) & kResourceShared) != 0) {
        // A driver that found the recipe says it uses it: it must be there.
        return allocated_.count(id) != 0 && recipes_.count(id) != 0 ? kRcOk : kRcNoEntry;
    }
    // The lowest free id from 11 to 63 is taken. This reserves the id alone: element and advanced
    // do not see the recipe until an add command stores its element.
    for (uint16_t candidate = kFixedRecipes; candidate < kRecipes; ++candidate) {
        if (allocated_.count(candidate) == 0) {
            allocated_.insert(candidate);
            put16(&buffer[4], candidate);
            dataBack = true;
            return kRcOk;
        }
    }
    return kRcNoSpace;
}

uint16_t SwitchRecipes::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    switch (d.opcode()) {
    case kOpcodeAddRecipe: {
        const uint16_t count = d.u16(16);
        if (count == 0 || count > kRecipes || buffer.size() < count * kRecipeElementBytes) {
            return kRcInvalid;
        }
        // All ids are checked before the first element is stored, so a refused command changes
        // nothing. If an id appears twice, the later element wins.
        for (uint16_t n = 0; n < count; ++n) {
            if (allocated_.count(buffer[n * kRecipeElementBytes]) == 0) {
                return kRcInvalid;
            }
        }
        for (uint16_t n = 0; n < count; ++n) {
            std::array<uint8_t, kRecipeElementBytes> e{};
            memcpy(e.data(), &buffer[n * kRecipeElementBytes], e.size());
            recipes_[e[0]] = e;
        }
        return kRcOk;
    }
    case kOpcodeGetRecipe: {
        auto it = recipes_.find(d.u16(18));
        if (it == recipes_.end()) {
            return kRcNoEntry;
        }
        // Asking for a root returns its whole chain, asking for another recipe returns that one
        // alone. A root 12 with bitmap 0x1800 gives elements 11 and 12, in id order.
        const uint64_t chain = (it->second[16] & kRootFlag) != 0 ? le64(&it->second[4]) : 1ull << it->first;
        uint16_t n = 0;
        std::fill(buffer.begin(), buffer.end(), 0);
        for (uint16_t id = 0; id < kRecipes; ++id) {
            auto e = recipes_.find(id);
            // Elements that no longer fit the buffer are left out, and n counts the ones copied.
            if ((chain >> id & 1) != 0 && e != recipes_.end() && (n + 1u) * kRecipeElementBytes <= buffer.size()) {
                memcpy(&buffer[n * kRecipeElementBytes], e->second.data(), kRecipeElementBytes);
                ++n;
            }
        }
        d.set16(16, n);
        dataBack = true;
        return kRcOk;
    }
    case kOpcodeMapRecipe: {
        const uint32_t profile = d.u32(16);
        const uint64_t bitmap = (uint64_t)d.u32(28) << 32 | d.u32(24);
        if (profile >= kProfiles) {
            return kRcInvalid;
        }
        // The test is on stored elements, not allocated ids, so a recipe must be added before a
        // profile can name it. The new bitmap then replaces the old one as a whole.
        for (uint16_t id = 0; id < kRecipes; ++id) {
            if ((bitmap >> id & 1) != 0 && recipes_.count(id) == 0) {
                return kRcNoEntry;
            }
        }
        profiles_[(uint16_t)profile] = bitmap;
        return kRcOk;
    }
    default: {
        const uint32_t profile = d.u32(16);
        if (profile >= kProfiles) {
            return kRcInvalid;
        }
        // A profile that was never mapped answers success with an empty bitmap. The result travels
        // in the descriptor, so dataBack is not set.
        const uint64_t bitmap = profileRecipes((uint16_t)profile);
        d.set32(24, (uint32_t)bitmap);
        d.set32(28, (uint32_t)(bitmap >> 32));
        return kRcOk;
    }
    }
}

bool SwitchRecipes::matches(uint16_t recipe, const std::vector<uint8_t>& header,
                            const std::vector<uint8_t>& frame) const {
    const auto* root = element(recipe);
    if (root == nullptr) {
        return false;
    }
    std::vector<uint8_t> vector;
    // The search goes on past a mapped profile whose vector is empty and stops at the first one
    // that yields data.
    for (uint16_t p = 0; p < kProfiles && vector.empty(); ++p) {
        if ((profileRecipes(p) >> recipe & 1) != 0) {
            vector = ddp_.switchVector(p);
        }
    }
    // With 48 entries of 4 bytes, 192 in all, present, the index check further down is enough to
    // keep reads of the vector in bounds.
    if (vector.size() < kVectorWords * 4) {
        return false;
    }
    const std::set<uint16_t> tunnels = ddp_.tunnelPorts();
    // Header positions are worked out separately for both packets, since the same header can start
    // at different offsets in the frame and in the rule's sample.
    const auto frameStarts = frameHeaderStarts(frame, &tunnels);
    const auto ruleStarts = frameHeaderStarts(header, &tunnels);
    const uint64_t chain = le64(&(*root)[4]);
    for (uint16_t id = 0; id < kRecipes; ++id) {
        const auto* e = element(id);
        // The root of a chain matches the results of its sub-recipes: their words count.
        if ((chain >> id & 1) == 0 || e == nullptr || (id == recipe && chain != (1ull << recipe))) {
            continue;
        }
        for (uint32_t k = 1; k <= kWordsPerRecipe; ++k) {
            const uint8_t index = (*e)[17 + k];
            if ((index & kFreeSlot) != 0 || index >= kVectorWords) {
                continue;
            }
            // An entry holds the protocol in byte 0 and the offset within that header in bytes 1
            // and 2, low byte first. Index 5 therefore reads bytes 20 to 22.
            const uint8_t protocol = vector[4 * index];
            const uint16_t offset = le16(&vector[4 * index + 1]);
            const uint16_t mask = le16(&(*e)[22 + 2 * k]);
            if (protocol == kMetadata) {
                continue;
            }
            auto f = frameStarts.find(protocol);
            auto r = ruleStarts.find(protocol);
            if (f == frameStarts.end() || r == ruleStarts.end() || f->second + offset + 2 > frame.size() ||
                r->second + offset + 2 > header.size()) {
                return false;
            }
            // Packet words are read high byte first, while the mask is stored low byte first.
            // Frame bytes 08 00 give 0x0800, and mask bytes 00 FF give 0xFF00, which compares just
            // the first packet byte.
            const uint16_t fw = (uint16_t)(frame[f->second + offset] << 8 | frame[f->second + offset + 1]);
            const uint16_t rw = (uint16_t)(header[r->second + offset] << 8 | header[r->second + offset + 1]);
            if (((fw ^ rw) & mask) != 0) {
                return false;
            }
        }
    }
    // No compared word differed. A chain without usable lookup words also ends here and matches
    // any frame.
    return true;
}

}  // namespace hostsim::vexa
