// Advanced switch rules of the 100-gigabit shared code against the simulated firmware with the
// simulator's package loaded: the recipe and rule the firmware is given (element by element),
// the frames a rule steers in the model's switch, chains of sub-recipes, VSIs sharing a rule,
// the refusals, what a failing command takes back, the replay of a VSI's advanced rules after
// the firmware lost them, and the sample packets a rule is built on.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fault_sweep.h"
#include "model/vexa/vexa_ddp_package.h"
#include "model/vexa/vexa_switch_recipes.h"
#include "shared/vexa_ddp.h"
#include "shared/vexa_ddp_tables.h"
#include "shared/vexa_switch_adv_rules.h"
#include "shared/vexa_switch_filters.h"
#include "shared/vexa_switch_recipes.h"
#include "shared/vexa_switch_replay.h"
#include "test_vexa_switch_fixture.h"

namespace {

using vexatest::VexaSwitchHost;

constexpr uint8_t kDstIp[4] = {192, 0, 2, 7};
constexpr uint16_t kPort = 4000;
constexpr uint16_t kIpv4UdpProfile = 2;
// Field-vector words of the package's IPv4 UDP profile: IPv4 offsets 16/18, UDP destination
// port and the direction metadata word.
constexpr uint8_t kFvIpDstHigh = 16, kFvIpDstLow = 17, kFvUdpDst = 19, kFvMetaDir = 20;

class VexaAdvRules : public VexaSwitchHost {
protected:
    void SetUp() override {
        VexaSwitchHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(TakeSwitch());
        const std::vector<uint8_t> p = hostsim::vexa::buildDdpPackage(hostsim::vexa::DdpPackageOptions{});
        ASSERT_EQ(KorWriteQrwPackage(handle, p.data(), (uint32_t)p.size()), KOR_SUCCESS);
        ASSERT_NE(vexa_sw_fv_of(hw, kIpv4UdpProfile), nullptr);
        vexa_reset_recipe_profile_maps();
        hw->recipe_res_mode = 1;
        second = 1;
        secondNumber = AddSecondVsi();
        // Frames to MAC A go to the test VSI unless an advanced rule takes them.
        vexa_fltr_info mac = MacFilter(VEXA_SW_LKUP_MAC, kMacA, 0);
        mac.vsi_handle = test;
        mac.fwd_id = testNumber;
        ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &mac), VEXA_SUCCESS);
    }
    // The second VSI's rules and context go before the adapter is released (the release gives
    // back the adapter's own VSI only).
    void TearDown() override {
        if (hw != nullptr && vexa_vsi_handle_valid(hw, second)) {
            vexa_uninstall_adv_rules_of_vsi(hw, second);
            vexa_remove_vsi_fltr_rule(hw, second);
            vexa_vsi_ctx scratch = {};
            EXPECT_EQ(vexa_vsi_free_handle(hw, second, &scratch, false), VEXA_SUCCESS);
        }
        VexaSwitchHost::TearDown();
    }
    hostsim::vexa::SwitchRecipes& Recipes() {
        auto& model =
            dynamic_cast<hostsim::vexa::VexaModel&>(host().function(hostsim::PciLocation{0, 0xAF, 0, 0})->model());
        return model.firmware().switchRecipes();
    }
    // An IPv4 UDP frame to MAC A.
    std::vector<uint8_t> Udp(const uint8_t (&ip)[4], uint16_t port, uint16_t sourcePort = 1234) const {
        std::vector<uint8_t> f(64, 0);
        memcpy(f.data(), kMacA, 6);
        f[12] = 0x08;
        f[14] = 0x45;
        f[23] = 17;
        memcpy(&f[30], ip, 4);
        f[34] = (uint8_t)(sourcePort >> 8);
        f[35] = (uint8_t)sourcePort;
        f[36] = (uint8_t)(port >> 8);
        f[37] = (uint8_t)port;
        return f;
    }
    static vexa_adv_lkup_elem Ipv4Dst(const uint8_t (&ip)[4]) {
        vexa_adv_lkup_elem e = {};
        e.type = VEXA_ADV_IPV4_OFOS;
        memcpy(&e.h_u[16], ip, 4);
        e.m_u[8] = e.m_u[9] = 0xFFFF;
        return e;
    }
    static vexa_adv_lkup_elem UdpDst(uint16_t port) {
        vexa_adv_lkup_elem e = {};
        e.type = VEXA_ADV_UDP_ILOS;
        e.h_u[2] = (uint8_t)(port >> 8);
        e.h_u[3] = (uint8_t)port;
        e.m_u[1] = 0xFFFF;
        return e;
    }
    vexa_adv_rule_info ToVsi(uint16_t handle) const {
        vexa_adv_rule_info r = {};
        r.fltr_act = VEXA_FWD_TO_VSI;
        r.vsi_handle = handle;
        r.rx = 1;
        r.flags_dir = VEXA_FLTR_RX;
        return r;
    }
    int Install(const std::vector<vexa_adv_lkup_elem>& l, vexa_adv_rule_info r, vexa_adv_rule_ids* ids = nullptr) {
        vexa_adv_rule_ids local = {};
        return vexa_install_adv_rule(hw, l.data(), (uint16_t)l.size(), &r, ids != nullptr ? ids : &local);
    }
    // Delivered to exactly the one VSI.
    bool OnlyTo(uint16_t number, const std::vector<uint8_t>& frame) {
        const uint16_t other = number == testNumber ? secondNumber : testNumber;
        return Rules().delivers(number, frame) && !Rules().delivers(other, frame);
    }

    uint16_t second = 1, secondNumber = 0;
};

