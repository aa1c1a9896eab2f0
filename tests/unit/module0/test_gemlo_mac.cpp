// Generic MAC operations on the simulated gigabit functions: receive addresses in both
// register layouts, the multicast hash and table, LED modes, the hardware semaphore's two
// phases, the auto-read and primary-disable waits, the software flag of the chipset-hub
// generations, and the alternate address in receive address 0.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqc.h"
#include "shared/gemlo_mac.h"
#include "shared/gemlo_nvm.h"
#include "shared/gemlo_osdep.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

using gemlotest::FunctionSpec;

class GemloMacTest : public gemlotest::GemloTest {};

TEST_F(GemloMacTest, ReceiveAddressesLandWhereEachLayoutKeepsThem) {
    const uint8_t addr[6] = {0x00, 0x1E, 0x6C, 0x12, 0x34, 0x56};
    const uint8_t zero[6] = {};
    struct Case {
        uint16_t deviceId;
        uint32_t index;
        uint32_t low;  // register of the low half
    };
    const Case cases[] = {{0x1521, 0, 0x5400},  {0x1521, 15, 0x5478}, {0x1521, 16, 0x54E0},
                          {0x1521, 31, 0x5558}, {0x1000, 0, 0x0040},  {0x1000, 14, 0x00B0}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Start({.deviceId = c.deviceId}));
        if (c.deviceId == 0x1000) {
            ASSERT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS);
        }
        EXPECT_EQ(model().rarOffset(c.index), c.low) << c.index;
        ASSERT_EQ(gemlo_rar_set(&hw, addr, c.index), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(Reg(c.low), 0x126C1E00u) << std::hex << c.low;
        EXPECT_EQ(Reg(c.low + 4), 0x80005634u);
        ASSERT_EQ(gemlo_rar_set(&hw, zero, c.index), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(Reg(c.low), 0u);
        EXPECT_EQ(Reg(c.low + 4), 0u);  // an all-zero address is not valid
        Stop();
    }
}

