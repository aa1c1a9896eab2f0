// The flow director of tqb and the later generations with its register block: the receive
// filter table that steers packets to a queue by addresses, ports, VLAN, flexible bytes and,
// in cloud mode, the inner MAC address and tunnel identity. Signature filters hold a bucket
// hash and a signature; perfect filters hold the masked input itself, found by a bucket hash
// and a software id. The caller sets the table up (re-initialise, then one initialiser), then
// adds filters.
#pragma once

#include <cstdint>

#include "parvox_type.h"

constexpr uint32_t PARVOX_FDIRCTRL = 0x0EE00;
constexpr uint32_t PARVOX_FDIRSIPV4 = 0x0EE18;
constexpr uint32_t PARVOX_FDIRDIPV4 = 0x0EE1C;
constexpr uint32_t PARVOX_FDIRPORT = 0x0EE20;
constexpr uint32_t PARVOX_FDIRVLAN = 0x0EE24;
constexpr uint32_t PARVOX_FDIRHASH = 0x0EE28;
constexpr uint32_t PARVOX_FDIRCMD = 0x0EE2C;
// Bucket and signature hash keys: written to their registers at enable and used by the
// software hashes below (the hardware hashes with what the registers hold).
constexpr uint32_t PARVOX_FDIR_BUCKET_KEY = 0x3DAD14E2;
constexpr uint32_t PARVOX_FDIR_SIGNATURE_KEY = 0x174D3614;
constexpr uint32_t PARVOX_FDIR_DROP_QUEUE = 127;
// Control-register mode constants of the two initialisers.
constexpr uint32_t PARVOX_FDIRCTRL_SIGNATURE = 0x4A060000;
constexpr uint32_t PARVOX_FDIRCTRL_PERFECT = 0x4A067F30;
constexpr uint32_t PARVOX_FDIRCTRL_PERFECT_CLOUD = 0x4A467F30;
constexpr uint32_t PARVOX_FDIRCMD_REMOVE = 2;

// Layer-4 kinds of the flow type (bits 0..1), bit 2 IPv6, bit 4 tunnelled.
constexpr uint8_t PARVOX_FDIR_FLOW_UDP = 1;
constexpr uint8_t PARVOX_FDIR_FLOW_TCP = 2;
constexpr uint8_t PARVOX_FDIR_FLOW_SCTP = 3;
constexpr uint8_t PARVOX_FDIR_FLOW_IPV6 = 0x4;
constexpr uint8_t PARVOX_FDIR_FLOW_TUNNEL = 0x10;

// The filter input (also the mask record), 56 bytes, read as 14 little-endian words.
struct parvox_fdir_filter_input {
    uint8_t vm_pool;
    uint8_t flow_type;
    uint16_t vlan_id;    // network order
    uint32_t dst_ip[4];  // network order, IPv4 in the first word
    uint32_t src_ip[4];
    uint8_t inner_mac[6];
    uint16_t tunnel_type;
    uint32_t tni_vni;
    uint16_t src_port;  // network order
    uint16_t dst_port;
    uint16_t flex_bytes;
    uint16_t bkt_hash;
};
static_assert(sizeof(parvox_fdir_filter_input) == 56, "the filter input is 14 words");
constexpr uint32_t PARVOX_FDIR_INPUT_WORDS = 14;

int parvox_fdir_check_cmd_complete_tqb(parvox_hw* hw, uint32_t* last);
int parvox_reinit_fdir_tables_tqb(parvox_hw* hw);
void parvox_fdir_enable_tqb(parvox_hw* hw, uint32_t control);
int parvox_init_fdir_signature_tqb(parvox_hw* hw, uint32_t allocation);
int parvox_init_fdir_perfect_tqb(parvox_hw* hw, uint32_t allocation, bool cloud);
void parvox_set_fdir_drop_queue_tqb(parvox_hw* hw, uint8_t queue);
uint32_t parvox_compute_fdir_signature_hash_tqb(uint32_t input, uint32_t common);
void parvox_fdir_add_signature_filter_tqb(parvox_hw* hw, uint32_t input, uint32_t common, uint8_t queue);
void parvox_compute_fdir_perfect_hash_tqb(parvox_fdir_filter_input* input, const parvox_fdir_filter_input* mask);
uint32_t parvox_fdir_port_mask_reverse_tqb(const parvox_fdir_filter_input* mask);
int parvox_fdir_set_input_mask_tqb(parvox_hw* hw, const parvox_fdir_filter_input* mask, bool cloud);
int parvox_fdir_write_perfect_filter_tqb(parvox_hw* hw, const parvox_fdir_filter_input* input, uint16_t soft_id,
                                         uint8_t queue, bool cloud);
int parvox_fdir_erase_perfect_filter_tqb(parvox_hw* hw, const parvox_fdir_filter_input* input, uint16_t soft_id);
int parvox_fdir_add_perfect_filter_tqb(parvox_hw* hw, parvox_fdir_filter_input* input, parvox_fdir_filter_input* mask,
                                       uint16_t soft_id, uint8_t queue, bool cloud);
// The input's 14 words (little-endian) and back.
void parvox_fdir_words(const parvox_fdir_filter_input* input, uint32_t* words);