TEST_F(VexaAdvRules, ARuleOfOneRecipeIsProgrammedAsItsWordsSayAndSteersTheFramesItMatches) {
    vexa_adv_rule_ids ids = {};
    ASSERT_EQ(Install({Ipv4Dst(kDstIp), UdpDst(kPort)}, ToVsi(second), &ids), VEXA_SUCCESS);
    ASSERT_GE(ids.rid, hostsim::vexa::kFixedRecipes);
    EXPECT_EQ(ids.vsi_handle, second);
    // The recipe: its own root, the switch id word, then the four words by field-vector index.
    const auto* e = Recipes().element(ids.rid);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ((*e)[0], ids.rid);
    EXPECT_EQ((*e)[16], ids.rid | 0x80);
    const uint8_t indexes[5] = {0, kFvIpDstHigh, kFvIpDstLow, kFvUdpDst, kFvMetaDir};
    const uint16_t masks[5] = {0x00FF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0008};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ((*e)[17 + k], indexes[k]) << "lookup " << k;
        EXPECT_EQ((*e)[22 + 2 * k] | (*e)[23 + 2 * k] << 8, masks[k]) << "mask " << k;
    }
    EXPECT_EQ((*e)[32], 0) << "no result index for a recipe of its own";
    EXPECT_EQ(Recipes().profileRecipes(kIpv4UdpProfile), 1ull << ids.rid);
    // The rule: receive, the recipe, forward to the VSI with loopback and LAN bits, the IPv4 UDP
    // sample with the match values in place.
    const hostsim::vexa::SwitchRule* rule = Rules().rule(ids.rule_id);
    ASSERT_NE(rule, nullptr);
    EXPECT_FALSE(rule->transmit);
    EXPECT_EQ(rule->recipe, ids.rid);
    EXPECT_EQ(rule->action, (uint32_t)secondNumber << 4 | 0x20000u | 0xCu);
    ASSERT_EQ(rule->header.size(), 44u);
    EXPECT_EQ(rule->header[12] << 8 | rule->header[13], 0x0800);
    EXPECT_EQ(rule->header[23], 17);
    EXPECT_EQ(memcmp(&rule->header[30], kDstIp, 4), 0);
    EXPECT_EQ(rule->header[36] << 8 | rule->header[37], kPort);

    const uint8_t otherIp[4] = {192, 0, 2, 8};
    EXPECT_TRUE(OnlyTo(secondNumber, Udp(kDstIp, kPort)));
    EXPECT_TRUE(OnlyTo(secondNumber, Udp(kDstIp, kPort, 999))) << "an unnamed word does not count";
    EXPECT_TRUE(OnlyTo(testNumber, Udp(kDstIp, kPort + 1)));
    EXPECT_TRUE(OnlyTo(testNumber, Udp(otherIp, kPort)));

    // The same words again find the recipe the firmware holds (a share of it is taken).
    vexa_adv_rule_ids again = {};
    ASSERT_EQ(Install({Ipv4Dst(otherIp), UdpDst(kPort)}, ToVsi(second), &again), VEXA_SUCCESS);
    EXPECT_EQ(again.rid, ids.rid);
    EXPECT_NE(again.rule_id, ids.rule_id);
    EXPECT_TRUE(OnlyTo(secondNumber, Udp(otherIp, kPort)));
}

TEST_F(VexaAdvRules, ARecipeTheFirmwareHoldsIsReadBackAndFoundByItsWords) {
    vexa_adv_rule_ids ids = {};
    ASSERT_EQ(Install({Ipv4Dst(kDstIp), UdpDst(kPort)}, ToVsi(second), &ids), VEXA_SUCCESS);
    // A driver that never made the recipe: its table and the profile maps know nothing of it.
    for (uint32_t r = 0; r < VEXA_MAX_NUM_RECIPES; ++r) {
        sw->recp_list[r].recp_created = 0;
    }
    vexa_reset_recipe_profile_maps();
    const size_t recipes = Recipes().recipeCount();
    const uint8_t otherIp[4] = {198, 51, 100, 1};
    vexa_adv_rule_ids again = {};
    ASSERT_EQ(Install({UdpDst(kPort), Ipv4Dst(otherIp)}, ToVsi(second), &again), VEXA_SUCCESS);
    EXPECT_EQ(again.rid, ids.rid) << "the words in another order are the same recipe";
    EXPECT_EQ(Recipes().recipeCount(), recipes);
    const vexa_sw_recipe& read = sw->recp_list[ids.rid];
    EXPECT_EQ(read.recp_created, 1);
    EXPECT_EQ(read.is_root, 1);
    EXPECT_EQ(read.lkup_exts.n_val_words, 4);
    EXPECT_NE(read.root_buf, nullptr);
    EXPECT_TRUE(OnlyTo(secondNumber, Udp(otherIp, kPort)));
    // Other words are no match: a new recipe is made.
    vexa_adv_lkup_elem src = UdpDst(kPort);
    src.m_u[1] = 0;
    src.m_u[0] = 0xFFFF;
    vexa_adv_rule_ids third = {};
    ASSERT_EQ(Install({Ipv4Dst(otherIp), src}, ToVsi(second), &third), VEXA_SUCCESS);
    EXPECT_NE(third.rid, ids.rid);
}

TEST_F(VexaAdvRules, TheActionWordSaysWhereTheFrameGoes) {
    struct Case {
        const char* what;
        uint32_t act;
        uint16_t fwd;
        uint8_t qgrp;
        uint8_t overrideBits;  // 0xFF: no override
        uint32_t word;
    };
    const Case cases[] = {
        {"queue", VEXA_FWD_TO_Q, 0x123, 0, 0xFF, 0x123u << 4 | 0x1u | 0xCu},
        {"queue group of 8", VEXA_FWD_TO_QGRP, 0x40, 8, 0xFF, 3u << 15 | 0x40u << 4 | 0x1u | 0xCu},
        {"drop", VEXA_DROP_PACKET, 0, 0, 0xFF, 0x60000u | 0xCu},
        {"drop, only the loopback bit", VEXA_DROP_PACKET, 0, 0, 0x4, 0x60000u | 0x4u},
    };
    uint16_t port = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vexa_adv_rule_info r = ToVsi(second);
        r.fltr_act = c.act;
        r.fwd_id = c.fwd;
        r.qgrp_size = c.qgrp;
        r.act_override_valid = c.overrideBits != 0xFF ? 1 : 0;
        r.act_override = c.overrideBits;
        vexa_adv_rule_ids ids = {};
        ASSERT_EQ(Install({Ipv4Dst(kDstIp), UdpDst(++port)}, r, &ids), VEXA_SUCCESS);
        const hostsim::vexa::SwitchRule* rule = Rules().rule(ids.rule_id);
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(rule->action, c.word);
        EXPECT_FALSE(Rules().delivers(secondNumber, Udp(kDstIp, port))) << "no VSI takes it";
        EXPECT_FALSE(Rules().delivers(testNumber, Udp(kDstIp, port)));
        // A queue rule has no VSI list to join.
        EXPECT_EQ(Install({Ipv4Dst(kDstIp), UdpDst(port)}, ToVsi(test)), VEXA_ERR_NOT_IMPL);
    }
}

