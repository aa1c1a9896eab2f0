// Protocol types and sample packets of advanced switch rules (vexa_switch_adv_samples.h).
#include "vexa_switch_adv_samples.h"

#include <cstring>

#include "vexa_common.h"

namespace {

// By protocol type: protocol id, header bytes, hardware base, word offsets.
constexpr vexa_adv_prot_info kProtocols[VEXA_ADV_PROT_COUNT] = {
    {1, 12, 0, 0, 12},   {4, 12, 0, 0, 12},   {9, 2, 0, 0, 0},     {10, 2, 0, 0, 0},    {17, 4, 0, 2, 2},
    {32, 20, 0, 0, 18},  {33, 20, 0, 0, 18},  {40, 40, 0, 0, 38},  {41, 40, 0, 0, 38},  {49, 8, 0, 0, 2},
    {52, 8, 0, 0, 2},    {53, 8, 0, 0, 2},    {96, 12, 0, 0, 2},   {52, 8, 8, 8, 14},   {52, 8, 8, 8, 14},
    {52, 8, 8, 8, 14},   {64, 8, 0, 0, 6},    {52, 16, 8, 8, 22},  {53, 16, 8, 8, 14},  {103, 8, 0, 0, 6},
    {104, 16, 0, 0, 10},
};

constexpr uint16_t kEtherIpv4 = 0x0800;
constexpr uint16_t kEtherIpv6 = 0x86DD;
constexpr uint16_t kEtherVlan = 0x8100;
constexpr uint16_t kEtherPppoe = 0x8864;
constexpr uint16_t kEtherBridged = 0x6558;
constexpr uint16_t kPppIpv4 = 0x0021;
constexpr uint16_t kPppIpv6 = 0x0057;
constexpr uint8_t kIpTcp = 6;
constexpr uint8_t kIpUdp = 17;
constexpr uint8_t kIpGre = 47;
constexpr uint8_t kIpL2tpv3 = 115;
constexpr uint16_t kPortVxlan = 4789;
constexpr uint16_t kPortGtpu = 2152;
constexpr uint32_t kMaxLayers = 12;
constexpr uint32_t kMaxSampleBytes = 160;

// One sample: its headers in order and its length; the images are made from these.
struct SampleLayout {
    vexa_adv_offset layers[kMaxLayers];
    uint16_t len;
};

constexpr vexa_adv_offset L(uint32_t type, uint16_t offset) { return {type, offset}; }
constexpr vexa_adv_offset kEnd = {VEXA_ADV_PROT_LAST, 0};

enum Sample : uint32_t {
    IPV4_UDP, IPV4_TCP, VLAN_IPV4_UDP, VLAN_IPV4_TCP, IPV6_UDP, IPV6_TCP, VLAN_IPV6_UDP, VLAN_IPV6_TCP,
    PPPOE_IPV4_UDP, PPPOE_IPV4_TCP, PPPOE_IPV6_UDP, PPPOE_IPV6_TCP, L2TPV3_IPV4, L2TPV3_IPV6,
    UDPTUN_IPV4_UDP, UDPTUN_IPV4_TCP, UDPTUN_IPV6_UDP, UDPTUN_IPV6_TCP,
    GRE_IPV4_UDP, GRE_IPV4_TCP, GRE_IPV6_UDP, GRE_IPV6_TCP,
    GTPU4_IPV4_UDP, GTPU4_IPV4_TCP, GTPU4_IPV6_UDP, GTPU4_IPV6_TCP,
    GTPU6_IPV4_UDP, GTPU6_IPV4_TCP, GTPU6_IPV6_UDP, GTPU6_IPV6_TCP,
    GTPU4_NO_PAY, GTPU6_NO_PAY, SAMPLE_COUNT
};

#define UDPTUN_OUTER L(0, 0), L(2, 12), L(5, 14), L(10, 34), L(13, 42), L(14, 42), L(15, 42), L(1, 50), L(3, 62)
#define GRE_OUTER L(0, 0), L(2, 12), L(5, 14), L(16, 34), L(1, 42), L(3, 54)

// Some samples end before the last bytes of their last header (the IPv6 sample without GTP-U
// payload, the L2TPv3 samples); the words a lookup can match lie inside each, and a fill never
// writes beyond the sample.
const SampleLayout kLayouts[SAMPLE_COUNT] = {
    {{L(0, 0), L(2, 12), L(5, 14), L(11, 34), kEnd}, 44},
    {{L(0, 0), L(2, 12), L(5, 14), L(9, 34), kEnd}, 56},
    {{L(0, 0), L(4, 12), L(2, 16), L(5, 18), L(11, 38), kEnd}, 48},
    {{L(0, 0), L(4, 12), L(2, 16), L(5, 18), L(9, 38), kEnd}, 60},
    {{L(0, 0), L(2, 12), L(7, 14), L(11, 54), kEnd}, 72},
    {{L(0, 0), L(2, 12), L(7, 14), L(9, 54), kEnd}, 76},
    {{L(0, 0), L(4, 12), L(2, 16), L(7, 18), L(11, 58), kEnd}, 68},
    {{L(0, 0), L(4, 12), L(2, 16), L(7, 18), L(9, 58), kEnd}, 80},
    {{L(0, 0), L(4, 12), L(2, 16), L(19, 18), L(5, 26), L(11, 46), kEnd}, 56},
    {{L(0, 0), L(4, 12), L(2, 16), L(19, 18), L(5, 26), L(9, 46), kEnd}, 68},
    {{L(0, 0), L(4, 12), L(2, 16), L(19, 18), L(7, 26), L(11, 66), kEnd}, 76},
    {{L(0, 0), L(4, 12), L(2, 16), L(19, 18), L(7, 26), L(9, 66), kEnd}, 88},
    {{L(0, 0), L(2, 12), L(5, 14), L(20, 34), kEnd}, 48},
    {{L(0, 0), L(2, 12), L(7, 14), L(20, 54), kEnd}, 68},
    {{UDPTUN_OUTER, L(6, 64), L(11, 84), kEnd}, 92},
    {{UDPTUN_OUTER, L(6, 64), L(9, 84), kEnd}, 104},
    {{UDPTUN_OUTER, L(8, 64), L(11, 104), kEnd}, 112},
    {{UDPTUN_OUTER, L(8, 64), L(9, 104), kEnd}, 124},
    {{GRE_OUTER, L(6, 56), L(11, 76), kEnd}, 84},
    {{GRE_OUTER, L(6, 56), L(9, 76), kEnd}, 96},
    {{GRE_OUTER, L(8, 56), L(11, 96), kEnd}, 104},
    {{GRE_OUTER, L(8, 56), L(9, 96), kEnd}, 116},
    {{L(0, 0), L(5, 14), L(10, 34), L(17, 42), L(6, 62), L(11, 82), kEnd}, 92},
    {{L(0, 0), L(5, 14), L(10, 34), L(17, 42), L(6, 62), L(9, 82), kEnd}, 104},
    {{L(0, 0), L(5, 14), L(10, 34), L(17, 42), L(8, 62), L(11, 102), kEnd}, 112},
    {{L(0, 0), L(5, 14), L(10, 34), L(17, 42), L(8, 62), L(9, 102), kEnd}, 124},
    {{L(0, 0), L(7, 14), L(10, 54), L(17, 62), L(6, 82), L(11, 102), kEnd}, 112},
    {{L(0, 0), L(7, 14), L(10, 54), L(17, 62), L(6, 82), L(9, 102), kEnd}, 124},
    {{L(0, 0), L(7, 14), L(10, 54), L(17, 62), L(8, 82), L(11, 122), kEnd}, 132},
    {{L(0, 0), L(7, 14), L(10, 54), L(17, 62), L(8, 82), L(9, 122), kEnd}, 144},
    {{L(0, 0), L(5, 14), L(10, 34), L(18, 42), kEnd}, 84},
    {{L(0, 0), L(7, 14), L(10, 54), L(18, 62), kEnd}, 72},
};

#undef UDPTUN_OUTER
#undef GRE_OUTER

void put_be16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

// The protocol type of the header after layer `k`, VEXA_ADV_PROT_LAST when none. Tunnel header
// types sharing one offset count as one header.
uint32_t next_type(const SampleLayout& s, uint32_t k) {
    for (uint32_t n = k + 1; n < kMaxLayers && s.layers[n].type != VEXA_ADV_PROT_LAST; ++n) {
        if (s.layers[n].offset != s.layers[k].offset) {
            return s.layers[n].type;
        }
    }
    return VEXA_ADV_PROT_LAST;
}

uint8_t ip_protocol(uint32_t next) {
    switch (next) {
    case VEXA_ADV_TCP_IL: return kIpTcp;
    case VEXA_ADV_NVGRE: return kIpGre;
    case VEXA_ADV_L2TPV3: return kIpL2tpv3;
    default: return kIpUdp;
    }
}

uint16_t ether_type(uint32_t next) {
    switch (next) {
    case VEXA_ADV_IPV6_OFOS:
    case VEXA_ADV_IPV6_IL: return kEtherIpv6;
    case VEXA_ADV_PPPOE: return kEtherPppoe;
    default: return kEtherIpv4;
    }
}

// The fixed fields of every header of the sample.
void build_image(const SampleLayout& s, uint8_t* pkt) {
    memset(pkt, 0, kMaxSampleBytes);
    bool gtpu = false;
    for (uint32_t k = 0; k < kMaxLayers && s.layers[k].type != VEXA_ADV_PROT_LAST; ++k) {
        gtpu = gtpu || s.layers[k].type == VEXA_ADV_GTP || s.layers[k].type == VEXA_ADV_GTP_NO_PAY;
    }
    for (uint32_t k = 0; k < kMaxLayers && s.layers[k].type != VEXA_ADV_PROT_LAST; ++k) {
        uint8_t* h = pkt + s.layers[k].offset;
        const uint32_t next = next_type(s, k);
        const uint16_t rest = (uint16_t)(s.len - s.layers[k].offset);
        switch (s.layers[k].type) {
        case VEXA_ADV_ETYPE_OL:
        case VEXA_ADV_ETYPE_IL: put_be16(h, ether_type(next)); break;
        case VEXA_ADV_VLAN: put_be16(h, kEtherVlan); break;
        case VEXA_ADV_IPV4_OFOS:
        case VEXA_ADV_IPV4_IL:
            if (s.layers[k].offset == 14 && s.layers[k - 1].type == VEXA_ADV_MAC_OFOS) {
                put_be16(pkt + 12, kEtherIpv4);  // the headers list no ethertype of their own
            }
            h[0] = 0x45;
            put_be16(h + 2, rest);
            h[8] = 64;
            h[9] = ip_protocol(next);
            break;
        case VEXA_ADV_IPV6_OFOS:
        case VEXA_ADV_IPV6_IL:
            if (s.layers[k].offset == 14 && s.layers[k - 1].type == VEXA_ADV_MAC_OFOS) {
                put_be16(pkt + 12, kEtherIpv6);
            }
            h[0] = 0x60;
            put_be16(h + 4, (uint16_t)(rest - 40));
            h[6] = ip_protocol(next);
            h[7] = 64;
            break;
        case VEXA_ADV_TCP_IL: h[12] = 0x50; break;
        case VEXA_ADV_UDP_OF:
            put_be16(h + 2, gtpu ? kPortGtpu : kPortVxlan);
            put_be16(h + 4, rest);
            break;
        case VEXA_ADV_UDP_ILOS: put_be16(h + 4, rest); break;
        case VEXA_ADV_VXLAN: h[0] = 0x08; break;
        case VEXA_ADV_NVGRE:
            h[0] = 0x20;  // key present
            put_be16(h + 2, kEtherBridged);
            break;
        case VEXA_ADV_GTP:
        case VEXA_ADV_GTP_NO_PAY:
            h[0] = 0x34;  // version 1, GTP, an extension header follows
            h[1] = 0xFF;  // G-PDU
            put_be16(h + 2, (uint16_t)(rest - 8));
            break;
        case VEXA_ADV_PPPOE:
            h[0] = 0x11;
            put_be16(h + 4, (uint16_t)(rest - 6));
            put_be16(h + 6, next == VEXA_ADV_IPV6_OFOS ? kPppIpv6 : kPppIpv4);
            break;
        default: break;
        }
    }
}

struct SampleSet {
    uint8_t images[SAMPLE_COUNT][kMaxSampleBytes];
    SampleSet() {
        for (uint32_t i = 0; i < SAMPLE_COUNT; ++i) {
            build_image(kLayouts[i], images[i]);
        }
    }
};

const SampleSet& samples() {
    static const SampleSet set;
    return set;
}

struct Conditions {
    bool outer_ipv6 = false, inner_ipv6 = false, vlan = false, tcp = false, udp = false;
    bool gtp_no_pay = false, pppoe = false, l2tpv3 = false;
};

bool word_is(const vexa_adv_lkup_elem& e, uint32_t j, uint16_t value) {
    return e.m_u[j] == 0xFFFF && (uint16_t)(e.h_u[2 * j] << 8 | e.h_u[2 * j + 1]) == value;
}

Conditions conditions_of(const vexa_adv_lkup_elem* lkups, uint16_t count) {
    Conditions c;
    for (uint16_t i = 0; i < count; ++i) {
        const vexa_adv_lkup_elem& e = lkups[i];
        switch (e.type) {
        case VEXA_ADV_IPV6_OFOS: c.outer_ipv6 = true; break;
        case VEXA_ADV_ETYPE_OL: c.outer_ipv6 = c.outer_ipv6 || word_is(e, 0, kEtherIpv6); break;
        case VEXA_ADV_PPPOE: c.pppoe = true; c.outer_ipv6 = c.outer_ipv6 || word_is(e, 3, kPppIpv6); break;
        case VEXA_ADV_IPV6_IL: c.inner_ipv6 = true; break;
        case VEXA_ADV_ETYPE_IL: c.inner_ipv6 = c.inner_ipv6 || word_is(e, 0, kEtherIpv6); break;
        case VEXA_ADV_VLAN: c.vlan = true; break;
        case VEXA_ADV_TCP_IL: c.tcp = true; break;
        case VEXA_ADV_UDP_ILOS: c.udp = true; break;
        case VEXA_ADV_GTP_NO_PAY: c.gtp_no_pay = true; break;
        case VEXA_ADV_L2TPV3: c.l2tpv3 = true; break;
        default: break;
        }
    }
    return c;
}

uint32_t pick(const Conditions& c, uint32_t tun_type, bool no_lookups) {
    switch (tun_type) {
    case VEXA_ADV_GTPU_TUN:
        if (no_lookups) {
            return GTPU4_IPV4_TCP;
        }
        if (c.gtp_no_pay) {
            return c.outer_ipv6 ? GTPU6_NO_PAY : GTPU4_NO_PAY;
        }
        return (c.outer_ipv6 ? GTPU6_IPV4_UDP : GTPU4_IPV4_UDP) + (c.inner_ipv6 ? 2 : 0) + (c.udp ? 0 : 1);
    case VEXA_ADV_GTPU_NO_PAY_TUN: return c.outer_ipv6 ? GTPU6_NO_PAY : GTPU4_NO_PAY;
    case VEXA_ADV_ANY_TUN: return GRE_IPV4_UDP;
    case VEXA_ADV_GRE_TUN: return GRE_IPV4_UDP + (c.inner_ipv6 ? 2 : 0) + (c.tcp ? 1 : 0);
    case VEXA_ADV_VXLAN_TUN:
    case VEXA_ADV_GENEVE_TUN:
    case VEXA_ADV_GENEVE_ALT_TUN:
    case VEXA_ADV_VXLAN_GPE_TUN:
    case VEXA_ADV_UDP_ANY_TUN:
    case VEXA_ADV_VXLAN_ALT_TUN: return UDPTUN_IPV4_UDP + (c.inner_ipv6 ? 2 : 0) + (c.tcp ? 1 : 0);
    default: break;
    }
    // Plain samples. PPPoE samples carry a VLAN tag too, so a PPPoE lookup takes them first.
    const uint32_t v6 = c.outer_ipv6 ? 1 : 0;
    if (c.udp) {
        if (c.pppoe) {
            return v6 ? PPPOE_IPV6_UDP : PPPOE_IPV4_UDP;
        }
        if (c.vlan) {
            return v6 ? VLAN_IPV6_UDP : VLAN_IPV4_UDP;
        }
        return v6 ? IPV6_UDP : IPV4_UDP;
    }
    if (c.pppoe) {
        return v6 ? PPPOE_IPV6_TCP : PPPOE_IPV4_TCP;
    }
    if (c.vlan) {
        return v6 ? VLAN_IPV6_TCP : VLAN_IPV4_TCP;
    }
    if (c.l2tpv3) {
        return v6 ? L2TPV3_IPV6 : L2TPV3_IPV4;
    }
    return v6 ? IPV6_TCP : IPV4_TCP;
}

}  // namespace

