// Device identification, shared-code set-up and resets of the 40-gigabit shared code: the
// MAC type by device id, selk_init_shared_code, the PF reset with its global-reset polls on
// the virtual clock, the clearing of interrupts and queues, receive-control access through
// the firmware or the registers, and the receive filter control.
#include <gtest/gtest.h>

#include <vector>

#include "test_selk_shared_fixture.h"

namespace {

using namespace selktest;

class SelkDevice : public SelkShared {};

TEST_F(SelkDevice, MacTypeByDeviceId) {
    struct Case {
        uint16_t vendor, device;
        selk_status status;
        uint32_t mac;
    } cases[] = {
        {KOR_MAKER_VENDOR_ID, 0x1572, SELK_SUCCESS, SELK_MAC_PF},
        {KOR_MAKER_VENDOR_ID, 0x1574, SELK_SUCCESS, SELK_MAC_PF},
        {KOR_MAKER_VENDOR_ID, 0x1575, SELK_SUCCESS, SELK_MAC_UNLISTED},
        {KOR_MAKER_VENDOR_ID, 0x158B, SELK_SUCCESS, SELK_MAC_PF},
        {KOR_MAKER_VENDOR_ID, 0xFAFA, SELK_SUCCESS, SELK_MAC_PF},
        {KOR_MAKER_VENDOR_ID, 0x1571, SELK_SUCCESS, SELK_MAC_VF},
        {KOR_MAKER_VENDOR_ID, 0x37CE, SELK_SUCCESS, SELK_MAC_PF_AQ_NVM},
        {KOR_MAKER_VENDOR_ID, 0x37D3, SELK_SUCCESS, SELK_MAC_PF_AQ_NVM},
        {KOR_MAKER_VENDOR_ID, 0x37CD, SELK_SUCCESS, SELK_MAC_VF_AQ_NVM},
        {KOR_MAKER_VENDOR_ID, 0xF0A4, SELK_SUCCESS, SELK_MAC_VF_AQ_NVM},
        {0x1234, 0x1572, SELK_ERR_DEVICE_NOT_SUPPORTED, 99},
    };
    for (const Case& c : cases) {
        selk_hw record = {};
        record.vendor_id = c.vendor;
        record.device_id = c.device;
        record.mac_type = 99;
        EXPECT_EQ(selk_set_mac_type(&record), c.status) << std::hex << c.device;
        EXPECT_EQ(record.mac_type, c.mac) << std::hex << c.device;
    }
}

// Set-up: the port and PF number (8 bits with ARI, else 3), the slow-platform flag, the NVM
// size; virtual functions and unlisted ids are refused with -11; blank flash with -59.
TEST_F(SelkDevice, InitSharedCode) {
    device.regs[SELK_REG_PORT_NUMBER] = 0xFFFFFFF6;
    device.regs[SELK_REG_PF_NUMBER] = 0x1D;
    EXPECT_EQ(selk_init_shared_code(&hw), SELK_SUCCESS);
    EXPECT_EQ(hw.port, 2);
    EXPECT_EQ(hw.pf_id, 5);
    EXPECT_TRUE(hw.get_link_info);
    EXPECT_FALSE(hw.slow_platform);
    EXPECT_EQ(hw.nvm.sr_size, 0x8000u);

    device.regs[SELK_REG_PCIE_ARI] = 0x10;
    hw.device_id = 0x154B;
    EXPECT_EQ(selk_init_shared_code(&hw), SELK_SUCCESS);
    EXPECT_EQ(hw.pf_id, 0x1D);
    EXPECT_TRUE(hw.slow_platform);

    for (uint16_t id : {(uint16_t)0x1571, (uint16_t)0x37CD, (uint16_t)0x1575}) {
        hw.device_id = id;
        EXPECT_EQ(selk_init_shared_code(&hw), SELK_ERR_DEVICE_NOT_SUPPORTED) << std::hex << id;
    }
    hw.device_id = 0x37CE;
    device.regs[SELK_REG_FLASH_CTL] = 0;
    EXPECT_EQ(selk_init_shared_code(&hw), SELK_ERR_NVM_BLANK_MODE);
    EXPECT_TRUE(hw.nvm.blank_nvm_mode);
}

// The PF reset: with no global reset running the PF reset bit is set and waited for; a global
// reset found running is waited for (delay field x 20 polls, 160 from 9 on) and no PF reset
// is requested; firmware modules that never get ready fail with -15.
TEST_F(SelkDevice, PfReset) {
    // The PF reset bit clears itself at once.
    adapter->Operations.WriteMacRegister32 = [](KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
        g_device->Write(offset, offset == SELK_REG_PF_RESET ? value & ~SELK_PF_RESET_BIT : value);
        return KOR_SUCCESS;
    };
    // Idle: the PF reset is requested once and done.
    device.regs[SELK_GLGEN_RSTCTL] = 0x0A;
    device.regs[SELK_GLNVM_ULD] = 0x18;
    EXPECT_EQ(selk_pf_reset(&hw), SELK_SUCCESS);
    EXPECT_EQ(device.WritesTo(SELK_REG_PF_RESET), 1u);

    // A global reset running: waited for, no PF reset requested.
    device.writes.clear();
    adapter->Operations.ReadMacRegister32 = [](KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
        if (offset == SELK_GLGEN_RSTAT && g_device->regs[offset] != 0 && ++g_device->regs[0xF00E] >= 5) {
            g_device->regs[offset] = 0;
        }
        *value = g_device->Read(offset);
        return KOR_SUCCESS;
    };
    device.regs[SELK_GLGEN_RSTAT] = 1;
    uint64_t before = ElapsedMs();
    EXPECT_EQ(selk_pf_reset(&hw), SELK_SUCCESS);
    EXPECT_EQ(device.WritesTo(SELK_REG_PF_RESET), 0u);
    EXPECT_GE(ElapsedMs() - before, 400u);

    // A global reset that does not end: the delay field limits the polls.
    adapter->Operations.ReadMacRegister32 = FakeRead;
    struct Case {
        uint32_t delay;
        uint64_t minMs, maxMs;
    } cases[] = {{2, 4000, 4200}, {12, 16000, 16200}};
    for (const Case& c : cases) {
        device.regs[SELK_GLGEN_RSTCTL] = c.delay;
        device.regs[SELK_GLGEN_RSTAT] = 2;
        before = ElapsedMs();
        EXPECT_EQ(selk_pf_reset(&hw), SELK_ERR_RESET_FAILED) << c.delay;
        EXPECT_GE(ElapsedMs() - before, c.minMs);
        EXPECT_LE(ElapsedMs() - before, c.maxMs);
    }

    // Firmware modules never ready: -15 after 1000 reads 10 ms apart; one of the two suffices.
    device.regs[SELK_GLGEN_RSTAT] = 0;
    device.regs[SELK_GLNVM_ULD] = 0;
    before = ElapsedMs();
    EXPECT_EQ(selk_pf_reset(&hw), SELK_ERR_RESET_FAILED);
    EXPECT_GE(ElapsedMs() - before, 10000u);
    device.regs[SELK_GLNVM_ULD] = SELK_ULD_CORE_DONE;
    device.regs[SELK_REG_PF_RESET] = 0;
    EXPECT_EQ(selk_pf_reset(&hw), SELK_SUCCESS);

    // A PF reset bit that never clears: -15 after 1000 rounds.
    device.regs[SELK_GLNVM_ULD] = 0x18;
    adapter->Operations.WriteMacRegister32 = FakeWrite;
    device.regs[SELK_REG_PF_RESET] = 0;
    EXPECT_EQ(selk_pf_reset(&hw), SELK_ERR_RESET_FAILED);
}

// A global reset that starts during the PF reset is waited for with the global poll.
TEST_F(SelkDevice, GlobalResetDuringPfReset) {
    device.regs[SELK_GLGEN_RSTCTL] = 0;  // no global reset expected at first
    device.regs[SELK_GLNVM_ULD] = 0x18;
    adapter->Operations.WriteMacRegister32 = [](KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
        g_device->Write(offset, value);
        if (offset == SELK_REG_PF_RESET && (value & 1)) {
            g_device->regs[SELK_GLGEN_RSTAT] = 1;  // the device escalates
        }
        return KOR_SUCCESS;
    };
    // Delay field 0: the global poll gets no rounds and fails at once.
    EXPECT_EQ(selk_pf_reset(&hw), SELK_ERR_RESET_FAILED);
    EXPECT_EQ(selk_poll_globr(&hw, 3), SELK_ERR_RESET_FAILED);
    device.regs[SELK_GLGEN_RSTAT] = 0;
    EXPECT_EQ(selk_poll_globr(&hw, 3), SELK_SUCCESS);
}

// Clearing before a stop: interrupt cause off, vector lists, VF lists, the pre-disable of each
// queue in its 128-queue register, then every queue's four registers zeroed.
TEST_F(SelkDevice, ClearHardware) {
    device.regs[SELK_REG_VECTOR_ALLOC] = (4u << 2) | (3u << 13);        // 4 PF vectors, 3 VF vectors
    device.regs[SELK_PFLAN_QALLOC] = 0x80000000 | (129u << 16) | 126u;  // queues 126..129
    device.regs[SELK_REG_VF_ALLOC] = 0x80000000 | (3u << 8) | 2u;       // 2 VFs
    device.regs[SELK_REG_TX_PRE_DISABLE + 4] = 0xFFFFFFFF;
    selk_clear_hw(&hw);
    EXPECT_EQ(device.regs[SELK_REG_INT_CAUSE_ENA], 0u);
    EXPECT_EQ(device.WritesTo(SELK_REG_INT_DYN_CTL), 1u);
    EXPECT_EQ(device.WritesTo(SELK_REG_INT_DYN_CTL + 4), 1u);
    EXPECT_EQ(device.WritesTo(SELK_REG_INT_DYN_CTL + 8), 0u);
    EXPECT_EQ(device.WritesTo(SELK_REG_VF_INT_LIST0 + 4), 1u);
    EXPECT_EQ(device.WritesTo(SELK_REG_VF_INT_LIST0 + 8), 0u);
    EXPECT_EQ(device.WritesTo(SELK_REG_VF_INT_LIST), 1u);
    EXPECT_EQ(device.WritesTo(SELK_REG_VF_INT_LIST + 4), 0u);
    EXPECT_EQ(device.WritesTo(SELK_REG_TX_PRE_DISABLE), 2u);  // queues 126 and 127
    EXPECT_EQ(device.regs[SELK_REG_TX_PRE_DISABLE], 0x40000000u | 127u);
    EXPECT_EQ(device.regs[SELK_REG_TX_PRE_DISABLE + 4], 0xFFFFF800u | 0x40000000u | 1u);  // queue 129
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(device.WritesTo(SELK_REG_TX_QUEUE_ENA + 4 * j), 1u);
        EXPECT_EQ(device.WritesTo(SELK_REG_RX_QUEUE_INT + 4 * j), 1u);
    }
    EXPECT_EQ(device.WritesTo(SELK_REG_TX_QUEUE_ENA + 16), 0u);

