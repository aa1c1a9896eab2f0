// The replay of a port and its VSIs after the firmware lost its switch rules and recipes, on the
// simulated 100-gigabit adapter: the port's main VSI brings the port's preparation (rule lists
// set aside, aggregator bitmaps cleared, port limits applied again) and its own rules, each
// other VSI its own rules (simple, shared through a list, advanced) and its aggregator place;
// the end frees the replay lists. Frames go where they went before, also after a core reset
// that took the VSIs too, once they are added again.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "model/vexa/vexa_ddp_package.h"
#include "model/vexa/vexa_switch_recipes.h"
#include "shared/vexa_ddp.h"
#include "shared/vexa_replay.h"
#include "shared/vexa_reset.h"
#include "shared/vexa_sched.h"
#include "shared/vexa_sched_agg.h"
#include "shared/vexa_sched_bw.h"
#include "shared/vexa_sched_rl.h"
#include "shared/vexa_switch_adv_rules.h"
#include "shared/vexa_switch_replay.h"
#include "test_vexa_switch_fixture.h"

namespace vexa_replay_test {

using vexatest::VexaSwitchHost;

constexpr uint16_t kMainHandle = 0;
constexpr uint32_t kAgg = 7;
constexpr uint8_t kDstIp[4] = {192, 0, 2, 7};
constexpr uint16_t kPort = 4000;

class VexaReplay : public VexaSwitchHost {
protected:
    void SetUp() override {
        VexaSwitchHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(TakeSwitch());
        ASSERT_NE(test, kMainHandle) << "the fixture puts the port's main VSI under handle 0";
        const std::vector<uint8_t> p = hostsim::vexa::buildDdpPackage(hostsim::vexa::DdpPackageOptions{});
        ASSERT_EQ(KorWriteQrwPackage(handle, p.data(), (uint32_t)p.size()), KOR_SUCCESS);
        vexa_reset_recipe_profile_maps();
        hw->recipe_res_mode = 1;
        vexa_vsi_ctx v = {};
        v.alloc_from_pool = 1;
        ASSERT_EQ(vexa_vsi_add_handle(hw, kMainHandle, &v), VEXA_SUCCESS);
        mainNumber = v.vsi_num;
    }
    void TearDown() override {
        if (hw != nullptr && vexa_vsi_handle_valid(hw, kMainHandle)) {
            vexa_free_all_replay_rules(hw);
            vexa_uninstall_adv_rules_of_vsi(hw, kMainHandle);
            vexa_remove_vsi_fltr_rule(hw, kMainHandle);
            vexa_vsi_ctx scratch = {};
            EXPECT_EQ(vexa_vsi_free_handle(hw, kMainHandle, &scratch, false), VEXA_SUCCESS);
        }
        VexaSwitchHost::TearDown();
    }
    hostsim::vexa::SwitchRecipes& Recipes() {
        auto& model =
            dynamic_cast<hostsim::vexa::VexaModel&>(host().function(hostsim::PciLocation{0, 0xAF, 0, 0})->model());
        return model.firmware().switchRecipes();
    }
    int AddMac(const uint8_t (&mac)[6], uint16_t vsiHandle) {
        vexa_fltr_info f = MacFilter(VEXA_SW_LKUP_MAC, mac, 0);
        f.vsi_handle = vsiHandle;
        f.fwd_id = vexa_vsi_number_of_handle(hw, vsiHandle);
        return vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &f);
    }
    // An advanced rule: IPv4 UDP frames to kDstIp:kPort go to the main VSI.
    int AddAdvanced() {
        vexa_adv_lkup_elem ip = {};
        ip.type = VEXA_ADV_IPV4_OFOS;
        memcpy(&ip.h_u[16], kDstIp, 4);
        ip.m_u[8] = ip.m_u[9] = 0xFFFF;
        vexa_adv_lkup_elem udp = {};
        udp.type = VEXA_ADV_UDP_ILOS;
        udp.h_u[2] = (uint8_t)(kPort >> 8);
        udp.h_u[3] = (uint8_t)kPort;
        udp.m_u[1] = 0xFFFF;
        const vexa_adv_lkup_elem lookups[2] = {ip, udp};
        vexa_adv_rule_info r = {};
        r.fltr_act = VEXA_FWD_TO_VSI;
        r.vsi_handle = kMainHandle;
        r.rx = 1;
        r.flags_dir = VEXA_FLTR_RX;
        vexa_adv_rule_ids ids = {};
        return vexa_install_adv_rule(hw, lookups, 2, &r, &ids);
    }
    std::vector<uint8_t> Udp(const uint8_t (&mac)[6]) const {
        std::vector<uint8_t> f(64, 0);
        memcpy(f.data(), mac, 6);
        f[12] = 0x08;
        f[14] = 0x45;
        f[23] = 17;
        memcpy(&f[30], kDstIp, 4);
        f[36] = (uint8_t)(kPort >> 8);
        f[37] = (uint8_t)kPort;
        return f;
    }
    // Which of the two VSIs each probe frame reaches.
    std::vector<std::set<uint16_t>> Deliveries() {
        const std::vector<std::vector<uint8_t>> probes = {Frame(kMacA), Frame(kMacB), Frame(kMacC), Udp(kMacA)};
        std::vector<std::set<uint16_t>> out;
        for (const auto& f : probes) {
            std::set<uint16_t> to;
            for (uint16_t number : {testNumber, mainNumber}) {
                if (Rules().delivers(number, f)) {
                    to.insert(number);
                }
            }
            out.push_back(to);
        }
        return out;
    }
    // The rules of both VSIs and the test VSI below an aggregator with a limit.
    void Configure() {
        ASSERT_EQ(AddMac(kMacA, test), VEXA_SUCCESS);
        ASSERT_EQ(AddMac(kMacB, kMainHandle), VEXA_SUCCESS);
        ASSERT_EQ(AddMac(kMacC, test), VEXA_SUCCESS);
        ASSERT_EQ(AddMac(kMacC, kMainHandle), VEXA_SUCCESS);  // a list rule
        ASSERT_EQ(AddAdvanced(), VEXA_SUCCESS);
        vexa_port_info* pi = hw->port_info;
        ASSERT_EQ(vexa_cfg_aggregator(pi, kAgg, 0, 0x01), VEXA_SUCCESS);
        ASSERT_EQ(vexa_move_vsi_to_aggregator(pi, kAgg, test, 0x01), VEXA_SUCCESS);
        ASSERT_EQ(vexa_cfg_vsi_limit(pi, test, 0, VEXA_RL_CIR, 30000), VEXA_SUCCESS);
    }
    bool RulesEmpty(vexa_list_node vexa_sw_recipe::*list) {
        for (uint32_t r = 0; r < VEXA_MAX_NUM_RECIPES; ++r) {
            if (!vexa_list_is_empty(&(sw->recp_list[r].*list))) {
                return false;
            }
        }
        return true;
    }
    bool TestVsiUnderAggregator() {
        vexa_port_info* pi = hw->port_info;
        const vexa_sched_node* node = vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, 0), test);
        return node != nullptr && vexa_sched_is_under(node, vexa_sched_agg_node(pi, 0, kAgg));
    }

    const uint8_t kMacC[6] = {0x00, 0x1e, 0x6c, 0x77, 0x88, 0x99};
    uint16_t mainNumber = 0;
};

