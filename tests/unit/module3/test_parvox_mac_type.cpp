// The MAC type and register map a PCI identity gives, the dispatch to the generation
// initialisers, and what the wrappers answer for empty slots. No device is needed.
#include <gtest/gtest.h>

#include <set>

#include "shared/parvox_api.h"
#include "shared/parvox_vf.h"
#include "shared/parvox_register_maps.h"

namespace {

struct IdCase {
    uint16_t id;
    uint32_t type;
    uint32_t map;
};

// Every row of the table, as the generations name them.
const IdCase kIds[] = {
    {0x10B6, 1, 1},  {0x10C6, 1, 1},  {0x10C7, 1, 1},  {0x10C8, 1, 1},  {0x10DB, 1, 1},  {0x10DD, 1, 1},
    {0x10E1, 1, 1},  {0x10EC, 1, 1},  {0x10F1, 1, 1},  {0x10F4, 1, 1},  {0x1508, 1, 1},  {0x150B, 1, 1},
    {0x10D8, 2, 1},  {0x10F7, 2, 1},  {0x10F8, 2, 1},  {0x10F9, 2, 1},  {0x10FA, 2, 1},  {0x10FB, 2, 1},
    {0x10FC, 2, 1},  {0x1507, 2, 1},  {0x1514, 2, 1},  {0x1517, 2, 1},  {0x151C, 2, 1},  {0x1529, 2, 1},
    {0x152A, 2, 1},  {0x154A, 2, 1},  {0x154D, 2, 1},  {0x1557, 2, 1},  {0x1558, 2, 1},  {0x155D, 2, 1},
    {0xF0C4, 2, 1},  {0x10ED, 3, 1},  {0x152E, 3, 1},  {0x1512, 4, 2},  {0x1528, 4, 2},  {0x155C, 4, 2},
    {0x1560, 4, 2},  {0xF0C2, 4, 2},  {0x1515, 5, 2},  {0x1530, 5, 2},  {0x1562, 6, 3},  {0x1563, 6, 3},
    {0x15D1, 6, 3},  {0xF0C6, 6, 3},  {0x1564, 9, 3},  {0x1565, 9, 3},  {0x15A7, 7, 4},  {0x15AA, 7, 4},
    {0x15AB, 7, 4},  {0x15AC, 7, 4},  {0x15AD, 7, 4},  {0x15AE, 7, 4},  {0x15B0, 7, 4},  {0xF0C7, 7, 4},
    {0x15A8, 10, 4}, {0x15A9, 10, 4}, {0x1306, 8, 5},  {0x1307, 8, 5},  {0x15C2, 8, 5},  {0x15C3, 8, 5},
    {0x15C4, 8, 5},  {0x15C6, 8, 5},  {0x15C7, 8, 5},  {0x15C8, 8, 5},  {0x15CA, 8, 5},  {0x15CC, 8, 5},
    {0x15CE, 8, 5},  {0x15E4, 8, 5},  {0x15E5, 8, 5},  {0xF0C9, 8, 5},  {0x15B4, 11, 5}, {0x15C5, 11, 5},
    {0x57AC, 12, 5}, {0x57AE, 12, 5}, {0x57AF, 12, 5}, {0x57B0, 12, 5}, {0x57B1, 12, 5}, {0x57B2, 12, 5},
    {0x57AD, 13, 5}, {0x126A, 14, 5}, {0x126C, 14, 5}, {0x126D, 14, 5}, {0x126E, 14, 5}, {0x126F, 14, 5},
    {0x1271, 14, 5}, {0x126B, 15, 5},
};

TEST(ParvoxMacType, EveryDeviceIdGivesItsTypeAndMap) {
    uint32_t rows = 0;
    parvox_device_id_table(&rows);
    EXPECT_EQ(rows, std::size(kIds)) << "the table has exactly the rows named here";
    for (const IdCase& c : kIds) {
        SCOPED_TRACE(testing::Message() << std::hex << "device 0x" << c.id);
        parvox_hw hw = {};
        hw.vendor_id = KOR_MAKER_VENDOR_ID;
        hw.device_id = c.id;
        EXPECT_EQ(parvox_set_mac_type(&hw), PARVOX_SUCCESS);
        EXPECT_EQ(hw.mac.type, c.type);
        EXPECT_EQ(hw.reg_map, parvox_register_map_number(c.map));
    }
}

TEST(ParvoxMacType, UnknownIdAndOtherVendorAreRefused) {
    parvox_hw hw = {};
    hw.vendor_id = KOR_MAKER_VENDOR_ID;
    hw.device_id = 0x1234;
    hw.mac.type = PARVOX_MAC_TQB_VF;
    EXPECT_EQ(parvox_set_mac_type(&hw), PARVOX_ERR_DEVICE_NOT_SUPPORTED);
    EXPECT_EQ(hw.mac.type, (uint32_t)PARVOX_MAC_TQB_VF) << "the type stays as it was";
    EXPECT_EQ(hw.reg_map, parvox_register_map_number(1)) << "an unknown id leaves map 1";

    parvox_hw other = {};
    other.vendor_id = 0x1234;  // any vendor but the maker's
    other.device_id = 0x10FB;
    EXPECT_EQ(parvox_set_mac_type(&other), PARVOX_ERR_DEVICE_NOT_SUPPORTED);
    EXPECT_EQ(other.reg_map, nullptr) << "another vendor does not touch the map";
    EXPECT_EQ(other.mac.type, 0u);
}

// The maps differ where the generations differ: the map-5 EEPROM and semaphore registers,
// and the I2C bits of the generations with output enables.
TEST(ParvoxMacType, RegisterMapsHoldTheGenerationsRegisters) {
    struct MapCase {
        uint32_t map;
        uint32_t eec, swsm, sync, fwsm, i2c, clk_in, data_oe;
    };
    const MapCase cases[] = {
        {1, 0x10010, 0x10140, 0x10160, 0x10148, 0x28, 0x1, 0x0},
        {2, 0x10010, 0x10140, 0x10160, 0x10148, 0x28, 0x1, 0x0},
        {3, 0x10010, 0x10140, 0x10160, 0x10148, 0x15F5C, 0x4000, 0x800},
        {4, 0x10010, 0x10140, 0x10160, 0x10148, 0x15F5C, 0x4000, 0x800},
        {5, 0x15FF8, 0x15F70, 0x15F78, 0x15F74, 0x15F5C, 0x4000, 0x800},
    };
    for (const MapCase& c : cases) {
        const parvox_register_map* map = parvox_register_map_number(c.map);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->entry[PARVOX_MAP_EEC], c.eec) << c.map;
        EXPECT_EQ(map->entry[PARVOX_MAP_SWSM], c.swsm) << c.map;
        EXPECT_EQ(map->entry[PARVOX_MAP_SW_FW_SYNC], c.sync) << c.map;
        EXPECT_EQ(map->entry[PARVOX_MAP_FWSM], c.fwsm) << c.map;
        EXPECT_EQ(map->entry[PARVOX_MAP_I2CCTL], c.i2c) << c.map;
        EXPECT_EQ(map->entry[PARVOX_MAP_I2C_CLK_IN], c.clk_in) << c.map;
        EXPECT_EQ(map->entry[PARVOX_MAP_I2C_DATA_OE_N_EN], c.data_oe) << c.map;
    }
    EXPECT_EQ(parvox_register_map_number(0), nullptr);
    EXPECT_EQ(parvox_register_map_number(6), nullptr);
}

