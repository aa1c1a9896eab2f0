// Flow hash profiles: segments from a hash configuration, their packet types and extraction
// sequence, and the hardware profile of the hash block.
#include "vexa_flow.h"

#include <cstring>

#include "vexa_ddp_tables.h"
#include "vexa_osdep.h"

namespace {

// Field table: header bit, bit offset in the header, size in bits.
struct vexa_flow_field_info {
    uint32_t hdr;
    uint16_t off;
    uint16_t size;
};
// The row number is the field number, that is, the bit in hash_flds and match. _vexa_flow_prot and
// _vexa_flow_sibling use the same numbers as literals, so a moved row must be moved there too.
// Rows 7 to 10 have no header bit: choosing them adds nothing to a segment's hdrs.
constexpr vexa_flow_field_info kFields[VEXA_FLOW_FIELD_COUNT] = {
    {VEXA_FLOW_HDR_ETH, 0, 48},
    {VEXA_FLOW_HDR_ETH, 48, 48},
    {VEXA_FLOW_HDR_VLAN, 96, 16},
    {VEXA_FLOW_HDR_VLAN, 112, 16},
    {VEXA_FLOW_HDR_ETH, 0, 16},
    {VEXA_FLOW_HDR_IPV4, 8, 8},
    {VEXA_FLOW_HDR_IPV6, 0, 8},
    {0, 64, 8},
    {0, 72, 8},
    {0, 56, 8},
    {0, 48, 8},
    {VEXA_FLOW_HDR_IPV4, 96, 32},
    {VEXA_FLOW_HDR_IPV4, 128, 32},
    {VEXA_FLOW_HDR_IPV6, 64, 128},
    {VEXA_FLOW_HDR_IPV6, 192, 128},
    {VEXA_FLOW_HDR_TCP, 0, 16},
    {VEXA_FLOW_HDR_TCP, 16, 16},
    {VEXA_FLOW_HDR_UDP, 0, 16},
    {VEXA_FLOW_HDR_UDP, 16, 16},
    {VEXA_FLOW_HDR_SCTP, 0, 16},
    {VEXA_FLOW_HDR_SCTP, 16, 16},
    {VEXA_FLOW_HDR_TCP, 104, 8},
    {VEXA_FLOW_HDR_ARP, 112, 32},
    {VEXA_FLOW_HDR_ARP, 192, 32},
    {VEXA_FLOW_HDR_ARP, 64, 48},
    {VEXA_FLOW_HDR_ARP, 144, 48},
    {VEXA_FLOW_HDR_ARP, 48, 16},
    {VEXA_FLOW_HDR_ICMP, 0, 8},
    {VEXA_FLOW_HDR_ICMP, 8, 8},
    {VEXA_FLOW_HDR_GRE, 96, 32},
};
// Fields 0 to 4 and 22 to 29 bring in a header outside this mask, so a hash configuration that
// names one of them ends in VEXA_ERR_PARAM.
constexpr uint32_t kLastSegAllowed =
    VEXA_FLOW_HDR_IPV4 | VEXA_FLOW_HDR_IPV6 | VEXA_FLOW_HDR_TCP | VEXA_FLOW_HDR_UDP | VEXA_FLOW_HDR_SCTP;
constexpr uint32_t kL4 = VEXA_FLOW_HDR_TCP | VEXA_FLOW_HDR_UDP | VEXA_FLOW_HDR_SCTP;
constexpr uint64_t kMatchedMask = (1ull << VEXA_FLOW_FIELD_COUNT) - 1;

// Packet-type masks over the package's packet types (1024 bits; the package's types sit in
// words 0 and 2: 1 MAC, 11 ARP, 22..31 IPv4 (24 and 31 UDP, 26 TCP, 27 SCTP, 28 ICMP), 88..94
// IPv6 (90 UDP, 92 TCP, 93 SCTP, 94 ICMP)). The values are this package's: a package with
// other packet types needs its own.
struct vexa_flow_ptype_mask {
    uint32_t word0;
    uint32_t word2;
};
constexpr vexa_flow_ptype_mask kEthOuter = {0xFDC00846u, 0x77000000u};
// Zero because the package has no such types: once a second segment is applied, no packet type is
// left in the bitmap. kVlan and kGre empty it in the same way.
constexpr vexa_flow_ptype_mask kEthInner = {0, 0};
constexpr vexa_flow_ptype_mask kArp = {0x00000800u, 0};
constexpr vexa_flow_ptype_mask kVlan = {0, 0};
constexpr vexa_flow_ptype_mask kIpv4Other = {0xFDC00000u, 0};
// Bits 22 and 23, the IPv4 types left when UDP, TCP, SCTP and ICMP are taken out; kIpv4L4 holds
// just the UDP, TCP and SCTP ones.
constexpr vexa_flow_ptype_mask kIpv4Only = {0x00C00000u, 0};
constexpr vexa_flow_ptype_mask kIpv4L4 = {0x8D000000u, 0};
constexpr vexa_flow_ptype_mask kIpv6Other = {0, 0x77000000u};
constexpr vexa_flow_ptype_mask kIpv6Only = {0, 0x03000000u};
constexpr vexa_flow_ptype_mask kIpv6L4 = {0, 0x34000000u};
constexpr vexa_flow_ptype_mask kUdp = {0x81000000u, 0x04000000u};
constexpr vexa_flow_ptype_mask kTcp = {0x04000000u, 0x10000000u};
constexpr vexa_flow_ptype_mask kSctp = {0x08000000u, 0x20000000u};
constexpr vexa_flow_ptype_mask kIcmp = {0x10000000u, 0x40000000u};
constexpr vexa_flow_ptype_mask kGre = {0, 0};

bool _vexa_two_of(uint32_t hdrs, uint32_t group) { return vexa_count_bits32(hdrs & group) > 1; }

// The protocol id of field `m` in segment `k` (0 outer, 1 inner).
uint8_t _vexa_flow_prot(uint32_t m, uint32_t k, uint32_t hdrs) {
    const bool inner = k != 0;
    if (m <= 3)
        return inner ? 4 : 1;
    if (m == 4)
        return inner ? 10 : 9;
    if (m == 5 || m == 7 || m == 8 || m == 11 || m == 12)
        return inner ? 33 : 32;
    if (m == 6 || m == 9 || m == 10 || m == 13 || m == 14)
        return inner ? 41 : 40;
    // From here on the id no longer depends on the segment: outer and inner L4, ARP and ICMP
    // fields share theirs.
    if (m == 15 || m == 16 || m == 21)
        return 49;
    if (m == 17 || m == 18)
        return 53;
    if (m == 19 || m == 20)
        return 96;
    if (m >= 22 && m <= 26)
        return 118;
    // The ICMP fields have one number for both IP versions, so the segment's headers must be
    // complete by now; without the IPv4 bit the id is 100.
    if (m == 27 || m == 28)
        return (hdrs & VEXA_FLOW_HDR_IPV4) != 0 ? 98 : 100;
    return 64;  // 29
}

// The field that shares a 16-bit word with `m`, or -1. Fields 7 and 8 start at bits 64 and 72, and
// both fall in the word at byte 8.
int _vexa_flow_sibling(uint32_t m) {
    switch (m) {
    case 7: return 8;
    case 8: return 7;
    case 9: return 10;
    case 10: return 9;
    case 27: return 28;
    case 28: return 27;
    default: return -1;
    }
}

}  // namespace

