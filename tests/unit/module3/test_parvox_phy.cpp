// MDIO access, PHY identification, reset and link set-up on simulated functions.
#include "shared/parvox_api.h"
#include "shared/parvox_phy.h"
#include "shared/parvox_registers.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

class ParvoxPhy : public ParvoxTest {
protected:
    void StartWith(uint16_t device, uint32_t macType, const nlohmann::json& faults = nlohmann::json::object(),
                   bool toolDriver = false) {
        FunctionSpec spec;
        spec.deviceId = device;
        spec.macType = macType;
        spec.extra = {{"faults", faults}};
        ASSERT_NO_FATAL_FAILURE(Start(spec, toolDriver));
    }
};

// The copper PHY of each generation found on the bus, in both driver modes: identifier,
// revision, kind and the MDIO address it answers at.
TEST_F(ParvoxPhy, IdentifyFindsTheGenerationsPhy) {
    struct Case {
        uint16_t device;
        uint32_t macType;
        nlohmann::json faults;
        uint32_t id, kind, addr;
    };
    const Case cases[] = {
        {0x10C8, 1, nlohmann::json::object(), 0x00A19410, PARVOX_PHY_TNX, 0},
        {0x1528, 4, {{"phy_addr", 7}}, 0x01540200, PARVOX_PHY_COPPER_TQD_TQE, 7},
        {0x1563, 6, nlohmann::json::object(), 0x01540220, PARVOX_PHY_COPPER_TQD_TQE, 0},
        {0x1563, 6, {{"phy_id", 0x0043A401}}, 0x0043A400, PARVOX_PHY_ID_0043A400, 0},
        {0x1563, 6, {{"phy_id", 0x01230450}}, 0x01230450, PARVOX_PHY_UNKNOWN_COPPER, 0},
    };
    for (bool toolDriver : {false, true}) {
        uint16_t started = 0;
        for (const Case& c : cases) {
            if (toolDriver && c.device != 0x1563) {
                continue;  // the tool-driver path once is enough
            }
            SCOPED_TRACE(testing::Message()
                         << std::hex << c.device << " " << c.faults.dump() << " tool " << toolDriver);
            if (started != c.device) {
                Stop();
                ASSERT_NO_FATAL_FAILURE(StartWith(c.device, c.macType, nlohmann::json::object(), toolDriver));
                started = c.device;
            }
            SetKnob("phy_id", c.faults.value("phy_id", 0));
            SetKnob("phy_addr", c.faults.value("phy_addr", 0));
            hw.phy.type = 0;
            hw.phy.id = 0;
            hw.phy.addr = 0;
            ASSERT_EQ(parvox_identify_phy(&hw), PARVOX_SUCCESS);
            EXPECT_EQ(hw.phy.id, c.id);
            EXPECT_EQ(hw.phy.type, c.kind);
            EXPECT_EQ(hw.phy.addr, c.addr);
            EXPECT_EQ(hw.phy.phy_sync_mask, PARVOX_SWFW_PHY0);
            EXPECT_EQ(Reg(0x10160) & 0x1F, 0u) << "the PHY's SW/FW bit is given back";
        }
        Stop();
    }
}

// No PHY: -17 and address 0, except on the Tqe generation, whose default identifier is split
// as a read one is, so that it has a kind and later accesses do not probe again.
TEST_F(ParvoxPhy, NoPhyAnswers) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x1528, 4, {{"phy_absent", 1}}));
    EXPECT_EQ(parvox_identify_phy(&hw), PARVOX_ERR_PHY_ADDR_INVALID);
    EXPECT_EQ(hw.phy.addr, 0u);
    EXPECT_EQ(hw.phy.type, 0u);
    Stop();
    ASSERT_NO_FATAL_FAILURE(StartWith(0x1563, 6, {{"phy_absent", 1}}));
    EXPECT_EQ(parvox_identify_phy(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.phy.id, 0x01540220u);
    EXPECT_EQ(hw.phy.revision, 3u);
    EXPECT_EQ(hw.phy.type, (uint32_t)PARVOX_PHY_COPPER_TQD_TQE);
    ResetCounts();
    uint16_t value = 0;
    parvox_read_phy_reg(&hw, 2, PARVOX_MDIO_PMA_PMD, &value);
    EXPECT_LT(counts().writesOf[PARVOX_MDIO_COMMAND], 3u) << "one access, no probe of 32 addresses";
}

