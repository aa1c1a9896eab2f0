// The Tqe generation's MAC operations on a simulated Tqe (0x1563) and, for the internal KR
// PHY's EEE advertisement, a TQF_a backplane port (0x15C2): the slots the initialiser fills,
// the driver version and receive stop through the firmware, malicious-driver detection, DMA
// coalescing, EEE, ethertype anti-spoofing, source-address pruning and the copper PHY LEDs.
#include <numeric>
#include <vector>

#include "shared/parvox_api.h"
#include "shared/parvox_generations.h"
#include "shared/parvox_host_interface.h"
#include "shared/parvox_mac.h"
#include "shared/parvox_tqe_mac.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

// Byte offsets of the registers the tests seed and read directly. kTxMalicious, kRxMalicious,
// kRxPbSize and kDmacThreshold are each the first of a run of 32-bit registers, reached as base +
// 4 * i.
constexpr uint32_t kRxControl = 0x03000;
constexpr uint32_t kVmLoopback = 0x08220;
constexpr uint32_t kTxDmaControl = 0x04A80;
constexpr uint32_t kRxDmaControl = 0x02F00;
constexpr uint32_t kPoolMode = 0x05818;
constexpr uint32_t kTxMalicious = 0x08130;
constexpr uint32_t kRxMalicious = 0x02FB0;
constexpr uint32_t kDmac = 0x02400;
constexpr uint32_t kDmacThreshold = 0x03300;
constexpr uint32_t kMaxFrame = 0x04268;
constexpr uint32_t kRxPbSize = 0x03C00;
constexpr uint32_t kEeeControl = 0x043A0;
constexpr uint32_t kLedControl = 0x00200;

// Fixture whose tests begin on a started 0x1563 function with the slots filled by
// parvox_init_ops_Tqe. The counts are cleared last, so a test that checks them sees none of the
// start-up traffic.
class ParvoxTqeMac : public ParvoxTest {
protected:
    void StartTqe() {
        FunctionSpec tqe;
        tqe.deviceId = 0x1563;
        tqe.macType = PARVOX_MAC_TQE;
        ASSERT_NO_FATAL_FAILURE(Start(tqe));
        ASSERT_EQ(parvox_init_ops_Tqe(&hw), PARVOX_SUCCESS);
        ResetCounts();
    }
    void SetUp() override {
        ParvoxTest::SetUp();
        // A fatal ASSERT inside a helper only leaves that helper. The wrapper makes SetUp stop as
        // well, and googletest then skips the test body instead of running it on a half-started
        // function.
        ASSERT_NO_FATAL_FAILURE(StartTqe());
    }
    // A command is handed to the firmware by a write to PARVOX_HICR, so counting those writes
    // counts the attempts, retries included.
    uint64_t Commands() { return counts().writesOf[PARVOX_HICR]; }
    // Picks one byte out of the 32-bit buffer registers, lowest byte first: index 5 reads the
    // register at offset 4 and shifts it right by 8.
    uint8_t BufferByte(uint32_t index) { return (uint8_t)(Reg(PARVOX_HI_BUFFER + index / 4 * 4) >> (8 * (index % 4))); }
    // A failed read is recorded as a non-fatal failure and gives 0, so the comparison in the
    // caller may fail as well.
    uint16_t PhyReg(uint32_t reg, uint32_t device) {
        uint16_t value = 0;
        EXPECT_EQ(parvox_read_phy_reg(&hw, reg, device, &value), PARVOX_SUCCESS);
        return value;
    }
};

