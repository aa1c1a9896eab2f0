// Flow hash profiles of the hash block (block 3 of the package tables): the packet segments
// built from a hash configuration, the packet-type bitmap they apply to and the extraction
// sequence that pulls their fields out of a packet, and the hardware profile made of them.
#pragma once

#include <cstdint>

#include "vexa_type.h"

// Header bits of a segment.
constexpr uint32_t VEXA_FLOW_HDR_ETH = 0x1;
constexpr uint32_t VEXA_FLOW_HDR_VLAN = 0x2;
constexpr uint32_t VEXA_FLOW_HDR_IPV4 = 0x4;
constexpr uint32_t VEXA_FLOW_HDR_IPV6 = 0x8;
constexpr uint32_t VEXA_FLOW_HDR_ARP = 0x10;
constexpr uint32_t VEXA_FLOW_HDR_ICMP = 0x20;
constexpr uint32_t VEXA_FLOW_HDR_TCP = 0x40;
constexpr uint32_t VEXA_FLOW_HDR_UDP = 0x80;
constexpr uint32_t VEXA_FLOW_HDR_SCTP = 0x100;
constexpr uint32_t VEXA_FLOW_HDR_GRE = 0x200;
constexpr uint32_t VEXA_FLOW_HDR_IP_OTHER = 0x80000000u;

constexpr uint32_t VEXA_FLOW_FIELD_COUNT = 30;
constexpr uint32_t VEXA_FLOW_MAX_SEGS = 2;
constexpr uint32_t VEXA_FLOW_HASH_WORDS = 24;   // words per extraction sequence of the hash block
constexpr uint32_t VEXA_FLOW_PTYPE_WORDS = 32;  // 1024 packet types
constexpr uint16_t VEXA_FLOW_NO_OFFSET = 0xFFFF;
constexpr uint32_t VEXA_FLOW_MATCH_RANGE = 2;  // a field record's match type with a last offset

// Field indexes (also the bits of the hash-fields word) used by name.
constexpr uint32_t VEXA_FLOW_FLD_IPV4_SA = 11;
constexpr uint32_t VEXA_FLOW_FLD_IPV4_DA = 12;
constexpr uint32_t VEXA_FLOW_FLD_UDP_SRC = 17;
constexpr uint32_t VEXA_FLOW_FLD_UDP_DST = 18;

struct vexa_flow_fld {
    uint32_t type;
    uint16_t val;
    uint16_t mask;
    uint16_t last;
    uint8_t prot_id;
    uint16_t off;  // extraction offset in bytes (even)
    uint8_t idx;   // first extraction word
    uint8_t disp;  // bit displacement in the first word
};

struct vexa_flow_seg {
    uint32_t hdrs;
    uint64_t match;  // bits 0..29: the fields matched
    vexa_flow_fld fields[VEXA_FLOW_FIELD_COUNT];
};

struct vexa_hash_cfg {
    uint32_t addl_hdrs;
    uint64_t hash_flds;
    uint32_t hdr_type;  // 0 outer, 1 inner, 2..5 inner with outer IPv4/IPv6 (and GRE), 6 any
    uint8_t symm;
};

// The segments of a configuration: one for header type 0, two otherwise (the last carries the
// hashed fields). 0, -1 (a header the last segment may not have), -12 (two L3 or two L4).
int vexa_hash_cfg_to_segs(vexa_flow_seg* segs, uint8_t count, const vexa_hash_cfg* cfg);
// The packet types the segments apply to (1024 bits), the masks of each header ANDed in.
void vexa_flow_ptypes(const vexa_flow_seg* segs, uint8_t count, uint32_t* ptypes);
// The extraction sequence of the segments' matched fields in `words` (protocol id, offset,
// reserved: 4 bytes each), filled from the end when `reverse`; -17 when more words are needed.
int vexa_flow_build_es(vexa_hw* hw, vexa_flow_seg* segs, uint8_t count, uint8_t* words, uint32_t word_count,
                       bool reverse);
// The profile id of the segments (hash fields, last segment's headers, header type: types
// 4 and 5 apart from 0 and 1).
uint64_t vexa_flow_prof_id(const vexa_flow_seg* segs, uint8_t count, uint32_t hdr_type, uint64_t hash_flds);
// Builds the segments, packet types and extraction sequence of a configuration with header
// type 0..5 and adds the hardware profile of the hash block under its profile id.
int vexa_add_flow_hw_prof(vexa_hw* hw, const vexa_hash_cfg* cfg, uint64_t* prof_id);
// The packet types and extraction sequence of built segments (their field records filled in)
// as the hash block's hardware profile `prof_id`; -1 when a segment has two L3 (or ARP) or two
// L4 (or ICMP) headers.
int vexa_flow_add_hw_prof_of_segs(vexa_hw* hw, vexa_flow_seg* segs, uint8_t count, uint64_t prof_id);

