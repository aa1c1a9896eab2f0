// The embedded generations TQF_x (0x15AB) and TQF_a (0x15C2) on simulated functions: their
// initialisers, the shadow RAM they reach through the host interface (TQF_a's EEPROM size
// through its own register map), the sideband to the internal PHY and the KR ports' pause
// bits set through it, the TQF_x SW/FW sync with its I2C multiplexer, and media, PHY and link
// answers by device.
#include <vector>

#include "shared/parvox_api.h"
#include "shared/parvox_generations.h"
#include "shared/parvox_host_interface.h"
#include "shared/parvox_tqf_link.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

constexpr uint32_t kQrhbControl = 0x11144;
constexpr uint32_t kQrhbData = 0x11148;
constexpr uint32_t kQrhbBusy = 0x80000000;
constexpr uint32_t kEsdp = 0x00020;
constexpr uint32_t kEsdpI2cPort1 = 0x2;

struct Generation {
    const char* name;
    uint16_t deviceId;
    uint32_t macType;
    uint32_t swfwSync;  // its SW/FW sync register (map entry 6)
};
constexpr Generation kTqfX = {"TQF_x", 0x15AB, PARVOX_MAC_TQF_X, 0x10160};
constexpr Generation kTqfA = {"TQF_a", 0x15C2, PARVOX_MAC_TQF_A, 0x15F78};

class ParvoxTqf : public ParvoxTest {
protected:
    void StartGeneration(const Generation& g) {
        FunctionSpec spec;
        spec.deviceId = g.deviceId;
        spec.macType = g.macType;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        hw.mac.type = 0;
        ASSERT_EQ(parvox_init_shared_code(&hw), PARVOX_SUCCESS);
        ASSERT_EQ(hw.mac.type, g.macType);
        ResetCounts();
    }
    // The SW/FW sync's software bits are all given back (a look takes its register semaphore,
    // which the look returns).
    void ExpectReleased(const Generation& g) {
        const uint32_t sync = Reg(g.swfwSync);
        SetReg(g.swfwSync, sync & 0x7FFFFFFF);
        EXPECT_EQ(sync & 0x1C0F, 0u) << "SW/FW sync software bits";
    }
};

TEST_F(ParvoxTqf, InitialisersInstallTheHostInterfaceShadowRamAndTheGenerationsSync) {
    for (const Generation& g : {kTqfX, kTqfA}) {
        SCOPED_TRACE(g.name);
        ASSERT_NO_FATAL_FAILURE(StartGeneration(g));
        const parvox_eeprom_operations& e = hw.eeprom.ops;
        // The EEPROM size comes through the register map (0x15FF8 on TQF_a), the words
        // through the firmware.
        EXPECT_EQ(e.init_params, parvox_init_eeprom_params_Tqd);
        EXPECT_EQ(e.read, parvox_read_ee_hostif_Tqe);
        EXPECT_EQ(e.read_buffer, parvox_read_ee_hostif_buffer_Tqe);
        EXPECT_EQ(e.write, parvox_write_ee_hostif_Tqe);
        EXPECT_EQ(e.validate_checksum, parvox_validate_eeprom_checksum_Tqe);
        EXPECT_EQ(e.update_checksum, parvox_update_eeprom_checksum_Tqe);
        const parvox_mac_operations& m = hw.mac.ops;
        EXPECT_EQ(m.acquire_swfw_sync,
                  g.macType == PARVOX_MAC_TQF_X ? parvox_acquire_swfw_sync_Tqf : parvox_acquire_swfw_sync_Tqg);
        EXPECT_EQ(m.read_qrhb_sb_reg, parvox_read_qrhb_sb_reg_tqe);
        EXPECT_EQ(m.write_qrhb_sb_reg, parvox_write_qrhb_sb_reg_tqe);
        // What the embedded parts do not have.
        EXPECT_EQ(m.get_san_mac_addr, nullptr);
        EXPECT_EQ(m.get_wwn_prefix, nullptr);
        EXPECT_EQ(m.bypass_rw, nullptr);
        EXPECT_EQ(m.get_thermal_sensor_data, nullptr);
        EXPECT_EQ(m.read_autoc, nullptr);
        EXPECT_EQ(hw.bus.type, 4u);
        EXPECT_EQ(hw.link.addr, g.macType == PARVOX_MAC_TQF_X ? PARVOX_RETIMER_I2C_ADDRESS : 0);

        // The shadow RAM as the firmware serves it: size, checksum and, on TQF_a, the
        // feature-list pointer.
        ASSERT_EQ(e.init_params(&hw), PARVOX_SUCCESS);
        EXPECT_EQ(hw.eeprom.word_size, (uint16_t)(Chip().words()));
        uint16_t checksum = 0;
        EXPECT_EQ(parvox_validate_eeprom_checksum(&hw, &checksum), PARVOX_SUCCESS);
        EXPECT_EQ(checksum, EepromWord(0x3F));
        uint16_t pointer = 0;
        ASSERT_EQ(parvox_read_eeprom(&hw, 0x49, &pointer), PARVOX_SUCCESS);
        EXPECT_EQ(pointer, g.macType == PARVOX_MAC_TQF_A ? 0x0400 : 0xFFFF);
        ExpectReleased(g);
        Stop();
    }
}