    // An inverted or invalid queue range clears no queue.
    device.writes.clear();
    device.regs[SELK_PFLAN_QALLOC] = 0x80000000 | (3u << 16) | 9u;
    device.regs[SELK_REG_VF_ALLOC] = 0;
    selk_clear_hw(&hw);
    EXPECT_EQ(device.WritesTo(SELK_REG_TX_PRE_DISABLE), 0u);
    EXPECT_EQ(device.WritesTo(SELK_REG_TX_QUEUE_ENA), 0u);
}

// Receive-control registers go through the firmware (0x0206/0x0207, retried while it answers
// 8) except on API 1.0-1.4 and MAC type 3, and fall back to the register on a failure.
TEST_F(SelkDevice, ReceiveControlAccess) {
    ASSERT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
    int again = 0;
    device.firmware = [&](selk_aq_desc& d, std::vector<uint8_t>& data) {
        if (d.opcode == SELK_AQC_RX_CTL_READ || d.opcode == SELK_AQC_RX_CTL_WRITE) {
            if (again > 0) {
                --again;
                d.retval = SELK_FW_RC_AGAIN;
                return true;
            }
            selk_desc_put32(&d, 28, 0x5555);
            return true;
        }
        return device.DefaultAnswer(d, data);
    };
    device.regs[SELK_REG_FILTER_CTL] = 0x1111;
    struct Case {
        uint32_t mac;
        uint16_t major, minor;
        int again;
        uint32_t expected;
    } cases[] = {
        {SELK_MAC_PF, 1, 5, 0, 0x5555}, {SELK_MAC_PF, 1, 5, 5, 0x5555},         {SELK_MAC_PF, 1, 5, 6, 0x1111},
        {SELK_MAC_PF, 1, 4, 0, 0x1111}, {SELK_MAC_PF_AQ_NVM, 1, 15, 0, 0x1111}, {SELK_MAC_PF, 2, 0, 0, 0x5555},
    };
    for (const Case& c : cases) {
        hw.mac_type = c.mac;
        hw.aq.api_major = c.major;
        hw.aq.api_minor = c.minor;
        again = c.again;
        EXPECT_EQ(selk_read_rx_ctl(&hw, SELK_REG_FILTER_CTL), c.expected)
            << c.mac << " " << c.major << "." << c.minor << " again " << c.again;
    }
    hw.mac_type = SELK_MAC_PF;
    hw.aq.api_major = 1;
    hw.aq.api_minor = 4;
    selk_write_rx_ctl(&hw, SELK_REG_FILTER_CTL, 0x2222);
    EXPECT_EQ(device.regs[SELK_REG_FILTER_CTL], 0x2222u);
    hw.aq.api_minor = 15;
    device.commands.clear();
    selk_write_rx_ctl(&hw, SELK_REG_FILTER_CTL, 0x3333);
    EXPECT_EQ(device.regs[SELK_REG_FILTER_CTL], 0x2222u);
    ASSERT_EQ(device.commands.size(), 1u);
    EXPECT_EQ(selk_desc_get32(&device.commands[0], 28), 0x3333u);
}

