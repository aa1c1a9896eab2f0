// The host copy of the packet-processing tables that a loaded package configures (five
// classification blocks: packet-type and VSI translation, profile TCAM, redirection and
// extraction sequences), the packet-type groups and VSI groups rebuilt from them, the
// hardware profiles (extraction sequence and packet-type groups of a caller's cookie) and the
// tunnel table of the boost TCAM.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint32_t VEXA_BLK_COUNT = 5;
constexpr uint32_t VEXA_BLK_SW = 0;
constexpr uint32_t VEXA_BLK_RSS = 3;
constexpr uint32_t VEXA_XLT1_PTYPES = 1024;
constexpr uint32_t VEXA_PTG_COUNT = 256;
constexpr uint32_t VEXA_XLT2_VSIS = 768;
constexpr uint16_t VEXA_VSIG_INDEX_MASK = 0x1FFF;
constexpr uint32_t VEXA_VSIG_PF_SHIFT = 13;
constexpr uint32_t VEXA_TCAM_ENTRY_SIZE = 13;
constexpr uint32_t VEXA_ES_WORD_SIZE = 4;  // protocol id, 16-bit offset, reserved
constexpr uint8_t VEXA_ES_EMPTY_PROT = 0xFF;
constexpr uint16_t VEXA_ES_EMPTY_OFF = 0x1FF;
constexpr uint32_t VEXA_PROF_MAX_PTGS = 32;
constexpr uint32_t VEXA_TUNNEL_MAX = 16;
constexpr uint32_t VEXA_TUNNEL_VXLAN = 0;
constexpr uint32_t VEXA_TUNNEL_GENEVE = 1;
constexpr uint32_t VEXA_TUNNEL_ANY = 255;
constexpr uint32_t VEXA_SECT_BOOST_TCAM_WRITE = 66;
constexpr uint32_t VEXA_BOOST_KEY_AT = 4;
constexpr uint32_t VEXA_BOOST_KEY_SIZE = 40;
constexpr uint32_t VEXA_BOOST_PORT_KEY_BYTE = 15;

struct vexa_vsig_txn;  // vexa_ddp_vsig.cpp: an attach or detach under way

struct vexa_ptype_rec {
    vexa_ptype_rec* next;  // next packet type of the same group
    uint8_t ptg;
};
struct vexa_ptg_rec {
    vexa_ptype_rec* first;
    uint8_t in_use;
};
struct vexa_vsi_rec {
    vexa_vsi_rec* next;  // next VSI of the same VSI group
    uint16_t changed;
    uint16_t vsig;
};
struct vexa_vsig_rec {
    vexa_list_node profs;
    vexa_vsi_rec* first;
    uint8_t in_use;
};

// A hardware profile of a caller's cookie.
struct vexa_prof_map {
    vexa_list_node link;
    uint64_t cookie;
    uintptr_t context;
    uint8_t prof_id;
    uint8_t ptg_cnt;
    uint8_t ptg[VEXA_PROF_MAX_PTGS];
};

struct vexa_blk_tables {
    uint8_t is_list_init;
    uint8_t reverse;
    uint8_t flag;
    uint32_t sid[5];  // translation 1, translation 2, profile TCAM, redirection, extraction
    // translation 1
    uint16_t xlt1_count;
    vexa_ptype_rec* ptypes;
    vexa_ptg_rec* ptgs;
    uint8_t* xlt1;
    // translation 2
    uint16_t xlt2_count;
    vexa_vsi_rec* vsis;
    vexa_vsig_rec* vsigs;
    uint16_t* xlt2;
    // profile TCAM
    uint16_t tcam_count;
    uint16_t prof_ids;
    uint8_t key_width;
    uint8_t* tcam;
    // redirection
    uint16_t redir_count;
    uint8_t* redir;
    // extraction
    uint16_t es_count;
    uint16_t es_words;
    uint8_t* es;
    uint16_t* es_ref;
    uint8_t* es_written;
    vexa_list_node maps;
    vexa_lock maps_lock;
    vexa_list_node flows;
    vexa_lock flows_lock;
    // The record of the attach or detach under way (null between them).
    vexa_vsig_txn* txn;
};