TEST_F(ParvoxTqeMac, InitialiserFillsTheGenerationsSlotsAndTheLedsByDevice) {
    struct Case {
        uint16_t device;
        decltype(parvox_mac_operations::led_on) on;
        decltype(parvox_mac_operations::led_off) off;
    };
    // The order of rows matters because hw is reused: 0x15AE follows a row that filled both LED
    // slots, so its nullptr shows that the initialiser empties them and does not just leave them
    // alone.
    const Case cases[] = {
        {0x1563, parvox_led_on_generic, parvox_led_off_generic},
        {0x15AD, parvox_led_on_t_Tqf, parvox_led_off_t_Tqf},
        {0x15C8, parvox_led_on_t_Tqf, parvox_led_off_t_Tqf},
        {0x15AE, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        hw.device_id = c.device;
        ASSERT_EQ(parvox_init_ops_Tqe(&hw), PARVOX_SUCCESS);
        const parvox_mac_operations& m = hw.mac.ops;
        EXPECT_EQ(m.led_on, c.on);
        EXPECT_EQ(m.led_off, c.off);
        EXPECT_EQ(m.set_fw_drv_ver, parvox_set_fw_drv_ver_tqe);
        EXPECT_EQ(m.disable_rx, parvox_disable_rx_tqe);
        EXPECT_EQ(m.enable_mdd, parvox_enable_mdd_Tqe);
        EXPECT_EQ(m.disable_mdd, parvox_disable_mdd_Tqe);
        EXPECT_EQ(m.mdd_event, parvox_mdd_event_Tqe);
        EXPECT_EQ(m.restore_mdd_vf, parvox_restore_mdd_vf_Tqe);
        EXPECT_EQ(m.dmac_config, parvox_dmac_config_Tqe);
        EXPECT_EQ(m.dmac_update_tcs, parvox_dmac_update_tcs_Tqe);
        EXPECT_EQ(m.dmac_config_tcs, parvox_dmac_config_tcs_Tqe);
        EXPECT_EQ(m.setup_eee, parvox_setup_eee_Tqe);
        EXPECT_EQ(m.set_ethertype_anti_spoofing, parvox_set_ethertype_anti_spoofing_Tqe);
        EXPECT_EQ(m.set_pool_mask_bit, parvox_set_source_address_pruning_Tqe);
    }
}

TEST_F(ParvoxTqeMac, DriverVersionCarriesTheTextUnderAChecksumOverTheStatedLength) {
    // Bad lengths and a missing text are refused before anything is sent.
    const std::string forty(40, 'x');
    // Length 40 is one past the longest accepted text, the 39 characters sent further down. The
    // third row has a good length but no text.
    for (const auto& [length, text] :
         std::vector<std::pair<uint16_t, const char*>>{{0, "1.0"}, {40, forty.c_str()}, {3, nullptr}}) {
        EXPECT_EQ(parvox_set_fw_drv_ver(&hw, 1, 2, 3, 4, length, text), PARVOX_ERR_INVALID_ARGUMENT) << length;
    }
    EXPECT_EQ(Commands(), 0u);

    // The function number is expected in byte 4 of the command, ahead of the four version numbers.
    // Those are passed as 9, 8, 7, 6 and lie in the buffer in reverse, 6, 7, 8, 9.
    hw.bus.func = 1;
    const std::string longest(39, 'v');
    for (const std::string& text : {std::string("4.7.1-k"), longest}) {
        SCOPED_TRACE(text.size());
        ResetCounts();
        ASSERT_EQ(parvox_set_fw_drv_ver(&hw, 9, 8, 7, 6, (uint16_t)text.size(), text.c_str()), PARVOX_SUCCESS);
        EXPECT_EQ(Commands(), 1u);
        // Four header bytes, the function number, four version bytes and then the text. For
        // "4.7.1-k" that is 9 + 7 = 16 bytes, and the length in byte 1 is 12, since it leaves out
        // the header.
        const uint32_t covered = 9 + (uint32_t)text.size();
        std::vector<uint8_t> bytes(covered);
        for (uint32_t i = 0; i < covered; i++) {
            bytes[i] = BufferByte(i);
        }
        EXPECT_EQ(bytes[0], 0xDD);
        EXPECT_EQ(bytes[1], text.size() + 5);
        EXPECT_EQ(bytes[2], 1) << "the firmware took it";
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 9), (std::vector<uint8_t>{1, 6, 7, 8, 9}));
        EXPECT_EQ(std::string(bytes.begin() + 9, bytes.end()), text);
        bytes[2] = 0;  // the status replaced the zero the checksum was made over
        // Byte 3 is the checksum, chosen so that all covered bytes add up to a multiple of 256.
        // The sum needs exactly the covered bytes, because leftovers of a longer command may
        // follow them in the buffer.
        EXPECT_EQ(std::accumulate(bytes.begin(), bytes.end(), 0u) & 0xFF, 0u);
    }
    // A refusal after one good exchange; no status at all is tried four times.
    SetKnob("hi_status", 2);
    ResetCounts();
    EXPECT_EQ(parvox_set_fw_drv_ver(&hw, 1, 2, 3, 4, 3, "1.0"), PARVOX_ERR_HOST_INTERFACE_COMMAND);
    EXPECT_EQ(Commands(), 1u);
    // The refusal is lifted so that the next failure comes from the missing status alone. Both
    // faults return the same error, and only the number of commands, 1 against 4, tells them
    // apart.
    SetKnob("hi_status", 0);
    SetKnob("hi_no_status", 1);
    ResetCounts();
    EXPECT_EQ(parvox_set_fw_drv_ver(&hw, 1, 2, 3, 4, 3, "1.0"), PARVOX_ERR_HOST_INTERFACE_COMMAND);
    EXPECT_EQ(Commands(), 4u);
}

