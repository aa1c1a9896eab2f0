// The gqm class's MAC side on the simulated gqai: the installer and MAC parameters of each
// generation of the class, media detection from the link mode and an SFP module's bytes, the
// PCS speed and duplex, the reset of the later generations and the smaller operations.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqm.h"
#include "shared/gemlo_mac.h"
#include "shared/gemlo_mbx.h"
#include "shared/gemlo_nvm.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

// Each test calls gqm functions on a simulated device and then checks registers, access counters
// and the fields of hw. Start must come first; tests whose cases need a whole set-up or their own
// reset restart the device for each case and end the case with Stop. Where a register has to
// follow a script, read and write hooks answer for chosen offsets and return false for the others,
// which leaves those to the simulation. Counters run until ResetCounts, so an exact count depends
// on where that was last called.
class GemloGqmMacTest : public gemlotest::GemloTest {};

TEST_F(GemloGqmMacTest, InstallerSetsEachGenerationsParameters) {
    struct Case {
        uint16_t deviceId;
        gemlo_mac_type type;
        uint16_t rarCount;
        uint16_t ucTable;
        bool gqsReset;
        bool gqaiVfta;
        bool emulation;
    };
    // 0x1521 and 0xF0F8 both map to GEMLO_MAC_GQAI and differ only in the emulation flag, so that
    // flag has to come from the device ID, not from the type.
    const Case cases[] = {
        {0x10A7, GEMLO_MAC_GQM, 16, 0, false, false, false},  {0x10C9, GEMLO_MAC_GQN, 24, 128, false, false, false},
        {0x150E, GEMLO_MAC_GQS, 24, 128, true, false, false}, {0x1521, GEMLO_MAC_GQAI, 32, 128, true, true, false},
        {0x1F45, GEMLO_MAC_GQAJ, 32, 128, true, true, false}, {0xF0F8, GEMLO_MAC_GQAI, 32, 128, true, true, true},
    };
    for (const Case& c : cases) {
        // A fatal assertion inside a helper only returns from the helper. The macro makes the test
        // return as well, so no case runs on a device that failed to start.
        ASSERT_NO_FATAL_FAILURE(Start());
        hw.device_id = c.deviceId;
        EXPECT_TRUE(gemlo_has_installer(c.type));
        // The whole set-up runs, the PHY initialiser finding the simulated board's PHY.
        EXPECT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS) << std::hex << c.deviceId;
        EXPECT_EQ(hw.phy.id, 0x015403A0u) << std::hex << c.deviceId;
        EXPECT_EQ(hw.phy.type, GEMLO_PHY_HUB_D) << std::hex << c.deviceId;
        // Comparing two truth values checks both directions: the gqs reader must be in the slot
        // from GEMLO_MAC_GQS on and must not be there for the earlier types. The >= relies on the
        // enumerators standing in generation order.
        EXPECT_EQ(hw.phy.ops.read_reg == gemlo_read_phy_reg_gqs, c.type >= GEMLO_MAC_GQS) << std::hex << c.deviceId;
        EXPECT_EQ(hw.mac.type, c.type);
        // These run after the set-up call, so the slots and sizes checked below are the state
        // after both.
        EXPECT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(gemlo_init_mbx_params(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.mbx.ops.init_params, gemlo_init_mbx_params_pf);
        EXPECT_EQ(hw.mac.rar_count, c.rarCount);
        EXPECT_EQ(hw.mac.uc_table_size, c.ucTable);
        EXPECT_EQ(hw.mac.mc_table_size, 128);
        EXPECT_EQ(hw.mac.ops.reset_hw == gemlo_reset_hw_gqs, c.gqsReset);
        // Together with the line above this pins the slot to exactly one of the two reset
        // functions; a third function would fail one of the two checks.
        EXPECT_EQ(hw.mac.ops.reset_hw == gemlo_reset_hw_gqm, !c.gqsReset);
        EXPECT_EQ(hw.mac.ops.write_vfta == gemlo_write_vfta_gqai, c.gqaiVfta);
        EXPECT_EQ(hw.mac.ops.acquire_swfw_sync, gemlo_acquire_swfw_sync_gqm);
        EXPECT_EQ(hw.nvm.ops.acquire, gemlo_acquire_nvm_gqm);
        EXPECT_EQ(hw.mac.emulation_platform != 0, c.emulation);
        EXPECT_EQ(hw.mac.fw_semaphore_present, 1);
        EXPECT_EQ(hw.phy.media_type, GEMLO_MEDIA_COPPER);  // the simulated board's link mode
        Stop();
    }
}

