// The host copy of the package's classification tables, the groups rebuilt from it, the
// hardware profiles of callers' cookies and the tunnel table of the boost TCAM.
#include "vexa_ddp_tables.h"

#include <cstdio>
#include <cstring>

#include "vexa_common.h"
#include "vexa_ddp.h"
#include "vexa_ddp_vsig.h"
#include "vexa_osdep.h"

namespace {

// One row per block: section ids, table sizes, words per extraction sequence, reverse fill,
// the other flag, and the resource types of its TCAM entries and profile ids (0: none).
struct vexa_blk_info {
    // The order is fixed by vexa_fill_hw_tables: packet type groups (xlt1), VSI groups (xlt2),
    // TCAM, redirection, extraction sequences.
    uint32_t sid[5];
    uint16_t tcam;
    uint16_t prof_ids;
    uint16_t redir;
    uint16_t es;
    uint16_t words;
    uint8_t reverse;
    uint8_t flag;
    uint16_t tcam_res;
    // With 0 here vexa_add_hw_prof cannot obtain a new profile id for the block and can only share
    // a sequence already in its table.
    uint16_t prof_res;
};
constexpr vexa_blk_info kBlocks[VEXA_BLK_COUNT] = {
    {{12, 13, 14, 15, 16}, 512, 256, 256, 256, 48, 0, 0, 73, 72},
    {{22, 23, 24, 25, 26}, 512, 128, 128, 128, 32, 0, 0, 0, 0},
    {{32, 33, 34, 35, 36}, 512, 128, 128, 128, 24, 1, 0, 0, 0},
    {{42, 43, 44, 45, 46}, 512, 128, 128, 128, 24, 1, 1, 97, 96},
    {{82, 83, 84, 85, 86}, 64, 32, 32, 32, 24, 0, 0, 105, 104},
};
constexpr char kTunnelPrefix[] = "TNL_";
constexpr char kVxlanLabel[] = "TNL_VXLAN_PF";
constexpr char kGeneveLabel[] = "TNL_GENEVE_PF";
// A boost section is a 4-byte header, its count in the first two bytes, followed by the entries;
// this is the size for one entry, in the layout vexa_boost_entry_at reads.
constexpr uint16_t kBoostSectionSize = 4 + VEXA_BOOST_ENTRY_SIZE;

// Gives null for a block number out of range and for a block not yet initialised, so callers need
// this one test before using the block's arrays. It may allocate the empty table set on the way.
vexa_blk_tables* _vexa_blk(vexa_hw* hw, uint32_t blk) {
    vexa_pkg_tables* t = blk < VEXA_BLK_COUNT ? vexa_pkg_tables_of(hw) : nullptr;
    return t != nullptr && t->blk[blk].is_list_init ? &t->blk[blk] : nullptr;
}

// Frees every record of a list whose link is the record's first member.
void _vexa_free_linked(vexa_hw* hw, vexa_list_node* head) {
    while (!vexa_list_is_empty(head)) {
        vexa_list_node* n = head->next;
        vexa_list_unlink(n);
        vexa_heap_free(hw, n);
    }
}

void _vexa_free_maps(vexa_hw* hw, vexa_blk_tables* b) {
    _vexa_free_linked(hw, &b->maps);   // vexa_prof_map: the link comes first
    _vexa_free_linked(hw, &b->flows);  // vexa_flow_prof (vexa_flow.h): the link comes first
}

// Also takes a block whose initialisation stopped halfway, hence the test of the group array
// before its elements are visited. The records hanging off the lists go first, since the arrays
// hold the list heads.
void _vexa_free_block(vexa_hw* hw, vexa_blk_tables* b) {
    if (b->is_list_init) {
        _vexa_free_maps(hw, b);
    }
    for (uint32_t g = 0; b->vsigs != nullptr && g < VEXA_XLT2_VSIS; ++g) {
        vexa_free_vsig_profs(hw, &b->vsigs[g].profs);
    }
    void* tables[] = {b->ptypes, b->ptgs,  b->xlt1, b->vsis,   b->vsigs,     b->xlt2,
                      b->tcam,   b->redir, b->es,   b->es_ref, b->es_written};
    for (void* p : tables) {
        vexa_heap_free(hw, p);
    }
    // Zeroing also clears is_list_init, so the block counts as uninitialised and can be set up
    // again.
    memset(b, 0, sizeof(*b));
}

void* _vexa_zalloc(vexa_hw* hw, uint32_t count, uint32_t size) {
    void* p = vexa_heap_alloc_array(hw, count, size);
    if (p != nullptr) {
        memset(p, 0, (size_t)count * size);
    }
    return p;
}

int _vexa_init_block(vexa_hw* hw, vexa_blk_tables* b, const vexa_blk_info& info) {
    vexa_init_list_head(&b->maps);
    vexa_init_list_head(&b->flows);
    vexa_init_lock(&b->maps_lock);
    vexa_init_lock(&b->flows_lock);
    // Set before the allocations, so that the cleanup after a failed one treats the lists as
    // initialised.
    b->is_list_init = 1;
    b->reverse = info.reverse;
    b->flag = info.flag;
    memcpy(b->sid, info.sid, sizeof(b->sid));
    b->xlt1_count = VEXA_XLT1_PTYPES;
    b->xlt2_count = VEXA_XLT2_VSIS;
    b->tcam_count = info.tcam;
    b->prof_ids = info.prof_ids;
    b->redir_count = info.redir;
    b->es_count = info.es;
    b->es_words = info.words;
    b->ptypes = static_cast<vexa_ptype_rec*>(_vexa_zalloc(hw, VEXA_XLT1_PTYPES, sizeof(vexa_ptype_rec)));
    b->ptgs = static_cast<vexa_ptg_rec*>(_vexa_zalloc(hw, VEXA_PTG_COUNT, sizeof(vexa_ptg_rec)));
    b->xlt1 = static_cast<uint8_t*>(_vexa_zalloc(hw, VEXA_XLT1_PTYPES, 1));
    b->vsis = static_cast<vexa_vsi_rec*>(_vexa_zalloc(hw, VEXA_XLT2_VSIS, sizeof(vexa_vsi_rec)));
    b->vsigs = static_cast<vexa_vsig_rec*>(_vexa_zalloc(hw, VEXA_XLT2_VSIS, sizeof(vexa_vsig_rec)));
    b->xlt2 = static_cast<uint16_t*>(_vexa_zalloc(hw, VEXA_XLT2_VSIS, 2));
    b->tcam = static_cast<uint8_t*>(_vexa_zalloc(hw, info.tcam, VEXA_TCAM_ENTRY_SIZE));
    b->redir = static_cast<uint8_t*>(_vexa_zalloc(hw, info.redir, 1));
    b->es = static_cast<uint8_t*>(_vexa_zalloc(hw, (uint32_t)info.es * info.words, VEXA_ES_WORD_SIZE));
    b->es_ref = static_cast<uint16_t*>(_vexa_zalloc(hw, info.es, 2));
    b->es_written = static_cast<uint8_t*>(_vexa_zalloc(hw, info.es, 1));
    // All allocations are tested at once. On failure nothing is freed here; vexa_init_hw_tables
    // releases the whole table set.
    if (b->ptypes == nullptr || b->ptgs == nullptr || b->xlt1 == nullptr || b->vsis == nullptr || b->vsigs == nullptr ||
        b->xlt2 == nullptr || b->tcam == nullptr || b->redir == nullptr || b->es == nullptr || b->es_ref == nullptr ||
        b->es_written == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    for (uint32_t g = 0; g < VEXA_XLT2_VSIS; ++g) {
        vexa_init_list_head(&b->vsigs[g].profs);
    }
    return VEXA_SUCCESS;
}

// Appends every section of `sid` to `raw` (capacity `cap` bytes), entries of `entry` bytes
// from `data_at` in the section, the count at its start; a section is cut at its own end.
void _vexa_fill_table(const uint8_t* seg, uint32_t sid, uint32_t data_at, uint32_t entry, uint8_t* raw, uint32_t cap) {
    // Sections of the same id are laid one after another, and filling stops when the table is
    // full. What the package does not cover keeps its previous contents.
    vexa_pkg_iter it;
    uint32_t used = 0;
    for (const uint8_t* s = vexa_pkg_iter_find_section(seg, &it, sid); s != nullptr && used < cap;
         s = vexa_pkg_iter_find_section(nullptr, &it, sid)) {
        const uint16_t size = vexa_le16(it.buf + VEXA_PKG_BUF_HDR + VEXA_PKG_SECT_ENTRY * it.sect_idx + 6);
        // Such a section has no room for data, and the subtraction below would wrap.
        if (size < data_at) {
            continue;
        }
        uint64_t bytes = (uint64_t)vexa_le16(s) * entry;
        // Cut to whole entries: a section of 30 bytes with data at 4 and entries of 4 bytes holds
        // 26 / 4 = 6 of them, so at most 24 bytes are copied. The capacities passed in are
        // multiples of the entry size, so the next cut does not split an entry either.
        bytes = bytes > size - data_at ? (size - data_at) / entry * entry : bytes;  // inside the section
        bytes = bytes > cap - used ? cap - used : bytes;
        memcpy(raw + used, s + data_at, bytes);
        used += (uint32_t)bytes;
    }
}

// A packet type is in one group at a time: it is unlinked from its old group's list before it is
// put at the front of the new one. Group 0 stands for no group and has no list to search.
void _vexa_ptg_add_ptype(vexa_blk_tables* b, uint16_t ptype, uint8_t ptg) {
    vexa_ptype_rec* rec = &b->ptypes[ptype];
    if (rec->ptg == ptg) {
        return;
    }
    if (rec->ptg != 0) {
        vexa_ptype_rec** p = &b->ptgs[rec->ptg].first;
        while (*p != nullptr && *p != rec) {
            p = &(*p)->next;
        }
        if (*p == rec) {
            *p = rec->next;
        }
    }
    rec->next = b->ptgs[ptg].first;
    b->ptgs[ptg].first = rec;
    rec->ptg = ptg;
}

// One profile id of a block's resource type, taken or given back through a buffer on the
// stack: giving a profile back never fails for want of memory.
int _vexa_prof_id_command(vexa_hw* hw, uint16_t type, uint16_t* id, bool alloc) {
    // The command holds the resource type, a count of 1 and the id. The same buffer brings the
    // reply, from which the id is read after a successful allocation; for a release the id is
    // input.
    uint8_t buf[6] = {};
    vexa_put_le16(buf, (uint16_t)(type | (alloc ? 0x2000 : 0)));
    vexa_put_le16(buf + 2, 1);
    vexa_put_le16(buf + 4, *id);
    const int status = vexa_aq_alloc_free_res(hw, 1, buf, sizeof(buf), alloc ? VEXA_AQC_ALLOC_RES : VEXA_AQC_FREE_RES);
    if (status == VEXA_SUCCESS && alloc) {
        *id = vexa_le16(buf + 4);
    }
    return status;
}

// Takes a VSI out of its group and marks it changed. A VSI in no group is a success; false means
// the records disagree (the group is not in use, or the VSI is not on its list), and nothing has
// been altered then.
bool _vexa_vsi_unlink(vexa_blk_tables* b, uint16_t vsi) {
    const uint16_t idx = b->vsis[vsi].vsig & VEXA_VSIG_INDEX_MASK;
    if (idx == 0) {
        return true;
    }
    if (idx >= VEXA_XLT2_VSIS || !b->vsigs[idx].in_use) {
        return false;
    }
    vexa_vsi_rec** p = &b->vsigs[idx].first;
    while (*p != nullptr && *p != &b->vsis[vsi]) {
        p = &(*p)->next;
    }
    if (*p == nullptr) {
        return false;
    }
    *p = b->vsis[vsi].next;
    b->vsis[vsi].next = nullptr;
    b->vsis[vsi].vsig = 0;
    b->vsis[vsi].changed = 1;
    return true;
}

}  // namespace

vexa_blk_tables* vexa_blk_of(vexa_hw* hw, uint32_t blk) { return _vexa_blk(hw, blk); }

uint16_t vexa_blk_tcam_res(uint32_t blk) { return blk < VEXA_BLK_COUNT ? kBlocks[blk].tcam_res : 0; }

// The table set is created on first use, all zero, so no block in it is initialised yet. Null
// means there was no state or no memory.
vexa_pkg_tables* vexa_pkg_tables_of(vexa_hw* hw) {
    vexa_ddp_state* st = vexa_ddp_state_of(hw);
    if (st == nullptr) {
        return nullptr;
    }
    if (st->tables == nullptr) {
        st->tables = static_cast<vexa_pkg_tables*>(_vexa_zalloc(hw, 1, sizeof(vexa_pkg_tables)));
    }
    return st->tables;
}

// Can be called again at any time: blocks that are ready are skipped and keep their contents.
int vexa_init_hw_tables(vexa_hw* hw) {
    vexa_pkg_tables* t = vexa_pkg_tables_of(hw);
    if (t == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    if (!t->hash_cfgs_init) {
        vexa_init_list_head(&t->hash_cfgs);
        vexa_init_lock(&t->hash_cfgs_lock);
        t->hash_cfgs_init = 1;
    }
    for (uint32_t i = 0; i < VEXA_BLK_COUNT; ++i) {
        if (t->blk[i].is_list_init) {
            continue;
        }
        if (_vexa_init_block(hw, &t->blk[i], kBlocks[i]) != VEXA_SUCCESS) {
            // One failed block drops the whole table set, including blocks that were ready before
            // the call. Pointers into it are dead afterwards and have to be fetched again.
            vexa_free_hw_tbls(hw);
            return VEXA_ERR_NO_MEMORY;
        }
    }
    return VEXA_SUCCESS;
}

void vexa_fill_hw_tables(vexa_hw* hw) {
    vexa_trace(hw, "Entering %s\n", __func__);
    const vexa_ddp_state* st = hw->ddp;
    if (st == nullptr || st->seg == nullptr) {
        vexa_trace(hw, "hw->seg is NULL, tables are not filled\n");
        return;
    }
    if (vexa_init_hw_tables(hw) != VEXA_SUCCESS) {
        return;
    }
    // Read after the initialisation, which may have just created the tables.
    vexa_pkg_tables* t = st->tables;
    for (uint32_t i = 0; i < VEXA_BLK_COUNT; ++i) {
        vexa_blk_tables* b = &t->blk[i];
        const uint32_t es_entry = (uint32_t)b->es_words * VEXA_ES_WORD_SIZE;
        _vexa_fill_table(st->seg, b->sid[0], 4, 1, b->xlt1, b->xlt1_count);
        _vexa_fill_table(st->seg, b->sid[1], 4, 2, reinterpret_cast<uint8_t*>(b->xlt2), 2u * b->xlt2_count);
        _vexa_fill_table(st->seg, b->sid[2], 2, VEXA_TCAM_ENTRY_SIZE, b->tcam, VEXA_TCAM_ENTRY_SIZE * b->tcam_count);
        _vexa_fill_table(st->seg, b->sid[3], 4, 1, b->redir, b->redir_count);
        _vexa_fill_table(st->seg, b->sid[4], 4, es_entry, b->es, es_entry * b->es_count);
    }
    // The second pass builds the group records from the raw tables, so it needs the first one
    // finished. Entries with group 0 are left without a group.
    for (uint32_t i = 0; i < VEXA_BLK_COUNT; ++i) {
        vexa_blk_tables* b = &t->blk[i];
        for (uint32_t p = 0; p < b->xlt1_count; ++p) {
            const uint8_t g = b->xlt1[p];
            if (g != 0) {
                b->ptgs[g].in_use = 1;
                _vexa_ptg_add_ptype(b, (uint16_t)p, g);
            }
        }
        for (uint32_t v = 0; v < b->xlt2_count; ++v) {
            // The package bytes were copied as they are, so the value is read as little-endian
            // whatever the host's byte order.
            const uint16_t raw = vexa_le16(reinterpret_cast<const uint8_t*>(&b->xlt2[v]));
            if ((raw & VEXA_VSIG_INDEX_MASK) != 0 && (raw & VEXA_VSIG_INDEX_MASK) < VEXA_XLT2_VSIS) {
                // The claim keeps the group's index but puts this function's number in the upper
                // bits; placing the VSI writes that value back into xlt2.
                const uint16_t vsig = vexa_vsig_claim(hw, i, raw);
                (void)vexa_vsig_place_vsi(hw, i, (uint16_t)v, vsig);
                // Placing marked the VSI as changed, but this assignment comes from the package
                // and is not a pending change.
                b->vsis[v].changed = 0;
            }
        }
    }
}

// Releases the blocks, the hash configurations and the tunnel table, which is part of the same
// allocation. The pointer is cleared, so a second call does nothing and a later vexa_pkg_tables_of
// starts afresh.
void vexa_free_hw_tbls(vexa_hw* hw) {
    if (hw == nullptr || hw->ddp == nullptr || hw->ddp->tables == nullptr) {
        return;
    }
    vexa_pkg_tables* t = hw->ddp->tables;
    for (uint32_t i = 0; i < VEXA_BLK_COUNT; ++i) {
        _vexa_free_block(hw, &t->blk[i]);
    }
    if (t->hash_cfgs_init) {
        _vexa_free_linked(hw, &t->hash_cfgs);  // vexa_hash_cfg_entry: the link comes first
    }
    vexa_heap_free(hw, t);
    hw->ddp->tables = nullptr;
}

// Empties the tables but keeps their memory, sizes and locks. Hash configurations and tunnels are
// not touched.
void vexa_clear_hw_tables(vexa_hw* hw) {
    if (hw == nullptr || hw->ddp == nullptr || hw->ddp->tables == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < VEXA_BLK_COUNT; ++i) {
        vexa_blk_tables* b = &hw->ddp->tables->blk[i];
        if (!b->is_list_init) {
            continue;
        }
        // The records are freed before the arrays are wiped, because wiping destroys the list
        // heads that lead to them.
        _vexa_free_maps(hw, b);
        for (uint32_t g = 0; g < VEXA_XLT2_VSIS; ++g) {
            vexa_free_vsig_profs(hw, &b->vsigs[g].profs);
        }
        const uint32_t es_bytes = (uint32_t)b->es_count * b->es_words * VEXA_ES_WORD_SIZE;
        memset(b->ptypes, 0, sizeof(vexa_ptype_rec) * VEXA_XLT1_PTYPES);
        memset(b->ptgs, 0, sizeof(vexa_ptg_rec) * VEXA_PTG_COUNT);
        memset(b->xlt1, 0, VEXA_XLT1_PTYPES);
        memset(b->vsis, 0, sizeof(vexa_vsi_rec) * VEXA_XLT2_VSIS);
        memset(b->vsigs, 0, sizeof(vexa_vsig_rec) * VEXA_XLT2_VSIS);
        memset(b->xlt2, 0, 2u * VEXA_XLT2_VSIS);
        memset(b->tcam, 0, (size_t)b->tcam_count * VEXA_TCAM_ENTRY_SIZE);
        memset(b->redir, 0, b->redir_count);
        memset(b->es, 0, es_bytes);
        memset(b->es_ref, 0, 2u * b->es_count);
        memset(b->es_written, 0, b->es_count);
        for (uint32_t g = 0; g < VEXA_XLT2_VSIS; ++g) {
            // A zeroed head is not an empty list, so each one is set up again after the wipe.
            vexa_init_list_head(&b->vsigs[g].profs);
        }
    }
}

// Marks a group as used and returns its index combined with this function's number, whatever
// number the argument carried. A group already in use keeps its profiles and VSIs. The result 0
// means the block or the index was not valid.
uint16_t vexa_vsig_claim(vexa_hw* hw, uint32_t blk, uint16_t vsig) {
    vexa_blk_tables* b = _vexa_blk(hw, blk);
    const uint16_t idx = vsig & VEXA_VSIG_INDEX_MASK;
    if (b == nullptr || idx >= VEXA_XLT2_VSIS) {
        return 0;
    }
    if (!b->vsigs[idx].in_use) {
        vexa_init_list_head(&b->vsigs[idx].profs);
        b->vsigs[idx].in_use = 1;
    }
    return (uint16_t)(idx | (uint16_t)(hw->pf_id << VEXA_VSIG_PF_SHIFT));
}

uint16_t vexa_vsig_alloc(vexa_hw* hw, uint32_t blk) {
    vexa_blk_tables* b = _vexa_blk(hw, blk);
    // The search starts at 1 because index 0 means no group. The lowest free index is taken, and 0
    // is returned when none is left.
    for (uint16_t i = 1; b != nullptr && i < VEXA_XLT2_VSIS; ++i) {
        if (!b->vsigs[i].in_use) {
            return vexa_vsig_claim(hw, blk, i);
        }
    }
    return 0;
}

int vexa_vsig_free(vexa_hw* hw, uint32_t blk, uint16_t vsig) {
    vexa_blk_tables* b = _vexa_blk(hw, blk);
    const uint16_t idx = vsig & VEXA_VSIG_INDEX_MASK;
    if (b == nullptr || idx >= VEXA_XLT2_VSIS) {
        return VEXA_ERR_PARAM;
    }
    if (!b->vsigs[idx].in_use) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    b->vsigs[idx].in_use = 0;
    for (vexa_vsi_rec* v = b->vsigs[idx].first; v != nullptr;) {
        // The link is read first, since the record is reset before the loop moves on.
        vexa_vsi_rec* next = v->next;
        v->changed = 1;
        v->vsig = 0;
        v->next = nullptr;
        // The record's position in the array is the VSI number, which is also the index into xlt2.
        vexa_put_le16(reinterpret_cast<uint8_t*>(&b->xlt2[v - b->vsis]), 0);
        v = next;
    }
    b->vsigs[idx].first = nullptr;
    vexa_free_vsig_profs(hw, &b->vsigs[idx].profs);
    return VEXA_SUCCESS;
}

int vexa_vsig_of_vsi(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint16_t* vsig) {
    vexa_blk_tables* b = _vexa_blk(hw, blk);
    if (b == nullptr || vsig == nullptr || vsi >= VEXA_XLT2_VSIS) {
        return VEXA_ERR_PARAM;
    }
    *vsig = b->vsis[vsi].vsig;
    return VEXA_SUCCESS;
}

// Moves a VSI into a group; index 0 takes it out of its present one. The target is checked before
// the VSI is unlinked, so a bad group number leaves it where it was.
int vexa_vsig_place_vsi(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint16_t vsig) {
    vexa_blk_tables* b = _vexa_blk(hw, blk);
    const uint16_t idx = vsig & VEXA_VSIG_INDEX_MASK;
    if (b == nullptr || vsi >= VEXA_XLT2_VSIS || idx >= VEXA_XLT2_VSIS) {
        return VEXA_ERR_PARAM;
    }
    if (idx != 0 && !b->vsigs[idx].in_use) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    // Nothing to do only when the complete value agrees. The same index with another function
    // number goes through the move, so that the new value gets stored.
    if ((b->vsis[vsi].vsig & VEXA_VSIG_INDEX_MASK) == idx && (idx == 0 || b->vsis[vsi].vsig == vsig)) {
        return VEXA_SUCCESS;
    }
    if (!_vexa_vsi_unlink(b, vsi)) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    if (idx == 0) {
        return VEXA_SUCCESS;
    }
    b->vsis[vsi].vsig = vsig;
    b->vsis[vsi].changed = 1;
    b->vsis[vsi].next = b->vsigs[idx].first;
    b->vsigs[idx].first = &b->vsis[vsi];
    vexa_put_le16(reinterpret_cast<uint8_t*>(&b->xlt2[vsi]), vsig);
    return VEXA_SUCCESS;
}

vexa_prof_map* vexa_find_prof_map(vexa_hw* hw, uint32_t blk, uint64_t cookie) {
    vexa_blk_tables* b = _vexa_blk(hw, blk);
    if (b == nullptr) {
        return nullptr;
    }
    for (vexa_list_node* n = b->maps.next; n != &b->maps; n = n->next) {
        // The cast holds because the link is the first member of the record. The result is the
        // list's own record and is gone after vexa_remove_hw_prof, vexa_clear_hw_tables or
        // vexa_free_hw_tbls.
        vexa_prof_map* map = reinterpret_cast<vexa_prof_map*>(n);
        if (map->cookie == cookie) {
            return map;
        }
    }
    return nullptr;
}

int vexa_prof_map_id(vexa_hw* hw, uint32_t blk, uint64_t cookie, uint8_t* prof_id) {
    const vexa_prof_map* map = vexa_find_prof_map(hw, blk, cookie);
    if (map == nullptr || prof_id == nullptr) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    *prof_id = map->prof_id;
    return VEXA_SUCCESS;
}

int vexa_set_prof_context(vexa_hw* hw, uint32_t blk, uint64_t cookie, uintptr_t context) {
    vexa_prof_map* map = vexa_find_prof_map(hw, blk, cookie);
    if (map == nullptr) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    map->context = context;
    return VEXA_SUCCESS;
}

int vexa_get_prof_context(vexa_hw* hw, uint32_t blk, uint64_t cookie, uintptr_t* context) {
    const vexa_prof_map* map = vexa_find_prof_map(hw, blk, cookie);
    if (map == nullptr || context == nullptr) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    *context = map->context;
    return VEXA_SUCCESS;
}

// Returns all packet types of the group to group 0 and frees the number for reuse.
void vexa_ptg_release(vexa_hw* hw, uint32_t blk, uint8_t ptg) {
    vexa_blk_tables* b = _vexa_blk(hw, blk);
    if (b == nullptr) {
        return;
    }
    for (vexa_ptype_rec* p = b->ptgs[ptg].first; p != nullptr;) {
        vexa_ptype_rec* next = p->next;
        p->ptg = 0;
        p->next = nullptr;
        p = next;
    }
    b->ptgs[ptg].first = nullptr;
    b->ptgs[ptg].in_use = 0;
}

// Binds a cookie to a hardware profile. A sequence already in the block's table is shared by
// counting a reference; otherwise a new id is fetched from the firmware and its row filled. The
// map added at the end is what later calls find by cookie. Without a sequence no row is compared,
// so a new id is requested.
int vexa_add_hw_prof(vexa_hw* hw, uint32_t blk, uint64_t cookie, const uint8_t* ptypes, const uint8_t* es) {
    if (blk >= VEXA_BLK_COUNT || ptypes == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (vexa_init_hw_tables(hw) != VEXA_SUCCESS) {
        return VEXA_ERR_NO_MEMORY;
    }
    vexa_blk_tables* b = _vexa_blk(hw, blk);
    const uint32_t es_bytes = (uint32_t)b->es_words * VEXA_ES_WORD_SIZE;
    int prof = -1;
    for (uint32_t p = 0; es != nullptr && p < b->es_count; ++p) {
        if (memcmp(b->es + es_bytes * p, es, es_bytes) == 0) {
            prof = (int)p;
            break;
        }
    }
    bool allocated = false;
    if (prof < 0) {
        if (kBlocks[blk].prof_res == 0) {
            return VEXA_ERR_PARAM;
        }
        uint16_t id = 0;
        const int status = _vexa_prof_id_command(hw, kBlocks[blk].prof_res, &id, true);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        if (id >= b->es_count) {
            // The firmware's id is outside input: one the table cannot hold is given back.
            (void)_vexa_prof_id_command(hw, kBlocks[blk].prof_res, &id, false);
            return VEXA_ERR_HW_TABLE;
        }
        prof = id;
        allocated = true;
        if (es != nullptr) {
            memcpy(b->es + es_bytes * id, es, es_bytes);
        } else {
            memset(b->es + es_bytes * id, 0, es_bytes);
            b->es_written[id] = 0;
        }
    }
    // The reference is taken before the map exists, so the failure path below has to undo it.
    b->es_ref[prof]++;
    vexa_prof_map* map = static_cast<vexa_prof_map*>(vexa_heap_alloc(hw, sizeof(vexa_prof_map)));
    if (map == nullptr) {
        // No map can name the profile: the reference taken for it is given back, and a
        // profile id allocated for it is freed, so that the tables stand as before the call.
        b->es_ref[prof]--;
        if (allocated && b->es_ref[prof] == 0) {
            memset(b->es + es_bytes * prof, 0, es_bytes);
            b->es_written[prof] = 0;
            uint16_t id = (uint16_t)prof;
            (void)_vexa_prof_id_command(hw, kBlocks[blk].prof_res, &id, false);
        }
        return VEXA_ERR_NO_MEMORY;
    }
    memset(map, 0, sizeof(*map));
    map->cookie = cookie;
    // The block table's largest row count is 256, so ids run to 255 at most and fit the byte.
    map->prof_id = (uint8_t)prof;
    for (uint32_t p = 0; p < VEXA_XLT1_PTYPES && map->ptg_cnt < VEXA_PROF_MAX_PTGS; ++p) {
        // The caller's bitmap has one bit per packet type: type 35 is bit 3 of byte 4.
        if ((ptypes[p / 8] & (1u << (p % 8))) == 0) {
            continue;
        }
        const uint8_t g = b->ptypes[p].ptg;
        bool listed = false;
        // Several packet types can share a group, and each group is listed once. The scan ends
        // when the list is full, so the groups of later types are not recorded.
        for (uint32_t k = 0; k < map->ptg_cnt && !listed; ++k) {
            listed = map->ptg[k] == g;
        }
        if (!listed) {
            map->ptg[map->ptg_cnt++] = g;
        }
    }
    // Placed in front, so a search meets the newest map of a cookie first.
    vexa_list_push_front(&map->link, &b->maps);
    return VEXA_SUCCESS;
}

// Steps that can fail come before the map is dropped: the groups, then the firmware. After an
// error the cookie can still be found and the call repeated.
int vexa_remove_hw_prof(vexa_hw* hw, uint32_t blk, uint64_t cookie) {
    vexa_prof_map* map = vexa_find_prof_map(hw, blk, cookie);
    if (map == nullptr) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    // The VSI groups that use the profile give it up first.
    const int groups = vexa_remove_prof_from_vsigs(hw, blk, cookie);
    if (groups != VEXA_SUCCESS) {
        return groups;
    }
    vexa_blk_tables* b = _vexa_blk(hw, blk);
    const uint8_t prof = map->prof_id;
    if (prof < b->es_count && b->es_ref[prof] == 1 && kBlocks[blk].prof_res != 0) {
        // The last reference: the firmware takes the id back first. When it does not, the
        // profile stays as it was (map, reference, sequence), so that a later remove can
        // finish the work instead of leaving an id the firmware still counts as in use.
        uint16_t id = prof;
        const int status = _vexa_prof_id_command(hw, kBlocks[blk].prof_res, &id, false);
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    // The zero test comes first so that the count cannot wrap. Blocks without a profile resource
    // reach this too and clear the row without a firmware command.
    if (prof < b->es_count && b->es_ref[prof] != 0 && --b->es_ref[prof] == 0) {
        const uint32_t es_bytes = (uint32_t)b->es_words * VEXA_ES_WORD_SIZE;
        memset(b->es + es_bytes * prof, 0, es_bytes);
        b->es_written[prof] = 0;
    }
    vexa_list_unlink(&map->link);
    vexa_heap_free(hw, map);
    return VEXA_SUCCESS;
}

int vexa_es_word(vexa_hw* hw, uint32_t blk, uint8_t prof, uint16_t word, uint8_t* prot, uint16_t* off) {
    vexa_blk_tables* b = _vexa_blk(hw, blk);
    if (b == nullptr || prof >= b->es_count || word >= b->es_words || prot == nullptr || off == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // Rows follow one another without gaps: in a block of 48 words, word 5 of profile 2 is word 2
    // * 48 + 5 = 101 of the table.
    const uint8_t* w = b->es + ((uint32_t)prof * b->es_words + word) * VEXA_ES_WORD_SIZE;
    *prot = w[0];
    *off = vexa_le16(w + 1);
    return VEXA_SUCCESS;
}

// ---- Tunnels ---------------------------------------------------------------------------------
void vexa_scan_pkg_tunnels(vexa_hw* hw, const uint8_t* seg) {
    // Works in two passes: the labels give the type and boost address of each tunnel, then the
    // boost entries are searched for that address. A label without an entry stays invalid and is
    // not chosen by vexa_create_tunnel. Starting over forgets the ports recorded so far; a null
    // segment does just that.
    vexa_pkg_tables* t = vexa_pkg_tables_of(hw);
    if (t == nullptr) {
        return;
    }
    memset(t->tunnels, 0, sizeof(t->tunnels));
    t->tunnel_count = 0;
    if (seg == nullptr) {
        return;
    }
    vexa_pkg_iter it;
    for (const uint8_t* label = vexa_pkg_iter_entries(seg, &it, VEXA_SECT_LABEL_TUNNEL, nullptr, vexa_label_entry_at);
         label != nullptr;
         label = vexa_pkg_iter_entries(nullptr, &it, VEXA_SECT_LABEL_TUNNEL, nullptr, vexa_label_entry_at)) {
        // One byte more than the field and zeroed, so a name that fills the whole field is still
        // terminated.
        char name[VEXA_LABEL_NAME_SIZE + 1] = {};
        memcpy(name, label + 2, VEXA_LABEL_NAME_SIZE);
        if (strncmp(name, kTunnelPrefix, sizeof(kTunnelPrefix) - 1) == 0) {
            vexa_add_tunnel_label(hw, name, vexa_le16(label));
        }
    }
    for (uint32_t i = 0; i < t->tunnel_count; ++i) {
        vexa_tunnel_entry* e = &t->tunnels[i];
        for (const uint8_t* b = vexa_pkg_iter_entries(seg, &it, VEXA_SECT_BOOST_TCAM, nullptr, vexa_boost_entry_at);
             b != nullptr;
             b = vexa_pkg_iter_entries(nullptr, &it, VEXA_SECT_BOOST_TCAM, nullptr, vexa_boost_entry_at)) {
            if (vexa_le16(b) == e->boost_addr) {
                // Points into the segment, which must therefore stay loaded while the tunnels are
                // in use.
                e->boost_entry = b;
                e->valid = 1;
                break;
            }
        }
    }
}

void vexa_add_tunnel_label(vexa_hw* hw, const char* name, uint16_t value) {
    vexa_pkg_tables* t = vexa_pkg_tables_of(hw);
    if (t == nullptr || name == nullptr || t->tunnel_count >= VEXA_TUNNEL_MAX) {
        return;
    }
    // The label's size already counts the terminator; the extra byte is for the single digit that
    // the modulo guarantees. Function 3 looks for TNL_VXLAN_PF3, and labels of other functions are
    // ignored.
    char vxlan[sizeof(kVxlanLabel) + 1];
    char geneve[sizeof(kGeneveLabel) + 1];
    snprintf(vxlan, sizeof(vxlan), "%s%u", kVxlanLabel, (unsigned)(hw->pf_id % 10));
    snprintf(geneve, sizeof(geneve), "%s%u", kGeneveLabel, (unsigned)(hw->pf_id % 10));
    uint32_t type = 0;
    if (strcmp(name, vxlan) == 0) {
        type = VEXA_TUNNEL_VXLAN;
    } else if (strcmp(name, geneve) == 0) {
        type = VEXA_TUNNEL_GENEVE;
    } else {
        return;
    }
    vexa_tunnel_entry* e = &t->tunnels[t->tunnel_count++];
    memset(e, 0, sizeof(*e));
    e->type = type;
    e->boost_addr = value;
}

// Reports the first open port in table order; without a match the caller's variable is unchanged.
bool vexa_open_tunnel_port(vexa_hw* hw, uint32_t type, uint16_t* port) {
    const vexa_pkg_tables* t = hw != nullptr && hw->ddp != nullptr ? hw->ddp->tables : nullptr;
    for (uint16_t i = 0; t != nullptr && port != nullptr && i < t->tunnel_count && i < VEXA_TUNNEL_MAX; ++i) {
        const vexa_tunnel_entry& e = t->tunnels[i];
        if (e.valid && e.in_use && (type == VEXA_TUNNEL_ANY || e.type == type)) {
            *port = e.port;
            return true;
        }
    }
    return false;
}

bool vexa_tunnel_type_of_port(vexa_hw* hw, uint16_t port, uint32_t* type) {
    uint16_t index = 0;
    if (type == nullptr || !vexa_tunnel_port_in_use(hw, port, &index)) {
        return false;
    }
    *type = hw->ddp->tables->tunnels[index].type;
    return true;
}

bool vexa_tunnel_port_in_use(vexa_hw* hw, uint16_t port, uint16_t* index) {
    const vexa_pkg_tables* t = hw->ddp != nullptr ? hw->ddp->tables : nullptr;
    for (uint16_t i = 0; t != nullptr && i < t->tunnel_count && i < VEXA_TUNNEL_MAX; ++i) {
        if (t->tunnels[i].in_use && t->tunnels[i].port == port) {
            if (index != nullptr) {
                *index = i;
            }
            return true;
        }
    }
    return false;
}

int vexa_create_tunnel(vexa_hw* hw, uint32_t type, uint16_t port) {
    vexa_pkg_tables* t = hw->ddp != nullptr ? hw->ddp->tables : nullptr;
    if (t == nullptr) {
        return VEXA_ERR_OUT_OF_RANGE;
    }
    uint16_t index = 0;
    // A port already programmed needs no update of the hardware, it just gains a reference. Each
    // such call has to be matched by one vexa_destroy_tunnel.
    if (vexa_tunnel_port_in_use(hw, port, &index)) {
        t->tunnels[index].ref++;
        return VEXA_SUCCESS;
    }
    vexa_tunnel_entry* e = nullptr;
    for (uint16_t i = 0; i < t->tunnel_count && e == nullptr; ++i) {
        if (t->tunnels[i].valid && !t->tunnels[i].in_use && t->tunnels[i].type == type) {
            e = &t->tunnels[i];
        }
    }
    if (e == nullptr || e->boost_entry == nullptr) {
        return VEXA_ERR_OUT_OF_RANGE;
    }
    vexa_pkg_buf* bld = vexa_pkg_buf_new(hw);
    if (bld == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    uint8_t* match = nullptr;
    uint8_t* write = nullptr;
    if (vexa_pkg_buf_reserve(bld, 2) == VEXA_SUCCESS) {
        match = vexa_pkg_buf_append_section(bld, VEXA_SECT_BOOST_TCAM, kBoostSectionSize);
        write = vexa_pkg_buf_append_section(bld, VEXA_SECT_BOOST_TCAM_WRITE, kBoostSectionSize);
    }
    if (match == nullptr || write == nullptr) {
        vexa_pkg_buf_release(hw, bld);
        return VEXA_ERR_MAX_LIMIT;
    }
    vexa_put_le16(match, 1);
    // The package's entry is the template; only its port bytes are replaced.
    memcpy(match + 4, e->boost_entry, VEXA_BOOST_ENTRY_SIZE);
    // The port in key bytes 15..16 (low byte first): key 0 / inverted 1 for a one bit.
    uint8_t* key = match + 4 + VEXA_BOOST_KEY_AT;
    const uint8_t value[2] = {(uint8_t)port, (uint8_t)(port >> 8)};
    for (uint32_t i = 0; i < 2; ++i) {
        // For port 4789 (0x12B5) the value bytes are B5 12, so the first half of the key gets 4A
        // ED and the second half B5 12.
        key[VEXA_BOOST_PORT_KEY_BYTE + i] = (uint8_t)~value[i];
        key[VEXA_BOOST_KEY_SIZE / 2 + VEXA_BOOST_PORT_KEY_BYTE + i] = value[i];
    }
    memcpy(write, match, kBoostSectionSize);
    const int status = vexa_update_pkg_bufs(hw, bld, 1);
    vexa_pkg_buf_release(hw, bld);
    // The entry is recorded as used only once the update went through; after any failure it is
    // still free for another try.
    if (status == VEXA_SUCCESS) {
        e->in_use = 1;
        e->port = port;
        e->ref = 1;
    }
    return status;
}

// A port with several users just loses a reference. The last user, or `all` whatever the counts,
// writes the package's original entries back over the programmed ones, all in one update.
int vexa_destroy_tunnel(vexa_hw* hw, uint16_t port, bool all) {
    vexa_pkg_tables* t = hw->ddp != nullptr ? hw->ddp->tables : nullptr;
    if (t == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint16_t index = 0;
    if (!all && vexa_tunnel_port_in_use(hw, port, &index) && t->tunnels[index].ref >= 2) {
        t->tunnels[index].ref--;
        return VEXA_SUCCESS;
    }
    uint16_t count = 0;
    for (uint16_t i = 0; i < t->tunnel_count; ++i) {
        vexa_tunnel_entry* e = &t->tunnels[i];
        if (e->valid && e->in_use && e->boost_entry != nullptr && (all || e->port == port)) {
            // The marks carry the choice from the counting loop to the copying loop, so that both
            // agree on the entries; the last loop clears them on success and failure alike.
            e->marked = 1;
            ++count;
        }
    }
    if (count == 0) {
        return VEXA_ERR_PARAM;
    }
    // Both sections hold all chosen entries: three tunnels need 4 + 3 entries' bytes in each.
    const uint16_t size = (uint16_t)(4 + VEXA_BOOST_ENTRY_SIZE * count);
    vexa_pkg_buf* bld = vexa_pkg_buf_new(hw);
    uint8_t* match = nullptr;
    uint8_t* write = nullptr;
    if (bld != nullptr && vexa_pkg_buf_reserve(bld, 2) == VEXA_SUCCESS) {
        match = vexa_pkg_buf_append_section(bld, VEXA_SECT_BOOST_TCAM, size);
        write = vexa_pkg_buf_append_section(bld, VEXA_SECT_BOOST_TCAM_WRITE, size);
    }
    int status = bld == nullptr ? VEXA_ERR_NO_MEMORY : VEXA_ERR_MAX_LIMIT;
    if (match != nullptr && write != nullptr) {
        vexa_put_le16(match, count);
        uint32_t k = 0;
        for (uint16_t i = 0; i < t->tunnel_count; ++i) {
            if (t->tunnels[i].marked) {
                memcpy(match + 4 + VEXA_BOOST_ENTRY_SIZE * k++, t->tunnels[i].boost_entry, VEXA_BOOST_ENTRY_SIZE);
            }
        }
        memcpy(write, match, size);
        status = vexa_update_pkg_bufs(hw, bld, 1);
    }
    vexa_pkg_buf_release(hw, bld);
    for (uint16_t i = 0; i < t->tunnel_count; ++i) {
        vexa_tunnel_entry* e = &t->tunnels[i];
        // The records are reset only after a successful update; otherwise the tunnels still count
        // as open with their ports and references.
        if (e->marked && status == VEXA_SUCCESS) {
            e->in_use = 0;
            e->port = 0;
            e->ref = 0;
        }
        e->marked = 0;
    }
    return status;
}

// Stops at the first failure, so tunnels later in the table are then not programmed again. Having
// no tables is a success, as there is nothing to replay.
int vexa_replay_tunnels(vexa_hw* hw) {
    vexa_pkg_tables* t = hw != nullptr && hw->ddp != nullptr ? hw->ddp->tables : nullptr;
    if (t == nullptr) {
        return VEXA_SUCCESS;
    }
    for (uint16_t i = 0; i < t->tunnel_count && i < VEXA_TUNNEL_MAX; ++i) {
        vexa_tunnel_entry* e = &t->tunnels[i];
        if (!e->in_use) {
            continue;
        }
        // Once taken away and programmed again, with the count it had.
        const uint16_t ref = e->ref;
        // Saved because the removal sets the record's port to 0.
        const uint16_t port = e->port;
        // With a count of 2 or more the removal would only drop a reference and leave the hardware
        // alone.
        e->ref = 1;
        int status = vexa_destroy_tunnel(hw, port, false);
        if (status != VEXA_SUCCESS) {
            e->ref = ref;
            vexa_trace(hw, "ERR: 0x%x - destroy tunnel port 0x%x\n", (unsigned)status, (unsigned)port);
            return status;
        }
        status = vexa_create_tunnel(hw, e->type, port);
        e->ref = ref;
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "ERR: 0x%x - create tunnel port 0x%x\n", (unsigned)status, (unsigned)port);
            return status;
        }
    }
    return VEXA_SUCCESS;
}
