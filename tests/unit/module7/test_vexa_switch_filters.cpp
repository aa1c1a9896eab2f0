// The filter bookkeeping of the 100-gigabit switch against the simulated firmware's rules and
// VSI lists: a rule shared by two VSIs through a list and given back to one, VLAN rules on
// lists, MAC lists in chunks, the refusals, the removal of every rule of a VSI, the
// forwarding-rule batches of the module, and failures that leave neither a rule nor a list
// behind.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "fault_sweep.h"
#include "private/vexa_i_rules.h"
#include "shared/vexa_osdep.h"
#include "shared/vexa_switch_filters.h"
#include "shared/vexa_switch_special_rules.h"
#include "test_vexa_switch_fixture.h"

namespace {

using namespace vexatest;

// Bit 14 sits just above the ten-bit target field that Targets reads. When it is set, that field
// holds a VSI list id instead of a VSI number.
constexpr uint32_t kActionToList = 1u << 14;

// Adds a second VSI to the host's switch and compares two views of each change: what the simulated
// firmware holds and what the recipe lists in `sw` record. Tests name VSIs by handle (`test`,
// `kOther`), while the firmware side answers in VSI numbers (`testNumber`, `otherNumber`), so the
// two must not be mixed.
class VexaSwitchFilters : public VexaSwitchHost {
protected:
    // The counts are taken last, after the switch is set up and the second VSI exists, so whatever
    // those steps create is part of the baseline. If TakeSwitch fails fatally, SetUp returns early
    // and the counts stay zero.
    void SetUp() override {
        VexaSwitchHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(TakeSwitch());
        otherNumber = AddSecondVsi();
        rulesBefore = Rules().ruleCount();
        listsBefore = Rules().listCount();
    }
    void TearDown() override {
        // SetUp may have stopped before there was a device or a second VSI, so both are checked. A
        // test that aborts halfway can still have rules on kOther; they are removed before its
        // handle is freed, and the base class tears down last.
        if (hw != nullptr && vexa_vsi_handle_valid(hw, kOther)) {
            vexa_remove_vsi_fltr_rule(hw, kOther);
            vexa_vsi_ctx scratch = {};
            EXPECT_EQ(vexa_vsi_free_handle(hw, kOther, &scratch, false), VEXA_SUCCESS);
        }
        VexaSwitchHost::TearDown();
    }
    // Builds a forward-to-VSI filter without touching the device. The MAC parameter is a reference
    // to an array of exactly six bytes, so the fixed-size copy cannot read past its argument. The
    // rule id starts at zero, and a successful install fills it in.
    vexa_fltr_info Filter(uint32_t type, const uint8_t (&mac)[6], uint16_t vsiHandle, uint16_t flag = VEXA_FLTR_RX) {
        vexa_fltr_info f = {};
        f.lkup_type = type;
        f.fltr_act = VEXA_FWD_TO_VSI;
        f.flag = flag;
        f.src_id = VEXA_SRC_ID_VSI;
        memcpy(f.mac, mac, 6);
        f.vsi_handle = vsiHandle;
        return f;
    }
    // A VLAN filter matches on the VLAN id, so the MAC stays all zero. It keeps the VSI source
    // that Filter sets; the VLAN test changes that to a port source and expects a refusal.
    vexa_fltr_info Vlan(uint16_t vlan, uint16_t vsiHandle) {
        vexa_fltr_info f = Filter(VEXA_SW_LKUP_VLAN, kNoMac, vsiHandle, VEXA_FLTR_TX);
        f.vlan_id = vlan;
        return f;
    }
    // Returns the list head itself, which is also the end marker when walking the list. The type
    // indexes an array without a check, so it must be below VEXA_MAX_NUM_RECIPES.
    vexa_list_node* Recipe(uint32_t type) { return &sw->recp_list[type].filt_rules; }
    // Finds the bookkeeping entry by the filter's match, not by its rule id. The result is null
    // when the recipe has no such rule, so tests check it before reading through it.
    vexa_fltr_mgmt_list_entry* Entry(uint32_t type, const vexa_fltr_info& f) {
        return vexa_lookup_rule_entry(Recipe(type), &f);
    }
    // The VSI numbers a firmware rule forwards to (the list's, for a list rule).
    std::set<uint16_t> Targets(uint16_t ruleId) {
        const hostsim::vexa::SwitchRule* r = Rules().rule(ruleId);
        // An unknown rule gives an empty set, so a comparison with the expected VSIs fails in the
        // test instead of crashing it.
        if (r == nullptr) {
            return {};
        }
        // The target field is bits 4 to 13. For example, an action of 0x4050 shifts to 0x405 and
        // masks to 5; its bit 14 is set, so this means list 5, while 0x0050 would mean VSI number
        // 5.
        const uint16_t id = (uint16_t)((r->action >> 4) & 0x3FF);
        if ((r->action & kActionToList) == 0) {
            return {id};
        }
        const std::set<uint16_t>* list = Rules().list(id);
        return list != nullptr ? *list : std::set<uint16_t>{};
    }
    // Checks both sides, because a rule can vanish from the firmware and stay in the bookkeeping,
    // or the reverse. The firmware counts are compared with the baseline, not zero, while the
    // recipe lists and the VSI list map must be empty.
    void ExpectNothingLeft() {
        EXPECT_EQ(Rules().ruleCount(), rulesBefore);
        EXPECT_EQ(Rules().listCount(), listsBefore);
        for (uint32_t type = 0; type < VEXA_MAX_NUM_RECIPES; ++type) {
            EXPECT_TRUE(vexa_list_is_empty(Recipe(type))) << "recipe " << type;
        }
        EXPECT_TRUE(vexa_list_is_empty(&sw->vsi_list_map_head));
    }

