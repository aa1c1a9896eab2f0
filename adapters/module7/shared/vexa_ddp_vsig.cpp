// Profiles attached to VSIs through VSI groups and profile TCAM entries (vexa_ddp_vsig.h).
#include "vexa_ddp_vsig.h"

#include <cstring>

#include "vexa_common.h"
#include "vexa_ddp.h"
#include "vexa_osdep.h"

namespace {

constexpr uint16_t kMaxSections = 511;  // sections one update buffer may reserve
// With this mask each bit of the five value bytes is written, so nothing from the entry's earlier
// key survives a rewrite.
constexpr uint8_t kAllValid[VEXA_TCAM_KEY_VAL] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// A profile's entry matches on the packet-type group and the VSI group only.
constexpr uint8_t kProfDontCare[VEXA_TCAM_KEY_VAL] = {0xFF, 0xFF, 0x00, 0x00, 0x00};
// Passed as the never-match mask for a live entry, so no bit of its key is forced to fail.
constexpr uint8_t kNoMask[VEXA_TCAM_KEY_VAL] = {};
// A released entry matches nothing.
constexpr uint8_t kFreeDontCare[VEXA_TCAM_KEY_VAL] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF};
// Together with kFreeDontCare this gives 0xFE in byte 0 of both key halves and 0xFF in the other
// bytes. Bit 0 of byte 0 is then 0 in both halves and can match neither a 0 nor a 1. The two masks
// must not overlap, and only one never-match bit is allowed, or vexa_encode_tcam_key refuses them.
constexpr uint8_t kFreeNeverMatch[VEXA_TCAM_KEY_VAL] = {0x01, 0x00, 0x00, 0x00, 0x00};

// A group number carries the PF in its upper bits. Only the masked index addresses b->vsigs, and
// index 0 is treated in this code as having no group.
uint16_t _vexa_idx(uint16_t vsig) { return vsig & VEXA_VSIG_INDEX_MASK; }

// Returns null for a null block or an index past the table, so callers can hand over the result of
// vexa_blk_of unchecked and test only the group. It does not look at in_use, so callers that need
// a live group check that themselves.
vexa_vsig_rec* _vexa_group(vexa_blk_tables* b, uint16_t vsig) {
    const uint16_t idx = _vexa_idx(vsig);
    return b != nullptr && idx < VEXA_XLT2_VSIS ? &b->vsigs[idx] : nullptr;
}

// The cast works only while the list node is the first member of vexa_vsig_prof. The same holds
// for vexa_chg, whose records are cast from their nodes in the same way.
vexa_vsig_prof* _vexa_prof_of(vexa_list_node* n) { return reinterpret_cast<vexa_vsig_prof*>(n); }

// The lists are circular and the head is a bare node, not a profile, so the walk stops when it is
// back at the head. An empty list has next pointing at the head itself and gives null.
vexa_vsig_prof* _vexa_find_in(vexa_list_node* profs, uint64_t cookie) {
    for (vexa_list_node* n = profs->next; n != profs; n = n->next) {
        if (_vexa_prof_of(n)->profile_cookie == cookie) {
            return _vexa_prof_of(n);
        }
    }
    return nullptr;
}

uint32_t _vexa_count(const vexa_list_node* list) {
    uint32_t count = 0;
    for (const vexa_list_node* n = list->next; n != list; n = n->next) {
        ++count;
    }
    return count;
}

// The record is zeroed, so flags such as add_prof or add_tcam_idx that the caller does not set
// count as off when the changes are applied. The caller owns the record until it is on a change
// list, which vexa_free_chg_list then frees.
vexa_chg* _vexa_new_chg(vexa_hw* hw, uint32_t type) {
    auto* c = static_cast<vexa_chg*>(vexa_heap_alloc(hw, sizeof(vexa_chg)));
    if (c != nullptr) {
        memset(c, 0, sizeof(*c));
        c->type = type;
    }
    return c;
}

// Drops the TCAM records of an index from the change list.
void _vexa_forget_tcam_chg(vexa_hw* hw, vexa_list_node* chg, uint16_t index) {
    for (vexa_list_node* n = chg->next; n != chg;) {
        // The successor is read before the record may be freed, because the node's links are gone
        // after that.
        vexa_list_node* next = n->next;
        auto* c = reinterpret_cast<vexa_chg*>(n);
        if (c->type == VEXA_CHG_TCAM && c->tcam_idx == index) {
            vexa_list_unlink(n);
            vexa_heap_free(hw, c);
        }
        n = next;
    }
}

// Whether the VSI is the only one of its group.
bool _vexa_vsi_alone(vexa_blk_tables* b, uint16_t vsi) {
    vexa_vsig_rec* g = _vexa_group(b, b->vsis[vsi].vsig);
    return g != nullptr && g->first == &b->vsis[vsi] && b->vsis[vsi].next == nullptr;
}

// Releases the TCAM entries in use of a profile entry; the first failure is -19. An entry the
// firmware did not take back stays in use, so that a later removal gives it back.
int _vexa_release_prof_tcams(vexa_hw* hw, uint32_t blk, vexa_vsig_prof* p, vexa_list_node* chg) {
    int status = VEXA_SUCCESS;
    for (uint8_t i = 0; i < p->tcam_count; ++i) {
        vexa_vsig_tcam* t = &p->tcam[i];
        // An index means something only while in_use is set. Disabling an entry resets its index
        // to 0, which may be the number of another profile's entry, so entries not in use must not
        // be released here.
        if (!t->in_use) {
            continue;
        }
        if (chg != nullptr) {
            // A pending add record for this entry would otherwise still be sent by
            // vexa_apply_chg_list, although the entry no longer belongs to the profile.
            _vexa_forget_tcam_chg(hw, chg, t->tcam_idx);
        }
        if (vexa_release_tcam_entry(hw, blk, t->tcam_idx) == VEXA_SUCCESS) {
            t->in_use = 0;
        } else if (status == VEXA_SUCCESS) {
            // The loop goes on after a failure, so one entry that cannot be released does not keep
            // the others from being released.
            status = VEXA_ERR_HW_TABLE;
        }
    }
    return status;
}

// Compares the cookies pairwise, so order counts: the lists A, B and B, A differ. Order matters
// because vexa_vsig_order_tcam lets earlier profiles win a packet-type group.
bool _vexa_same_profs(const vexa_list_node* a, const vexa_list_node* b) {
    const vexa_list_node* x = a->next;
    const vexa_list_node* y = b->next;
    for (; x != a && y != b; x = x->next, y = y->next) {
        if (reinterpret_cast<const vexa_vsig_prof*>(x)->profile_cookie !=
            reinterpret_cast<const vexa_vsig_prof*>(y)->profile_cookie) {
            return false;
        }
    }
    // Both walks must have reached their heads together. If one list is only the beginning of the
    // other, one walk ends early and the lists differ. Two empty lists are equal.
    return x == a && y == b;
}

// Undoes a group made by a call that then failed: its TCAM entries go back, the VSI returns to
// the group it came from and the group is free again.
void _vexa_drop_new_group(vexa_hw* hw, uint32_t blk, uint16_t vsig, uint16_t vsi, uint16_t orig, vexa_list_node* chg) {
    vexa_vsig_rec* g = _vexa_group(vexa_blk_of(hw, blk), vsig);
    if (g == nullptr || !g->in_use) {
        return;
    }
    for (vexa_list_node* n = g->profs.next; n != &g->profs; n = n->next) {
        (void)_vexa_release_prof_tcams(hw, blk, _vexa_prof_of(n), chg);
    }
    (void)vexa_vsig_place_vsi(hw, blk, vsi, orig);
    (void)vexa_vsig_free(hw, blk, vsig);
}

}  // namespace