TEST_F(VexaReplay, ThePortAndEachVsiComeBackAsTheyWereAndOnlyTheirOwnRulesWithThem) {
    ASSERT_NO_FATAL_FAILURE(Configure());
    const auto before = Deliveries();
    ASSERT_EQ(before[0], std::set<uint16_t>{testNumber});
    ASSERT_EQ(before[2], (std::set<uint16_t>{testNumber, mainNumber}));
    ASSERT_EQ(before[3], std::set<uint16_t>{mainNumber}) << "the advanced rule comes first";
    const size_t rules = Rules().ruleCount();
    const size_t recipes = Recipes().recipeCount();
    const vexa_sched_agg_info* agg = vexa_find_aggregator(hw, kAgg);
    ASSERT_NE(agg, nullptr);

    Rules().clear();
    Recipes().clear();  // as after a reset: the rules, recipes and recipe ids are gone
    // The main VSI: the port's preparation, then its own rules only.
    ASSERT_EQ(vexa_replay_vsi(hw, kMainHandle), VEXA_SUCCESS);
    EXPECT_EQ(agg->tc_bitmap, 0u) << "the aggregators wait for their VSIs";
    const auto mainOnly = Deliveries();
    EXPECT_EQ(mainOnly[0], std::set<uint16_t>{}) << "the test VSI's MAC is not back yet";
    EXPECT_EQ(mainOnly[1], std::set<uint16_t>{mainNumber});
    EXPECT_EQ(mainOnly[2], std::set<uint16_t>{mainNumber});
    EXPECT_EQ(mainOnly[3], std::set<uint16_t>{mainNumber}) << "the advanced recipe was programmed again";
    // The test VSI: its rules join, and it goes back below its aggregator with its limit.
    ASSERT_EQ(vexa_replay_vsi(hw, test), VEXA_SUCCESS);
    EXPECT_EQ(agg->tc_bitmap, 0x01u);
    EXPECT_TRUE(TestVsiUnderAggregator());
    EXPECT_EQ(Deliveries(), before);
    EXPECT_EQ(Rules().ruleCount(), rules);
    EXPECT_EQ(Recipes().recipeCount(), recipes);
    EXPECT_FALSE(RulesEmpty(&vexa_sw_recipe::replay_rules)) << "kept until the end of the replay";
    vexa_replay_finish(hw);
    EXPECT_TRUE(RulesEmpty(&vexa_sw_recipe::replay_rules));
    EXPECT_EQ(agg->tc_bitmap, 0x01u);
    EXPECT_EQ(Deliveries(), before);
}