    // A software handle, passed in filters. The matching firmware number is otherNumber, which is
    // what Targets and delivers work with.
    static constexpr uint16_t kOther = 1;
    const uint8_t kNoMac[6] = {};
    // The low bit of the first octet marks a multicast address, which the MAC list and unicast
    // transmit tests rely on.
    const uint8_t kMulticast[6] = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};
    uint16_t otherNumber = 0;
    size_t rulesBefore = 0;
    size_t listsBefore = 0;
};

TEST_F(VexaSwitchFilters, ASecondVsiTurnsTheRuleIntoAListRuleAndLeavingTurnsItBack) {
    vexa_fltr_info a = Filter(VEXA_SW_LKUP_MAC, kMacA, test);
    // The install writes the firmware's rule id into the filter it is given, and the rest of the
    // test follows the rule through `a`. The duplicate below therefore uses a separate struct.
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &a), VEXA_SUCCESS);
    EXPECT_EQ(Targets(a.fltr_rule_id), std::set<uint16_t>{testNumber});
    EXPECT_TRUE(Rules().delivers(testNumber, Frame(kMacA)));
    vexa_fltr_info again = Filter(VEXA_SW_LKUP_MAC, kMacA, test);
    EXPECT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &again), VEXA_ERR_ALREADY_EXISTS);

    vexa_fltr_info b = Filter(VEXA_SW_LKUP_MAC, kMacA, kOther);
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &b), VEXA_SUCCESS);
    // Still looked up under the id from the first install: the rule was changed in place to point
    // to a list, so earlier holders of the id stay correct.
    EXPECT_EQ(Targets(a.fltr_rule_id), (std::set<uint16_t>{testNumber, otherNumber}));
    EXPECT_EQ(Rules().ruleCount(), rulesBefore + 1) << "one rule, now forwarding to a list";
    EXPECT_EQ(Rules().listCount(), listsBefore + 1);
    EXPECT_TRUE(Rules().delivers(otherNumber, Frame(kMacA)));
    const vexa_fltr_mgmt_list_entry* entry = Entry(VEXA_SW_LKUP_MAC, a);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->vsi_count, 2u);
    ASSERT_NE(entry->vsi_list_info, nullptr);
    EXPECT_TRUE(vexa_vsi_map_has(entry->vsi_list_info, test));
    EXPECT_TRUE(vexa_vsi_map_has(entry->vsi_list_info, kOther));

    // `b` has the same MAC as `a` and differs in its VSI handle, so the uninstall takes one VSI
    // out of the shared rule instead of deleting the rule.
    ASSERT_EQ(vexa_uninstall_filter(hw, sw, VEXA_SW_LKUP_MAC, &b), VEXA_SUCCESS);
    EXPECT_EQ(Targets(a.fltr_rule_id), std::set<uint16_t>{testNumber}) << "a forward to the one VSI again";
    EXPECT_EQ(Rules().listCount(), listsBefore) << "the list resource is freed";
    EXPECT_FALSE(Rules().delivers(otherNumber, Frame(kMacA)));
    // The entry is looked up again instead of reusing the pointer from before the uninstall. With
    // one VSI left it must have dropped its list and gone back to a plain forward.
    entry = Entry(VEXA_SW_LKUP_MAC, a);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->vsi_list_info, nullptr);
    EXPECT_EQ(entry->fltr_info.fltr_act, VEXA_FWD_TO_VSI);

    ASSERT_EQ(vexa_uninstall_filter(hw, sw, VEXA_SW_LKUP_MAC, &a), VEXA_SUCCESS);
    // The last VSI took the rule with it, so a second removal finds nothing and says so.
    EXPECT_EQ(vexa_uninstall_filter(hw, sw, VEXA_SW_LKUP_MAC, &a), VEXA_ERR_DOES_NOT_EXIST);
    ExpectNothingLeft();
}

