// The shared MAC type of every device id, the set-up of the four operation tables, the
// initialiser entry points, the wrappers' answers for empty slots and the oldest
// generation's register-offset translation.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqc.h"
#include "shared/gemlo_mac.h"
#include "shared/gemlo_nvm.h"
#include "shared/gemlo_osdep.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

// The lists below give the type as a bare number instead of a named constant, so they pin the
// numeric values too: renumbering the constants fails the test even if every id still maps to the
// same name.
struct TypeIds {
    gemlo_mac_type type;
    std::vector<uint16_t> ids;
};

// The device lists as the family's documentation groups them.
const std::vector<TypeIds> kFamilyIds = {
    {1, {0x1000}},
    {2, {0x1001, 0x1004}},
    {3, {0x1008, 0x1009, 0x100C, 0x100D}},
    {4, {0x100E, 0x1015, 0x1016, 0x1017, 0x101E}},
    {5, {0x100F, 0x1011}},
    {6, {0x1026, 0x1027, 0x1028}},
    {7, {0x1010, 0x1012, 0x101D}},
    {8, {0x1079, 0x107A, 0x107B, 0x108A, 0x1099, 0x109B, 0x10B5}},
    {9, {0x1013, 0x1014, 0x1018}},
    {10, {0x1076, 0x1077, 0x1078, 0x107C}},
    {11, {0x1019, 0x101A}},
    {12, {0x1075}},
    {13, {0x105E, 0x105F, 0x1060, 0x10A0, 0x10A1, 0x10A4, 0x10A5, 0x10BC, 0x10C1, 0x10D5, 0x10D9, 0x10DA}},
    {14, {0x107D, 0x107E, 0x107F, 0x10B9}},
    {15, {0x108B, 0x108C, 0x109A}},
    {16, {0x10D3, 0x10F6, 0xF0F3}},
    {17, {0x150C}},
    {18, {0x1096, 0x1098, 0x10BA, 0x10BB}},
    {19, {0x1049, 0x104A, 0x104B, 0x104C, 0x104D, 0x10C4, 0x10C5, 0x1501}},
    {20, {0x10BD, 0x10BF, 0x10C0, 0x10C2, 0x10C3, 0x10CB, 0x10CC, 0x10CD, 0x10CE, 0x10E5, 0x10F5, 0x294C}},
    {21, {0x10DE, 0x10DF, 0x1525, 0xF0FC, 0xF0FD, 0xF0FE}},
    {22, {0x10EA, 0x10EB, 0x10EF, 0x10F0, 0x1506, 0x1519}},
    {23, {0x1502, 0x1503}},
    {24, {0x153A, 0x153B, 0x1559, 0x155A, 0x15A0, 0x15A1, 0x15A2, 0x15A3}},
    {25, {0x0D53, 0x0D55, 0x156F, 0x1570, 0x15B7, 0x15B8, 0x15B9, 0x15D6, 0x15D7, 0x15D8, 0x15E3}},
    {26, {0x0D4C, 0x0D4D, 0x0D4E, 0x0D4F, 0x15BB, 0x15BC, 0x15BD, 0x15BE, 0x15DF, 0x15E0, 0x15E1, 0x15E2}},
    {27, {0x0DC5, 0x0DC6, 0x15F4, 0x15F5, 0x15F9, 0x15FA, 0x15FB, 0x15FC, 0x1A1E, 0x1A1F}},
    {28, {0x0DC7, 0x0DC8, 0x1A1C, 0x1A1D, 0x550C, 0x550D}},
    {29, {0x550A, 0x550B, 0x550E, 0x550F, 0x57A0, 0x57A1}},
    {30, {0x5510, 0x5511, 0x57B3, 0x57B4, 0x57B7, 0x57B8, 0x57B9, 0x57BA, 0x6748, 0x6749}},
    {31, {0x10A7, 0x10A9, 0x10AA, 0x10AC, 0x10D6, 0x10E2, 0xF0E0}},
    {32, {0x10C9, 0x10E6, 0x10E7, 0x10E8, 0x150A, 0x150D, 0x1518, 0x1526, 0xF0E1}},
    {33, {0x0436, 0x0438, 0x043A, 0x043C, 0x0440, 0x1509, 0x150E, 0x150F, 0x1510, 0x1511, 0x1516, 0x1527, 0xF0E2}},
    {34, {0x151F, 0x1521, 0x1522, 0x1523, 0x1524, 0x1546, 0xF0F8, 0xF0F9}},
    {35, {0x1F40, 0x1F41, 0x1F43, 0x1F45}},
    {36, {0x1531, 0x1533, 0x1534, 0x1535, 0x1536, 0x1537, 0x1538, 0x157B, 0x157C, 0x15F6, 0xF0F0}},
    {37, {0x1532, 0x1539, 0xF0F1}},
    {38,
     {0x0D9F, 0x125B, 0x125C, 0x125D, 0x125E, 0x125F, 0x15F2, 0x15F3, 0x15F7, 0x15F8, 0x15FD, 0x3100, 0x3101, 0x3102,
      0x5502, 0x5503}},
    {39, {0x10CA, 0x152D}},
    {40, {0x1520, 0x152F}},
};

