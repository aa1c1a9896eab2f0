// Advanced switch rules and their recipes (vexa_switch_adv_rules.h).
#include "vexa_switch_adv_rules.h"

#include <cstring>

#include "vexa_common.h"
#include "vexa_ddp.h"
#include "vexa_ddp_tables.h"
#include "vexa_osdep.h"
#include "vexa_switch_filters.h"
#include "vexa_switch_recipes.h"
#include "vexa_switch_rules.h"
#include "vexa_switch_vsi.h"

namespace {

// Turns a set of packet-field masks and an action into a switch rule, programming a recipe for
// those fields when none holds them yet. An install collects the lookup and metadata words, finds
// or builds a recipe for them, then adds a rule there or lets a VSI join a rule with the same
// match. A removal repeats the collection and search, takes out the VSI or the rule, and releases
// the recipe chain after its last rule. Two process-wide maps tie profiles to recipes; the recipe
// entries of port 0's switch info hold the rule lists. The maps are loaded during a recipe search
// and kept in step as chains are mapped.
constexpr uint32_t kProfWords = VEXA_SW_PROFILES / 64;
// The three 0x80 flags belong to different bytes of a recipe element: kFreeSlot to a lookup slot
// (from byte 18), kRootFlag to byte 16 next to the root's id, kResultFlag to byte 32 next to the
// result index.
constexpr uint8_t kFreeSlot = 0x80;
constexpr uint8_t kRootFlag = 0x80;
constexpr uint8_t kResultFlag = 0x80;
// Cannot be mistaken for a result index, since a stored index has bit 7 stripped.
constexpr uint8_t kNoChain = 0xFF;
constexpr uint16_t kSwitchIdMask = 0x00FF;
constexpr uint16_t kResultMask = 0xFFFF;
constexpr uint8_t kSkipRecipe = 0x04;  // byte 38 of a recipe the matching leaves alone
constexpr uint16_t kTemplateRecipe = 1;
constexpr uint32_t kLookupTypeList = 11;  // forwarding-list resource of an advanced rule
constexpr uint16_t kMetaDir = 40;
constexpr uint16_t kMetaTunnel = 42;
constexpr uint32_t kActLbLan = 0xC;
constexpr uint32_t kActFwdVsi = 0x20000;
constexpr uint32_t kActQueue = 0x1;
// Added to kActFwdVsi, it makes the id field of the action word a VSI list id instead of a VSI
// number.
constexpr uint32_t kActToList = 1u << 14;
constexpr uint16_t kQueueMask = 0x7FF;
// Three bits from bit 15 up, holding the base-2 logarithm of the queue group size.
constexpr uint32_t kActQgrpBits = 0x38000;
constexpr uint32_t kActDrop = 0x60000;
constexpr uint32_t kRuleLookupRx = 0;
constexpr uint32_t kRuleLookupTx = 1;
// The profile kinds of each tunnel type (for vexa_classify_sw_profiles).
constexpr uint8_t kTunnelKinds[] = {1, 255, 2, 2, 2, 2, 2, 4, 2, 8, 16, 30};

// Process-wide: per profile the recipes mapped to it, per recipe its profiles.
uint64_t g_prof_recipes[VEXA_SW_PROFILES];
// The inverse of g_prof_recipes. Both are written through _vexa_map_profile so that they cannot
// drift apart; a direct write to one would make the other stale.
uint64_t g_recipe_profs[VEXA_MAX_RECIPES][kProfWords];

// Result indexes 0..47: bits of a 64-bit bitmap.
constexpr uint64_t kResultIndexBits = (1ull << VEXA_ADV_RESULT_INDEXES) - 1;

// Replaces the whole recipe set of one profile. Recipes missing from `recipes` lose the profile's
// bit too, so this serves for unmapping as well. For profile 70 and a bitmap of 0x5, recipes 0 and
// 2 get bit 6 of their second word and the other recipes have it cleared.
void _vexa_map_profile(uint32_t prof, uint64_t recipes) {
    g_prof_recipes[prof] = recipes;
    for (uint32_t r = 0; r < VEXA_MAX_RECIPES; ++r) {
        uint64_t& word = g_recipe_profs[r][prof / 64];
        word = (recipes >> r & 1) != 0 ? word | 1ull << (prof % 64) : word & ~(1ull << (prof % 64));
    }
}

// The number of profiles worth asking the firmware about. Without package tables, or with a count
// of zero or one above VEXA_SW_PROFILES, it falls back to VEXA_SW_PROFILES, which keeps the
// callers' indexes inside the maps.
uint32_t _vexa_profile_count(vexa_hw* hw) {
    const vexa_pkg_tables* t = hw->ddp != nullptr ? hw->ddp->tables : nullptr;
    const uint32_t ids = t != nullptr ? t->blk[VEXA_BLK_SW].prof_ids : 0;
    return ids != 0 && ids <= VEXA_SW_PROFILES ? ids : VEXA_SW_PROFILES;
}

// The profile-to-recipe maps as the firmware holds them.
void _vexa_load_profile_maps(vexa_hw* hw) {
    const uint32_t count = _vexa_profile_count(hw);
    for (uint32_t p = 0; p < count; ++p) {
        uint64_t bitmap = 0;
        if (vexa_aq_get_recipe_to_profile(hw, p, &bitmap) != VEXA_SUCCESS) {
            bitmap = 0;
        }
        _vexa_map_profile(p, bitmap);
    }
}

// The lowest profile that the map gives for the recipe, or -1 for none. With word 0 empty and bit
// 3 the lowest set in word 1, the result is 67.
int _vexa_first_profile_of(uint16_t rid) {
    for (uint32_t w = 0; w < kProfWords; ++w) {
        if (g_recipe_profs[rid][w] != 0) {
            return (int)(w * 64 + (uint32_t)__builtin_ctzll(g_recipe_profs[rid][w]));
        }
    }
    return -1;
}

// Empties the software entry but leaves its rule list, adv_rule, priority and root_rid as they
// are. _vexa_release_chain therefore clears adv_rule itself. The null root_buf left here is also
// how vexa_install_adv_rule tells a chain programmed by this driver from one read out of the
// firmware.
void _vexa_reset_recipe(vexa_hw* hw, vexa_sw_recipe* recipe) {
    vexa_heap_free(hw, recipe->root_buf);
    recipe->root_buf = nullptr;
    recipe->root_buf_count = 0;
    recipe->recp_created = 0;
    recipe->is_root = 0;
    recipe->chained = 0;
    recipe->chain_idx = kNoChain;
    recipe->n_grp_count = 0;
    recipe->r_bitmap = 0;
    recipe->res_idxs = 0;
    memset(&recipe->lkup_exts, 0, sizeof(recipe->lkup_exts));
}

// The software entry of `rid` from the elements the firmware gave back for it.
int _vexa_rebuild_recipe(vexa_hw* hw, vexa_sw_recipe* recipe, uint16_t rid, const uint8_t* elems, uint16_t count) {
    // The copy is allocated before the entry is reset, so running out of memory leaves the old
    // entry untouched.
    auto* copy = static_cast<uint8_t*>(vexa_heap_alloc_array(hw, count, VEXA_RECIPE_ELEMENT_SIZE));
    if (copy == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memcpy(copy, elems, (size_t)count * VEXA_RECIPE_ELEMENT_SIZE);
    _vexa_reset_recipe(hw, recipe);
    uint64_t results = 0;
    // A first pass gathers the result indexes of the whole chain. The second pass needs the
    // complete set, because a root's slots name results of its sub-recipes and those are no packet
    // words. The element carrying the recipe's own id also gives its chain index.
    for (uint16_t e = 0; e < count; ++e) {
        const uint8_t* el = elems + e * VEXA_RECIPE_ELEMENT_SIZE;
        if ((el[32] & kResultFlag) != 0) {
            results |= 1ull << (el[32] & 0x3F);
            if (el[0] == rid) {
                recipe->chain_idx = el[32] & 0x7F;
            }
        }
    }
    // Slots hold field vector positions, which mean something only together with a profile. The
    // profile comes from g_recipe_profs, so the maps must be loaded before this runs; with no
    // profile, the entry ends up without words.
    const int prof = _vexa_first_profile_of(rid);
    const uint8_t* fv = prof >= 0 ? vexa_sw_fv_of(hw, (uint32_t)prof) : nullptr;
    vexa_lkup_ext& ext = recipe->lkup_exts;
    for (uint16_t e = 0; e < count; ++e) {
        const uint8_t* el = elems + e * VEXA_RECIPE_ELEMENT_SIZE;
        for (uint32_t k = 1; k <= VEXA_ADV_WORDS_PER_RECIPE; ++k) {
            const uint8_t idx = el[17 + k];
            if (idx == 0 || (idx & kFreeSlot) != 0 || (results >> idx & 1) != 0 || idx >= VEXA_FV_WORDS ||
                fv == nullptr || ext.n_val_words >= VEXA_ADV_MAX_WORDS) {
                continue;
            }
            // A field vector entry takes four bytes: the protocol id, then the offset in
            // little-endian order at bytes 1 and 2. Slot value 5 is thus read from bytes 20 to 22.
            // The slot's mask lies at 22 + 2k, so slot 18 pairs with the mask at 24.
            ext.fv_words[ext.n_val_words] = {fv[4 * idx], vexa_le16(fv + 4 * idx + 1)};
            ext.field_mask[ext.n_val_words] = vexa_le16(el + 22 + 2 * k);
            ext.n_val_words++;
        }
        // The root element alone knows the chain: its bytes 4 to 11 form the 64-bit set of member
        // ids. An entry whose elements carry no root flag stays a sub-recipe and is passed over by
        // the search.
        if ((el[16] & kRootFlag) != 0) {
            recipe->is_root = 1;
            recipe->root_rid = el[16] & 0x7F;
            recipe->r_bitmap = vexa_le32(el + 4) | (uint64_t)vexa_le32(el + 8) << 32;
            recipe->priority = el[37];
        }
    }
    recipe->res_idxs = results;
    recipe->n_grp_count = (uint8_t)count;
    recipe->chained = count > 1 ? 1 : 0;
    recipe->root_buf = copy;
    recipe->root_buf_count = count;
    recipe->recp_created = 1;
    return VEXA_SUCCESS;
}

// Compares the words regardless of their order, since the firmware may give them back in another
// order than the one asked for. Protocol, offset and mask must agree; two words at the same offset
// with masks 0x0008 and 0x0010 are different words.
bool _vexa_recipe_holds(const vexa_sw_recipe* recipe, const vexa_lkup_ext* ext) {
    const vexa_lkup_ext& have = recipe->lkup_exts;
    if (have.n_val_words != ext->n_val_words) {
        return false;
    }
    for (uint8_t i = 0; i < ext->n_val_words; ++i) {
        bool found = false;
        for (uint8_t k = 0; k < have.n_val_words && !found; ++k) {
            found = have.fv_words[k].prot_id == ext->fv_words[i].prot_id && have.fv_words[k].off == ext->fv_words[i].off &&
                    have.field_mask[k] == ext->field_mask[i];
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// Appends one word and refuses it when the array is full, leaving the collected words unchanged.
// It does not merge words at the same offset, which the metadata words rely on: they add offset 40
// more than once with different masks.
int _vexa_add_word(vexa_lkup_ext* ext, uint8_t prot, uint16_t off, uint16_t mask) {
    if (ext->n_val_words >= VEXA_ADV_MAX_WORDS) {
        return VEXA_ERR_MAX_LIMIT;
    }
    ext->fv_words[ext->n_val_words] = {prot, off};
    ext->field_mask[ext->n_val_words] = mask;
    ext->n_val_words++;
    return VEXA_SUCCESS;
}

// Frees recipe resources (the ids set in `rids`); the first failure stops it.
int _vexa_free_recipe_res(vexa_hw* hw, uint64_t rids) {
    for (uint16_t r = 0; r < VEXA_MAX_RECIPES; ++r) {
        if ((rids >> r & 1) == 0) {
            continue;
        }
        // The resource element is three little-endian 16-bit values: the type, a count of one and
        // the id. One command goes out per id, so ids before a failing one are already freed when
        // the error comes back.
        uint8_t element[6] = {};
        vexa_put_le16(element, hw->recipe_res_mode != 0 ? VEXA_RES_TYPE_RECIPE_DEDICATED : VEXA_RES_TYPE_RECIPE);
        vexa_put_le16(element + 2, 1);
        vexa_put_le16(element + 4, r);
        const int status = vexa_aq_alloc_free_res(hw, 1, element, sizeof(element), VEXA_AQC_FREE_RES);
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    return VEXA_SUCCESS;
}

// The position of the first field vector entry with the same protocol and offset, or -1. The mask
// plays no part, so words that differ only in their mask share a position.
int _vexa_fv_index(const uint8_t* fv, const vexa_adv_word& w) {
    for (uint32_t i = 0; i < VEXA_FV_WORDS; ++i) {
        if (fv[4 * i] == w.prot_id && vexa_le16(fv + 4 * i + 1) == w.off) {
            return (int)i;
        }
    }
    return -1;
}

int _vexa_collect_words(vexa_hw* hw, const vexa_adv_lkup_elem* lkups, uint16_t count, const vexa_adv_rule_info* rinfo,
                        vexa_lkup_ext* ext) {
    // Install and removal both collect their words here. They must, because a recipe is found
    // again by comparing this same set, metadata words included.
    int status = vexa_fill_lookup_words(lkups, count, ext);
    return status == VEXA_SUCCESS ? vexa_append_metadata_words(hw, rinfo, ext) : status;
}

// The action word of a rule: the loopback and LAN bits (or the override's), then the forwarding.
uint32_t _vexa_adv_act_word(const vexa_adv_rule_info* r) {
    // An override replaces the loopback and LAN bits alone; other bits of act_override are masked
    // off. Without one, both bits are set.
    uint32_t act = r->act_override_valid != 0 ? r->act_override & kActLbLan : kActLbLan;
    switch (r->fltr_act) {
    case VEXA_FWD_TO_VSI: return act | (uint32_t)(r->fwd_id & VEXA_VSI_NUM_MASK) << 4 | kActFwdVsi;
    case VEXA_FWD_TO_VSI_LIST: return act | (uint32_t)(r->fwd_id & VEXA_VSI_NUM_MASK) << 4 | kActFwdVsi | kActToList;
    // Queue 5 with the default bits gives 0x50 | 0x1 | 0xC = 0x5D.
    case VEXA_FWD_TO_Q: return act | (uint32_t)(r->fwd_id & kQueueMask) << 4 | kActQueue;
    case VEXA_FWD_TO_QGRP: {
        // Rounds the logarithm down: a size of 8 gives 3, a size of 6 gives 2, and 0 or 1 gives 0.
        // A group of 8 starting at queue 16 becomes 0x18000 | 0x100 | 0x1 | 0xC = 0x1810D.
        uint32_t log2 = 0;
        while (r->qgrp_size >> (log2 + 1) != 0) {
            ++log2;
        }
        return act | (log2 << 15 & kActQgrpBits) | (uint32_t)(r->fwd_id & kQueueMask) << 4 | kActQueue;
    }
    default: return act | kActDrop;
    }
}

// Packet bytes are in network order, unlike the little-endian fields of the rule header in front
// of them.
void _vexa_put_be16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

}  // namespace

// Clears both directions together. The maps are shared by the whole process, so this drops the
// mappings known for each device, not those of one.
void vexa_reset_recipe_profile_maps() {
    memset(g_prof_recipes, 0, sizeof(g_prof_recipes));
    memset(g_recipe_profs, 0, sizeof(g_recipe_profs));
}

// Turns the nonzero mask words of each lookup element into protocol, offset and mask triples. An
// element that yields no word is refused, as it would match nothing in particular. A word without
// an offset and a full word array both come back as VEXA_ERR_CFG, so the caller cannot tell these
// apart.
int vexa_fill_lookup_words(const vexa_adv_lkup_elem* lkups, uint16_t count, vexa_lkup_ext* ext) {
    if (ext == nullptr || (count != 0 && lkups == nullptr)) {
        return VEXA_ERR_PARAM;
    }
    memset(ext, 0, sizeof(*ext));
    for (uint16_t i = 0; i < count; ++i) {
        const vexa_adv_prot_info* p = vexa_adv_prot(lkups[i].type);
        if (p == nullptr) {
            return VEXA_ERR_CFG;
        }
        uint32_t added = 0;
        for (uint32_t j = 0; j < VEXA_ADV_MAX_WORDS; ++j) {
            if (lkups[i].m_u[j] == 0) {
                continue;
            }
            const int off = vexa_adv_word_offset(lkups[i].type, j);
            if (off < 0 || _vexa_add_word(ext, p->prot_id, (uint16_t)off, lkups[i].m_u[j]) != VEXA_SUCCESS) {
                return VEXA_ERR_CFG;
            }
            ++added;
        }
        if (added == 0) {
            return VEXA_ERR_CFG;
        }
    }
    return VEXA_SUCCESS;
}

// Adds words that separate rules by more than packet fields: one at kMetaDir in each case, then
// some by tunnel type and by VLAN mode. A rule of a default-case tunnel type with a tpid in double
// VLAN mode gets three: 0x0008, 0x00FF and 0xD000. They share the room with the lookup words, so a
// lookup that fills VEXA_ADV_MAX_WORDS by itself fails here with VEXA_ERR_MAX_LIMIT.
int vexa_append_metadata_words(vexa_hw* hw, const vexa_adv_rule_info* rinfo, vexa_lkup_ext* ext) {
    int status = _vexa_add_word(ext, VEXA_ADV_META_PROT, kMetaDir, 0x0008);
    switch (rinfo->tun_type) {
    case VEXA_ADV_NON_TUN: break;
    case VEXA_ADV_ALL_TUN:
        if (status == VEXA_SUCCESS && rinfo->tun_md != 0) {
            status = _vexa_add_word(ext, VEXA_ADV_META_PROT, kMetaDir, 0x0010);
        }
        break;
    case VEXA_ADV_GENEVE_ALT_TUN:
    case VEXA_ADV_UDP_ANY_TUN:
        if (status == VEXA_SUCCESS) {
            status = _vexa_add_word(ext, VEXA_ADV_META_PROT, kMetaTunnel, 0x007E);
        }
        break;
    default:
        if (status == VEXA_SUCCESS) {
            status = _vexa_add_word(ext, VEXA_ADV_META_PROT, kMetaTunnel, 0x00FF);
        }
        break;
    }
    // The extra word goes in only when a tpid is asked for and double VLAN mode is on, the same
    // condition under which _vexa_add_adv_rule writes the tpid into the sample packet.
    if (status == VEXA_SUCCESS && rinfo->tpid != 0 && vexa_is_dvm_enabled(hw)) {
        status = _vexa_add_word(ext, VEXA_ADV_META_PROT, kMetaDir, 0xD000);
    }
    return status;
}

namespace {

// The recipe search; `status` tells a search cut short for want of memory (-11), after which
// "no recipe" is not an answer: a recipe that could not be read may be the one searched for.
uint16_t _vexa_match_recipe(vexa_hw* hw, const vexa_lkup_ext* ext, int* status) {
    *status = VEXA_SUCCESS;
    vexa_switch_info* sw = vexa_port0_switch_info(hw);
    if (sw == nullptr || sw->recp_list == nullptr || ext == nullptr) {
        return VEXA_ADV_NO_RECIPE;
    }
    bool maps_loaded = false;
    uint8_t* buf = nullptr;
    uint16_t found = VEXA_ADV_NO_RECIPE;
    // Ids are tried in ascending order and the first root holding the words wins, so the lowest
    // matching id is returned.
    for (uint16_t rid = 0; rid < VEXA_MAX_RECIPES && found == VEXA_ADV_NO_RECIPE; ++rid) {
        vexa_sw_recipe* recipe = &sw->recp_list[rid];
        // Entries are filled lazily: one not yet created is read from the firmware and kept, so
        // later searches skip the command. The read buffer is allocated once, on the first such
        // entry, and reused for the rest.
        if (recipe->recp_created == 0) {
            if (buf == nullptr) {
                buf = static_cast<uint8_t*>(vexa_heap_alloc_array(hw, VEXA_MAX_RECIPES, VEXA_RECIPE_ELEMENT_SIZE));
                if (buf == nullptr) {
                    *status = VEXA_ERR_NO_MEMORY;
                    break;
                }
            }
            // Loaded at most once per search, and before the first rebuild, which looks up the
            // recipe's profile in these maps.
            if (!maps_loaded) {
                _vexa_load_profile_maps(hw);
                maps_loaded = true;
            }
            // Goes in as the buffer's capacity in elements and comes back as the number read, so
            // it is set afresh for each recipe.
            uint16_t count = VEXA_MAX_RECIPES;
            const int read = vexa_aq_get_recipe(hw, buf, &count, rid);
            if (read == VEXA_ERR_NO_MEMORY) {
                *status = read;
                break;
            }
            if (read != VEXA_SUCCESS || count == 0) {
                continue;  // a recipe the firmware does not hold
            }
            if (_vexa_rebuild_recipe(hw, recipe, rid, buf, count) != VEXA_SUCCESS) {
                *status = VEXA_ERR_NO_MEMORY;
                break;
            }
        }
        // Only a root recipe matches frames; a sub-recipe of a chain does not.
        const uint8_t* root = static_cast<const uint8_t*>(recipe->root_buf);
        // root_buf is null for chains programmed by _vexa_program_chain. The skip byte can be
        // tested only on entries rebuilt from the firmware.
        if (recipe->is_root == 0 || (root != nullptr && (root[38] & kSkipRecipe) != 0)) {
            continue;
        }
        if (_vexa_recipe_holds(recipe, ext)) {
            found = rid;
        }
    }
    vexa_heap_free(hw, buf);
    // A failed search reports no recipe together with its error; the status has to be looked at
    // first.
    return *status == VEXA_SUCCESS ? found : VEXA_ADV_NO_RECIPE;
}

}  // namespace

// Drops the status: a search cut short by a lack of memory also comes back as VEXA_ADV_NO_RECIPE.
// vexa_build_recipe_chain calls the inner search instead, because it would otherwise program a
// second chain for words that an unread recipe may already hold.
uint16_t vexa_match_recipe(vexa_hw* hw, const vexa_lkup_ext* ext) {
    int status = VEXA_SUCCESS;
    return _vexa_match_recipe(hw, ext, &status);
}

namespace {

// The chain being programmed: its elements and the ids it allocated.
struct Chain {
    uint8_t* elems = nullptr;
    uint16_t count = 0;
    // One bit per recipe id, set as soon as the id is allocated. A failure while its element is
    // still being filled then frees that id as well, whereas `count` covers only finished
    // elements.
    uint64_t rids = 0;
    uint16_t root = 0;
};

// Sets the bits of `chain` in the recipe bitmap of every profile of `profs` (or clears them).
int _vexa_map_chain(vexa_hw* hw, const uint32_t* profs, uint64_t chain, bool add) {
    // Reads the bitmap, changes the chain's bits and writes it back, so recipes of others on the
    // profile stay mapped. The change lock is taken and released per profile. The first failure
    // ends the loop, with earlier profiles already changed.
    for (uint32_t p = 0; p < VEXA_SW_PROFILES; ++p) {
        if ((profs[p / 32] >> (p % 32) & 1) == 0) {
            continue;
        }
        uint64_t bitmap = 0;
        int status = vexa_aq_get_recipe_to_profile(hw, p, &bitmap);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        bitmap = add ? bitmap | chain : bitmap & ~chain;
        status = vexa_acquire_change_lock(hw, VEXA_RES_WRITE);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        status = vexa_aq_map_recipe_to_profile(hw, p, bitmap);
        vexa_release_change_lock(hw);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        // The software maps follow only after the firmware accepted the change. A repeated release
        // works out its profiles from these maps, so those already cleared drop out of the second
        // attempt.
        _vexa_map_profile(p, bitmap);
    }
    return VEXA_SUCCESS;
}

// Unites the profile sets of the chain's recipes, splitting each 64-bit map word into two 32-bit
// ones, low half first. Profile 100 is bit 36 of map word 1 and lands in bit 4 of profs[3]. The
// caller's array must have VEXA_SW_PROF_BITMAP_WORDS words.
void _vexa_profiles_of_chain(uint64_t chain, uint32_t* profs) {
    memset(profs, 0, VEXA_SW_PROF_BITMAP_WORDS * 4);
    for (uint16_t r = 0; r < VEXA_MAX_RECIPES; ++r) {
        for (uint32_t w = 0; (chain >> r & 1) != 0 && w < kProfWords; ++w) {
            profs[2 * w] |= (uint32_t)g_recipe_profs[r][w];
            profs[2 * w + 1] |= (uint32_t)(g_recipe_profs[r][w] >> 32);
        }
    }
}

// Programs the chain's elements and fills the software entries; the ids are taken back on a
// failure.
int _vexa_program_chain(vexa_hw* hw, vexa_switch_info* sw, const vexa_lkup_ext* ext, const uint32_t* profs,
                        uint32_t first_prof, uint8_t priority, uint64_t avail, uint16_t* rid) {
    const uint8_t* fv = vexa_sw_fv_of(hw, first_prof);
    // Words are packed VEXA_ADV_WORDS_PER_RECIPE to a recipe, rounding up. One word more than two
    // full recipes gives three groups. More than one group needs an extra root to join their
    // results, so that case programs four elements.
    const uint32_t groups = (ext->n_val_words + VEXA_ADV_WORDS_PER_RECIPE - 1) / VEXA_ADV_WORDS_PER_RECIPE;
    const uint32_t total = groups > 1 ? groups + 1 : groups;
    Chain chain;
    chain.elems = static_cast<uint8_t*>(vexa_heap_alloc_array(hw, VEXA_MAX_RECIPES, VEXA_RECIPE_ELEMENT_SIZE));
    if (chain.elems == nullptr || fv == nullptr) {
        vexa_heap_free(hw, chain.elems);
        return chain.elems == nullptr ? VEXA_ERR_NO_MEMORY : VEXA_ERR_CFG;
    }
    uint16_t got = VEXA_MAX_RECIPES;
    int status = vexa_aq_get_recipe(hw, chain.elems, &got, kTemplateRecipe);
    if (status != VEXA_SUCCESS || got == 0) {
        vexa_heap_free(hw, chain.elems);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        *rid = 0;  // no template: nothing is programmed
        return VEXA_SUCCESS;
    }
    uint8_t tmpl[VEXA_RECIPE_ELEMENT_SIZE];
    // Each new element starts as a copy of the template's first element, so bytes not set below
    // keep the firmware's values. The copy is taken before the buffer is cleared, since the chain
    // is built in that same buffer.
    memcpy(tmpl, chain.elems, sizeof(tmpl));
    memset(chain.elems, 0, (size_t)VEXA_MAX_RECIPES * VEXA_RECIPE_ELEMENT_SIZE);
    uint8_t results[VEXA_ADV_MAX_CHAIN] = {};
    for (uint32_t e = 0; e < total && status == VEXA_SUCCESS; ++e) {
        uint16_t id = 0;
        status = vexa_recipe_res_alloc(hw, &id);
        if (status != VEXA_SUCCESS) {
            break;
        }
        if (id >= VEXA_MAX_RECIPES) {
            status = VEXA_ERR_OUT_OF_RANGE;
            break;
        }
        // Recorded before the element is filled, so the cleanup at the end finds the id whichever
        // step fails next. The range check above keeps the shift inside 64 bits.
        chain.rids |= 1ull << id;
        uint8_t* el = chain.elems + e * VEXA_RECIPE_ELEMENT_SIZE;
        memcpy(el, tmpl, sizeof(tmpl));
        el[0] = (uint8_t)id;
        el[16] = 0;
        el[17] = 0;
        vexa_put_le16(el + 22, kSwitchIdMask);
        // Slots begin as free with an empty mask. A group with fewer words than slots then leaves
        // the rest ignored instead of inheriting lookups from the template.
        for (uint32_t k = 1; k <= VEXA_ADV_WORDS_PER_RECIPE; ++k) {
            el[17 + k] = kFreeSlot;
            vexa_put_le16(el + 22 + 2 * k, 0);
        }
        el[32] = 0;
        el[37] = priority;
        // The root comes last because it needs the result indexes and ids of the sub-recipes,
        // which exist only after their turns. A single group has no separate root and becomes the
        // root itself.
        const bool is_root_of_chain = groups > 1 && e == groups;
        if (!is_root_of_chain) {
            for (uint32_t k = 0; k < VEXA_ADV_WORDS_PER_RECIPE; ++k) {
                const uint32_t w = e * VEXA_ADV_WORDS_PER_RECIPE + k;
                if (w >= ext->n_val_words) {
                    break;
                }
                // The position cannot be -1 here: vexa_build_recipe_chain has checked that the
                // words occur in each candidate profile, and `first_prof` is one of them.
                el[18 + k] = (uint8_t)_vexa_fv_index(fv, ext->fv_words[w]);
                vexa_put_le16(el + 24 + 2 * k, ext->field_mask[w]);
            }
            vexa_put_le32(el + 4, (uint32_t)(1ull << id));
            vexa_put_le32(el + 8, (uint32_t)((1ull << id) >> 32));
            if (groups > 1) {
                if (avail == 0) {
                    vexa_trace_masked(hw, VEXA_DBG_SW, "No chain index available\n");
                    status = VEXA_ERR_MAX_LIMIT;
                    break;
                }
                // Takes the lowest free result index and clears its bit, so that no two groups of
                // the chain share one. With bits 3 and 5 free, this group gets 3, byte 32 becomes
                // 0x83 and bit 5 is left for the next group.
                results[e] = (uint8_t)__builtin_ctzll(avail);
                avail &= avail - 1;
                el[32] = (uint8_t)(results[e] | kResultFlag);
            } else {
                el[16] = (uint8_t)(id | kRootFlag);
                chain.root = id;
            }
        } else {
            el[16] = (uint8_t)(id | kRootFlag);
            // The root looks up the results of the groups instead of packet words, each compared
            // under a full mask.
            for (uint32_t k = 0; k < groups; ++k) {
                el[18 + k] = results[k];
                vexa_put_le16(el + 24 + 2 * k, kResultMask);
            }
            // The root's own id is already in this set, so the bitmap names the complete chain.
            const uint64_t all = chain.rids;
            vexa_put_le32(el + 4, (uint32_t)all);
            vexa_put_le32(el + 8, (uint32_t)(all >> 32));
            chain.root = id;
        }
        chain.count++;
    }
    if (status == VEXA_SUCCESS) {
        // The elements go to the firmware in a single command under the change lock, so no partly
        // added chain has to be handled entry by entry.
        status = vexa_acquire_change_lock(hw, VEXA_RES_WRITE);
        if (status == VEXA_SUCCESS) {
            status = vexa_aq_add_recipe(hw, chain.elems, chain.count);
            vexa_release_change_lock(hw);
        }
    }
    if (status == VEXA_SUCCESS) {
        // Each entry of the chain records the full set of result indexes. vexa_build_recipe_chain
        // reads them back to keep a later chain on the same profiles from reusing them.
        uint64_t res_idxs = 0;
        for (uint32_t e = 0; groups > 1 && e < groups; ++e) {
            res_idxs |= 1ull << results[e];
        }
        for (uint16_t e = 0; e < chain.count; ++e) {
            const uint8_t* el = chain.elems + e * VEXA_RECIPE_ELEMENT_SIZE;
            vexa_sw_recipe* r = &sw->recp_list[el[0]];
            _vexa_reset_recipe(hw, r);
            r->is_root = (el[16] & kRootFlag) != 0 ? 1 : 0;
            r->root_rid = chain.root;
            r->chain_idx = (el[32] & kResultFlag) != 0 ? (uint8_t)(el[32] & 0x7F) : kNoChain;
            // A root covers the whole chain and a sub-recipe just itself. Reuse and release both
            // walk the root's bitmap to reach the members.
            r->r_bitmap = r->is_root != 0 ? chain.rids : 1ull << el[0];
            r->res_idxs = res_idxs;
            r->priority = priority;
            r->n_grp_count = (uint8_t)chain.count;
            r->chained = chain.count > 1 ? 1 : 0;
            // Sub-recipes keep their own share of the words: element e starts at word e times
            // VEXA_ADV_WORDS_PER_RECIPE. The root is left out here because it receives the whole
            // set further down.
            for (uint32_t k = 0; k < VEXA_ADV_WORDS_PER_RECIPE && r->is_root == 0; ++k) {
                const uint32_t w = e * VEXA_ADV_WORDS_PER_RECIPE + k;
                if (w < ext->n_val_words) {
                    (void)_vexa_add_word(&r->lkup_exts, ext->fv_words[w].prot_id, ext->fv_words[w].off,
                                         ext->field_mask[w]);
                }
            }
            r->recp_created = 1;
        }
        status = _vexa_map_chain(hw, profs, chain.rids, true);
        if (status == VEXA_SUCCESS) {
            // The search compares a rule's complete word set against root entries, so the root
            // must hold the words of the whole chain and not just its slots. It gets them after
            // the mapping succeeded.
            sw->recp_list[chain.root].lkup_exts = *ext;
            *rid = chain.root;
        } else {
            // Without the mapping the chain is not usable, so its entries are emptied before the
            // ids are returned; otherwise a later search would find recipes that are no longer
            // owned.
            for (uint16_t r = 0; r < VEXA_MAX_RECIPES; ++r) {
                if ((chain.rids >> r & 1) != 0) {
                    _vexa_reset_recipe(hw, &sw->recp_list[r]);
                }
            }
        }
    }
    if (status != VEXA_SUCCESS && chain.rids != 0) {
        // Recipe ids that no entry keeps go back to the firmware.
        (void)_vexa_free_recipe_res(hw, chain.rids);
    }
    vexa_heap_free(hw, chain.elems);
    return status;
}

}  // namespace

// Returns the id of a root recipe for the lookups, reusing one with the same words or programming
// a new chain. Candidate profiles are narrowed first by tunnel kind and then by the words they
// carry.
int vexa_build_recipe_chain(vexa_hw* hw, const vexa_adv_lkup_elem* lkups, uint16_t count,
                            const vexa_adv_rule_info* rinfo, uint16_t* rid) {
    vexa_switch_info* sw = vexa_port0_switch_info(hw);
    if (count == 0 || lkups == nullptr || rinfo == nullptr || rid == nullptr || sw == nullptr ||
        sw->recp_list == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_lkup_ext ext;
    int status = _vexa_collect_words(hw, lkups, count, rinfo, &ext);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    uint32_t profs[VEXA_SW_PROF_BITMAP_WORDS];
    // A tunnel type beyond the table falls back to 255, the value the table also holds for type 1.
    const uint8_t kind = rinfo->tun_type < sizeof(kTunnelKinds) ? kTunnelKinds[rinfo->tun_type] : 255;
    vexa_classify_sw_profiles(hw, kind, profs);
    // Packed like field vector entries: four bytes per word, with the protocol id first and the
    // offset in the next two.
    uint8_t words[4 * VEXA_ADV_MAX_WORDS] = {};
    for (uint8_t i = 0; i < ext.n_val_words; ++i) {
        words[4 * i] = ext.fv_words[i].prot_id;
        vexa_put_le16(words + 4 * i + 1, ext.fv_words[i].off);
    }
    status = vexa_collect_sw_profiles(hw, words, ext.n_val_words, profs);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    uint32_t first_prof = VEXA_SW_PROFILES;
    uint64_t free_all = kResultIndexBits;
    // Checks each candidate profile for the words and intersects the free result indexes. A chain
    // is mapped to all of these profiles, so an index occupied in one of them is of no use in the
    // others.
    for (uint32_t p = 0; p < VEXA_SW_PROFILES; ++p) {
        if ((profs[p / 32] >> (p % 32) & 1) == 0) {
            continue;
        }
        const uint8_t* fv = vexa_sw_fv_of(hw, p);
        for (uint8_t i = 0; i < ext.n_val_words; ++i) {
            if (fv == nullptr || _vexa_fv_index(fv, ext.fv_words[i]) < 0) {
                return VEXA_ERR_PARAM;
            }
        }
        vexa_trace_masked(hw, VEXA_DBG_SW, "profile: %d\n", (int)p);
        first_prof = first_prof == VEXA_SW_PROFILES ? p : first_prof;
        free_all &= sw->prof_res_bm[p];
    }
    const uint16_t found = _vexa_match_recipe(hw, &ext, &status);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    if (found != VEXA_ADV_NO_RECIPE) {
        // In recipe-resource mode, a reused chain is requested as a shared resource, one command
        // per member id. The outcome does not affect the reuse.
        for (uint16_t r = 0; hw->recipe_res_mode != 0 && r < VEXA_MAX_RECIPES; ++r) {
            if ((sw->recp_list[found].r_bitmap >> r & 1) != 0) {
                uint8_t element[6] = {};
                vexa_put_le16(element, VEXA_RES_TYPE_RECIPE_SHARED);
                vexa_put_le16(element + 2, 1);
                vexa_put_le16(element + 4, r);
                (void)vexa_aq_alloc_free_res(hw, 1, element, sizeof(element), VEXA_AQC_ALLOC_RES);
            }
        }
        *rid = found;
        return VEXA_SUCCESS;
    }
    // Result indexes free in every candidate profile and used by none of their recipes.
    uint64_t used = 0;
    // The search before this went past each recipe without a match, so recipes that could be read
    // from the firmware have their res_idxs filled in by now. Running this first would overlook
    // indexes in use by recipes not yet read.
    for (uint32_t p = 0; p < VEXA_SW_PROFILES; ++p) {
        for (uint16_t r = 0; (profs[p / 32] >> (p % 32) & 1) != 0 && r < VEXA_MAX_RECIPES; ++r) {
            if ((g_prof_recipes[p] >> r & 1) != 0) {
                used |= sw->recp_list[r].res_idxs;
            }
        }
    }
    const uint64_t avail = free_all & ~used & kResultIndexBits;
    const uint32_t groups = (ext.n_val_words + VEXA_ADV_WORDS_PER_RECIPE - 1) / VEXA_ADV_WORDS_PER_RECIPE;
    vexa_trace_masked(hw, VEXA_DBG_SW, "Result idx slots: %d, need %d\n", __builtin_popcountll(avail), (int)groups);
    // A single recipe passes its result to no root and needs no index, so an empty `avail` is no
    // obstacle to it. Three groups need three free indexes.
    if (groups > VEXA_ADV_MAX_CHAIN || (groups > 1 && (uint32_t)__builtin_popcountll(avail) < groups)) {
        return VEXA_ERR_MAX_LIMIT;
    }
    return _vexa_program_chain(hw, sw, &ext, profs, first_prof, rinfo->priority, avail, rid);
}

// Finds a rule with the same match. Action and VSI are left out of the comparison on purpose of
// the callers: a second VSI asking for the same match must find the existing rule. Lookups are
// compared byte by byte and in order, so the same lookups in another order count as a different
// rule.
vexa_rule_entry* vexa_lookup_adv_rule(vexa_sw_recipe* recipe, const vexa_adv_lkup_elem* lkups, uint16_t count,
                                      const vexa_adv_rule_info* rinfo) {
    for (vexa_list_node* n = recipe->filt_rules.next; n != &recipe->filt_rules; n = n->next) {
        // The cast from list node to entry requires list_entry to stay the first member of
        // vexa_rule_entry.
        auto* e = reinterpret_cast<vexa_rule_entry*>(n);
        if (e->lkups_cnt == count && memcmp(e->lkups, lkups, count * sizeof(*lkups)) == 0 &&
            e->rule_info.flags_dir == rinfo->flags_dir && e->rule_info.tun_type == rinfo->tun_type &&
            e->rule_info.tpid == rinfo->tpid) {
            return e;
        }
    }
    return nullptr;
}

namespace {

// Handle 70 is bit 6 of the second map word.
void _vexa_map_bit(vexa_vsi_list_map_entry* map, uint16_t handle, bool on) {
    uint64_t& word = map->vsi_map[handle / 64];
    word = on ? word | 1ull << (handle % 64) : word & ~(1ull << (handle % 64));
}

// The rule's forwarding changed to what `act` and `fwd` say (0x02A1, lookup type 11).
int _vexa_update_adv_forward(vexa_hw* hw, const vexa_rule_entry* e, uint32_t act, uint16_t fwd) {
    // Works on a copy, so the entry still describes the firmware's rule if the update fails. The
    // caller stores the new forwarding after success.
    vexa_adv_rule_info r = e->rule_info;
    r.fltr_act = act;
    r.fwd_id = fwd;
    uint8_t rule[VEXA_SW_RULE_LOOKUP_SIZE] = {};
    vexa_put_le16(rule, r.rx != 0 ? kRuleLookupRx : kRuleLookupTx);
    vexa_put_le16(rule + 4, (uint16_t)kLookupTypeList);
    vexa_put_le16(rule + 6, r.rx != 0 ? vexa_port0_lport(hw) : r.src_vsi);
    vexa_put_le32(rule + 8, _vexa_adv_act_word(&r));
    vexa_put_le16(rule + 12, r.rule_id);
    return vexa_aq_sw_rules(hw, rule, sizeof(rule), 1, VEXA_AQC_UPDATE_SW_RULES);
}

// Detaches the map from the entry and frees it only when this was the last reference. It does not
// touch the firmware's list, so the list id must be dealt with before the map goes.
void _vexa_drop_list_map(vexa_hw* hw, vexa_rule_entry* e) {
    vexa_vsi_list_map_entry* map = e->vsi_list_info;
    e->vsi_list_info = nullptr;
    if (map != nullptr && --map->ref_cnt == 0) {
        vexa_list_unlink(&map->list_entry);
        vexa_heap_free(hw, map);
    }
}

// Gives the entry's list back to the firmware, then its map. A list the firmware did not take
// back stays on the entry (its rule no longer forwards to it), so that the rule's removal gives
// it back later instead of leaving it in the firmware unknown.
int _vexa_give_back_list(vexa_hw* hw, vexa_rule_entry* e) {
    if (e->vsi_list_info == nullptr) {
        return VEXA_SUCCESS;
    }
    uint16_t id = e->vsi_list_info->vsi_list_id;
    const int status = vexa_alloc_free_vsi_list_res(hw, &id, kLookupTypeList, VEXA_AQC_FREE_RES);
    if (status == VEXA_SUCCESS) {
        _vexa_drop_list_map(hw, e);
    }
    return status;
}

}  // namespace

// Lets another VSI receive the frames of an existing rule. Rules that forward to a queue or queue
// group, and existing drop rules, cannot be widened to a list. A VSI already served by the rule
// gives VEXA_ERR_ALREADY_EXISTS.
int vexa_adv_add_vsi_to_list(vexa_hw* hw, vexa_rule_entry* entry, const vexa_adv_rule_info* rinfo) {
    vexa_switch_info* sw = vexa_port0_switch_info(hw);
    vexa_adv_rule_info& cur = entry->rule_info;
    const bool cur_queue = cur.fltr_act == VEXA_FWD_TO_Q || cur.fltr_act == VEXA_FWD_TO_QGRP;
    const bool new_queue = rinfo->fltr_act == VEXA_FWD_TO_Q || rinfo->fltr_act == VEXA_FWD_TO_QGRP;
    if (cur_queue || new_queue || cur.fltr_act == VEXA_DROP_PACKET) {
        return VEXA_ERR_NOT_IMPL;
    }
    if (entry->vsi_list_info == nullptr) {
        if (cur.vsi_handle == rinfo->vsi_handle) {
            return VEXA_ERR_ALREADY_EXISTS;
        }
        // The second VSI turns a direct forward into a list. The list is created with both VSIs
        // before the rule is pointed at it, so the first VSI does not lose frames in between.
        const uint16_t handles[2] = {cur.vsi_handle, rinfo->vsi_handle};
        uint16_t list_id = 0;
        int status = vexa_new_vsi_list(hw, handles, 2, &list_id, kLookupTypeList);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        vexa_vsi_list_map_entry* map = vexa_new_vsi_list_map(hw, sw, handles, 2, list_id);
        status = map == nullptr ? VEXA_ERR_NO_MEMORY : _vexa_update_adv_forward(hw, entry, VEXA_FWD_TO_VSI_LIST, list_id);
        if (status != VEXA_SUCCESS) {
            // Undoes the steps in reverse: the software map first, then the firmware's list. The
            // entry has not been changed yet and still describes a direct forward.
            if (map != nullptr) {
                vexa_list_unlink(&map->list_entry);
                vexa_heap_free(hw, map);
            }
            (void)vexa_alloc_free_vsi_list_res(hw, &list_id, kLookupTypeList, VEXA_AQC_FREE_RES);
            return status;
        }
        cur.fltr_act = VEXA_FWD_TO_VSI_LIST;
        cur.fwd_id = list_id;
        entry->vsi_list_info = map;
        entry->vsi_count = 2;
        return VEXA_SUCCESS;
    }
    vexa_vsi_list_map_entry* map = entry->vsi_list_info;
    if (vexa_vsi_map_has(map, rinfo->vsi_handle)) {
        return VEXA_ERR_ALREADY_EXISTS;
    }
    // Only the new handle is sent; the firmware keeps the members it has. The map bit and the
    // count follow once it has accepted, so they do not run ahead of the list.
    const int status = vexa_send_vsi_list_rule(hw, &rinfo->vsi_handle, 1, map->vsi_list_id, false,
                                               VEXA_AQC_UPDATE_SW_RULES, kLookupTypeList);
    if (status == VEXA_SUCCESS) {
        _vexa_map_bit(map, rinfo->vsi_handle, true);
        entry->vsi_count++;
    }
    return status;
}

// Takes one VSI out of a rule's list, and turns the rule back into a direct forward when one VSI
// is left. With handles 3 and 7 in the list, removing 3 leaves a count of 1, and the rule then
// forwards to the VSI number of handle 7.
int vexa_adv_remove_vsi_from_list(vexa_hw* hw, vexa_rule_entry* entry, uint16_t vsi_handle) {
    vexa_vsi_list_map_entry* map = entry->vsi_list_info;
    if (entry->rule_info.fltr_act != VEXA_FWD_TO_VSI_LIST || entry->vsi_count == 0 || map == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (!vexa_vsi_map_has(map, vsi_handle)) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    const uint16_t list_id = map->vsi_list_id;
    int status =
        vexa_send_vsi_list_rule(hw, &vsi_handle, 1, list_id, true, VEXA_AQC_UPDATE_SW_RULES, kLookupTypeList);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    _vexa_map_bit(map, vsi_handle, false);
    entry->vsi_count--;
    if (entry->vsi_count == 0) {
        // The last VSI of a list whose rule was never turned back (that update failed): the
        // list goes with it, so that removing the rule leaves no list in the firmware.
        return _vexa_give_back_list(hw, entry);
    }
    if (entry->vsi_count != 1) {
        return VEXA_SUCCESS;
    }
    // The last VSI gets the rule back as a forward to it and the list goes.
    const uint16_t remaining = vexa_vsi_map_first(map);
    if (!vexa_vsi_handle_valid(hw, remaining)) {
        return VEXA_ERR_OUT_OF_RANGE;
    }
    const uint16_t number = vexa_vsi_number_of_handle(hw, remaining);
    // The rule is redirected while the list still has its last member, so it never forwards to an
    // emptied list. If this fails, the entry stays a list forward with a count of 1, and removing
    // that VSI later takes the zero-count path above.
    status = _vexa_update_adv_forward(hw, entry, VEXA_FWD_TO_VSI, number);
    if (status != VEXA_SUCCESS) {
        vexa_trace_masked(hw, VEXA_DBG_SW, "Failed to update pkt fwd rule to FWD_TO_VSI on HW VSI %d, error %d\n",
                          number, status);
        return status;
    }
    status = vexa_send_vsi_list_rule(hw, &remaining, 1, list_id, true, VEXA_AQC_UPDATE_SW_RULES, kLookupTypeList);
    // Stored even if emptying the list failed, because the firmware's rule already forwards
    // directly. The first error is still what the caller gets.
    entry->rule_info.fltr_act = VEXA_FWD_TO_VSI;
    entry->rule_info.fwd_id = number;
    entry->rule_info.vsi_handle = remaining;
    const int freed = _vexa_give_back_list(hw, entry);
    return status != VEXA_SUCCESS ? status : freed;
}

namespace {

// The last rule of a recipe went: in the recipe-resource mode its chain leaves the profiles and
// the firmware.
// A release that fails part-way keeps the root (its chain bitmap and advanced flag), so that a
// later one finishes it: the sub-recipes go first, the root last.
int _vexa_release_chain(vexa_hw* hw, vexa_switch_info* sw, vexa_sw_recipe* root) {
    // Outside recipe-resource mode the chain stays programmed and can be found again by a later
    // install; only the mark for advanced rules is dropped.
    if (hw->recipe_res_mode == 0) {
        root->adv_rule = 0;
        return VEXA_SUCCESS;
    }
    const uint16_t root_id = (uint16_t)(root - sw->recp_list);
    const uint64_t chain = root->r_bitmap | 1ull << root_id;
    uint32_t profs[VEXA_SW_PROF_BITMAP_WORDS];
    // The profiles must be worked out before the unmapping, which clears the very map bits they
    // come from. Unmapping in turn precedes the freeing, so that no profile points at a returned
    // id.
    _vexa_profiles_of_chain(chain, profs);
    int status = _vexa_map_chain(hw, profs, chain, false);
    // One turn more than there are ids: the ordinary turns skip the root and the extra turn
    // handles it. For a chain of 2, 5 and 9 with root 5, the order is 2, 9, 5. Members freed by an
    // earlier attempt have recp_created cleared and are skipped.
    for (uint32_t k = 0; k <= VEXA_MAX_RECIPES && status == VEXA_SUCCESS; ++k) {
        const uint16_t r = k < VEXA_MAX_RECIPES ? (uint16_t)k : root_id;
        if ((chain >> r & 1) == 0 || (k < VEXA_MAX_RECIPES && r == root_id) || sw->recp_list[r].recp_created == 0) {
            continue;
        }
        status = _vexa_free_recipe_res(hw, 1ull << r);
        if (status == VEXA_SUCCESS) {
            sw->recp_list[r].adv_rule = 0;
            _vexa_reset_recipe(hw, &sw->recp_list[r]);
        }
    }
    return status;
}

// The rule of an install on its recipe: a VSI joins the same rule, or a new rule is added.
int _vexa_add_adv_rule(vexa_hw* hw, vexa_sw_recipe* recipe, uint16_t rid, const vexa_adv_sample& sample,
                       const vexa_adv_lkup_elem* lkups, uint16_t count, vexa_adv_rule_info* rinfo,
                       vexa_adv_rule_ids* added) {
    int status = VEXA_SUCCESS;
    // A rule with the same match takes the VSI in and no second rule is programmed. The reported
    // ids then combine the existing rule id with the new VSI's handle.
    vexa_rule_entry* same = vexa_lookup_adv_rule(recipe, lkups, count, rinfo);
    if (same != nullptr) {
        status = vexa_adv_add_vsi_to_list(hw, same, rinfo);
        if (status == VEXA_SUCCESS && added != nullptr) {
            *added = {rid, same->rule_info.rule_id, rinfo->vsi_handle};
        }
        return status;
    }
    // The buffer is the fixed rule header followed directly by the sample packet, so packet
    // offsets below are counted from VEXA_SW_RULE_HEADER_LEN.
    const uint32_t size = VEXA_SW_RULE_HEADER_LEN + sample.len;
    auto* rule = static_cast<uint8_t*>(vexa_heap_alloc(hw, size));
    if (rule == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(rule, 0, size);
    vexa_put_le16(rule, rinfo->rx != 0 ? kRuleLookupRx : kRuleLookupTx);
    vexa_put_le16(rule + 4, rid);
    vexa_put_le16(rule + 6, rinfo->rx != 0 ? vexa_port0_lport(hw) : rinfo->src_vsi);
    vexa_put_le32(rule + 8, _vexa_adv_act_word(rinfo));
    status = vexa_fill_sample_packet(lkups, count, rule, &sample);
    const uint32_t tun = rinfo->tun_type;
    // For these tunnel types the sample packet needs the UDP port on which the tunnel is open. It
    // goes into bytes 2 and 3 of the outer UDP header, the destination port. No open port of that
    // kind, or a sample without that header, ends the install before anything reaches the
    // firmware.
    if (status == VEXA_SUCCESS && ((tun >= VEXA_ADV_VXLAN_TUN && tun <= VEXA_ADV_UDP_ANY_TUN) || tun == VEXA_ADV_VXLAN_ALT_TUN)) {
        const uint32_t kind = tun == VEXA_ADV_GENEVE_TUN || tun == VEXA_ADV_GENEVE_ALT_TUN ? VEXA_TUNNEL_GENEVE : VEXA_TUNNEL_VXLAN;
        uint16_t port = 0;
        const int udp = vexa_sample_offset_of(&sample, VEXA_ADV_UDP_OF);
        if (!vexa_open_tunnel_port(hw, kind, &port) || udp < 0) {
            status = VEXA_ERR_CFG;
        } else {
            _vexa_put_be16(rule + VEXA_SW_RULE_HEADER_LEN + udp + 2, port);
        }
    }
    if (status == VEXA_SUCCESS && rinfo->tpid != 0 && vexa_is_dvm_enabled(hw)) {
        const int vlan = vexa_sample_offset_of(&sample, VEXA_ADV_VLAN);
        if (vlan < 0) {
            status = VEXA_ERR_CFG;
        } else {
            _vexa_put_be16(rule + VEXA_SW_RULE_HEADER_LEN + vlan, rinfo->tpid);
        }
    }
    if (status == VEXA_SUCCESS) {
        status = vexa_aq_sw_rules(hw, rule, (uint16_t)size, 1, VEXA_AQC_ADD_SW_RULES);
    }
    // The firmware writes the new rule's id into the header that was sent, so it must be read
    // before the buffer is freed.
    const uint16_t rule_id = vexa_le16(rule + 12);
    vexa_heap_free(hw, rule);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // The entry is allocated after the firmware has the rule, so a shortage here has to take the
    // rule out again. The lookups are copied because the caller keeps ownership of its array.
    auto* entry = static_cast<vexa_rule_entry*>(vexa_heap_alloc(hw, sizeof(vexa_rule_entry)));
    auto* copy = static_cast<vexa_adv_lkup_elem*>(vexa_heap_alloc_array(hw, count, sizeof(vexa_adv_lkup_elem)));
    if (entry == nullptr || copy == nullptr) {
        vexa_heap_free(hw, entry);
        vexa_heap_free(hw, copy);
        (void)vexa_remove_rule(hw, rule_id);  // the firmware does not keep a rule nobody knows
        return VEXA_ERR_NO_MEMORY;
    }
    memset(entry, 0, sizeof(*entry));
    memcpy(copy, lkups, count * sizeof(*lkups));
    entry->lkups = copy;
    entry->lkups_cnt = count;
    entry->rule_info = *rinfo;
    entry->rule_info.rule_id = rule_id;
    // Counts VSIs for direct forwards; a queue or drop rule stays at 0.
    entry->vsi_count = rinfo->fltr_act == VEXA_FWD_TO_VSI ? 1 : 0;
    rinfo->rule_id = rule_id;
    vexa_list_append(&entry->list_entry, &recipe->filt_rules);
    // Marks the recipe for vexa_uninstall_adv_rules_of_vsi, which passes over recipes without the
    // mark.
    recipe->adv_rule = 1;
    if (added != nullptr) {
        *added = {rid, rule_id, rinfo->vsi_handle};
    }
    return VEXA_SUCCESS;
}

}  // namespace

// Validates the request, fills in the VSI numbers, gets a recipe and puts the rule on it. `rinfo`
// is also an output: it receives fwd_id for a VSI forward, src_vsi for a transmit rule and the
// rule id of a newly added rule.
int vexa_install_adv_rule(vexa_hw* hw, const vexa_adv_lkup_elem* lkups, uint16_t count, vexa_adv_rule_info* rinfo,
                          vexa_adv_rule_ids* added) {
    vexa_switch_info* sw = vexa_port0_switch_info(hw);
    if (sw == nullptr || sw->recp_list == nullptr || rinfo == nullptr || (count != 0 && lkups == nullptr)) {
        return VEXA_ERR_PARAM;
    }
    // Filled once per switch, on the first install. vexa_build_recipe_chain takes the free result
    // indexes of each profile from it.
    if (sw->prof_res_bm_init == 0) {
        sw->prof_res_bm_init = 1;
        vexa_mark_free_result_words(hw, sw->prof_res_bm, VEXA_SW_PROFILES);
    }
    // Counts nonzero mask words up front, so that a request with nothing to match or with too many
    // words fails before a recipe is touched. The metadata words are added later and are not part
    // of this count.
    uint32_t words = 0;
    for (uint16_t i = 0; i < count; ++i) {
        for (uint32_t j = 0; j < VEXA_ADV_MAX_WORDS; ++j) {
            words += lkups[i].m_u[j] != 0 ? 1 : 0;
        }
    }
    if (words == 0) {
        return VEXA_ERR_PARAM;
    }
    if (words > VEXA_ADV_MAX_WORDS) {
        return VEXA_ERR_MAX_LIMIT;
    }
    vexa_adv_sample sample;
    if (!vexa_pick_sample_packet(lkups, count, rinfo->tun_type, &sample)) {
        return VEXA_ERR_PARAM;
    }
    // A VSI list is not something a caller may ask for: it arises here when a second VSI joins a
    // rule, and that path also creates the map the rule needs.
    if (rinfo->fltr_act == VEXA_FWD_TO_VSI_LIST || rinfo->fltr_act > VEXA_DROP_PACKET) {
        return VEXA_ERR_CFG;
    }
    if (!vexa_vsi_handle_valid(hw, rinfo->vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    const uint16_t number = vexa_vsi_number_of_handle(hw, rinfo->vsi_handle);
    if (rinfo->fltr_act == VEXA_FWD_TO_VSI) {
        rinfo->fwd_id = number & VEXA_VSI_NUM_MASK;
    }
    if ((rinfo->flags_dir & VEXA_FLTR_TX) != 0) {
        rinfo->src_vsi = number;
    }
    // A snapshot taken before the recipe is searched or built, since both set recp_created.
    // Without it, an existing recipe could not be told from one made by this call.
    uint64_t created = 0;
    for (uint16_t r = 0; r < VEXA_MAX_RECIPES; ++r) {
        created |= (uint64_t)(sw->recp_list[r].recp_created != 0) << r;
    }
    uint16_t rid = 0;
    int status = vexa_build_recipe_chain(hw, lkups, count, rinfo, &rid);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    vexa_sw_recipe* recipe = &sw->recp_list[rid];
    // A chain this call programmed (entries made here keep no root buffer) leaves with the
    // call when no rule comes to use it, so that a failure leaves no recipe behind.
    const bool fresh = (created >> rid & 1) == 0 && recipe->root_buf == nullptr && recipe->recp_created != 0;
    status = _vexa_add_adv_rule(hw, recipe, rid, sample, lkups, count, rinfo, added);
    // The emptiness test guards rules already on the recipe: a chain in use must not be released
    // because one more rule failed. The status returned is that of the failed rule, whatever the
    // release does.
    if (status != VEXA_SUCCESS && fresh && vexa_list_is_empty(&recipe->filt_rules)) {
        recipe->adv_rule = 1;  // what a failed release leaves is finished with the VSI's rules
        (void)_vexa_release_chain(hw, sw, recipe);
    }
    return status;
}

// Removes the VSI from the rule, or the whole rule when nobody else uses it. The words are
// collected as at install time to find the recipe. An unknown recipe is an error, while a known
// recipe without such a rule counts as success.
int vexa_uninstall_adv_rule(vexa_hw* hw, const vexa_adv_lkup_elem* lkups, uint16_t count,
                            const vexa_adv_rule_info* rinfo) {
    vexa_switch_info* sw = vexa_port0_switch_info(hw);
    if (sw == nullptr || sw->recp_list == nullptr || rinfo == nullptr || (count != 0 && lkups == nullptr)) {
        return VEXA_ERR_PARAM;
    }
    vexa_lkup_ext ext;
    int status = _vexa_collect_words(hw, lkups, count, rinfo, &ext);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    const uint16_t rid = vexa_match_recipe(hw, &ext);
    if (rid == VEXA_ADV_NO_RECIPE) {
        return VEXA_ERR_PARAM;
    }
    vexa_sw_recipe* recipe = &sw->recp_list[rid];
    vexa_rule_entry* entry = vexa_lookup_adv_rule(recipe, lkups, count, rinfo);
    if (entry == nullptr) {
        return VEXA_SUCCESS;
    }
    vexa_acquire_lock(&recipe->filt_rule_lock);
    bool remove = true;
    if (entry->rule_info.fltr_act == VEXA_FWD_TO_VSI_LIST) {
        // Taken before the call, which lowers the count. With two VSIs, the rule survives as a
        // direct forward to the other one. With one VSI, left from a turn back that failed, the
        // list empties and the rule goes too.
        const bool last = entry->vsi_count <= 1;
        status = vexa_adv_remove_vsi_from_list(hw, entry, rinfo->vsi_handle);
        remove = last && status == VEXA_SUCCESS && entry->vsi_count == 0;
    }
    if (remove) {
        status = vexa_remove_rule(hw, entry->rule_info.rule_id);
        // A rule the firmware no longer knows is treated as removed, so its entry does not linger
        // in software. Other errors leave the entry in place for another try.
        if (status == VEXA_SUCCESS || status == VEXA_ERR_DOES_NOT_EXIST) {
            // A list left over from an earlier turn back goes with the rule.
            status = entry->rule_info.fltr_act != VEXA_FWD_TO_VSI_LIST ? _vexa_give_back_list(hw, entry) : VEXA_SUCCESS;
            _vexa_drop_list_map(hw, entry);
            vexa_list_unlink(&entry->list_entry);
            vexa_heap_free(hw, entry->lkups);
            vexa_heap_free(hw, entry);
        }
    }
    vexa_release_lock(&recipe->filt_rule_lock);
    // The last rule of the recipe takes the chain with it. If that release fails, adv_rule stays
    // set and vexa_uninstall_adv_rules_of_vsi tries again later.
    if (status == VEXA_SUCCESS && vexa_list_is_empty(&recipe->filt_rules)) {
        status = _vexa_release_chain(hw, sw, recipe);
    }
    return status;
}

// Removes a rule by the ids reported at install. It rebuilds the full request from the entry and
// hands it to vexa_uninstall_adv_rule, so list handling and chain release live in one place.
int vexa_uninstall_adv_rule_by_id(vexa_hw* hw, const vexa_adv_rule_ids* ids) {
    vexa_switch_info* sw = vexa_port0_switch_info(hw);
    if (sw == nullptr || sw->recp_list == nullptr || ids == nullptr || ids->rid >= VEXA_MAX_RECIPES) {
        return VEXA_ERR_PARAM;
    }
    vexa_sw_recipe* recipe = &sw->recp_list[ids->rid];
    if (recipe->recp_created == 0) {
        return VEXA_ERR_PARAM;
    }
    for (vexa_list_node* n = recipe->filt_rules.next; n != &recipe->filt_rules; n = n->next) {
        auto* e = reinterpret_cast<vexa_rule_entry*>(n);
        if (e->rule_info.rule_id != ids->rule_id) {
            continue;
        }
        // The entry may go during the removal: its lookups are copied first.
        const uint16_t count = e->lkups_cnt;
        auto* lkups = static_cast<vexa_adv_lkup_elem*>(vexa_heap_alloc_array(hw, count, sizeof(vexa_adv_lkup_elem)));
        if (lkups == nullptr) {
            return VEXA_ERR_NO_MEMORY;
        }
        memcpy(lkups, e->lkups, count * sizeof(*lkups));
        vexa_adv_rule_info rinfo = e->rule_info;
        // The entry keeps one handle even when several VSIs share the rule, so the handle from
        // `ids` decides which of them leaves the list.
        rinfo.vsi_handle = ids->vsi_handle;
        const int status = vexa_uninstall_adv_rule(hw, lkups, count, &rinfo);
        vexa_heap_free(hw, lkups);
        return status;
    }
    return VEXA_ERR_DOES_NOT_EXIST;
}

// Removes the VSI from the advanced rules that forward to it, directly or through a list. A
// failure does not stop the sweep: the rest is still attempted and the first error is returned.
int vexa_uninstall_adv_rules_of_vsi(vexa_hw* hw, uint16_t vsi_handle) {
    vexa_switch_info* sw = vexa_port0_switch_info(hw);
    if (sw == nullptr || sw->recp_list == nullptr) {
        return VEXA_ERR_PARAM;
    }
    int first = VEXA_SUCCESS;
    for (uint16_t rid = 0; rid < VEXA_MAX_RECIPES; ++rid) {
        vexa_sw_recipe* recipe = &sw->recp_list[rid];
        if (recipe->recp_created == 0 || recipe->adv_rule == 0) {
            continue;
        }
        if (vexa_list_is_empty(&recipe->filt_rules)) {
            // A chain whose release failed when its last rule went: it is finished here.
            const int status = _vexa_release_chain(hw, sw, recipe);
            first = first == VEXA_SUCCESS ? status : first;
            continue;
        }
        vexa_list_node* n = recipe->filt_rules.next;
        while (n != &recipe->filt_rules) {
            auto* e = reinterpret_cast<vexa_rule_entry*>(n);
            // The next node is taken before the removal, which may free the current entry.
            n = n->next;
            const bool own = e->rule_info.fltr_act == VEXA_FWD_TO_VSI && e->rule_info.vsi_handle == vsi_handle;
            if (!own && !vexa_vsi_map_has(e->vsi_list_info, vsi_handle)) {
                continue;
            }
            const vexa_adv_rule_ids ids = {rid, e->rule_info.rule_id, vsi_handle};
            // Decided before the call. Removing the last rule can release the chain and reset the
            // recipe, so the walk ends there instead of going on with a recipe that is no longer
            // in use.
            const bool last = n == &recipe->filt_rules;
            const int status = vexa_uninstall_adv_rule_by_id(hw, &ids);
            first = first == VEXA_SUCCESS ? status : first;
            if (last || recipe->recp_created == 0) {
                break;
            }
        }
    }
    return first;
}