// An SFP module behind I2CCMD: bytes by offset, or every read failing.
struct SfpModule {
    // An offset that was never set reads as 0, because operator[] inserts a zero byte.
    std::map<uint32_t, uint8_t> bytes;
    bool absent = false;
    uint32_t command = 0;
    // Counts the commands written to I2CCMD, one for each byte requested, not the polls for the
    // ready bit.
    uint32_t reads = 0;
};

TEST_F(GemloGqmMacTest, MediaFollowsTheLinkModeAndTheModulesBytes) {
    struct Case {
        const char* name;
        uint32_t linkMode;
        bool mdio;
        // Empty means that every I2C read fails, also in the cases whose link mode never gets as
        // far as asking the module.
        std::optional<std::pair<uint8_t, uint8_t>> module;  // identifier, flag byte
        uint32_t media;
        bool sgmii;
        uint32_t finalLinkMode;
        int32_t status;
    };
    // The module can overrule the link mode. With 0xC00000 and bytes {3, 0x08} the result is
    // copper over SGMII and the mode is rewritten to 0x800000; with 0x800000 and {2, 0x01} it goes
    // the other way, to 0xC00000. Flag 0x20 gives SERDES media yet keeps 0x800000 and SGMII.
    const Case cases[] = {
        {"copper", 0, false, std::nullopt, GEMLO_MEDIA_COPPER, false, 0, 0},
        {"kx", 0x400000, false, std::nullopt, GEMLO_MEDIA_SERDES, false, 0x400000, 0},
        {"sgmii over mdio", 0x800000, true, std::nullopt, GEMLO_MEDIA_COPPER, true, 0x800000, 0},
        {"sgmii copper module", 0x800000, false, {{3, 0x08}}, GEMLO_MEDIA_COPPER, true, 0x800000, 0},
        {"serdes, copper module", 0xC00000, false, {{3, 0x08}}, GEMLO_MEDIA_COPPER, true, 0x800000, 0},
        {"sgmii, fibre module", 0x800000, false, {{2, 0x01}}, GEMLO_MEDIA_SERDES, false, 0xC00000, 0},
        {"100base-fx keeps mode", 0x800000, false, {{3, 0x20}}, GEMLO_MEDIA_SERDES, true, 0x800000, 0},
        {"unknown identifier", 0xC00000, false, {{1, 0x01}}, GEMLO_MEDIA_SERDES, false, 0xC00000, 0},
        {"unrecognised flags", 0x800000, false, {{3, 0x00}}, GEMLO_MEDIA_COPPER, true, 0x800000, 0},
        {"no module, serdes", 0xC00000, false, std::nullopt, GEMLO_MEDIA_SERDES, false, 0xC00000,
         GEMLO_STATUS_PHY_ERROR},
        {"no module, sgmii", 0x800000, false, std::nullopt, GEMLO_MEDIA_COPPER, true, 0x800000, GEMLO_STATUS_PHY_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start());
        hw.mac.type = GEMLO_MAC_GQAI;
        // The hooks capture this variable and sfp by reference, and both live for one pass of the
        // loop, so the device is stopped before the pass ends.
        uint32_t ctrlExt = c.linkMode | 0x80;
        SfpModule sfp;
        sfp.absent = !c.module.has_value();
        if (c.module) {
            sfp.bytes[0] = c.module->first;
            sfp.bytes[6] = c.module->second;
        }
        hooks().read = [&](uint32_t offset, uint32_t* value) {
            if (offset == GEMLO_CTRL_EXT) {
                *value = ctrlExt;
            } else if (offset == GEMLO_MDICNFG) {
                *value = c.mdio ? GEMLO_MDICNFG_EXT_MDIO : 0;
            } else if (offset == GEMLO_I2CCMD) {
                // The byte offset sits in bits 16 to 23 of the last command: 0x00060000 asks for
                // byte 6, the flag byte. The ready bit is set in each answer, so a failure shows
                // through the error bit and not as a timeout.
                const uint32_t byte = (sfp.command >> 16) & 0xFF;
                *value =
                    sfp.absent ? (GEMLO_I2CCMD_READY | GEMLO_I2CCMD_ERROR) : (GEMLO_I2CCMD_READY | sfp.bytes[byte]);
            } else {
                return false;
            }
            return true;
        };
        hooks().write = [&](uint32_t offset, uint32_t value) {
            if (offset == GEMLO_CTRL_EXT) {
                // Keeping the written value lets later reads see it, and lets the test inspect the
                // final link mode and the I2C enable bit.
                ctrlExt = value;
            } else if (offset == GEMLO_I2CCMD) {
                sfp.command = value;
                sfp.reads++;
            } else {
                return false;
            }
            return true;
        };
        // A starting value outside the expected media shows up a call that leaves the field alone.
        // This matters for the failing cases, which must still choose a medium from the link mode.
        hw.phy.media_type = 0xFF;
        EXPECT_EQ(gemlo_get_media_type_gqm(&hw), c.status);
        EXPECT_EQ(hw.phy.media_type, c.media);
        EXPECT_EQ(hw.dev_spec.gqm.sgmii_active != 0, c.sgmii);
        // Identifiers 2 and 3 count as a plugged module, even when the flag byte is not
        // recognised; identifier 1 does not.
        EXPECT_EQ(hw.dev_spec.gqm.module_plugged != 0, c.module.has_value() && c.module->first >= 2);
        EXPECT_EQ(ctrlExt & GEMLO_CTRL_EXT_LINK_MODE_MASK, c.finalLinkMode);
        EXPECT_EQ(ctrlExt & GEMLO_CTRL_EXT_I2C_ENABLE, 0u);  // the I2C interface is given back
        // Only the modes 0x800000 and 0xC00000 without external MDIO ask the module, so the other
        // cases are left out of this count.
        if (sfp.absent && c.linkMode >= 0x800000 && !c.mdio) {
            EXPECT_EQ(sfp.reads, 3u);  // three identifier tries
        }
        Stop();
    }
}