TEST_F(VexaAdvRules, MoreThanFourWordsMakeAChainWhoseRootMatchesTheSubRecipesResults) {
    // Source and destination address, both ports and the metadata word: seven words.
    vexa_adv_lkup_elem ip = Ipv4Dst(kDstIp);
    ip.h_u[12] = 10;
    ip.m_u[6] = ip.m_u[7] = 0xFFFF;
    vexa_adv_lkup_elem udp = UdpDst(kPort);
    udp.h_u[0] = 0x04;
    udp.h_u[1] = 0xD2;  // source port 1234
    udp.m_u[0] = 0xFFFF;
    const size_t before = Recipes().recipeCount();
    vexa_adv_rule_ids ids = {};
    ASSERT_EQ(Install({ip, udp}, ToVsi(second), &ids), VEXA_SUCCESS);
    EXPECT_EQ(Recipes().recipeCount(), before + 3) << "two sub-recipes and their root";
    const auto* root = Recipes().element(ids.rid);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ((*root)[16], ids.rid | 0x80);
    const uint64_t chain = sw->recp_list[ids.rid].r_bitmap;
    EXPECT_EQ(__builtin_popcountll(chain), 3);
    uint32_t subs = 0;
    for (uint16_t r = 0; r < 64; ++r) {
        if ((chain >> r & 1) == 0 || r == ids.rid) {
            continue;
        }
        const auto* sub = Recipes().element(r);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ((*sub)[16], 0) << "a sub-recipe is no root";
        ASSERT_NE((*sub)[32] & 0x80, 0) << "a sub-recipe gives a result";
        EXPECT_EQ((*root)[18 + subs], (*sub)[32] & 0x7F) << "the root matches the result";
        EXPECT_EQ((*root)[24 + 2 * subs] | (*root)[25 + 2 * subs] << 8, 0xFFFF);
        ++subs;
    }
    EXPECT_EQ(subs, 2u);
    std::vector<uint8_t> frame = Udp(kDstIp, kPort);
    frame[26] = 10;  // the source address named
    EXPECT_TRUE(OnlyTo(secondNumber, frame));
    frame[26] = 11;
    EXPECT_TRUE(OnlyTo(testNumber, frame)) << "a word of the second sub-recipe differs";
}

TEST_F(VexaAdvRules, RefusedRulesLeaveNothingBehind) {
    vexa_adv_lkup_elem none = UdpDst(kPort);
    none.m_u[1] = 0;
    vexa_adv_lkup_elem ipv6 = {};
    ipv6.type = VEXA_ADV_IPV6_OFOS;
    for (auto& m : ipv6.m_u) {
        m = 0xFFFF;
    }
    vexa_adv_lkup_elem ipv6Dst = {};
    ipv6Dst.type = VEXA_ADV_IPV6_OFOS;
    ipv6Dst.m_u[19] = 0xFFFF;
    vexa_adv_lkup_elem mac = {};
    mac.type = VEXA_ADV_MAC_OFOS;
    for (int j = 0; j < 6; ++j) {
        mac.m_u[j] = 0xFFFF;
    }
    vexa_adv_lkup_elem ipAll = Ipv4Dst(kDstIp);
    for (auto& m : ipAll.m_u) {
        m = 0;
    }
    for (int j = 0; j < 10; ++j) {
        ipAll.m_u[j] = 0xFFFF;
    }
    vexa_adv_lkup_elem tpid = {};
    tpid.type = VEXA_ADV_VLAN;
    tpid.m_u[0] = 0xFFFF;  // the TPID word is not one a rule can match
    vexa_adv_rule_info toList = ToVsi(second);
    toList.fltr_act = VEXA_FWD_TO_VSI_LIST;
    vexa_adv_rule_info badVsi = ToVsi(700);
    vexa_adv_lkup_elem badType = UdpDst(kPort);
    badType.type = 21;
    struct Case {
        const char* what;
        std::vector<vexa_adv_lkup_elem> lookups;
        vexa_adv_rule_info rule;
        int status;
    };
    const Case cases[] = {
        {"no mask word at all", {none}, ToVsi(second), VEXA_ERR_PARAM},
        {"one lookup without a mask word", {Ipv4Dst(kDstIp), none}, ToVsi(second), VEXA_ERR_CFG},
        {"21 words", {ipv6, UdpDst(kPort)}, ToVsi(second), VEXA_ERR_MAX_LIMIT},
        {"five sub-recipes", {mac, ipAll, UdpDst(kPort)}, ToVsi(second), VEXA_ERR_MAX_LIMIT},
        {"no profile holds the words", {ipv6Dst}, ToVsi(second), VEXA_ERR_CFG},
        {"a word no rule matches", {tpid, UdpDst(kPort)}, ToVsi(second), VEXA_ERR_CFG},
        {"a protocol type beyond the table", {badType}, ToVsi(second), VEXA_ERR_CFG},
        {"forward to a list", {UdpDst(kPort)}, toList, VEXA_ERR_CFG},
        {"an unknown VSI", {UdpDst(kPort)}, badVsi, VEXA_ERR_PARAM},
    };
    const size_t recipes = Recipes().recipeCount();
    const size_t rules = Rules().ruleCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Install(c.lookups, c.rule), c.status);
        EXPECT_EQ(Recipes().recipeCount(), recipes);
        EXPECT_EQ(Recipes().allocatedCount(), recipes);
        EXPECT_EQ(Rules().ruleCount(), rules);
    }
}

