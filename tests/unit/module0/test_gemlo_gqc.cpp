// The gqc generation's operations on the simulated gqc function: the address from the NVM,
// reset, hardware initialisation with its link and flow-control set-up in the old register
// layout, LEDs and the counters it clears.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqc.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

class GemloGqcTest : public gemlotest::GemloTest {
protected:
    void StartGqc() {
        ASSERT_NO_FATAL_FAILURE(Start({.deviceId = 0x1000}));
        ASSERT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS);
        ResetCounts();
    }
};

TEST_F(GemloGqcTest, AddressComesFromTheFirstThreeNvmWords) {
    ASSERT_NO_FATAL_FAILURE(StartGqc());
    ASSERT_EQ(gemlo_read_mac_addr(&hw), GEMLO_STATUS_SUCCESS);
    for (uint32_t i = 0; i < 3; i++) {
        const uint16_t word = EepromWord(i);
        EXPECT_EQ(hw.mac.perm_addr[2 * i], word & 0xFF);
        EXPECT_EQ(hw.mac.perm_addr[2 * i + 1], word >> 8);
    }
    EXPECT_EQ(0, memcmp(hw.mac.addr, hw.mac.perm_addr, 6));
    EXPECT_EQ(hw.mac.perm_addr[0], 0x02);
    EXPECT_EQ(hw.mac.perm_addr[2], 0x18);
    // A failed NVM read is reported.
    hw.nvm.word_size = 2;
    EXPECT_EQ(gemlo_read_mac_addr(&hw), GEMLO_STATUS_NVM_ERROR);
}

TEST_F(GemloGqcTest, ResetMasksInterruptsResetsAndReloads) {
    ASSERT_NO_FATAL_FAILURE(StartGqc());
    counts().logged = GEMLO_CTRL;
    ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(counts().writesOf[GEMLO_IMC], 2u);
    ASSERT_EQ(counts().log.size(), 1u);
    EXPECT_NE(counts().log[0] & GEMLO_CTRL_RST, 0u);
    EXPECT_EQ(counts().writesOf[GEMLO_CTRL_EXT], 1u);  // the NVM reload
    EXPECT_EQ(counts().readsOf[GEMLO_ICR], 1u);
}

TEST_F(GemloGqcTest, InitialisationSetsUpLinkAndFlowControlInTheOldLayout) {
    ASSERT_NO_FATAL_FAILURE(StartGqc());
    SetEepromWord(0x0F, 0x3000);  // the NVM asks for full flow control
    hw.fc.pause_time = 0x0680;
    SetReg(0x0200 + 4 * 7, 0xFFFFFFFF);  // a stale multicast entry
    SetReg(0x0040 + 8 * 3, 0x12345678);  // a stale receive address
    ASSERT_EQ(gemlo_init_hw(&hw), GEMLO_STATUS_SUCCESS);
    // gqc cannot send pause frames: full becomes receive pause only.
    EXPECT_EQ(hw.fc.requested_mode, GEMLO_FC_RX_PAUSE);
    EXPECT_EQ(hw.fc.current_mode, GEMLO_FC_RX_PAUSE);
    EXPECT_EQ(Reg(GEMLO_FCAL), 0x00C28001u);
    EXPECT_EQ(Reg(GEMLO_FCAH), 0x00000100u);
    EXPECT_EQ(Reg(GEMLO_FCT), 0x00008808u);
    EXPECT_EQ(Reg(GEMLO_FCTTV), 0x0680u);
    // Without transmit pause the thresholds are 0, written at gqc's own offsets.
    EXPECT_EQ(counts().writesOf[0x00168], 1u);
    EXPECT_EQ(counts().writesOf[0x00160], 1u);
    EXPECT_EQ(counts().writesOf[GEMLO_FCRTL], 0u);
    EXPECT_EQ(Reg(0x0200 + 4 * 7), 0u);
    EXPECT_EQ(Reg(0x0040 + 8 * 3), 0u);
    // Its counters beyond the base set are read to clear them.
    for (uint32_t reg : {0x0405Cu, 0x040ECu, 0x04000u, 0x0414Cu}) {
        EXPECT_EQ(counts().readsOf[reg], 1u) << std::hex << reg;
    }
    // The bus is conventional PCI of unknown speed and width.
    ASSERT_EQ(gemlo_get_bus_info(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.bus.type, GEMLO_BUS_PCI);
    EXPECT_EQ(hw.bus.speed, 0u);
}

TEST_F(GemloGqcTest, LedsDriveSoftwarePinZero) {
    ASSERT_NO_FATAL_FAILURE(StartGqc());
    ASSERT_EQ(gemlo_led_on(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_CTRL) & 0x00440000u, 0x00440000u);
    ASSERT_EQ(gemlo_led_off(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_CTRL) & 0x00440000u, 0x00400000u);
}

}  // namespace