// Filter control: size limits, the filter space the second sizes need, and the register value.
TEST_F(SelkDevice, FilterControl) {
    hw.aq.api_major = 1;
    hw.aq.api_minor = 4;  // register path
    device.regs[SELK_REG_FILTER_SPACE] = 0xFFFF9000;
    selk_filter_control_settings s = {};
    s.second_hash_size = 5;
    s.second_context_size = 3;
    EXPECT_EQ(selk_validate_filter_settings(&hw, &s), SELK_SUCCESS);
    device.regs[SELK_REG_FILTER_SPACE] = 0x8FFF;
    EXPECT_EQ(selk_validate_filter_settings(&hw, &s), SELK_ERR_SIZE);
    for (auto bad : {selk_filter_control_settings{11, 0, 0, 0, 0, false, false, false},
                     selk_filter_control_settings{0, 10, 0, 0, 0, false, false, false},
                     selk_filter_control_settings{0, 0, 6, 0, 0, false, false, false},
                     selk_filter_control_settings{0, 0, 0, 4, 0, false, false, false}}) {
        EXPECT_EQ(selk_validate_filter_settings(&hw, &bad), SELK_ERR_PARAM);
    }
    device.regs[SELK_REG_FILTER_SPACE] = 0xFFFF;
    device.regs[SELK_REG_FILTER_CTL] = 0xFFFFFFFF;
    selk_filter_control_settings set = {3, 2, 1, 1, 1, true, false, true};
    EXPECT_EQ(selk_set_filter_control(&hw, &set), SELK_SUCCESS);
    EXPECT_EQ(device.regs[SELK_REG_FILTER_CTL], 0xFFFE0000u | 3u | (2u << 5) | (1u << 10) | (1u << 14) | (1u << 16));
}