// The set of listed ids serves twice: it exposes an id entered under two types, and it tells the
// sweep over all 16-bit ids which ones to skip.
TEST(GemloMacType, EveryListedIdGivesItsTypeAndNoOtherIdIsSupported) {
    std::set<uint16_t> listed;
    for (const TypeIds& group : kFamilyIds) {
        for (uint16_t id : group.ids) {
            // A zeroed structure for each id, so the type found can come from that id alone and
            // not from the one before.
            gemlo_hw hw = {};
            hw.device_id = id;
            EXPECT_EQ(gemlo_set_mac_type(&hw), GEMLO_STATUS_SUCCESS) << std::hex << id;
            EXPECT_EQ(hw.mac.type, group.type) << std::hex << id;
            EXPECT_TRUE(listed.insert(id).second) << "listed twice: " << std::hex << id;
        }
    }
    // Catches an id dropped from both the list and the code, which neither loop could notice.
    // Adding a device means raising this number here and in the check after the sweep.
    EXPECT_EQ(listed.size(), 236u);
    uint32_t refused = 0;
    // The counter is wider than an id on purpose: a 16-bit one would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (uint32_t id = 0; id <= 0xFFFF; id++) {
        if (listed.count((uint16_t)id) != 0) {
            continue;
        }
        gemlo_hw hw = {};
        hw.device_id = (uint16_t)id;
        hw.mac.type = 7;  // left as it was
        // Refusal takes both the error status and an untouched type; an id that sets the type and
        // still reports an error counts as accepted. With 236 ids listed, 65,300 must be refused.
        if (gemlo_set_mac_type(&hw) == GEMLO_STATUS_MAC_TYPE_ERROR && hw.mac.type == 7) {
            refused++;
        } else {
            ADD_FAILURE() << "accepted " << std::hex << id;
        }
    }
    EXPECT_EQ(refused, 0x10000u - 236u);
    // The neighbours of the gqaj ids are no gigabit parts.
    for (uint16_t id : {0x1F42, 0x1F44}) {
        // Asks the lookup directly, which answers with the undefined type rather than with a
        // status. Both ids lie in the gaps between 0x1F41, 0x1F43 and 0x1F45, so a mapping by
        // range would wrongly take them in.
        EXPECT_EQ(gemlo_mac_type_for_device_id(id), GEMLO_MAC_UNDEFINED) << std::hex << id;
    }
}

TEST(GemloTranslation, GqcOffsetsAndTheirNeighbours) {
    struct Case {
        // The offset as the later layout has it, which callers pass in; gqc is where the same
        // register lies on the oldest layout. An offset without an entry of its own comes back
        // unchanged, as 0x1FFFC does.
        uint32_t later;
        uint32_t gqc;
    };
    const Case cases[] = {
        {0x02160, 0x00168}, {0x02168, 0x00160},  // the two thresholds swap places
        {0x05200, 0x00200}, {0x05400, 0x00040}, {0x05600, 0x00600}, {0x02800, 0x00110}, {0x03820, 0x00440},
        {0x02410, 0x08000}, {0x03418, 0x08018}, {0x05204, 0x05204}, {0x05404, 0x05404},  // inside a table: the caller translates only the base
        {0x00000, 0x00000}, {0x00010, 0x00010}, {0x1FFFC, 0x1FFFC},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gemlo_translate_register_gqc(c.later), c.gqc) << std::hex << c.later;
    }
}

class GemloSetupTest : public gemlotest::GemloTest {};