// A fresh record: the first register access identifies the PHY, the next does not.
TEST_F(ParvoxPhy, FirstRegisterAccessIdentifies) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x1528, 4, {{"phy_addr", 9}}));
    uint16_t value = 0;
    ASSERT_EQ(parvox_read_phy_reg(&hw, 3, PARVOX_MDIO_PMA_PMD, &value), PARVOX_SUCCESS);
    EXPECT_EQ(hw.phy.addr, 9u);
    EXPECT_EQ(value & 0xFFF0, 0x0200);
    const uint64_t probed = counts().writesOf[PARVOX_MDIO_COMMAND];
    EXPECT_GT(probed, 9u * 2u) << "addresses 0 to 9 were probed";
    ResetCounts();
    ASSERT_EQ(parvox_read_phy_reg(&hw, 3, PARVOX_MDIO_PMA_PMD, &value), PARVOX_SUCCESS);
    EXPECT_EQ(counts().writesOf[PARVOX_MDIO_COMMAND], 2u) << "one address and one read cycle";
}

TEST_F(ParvoxPhy, ManageabilityInterfaceSelectProbesOneAddress) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x1528, 4, {{"phy_addr", 5}}));
    hw.phy.mng_if_select = 0x28;
    ASSERT_EQ(parvox_identify_phy(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.phy.addr, 5u);
    Stop();
    ASSERT_NO_FATAL_FAILURE(StartWith(0x1528, 4, {{"phy_addr", 6}}));
    hw.phy.mng_if_select = 0x28;
    EXPECT_EQ(parvox_identify_phy(&hw), PARVOX_ERR_PHY_ADDR_INVALID);
}

TEST_F(ParvoxPhy, MdioWordsAndTimeOut) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x1563, 6, {{"phy_addr", 3}}));
    hw.phy.addr = 3;
    ASSERT_EQ(parvox_write_phy_reg_mdi(&hw, 0x10, PARVOX_MDIO_AUTO_NEG, 0x0D01), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(PARVOX_MDIO_COMMAND) & 0x3FFFFFFF, (0x10u | 7u << 16 | 3u << 21 | 1u << 26));
    uint16_t value = 0;
    ASSERT_EQ(parvox_read_phy_reg_mdi(&hw, 0x10, PARVOX_MDIO_AUTO_NEG, &value), PARVOX_SUCCESS);
    EXPECT_EQ(value, 0x0D01);
    SetKnob("mdio_stuck", 1);
    const uint64_t before = NowUs();
    EXPECT_EQ(parvox_read_phy_reg_mdi(&hw, 0x10, PARVOX_MDIO_AUTO_NEG, &value), PARVOX_ERR_PHY);
    EXPECT_GE(NowUs() - before, 100u * 10u) << "100 polls 10 us apart";
    // Locked access with the PHY's bits held by firmware: -16, no MDIO command.
    SetKnob("swfw_fw_held", 0x40);
    hw.phy.phy_sync_mask = PARVOX_SWFW_PHY0;
    ResetCounts();
    EXPECT_EQ(parvox_read_phy_reg_generic(&hw, 0x10, PARVOX_MDIO_AUTO_NEG, &value), PARVOX_ERR_SWFW_SYNC);
    EXPECT_EQ(counts().writesOf[PARVOX_MDIO_COMMAND], 0u);
}

