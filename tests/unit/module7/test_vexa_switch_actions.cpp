// The special rules of the 100-gigabit switch against the simulated firmware: MAC rules with a
// counter or a marker through a large action (and what a failed step leaves behind), the
// logical-port pruning rule and its VSIs, the dumps of the rule lists, and the replay of every
// rule, or of one VSI's rules, after the firmware lost them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kor_debug.h"
#include "shared/vexa_common.h"
#include "shared/vexa_osdep.h"
#include "shared/vexa_switch_actions.h"
#include "shared/vexa_switch_filters.h"
#include "shared/vexa_switch_replay.h"
#include "shared/vexa_switch_rule_dumps.h"
#include "shared/vexa_switch_special_rules.h"
#include "support.h"
#include "test_vexa_switch_fixture.h"

namespace {

using namespace vexatest;

// Drives the switch rule calls of the driver and compares two records of the outcome: the driver's
// own lists under sw->recp_list and the simulated firmware's tables, read through Rules(). A test
// installs filters through the vexa_ calls, then checks ids, action words and frame delivery on
// both sides. Failures are staged by setting the fw_fail_opcode knob before a call and resetting
// it to 0 afterwards, since it stays in force until then. The replay tests record FirmwareState,
// clear the firmware side alone and expect the driver to rebuild an equal state from its lists.
constexpr uint32_t kActionToList = 1u << 14;
// Ten bits from bit 4, the mask 0x3FF0. They hold a VSI number in a plain forward and a list id
// when kActionToList is set, so the number means nothing until that bit has been tested.
constexpr uint32_t kActionIdBits = 0x3FFu << 4;

class VexaSwitchActions : public VexaSwitchHost {
protected:
    // The base set-up runs first because TakeSwitch works on the host it starts. The wrapper is
    // needed because an ASSERT inside a helper only returns from that helper; without it the
    // set-up would carry on after a failure.
    void SetUp() override {
        VexaSwitchHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(TakeSwitch());
    }
    // Taking the address as a reference to an array of six makes the compiler reject one of
    // another length. The flag is left as MacFilter set it, so tests that install the filter
    // directly as a transmit rule set VEXA_FLTR_TX themselves.
    vexa_fltr_info Mac(const uint8_t (&mac)[6], uint16_t vsiHandle) {
        vexa_fltr_info f = MacFilter(VEXA_SW_LKUP_MAC, mac, 0);
        f.vsi_handle = vsiHandle;
        return f;
    }
    // The filter is taken by value so that forcing the transmit flag for the lookup leaves the
    // caller's copy alone. The result points into the driver's list, or is null when the MAC has
    // no rule, and must not be used after that rule is removed.
    vexa_fltr_mgmt_list_entry* Entry(vexa_fltr_info f) {
        f.flag = VEXA_FLTR_TX;
        return vexa_lookup_rule_entry(&sw->recp_list[VEXA_SW_LKUP_MAC].filt_rules, &f);
    }
    // What the firmware holds: per lookup rule its match, its action without the id it names,
    // and the VSI numbers it forwards to, so that rules and lists under new ids compare equal.
    using RuleState = std::tuple<uint16_t, uint16_t, std::vector<uint8_t>, uint32_t, std::set<uint16_t>>;
    // A multiset, so two rules that look the same still count twice and a replay that programs one
    // of them too often or too seldom is noticed. A large action's index would be read here as a
    // VSI number, so compare only states made of plain and list forwards.
    std::multiset<RuleState> FirmwareState() {
        std::multiset<RuleState> state;
        for (const auto& [id, r] : Rules().rules()) {
            // An action with 0x50 in these bits names id 5: VSI 5 in a plain forward, or list 5
            // when bit 14 is set.
            const uint16_t target = (uint16_t)((r.action & kActionIdBits) >> 4);
            std::set<uint16_t> vsis{target};
            if ((r.action & kActionToList) != 0) {
                const std::set<uint16_t>* list = Rules().list(target);
                // A rule that names a list the firmware doesn't have gets an empty set, so it
                // compares unequal to the same rule with members instead of crashing the test.
                vsis = list != nullptr ? *list : std::set<uint16_t>{};
            }
            // The id bits are masked out of the action because a replay may be given other list
            // ids; the VSI set stands in for them. The rule id, the key of the map, is left out
            // for the same reason.
            state.insert({r.recipe, r.source, std::vector<uint8_t>(r.header.begin(), r.header.end()),
                          r.action & ~kActionIdBits, vsis});
        }
        return state;
    }
    // The rules a replay made are the bookkeeping's own: removing the test VSI's and the second
    // VSI's rules leaves none in the firmware; the second VSI goes.
    void ExpectTheRulesAreTheBookkeepingsOwn() {
        // Needs a second VSI under handle 1, so the test must have called AddSecondVsi. The rules
        // go before the VSI is freed, and the check in between covers the whole firmware table: a
        // rule that was programmed without being recorded in the driver's lists would stay behind
        // and fail it.
        vexa_remove_vsi_fltr_rule(hw, 1);
        vexa_remove_vsi_fltr_rule(hw, test);
        EXPECT_TRUE(Rules().rules().empty());
        vexa_vsi_ctx scratch = {};
        EXPECT_EQ(vexa_vsi_free_handle(hw, 1, &scratch, false), VEXA_SUCCESS);
    }
    // The module's trace lines written while the body runs.
    template <typename Body>
    std::string Trace(Body body) {
        lumora_test::TempDir dir;
        const std::string path = dir.str() + "/trace.log";
        EXPECT_EQ(KorOpenDebugLogFile(path.c_str()), 0u);
        KorSetDebugPrintMask(VEXA_DEBUG_CLASS);
        body();
        KorSetDebugPrintMask(0);
        KorCloseDebugLogFile();
        // Each line of the log is "class:time: text": the texts alone, one a line.
        const std::string log = lumora_test::readFile(path);
        std::string texts;
        size_t at = 0;
        while (at < log.size()) {
            size_t end = log.find('\n', at);
            // A last line without a newline ends at the end of the log; the next start then lies
            // past the size and the loop stops.
            end = end == std::string::npos ? log.size() : end;
            const std::string line = log.substr(at, end - at);
            const size_t first = line.find(':');
            const size_t second = first == std::string::npos ? first : line.find(": ", first + 1);
            // A line counts only if its first colon is at offset 8, after an eight-character
            // class, and a colon with a space follows later. From "00000010:57: \tmac" the text
            // kept is "\tmac", leading tab included. Lines of another shape are dropped, among
            // them the continuation of a message that spans several lines.
            if (first == 8 && second != std::string::npos) {
                texts += line.substr(second + 2) + "\n";
            }
            at = end + 1;
        }
        return texts;
    }

};

TEST_F(VexaSwitchActions, ACountedMacForwardsThroughALargeActionWithItsCounter) {
    const size_t rules = Rules().ruleCount();
    vexa_fltr_info f = Mac(kMacA, test);
    ASSERT_EQ(vexa_add_counted_mac(hw, &f), VEXA_SUCCESS);
    const vexa_fltr_mgmt_list_entry* entry = Entry(f);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->lg_act_idx, VEXA_INVAL_LG_ACT_INDEX);
    ASSERT_NE(entry->counter_index, VEXA_INVAL_COUNTER_ID);
    EXPECT_EQ(entry->sw_marker_id, VEXA_INVAL_SW_MARKER_ID);
    EXPECT_EQ(Rules().ruleCount(), rules + 1);
    EXPECT_EQ(Rules().counterCount(), 1u);
    const hostsim::vexa::SwitchRule* rule = Rules().rule(entry->fltr_info.fltr_rule_id);
    ASSERT_NE(rule, nullptr);
    // The rule no longer names the VSI but the large action, by its index from bit 4: index 3
    // gives 0x32.
    EXPECT_EQ(rule->action, 2u | (uint32_t)entry->lg_act_idx << 4);
    const std::vector<uint32_t>* actions = Rules().largeAction(entry->lg_act_idx);
    ASSERT_NE(actions, nullptr);
    // Two words, the forward and then the counter, each with its number from bit 3. VSI number 5
    // gives 0x10028 and counter 2 gives 0x17. The VSI is now named only here, which is why
    // delivery is checked as well.
    EXPECT_EQ(*actions,
              (std::vector<uint32_t>{0x10000u | (uint32_t)testNumber << 3, 7u | (uint32_t)entry->counter_index << 3}));
    EXPECT_TRUE(Rules().delivers(testNumber, Frame(kMacA))) << "the large action forwards to the VSI";
    EXPECT_FALSE(Rules().delivers(testNumber, Frame(kMacB)));