TEST_F(VexaAdvRules, AFailingCommandTakesBackTheRecipeIdsAndTheRule) {
    const size_t recipes = Recipes().allocatedCount();
    const size_t rules = Rules().ruleCount();
    for (uint16_t opcode : {VEXA_AQC_ADD_RECIPE, VEXA_AQC_MAP_RECIPE_TO_PROFILE, VEXA_AQC_ADD_SW_RULES}) {
        SCOPED_TRACE(opcode);
        SetKnob("fw_fail_opcode", opcode);
        EXPECT_NE(Install({Ipv4Dst(kDstIp), UdpDst(kPort)}, ToVsi(second)), VEXA_SUCCESS);
        SetKnob("fw_fail_opcode", 0);
        EXPECT_EQ(Rules().ruleCount(), rules);
        if (opcode != VEXA_AQC_ADD_SW_RULES) {
            EXPECT_EQ(Recipes().allocatedCount(), recipes) << "the recipe ids went back";
            EXPECT_EQ(Recipes().profileRecipes(kIpv4UdpProfile), 0u);
        }
        for (uint32_t r = 0; r < VEXA_MAX_NUM_RECIPES; ++r) {
            EXPECT_TRUE(vexa_list_is_empty(&sw->recp_list[r].filt_rules) || r == VEXA_SW_LKUP_MAC) << r;
        }
    }
    // A recipe made before the rule was refused is found again: the next rule goes in.
    vexa_adv_rule_ids ids = {};
    ASSERT_EQ(Install({Ipv4Dst(kDstIp), UdpDst(kPort)}, ToVsi(second), &ids), VEXA_SUCCESS);
    EXPECT_TRUE(OnlyTo(secondNumber, Udp(kDstIp, kPort)));
}

TEST_F(VexaAdvRules, VsisShareARuleThroughAListAndTheLastOneTakesTheRuleAndItsRecipeAway) {
    const std::vector<vexa_adv_lkup_elem> lookups = {Ipv4Dst(kDstIp), UdpDst(kPort)};
    vexa_adv_rule_ids first = {}, joined = {};
    ASSERT_EQ(Install(lookups, ToVsi(second), &first), VEXA_SUCCESS);
    ASSERT_EQ(Install(lookups, ToVsi(test), &joined), VEXA_SUCCESS);
    EXPECT_EQ(joined.rule_id, first.rule_id) << "no second rule";
    EXPECT_EQ(Rules().ruleCount(), 2u) << "the MAC rule and the one advanced rule";
    EXPECT_EQ(Install(lookups, ToVsi(test)), VEXA_ERR_ALREADY_EXISTS);
    const hostsim::vexa::SwitchRule* rule = Rules().rule(first.rule_id);
    ASSERT_NE(rule, nullptr);
    ASSERT_NE(rule->action & (1u << 14), 0u) << "the rule forwards to a list";
    EXPECT_TRUE(Rules().delivers(testNumber, Udp(kDstIp, kPort)));
    EXPECT_TRUE(Rules().delivers(secondNumber, Udp(kDstIp, kPort)));

    vexa_adv_rule_info leave = ToVsi(second);
    ASSERT_EQ(vexa_uninstall_adv_rule(hw, lookups.data(), 2, &leave), VEXA_SUCCESS);
    EXPECT_EQ(Rules().listCount(), 0u) << "the list went with the last but one VSI";
    EXPECT_TRUE(OnlyTo(testNumber, Udp(kDstIp, kPort)));
    EXPECT_EQ(Rules().rule(first.rule_id)->action, (uint32_t)testNumber << 4 | 0x20000u | 0xCu);

    const vexa_adv_rule_ids last = {first.rid, first.rule_id, test};
    ASSERT_EQ(vexa_uninstall_adv_rule_by_id(hw, &last), VEXA_SUCCESS);
    EXPECT_EQ(Rules().rule(first.rule_id), nullptr);
    EXPECT_EQ(Recipes().element(first.rid), nullptr) << "the recipe left the firmware with its last rule";
    EXPECT_EQ(Recipes().profileRecipes(kIpv4UdpProfile), 0u);
    EXPECT_EQ(sw->recp_list[first.rid].recp_created, 0);
    // Nothing left to remove.
    EXPECT_EQ(vexa_uninstall_adv_rule(hw, lookups.data(), 2, &leave), VEXA_ERR_PARAM) << "no recipe any more";
    ASSERT_EQ(Install(lookups, ToVsi(second), &first), VEXA_SUCCESS);
    const std::vector<vexa_adv_lkup_elem> other = {Ipv4Dst(kDstIp), UdpDst(kPort + 1)};
    EXPECT_EQ(vexa_uninstall_adv_rule(hw, other.data(), 2, &leave), VEXA_SUCCESS) << "no such rule";
    const vexa_adv_rule_ids wrong = {first.rid, (uint16_t)(first.rule_id + 100), second};
    EXPECT_EQ(vexa_uninstall_adv_rule_by_id(hw, &wrong), VEXA_ERR_DOES_NOT_EXIST);
    EXPECT_EQ(vexa_uninstall_adv_rules_of_vsi(hw, second), VEXA_SUCCESS);
    EXPECT_EQ(Rules().rule(first.rule_id), nullptr);
    EXPECT_EQ(vexa_uninstall_adv_rule_by_id(hw, &first), VEXA_ERR_PARAM) << "the recipe is gone";
}