TEST_F(GemloSetupTest, SetupRefusesUnknownIdsAndUnmappedRegistersBeforeTouchingTables) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // A second structure that borrows the mapped registers of the started device, so the unknown
    // id is the only thing wrong with it.
    gemlo_hw probe = {};
    probe.device_id = 0x1F42;
    probe.reg_base = hw.reg_base;
    EXPECT_EQ(gemlo_setup_init_funcs(&probe, true), GEMLO_STATUS_MAC_TYPE_ERROR);
    EXPECT_EQ(probe.mac.ops.rar_set, nullptr);

    // Now the reverse: a known id without a register base. The type is still filled in before the
    // refusal, so a set type does not prove that setup succeeded; the tables stay null.
    probe = {};
    probe.device_id = 0x1000;
    EXPECT_EQ(gemlo_setup_init_funcs(&probe, false), GEMLO_STATUS_CONFIG_ERROR);  // no register base
    EXPECT_EQ(probe.mac.type, GEMLO_MAC_GQC);
    EXPECT_EQ(probe.mac.ops.rar_set, nullptr);
    EXPECT_EQ(probe.nvm.ops.read, nullptr);
}

TEST_F(GemloSetupTest, GqcSetupInstallsOnlyTheInitialisersUntilTheyRun) {
    // The started device has its tables laid out but its initialisers not yet run, and the first
    // half of the test checks that state.
    ASSERT_NO_FATAL_FAILURE(Start({.deviceId = 0x1000}));
    EXPECT_EQ(hw.mac.ops.init_params, gemlo_init_mac_params_gqc);
    EXPECT_EQ(hw.nvm.ops.init_params, gemlo_init_nvm_params_gqc);
    EXPECT_EQ(hw.phy.ops.init_params, gemlo_init_phy_params_gqc);
    EXPECT_EQ(hw.mbx.ops.init_params, gemlo_null_ops_generic);
    // Everything else is at its generic default.
    EXPECT_EQ(hw.mac.ops.rar_set, gemlo_rar_set_generic);
    EXPECT_EQ(hw.mac.ops.reset_hw, gemlo_null_ops_generic);
    EXPECT_EQ(hw.mac.ops.set_lan_id, gemlo_set_lan_id_from_status);
    // Some slots default to null and others to a function that does nothing, so code that calls a
    // slot directly cannot assume that it is filled.
    EXPECT_EQ(hw.mac.ops.id_led_init, nullptr);
    EXPECT_EQ(hw.nvm.ops.read, gemlo_null_read_nvm);
    EXPECT_EQ(hw.nvm.ops.reload, gemlo_reload_nvm_generic);
    EXPECT_EQ(hw.nvm.ops.get_protected_blocks, nullptr);
    EXPECT_EQ(hw.phy.ops.read_reg, gemlo_null_read_reg);

    // Passing true also runs the initialisers, which replace the defaults checked above: the NVM
    // read goes from gemlo_null_read_nvm to gemlo_read_nvm_microwire, and sizes and counts such as
    // the 64 words and 15 receive addresses appear.
    ASSERT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.nvm.ops.read, gemlo_read_nvm_microwire);
    EXPECT_EQ(hw.nvm.word_size, 64);
    EXPECT_EQ(hw.nvm.write_delay_ms, 10u);
    EXPECT_EQ(hw.mac.ops.rar_set, gemlo_rar_set_gqc);
    EXPECT_EQ(hw.mac.ops.set_lan_id, gemlo_set_lan_id_pci_multifunction);
    EXPECT_EQ(hw.mac.rar_count, 15);
    EXPECT_EQ(hw.phy.type, GEMLO_PHY_NONE);
    EXPECT_EQ(hw.phy.media_type, GEMLO_MEDIA_FIBER);
}

TEST_F(GemloSetupTest, EveryMacTypeHasItsInstallerAndAnIdOfNoGenerationIsRefused) {
    // The loop runs to GEMLO_MAC_LAST, so a type added by raising that constant is covered without
    // touching the test and fails until it has an installer.
    for (uint32_t type = 1; type <= GEMLO_MAC_LAST; ++type) {
        EXPECT_TRUE(gemlo_has_installer(static_cast<gemlo_mac_type>(type))) << "type " << type;
    }
    EXPECT_FALSE(gemlo_has_installer(GEMLO_MAC_UNDEFINED));
    ASSERT_NO_FATAL_FAILURE(Start());
    hw.device_id = 0x0001;  // an id no generation claims
    // Only success is ruled out; which error comes back is left open.
    EXPECT_NE(gemlo_setup_init_funcs(&hw, false), GEMLO_STATUS_SUCCESS);
}

