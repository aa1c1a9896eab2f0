// The VSIs of a simulated 100-gigabit adapter's switch: the test traffic's VSI set up on the
// firmware's default VSI by a start with the Tx/Rx flag, VSIs added to and freed from the
// firmware through the shared code's handle table, and the firmware's refusals; switch
// rules and VSI lists steering received frames to their VSIs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kor_ops_logic.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_txrx.h"
#include "shared/vexa_common.h"
#include "shared/vexa_switch_rules.h"
#include "shared/vexa_switch_vsi.h"
#include "shared/vexa_switch_special_rules.h"
#include "test_vexa_switch_fixture.h"

namespace {

using namespace vexatest;
using hostsim::vexa::SwitchVsis;

using VexaSwitchVsi = VexaSwitchHost;

// SetUp has already started the adapter, so the first half only inspects what the start left.
// Stopping here leaves the handle open, and TearDown still releases it.
TEST_F(VexaSwitchVsi, StartSetsUpTheDefaultVsiForTestTrafficAndStopDropsItsEntry) {
    const uint16_t vsi = Vsis().defaultVsi();
    EXPECT_EQ(hw->fw_vsi_num, vsi) << "read from the switch configuration";
    EXPECT_EQ(context->VsiNumber, vsi);
    ASSERT_TRUE(vexa_vsi_handle_valid(hw, context->VsiHandle));
    EXPECT_EQ(vexa_vsi_number_of_handle(hw, context->VsiHandle), vsi);
    const hostsim::vexa::Vsi* props = Vsis().find(vsi);
    ASSERT_NE(props, nullptr);
    // Bits 0 and 2 must both be set, while other section bits are left open. The three property
    // bytes below are compared exactly.
    EXPECT_EQ(props->properties[VEXA_VSI_PROP_VALID_SECTIONS] & 0x05, 0x05);
    EXPECT_EQ(props->properties[VEXA_VSI_PROP_SW_FLAGS], 0xE0);
    EXPECT_EQ(props->properties[VEXA_VSI_PROP_SW_FLAGS2], 0x10);
    EXPECT_EQ(props->properties[VEXA_VSI_PROP_VLAN_FLAGS], 0x1B);
    EXPECT_EQ(Vsis().count(), 1u) << "the test traffic adds no VSI of its own";

    ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    // The stop removes the entry from the shared code's handle table only. The VSI itself belongs
    // to the firmware, so its count stays at 1.
    EXPECT_FALSE(vexa_vsi_handle_valid(hw, context->VsiHandle));
    EXPECT_EQ(Vsis().count(), 1u);
}

// The five rules of the start are the baseline here. A change of promiscuous mode swaps rules
// under the same VSI, and the stop has to remove both the promiscuous rules and the default-VSI
// rules.
TEST_F(VexaSwitchVsi, StartMakesTheTestVsiPromiscuousAndTheDefaultVsiAndStopTakesItBack) {
    uint32_t bits = 0;
    uint16_t vlan = 0;
    ASSERT_EQ(vexa_get_vsi_promisc(hw, context->VsiHandle, &bits, &vlan), VEXA_SUCCESS);
    EXPECT_EQ(bits, VEXA_PROMISC_UCAST_RX | VEXA_PROMISC_UCAST_TX | VEXA_PROMISC_MCAST_RX);
    uint8_t any = 0;
    EXPECT_TRUE(vexa_is_default_vsi(hw, hw->port_info, context->VsiHandle, &any));
    const size_t rulesStarted = Rules().ruleCount();
    EXPECT_EQ(rulesStarted, 5u) << "three promiscuous rules and a default-VSI rule each way";

    struct Case {
        uint32_t mode;
        uint32_t bits;
    };
    // Each call replaces the previous mode and does not add to it: 0x4 after 0x2 loses unicast
    // transmit and gains multicast receive. A nonzero mode here includes unicast receive, and 0x0
    // clears everything. The last case is 0x6, the set the start made, so that the rule count
    // below can be compared with rulesStarted.
    for (const Case& c :
         {Case{0x2, VEXA_PROMISC_UCAST_RX | VEXA_PROMISC_UCAST_TX},
          Case{0x4, VEXA_PROMISC_UCAST_RX | VEXA_PROMISC_MCAST_RX}, Case{0x1, VEXA_PROMISC_UCAST_RX}, Case{0x0, 0},
          Case{0x6, VEXA_PROMISC_UCAST_RX | VEXA_PROMISC_UCAST_TX | VEXA_PROMISC_MCAST_RX}}) {
        ASSERT_EQ(KorSetPromiscuousMode(handle, c.mode), KOR_SUCCESS) << c.mode;
        ASSERT_EQ(vexa_get_vsi_promisc(hw, context->VsiHandle, &bits, &vlan), VEXA_SUCCESS);
        EXPECT_EQ(bits, c.bits) << "mode " << c.mode;
    }
    EXPECT_EQ(Rules().ruleCount(), rulesStarted);

    ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(Rules().ruleCount(), 0u) << "the stop takes the promiscuous and default-VSI rules back";
}

// A handle is the driver's own index, while the number is what the firmware knows the VSI by. The
// test follows both through an add, a second add under the same handle and the free.
TEST_F(VexaSwitchVsi, AddedVsiIsCountedUnderItsHandleAndFreedAgain) {
    const size_t before = Vsis().count();
    vexa_vsi_ctx ctx = {};
    // With this set the firmware picks the number and returns it in vsi_num. Left at zero, the
    // number in vsi_num is the one asked for.
    ctx.alloc_from_pool = 1;
    ctx.flags = 2;
    ctx.info[VEXA_VSI_PROP_VLAN_FLAGS] = 0x03;
    ASSERT_EQ(vexa_vsi_add_handle(hw, 3, &ctx), VEXA_SUCCESS);
    ASSERT_TRUE(vexa_vsi_handle_valid(hw, 3));
    const uint16_t number = vexa_vsi_number_of_handle(hw, 3);
    ASSERT_TRUE(Vsis().exists(number));
    EXPECT_EQ(Vsis().find(number)->flags, 2);
    EXPECT_EQ(Vsis().find(number)->properties[VEXA_VSI_PROP_VLAN_FLAGS], 0x03);
    EXPECT_EQ(Vsis().count(), before + 1);
    EXPECT_EQ(ctx.vsis_allocd, before + 1) << "the firmware's count comes back with the answer";

    // A second add under the same handle only changes the stored number.
    vexa_vsi_ctx again = {};
    // This add allocates another VSI in the firmware and points handle 3 at it. The context stored
    // for the handle is otherwise kept, which is why its flags still read 2 and not 7.
    again.alloc_from_pool = 1;
    again.flags = 7;
    ASSERT_EQ(vexa_vsi_add_handle(hw, 3, &again), VEXA_SUCCESS);
    EXPECT_EQ(vexa_vsi_number_of_handle(hw, 3), again.vsi_num);
    EXPECT_EQ(vexa_vsi_ctx_of_handle(hw, 3)->flags, 2);
    // The first VSI no longer has a handle after the second add, so it can be freed only by its
    // number. Without this step it would stay in the firmware and the final count would be one too
    // high.
    vexa_vsi_ctx second = {};
    second.vsi_num = number;
    ASSERT_EQ(vexa_aq_free_vsi(hw, &second, false), VEXA_SUCCESS);

    vexa_vsi_ctx scratch = {};
    // The handle now stands for the second VSI, so this frees that one and empties the table
    // entry.
    ASSERT_EQ(vexa_vsi_free_handle(hw, 3, &scratch, false), VEXA_SUCCESS);
    EXPECT_FALSE(vexa_vsi_handle_valid(hw, 3));
    EXPECT_EQ(Vsis().count(), before) << "nothing is left behind";
}

TEST_F(VexaSwitchVsi, RefusalsLeaveTheTableAndTheFirmwareAsTheyWere) {
    const size_t before = Vsis().count();
    const uint16_t defaultVsi = Vsis().defaultVsi();
    vexa_vsi_ctx ctx = {};
    // VEXA_MAX_VSI is the first handle past the end of the table. These three calls are refused by
    // the shared code with a parameter error, unlike the cases below, where the firmware answers.
    EXPECT_EQ(vexa_vsi_add_handle(hw, VEXA_MAX_VSI, &ctx), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_vsi_free_handle(hw, 5, &ctx, false), VEXA_ERR_PARAM) << "no VSI under the handle";
    EXPECT_EQ(vexa_vsi_update_handle(hw, 5, &ctx), VEXA_ERR_PARAM);

    struct Case {
        const char* what;
        uint16_t opcode;
        uint16_t number;
        uint16_t firmwareCode;
    };
    // These commands carry VSI numbers directly and bypass the handle table. The shared code
    // reports the same VEXA_ERR_AQ_ERROR for each, so only last_fw_status tells the reasons apart:
    // 13 for a number in use, 1 for freeing the default VSI and 2 for a VSI that does not exist.
    const Case cases[] = {
        {"add under a number in use", VEXA_AQC_ADD_VSI, defaultVsi, 13},
        {"free of the firmware's default VSI", VEXA_AQC_FREE_VSI, defaultVsi, 1},
        {"read of a VSI that is not there", VEXA_AQC_GET_VSI_PARAMS, 700, 2},
        {"update of a VSI that is not there", VEXA_AQC_UPDATE_VSI, 700, 2},
        {"free of a VSI that is not there", VEXA_AQC_FREE_VSI, 700, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh zeroed context leaves alloc_from_pool at 0, so the add really asks for the
        // number given and collides with the default VSI.
        vexa_vsi_ctx v = {};
        v.vsi_num = c.number;
        int status = VEXA_SUCCESS;
        switch (c.opcode) {
        case VEXA_AQC_ADD_VSI: status = vexa_aq_add_vsi(hw, &v); break;
        case VEXA_AQC_FREE_VSI: status = vexa_aq_free_vsi(hw, &v, false); break;
        case VEXA_AQC_GET_VSI_PARAMS: status = vexa_aq_get_vsi_params(hw, &v); break;
        default: status = vexa_aq_update_vsi(hw, &v); break;
        }
        EXPECT_EQ(status, VEXA_ERR_AQ_ERROR);
        EXPECT_EQ(hw->adminq.last_fw_status, c.firmwareCode);
        EXPECT_EQ(Vsis().count(), before);
    }
    EXPECT_TRUE(Vsis().exists(defaultVsi));
}

TEST_F(VexaSwitchVsi, FreedVsiCanNoLongerBeUpdated) {
    vexa_vsi_ctx ctx = {};
    // With alloc_from_pool left at 0 this asks for number 40, and the firmware must grant exactly
    // that one.
    ctx.vsi_num = 40;
    ASSERT_EQ(vexa_aq_add_vsi(hw, &ctx), VEXA_SUCCESS);
    EXPECT_EQ(ctx.vsi_num, 40);
    ASSERT_EQ(vexa_aq_update_vsi(hw, &ctx), VEXA_SUCCESS);
    ASSERT_EQ(vexa_aq_free_vsi(hw, &ctx, false), VEXA_SUCCESS);
    EXPECT_EQ(vexa_aq_update_vsi(hw, &ctx), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(hw->adminq.last_fw_status, 2);
}

// One filter record f serves the whole test: the add fills in its fltr_rule_id, and the update and
// the removal use that id to address the same rule. Counts are compared with those taken at the
// beginning, because the start's own rules are still present.
TEST_F(VexaSwitchVsi, MacRuleSteersFramesToItsVsiAndAListFansOutToTwo) {
    const uint16_t test = context->VsiNumber;
    const uint16_t other = AddSecondVsi();
    const size_t rulesBefore = Rules().ruleCount();
    const size_t listsBefore = Rules().listCount();
    // This is the state before the MAC rule. The same frame is checked again after the add and
    // then no longer arrives, so one MAC rule is enough to end the fallback for other
    // destinations.
    EXPECT_TRUE(Rules().delivers(test, Frame(kMacB))) << "with no rule the frame reaches the default VSI";

    vexa_fltr_info f = MacFilter(VEXA_SW_LKUP_MAC, kMacA, test);
    ASSERT_EQ(vexa_add_lookup_rule(hw, &f), VEXA_SUCCESS);
    ASSERT_NE(Rules().rule(f.fltr_rule_id), nullptr);
    EXPECT_EQ(Rules().ruleCount(), rulesBefore + 1);
    EXPECT_TRUE(Rules().delivers(test, Frame(kMacA)));
    EXPECT_FALSE(Rules().delivers(test, Frame(kMacB))) << "no rule matches this destination";
    EXPECT_FALSE(Rules().delivers(other, Frame(kMacA)));

    // The rule now forwards to a list of both VSIs.
    uint16_t list = 0xFFFF;
    // The firmware's list id replaces the 0xFFFF in list. Allocation reserves the id, and the rule
    // sent next gives the list its members.
    ASSERT_EQ(vexa_alloc_free_vsi_list_res(hw, &list, VEXA_SW_LKUP_MAC, VEXA_AQC_ALLOC_RES), VEXA_SUCCESS);
    // The list call takes handles, while delivers and the filter take VSI numbers. Handle 1 is the
    // one AddSecondVsi registers.
    const uint16_t handles[2] = {context->VsiHandle, 1};
    ASSERT_EQ(vexa_send_vsi_list_rule(hw, handles, 2, list, false, VEXA_AQC_ADD_SW_RULES, VEXA_SW_LKUP_MAC),
              VEXA_SUCCESS);
    ASSERT_NE(Rules().list(list), nullptr);
    EXPECT_EQ(Rules().list(list)->size(), 2u);
    // Only the action and its target change. The rule id stays in f, so the update rewrites the
    // existing rule in place.
    f.fltr_act = VEXA_FWD_TO_VSI_LIST;
    f.fwd_id = list;
    ASSERT_EQ(vexa_update_lookup_rule(hw, &f), VEXA_SUCCESS);
    EXPECT_TRUE(Rules().delivers(test, Frame(kMacA)));
    EXPECT_TRUE(Rules().delivers(other, Frame(kMacA)));
    EXPECT_FALSE(Rules().delivers(other, Frame(kMacB)));
    EXPECT_EQ(Rules().ruleCount(), rulesBefore + 1) << "an update adds no rule";

    // One VSI leaves the list; then the rule and the list go.
    ASSERT_EQ(vexa_send_vsi_list_rule(hw, &handles[1], 1, list, true, VEXA_AQC_UPDATE_SW_RULES, VEXA_SW_LKUP_MAC),
              VEXA_SUCCESS);
    // The removal named handle 1 alone. The rule still forwards to the list, so the remaining
    // member keeps receiving.
    EXPECT_FALSE(Rules().delivers(other, Frame(kMacA)));
    EXPECT_TRUE(Rules().delivers(test, Frame(kMacA)));
    // The rule goes before the list because it still forwards to that list.
    ASSERT_EQ(vexa_remove_rule(hw, f.fltr_rule_id), VEXA_SUCCESS);
    ASSERT_EQ(vexa_alloc_free_vsi_list_res(hw, &list, VEXA_SW_LKUP_MAC, VEXA_AQC_FREE_RES), VEXA_SUCCESS);
    EXPECT_EQ(Rules().ruleCount(), rulesBefore);
    EXPECT_EQ(Rules().listCount(), listsBefore);
    vexa_vsi_ctx scratch = {};
    ASSERT_EQ(vexa_vsi_free_handle(hw, 1, &scratch, false), VEXA_SUCCESS);
}

// In loopback a transmitted frame comes back through the simulated switch, so the rule decides
// whether the test queue sees it. SetMacLoopback reports success as 1, not as KOR_SUCCESS.
TEST_F(VexaSwitchVsi, LoopedBackFramesReachTheTestVsiOnlyThroughItsRule) {
    ASSERT_EQ(SetMacLoopback(handle, true), 1u);
    vexa_fltr_info f = MacFilter(VEXA_SW_LKUP_MAC, kMacA, context->VsiNumber);
    ASSERT_EQ(vexa_add_lookup_rule(hw, &f), VEXA_SUCCESS);
    struct Case {
        const uint8_t* destination;
        KOR_STATUS received;
    };
    // The frame to kMacB is the counterpart: it is sent just as successfully, but no rule matches
    // it and the receive finds nothing.
    const Case cases[] = {{kMacA, KOR_SUCCESS}, {kMacB, KOR_RESOURCE_UNAVAILABLE}};
    for (const Case& c : cases) {
        std::vector<uint8_t> frame = Frame(kMacA);
        memcpy(frame.data(), c.destination, 6);
        ASSERT_EQ(KorTransmitDataOnQueue(handle, 0, frame.data(), (uint32_t)frame.size(), nullptr), KOR_SUCCESS);
        std::vector<uint8_t> got(KOR_VEXA_MAX_FRAME_SIZE);
        // The length goes in as the capacity of the buffer, so it is set anew for each frame.
        uint32_t length = (uint32_t)got.size();
        uint32_t status = 0;
        EXPECT_EQ(KorReceiveDataOnQueue(handle, 0, got.data(), &length, &status), c.received);
    }
    ASSERT_EQ(vexa_remove_rule(hw, f.fltr_rule_id), VEXA_SUCCESS);
}

TEST_F(VexaSwitchVsi, MacVlanRuleMatchesOnlyItsVlan) {
    const uint16_t test = context->VsiNumber;
    vexa_fltr_info f = MacFilter(VEXA_SW_LKUP_MAC_VLAN, kMacA, test, 100);
    ASSERT_EQ(vexa_add_lookup_rule(hw, &f), VEXA_SUCCESS);
    struct Case {
        int vlan;
        bool delivered;
    };
    // The tag 0x2000 | 100 puts 0x20 in byte 14 and 0x64 in byte 15. Its upper bits are the
    // priority, and the low 12 bits are still 100, so the rule matches. A vlan of -1 builds a
    // frame with no tag at all.
    const Case cases[] = {{100, true}, {101, false}, {-1, false}, {0x2000 | 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vlan);
        EXPECT_EQ(Rules().delivers(test, Frame(kMacA, c.vlan)), c.delivered);
    }
    EXPECT_FALSE(Rules().delivers(test, Frame(kMacB, 100)));
    ASSERT_EQ(vexa_remove_rule(hw, f.fltr_rule_id), VEXA_SUCCESS);
}

TEST_F(VexaSwitchVsi, RuleRefusalsChangeNothing) {
    // The VSI is added and freed at once to obtain a number that was valid but no longer names
    // anything.
    const uint16_t other = AddSecondVsi();
    vexa_vsi_ctx scratch = {};
    ASSERT_EQ(vexa_vsi_free_handle(hw, 1, &scratch, false), VEXA_SUCCESS);
    const size_t before = Rules().ruleCount();

    vexa_fltr_info f = MacFilter(VEXA_SW_LKUP_MAC, kMacA, other);
    EXPECT_EQ(vexa_add_lookup_rule(hw, &f), VEXA_ERR_AQ_ERROR) << "a rule for a freed VSI";
    EXPECT_EQ(hw->adminq.last_fw_status, 2);
    f.fltr_act = VEXA_FWD_TO_VSI_LIST;
    f.fwd_id = 9;
    EXPECT_EQ(vexa_add_lookup_rule(hw, &f), VEXA_ERR_AQ_ERROR) << "a rule for a list never allocated";
    // An unknown rule gives VEXA_ERR_DOES_NOT_EXIST and not the general command error, so callers
    // can tell a rule already gone from a refused command. The update of f fails the same way
    // because neither add of f succeeded.
    EXPECT_EQ(vexa_remove_rule(hw, 77), VEXA_ERR_DOES_NOT_EXIST);
    EXPECT_EQ(vexa_update_lookup_rule(hw, &f), VEXA_ERR_DOES_NOT_EXIST);
    EXPECT_EQ(Rules().ruleCount(), before);

    uint16_t list = 0;
    // Here 1 is the freed handle, not a number. The handle table has no entry for it, so the call
    // ends with a parameter error.
    const uint16_t freed = 1;
    EXPECT_EQ(vexa_send_vsi_list_rule(hw, &freed, 1, list, false, VEXA_AQC_ADD_SW_RULES, VEXA_SW_LKUP_MAC),
              VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_alloc_free_vsi_list_res(hw, &list, 6, VEXA_AQC_ALLOC_RES), VEXA_ERR_PARAM);
    // The lookup type is valid this time but list 33 was never allocated, so the refusal comes
    // from the firmware.
    list = 33;
    EXPECT_EQ(vexa_alloc_free_vsi_list_res(hw, &list, VEXA_SW_LKUP_MAC, VEXA_AQC_FREE_RES), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(Rules().listCount(), 0u);
}

// The rule is built in memory and never sent, so the bytes can be compared directly. The direction
// is read at offset 0, the lookup type at 4, the action word at 8, the header length at 14 and the
// header itself from 16 on.
TEST_F(VexaSwitchVsi, LookupRuleCarriesTheActionAndHeaderOfItsFilter) {
    uint8_t rule[VEXA_SW_RULE_LOOKUP_SIZE];
    struct Case {
        const char* what;
        uint32_t type;
        uint32_t act;
        uint16_t flag;
        uint16_t fwd;
        uint32_t actionWord;
        uint16_t vlanInHeader;
    };
    // The target id sits in the action word from bit 4 up: VSI 9 gives 0x90 and the word 0x20090,
    // and queue 0x7FF gives 0x7FF0 and the word 0x7FF1. A list target also sets 0x4000. For the
    // MAC rule on transmit the bit of value 8 depends on the port's local switching, so that
    // expectation is computed from hw.
    const Case cases[] = {
        {"MAC to a VSI on receive", VEXA_SW_LKUP_MAC, VEXA_FWD_TO_VSI, VEXA_FLTR_RX, 9, 0x20000 | 9 << 4, 0},
        {"MAC to a list on transmit", VEXA_SW_LKUP_MAC, VEXA_FWD_TO_VSI_LIST, VEXA_FLTR_TX, 3,
         0x20000u | 0x4000u | 3u << 4 | 4u | (hw->port_info->local_switching != 0 ? 0u : 8u), 0},
        {"VLAN rule", VEXA_SW_LKUP_VLAN, VEXA_FWD_TO_VSI_LIST, VEXA_FLTR_TX, 3, 0x18002 | 0x4000 | 3 << 4 | 8, 100},
        {"drop", VEXA_SW_LKUP_MAC, VEXA_DROP_PACKET, VEXA_FLTR_RX, 0, 0x60000, 0},
        {"MAC VLAN to a queue", VEXA_SW_LKUP_MAC_VLAN, VEXA_FWD_TO_Q, VEXA_FLTR_RX, 0x7FF, 1 | 0x7FF << 4, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is given VLAN 100, but only the types that look up a VLAN may copy it into the
        // header. The plain MAC cases therefore expect 0 there.
        vexa_fltr_info f = MacFilter(c.type, kMacA, 9, 100);
        f.fltr_act = c.act;
        f.flag = c.flag;
        f.fwd_id = c.fwd;
        ASSERT_TRUE(vexa_build_lookup_rule(hw, &f, rule, VEXA_AQC_ADD_SW_RULES));
        EXPECT_EQ(vexa_le16(rule), (c.flag & VEXA_FLTR_RX) != 0 ? 0 : 1);
        EXPECT_EQ(vexa_le16(rule + 4), c.type);
        EXPECT_EQ(vexa_le32(rule + 8), c.actionWord);
        EXPECT_EQ(vexa_le16(rule + 14), 16);
        // Bytes 14 and 15 of the header hold the VLAN tag, high byte first as on the wire, unlike
        // the little-endian rule fields around it.
        EXPECT_EQ(rule[16 + 14] << 8 | rule[16 + 15], c.vlanInHeader);
    }
    // A VLAN id has 12 bits, so 4096 is the first value that does not fit. The MAC address is
    // still copied into the header.
    vexa_fltr_info wide = MacFilter(VEXA_SW_LKUP_MAC_VLAN, kMacA, 9, 4096);
    ASSERT_TRUE(vexa_build_lookup_rule(hw, &wide, rule, VEXA_AQC_UPDATE_SW_RULES));
    EXPECT_EQ(rule[16 + 14] << 8 | rule[16 + 15], 0) << "a VLAN id above 4095 leaves the template";
    EXPECT_EQ(memcmp(rule + 16, kMacA, 6), 0);
    EXPECT_EQ(vexa_le16(rule + 14), 0) << "an update carries no header length";
    // An action the builder does not know makes it return false, so a caller has to check the
    // result before sending the buffer.
    wide.fltr_act = 9;
    EXPECT_FALSE(vexa_build_lookup_rule(hw, &wide, rule, VEXA_AQC_ADD_SW_RULES));
}

}  // namespace
