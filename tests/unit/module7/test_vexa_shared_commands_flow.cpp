// Flow-control set-up over the PHY commands, and the switch information records.
#include <gtest/gtest.h>

#include <vector>

#include "kor_os.h"
#include "shared/vexa_device.h"
#include "shared/vexa_osdep.h"
#include "shared/vexa_phy.h"
#include "shared/vexa_port.h"
#include "shared/vexa_switch_info.h"
#include "test_vexa_shared_fixture.h"

using vexatest::VexaSharedTest;

namespace {
// Blocks still allocated; only the counting build keeps the number.
#if defined(KOR_TRACK_ALLOCATIONS)
constexpr bool kCounted = true;
int64_t Outstanding() { return KorGetOutstandingAllocations(); }
#else
constexpr bool kCounted = false;
// Always 0 here, so comparisons for equality hold trivially, while checks that expect growth must
// be guarded by kCounted.
int64_t Outstanding() { return 0; }
#endif

// A firmware for the flow-control path: PHY capabilities by report mode, a PHY
// configuration sink and link information, each of which can be made to fail.
struct FcFirmware {
    uint8_t activeCaps = 0x00;
    uint8_t mediaCaps = 0x00;
    uint16_t failOpcode = 0;
    std::vector<vexa_aqc_set_phy_cfg_data> configs;
    int linkQueries = 0;

    void operator()(vexa_aq_desc& d, std::vector<uint8_t>& data) {
        // The refusal comes first, so a failing command is neither stored in configs nor counted
        // in linkQueries.
        if (d.opcode == failOpcode) {
            d.retval = 5;
            return;
        }
        if (d.opcode == VEXA_AQC_GET_PHY_CAPS) {
            std::fill(data.begin(), data.begin() + VEXA_PHY_CAPS_SIZE, 0);
            vexa_put_le64(&data[0], 1ull << 51);
            // The mask 0xE picks the report mode out of the word and ignores bit 0, so the same
            // capabilities are returned whichever way that bit is set.
            data[0x10] = (vexa_desc_get16(&d, 18) & 0xE) == VEXA_PHY_REPORT_MEDIA ? mediaCaps : activeCaps;
            data[0x22] = 0x1F;
        } else if (d.opcode == VEXA_AQC_SET_PHY_CFG) {
            vexa_aqc_set_phy_cfg_data cfg;
            // The configuration is copied out of the raw bytes so that the test can inspect it
            // after the command has finished.
            memcpy(&cfg, data.data(), sizeof(cfg));
            configs.push_back(cfg);
        } else if (d.opcode == VEXA_AQC_GET_LINK_INFO) {
            ++linkQueries;
            std::fill(data.begin(), data.begin() + 32, 0);
            data[2] = 0x01;  // link up, no media bit: no PHY capability refresh
        }
    }
};
}  // namespace