TEST_F(GemloSetupTest, RegisterAccessTranslatesOnTheOldestLayoutOnly) {
    struct Case {
        uint16_t deviceId;
        uint32_t reg;
        // The raw offset at which the simulated device must see the access. On 0x1000 the two
        // thresholds trade places, while 0x1521 leaves them where they are.
        uint32_t lands;
    };
    const Case cases[] = {{0x1000, 0x02160, 0x00168},
                          {0x1000, 0x02168, 0x00160},
                          {0x1000, 0x00E00, 0x00E00},
                          {0x1521, 0x02160, 0x02160},
                          {0x1521, 0x02168, 0x02168}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Start({.deviceId = c.deviceId}));
        // A value of the register's own (inside the flow-control thresholds' writable bits).
        const uint32_t value = 0x5A00 | (c.reg & 0xF8);
        // The low bits of the offset go into the value, giving 0x5A60 for 0x02160 and 0x5A68 for
        // 0x02168, so the two swapped registers never hold the same number.
        gemlo_write_reg(&hw, c.reg, value);
        // The write count at the raw offset is what proves the translation; reading the value back
        // would also succeed if write and read were both wrong in the same way.
        EXPECT_EQ(counts().writesOf[c.lands], 1u) << std::hex << c.deviceId << " " << c.reg;
        EXPECT_EQ(gemlo_read_reg(&hw, c.reg), value);
        // Tables: the base is translated and the index added after it.
        const uint32_t mta = c.deviceId == 0x1000 ? 0x00200 : 0x05200;
        gemlo_write_reg_array(&hw, GEMLO_MTA, 3, 0x33);
        // Index 3 is 12 bytes past the base: 0x0020C on the oldest layout and 0x0520C on the later
        // one. Translating after adding the index would miss, since only the base has an entry.
        EXPECT_EQ(counts().writesOf[mta + 12], 1u) << std::hex << c.deviceId;
        // A flush is one read of the device status register, at the same offset in both layouts.
        gemlo_write_flush(&hw);
        // The count must be exactly one, so nothing before the flush in this round may read the
        // status register. Each case starts a fresh device for that reason.
        EXPECT_EQ(counts().readsOf[GEMLO_STATUS], 1u);
        Stop();
    }
}

// The structure is all zero, so every operation slot is null and each wrapper has to answer
// without calling through it.
TEST(GemloWrappers, EmptySlotsAnswerAsTheModuleExpects) {
    gemlo_hw hw = {};
    uint16_t word = 0x1234;
    uint16_t speed = 0;
    uint16_t duplex = 0;
    EXPECT_EQ(gemlo_read_nvm(&hw, 0, 1, &word), GEMLO_STATUS_CONFIG_ERROR);
    // An empty write slot fails as the read does: nothing was written.
    EXPECT_EQ(gemlo_write_nvm(&hw, 0, 1, &word), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(gemlo_validate_nvm_checksum(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(gemlo_update_nvm_checksum(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(gemlo_get_protected_blocks(&hw, nullptr, nullptr, 0, nullptr, 0), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(gemlo_init_hw(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(gemlo_setup_link(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(gemlo_check_for_link(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(gemlo_get_speed_and_duplex(&hw, &speed, &duplex), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(gemlo_set_eee(&hw, 1, 1, 1), GEMLO_STATUS_CONFIG_ERROR);
    // From here some empty slots count as success, unlike those above: bus information, setting a
    // receive address and reading a PHY register.
    EXPECT_EQ(gemlo_get_bus_info(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gemlo_rar_set(&hw, nullptr, 0), GEMLO_STATUS_SUCCESS);
    // Success here does not mean that a value was read. The word keeps its 0x1234, as the last
    // check shows, so a caller should give it a known value first.
    EXPECT_EQ(gemlo_read_phy_reg(&hw, 0, &word), GEMLO_STATUS_SUCCESS);
    EXPECT_FALSE(gemlo_check_mng_mode(&hw));
    EXPECT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(word, 0x1234);
}

}  // namespace
