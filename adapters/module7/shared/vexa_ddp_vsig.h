// Classification profiles attached to VSIs in a block of the package tables (vexa_ddp_tables.h):
// VSIs that use the same ordered list of profiles share a VSI group; each profile of a group has
// a profile TCAM entry per packet-type group of its profile map, keyed on that packet-type group
// and the VSI group, and only the first profile of a group's list that covers a packet-type
// group has its entry enabled. Every attach or detach gathers its changes in a change list that
// goes to the firmware as one update of package sections.
#pragma once

#include <cstdint>

#include "vexa_ddp_tables.h"
#include "vexa_type.h"

constexpr uint32_t VEXA_TCAM_KEY_SIZE = 10;   // the key, then the inverted key
constexpr uint32_t VEXA_TCAM_KEY_VAL = 5;     // value bytes of a profile TCAM key
constexpr uint16_t VEXA_TCAM_NO_INDEX = 0xFFFF;

// A profile TCAM entry of a group's profile: one per packet-type group.
struct vexa_vsig_tcam {
    uint16_t tcam_idx;  // VEXA_TCAM_NO_INDEX until allocated
    uint8_t ptg;
    uint8_t prof_id;
    uint8_t in_use;
    uint8_t reserved;
};

// A profile in a VSI group's list.
struct vexa_vsig_prof {
    vexa_list_node list;
    uint64_t profile_cookie;
    uint8_t prof_id;
    uint8_t tcam_count;
    vexa_vsig_tcam tcam[VEXA_PROF_MAX_PTGS];
};

// Change record types.
constexpr uint32_t VEXA_CHG_PTG_ES = 1;     // an extraction sequence (or packet-type group) to write
constexpr uint32_t VEXA_CHG_TCAM = 2;       // a TCAM entry to write
constexpr uint32_t VEXA_CHG_VSIG_ADD = 3;   // a VSI put in a new group
constexpr uint32_t VEXA_CHG_VSIG_REM = 4;   // a VSI taken out of a group that goes
constexpr uint32_t VEXA_CHG_VSI_MOVE = 5;   // a VSI moved

struct vexa_chg {
    vexa_list_node list;
    uint32_t type;
    uint8_t add_ptg;
    uint8_t add_tcam_idx;
    uint8_t add_prof;
    uint16_t ptype;
    uint8_t ptg;
    uint8_t prof_id;
    uint16_t vsi;
    uint16_t vsig;
    uint16_t orig_vsig;
    uint16_t tcam_idx;
};

// VSI groups and their profile lists.
int vexa_vsig_move_vsi(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint16_t vsig, vexa_list_node* chg);
int vexa_find_vsig_with_profs(vexa_hw* hw, uint32_t blk, const vexa_list_node* profs, uint16_t* vsig);
bool vexa_vsig_has_prof(vexa_hw* hw, uint32_t blk, uint16_t vsig, uint64_t cookie);
int vexa_copy_vsig_profs(vexa_hw* hw, uint32_t blk, uint16_t vsig, vexa_list_node* profs);
void vexa_free_vsig_profs(vexa_hw* hw, vexa_list_node* profs);
// Profile TCAM entries: a key of `size` bytes (the key, then the inverted key) encoded from
// `value` under the valid, don't-care and never-match masks (null: all valid / none).
int vexa_encode_tcam_key(uint8_t* key, uint16_t size, const uint8_t* value, const uint8_t* valid,
                         const uint8_t* dont_care, const uint8_t* never_match, uint16_t off, uint16_t len);
int vexa_alloc_tcam_entry(vexa_hw* hw, uint32_t blk, uint16_t* index);
int vexa_release_tcam_entry(vexa_hw* hw, uint32_t blk, uint16_t index);
int vexa_write_tcam_entry(vexa_hw* hw, uint32_t blk, uint16_t index, uint8_t prof_id, uint8_t ptg, uint16_t vsig,
                          const uint8_t* valid, const uint8_t* dont_care, const uint8_t* never_match);
int vexa_tcam_entry_enable(vexa_hw* hw, uint32_t blk, bool enable, uint16_t vsig, vexa_vsig_tcam* tcam,
                           vexa_list_node* chg);
int vexa_vsig_order_tcam(vexa_hw* hw, uint32_t blk, uint16_t vsig, vexa_list_node* chg);
int vexa_vsig_add_prof(vexa_hw* hw, uint32_t blk, uint16_t vsig, uint64_t cookie, bool at_end, vexa_list_node* chg);
int vexa_vsig_remove_prof(vexa_hw* hw, uint32_t blk, uint16_t vsig, uint64_t cookie, vexa_list_node* chg);
int vexa_vsig_remove(vexa_hw* hw, uint32_t blk, uint16_t vsig, vexa_list_node* chg);
int vexa_vsig_create_with_profs(vexa_hw* hw, uint32_t blk, uint16_t vsi, const vexa_list_node* profs,
                                uint16_t* vsig, vexa_list_node* chg);
// The change list as one update of package sections; 0 for an empty list.
int vexa_apply_chg_list(vexa_hw* hw, uint32_t blk, vexa_list_node* chg);
void vexa_free_chg_list(vexa_hw* hw, vexa_list_node* chg);

// Attaching a profile (by its cookie) to a VSI (hardware VSI number) and detaching it.
int vexa_add_prof_to_vsi(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint64_t cookie);
int vexa_remove_prof_from_vsi(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint64_t cookie);
int vexa_add_prof_to_vsis(vexa_hw* hw, uint32_t blk, const uint16_t* vsis, uint8_t count, uint64_t cookie);
int vexa_remove_prof_from_vsis(vexa_hw* hw, uint32_t blk, const uint16_t* vsis, uint8_t count, uint64_t cookie);
int vexa_move_vsi_to_vsig(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint16_t vsig);
// Whole-table writes: every packet type's group (one section of 1,024), and each VSI whose group
// changed (one update each, its flag cleared after it; the first failure ends it).
int vexa_write_xlt1(vexa_hw* hw, uint32_t blk);
int vexa_write_changed_xlt2(vexa_hw* hw, uint32_t blk);
// Takes the profile of `cookie` out of every VSI group that has it (the changes applied).
int vexa_remove_prof_from_vsigs(vexa_hw* hw, uint32_t blk, uint64_t cookie);
