// The CSR mailbox transport, the busy-retry wrapper and the firmware-answer checks.
#include <gtest/gtest.h>

#include "shared/vexa_common.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_fwlog.h"
#include "shared/vexa_phy.h"
#include "shared/vexa_reset.h"
#include "test_vexa_shared_fixture.h"

using vexatest::g_device;
using vexatest::VexaSharedTest;

TEST_F(VexaSharedTest, BufferTravelsAsPaddedDwordsAndTheAnswerComesBack) {
    uint32_t secondDword = 0;
    device.firmware = [&](vexa_aq_desc& d, std::vector<uint8_t>& data) {
        secondDword = vexa_le32(&data[4]);
        d.flags |= VEXA_AQ_FLAG_BUF;
        for (int i = 0; i < 6; ++i)
            data[i] = (uint8_t)(0xA0 + i);
    };
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, 0x0700);
    desc.flags |= VEXA_AQ_FLAG_RD;
    uint8_t buf[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(vexa_osdep_send_aq_cmd(&hw, &desc, buf, sizeof(buf), nullptr), VEXA_SUCCESS);
    ASSERT_EQ(device.commands.size(), 1u);
    EXPECT_EQ(device.commands[0].datalen, 6);
    EXPECT_EQ(device.commands[0].flags & VEXA_AQ_FLAG_BUF, VEXA_AQ_FLAG_BUF);
    EXPECT_EQ(secondDword, 0xFFFF0605u);                       // two padding bytes of 0xFF
    EXPECT_EQ(device.writes.count(VEXA_CSR_OWNER_STAMP), 0u);  // dword 3 is never written
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(buf[i], 0xA0 + i);
}

TEST_F(VexaSharedTest, BusyAnswersAreRetriedTenTimes) {
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>&) { d.retval = VEXA_AQ_RC_EBUSY; };
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, 0x0001);
    EXPECT_EQ(vexa_osdep_send_aq_cmd(&hw, &desc, nullptr, 0, nullptr), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(device.commands.size(), 10u);
    EXPECT_EQ(hw.adminq.last_fw_status, VEXA_AQ_RC_EBUSY);
    EXPECT_EQ(device.commands[9].retval, 0);  // each try goes out with a cleared return value
}

TEST_F(VexaSharedTest, OtherErrorsAreNotRetried) {
    int calls = 0;
    device.firmware = [&](vexa_aq_desc& d, std::vector<uint8_t>&) { d.retval = ++calls == 1 ? 12 : 0; };
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, 0x0001);
    EXPECT_EQ(vexa_osdep_send_aq_cmd(&hw, &desc, nullptr, 0, nullptr), VEXA_SUCCESS);  // busy once, then done
    EXPECT_EQ(calls, 2);
    device.commands.clear();
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>&) { d.retval = 5; };
    EXPECT_EQ(vexa_osdep_send_aq_cmd(&hw, &desc, nullptr, 0, nullptr), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(device.commands.size(), 1u);
    EXPECT_EQ(hw.adminq.last_fw_status, 5u);
}

TEST_F(VexaSharedTest, MailboxStatesAndRefusals) {
    struct Case {
        uint16_t opcode;
        uint32_t answerCtrl;
        uint32_t bufferSize;
        bool enabled;
        int expected;
        bool sent;
    } cases[] = {
        {0x0709, 0, 0, true, VEXA_SUCCESS, true},       // EMPR answers with neither bit
        {0x0001, 0, 0, true, VEXA_ERR_AQ_ERROR, true},  // any other opcode: bad state
        {0x0001, VEXA_CSR_CTRL_PENDING, 0, true, VEXA_ERR_AQ_TIMEOUT, true},
        {0x0001, VEXA_CSR_CTRL_STATUS, 4097, true, VEXA_ERR_CSR_DISABLED, false},
        {0x0001, VEXA_CSR_CTRL_STATUS, 0, false, VEXA_ERR_CSR_DISABLED, false},
    };
    for (const Case& c : cases) {
        device.commands.clear();
        device.descWrites = 0;
        device.answerCtrl = c.answerCtrl;
        device.regs[VEXA_CSR_CTRL] = 0;
        device.regs[VEXA_CSR_ENABLE] = c.enabled ? 1 : 0;
        std::vector<uint8_t> buf(c.bufferSize ? c.bufferSize : 1);
        vexa_aq_desc desc;
        vexa_fill_default_direct_desc(&desc, c.opcode);
        EXPECT_EQ(vexa_csr_send_cmd(&hw, &desc, c.bufferSize ? buf.data() : nullptr, (uint16_t)c.bufferSize),
                  c.expected)
            << std::hex << c.opcode << " ctrl " << c.answerCtrl;
        EXPECT_EQ(device.descWrites != 0, c.sent);
    }
}