// Bits are ORed into hdrs and match, so the segments must come in zeroed. On an error they keep
// what was filled in so far.
int vexa_hash_cfg_to_segs(vexa_flow_seg* segs, uint8_t count, const vexa_hash_cfg* cfg) {
    if (segs == nullptr || cfg == nullptr || count == 0 || count > VEXA_FLOW_MAX_SEGS) {
        return VEXA_ERR_PARAM;
    }
    vexa_flow_seg* last = &segs[count - 1];
    for (uint32_t i = 0; i < 32; ++i) {
        if ((cfg->hash_flds & (1ull << i)) == 0) {
            continue;
        }
        if (i >= VEXA_FLOW_FIELD_COUNT) {
            break;  // bits 30 and 31 end the walk
        }
        last->match |= 1ull << i;
        last->fields[i].type = 0;
        // Marks the value, mask and last offsets as unused; only the field's own position matters
        // for hashing.
        last->fields[i].val = last->fields[i].mask = last->fields[i].last = VEXA_FLOW_NO_OFFSET;
        last->hdrs |= kFields[i].hdr;
    }
    last->hdrs |= cfg->addl_hdrs;
    static const uint32_t kOuter[6] = {0, 0, 0xC0000004u, 0xC0000008u, 0x80000204u, 0x80000208u};
    // Types 2 and 4 put IPv4 in the outer segment, 3 and 5 IPv6, and 4 and 5 add GRE. With one
    // segment, segs[0] is also the last one, and these bits would fail the check below.
    if (cfg->hdr_type >= 2 && cfg->hdr_type <= 5 && count > 1) {
        segs[0].hdrs |= kOuter[cfg->hdr_type];
    }
    if ((last->hdrs & ~kLastSegAllowed) != 0) {
        return VEXA_ERR_PARAM;
    }
    // Fields 11 and 13 together, for example, set both the IPv4 and the IPv6 bit and end here.
    if (_vexa_two_of(last->hdrs, VEXA_FLOW_HDR_IPV4 | VEXA_FLOW_HDR_IPV6) || _vexa_two_of(last->hdrs, kL4)) {
        return VEXA_ERR_CFG;
    }
    return VEXA_SUCCESS;
}