// VLAN rules differ from MAC rules at both ends: they use a list from the first VSI on, and
// shrinking back to one VSI keeps that list. The list goes away together with the rule.
TEST_F(VexaSwitchFilters, VlanRulesForwardToAListThatKeepsItsLastVsi) {
    vexa_fltr_info a = Vlan(10, test);
    ASSERT_EQ(vexa_install_vlan_filter(hw, sw, &a), VEXA_SUCCESS);
    const hostsim::vexa::SwitchRule* rule = Rules().rule(a.fltr_rule_id);
    ASSERT_NE(rule, nullptr);
    EXPECT_NE(rule->action & kActionToList, 0u) << "a VLAN rule forwards to a list even for one VSI";
    EXPECT_EQ(Targets(a.fltr_rule_id), std::set<uint16_t>{testNumber});
    vexa_fltr_info b = Vlan(10, kOther);
    ASSERT_EQ(vexa_install_vlan_filter(hw, sw, &b), VEXA_SUCCESS);
    EXPECT_EQ(Targets(a.fltr_rule_id), (std::set<uint16_t>{testNumber, otherNumber}));
    EXPECT_EQ(Rules().listCount(), listsBefore + 1) << "the VSI joined the rule's list";

    // VLAN ids have twelve bits, so 4095 is the largest value and 4096 is the first one out of
    // range.
    vexa_fltr_info tooHigh = Vlan(4096, test);
    EXPECT_EQ(vexa_install_vlan_filter(hw, sw, &tooHigh), VEXA_ERR_PARAM);
    // VLAN 11 has no rule yet, so the refusal can come from the port source alone and not from a
    // clash with VLAN 10.
    vexa_fltr_info fromPort = Vlan(11, test);
    fromPort.src_id = VEXA_SRC_ID_LPORT;
    EXPECT_EQ(vexa_install_vlan_filter(hw, sw, &fromPort), VEXA_ERR_PARAM);

    ASSERT_EQ(vexa_uninstall_filter(hw, sw, VEXA_SW_LKUP_VLAN, &b), VEXA_SUCCESS);
    EXPECT_EQ(Targets(a.fltr_rule_id), std::set<uint16_t>{testNumber}) << "still through the list";
    // One VSI remains, yet the list count does not drop, unlike the MAC rule in the previous test,
    // which gives its list back at this point.
    EXPECT_EQ(Rules().listCount(), listsBefore + 1);
    ASSERT_EQ(vexa_uninstall_filter(hw, sw, VEXA_SW_LKUP_VLAN, &a), VEXA_SUCCESS);
    ExpectNothingLeft();
}

TEST_F(VexaSwitchFilters, AMacListGoesInChunksAndAKnownUnicastMacRefusesTheUnicastPart) {
    constexpr uint32_t kCount = 300;  // more than two commands' worth
    // Sized once and never grown: the list links point into the elements, and a reallocation would
    // leave them dangling.
    std::vector<vexa_fltr_list_entry> elements(kCount);
    vexa_list_node list;
    vexa_init_list_head(&list);
    for (uint32_t i = 0; i < kCount; ++i) {
        // The index is spread over the last two octets so that all 300 MACs differ: element 299
        // ends in 0x01, 0x2B. The first octet is even, which makes each address unicast.
        const uint8_t mac[6] = {0x00, 0x1e, 0x6c, 0x7a, (uint8_t)(i >> 8), (uint8_t)i};
        elements[i] = {};
        elements[i].fltr_info = Filter(VEXA_SW_LKUP_MAC, mac, test);
        // A value the call must overwrite; an element whose status was never written would still
        // show 77 below.
        elements[i].status = 77;
        vexa_list_append(&elements[i].list_entry, &list);
    }
    ASSERT_EQ(vexa_add_mac_filters(hw, &list), VEXA_SUCCESS);
    EXPECT_EQ(Rules().ruleCount(), rulesBefore + kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        // Each rule id must lead to the rule with that element's own MAC. An offset mistake
        // between chunks would give valid ids that belong to other elements, which a plain count
        // would not show.
        const hostsim::vexa::SwitchRule* r = Rules().rule(elements[i].fltr_info.fltr_rule_id);
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(memcmp(r->header.data(), elements[i].fltr_info.mac, 6), 0) << "rule id of element " << i;
        EXPECT_EQ(elements[i].status, VEXA_SUCCESS) << i;
        ASSERT_NE(Entry(VEXA_SW_LKUP_MAC, elements[i].fltr_info), nullptr) << i;
    }

    // A multicast MAC goes in at once; a unicast MAC already there stops the rest.
    vexa_fltr_list_entry more[2] = {};
    more[0].fltr_info = Filter(VEXA_SW_LKUP_MAC, kMulticast, test);
    // Copies an element that is already installed, so its unicast MAC is a duplicate.
    more[1].fltr_info = elements[5].fltr_info;
    vexa_list_node second;
    vexa_init_list_head(&second);
    vexa_list_append(&more[0].list_entry, &second);
    vexa_list_append(&more[1].list_entry, &second);
    // The call as a whole reports the duplicate although the multicast rule was installed. The
    // per-element status tells which part took effect, and the rule count has grown by one.
    EXPECT_EQ(vexa_add_mac_filters(hw, &second), VEXA_ERR_ALREADY_EXISTS);
    EXPECT_EQ(more[0].status, VEXA_SUCCESS);
    EXPECT_EQ(more[1].status, VEXA_ERR_ALREADY_EXISTS);
    EXPECT_EQ(Rules().ruleCount(), rulesBefore + kCount + 1);

    vexa_fltr_list_entry zero = {};
    zero.fltr_info = Filter(VEXA_SW_LKUP_MAC, kNoMac, test);
    vexa_list_node bad;
    vexa_init_list_head(&bad);
    vexa_list_append(&zero.list_entry, &bad);
    EXPECT_EQ(vexa_add_mac_filters(hw, &bad), VEXA_ERR_PARAM) << "an all-zero MAC";

    // The refused element names the same MAC and VSI as elements[5]. Left in this list, its
    // removal would take that element's rule, and removing the first list would then come up one
    // rule short.
    vexa_list_unlink(&more[1].list_entry);
    ASSERT_EQ(vexa_remove_mac_filters(hw, &second), VEXA_SUCCESS);
    ASSERT_EQ(vexa_remove_mac_filters(hw, &list), VEXA_SUCCESS);
    ExpectNothingLeft();
}