// Every virtual-function type, the remembered one included, takes the shared virtual-function
// initialiser (one queue each way, the special-device mark, the legacy mailbox set in record
// 0); a type without an initialiser answers -11; the link-up limit is set on every path.
TEST(ParvoxMacType, InitSharedCodeByType) {
    const uint16_t ids[] = {0x15A8, 0x1234};
    for (uint16_t id : ids) {
        SCOPED_TRACE(id);
        parvox_hw hw = {};
        hw.vendor_id = KOR_MAKER_VENDOR_ID;
        hw.device_id = id;
        if (id == 0x1234) {
            hw.mac.type = PARVOX_MAC_TQB_VF;
        }
        EXPECT_EQ(parvox_init_shared_code(&hw), PARVOX_SUCCESS);
        EXPECT_EQ(hw.mac.max_link_up_time, 90u);
        EXPECT_EQ(parvox_initialiser_for(hw.mac.type), parvox_init_ops_vf);
        EXPECT_EQ(hw.mac.tx_queue_count, 1u);
        EXPECT_EQ(hw.mac.rx_queue_count, 1u);
        EXPECT_EQ(hw.mac.special_device, 1u);
        EXPECT_NE(hw.mbx.ops[0].read, nullptr);
        EXPECT_EQ(hw.mbx.ops[0].clear, nullptr);
        EXPECT_EQ(hw.mbx.size, 16u);
    }
    parvox_hw hw = {};
    hw.mac.type = 16;
    EXPECT_EQ(parvox_init_shared_code(&hw), PARVOX_ERR_DEVICE_NOT_SUPPORTED);
    EXPECT_EQ(hw.mac.max_link_up_time, 90u);
    EXPECT_EQ(parvox_initialiser_for(0), nullptr);
}

// Empty slots: the wrappers answer "not implemented" or the value their table names.
TEST(ParvoxWrappers, EmptySlotAnswers) {
    parvox_hw hw = {};
    uint8_t addr[6] = {};
    uint16_t word = 0;
    uint32_t speed = 0;
    bool flag = false;
    const int ni = PARVOX_NOT_IMPLEMENTED;
    EXPECT_EQ(parvox_init_hw(&hw), ni);
    EXPECT_EQ(parvox_reset_hw(&hw), ni);
    EXPECT_EQ(parvox_get_mac_addr(&hw, addr), ni);
    EXPECT_EQ(parvox_check_link(&hw, &speed, &flag, false), ni);
    EXPECT_EQ(parvox_read_eeprom(&hw, 0, &word), ni);
    EXPECT_EQ(parvox_acquire_swfw_semaphore(&hw, 1), ni);
    EXPECT_EQ(parvox_read_link(&hw, 0xBE, 0, &word), ni);
    EXPECT_EQ(parvox_read_i2c_byte(&hw, 0, 0xA0, addr), ni);
    EXPECT_EQ(parvox_get_media_type(&hw), 0u);
    EXPECT_EQ(parvox_get_supported_physical_layer(&hw), 0u);
    EXPECT_EQ(parvox_get_fw_mode_flag(&hw), 0u);
    EXPECT_EQ(parvox_setup_internal_phy_link(&hw), 0);
    EXPECT_TRUE(parvox_bypass_check_read(&hw, 0, 0xFFFFFFFF));
    // An empty identify slot: identification fails, so the reset gives -3 without resetting.
    EXPECT_EQ(parvox_identify_phy(&hw), ni);
    EXPECT_EQ(parvox_reset_phy(&hw), PARVOX_ERR_PHY);
    // A known PHY kind is not identified again.
    hw.phy.type = PARVOX_PHY_TNX;
    EXPECT_EQ(parvox_identify_phy(&hw), PARVOX_SUCCESS);
    // The void wrappers do nothing.
    parvox_release_swfw_semaphore(&hw, 1);
    parvox_disable_rx(&hw);
    parvox_set_rate_select_speed(&hw, 0x80);
}

}  // namespace