struct vexa_tunnel_entry {
    uint32_t type;
    uint16_t boost_addr;
    uint16_t port;
    uint16_t ref;
    const uint8_t* boost_entry;
    uint8_t valid;
    uint8_t in_use;
    uint8_t marked;
};

// The package tables and the tunnel table; part of the package record (vexa_ddp.h).
struct vexa_pkg_tables {
    vexa_blk_tables blk[VEXA_BLK_COUNT];
    vexa_tunnel_entry tunnels[VEXA_TUNNEL_MAX];
    uint16_t tunnel_count;
    // The hash configurations of the VSIs (vexa_hash_cfg_entry, vexa_flow.h); kept over a
    // clear of the tables, so that a replay can make the flow profiles again.
    uint8_t hash_cfgs_init;
    vexa_list_node hash_cfgs;
    vexa_lock hash_cfgs_lock;
};

// A block's tables once set up (null before), and its TCAM entries' resource type (0: none).
vexa_blk_tables* vexa_blk_of(vexa_hw* hw, uint32_t blk);
uint16_t vexa_blk_tcam_res(uint32_t blk);
// The tables of the hardware, allocated on first use; null without memory.
vexa_pkg_tables* vexa_pkg_tables_of(vexa_hw* hw);
int vexa_init_hw_tables(vexa_hw* hw);
void vexa_fill_hw_tables(vexa_hw* hw);
void vexa_free_hw_tbls(vexa_hw* hw);
// Frees the profile maps, flow profiles and VSI groups of every block set up and zeroes its
// tables, keeping them allocated (as after a reset, before they are filled again); the hash
// configuration list stays.
void vexa_clear_hw_tables(vexa_hw* hw);

uint16_t vexa_vsig_alloc(vexa_hw* hw, uint32_t blk);
uint16_t vexa_vsig_claim(vexa_hw* hw, uint32_t blk, uint16_t vsig);
int vexa_vsig_free(vexa_hw* hw, uint32_t blk, uint16_t vsig);
int vexa_vsig_of_vsi(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint16_t* vsig);
int vexa_vsig_place_vsi(vexa_hw* hw, uint32_t blk, uint16_t vsi, uint16_t vsig);

int vexa_add_hw_prof(vexa_hw* hw, uint32_t blk, uint64_t cookie, const uint8_t* ptypes, const uint8_t* es);
int vexa_remove_hw_prof(vexa_hw* hw, uint32_t blk, uint64_t cookie);
vexa_prof_map* vexa_find_prof_map(vexa_hw* hw, uint32_t blk, uint64_t cookie);
int vexa_prof_map_id(vexa_hw* hw, uint32_t blk, uint64_t cookie, uint8_t* prof_id);
// The caller's value kept with a profile's map; -15 when the cookie has none.
int vexa_set_prof_context(vexa_hw* hw, uint32_t blk, uint64_t cookie, uintptr_t context);
int vexa_get_prof_context(vexa_hw* hw, uint32_t blk, uint64_t cookie, uintptr_t* context);
// Frees a packet-type group: each of its packet types is left in no group.
void vexa_ptg_release(vexa_hw* hw, uint32_t blk, uint8_t ptg);
int vexa_es_word(vexa_hw* hw, uint32_t blk, uint8_t prof, uint16_t word, uint8_t* prot, uint16_t* off);

void vexa_scan_pkg_tunnels(vexa_hw* hw, const uint8_t* seg);
void vexa_add_tunnel_label(vexa_hw* hw, const char* name, uint16_t value);
// The UDP port of the first open tunnel of the type (VEXA_TUNNEL_ANY: of any type); false
// when none is open.
bool vexa_open_tunnel_port(vexa_hw* hw, uint32_t type, uint16_t* port);
// The type of the tunnel open on the port; false when none is.
bool vexa_tunnel_type_of_port(vexa_hw* hw, uint16_t port, uint32_t* type);
bool vexa_tunnel_port_in_use(vexa_hw* hw, uint16_t port, uint16_t* index);
int vexa_create_tunnel(vexa_hw* hw, uint32_t type, uint16_t port);
int vexa_destroy_tunnel(vexa_hw* hw, uint16_t port, bool all);
// Programs every tunnel in use again (after a reset), keeping its count; the first failure
// ends it.
int vexa_replay_tunnels(vexa_hw* hw);