// Receive must end up stopped in every row. The command and direct write counts show which path
// did it, and the loopback bit must be cleared and remembered only if receive was running.
TEST_F(ParvoxTqeMac, ReceiveStopGoesThroughTheFirmwareAndFallsBackToTheRegister) {
    struct Case {
        const char* name;
        uint32_t rxctrl;
        uint32_t loopback;
        const char* knob;       // firmware fault (value 2), or none
        uint64_t commands;      // handed to the firmware
        uint64_t directWrites;  // of the receive control register by the host
        uint8_t loopbackWasOn;
    };
    // With the interface off no command is sent and the host writes the register itself. A refusal
    // or a missing status costs one command first, without the repeats the driver version gets. If
    // receive is already stopped, neither path is used.
    const Case cases[] = {
        {"firmware stops it", 0x11, 0x3, nullptr, 1, 0, 1},   {"firmware refuses", 0x11, 0x2, "hi_status", 1, 1, 0},
        {"interface off", 0x11, 0x3, "hi_disabled", 0, 1, 1}, {"no status", 0x11, 0x2, "hi_no_status", 1, 1, 0},
        {"already stopped", 0x10, 0x1, nullptr, 0, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetReg(kRxControl, c.rxctrl);
        SetReg(kVmLoopback, c.loopback);
        if (c.knob != nullptr) {
            SetKnob(c.knob, 2);
        }
        // 7 is neither of the values the call stores, so finding it afterwards in the "already
        // stopped" row proves that the field was not touched.
        hw.mac.rx_loopback_was_on = 7;
        ResetCounts();
        parvox_disable_rx(&hw);
        // The fault is lifted straight after the call so that it cannot leak into the next row.
        if (c.knob != nullptr) {
            SetKnob(c.knob, 0);
        }
        // Bit 0 of the receive control register is the enable bit. With receive on, loopback 0x3
        // becomes 0x2; with receive already off, 0x1 stays 0x1.
        const bool wasOn = (c.rxctrl & 1) != 0;
        EXPECT_EQ(Reg(kRxControl), 0x10u);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(counts().writesOf[kRxControl], c.directWrites);
        EXPECT_EQ(hw.mac.rx_loopback_was_on, c.loopbackWasOn);
        EXPECT_EQ(Reg(kVmLoopback), wasOn ? (c.loopback & ~1u) : c.loopback);
    }
    // What the firmware was sent: the command, length 1, the fixed checksum and the port.
    hw.bus.lan_id = 1;
    SetReg(kRxControl, 1);
    parvox_disable_rx(&hw);
    // The mask leaves out byte 2, where the firmware puts its status. The rest reads, from the
    // lowest byte, 0xDE for the command, 0x01 for the length and 0xFF in the checksum byte.
    EXPECT_EQ(Reg(PARVOX_HI_BUFFER) & 0xFF00FFFF, 0xFF0001DEu);
    EXPECT_EQ(BufferByte(4), 1);
}

// Both registers start with bit 0 set, which has to survive the two calls. Enabling adds 0x60 on
// the transmit side and 0x30000000 on the receive side, and disabling takes away just those bits.
TEST_F(ParvoxTqeMac, MddSwitchesOnlyItsDmaBits) {
    SetReg(kTxDmaControl, 0x1);
    SetReg(kRxDmaControl, 0x1);
    parvox_enable_mdd(&hw);
    EXPECT_EQ(Reg(kTxDmaControl), 0x61u);
    EXPECT_EQ(Reg(kRxDmaControl), 0x30000001u);
    parvox_disable_mdd(&hw);
    EXPECT_EQ(Reg(kTxDmaControl), 0x1u);
    EXPECT_EQ(Reg(kRxDmaControl), 0x1u);
}

TEST_F(ParvoxTqeMac, MddEventMapsFlaggedQueuesToPoolsByQueueMode) {
    // Queue 8 flagged on transmit, queue 127 on receive.
    struct Case {
        uint32_t mode;
        uint32_t low;
        uint32_t high;
    };
    // A pool is the queue number divided by the queues per pool. Queue 127 gives 127 / 8 = 15, 127
    // / 4 = 31 or 127 / 2 = 63, and pool 63 lands in bit 31 of the second bitmap word.
    const Case cases[] = {
        {0xC, 0x1u << 1 | 0x1u << 15 | 0x4, 0},  // 8 queues a pool: pools 1 and 15
        {0xA, 0x1u << 2 | 0x1u << 31 | 0x4, 0},  // 4: pools 2 and 31
        {0xD, 0x1u << 2 | 0x1u << 31 | 0x4, 0},
        {0x0, 0x1u << 4 | 0x4, 0x1u << 31},  // 2: pools 4 and 63
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The bits of 0xF0 lie outside the mode and must not influence the choice of pool size.
        SetReg(kPoolMode, 0xF0 | c.mode);
        for (uint32_t i = 0; i < 4; i++) {
            SetReg(kTxMalicious + 4 * i, i == 0 ? 1u << 8 : 0);
            // Four registers of 32 flags cover 128 queues: bit 31 of register 3 is queue 3 * 32 +
            // 31 = 127.
            SetReg(kRxMalicious + 4 * i, i == 3 ? 1u << 31 : 0);
        }
        uint32_t bitmap[2] = {0x4, 0};  // what the caller had: kept
        parvox_mdd_event(&hw, bitmap);
        EXPECT_EQ(bitmap[0], c.low);
        EXPECT_EQ(bitmap[1], c.high);
    }
}

TEST_F(ParvoxTqeMac, RestoringAFunctionClearsItsQueuesFlagsInBothRegisters) {
    struct Case {
        uint32_t mode;
        uint32_t vf;
        int index;  // -1: nothing written
        uint32_t bits;
    };
    // The first queue is the function number times the queues per pool. Function 5 with 4 queues
    // owns queues 20 to 23, bits 0xF00000 of register 0; function 40 with 2 owns 80 and 81, bits
    // 16 and 17 of register 2. Function 16 with 8 queues would begin at 128, past the last queue,
    // so nothing may be written.
    const Case cases[] = {
        {0xD, 5, 0, 0xF00000},    {0xC, 7, 1, 0xFF000000}, {0x0, 40, 2, 0x30000},
        {0x0, 63, 3, 0xC0000000}, {0xC, 16, -1, 0},        {0x0, 0xFFFFFFFF, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vf);
        SetReg(kPoolMode, c.mode);
        for (uint32_t i = 0; i < 4; i++) {
            // Starting from zero makes the registers show exactly the bits the call writes, since
            // flags are cleared by writing ones to them.
            SetReg(kTxMalicious + 4 * i, 0);
            SetReg(kRxMalicious + 4 * i, 0);
        }
        ResetCounts();
        parvox_restore_mdd_vf(&hw, c.vf);
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t expected = (int)i == c.index ? c.bits : 0;
            EXPECT_EQ(Reg(kTxMalicious + 4 * i), expected) << i;
            EXPECT_EQ(Reg(kRxMalicious + 4 * i), expected) << i;
        }
        // One write to the transmit register and one to the receive register; the other three
        // pairs must not be written even with zero.
        EXPECT_EQ(counts().writes, c.index < 0 ? 0u : 2u);
    }
}