TEST_F(VexaSharedTest, AnswerGivenAsEventImageIsJudgedFromTheImage) {
    struct Case {
        uint16_t imageOpcode;
        uint16_t retval;
        int expected;
    } cases[] = {
        {0x0001, 0, VEXA_SUCCESS},
        {0x0001, 5, VEXA_ERR_AQ_ERROR},
        {0x0002, 0, VEXA_ERR_AQ_ERROR},
    };
    for (const Case& c : cases) {
        device.answerCtrl = VEXA_CSR_CTRL_EVENT;
        device.firmware = [&](vexa_aq_desc& d, std::vector<uint8_t>&) {
            vexa_aq_desc image = d;
            image.opcode = c.imageOpcode;
            image.retval = c.retval;
            for (uint32_t i = 0; i < 8; ++i)
                g_device->regs[VEXA_CSR_EVENT_DESC + 4 * i] = vexa_desc_get32(&image, 4 * i);
        };
        vexa_aq_desc desc;
        vexa_fill_default_direct_desc(&desc, 0x0001);
        EXPECT_EQ(vexa_csr_send_cmd(&hw, &desc, nullptr, 0), c.expected) << c.imageOpcode << "/" << c.retval;
        EXPECT_EQ(desc.retval, c.retval) << "the image is what the caller gets";
    }
}

TEST_F(VexaSharedTest, GlobalConfigLockStatusComesOnlyFromAnAnswer) {
    struct Case {
        bool enabled;
        uint16_t retval;
        uint16_t lockStatus;
        int expected;
        uint32_t timeout;
    } cases[] = {
        {true, 0, 0, VEXA_SUCCESS, 3000},
        {true, VEXA_AQ_RC_EBUSY, 0, VEXA_SUCCESS, 3000},  // granted, whatever the return code
        {true, 0, 1, VEXA_ERR_AQ_ERROR, 3000},
        {true, 0, 2, VEXA_ERR_AQ_NO_WORK, 0},
        {true, 0, 7, VEXA_ERR_AQ_ERROR, 0},
        {false, 0, 0, VEXA_ERR_CSR_DISABLED, 0},  // nothing answered: not taken
    };
    for (const Case& c : cases) {
        device.regs[VEXA_CSR_ENABLE] = c.enabled ? 1 : 0;
        device.firmware = [&](vexa_aq_desc& d, std::vector<uint8_t>&) {
            d.retval = c.retval;
            vexa_desc_put32(&d, 20, 3000);
            vexa_desc_put16(&d, 28, c.lockStatus);
        };
        uint32_t timeout = 60000;
        EXPECT_EQ(vexa_aq_req_res(&hw, VEXA_RES_GLOBAL_CFG_LOCK, VEXA_RES_WRITE, &timeout), c.expected)
            << c.enabled << "/" << c.retval << "/" << c.lockStatus;
        EXPECT_EQ(timeout, c.timeout);
    }
}

TEST_F(VexaSharedTest, EmulationPlatformAnswersLinkInfoItselfWhenTheBufferHoldsIt) {
    hw.platform_type = 4;
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, 0x0607);
    uint8_t small[16] = {};
    EXPECT_EQ(vexa_aq_send_cmd(&hw, &desc, small, sizeof(small), nullptr), VEXA_ERR_BUF_TOO_SHORT);
    uint8_t full[32] = {};
    EXPECT_EQ(vexa_aq_send_cmd(&hw, &desc, full, sizeof(full), nullptr), VEXA_SUCCESS);
    EXPECT_EQ(vexa_le64(full), 0x2600000001410000ull);
    EXPECT_TRUE(device.commands.empty());
}

TEST_F(VexaSharedTest, FirmwareAnswersAreCheckedBeforeUse) {
    // A wrong opcode and a data length beyond the caller's buffer are both refused.
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>&) { d.opcode = 0x0002; };
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, 0x0001);
    EXPECT_EQ(vexa_csr_send_cmd(&hw, &desc, nullptr, 0), VEXA_ERR_AQ_ERROR);

    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>&) {
        d.flags |= VEXA_AQ_FLAG_BUF;
        d.datalen = 4096;
    };
    uint8_t small[8] = {};
    vexa_fill_default_direct_desc(&desc, 0xFF34);
    EXPECT_EQ(vexa_csr_send_cmd(&hw, &desc, small, sizeof(small)), VEXA_ERR_AQ_ERROR);
}