// ---- Flow profiles and the hash configuration list ---------------------------------------
constexpr uint32_t VEXA_FLOW_DIR_RX = 2;         // the direction of hash profiles
constexpr uint32_t VEXA_FLOW_COND_FIELDS = 0x1;  // find: the matched fields agree
constexpr uint32_t VEXA_FLOW_COND_VSI = 0x2;     // find: the VSI uses the profile
constexpr uint32_t VEXA_FLOW_VSI_WORDS = VEXA_MAX_VSI / 64;
constexpr uint32_t VEXA_HASH_HDR_TYPE_ANY = 6;
constexpr uint64_t VEXA_FLOW_NO_PROF = ~0ull;

// A flow profile of a block's flow-profile list; the VSIs are by handle.
struct vexa_flow_prof {
    vexa_list_node link;  // first: the tables free it through its link
    uint64_t id;
    uint32_t dir;
    uint8_t seg_count;
    vexa_flow_seg segs[VEXA_FLOW_MAX_SEGS];
    uint64_t vsis[VEXA_FLOW_VSI_WORDS];
    uint8_t symm;
};

// A hash configuration as the VSIs (by handle) that use it.
struct vexa_hash_cfg_entry {
    vexa_list_node link;  // first: the tables free it through its link
    uint64_t vsis[VEXA_FLOW_VSI_WORDS];
    uint32_t hdrs;  // the last segment's
    uint64_t hash_flds;
    uint32_t hdr_type;
    uint8_t symm;
};

// Hashing by a configuration for a VSI handle: header type 6 stands for 0 and then 1.
int vexa_add_hash_cfg(vexa_hw* hw, uint16_t vsi_handle, const vexa_hash_cfg* cfg);
int vexa_remove_hash_cfg(vexa_hw* hw, uint16_t vsi_handle, const vexa_hash_cfg* cfg);
// The hash-bits word: bits 29..36 the IPv4 flow types, 39..46 the IPv6 ones, each group
// hashing its addresses too; -12 for any other bit.
int vexa_add_hash_bits(vexa_hw* hw, uint16_t vsi_handle, uint64_t bits);
// Takes the VSI off every flow profile of the hash block (the list keeps its configurations).
int vexa_remove_vsi_hash_cfgs(vexa_hw* hw, uint16_t vsi_handle);
// Adds again every configuration of the list that the VSI has (after a reset).
int vexa_replay_hash_cfgs(vexa_hw* hw, uint16_t vsi_handle);
// The hash fields of the VSI's first configuration for those last-segment headers, or 0.
uint64_t vexa_get_hash_fields(vexa_hw* hw, uint16_t vsi_handle, uint32_t hdrs);
int vexa_flow_move_vsi(vexa_hw* hw, uint32_t blk, uint16_t vsi_handle, uint16_t vsig);

vexa_flow_prof* vexa_find_flow_prof(vexa_hw* hw, uint32_t blk, uint32_t dir, const vexa_flow_seg* segs,
                                    uint8_t count, uint16_t vsi_handle, uint32_t conds);
// The id of the profile with these segments and fields, VEXA_FLOW_NO_PROF when none.
uint64_t vexa_flow_prof_id_of(vexa_hw* hw, uint32_t blk, uint32_t dir, const vexa_flow_seg* segs, uint8_t count);
int vexa_flow_prof_attach_vsi(vexa_hw* hw, vexa_flow_prof* prof, uint16_t vsi_handle);
int vexa_flow_prof_detach_vsi(vexa_hw* hw, vexa_flow_prof* prof, uint16_t vsi_handle);
int vexa_remove_flow_prof(vexa_hw* hw, uint64_t prof_id);
// Marks field `fld` of the segment matched (match type 2) with the offsets and adds its header.
void vexa_seg_set_field(vexa_flow_seg* seg, uint32_t fld, uint16_t val, uint16_t mask, uint16_t last);
int vexa_hash_cfg_note_vsi(vexa_hw* hw, uint16_t vsi_handle, const vexa_flow_prof* prof);
void vexa_hash_cfg_forget_vsi(vexa_hw* hw, uint16_t vsi_handle, const vexa_flow_prof* prof);
void vexa_hash_cfgs_drop_vsi(vexa_hw* hw, uint16_t vsi_handle);
int vexa_add_hash_cfg_one(vexa_hw* hw, uint16_t vsi_handle, const vexa_hash_cfg* cfg);
int vexa_remove_hash_cfg_one(vexa_hw* hw, uint16_t vsi_handle, const vexa_hash_cfg* cfg);