TEST_F(VexaAdvRules, AVsisAdvancedRulesAreReplayedAfterTheFirmwareLostThem) {
    vexa_adv_rule_ids ids = {};
    ASSERT_EQ(Install({Ipv4Dst(kDstIp), UdpDst(kPort)}, ToVsi(second), &ids), VEXA_SUCCESS);
    vexa_move_rules_to_replay(hw, sw);
    const auto recipesBefore = Recipes().recipeCount();
    Rules().clear();
    Recipes().clear();  // as after a reset: recipes, maps and recipe ids are gone
    ASSERT_EQ(vexa_reprogram_vsi_rules(hw, hw->port_info, test), VEXA_SUCCESS);
    EXPECT_EQ(Recipes().recipeCount(), hostsim::vexa::kFixedRecipes) << "the test VSI has no advanced rule";
    ASSERT_EQ(vexa_reprogram_vsi_rules(hw, hw->port_info, second), VEXA_SUCCESS);
    EXPECT_EQ(Recipes().recipeCount(), recipesBefore) << "the recipe was programmed again";
    EXPECT_TRUE(OnlyTo(secondNumber, Udp(kDstIp, kPort)));
    EXPECT_TRUE(OnlyTo(testNumber, Udp(kDstIp, kPort + 1)));
    // A refused replay is reported.
    Rules().clear();
    SetKnob("fw_fail_opcode", VEXA_AQC_ADD_SW_RULES);
    EXPECT_NE(vexa_reprogram_vsi_rules(hw, hw->port_info, second), VEXA_SUCCESS);
    SetKnob("fw_fail_opcode", 0);
    vexa_free_all_replay_rules(hw);
}

// The package's UDP-tunnel profile and VLAN profile (vexa_ddp_package.h).
constexpr uint16_t kVlanProfile = 3;
constexpr uint16_t kTunnelProfile = 4;
constexpr uint8_t kVni[3] = {0x12, 0x34, 0x56};

class VexaAdvTunnelRules : public VexaAdvRules {
protected:
    // A VXLAN-style datagram to MAC A carrying a frame to MAC B: outer IPv4 UDP to `udpPort`,
    // the 8-byte tunnel header with the VNI in bytes 4..6, the inner Ethernet and IPv4 headers.
    std::vector<uint8_t> Tunnelled(uint16_t udpPort, const uint8_t (&vni)[3]) const {
        std::vector<uint8_t> f = Udp(kDstIp, udpPort);
        f.resize(50 + 14 + 20 + 8, 0);
        f[42] = 0x08;
        memcpy(&f[46], vni, 3);
        memcpy(&f[50], kMacB, 6);
        f[62] = 0x08;
        f[64] = 0x45;
        f[73] = 17;
        return f;
    }
    static vexa_adv_lkup_elem Vni(const uint8_t (&vni)[3]) {
        vexa_adv_lkup_elem e = {};
        e.type = VEXA_ADV_VXLAN;
        memcpy(&e.h_u[4], vni, 3);
        e.m_u[2] = 0xFFFF;
        e.m_u[3] = 0xFF00;
        return e;
    }
    vexa_adv_lkup_elem InnerMac() const {
        vexa_adv_lkup_elem e = {};
        e.type = VEXA_ADV_MAC_IL;
        memcpy(e.h_u, kMacB, 6);
        e.m_u[0] = e.m_u[1] = e.m_u[2] = 0xFFFF;
        return e;
    }
    vexa_adv_rule_info Tunnel(uint32_t type) const {
        vexa_adv_rule_info r = ToVsi(second);
        r.tun_type = type;
        return r;
    }
    // The rule's outer UDP destination port (the UDP header at 34 in the UDP-tunnel samples).
    uint16_t RuleUdpPort(uint16_t ruleId) {
        const hostsim::vexa::SwitchRule* rule = Rules().rule(ruleId);
        return rule == nullptr || rule->header.size() < 38 ? 0 : (uint16_t)(rule->header[36] << 8 | rule->header[37]);
    }
};

TEST_F(VexaAdvTunnelRules, AUdpTunnelRuleNeedsItsOpenPortCarriesItAndSteersTheTunnelledFrames) {
    const std::vector<vexa_adv_lkup_elem> lookups = {Vni(kVni), InnerMac()};
    const size_t recipes = Recipes().allocatedCount();
    EXPECT_EQ(Install(lookups, Tunnel(VEXA_ADV_VXLAN_TUN)), VEXA_ERR_CFG) << "no tunnel port is open";
    EXPECT_EQ(Recipes().allocatedCount(), recipes) << "the refused rule's recipe went back";
    constexpr uint16_t kVxlanPort = 8472, kGenevePort = 6081;
    ASSERT_EQ(vexa_create_tunnel(hw, VEXA_TUNNEL_VXLAN, kVxlanPort), VEXA_SUCCESS);
    // The tunnel types that take the VXLAN entry's port, and those that take GENEVE's.
    EXPECT_EQ(Install(lookups, Tunnel(VEXA_ADV_GENEVE_TUN)), VEXA_ERR_CFG) << "GENEVE's port is not open";
    vexa_adv_rule_ids ids = {};
    ASSERT_EQ(Install(lookups, Tunnel(VEXA_ADV_VXLAN_TUN), &ids), VEXA_SUCCESS);
    EXPECT_EQ(RuleUdpPort(ids.rule_id), kVxlanPort) << "the open port, not the sample's 4789";
    EXPECT_NE(Recipes().profileRecipes(kTunnelProfile) & (1ull << ids.rid), 0u);
    EXPECT_EQ(Recipes().profileRecipes(kIpv4UdpProfile) & (1ull << ids.rid), 0u) << "a UDP-tunnel profile only";
    EXPECT_TRUE(OnlyTo(secondNumber, Tunnelled(kVxlanPort, kVni)));
    const uint8_t otherVni[3] = {0x12, 0x34, 0x57};
    EXPECT_TRUE(OnlyTo(testNumber, Tunnelled(kVxlanPort, otherVni))) << "another VNI";
    EXPECT_TRUE(OnlyTo(testNumber, Tunnelled(kVxlanPort + 1, kVni))) << "not a tunnel port: no inner headers";

    ASSERT_EQ(vexa_create_tunnel(hw, VEXA_TUNNEL_GENEVE, kGenevePort), VEXA_SUCCESS);
    vexa_adv_rule_ids geneve = {};
    ASSERT_EQ(Install(lookups, Tunnel(VEXA_ADV_GENEVE_TUN), &geneve), VEXA_SUCCESS);
    EXPECT_EQ(RuleUdpPort(geneve.rule_id), kGenevePort);
    EXPECT_EQ(vexa_uninstall_adv_rules_of_vsi(hw, second), VEXA_SUCCESS);
    EXPECT_EQ(Recipes().allocatedCount(), recipes);
    EXPECT_EQ(vexa_destroy_tunnel(hw, 0, true), VEXA_SUCCESS);
}