TEST_F(GemloMacTest, AnUnloadedAddressEntryIsReloadedOnceThenTaken) {
    ASSERT_NO_FATAL_FAILURE(Start());
    SetReg(0x5400, 0);
    SetReg(0x5404, 0);
    ASSERT_EQ(gemlo_read_mac_addr(&hw), GEMLO_STATUS_SUCCESS);
    const uint8_t expected[6] = {0x02, 0x00, 0x18, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, memcmp(hw.mac.perm_addr, expected, 6));
    EXPECT_EQ(0, memcmp(hw.mac.addr, expected, 6));
    EXPECT_EQ(counts().writesOf[GEMLO_CTRL_EXT], 1u);

    // An NVM whose address words are zero too: one reload, and the zeros are what there is.
    for (uint32_t w = 0; w < 3; w++) {
        SetEepromWord(w, 0);
    }
    SetReg(0x5400, 0);
    SetReg(0x5404, 0);
    ResetCounts();
    ASSERT_EQ(gemlo_read_mac_addr(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(counts().writesOf[GEMLO_CTRL_EXT], 1u);
    const uint8_t zero[6] = {};
    EXPECT_EQ(0, memcmp(hw.mac.perm_addr, zero, 6));
    // A loaded entry is taken without a reload.
    ResetCounts();
    SetReg(0x5400, 0x44332211);
    SetReg(0x5404, 0x80006655);
    ASSERT_EQ(gemlo_read_mac_addr(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(counts().writesOf[GEMLO_CTRL_EXT], 0u);
    const uint8_t loaded[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    EXPECT_EQ(0, memcmp(hw.mac.perm_addr, loaded, 6));
}

// The alternate address behind NVM word 0x37 goes into receive address 0 when the adapter's
// address is read: the block's first three words for function 0, the next three for
// function 1; no pointer, or a multicast address there, leaves the entry as it was.
TEST_F(GemloMacTest, TheAlternateAddressIsProgrammedIntoReceiveAddressZero) {
    struct Case {
        const char* name;
        uint16_t deviceId;
        uint16_t pointer;
        uint16_t function;
        uint16_t first;  // the address's first word (bytes 0 and 1)
        bool taken;
    } cases[] = {
        {"gqm, function 0", 0x10A7, 0x40, 0, 0x1102, true},
        {"gqn, function 1: three words further", 0x10C9, 0x40, 1, 0x1102, true},
        {"no pointer", 0x10A7, 0x0000, 0, 0x1102, false},
        {"erased pointer", 0x10A7, 0xFFFF, 0, 0x1102, false},
        {"multicast address", 0x10A7, 0x40, 0, 0x1103, false},
        {"gqai keeps no alternate address", 0x1521, 0x40, 0, 0x1102, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start({.deviceId = c.deviceId}));
        ASSERT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS);
        SetEepromWord(0x37, c.pointer);
        for (uint32_t w = 0; w < 9; w++) {
            SetEepromWord(0x40 + w, 0xEEEE);  // the other functions' addresses
        }
        const uint32_t block = 0x40u + 3u * c.function;
        SetEepromWord(block, c.first);
        SetEepromWord(block + 1, 0x3322);
        SetEepromWord(block + 2, 0x5544);
        SetReg(0x5400, 0x44332211);
        SetReg(0x5404, 0x80006655);
        hw.bus.func = c.function;
        ASSERT_EQ(gemlo_read_mac_addr(&hw), GEMLO_STATUS_SUCCESS);
        if (c.taken) {
            EXPECT_EQ(Reg(0x5400), 0x33220000u | c.first);
            EXPECT_EQ(Reg(0x5404), 0x80005544u);
            const uint8_t expected[6] = {(uint8_t)c.first, (uint8_t)(c.first >> 8), 0x22, 0x33, 0x44, 0x55};
            EXPECT_EQ(0, memcmp(hw.mac.addr, expected, 6));
        } else {
            EXPECT_EQ(Reg(0x5400), 0x44332211u);
            EXPECT_EQ(Reg(0x5404), 0x80006655u);
        }
        Stop();
    }
}

TEST_F(GemloMacTest, MulticastHashAndTable) {
    struct Case {
        uint16_t registers;
        uint32_t filter;
        uint32_t hash;
    };
    const uint8_t addr[6] = {0x01, 0x00, 0x5E, 0x00, 0x12, 0x34};
    const Case cases[] = {{128, 0, 0x341}, {128, 1, 0x682}, {128, 2, 0xD04}, {128, 3, 0x412},
                          {64, 0, 0x1A0},  {32, 0, 0x0D0},  {16, 0, 0x068}};
    for (const Case& c : cases) {
        gemlo_hw probe = {};
        probe.mac.mc_table_size = c.registers;
        probe.mac.mc_filter_type = c.filter;
        EXPECT_EQ(gemlo_hash_mc_addr(&probe, addr), c.hash) << c.registers << "/" << c.filter;
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    hw.mac.mc_table_size = 128;
    hw.mac.ops.update_mc_addr_list = gemlo_update_mc_addr_list_generic;
    SetReg(0x5200 + 4 * 5, 0xFFFFFFFF);  // a stale bit elsewhere is cleared
    gemlo_update_mc_addr_list(&hw, addr, 1);
    EXPECT_EQ(Reg(0x5200 + 4 * (0x341 >> 5)), 1u << (0x341 & 0x1F));
    EXPECT_EQ(Reg(0x5200 + 4 * 5), 0u);
}

TEST_F(GemloMacTest, LedModesFromTheNvmDefaults) {
    ASSERT_NO_FATAL_FAILURE(Start());
    hw.nvm.ops.read = gemlo_read_nvm_eerd;
    hw.nvm.word_size = 4096;
    hw.nvm.ops.valid_led_default = gemlo_valid_led_default_generic;
    hw.mac.ops.id_led_init = gemlo_id_led_init_generic;
    struct Case {
        uint16_t word4;
        uint32_t mode1;
        uint32_t mode2;
    };
    // LEDCTL as read: 0x4B4A4948 (LED 3..0: mode/invert/blink bits to be replaced or kept).
    const Case cases[] = {
        {0x8911, 0x0F0F4948, 0x0E0F4948},  // the default: LEDs 0 and 1 kept, 2 off, 3 off/on
        {0x0000, 0x0F0F4948, 0x0E0F4948},  // 0 and 0xFFFF read as the default
        {0xFFFF, 0x0F0F4948, 0x0E0F4948},
        // Nibbles 7, 6, 5, 4 for LEDs 0..3: mode 1 off, on, on, on; mode 2 kept, off, on, kept.
        {0x4567, 0x0E0E0E0F, 0x4B0E0F48},
    };
    for (const Case& c : cases) {
        SetEepromWord(4, c.word4);
        SetReg(GEMLO_LEDCTL, 0x4B4A4948);
        ASSERT_EQ(gemlo_id_led_init(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.mac.ledctl_default, 0x4B4A4948u);
        EXPECT_EQ(hw.mac.ledctl_mode1, c.mode1) << std::hex << c.word4;
        EXPECT_EQ(hw.mac.ledctl_mode2, c.mode2) << std::hex << c.word4;
    }
    // Copper: on is mode 2, off is mode 1, cleanup the default.
    hw.phy.media_type = GEMLO_MEDIA_COPPER;
    ASSERT_EQ(gemlo_led_on_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_LEDCTL), hw.mac.ledctl_mode2);
    ASSERT_EQ(gemlo_led_off_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_LEDCTL), hw.mac.ledctl_mode1);
    ASSERT_EQ(gemlo_cleanup_led_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_LEDCTL), 0x4B4A4948u);
    // Blink: the bytes of mode 2 that light the LED (on when not inverted) blink.
    hw.mac.ledctl_default = 0x00400000;
    hw.mac.ledctl_mode2 = 0x0E0F0F0E;
    ASSERT_EQ(gemlo_blink_led_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_LEDCTL), 0x8E8E0F8Eu);
    // Fibre: software pin 0 of the device control register.
    hw.phy.media_type = GEMLO_MEDIA_FIBER;
    ASSERT_EQ(gemlo_led_on_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_CTRL) & (GEMLO_CTRL_SWDPIN0 | GEMLO_CTRL_SWDPIO0), GEMLO_CTRL_SWDPIO0);
    ASSERT_EQ(gemlo_led_off_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_CTRL) & (GEMLO_CTRL_SWDPIN0 | GEMLO_CTRL_SWDPIO0), GEMLO_CTRL_SWDPIN0 | GEMLO_CTRL_SWDPIO0);
    // setup_led refuses to run from another slot.
    EXPECT_EQ(gemlo_setup_led(&hw), GEMLO_STATUS_SUCCESS);  // the default slot
    EXPECT_EQ(gemlo_setup_led_generic(&hw), GEMLO_STATUS_CONFIG_ERROR);
    hw.mac.ops.setup_led = gemlo_setup_led_generic;
    SetReg(GEMLO_LEDCTL, 0x000000C3 | 0x30);
    EXPECT_EQ(gemlo_setup_led(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_LEDCTL), 0x3Fu);  // LED 0 off, bits 4 and 5 kept
}

