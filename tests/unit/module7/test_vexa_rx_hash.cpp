// The RSS hash in the 100-gigabit receive write-back: a flow hash profile the shared code makes
// for IPv4/UDP and attaches to the test VSI makes the simulated adapter hash the frames that
// VSI receives by the profile's fields, so that frames differing only elsewhere hash alike and
// a change in a named field changes the hash; frames of a packet type the profile does not
// cover, or for a VSI without it, carry no hash. Hash configurations of a VSI do the same
// through the flow profiles they make, and a replay makes them again after the firmware lost
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "model/vexa/vexa_ddp_firmware.h"
#include "model/vexa/vexa_ddp_package.h"
#include "model/vexa/vexa_rx_hash.h"
#include "shared/vexa_ddp.h"
#include "shared/vexa_ddp_tables.h"
#include "shared/vexa_ddp_vsig.h"
#include "shared/vexa_flow.h"
#include "shared/vexa_osdep.h"
#include "shared/vexa_replay.h"
#include "fault_sweep.h"
#include "test_vexa_switch_fixture.h"

namespace vexa_rx_hash_test {

using vexatest::VexaSwitchHost;

// A broadcast Ethernet / IPv4 / UDP frame; `change` edits it.
std::vector<uint8_t> UdpFrame(const std::function<void(std::vector<uint8_t>&)>& change = {}) {
    std::vector<uint8_t> f(14 + 20 + 8 + 40, 0x5A);
    const uint8_t head[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x1E, 0x6C, 0, 0, 2, 0x08, 0x00};
    memcpy(f.data(), head, sizeof(head));
    uint8_t* ip = &f[14];
    memset(ip, 0, 28);
    ip[0] = 0x45;
    ip[3] = 20 + 8 + 40;
    ip[8] = 64;
    ip[9] = 17;
    const uint8_t addresses[] = {10, 0, 0, 1, 10, 0, 0, 2};
    memcpy(ip + 12, addresses, sizeof(addresses));
    uint8_t* udp = &f[34];
    udp[0] = 0x04, udp[1] = 0x00, udp[2] = 0x12, udp[3] = 0xB5, udp[5] = 48;
    if (change) {
        change(f);
    }
    return f;
}

class VexaRxHash : public VexaSwitchHost {
protected:
    void SetUp() override {
        VexaSwitchHost::SetUp();
        const std::vector<uint8_t> p = hostsim::vexa::buildDdpPackage(hostsim::vexa::DdpPackageOptions{});
        ASSERT_EQ(KorWriteQrwPackage(handle, p.data(), (uint32_t)p.size()), KOR_SUCCESS);
        ASSERT_EQ(SetMacLoopback(handle, true), 1u);
    }
    // Sends the frame through the MAC loopback; the hash of its write-back.
    uint32_t HashOf(const std::vector<uint8_t>& frame) {
        std::vector<uint8_t> f = frame;
        EXPECT_EQ(KorTransmitDataOnQueue(handle, 0, f.data(), (uint32_t)f.size(), nullptr), KOR_SUCCESS);
        std::vector<uint8_t> got(KOR_VEXA_MAX_FRAME_SIZE);
        uint32_t length = (uint32_t)got.size();
        uint32_t status = 0;
        uint8_t descriptor[32] = {};  // the write-back as the device left it
        EXPECT_EQ(KorReceiveDataAndDescriptorOnQueue(handle, 0, got.data(), &length, &status, descriptor), KOR_SUCCESS);
        return vexa_le32(descriptor + 4);
    }
    // Adds the configuration to the test VSI; the hash of the base frame then, not 0.
    void AddAndHash(const vexa_hash_cfg& cfg, uint32_t* hash) {
        ASSERT_EQ(vexa_add_hash_cfg(hw, context->VsiHandle, &cfg), VEXA_SUCCESS);
        *hash = HashOf(UdpFrame());
        ASSERT_NE(*hash, 0u);
    }
    size_t FlowProfiles() {
        const vexa_list_node* head = &hw->ddp->tables->blk[VEXA_BLK_RSS].flows;
        size_t n = 0;
        for (const vexa_list_node* p = head->next; p != head; p = p->next) {
            ++n;
        }
        return n;
    }
    bool HashCfgListEmpty() { return vexa_list_is_empty(&hw->ddp->tables->hash_cfgs); }
    hostsim::vexa::DdpEngine& Fw() {
        auto& model =
            dynamic_cast<hostsim::vexa::VexaModel&>(host().function(hostsim::PciLocation{0, 0xAF, 0, 0})->model());
        return model.firmware().ddp();
    }
};

TEST_F(VexaRxHash, TheVsisProfileHashesTheFieldsItNamesIntoTheWriteBack) {
    const uint32_t before = HashOf(UdpFrame());
    EXPECT_EQ(before, 0u) << "no profile on the VSI yet";
    const vexa_hash_cfg cfg = {0, 1ull << 11 | 1ull << 12 | 1ull << 17 | 1ull << 18, 0, 0};
    uint64_t id = 0;
    ASSERT_EQ(vexa_add_flow_hw_prof(hw, &cfg, &id), VEXA_SUCCESS);
    ASSERT_EQ(vexa_add_prof_to_vsi(hw, VEXA_BLK_RSS, context->VsiNumber, id), VEXA_SUCCESS);

    const uint32_t base = HashOf(UdpFrame());
    ASSERT_NE(base, 0u);
    // The hash is the firmware's hash of the frame by the VSI's profile.
    const int profile = Fw().profileFor(VEXA_BLK_RSS, context->VsiNumber, hostsim::vexa::kPtypeIpv4Udp);
    ASSERT_GE(profile, 0);
    const std::vector<uint8_t> words = Fw().extraction(VEXA_BLK_RSS, (uint16_t)profile);
    EXPECT_EQ(base, hostsim::vexa::DdpEngine::flowHash(UdpFrame(), words.data(), VEXA_FLOW_HASH_WORDS));
    struct Change {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> edit;
        bool named;
    };
    const Change changes[] = {
        {"TTL", [](std::vector<uint8_t>& f) { f[14 + 8] = 9; }, false},
        {"source MAC", [](std::vector<uint8_t>& f) { f[11] = 7; }, false},
        {"payload", [](std::vector<uint8_t>& f) { f[60] = 0x11; }, false},
        {"source address", [](std::vector<uint8_t>& f) { f[14 + 15] = 3; }, true},
        {"destination address", [](std::vector<uint8_t>& f) { f[14 + 19] = 4; }, true},
        {"source port", [](std::vector<uint8_t>& f) { f[35] = 0x01; }, true},
        {"destination port", [](std::vector<uint8_t>& f) { f[37] = 0xB6; }, true},
    };
    for (const Change& c : changes) {
        EXPECT_EQ(HashOf(UdpFrame(c.edit)) != base, c.named) << c.name;
    }
    // A TCP frame is of a packet type the UDP profile does not cover.
    EXPECT_EQ(HashOf(UdpFrame([](std::vector<uint8_t>& f) { f[14 + 9] = 6; })), 0u);
    // Taken off the VSI, the profile hashes nothing more.
    ASSERT_EQ(vexa_remove_prof_from_vsi(hw, VEXA_BLK_RSS, context->VsiNumber, id), VEXA_SUCCESS);
    EXPECT_EQ(HashOf(UdpFrame()), 0u);
}

constexpr uint64_t kAddrsAndPorts = 1ull << 11 | 1ull << 12 | 1ull << 17 | 1ull << 18;
constexpr uint32_t kIpv4Udp = VEXA_FLOW_HDR_IPV4 | VEXA_FLOW_HDR_UDP;
constexpr uint16_t kProfileIds = 96;   // the hash block's profile-id resource type
constexpr uint16_t kTcamEntries = 97;  // and its TCAM entries

// A frame that differs from the base one in its TTL, source MAC or payload, or in a port.
void EditTtl(std::vector<uint8_t>& f) { f[14 + 8] = 9; }
void EditSourcePort(std::vector<uint8_t>& f) { f[35] = 0x01; }

TEST_F(VexaRxHash, AHashConfigurationMakesTheVsiHashByItsFieldsUntilItIsRemoved) {
    const uint16_t vsi = context->VsiHandle;
    const vexa_hash_cfg cfg = {0, kAddrsAndPorts, 0, 0};
    uint32_t base = 0;
    ASSERT_NO_FATAL_FAILURE(AddAndHash(cfg, &base));
    EXPECT_EQ(HashOf(UdpFrame(EditTtl)), base) << "the TTL is not named";
    EXPECT_NE(HashOf(UdpFrame(EditSourcePort)), base);
    EXPECT_EQ(vexa_get_hash_fields(hw, vsi, kIpv4Udp), kAddrsAndPorts);
    EXPECT_EQ(vexa_get_hash_fields(hw, vsi, VEXA_FLOW_HDR_IPV4), 0u) << "no configuration for IPv4 alone";

    // The same configuration again: nothing changes, in the host or the firmware.
    const uint32_t updates = Fw().updates();
    const size_t ids = Fw().allocatedCount(kProfileIds);
    ASSERT_EQ(vexa_add_hash_cfg(hw, vsi, &cfg), VEXA_SUCCESS);
    EXPECT_EQ(Fw().updates(), updates);
    EXPECT_EQ(Fw().allocatedCount(kProfileIds), ids);
    EXPECT_EQ(FlowProfiles(), 1u);

    // Other fields for the same headers: the VSI leaves its profile, which goes.
    const vexa_hash_cfg addresses = {VEXA_FLOW_HDR_UDP, 1ull << 11 | 1ull << 12, 0, 0};
    ASSERT_EQ(vexa_add_hash_cfg(hw, vsi, &addresses), VEXA_SUCCESS);
    EXPECT_EQ(FlowProfiles(), 1u);
    EXPECT_EQ(Fw().allocatedCount(kProfileIds), ids);
    const uint32_t byAddresses = HashOf(UdpFrame());
    ASSERT_NE(byAddresses, 0u);
    EXPECT_EQ(HashOf(UdpFrame(EditSourcePort)), byAddresses) << "the ports are no longer named";
    EXPECT_EQ(vexa_get_hash_fields(hw, vsi, kIpv4Udp), 1ull << 11 | 1ull << 12);

    // Removed, the VSI hashes nothing, and the profile, its id and the list entry are gone.
    EXPECT_EQ(vexa_remove_hash_cfg(hw, vsi, &cfg), VEXA_ERR_DOES_NOT_EXIST) << "no longer configured";
    ASSERT_EQ(vexa_remove_hash_cfg(hw, vsi, &addresses), VEXA_SUCCESS);
    EXPECT_EQ(HashOf(UdpFrame()), 0u);
    EXPECT_EQ(FlowProfiles(), 0u);
    EXPECT_EQ(Fw().allocatedCount(kTcamEntries), 0u);
    EXPECT_EQ(Fw().allocatedCount(kProfileIds), ids - 1);
    EXPECT_TRUE(HashCfgListEmpty());
    EXPECT_EQ(vexa_get_hash_fields(hw, vsi, kIpv4Udp), 0u);
}

TEST_F(VexaRxHash, AVsiReplayMakesItsHashConfigurationsAgainAfterTheFirmwareLostThem) {
    const uint16_t vsi = context->VsiHandle;
    const vexa_hash_cfg cfg = {0, kAddrsAndPorts, 0, 0};
    uint32_t base = 0;
    ASSERT_NO_FATAL_FAILURE(AddAndHash(cfg, &base));

    // A reset: the firmware's profiles go, and the host's tables start again from the package.
    Fw().reset();
    ASSERT_EQ(HashOf(UdpFrame()), 0u) << "the firmware kept the profile";
    vexa_clear_hw_tables(hw);
    vexa_fill_hw_tables(hw);
    EXPECT_EQ(FlowProfiles(), 0u);
    ASSERT_FALSE(HashCfgListEmpty()) << "the list outlives the tables";

    ASSERT_EQ(vexa_replay_vsi(hw, vsi), VEXA_SUCCESS);
    EXPECT_EQ(HashOf(UdpFrame()), base);
    EXPECT_EQ(HashOf(UdpFrame(EditTtl)), base);
    EXPECT_NE(HashOf(UdpFrame(EditSourcePort)), base);
    EXPECT_EQ(FlowProfiles(), 1u);
    EXPECT_EQ(vexa_get_hash_fields(hw, vsi, kIpv4Udp), kAddrsAndPorts);
    // A second replay finds everything in place.
    const uint32_t updates = Fw().updates();
    ASSERT_EQ(vexa_replay_hash_cfgs(hw, vsi), VEXA_SUCCESS);
    EXPECT_EQ(Fw().updates(), updates);
}

TEST_F(VexaRxHash, RefusedConfigurationsLeaveNothingBehind) {
    const uint16_t vsi = context->VsiHandle;
    struct Case {
        const char* name;
        uint16_t vsi;
        vexa_hash_cfg cfg;
        int status;
        int removal;
    };
    const Case cases[] = {
        {"no VSI under the handle", 700, {0, kAddrsAndPorts, 0, 0}, VEXA_ERR_PARAM, VEXA_ERR_PARAM},
        {"a handle beyond the table", 0xFFFF, {0, kAddrsAndPorts, 0, 0}, VEXA_ERR_PARAM, VEXA_ERR_PARAM},
        {"header type above 6", vsi, {0, kAddrsAndPorts, 7, 0}, VEXA_ERR_PARAM, VEXA_ERR_PARAM},
        {"no hash fields", vsi, {0, 0, 0, 0}, VEXA_ERR_PARAM, VEXA_ERR_PARAM},
        {"symmetric", vsi, {0, kAddrsAndPorts, 0, 1}, VEXA_ERR_PARAM, VEXA_ERR_DOES_NOT_EXIST},
        {"an Ethernet field", vsi, {0, 1ull << 0 | 1ull << 11, 0, 0}, VEXA_ERR_PARAM, VEXA_ERR_PARAM},
        {"a GRE field", vsi, {0, 1ull << 29, 2, 0}, VEXA_ERR_PARAM, VEXA_ERR_PARAM},
        {"an ARP header added", vsi, {VEXA_FLOW_HDR_ARP, 1ull << 11, 0, 0}, VEXA_ERR_PARAM, VEXA_ERR_PARAM},
        {"IPv4 and IPv6 sources", vsi, {0, 1ull << 11 | 1ull << 13, 0, 0}, VEXA_ERR_CFG, VEXA_ERR_CFG},
        {"TCP and UDP ports", vsi, {0, 1ull << 15 | 1ull << 17, 6, 0}, VEXA_ERR_CFG, VEXA_ERR_CFG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vexa_add_hash_cfg(hw, c.vsi, &c.cfg), c.status) << c.name;
        EXPECT_EQ(vexa_remove_hash_cfg(hw, c.vsi, &c.cfg), c.removal) << c.name;
    }
    EXPECT_EQ(vexa_add_hash_cfg(hw, vsi, nullptr), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_replay_hash_cfgs(hw, 700), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_remove_vsi_hash_cfgs(hw, 700), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_flow_move_vsi(hw, VEXA_BLK_COUNT, vsi, 0), VEXA_ERR_PARAM);
    EXPECT_EQ(FlowProfiles(), 0u);
    EXPECT_TRUE(HashCfgListEmpty());
    EXPECT_EQ(HashOf(UdpFrame()), 0u);

    // The firmware takes no package update: the outer profile's attach fails and the inner one
    // is not tried. The profile made for the attach goes again, with its profile id, and the
    // package tables hold the VSI in no group and no TCAM entry.
    const size_t ids = Fw().allocatedCount(kProfileIds);
    SetKnob("fw_fail_opcode", VEXA_AQC_UPDATE_PKG);
    const vexa_hash_cfg any = {0, kAddrsAndPorts, VEXA_HASH_HDR_TYPE_ANY, 0};
    EXPECT_NE(vexa_add_hash_cfg(hw, vsi, &any), VEXA_SUCCESS);
    SetKnob("fw_fail_opcode", 0);
    EXPECT_EQ(FlowProfiles(), 0u);
    EXPECT_TRUE(HashCfgListEmpty());
    EXPECT_EQ(Fw().allocatedCount(kProfileIds), ids);
    EXPECT_EQ(Fw().allocatedCount(kTcamEntries), 0u);
    uint16_t vsig = 0;
    ASSERT_EQ(vexa_vsig_of_vsi(hw, VEXA_BLK_RSS, context->VsiNumber, &vsig), VEXA_SUCCESS);
    EXPECT_EQ(vsig & VEXA_VSIG_INDEX_MASK, 0) << "the host's tables kept the refused attach";
    EXPECT_EQ(HashOf(UdpFrame()), 0u);
    ASSERT_EQ(vexa_add_hash_cfg(hw, vsi, &any), VEXA_SUCCESS);
    EXPECT_EQ(FlowProfiles(), 2u);
    EXPECT_NE(HashOf(UdpFrame()), 0u);
    ASSERT_EQ(vexa_remove_hash_cfg(hw, vsi, &any), VEXA_SUCCESS);
    EXPECT_EQ(FlowProfiles(), 0u);
    EXPECT_TRUE(HashCfgListEmpty());
}

TEST_F(VexaRxHash, TheHashBitsWordConfiguresEachFlowTypeWithItsAddresses) {
    const uint16_t vsi = context->VsiHandle;
    EXPECT_EQ(vexa_add_hash_bits(hw, vsi, 0), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_add_hash_bits(hw, 700, 1ull << 29), VEXA_ERR_PARAM);
    for (uint32_t bit : {0u, 28u, 37u, 38u, 47u, 63u}) {
        EXPECT_EQ(vexa_add_hash_bits(hw, vsi, 1ull << 29 | 1ull << bit), VEXA_ERR_CFG) << bit;
    }
    EXPECT_EQ(FlowProfiles(), 0u);

    // A UDP flow type over IPv4: the addresses alone, then the addresses and the UDP ports, each
    // for the outer and the inner headers.
    ASSERT_EQ(vexa_add_hash_bits(hw, vsi, 1ull << 29), VEXA_SUCCESS);
    EXPECT_EQ(vexa_get_hash_fields(hw, vsi, VEXA_FLOW_HDR_IPV4), 1ull << 11 | 1ull << 12);
    EXPECT_EQ(vexa_get_hash_fields(hw, vsi, kIpv4Udp), kAddrsAndPorts);
    EXPECT_EQ(vexa_get_hash_fields(hw, vsi, VEXA_FLOW_HDR_IPV6), 0u);
    EXPECT_EQ(FlowProfiles(), 4u);
    const uint32_t base = HashOf(UdpFrame());
    ASSERT_NE(base, 0u);
    EXPECT_NE(HashOf(UdpFrame(EditSourcePort)), base) << "the UDP frame hashes by its ports";

    // Off the VSI, every profile goes; the list still remembers for a replay.
    ASSERT_EQ(vexa_remove_vsi_hash_cfgs(hw, vsi), VEXA_SUCCESS);
    EXPECT_EQ(FlowProfiles(), 0u);
    EXPECT_EQ(HashOf(UdpFrame()), 0u);
    ASSERT_EQ(vexa_replay_hash_cfgs(hw, vsi), VEXA_SUCCESS);
    EXPECT_EQ(FlowProfiles(), 4u);
    EXPECT_EQ(HashOf(UdpFrame()), base);
    vexa_hash_cfgs_drop_vsi(hw, vsi);
    EXPECT_TRUE(HashCfgListEmpty());
    EXPECT_EQ(vexa_remove_vsi_hash_cfgs(hw, vsi), VEXA_SUCCESS);
    EXPECT_EQ(FlowProfiles(), 0u);
}

TEST_F(VexaRxHash, AGreConfigurationKeepsItsOwnProfileThroughReplayAndRemoval) {
    const uint16_t vsi = context->VsiHandle;
    // Inner IPv4/UDP behind an outer IPv4 header with GRE, and behind an outer IPv4 one alone.
    for (uint32_t type : {4u, 2u}) {
        const vexa_hash_cfg cfg = {0, kAddrsAndPorts, type, 0};
        ASSERT_EQ(vexa_add_hash_cfg(hw, vsi, &cfg), VEXA_SUCCESS) << type;
    }
    auto outerHeaders = [this] {
        std::vector<uint32_t> hdrs;
        const vexa_list_node* head = &hw->ddp->tables->blk[VEXA_BLK_RSS].flows;
        for (const vexa_list_node* p = head->next; p != head; p = p->next) {
            hdrs.push_back(reinterpret_cast<const vexa_flow_prof*>(p)->segs[0].hdrs);
        }
        std::sort(hdrs.begin(), hdrs.end());
        return hdrs;
    };
    const std::vector<uint32_t> before = outerHeaders();
    ASSERT_EQ(before, (std::vector<uint32_t>{0x80000204u, 0xC0000004u}));
    ASSERT_EQ(vexa_remove_vsi_hash_cfgs(hw, vsi), VEXA_SUCCESS);
    ASSERT_EQ(FlowProfiles(), 0u);
    ASSERT_EQ(vexa_replay_hash_cfgs(hw, vsi), VEXA_SUCCESS);
    EXPECT_EQ(outerHeaders(), before);
    vexa_hash_cfgs_drop_vsi(hw, vsi);
    ASSERT_EQ(vexa_remove_vsi_hash_cfgs(hw, vsi), VEXA_SUCCESS);
    ASSERT_EQ(FlowProfiles(), 0u);

    // The GRE type and the outer type with the same fields are two profiles: removing the outer
    // one leaves the GRE one whole, with its own hardware profile.
    const vexa_hash_cfg outer = {0, kAddrsAndPorts, 0, 0};
    const vexa_hash_cfg gre = {0, kAddrsAndPorts, 4, 0};
    ASSERT_EQ(vexa_add_hash_cfg(hw, vsi, &gre), VEXA_SUCCESS);
    ASSERT_EQ(vexa_add_hash_cfg(hw, vsi, &outer), VEXA_SUCCESS);
    ASSERT_EQ(FlowProfiles(), 2u);
    ASSERT_NE(HashOf(UdpFrame()), 0u);
    ASSERT_EQ(vexa_remove_hash_cfg(hw, vsi, &outer), VEXA_SUCCESS);
    EXPECT_EQ(outerHeaders(), std::vector<uint32_t>{0x80000204u});
    EXPECT_EQ(HashOf(UdpFrame()), 0u) << "a plain frame has no GRE profile";
    const vexa_flow_prof* left = reinterpret_cast<const vexa_flow_prof*>(hw->ddp->tables->blk[VEXA_BLK_RSS].flows.next);
    EXPECT_NE(vexa_find_prof_map(hw, VEXA_BLK_RSS, left->id), nullptr);
    ASSERT_EQ(vexa_remove_hash_cfg(hw, vsi, &gre), VEXA_SUCCESS);
    EXPECT_EQ(FlowProfiles(), 0u);
}

// A flow profile made for one VSI taken by a second VSI, given up again, and the second VSI
// moved into the first one's VSI group: the firmware gives the second VSI's frames the profile
// exactly while the host says it has it; a refused attach leaves the profile without it.
TEST_F(VexaRxHash, AFlowProfileIsAttachedDetachedAndSharedThroughAVsiGroup) {
    const uint16_t second = AddSecondVsi();
    const uint16_t secondHandle = 1;
    const vexa_hash_cfg cfg = {0, kAddrsAndPorts, 0, 0};
    ASSERT_EQ(vexa_add_hash_cfg(hw, context->VsiHandle, &cfg), VEXA_SUCCESS);
    vexa_flow_seg segs[1] = {};
    ASSERT_EQ(vexa_hash_cfg_to_segs(segs, 1, &cfg), VEXA_SUCCESS);
    vexa_flow_prof* prof =
        vexa_find_flow_prof(hw, VEXA_BLK_RSS, VEXA_FLOW_DIR_RX, segs, 1, context->VsiHandle, VEXA_FLOW_COND_FIELDS | VEXA_FLOW_COND_VSI);
    ASSERT_NE(prof, nullptr);
    EXPECT_EQ(vexa_flow_prof_id_of(hw, VEXA_BLK_RSS, VEXA_FLOW_DIR_RX, segs, 1), prof->id);
    const int profile = Fw().profileFor(VEXA_BLK_RSS, context->VsiNumber, hostsim::vexa::kPtypeIpv4Udp);
    ASSERT_GE(profile, 0);
    auto secondGets = [&] { return Fw().profileFor(VEXA_BLK_RSS, second, hostsim::vexa::kPtypeIpv4Udp); };
    EXPECT_EQ(secondGets(), -1);
    EXPECT_EQ(vexa_find_flow_prof(hw, VEXA_BLK_RSS, VEXA_FLOW_DIR_RX, segs, 1, secondHandle, VEXA_FLOW_COND_VSI), nullptr);

    // A firmware that refuses the update: the second VSI stays without the profile.
    SetKnob("fw_fail_opcode", VEXA_AQC_UPDATE_PKG);
    EXPECT_NE(vexa_flow_prof_attach_vsi(hw, prof, secondHandle), VEXA_SUCCESS);
    SetKnob("fw_fail_opcode", 0);
    EXPECT_EQ(secondGets(), -1);
    EXPECT_EQ(vexa_find_flow_prof(hw, VEXA_BLK_RSS, VEXA_FLOW_DIR_RX, segs, 1, secondHandle, VEXA_FLOW_COND_VSI), nullptr);

    // Attached, the second VSI's frames get the same profile; a second attach sends nothing.
    ASSERT_EQ(vexa_flow_prof_attach_vsi(hw, prof, secondHandle), VEXA_SUCCESS);
    EXPECT_EQ(secondGets(), profile);
    EXPECT_EQ(vexa_find_flow_prof(hw, VEXA_BLK_RSS, VEXA_FLOW_DIR_RX, segs, 1, secondHandle, VEXA_FLOW_COND_VSI), prof);
    uint32_t updates = Fw().updates();
    EXPECT_EQ(vexa_flow_prof_attach_vsi(hw, prof, secondHandle), VEXA_SUCCESS);
    EXPECT_EQ(Fw().updates(), updates);
    ASSERT_EQ(vexa_flow_prof_detach_vsi(hw, prof, secondHandle), VEXA_SUCCESS);
    EXPECT_EQ(secondGets(), -1);
    EXPECT_NE(HashOf(UdpFrame()), 0u) << "the first VSI keeps it";
    updates = Fw().updates();
    EXPECT_EQ(vexa_flow_prof_detach_vsi(hw, prof, secondHandle), VEXA_SUCCESS);
    EXPECT_EQ(Fw().updates(), updates);

    // Moved into the first VSI's group, the second VSI's frames get that group's profile.
    uint16_t vsig = 0;
    ASSERT_EQ(vexa_vsig_of_vsi(hw, VEXA_BLK_RSS, context->VsiNumber, &vsig), VEXA_SUCCESS);
    EXPECT_EQ(vexa_flow_move_vsi(hw, VEXA_BLK_RSS, secondHandle, 0), VEXA_ERR_PARAM) << "group 0";
    EXPECT_EQ(vexa_flow_move_vsi(hw, VEXA_BLK_RSS, 700, vsig), VEXA_ERR_PARAM) << "no VSI under the handle";
    ASSERT_EQ(vexa_flow_move_vsi(hw, VEXA_BLK_RSS, secondHandle, vsig), VEXA_SUCCESS);
    EXPECT_EQ(secondGets(), profile);

    // The configuration's removal takes the profile from every group that has it.
    EXPECT_EQ(vexa_remove_flow_prof(hw, prof->id ^ 1), VEXA_ERR_DOES_NOT_EXIST);
    ASSERT_EQ(vexa_remove_hash_cfg(hw, context->VsiHandle, &cfg), VEXA_SUCCESS);
    EXPECT_EQ(FlowProfiles(), 0u);
    EXPECT_EQ(secondGets(), -1);
    EXPECT_EQ(Fw().allocatedCount(kTcamEntries), 0u);
    EXPECT_EQ(vexa_flow_prof_id_of(hw, VEXA_BLK_RSS, VEXA_FLOW_DIR_RX, segs, 1), VEXA_FLOW_NO_PROF);
    vexa_vsi_ctx scratch = {};
    EXPECT_EQ(vexa_vsi_free_handle(hw, secondHandle, &scratch, false), VEXA_SUCCESS);
}

#if defined(KOR_TRACK_ALLOCATIONS)
// The N-th allocation of the swept call alone: a run whose call went through without meeting
// the fault disarms it, so that what the run does after it runs clean (and the clean run's
// count, which takes that in, is no measure).
class SweptCallAllocationFault : public lumora_test::AllocationFault {
public:
    SweptCallAllocationFault() : AllocationFault(false) {}
    std::optional<uint64_t> chancesCounted() override { return std::nullopt; }
};

// Every allocation of a configuration's add, failed in turn: a failed add leaves no profile,
// no list entry and no profile id in the firmware.
TEST_F(VexaRxHash, AHashConfigurationAddThatRunsOutOfMemoryLeavesNothingHalfMade) {
    const uint16_t vsi = context->VsiHandle;
    const vexa_hash_cfg cfg = {0, kAddrsAndPorts, 0, 0};
    const size_t ids = Fw().allocatedCount(kProfileIds);
    SweptCallAllocationFault fault;
    lumora_test::SweepScenario scenario;
    scenario.run = [&]() -> KOR_STATUS {
        if (vexa_add_hash_cfg(hw, vsi, &cfg) != VEXA_SUCCESS) {
            EXPECT_EQ(FlowProfiles(), 0u);
            EXPECT_TRUE(HashCfgListEmpty());
            EXPECT_EQ(Fw().allocatedCount(kProfileIds), ids);
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        if (KorGetAllocationFaultsFired() == 0) {
            KorSetAllocationFault(0, false);
        }
        EXPECT_EQ(FlowProfiles(), 1u);
        EXPECT_EQ(vexa_get_hash_fields(hw, vsi, kIpv4Udp), kAddrsAndPorts);
        EXPECT_EQ(vexa_remove_hash_cfg(hw, vsi, &cfg), VEXA_SUCCESS);
        return KOR_SUCCESS;
    };
    scenario.finish = [&] {
        EXPECT_EQ(FlowProfiles(), 0u);
        EXPECT_TRUE(HashCfgListEmpty());
        EXPECT_EQ(Fw().allocatedCount(kProfileIds), ids);
        EXPECT_EQ(HashOf(UdpFrame()), 0u);
    };
    lumora_test::SweepFaults(fault, scenario);
}

// Every allocation of a configuration's removal, failed in turn: a failed removal leaves the
// VSI hashing as before (its profile, list entry, VSI group, TCAM entries and profile id all
// in place, host and firmware alike). A removal that went through is checked and the
// configuration added again outside the fault's reach, so that every run starts alike.
TEST_F(VexaRxHash, AHashConfigurationRemovalThatRunsOutOfMemoryLeavesTheVsiHashingAsBefore) {
    const uint16_t vsi = context->VsiHandle;
    const vexa_hash_cfg cfg = {0, kAddrsAndPorts, 0, 0};
    const size_t ids = Fw().allocatedCount(kProfileIds);
    auto vsig = [&] {
        uint16_t g = 0;
        EXPECT_EQ(vexa_vsig_of_vsi(hw, VEXA_BLK_RSS, context->VsiNumber, &g), VEXA_SUCCESS);
        return g;
    };
    ASSERT_EQ(vexa_add_hash_cfg(hw, vsi, &cfg), VEXA_SUCCESS);
    const uint32_t base = HashOf(UdpFrame());
    ASSERT_NE(base, 0u);
    const size_t tcams = Fw().allocatedCount(kTcamEntries);
    const uint16_t group = vsig();
    SweptCallAllocationFault fault;
    lumora_test::SweepScenario scenario;
    scenario.run = [&]() -> KOR_STATUS {
        if (vexa_remove_hash_cfg(hw, vsi, &cfg) != VEXA_SUCCESS) {
            EXPECT_EQ(FlowProfiles(), 1u);
            EXPECT_EQ(vexa_get_hash_fields(hw, vsi, kIpv4Udp), kAddrsAndPorts);
            EXPECT_EQ(vsig(), group);
            EXPECT_EQ(Fw().allocatedCount(kTcamEntries), tcams);
            EXPECT_EQ(Fw().allocatedCount(kProfileIds), ids + 1);
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        KorSetAllocationFault(0, false);
        EXPECT_EQ(FlowProfiles(), 0u);
        EXPECT_TRUE(HashCfgListEmpty());
        EXPECT_EQ(vsig() & VEXA_VSIG_INDEX_MASK, 0);
        EXPECT_EQ(Fw().allocatedCount(kTcamEntries), 0u);
        EXPECT_EQ(Fw().allocatedCount(kProfileIds), ids);
        EXPECT_EQ(vexa_add_hash_cfg(hw, vsi, &cfg), VEXA_SUCCESS);
        return KOR_SUCCESS;
    };
    // Whatever the run left, the frames hash as the configuration says.
    scenario.finish = [&] {
        EXPECT_EQ(HashOf(UdpFrame()), base);
        EXPECT_EQ(HashOf(UdpFrame(EditTtl)), base);
    };
    EXPECT_GT(lumora_test::SweepFaults(fault, scenario).chances, 0u);
    ASSERT_EQ(vexa_remove_hash_cfg(hw, vsi, &cfg), VEXA_SUCCESS);
    EXPECT_EQ(FlowProfiles(), 0u);
    EXPECT_EQ(Fw().allocatedCount(kTcamEntries), 0u);
    EXPECT_EQ(HashOf(UdpFrame()), 0u);
}
#endif

TEST(VexaRxPacketType, FramesAreTypedByTheirOuterHeaders) {
    namespace sim = hostsim::vexa;
    auto with = [](std::function<void(std::vector<uint8_t>&)> edit) { return sim::packetTypeOf(UdpFrame(edit)); };
    EXPECT_EQ(with({}), sim::kPtypeIpv4Udp);
    EXPECT_EQ(with([](std::vector<uint8_t>& f) { f[14 + 9] = 6; }), sim::kPtypeIpv4Tcp);
    EXPECT_EQ(with([](std::vector<uint8_t>& f) { f[14 + 9] = 132; }), sim::kPtypeIpv4Sctp);
    EXPECT_EQ(with([](std::vector<uint8_t>& f) { f[14 + 9] = 1; }), sim::kPtypeIpv4Icmp);
    EXPECT_EQ(with([](std::vector<uint8_t>& f) { f[14 + 6] = 0x20; }), sim::kPtypeIpv4Frag) << "more fragments";
    EXPECT_EQ(with([](std::vector<uint8_t>& f) { f[12] = 0x08, f[13] = 0x06; }), sim::kPtypeArp);
    EXPECT_EQ(with([](std::vector<uint8_t>& f) { f[12] = 0x88, f[13] = 0xB5; }), sim::kPtypeMacPay);
    // Behind a VLAN tag, and IPv6 by its next header.
    EXPECT_EQ(with([](std::vector<uint8_t>& f) {
                  const uint8_t tag[] = {0x81, 0x00, 0x00, 0x05};
                  f.insert(f.begin() + 12, tag, tag + 4);
              }),
              sim::kPtypeIpv4Udp);
    EXPECT_EQ(with([](std::vector<uint8_t>& f) {
                  f[12] = 0x86, f[13] = 0xDD;
                  f[14] = 0x60;
                  f[14 + 6] = 6;
              }),
              sim::kPtypeIpv6Tcp);
}

}  // namespace vexa_rx_hash_test