// An attach or detach under way: the block's VSI and group records, the translation-2 and
// TCAM tables as the call found them, the TCAM entries it took from the firmware and those it
// released. A call that fails, for memory or because the firmware refused its update, puts
// the records back and gives the entries it took back; the entries it released go back to the
// firmware only once it succeeded, so that the tables and the firmware never disagree.
struct vexa_vsig_txn {
    // The next pointers in this copy still point into the block's own array, so the copy is only
    // meaningful once it is written back to the same place.
    vexa_vsi_rec* vsis;
    vexa_vsig_rec* vsigs;  // each with its own copy of the group's profile list
    uint16_t* xlt2;
    uint8_t* tcam;
    // Entries allocated during the call, noted by vexa_alloc_tcam_entry. Like freed, it has room
    // for tcam_count indexes.
    uint16_t* taken;
    // Entries released during the call, noted by vexa_release_tcam_entry. They stay allocated in
    // the firmware until the call ends, so the firmware cannot hand one out again in the meantime.
    uint16_t* freed;
    uint16_t taken_count;
    uint16_t freed_count;
};

namespace {

// Gives one TCAM entry back to the firmware. By then the host's tables no longer name it, so
// a command that fails (the admin path may lack memory for its buffer) is sent once more; an
// entry the firmware still does not take back is logged (the next reset frees it).
void _vexa_give_back_tcam(vexa_hw* hw, uint32_t blk, uint16_t index) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint8_t buf[6] = {};
        // The command buffer is three little-endian 16-bit words: the resource type of the block's
        // TCAM, a count of 1 and the entry's index.
        vexa_put_le16(buf, vexa_blk_tcam_res(blk));
        vexa_put_le16(buf + 2, 1);
        vexa_put_le16(buf + 4, index);
        if (vexa_aq_alloc_free_res(hw, 1, buf, sizeof(buf), VEXA_AQC_FREE_RES) == VEXA_SUCCESS) {
            return;
        }
    }
    vexa_trace(hw, "TCAM entry %u of block %u was not given back\n", (unsigned)index, (unsigned)blk);
}

void _vexa_txn_free(vexa_hw* hw, vexa_vsig_txn* t) {
    // Also runs for a snapshot that was only partly allocated, hence the null test on vsigs. The
    // saved lists must be freed before the array that holds their heads.
    for (uint32_t g = 0; t->vsigs != nullptr && g < VEXA_XLT2_VSIS; ++g) {
        vexa_free_vsig_profs(hw, &t->vsigs[g].profs);
    }
    void* parts[] = {t->vsis, t->vsigs, t->xlt2, t->tcam, t->taken, t->freed};
    for (void* p : parts) {
        vexa_heap_free(hw, p);
    }
    // Clears the pointers and counts, so nothing can be reached through the freed snapshot.
    memset(t, 0, sizeof(*t));
}

// Takes the whole snapshot before the block is touched. Running out of memory at any point frees
// what was made so far and leaves b->txn unset, so the caller can give up without undoing
// anything.
int _vexa_txn_begin(vexa_hw* hw, uint32_t blk, vexa_blk_tables* b, vexa_vsig_txn* t) {
    memset(t, 0, sizeof(*t));
    t->vsis = static_cast<vexa_vsi_rec*>(vexa_heap_alloc_array(hw, VEXA_XLT2_VSIS, sizeof(vexa_vsi_rec)));
    t->vsigs = static_cast<vexa_vsig_rec*>(vexa_heap_alloc_array(hw, VEXA_XLT2_VSIS, sizeof(vexa_vsig_rec)));
    t->xlt2 = static_cast<uint16_t*>(vexa_heap_alloc_array(hw, VEXA_XLT2_VSIS, sizeof(uint16_t)));
    t->tcam = static_cast<uint8_t*>(vexa_heap_alloc_array(hw, b->tcam_count, VEXA_TCAM_ENTRY_SIZE));
    t->taken = static_cast<uint16_t*>(vexa_heap_alloc_array(hw, b->tcam_count, sizeof(uint16_t)));
    t->freed = static_cast<uint16_t*>(vexa_heap_alloc_array(hw, b->tcam_count, sizeof(uint16_t)));
    if (t->vsigs != nullptr) {
        memcpy(t->vsigs, b->vsigs, sizeof(vexa_vsig_rec) * VEXA_XLT2_VSIS);
        for (uint32_t g = 0; g < VEXA_XLT2_VSIS; ++g) {
            // The copied heads still point at the nodes of the block's live lists. They are made
            // empty before any exit path can run, or _vexa_txn_free would free the block's own
            // profiles.
            vexa_init_list_head(&t->vsigs[g].profs);
        }
    }
    if (t->vsis == nullptr || t->vsigs == nullptr || t->xlt2 == nullptr || t->tcam == nullptr ||
        t->taken == nullptr || t->freed == nullptr) {
        _vexa_txn_free(hw, t);
        return VEXA_ERR_NO_MEMORY;
    }
    // Each non-empty list is copied node by node, because the live nodes may be changed or freed
    // while the call runs.
    for (uint32_t g = 0; g < VEXA_XLT2_VSIS; ++g) {
        if (!vexa_list_is_empty(&b->vsigs[g].profs) &&
            vexa_copy_vsig_profs(hw, blk, (uint16_t)g, &t->vsigs[g].profs) != VEXA_SUCCESS) {
            _vexa_txn_free(hw, t);
            return VEXA_ERR_NO_MEMORY;
        }
    }
    memcpy(t->vsis, b->vsis, sizeof(vexa_vsi_rec) * VEXA_XLT2_VSIS);
    memcpy(t->xlt2, b->xlt2, sizeof(uint16_t) * VEXA_XLT2_VSIS);
    memcpy(t->tcam, b->tcam, (size_t)b->tcam_count * VEXA_TCAM_ENTRY_SIZE);
    // From here on vexa_alloc_tcam_entry and vexa_release_tcam_entry record what they do. It is
    // set last, so that no half-built snapshot is ever in force.
    b->txn = t;
    return VEXA_SUCCESS;
}

// Ends the call: a success gives the released entries back to the firmware, a failure puts
// the block's records back as they were and gives back the entries the call took.
void _vexa_txn_end(vexa_hw* hw, uint32_t blk, vexa_blk_tables* b, vexa_vsig_txn* t, bool ok) {
    // The snapshot lives in the caller's stack frame, so the block must not keep a pointer to it
    // after the call.
    b->txn = nullptr;
    if (ok) {
        for (uint16_t i = 0; i < t->freed_count; ++i) {
            _vexa_give_back_tcam(hw, blk, t->freed[i]);
        }
    } else {
        // An entry both taken and released in the failed call is in both arrays and goes back
        // once, through taken. The freed array is ignored here: the other entries in it were held
        // before the call, the firmware was never told of their release, and the restored tables
        // use them again.
        for (uint16_t i = 0; i < t->taken_count; ++i) {
            _vexa_give_back_tcam(hw, blk, t->taken[i]);
        }
        for (uint32_t g = 0; g < VEXA_XLT2_VSIS; ++g) {
            vexa_vsig_rec* now = &b->vsigs[g];
            vexa_vsig_rec* was = &t->vsigs[g];
            // The list as the call left it is freed and the saved nodes are relinked instead of
            // copied. Putting the records back therefore needs no memory and cannot fail for lack
            // of it.
            vexa_free_vsig_profs(hw, &now->profs);
            while (!vexa_list_is_empty(&was->profs)) {
                vexa_list_node* n = was->profs.next;
                vexa_list_unlink(n);
                vexa_list_append(n, &now->profs);
            }
            // This points into b->vsis, whose contents are restored below at the same addresses,
            // so the chain of VSIs is whole again once both steps are done.
            now->first = was->first;
            now->in_use = was->in_use;
        }
        memcpy(b->vsis, t->vsis, sizeof(vexa_vsi_rec) * VEXA_XLT2_VSIS);
        memcpy(b->xlt2, t->xlt2, sizeof(uint16_t) * VEXA_XLT2_VSIS);
        memcpy(b->tcam, t->tcam, (size_t)b->tcam_count * VEXA_TCAM_ENTRY_SIZE);
    }
    _vexa_txn_free(hw, t);
}