    vexa_fltr_info again = Mac(kMacA, test);
    // The repeat has an error of its own, apart from the one for mixing a counter with a marker.
    // The counter count after both calls shows that neither refusal left a second counter
    // allocated.
    EXPECT_EQ(vexa_add_counted_mac(hw, &again), VEXA_ERR_ALREADY_EXISTS);
    EXPECT_EQ(vexa_add_mac_with_marker(hw, &again, 5), VEXA_ERR_PARAM) << "a counted MAC takes no marker";
    EXPECT_EQ(Rules().counterCount(), 1u);
}

TEST_F(VexaSwitchActions, AMarkedMacCarriesTheMarkerAndRefusesACounter) {
    vexa_fltr_info f = Mac(kMacA, test);
    ASSERT_EQ(vexa_add_mac_with_marker(hw, &f, 0x123), VEXA_SUCCESS);
    const vexa_fltr_mgmt_list_entry* entry = Entry(f);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->sw_marker_id, 0x123);
    const std::vector<uint32_t>* actions = Rules().largeAction(entry->lg_act_idx);
    ASSERT_NE(actions, nullptr);
    // Three words here, one more than with a counter. The marker sits from bit 3 of the last one:
    // 0x123 shifted by 3 is 0x918, which makes the word 0x38091D.
    EXPECT_EQ(*actions, (std::vector<uint32_t>{0x10000u | (uint32_t)testNumber << 3, 0xDu, 0x380005u | 0x123u << 3}));
    EXPECT_TRUE(Rules().delivers(testNumber, Frame(kMacA)));

    vexa_fltr_info again = Mac(kMacA, test);
    EXPECT_EQ(vexa_add_mac_with_marker(hw, &again, 0x123), VEXA_ERR_ALREADY_EXISTS);
    EXPECT_EQ(vexa_add_counted_mac(hw, &again), VEXA_ERR_PARAM);
    EXPECT_EQ(Rules().counterCount(), 0u);
}

