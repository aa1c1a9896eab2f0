// The header kinds an advanced switch rule matches (their hardware protocol ids and matchable
// words) and the sample packets a rule carries as its header: one frame image per shape of
// headers, with the offset of each of its headers, chosen by the headers a rule names.
#pragma once

#include <cstdint>

#include "vexa_switch_info.h"
#include "vexa_type.h"

constexpr uint32_t VEXA_ADV_PROT_COUNT = 21;  // lookup protocol types 0..20
constexpr uint32_t VEXA_ADV_PROT_LAST = 21;   // ends a sample's offset list
constexpr uint8_t VEXA_ADV_META_PROT = 255;   // the firmware's metadata words

enum vexa_adv_prot_type : uint32_t {
    VEXA_ADV_MAC_OFOS = 0,
    VEXA_ADV_MAC_IL = 1,
    VEXA_ADV_ETYPE_OL = 2,
    VEXA_ADV_ETYPE_IL = 3,
    VEXA_ADV_VLAN = 4,
    VEXA_ADV_IPV4_OFOS = 5,
    VEXA_ADV_IPV4_IL = 6,
    VEXA_ADV_IPV6_OFOS = 7,
    VEXA_ADV_IPV6_IL = 8,
    VEXA_ADV_TCP_IL = 9,
    VEXA_ADV_UDP_OF = 10,
    VEXA_ADV_UDP_ILOS = 11,
    VEXA_ADV_SCTP_IL = 12,
    VEXA_ADV_VXLAN = 13,
    VEXA_ADV_GENEVE = 14,
    VEXA_ADV_VXLAN_GPE = 15,
    VEXA_ADV_NVGRE = 16,
    VEXA_ADV_GTP = 17,
    VEXA_ADV_GTP_NO_PAY = 18,
    VEXA_ADV_PPPOE = 19,
    VEXA_ADV_L2TPV3 = 20,
};

// Tunnel types of a rule.
enum vexa_adv_tunnel_type : uint32_t {
    VEXA_ADV_NON_TUN = 0,
    VEXA_ADV_ALL_TUN = 1,
    VEXA_ADV_VXLAN_TUN = 2,
    VEXA_ADV_GENEVE_TUN = 3,
    VEXA_ADV_GENEVE_ALT_TUN = 4,
    VEXA_ADV_VXLAN_GPE_TUN = 5,
    VEXA_ADV_UDP_ANY_TUN = 6,
    VEXA_ADV_GRE_TUN = 7,
    VEXA_ADV_VXLAN_ALT_TUN = 8,
    VEXA_ADV_GTPU_TUN = 9,
    VEXA_ADV_GTPU_NO_PAY_TUN = 10,
    VEXA_ADV_ANY_TUN = 11,
};

// One protocol type: the hardware protocol id, the header bytes a sample fills, the offsets
// of the words a lookup may match (from the start of the hardware's header) and where the
// hardware's header starts before the lookup's header (the UDP header under a tunnel header).
struct vexa_adv_prot_info {
    uint8_t prot_id;
    uint8_t hdr_bytes;
    uint8_t hw_base;
    uint8_t first_off;
    uint8_t last_off;  // word offsets first_off..last_off step 2
};
const vexa_adv_prot_info* vexa_adv_prot(uint32_t type);
// The hardware offset of header word `j` of the type, or -1 when a lookup cannot match it.
int vexa_adv_word_offset(uint32_t type, uint32_t j);

struct vexa_adv_offset {
    uint32_t type;
    uint16_t offset;
};
struct vexa_adv_sample {
    const uint8_t* pkt;
    uint16_t len;
    const vexa_adv_offset* offsets;  // ends with type VEXA_ADV_PROT_LAST
};

// The sample for the lookups and tunnel type; false when there is none.
bool vexa_pick_sample_packet(const vexa_adv_lkup_elem* lkups, uint16_t count, uint32_t tun_type,
                             vexa_adv_sample* sample);
// Copies the sample behind the rule's 16-byte header and writes every lookup's selected bits
// into its header; the rule's header length becomes the sample's. -1 when a lookup's header
// is not in the sample.
int vexa_fill_sample_packet(const vexa_adv_lkup_elem* lkups, uint16_t count, uint8_t* rule,
                            const vexa_adv_sample* sample);
// The offset of the first header of the type in the sample, -1 when it has none.
int vexa_sample_offset_of(const vexa_adv_sample* sample, uint32_t type);