// A core reset takes from the firmware the VSIs the driver added (its default VSI stays, its
// properties cleared) with the rules and recipes. The replay puts back only a VSI's
// configuration: whoever reset the device adds each VSI again under its handle (the main VSI
// here under a new number, its old one taken first) and gives the default VSI its properties
// back; the rules then follow each VSI under its current number: frames go where they went.
TEST_F(VexaReplay, AfterACoreResetTheVsisAddedAgainTakeTheirRulesBack) {
    ASSERT_EQ(AddMac(kMacA, test), VEXA_SUCCESS);
    ASSERT_EQ(AddMac(kMacB, kMainHandle), VEXA_SUCCESS);
    ASSERT_EQ(AddMac(kMacC, test), VEXA_SUCCESS);
    ASSERT_EQ(AddMac(kMacC, kMainHandle), VEXA_SUCCESS);  // a list rule
    ASSERT_EQ(AddAdvanced(), VEXA_SUCCESS);
    const uint16_t oldMain = mainNumber;
    const auto byHandle = [&](const std::vector<std::set<uint16_t>>& deliveries) {
        std::vector<std::set<uint16_t>> out;
        for (const auto& to : deliveries) {
            std::set<uint16_t> handles;
            for (uint16_t number : to) {
                handles.insert(number == testNumber ? test : kMainHandle);
            }
            out.push_back(handles);
        }
        return out;
    };
    const auto before = byHandle(Deliveries());
    ASSERT_EQ(before[2], (std::set<uint16_t>{test, kMainHandle}));
    const size_t vsis = Vsis().count();
    const size_t rules = Rules().ruleCount();
    const size_t recipes = Recipes().recipeCount();
    vexa_vsi_ctx mainCtx = *vexa_vsi_ctx_of_handle(hw, kMainHandle);
    vexa_vsi_ctx testCtx = *vexa_vsi_ctx_of_handle(hw, test);

    ASSERT_EQ(_KorVexaAcquireToolsAq(handle), KOR_SUCCESS);
    EXPECT_EQ(vexa_trigger_reset(hw, VEXA_RESET_CORE), VEXA_SUCCESS);
    _KorVexaReleaseToolsAq(handle);
    ASSERT_FALSE(Vsis().exists(oldMain)) << "the reset took the added VSI";
    ASSERT_TRUE(Vsis().exists(testNumber)) << "the default VSI stays";
    ASSERT_EQ(Rules().ruleCount(), 0u);
    ASSERT_EQ(Recipes().recipeCount(), hostsim::vexa::kFixedRecipes) << "the advanced recipe went";

    vexa_vsi_ctx other = {};
    other.alloc_from_pool = 1;
    ASSERT_EQ(vexa_aq_add_vsi(hw, &other), VEXA_SUCCESS);
    ASSERT_EQ(other.vsi_num, oldMain) << "the firmware hands out the lowest number";
    ASSERT_EQ(vexa_vsi_add_handle(hw, kMainHandle, &mainCtx), VEXA_SUCCESS);
    ASSERT_EQ(vexa_vsi_update_handle(hw, test, &testCtx), VEXA_SUCCESS);
    mainNumber = vexa_vsi_number_of_handle(hw, kMainHandle);
    ASSERT_NE(mainNumber, oldMain);

    ASSERT_EQ(vexa_replay_vsi(hw, kMainHandle), VEXA_SUCCESS);
    ASSERT_EQ(vexa_replay_vsi(hw, test), VEXA_SUCCESS);
    vexa_replay_finish(hw);
    EXPECT_EQ(byHandle(Deliveries()), before);
    EXPECT_FALSE(Rules().delivers(oldMain, Frame(kMacB))) << "nothing follows the old number";
    EXPECT_EQ(Rules().ruleCount(), rules);
    EXPECT_EQ(Recipes().recipeCount(), recipes);
    ASSERT_EQ(vexa_aq_free_vsi(hw, &other, false), VEXA_SUCCESS);
    EXPECT_EQ(Vsis().count(), vsis);
}

TEST_F(VexaReplay, AReplayEndsAtAnUnknownVsiOrARefusedRule) {
    ASSERT_NO_FATAL_FAILURE(Configure());
    EXPECT_EQ(vexa_replay_vsi(hw, 700), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_replay_port_config(hw, nullptr), VEXA_ERR_PARAM);
    Rules().clear();
    Recipes().clear();
    ASSERT_EQ(vexa_replay_vsi(hw, kMainHandle), VEXA_SUCCESS);
    SetKnob("fw_fail_opcode", VEXA_AQC_ADD_SW_RULES);
    EXPECT_NE(vexa_replay_vsi(hw, test), VEXA_SUCCESS);
    SetKnob("fw_fail_opcode", 0);
    EXPECT_EQ(vexa_find_aggregator(hw, kAgg)->tc_bitmap, 0u) << "the replay stopped before the scheduler";
    // The replay lists are still there: the VSI can be replayed again.
    ASSERT_EQ(vexa_replay_vsi(hw, test), VEXA_SUCCESS);
    EXPECT_TRUE(TestVsiUnderAggregator());
    vexa_replay_finish(hw);
}

}  // namespace vexa_replay_test