// Each case spoils one property of a filter that is otherwise valid, so the refusal can only come
// from that property.
TEST_F(VexaSwitchActions, RefusedFiltersSendNothing) {
    const size_t rules = Rules().ruleCount();
    struct Case {
        const char* what;
        uint32_t type;
        uint32_t action;
        uint16_t handle;
        uint16_t marker;
    };
    for (const Case& c : {Case{"the invalid marker", VEXA_SW_LKUP_MAC, VEXA_FWD_TO_VSI, 0, 0xFFFF},
                          Case{"not a MAC filter", VEXA_SW_LKUP_MAC_VLAN, VEXA_FWD_TO_VSI, 0, 1},
                          Case{"not forwarding to a VSI", VEXA_SW_LKUP_MAC, VEXA_DROP_PACKET, 0, 1},
                          Case{"no VSI under the handle", VEXA_SW_LKUP_MAC, VEXA_FWD_TO_VSI, 700, 1}}) {
        SCOPED_TRACE(c.what);
        // The handle column is a switch rather than a value to pass on: 0 stands for the test VSI,
        // whose handle is known only at run time, and 700 is used as it is.
        vexa_fltr_info f = Mac(kMacA, c.handle == 700 ? c.handle : test);
        f.lkup_type = c.type;
        f.fltr_act = c.action;
        EXPECT_EQ(vexa_add_mac_with_marker(hw, &f, c.marker), VEXA_ERR_PARAM);
        // The first case is wrong only in its marker. The counter call takes no marker, so it
        // would accept this filter, install a rule and upset the count below.
        if (c.marker != 0xFFFF) {
            EXPECT_EQ(vexa_add_counted_mac(hw, &f), VEXA_ERR_PARAM);
        }
        EXPECT_EQ(Rules().ruleCount(), rules);
    }
}

// Only the update opcode fails, so the steps before it succeed and there is something to undo: the
// large action, the counter where one was asked for, and the MAC rule if this call made it.
TEST_F(VexaSwitchActions, AFailedActionFreesWhatWasAllocatedForIt) {
    // The firmware refuses the update that points the MAC rule at the large action.
    struct Case {
        const char* what;
        bool counter;
        bool macThere;  // the MAC had a rule before: it keeps it
    };
    for (const Case& c : {Case{"a new counted MAC", true, false}, Case{"a counter on a known MAC", true, true},
                          Case{"a new marked MAC", false, false}, Case{"a marker on a known MAC", false, true}}) {
        SCOPED_TRACE(c.what);
        const size_t rules = Rules().ruleCount();
        vexa_fltr_info f = Mac(kMacA, test);
        if (c.macThere) {
            vexa_fltr_info plain = f;
            plain.flag = VEXA_FLTR_TX;
            // This installs a plain forward first, so the failing call finds a rule to extend
            // instead of adding one.
            ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &plain), VEXA_SUCCESS);
        }
        SetKnob("fw_fail_opcode", VEXA_AQC_UPDATE_SW_RULES);
        EXPECT_NE(c.counter ? vexa_add_counted_mac(hw, &f) : vexa_add_mac_with_marker(hw, &f, 9), VEXA_SUCCESS);
        // Reset before the checks and the clean-up, because the uninstall below has to reach a
        // firmware that answers normally.
        SetKnob("fw_fail_opcode", 0);
        EXPECT_EQ(Rules().counterCount(), 0u);
        EXPECT_EQ(Rules().largeActionCount(), 0u);
        const vexa_fltr_mgmt_list_entry* entry = Entry(f);
        EXPECT_EQ(entry != nullptr, c.macThere);
        // A new MAC must leave the count as it was, while a known one keeps its single plain rule.
        EXPECT_EQ(Rules().ruleCount(), rules + (c.macThere ? 1 : 0));
        if (entry != nullptr) {
            // The surviving entry must hold the three invalid values again. A leftover index would
            // name a large action or counter that has been freed, and would make a later add
            // believe the MAC already has one.
            EXPECT_EQ(entry->lg_act_idx, VEXA_INVAL_LG_ACT_INDEX);
            EXPECT_EQ(entry->counter_index, VEXA_INVAL_COUNTER_ID);
            EXPECT_EQ(entry->sw_marker_id, VEXA_INVAL_SW_MARKER_ID);
            // The uninstall gets a copy because it takes the entry itself out of the list.
            // Removing the rule lets the next case start with the MAC unknown and the rule count
            // at its old value.
            vexa_fltr_info plain = entry->fltr_info;
            ASSERT_EQ(vexa_uninstall_filter(hw, sw, VEXA_SW_LKUP_MAC, &plain), VEXA_SUCCESS);
        }
        EXPECT_EQ(Rules().ruleCount(), rules);
    }
}

