// The classes of the switch's field vectors (profiles) in the loaded package segment.
#include "vexa_ddp.h"

#include <cstring>

#include "vexa_ddp_tables.h"
#include "vexa_osdep.h"

namespace {

constexpr uint8_t kProtUdpTunnel = 0x34;  // the UDP tunnel's header, its word at 12 the tenant's
constexpr uint16_t kOffUdpTunnelId = 12;
constexpr uint8_t kProtGre = 0x40;

// Fixed profile numbers are decided first, without reading the vector. Otherwise the first telling
// word wins: a UDP tunnel word needs protocol and offset to match, a GRE word the protocol alone.
// A vector whose words all have the empty offset yields 0, which no mask selects.
uint32_t _vexa_sw_prof_class(uint32_t p, const uint8_t* fv, uint32_t words) {
    if (p == 41 || p == 42 || p == 44 || p == 45) {
        return VEXA_SW_PROF_CLASS_GTPU_NO_PAY;
    }
    if (p == 43 || (p >= 46 && p <= 70)) {
        return VEXA_SW_PROF_CLASS_GTPU;
    }
    bool other = false;
    for (uint32_t w = 0; w < words; ++w) {
        // A word takes 4 bytes: the protocol in byte 0 and the offset, little-endian, in bytes 1
        // and 2.
        const uint8_t prot = fv[4 * w];
        const uint16_t off = vexa_le16(fv + 4 * w + 1);
        if (prot == kProtUdpTunnel && off == kOffUdpTunnelId) {
            return VEXA_SW_PROF_CLASS_UDP_TUNNEL;
        }
        if (prot == kProtGre) {
            return VEXA_SW_PROF_CLASS_GRE;
        }
        other = other || off != VEXA_ES_EMPTY_OFF;
    }
    return other ? VEXA_SW_PROF_CLASS_PLAIN : 0;
}

}  // namespace

// The bitmap is cleared before anything else, so without a loaded package the caller gets an empty
// set. It must hold VEXA_SW_PROF_BITMAP_WORDS words.
void vexa_classify_sw_profiles(vexa_hw* hw, uint32_t mask, uint32_t* bitmap) {
    memset(bitmap, 0, VEXA_SW_PROF_BITMAP_WORDS * 4);
    const vexa_ddp_state* st = hw->ddp;
    if (st == nullptr || st->seg == nullptr) {
        return;
    }
    // A stored word count of zero or above the vector's size is replaced by the full size, which
    // keeps the scan inside one vector.
    const uint32_t words = st->sw_fv_words != 0 && st->sw_fv_words <= VEXA_FV_WORDS ? st->sw_fv_words : VEXA_FV_WORDS;
    vexa_pkg_iter it;
    uint32_t p = 0;
    for (const uint8_t* fv = vexa_pkg_iter_entries(st->seg, &it, VEXA_SECT_SW_FV, &p, vexa_fv_entry_at); fv != nullptr;
         fv = vexa_pkg_iter_entries(nullptr, &it, VEXA_SECT_SW_FV, &p, vexa_fv_entry_at)) {
        if (p < VEXA_SW_PROF_BITMAP_WORDS * 32 && (_vexa_sw_prof_class(p, fv, words) & mask) != 0) {
            // Profile 70 becomes bit 6 of word 2. Profiles beyond the bitmap are dropped by the
            // test above.
            bitmap[p / 32] |= 1u << (p % 32);
        }
    }
}

