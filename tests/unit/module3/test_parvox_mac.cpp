// Generic MAC bring-up, stop and primary disable, LEDs, bus identity, packet buffers, the
// device capabilities and the bypass controller on simulated functions.
#include "shared/parvox_api.h"
#include "shared/parvox_filters.h"
#include "shared/parvox_link.h"
#include "shared/parvox_mac.h"
#include "shared/parvox_registers.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

class ParvoxMac : public ParvoxTest {
protected:
    void StartWith(uint16_t device, uint32_t macType, const nlohmann::json& faults = nlohmann::json::object(),
                   bool toolDriver = false) {
        FunctionSpec spec;
        spec.deviceId = device;
        spec.macType = macType;
        spec.extra = {{"faults", faults}};
        ASSERT_NO_FATAL_FAILURE(Start(spec, toolDriver));
        hw.mac.tx_queue_count = 4;
        hw.mac.rx_queue_count = 4;
        hw.mac.vlan_table_size = 128;
        hw.mac.rar_count = 16;
        hw.fc.requested_mode = PARVOX_FC_FULL;
    }
    void SetConfigWord(uint32_t offset, uint16_t value) {
        const uint8_t bytes[2] = {(uint8_t)value, (uint8_t)(value >> 8)};
        ASSERT_TRUE(function().writeConfig(offset, bytes, 2));
    }
};

// Init runs the reset slot, then start: the tables cleared, bit 16 of the extended control,
// the flow-control set-up, the adapter marked started. Both driver modes.
TEST_F(ParvoxMac, InitAndStartInBothModes) {
    for (bool toolDriver : {false, true}) {
        SCOPED_TRACE(toolDriver);
        ASSERT_NO_FATAL_FAILURE(StartWith(0x10FB, 2, nlohmann::json::object(), toolDriver));
        EXPECT_EQ(parvox_init_hw(&hw), PARVOX_NOT_IMPLEMENTED) << "no generation reset slot yet";
        hw.mac.ops.reset_hw = [](parvox_hw*) { return PARVOX_ERR_SFP_NOT_PRESENT; };
        hw.mac.ops.clear_vfta = parvox_clear_vfta_generic;
        hw.mac.ops.get_device_caps = parvox_get_device_caps_generic;
        hw.mac.ops.get_media_type = [](parvox_hw*) { return (uint32_t)PARVOX_MEDIA_FIBER; };
        hw.adapter_stopped = 1;
        SetReg(PARVOX_VFTA + 8, 0xFFFF);
        ASSERT_EQ(parvox_init_hw(&hw), PARVOX_SUCCESS) << "a missing module is not a failure";
        EXPECT_EQ(hw.adapter_stopped, 0);
        EXPECT_EQ(hw.phy.media_type, (uint32_t)PARVOX_MEDIA_FIBER);
        EXPECT_NE(Reg(PARVOX_CTRL_EXT) & PARVOX_CTRL_EXT_STARTED, 0u);
        EXPECT_EQ(Reg(PARVOX_VFTA + 8), 0u);
        EXPECT_NE(Reg(PARVOX_PCS1G_ADVERTISEMENT) & 0x180, 0u) << "both pause bits advertised";
        EXPECT_EQ(hw.need_crosstalk_fix, (EepromWord(0x2C) & 0x80) == 0 ? 1 : 0) << "caps bit 7 clear: the fix";
        Stop();
    }
}

// Stop disables receive, masks interrupts, stops the queues and disables the primary; a
// primary that stays pending asks for resets and, on the older types, the pending
// transactions are polled by the completion time-out range.
TEST_F(ParvoxMac, StopAndPrimaryDisable) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x10FB, 2));
    SetReg(PARVOX_RX_CONTROL, PARVOX_RX_CONTROL_ENABLE);
    ASSERT_EQ(parvox_stop_adapter(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.adapter_stopped, 1);
    EXPECT_EQ(Reg(PARVOX_RX_CONTROL) & PARVOX_RX_CONTROL_ENABLE, 0u);
    EXPECT_EQ(Reg(0x6028 + 0x40 * 3), PARVOX_TX_QUEUE_STOP);
    EXPECT_EQ(Reg(0x1028 + 0x40 * 3) & (PARVOX_QUEUE_ENABLE | PARVOX_RX_QUEUE_STOP), PARVOX_RX_QUEUE_STOP);
    EXPECT_EQ(hw.mac.flags & 1, 0);
    Stop();

    // A primary that stays pending: 801 polls 100 us apart, then resets are requested; the
    // pending transactions that follow on the older types read clear here (the base drivers
    // give no configuration space).
    struct Case {
        uint16_t device;
        uint32_t macType;
    };
    const Case cases[] = {{0x10FB, 2}, {0x1563, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macType);
        ASSERT_NO_FATAL_FAILURE(StartWith(c.device, c.macType, {{"primary_pending", 1}}));
        const uint64_t before = NowUs();
        EXPECT_EQ(parvox_disable_pcie_primary(&hw), PARVOX_SUCCESS);
        const uint64_t elapsed = NowUs() - before;
        EXPECT_EQ(hw.mac.flags & 1, 1) << "resets requested";
        EXPECT_GE(elapsed, 801u * 100u);
        EXPECT_LT(elapsed, 801u * 100u + 500000u) << "virtual time runs on with real time too";
        Stop();
    }
    // The pending-transaction polls by completion time-out range.
    struct Range {
        uint16_t word;
        uint32_t polls;
    };
    const Range ranges[] = {{6, 1430}, {9, 5720}, {13, 88000}, {14, 37400}, {0x1D, 88000}, {3, 880}, {15, 880}};
    for (const Range& r : ranges) {
        EXPECT_EQ(parvox_pcie_pending_polls(r.word), r.polls) << r.word;
    }
}