TEST_F(VexaSwitchActions, ThePruningRuleListsTheVsisOfThePort) {
    vexa_port_info* port = hw->port_info;
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(vexa_add_lport_prune_rule(hw, nullptr), VEXA_ERR_BAD_PTR);
    // The pruning rule must exist before a VSI can join, since its list is the thing the VSI is
    // added to. Without it the call fails with a configuration error rather than creating the rule
    // on demand.
    EXPECT_EQ(vexa_add_vsi_to_lport_prune(hw, test, port), VEXA_ERR_CFG) << "no pruning rule yet";
    const size_t rules = Rules().ruleCount();
    const size_t lists = Rules().listCount();
    ASSERT_EQ(vexa_add_lport_prune_rule(hw, port), VEXA_SUCCESS);
    ASSERT_EQ(port->prune_rule_added, 1);
    ASSERT_EQ(vexa_add_lport_prune_rule(hw, port), VEXA_SUCCESS);
    EXPECT_EQ(Rules().ruleCount(), rules + 1) << "a second add sends nothing";
    EXPECT_EQ(Rules().listCount(), lists + 1);
    const hostsim::vexa::SwitchRule* rule = Rules().rule(port->prune_rule_id);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->recipe, 10);
    EXPECT_EQ(rule->source, port->lport);
    // The list id is shifted first and then masked, as the shift binds tighter than the mask: list
    // 3 gives 0xC03A. The constant includes bit 14, the same list bit that FirmwareState tests.
    EXPECT_EQ(rule->action, 0xC00Au | ((uint32_t)port->prune_list_id << 4 & 0x3FF0));

    EXPECT_EQ(vexa_add_vsi_to_lport_prune(hw, 700, port), VEXA_ERR_PARAM);
    ASSERT_EQ(vexa_add_vsi_to_lport_prune(hw, test, port), VEXA_SUCCESS);
    ASSERT_NE(Rules().list(port->prune_list_id), nullptr);
    EXPECT_EQ(*Rules().list(port->prune_list_id), std::set<uint16_t>{testNumber});
    // With updates failing, a success proves that no update was sent: adding a VSI that is already
    // a member returns before the firmware is asked. The removal does have to ask, so it fails
    // under the same knob.
    SetKnob("fw_fail_opcode", VEXA_AQC_UPDATE_SW_RULES);
    EXPECT_EQ(vexa_add_vsi_to_lport_prune(hw, test, port), VEXA_SUCCESS) << "already in: nothing sent";
    EXPECT_NE(vexa_remove_vsi_from_lport_prune(hw, test, port), VEXA_SUCCESS);
    SetKnob("fw_fail_opcode", 0);
    EXPECT_EQ(*Rules().list(port->prune_list_id), std::set<uint16_t>{testNumber}) << "a failed clear keeps the bit";
    // The retry works only because the failed removal left the VSI recorded as a member on the
    // driver's side too. Had that record been dropped early, this call would have had nothing to
    // send and the firmware's list would have kept the VSI.
    ASSERT_EQ(vexa_remove_vsi_from_lport_prune(hw, test, port), VEXA_SUCCESS);
    EXPECT_TRUE(Rules().list(port->prune_list_id)->empty());

    // The VSI is put back so that the rule is removed while its list still has a member; both the
    // rule and the list must go even then.
    ASSERT_EQ(vexa_add_vsi_to_lport_prune(hw, test, port), VEXA_SUCCESS);
    ASSERT_EQ(vexa_remove_lport_prune_rule(hw, port), VEXA_SUCCESS);
    EXPECT_EQ(port->prune_rule_added, 0);
    EXPECT_EQ(Rules().ruleCount(), rules);
    EXPECT_EQ(Rules().listCount(), lists);
    EXPECT_EQ(vexa_remove_lport_prune_rule(hw, port), VEXA_SUCCESS) << "nothing left to remove";
    EXPECT_EQ(vexa_remove_vsi_from_lport_prune(hw, test, port), VEXA_ERR_CFG);
}

