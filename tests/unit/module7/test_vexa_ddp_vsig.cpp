// Package profiles attached to VSIs on the simulated 100-gigabit adapter with the simulator's
// package loaded: the VSI groups the host keeps for the VSIs' profile lists, and what the
// firmware makes of the updates sent (the profile a VSI's frame of a packet type gets, its
// extraction sequence, the TCAM entries held); the TCAM key encoding and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "fault_sweep.h"
#include "model/vexa/vexa_ddp_firmware.h"
#include "model/vexa/vexa_ddp_package.h"
#include "shared/vexa_ddp.h"
#include "shared/vexa_ddp_tables.h"
#include "shared/vexa_ddp_vsig.h"
#include "shared/vexa_flow.h"
#include "test_vexa_switch_fixture.h"

namespace vexa_ddp_vsig_test {

using vexatest::VexaSwitchHost;

constexpr uint32_t kBlk = VEXA_BLK_RSS;
constexpr uint16_t kTcamType = 97;  // the hash block's TCAM entries
constexpr uint64_t kAddrs = 0xA;    // cookies
constexpr uint64_t kPorts = 0xB;
constexpr uint16_t kVsi = 5, kOther = 6;
constexpr uint16_t kUdp = hostsim::vexa::kPtypeIpv4Udp, kTcp = hostsim::vexa::kPtypeIpv4Tcp;

class VexaDdpVsig : public VexaSwitchHost {
protected:
    void SetUp() override {
        VexaSwitchHost::SetUp();
        const std::vector<uint8_t> p = hostsim::vexa::buildDdpPackage(hostsim::vexa::DdpPackageOptions{});
        ASSERT_EQ(KorWriteQrwPackage(handle, p.data(), (uint32_t)p.size()), KOR_SUCCESS);
        b = vexa_blk_of(hw, kBlk);
        ASSERT_NE(b, nullptr);
        // Addresses for IPv4 UDP and TCP frames, ports for UDP frames only.
        ASSERT_EQ(AddProfile(kAddrs, {kUdp, kTcp}, {{32, 12}, {32, 14}, {32, 16}, {32, 18}}), VEXA_SUCCESS);
        ASSERT_EQ(AddProfile(kPorts, {kUdp}, {{53, 0}, {53, 2}}), VEXA_SUCCESS);
    }
    hostsim::vexa::DdpEngine& Fw() {
        auto& model =
            dynamic_cast<hostsim::vexa::VexaModel&>(host().function(hostsim::PciLocation{0, 0xAF, 0, 0})->model());
        return model.firmware().ddp();
    }
    std::vector<uint8_t> Words(std::initializer_list<std::pair<uint8_t, uint16_t>> words) const {
        std::vector<uint8_t> es(VEXA_FLOW_HASH_WORDS * 4, 0);
        for (uint32_t w = 0; w < VEXA_FLOW_HASH_WORDS; ++w) {
            es[4 * w] = VEXA_ES_EMPTY_PROT;
            vexa_put_le16(&es[4 * w + 1], VEXA_ES_EMPTY_OFF);
        }
        uint32_t w = 0;
        for (const auto& [prot, off] : words) {
            es[4 * w] = prot;
            vexa_put_le16(&es[4 * w + 1], off);
            ++w;
        }
        return es;
    }
    int AddProfile(uint64_t cookie, std::initializer_list<uint16_t> ptypes,
                   std::initializer_list<std::pair<uint8_t, uint16_t>> words) {
        uint8_t bitmap[VEXA_XLT1_PTYPES / 8] = {};
        for (uint16_t p : ptypes) {
            bitmap[p / 8] |= (uint8_t)(1u << (p % 8));
        }
        const std::vector<uint8_t> es = Words(words);
        return vexa_add_hw_prof(hw, kBlk, cookie, bitmap, es.data());
    }
    int ProfId(uint64_t cookie) {
        uint8_t id = 0;
        return vexa_prof_map_id(hw, kBlk, cookie, &id) == VEXA_SUCCESS ? id : -1;
    }
    uint16_t Group(uint16_t vsi) {
        uint16_t vsig = 0;
        EXPECT_EQ(vexa_vsig_of_vsi(hw, kBlk, vsi, &vsig), VEXA_SUCCESS);
        return vsig;
    }
    uint32_t GroupsInUse() const {
        uint32_t n = 0;
        for (uint32_t g = 0; g < VEXA_XLT2_VSIS; ++g) {
            n += b->vsigs[g].in_use ? 1 : 0;
        }
        return n;
    }