// Hardware configuration: the PF map registers, then the autoload check on MAC type 1.
TEST_F(SelkDevice, ConfigureHardware) {
    hw.pf_id = 2;
    hw.aq.api_major = 1;
    hw.aq.api_minor = 4;  // receive control by register
    device.regs[SELK_CFG_LAN_A] = 0xF0;
    device.regs[SELK_REG_NVM_SIZE] = 0x1;
    EXPECT_EQ(selk_configure_hw(&hw), SELK_ERR_NVM);
    EXPECT_EQ(device.regs[SELK_GLGEN_RSTCTL], 8u);
    EXPECT_EQ(device.regs[SELK_CFG_PF_MAP_A + 8], 0x10002u);
    EXPECT_EQ(device.regs[SELK_CFG_PF_MAP_B + 8], 2u);
    EXPECT_EQ(device.regs[SELK_CFG_PF_MAP_C + 8], 0x80000000u);
    EXPECT_EQ(device.regs[SELK_CFG_LAN_A], 0xF1u);
    EXPECT_EQ(device.WritesTo(SELK_CFG_RX_CTL), 0u);
    device.regs[SELK_REG_NVM_SIZE] = SELK_NVM_AUTOLOAD_BITS;
    EXPECT_EQ(selk_configure_hw(&hw), SELK_SUCCESS);
    EXPECT_EQ(device.regs[SELK_CFG_RX_CTL], 2u);
    hw.mac_type = SELK_MAC_PF_AQ_NVM;
    device.regs[SELK_REG_NVM_SIZE] = 0;
    EXPECT_EQ(selk_configure_hw(&hw), SELK_SUCCESS);
}

