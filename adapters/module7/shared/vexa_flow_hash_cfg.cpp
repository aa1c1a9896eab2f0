// Flow profiles of the hash block made from hash configurations, attached to VSIs, and the
// list of which VSI uses which configuration, from which a replay makes them again.
#include <cstring>

#include "vexa_ddp.h"
#include "vexa_ddp_tables.h"
#include "vexa_ddp_vsig.h"
#include "vexa_flow.h"
#include "vexa_osdep.h"
#include "vexa_switch_vsi.h"

namespace {

// Turns hash configurations into flow profiles of the VEXA_BLK_RSS block and keeps VSIs attached
// to them. An add or remove checks its arguments, runs header type 6 as types 0 and 1, builds one
// or two segments and passes them to a step that searches the block's flow list. Attaching goes to
// the hardware first, then sets the VSI's bit in the profile, then notes the VSI in a second list
// keyed by fields, headers and header type. That second list can outlive the profiles:
// vexa_remove_vsi_hash_cfgs takes profiles away but leaves it alone, and vexa_replay_hash_cfgs
// reads it to build them again.
constexpr uint64_t kMatchedMask = (1ull << VEXA_FLOW_FIELD_COUNT) - 1;
// Headers of one group exclude one another within a segment: _vexa_create_flow_prof counts the set
// bits of each group and refuses more than one.
constexpr uint32_t kL3Group = VEXA_FLOW_HDR_IPV4 | VEXA_FLOW_HDR_IPV6 | VEXA_FLOW_HDR_ARP;
constexpr uint32_t kL4Group = VEXA_FLOW_HDR_ICMP | VEXA_FLOW_HDR_TCP | VEXA_FLOW_HDR_UDP | VEXA_FLOW_HDR_SCTP;
constexpr uint32_t kHdrTypeInner = 1;

// The hash-bits word: the bits of each group, the bits a set group adds, and the flow types
// in the order they are configured.
constexpr uint64_t _vexa_bit_range(uint32_t from, uint32_t to) { return ((2ull << to) - 1) & ~((1ull << from) - 1); }
// Both ends belong to the range: for (29, 36) the first term keeps bits 0 to 36 and the second
// clears 0 to 28, which leaves the eight bits 29 to 36.
constexpr uint64_t kIpv4Bits = _vexa_bit_range(29, 36);
constexpr uint64_t kIpv6Bits = _vexa_bit_range(39, 46);
constexpr uint64_t kIpv4Addrs = _vexa_bit_range(35, 36);
constexpr uint64_t kIpv6Addrs = _vexa_bit_range(45, 46);
// Builds a field mask from bit numbers, so (11, 12, 15, 16) sets those four bits. A zero in the
// third or fourth place means no field, so field 0 can be given only in the first two places.
constexpr uint64_t _vexa_flds(uint32_t a, uint32_t b, uint32_t c = 0, uint32_t d = 0) {
    return 1ull << a | 1ull << b | (c != 0 ? 1ull << c : 0) | (d != 0 ? 1ull << d : 0);
}
// Any requested bit found in `bits` selects the row, and `hash_flds` is what is then configured.
// Several bits of the same row therefore lead to a single configuration.
struct vexa_hash_bits_row {
    uint64_t bits;
    uint64_t hash_flds;
};
// The rows do not overlap and together cover bits 29 to 36 and 39 to 46, exactly those that
// vexa_add_hash_bits lets through. A bit newly accepted there needs a row here too, or it is
// dropped without an error.
constexpr vexa_hash_bits_row kHashBits[] = {
    {kIpv4Addrs, _vexa_flds(11, 12)},
    {_vexa_bit_range(32, 33), _vexa_flds(11, 12, 15, 16)},
    {_vexa_bit_range(29, 31), _vexa_flds(11, 12, 17, 18)},
    {1ull << 34, _vexa_flds(11, 12, 19, 20)},
    {kIpv6Addrs, _vexa_flds(13, 14)},
    {_vexa_bit_range(42, 43), _vexa_flds(13, 14, 15, 16)},
    {_vexa_bit_range(39, 41), _vexa_flds(13, 14, 17, 18)},
    {1ull << 44, _vexa_flds(13, 14, 19, 20)},
};

// Handles are packed 64 to a word: handle 70 is bit 6 of word 1. There is no range check here, so
// the handle must be checked before the call.
bool _vexa_vsi_bit(const uint64_t* map, uint16_t vsi) { return (map[vsi / 64] >> (vsi % 64) & 1) != 0; }
void _vexa_set_vsi(uint64_t* map, uint16_t vsi) { map[vsi / 64] |= 1ull << (vsi % 64); }
void _vexa_clear_vsi(uint64_t* map, uint16_t vsi) { map[vsi / 64] &= ~(1ull << (vsi % 64)); }
bool _vexa_no_vsi(const uint64_t* map) {
    for (uint32_t w = 0; w < VEXA_FLOW_VSI_WORDS; ++w) {
        if (map[w] != 0) {
            return false;
        }
    }
    return true;
}

// Null means that there is no list to work on: no device, no package tables, or a list head that
// was not set up yet, whose pointers must not be followed.
vexa_list_node* _vexa_hash_cfg_list(vexa_hw* hw) {
    vexa_pkg_tables* t = hw != nullptr && hw->ddp != nullptr ? hw->ddp->tables : nullptr;
    return t != nullptr && t->hash_cfgs_init ? &t->hash_cfgs : nullptr;
}

// The list key of a profile.
struct vexa_hash_key {
    uint64_t hash_flds;
    uint32_t hdrs;
    uint32_t hdr_type;
};
// The last segment supplies fields and headers, since it is the innermost one; the first of two
// segments decides only the header type. For example, an outer IPv6 with GRE gives 5, an outer
// IPv4 without GRE gives 2, and an outer segment without headers gives 1. The profile must have at
// least one segment, or the index wraps. The symm value is not part of the key.
vexa_hash_key _vexa_key_of(const vexa_flow_prof* prof) {
    const vexa_flow_seg& last = prof->segs[prof->seg_count - 1];
    vexa_hash_key key = {last.match & kMatchedMask, last.hdrs, 0};
    if (prof->seg_count > 1) {
        const uint32_t outer = prof->segs[0].hdrs;
        const bool gre = (outer & VEXA_FLOW_HDR_GRE) != 0;
        // The outer GRE header keeps its own type, so that a replay makes the same profile.
        key.hdr_type = outer == 0                           ? kHdrTypeInner
                       : (outer & VEXA_FLOW_HDR_IPV6) != 0 ? (gre ? 5u : 3u)
                       : (outer & VEXA_FLOW_HDR_IPV4) != 0 ? (gre ? 4u : 2u)
                                                            : VEXA_HASH_HDR_TYPE_ANY;
    }
    return key;
}

// The list is circular and ends at its own head. The cast from node to entry relies on `link`
// being the first member of the entry.
vexa_hash_cfg_entry* _vexa_find_entry(vexa_list_node* list, const vexa_hash_key& key) {
    for (vexa_list_node* n = list->next; n != list; n = n->next) {
        vexa_hash_cfg_entry* e = reinterpret_cast<vexa_hash_cfg_entry*>(n);
        if (e->hash_flds == key.hash_flds && e->hdrs == key.hdrs && e->hdr_type == key.hdr_type) {
            return e;
        }
    }
    return nullptr;
}

// Header type 0 needs one segment, any other type an outer and an inner one. A null result means
// that the allocation failed; otherwise the caller owns the array and must free it even when
// *status reports that the configuration could not be translated.
vexa_flow_seg* _vexa_segs_of(vexa_hw* hw, const vexa_hash_cfg* cfg, uint8_t* count, int* status) {
    *count = cfg->hdr_type == 0 ? 1 : 2;
    vexa_flow_seg* segs = static_cast<vexa_flow_seg*>(vexa_heap_alloc_array(hw, *count, sizeof(vexa_flow_seg)));
    if (segs == nullptr) {
        *status = VEXA_ERR_NO_MEMORY;
        return nullptr;
    }
    memset(segs, 0, sizeof(vexa_flow_seg) * *count);
    *status = vexa_hash_cfg_to_segs(segs, *count, cfg);
    return segs;
}

// Takes the VSI off the profile and out of the list; the profile goes when no VSI is left.
int _vexa_leave_prof(vexa_hw* hw, vexa_flow_prof* prof, uint16_t vsi) {
    const int status = vexa_flow_prof_detach_vsi(hw, prof, vsi);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // Forgetting derives the list key from the profile, so it has to come before the removal,
    // which frees the profile.
    vexa_hash_cfg_forget_vsi(hw, vsi, prof);
    return _vexa_no_vsi(prof->vsis) ? vexa_remove_flow_prof(hw, prof->id) : VEXA_SUCCESS;
}

// Attaches the VSI and notes it in the list; a VSI that cannot be noted is taken off again,
// so that the list never lacks a VSI that a profile has.
int _vexa_join_prof(vexa_hw* hw, vexa_flow_prof* prof, uint16_t vsi) {
    // Read before the attach, which sets this bit. A VSI that was on the profile before the call
    // stays there even if noting it fails.
    const bool had = _vexa_vsi_bit(prof->vsis, vsi);
    int status = vexa_flow_prof_attach_vsi(hw, prof, vsi);
    if (status == VEXA_SUCCESS) {
        status = vexa_hash_cfg_note_vsi(hw, vsi, prof);
        if (status != VEXA_SUCCESS && !had) {
            (void)vexa_flow_prof_detach_vsi(hw, prof, vsi);
        }
    }
    return status;
}

// A new profile of the segments for the VSI.
int _vexa_create_flow_prof(vexa_hw* hw, vexa_flow_seg* segs, uint8_t count, const vexa_hash_cfg* cfg, uint16_t vsi) {
    vexa_blk_tables* b = vexa_blk_of(hw, VEXA_BLK_RSS);
    if (b == nullptr) {
        return VEXA_ERR_CFG;
    }
    // Refused before anything is allocated or written: a segment with both IPv4 and IPv6, for
    // instance, counts two headers in the first group.
    for (uint8_t k = 0; k < count; ++k) {
        if (vexa_count_bits32(segs[k].hdrs & kL3Group) > 1 || vexa_count_bits32(segs[k].hdrs & kL4Group) > 1) {
            return VEXA_ERR_PARAM;
        }
    }
    vexa_flow_prof* prof = static_cast<vexa_flow_prof*>(vexa_heap_alloc(hw, sizeof(vexa_flow_prof)));
    if (prof == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(prof, 0, sizeof(*prof));
    prof->id = vexa_flow_prof_id(segs, count, cfg->hdr_type, segs[count - 1].match & kMatchedMask);
    prof->dir = VEXA_FLOW_DIR_RX;
    prof->seg_count = count;
    prof->symm = cfg->symm;
    // The hardware profile comes first. If it fails, the structure is not in any list yet and
    // freeing it is enough to undo the work.
    int status = vexa_flow_add_hw_prof_of_segs(hw, segs, count, prof->id);
    if (status != VEXA_SUCCESS) {
        vexa_heap_free(hw, prof);
        return status;
    }
    memcpy(prof->segs, segs, sizeof(vexa_flow_seg) * count);  // with the extraction filled in
    // The profile must be in the list before the join, because vexa_remove_flow_prof looks it up
    // there by id if the join fails.
    vexa_list_push_front(&prof->link, &b->flows);
    status = _vexa_join_prof(hw, prof, vsi);
    if (status != VEXA_SUCCESS) {
        // Nothing uses the profile: it goes again, from the hardware and the list.
        (void)vexa_remove_flow_prof(hw, prof->id);
    }
    return status;
}

}  // namespace

// Returns the first profile whose direction, segment count and headers per segment agree. `conds`
// narrows this by fields, by VSI or by both, so the same segments can find different profiles
// under different conditions. The result still belongs to the list.
vexa_flow_prof* vexa_find_flow_prof(vexa_hw* hw, uint32_t blk, uint32_t dir, const vexa_flow_seg* segs,
                                    uint8_t count, uint16_t vsi_handle, uint32_t conds) {
    vexa_blk_tables* b = hw != nullptr ? vexa_blk_of(hw, blk) : nullptr;
    if (b == nullptr || segs == nullptr || count == 0 || count > VEXA_FLOW_MAX_SEGS) {
        return nullptr;
    }
    // The VSI condition takes effect only for a valid handle, which also keeps the bit lookup
    // below inside the map.
    const bool by_vsi = (conds & VEXA_FLOW_COND_VSI) != 0 && vexa_vsi_handle_valid(hw, vsi_handle);
    for (vexa_list_node* n = b->flows.next; n != &b->flows; n = n->next) {
        vexa_flow_prof* p = reinterpret_cast<vexa_flow_prof*>(n);
        if (p->dir != dir || p->seg_count != count || (by_vsi && !_vexa_vsi_bit(p->vsis, vsi_handle))) {
            continue;
        }
        bool same = true;
        for (uint8_t k = 0; k < count && same; ++k) {
            // The XOR leaves the match bits that differ, and the mask drops those above the field
            // count, so they cannot make two profiles different.
            same = p->segs[k].hdrs == segs[k].hdrs &&
                   ((conds & VEXA_FLOW_COND_FIELDS) == 0 || ((p->segs[k].match ^ segs[k].match) & kMatchedMask) == 0);
        }
        if (same) {
            return p;
        }
    }
    return nullptr;
}

// The search has no VSI condition, so VEXA_MAX_VSI merely fills the parameter and the answer holds
// for any VSI.
uint64_t vexa_flow_prof_id_of(vexa_hw* hw, uint32_t blk, uint32_t dir, const vexa_flow_seg* segs, uint8_t count) {
    const vexa_flow_prof* p = vexa_find_flow_prof(hw, blk, dir, segs, count, VEXA_MAX_VSI, VEXA_FLOW_COND_FIELDS);
    return p != nullptr ? p->id : VEXA_FLOW_NO_PROF;
}

namespace {

// Attaches (or detaches) the VSI in the hardware when its bit says otherwise.
int _vexa_flow_prof_set_vsi(vexa_hw* hw, vexa_flow_prof* prof, uint16_t vsi_handle, bool attach) {
    if (hw == nullptr || prof == nullptr || !vexa_vsi_handle_valid(hw, vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    // The bit already has the wanted value, so the hardware is not touched. This makes a repeated
    // attach or detach succeed without effect.
    if (_vexa_vsi_bit(prof->vsis, vsi_handle) == attach) {
        return VEXA_SUCCESS;
    }
    // The profile's map uses handles while the hardware calls take VSI numbers, so the two must
    // not be mixed.
    const uint16_t number = vexa_vsi_number_of_handle(hw, vsi_handle);
    const int status = attach ? vexa_add_prof_to_vsi(hw, VEXA_BLK_RSS, number, prof->id)
                              : vexa_remove_prof_from_vsi(hw, VEXA_BLK_RSS, number, prof->id);
    // The bit changes only after the hardware agreed. On failure it still tells what was last set
    // there, and the call can be repeated.
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, attach ? "HW profile add failed, %d\n" : "HW profile remove failed, %d\n", status);
    } else if (attach) {
        _vexa_set_vsi(prof->vsis, vsi_handle);
    } else {
        _vexa_clear_vsi(prof->vsis, vsi_handle);
    }
    return status;
}

}  // namespace

int vexa_flow_prof_attach_vsi(vexa_hw* hw, vexa_flow_prof* prof, uint16_t vsi_handle) {
    return _vexa_flow_prof_set_vsi(hw, prof, vsi_handle, true);
}

int vexa_flow_prof_detach_vsi(vexa_hw* hw, vexa_flow_prof* prof, uint16_t vsi_handle) {
    return _vexa_flow_prof_set_vsi(hw, prof, vsi_handle, false);
}

// On success the profile is freed and pointers to it become invalid. It does not look at the VSI
// map or the configuration list, so callers detach and forget the VSIs first.
int vexa_remove_flow_prof(vexa_hw* hw, uint64_t prof_id) {
    vexa_blk_tables* b = hw != nullptr ? vexa_blk_of(hw, VEXA_BLK_RSS) : nullptr;
    if (b == nullptr) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    for (vexa_list_node* n = b->flows.next; n != &b->flows; n = n->next) {
        vexa_flow_prof* p = reinterpret_cast<vexa_flow_prof*>(n);
        if (p->id != prof_id) {
            continue;
        }
        const int status = vexa_remove_hw_prof(hw, VEXA_BLK_RSS, prof_id);
        // If the hardware keeps the profile, so does the list, and a later call can find it again
        // by id.
        if (status == VEXA_SUCCESS) {
            vexa_list_unlink(&p->link);
            vexa_heap_free(hw, p);
        }
        return status;
    }
    return VEXA_ERR_DOES_NOT_EXIST;
}

// VSIs with the same key share one entry, and noting a VSI twice changes nothing. The symm value
// is taken from the profile that creates the entry; later ones only set their bit.
int vexa_hash_cfg_note_vsi(vexa_hw* hw, uint16_t vsi_handle, const vexa_flow_prof* prof) {
    vexa_list_node* list = _vexa_hash_cfg_list(hw);
    if (list == nullptr || prof == nullptr || prof->seg_count == 0 || vsi_handle >= VEXA_MAX_VSI) {
        return VEXA_ERR_PARAM;
    }
    const vexa_hash_key key = _vexa_key_of(prof);
    vexa_hash_cfg_entry* e = _vexa_find_entry(list, key);
    if (e == nullptr) {
        e = static_cast<vexa_hash_cfg_entry*>(vexa_heap_alloc(hw, sizeof(vexa_hash_cfg_entry)));
        if (e == nullptr) {
            return VEXA_ERR_NO_MEMORY;
        }
        memset(e, 0, sizeof(*e));
        e->hash_flds = key.hash_flds;
        e->hdrs = key.hdrs;
        e->hdr_type = key.hdr_type;
        e->symm = prof->symm;
        // Appending keeps the entries in the order in which they were first noted, which is the
        // order a replay follows.
        vexa_list_append(&e->link, list);
    }
    _vexa_set_vsi(e->vsis, vsi_handle);
    return VEXA_SUCCESS;
}

void vexa_hash_cfg_forget_vsi(vexa_hw* hw, uint16_t vsi_handle, const vexa_flow_prof* prof) {
    vexa_list_node* list = _vexa_hash_cfg_list(hw);
    if (list == nullptr || prof == nullptr || prof->seg_count == 0 || vsi_handle >= VEXA_MAX_VSI) {
        return;
    }
    // A missing entry is accepted in silence, so forgetting twice does no harm. An entry goes with
    // its last VSI, and no entry stays behind with an empty map.
    vexa_hash_cfg_entry* e = _vexa_find_entry(list, _vexa_key_of(prof));
    if (e != nullptr) {
        _vexa_clear_vsi(e->vsis, vsi_handle);
        if (_vexa_no_vsi(e->vsis)) {
            vexa_list_unlink(&e->link);
            vexa_heap_free(hw, e);
        }
    }
}

// Clears the VSI from the whole list without touching profiles or hardware. After this a replay
// finds nothing to make for the VSI.
void vexa_hash_cfgs_drop_vsi(vexa_hw* hw, uint16_t vsi_handle) {
    vexa_list_node* list = _vexa_hash_cfg_list(hw);
    if (list == nullptr || vsi_handle >= VEXA_MAX_VSI) {
        return;
    }
    for (vexa_list_node* n = list->next; n != list;) {
        vexa_hash_cfg_entry* e = reinterpret_cast<vexa_hash_cfg_entry*>(n);
        // Step on before the entry may be freed below.
        n = n->next;
        _vexa_clear_vsi(e->vsis, vsi_handle);
        if (_vexa_no_vsi(e->vsis)) {
            vexa_list_unlink(&e->link);
            vexa_heap_free(hw, e);
        }
    }
}

namespace {

using vexa_segs_op = int (*)(vexa_hw*, uint16_t, const vexa_hash_cfg*, vexa_flow_seg*, uint8_t);

// Checks one configuration (header type 0..5) for the VSI and runs `op` on its segments.
int _vexa_on_segs(vexa_hw* hw, uint16_t vsi_handle, const vexa_hash_cfg* cfg, vexa_segs_op op) {
    // Type 6 stands for two configurations and has no segments of its own, so it must have been
    // split by _vexa_hash_cfg_run before it gets here.
    if (hw == nullptr || cfg == nullptr || cfg->hdr_type >= VEXA_HASH_HDR_TYPE_ANY ||
        !vexa_vsi_handle_valid(hw, vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    uint8_t count = 0;
    int status = VEXA_SUCCESS;
    vexa_flow_seg* segs = _vexa_segs_of(hw, cfg, &count, &status);
    if (segs == nullptr) {
        return status;
    }
    if (status == VEXA_SUCCESS) {
        status = op(hw, vsi_handle, cfg, segs, count);
    }
    // `op` borrows the segments: a new profile copies them, so they are freed here whether or not
    // it succeeded.
    vexa_heap_free(hw, segs);
    return status;
}

// Keeps a VSI on at most one profile per set of headers. If a VSI hashes some headers by fields 11
// and 12 and now asks for 11, 12, 15 and 16 on the same headers, the first search fails, the
// second finds the old profile to leave, and the third looks for one with the new fields that
// other VSIs may already use.
int _vexa_add_on_segs(vexa_hw* hw, uint16_t vsi, const vexa_hash_cfg* cfg, vexa_flow_seg* segs, uint8_t count) {
    constexpr uint32_t kDir = VEXA_FLOW_DIR_RX;
    constexpr uint32_t kBoth = VEXA_FLOW_COND_FIELDS | VEXA_FLOW_COND_VSI;
    if (vexa_find_flow_prof(hw, VEXA_BLK_RSS, kDir, segs, count, vsi, kBoth) != nullptr) {
        return VEXA_SUCCESS;  // the VSI hashes so already
    }
    // The VSI hashes these headers by other fields: it leaves that profile first.
    vexa_flow_prof* other = vexa_find_flow_prof(hw, VEXA_BLK_RSS, kDir, segs, count, vsi, VEXA_FLOW_COND_VSI);
    if (other != nullptr) {
        const int status = _vexa_leave_prof(hw, other, vsi);
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    // Profiles are shared between VSIs: an existing one with these headers and fields is joined,
    // and a new one is made only when there is none.
    vexa_flow_prof* same = vexa_find_flow_prof(hw, VEXA_BLK_RSS, kDir, segs, count, vsi, VEXA_FLOW_COND_FIELDS);
    return same != nullptr ? _vexa_join_prof(hw, same, vsi) : _vexa_create_flow_prof(hw, segs, count, cfg, vsi);
}

// The search goes by headers and fields, not by VSI. If the profile exists but the VSI is not on
// it, the detach has nothing to do and the result is success.
int _vexa_remove_on_segs(vexa_hw* hw, uint16_t vsi, const vexa_hash_cfg*, vexa_flow_seg* segs, uint8_t count) {
    vexa_flow_prof* p =
        vexa_find_flow_prof(hw, VEXA_BLK_RSS, VEXA_FLOW_DIR_RX, segs, count, vsi, VEXA_FLOW_COND_FIELDS);
    return p != nullptr ? _vexa_leave_prof(hw, p, vsi) : VEXA_ERR_DOES_NOT_EXIST;
}

}  // namespace

int vexa_add_hash_cfg_one(vexa_hw* hw, uint16_t vsi_handle, const vexa_hash_cfg* cfg) {
    if (cfg != nullptr && cfg->symm != 0) {
        return VEXA_ERR_PARAM;  // symmetric hashing is not offered
    }
    return _vexa_on_segs(hw, vsi_handle, cfg, _vexa_add_on_segs);
}

int vexa_remove_hash_cfg_one(vexa_hw* hw, uint16_t vsi_handle, const vexa_hash_cfg* cfg) {
    return _vexa_on_segs(hw, vsi_handle, cfg, _vexa_remove_on_segs);
}

namespace {

using vexa_hash_cfg_op = int (*)(vexa_hw*, uint16_t, const vexa_hash_cfg*);

// Checks the caller's arguments; header type 6 runs as 0 and then, when that succeeded, 1.
int _vexa_hash_cfg_run(vexa_hw* hw, uint16_t vsi_handle, const vexa_hash_cfg* cfg, vexa_hash_cfg_op op) {
    // An empty field set is refused here, so the operations below this level do not meet one
    // through the public calls.
    if (hw == nullptr || cfg == nullptr || !vexa_vsi_handle_valid(hw, vsi_handle) ||
        cfg->hdr_type > VEXA_HASH_HDR_TYPE_ANY || cfg->hash_flds == 0) {
        return VEXA_ERR_PARAM;
    }
    if (cfg->hdr_type != VEXA_HASH_HDR_TYPE_ANY) {
        return op(hw, vsi_handle, cfg);
    }
    // Works on a copy, because the caller's configuration is const and only the header type
    // differs between the two passes.
    vexa_hash_cfg one = *cfg;
    one.hdr_type = 0;
    int status = op(hw, vsi_handle, &one);
    // A failure of the first pass ends the run, and a failure of the second leaves the result of
    // the first in place.
    if (status == VEXA_SUCCESS) {
        one.hdr_type = kHdrTypeInner;
        status = op(hw, vsi_handle, &one);
    }
    return status;
}

}  // namespace

int vexa_add_hash_cfg(vexa_hw* hw, uint16_t vsi_handle, const vexa_hash_cfg* cfg) {
    vexa_trace(hw, "Entering %s\n", __func__);
    return _vexa_hash_cfg_run(hw, vsi_handle, cfg, vexa_add_hash_cfg_one);
}

int vexa_remove_hash_cfg(vexa_hw* hw, uint16_t vsi_handle, const vexa_hash_cfg* cfg) {
    vexa_trace(hw, "Entering %s\n", __func__);
    return _vexa_hash_cfg_run(hw, vsi_handle, cfg, vexa_remove_hash_cfg_one);
}

// Bits outside the two groups fail the whole call before anything is configured. As an example,
// bit 33 alone gains the address bits 35 and 36; the first row then configures fields 11 and 12,
// the second adds 15 and 16 to them, and the loop ends as no bits are left.
int vexa_add_hash_bits(vexa_hw* hw, uint16_t vsi_handle, uint64_t bits) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (hw == nullptr || bits == 0 || !vexa_vsi_handle_valid(hw, vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    if ((bits & ~(kIpv4Bits | kIpv6Bits)) != 0) {
        return VEXA_ERR_CFG;
    }
    bits |= (bits & kIpv4Bits) != 0 ? kIpv4Addrs : 0;
    bits |= (bits & kIpv6Bits) != 0 ? kIpv6Addrs : 0;
    int status = VEXA_SUCCESS;
    for (const vexa_hash_bits_row& row : kHashBits) {
        // The first failure stops the loop and is returned; rows configured before it stay in
        // effect.
        if (status != VEXA_SUCCESS || bits == 0) {
            break;
        }
        if ((bits & row.bits) == 0) {
            continue;
        }
        bits &= ~row.bits;
        const vexa_hash_cfg cfg = {0, row.hash_flds, VEXA_HASH_HDR_TYPE_ANY, 0};
        status = vexa_add_hash_cfg(hw, vsi_handle, &cfg);
    }
    return status;
}

// Detaches the VSI directly rather than through _vexa_leave_prof, which would also forget it. The
// list entries survive, so vexa_replay_hash_cfgs can bring the same configurations back;
// vexa_hash_cfgs_drop_vsi is what discards them.
int vexa_remove_vsi_hash_cfgs(vexa_hw* hw, uint16_t vsi_handle) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (hw == nullptr || !vexa_vsi_handle_valid(hw, vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    vexa_blk_tables* b = vexa_blk_of(hw, VEXA_BLK_RSS);
    if (b == nullptr) {
        return VEXA_SUCCESS;
    }
    const uint16_t number = vexa_vsi_number_of_handle(hw, vsi_handle);
    for (vexa_list_node* n = b->flows.next; n != &b->flows;) {
        uint16_t vsig = 0;
        // Asked anew on each round, since a detach may have taken the VSI out of its last group. A
        // zero index counts as having no group and saves walking the rest of the list.
        if (vexa_vsig_of_vsi(hw, VEXA_BLK_RSS, number, &vsig) != VEXA_SUCCESS ||
            (vsig & VEXA_VSIG_INDEX_MASK) == 0) {
            break;  // the VSI has no profile of the block left
        }
        vexa_flow_prof* p = reinterpret_cast<vexa_flow_prof*>(n);
        n = n->next;  // the profile may go
        if (!_vexa_vsi_bit(p->vsis, vsi_handle)) {
            continue;
        }
        int status = vexa_flow_prof_detach_vsi(hw, p, vsi_handle);
        if (status == VEXA_SUCCESS && _vexa_no_vsi(p->vsis)) {
            status = vexa_remove_flow_prof(hw, p->id);
        }
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    return VEXA_SUCCESS;
}

// Runs each noted configuration of the VSI through the normal add, which finds or makes the
// profile. If the VSI is already attached, the add returns early, so a repeated replay is
// harmless. The first failure ends it.
int vexa_replay_hash_cfgs(vexa_hw* hw, uint16_t vsi_handle) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (hw == nullptr || !vexa_vsi_handle_valid(hw, vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    vexa_list_node* list = _vexa_hash_cfg_list(hw);
    for (vexa_list_node* n = list != nullptr ? list->next : nullptr; n != nullptr && n != list; n = n->next) {
        const vexa_hash_cfg_entry* e = reinterpret_cast<const vexa_hash_cfg_entry*>(n);
        if (!_vexa_vsi_bit(e->vsis, vsi_handle)) {
            continue;
        }
        // The add notes the VSI in this same entry: the list keeps its shape.
        const vexa_hash_cfg cfg = {e->hdrs, e->hash_flds, e->hdr_type, e->symm};
        const int status = vexa_add_hash_cfg(hw, vsi_handle, &cfg);
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    return VEXA_SUCCESS;
}

// Needs an exact match of `hdrs`, not just a shared header. The header type is not compared, so
// the entry noted first wins when several match. Zero means that there is none, which is
// unambiguous because empty field sets are refused on adding.
uint64_t vexa_get_hash_fields(vexa_hw* hw, uint16_t vsi_handle, uint32_t hdrs) {
    vexa_trace(hw, "Entering %s\n", __func__);
    vexa_list_node* list = _vexa_hash_cfg_list(hw);
    if (list == nullptr || hdrs == 0 || !vexa_vsi_handle_valid(hw, vsi_handle)) {
        return 0;
    }
    for (vexa_list_node* n = list->next; n != list; n = n->next) {
        const vexa_hash_cfg_entry* e = reinterpret_cast<const vexa_hash_cfg_entry*>(n);
        if (_vexa_vsi_bit(e->vsis, vsi_handle) && e->hdrs == hdrs) {
            return e->hash_flds;
        }
    }
    return 0;
}

// Translates the handle to the VSI number that the tables use. The VSI maps of the flow profiles
// and the configuration list are not updated here.
int vexa_flow_move_vsi(vexa_hw* hw, uint32_t blk, uint16_t vsi_handle, uint16_t vsig) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (hw == nullptr || blk >= VEXA_BLK_COUNT || !vexa_vsi_handle_valid(hw, vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    return vexa_move_vsi_to_vsig(hw, blk, vexa_vsi_number_of_handle(hw, vsi_handle), vsig);
}