const vexa_adv_prot_info* vexa_adv_prot(uint32_t type) {
    return type < VEXA_ADV_PROT_COUNT ? &kProtocols[type] : nullptr;
}

int vexa_adv_word_offset(uint32_t type, uint32_t j) {
    const vexa_adv_prot_info* p = vexa_adv_prot(type);
    if (p == nullptr || 2 * j + 2 > p->hdr_bytes) {
        return -1;
    }
    const uint32_t off = p->hw_base + 2 * j;
    return off >= p->first_off && off <= p->last_off ? (int)off : -1;
}

bool vexa_pick_sample_packet(const vexa_adv_lkup_elem* lkups, uint16_t count, uint32_t tun_type,
                             vexa_adv_sample* sample) {
    if (sample == nullptr || (count != 0 && lkups == nullptr)) {
        return false;
    }
    const uint32_t which = pick(conditions_of(lkups, count), tun_type, count == 0);
    sample->pkt = samples().images[which];
    sample->len = kLayouts[which].len;
    sample->offsets = kLayouts[which].layers;
    return true;
}

int vexa_sample_offset_of(const vexa_adv_sample* sample, uint32_t type) {
    for (const vexa_adv_offset* o = sample->offsets; o->type != VEXA_ADV_PROT_LAST; ++o) {
        if (o->type == type) {
            return o->offset;
        }
    }
    return -1;
}