TEST_F(VexaSharedTest, OwnershipFailureSendsNothing) {
    hw.services.acquire_tools_q = [](KOR_ADAPTER_HANDLE) -> KOR_STATUS { return 0xC86A2014; };
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, 0x0001);
    EXPECT_EQ(vexa_csr_send_cmd(&hw, &desc, nullptr, 0), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(device.descWrites, 0u);
}

TEST_F(VexaSharedTest, FirmwareVersionIsStored) {
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>&) {
        vexa_desc_put32(&d, 20, 0x1234);
        const uint8_t fw[4] = {0, 1, 2, 3}, api[4] = {0, 1, 7, 9};
        memcpy(vexa_desc_bytes(&d) + 24, fw, 4);
        memcpy(vexa_desc_bytes(&d) + 28, api, 4);
    };
    ASSERT_EQ(vexa_aq_get_fw_version(&hw), VEXA_SUCCESS);
    EXPECT_EQ(hw.fw_build, 0x1234u);
    EXPECT_EQ(hw.fw_version[2], 2);
    EXPECT_EQ(hw.api_version[3], 9);
}

TEST_F(VexaSharedTest, CapabilityCountBeyondTheBufferIsCut) {
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>& data) {
        d.flags |= VEXA_AQ_FLAG_BUF;
        vexa_desc_put32(&d, 20, 100000);  // far more elements than 4096 bytes hold
        std::fill(data.begin(), data.end(), 0);
        auto put = [&](int i, uint16_t id, uint32_t a, uint32_t b, uint32_t c) {
            vexa_put_le16(&data[32 * i], id);
            vexa_put_le32(&data[32 * i + 4], a);
            vexa_put_le32(&data[32 * i + 8], b);
            vexa_put_le32(&data[32 * i + 12], c);
        };
        put(0, 5, 0x1F, 0, 0);   // five functions
        put(1, 24, 1, 0xFF, 8);  // dcb, maxtc 8
        put(2, 97, 0, 0, 12);    // LED pin 12 does not exist
        put(3, 97, 0, 0, 3);
        put(4, 999, 0, 0, 0);  // unknown
    };
    ASSERT_EQ(vexa_discover_dev_caps(&hw), VEXA_SUCCESS);
    EXPECT_EQ(hw.dev_caps.num_funcs, 5u);
    EXPECT_EQ(hw.dev_caps.common_cap.maxtc, 4u);
    EXPECT_EQ(hw.func_caps.common_cap.maxtc, 4u);
    EXPECT_EQ(hw.dev_caps.common_cap.led_pin_num, 1);
    EXPECT_EQ(hw.dev_caps.common_cap.led[3], 1);
    EXPECT_EQ(hw.func_caps.guar_num_vsi, 0u);  // no function capability 23 was given
}

TEST_F(VexaSharedTest, FirmwareLogWithoutSupportSendsNothing) {
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>&) { d.retval = 9; };
    vexa_fwlog_probe(&hw);
    EXPECT_FALSE(vexa_fwlog_is_supported(&hw));
    device.commands.clear();
    vexa_fwlog_cfg cfg = {};
    cfg.log_resolution = 10;
    uint16_t length = 16;
    uint8_t buf[16];
    EXPECT_EQ(vexa_fwlog_set(&hw, &cfg), VEXA_ERR_NOT_SUPPORTED);
    EXPECT_EQ(vexa_fwlog_register(&hw), VEXA_ERR_NOT_SUPPORTED);
    EXPECT_EQ(vexa_fwlog_get_logs(&hw, 0, buf, &length, nullptr), VEXA_ERR_NOT_SUPPORTED);
    EXPECT_EQ(vexa_fwlog_clear(&hw, 0), VEXA_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(device.commands.empty());
}

