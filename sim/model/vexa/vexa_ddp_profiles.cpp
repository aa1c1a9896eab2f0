// The classification blocks of the simulated firmware's package (vexa_ddp_firmware.h): what the
// package's sections and the run-time updates after them say, later sections overriding
// earlier ones. A frame's packet type gives its packet-type group (translation 1), the VSI its
// VSI group (translation 2); the profile TCAM entry with the lowest address among those
// allocated whose key matches {0, 0, packet-type group, VSI group} names the profile, whose
// extraction sequence says which words the block takes from the frame.
#include <map>
#include <utility>

#include "model/vexa/vexa_ddp_firmware.h"

namespace hostsim::vexa {

namespace {

struct BlockInfo {
    uint32_t xlt1, xlt2, tcam, extraction;
    uint16_t tcamResource;
    uint32_t words;  // per extraction sequence
};
constexpr BlockInfo kBlocks[] = {
    {12, 13, 14, 16, 73, 48}, {22, 23, 24, 26, 0, 32}, {32, 33, 34, 36, 0, 24},
    {42, 43, 44, 46, 97, 24}, {82, 83, 84, 86, 105, 24},
};
constexpr size_t kTcamEntry = 13;
constexpr size_t kKeyHalf = 5;

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// Whether the 10-byte key (key, then inverted key) matches the value bit by bit: key 1 and
// inverted 1 match anything, 0 and 0 nothing, otherwise the inverted bit is the value's.
bool keyMatches(const uint8_t* key, const uint8_t (&value)[kKeyHalf]) {
    for (size_t i = 0; i < kKeyHalf; ++i) {
        for (uint32_t bit = 0; bit < 8; ++bit) {
            const bool k = (key[i] >> bit & 1) != 0;
            const bool inv = (key[kKeyHalf + i] >> bit & 1) != 0;
            const bool v = (value[i] >> bit & 1) != 0;
            if ((k && inv) || (!k && inv && v) || (k && !inv && !v)) {
                continue;
            }
            return false;
        }
    }
    return true;
}

}  // namespace

int DdpEngine::profileFor(uint32_t block, uint16_t vsi, uint16_t ptype) const {
    if (block >= sizeof(kBlocks) / sizeof(kBlocks[0])) {
        return -1;
    }
    const BlockInfo& b = kBlocks[block];
    auto walk = [&](uint32_t type, size_t header, size_t entry, auto&& take) {
        auto [from, to] = sections_.equal_range(type);
        for (auto it = from; it != to; ++it) {
            const std::vector<uint8_t>& s = it->second;
            if (s.size() < header) {
                continue;
            }
            const size_t count = le16(s.data());
            const size_t first = header == 4 ? le16(&s[2]) : 0;
            for (size_t i = 0; i < count && header + (i + 1) * entry <= s.size(); ++i) {
                take(first + i, &s[header + i * entry]);
            }
        }
    };
    int ptg = -1;
    walk(b.xlt1, 4, 1, [&](size_t index, const uint8_t* e) {
        if (index == ptype) {
            ptg = e[0];
        }
    });
    int vsig = -1;
    walk(b.xlt2, 4, 2, [&](size_t index, const uint8_t* e) {
        if (index == vsi) {
            vsig = le16(e);
        }
    });
    if (ptg <= 0 || vsig < 0) {
        return -1;
    }
    std::map<uint16_t, std::pair<std::vector<uint8_t>, uint8_t>> entries;  // by address
    walk(b.tcam, 2, kTcamEntry, [&](size_t, const uint8_t* e) {
        entries[le16(e)] = {std::vector<uint8_t>(e + 2, e + 2 + 2 * kKeyHalf), e[2 + 2 * kKeyHalf]};
    });
    auto allocated = allocated_.find(b.tcamResource);
    const uint8_t value[kKeyHalf] = {0, 0, (uint8_t)ptg, (uint8_t)vsig, (uint8_t)(vsig >> 8)};
    for (const auto& [address, e] : entries) {
        if (allocated != allocated_.end() && allocated->second.count(address) != 0 && keyMatches(e.first.data(), value)) {
            return e.second;
        }
    }
    return -1;
}

std::vector<uint8_t> DdpEngine::extraction(uint32_t block, uint16_t profile) const {
    if (block >= sizeof(kBlocks) / sizeof(kBlocks[0])) {
        return {};
    }
    const BlockInfo& b = kBlocks[block];
    const size_t bytes = (size_t)b.words * 4;
    std::vector<uint8_t> words;
    auto [from, to] = sections_.equal_range(b.extraction);
    for (auto it = from; it != to; ++it) {
        const std::vector<uint8_t>& s = it->second;
        if (s.size() < 4) {
            continue;
        }
        const size_t count = le16(s.data());
        const size_t first = le16(&s[2]);
        if (profile >= first && profile - first < count && 4 + (profile - first + 1) * bytes <= s.size()) {
            const size_t at = 4 + (profile - first) * bytes;
            words.assign(s.begin() + (long)at, s.begin() + (long)(at + bytes));
        }
    }
    return words;
}

}  // namespace hostsim::vexa