// Partitioned-port alternate RAM: only PF 0 with enable 1 and Vantz mode on writes the
// structure (two words per PF, then write-done), resets the core and resumes the queue.
TEST_F(SelkDevice, PartitionedPortAlternateRam) {
    ASSERT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
    device.commands.clear();
    hw.pf_id = 1;
    EXPECT_EQ(selk_init_mfp_altram(&hw, 1), SELK_SUCCESS);
    hw.pf_id = 0;
    EXPECT_EQ(selk_init_mfp_altram(&hw, 0), SELK_ERR_CONFIG);
    device.regs[SELK_REG_PF_COUNT] = 0xE2;  // 2 PFs
    EXPECT_EQ(selk_init_mfp_altram(&hw, 1), SELK_SUCCESS);
    EXPECT_TRUE(device.commands.empty()) << "Vantz mode off";

    device.regs[SELK_REG_MFP_MODE] = 0x2;
    device.regs[SELK_GLNVM_ULD] = SELK_ULD_CORE_DONE;
    EXPECT_EQ(selk_init_mfp_altram(&hw, 1), SELK_SUCCESS);
    ASSERT_EQ(device.commands.size(), 3u);
    EXPECT_EQ(device.commands[0].opcode, SELK_AQC_ALTERNATE_WRITE);
    EXPECT_EQ(selk_desc_get32(&device.commands[0], 16), 13u);
    EXPECT_EQ(selk_desc_get32(&device.commands[0], 20), 0x80000001u);
    EXPECT_EQ(selk_desc_get32(&device.commands[1], 16), 13u + 64u);
    EXPECT_EQ(selk_desc_get32(&device.commands[1], 20), 0x80000002u);
    EXPECT_EQ(selk_desc_get32(&device.commands[1], 24), 12u + 64u);
    EXPECT_EQ(selk_desc_get32(&device.commands[1], 28), 0x80000000u);
    EXPECT_EQ(device.commands[2].opcode, SELK_AQC_ALTERNATE_WRITE_DONE);
    EXPECT_EQ(device.regs[SELK_REG_RESET_TRIGGER], 1u);
    EXPECT_EQ(device.regs[SELK_PF_SQ_LEN], 32u | SELK_AQ_LEN_ENABLE) << "queue resumed";

    device.regs[SELK_GLNVM_ULD] = 0;
    const uint64_t before = ElapsedMs();
    EXPECT_EQ(selk_init_mfp_altram(&hw, 1), SELK_ERR_TIMEOUT);
    EXPECT_GE(ElapsedMs() - before, 1000u + 102u * 50u);
}

// Bandwidth words from the alternate RAM, MAC address validation and the transmit-queue
// pre-disable of one queue.
TEST_F(SelkDevice, SmallRoutinesWithoutCaller) {
    ASSERT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
    device.firmware = [&](selk_aq_desc& d, std::vector<uint8_t>& data) {
        if (d.opcode == SELK_AQC_ALTERNATE_READ) {
            EXPECT_EQ(selk_desc_get32(&d, 16), 3u * 64 + 15);
            EXPECT_EQ(selk_desc_get32(&d, 24), 3u * 64 + 14);
            selk_desc_put32(&d, 20, 0x80000064);
            selk_desc_put32(&d, 28, 0x00000010);
            return true;
        }
        return device.DefaultAnswer(d, data);
    };
    hw.pf_id = 3;
    uint32_t maxBw = 0, minBw = 0;
    bool maxValid = false, minValid = true;
    EXPECT_EQ(selk_read_bw_from_alt_ram(&hw, &maxBw, &minBw, &maxValid, &minValid), SELK_SUCCESS);
    EXPECT_EQ(maxBw, 0x80000064u);
    EXPECT_TRUE(maxValid);
    EXPECT_FALSE(minValid);

    const uint8_t unicast[6] = {0x00, 0x1B, 0x21, 1, 2, 3};
    const uint8_t multicast[6] = {0x01, 0, 0x5E, 0, 0, 1};
    const uint8_t broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t zero[6] = {};
    EXPECT_EQ(selk_validate_mac_addr(unicast), SELK_SUCCESS);
    EXPECT_EQ(selk_validate_mac_addr(multicast), SELK_ERR_MAC_ADDRESS);
    EXPECT_EQ(selk_validate_mac_addr(broadcast), SELK_ERR_MAC_ADDRESS);
    EXPECT_EQ(selk_validate_mac_addr(zero), SELK_ERR_MAC_ADDRESS);

    hw.func_caps.base_queue = 120;
    device.regs[SELK_REG_TX_PRE_DISABLE + 4] = 0x7FF;
    selk_pre_tx_queue_cfg(&hw, 10, true);  // queue 130
    EXPECT_EQ(device.regs[SELK_REG_TX_PRE_DISABLE + 4], 0x80000000u | 2u);
    selk_pre_tx_queue_cfg(&hw, 1, false);  // queue 121
    EXPECT_EQ(device.regs[SELK_REG_TX_PRE_DISABLE], 0x40000000u | 121u);
}

}  // namespace