TEST_F(ParvoxTqeMac, CoalescingThresholdsFollowBufferHeadroomAndTheMaximumFrame) {
    struct Case {
        uint32_t speed;
        uint32_t pbKb;
        uint32_t expected;  // the threshold of the configured classes, KB
    };
    // The rows imply a headroom of 1 KB at 10 and 100 Mb/s, 9 KB at 1 Gb/s and 85 KB at 10 Gb/s. A
    // 0x80 KB buffer at 10 Gb/s gives 128 - 85 = 43 = 0x2B. With 0x50 KB the subtraction would go
    // below zero, so the maximum frame of 10 KB is used.
    const Case cases[] = {
        {PARVOX_LINK_SPEED_10_FULL, 0x80, 0x7F},  {PARVOX_LINK_SPEED_100_FULL, 0x80, 0x7F},
        {PARVOX_LINK_SPEED_1GB_FULL, 0x80, 0x77}, {PARVOX_LINK_SPEED_10GB_FULL, 0x80, 0x2B},
        {PARVOX_LINK_SPEED_10GB_FULL, 0x58, 10},  // 3 KB left: the maximum frame wins
        {PARVOX_LINK_SPEED_10GB_FULL, 0x50, 10},  // below the headroom
    };
    // The frame size is in bytes in the upper half of the register: 10 << 26 is 10240 << 16, or 10
    // KB. The low half is filled to show that it plays no part.
    SetReg(kMaxFrame, (10u << 26) | 0x1234);
    hw.mac.dmac_config.num_tcs = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pbKb);
        hw.mac.dmac_config.link_speed = c.speed;
        for (uint32_t tc = 0; tc < 8; tc++) {
            SetReg(kRxPbSize + 4 * tc, c.pbKb << 10 | 0x3FF);
            // The upper half must be kept, while the old threshold in the low bits has to be
            // replaced completely.
            SetReg(kDmacThreshold + 4 * tc, 0xABCD0000 | 0x1FF);
        }
        EXPECT_EQ(parvox_dmac_config_tcs(&hw), PARVOX_SUCCESS);
        for (uint32_t tc = 0; tc < 8; tc++) {
            // Only the two configured classes get a threshold; classes 2 to 7 are set to 0.
            EXPECT_EQ(Reg(kDmacThreshold + 4 * tc), 0xABCD0000 | (tc < 2 ? c.expected : 0)) << tc;
        }
    }
}