// The rule's action carries the list id, so the list has to exist before the rule is sent. When
// the add is refused, the list just made must be given back, and the port must not be marked as
// having a rule.
TEST_F(VexaSwitchActions, APruningRuleTheFirmwareRefusesLeavesNoList) {
    vexa_port_info* port = hw->port_info;
    const size_t lists = Rules().listCount();
    SetKnob("fw_fail_opcode", VEXA_AQC_ADD_SW_RULES);
    EXPECT_NE(vexa_add_lport_prune_rule(hw, port), VEXA_SUCCESS);
    SetKnob("fw_fail_opcode", 0);
    EXPECT_EQ(port->prune_rule_added, 0);
    EXPECT_EQ(Rules().listCount(), lists);
}

TEST_F(VexaSwitchActions, TheDumpsPrintEachRuleOfTheLookupType) {
    vexa_fltr_info mac = Mac(kMacA, test);
    mac.flag = VEXA_FLTR_TX;
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &mac), VEXA_SUCCESS);
    vexa_fltr_info macVlan = MacFilter(VEXA_SW_LKUP_MAC_VLAN, kMacB, 0, 42);
    macVlan.vsi_handle = test;
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC_VLAN, vexa_port0_lport(hw), &macVlan), VEXA_SUCCESS);
    vexa_fltr_info vlan = MacFilter(VEXA_SW_LKUP_VLAN, {}, 0, 40);
    vlan.vsi_handle = test;
    vlan.flag = VEXA_FLTR_TX;
    ASSERT_EQ(vexa_install_vlan_filter(hw, sw, &vlan), VEXA_SUCCESS);
    // The entry is needed for its list id, which the caller's filter doesn't show. A VLAN rule
    // forwards through a VSI list even with a single VSI, so vsi_list_info is set and the dump
    // prints filt_act = 1 next to vsi_count = 1.
    const vexa_fltr_mgmt_list_entry* vlanEntry =
        vexa_lookup_rule_entry(&sw->recp_list[VEXA_SW_LKUP_VLAN].filt_rules, &vlan);
    ASSERT_NE(vlanEntry, nullptr);
    ASSERT_NE(vlanEntry->vsi_list_info, nullptr);

    const vexa_fltr_mgmt_list_entry* macEntry = Entry(mac);
    ASSERT_NE(macEntry, nullptr);
    char line[256];
    struct Case {
        uint32_t type;
        std::vector<std::string> lines;
    };
    // The rule id comes from the filter that was passed to the install, the two enable flags from
    // the stored entry, so the expected line follows what this run was given. The buffer is
    // reused, hence the copy into a string after each print.
    snprintf(line, sizeof line,
             "\tmac: 00:1e:6c:11:22:33, vsi_count = 1, fw_act_flag = 0, lb_en = %d, lan_en = %d, filt_act = 0, "
             "filt_rule_id = %d \n",
             macEntry->fltr_info.lb_en, macEntry->fltr_info.lan_en, mac.fltr_rule_id);
    const std::string macLine = line;
    snprintf(line, sizeof line,
             "\tmac: 00:1e:6c:44:55:66, vsi_count = 1, fw_act_flag = 0, lb_en = 0, lan_en = 0, filt_act = 0, "
             "filt_rule_id = %d vlan_id = 42\n",
             macVlan.fltr_rule_id);
    const std::string macVlanLine = line;
    snprintf(line, sizeof line,
             "\tvlan_id = 40, vlan_tpid = 0x8100, vsi_count = 1, vsi_list_id = %d, fw_act_flag = 1, filt_act = 1, "
             "lb_en = %d, lan_en = %d, filt_rule_id = %d\n",
             vlanEntry->vsi_list_info->vsi_list_id, vlanEntry->fltr_info.lb_en, vlanEntry->fltr_info.lan_en,
             vlanEntry->fltr_info.fltr_rule_id);
    const std::string vlanLine = line;
    // The first three types have one rule each, so a heading and one line are enough. The rest,
    // with 12 as a plain recipe number, must answer with a message instead of walking a list.
    for (const Case& c :
         {Case{VEXA_SW_LKUP_MAC, {"\tDump MAC hash list of lookup type 1\n", macLine}},
          Case{VEXA_SW_LKUP_MAC_VLAN, {"\tDump MAC VLAN hash list of lookup type 2\n", macVlanLine}},
          Case{VEXA_SW_LKUP_VLAN, {"\tDump VLAN hash list of lookup type 4\n", vlanLine}},
          Case{VEXA_SW_LKUP_LPORT_PRUNE, {"\tDump of lport pruning rules not supported\n"}},
          Case{VEXA_SW_LKUP_PROMISC_VLAN, {"\tDump for this lookup type hasn't been implemented yet\n"}},
          Case{12, {"\tDump for this lookup type hasn't been implemented yet\n"}}}) {
        SCOPED_TRACE(c.type);
        const std::string text = Trace([&] { vexa_print_switch_rules(hw, c.type); });
        // The lines are joined before the search, so the rule must follow its heading directly.
        // Other trace output before or after the pair is allowed.
        std::string expected;
        for (const std::string& l : c.lines) {
            expected += l;
        }
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
    const std::string promisc = Trace([&] { vexa_print_switch_rules(hw, VEXA_SW_LKUP_PROMISC); });
    EXPECT_NE(promisc.find("\tDump Promisc/Promisc VLAN mode hash list of lookup type 3\n\tNote: Ignore VLAN"),
              std::string::npos)
        << promisc;
    EXPECT_EQ(promisc.find("\tmac:"), std::string::npos) << "no promiscuous rule to print";
}