TEST_F(VexaAdvTunnelRules, ADoubleVlanRuleMatchesItsTpidAtTheVlanLayer) {
    vexa_read_vlan_mode(hw);
    ASSERT_FALSE(vexa_is_dvm_enabled(hw)) << "the load put the port in single VLAN mode";
    vexa_adv_lkup_elem vlan = {};
    vlan.type = VEXA_ADV_VLAN;
    vlan.h_u[2] = 0x00;
    vlan.h_u[3] = 0x64;  // VLAN 100
    vlan.m_u[1] = 0x0FFF;
    const std::vector<vexa_adv_lkup_elem> lookups = {vlan, UdpDst(kPort)};
    vexa_adv_rule_info tagged = ToVsi(second);
    tagged.tpid = 0x88A8;
    // In double VLAN mode the TPID goes into the VLAN layer and a metadata word joins the
    // recipe; outside it the TPID is not looked at.
    struct Case {
        bool dvm;
        uint16_t tpidInRule;
        uint8_t words;  // VLAN id, UDP port, the direction word (+ the TPID word)
    };
    for (const Case& c : {Case{true, 0x88A8, 4}, Case{false, 0x8100, 3}}) {
        SCOPED_TRACE(c.dvm ? "double VLAN mode" : "single VLAN mode");
        hw->ddp->dvm_ena = c.dvm ? 1 : 0;  // as a firmware in that mode reports it
        vexa_adv_rule_ids ids = {};
        ASSERT_EQ(Install(lookups, tagged, &ids), VEXA_SUCCESS);
        const hostsim::vexa::SwitchRule* rule = Rules().rule(ids.rule_id);
        ASSERT_NE(rule, nullptr);
        ASSERT_EQ(rule->header.size(), 48u) << "the VLAN IPv4 UDP sample";
        EXPECT_EQ(rule->header[12] << 8 | rule->header[13], c.tpidInRule);
        EXPECT_EQ(rule->header[14] << 8 | rule->header[15], 100);
        EXPECT_EQ(sw->recp_list[ids.rid].lkup_exts.n_val_words, c.words);
        bool tpidWord = false;
        for (uint8_t w = 0; w < sw->recp_list[ids.rid].lkup_exts.n_val_words; ++w) {
            tpidWord = tpidWord || sw->recp_list[ids.rid].lkup_exts.field_mask[w] == 0xD000;
        }
        EXPECT_EQ(tpidWord, c.dvm);
        EXPECT_EQ(Recipes().profileRecipes(kVlanProfile), 1ull << ids.rid) << "only the VLAN profile has the words";
        std::vector<uint8_t> frame = Udp(kDstIp, kPort);
        frame.insert(frame.begin() + 12, {(uint8_t)(c.tpidInRule >> 8), (uint8_t)c.tpidInRule, 0x00, 0x64});
        EXPECT_TRUE(OnlyTo(secondNumber, frame));
        frame[15] = 0x65;
        EXPECT_TRUE(OnlyTo(testNumber, frame)) << "another VLAN";
        EXPECT_EQ(vexa_uninstall_adv_rules_of_vsi(hw, second), VEXA_SUCCESS);
    }
    hw->ddp->dvm_ena = 1;
    EXPECT_EQ(Install({UdpDst(kPort)}, tagged), VEXA_ERR_CFG) << "a TPID without a VLAN layer";
}

// GRE and GTP-U rules: each tunnel type's rule goes on the package's profile of its own class
// (the GRE profile, the GTP-U profiles with and without payload) and steers the frames whose
// tunnel header carries the rule's key or tunnel id to its VSI, and no other.
class VexaAdvGreGtpRules : public VexaAdvTunnelRules {
protected:
    static constexpr uint8_t kKey[4] = {0x00, 0x0A, 0xBC, 0x01};  // GRE key, GTP-U tunnel id
    // An outer IPv4 frame to MAC A: GRE with its key carrying an Ethernet frame to MAC B.
    std::vector<uint8_t> Gre(const uint8_t (&key)[4]) const {
        std::vector<uint8_t> f = Udp(kDstIp, 0);
        f.resize(34 + 8 + 14 + 20 + 8, 0);
        f[23] = 47;
        f[34] = 0x20;  // key present
        f[36] = 0x65, f[37] = 0x58;
        memcpy(&f[38], key, 4);
        memcpy(&f[42], kMacB, 6);
        f[54] = 0x08;
        f[56] = 0x45;
        f[65] = 17;
        return f;
    }
    // An outer IPv4 UDP datagram to port 2152: a GTP-U G-PDU with its tunnel id and one
    // extension header, carrying an IPv4 TCP packet when `payload`.
    std::vector<uint8_t> Gtpu(const uint8_t (&teid)[4], bool payload) const {
        std::vector<uint8_t> f = Udp(kDstIp, 2152);
        f.resize(payload ? 62 + 20 + 20 : 62, 0);
        f[42] = 0x34;
        f[43] = 0xFF;
        memcpy(&f[46], teid, 4);
        if (payload) {
            f[62] = 0x45;
            f[71] = 6;
        }
        return f;
    }
    static vexa_adv_lkup_elem KeyOf(uint32_t type, const uint8_t (&key)[4]) {
        vexa_adv_lkup_elem e = {};
        e.type = type;
        memcpy(&e.h_u[4], key, 4);
        e.m_u[2] = e.m_u[3] = 0xFFFF;
        return e;
    }
};