TEST_F(ParvoxTqeMac, CoalescingControlWatchdogFcoeClassAndEnable) {
    SetReg(kMaxFrame, 2u << 26);
    hw.mac.dmac_config.num_tcs = 1;
    hw.mac.dmac_config.link_speed = PARVOX_LINK_SPEED_1GB_FULL;
    SetReg(kRxPbSize, 0x40u << 10);
    // No watchdog: switched off and left so, the classes untouched.
    SetReg(kDmac, 0xFF00FFFF);
    SetReg(kDmacThreshold, 0x1FF);
    hw.mac.dmac_config.watchdog_timer = 0;
    EXPECT_EQ(parvox_dmac_config(&hw), PARVOX_SUCCESS);
    // Only bit 31, the enable bit, is cleared.
    EXPECT_EQ(Reg(kDmac), 0x7F00FFFFu);
    EXPECT_EQ(Reg(kDmacThreshold), 0x1FFu);
    // 1000 us is 24 units of 4096 / 100; FCoE on class 3 sets bit 19.
    hw.mac.dmac_config.watchdog_timer = 1000;
    hw.mac.dmac_config.fcoe_en = 1;
    hw.mac.dmac_config.fcoe_tc = 3;
    EXPECT_EQ(parvox_dmac_config(&hw), PARVOX_SUCCESS);
    // The old low half 0xFFFF gives way to 24 = 0x18, class 3 sets bit 16 + 3 = 19, and bit 31 is
    // on again. Bits 24 to 30 stay as they were.
    EXPECT_EQ(Reg(kDmac), 0xFF080018u);
    EXPECT_EQ(Reg(kDmacThreshold), 0x40u - 9);
    // A class update switches coalescing off around the new thresholds and on again.
    SetReg(kRxPbSize, 0x30u << 10);
    SetReg(kDmac, 0x00000018);
    // Logging the values written to this register makes the order visible, which its final value
    // could not show.
    counts().logged = kDmac;
    counts().log.clear();
    EXPECT_EQ(parvox_dmac_update_tcs(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(counts().log, (std::vector<uint32_t>{0x18, 0x80000018}));
    EXPECT_EQ(Reg(kDmacThreshold), 0x30u - 9);
}

TEST_F(ParvoxTqeMac, EeeSwitchesThePhyAdvertisementAndTheMacLowPowerIdle) {
    ASSERT_EQ(parvox_identify_phy(&hw), PARVOX_SUCCESS);
    ASSERT_EQ(parvox_write_phy_reg(&hw, 0x3C, 7, 0x1), PARVOX_SUCCESS);
    SetReg(kEeeControl, 0x5);
    EXPECT_EQ(parvox_setup_eee(&hw, true), PARVOX_SUCCESS);
    // Enabling adds bits 2 and 3, the 1000BASE-T and 10GBASE-T EEE advertisement, to the seeded
    // 0x1. That bit must outlast the disabling too.
    EXPECT_EQ(PhyReg(0x3C, 7), 0xDu);
    EXPECT_EQ(Reg(kEeeControl), 0x30005u);
    EXPECT_EQ(parvox_setup_eee(&hw, false), PARVOX_SUCCESS);
    EXPECT_EQ(PhyReg(0x3C, 7), 0x1u);
    EXPECT_EQ(Reg(kEeeControl), 0x5u);
    // A PHY that does not answer: its failure is returned and the MAC left as it was.
    SetKnob("mdio_stuck", 100);
    EXPECT_NE(parvox_setup_eee(&hw, true), PARVOX_SUCCESS);
    SetKnob("mdio_stuck", 0);
    EXPECT_EQ(Reg(kEeeControl), 0x5u);
}

TEST_F(ParvoxTqeMac, EeeOnAnInternalKrPortSwitchesItsEeeAndFecAdvertisement) {
    // SetUp has already started a Tqe function, which is stopped before the backplane port takes
    // its place.
    Stop();
    FunctionSpec spec;
    spec.deviceId = 0x15C2;
    spec.macType = PARVOX_MAC_TQF_A;
    ASSERT_NO_FATAL_FAILURE(Start(spec));
    // The type is blanked so that parvox_init_shared_code has to work it out again before it fills
    // the slots.
    hw.mac.type = 0;
    ASSERT_EQ(parvox_init_shared_code(&hw), PARVOX_SUCCESS);
    ASSERT_EQ(hw.mac.ops.setup_eee, parvox_setup_eee_Tqe);
    for (uint32_t port : {0u, 1u}) {
        SCOPED_TRACE(port);
        hw.bus.lan_id = port;
        // Each port has its own copy of the link register, 0x4000 apart, selected by lan_id.
        const uint32_t reg = port == 0 ? 0x420C : 0x820C;
        ASSERT_EQ(parvox_write_qrhb_sb_reg(&hw, reg, 0, 0x8001), PARVOX_SUCCESS);
        uint32_t value = 0;
        EXPECT_EQ(parvox_setup_eee(&hw, true), PARVOX_SUCCESS);
        ASSERT_EQ(parvox_read_qrhb_sb_reg(&hw, reg, 0, &value), PARVOX_SUCCESS);
        // Enabling sets bits 24 and 26 and clears bit 15; disabling does the reverse. Bit 0 is
        // unrelated and stays, and the mask ignores the other upper bits.
        EXPECT_EQ(value & 0x0500FFFF, 0x05000001u);
        EXPECT_EQ(Reg(kEeeControl) & 0x30000, 0x30000u);
        EXPECT_EQ(parvox_setup_eee(&hw, false), PARVOX_SUCCESS);
        ASSERT_EQ(parvox_read_qrhb_sb_reg(&hw, reg, 0, &value), PARVOX_SUCCESS);
        EXPECT_EQ(value & 0x0500FFFF, 0x8001u);
        EXPECT_EQ(Reg(kEeeControl) & 0x30000, 0u);
    }
}

TEST_F(ParvoxTqeMac, AntiSpoofingAndPruningSetOneBitEachAndIgnoreNumbersPastTheLastPool) {
    struct Case {
        uint32_t number;
        uint32_t spoofReg;  // 0: nothing written
        uint32_t spoofBit;
        uint32_t pruneReg;
        uint32_t pruneBit;
    };
    // Anti-spoofing keeps 8 pools to a register from bit 16 up: pool 13 is register 0x08200 + 4 *
    // (13 / 8) = 0x08204, bit 16 + 5 = 21. Pruning keeps 32 to a register: pool 40 is 0x050B4, bit
    // 8.
    const Case cases[] = {
        {0, 0x08200, 1u << 16, 0x050B0, 1u << 0},
        {13, 0x08204, 1u << 21, 0x050B0, 1u << 13},
        {40, 0x08214, 1u << 16, 0x050B4, 1u << 8},
        {63, 0x0821C, 1u << 23, 0x050B4, 1u << 31},
        {64, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // The loop goes one register past pool 63's 0x0821C, to 0x08220, where a number of 64
        // would land if it were not refused.
        for (uint32_t reg = 0x08200; reg <= 0x08220; reg += 4) {
            SetReg(reg, 0x5);
        }
        SetReg(0x050B0, 0);
        SetReg(0x050B4, 0);
        ResetCounts();
        parvox_set_ethertype_anti_spoofing(&hw, true, c.number);
        parvox_set_pool_mask_bit(&hw, true, c.number);
        if (c.spoofReg == 0) {
            EXPECT_EQ(counts().writes, 0u);
            continue;
        }
        EXPECT_EQ(Reg(c.spoofReg), 0x5 | c.spoofBit);
        EXPECT_EQ(Reg(c.pruneReg), c.pruneBit);
        EXPECT_EQ(counts().writes, 2u);
        parvox_set_ethertype_anti_spoofing(&hw, false, c.number);
        parvox_set_pool_mask_bit(&hw, false, c.number);
        EXPECT_EQ(Reg(c.spoofReg), 0x5u);
        EXPECT_EQ(Reg(c.pruneReg), 0u);
    }
}

TEST_F(ParvoxTqeMac, CopperPhyLedsSetTheProvisioningBitAndTheMacLed) {
    ASSERT_EQ(parvox_identify_phy(&hw), PARVOX_SUCCESS);
    ASSERT_EQ(parvox_write_phy_reg(&hw, 0xC431, 0x1E, 0x3), PARVOX_SUCCESS);
    // The functions are called directly because the slots of a 0x1563 device hold the generic LED
    // functions.
    EXPECT_EQ(parvox_led_on_t_Tqf(&hw, 1), PARVOX_SUCCESS);
    EXPECT_EQ(PhyReg(0xC431, 0x1E), 0x103u);
    // The LED control register has one byte for each LED, so LED 1 has its mode in bits 8 to 11:
    // 0xE for on and 0xF for off.
    EXPECT_EQ((Reg(kLedControl) >> 8) & 0xF, 0xEu);
    EXPECT_EQ(parvox_led_off_t_Tqf(&hw, 1), PARVOX_SUCCESS);
    EXPECT_EQ(PhyReg(0xC431, 0x1E), 0x3u);
    EXPECT_EQ((Reg(kLedControl) >> 8) & 0xF, 0xFu);
    ResetCounts();
    EXPECT_EQ(parvox_led_on_t_Tqf(&hw, 3), PARVOX_ERR_PARAM);
    // The index is checked before anything else, so a refused LED causes no access to the device
    // at all.
    EXPECT_EQ(counts().calls(), 0u);
}

}  // namespace
}  // namespace parvoxtest