TEST_F(VexaSwitchFilters, ActionsThatCannotShareARuleAreRefused) {
    vexa_fltr_info a = Filter(VEXA_SW_LKUP_MAC, kMacA, test);
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &a), VEXA_SUCCESS);
    // A rule can widen from one VSI to a VSI list, but a queue is no member of such a list. Both
    // orders are tried: a queue joining a VSI rule here, and a VSI joining a queue rule below.
    vexa_fltr_info queue = Filter(VEXA_SW_LKUP_MAC, kMacA, kOther);
    queue.fltr_act = VEXA_FWD_TO_Q;
    queue.fwd_id = 3;
    EXPECT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &queue), VEXA_ERR_NOT_IMPL);
    vexa_fltr_info toQueue = Filter(VEXA_SW_LKUP_MAC, kMacB, test);
    toQueue.fltr_act = VEXA_FWD_TO_Q;
    toQueue.fwd_id = 3;
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &toQueue), VEXA_SUCCESS);
    vexa_fltr_info joiner = Filter(VEXA_SW_LKUP_MAC, kMacB, kOther);
    EXPECT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &joiner), VEXA_ERR_NOT_IMPL);
    // kMacB already has a queue rule, so a valid handle would get VEXA_ERR_NOT_IMPL as above.
    // VEXA_ERR_PARAM shows that the handle is checked before the rules are compared.
    vexa_fltr_info noVsi = Filter(VEXA_SW_LKUP_MAC, kMacB, 700);
    EXPECT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &noVsi), VEXA_ERR_PARAM);
    EXPECT_EQ(Rules().ruleCount(), rulesBefore + 2);
    // The queue rule was installed with the handle of `test`, but it forwards to a queue, so the
    // removal by VSI passes over it and it has to be uninstalled by name.
    vexa_remove_vsi_fltr_rule(hw, test);
    EXPECT_EQ(Rules().ruleCount(), rulesBefore + 1) << "a queue rule belongs to no VSI";
    ASSERT_EQ(vexa_uninstall_filter(hw, sw, VEXA_SW_LKUP_MAC, &toQueue), VEXA_SUCCESS);
    ExpectNothingLeft();
}

TEST_F(VexaSwitchFilters, RemovingAVsiTakesEveryRuleItUsesAndLeavesTheOthersTheirs) {
    const uint16_t port = vexa_port0_lport(hw);
    vexa_fltr_info own = Filter(VEXA_SW_LKUP_MAC, kMacA, test);
    vexa_fltr_info sharedTest = Filter(VEXA_SW_LKUP_MAC, kMacB, test);
    vexa_fltr_info sharedOther = Filter(VEXA_SW_LKUP_MAC, kMacB, kOther);
    vexa_fltr_info vlan = Vlan(20, test);
    vexa_fltr_info ethertype = Filter(VEXA_SW_LKUP_ETHERTYPE, kNoMac, test);
    ethertype.ethertype = 0x88B5;
    // The promiscuous recipe tells the kinds of traffic apart by the MAC pattern; 0x02 in the
    // first octet is the one used for unicast.
    const uint8_t unicastKind[6] = {0x02, 0, 0, 0, 0, 0};
    vexa_fltr_info promiscuous = Filter(VEXA_SW_LKUP_PROMISC, unicastKind, test);
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, (uint8_t)port, &own), VEXA_SUCCESS);
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, (uint8_t)port, &sharedTest), VEXA_SUCCESS);
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, (uint8_t)port, &sharedOther), VEXA_SUCCESS);
    ASSERT_EQ(vexa_install_vlan_filter(hw, sw, &vlan), VEXA_SUCCESS);
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_ETHERTYPE, (uint8_t)port, &ethertype), VEXA_SUCCESS);
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_PROMISC, (uint8_t)port, &promiscuous), VEXA_SUCCESS);
    // Six installs make five rules, because the two filters for kMacB share one.
    EXPECT_EQ(Rules().ruleCount(), rulesBefore + 5);

    vexa_remove_vsi_fltr_rule(hw, test);
    EXPECT_EQ(Rules().ruleCount(), rulesBefore + 1) << "only the rule the other VSI still uses is left";
    // The shared rule keeps its id and now forwards to the other VSI alone. Its list is freed, as
    // is the VLAN rule's, which brings the list count below back to the baseline.
    EXPECT_EQ(Targets(sharedTest.fltr_rule_id), std::set<uint16_t>{otherNumber});
    EXPECT_TRUE(vexa_list_is_empty(Recipe(VEXA_SW_LKUP_PROMISC))) << "promiscuous rules go on every device";
    EXPECT_TRUE(vexa_list_is_empty(Recipe(VEXA_SW_LKUP_VLAN)));
    EXPECT_TRUE(vexa_list_is_empty(Recipe(VEXA_SW_LKUP_ETHERTYPE)));
    EXPECT_EQ(Rules().listCount(), listsBefore);
    vexa_remove_vsi_fltr_rule(hw, kOther);
    ExpectNothingLeft();
}