TEST_F(VexaAdvGreGtpRules, EachTunnelsRuleGoesOnItsOwnProfileAndSteersByItsTunnelHeader) {
    using namespace hostsim::vexa;
    const uint8_t otherKey[4] = {0x00, 0x0A, 0xBC, 0x02};
    struct Case {
        const char* name;
        uint32_t tunnel;
        std::vector<vexa_adv_lkup_elem> lookups;
        uint16_t profile;
        std::vector<uint8_t> frame, otherKeyFrame, otherKindFrame;
    };
    const Case cases[] = {
        {"GRE", VEXA_ADV_GRE_TUN, {KeyOf(VEXA_ADV_NVGRE, kKey), InnerMac()}, kDdpGreProfile, Gre(kKey), Gre(otherKey),
         Gtpu(kKey, true)},
        {"GTP-U with payload", VEXA_ADV_GTPU_TUN, {KeyOf(VEXA_ADV_GTP, kKey)}, kDdpGtpuProfile, Gtpu(kKey, true),
         Gtpu(otherKey, true), Gtpu(kKey, false)},
        {"GTP-U without payload", VEXA_ADV_GTPU_NO_PAY_TUN, {KeyOf(VEXA_ADV_GTP_NO_PAY, kKey)},
         kDdpGtpuNoPayloadProfile, Gtpu(kKey, false), Gtpu(otherKey, false), Gtpu(kKey, true)},
    };
    const size_t recipes = Recipes().allocatedCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vexa_adv_rule_ids ids = {};
        ASSERT_EQ(Install(c.lookups, Tunnel(c.tunnel), &ids), VEXA_SUCCESS);
        EXPECT_NE(Recipes().profileRecipes(c.profile) & (1ull << ids.rid), 0u);
        for (uint16_t p : {kIpv4UdpProfile, kTunnelProfile, kDdpGreProfile, kDdpGtpuProfile, kDdpGtpuNoPayloadProfile}) {
            if (p != c.profile) {
                EXPECT_EQ(Recipes().profileRecipes(p) & (1ull << ids.rid), 0u) << "profile " << p;
            }
        }
        EXPECT_TRUE(OnlyTo(secondNumber, c.frame));
        EXPECT_TRUE(OnlyTo(testNumber, c.otherKeyFrame)) << "another key";
        EXPECT_TRUE(OnlyTo(testNumber, c.otherKindFrame)) << "the other kind of tunnel";
        EXPECT_EQ(vexa_uninstall_adv_rules_of_vsi(hw, second), VEXA_SUCCESS);
        EXPECT_TRUE(OnlyTo(testNumber, c.frame));
    }
    EXPECT_EQ(Recipes().allocatedCount(), recipes);
    // A GRE lookup on a UDP tunnel's rule finds no profile with its words.
    EXPECT_EQ(Install({KeyOf(VEXA_ADV_NVGRE, kKey)}, Tunnel(VEXA_ADV_GTPU_TUN)), VEXA_ERR_CFG);
}

#if defined(KOR_TRACK_ALLOCATIONS)
// Every allocation of a chained rule's install, of a second VSI joining it and of both removals
// fails in turn: the failed call says so, the firmware holds what it held before that call (no
// rule, recipe, recipe id or list of it half made) and the host's side keeps no recipe the
// firmware does not hold; after the clean-up nothing is left.
TEST_F(VexaAdvRules, AnAllocationFailureAnywhereInAnInstallLeavesTheFirmwareAsItWas) {
    vexa_adv_lkup_elem ip = Ipv4Dst(kDstIp);
    ip.h_u[12] = 10;
    ip.m_u[6] = ip.m_u[7] = 0xFFFF;  // seven words: two sub-recipes and a root
    const std::vector<vexa_adv_lkup_elem> lookups = {ip, UdpDst(kPort)};
    struct State {
        size_t recipes, ids, rules, lists;
        bool operator==(const State&) const = default;
    };
    auto now = [&] {
        return State{Recipes().recipeCount(), Recipes().allocatedCount(), Rules().ruleCount(), Rules().listCount()};
    };
    auto hostMatchesFirmware = [&] {
        for (uint16_t r = hostsim::vexa::kFixedRecipes; r < VEXA_MAX_NUM_RECIPES; ++r) {
            if (sw->recp_list[r].recp_created != 0) {
                EXPECT_NE(Recipes().element(r), nullptr) << "recipe " << r << " is known but not held";
            }
        }
    };
    // The firmware's own recipes are read once and kept: a first install and removal read them
    // before the sweep counts what each run holds.
    ASSERT_EQ(Install(lookups, ToVsi(second)), VEXA_SUCCESS);
    ASSERT_EQ(vexa_uninstall_adv_rules_of_vsi(hw, second), VEXA_SUCCESS);
    const State clean = now();
    lumora_test::SweepScenario scenario;
    scenario.run = [&]() -> KOR_STATUS {
        State before = now();
        int status = Install(lookups, ToVsi(second));
        if (status == VEXA_SUCCESS) {
            before = now();
            status = Install(lookups, ToVsi(test));
        }
        if (status != VEXA_SUCCESS) {
            EXPECT_EQ(now(), before) << "status " << status;
            hostMatchesFirmware();
        }
        if (status == VEXA_SUCCESS) {
            vexa_adv_rule_info leave = ToVsi(second);
            status = vexa_uninstall_adv_rule(hw, lookups.data(), 2, &leave);
            leave = ToVsi(test);
            status = status != VEXA_SUCCESS ? status : vexa_uninstall_adv_rule(hw, lookups.data(), 2, &leave);
        }
        // What a failed step left goes with the removal of both VSIs' advanced rules.
        vexa_uninstall_adv_rules_of_vsi(hw, second);
        vexa_uninstall_adv_rules_of_vsi(hw, test);
        EXPECT_EQ(now(), clean);
        hostMatchesFirmware();
        EXPECT_TRUE(OnlyTo(testNumber, Udp(kDstIp, kPort))) << "only the MAC rule steers";
        return status == VEXA_SUCCESS ? KOR_SUCCESS : KOR_RESOURCE_ALLOCATION_FAILED;
    };
    lumora_test::AllocationFault fault(false);
    EXPECT_GT(lumora_test::SweepFaults(fault, scenario).chances, 0u);
}
#endif