TEST_F(GemloMacTest, HardwareSemaphorePhases) {
    struct Case {
        const char* knob;
        int64_t value;
        int32_t status;
        uint64_t minimumUs;
    };
    const Case cases[] = {
        {"smbi_stuck", 0, GEMLO_STATUS_SUCCESS, 0},
        {"smbi_stuck", 3, GEMLO_STATUS_SUCCESS, 3 * 50},  // another agent lets go
        {"swesmbi_refused", 1, GEMLO_STATUS_NVM_ERROR, 2000 * 50},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Start({.faults = {{c.knob, c.value}}}));
        const uint64_t before = NowUs();
        EXPECT_EQ(gemlo_get_hw_semaphore_generic(&hw), c.status) << c.knob << " " << c.value;
        EXPECT_GE(NowUs() - before, c.minimumUs);
        const uint32_t swsm = Reg(GEMLO_SWSM);
        if (c.status == GEMLO_STATUS_SUCCESS) {
            EXPECT_EQ(swsm & 3, 3u);
            gemlo_put_hw_semaphore_generic(&hw);
            EXPECT_EQ(Reg(GEMLO_SWSM) & 3, 0u);
        } else if (std::string(c.knob) == "swesmbi_refused") {
            EXPECT_EQ(swsm & 3, 0u);  // the semaphore taken in phase one is given back
        }
        Stop();
    }
    // SMBI held by another agent for all 2000 reads: nothing is written.
    ASSERT_NO_FATAL_FAILURE(Start());
    hooks().read = [](uint32_t offset, uint32_t* value) {
        if (offset == GEMLO_SWSM) {
            *value = GEMLO_SWSM_SMBI;
            return true;
        }
        return false;
    };
    const uint64_t before = NowUs();
    EXPECT_EQ(gemlo_get_hw_semaphore_generic(&hw), GEMLO_STATUS_NVM_ERROR);
    EXPECT_GE(NowUs() - before, 2000u * 50u);
    EXPECT_EQ(counts().readsOf[GEMLO_SWSM], 2000u);
    EXPECT_EQ(counts().writesOf[GEMLO_SWSM], 0u);
}