TEST_F(ParvoxPhy, ResetCompletesOrIsVetoed) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x1563, 6));
    ASSERT_EQ(parvox_reset_phy(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.phy.type, (uint32_t)PARVOX_PHY_COPPER_TQD_TQE) << "identified first";
    SetReg(PARVOX_MNG_VETO, PARVOX_MNG_VETO_BIT);
    ResetCounts();
    EXPECT_EQ(parvox_reset_phy(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(counts().writesOf[PARVOX_MDIO_COMMAND], 0u) << "vetoed: no reset written";
}

TEST_F(ParvoxPhy, LinkSetUpAdvertisesTheWantedSpeeds) {
    struct Case {
        uint32_t speeds;
        uint16_t an10g, vendor, adv;
    };
    // Tqe: 10 Gb/s in 7.0x20 bit 12, 5 and 2.5 Gb/s in 7.0xC400 bits 11 and 10, 1 Gb/s in
    // bit 15, 100 Mb/s in 7.0x10 bit 8.
    const Case cases[] = {
        {0x80, 0x1000, 0x0000, 0x000},
        {0x20 | 0x8, 0x0000, 0x8000, 0x100},
        {0x800 | 0x400, 0x0000, 0x0C00, 0x000},
        {0x80 | 0x800 | 0x400 | 0x20 | 0x8, 0x1000, 0x8C00, 0x100},
    };
    ASSERT_NO_FATAL_FAILURE(StartWith(0x1563, 6));
    ASSERT_EQ(parvox_identify_phy(&hw), PARVOX_SUCCESS);
    uint32_t abilities = 0;
    bool autoneg = false;
    ASSERT_EQ(parvox_get_copper_link_capabilities_generic(&hw, &abilities, &autoneg), PARVOX_SUCCESS);
    EXPECT_TRUE(autoneg);
    EXPECT_EQ(abilities & 0xCA8u, 0xCA8u) << "10G, 5G, 2.5G, 1G, 100M";
    for (const Case& c : cases) {
        ASSERT_EQ(parvox_setup_phy_link_speed(&hw, c.speeds, false), PARVOX_SUCCESS);
        uint16_t v = 0;
        parvox_read_phy_reg(&hw, 0x20, 7, &v);
        EXPECT_EQ(v & 0x1000, c.an10g) << std::hex << c.speeds;
        parvox_read_phy_reg(&hw, 0xC400, 7, &v);
        EXPECT_EQ(v & 0x8C00, c.vendor) << std::hex << c.speeds;
        parvox_read_phy_reg(&hw, 0x10, 7, &v);
        EXPECT_EQ(v & 0x180, c.adv) << std::hex << c.speeds;
    }
    ResetCounts();
    ASSERT_EQ(parvox_get_copper_link_capabilities_generic(&hw, &abilities, &autoneg), PARVOX_SUCCESS);
    EXPECT_EQ(counts().calls(), 0u) << "known abilities are not read again";
}

TEST_F(ParvoxPhy, TnxLinkFirmwareAndPower) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x10C8, 1, {{"link", 0x20}}));
    ASSERT_EQ(parvox_identify_phy(&hw), PARVOX_SUCCESS);
    uint32_t speed = 0;
    bool up = false;
    ASSERT_EQ(parvox_check_phy_link_tnx(&hw, &speed, &up), PARVOX_SUCCESS);
    EXPECT_TRUE(up);
    EXPECT_EQ(speed, 0x20u);
    uint16_t version = 0;
    ASSERT_EQ(parvox_get_phy_firmware_version_tnx(&hw, &version), PARVOX_SUCCESS);
    ASSERT_EQ(parvox_switch_copper_phy_power(&hw, false), PARVOX_SUCCESS);
    uint16_t control = 0;
    parvox_read_phy_reg(&hw, 0, 30, &control);
    EXPECT_NE(control & 0x800, 0);
    ASSERT_EQ(parvox_switch_copper_phy_power(&hw, true), PARVOX_SUCCESS);
    parvox_read_phy_reg(&hw, 0, 30, &control);
    EXPECT_EQ(control & 0x800, 0);
}

}  // namespace
}  // namespace parvoxtest
