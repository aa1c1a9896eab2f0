// Energy-efficient Ethernet and power-down of the gqm class on the simulated gqai and gqaj:
// the MAC's EEE registers per speed and switched off, the M88 PHY's EEE advertisement behind
// its MMD window, the PHY's indirect (EMI) registers, the copper power-down and the SerDes
// shutdown, both kept off while manageability passes traffic through.
#include <gtest/gtest.h>

#include <map>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqm.h"
#include "shared/gemlo_host_interface.h"
#include "shared/gemlo_link.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

constexpr uint32_t kEeeIpcnfg = 0x00E38;
constexpr uint32_t kEeeEeer = 0x00E30;
constexpr uint32_t kEeeSetup = 0x00E34;
constexpr uint32_t kEeeLpiBits = 0x00070000;
constexpr uint32_t kEeePcsCfg = 0x04200;
constexpr uint16_t kEeeGqajDevice = 0x1F45;

// A paged PHY (page select in register 22) with the clause-45 window of registers 13 and 14.
struct EeePhy {
    std::map<uint32_t, uint16_t> regs;  // page << 8 | register
    std::map<uint32_t, uint16_t> mmd;   // device << 16 | register
    uint16_t page = 0;
    uint16_t mmdControl = 0;
    uint16_t mmdAddress = 0;
    uint32_t writes = 0;
};
EeePhy gEeePhy;

int32_t EeePhyRead(gemlo_hw*, uint32_t reg, uint16_t* data) {
    if (reg == GEMLO_MMD_DATA) {
        const uint32_t key = (uint32_t)(gEeePhy.mmdControl & 0x1F) << 16;
        *data = (gEeePhy.mmdControl & 0x4000) != 0 ? gEeePhy.mmd[key | gEeePhy.mmdAddress] : gEeePhy.mmdAddress;
        return GEMLO_STATUS_SUCCESS;
    }
    *data = gEeePhy.regs[(uint32_t)gEeePhy.page << 8 | reg];
    return GEMLO_STATUS_SUCCESS;
}

int32_t EeePhyWrite(gemlo_hw*, uint32_t reg, uint16_t data) {
    gEeePhy.writes++;
    if (reg == 22) {
        gEeePhy.page = data;
    } else if (reg == GEMLO_MMD_CTRL) {
        gEeePhy.mmdControl = data;
    } else if (reg == GEMLO_MMD_DATA) {
        if ((gEeePhy.mmdControl & 0x4000) != 0) {
            gEeePhy.mmd[(uint32_t)(gEeePhy.mmdControl & 0x1F) << 16 | gEeePhy.mmdAddress] = data;
        } else {
            gEeePhy.mmdAddress = data;
        }
    } else {
        gEeePhy.regs[(uint32_t)gEeePhy.page << 8 | reg] = data;
    }
    return GEMLO_STATUS_SUCCESS;
}

class GemloEeePowerTest : public gemlotest::GemloTest {
protected:
    void StartDevice(uint16_t device = 0x1521, nlohmann::json faults = nlohmann::json::object()) {
        gemlotest::FunctionSpec spec;
        spec.deviceId = device;
        spec.faults = faults;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
        hw.phy.media_type = GEMLO_MEDIA_COPPER;
        gEeePhy = {};
        hw.phy.ops.read_reg = EeePhyRead;
        hw.phy.ops.write_reg = EeePhyWrite;
    }
    // Manageability passing traffic through: firmware in pass-through mode receiving traffic.
    void PassThrough(bool on) { SetReg(GEMLO_MANC, on ? GEMLO_MANC_RCV_TCO_EN : 0); }
};