// The resend is told apart from a skip by deleting rules directly in the firmware while the
// bookkeeping keeps them: a resent rule then fails as missing, and a skipped one goes unnoticed.
TEST_F(VexaSwitchFilters, UnicastTransmitRulesAreSentAgainAndAMissingOneIsReported) {
    const uint8_t port = vexa_port0_lport(hw);
    vexa_fltr_info rx = Filter(VEXA_SW_LKUP_MAC, kMacA, test, VEXA_FLTR_RX);
    vexa_fltr_info multicastTx = Filter(VEXA_SW_LKUP_MAC, kMulticast, test, VEXA_FLTR_TX);
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, port, &rx), VEXA_SUCCESS);
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, port, &multicastTx), VEXA_SUCCESS);
    // Rules the firmware lost behind the bookkeeping's back are not sent again: no failure.
    ASSERT_EQ(vexa_remove_rule(hw, rx.fltr_rule_id), VEXA_SUCCESS);
    // Neither rule qualifies: one is unicast but receive, the other is transmit but multicast. Had
    // either been resent, the next call would report VEXA_ERR_DOES_NOT_EXIST.
    ASSERT_EQ(vexa_remove_rule(hw, multicastTx.fltr_rule_id), VEXA_SUCCESS);
    EXPECT_EQ(vexa_update_unicast_tx_rules(hw, 0), VEXA_SUCCESS);
    vexa_fltr_info unicastTx = Filter(VEXA_SW_LKUP_MAC, kMacB, test, VEXA_FLTR_TX);
    ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, port, &unicastTx), VEXA_SUCCESS);
    // With its rule still in the firmware, the resend of the qualifying filter succeeds, so the
    // error after the deletion below comes from the missing rule.
    EXPECT_EQ(vexa_update_unicast_tx_rules(hw, 0), VEXA_SUCCESS);
    ASSERT_EQ(vexa_remove_rule(hw, unicastTx.fltr_rule_id), VEXA_SUCCESS);
    EXPECT_EQ(vexa_update_unicast_tx_rules(hw, 0), VEXA_ERR_DOES_NOT_EXIST);
    // The release of the adapter frees the entries left.
}

TEST_F(VexaSwitchFilters, TheModulesRuleBatchesAddAndRemoveThroughTheLists) {
    // The match bytes depend on the kind: a MAC fills bytes 0 to 5, a VLAN id starts at byte 0,
    // and a MAC with a VLAN has the id start at byte 6, right after the address.
    KOR_VEXA_FILTER_REQUEST requests[3] = {};
    requests[0].Kind = KOR_VEXA_FILTER_MAC;
    memcpy(requests[0].Match, kMacA, 6);
    requests[1].Kind = KOR_VEXA_FILTER_VLAN;
    requests[1].Match[0] = 30;
    requests[2].Kind = KOR_VEXA_FILTER_MAC_VLAN;
    memcpy(requests[2].Match, kMacB, 6);
    requests[2].Match[6] = 31;
    for (KOR_VEXA_FILTER_REQUEST& r : requests) {
        r.Flags = VEXA_FLTR_TX;  // the direction the adds give and a removal names
        r.SourceVsi = test;
        // The source is given as a handle but the destination as a firmware VSI number.
        r.DestinationId = testNumber;
        // A nonzero start value, so that a zero afterwards proves the batch wrote each request's
        // status.
        r.Status = 9;
    }
    ASSERT_EQ(_KorVexaAddFilterRules(context, requests, 3), KOR_SUCCESS);
    for (const KOR_VEXA_FILTER_REQUEST& r : requests) {
        EXPECT_EQ(r.Status, 0u);
        EXPECT_EQ(Targets(r.RuleId), std::set<uint16_t>{testNumber});
    }
    EXPECT_TRUE(Rules().delivers(testNumber, Frame(kMacB, 31)));
    // The same MAC with another VLAN id is not delivered, which shows that the combined rule
    // matches on both parts.
    EXPECT_FALSE(Rules().delivers(testNumber, Frame(kMacB, 32)));
    ASSERT_EQ(_KorVexaRemoveFilterRules(context, requests, 3), KOR_SUCCESS);
    ExpectNothingLeft();

    // Copied after the batch was removed, so the MAC is free again and the bad handle is the sole
    // reason for the refusal. The call returns the module's own status code, while the request
    // carries the shared code's error.
    KOR_VEXA_FILTER_REQUEST noVsi = requests[0];
    noVsi.SourceVsi = 700;
    EXPECT_EQ(_KorVexaAddFilterRule(context, &noVsi), 0xC86A0A02);
    EXPECT_EQ((int)noVsi.Status, VEXA_ERR_PARAM) << "the element's status reaches the request";
    ExpectNothingLeft();
}