TEST_F(ParvoxMac, LedsAndLinkActivity) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x15AB, 7, {{"link", 1}}));
    SetReg(PARVOX_LEDCTL, 0x00000000);
    ASSERT_EQ(parvox_init_led_link_activity_generic(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.mac.led_link_act, 1) << "no LED in mode 4 on type 7";
    ASSERT_EQ(parvox_led_on(&hw, 2), PARVOX_SUCCESS);
    EXPECT_EQ((Reg(PARVOX_LEDCTL) >> 16) & 0xF, PARVOX_LED_ON);
    ASSERT_EQ(parvox_led_off(&hw, 2), PARVOX_SUCCESS);
    EXPECT_EQ((Reg(PARVOX_LEDCTL) >> 16) & 0xF, PARVOX_LED_OFF);
    SetReg(PARVOX_LEDCTL, 0x00040000);
    ASSERT_EQ(parvox_init_led_link_activity_generic(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.mac.led_link_act, 2);
    // Blink without a link forces the link up through the link control; stop restores mode 4.
    hw.mac.ops.check_link = parvox_check_mac_link_generic;
    ASSERT_EQ(parvox_blink_led_start(&hw, 1), PARVOX_SUCCESS);
    EXPECT_EQ((Reg(PARVOX_LEDCTL) >> 8) & 0x8F, 0x80u);
    EXPECT_EQ(Reg(PARVOX_AUTOC) & 0x1001, 0x1001u);
    ASSERT_EQ(parvox_blink_led_stop(&hw, 1), PARVOX_SUCCESS);
    EXPECT_EQ((Reg(PARVOX_LEDCTL) >> 8) & 0x8F, PARVOX_LED_LINK_ACTIVE);
    EXPECT_EQ(Reg(PARVOX_AUTOC) & 0x1001, 0x1000u);
    ResetCounts();
    for (auto led : {parvox_led_on, parvox_led_off, parvox_blink_led_start, parvox_blink_led_stop}) {
        EXPECT_EQ(led(&hw, 4), PARVOX_ERR_PARAM);
    }
    EXPECT_EQ(counts().writes, 0u) << "LED 4 writes nothing";
}

TEST_F(ParvoxMac, BusInformationAndMsixCount) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x10FB, 2));
    struct Case {
        uint16_t word;
        uint32_t speed, width;
    };
    const Case cases[] = {{0x0043, 8000, 4}, {0x0045, 0, 4}, {0x0011, 2500, 1}, {0x0084, 16000, 8}, {0x0032, 5000, 0}};
    for (const Case& c : cases) {
        parvox_set_pci_config_data_generic(&hw, c.word);
        EXPECT_EQ(hw.bus.speed, c.speed) << std::hex << c.word;
        EXPECT_EQ(hw.bus.width, c.width) << std::hex << c.word;
        EXPECT_EQ(hw.bus.type, PARVOX_BUS_TYPE_PCI_EXPRESS);
        EXPECT_EQ(hw.bus.lan_id, 0) << "function 0 by the device status";
    }
    struct Msix {
        uint32_t type, offset;
        uint16_t limit;
    };
    const Msix msix[] = {{1, 0x62, 19}, {2, 0x72, 64}, {8, 0x72, 64}, {12, 0xB2, 64}, {14, 0xB2, 64}};
    for (const Msix& m : msix) {
        uint32_t offset = 0;
        uint16_t limit = 0;
        ASSERT_TRUE(parvox_msix_control_of(m.type, &offset, &limit));
        EXPECT_EQ(offset, m.offset);
        EXPECT_EQ(limit, m.limit);
    }
    uint32_t offset = 0;
    uint16_t limit = 0;
    EXPECT_FALSE(parvox_msix_control_of(PARVOX_MAC_TQB_VF, &offset, &limit));
    hw.mac.type = PARVOX_MAC_TQB_VF;
    EXPECT_EQ(parvox_get_pcie_msix_count_generic(&hw), 1);
}