int vexa_fill_sample_packet(const vexa_adv_lkup_elem* lkups, uint16_t count, uint8_t* rule,
                            const vexa_adv_sample* sample) {
    if (rule == nullptr || sample == nullptr || (count != 0 && lkups == nullptr)) {
        return VEXA_ERR_PARAM;
    }
    uint8_t* pkt = rule + 16;
    memcpy(pkt, sample->pkt, sample->len);
    for (uint16_t i = 0; i < count; ++i) {
        const vexa_adv_prot_info* p = vexa_adv_prot(lkups[i].type);
        const int at = p != nullptr ? vexa_sample_offset_of(sample, lkups[i].type) : -1;
        if (at < 0) {
            return VEXA_ERR_PARAM;
        }
        for (uint32_t j = 0; 2 * j + 2 <= p->hdr_bytes; ++j) {
            const uint32_t pos = (uint32_t)at + 2 * j;
            const uint16_t m = lkups[i].m_u[j];
            if (m == 0 || pos + 2 > sample->len) {
                continue;
            }
            const uint16_t value = (uint16_t)(lkups[i].h_u[2 * j] << 8 | lkups[i].h_u[2 * j + 1]);
            const uint16_t cur = (uint16_t)(pkt[pos] << 8 | pkt[pos + 1]);
            put_be16(pkt + pos, (uint16_t)((cur & ~m) | (value & m)));
        }
    }
    vexa_put_le16(rule + 14, sample->len);
    return VEXA_SUCCESS;
}