TEST_F(ParvoxTqf, SidebandCarriesAddressTargetAndDataAndReportsBusyAndErrors) {
    ASSERT_NO_FATAL_FAILURE(StartGeneration(kTqfA));
    // A read: the control word names the register and the target; the data register answers.
    SetReg(kQrhbData, 0x12345678);
    uint32_t value = 0;
    ASSERT_EQ(parvox_read_qrhb_sb_reg(&hw, 0x420C, 2, &value), PARVOX_SUCCESS);
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_EQ(Reg(kQrhbControl), 0x2000420Cu);
    // A write puts the value into the data register after the control word.
    ASSERT_EQ(parvox_write_qrhb_sb_reg(&hw, 0x822C, 0, 0x30000000), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(kQrhbData), 0x30000000u);
    EXPECT_EQ(Reg(kQrhbControl), 0x822Cu);
    ExpectReleased(kTqfA);

    // A status in bits 18:19 of the final control word fails the access and the data
    // register is not read (the simulated register keeps the control word written, so an
    // address with those bits reads back as an error status).
    SetReg(kQrhbData, 0xDEADBEEF);
    value = 0;
    EXPECT_EQ(parvox_read_qrhb_sb_reg(&hw, 0x000C0000, 0, &value), PARVOX_ERR_PHY);
    EXPECT_EQ(value, 0u);
    ExpectReleased(kTqfA);

    // Busy that never clears: 100 polls 10 us apart, then -3, the sync given back.
    SetReg(kQrhbControl, kQrhbBusy);
    ResetCounts();
    EXPECT_EQ(parvox_write_qrhb_sb_reg(&hw, 0x4010, 0, 1), PARVOX_ERR_PHY);
    EXPECT_EQ(counts().readsOf[kQrhbControl], 100u);
    EXPECT_EQ(counts().writesOf[kQrhbData], 0u) << "nothing sent while busy";
    ExpectReleased(kTqfA);
}

TEST_F(ParvoxTqf, FlowControlSetsThePauseBitsOfTheKrPortsAutonegotiation) {
    ASSERT_NO_FATAL_FAILURE(StartGeneration(kTqfX));
    constexpr uint32_t kSymmetric = 1u << 28;
    constexpr uint32_t kAsymmetric = 1u << 29;
    constexpr uint32_t kOther = 0x00000105;  // bits the set-up leaves alone
    const struct {
        uint8_t port;
        uint32_t mode;
        bool strict;
        int status;
        uint32_t pause;  // the bits written, when the write happens
        uint32_t control;
    } cases[] = {
        {0, PARVOX_FC_NONE, false, PARVOX_SUCCESS, 0, 0x422C},
        {0, PARVOX_FC_RX_PAUSE, false, PARVOX_SUCCESS, kSymmetric | kAsymmetric, 0x422C},
        {0, PARVOX_FC_TX_PAUSE, false, PARVOX_SUCCESS, kAsymmetric, 0x422C},
        {1, PARVOX_FC_FULL, false, PARVOX_SUCCESS, kSymmetric | kAsymmetric, 0x822C},
        {1, PARVOX_FC_DEFAULT, false, PARVOX_SUCCESS, kSymmetric | kAsymmetric, 0x822C},
        {0, 4, false, PARVOX_ERR_CONFIG, 0, 0},
        {0, PARVOX_FC_RX_PAUSE, true, PARVOX_ERR_INVALID_LINK_SETTINGS, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "port " << (int)c.port << " mode " << c.mode);
        hw.bus.lan_id = c.port;
        hw.fc.requested_mode = c.mode;
        hw.fc.strict_pause_rules = c.strict;
        hw.fc.fc_autoneg_off = 0;
        // The internal PHY's register as the set-up finds it (the sideband reaches it).
        ASSERT_EQ(parvox_write_qrhb_sb_reg(&hw, c.port != 0 ? 0x822C : 0x422C, 0, kOther | kAsymmetric),
                  PARVOX_SUCCESS);
        SetReg(kQrhbControl, 0);
        EXPECT_EQ(parvox_setup_fc(&hw), c.status);
        if (c.status != PARVOX_SUCCESS) {
            EXPECT_EQ(Reg(kQrhbControl), 0u) << "no sideband access";
            EXPECT_EQ(hw.fc.fc_autoneg_off, 0);
            continue;
        }
        EXPECT_EQ(Reg(kQrhbControl), c.control);
        EXPECT_EQ(Reg(kQrhbData), kOther | c.pause);
        EXPECT_EQ(hw.fc.fc_autoneg_off, 1);
        if (c.mode == PARVOX_FC_DEFAULT) {
            EXPECT_EQ(hw.fc.requested_mode, (uint32_t)PARVOX_FC_FULL);
        }
        ExpectReleased(kTqfX);
    }
}