TEST_F(GemloEeePowerTest, GqaiEeeFollowsTheSpeedsAndSwitchesOff) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    struct Row {
        const char* name;
        bool disable;
        bool adv1g;
        bool adv100m;
        uint32_t ipcnfgBefore;
        uint32_t ipcnfgAfter;
        uint32_t eeerBefore;
        uint32_t eeerAfter;
    };
    const Row rows[] = {
        {"both speeds", false, true, true, 0x00000001, 0x0000000D, 0x00000010, 0x00070010},
        {"1 Gb/s only", false, true, false, 0x00000004, 0x00000008, 0, kEeeLpiBits},
        {"100 Mb/s only", false, false, true, 0x00000008, 0x00000004, 0, kEeeLpiBits},
        {"neither speed keeps the idle on", false, false, false, 0x0000000C, 0, 0, kEeeLpiBits},
        {"switched off", true, true, true, 0x0000000D, 0x00000001, 0x00870010, 0x00800010},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        hw.dev_spec.gqm.eee_disable = r.disable ? 1 : 0;
        SetReg(kEeeIpcnfg, r.ipcnfgBefore);
        SetReg(kEeeEeer, r.eeerBefore);
        EXPECT_EQ(gemlo_set_eee_gqai(&hw, r.adv1g, r.adv100m), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(Reg(kEeeIpcnfg), r.ipcnfgAfter);
        EXPECT_EQ(Reg(kEeeEeer), r.eeerAfter);
    }
    // The LPI clock stop set does not stop the set-up.
    hw.dev_spec.gqm.eee_disable = 0;
    SetReg(kEeeSetup, 0x00800000);
    SetReg(kEeeEeer, 0);
    EXPECT_EQ(gemlo_set_eee_gqai(&hw, true, true), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(kEeeEeer), kEeeLpiBits);
}

TEST_F(GemloEeePowerTest, GqaiEeeLeavesOtherMacsAndMediaAlone) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    hw.dev_spec.gqm.eee_disable = 0;
    for (auto [type, media] :
         {std::pair{GEMLO_MAC_GQS, GEMLO_MEDIA_COPPER}, std::pair{GEMLO_MAC_GQAI, GEMLO_MEDIA_SERDES}}) {
        SCOPED_TRACE(type);
        hw.mac.type = type;
        hw.phy.media_type = media;
        SetReg(kEeeIpcnfg, 0);
        SetReg(kEeeEeer, 0);
        EXPECT_EQ(gemlo_set_eee_gqai(&hw, true, true), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(Reg(kEeeIpcnfg), 0u);
        EXPECT_EQ(Reg(kEeeEeer), 0u);
    }
}