void vexa_flow_ptypes(const vexa_flow_seg* segs, uint8_t count, uint32_t* ptypes) {
    // Starts with every type set, since the masks can only take types away.
    for (uint32_t w = 0; w < VEXA_FLOW_PTYPE_WORDS; ++w) {
        ptypes[w] = 0xFFFFFFFFu;
    }
    auto apply = [ptypes](const vexa_flow_ptype_mask& m, bool clear_last) {
        for (uint32_t w = 0; w < VEXA_FLOW_PTYPE_WORDS; ++w) {
            // The masks describe words 0 and 2 only, so the first one applied clears all the other
            // words.
            ptypes[w] &= w == 0 ? m.word0 : w == 2 ? m.word2 : 0;
        }
        if (clear_last) {
            ptypes[VEXA_FLOW_PTYPE_WORDS - 1] = 0;
        }
    };
    for (uint8_t k = 0; k < count; ++k) {
        const uint32_t hdrs = segs[k].hdrs;
        const bool outer = k == 0;
        apply(outer ? kEthOuter : kEthInner, false);
        if (outer && (hdrs & VEXA_FLOW_HDR_ARP) != 0) {
            apply(kArp, true);
        }
        if (!outer && (hdrs & VEXA_FLOW_HDR_VLAN) != 0) {
            apply(kVlan, true);
        }
        const bool other = (hdrs & VEXA_FLOW_HDR_IP_OTHER) != 0;
        const bool l4 = (hdrs & kL4) != 0;
        if ((hdrs & VEXA_FLOW_HDR_IPV4) != 0) {
            // VEXA_FLOW_HDR_IP_OTHER wins over an L4 header. For an outer segment with IPv4 and
            // UDP, word 0 goes from 0xFDC00846 to 0x8D000000 here and to 0x81000000 with kUdp:
            // types 24 and 31.
            apply(other ? kIpv4Other : !l4 ? kIpv4Only : kIpv4L4, false);
        } else if ((hdrs & VEXA_FLOW_HDR_IPV6) != 0) {
            apply(other ? kIpv6Other : !l4 ? kIpv6Only : kIpv6L4, false);
        }
        if ((hdrs & VEXA_FLOW_HDR_UDP) != 0) {
            apply(kUdp, true);
        } else if ((hdrs & VEXA_FLOW_HDR_TCP) != 0) {
            apply(kTcp, true);
        } else if ((hdrs & VEXA_FLOW_HDR_SCTP) != 0) {
            apply(kSctp, true);
        }
        if ((hdrs & VEXA_FLOW_HDR_ICMP) != 0) {
            apply(kIcmp, false);
        } else if (outer && (hdrs & VEXA_FLOW_HDR_GRE) != 0) {
            apply(kGre, true);
        }
    }
}