TEST_F(ParvoxMac, PacketBufferSplits) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x10FB, 2));
    hw.mac.rx_pb_size = 512;
    parvox_setup_rx_packet_buffers(&hw, 4, 0, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Reg(PARVOX_RX_PB_SIZE + 4 * i), 128u << 10);
        EXPECT_EQ(Reg(PARVOX_TX_PB_SIZE + 4 * i), 0x28000u / 4);
        EXPECT_EQ(Reg(PARVOX_TX_PB_THRESHOLD + 4 * i), (0x28000u / 4 >> 10) - 10);
    }
    EXPECT_EQ(Reg(PARVOX_RX_PB_SIZE + 4 * 4), 0u);
    parvox_setup_rx_packet_buffers(&hw, 4, 32, 1);  // 480 KB: two of 150, two of 90
    EXPECT_EQ(Reg(PARVOX_RX_PB_SIZE), 150u << 10);
    EXPECT_EQ(Reg(PARVOX_RX_PB_SIZE + 4), 150u << 10);
    EXPECT_EQ(Reg(PARVOX_RX_PB_SIZE + 8), 90u << 10);
    EXPECT_EQ(Reg(PARVOX_RX_PB_SIZE + 12), 90u << 10);
    parvox_setup_rx_packet_buffers(&hw, 0, 0, 0);
    EXPECT_EQ(Reg(PARVOX_RX_PB_SIZE), 512u << 10) << "no buffers counts as one";
    EXPECT_EQ(Reg(PARVOX_RX_PB_SIZE + 4), 0u);
}

// A failed capability read gives its failure and no bits: bit 0 would allow any module.
TEST_F(ParvoxMac, DeviceCapsFailureGivesNoBits) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x10FB, 2, {{"eerd_stuck", 1}}));
    hw.mac.ops.get_device_caps = parvox_get_device_caps_generic;
    uint16_t caps = 0xFFFF;
    EXPECT_EQ(parvox_get_device_caps(&hw, &caps), PARVOX_ERR_EEPROM);
    EXPECT_EQ(caps, 0);
    ASSERT_EQ(parvox_get_device_caps(&hw, &caps), PARVOX_SUCCESS);
    EXPECT_EQ(caps, EepromWord(0x2C));
}

// The bypass exchange: 32 command bits on the data-out line with a clock pulse each, on the
// pins of types 2 and 4; other types are refused.
TEST_F(ParvoxMac, BypassBitSequences) {
    struct Case {
        uint16_t device;
        uint32_t macType;
        uint32_t clock;
    };
    const Case cases[] = {{0x10FB, 2, 0x80}, {0x1528, 4, 0x4}};
    const uint32_t cmd = 0x80A5C003;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macType);
        ASSERT_NO_FATAL_FAILURE(StartWith(c.device, c.macType));
        hw.mac.ops.bypass_rw = parvox_bypass_rw_generic;
        counts().logged = PARVOX_SDP_CONTROL;
        const uint64_t before = NowUs();
        uint32_t status = 0;
        ASSERT_EQ(parvox_bypass_rw(&hw, cmd, &status), PARVOX_SUCCESS);
        EXPECT_EQ(status & 0xC0000000, cmd & 0xC0000000);
        const std::vector<uint32_t>& log = counts().log;
        ASSERT_EQ(log.size(), 3u + 32u * 3u + 2u);
        EXPECT_GE(NowUs() - before, log.size() * 1000u) << "1 ms after every write";
        for (uint32_t bit = 0; bit < 32; ++bit) {
            const uint32_t set = log[3 + 3 * bit];
            const uint32_t rise = log[4 + 3 * bit];
            const uint32_t fall = log[5 + 3 * bit];
            EXPECT_EQ(set & 1, (cmd >> (31 - bit)) & 1) << "bit " << bit;
            EXPECT_EQ(set & c.clock, 0u);
            EXPECT_EQ(rise & c.clock, c.clock);
            EXPECT_EQ(fall & c.clock, 0u);
            EXPECT_NE(set & 0x100, 0u) << "data-out direction";
        }
        Stop();
    }
    ASSERT_NO_FATAL_FAILURE(StartWith(0x1563, 6));
    uint32_t status = 0;
    EXPECT_EQ(parvox_bypass_rw_generic(&hw, cmd, &status), PARVOX_ERR_DEVICE_NOT_SUPPORTED);
    EXPECT_EQ(parvox_bypass_rw_generic(&hw, cmd, nullptr), PARVOX_ERR_PARAM);
}

}  // namespace
}  // namespace parvoxtest