// Runs an attach or detach of the block so that it either succeeds or leaves the block's
// tables and the firmware as it found them. A call inside another one belongs to it.
template <typename Fn>
int _vexa_whole_or_nothing(vexa_hw* hw, uint32_t blk, Fn&& fn) {
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    // Without a block there is nothing to save, and fn reports the bad block itself. With a
    // snapshot already in place the outer call decides about success, so an inner failure has to
    // be passed up for the tables to be restored.
    if (b == nullptr || b->txn != nullptr) {
        return fn();
    }
    vexa_vsig_txn t;
    if (_vexa_txn_begin(hw, blk, b, &t) != VEXA_SUCCESS) {
        return VEXA_ERR_NO_MEMORY;
    }
    const int status = fn();
    _vexa_txn_end(hw, blk, b, &t, status == VEXA_SUCCESS);
    return status;
}

}  // namespace

// Frees only the memory of the profile records. TCAM entries in use must have been released
// before, since their indexes are lost with the records.
void vexa_free_vsig_profs(vexa_hw* hw, vexa_list_node* profs) {
    // A head that was zeroed but never initialised has a null next and counts as empty.
    while (profs->next != nullptr && !vexa_list_is_empty(profs)) {
        vexa_list_node* n = profs->next;
        vexa_list_unlink(n);
        vexa_heap_free(hw, _vexa_prof_of(n));
    }
}

// Frees the records whether or not they were applied. The tables they describe are not touched,
// and the head stays usable as an empty list.
void vexa_free_chg_list(vexa_hw* hw, vexa_list_node* chg) {
    while (!vexa_list_is_empty(chg)) {
        vexa_list_node* n = chg->next;
        vexa_list_unlink(n);
        vexa_heap_free(hw, reinterpret_cast<vexa_chg*>(n));
    }
}