TEST_F(VexaSharedTest, FlowControlModesGivePauseBits) {
    // The low two bits of the caps byte are the pause bits, 1 for transmit and 2 for receive; they
    // are replaced while other bits stay. Receive pause on 0x0C gives 0x0C + 0x02, and the
    // automatic link update adds 0x20, making 0x2E. In the last case that update is requested too,
    // but with unchanged pause bits it does not cause a send on its own.
    struct Case {
        uint8_t mode;
        uint8_t activeCaps, mediaCaps;
        bool autoUpdate;
        bool sent;
        uint8_t sentCaps;
    } cases[] = {
        {VEXA_FC_FULL, 0x00, 0x00, false, true, 0x03},
        {VEXA_FC_RX_PAUSE, 0x0C, 0x00, true, true, 0x2E},  // other caps bits kept, auto link update added
        {VEXA_FC_TX_PAUSE, 0x03, 0x00, false, true, 0x01},
        {VEXA_FC_AUTO, 0x00, 0x02, false, true, 0x02},  // pause bits the media reports
        {VEXA_FC_NONE, 0x03, 0x00, false, true, 0x00},
        {VEXA_FC_FULL, 0x03, 0x00, true, false, 0},  // nothing changes: nothing sent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << (int)c.mode << " active caps " << (int)c.activeCaps);
        FcFirmware fw;
        fw.activeCaps = c.activeCaps;
        fw.mediaCaps = c.mediaCaps;
        // Passing a reference keeps the recorded configurations and counts in fw, where the checks
        // below read them; a copy would collect them out of sight.
        device.firmware = std::ref(fw);
        vexa_port_info pi = {};
        pi.hw = &hw;
        pi.fc_req_mode = c.mode;
        uint8_t failure = 0xEE;
        ASSERT_EQ(vexa_set_fc(&pi, &failure, c.autoUpdate), VEXA_SUCCESS);
        EXPECT_EQ(failure, VEXA_SET_FC_AQ_FAIL_NONE);
        // This has to stop the test on a mismatch, because configs[0] is read below. A sent
        // configuration is followed by one link query, and an unchanged one by none.
        ASSERT_EQ(fw.configs.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(fw.linkQueries, c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(fw.configs[0].caps, c.sentCaps);
            EXPECT_EQ(fw.configs[0].phy_type_low, 1ull << 51);  // the rest comes from the capabilities
            EXPECT_EQ(fw.configs[0].link_fec_opt, 0x1F);
            // The port keeps the configuration that was sent.
            EXPECT_EQ(pi.phy_cfg.caps, c.sentCaps);
        }
    }
}

TEST_F(VexaSharedTest, FlowControlFailureKinds) {
    // The failure kind names the step that broke: reading capabilities, writing the configuration
    // or refreshing the link. A failure in the first two ends the sequence before any link query,
    // while a failing link query is tried 10 times before the error is returned.
    struct Case {
        uint16_t failOpcode;
        uint8_t mode;
        uint8_t kind;
        int linkQueries;
    } cases[] = {
        {VEXA_AQC_GET_PHY_CAPS, VEXA_FC_FULL, VEXA_SET_FC_AQ_FAIL_GET, 0},
        {VEXA_AQC_GET_PHY_CAPS, VEXA_FC_AUTO, VEXA_SET_FC_AQ_FAIL_GET, 0},
        {VEXA_AQC_SET_PHY_CFG, VEXA_FC_FULL, VEXA_SET_FC_AQ_FAIL_SET, 0},
        {VEXA_AQC_GET_LINK_INFO, VEXA_FC_FULL, VEXA_SET_FC_AQ_FAIL_UPDATE, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "failing opcode 0x" << std::hex << c.failOpcode);
        FcFirmware fw;
        fw.failOpcode = c.failOpcode;
        int linkQueries = 0;
        // Queries are counted in this wrapper because FcFirmware returns before its own counter
        // when the opcode is the failing one.
        device.firmware = [&](vexa_aq_desc& d, std::vector<uint8_t>& data) {
            if (d.opcode == VEXA_AQC_GET_LINK_INFO)
                ++linkQueries;
            fw(d, data);
        };
        vexa_port_info pi = {};
        pi.hw = &hw;
        pi.fc_req_mode = c.mode;
        uint8_t failure = 0;
        // Each failure path must release whatever it allocated, so the block count has to return
        // to this value.
        const int64_t before = Outstanding();
        EXPECT_EQ(vexa_set_fc(&pi, &failure, false), VEXA_ERR_AQ_ERROR);
        EXPECT_EQ(failure, c.kind);
        EXPECT_EQ(linkQueries, c.linkQueries);
        EXPECT_EQ(Outstanding(), before);
    }
    uint8_t failure = 0;
    EXPECT_EQ(vexa_set_fc(nullptr, &failure, false), VEXA_ERR_PARAM);
}

TEST_F(VexaSharedTest, SingleSwitchRecordIsBuiltAndFreed) {
    const int64_t before = Outstanding();
    ASSERT_EQ(vexa_init_port_switch_info(&hw), VEXA_SUCCESS);
    // The hardware structure holds this pointer untyped. Here it leads to a single record, whereas
    // in QRKM mode it leads to an array indexed by port.
    auto* sw = static_cast<vexa_switch_info*>(hw.switch_info);
    ASSERT_NE(sw, nullptr);
    EXPECT_TRUE(vexa_list_is_empty(&sw->vsi_list_map_head));
    ASSERT_NE(sw->recp_list, nullptr);
    for (uint32_t i = 0; i < VEXA_MAX_NUM_RECIPES; ++i)
        EXPECT_TRUE(vexa_list_is_empty(&sw->recp_list[i].filt_rules));

    // What the switch code adds later goes with the record: map entries, rules, lookup data
    // of advanced recipes and recipe root buffers.
    auto* map = static_cast<vexa_vsi_list_map_entry*>(vexa_heap_alloc(&hw, sizeof(vexa_vsi_list_map_entry)));
    // Once linked, the entry belongs to the switch record; the test never frees it, nor the rules
    // and buffers added below.
    vexa_list_append(&map->list_entry, &sw->vsi_list_map_head);
    vexa_sw_recipe& advanced = sw->recp_list[63];
    advanced.adv_rule = 1;
    advanced.root_buf = vexa_heap_alloc(&hw, 64);
    // Two rules in one list make the release move on to the next entry after freeing the one
    // before it.
    for (int i = 0; i < 2; ++i) {
        auto* rule = static_cast<vexa_rule_entry*>(vexa_heap_alloc(&hw, sizeof(vexa_rule_entry)));
        rule->lkups = static_cast<vexa_adv_lkup_elem*>(vexa_heap_alloc(&hw, 24));
        vexa_list_append(&rule->list_entry, &advanced.filt_rules);
    }
    // This rule has no lookup data attached and sits in a recipe not marked as advanced, so the
    // release has to deal with both kinds.
    auto* plain = static_cast<vexa_rule_entry*>(vexa_heap_alloc(&hw, sizeof(vexa_rule_entry)));
    vexa_list_append(&plain->list_entry, &sw->recp_list[0].filt_rules);
    if (kCounted) {
        // Beyond the record and its recipe table, the seven blocks allocated above must be counted
        // as well.
        EXPECT_GT(Outstanding(), before + 2);
    }

    vexa_free_switch_info(&hw);
    EXPECT_EQ(hw.switch_info, nullptr);
    EXPECT_EQ(Outstanding(), before);
    vexa_free_switch_info(&hw);  // a second release finds nothing to free
    EXPECT_EQ(Outstanding(), before);
}

TEST_F(VexaSharedTest, QrkmSwitchRecordsFollowTheEnabledPorts) {
    hw.qrkm_mode = 1;
    hw.ena_lports = (1u << 0) | (1u << 2) | (1u << VEXA_MGMT_PORT_BIT) | (1u << 25);  // bit 25 is past the ports
    const int64_t before = Outstanding();
    ASSERT_EQ(vexa_init_port_switch_info(&hw), VEXA_SUCCESS);
    auto* records = static_cast<vexa_switch_info*>(hw.switch_info);
    ASSERT_NE(records, nullptr);
    for (uint32_t port = 0; port < VEXA_MAX_PORTS; ++port) {
        const bool enabled = (hw.ena_lports >> port) & 1;
        // Each port has a slot in the array, but only enabled ones get a recipe table. In the
        // others the pointer stays null.
        EXPECT_EQ(records[port].recp_list != nullptr, enabled) << port;
        if (enabled) {
            EXPECT_EQ(records[port].lport, port);
        }
    }
    if (kCounted) {
        EXPECT_EQ(Outstanding(), before + 4);  // the array and three recipe tables
    }

    // A port disabled since the set-up still has its record released.
    hw.ena_lports &= ~(1u << 2);
    // The release has to go by the records themselves and not by the current port mask. Following
    // the mask would skip port 2 and leave its recipe table allocated.
    vexa_free_switch_info(&hw);
    EXPECT_EQ(hw.switch_info, nullptr);
    EXPECT_EQ(Outstanding(), before);
}