int vexa_flow_build_es(vexa_hw* hw, vexa_flow_seg* segs, uint8_t count, uint8_t* words, uint32_t word_count,
                       bool reverse) {
    // Every word starts as the empty marker, so those no field claims stay marked as unused.
    for (uint32_t w = 0; w < word_count; ++w) {
        words[4 * w] = VEXA_ES_EMPTY_PROT;
        vexa_put_le16(words + 4 * w + 1, VEXA_ES_EMPTY_OFF);
        words[4 * w + 3] = 0;
    }
    uint32_t used = 0;
    for (uint8_t k = 0; k < count; ++k) {
        vexa_flow_seg* seg = &segs[k];
        bool extracted[VEXA_FLOW_FIELD_COUNT] = {};
        for (uint32_t m = 0; m < VEXA_FLOW_FIELD_COUNT; ++m) {
            if ((seg->match & (1ull << m)) == 0) {
                continue;
            }
            vexa_flow_fld* f = &seg->fields[m];
            f->prot_id = _vexa_flow_prot(m, k, seg->hdrs);
            // Splits the bit offset into an even byte offset and the bits left over: field 8 at
            // bit 72 gives offset 8 and displacement 8.
            f->off = (uint16_t)(kFields[m].off / 16 * 2);
            f->disp = (uint8_t)(kFields[m].off % 16);
            // Counts words in extraction order; under `reverse` the word stands at word_count - 1
            // - idx.
            f->idx = (uint8_t)used;
            const int sib = _vexa_flow_sibling(m);
            uint16_t off = f->off;
            // Rounded up to whole words with the displacement counted in: field 13 (128 bits)
            // takes 8, field 8 (8 bits at displacement 8) takes 1.
            const uint32_t cnt = (kFields[m].size + f->disp + 15u) / 16u;
            for (uint32_t i = 0; i < cnt; ++i, off = (uint16_t)(off + 2)) {
                // Fields are walked in ascending order, so it is the higher one of a pair that
                // finds its sibling done. `extracted` is new for each segment, so an inner field
                // does not reuse an outer word.
                if (sib >= 0 && extracted[sib] && seg->fields[sib].off == off) {
                    continue;  // the sibling's word serves
                }
                // Tested only when a new word is needed, so a sequence that fills all the words
                // exactly still succeeds.
                if (used == word_count) {
                    vexa_trace(hw, "Error processing a flow's packet segments\n");
                    return VEXA_ERR_MAX_LIMIT;
                }
                // IPv4 addresses and TCP ports (fields 11, 12, 15, 16) need 2 + 2 + 1 + 1 = 6
                // words; reversed in 24 words, they fill 23 down to 18.
                const uint32_t at = reverse ? word_count - 1 - used : used;
                words[4 * at] = f->prot_id;
                vexa_put_le16(words + 4 * at + 1, off);
                ++used;
            }
            extracted[m] = true;
        }
    }
    vexa_trace(hw, "Extraction sequence\n");
    for (uint32_t w = 0; w < word_count; ++w) {
        vexa_trace(hw, "%d: p:%3d, o:%3d\n", (int)w, words[4 * w], vexa_le16(words + 4 * w + 1));
    }
    vexa_trace(hw, "------\n");
    return VEXA_SUCCESS;
}

// Fields 11 and 12 with only the IPv4 header give 0x0000000400001800 for type 0 and
// 0x4000000440001800 for type 5. The header mask drops bits 30 and 31 of hdrs, which would
// otherwise run into the header type at the top. `count` must be at least 1.
uint64_t vexa_flow_prof_id(const vexa_flow_seg* segs, uint8_t count, uint32_t hdr_type, uint64_t hash_flds) {
    // The header type's two low bits stand at the top; its third (the GRE types 4 and 5) takes
    // bit 30, which no field uses, so that those profiles do not share the id of types 0 and 1.
    return (hash_flds & kMatchedMask) | (uint64_t)((hdr_type >> 2) & 1) << 30 |
           (uint64_t)(segs[count - 1].hdrs & 0x3FFFFFFFu) << 32 | (uint64_t)(hdr_type & 0x3) << 62;
}