namespace {

uint32_t _vexa_sw_words(const vexa_ddp_state* st) {
    return st->sw_fv_words != 0 && st->sw_fv_words <= VEXA_FV_WORDS ? st->sw_fv_words : VEXA_FV_WORDS;
}

bool _vexa_fv_has(const uint8_t* fv, uint32_t words, uint8_t prot, uint16_t off) {
    for (uint32_t w = 0; w < words; ++w) {
        if (fv[4 * w] == prot && vexa_le16(fv + 4 * w + 1) == off) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Scans the vectors from the start on each call. The result points into the loaded segment and
// must not outlive it; null means there is no package or no such profile.
const uint8_t* vexa_sw_fv_of(vexa_hw* hw, uint32_t prof) {
    const vexa_ddp_state* st = hw != nullptr ? hw->ddp : nullptr;
    if (st == nullptr || st->seg == nullptr) {
        return nullptr;
    }
    vexa_pkg_iter it;
    uint32_t p = 0;
    for (const uint8_t* fv = vexa_pkg_iter_entries(st->seg, &it, VEXA_SECT_SW_FV, &p, vexa_fv_entry_at); fv != nullptr;
         fv = vexa_pkg_iter_entries(nullptr, &it, VEXA_SECT_SW_FV, &p, vexa_fv_entry_at)) {
        if (p == prof) {
            return fv;
        }
    }
    return nullptr;
}

// The bitmap is input and output: of the profiles set in it, those whose vector holds all
// requested words stay. Parameter errors leave it untouched, but when nothing matches it is
// emptied before the error is returned.
int vexa_collect_sw_profiles(vexa_hw* hw, const uint8_t* words, uint32_t count, uint32_t* bitmap) {
    const vexa_ddp_state* st = hw != nullptr ? hw->ddp : nullptr;
    if (count == 0 || words == nullptr || bitmap == nullptr || st == nullptr || st->seg == nullptr) {
        return VEXA_ERR_PARAM;
    }
    const uint32_t fv_words = _vexa_sw_words(st);
    // Survivors are gathered apart, because the loop still reads the caller's bitmap as its
    // filter.
    uint32_t kept[VEXA_SW_PROF_BITMAP_WORDS] = {};
    bool any = false;
    vexa_pkg_iter it;
    uint32_t p = 0;
    for (const uint8_t* fv = vexa_pkg_iter_entries(st->seg, &it, VEXA_SECT_SW_FV, &p, vexa_fv_entry_at); fv != nullptr;
         fv = vexa_pkg_iter_entries(nullptr, &it, VEXA_SECT_SW_FV, &p, vexa_fv_entry_at)) {
        if (p >= VEXA_SW_PROF_BITMAP_WORDS * 32 || (bitmap[p / 32] & (1u << (p % 32))) == 0) {
            continue;
        }
        bool all = true;
        for (uint32_t k = 0; k < count && all; ++k) {
            all = _vexa_fv_has(fv, fv_words, words[4 * k], vexa_le16(words + 4 * k + 1));
        }
        if (all) {
            kept[p / 32] |= 1u << (p % 32);
            any = true;
        }
    }
    memcpy(bitmap, kept, sizeof(kept));
    if (!any) {
        vexa_trace_info(hw, "Required profiles not found in currently loaded QRW package");
        return VEXA_ERR_CFG;
    }
    return VEXA_SUCCESS;
}

// Writes one mask per profile found in the package; the caller's array needs `profiles` elements,
// and those of profiles not found keep their old value.
void vexa_mark_free_result_words(vexa_hw* hw, uint64_t* free_words, uint32_t profiles) {
    const vexa_ddp_state* st = hw != nullptr ? hw->ddp : nullptr;
    if (st == nullptr || st->seg == nullptr || free_words == nullptr) {
        return;
    }
    vexa_pkg_iter it;
    uint32_t p = 0;
    for (const uint8_t* fv = vexa_pkg_iter_entries(st->seg, &it, VEXA_SECT_SW_FV, &p, vexa_fv_entry_at); fv != nullptr;
         fv = vexa_pkg_iter_entries(nullptr, &it, VEXA_SECT_SW_FV, &p, vexa_fv_entry_at)) {
        if (p >= profiles) {
            continue;
        }
        free_words[p] = 0;
        // Word 0 is left out, so bit 0 is clear in each mask written. A word counts as free when
        // both its protocol and its offset are the empty ones.
        for (uint32_t w = 1; w < VEXA_FV_WORDS; ++w) {
            if (fv[4 * w] == VEXA_ES_EMPTY_PROT && vexa_le16(fv + 4 * w + 1) == VEXA_ES_EMPTY_OFF) {
                free_words[p] |= 1ull << w;
            }
        }
    }
}
