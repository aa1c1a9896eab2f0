// Capabilities, firmware identity, driver version and resources on a scripted firmware.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/parvox_aci_caps.h"
#include "test_parvox_aci_firmware.h"

namespace parvoxtest {
namespace {

using AciCaps = ParvoxAciTest;

struct Cap {
    uint16_t id;
    uint32_t number;
    uint32_t logical;
    uint32_t phys;
};

// A listing of the elements; `count` overrides the element count the firmware reports.
AciFirmware::Handler Listing(std::vector<Cap> caps, uint32_t count = 0xFFFFFFFF) {
    return [caps, count](AciCommand& c) {
        c.data.assign(4096, 0);
        for (size_t i = 0; i < caps.size(); i++) {
            Put16(c.data, 32 * i, caps[i].id);
            Put32(c.data, 32 * i + 4, caps[i].number);
            Put32(c.data, 32 * i + 8, caps[i].logical);
            Put32(c.data, 32 * i + 12, caps[i].phys);
        }
        parvox_desc_set32(&c.reply, 20, count != 0xFFFFFFFF ? count : (uint32_t)caps.size());
    };
}

TEST_F(AciCaps, DecodesDeviceAndFunctionCapabilities) {
    fw.handlers[0x000B] = Listing({
        {0x0005, 0x0F, 0, 0},
        {0x0018, 1, 0x3, 8},
        {0x0041, 64, 0, 16},
        {0x0049, 0, 0, 0},
        {0x0080, 0x2B, 0, 0},  // bits 0, 1, 3, 5
        {0x0082, 7, 9, 0x0503},
        {0x0046, 0x0700009D, 5, 6},
        {0x0013, 32, 0, 0},
        {0x0048, 0, 0, 0},
        {0x0097, 2, 0, 0},
        {0x009B, 0x1FF, 0, 0},
    });
    fw.handlers[0x000A] = Listing({
        {0x0017, 99, 0, 0},
        {0x0046, 0x01160017, 0, 0},  // clk_freq 6: not a known frequency
        {0x0013, 4, 60, 0},
        {0x0076, 2, 0, 0},
    });
    ASSERT_EQ(parvox_discover_caps(&hw), PARVOX_SUCCESS);
    const parvox_hw_dev_caps& dev = hw.dev_caps;
    EXPECT_EQ(dev.common_cap.valid_functions, 0x0Fu);
    EXPECT_EQ(dev.num_funcs, 4u);
    EXPECT_TRUE(dev.common_cap.dcb);
    EXPECT_EQ(dev.common_cap.active_tc_bitmap, 3u);
    EXPECT_EQ(dev.common_cap.maxtc, 8u);
    EXPECT_EQ(dev.common_cap.num_rxq, 64u);
    EXPECT_EQ(dev.common_cap.rxq_first_id, 16u);
    EXPECT_TRUE(dev.common_cap.update_pending_nvm);
    EXPECT_FALSE(dev.common_cap.update_pending_orom);
    EXPECT_TRUE(dev.common_cap.sec_rev_disabled);
    EXPECT_TRUE(dev.common_cap.update_disabled);
    EXPECT_TRUE(dev.common_cap.nvm_unified_update);
    EXPECT_TRUE(dev.common_cap.netlist_auth);
    EXPECT_EQ(dev.common_cap.ext_topo_dev_img_ver_high[1], 7u);
    EXPECT_EQ(dev.common_cap.ext_topo_dev_img_ver_low[1], 9u);
    EXPECT_EQ(dev.common_cap.ext_topo_dev_img_part_num[1], 5);
    EXPECT_TRUE(dev.common_cap.ext_topo_dev_img_load_en[1]);
    EXPECT_TRUE(dev.common_cap.ext_topo_dev_img_prog_en[1]);
    EXPECT_EQ(dev.common_cap.ext_topo_dev_img_ver_high[0], 0u);
    EXPECT_EQ(dev.ts_dev_info.tmr0_owner, 5u);
    EXPECT_TRUE(dev.ts_dev_info.tmr0_owned);
    EXPECT_EQ(dev.ts_dev_info.tmr1_owner, 1u);
    EXPECT_TRUE(dev.ts_dev_info.tmr1_owned);
    EXPECT_TRUE(dev.ts_dev_info.ena);
    EXPECT_TRUE(dev.ts_dev_info.tmr0_ena);
    EXPECT_TRUE(dev.ts_dev_info.tmr1_ena);
    EXPECT_EQ(dev.ts_dev_info.ena_ports, 5u);
    EXPECT_EQ(dev.ts_dev_info.tmr_own_map, 6u);
    EXPECT_TRUE(dev.common_cap.ieee_1588);
    EXPECT_EQ(dev.num_vfs_exposed, 32u);
    EXPECT_EQ(dev.common_cap.ptp_by_phy_support, 0);
    EXPECT_EQ(dev.common_cap.low_latency, 1);
    EXPECT_EQ(dev.common_cap.eee_support, 0xFF);

    const parvox_hw_func_caps& func = hw.func_caps;
    EXPECT_EQ(func.guar_num_vsi, 192u);  // 768 over four valid functions
    EXPECT_EQ(func.ts_func_info.clk_freq, 6u);
    EXPECT_EQ(func.ts_func_info.time_ref_freq, 0u);
    EXPECT_TRUE(func.ts_func_info.ena);
    EXPECT_TRUE(func.ts_func_info.src_tmr_owned);
    EXPECT_TRUE(func.ts_func_info.tmr_ena);
    EXPECT_TRUE(func.ts_func_info.tmr_index_owned);
    EXPECT_TRUE(func.ts_func_info.clk_src);
    EXPECT_TRUE(func.ts_func_info.tmr_index_assoc);
    EXPECT_EQ(func.num_allocd_vfs, 4u);
    EXPECT_EQ(func.vf_base_id, 60u);
    EXPECT_TRUE(func.common_cap.pcie_reset_avoidance);
    EXPECT_EQ(fw.opcodes(), (std::vector<uint16_t>{0x000B, 0x000A}));
}

TEST_F(AciCaps, GuaranteedVsiFollowsTheDeviceFunctionsAndClockFrequencyIsValidated) {
    struct Case {
        uint32_t validFunctions;
        uint32_t clkFreq;
        uint32_t guaranteed;
        uint32_t refFreq;
    };
    const Case cases[] = {{0x0F, 5, 192, 5}, {0x00, 0, 0, 0}, {0x101, 7, 768, 0}, {0xFF, 1, 96, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.validFunctions);
        hw.dev_caps.common_cap.valid_functions = c.validFunctions;
        fw.handlers[0x000A] = Listing({{0x0017, 1, 0, 0}, {0x0046, c.clkFreq << 16, 0, 0}});
        ASSERT_EQ(parvox_parse_func_caps(&hw, &hw.func_caps), PARVOX_SUCCESS);
        EXPECT_EQ(hw.func_caps.guar_num_vsi, c.guaranteed);
        EXPECT_EQ(hw.func_caps.ts_func_info.clk_freq, c.clkFreq);
        EXPECT_EQ(hw.func_caps.ts_func_info.time_ref_freq, c.refFreq);
    }
}

// A listing that fails, or whose count would pass the 4096-byte buffer, leaves the record as
// it was; a good listing clears what the firmware no longer reports.
TEST_F(AciCaps, OnlyAGoodListingReplacesTheRecord) {
    hw.dev_caps.common_cap.max_mtu = 9000;
    hw.dev_caps.num_vfs_exposed = 7;
    struct Case {
        const char* name;
        uint32_t count;
        uint16_t retval;
        int status;
    };
    const Case cases[] = {{"count past the buffer", 129, 0, PARVOX_ERR_ACI_ERROR},
                          {"huge count", 0xFFFFFFFF - 1, 0, PARVOX_ERR_ACI_ERROR},
                          {"firmware error", 1, 5, PARVOX_ERR_ACI_ERROR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto listing = Listing({{0x0047, 1500, 0, 0}}, c.count);
        const uint16_t retval = c.retval;
        fw.handlers[0x000B] = [listing, retval](AciCommand& command) {
            listing(command);
            command.reply.retval = retval;
        };
        EXPECT_EQ(parvox_discover_caps(&hw), c.status);
        EXPECT_EQ(hw.dev_caps.common_cap.max_mtu, 9000u);
        EXPECT_EQ(hw.dev_caps.num_vfs_exposed, 7u);
        EXPECT_EQ(fw.opcodes().back(), 0x000B);  // no function listing after a failed device one
    }
    fw.handlers[0x000B] = Listing({{0x0047, 1500, 0, 0}}, 128);  // the whole buffer, zero ids after
    EXPECT_EQ(parvox_parse_dev_caps(&hw, &hw.dev_caps), PARVOX_SUCCESS);
    EXPECT_EQ(hw.dev_caps.common_cap.max_mtu, 1500u);
    EXPECT_EQ(hw.dev_caps.num_vfs_exposed, 0u);

    uint32_t count = 0;
    EXPECT_EQ(parvox_aci_list_caps(&hw, nullptr, 0, &count, 0x000C), PARVOX_ERR_PARAM);
}

TEST_F(AciCaps, FirmwareVersionAndDriverVersion) {
    fw.handlers[0x0001] = [](AciCommand& c) {
        parvox_desc_set32(&c.reply, 20, 0x12345);
        parvox_desc_set32(&c.reply, 24, 0x01070300);  // firmware 3.7.1
        parvox_desc_set32(&c.reply, 28, 0x02090100);  // API 1.9.2
    };
    ASSERT_EQ(parvox_aci_get_fw_ver(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.fw.fw_build, 0x12345u);
    EXPECT_EQ(hw.fw.fw_major, 3);
    EXPECT_EQ(hw.fw.fw_minor, 7);
    EXPECT_EQ(hw.fw.fw_patch, 1);
    EXPECT_EQ(hw.fw.api_major, 1);
    EXPECT_EQ(hw.fw.api_minor, 9);
    EXPECT_EQ(hw.fw.api_patch, 2);

    const char text[] = "abc\xE9zz";
    ASSERT_EQ(parvox_set_fw_drv_ver_Tqk(&hw, 1, 2, 3, 4, sizeof(text) - 1, text), PARVOX_SUCCESS);
    const AciCommand& sent = fw.log.back();
    EXPECT_EQ(sent.sent.opcode, 0x0002);
    EXPECT_EQ(sent.sent.datalen, 3);
    EXPECT_EQ(parvox_desc_get32(&sent.sent, 16), 0x04030201u);
    EXPECT_EQ(std::string(sent.window.begin(), sent.window.begin() + 3), "abc");
    EXPECT_EQ(parvox_set_fw_drv_ver_Tqk(&hw, 1, 2, 3, 4, 0, text), PARVOX_ERR_PARAM);
    EXPECT_EQ(parvox_set_fw_drv_ver_Tqk(&hw, 1, 2, 3, 4, 3, nullptr), PARVOX_ERR_PARAM);
    EXPECT_EQ(parvox_aci_set_driver_version(&hw, nullptr), PARVOX_ERR_PARAM);
}

// The NVM resource held by another owner: retried every 10 ms while the time left lasts.
TEST_F(AciCaps, ResourceWait) {
    struct Case {
        const char* name;
        uint32_t timeLeft;
        int freeAfter;  // answers busy this many times (-1: always)
        int status;
        size_t requests;
        uint64_t ms;
    };
    const Case cases[] = {
        {"busy for 250 ms", 250, -1, PARVOX_ERR_ACI_ERROR, 26, 250},
        {"no time left", 0, -1, PARVOX_ERR_ACI_ERROR, 1, 0},
        {"freed after three", 250, 3, PARVOX_SUCCESS, 4, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw.log.clear();
        int answered = 0;
        fw.handlers[0x0008] = [&c, &answered](AciCommand& command) {
            const bool busy = c.freeAfter < 0 || answered++ < c.freeAfter;
            command.reply.retval = busy ? 12 : 0;
            parvox_desc_set32(&command.reply, 20, busy ? c.timeLeft : 360000);
        };
        // The resource protocol on its own: this sender does not ask the send entry for
        // its busy retry, so each request goes out once.
        hw.aci.use_tools = 1;
        hw.aci.tools_send = [](parvox_hw* h, parvox_aci_desc* d, void* b, uint16_t s) {
            const int status = parvox_aci_send_cmd_execute(h, d, b, s);
            h->aci.last_status = 0;  // a sender that does not ask for the busy retry
            return status;
        };
        const uint64_t start = NowUs();
        const uint64_t virtualStart = VirtualUs();
        EXPECT_EQ(parvox_acquire_res(&hw, 1, 1, 360000), c.status);
        EXPECT_EQ(fw.log.size(), c.requests);
        // The host's clock is real time plus the virtual waits: a loaded machine may add real
        // milliseconds, never take any away; the virtual waits alone are never more than asked.
        EXPECT_GE((NowUs() - start) / 1000 + 2, c.ms);
        EXPECT_LE((VirtualUs() - virtualStart) / 1000, c.ms);
        EXPECT_EQ(parvox_desc_get16(&fw.log[0].sent, 16), 1);
        EXPECT_EQ(parvox_desc_get16(&fw.log[0].sent, 18), 1);
        EXPECT_EQ(parvox_desc_get32(&fw.log[0].sent, 20), 360000u);
    }
}

// An adapter that stops answering (its power cut while the resource was held by another
// owner): the next request reads all ones, which no answer holds, and the wait ends there
// instead of waiting out a time left that nothing will end.
TEST_F(AciCaps, ResourceWaitEndsWhenTheAdapterStopsAnswering) {
    struct Case {
        const char* name;
        int goneAtRequest;  // the request (from 1) at which the adapter goes away
        size_t answered;    // requests the firmware saw
    };
    for (const Case& c : {Case{"gone from the start", 1, 0}, Case{"gone while another owner holds it", 2, 1}}) {
        SCOPED_TRACE(c.name);
        fw.gone = false;
        fw.log.clear();
        int requests = 0;
        fw.handlers[0x0008] = [this, &c, &requests](AciCommand& command) {
            command.reply.retval = 12;
            parvox_desc_set32(&command.reply, 20, 250);
            fw.gone = ++requests + 1 == c.goneAtRequest;
        };
        fw.gone = c.goneAtRequest == 1;
        const uint64_t virtualStart = VirtualUs();
        EXPECT_EQ(parvox_acquire_res(&hw, 1, 1, 360000), PARVOX_ERR_ACI_ERROR);
        EXPECT_EQ((size_t)requests, c.answered);
        // One wait between the answered request and the silent one, no busy retries.
        EXPECT_LE((VirtualUs() - virtualStart) / 1000, 10u * c.answered);
    }
}

TEST_F(AciCaps, ReleaseRepeatsOnlyTimeOuts) {
    fw.neverReads = PARVOX_ACI_SYNC_POLLS + 1;  // the firmware drops the command after the wait
    int answers = 0;
    fw.handlers[0x0009] = [&answers](AciCommand& c) {
        c.answer = answers++ == 0 ? Answer::Never : Answer::Sync;
        if (answers > 1) {
            c.reply.retval = 5;  // any other failure ends the release
        }
    };
    parvox_release_res(&hw, 1);
    EXPECT_EQ(fw.opcodes(), (std::vector<uint16_t>{0x0009, 0x0009}));
}

TEST_F(AciCaps, SmallCommandsCarryTheirParameters) {
    hw.bus.func = 3;
    EXPECT_EQ(parvox_aci_set_pf_context(&hw, 2), PARVOX_SUCCESS);
    EXPECT_EQ(parvox_aci_disable_rx(&hw), PARVOX_SUCCESS);
    ASSERT_EQ(fw.log.size(), 2u);
    EXPECT_EQ(fw.log[0].sent.opcode, 0x0004);
    EXPECT_EQ(parvox_desc_get8(&fw.log[0].sent, 16), 2);
    EXPECT_EQ(fw.log[1].sent.opcode, 0x000C);
    EXPECT_EQ(parvox_desc_get8(&fw.log[1].sent, 16), 3);
    EXPECT_EQ(fw.log[1].sent.flags, PARVOX_ACI_FLAG_SI);
}

}  // namespace
}  // namespace parvoxtest