int vexa_flow_add_hw_prof_of_segs(vexa_hw* hw, vexa_flow_seg* segs, uint8_t count, uint64_t prof_id) {
    if (hw == nullptr || segs == nullptr || count == 0 || count > VEXA_FLOW_MAX_SEGS) {
        return VEXA_ERR_PARAM;
    }
    for (uint8_t k = 0; k < count; ++k) {
        const uint32_t h = segs[k].hdrs;
        // Looks at every segment, while vexa_hash_cfg_to_segs checks just the last, and also
        // counts ARP as L3 and ICMP as L4.
        if (_vexa_two_of(h, VEXA_FLOW_HDR_IPV4 | VEXA_FLOW_HDR_IPV6 | VEXA_FLOW_HDR_ARP) ||
            _vexa_two_of(h, VEXA_FLOW_HDR_ICMP | kL4)) {
            return VEXA_ERR_PARAM;
        }
    }
    uint32_t ptypes[VEXA_FLOW_PTYPE_WORDS];
    uint8_t words[VEXA_FLOW_HASH_WORDS * 4];
    vexa_flow_ptypes(segs, count, ptypes);
    // Also writes the extraction position of each matched field back into `segs`. The sequence is
    // laid out from the end of the hash block's words.
    int status = vexa_flow_build_es(hw, segs, count, words, VEXA_FLOW_HASH_WORDS, true);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    uint8_t bitmap[VEXA_FLOW_PTYPE_WORDS * 4];
    for (uint32_t w = 0; w < VEXA_FLOW_PTYPE_WORDS; ++w) {
        // Stored byte by byte in little-endian order, so packet type n is bit n % 8 of byte n / 8
        // on any host: type 26 is bit 2 of byte 3.
        vexa_put_le32(bitmap + 4 * w, ptypes[w]);
    }
    status = vexa_add_hw_prof(hw, VEXA_BLK_RSS, prof_id, bitmap, words);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Error adding a HW flow profile\n");
    }
    return status;
}

int vexa_add_flow_hw_prof(vexa_hw* hw, const vexa_hash_cfg* cfg, uint64_t* prof_id) {
    // Type 6 stands for two types and is refused here; it has to be split into 0 and 1 before the
    // call.
    if (cfg == nullptr || prof_id == nullptr || cfg->hdr_type > 5 || cfg->hash_flds == 0) {
        return VEXA_ERR_PARAM;
    }
    if (cfg->symm != 0) {
        return VEXA_ERR_PARAM;
    }
    // Type 0 hashes the outer headers and needs one segment; the others put the hashed fields in a
    // second, inner one.
    const uint8_t count = cfg->hdr_type == 0 ? 1 : 2;
    vexa_flow_seg* segs = static_cast<vexa_flow_seg*>(vexa_heap_alloc_array(hw, count, sizeof(vexa_flow_seg)));
    if (segs == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    // vexa_hash_cfg_to_segs only adds bits, so leftover heap contents would show up as matched
    // fields and headers.
    memset(segs, 0, sizeof(vexa_flow_seg) * count);
    int status = vexa_hash_cfg_to_segs(segs, count, cfg);
    if (status == VEXA_SUCCESS) {
        *prof_id = vexa_flow_prof_id(segs, count, cfg->hdr_type, segs[count - 1].match & kMatchedMask);
        // The id is already stored in *prof_id at this point, so it is set even when adding the
        // profile fails; it is untouched if the segments could not be built.
        status = vexa_flow_add_hw_prof_of_segs(hw, segs, count, *prof_id);
    }
    // Freed on success and failure alike, as vexa_add_hw_prof is handed only the bitmap, the words
    // and the id.
    vexa_heap_free(hw, segs);
    return status;
}

void vexa_seg_set_field(vexa_flow_seg* seg, uint32_t fld, uint16_t val, uint16_t mask, uint16_t last) {
    // A null segment or a field number of 30 or more is ignored without a report to the caller.
    if (seg == nullptr || fld >= VEXA_FLOW_FIELD_COUNT) {
        return;
    }
    seg->match |= 1ull << fld;
    // Unlike the fields from a hash configuration, which have type 0, this one carries real
    // offsets. The header bit is added as well, so the packet types narrow to those with that
    // header.
    seg->fields[fld].type = VEXA_FLOW_MATCH_RANGE;
    seg->fields[fld].val = val;
    seg->fields[fld].mask = mask;
    seg->fields[fld].last = last;
    seg->hdrs |= kFields[fld].hdr;
}