TEST_F(VexaSwitchActions, TheReplayProgramsWhatTheFirmwareLost) {
    const uint16_t otherNumber = AddSecondVsi();
    // A shared rule comes back from its VSIs in ascending handle order: added in that order,
    // it comes back the same.
    for (uint16_t handle : {std::min(test, (uint16_t)1), std::max(test, (uint16_t)1)}) {
        vexa_fltr_info shared = Mac(kMacA, handle);
        shared.flag = VEXA_FLTR_TX;
        ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &shared), VEXA_SUCCESS);
        vexa_fltr_info vlan = MacFilter(VEXA_SW_LKUP_VLAN, {}, 0, 40);
        vlan.vsi_handle = handle;
        vlan.flag = VEXA_FLTR_TX;
        ASSERT_EQ(vexa_install_vlan_filter(hw, sw, &vlan), VEXA_SUCCESS);
    }
    vexa_fltr_info own = Mac(kMacB, test);
    own.flag = VEXA_FLTR_TX;
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &own), VEXA_SUCCESS);
    ASSERT_EQ(vexa_set_vsi_promisc(hw, test, VEXA_PROMISC_UCAST_RX | VEXA_PROMISC_MCAST_TX, 0), VEXA_SUCCESS);
    // Taken after the last install and before the firmware is cleared. At least five rules are
    // expected: the shared MAC, the shared VLAN, the test VSI's own MAC and one for each of the
    // two promiscuous bits.
    const auto before = FirmwareState();
    const size_t lists = Rules().listCount();
    ASSERT_GE(before.size(), 5u);

    // This empties only the simulated firmware. The driver's lists stay as they are and are the
    // sole source for the replay.
    Rules().clear();
    ASSERT_TRUE(FirmwareState().empty());
    ASSERT_EQ(vexa_reprogram_all_rules(hw), VEXA_SUCCESS);
    EXPECT_EQ(FirmwareState(), before);
    EXPECT_EQ(Rules().listCount(), lists);
    EXPECT_TRUE(Rules().delivers(otherNumber, Frame(kMacA)));
    EXPECT_FALSE(Rules().delivers(otherNumber, Frame(kMacB)));
    uint32_t mask = 0;
    uint16_t vlan = 0;
    ASSERT_EQ(vexa_get_vsi_promisc(hw, test, &mask, &vlan), VEXA_SUCCESS);
    EXPECT_EQ(mask, VEXA_PROMISC_UCAST_RX | VEXA_PROMISC_MCAST_TX);
    // One map belongs to the shared MAC and one to VLAN 40. The list is circular with its head as
    // the end mark, so the walk stops on returning to the head. Maps left over from before the
    // replay would raise the count above 2.
    size_t maps = 0;
    for (vexa_list_node* n = sw->vsi_list_map_head.next; n != &sw->vsi_list_map_head; n = n->next) {
        ++maps;
    }
    EXPECT_EQ(maps, 2u) << "the maps of the rules taken aside went with them";

    ExpectTheRulesAreTheBookkeepingsOwn();
}

