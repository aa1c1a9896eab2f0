// Flow hash profiles of the hash block: the segments a hash configuration makes, the
// extraction sequence built for them, and, through the simulated firmware's hash of a frame by
// that sequence, that a profile hashes exactly the fields it names.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "model/vexa/vexa_ddp_firmware.h"
#include "shared/vexa_ddp.h"
#include "shared/vexa_ddp_tables.h"
#include "shared/vexa_flow.h"
#include "shared/vexa_osdep.h"

namespace vexa_flow_hash_test {

uint64_t Fields(std::initializer_list<uint32_t> fields) {
    uint64_t word = 0;
    for (uint32_t f : fields) {
        word |= 1ull << f;
    }
    return word;
}

struct SegmentCase {
    const char* name;
    uint64_t fields;
    uint32_t hdrType;
    int expected;
};

TEST(VexaFlowHash, OnlyL3AndL4FieldsOfOneKindMayBeHashed) {
    const SegmentCase cases[] = {
        {"IPv4 and UDP", Fields({11, 12, 17, 18}), 0, VEXA_SUCCESS},
        {"IPv6 and TCP, inner", Fields({13, 14, 15, 16}), 3, VEXA_SUCCESS},
        {"Ethernet destination", Fields({0, 11}), 0, VEXA_ERR_PARAM},
        {"VLAN", Fields({2}), 0, VEXA_ERR_PARAM},
        {"ARP sender", Fields({22}), 0, VEXA_ERR_PARAM},
        {"ICMP type", Fields({27}), 0, VEXA_ERR_PARAM},
        {"GRE key", Fields({29}), 0, VEXA_ERR_PARAM},
        {"IPv4 and IPv6 sources", Fields({11, 13}), 0, VEXA_ERR_CFG},
        {"TCP and UDP ports", Fields({15, 17}), 0, VEXA_ERR_CFG},
    };
    for (const SegmentCase& c : cases) {
        vexa_flow_seg segs[2] = {};
        const vexa_hash_cfg cfg = {0, c.fields, c.hdrType, 0};
        EXPECT_EQ(vexa_hash_cfg_to_segs(segs, c.hdrType == 0 ? 1 : 2, &cfg), c.expected) << c.name;
    }
}

// The sequence of IPv4/UDP: source and destination address and both ports, filled from the
// last word down; TTL and protocol (siblings) share one word.
TEST(VexaFlowHash, TheExtractionSequenceNamesEachFieldOnceFromTheEnd) {
    vexa_hw hw = {};
    vexa_flow_seg segs[1] = {};
    const vexa_hash_cfg cfg = {0, Fields({11, 12, 17, 18}), 0, 0};
    ASSERT_EQ(vexa_hash_cfg_to_segs(segs, 1, &cfg), VEXA_SUCCESS);
    EXPECT_EQ(segs[0].hdrs, VEXA_FLOW_HDR_IPV4 | VEXA_FLOW_HDR_UDP);
    uint8_t words[VEXA_FLOW_HASH_WORDS * 4];
    ASSERT_EQ(vexa_flow_build_es(&hw, segs, 1, words, VEXA_FLOW_HASH_WORDS, true), VEXA_SUCCESS);
    const std::pair<uint8_t, uint16_t> expected[] = {{32, 12}, {32, 14}, {32, 16}, {32, 18}, {53, 0}, {53, 2}};
    for (uint32_t i = 0; i < 6; ++i) {
        const uint8_t* w = words + 4 * (VEXA_FLOW_HASH_WORDS - 1 - i);
        EXPECT_EQ(w[0], expected[i].first) << i;
        EXPECT_EQ(vexa_le16(w + 1), expected[i].second) << i;
    }
    EXPECT_EQ(words[4 * (VEXA_FLOW_HASH_WORDS - 7)], VEXA_ES_EMPTY_PROT);

    vexa_flow_seg siblings[1] = {};
    siblings[0].hdrs = VEXA_FLOW_HDR_IPV4;
    siblings[0].match = Fields({7, 8});
    ASSERT_EQ(vexa_flow_build_es(&hw, siblings, 1, words, VEXA_FLOW_HASH_WORDS, false), VEXA_SUCCESS);
    EXPECT_EQ(words[0], 32);
    EXPECT_EQ(vexa_le16(words + 1), 8);
    EXPECT_EQ(words[4], VEXA_ES_EMPTY_PROT);  // the protocol byte shares the TTL's word
}

TEST(VexaFlowHash, ASequenceLongerThanTheBlockTakesIsRefused) {
    vexa_hw hw = {};
    // Both IPv6 addresses and both ports of an inner and an outer segment: 36 words.
    vexa_flow_seg segs[2] = {};
    for (vexa_flow_seg& s : segs) {
        s.hdrs = VEXA_FLOW_HDR_IPV6 | VEXA_FLOW_HDR_UDP;
        s.match = Fields({13, 14, 17, 18});
    }
    uint8_t words[VEXA_FLOW_HASH_WORDS * 4];
    EXPECT_EQ(vexa_flow_build_es(&hw, segs, 2, words, VEXA_FLOW_HASH_WORDS, true), VEXA_ERR_MAX_LIMIT);
}

// An Ethernet / IPv4 / UDP frame; `change` edits it before the checksum-free bytes are final.
std::vector<uint8_t> Frame(const std::function<void(std::vector<uint8_t>&)>& change = {}) {
    std::vector<uint8_t> f(14 + 20 + 8 + 16, 0);
    const uint8_t head[] = {0x00, 0x1E, 0x6C, 0, 0, 1, 0x00, 0x1E, 0x6C, 0, 0, 2, 0x08, 0x00};
    memcpy(f.data(), head, sizeof(head));
    uint8_t* ip = &f[14];
    ip[0] = 0x45;
    ip[8] = 64;  // TTL
    ip[9] = 17;  // UDP
    const uint8_t addresses[] = {192, 168, 1, 10, 192, 168, 1, 20};
    memcpy(ip + 12, addresses, sizeof(addresses));
    uint8_t* udp = &f[34];
    udp[0] = 0x12, udp[1] = 0x34, udp[2] = 0x12, udp[3] = 0xB5;
    if (change) {
        change(f);
    }
    return f;
}

// A profile for IPv4/UDP made by the shared code: frames that differ only where the profile
// does not look hash alike; a change in a named field changes the hash.
TEST(VexaFlowHash, AnIpv4UdpProfileHashesTheFieldsItNamesAndNoOthers) {
    vexa_hw hw = {};
    vexa_flow_seg segs[1] = {};
    const vexa_hash_cfg cfg = {0, Fields({11, 12, 17, 18}), 0, 0};
    ASSERT_EQ(vexa_hash_cfg_to_segs(segs, 1, &cfg), VEXA_SUCCESS);
    uint8_t words[VEXA_FLOW_HASH_WORDS * 4];
    ASSERT_EQ(vexa_flow_build_es(&hw, segs, 1, words, VEXA_FLOW_HASH_WORDS, true), VEXA_SUCCESS);
    auto hash = [&](const std::vector<uint8_t>& frame) {
        return hostsim::vexa::DdpEngine::flowHash(frame, words, VEXA_FLOW_HASH_WORDS);
    };
    const uint32_t base = hash(Frame());
    struct Change {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> edit;
        bool named;
    };
    const Change changes[] = {
        {"TTL", [](std::vector<uint8_t>& f) { f[14 + 8] = 3; }, false},
        {"source MAC", [](std::vector<uint8_t>& f) { f[11] = 9; }, false},
        {"payload", [](std::vector<uint8_t>& f) { f[50] = 0xAA; }, false},
        {"identification", [](std::vector<uint8_t>& f) { f[14 + 4] = 0x77; }, false},
        {"source address", [](std::vector<uint8_t>& f) { f[14 + 15] = 11; }, true},
        {"destination address", [](std::vector<uint8_t>& f) { f[14 + 16] = 10; }, true},
        {"source port", [](std::vector<uint8_t>& f) { f[34 + 1] = 0x35; }, true},
        {"destination port", [](std::vector<uint8_t>& f) { f[34 + 3] = 0xB6; }, true},
    };
    for (const Change& c : changes) {
        EXPECT_EQ(hash(Frame(c.edit)) != base, c.named) << c.name;
    }
}

// The profile goes into the hash block with the packet types of IPv4/UDP; a second
// configuration with the same fields shares its extraction sequence.
TEST(VexaFlowHash, AFlowProfileSelectsTheUdpPacketTypesOfIpv4) {
    vexa_flow_seg segs[1] = {};
    segs[0].hdrs = VEXA_FLOW_HDR_IPV4 | VEXA_FLOW_HDR_UDP;
    uint32_t ptypes[VEXA_FLOW_PTYPE_WORDS];
    vexa_flow_ptypes(segs, 1, ptypes);
    EXPECT_EQ(ptypes[0], 0x81000000u);  // packet types 24 and 31
    for (uint32_t w = 1; w < VEXA_FLOW_PTYPE_WORDS; ++w) {
        EXPECT_EQ(ptypes[w], 0u) << w;
    }
    segs[0].hdrs = VEXA_FLOW_HDR_IPV6 | VEXA_FLOW_HDR_TCP;
    vexa_flow_ptypes(segs, 1, ptypes);
    EXPECT_EQ(ptypes[0], 0u);
    EXPECT_EQ(ptypes[2], 0x10000000u);  // packet type 92
}

}  // namespace vexa_flow_hash_test
