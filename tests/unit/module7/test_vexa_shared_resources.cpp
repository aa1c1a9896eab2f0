// Firmware resources and capability discovery against the fake CSR mailbox: the answer rules
// of the resource request per resource, the acquire wait that follows the firmware's timeout,
// the buffers of the allocate and free commands, and the parsing of the device and function
// capability lists into their records (including a failed listing, which changes nothing).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/vexa_common.h"
#include "shared/vexa_controlq.h"
#include "test_vexa_shared_fixture.h"

using vexatest::VexaSharedTest;

namespace {

struct Element {
    uint16_t id;
    uint32_t first, second, third;
};

// Writes a capability list into the answer buffer and its count into bytes 20-23.
void PutElements(vexa_aq_desc& d, std::vector<uint8_t>& data, const std::vector<Element>& list) {
    std::fill(data.begin(), data.end(), 0);
    for (size_t i = 0; i < list.size(); ++i) {
        uint8_t* e = &data[32 * i];
        vexa_put_le16(e, list[i].id);
        vexa_put_le32(e + 4, list[i].first);
        vexa_put_le32(e + 8, list[i].second);
        vexa_put_le32(e + 12, list[i].third);
    }
    vexa_desc_put32(&d, 20, (uint32_t)list.size());
}

}  // namespace

// What a resource request gives back depends on the resource: the NVM always hands out the
// firmware's timeout and turns any failure into -100; other resources (here 3) hand it out
// only on success or a busy answer and keep the transport's code. The request carries the
// resource, the access and the caller's timeout.
TEST_F(VexaSharedTest, ResourceRequestAnswerRules) {
    struct Case {
        uint16_t res;
        uint16_t retval;
        int expected;
        uint32_t timeout;
        size_t sends;
    } cases[] = {
        {VEXA_RES_NVM, 0, VEXA_SUCCESS, 3000, 1},
        {VEXA_RES_NVM, VEXA_AQ_RC_EBUSY, VEXA_ERR_AQ_ERROR, 3000, 10},  // the wrapper's ten busy tries
        {VEXA_RES_NVM, 5, VEXA_ERR_AQ_ERROR, 3000, 1},
        {VEXA_RES_CHANGE_LOCK, 0, VEXA_SUCCESS, 3000, 1},
        {VEXA_RES_CHANGE_LOCK, VEXA_AQ_RC_EBUSY, VEXA_ERR_AQ_ERROR, 3000, 10},
        {VEXA_RES_CHANGE_LOCK, 5, VEXA_ERR_AQ_ERROR, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "resource " << c.res << " retval " << c.retval);
        device.commands.clear();
        device.firmware = [&](vexa_aq_desc& d, std::vector<uint8_t>&) {
            d.retval = c.retval;
            vexa_desc_put32(&d, 20, 3000);
        };
        uint32_t timeout = 60000;
        EXPECT_EQ(vexa_aq_req_res(&hw, c.res, VEXA_RES_WRITE, &timeout), c.expected);
        EXPECT_EQ(timeout, c.timeout);
        ASSERT_EQ(device.commands.size(), c.sends);
        const vexa_aq_desc& sent = device.commands[0];
        EXPECT_EQ(sent.opcode, VEXA_AQC_REQ_RES);
        EXPECT_EQ(vexa_desc_get16(&sent, 16), c.res);
        EXPECT_EQ(vexa_desc_get16(&sent, 18), VEXA_RES_WRITE);
        EXPECT_EQ(vexa_desc_get32(&sent, 20), 60000u);
        EXPECT_EQ(vexa_desc_get32(&sent, 24), 0u);
    }
    // A transport that never reached the firmware: the NVM request still fails with -100.
    device.regs[VEXA_CSR_ENABLE] = 0;
    uint32_t timeout = 60000;
    EXPECT_EQ(vexa_aq_req_res(&hw, VEXA_RES_NVM, VEXA_RES_READ, &timeout), VEXA_ERR_AQ_ERROR);
    timeout = 60000;
    EXPECT_EQ(vexa_aq_req_res(&hw, VEXA_RES_CHANGE_LOCK, VEXA_RES_READ, &timeout), VEXA_ERR_CSR_DISABLED);
    EXPECT_EQ(timeout, 0u);
}