TEST_F(VexaSwitchFilters, AFailedCommandLeavesNoListResourceBehind) {
    struct Case {
        const char* what;
        uint16_t opcode;
        bool vlan;  // a new VLAN rule, or a second VSI on a MAC rule
    };
    for (const Case& c : {Case{"the MAC rule's update to the list", VEXA_AQC_UPDATE_SW_RULES, false},
                          Case{"the VSI list's set rule", VEXA_AQC_ADD_SW_RULES, false},
                          Case{"the new VLAN rule", VEXA_AQC_ADD_SW_RULES, true}}) {
        SCOPED_TRACE(c.what);
        vexa_fltr_info a = Filter(VEXA_SW_LKUP_MAC, kMacA, test);
        ASSERT_EQ(vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &a), VEXA_SUCCESS);
        // Set after `a` is installed, since that install sends the add command too and would fail
        // in the second and third cases. The knob is cleared before the clean-up, which needs
        // working commands.
        SetKnob("fw_fail_opcode", c.opcode);
        vexa_fltr_info b = Filter(VEXA_SW_LKUP_MAC, kMacA, kOther);
        vexa_fltr_info vlan = Vlan(40, test);
        // One of the two filters is installed per case. A second VSI needs a new list and then an
        // update of the rule; a new VLAN rule needs its list first. Either way a list may already
        // exist when the command fails.
        EXPECT_NE(c.vlan ? vexa_install_vlan_filter(hw, sw, &vlan)
                         : vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, vexa_port0_lport(hw), &b),
                  VEXA_SUCCESS);
        SetKnob("fw_fail_opcode", 0);
        EXPECT_EQ(Rules().listCount(), listsBefore);
        EXPECT_TRUE(vexa_list_is_empty(&sw->vsi_list_map_head));
        // The failed join must leave the first VSI's rule as it was: a direct forward, with a VSI
        // count of one.
        EXPECT_EQ(Targets(a.fltr_rule_id), std::set<uint16_t>{testNumber});
        const vexa_fltr_mgmt_list_entry* entry = Entry(VEXA_SW_LKUP_MAC, a);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->vsi_count, 1u);
        ASSERT_EQ(vexa_uninstall_filter(hw, sw, VEXA_SW_LKUP_MAC, &a), VEXA_SUCCESS);
        ExpectNothingLeft();
    }
}

// The rules of a recipe as the firmware holds them: (source, direction kind, MAC's first octet).
struct HeldRule {
    // The port for receive rules and the VSI number for transmit rules, as the expected values
    // below show.
    uint16_t source;
    uint16_t flag;
    uint8_t macFirst;
    uint16_t vlan;
    // Lets whole vectors be compared at once, which makes the order of the rules part of the
    // check.
    bool operator==(const HeldRule&) const = default;
};