// The sample chosen for the lookups and tunnel type, by its length and the offset of a header.
TEST(VexaAdvSamples, TheSampleFollowsTheHeadersNamed) {
    auto elem = [](uint32_t type, int j = 0, uint16_t value = 0) {
        vexa_adv_lkup_elem e = {};
        e.type = type;
        e.h_u[2 * j] = (uint8_t)(value >> 8);
        e.h_u[2 * j + 1] = (uint8_t)value;
        e.m_u[j] = 0xFFFF;
        return e;
    };
    struct Case {
        const char* what;
        std::vector<vexa_adv_lkup_elem> lookups;
        uint32_t tunnel;
        uint16_t length;
        uint32_t type;
        int offset;
    };
    const Case cases[] = {
        {"nothing named", {}, VEXA_ADV_NON_TUN, 56, VEXA_ADV_TCP_IL, 34},
        {"IPv6 by ethertype, UDP", {elem(VEXA_ADV_ETYPE_OL, 0, 0x86DD), elem(VEXA_ADV_UDP_ILOS, 1)}, 0, 72,
         VEXA_ADV_UDP_ILOS, 54},
        {"VLAN UDP", {elem(VEXA_ADV_VLAN, 1), elem(VEXA_ADV_UDP_ILOS, 1)}, 0, 48, VEXA_ADV_UDP_ILOS, 38},
        {"PPPoE with a VLAN", {elem(VEXA_ADV_VLAN, 1), elem(VEXA_ADV_PPPOE, 1), elem(VEXA_ADV_UDP_ILOS, 1)}, 0, 56,
         VEXA_ADV_PPPOE, 18},
        {"PPPoE carrying IPv6", {elem(VEXA_ADV_PPPOE, 3, 0x0057)}, 0, 88, VEXA_ADV_IPV6_OFOS, 26},
        {"L2TPv3", {elem(VEXA_ADV_L2TPV3, 0)}, 0, 48, VEXA_ADV_L2TPV3, 34},
        {"GTP-U, nothing named", {}, VEXA_ADV_GTPU_TUN, 104, VEXA_ADV_TCP_IL, 82},
        {"GTP-U without payload over IPv6", {elem(VEXA_ADV_IPV6_OFOS, 0)}, VEXA_ADV_GTPU_NO_PAY_TUN, 72,
         VEXA_ADV_GTP_NO_PAY, 62},
        {"UDP tunnel, inner IPv6 TCP", {elem(VEXA_ADV_IPV6_IL, 0), elem(VEXA_ADV_TCP_IL, 0)}, VEXA_ADV_VXLAN_TUN, 124,
         VEXA_ADV_TCP_IL, 104},
        {"GRE", {elem(VEXA_ADV_NVGRE, 2)}, VEXA_ADV_GRE_TUN, 84, VEXA_ADV_IPV4_IL, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vexa_adv_sample s = {};
        ASSERT_TRUE(vexa_pick_sample_packet(c.lookups.data(), (uint16_t)c.lookups.size(), c.tunnel, &s));
        EXPECT_EQ(s.len, c.length);
        EXPECT_EQ(vexa_sample_offset_of(&s, c.type), c.offset);
        // Every word a lookup may match lies inside the sample.
        for (const vexa_adv_offset* o = s.offsets; o->type != VEXA_ADV_PROT_LAST; ++o) {
            const vexa_adv_prot_info* p = vexa_adv_prot(o->type);
            ASSERT_NE(p, nullptr);
            EXPECT_LE(o->offset + p->last_off - p->hw_base + 2, s.len) << "header " << o->type;
        }
    }
}

TEST(VexaAdvSamples, TheFixedFieldsAreSetAndALookupWritesOnlyTheBitsOfItsMask) {
    vexa_adv_lkup_elem vlan = {};
    vlan.type = VEXA_ADV_VLAN;
    vlan.h_u[2] = 0xFF;
    vlan.h_u[3] = 0xFF;
    vlan.m_u[1] = 0x0FFF;  // the VLAN id, not the priority
    vexa_adv_lkup_elem udp = {};
    udp.type = VEXA_ADV_UDP_ILOS;
    vexa_adv_sample s = {};
    const vexa_adv_lkup_elem both[2] = {vlan, udp};
    ASSERT_TRUE(vexa_pick_sample_packet(both, 2, VEXA_ADV_NON_TUN, &s));
    std::vector<uint8_t> rule(16 + s.len, 0xEE);
    ASSERT_EQ(vexa_fill_sample_packet(both, 2, rule.data(), &s), VEXA_SUCCESS);
    const uint8_t* pkt = rule.data() + 16;
    EXPECT_EQ(rule[14] | rule[15] << 8, s.len);
    EXPECT_EQ(pkt[12] << 8 | pkt[13], 0x8100);
    EXPECT_EQ(pkt[14] << 8 | pkt[15], 0x0FFF);
    EXPECT_EQ(pkt[16] << 8 | pkt[17], 0x0800);
    EXPECT_EQ(pkt[18], 0x45);
    EXPECT_EQ(pkt[27], 17);
    EXPECT_EQ(pkt[42] << 8 | pkt[43], s.len - 38) << "the UDP length";
    // A lookup whose header the sample lacks.
    vexa_adv_lkup_elem gre = {};
    gre.type = VEXA_ADV_NVGRE;
    EXPECT_EQ(vexa_fill_sample_packet(&gre, 1, rule.data(), &s), VEXA_ERR_PARAM);
    // Tunnel samples: the outer UDP port of the kind.
    ASSERT_TRUE(vexa_pick_sample_packet(nullptr, 0, VEXA_ADV_VXLAN_TUN, &s));
    EXPECT_EQ(s.pkt[36] << 8 | s.pkt[37], 4789);
    EXPECT_EQ(s.pkt[23], 17);
    ASSERT_TRUE(vexa_pick_sample_packet(nullptr, 0, VEXA_ADV_GTPU_TUN, &s));
    EXPECT_EQ(s.pkt[36] << 8 | s.pkt[37], 2152);
    ASSERT_TRUE(vexa_pick_sample_packet(nullptr, 0, VEXA_ADV_GRE_TUN, &s));
    EXPECT_EQ(s.pkt[23], 47);
}

}  // namespace