TEST_F(VexaSharedTest, FirmwareLogQueryKeepsAtMost32Modules) {
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>& data) {
        d.flags |= VEXA_AQ_FLAG_BUF;
        vexa_desc_put16(&d, 22, 40);
        vexa_desc_put16(&d, 20, 7);
        vexa_desc_put8(&d, 16, 0x06);  // events + registered
        for (int i = 0; i < 40; ++i)
            vexa_put_le16(&data[4 * i], (uint16_t)i);
    };
    vexa_fwlog_cfg cfg = {};
    ASSERT_EQ(vexa_fwlog_query_cfg_cmd(&hw, &cfg), VEXA_SUCCESS);
    EXPECT_EQ(cfg.log_resolution, 7);
    EXPECT_EQ(cfg.options, VEXA_FWLOG_OPT_ARQ_ENA | VEXA_FWLOG_OPT_IS_REGISTERED);
    EXPECT_EQ(cfg.module_entries[31].module_id, 31);
}

TEST_F(VexaSharedTest, FirmwareLogConfigurationLimits) {
    vexa_fwlog_cfg cfg = {};
    struct Case {
        uint16_t resolution;
        uint16_t module;
        uint8_t level;
        bool valid;
    } cases[] = {{128, 31, 4, true}, {129, 0, 0, false}, {0, 0, 0, false}, {1, 32, 0, false}, {1, 0, 5, false}};
    for (const Case& c : cases) {
        cfg.log_resolution = c.resolution;
        cfg.module_entries[5].module_id = c.module;
        cfg.module_entries[5].log_level = c.level;
        EXPECT_EQ(vexa_fwlog_check_cfg(&hw, &cfg), c.valid) << c.resolution << " " << c.module << " " << (int)c.level;
    }
}

TEST_F(VexaSharedTest, PfResetDuringGlobalResetOnlyWaits) {
    device.regs[VEXA_REG_GLNVM_ULD] = 0x7FF;
    device.regs[VEXA_REG_RESET_STATE] = 1;
    // A global reset is running; it ends on the second read of the state (inside the wait).
    adapter->Operations.ReadMacRegister32 = [](KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) -> KOR_STATUS {
        auto& regs = vexatest::g_device->regs;
        *value = regs[offset];
        if (offset == VEXA_REG_RESET_STATE && regs[0xDEAD0]++ > 0)
            regs[offset] = 0;
        return KOR_SUCCESS;
    };
    EXPECT_EQ(vexa_trigger_reset(&hw, VEXA_RESET_PF), VEXA_SUCCESS);
    EXPECT_EQ(device.writes.count(VEXA_REG_PF_RESET), 0u);

    device.regs[VEXA_REG_GLNVM_ULD] = 0x0FF;  // reset-done bits never all set
    EXPECT_EQ(vexa_wait_global_reset(&hw), VEXA_ERR_RESET_FAILED);
    EXPECT_EQ(vexa_trigger_reset(&hw, 7), VEXA_ERR_PARAM);
}

TEST(VexaSharedLists, MoveAllLeavesTheSourceEmpty) {
    vexa_list_node a, b, src, dst;
    vexa_init_list_head(&src);
    EXPECT_TRUE(vexa_list_is_empty(&src));
    vexa_list_append(&a, &src);
    vexa_list_append(&b, &src);
    vexa_list_move_all(&src, &dst);
    EXPECT_TRUE(vexa_list_is_empty(&src));
    EXPECT_EQ(dst.next, &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, &dst);
    EXPECT_EQ(dst.prev, &b);
    vexa_list_unlink(&a);
    EXPECT_EQ(dst.next, &b);
    EXPECT_EQ(a.next, nullptr);
}

TEST(VexaSharedClassify, LinkSpeedAndMediaClass) {
    EXPECT_EQ(vexa_phy_type_to_link_speed(0x1000, 0), 0x0020);
    EXPECT_EQ(vexa_phy_type_to_link_speed(0x1000, 0x20), VEXA_LINK_SPEED_UNKNOWN);
    EXPECT_EQ(vexa_phy_type_to_link_speed(0x1, 0x8000), 0x0002);
    EXPECT_EQ(vexa_phy_type_to_link_speed(0x3, 0), VEXA_LINK_SPEED_UNKNOWN);
    EXPECT_EQ(vexa_phy_type_to_link_speed(0, 0x1), 0x0400);
    EXPECT_EQ(vexa_classify_media(0x00, 0x1000, 0), 0u);
    EXPECT_EQ(vexa_classify_media(0x40, 0, 0), 1u);
    EXPECT_EQ(vexa_classify_media(0x40, 0x1, 0), 3u);  // an S3-only type
    EXPECT_EQ(vexa_classify_media(0x40, 0x20, 0), 4u);
}