// The replay VSI by VSI: the rule lists taken aside as replay lists, the firmware's rules gone;
// each VSI's replay brings back its own rules (a shared rule joins the VSIs one by one) and,
// once every VSI has had its turn, the firmware holds what it held.
TEST_F(VexaSwitchActions, AVsiReplayBringsBackThatVsisRulesOnly) {
    const uint16_t otherNumber = AddSecondVsi();
    // The VSIs are added in the order in which they are replayed below, so the shared rule grows
    // the same way both times.
    for (uint16_t handle : {test, (uint16_t)1}) {
        vexa_fltr_info shared = Mac(kMacA, handle);
        shared.flag = VEXA_FLTR_TX;
        ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &shared), VEXA_SUCCESS);
    }
    vexa_fltr_info own = Mac(kMacB, test);
    own.flag = VEXA_FLTR_TX;
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &own), VEXA_SUCCESS);
    vexa_fltr_info vlan = MacFilter(VEXA_SW_LKUP_VLAN, {}, 0, 40);
    vlan.vsi_handle = 1;
    vlan.flag = VEXA_FLTR_TX;
    ASSERT_EQ(vexa_install_vlan_filter(hw, sw, &vlan), VEXA_SUCCESS);
    const auto before = FirmwareState();

    // The live lists must be empty before the replay, or the filters would be found as already
    // installed and not be sent again.
    vexa_move_rules_to_replay(hw, sw);
    EXPECT_TRUE(vexa_list_is_empty(&sw->recp_list[VEXA_SW_LKUP_MAC].filt_rules));
    Rules().clear();
    ASSERT_EQ(vexa_reprogram_vsi_rules(hw, hw->port_info, test), VEXA_SUCCESS);
    EXPECT_TRUE(Rules().delivers(testNumber, Frame(kMacA)));
    EXPECT_TRUE(Rules().delivers(testNumber, Frame(kMacB)));
    EXPECT_FALSE(Rules().delivers(otherNumber, Frame(kMacA))) << "the other VSI's share waits for its replay";
    // The two are MAC A, for now forwarding to the test VSI alone, and MAC B. VLAN 40 belongs to
    // handle 1 and has to wait.
    EXPECT_EQ(Rules().rules().size(), 2u) << "no VLAN rule of the other VSI yet";

    ASSERT_EQ(vexa_reprogram_vsi_rules(hw, hw->port_info, 1), VEXA_SUCCESS);
    EXPECT_EQ(FirmwareState(), before);
    EXPECT_TRUE(Rules().delivers(otherNumber, Frame(kMacA)));
    // A VSI's replay reads the replay lists without using them up, because a shared rule is needed
    // again for the next VSI. They are therefore freed separately, once the last VSI has been
    // replayed.
    vexa_free_all_replay_rules(hw);
    for (uint32_t i = 0; i < VEXA_MAX_NUM_RECIPES; ++i) {
        EXPECT_TRUE(vexa_list_is_empty(&sw->recp_list[i].replay_rules)) << "recipe " << i;
    }
    ExpectTheRulesAreTheBookkeepingsOwn();
}

TEST_F(VexaSwitchActions, AVsiReplayEndsAtARefusedRuleOrAnUnknownVsi) {
    vexa_fltr_info mac = Mac(kMacA, test);
    mac.flag = VEXA_FLTR_TX;
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &mac), VEXA_SUCCESS);
    vexa_move_rules_to_replay(hw, sw);
    Rules().clear();
    EXPECT_EQ(vexa_reprogram_vsi_rules(hw, hw->port_info, 700), VEXA_ERR_PARAM);
    SetKnob("fw_fail_opcode", VEXA_AQC_ADD_SW_RULES);
    // The refused rule must not remain in the live list: the retry below would take it for
    // installed and send nothing, although the firmware has no such rule.
    EXPECT_NE(vexa_reprogram_vsi_rules(hw, hw->port_info, test), VEXA_SUCCESS);
    SetKnob("fw_fail_opcode", 0);
    EXPECT_TRUE(Rules().rules().empty());
    EXPECT_TRUE(vexa_list_is_empty(&sw->recp_list[VEXA_SW_LKUP_MAC].filt_rules)) << "no stale rule";
    ASSERT_EQ(vexa_reprogram_vsi_rules(hw, hw->port_info, test), VEXA_SUCCESS) << "the replay list is kept";
    EXPECT_TRUE(Rules().delivers(testNumber, Frame(kMacA)));
}

TEST_F(VexaSwitchActions, AFailedReplayReportsTheFailureAndKeepsNoStaleRule) {
    vexa_fltr_info mac = Mac(kMacA, test);
    mac.flag = VEXA_FLTR_TX;
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &mac), VEXA_SUCCESS);
    Rules().clear();
    SetKnob("fw_fail_opcode", VEXA_AQC_ADD_SW_RULES);
    EXPECT_NE(vexa_reprogram_all_rules(hw), VEXA_SUCCESS);
    SetKnob("fw_fail_opcode", 0);
    // Neither side holds the rule afterwards. An entry left here would claim a rule the firmware
    // refused.
    EXPECT_TRUE(vexa_list_is_empty(&sw->recp_list[VEXA_SW_LKUP_MAC].filt_rules));
    EXPECT_TRUE(Rules().rules().empty());
}