TEST_F(VexaSwitchFilters, PromiscuousBitsBecomeOneRuleEachAndReadBack) {
    const uint8_t port = vexa_port0_lport(hw);
    // Walks the bookkeeping and takes source and MAC from the firmware's copy of each rule, so a
    // mismatch on either side shows up.
    auto held = [&](uint32_t type) {
        std::vector<HeldRule> rules;
        for (vexa_list_node* n = Recipe(type)->next; n != Recipe(type); n = n->next) {
            // The cast holds as long as the list node is the first member of the entry; moving it
            // would make this read the wrong bytes.
            const vexa_fltr_info& f = reinterpret_cast<vexa_fltr_mgmt_list_entry*>(n)->fltr_info;
            const hostsim::vexa::SwitchRule* r = Rules().rule(f.fltr_rule_id);
            // An EXPECT with a separate test is used because the ASSERT macros return without a
            // value, which does not compile in a lambda that returns a vector.
            EXPECT_NE(r, nullptr);
            if (r != nullptr) {
                EXPECT_EQ(r->recipe, type);
                // New entries sit at the front of the recipe's list, so inserting each at the
                // front of the vector restores the order of adding.
                rules.insert(rules.begin(), HeldRule{r->source, f.flag, r->header[0], f.vlan_id});
            }
        }
        return rules;  // in the order they were added
    };
    struct Case {
        const char* what;
        uint32_t mask;
        uint32_t recipe;
        std::vector<HeldRule> rules;
        // Can hold more bits than were set. Mask 0xC1 makes a receive and a transmit rule, both
        // with the unicast MAC, and those read back as 0x01 and 0x02 plus the VLAN bits 0xC0,
        // together 0xC3.
        uint32_t readBack;
    };
    const std::vector<Case> cases = {
        {"unicast both ways",
         0x03,
         VEXA_SW_LKUP_PROMISC,
         {{port, VEXA_FLTR_RX, 0x02, 0}, {testNumber, VEXA_FLTR_TX, 0x02, 0}},
         0x03},
        {"a VLAN's unicast receive, then transmit keeping the pass's MAC",
         0xC1,
         VEXA_SW_LKUP_PROMISC_VLAN,
         {{port, VEXA_FLTR_RX, 0x02, 7}, {testNumber, VEXA_FLTR_TX, 0x02, 7}},
         0xC3},
        {"VLAN bits alone: an all-zero MAC",
         0xC0,
         VEXA_SW_LKUP_PROMISC_VLAN,
         {{port, VEXA_FLTR_RX, 0x00, 7}, {testNumber, VEXA_FLTR_TX, 0x00, 7}},
         0xC3},
        {"broadcast receive and the LAN-only unicast",
         0x110,
         VEXA_SW_LKUP_PROMISC,
         {{port, VEXA_FLTR_RX, 0xFF, 0}, {testNumber, VEXA_FLTR_TX_ONLY, 0x02, 0}},
         0x110},
        {"no promiscuous bit", 0x200, VEXA_SW_LKUP_PROMISC, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // VLAN 7 is passed in every case, but rules in the plain recipe are expected to hold VLAN
        // 0: the id counts when a VLAN bit is in the mask.
        ASSERT_EQ(vexa_set_vsi_promisc(hw, test, c.mask, 7), VEXA_SUCCESS);
        EXPECT_EQ(held(c.recipe), c.rules);
        // Both outputs start out nonzero, so the zeros expected for the last case and for the VLAN
        // must have been written by the call.
        uint32_t mask = 0xFFFF;
        uint16_t vlan = 0xFFFF;
        ASSERT_EQ(c.recipe == VEXA_SW_LKUP_PROMISC ? vexa_get_vsi_promisc(hw, test, &mask, &vlan)
                                                   : vexa_read_vsi_vlan_promisc(hw, test, &mask, &vlan),
                  VEXA_SUCCESS);
        // The VLAN output is zero even for the rules on VLAN 7, so a caller cannot learn the id
        // from this read.
        EXPECT_EQ(vlan, 0u);
        EXPECT_EQ(mask, c.readBack) << "each rule reads back as the bits its kind and direction carry";
        // Both VLAN bits name the promiscuous VLAN recipe; the other bits the plain one.
        const uint32_t all = c.recipe == VEXA_SW_LKUP_PROMISC
                                 ? VEXA_PROMISC_ALL & ~VEXA_PROMISC_VLAN_RX & ~VEXA_PROMISC_VLAN_TX
                                 : VEXA_PROMISC_ALL;
        EXPECT_EQ(vexa_clear_vsi_promisc(hw, test, all, 7), VEXA_SUCCESS);
        // Each case must end clean, or its leftovers would appear among the next case's rules.
        ExpectNothingLeft();
    }
    uint32_t mask = 0;
    // The handle is valid here, so the refusal is for the null outputs; the next call has a real
    // mask and fails for its handle.
    EXPECT_EQ(vexa_get_vsi_promisc(hw, test, nullptr, nullptr), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_get_vsi_promisc(hw, 700, &mask, nullptr), VEXA_ERR_PARAM);
}

TEST_F(VexaSwitchFilters, ClearingPromiscuousBitsTakesOnlyRulesWhollyInsideTheMask) {
    ASSERT_EQ(vexa_set_vsi_promisc(hw, test, VEXA_PROMISC_UCAST_RX | VEXA_PROMISC_MCAST_RX, 0), VEXA_SUCCESS);
    // The second VSI joins the unicast rule that the first call made, so clearing it for `test`
    // must take one VSI out and leave the rule in place.
    ASSERT_EQ(vexa_set_vsi_promisc(hw, kOther, VEXA_PROMISC_UCAST_RX, 0), VEXA_SUCCESS);
    ASSERT_EQ(vexa_clear_vsi_promisc(hw, test, VEXA_PROMISC_UCAST_RX, 0), VEXA_SUCCESS);
    uint32_t mask = 0;
    uint16_t vlan = 0;
    ASSERT_EQ(vexa_get_vsi_promisc(hw, test, &mask, &vlan), VEXA_SUCCESS);
    EXPECT_EQ(mask, VEXA_PROMISC_MCAST_RX);
    ASSERT_EQ(vexa_get_vsi_promisc(hw, kOther, &mask, &vlan), VEXA_SUCCESS);
    EXPECT_EQ(mask, VEXA_PROMISC_UCAST_RX) << "the other VSI keeps its share of the unicast rule";
    // Clearing bits that are not set succeeds, unlike uninstalling a filter that does not exist.
    EXPECT_EQ(vexa_clear_vsi_promisc(hw, test, VEXA_PROMISC_UCAST_RX, 0), VEXA_SUCCESS) << "nothing left to take";
    vexa_remove_vsi_fltr_rule(hw, test);
    vexa_remove_vsi_fltr_rule(hw, kOther);
    ExpectNothingLeft();
}

TEST_F(VexaSwitchFilters, TheDefaultVsiIsOneRuleAPortHasOnce) {
    vexa_port_info* port = hw->port_info;
    // Starts at 7 so that the zero below proves the call writes it even when it answers false.
    uint8_t any = 7;
    EXPECT_FALSE(vexa_is_default_vsi(hw, port, test, &any));
    EXPECT_EQ(any, 0u);
    ASSERT_EQ(vexa_cfg_dflt_vsi(hw, port, test, true, VEXA_FLTR_TX), VEXA_SUCCESS);
    EXPECT_EQ(vexa_cfg_dflt_vsi(hw, port, test, true, VEXA_FLTR_TX), VEXA_ERR_ALREADY_EXISTS);
    // Each direction has its own rule, so receive is accepted although transmit is already set,
    // and each is removed separately below.
    ASSERT_EQ(vexa_cfg_dflt_vsi(hw, port, test, true, VEXA_FLTR_RX), VEXA_SUCCESS);
    EXPECT_TRUE(vexa_is_default_vsi(hw, port, test, &any));
    EXPECT_EQ(any, 1u);
    EXPECT_FALSE(vexa_is_default_vsi(hw, port, kOther, &any));
    const vexa_list_node* rules = Recipe(VEXA_SW_LKUP_DFLT);
    ASSERT_FALSE(vexa_list_is_empty(rules));
    // New entries go to the front, so the first one is the receive rule that was added last.
    const vexa_fltr_info& rx = reinterpret_cast<const vexa_fltr_mgmt_list_entry*>(rules->next)->fltr_info;
    ASSERT_NE(Rules().rule(rx.fltr_rule_id), nullptr);
    EXPECT_EQ(Rules().rule(rx.fltr_rule_id)->source, port->lport) << "a receive rule comes from the port";
    EXPECT_EQ(vexa_cfg_dflt_vsi(hw, port, test, false, VEXA_FLTR_TX), VEXA_SUCCESS);
    EXPECT_EQ(vexa_cfg_dflt_vsi(hw, port, test, false, VEXA_FLTR_TX), VEXA_ERR_DOES_NOT_EXIST);
    EXPECT_EQ(vexa_cfg_dflt_vsi(hw, port, test, false, VEXA_FLTR_RX), VEXA_SUCCESS);
    EXPECT_EQ(vexa_cfg_dflt_vsi(hw, port, 700, true, VEXA_FLTR_RX), VEXA_ERR_PARAM);
    ExpectNothingLeft();
}

// The allocation sweep needs the builds that count allocations.
#if defined(KOR_TRACK_ALLOCATIONS)
TEST_F(VexaSwitchFilters, AnAllocationFailureAnywhereLeavesNothingBehind) {
    lumora_test::SweepScenario scenario;
    scenario.run = [&]() -> KOR_STATUS {
        const uint8_t port = vexa_port0_lport(hw);
        vexa_fltr_info a = Filter(VEXA_SW_LKUP_MAC, kMacA, test);
        vexa_fltr_info b = Filter(VEXA_SW_LKUP_MAC, kMacA, kOther);
        vexa_fltr_info va = Vlan(50, test);
        vexa_fltr_info vb = Vlan(50, kOther);
        // Each step runs if everything before it succeeded, so `status` keeps the first error and
        // no later step works on a rule that was never made.
        int status = vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, port, &a);
        status = status != 0 ? status : vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, port, &b);
        status = status != 0 ? status : vexa_install_vlan_filter(hw, sw, &va);
        status = status != 0 ? status : vexa_install_vlan_filter(hw, sw, &vb);
        status = status != 0 ? status : vexa_uninstall_filter(hw, sw, VEXA_SW_LKUP_MAC, &b);
        status = status != 0 ? status : vexa_uninstall_filter(hw, sw, VEXA_SW_LKUP_VLAN, &vb);
        // At this point both second VSIs have left, so the MAC rule must have been turned back
        // from its list into a direct forward.
        if (status == 0) {
            EXPECT_EQ(Targets(a.fltr_rule_id), std::set<uint16_t>{testNumber});
        }
        status = status != 0 ? status : vexa_uninstall_filter(hw, sw, VEXA_SW_LKUP_MAC, &a);
        status = status != 0 ? status : vexa_uninstall_filter(hw, sw, VEXA_SW_LKUP_VLAN, &va);
        if (status != 0) {
            // What the failed step left goes with the removal of both VSIs' rules.
            vexa_remove_vsi_fltr_rule(hw, test);
            vexa_remove_vsi_fltr_rule(hw, kOther);
            // Any error is reported as a failed allocation, the one kind of fault this scenario
            // expects. The clean-up before it lets finish demand the same empty state after
            // success and failure.
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        return KOR_SUCCESS;
    };
    scenario.finish = [&] { ExpectNothingLeft(); };
    lumora_test::AllocationFault fault(false);
    // A sweep that met no allocation would pass without testing anything, so at least one chance
    // to fail is required.
    EXPECT_GT(lumora_test::SweepFaults(fault, scenario).chances, 0u);
}

#endif

}  // namespace