TEST_F(GemloMacTest, AutoReadAndPrimaryDisableWaits) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(gemlo_get_auto_rd_done_generic(&hw), GEMLO_STATUS_SUCCESS);
    hooks().read = [](uint32_t offset, uint32_t* value) {
        if (offset == GEMLO_EECD) {
            *value = 0;
            return true;
        }
        if (offset == GEMLO_STATUS) {
            *value = GEMLO_STATUS_PRIMARY_ENABLE;  // requests never drain
            return true;
        }
        return false;
    };
    uint64_t before = NowUs();
    EXPECT_EQ(gemlo_get_auto_rd_done_generic(&hw), GEMLO_STATUS_CYCLE_TIMEOUT);
    EXPECT_GE(NowUs() - before, 10000u);
    hw.bus.type = GEMLO_BUS_PCIX;
    ResetCounts();
    EXPECT_EQ(gemlo_disable_pcie_primary(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(counts().calls(), 0u);
    hw.bus.type = GEMLO_BUS_PCIE;
    before = NowUs();
    EXPECT_EQ(gemlo_disable_pcie_primary(&hw), GEMLO_STATUS_PRIMARY_PENDING);
    EXPECT_GE(NowUs() - before, 80000u);
    EXPECT_NE(Reg(GEMLO_CTRL) & GEMLO_CTRL_PRIMARY_DISABLE, 0u);
    hooks() = {};
    EXPECT_EQ(gemlo_disable_pcie_primary(&hw), GEMLO_STATUS_SUCCESS);
}

TEST_F(GemloMacTest, SoftwareFlagAcquireFailsWhenTheFlagIsNeverOurs) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Free: taken and confirmed.
    EXPECT_EQ(gemlo_acquire_swflag_gqy_zt(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_NE(Reg(GEMLO_EXTCNF_CTRL) & GEMLO_EXTCNF_CTRL_SWFLAG, 0u);
    EXPECT_EQ(gemlo_release_swflag_gqy_zt(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_EXTCNF_CTRL) & GEMLO_EXTCNF_CTRL_SWFLAG, 0u);

    // Held by another agent throughout: about 100 ms, the flag left as found, a failure.
    SetReg(GEMLO_EXTCNF_CTRL, GEMLO_EXTCNF_CTRL_SWFLAG);
    counts().logged = GEMLO_EXTCNF_CTRL;
    uint64_t before = NowUs();
    EXPECT_EQ(gemlo_acquire_swflag_gqy_zt(&hw), GEMLO_STATUS_SYNC_TIMEOUT);
    EXPECT_GE(NowUs() - before, 100000u);
    EXPECT_TRUE(counts().log.empty());
    SetReg(GEMLO_EXTCNF_CTRL, 0);

    // The flag never reads back as set: about 200 ms after the write, a failure.
    hooks().read = [](uint32_t offset, uint32_t* value) {
        if (offset == GEMLO_EXTCNF_CTRL) {
            *value = 0;
            return true;
        }
        return false;
    };
    before = NowUs();
    EXPECT_EQ(gemlo_acquire_swflag_gqy_zt(&hw), GEMLO_STATUS_SYNC_TIMEOUT);
    EXPECT_GE(NowUs() - before, 200000u);
    EXPECT_EQ(counts().log.size(), 1u);
}

TEST_F(GemloMacTest, BusInformationAndLanFunction) {
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case {
        uint32_t status;
        uint32_t type, speed, width;
        uint16_t func;
    };
    const Case cases[] = {
        {0x00000000, GEMLO_BUS_PCI, 1, 9, 0},  {0x00001804, GEMLO_BUS_PCI, 2, 10, 1},
        {0x00002008, GEMLO_BUS_PCIX, 2, 9, 2}, {0x0000E00C, GEMLO_BUS_PCIX, 8, 9, 3},
        {0x0000A000, GEMLO_BUS_PCIX, 5, 9, 0},
    };
    for (const Case& c : cases) {
        hooks().read = [&](uint32_t offset, uint32_t* value) {
            if (offset == GEMLO_STATUS) {
                *value = c.status;
                return true;
            }
            return false;
        };
        ASSERT_EQ(gemlo_get_bus_info_pci_generic(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.bus.type, c.type) << std::hex << c.status;
        EXPECT_EQ(hw.bus.speed, c.speed) << std::hex << c.status;
        EXPECT_EQ(hw.bus.width, c.width) << std::hex << c.status;
        EXPECT_EQ(hw.bus.func, c.func) << std::hex << c.status;
    }
}

TEST_F(GemloMacTest, PciConfigurationWords) {
    ASSERT_NO_FATAL_FAILURE(Start());
    uint16_t word = 0;
    gemlo_read_pci_config_word(&hw, 0x00, &word);
    EXPECT_EQ(word, KOR_MAKER_VENDOR_ID);
    gemlo_read_pci_config_word(&hw, 0x02, &word);
    EXPECT_EQ(word, 0x1521);
    word = 0xBEEF;
    gemlo_read_pci_config_word(&hw, 0x102, &word);
    EXPECT_EQ(word, 0xBEEF);
    // Without the PCI-command flag the MWI routines leave configuration space alone.
    gemlo_read_pci_config_word(&hw, 0x04, &word);
    hw.bus.pci_cmd_word = (uint16_t)(word | 0x10);
    gemlo_disable_pci_mwi(&hw);
    uint16_t after = 0;
    gemlo_read_pci_config_word(&hw, 0x04, &after);
    EXPECT_EQ(after, word);
}

}  // namespace