// The acquire wait runs on the timeout the firmware hands back, not on the caller's: 10 ms
// per retry while time remains; a firmware timeout of 0 ends it after the first check; a
// success or a "no work" answer ends it at once.
TEST_F(VexaSharedTest, AcquireWaitFollowsTheFirmwareTimeout) {
    struct Case {
        const char* name;
        uint16_t res;
        uint16_t access;
        std::vector<uint32_t> timeouts;  // the firmware's timeout per answer (last one repeats)
        size_t grantedAt;                // answer that succeeds (0: none)
        int expected;
        size_t requests;
    } cases[] = {
        {"25 ms, never granted", VEXA_RES_NVM, VEXA_RES_WRITE, {25}, 0, VEXA_ERR_AQ_ERROR, 4},
        {"10 ms, never granted", VEXA_RES_NVM, VEXA_RES_WRITE, {10}, 0, VEXA_ERR_AQ_ERROR, 2},
        {"firmware timeout 0", VEXA_RES_NVM, VEXA_RES_WRITE, {0}, 0, VEXA_ERR_AQ_ERROR, 1},
        {"30 ms, then 0", VEXA_RES_NVM, VEXA_RES_WRITE, {30, 0}, 0, VEXA_ERR_AQ_ERROR, 2},
        {"granted on the third", VEXA_RES_NVM, VEXA_RES_READ, {100}, 3, VEXA_SUCCESS, 3},
        {"granted at once", VEXA_RES_NVM, VEXA_RES_READ, {100}, 1, VEXA_SUCCESS, 1},
        {"global lock: no work", VEXA_RES_GLOBAL_CFG_LOCK, VEXA_RES_WRITE, {100}, 0, VEXA_ERR_AQ_NO_WORK, 1},
        {"global lock: no work, read", VEXA_RES_GLOBAL_CFG_LOCK, VEXA_RES_READ, {100}, 0, VEXA_ERR_AQ_NO_WORK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.commands.clear();
        size_t answers = 0;
        std::vector<uint64_t> sentAt;
        device.firmware = [&](vexa_aq_desc& d, std::vector<uint8_t>&) {
            ++answers;
            sentAt.push_back(vexatest::g_virtualNs);
            const uint32_t t = c.timeouts[std::min(answers, c.timeouts.size()) - 1];
            vexa_desc_put32(&d, 20, t);
            if (c.res == VEXA_RES_GLOBAL_CFG_LOCK) {
                vexa_desc_put16(&d, 28, 2);  // nothing to do
            } else if (answers != c.grantedAt) {
                d.retval = 5;  // refused, not busy: the wrapper does not repeat it
            }
        };
        EXPECT_EQ(vexa_acquire_res(&hw, c.res, c.access, 5000), c.expected);
        EXPECT_EQ(device.commands.size(), c.requests);
        EXPECT_EQ(vexa_desc_get32(&device.commands[0], 20), 5000u) << "the first request asks for the caller's time";
        for (size_t i = 1; i < sentAt.size(); ++i) {
            EXPECT_GE(sentAt[i] - sentAt[i - 1], 10000000u) << "10 ms between requests";
        }
    }
}

// Allocation sends one entry: type word with 0x2000 (0x3000 when shared), the count, room for
// the ids, which come back on success. Freeing sends the type as given, the count and the
// ids, with one entry per id. Both hand their buffer to the firmware; bad buffers are refused
// before anything is sent.
TEST_F(VexaSharedTest, AllocateAndFreeResourceBuffers) {
    struct Case {
        bool shared;
        uint16_t retval;
        uint16_t typeWord;
    } cases[] = {{false, 0, 0x2012}, {true, 0, 0x3012}, {false, 5, 0x2012}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shared " << c.shared << " retval " << c.retval);
        device.commands.clear();
        device.buffers.clear();
        device.firmware = [&](vexa_aq_desc& d, std::vector<uint8_t>& data) {
            d.retval = c.retval;
            vexa_put_le16(&data[4], 0x0101);
            vexa_put_le16(&data[6], 0x0202);
        };
        uint16_t ids[2] = {0xEEEE, 0xEEEE};
        EXPECT_EQ(vexa_alloc_resources(&hw, 0x0012, 2, c.shared, ids),
                  c.retval == 0 ? VEXA_SUCCESS : VEXA_ERR_AQ_ERROR);
        ASSERT_EQ(device.commands.size(), 1u);
        const vexa_aq_desc& sent = device.commands[0];
        EXPECT_EQ(sent.opcode, VEXA_AQC_ALLOC_RES);
        EXPECT_EQ(sent.flags & (VEXA_AQ_FLAG_RD | VEXA_AQ_FLAG_BUF), VEXA_AQ_FLAG_RD | VEXA_AQ_FLAG_BUF);
        EXPECT_EQ(vexa_desc_get16(&sent, 16), 1);
        ASSERT_EQ(device.buffers[0].size(), 8u);
        EXPECT_EQ(vexa_le16(&device.buffers[0][0]), c.typeWord);
        EXPECT_EQ(vexa_le16(&device.buffers[0][2]), 2);
        EXPECT_EQ(vexa_le32(&device.buffers[0][4]), 0u);
        EXPECT_EQ(ids[0], c.retval == 0 ? 0x0101 : 0xEEEE);
        EXPECT_EQ(ids[1], c.retval == 0 ? 0x0202 : 0xEEEE);
    }

    device.commands.clear();
    device.buffers.clear();
    device.firmware = nullptr;
    const uint16_t ids[3] = {5, 6, 0x1234};
    EXPECT_EQ(vexa_free_resources(&hw, 0x0012, 3, ids), VEXA_SUCCESS);
    ASSERT_EQ(device.commands.size(), 1u);
    EXPECT_EQ(device.commands[0].opcode, VEXA_AQC_FREE_RES);
    EXPECT_NE(device.commands[0].flags & VEXA_AQ_FLAG_RD, 0);
    EXPECT_EQ(vexa_desc_get16(&device.commands[0], 16), 3);
    const std::vector<uint8_t> expected = {0x12, 0x00, 3, 0, 5, 0, 6, 0, 0x34, 0x12};
    EXPECT_EQ(device.buffers[0], expected);

    device.commands.clear();
    uint8_t buf[4] = {};
    EXPECT_EQ(vexa_aq_alloc_free_res(&hw, 1, nullptr, 4, VEXA_AQC_ALLOC_RES), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_aq_alloc_free_res(&hw, 3, buf, 5, VEXA_AQC_FREE_RES), VEXA_ERR_PARAM);
    EXPECT_TRUE(device.commands.empty());
    EXPECT_EQ(vexa_aq_alloc_free_res(&hw, 2, buf, 4, VEXA_AQC_FREE_RES), VEXA_SUCCESS);
    EXPECT_EQ(device.commands.size(), 1u);
}

namespace {

// The fake firmware answering both capability listings from the given lists, or failing one.
void AnswerCapabilities(vexatest::FakeDevice& device, const std::vector<Element>& dev, const std::vector<Element>& func,
                        uint16_t devRetval = 0, uint16_t funcRetval = 0) {
    device.firmware = [dev, func, devRetval, funcRetval](vexa_aq_desc& d, std::vector<uint8_t>& data) {
        const bool isDev = d.opcode == VEXA_AQC_LIST_DEV_CAPS;
        d.retval = isDev ? devRetval : funcRetval;
        PutElements(d, data, isDev ? dev : func);
    };
}

}  // namespace

// The device and function lists fill their records: NVM words (72 / 73 with the pending
// flag), the write-protect mask (100), the logical ports and their derived map (114), the
// security bits (128), the external topology images (129-132), the NAC topology (135), the
// 1588 fields of both records (70), the pins (an SDP pin 8 and an LED pin 12 do not exist),
// the guaranteed VSIs from the low byte of the valid functions, and maxtc cut to 4 when the
// device has more than four functions.
TEST_F(VexaSharedTest, CapabilityListsFillTheRecords) {
    hw.device_id = 0x1592;
    const std::vector<Element> dev = {
        {5, 0x10F, 0, 0},
        {24, 1, 0xFF, 8},
        {72, 0xBEEF0010, 0x12340020, 0x00000030},
        {100, 0x89ABCDEF, 0x01234567, 0},
        {114, 4, 0x00110F01, 0},
        {128, 0x2A, 0, 0},
        {129, 0x11, 0x22, 0x4205},
        {132, 0x33, 0x44, 0x0006},
        {135, 0x2, 0, 0x1F},
        {70, 0x1500003D, 0, 0xA5},
        {98, 0, 0, 7},
        {98, 0, 0, 8},
        {97, 0, 0, 11},
        {97, 0, 0, 12},
    };
    const std::vector<Element> func = {
        {23, 99, 0, 0}, {24, 1, 0x0F, 8}, {70, 0x01131015, 0, 0}, {73, 0x00AA0001, 0x00BB0002, 0x00CC0003},
        {98, 0, 0, 0},
    };
    AnswerCapabilities(device, dev, func);
    ASSERT_EQ(vexa_discover_dev_caps(&hw), VEXA_SUCCESS);
    ASSERT_EQ(device.commands.size(), 2u);
    EXPECT_EQ(device.commands[0].opcode, VEXA_AQC_LIST_DEV_CAPS);
    EXPECT_EQ(device.commands[1].opcode, VEXA_AQC_LIST_FUNC_CAPS);

    const vexa_hw_dev_caps& d = hw.dev_caps;
    const vexa_common_caps_record& dc = d.common_cap;
    EXPECT_EQ(dc.valid_functions, 0x10Fu);
    EXPECT_EQ(d.num_funcs, 5u);
    EXPECT_EQ(dc.maxtc, 4u);
    EXPECT_EQ(dc.nvm_word_address[0], 0x10);
    EXPECT_EQ(dc.nvm_word_address[1], 0x20);
    EXPECT_EQ(dc.nvm_word_address[2], 0x30);
    EXPECT_EQ(dc.nvm_word_value[0], 0xBEEF);
    EXPECT_EQ(dc.nvm_word_value[1], 0x1234);
    EXPECT_EQ(dc.nvm_word_value[2], 0);
    EXPECT_EQ(dc.update_pending_nvm, 0);
    EXPECT_EQ(dc.wr_csr_prot, 0x0123456789ABCDEFull);
    EXPECT_EQ(d.num_lports, 4u);
    EXPECT_EQ(d.ena_lports, 0x00110F01u);
    EXPECT_EQ(d.lport_map8, 0x15) << "ports 0, 8-11 and 16; port 20 is beyond the map";
    EXPECT_EQ(dc.sec_rev_disabled, 0);
    EXPECT_EQ(dc.update_disabled, 1);
    EXPECT_EQ(dc.nvm_unified_update, 1);
    EXPECT_EQ(dc.netlist_auth, 1);
    EXPECT_EQ(dc.ext_topo_dev_img_ver_high[0], 0x11u);
    EXPECT_EQ(dc.ext_topo_dev_img_ver_low[0], 0x22u);
    EXPECT_EQ(dc.ext_topo_dev_img_part_num[0], 0x42);
    EXPECT_EQ(dc.ext_topo_dev_img_load_en[0], 1);
    EXPECT_EQ(dc.ext_topo_dev_img_prog_en[0], 0);
    EXPECT_EQ(dc.ext_topo_dev_img_ver_schema[0], 1);
    EXPECT_EQ(dc.ext_topo_dev_img_ver_high[3], 0x33u);
    EXPECT_EQ(dc.ext_topo_dev_img_ver_low[3], 0x44u);
    EXPECT_EQ(dc.ext_topo_dev_img_part_num[3], 0);
    EXPECT_EQ(dc.ext_topo_dev_img_load_en[3], 0);
    EXPECT_EQ(dc.ext_topo_dev_img_prog_en[3], 1);
    EXPECT_EQ(dc.ext_topo_dev_img_ver_schema[3], 1);
    EXPECT_EQ(dc.ext_topo_dev_img_ver_high[1], 0u) << "images 1 and 2 were not listed";
    EXPECT_EQ(d.nac_topo.is_primary, 0);
    EXPECT_EQ(d.nac_topo.is_dual, 1);
    EXPECT_EQ(d.nac_topo.id, 0xF);
    const vexa_ts_dev_info& t = d.ts_dev_info;
    EXPECT_EQ(t.tmr0_owner, 5);
    EXPECT_EQ(t.tmr0_owned, 1);
    EXPECT_EQ(t.tmr1_owner, 3);
    EXPECT_EQ(t.tmr1_owned, 0);
    EXPECT_EQ(t.ieee_1588, 1);
    EXPECT_EQ(t.tmr0_ena, 0);
    EXPECT_EQ(t.tmr1_ena, 1);
    EXPECT_EQ(t.ts_ll_read, 1);
    EXPECT_EQ(t.ts_ll_int_read, 0);
    EXPECT_EQ(t.tmr_own_map, 0xA5u);
    EXPECT_EQ(dc.sdp_pin_num, 1);
    EXPECT_EQ(dc.sdp[7], 1);
    EXPECT_EQ(dc.led_pin_num, 1);
    EXPECT_EQ(dc.led[11], 1);

    const vexa_hw_func_caps& f = hw.func_caps;
    const vexa_common_caps_record& fc = f.common_cap;
    EXPECT_EQ(f.guar_num_vsi, 192u) << "768 over the four functions of the low byte, not the firmware's 99";
    EXPECT_EQ(fc.maxtc, 4u);
    EXPECT_EQ(fc.update_pending_nvm, 1);
    EXPECT_EQ(fc.nvm_word_address[2], 3);
    EXPECT_EQ(fc.nvm_word_value[2], 0xCC);
    EXPECT_EQ(fc.sdp_pin_num, 1);
    EXPECT_EQ(fc.sdp[0], 1);
    EXPECT_EQ(fc.led_pin_num, 0);
    const vexa_ts_func_info& ft = f.ts_func_info;
    EXPECT_EQ(ft.ieee_1588, 1);
    EXPECT_EQ(ft.src_tmr_owned, 0);
    EXPECT_EQ(ft.tmr_ena, 1);
    EXPECT_EQ(ft.tmr_index_owned, 1);
    EXPECT_EQ(ft.flag_12, 1);
    EXPECT_EQ(ft.clk_freq, 3);
    EXPECT_EQ(ft.clk_src, 1);
    EXPECT_EQ(ft.tmr_index_assoc, 1);
    EXPECT_EQ(d.ts_dev_info.tmr0_owner, 5) << "the function's id 70 does not touch the device record";
}

// The function's clock frequency: the four device IDs 0x579C-0x579F always run at code 4
// from the internal source; elsewhere a code above 5 is unknown and stored as 0.
TEST_F(VexaSharedTest, FunctionClockFrequencyByDevice) {
    struct Case {
        uint16_t deviceId;
        uint32_t freq;
        uint8_t expectedFreq;
        uint8_t expectedSrc;
    } cases[] = {
        {0x579C, 6, 4, 0}, {0x579F, 1, 4, 0}, {0x579B, 6, 0, 1}, {0x57A0, 7, 0, 1},
        {0x1592, 5, 5, 1}, {0x1592, 6, 0, 1}, {0x1592, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " freq " << c.freq);
        hw.device_id = c.deviceId;
        AnswerCapabilities(device, {{5, 1, 0, 0}}, {{70, (c.freq << 16) | (1u << 20) | 1u, 0, 0}});
        ASSERT_EQ(vexa_discover_dev_caps(&hw), VEXA_SUCCESS);
        EXPECT_EQ(hw.func_caps.ts_func_info.clk_freq, c.expectedFreq);
        EXPECT_EQ(hw.func_caps.ts_func_info.clk_src, c.expectedSrc);
        EXPECT_EQ(hw.func_caps.ts_func_info.ieee_1588, 1);
    }
}

// A failed device listing leaves both records as they were and lists nothing more; a failed
// function listing leaves the device record filled and the function record as it was. An
// element with an unknown id changes neither record.
TEST_F(VexaSharedTest, FailedListingsAndUnknownIdsLeaveTheRecords) {
    const std::vector<Element> dev = {{5, 0x3, 0, 0}, {71, 9000, 0, 0}, {114, 2, 0x11, 0}};
    const std::vector<Element> func = {{65, 16, 0, 32}, {71, 1500, 0, 0}};
    auto fill = [&]() {
        memset(&hw.dev_caps, 0x5A, sizeof(hw.dev_caps));
        memset(&hw.func_caps, 0x6B, sizeof(hw.func_caps));
    };

    fill();
    vexa_hw_dev_caps devBefore = hw.dev_caps;
    vexa_hw_func_caps funcBefore = hw.func_caps;
    AnswerCapabilities(device, dev, func, 5, 0);
    EXPECT_EQ(vexa_discover_dev_caps(&hw), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(memcmp(&hw.dev_caps, &devBefore, sizeof(devBefore)), 0);
    EXPECT_EQ(memcmp(&hw.func_caps, &funcBefore, sizeof(funcBefore)), 0);
    EXPECT_EQ(device.commands.size(), 1u) << "no function listing after a failed device listing";

    fill();
    funcBefore = hw.func_caps;
    device.commands.clear();
    AnswerCapabilities(device, dev, func, 0, 5);
    EXPECT_EQ(vexa_discover_dev_caps(&hw), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(hw.dev_caps.common_cap.max_mtu, 9000u);
    EXPECT_EQ(hw.dev_caps.num_funcs, 2u);
    EXPECT_EQ(hw.dev_caps.num_lports, 2u);
    EXPECT_EQ(memcmp(&hw.func_caps, &funcBefore, sizeof(funcBefore)), 0);

    // The same lists with unknown ids mixed in give the same records as without them.
    AnswerCapabilities(device, dev, func);
    ASSERT_EQ(vexa_discover_dev_caps(&hw), VEXA_SUCCESS);
    const vexa_hw_dev_caps devPlain = hw.dev_caps;
    const vexa_hw_func_caps funcPlain = hw.func_caps;
    EXPECT_EQ(funcPlain.common_cap.num_rxq, 16u);
    EXPECT_EQ(funcPlain.common_cap.rxq_first_id, 32u);
    std::vector<Element> devMixed = dev, funcMixed = func;
    devMixed.insert(devMixed.begin() + 1, {999, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    funcMixed.insert(funcMixed.begin(), {114, 7, 0xFF, 0});  // device-only: unknown to a function
    funcMixed.push_back({0, 1, 1, 1});
    AnswerCapabilities(device, devMixed, funcMixed);
    ASSERT_EQ(vexa_discover_dev_caps(&hw), VEXA_SUCCESS);
    EXPECT_EQ(memcmp(&hw.dev_caps, &devPlain, sizeof(devPlain)), 0);
    EXPECT_EQ(memcmp(&hw.func_caps, &funcPlain, sizeof(funcPlain)), 0);

    // The common parser itself reports what it does not know.
    vexa_common_caps_record record = {};
    uint8_t element[32] = {};
    for (uint16_t id : {0, 3, 23, 70, 114, 135, 999}) {
        vexa_put_le16(element, id);
        EXPECT_FALSE(vexa_parse_caps_element(&hw, &record, element, "dev caps")) << id;
    }
    vexa_put_le16(element, 71);
    EXPECT_TRUE(vexa_parse_caps_element(&hw, &record, element, "dev caps"));
}