TEST_F(GemloEeePowerTest, GqajEeeAdvertisesThroughTheM88Phy) {
    ASSERT_NO_FATAL_FAILURE(StartDevice(kEeeGqajDevice));
    hw.phy.id = GEMLO_PHY_ID_M88E1543;
    const uint32_t adv = 7u << 16 | 60;
    struct Row {
        const char* name;
        bool disable;
        bool adv1g;
        bool adv100m;
        uint16_t before;
        uint16_t after;
        bool pageEnabled;
    };
    const Row rows[] = {
        {"both", false, true, true, 0x0001, 0x0007, true},
        {"1 Gb/s", false, true, false, 0x0002, 0x0004, true},
        {"100 Mb/s", false, false, true, 0x0004, 0x0002, true},
        {"off", true, true, true, 0x0007, 0x0001, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        gEeePhy = {};
        gEeePhy.mmd[adv] = r.before;
        gEeePhy.regs[18u << 8 | 0] = 0x0100;
        hw.dev_spec.gqm.eee_disable = r.disable ? 1 : 0;
        EXPECT_EQ(gemlo_set_eee_gqaj(&hw, r.adv1g, r.adv100m), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(gEeePhy.mmd[adv], r.after);
        EXPECT_EQ(gEeePhy.regs[18u << 8 | 0], r.pageEnabled ? 0x0101 : 0x0100);
        EXPECT_EQ(gEeePhy.page, 0);
    }

    // The PCS status's low-power indications.
    for (auto [pcs, expected] : {std::pair{0x0400, true}, std::pair{0x0800, true}, std::pair{0x0004, false}}) {
        gEeePhy.mmd[3u << 16 | 1] = (uint16_t)pcs;
        bool on = !expected;
        EXPECT_EQ(gemlo_get_eee_status_gqaj(&hw, &on), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(on, expected) << pcs;
    }

    // Another PHY: nothing is touched, the output is left as it was.
    hw.phy.id = 0x01410C00;
    gEeePhy = {};
    EXPECT_EQ(gemlo_set_eee_gqaj(&hw, true, true), GEMLO_STATUS_SUCCESS);
    bool untouched = true;
    EXPECT_EQ(gemlo_get_eee_status_gqaj(&hw, &untouched), GEMLO_STATUS_SUCCESS);
    EXPECT_TRUE(untouched);
    EXPECT_EQ(gEeePhy.writes, 0u);
}

TEST_F(GemloEeePowerTest, EmiAccessGoesThroughAddressAndDataRegisters) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    uint16_t value = 0x1234;
    EXPECT_EQ(__gemlo_access_emi_reg(&hw, 0x040E, &value, false), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gEeePhy.regs[16], 0x040E);
    EXPECT_EQ(gEeePhy.regs[17], 0x1234);
    gEeePhy.regs[17] = 0xBEEF;
    value = 0;
    EXPECT_EQ(gemlo_read_emi_reg(&hw, 0x182E, &value), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gEeePhy.regs[16], 0x182E);
    EXPECT_EQ(value, 0xBEEF);
}

TEST_F(GemloEeePowerTest, CopperPowerDownKeptOffUnderPassThroughOrBlockedReset) {
    ASSERT_NO_FATAL_FAILURE(StartDevice(0x1521, {{"mng_mode", 2}}));
    struct Row {
        const char* name;
        bool passThrough;
        bool blocked;
        bool checker;
        bool poweredDown;
    };
    const Row rows[] = {
        {"free", false, false, true, true},
        {"pass-through", true, false, true, false},
        {"reset blocked", false, true, true, false},
        {"no reset check", false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PassThrough(r.passThrough);
        SetReg(GEMLO_FACTPS, 0);
        SetReg(GEMLO_MANC, Reg(GEMLO_MANC) | (r.blocked ? GEMLO_MANC_BLK_PHY_RST_ON_IDE : 0));
        hw.phy.ops.check_reset_block = r.checker ? gemlo_check_reset_block_generic : nullptr;
        gEeePhy = {};
        gemlo_power_down_phy_copper_base(&hw);
        EXPECT_EQ((gEeePhy.regs[GEMLO_PHY_CONTROL] & GEMLO_MII_CR_POWER_DOWN) != 0, r.poweredDown);
    }
}

TEST_F(GemloEeePowerTest, SerdesShutdownOnlyWithoutPassThrough) {
    ASSERT_NO_FATAL_FAILURE(StartDevice(0x1521, {{"mng_mode", 2}}));
    ASSERT_EQ(hw.mac.ops.shutdown_serdes, gemlo_shutdown_serdes_link_gqm);
    struct Row {
        const char* name;
        uint32_t media;
        bool sgmii;
        bool passThrough;
        bool shutDown;
    };
    const Row rows[] = {
        {"serdes", GEMLO_MEDIA_SERDES, false, false, true},
        {"sgmii copper", GEMLO_MEDIA_COPPER, true, false, true},
        {"serdes under pass-through", GEMLO_MEDIA_SERDES, false, true, false},
        {"copper", GEMLO_MEDIA_COPPER, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        hw.phy.media_type = r.media;
        hw.dev_spec.gqm.sgmii_active = r.sgmii ? 1 : 0;
        PassThrough(r.passThrough);
        SetReg(GEMLO_FACTPS, 0);
        SetReg(kEeePcsCfg, 0x00000009);
        SetReg(GEMLO_CTRL_EXT, Reg(GEMLO_CTRL_EXT) & ~GEMLO_CTRL_EXT_SDP3_DATA);
        const uint64_t start = NowUs();
        gemlo_shutdown_serdes(&hw);
        EXPECT_EQ(Reg(kEeePcsCfg), r.shutDown ? 0x00000001u : 0x00000009u);
        EXPECT_EQ((Reg(GEMLO_CTRL_EXT) & GEMLO_CTRL_EXT_SDP3_DATA) != 0, r.shutDown);
        if (r.shutDown) {
            EXPECT_GE(NowUs() - start, 1000u);
            gemlo_power_up_serdes(&hw);
            EXPECT_EQ(Reg(kEeePcsCfg), 0x00000009u) << "powered up again";
        }
    }
}

}  // namespace
