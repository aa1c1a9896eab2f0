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
// The profile id of the segments (hash fields, last segment's headers, header type).
uint64_t vexa_flow_prof_id(const vexa_flow_seg* segs, uint8_t count, uint32_t hdr_type, uint64_t hash_flds);
// Builds the segments, packet types and extraction sequence of a configuration with header
// type 0..5 and adds the hardware profile of the hash block under its profile id.
int vexa_add_flow_hw_prof(vexa_hw* hw, const vexa_hash_cfg* cfg, uint64_t* prof_id);