TEST_F(VexaSwitchActions, FreeingTheRuleListsEmptiesEveryRecipe) {
    vexa_fltr_info mac = Mac(kMacA, test);
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &mac), VEXA_SUCCESS);
    vexa_fltr_info vlan = MacFilter(VEXA_SW_LKUP_VLAN, {}, 0, 40);
    vlan.vsi_handle = test;
    vlan.flag = VEXA_FLTR_TX;
    ASSERT_EQ(vexa_install_vlan_filter(hw, sw, &vlan), VEXA_SUCCESS);
    // An advanced recipe's rule owns its lookup data.
    auto* adv = static_cast<vexa_rule_entry*>(vexa_heap_alloc(hw, sizeof(vexa_rule_entry)));
    ASSERT_NE(adv, nullptr);
    memset(adv, 0, sizeof(*adv));
    adv->lkups = static_cast<vexa_adv_lkup_elem*>(vexa_heap_alloc(hw, 16));
    adv->lkups_cnt = 1;
    vexa_list_append(&adv->list_entry, &sw->recp_list[20].filt_rules);
    // Marks the list of recipe 20 as holding vexa_rule_entry items instead of the filter entries
    // used by the lists above. It must be back at 0 once the list is empty, or later filter
    // entries would be handled as the wrong type.
    sw->recp_list[20].adv_rule = 1;

    vexa_free_all_rule_lists(hw);
    for (uint32_t type = 0; type < VEXA_MAX_NUM_RECIPES; ++type) {
        EXPECT_TRUE(vexa_list_is_empty(&sw->recp_list[type].filt_rules)) << "recipe " << type;
    }
    EXPECT_EQ(sw->recp_list[20].adv_rule, 0);
    EXPECT_TRUE(vexa_list_is_empty(&sw->vsi_list_map_head));
}

TEST_F(VexaSwitchActions, VlanPromiscuousBitsGoOnEveryVlanOfTheVsi) {
    for (uint16_t id : {40, 50}) {
        vexa_fltr_info vlan = MacFilter(VEXA_SW_LKUP_VLAN, {}, 0, id);
        vlan.vsi_handle = test;
        vlan.flag = VEXA_FLTR_TX;
        ASSERT_EQ(vexa_install_vlan_filter(hw, sw, &vlan), VEXA_SUCCESS);
    }
    auto vlansOfRecipe9 = [&] {
        std::multiset<uint16_t> vlans;
        for (vexa_list_node* n = sw->recp_list[VEXA_SW_LKUP_PROMISC_VLAN].filt_rules.next;
             n != &sw->recp_list[VEXA_SW_LKUP_PROMISC_VLAN].filt_rules; n = n->next) {
            // The cast from node to entry holds only while the list node is the first member of
            // vexa_fltr_mgmt_list_entry.
            vlans.insert(reinterpret_cast<vexa_fltr_mgmt_list_entry*>(n)->fltr_info.vlan_id);
        }
        return vlans;
    };
    const uint32_t both = VEXA_PROMISC_VLAN_RX | VEXA_PROMISC_VLAN_TX;
    const size_t rules = Rules().ruleCount();
    // Two VLANs times two directions make four rules. The last argument chooses the action: false
    // sets the bits, true clears them.
    ASSERT_EQ(vexa_apply_vlan_promisc(hw, test, both | VEXA_PROMISC_UCAST_RX, false), VEXA_SUCCESS);
    EXPECT_EQ(vlansOfRecipe9(), (std::multiset<uint16_t>{40, 40, 50, 50})) << "a receive and a transmit rule each";
    EXPECT_EQ(Rules().ruleCount(), rules + 4);
    uint32_t mask = 0;
    uint16_t vlan = 1;
    ASSERT_EQ(vexa_read_vsi_vlan_promisc(hw, test, &mask, &vlan), VEXA_SUCCESS);
    // The mask read back also has the unicast transmit bit, although only the receive one was
    // asked for. The clearing call below therefore names both.
    EXPECT_EQ(mask, both | VEXA_PROMISC_UCAST_RX | VEXA_PROMISC_UCAST_TX);
    EXPECT_EQ(vexa_apply_vlan_promisc(hw, test, both | VEXA_PROMISC_UCAST_RX, false), VEXA_SUCCESS)
        << "VLANs that have the bits already are no failure";
    EXPECT_EQ(Rules().ruleCount(), rules + 4);
    EXPECT_EQ(vexa_apply_vlan_promisc(hw, 700, both, false), VEXA_ERR_PARAM);

    ASSERT_EQ(vexa_apply_vlan_promisc(hw, test, both | VEXA_PROMISC_UCAST_RX | VEXA_PROMISC_UCAST_TX, true),
              VEXA_SUCCESS);
    EXPECT_TRUE(vlansOfRecipe9().empty());
    // Only the promiscuous rules go; the two VLAN rules were counted before them and stay.
    EXPECT_EQ(Rules().ruleCount(), rules);
}

}  // namespace