TEST_F(ParvoxTqf, TqfXSyncSwitchesTheI2cMultiplexerOnPortOneOnly) {
    ASSERT_NO_FATAL_FAILURE(StartGeneration(kTqfX));
    const struct {
        uint8_t port;
        uint32_t mask;
        bool switched;
    } cases[] = {{1, 0x0800, true}, {1, 0x1000, true}, {1, 0x0002, false}, {0, 0x0800, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "port " << (int)c.port << " mask " << std::hex << c.mask);
        hw.bus.lan_id = c.port;
        SetReg(kEsdp, 0);
        ASSERT_EQ(hw.mac.ops.acquire_swfw_sync(&hw, c.mask), PARVOX_SUCCESS);
        EXPECT_EQ((Reg(kEsdp) & kEsdpI2cPort1) != 0, c.switched) << "while held";
        hw.mac.ops.release_swfw_sync(&hw, c.mask);
        EXPECT_EQ(Reg(kEsdp) & kEsdpI2cPort1, 0u) << "after the release";
        ExpectReleased(kTqfX);
    }
}

TEST_F(ParvoxTqf, MediaPhyAndLinkCapabilitiesByDevice) {
    const struct {
        uint16_t device;
        uint32_t macType;
        uint32_t media;
        uint32_t phy;  // after identification
        uint32_t speeds;
        bool autoneg;
        int identified = PARVOX_SUCCESS;
    } cases[] = {
        {0x15AB, PARVOX_MAC_TQF_X, PARVOX_MEDIA_BACKPLANE, PARVOX_PHY_INTERNAL_KR,
         PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL, true},
        {0x15C2, PARVOX_MAC_TQF_A, PARVOX_MEDIA_BACKPLANE, PARVOX_PHY_INTERNAL_KR,
         PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL, true},
        {0x15C3, PARVOX_MAC_TQF_A, PARVOX_MEDIA_BACKPLANE, PARVOX_PHY_INTERNAL_KR, PARVOX_LINK_SPEED_1GB_FULL, true},
        {0x15AA, PARVOX_MAC_TQF_X, PARVOX_MEDIA_BACKPLANE, PARVOX_PHY_INTERNAL_KX4,
         PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_2_5GB_FULL | PARVOX_LINK_SPEED_1GB_FULL, true},
        {0x15B0, PARVOX_MAC_TQF_X, PARVOX_MEDIA_BACKPLANE, PARVOX_PHY_INTERNAL_XFI,
         PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL, false},
        {0x15AE, PARVOX_MAC_TQF_X, PARVOX_MEDIA_COPPER, PARVOX_PHY_EXT_1G_COPPER, PARVOX_LINK_SPEED_1GB_FULL, true},
        {0x15C6, PARVOX_MAC_TQF_A, PARVOX_MEDIA_BACKPLANE, PARVOX_PHY_SGMII, PARVOX_LINK_SPEED_1GB_FULL, true},
        // Fibre with an empty cage: no module identified, 10 Gb/s, never negotiated.
        {0x15C4, PARVOX_MAC_TQF_A, PARVOX_MEDIA_FIBER, PARVOX_PHY_UNKNOWN, PARVOX_LINK_SPEED_10GB_FULL, false,
         PARVOX_ERR_SFP_NOT_PRESENT},
    };
    // Identification acts on the device id; its one register read needs a function.
    ASSERT_NO_FATAL_FAILURE(StartGeneration(kTqfX));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device);
        hw.device_id = c.device;
        hw.mac.type = c.macType;
        hw.phy.type = PARVOX_PHY_UNKNOWN;
        // What the PHY initialiser gives the fibre ports.
        hw.phy.ops.identify_module = parvox_identify_sfp_module_Tqf;
        EXPECT_EQ(parvox_get_media_type_Tqf(&hw), c.media);
        ASSERT_EQ(parvox_identify_phy_Tqf(&hw), c.identified);
        EXPECT_EQ(hw.phy.type, c.phy);
        uint32_t speeds = 0;
        bool autoneg = !c.autoneg;
        ASSERT_EQ(parvox_get_link_capabilities_Tqf(&hw, &speeds, &autoneg), PARVOX_SUCCESS);
        EXPECT_EQ(speeds, c.speeds);
        EXPECT_EQ(autoneg, c.autoneg);
    }
    // A 2.5 Gb/s interface select on TQF_a's KR port leaves it that speed alone.
    parvox_hw record = {};
    record.device_id = 0x15C2;
    record.mac.type = PARVOX_MAC_TQF_A;
    record.phy.type = PARVOX_PHY_INTERNAL_KR;
    record.phy.mng_if_select = 1u << 20;
    uint32_t speeds = 0;
    bool autoneg = false;
    ASSERT_EQ(parvox_get_link_capabilities_Tqf(&record, &speeds, &autoneg), PARVOX_SUCCESS);
    EXPECT_EQ(speeds, PARVOX_LINK_SPEED_2_5GB_FULL);
}

}  // namespace
}  // namespace parvoxtest