int vexa_vsig_move_vsi(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint16_t vsig, vexa_list_node* chg) {
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    if (b == nullptr || vsi >= VEXA_XLT2_VSIS || chg == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // The record is allocated before the VSI is moved. If memory runs out the tables are
    // unchanged, and after the move nothing is left that could fail, so no move goes unrecorded.
    vexa_chg* c = _vexa_new_chg(hw, VEXA_CHG_VSI_MOVE);
    if (c == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    // Must be read before the move, which changes the VSI's group.
    const uint16_t orig = b->vsis[vsi].vsig;
    const int status = vexa_vsig_place_vsi(hw, blk, vsi, vsig);
    if (status != VEXA_SUCCESS) {
        vexa_heap_free(hw, c);
        return status;
    }
    c->vsi = vsi;
    c->orig_vsig = orig;
    c->vsig = vsig;
    vexa_list_push_front(&c->list, chg);
    return VEXA_SUCCESS;
}

// Looks for a group in use with the same profiles in the same order, so that VSIs with equal
// profiles can share one group and its TCAM entries. An empty list matches any group in use that
// has no profiles, so callers that could end up with an empty list handle that case first.
int vexa_find_vsig_with_profs(vexa_hw* hw, uint32_t blk, const vexa_list_node* profs, uint16_t* vsig) {
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    if (b == nullptr || profs == nullptr || vsig == nullptr) {
        return VEXA_ERR_PARAM;
    }
    for (uint16_t i = 0; i < b->xlt2_count && i < VEXA_XLT2_VSIS; ++i) {
        if (b->vsigs[i].in_use && _vexa_same_profs(&b->vsigs[i].profs, profs)) {
            *vsig = (uint16_t)(hw->pf_id << VEXA_VSIG_PF_SHIFT | i);
            return VEXA_SUCCESS;
        }
    }
    return VEXA_ERR_DOES_NOT_EXIST;
}

// A missing profile is a normal answer here and is only traced. An index past the table also gives
// false.
bool vexa_vsig_has_prof(vexa_hw* hw, uint32_t blk, uint16_t vsig, uint64_t cookie) {
    vexa_vsig_rec* g = _vexa_group(vexa_blk_of(hw, blk), vsig);
    if (g != nullptr && _vexa_find_in(&g->profs, cookie) != nullptr) {
        return true;
    }
    vexa_trace(hw, "Characteristic list for VSI group %d not found.\n", (int)_vexa_idx(vsig));
    return false;
}

// Appends copies in the group's order. If memory runs out, the copies made so far stay on the
// caller's list, so the caller frees that list on failure as well.
int vexa_copy_vsig_profs(vexa_hw* hw, uint32_t blk, uint16_t vsig, vexa_list_node* profs) {
    vexa_vsig_rec* g = _vexa_group(vexa_blk_of(hw, blk), vsig);
    if (g == nullptr || profs == nullptr) {
        return VEXA_ERR_PARAM;
    }
    for (vexa_list_node* n = g->profs.next; n != &g->profs; n = n->next) {
        auto* copy = static_cast<vexa_vsig_prof*>(vexa_heap_alloc(hw, sizeof(vexa_vsig_prof)));
        if (copy == nullptr) {
            return VEXA_ERR_NO_MEMORY;
        }
        // The copy takes over the TCAM indexes and in_use flags but does not own those entries:
        // releasing through it would take them from the group. The copied links are stale until
        // the append sets them.
        memcpy(copy, _vexa_prof_of(n), sizeof(*copy));
        vexa_list_append(&copy->list, profs);
    }
    return VEXA_SUCCESS;
}

// A key has two halves of size/2 bytes, the second holding the counterpart of each bit in the
// first. A bit pair of 0 and 1 matches a 1, 1 and 0 matches a 0, 1 and 1 matches either, and 0 and
// 0 matches neither. For example, value byte 0x05 without masks gives 0xFA in the first half and
// 0x05 in the second.
int vexa_encode_tcam_key(uint8_t* key, uint16_t size, const uint8_t* value, const uint8_t* valid,
                         const uint8_t* dont_care, const uint8_t* never_match, uint16_t off, uint16_t len) {
    const uint16_t half = size / 2;
    // The sum is taken in 32 bits so that it cannot wrap. With size 10 each half has 5 bytes, so
    // off 3 with len 3 is refused. A size of 0 or 1 refuses any len above 0.
    if (key == nullptr || value == nullptr || (uint32_t)off + len > half) {
        return VEXA_ERR_CFG;
    }
    // The masks are checked in full before any byte is written, so a refused call leaves the key
    // as it was. A bit cannot be both don't-care and never-match, and a single never-match bit is
    // enough to keep the key from matching.
    uint32_t never_bits = 0;
    for (uint16_t i = 0; i < len; ++i) {
        const uint8_t dc = dont_care != nullptr ? dont_care[i] : 0;
        const uint8_t nm = never_match != nullptr ? never_match[i] : 0;
        if ((dc & nm) != 0) {
            return VEXA_ERR_CFG;
        }
        never_bits += (uint32_t)__builtin_popcount(nm);
    }
    if (never_bits > 1) {
        return VEXA_ERR_CFG;
    }
    for (uint16_t i = 0; i < len; ++i) {
        uint8_t k = key[off + i];
        uint8_t inv = key[half + off + i];
        for (uint32_t bit = 0; bit < 8; ++bit) {
            const uint8_t m = (uint8_t)(1u << bit);
            // Bits outside the valid mask keep their earlier contents in both halves, so a key can
            // be built up over several calls.
            if (valid != nullptr && (valid[i] & m) == 0) {
                continue;
            }
            bool kb = false;
            bool ib = false;
            if (dont_care != nullptr && (dont_care[i] & m) != 0) {
                kb = ib = true;
            } else if (never_match != nullptr && (never_match[i] & m) != 0) {
                kb = ib = false;
            } else {
                ib = (value[i] & m) != 0;
                kb = !ib;
            }
            // Both halves start from their stored bytes and are changed one bit at a time, which
            // is what preserves the skipped bits.
            k = kb ? (uint8_t)(k | m) : (uint8_t)(k & ~m);
            inv = ib ? (uint8_t)(inv | m) : (uint8_t)(inv & ~m);
        }
        key[off + i] = k;
        key[half + off + i] = inv;
    }
    return VEXA_SUCCESS;
}

// A resource type of 0 means the block has no TCAM to allocate from. On success the index belongs
// to the caller, and inside an attach or detach it is also noted, so that a failure can give it
// back.
int vexa_alloc_tcam_entry(vexa_hw* hw, uint32_t blk, uint16_t* index) {
    const uint16_t type = vexa_blk_tcam_res(blk);
    if (type == 0 || index == nullptr) {
        return VEXA_ERR_PARAM;
    }
    const int status = vexa_alloc_resources(hw, type, 1, true, index);
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    vexa_vsig_txn* t = b != nullptr ? b->txn : nullptr;
    // The bound keeps the note inside the array, which has one slot for each TCAM entry of the
    // block.
    if (status == VEXA_SUCCESS && t != nullptr && t->taken_count < b->tcam_count) {
        t->taken[t->taken_count++] = *index;
    }
    return status;
}

// Writes the free key into the host's table and then gives the entry up. Within an attach or
// detach the firmware is told only at its successful end; outside one it is told at once.
int vexa_release_tcam_entry(vexa_hw* hw, uint32_t blk, uint16_t index) {
    const uint16_t type = vexa_blk_tcam_res(blk);
    if (type == 0) {
        return VEXA_ERR_PARAM;
    }
    // The table write comes first and also checks the index, so an index past the table is refused
    // before the firmware hears of it.
    const int status = vexa_write_tcam_entry(hw, blk, index, 0, 0, 0, kAllValid, kFreeDontCare, kFreeNeverMatch);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    vexa_vsig_txn* t = b != nullptr ? b->txn : nullptr;
    if (t != nullptr && t->freed_count < b->tcam_count) {
        t->freed[t->freed_count++] = index;  // given back when the call succeeds
        return VEXA_SUCCESS;
    }
    return vexa_free_resources(hw, type, 1, &index);
}

// Fills one row of the host's TCAM table only; vexa_apply_chg_list sends it to the firmware. A row
// holds the index in two bytes, then the key, then the profile ID. If the key cannot be encoded,
// the row stays unchanged.
int vexa_write_tcam_entry(vexa_hw* hw, uint32_t blk, uint16_t index, uint8_t prof_id, uint8_t ptg, uint16_t vsig,
                          const uint8_t* valid, const uint8_t* dont_care, const uint8_t* never_match) {
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    if (b == nullptr || index >= b->tcam_count) {
        return VEXA_ERR_PARAM;
    }
    uint16_t key_vsig = vsig;
    // The block's key width decides how many bits of the group number enter the key and which
    // marker bit goes above them. With width 2, group 0x0003 becomes 0x4003 and fills the last two
    // value bytes as 0x03 and 0x40; with width 4 it becomes 0x1003.
    switch (b->key_width) {
    case 0: break;
    case 2: key_vsig = (uint16_t)((vsig & 0x3FFF) | 0x4000); break;
    case 4: key_vsig = (uint16_t)((vsig & 0x0FFF) | 0x1000); break;
    case 8: key_vsig = (uint16_t)(vsig & 0xFF); break;
    default: vexa_trace(hw, "Error in profile config\n"); break;
    }
    // The first two bytes stay 0 because profile entries mask them out through kProfDontCare. The
    // packet-type group and the VSI group, low byte first, are what such an entry matches on.
    const uint8_t value[VEXA_TCAM_KEY_VAL] = {0, 0, ptg, (uint8_t)key_vsig, (uint8_t)(key_vsig >> 8)};
    uint8_t* entry = b->tcam + (uint32_t)index * VEXA_TCAM_ENTRY_SIZE;
    const int status = vexa_encode_tcam_key(entry + 2, VEXA_TCAM_KEY_SIZE, value, valid, dont_care, never_match, 0,
                                            VEXA_TCAM_KEY_VAL);
    if (status == VEXA_SUCCESS) {
        vexa_put_le16(entry, index);
        entry[2 + VEXA_TCAM_KEY_SIZE] = prof_id;
    }
    return status;
}

// Enabling takes a new index each time, so an entry that was disabled and enabled again usually
// lives elsewhere in the TCAM. The caller must have set prof_id and ptg in the record beforehand.
int vexa_tcam_entry_enable(vexa_hw* hw, uint32_t blk, bool enable, uint16_t vsig, vexa_vsig_tcam* tcam,
                           vexa_list_node* chg) {
    if (tcam == nullptr || chg == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (!enable) {
        const int status = vexa_release_tcam_entry(hw, blk, tcam->tcam_idx);
        // Removes an add queued earlier in the same call, so that an entry enabled and then
        // disabled is not sent. This happens even if the release failed, in which case the record
        // stays marked in use.
        _vexa_forget_tcam_chg(hw, chg, tcam->tcam_idx);
        if (status == VEXA_SUCCESS) {
            tcam->tcam_idx = 0;
            tcam->in_use = 0;
        }
        return status;
    }
    // The record is changed only after the allocation, the change record and the table write have
    // succeeded. On any failure before that, the new index is released and tcam stays as it was.
    uint16_t index = 0;
    int status = vexa_alloc_tcam_entry(hw, blk, &index);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    vexa_chg* c = _vexa_new_chg(hw, VEXA_CHG_TCAM);
    status = c == nullptr ? VEXA_ERR_NO_MEMORY
                          : vexa_write_tcam_entry(hw, blk, index, tcam->prof_id, tcam->ptg, vsig, kAllValid,
                                                  kProfDontCare, kNoMask);
    if (status != VEXA_SUCCESS) {
        vexa_heap_free(hw, c);
        (void)vexa_release_tcam_entry(hw, blk, index);
        return status;
    }
    tcam->tcam_idx = index;
    tcam->in_use = 1;
    c->add_tcam_idx = 1;
    c->prof_id = tcam->prof_id;
    c->ptg = tcam->ptg;
    c->tcam_idx = index;
    vexa_list_push_front(&c->list, chg);
    return VEXA_SUCCESS;
}

// Keeps one live TCAM entry per packet-type group within a VSI group, and the profile nearest the
// front of the list gets it. If the first profile covers groups 3 and 5 and the second 5 and 7,
// the second profile's entry for 5 is released. If the first profile is removed later, running
// this again enables that entry.
int vexa_vsig_order_tcam(vexa_hw* hw, uint32_t blk, uint16_t vsig, vexa_list_node* chg) {
    vexa_vsig_rec* g = _vexa_group(vexa_blk_of(hw, blk), vsig);
    if (g == nullptr || !g->in_use) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    // One bit per packet-type group: group 37 is bit 5 of word 1.
    uint32_t seen[VEXA_PTG_COUNT / 32] = {};
    for (vexa_list_node* n = g->profs.next; n != &g->profs; n = n->next) {
        vexa_vsig_prof* p = _vexa_prof_of(n);
        for (uint8_t i = 0; i < p->tcam_count; ++i) {
            vexa_vsig_tcam* t = &p->tcam[i];
            const bool known = (seen[t->ptg / 32] >> (t->ptg % 32) & 1) != 0;
            int status = VEXA_SUCCESS;
            if (known && t->in_use) {
                status = vexa_tcam_entry_enable(hw, blk, false, vsig, t, chg);
            } else if (!known && !t->in_use) {
                status = vexa_tcam_entry_enable(hw, blk, true, vsig, t, chg);
            }
            if (status != VEXA_SUCCESS) {
                // Stopping here can leave some entries switched and others not. The attach and
                // detach calls rely on their snapshot to restore the group.
                return status;
            }
            seen[t->ptg / 32] |= 1u << (t->ptg % 32);
        }
    }
    return VEXA_SUCCESS;
}

// The caller chooses the end of the list to keep a copied order, or the front to give the new
// profile precedence. One entry is enabled for each packet-type group of the profile, even if
// another profile of the group covers it already; vexa_vsig_order_tcam sorts out such overlaps
// afterwards.
int vexa_vsig_add_prof(vexa_hw* hw, uint32_t blk, uint16_t vsig, uint64_t cookie, bool at_end, vexa_list_node* chg) {
    vexa_vsig_rec* g = _vexa_group(vexa_blk_of(hw, blk), vsig);
    if (g == nullptr || chg == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (_vexa_find_in(&g->profs, cookie) != nullptr) {
        return VEXA_ERR_ALREADY_EXISTS;
    }
    auto* p = static_cast<vexa_vsig_prof*>(vexa_heap_alloc(hw, sizeof(vexa_vsig_prof)));
    if (p == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(p, 0, sizeof(*p));
    const vexa_prof_map* map = vexa_find_prof_map(hw, blk, cookie);
    if (map == nullptr) {
        vexa_heap_free(hw, p);
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    p->profile_cookie = cookie;
    p->prof_id = map->prof_id;
    int status = VEXA_SUCCESS;
    for (uint8_t i = 0; i < map->ptg_cnt && status == VEXA_SUCCESS; ++i) {
        vexa_vsig_tcam* t = &p->tcam[i];
        t->tcam_idx = VEXA_TCAM_NO_INDEX;
        t->ptg = map->ptg[i];
        t->prof_id = map->prof_id;
        // The count grows before the entry is enabled, so that after a failure the cleanup walks
        // each record filled in so far. The one that failed is not marked in use and is skipped.
        p->tcam_count = (uint8_t)(i + 1);
        status = vexa_tcam_entry_enable(hw, blk, true, vsig, t, chg);
    }
    if (status != VEXA_SUCCESS) {
        // The entries this call took go back, with their change records.
        (void)_vexa_release_prof_tcams(hw, blk, p, chg);
        vexa_heap_free(hw, p);
        return status;
    }
    // The profile is linked only once its entries exist, so the group's list never shows a profile
    // that is half set up.
    if (at_end) {
        vexa_list_append(&p->list, &g->profs);
    } else {
        vexa_list_push_front(&p->list, &g->profs);
    }
    return VEXA_SUCCESS;
}

// Removes a group together with its profiles, and leaves its VSIs without a group. On failure the
// change list may already hold records, so the caller must drop it and not apply it.
int vexa_vsig_remove(vexa_hw* hw, uint32_t blk, uint16_t vsig, vexa_list_node* chg) {
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    vexa_vsig_rec* g = _vexa_group(b, vsig);
    if (g == nullptr || chg == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (!g->in_use) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    // The VSIs' records first: a group that cannot say where its VSIs go stays as it is.
    for (vexa_vsi_rec* v = g->first; v != nullptr; v = v->next) {
        vexa_chg* c = _vexa_new_chg(hw, VEXA_CHG_VSIG_REM);
        if (c == nullptr) {
            return VEXA_ERR_NO_MEMORY;
        }
        // VSI records do not store their number; it is their position in the block's array.
        c->vsi = (uint16_t)(v - b->vsis);
        c->orig_vsig = vsig;
        c->vsig = 0;
        vexa_list_push_front(&c->list, chg);
    }
    for (vexa_list_node* n = g->profs.next; n != &g->profs; n = n->next) {
        if (_vexa_release_prof_tcams(hw, blk, _vexa_prof_of(n), chg) != VEXA_SUCCESS) {
            return VEXA_ERR_HW_TABLE;
        }
    }
    vexa_free_vsig_profs(hw, &g->profs);
    return vexa_vsig_free(hw, blk, vsig);
}

// The other profiles of the group stay, but disabled entries of theirs are not enabled here:
// vexa_vsig_order_tcam does that.
int vexa_vsig_remove_prof(vexa_hw* hw, uint32_t blk, uint16_t vsig, uint64_t cookie, vexa_list_node* chg) {
    vexa_vsig_rec* g = _vexa_group(vexa_blk_of(hw, blk), vsig);
    if (g == nullptr || chg == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_vsig_prof* p = _vexa_find_in(&g->profs, cookie);
    if (p == nullptr) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    // A group without profiles has no use, so removing the last one removes the group and queues
    // group 0 for its VSIs.
    if (_vexa_count(&g->profs) == 1) {
        return vexa_vsig_remove(hw, blk, vsig, chg);
    }
    const int status = _vexa_release_prof_tcams(hw, blk, p, chg);
    // After a failed release the profile stays on the list with its remaining entries marked in
    // use, so their indexes are not lost.
    if (status == VEXA_SUCCESS) {
        vexa_list_unlink(&p->list);
        vexa_heap_free(hw, p);
    }
    return status;
}

// Only the cookies of the given list are used. Each profile is looked up in the block's map again
// and gets TCAM entries of its own, so a list copied from another group does not share that
// group's entries. The output vsig is written only on success.
int vexa_vsig_create_with_profs(vexa_hw* hw, uint32_t blk, uint16_t vsi, const vexa_list_node* profs,
                                uint16_t* vsig, vexa_list_node* chg) {
    if (profs == nullptr || vsig == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    if (b == nullptr || vsi >= VEXA_XLT2_VSIS) {
        return VEXA_ERR_PARAM;
    }
    // Kept for the way back: if a profile cannot be added, the VSI returns to this group.
    const uint16_t orig = b->vsis[vsi].vsig;
    const uint16_t fresh = vexa_vsig_alloc(hw, blk);
    if (_vexa_idx(fresh) == 0) {
        return VEXA_ERR_HW_TABLE;
    }
    int status = vexa_vsig_move_vsi(hw, blk, vsi, fresh, chg);
    for (const vexa_list_node* n = profs->next; n != profs && status == VEXA_SUCCESS; n = n->next) {
        // Appending at the end keeps the order of the given list, and with it which profile wins a
        // shared packet-type group.
        status = vexa_vsig_add_prof(hw, blk, fresh, reinterpret_cast<const vexa_vsig_prof*>(n)->profile_cookie, true,
                                    chg);
    }
    if (status == VEXA_SUCCESS) {
        *vsig = fresh;
    } else {
        _vexa_drop_new_group(hw, blk, fresh, vsi, orig, chg);
    }
    return status;
}

// Turns the change list into one update buffer with one section per change. The contents come from
// the host's tables as they are now, so the tables must be final before this is called. The list
// is left as it is and remains the caller's to free.
int vexa_apply_chg_list(vexa_hw* hw, uint32_t blk, vexa_list_node* chg) {
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    if (b == nullptr || chg == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint32_t xlt1 = 0, es = 0, tcam = 0, xlt2 = 0;
    for (vexa_list_node* n = chg->next; n != chg; n = n->next) {
        const auto* c = reinterpret_cast<const vexa_chg*>(n);
        if (c->type == VEXA_CHG_PTG_ES) {
            // One record can ask for both a packet-type group and an extraction sequence, and then
            // counts as two sections.
            xlt1 += c->add_ptg ? 1 : 0;
            es += c->add_prof ? 1 : 0;
        } else if (c->type == VEXA_CHG_TCAM) {
            ++tcam;
        } else if (c->type >= VEXA_CHG_VSIG_ADD && c->type <= VEXA_CHG_VSI_MOVE) {
            ++xlt2;
        }
    }
    // One new extraction sequence, two TCAM entries and one VSI move make 1 + 2 + 1 = 4 sections.
    // With nothing to send, the firmware is not called and the result is success.
    const uint32_t sections = xlt1 + es + tcam + xlt2;
    if (sections == 0) {
        return VEXA_SUCCESS;
    }
    if (sections > kMaxSections) {
        return VEXA_ERR_CFG;
    }
    vexa_pkg_buf* bld = vexa_pkg_buf_new(hw);
    if (bld == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    int status = vexa_pkg_buf_reserve(bld, (uint16_t)sections);
    const uint32_t es_bytes = (uint32_t)b->es_words * VEXA_ES_WORD_SIZE;
    // Extraction sequences, then TCAM entries, packet-type groups and VSI groups.
    for (uint32_t pass = 0; pass < 4 && status == VEXA_SUCCESS; ++pass) {
        for (vexa_list_node* n = chg->next; n != chg && status == VEXA_SUCCESS; n = n->next) {
            const auto* c = reinterpret_cast<const vexa_chg*>(n);
            uint8_t* s = nullptr;
            if (pass == 0 && c->type == VEXA_CHG_PTG_ES && c->add_prof) {
                s = vexa_pkg_buf_append_section(bld, b->sid[4], (uint16_t)(4 + es_bytes));
                if (s != nullptr && c->prof_id < b->es_count) {
                    // Each section starts with a count of 1 and the number of the row it sets,
                    // both little-endian 16-bit, and the row's contents follow from byte 4.
                    vexa_put_le16(s, 1);
                    vexa_put_le16(s + 2, c->prof_id);
                    memcpy(s + 4, b->es + es_bytes * c->prof_id, es_bytes);
                }
            } else if (pass == 1 && c->type == VEXA_CHG_TCAM && c->add_tcam_idx) {
                s = vexa_pkg_buf_append_section(bld, b->sid[2], 2 + VEXA_TCAM_ENTRY_SIZE);
                if (s != nullptr && c->tcam_idx < b->tcam_count) {
                    const uint8_t* entry = b->tcam + (uint32_t)c->tcam_idx * VEXA_TCAM_ENTRY_SIZE;
                    vexa_put_le16(s, 1);
                    vexa_put_le16(s + 2, c->tcam_idx);
                    // The row's own index in its first two bytes is skipped, because the section
                    // already carries it at byte 2. The profile ID follows the key in both
                    // layouts.
                    memcpy(s + 4, entry + 2, VEXA_TCAM_KEY_SIZE);
                    s[4 + VEXA_TCAM_KEY_SIZE] = entry[2 + VEXA_TCAM_KEY_SIZE];
                }
            } else if (pass == 2 && c->type == VEXA_CHG_PTG_ES && c->add_ptg) {
                s = vexa_pkg_buf_append_section(bld, b->sid[0], 5);
                if (s != nullptr) {
                    vexa_put_le16(s, 1);
                    vexa_put_le16(s + 2, c->ptype);
                    s[4] = c->ptg;
                }
            } else if (pass == 3 && c->type >= VEXA_CHG_VSIG_ADD && c->type <= VEXA_CHG_VSI_MOVE) {
                s = vexa_pkg_buf_append_section(bld, b->sid[1], 6);
                if (s != nullptr) {
                    vexa_put_le16(s, 1);
                    vexa_put_le16(s + 2, c->vsi);
                    vexa_put_le16(s + 4, c->vsig);
                }
            } else {
                continue;
            }
            // A null section means the buffer had no room for it. Both loops then stop and nothing
            // is sent.
            status = s == nullptr ? VEXA_ERR_MAX_LIMIT : VEXA_SUCCESS;
        }
    }
    if (status == VEXA_SUCCESS) {
        // The reservation and the sections really appended must agree. A TCAM record without
        // add_tcam_idx, for example, is counted above but not appended, and ends here with an
        // error instead of a partial update.
        if (vexa_pkg_buf_count_sections(bld) != sections) {
            status = VEXA_ERR_INVAL_SIZE;
        } else {
            status = vexa_update_pkg_bufs(hw, bld, 1);
            if (status == VEXA_ERR_AQ_ERROR) {
                vexa_trace(hw, "Unable to update HW profile\n");
            }
        }
    }
    vexa_pkg_buf_release(hw, bld);
    return status;
}

namespace {

// A list holding one profile entry for the cookie (TCAM indexes not allocated).
int _vexa_push_cookie(vexa_hw* hw, vexa_list_node* list, uint64_t cookie) {
    auto* p = static_cast<vexa_vsig_prof*>(vexa_heap_alloc(hw, sizeof(vexa_vsig_prof)));
    if (p == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(p, 0, sizeof(*p));
    p->profile_cookie = cookie;
    for (auto& t : p->tcam) {
        t.tcam_idx = VEXA_TCAM_NO_INDEX;
    }
    vexa_list_push_front(&p->list, list);
    return VEXA_SUCCESS;
}

// The VSI joins a group of its own with the one profile, or the group that has just it.
int _vexa_attach_first(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint64_t cookie, vexa_list_node* chg) {
    vexa_list_node only;
    vexa_init_list_head(&only);
    int status = _vexa_push_cookie(hw, &only, cookie);
    uint16_t vsig = 0;
    if (status == VEXA_SUCCESS && vexa_find_vsig_with_profs(hw, blk, &only, &vsig) == VEXA_SUCCESS) {
        // Joining an existing group needs no TCAM entries and no new profile records: one VSI
        // change is all that is queued.
        status = vexa_vsig_move_vsi(hw, blk, vsi, vsig, chg);
    } else if (status == VEXA_SUCCESS) {
        // Read before the move, so that a failure can put the VSI back where it was.
        const uint16_t orig = vexa_blk_of(hw, blk)->vsis[vsi].vsig;
        vsig = vexa_vsig_alloc(hw, blk);
        status = _vexa_idx(vsig) == 0 ? VEXA_ERR_HW_TABLE : vexa_vsig_move_vsi(hw, blk, vsi, vsig, chg);
        status = status != VEXA_SUCCESS ? status : vexa_vsig_add_prof(hw, blk, vsig, cookie, false, chg);
        vexa_chg* c = status == VEXA_SUCCESS ? _vexa_new_chg(hw, VEXA_CHG_VSIG_ADD) : nullptr;
        if (status == VEXA_SUCCESS && c == nullptr) {
            status = VEXA_ERR_NO_MEMORY;
        }
        if (c != nullptr) {
            // The move has already queued a record for this VSI. This one names the same group, so
            // the two sections agree.
            c->vsi = vsi;
            c->vsig = vsig;
            vexa_list_push_front(&c->list, chg);
        }
        if (status != VEXA_SUCCESS && _vexa_idx(vsig) != 0) {
            _vexa_drop_new_group(hw, blk, vsig, vsi, orig, chg);
        }
    }
    vexa_free_vsig_profs(hw, &only);
    return status;
}

// The VSI of group `vsig` gets the profile in front of its group's list.
int _vexa_attach_more(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint16_t vsig, uint64_t cookie, vexa_list_node* chg) {
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    vexa_vsig_rec* g = _vexa_group(b, vsig);
    if (g == nullptr || !g->in_use) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    if (_vexa_find_in(&g->profs, cookie) != nullptr) {
        return VEXA_ERR_ALREADY_EXISTS;
    }
    // Has to be determined before any move, because afterwards the VSI's record names another
    // group.
    const bool alone = _vexa_vsi_alone(b, vsi);
    vexa_list_node wanted;
    vexa_init_list_head(&wanted);
    int status = vexa_copy_vsig_profs(hw, blk, vsig, &wanted);
    // The list wanted is the new profile followed by the present ones. For a group with A, B and a
    // new profile C it is C, A, B, and only a group with that very order is joined.
    status = status != VEXA_SUCCESS ? status : _vexa_push_cookie(hw, &wanted, cookie);
    uint16_t other = 0;
    if (status == VEXA_SUCCESS && vexa_find_vsig_with_profs(hw, blk, &wanted, &other) == VEXA_SUCCESS) {
        status = vexa_vsig_move_vsi(hw, blk, vsi, other, chg);
        if (status == VEXA_SUCCESS && alone) {
            // The VSI was the only member, so its old group is now empty. Removing it releases its
            // TCAM entries, and with no VSI left in it no VSI change is queued.
            status = vexa_vsig_remove(hw, blk, vsig, chg);
        }
    } else if (status == VEXA_SUCCESS) {
        uint16_t target = vsig;
        // A VSI alone in its group can have the group changed in place. Otherwise the other
        // members must keep their profiles, so the VSI gets a new group built from the wanted
        // list, and target becomes that group.
        status = alone ? vexa_vsig_add_prof(hw, blk, vsig, cookie, false, chg)
                       : vexa_vsig_create_with_profs(hw, blk, vsi, &wanted, &target, chg);
        // The new profile is at the front and therefore takes over packet-type groups it shares
        // with the older ones, whose entries for them are released.
        status = status != VEXA_SUCCESS ? status : vexa_vsig_order_tcam(hw, blk, target, chg);
    }
    vexa_free_vsig_profs(hw, &wanted);
    return status;
}

// Queues the extraction sequence if needed, attaches the profile in the host's tables and then
// sends the changes in one update. The caller's snapshot restores the tables on failure, but
// es_written is not part of it and is reset here.
int _vexa_add_prof_to_vsi(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint64_t cookie) {
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    vexa_prof_map* map = vexa_find_prof_map(hw, blk, cookie);
    if (b == nullptr || vsi >= VEXA_XLT2_VSIS) {
        return VEXA_ERR_PARAM;
    }
    if (map == nullptr) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    vexa_list_node chg;
    vexa_init_list_head(&chg);
    int status = VEXA_SUCCESS;
    bool wrote_es = false;
    // The sequence belongs to the profile, not to the VSI, so only the first attach sends it.
    // Later attaches of the same profile to other VSIs find the flag set.
    if (map->prof_id < b->es_count && !b->es_written[map->prof_id]) {
        vexa_chg* c = _vexa_new_chg(hw, VEXA_CHG_PTG_ES);
        if (c == nullptr) {
            return VEXA_ERR_NO_MEMORY;
        }
        c->add_prof = 1;
        c->prof_id = map->prof_id;
        c->ptg = map->ptg_cnt != 0 ? map->ptg[0] : 0;
        vexa_list_push_front(&c->list, &chg);
        b->es_written[map->prof_id] = 1;
        wrote_es = true;
    }
    uint16_t vsig = 0;
    if (vexa_vsig_of_vsi(hw, blk, vsi, &vsig) != VEXA_SUCCESS || _vexa_idx(vsig) == 0) {
        status = _vexa_attach_first(hw, blk, vsi, cookie, &chg);
    } else {
        status = _vexa_attach_more(hw, blk, vsi, vsig, cookie, &chg);
    }
    if (status == VEXA_SUCCESS) {
        status = vexa_apply_chg_list(hw, blk, &chg);
    }
    if (status != VEXA_SUCCESS && wrote_es) {
        // The sequence did not reach the firmware: the next attach sends it.
        b->es_written[map->prof_id] = 0;
    }
    vexa_free_chg_list(hw, &chg);
    return status;
}

int _vexa_remove_prof_from_vsi(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint64_t cookie) {
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    uint16_t vsig = 0;
    if (b == nullptr || vexa_vsig_of_vsi(hw, blk, vsi, &vsig) != VEXA_SUCCESS) {
        return VEXA_ERR_PARAM;
    }
    vexa_vsig_rec* g = _vexa_group(b, vsig);
    if (_vexa_idx(vsig) == 0 || g == nullptr || !g->in_use) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    vexa_list_node chg;
    vexa_init_list_head(&chg);
    int status = VEXA_SUCCESS;
    // A VSI alone in its group may change the group itself; in a shared group the change has to be
    // made by moving the VSI elsewhere, so that the other members are unaffected.
    if (_vexa_vsi_alone(b, vsi)) {
        const vexa_vsig_prof* p = _vexa_find_in(&g->profs, cookie);
        if (p == nullptr) {
            status = VEXA_ERR_DOES_NOT_EXIST;
        } else if (_vexa_count(&g->profs) == 1) {
            status = vexa_vsig_remove(hw, blk, vsig, &chg);
        } else {
            status = vexa_vsig_remove_prof(hw, blk, vsig, cookie, &chg);
            // The profile just removed may have held packet-type groups that later profiles cover
            // too. Their disabled entries are enabled now, or that traffic would match no profile
            // of the group.
            status = status != VEXA_SUCCESS ? status : vexa_vsig_order_tcam(hw, blk, vsig, &chg);
        }
    } else {
        // Works on a copy of the group's profiles, since the group stays as it is for its other
        // VSIs. If the profile is the only one in the copy, nothing remains and the VSI goes back
        // to group 0.
        vexa_list_node rest;
        vexa_init_list_head(&rest);
        status = vexa_copy_vsig_profs(hw, blk, vsig, &rest);
        vexa_vsig_prof* p = status == VEXA_SUCCESS ? _vexa_find_in(&rest, cookie) : nullptr;
        if (status == VEXA_SUCCESS && p == nullptr) {
            status = VEXA_ERR_DOES_NOT_EXIST;
        }
        if (p != nullptr) {
            vexa_list_unlink(&p->list);
            vexa_heap_free(hw, p);
            uint16_t other = 0;
            // Must come before the search, because an empty list would match any group in use that
            // has no profiles.
            if (vexa_list_is_empty(&rest)) {
                status = vexa_vsig_move_vsi(hw, blk, vsi, 0, &chg);
            } else if (vexa_find_vsig_with_profs(hw, blk, &rest, &other) == VEXA_SUCCESS) {
                status = vexa_vsig_move_vsi(hw, blk, vsi, other, &chg);
            } else {
                status = vexa_vsig_create_with_profs(hw, blk, vsi, &rest, &other, &chg);
                status = status != VEXA_SUCCESS ? status : vexa_vsig_order_tcam(hw, blk, other, &chg);
            }
        }
        vexa_free_vsig_profs(hw, &rest);
    }
    if (status == VEXA_SUCCESS) {
        status = vexa_apply_chg_list(hw, blk, &chg);
    }
    vexa_free_chg_list(hw, &chg);
    return status;
}

}  // namespace

int vexa_add_prof_to_vsi(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint64_t cookie) {
    return _vexa_whole_or_nothing(hw, blk, [&] { return _vexa_add_prof_to_vsi(hw, blk, vsi, cookie); });
}

int vexa_remove_prof_from_vsi(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint64_t cookie) {
    return _vexa_whole_or_nothing(hw, blk, [&] { return _vexa_remove_prof_from_vsi(hw, blk, vsi, cookie); });
}

// Each VSI is attached as a call of its own. If the third one fails, it is left as it was, the
// first two keep the profile and the rest are not tried. A count of 0 succeeds even with a null
// array.
int vexa_add_prof_to_vsis(vexa_hw* hw, uint32_t blk, const uint16_t* vsis, uint8_t count, uint64_t cookie) {
    int status = vsis == nullptr && count != 0 ? VEXA_ERR_PARAM : VEXA_SUCCESS;
    for (uint8_t i = 0; i < count && status == VEXA_SUCCESS; ++i) {
        status = vexa_add_prof_to_vsi(hw, blk, vsis[i], cookie);
    }
    return status;
}

// Stops at the first failure, and VSIs handled before it stay detached. A VSI that does not have
// the profile counts as a failure too.
int vexa_remove_prof_from_vsis(vexa_hw* hw, uint32_t blk, const uint16_t* vsis, uint8_t count, uint64_t cookie) {
    int status = vsis == nullptr && count != 0 ? VEXA_ERR_PARAM : VEXA_SUCCESS;
    for (uint8_t i = 0; i < count && status == VEXA_SUCCESS; ++i) {
        status = vexa_remove_prof_from_vsi(hw, blk, vsis[i], cookie);
    }
    return status;
}

int vexa_move_vsi_to_vsig(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint16_t vsig) {
    // Group 0 means no group and cannot be the target of a move here; a VSI gets there when its
    // last profile is detached.
    if (_vexa_idx(vsig) == 0) {
        return VEXA_ERR_PARAM;
    }
    return _vexa_whole_or_nothing(hw, blk, [&] {
        vexa_list_node chg;
        vexa_init_list_head(&chg);
        int status = vexa_vsig_move_vsi(hw, blk, vsi, vsig, &chg);
        if (status == VEXA_SUCCESS) {
            status = vexa_apply_chg_list(hw, blk, &chg);
        }
        vexa_free_chg_list(hw, &chg);
        return status;
    });
}

// Each group is handled as a call of its own, so a failure restores that group only, and groups
// already done stay without the profile. Groups that do not have it are skipped, and finding none
// is a success.
int vexa_remove_prof_from_vsigs(vexa_hw* hw, uint32_t blk, uint64_t cookie) {
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    if (b == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // Starts at 1 because index 0 stands for no group.
    for (uint16_t i = 1; i < VEXA_XLT2_VSIS; ++i) {
        if (!b->vsigs[i].in_use) {
            continue;
        }
        const uint16_t vsig = (uint16_t)(hw->pf_id << VEXA_VSIG_PF_SHIFT | i);
        if (!vexa_vsig_has_prof(hw, blk, vsig, cookie)) {
            continue;
        }
        const int status = _vexa_whole_or_nothing(hw, blk, [&] {
            vexa_list_node chg;
            vexa_init_list_head(&chg);
            int removed = vexa_vsig_remove_prof(hw, blk, vsig, cookie, &chg);
            if (removed == VEXA_SUCCESS) {
                removed = vexa_apply_chg_list(hw, blk, &chg);
            }
            vexa_free_chg_list(hw, &chg);
            return removed;
        });
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    return VEXA_SUCCESS;
}

// Sends the packet-type table of the block as one section: the number of rows, the first row,
// which is 0, and then one group byte per packet type.
int vexa_write_xlt1(vexa_hw* hw, uint32_t blk) {
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    if (b == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint8_t* s = nullptr;
    vexa_pkg_buf* bld = vexa_pkg_buf_new_single(hw, b->sid[0], (uint16_t)(4 + VEXA_XLT1_PTYPES), &s);
    if (bld == nullptr || s == nullptr) {
        vexa_pkg_buf_release(hw, bld);
        return VEXA_ERR_NO_MEMORY;
    }
    vexa_put_le16(s, VEXA_XLT1_PTYPES);
    vexa_put_le16(s + 2, 0);
    for (uint32_t p = 0; p < VEXA_XLT1_PTYPES; ++p) {
        s[4 + p] = b->ptypes[p].ptg;
    }
    const int status = vexa_update_pkg_bufs(hw, bld, 1);
    vexa_pkg_buf_release(hw, bld);
    return status;
}

// Sends one update per changed VSI. It stops at the first failure, and the VSIs not yet written
// keep their flag, so another call goes on with them.
int vexa_write_changed_xlt2(vexa_hw* hw, uint32_t blk) {
    vexa_blk_tables* b = vexa_blk_of(hw, blk);
    if (b == nullptr) {
        return VEXA_ERR_PARAM;
    }
    for (uint16_t v = 0; v < VEXA_XLT2_VSIS; ++v) {
        if (!b->vsis[v].changed) {
            continue;
        }
        uint8_t* s = nullptr;
        vexa_pkg_buf* bld = vexa_pkg_buf_new_single(hw, b->sid[1], 6, &s);
        if (bld == nullptr || s == nullptr) {
            vexa_pkg_buf_release(hw, bld);
            return VEXA_ERR_NO_MEMORY;
        }
        vexa_put_le16(s, 1);
        vexa_put_le16(s + 2, v);
        vexa_put_le16(s + 4, b->vsis[v].vsig);
        const int status = vexa_update_pkg_bufs(hw, bld, 1);
        vexa_pkg_buf_release(hw, bld);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        // Cleared only after the firmware accepted the update, so a failed write is still marked
        // for the next call.
        b->vsis[v].changed = 0;
    }
    return VEXA_SUCCESS;
}