TEST_F(GemloGqmMacTest, PcsSpeedAndDuplex) {
    struct Case {
        gemlo_mac_type type;
        uint32_t pcs;
        uint32_t status;
        uint16_t speed;
        uint16_t duplex;
        bool up;
    };
    // Bit 0 of the PCS value is link, bits 1 and 2 the speed, bit 3 full duplex: 0x0D is up, 1000,
    // full, and 0x03 is up, 100, half. With link clear, 0x0C gives zeros. Status 0x1000 raises
    // GQAJ to 2500 full whatever the PCS value says; GQAI ignores it, and 0x2000 set beside it
    // cancels it.
    const Case cases[] = {
        {GEMLO_MAC_GQAI, 0x0D, 0, 1000, 2, true},      {GEMLO_MAC_GQAI, 0x03, 0, 100, 1, true},
        {GEMLO_MAC_GQAI, 0x09, 0, 10, 2, true},        {GEMLO_MAC_GQAI, 0x0C, 0, 0, 0, false},
        {GEMLO_MAC_GQAJ, 0x05, 0x1000, 2500, 2, true}, {GEMLO_MAC_GQAI, 0x05, 0x1000, 1000, 1, true},
        {GEMLO_MAC_GQAJ, 0x05, 0x3000, 1000, 1, true},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    // The hooks are installed once and follow this pointer. It is null until the loop sets it, so
    // neither register may be read before then.
    const Case* current = nullptr;
    hooks().read = [&](uint32_t offset, uint32_t* value) {
        if (offset == GEMLO_PCS_LSTAT) {
            *value = current->pcs;
        } else if (offset == GEMLO_STATUS) {
            *value = current->status;
        } else {
            return false;
        }
        return true;
    };
    for (const Case& c : cases) {
        current = &c;
        hw.mac.type = c.type;
        // With the link down the call still succeeds and must write 0 to both outputs; these
        // starting values would expose an output left untouched.
        uint16_t speed = 0xFFFF;
        uint16_t duplex = 0xFFFF;
        EXPECT_EQ(gemlo_get_pcs_speed_and_duplex_gqm(&hw, &speed, &duplex), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(speed, c.speed) << std::hex << c.pcs << " " << c.status;
        EXPECT_EQ(duplex, c.duplex);
        EXPECT_EQ(hw.mac.serdes_link_up != 0, c.up);
    }
}

// Both runs use the same MAC type, so a difference between them can only follow from the device
// ID.
TEST_F(GemloGqmMacTest, ResetOfTheLaterGenerationsAndTheDeviceThatSkipsTheFlush) {
    uint64_t statusReads[2] = {};
    const uint16_t ids[2] = {0x1521, 0x0438};
    for (int i = 0; i < 2; i++) {
        ASSERT_NO_FATAL_FAILURE(Start());
        hw.device_id = ids[i];
        hw.mac.type = GEMLO_MAC_GQAI;
        UseEerd(4096);
        counts().logged = GEMLO_CTRL;
        EXPECT_EQ(gemlo_reset_hw_gqs(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_FALSE(counts().log.empty());
        // The last logged CTRL value must carry the reset bit.
        EXPECT_NE(counts().log.back() & GEMLO_CTRL_RST, 0u);
        EXPECT_EQ(counts().writesOf[GEMLO_IMC], 2u);
        EXPECT_EQ(counts().writesOf[GEMLO_RCTL], 1u);
        statusReads[i] = counts().readsOf[GEMLO_STATUS];
        Stop();
    }
    // The flush is a read of STATUS, so the device that skips it makes one read fewer. Comparing
    // the runs avoids fixing how many other STATUS reads a reset makes.
    EXPECT_EQ(statusReads[0], statusReads[1] + 1);
}

TEST_F(GemloGqmMacTest, SmallOperations) {
    ASSERT_NO_FATAL_FAILURE(Start());
    hw.mac.type = GEMLO_MAC_GQAI;
    ResetCounts();
    gemlo_write_vfta_gqai(&hw, 5, 0x00F0);
    // The entry is written ten times for one call. Entry 5 lies at VFTA + 20, four bytes to an
    // entry.
    EXPECT_EQ(counts().writesOf[GEMLO_VFTA + 4 * 5], 10u);
    EXPECT_EQ(Reg(GEMLO_VFTA + 4 * 5), 0x00F0u);
    gemlo_clear_vfta_gqai(&hw);
    EXPECT_EQ(Reg(GEMLO_VFTA + 4 * 5), 0u);
    // Checks an entry the single write above did not address, so its ten writes come from the
    // clear alone; entry 5 has twenty by now.
    EXPECT_EQ(counts().writesOf[GEMLO_VFTA + 4 * 127], 10u);

    // Starting from all ones proves that the field is cleared before it is set: bits 10 to 19 must
    // end as 63, where a plain OR would leave 0x000FFC00.
    SetReg(0x00404, 0xFFFFFFFF);
    gemlo_config_collision_dist_gqm(&hw);
    EXPECT_EQ(Reg(0x00404) & 0x000FFC00, 0x0000FC00u);

    EXPECT_EQ(gemlo_rx_buffer_size_gqs(0), 36);
    EXPECT_EQ(gemlo_rx_buffer_size_gqs(10), 140);
    // Index 10 is the last with a size; beyond it the result is 0.
    EXPECT_EQ(gemlo_rx_buffer_size_gqs(11), 0);

    // Port 2 waits for its own done bit only.
    hw.bus.func = 2;
    // Bits 18 and 19 are set but port 2 looks at bit 20, so the first call waits its full 100 ms
    // and still reports success.
    uint32_t done = 0x00040000 | 0x00080000;
    hooks().read = [&done](uint32_t offset, uint32_t* value) {
        if (offset != 0x01010) {
            return false;
        }
        *value = done;
        return true;
    };
    uint64_t before = NowUs();
    EXPECT_EQ(gemlo_get_cfg_done_gqm(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_GE(NowUs() - before, 100u * 1000u);
    done = 0x00100000;
    // An upper bound needs virtual time, since a loaded host's real time would add to NowUs. The
    // lower bound above can only gain from it.
    const uint64_t virtualBefore = VirtualUs();
    EXPECT_EQ(gemlo_get_cfg_done_gqm(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_LT(VirtualUs() - virtualBefore, 1000u);
}

TEST_F(GemloGqmMacTest, SerdesPowerUpAndTheSwitchControlOfEachGeneration) {
    ASSERT_NO_FATAL_FAILURE(Start());
    hw.mac.type = GEMLO_MAC_GQAI;
    SetReg(0x04200, 0);
    hw.phy.media_type = GEMLO_MEDIA_COPPER;
    gemlo_power_up_serdes_link_gqm(&hw);
    EXPECT_EQ(Reg(0x04200) & 0x8, 0u);  // copper without SGMII: nothing to power
    // The medium stays copper; SGMII alone now makes the call set the power bit.
    hw.dev_spec.gqm.sgmii_active = 1;
    gemlo_power_up_serdes_link_gqm(&hw);
    EXPECT_EQ(Reg(0x04200) & 0x8, 0x8u);

    struct Case {
        gemlo_mac_type type;
        uint32_t reg;  // 0: none
    };
    const Case cases[] = {{GEMLO_MAC_GQN, 0x03500},
                          {GEMLO_MAC_GQAI, 0x05ACC},
                          {GEMLO_MAC_GQAJ, 0x05ACC},
                          {GEMLO_MAC_GQS, 0},
                          {GEMLO_MAC_GQM, 0}};
    for (const Case& c : cases) {
        hw.mac.type = c.type;
        // Both candidate registers are zeroed so that no value from the previous generation can
        // satisfy this one.
        SetReg(0x03500, 0);
        SetReg(0x05ACC, 0);
        ResetCounts();
        gemlo_set_vmdq_anti_spoofing_gqm(&hw, true, 3);
        // Loopback shares the register with anti-spoofing, so each call must keep the other's
        // bits: bit 31 and the spoofing bits are expected side by side.
        gemlo_set_vmdq_loopback_gqm(&hw, true);
        if (c.reg == 0) {
            EXPECT_EQ(counts().writes, 0u) << c.type;
            continue;
        }
        // Every pool's MAC and VLAN anti-spoofing on, but pool 3's two bits.
        EXPECT_EQ(Reg(c.reg), 0x80000000u | (0xFFFFu & ~((1u << 3) | (1u << 10)))) << c.type;
        gemlo_set_vmdq_anti_spoofing_gqm(&hw, false, 3);
        gemlo_set_vmdq_loopback_gqm(&hw, false);
        EXPECT_EQ(Reg(c.reg), 0u);
    }
    // Bit 0 is preset to show that replication changes bit 30 alone, both when it is set and when
    // it is cleared.
    SetReg(0x0581C, 0x1);
    gemlo_set_vmdq_replication_gqm(&hw, true);
    EXPECT_EQ(Reg(0x0581C), 0x40000001u);
    gemlo_set_vmdq_replication_gqm(&hw, false);
    EXPECT_EQ(Reg(0x0581C), 0x1u);
}

}  // namespace