    vexa_blk_tables* b = nullptr;
};

TEST_F(VexaDdpVsig, TheFirstProfileOfAVsisListThatCoversAPacketTypeIsTheOneItsFramesGet) {
    const int addrs = ProfId(kAddrs), ports = ProfId(kPorts);
    ASSERT_GE(addrs, 0);
    ASSERT_NE(addrs, ports);
    ASSERT_EQ(vexa_add_prof_to_vsi(hw, kBlk, kVsi, kAddrs), VEXA_SUCCESS);
    EXPECT_EQ(Fw().profileFor(kBlk, kVsi, kUdp), addrs);
    EXPECT_EQ(Fw().profileFor(kBlk, kVsi, kTcp), addrs);
    EXPECT_EQ(Fw().profileFor(kBlk, kOther, kUdp), -1) << "another VSI has no profile";
    EXPECT_EQ(Fw().extraction(kBlk, (uint16_t)addrs), Words({{32, 12}, {32, 14}, {32, 16}, {32, 18}}));
    EXPECT_EQ(Fw().allocatedCount(kTcamType), 2u) << "one entry per packet-type group";

    // A second VSI with the same list shares the group and its entries.
    ASSERT_EQ(vexa_add_prof_to_vsi(hw, kBlk, kOther, kAddrs), VEXA_SUCCESS);
    EXPECT_EQ(Group(kOther), Group(kVsi));
    EXPECT_EQ(Fw().profileFor(kBlk, kOther, kTcp), addrs);
    EXPECT_EQ(Fw().allocatedCount(kTcamType), 2u);

    // The ports profile goes in front of the first VSI's list: a group of its own.
    ASSERT_EQ(vexa_add_prof_to_vsi(hw, kBlk, kVsi, kPorts), VEXA_SUCCESS);
    EXPECT_NE(Group(kVsi), Group(kOther));
    EXPECT_EQ(Fw().profileFor(kBlk, kVsi, kUdp), ports);
    EXPECT_EQ(Fw().profileFor(kBlk, kVsi, kTcp), addrs) << "the ports profile has no TCP frames";
    EXPECT_EQ(Fw().profileFor(kBlk, kOther, kUdp), addrs);
    EXPECT_EQ(Fw().allocatedCount(kTcamType), 4u) << "the new group's UDP entry of the addresses stays off";
    EXPECT_EQ(vexa_add_prof_to_vsi(hw, kBlk, kVsi, kPorts), VEXA_ERR_ALREADY_EXISTS);

    // Without it again the VSI, alone in its group, keeps the group: the addresses profile's
    // UDP entry is on again there.
    const uint16_t own = Group(kVsi);
    ASSERT_EQ(vexa_remove_prof_from_vsi(hw, kBlk, kVsi, kPorts), VEXA_SUCCESS);
    EXPECT_EQ(Group(kVsi), own);
    EXPECT_EQ(Fw().profileFor(kBlk, kVsi, kUdp), addrs);
    EXPECT_EQ(Fw().allocatedCount(kTcamType), 4u);
    EXPECT_EQ(vexa_remove_prof_from_vsi(hw, kBlk, kVsi, kPorts), VEXA_ERR_DOES_NOT_EXIST);

    // The last VSIs leave: no group, no entry, nothing a frame gets.
    ASSERT_EQ(vexa_remove_prof_from_vsi(hw, kBlk, kVsi, kAddrs), VEXA_SUCCESS);
    EXPECT_EQ(Group(kVsi) & VEXA_VSIG_INDEX_MASK, 0);
    EXPECT_FALSE(b->vsigs[own & VEXA_VSIG_INDEX_MASK].in_use);
    EXPECT_EQ(Fw().profileFor(kBlk, kVsi, kUdp), -1);
    EXPECT_EQ(Fw().profileFor(kBlk, kOther, kUdp), addrs);
    EXPECT_EQ(Fw().allocatedCount(kTcamType), 2u);
    ASSERT_EQ(vexa_remove_prof_from_vsi(hw, kBlk, kOther, kAddrs), VEXA_SUCCESS);
    EXPECT_EQ(Fw().profileFor(kBlk, kOther, kUdp), -1);
    EXPECT_EQ(GroupsInUse(), 0u);
    EXPECT_EQ(Fw().allocatedCount(kTcamType), 0u);
}

TEST_F(VexaDdpVsig, ARemovedProfileLeavesEveryVsiThatHadIt) {
    const uint16_t vsis[] = {kVsi, kOther};
    ASSERT_EQ(vexa_add_prof_to_vsis(hw, kBlk, vsis, 2, kAddrs), VEXA_SUCCESS);
    ASSERT_EQ(vexa_add_prof_to_vsi(hw, kBlk, kVsi, kPorts), VEXA_SUCCESS);
    const int ports = ProfId(kPorts);
    ASSERT_EQ(vexa_remove_hw_prof(hw, kBlk, kAddrs), VEXA_SUCCESS);
    EXPECT_EQ(vexa_find_prof_map(hw, kBlk, kAddrs), nullptr);
    EXPECT_EQ(Fw().profileFor(kBlk, kOther, kTcp), -1);
    EXPECT_EQ(Fw().profileFor(kBlk, kVsi, kTcp), -1);
    EXPECT_EQ(Fw().profileFor(kBlk, kVsi, kUdp), ports) << "the other profile stays";
    EXPECT_EQ(vexa_remove_prof_from_vsis(hw, kBlk, vsis, 1, kPorts), VEXA_SUCCESS);
    EXPECT_EQ(Fw().allocatedCount(kTcamType), 0u);
}

TEST_F(VexaDdpVsig, RefusedAttachesAndMovesChangeNothing) {
    const uint32_t updates = Fw().updates();
    EXPECT_EQ(vexa_add_prof_to_vsi(hw, kBlk, kVsi, 0x99), VEXA_ERR_DOES_NOT_EXIST) << "no such profile";
    EXPECT_EQ(vexa_remove_prof_from_vsi(hw, kBlk, kVsi, kAddrs), VEXA_ERR_DOES_NOT_EXIST) << "in no group";
    EXPECT_EQ(vexa_move_vsi_to_vsig(hw, kBlk, kVsi, 0), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_add_prof_to_vsi(hw, 1, kVsi, kAddrs), VEXA_ERR_DOES_NOT_EXIST) << "a block without it";
    // Every group taken: there is none for the VSI.
    for (uint32_t g = 1; g < VEXA_XLT2_VSIS; ++g) {
        b->vsigs[g].in_use = 1;
    }
    EXPECT_EQ(vexa_add_prof_to_vsi(hw, kBlk, kVsi, kAddrs), VEXA_ERR_HW_TABLE);
    for (uint32_t g = 1; g < VEXA_XLT2_VSIS; ++g) {
        b->vsigs[g].in_use = 0;
    }
    EXPECT_EQ(Fw().updates(), updates);
    EXPECT_EQ(Fw().allocatedCount(kTcamType), 0u);
    EXPECT_EQ(Group(kVsi), 0);
    // A firmware that refuses the update: the host's tables stay as the firmware's (no group,
    // no TCAM entry), and the next attach sends the extraction sequence again.
    SetKnob("fw_fail_opcode", VEXA_AQC_UPDATE_PKG);
    EXPECT_NE(vexa_add_prof_to_vsi(hw, kBlk, kVsi, kAddrs), VEXA_SUCCESS);
    SetKnob("fw_fail_opcode", 0);
    EXPECT_EQ(Group(kVsi), 0);
    EXPECT_EQ(GroupsInUse(), 0u);
    EXPECT_EQ(Fw().allocatedCount(kTcamType), 0u);
    ASSERT_EQ(vexa_add_prof_to_vsi(hw, kBlk, kOther, kAddrs), VEXA_SUCCESS);
    EXPECT_FALSE(Fw().extraction(kBlk, (uint16_t)ProfId(kAddrs)).empty());
    // The same for a detach: the VSI keeps its group and its frames their profile.
    const uint16_t group = Group(kOther);
    SetKnob("fw_fail_opcode", VEXA_AQC_UPDATE_PKG);
    EXPECT_NE(vexa_remove_prof_from_vsi(hw, kBlk, kOther, kAddrs), VEXA_SUCCESS);
    SetKnob("fw_fail_opcode", 0);
    EXPECT_EQ(Group(kOther), group);
    EXPECT_EQ(Fw().allocatedCount(kTcamType), 2u);
    EXPECT_EQ(Fw().profileFor(kBlk, kOther, kUdp), ProfId(kAddrs));
    ASSERT_EQ(vexa_remove_prof_from_vsi(hw, kBlk, kOther, kAddrs), VEXA_SUCCESS);
    EXPECT_EQ(Fw().allocatedCount(kTcamType), 0u);
}

// The whole-table writes: the firmware's translation tables become the host's.
TEST_F(VexaDdpVsig, TheWholeTableWritesGiveTheFirmwareTheHostsGroups) {
    ASSERT_EQ(vexa_add_prof_to_vsi(hw, kBlk, kVsi, kPorts), VEXA_SUCCESS);
    const int ports = ProfId(kPorts);
    EXPECT_EQ(Fw().profileFor(kBlk, kVsi, kTcp), -1) << "the ports profile has no TCP frames";
    // TCP frames join the UDP frames' packet-type group.
    b->ptypes[kTcp].ptg = b->ptypes[kUdp].ptg;
    const uint32_t updates = Fw().updates();
    ASSERT_EQ(vexa_write_xlt1(hw, kBlk), VEXA_SUCCESS);
    EXPECT_EQ(Fw().updates(), updates + 1);
    EXPECT_EQ(Fw().profileFor(kBlk, kVsi, kTcp), ports);

    // The attach left the VSI's group marked changed: one update for it, then none.
    ASSERT_TRUE(b->vsis[kVsi].changed);
    ASSERT_EQ(vexa_write_changed_xlt2(hw, kBlk), VEXA_SUCCESS);
    EXPECT_EQ(Fw().updates(), updates + 2);
    EXPECT_FALSE(b->vsis[kVsi].changed);
    ASSERT_EQ(vexa_write_changed_xlt2(hw, kBlk), VEXA_SUCCESS);
    EXPECT_EQ(Fw().updates(), updates + 2);
    EXPECT_EQ(Fw().profileFor(kBlk, kVsi, kUdp), ports);
}

// The tunnel replay programs each open tunnel again and keeps its count; a refused update
// stops it with the tunnel as it was.
TEST_F(VexaDdpVsig, TheTunnelReplayProgramsEachOpenTunnelAgainWithItsCount) {
    ASSERT_EQ(vexa_create_tunnel(hw, VEXA_TUNNEL_VXLAN, 8472), VEXA_SUCCESS);
    ASSERT_EQ(vexa_create_tunnel(hw, VEXA_TUNNEL_VXLAN, 8472), VEXA_SUCCESS);
    ASSERT_EQ(vexa_create_tunnel(hw, VEXA_TUNNEL_GENEVE, 6081), VEXA_SUCCESS);
    const vexa_pkg_tables* t = hw->ddp->tables;
    uint16_t vxlan = 0, geneve = 0;
    ASSERT_TRUE(vexa_tunnel_port_in_use(hw, 8472, &vxlan));
    ASSERT_TRUE(vexa_tunnel_port_in_use(hw, 6081, &geneve));
    const uint32_t updates = Fw().updates();
    ASSERT_EQ(vexa_replay_tunnels(hw), VEXA_SUCCESS);
    EXPECT_EQ(Fw().updates(), updates + 4) << "each taken away and programmed again";
    EXPECT_EQ(t->tunnels[vxlan].ref, 2);
    EXPECT_EQ(t->tunnels[geneve].ref, 1);
    EXPECT_EQ(Fw().tunnelPorts(), (std::set<uint16_t>{6081, 8472}));

    SetKnob("fw_fail_opcode", VEXA_AQC_UPDATE_PKG);
    EXPECT_NE(vexa_replay_tunnels(hw), VEXA_SUCCESS);
    SetKnob("fw_fail_opcode", 0);
    EXPECT_TRUE(t->tunnels[vxlan].in_use);
    EXPECT_EQ(t->tunnels[vxlan].ref, 2);
    EXPECT_EQ(vexa_destroy_tunnel(hw, 0, true), VEXA_SUCCESS);
    EXPECT_TRUE(Fw().tunnelPorts().empty());
}

#if defined(KOR_TRACK_ALLOCATIONS)
// Every allocation of two VSIs' attaches and detaches fails in turn: the failed call says so
// and leaves no frame with a profile it did not have; detaching everything then leaves no
// group, no TCAM entry and nothing held.
TEST_F(VexaDdpVsig, AnAllocationFailureAnywhereInAnAttachOrDetachGivesNoFrameAnotherProfile) {
    auto profiles = [&] {
        std::vector<int> p;
        for (uint16_t vsi : {kVsi, kOther}) {
            for (uint16_t ptype : {kUdp, kTcp}) {
                p.push_back(Fw().profileFor(kBlk, vsi, ptype));
            }
        }
        return p;
    };
    struct Step {
        bool attach;
        uint16_t vsi;
        uint64_t cookie;
    };
    const Step steps[] = {{true, kVsi, kAddrs},   {true, kOther, kAddrs},  {true, kVsi, kPorts},
                          {false, kVsi, kPorts}, {false, kOther, kAddrs}, {false, kVsi, kAddrs}};
    // What the firmware holds besides: the VSIs' groups as the host has them, TCAM entries.
    auto held = [&] {
        return std::vector<size_t>{Group(kVsi), Group(kOther), GroupsInUse(), Fw().allocatedCount(kTcamType)};
    };
    lumora_test::SweepScenario scenario;
    // Outside the fault's reach, each run starts with both profiles' sequences in the firmware
    // (a failed attach leaves its sequence to the next one), so every run takes the same road.
    scenario.prepare = [&] {
        for (uint64_t cookie : {kAddrs, kPorts}) {
            ASSERT_EQ(vexa_add_prof_to_vsi(hw, kBlk, kVsi, cookie), VEXA_SUCCESS);
            ASSERT_EQ(vexa_remove_prof_from_vsi(hw, kBlk, kVsi, cookie), VEXA_SUCCESS);
        }
    };
    scenario.run = [&]() -> KOR_STATUS {
        int status = VEXA_SUCCESS;
        for (const Step& step : steps) {
            const std::vector<int> before = profiles();
            const std::vector<size_t> had = held();
            status = step.attach ? vexa_add_prof_to_vsi(hw, kBlk, step.vsi, step.cookie)
                                 : vexa_remove_prof_from_vsi(hw, kBlk, step.vsi, step.cookie);
            if (status != VEXA_SUCCESS) {
                // A failed attach or detach leaves every frame its profile, and the host's
                // groups and the firmware's TCAM entries as they were.
                EXPECT_EQ(profiles(), before) << "status " << status;
                EXPECT_EQ(held(), had) << "status " << status;
                break;
            }
        }
        // The clean-up may meet the fault itself: a detach refused for memory changed nothing
        // and is asked again.
        for (uint16_t vsi : {kVsi, kOther}) {
            for (uint64_t cookie : {kPorts, kAddrs}) {
                if (vexa_remove_prof_from_vsi(hw, kBlk, vsi, cookie) == VEXA_ERR_NO_MEMORY) {
                    const int again = vexa_remove_prof_from_vsi(hw, kBlk, vsi, cookie);
                    EXPECT_TRUE(again == VEXA_SUCCESS || again == VEXA_ERR_DOES_NOT_EXIST) << again;
                }
            }
        }
        EXPECT_EQ(GroupsInUse(), 0u);
        EXPECT_EQ(Fw().allocatedCount(kTcamType), 0u);
        EXPECT_EQ(profiles(), std::vector<int>(4, -1));
        return status == VEXA_SUCCESS ? KOR_SUCCESS : KOR_RESOURCE_ALLOCATION_FAILED;
    };
    lumora_test::AllocationFault fault(false);
    EXPECT_GT(lumora_test::SweepFaults(fault, scenario).chances, 0u);
}
#endif

// The TCAM key: key and inverted key of each value bit under the masks.
TEST(VexaTcamKey, EachBitIsEncodedAsItsMasksSay) {
    struct Case {
        const char* what;
        uint8_t value, valid, dontCare, neverMatch;
        int status;
        uint8_t key, inverted;  // from key 0x00 / inverted 0x00
    };
    const Case cases[] = {
        {"value bits", 0xA5, 0xFF, 0x00, 0x00, VEXA_SUCCESS, 0x5A, 0xA5},
        {"don't care", 0xA5, 0xFF, 0x0F, 0x00, VEXA_SUCCESS, 0x5F, 0xAF},
        {"never match", 0xFF, 0xFF, 0x00, 0x01, VEXA_SUCCESS, 0x00, 0xFE},
        {"bits not valid keep their state", 0xFF, 0x0F, 0x00, 0x00, VEXA_SUCCESS, 0x00, 0x0F},
        {"two never-match bits", 0x00, 0xFF, 0x00, 0x03, VEXA_ERR_CFG, 0, 0},
        {"don't care and never match on one bit", 0x00, 0xFF, 0x01, 0x01, VEXA_ERR_CFG, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t key[2] = {};
        EXPECT_EQ(vexa_encode_tcam_key(key, 2, &c.value, &c.valid, &c.dontCare, &c.neverMatch, 0, 1), c.status);
        EXPECT_EQ(key[0], c.key);
        EXPECT_EQ(key[1], c.inverted);
    }
    uint8_t key[2] = {};
    const uint8_t value = 0x01;
    EXPECT_EQ(vexa_encode_tcam_key(key, 2, &value, nullptr, nullptr, nullptr, 0, 1), VEXA_SUCCESS);
    EXPECT_EQ(key[0], 0xFE) << "no valid mask: every bit is valid";
    EXPECT_EQ(vexa_encode_tcam_key(key, 2, &value, nullptr, nullptr, nullptr, 1, 1), VEXA_ERR_CFG) << "past the half";
}

TEST_F(VexaDdpVsig, AKeyEncodingWidthOfTwoMarksTheVsiGroup) {
    b->key_width = 2;
    const uint8_t all[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t none[5] = {};
    ASSERT_EQ(vexa_write_tcam_entry(hw, kBlk, 3, 7, 1, 5, all, none, none), VEXA_SUCCESS);
    const uint8_t* entry = b->tcam + 3 * VEXA_TCAM_ENTRY_SIZE;
    EXPECT_EQ(vexa_le16(entry), 3);
    EXPECT_EQ(entry[2 + VEXA_TCAM_KEY_SIZE], 7);
    // The inverted key holds the value: {0, 0, group 1, 0x05, 0x40}.
    EXPECT_EQ(vexa_le16(entry + 2 + VEXA_TCAM_KEY_VAL + 3), 0x4005);
}

}  // namespace vexa_ddp_vsig_test
