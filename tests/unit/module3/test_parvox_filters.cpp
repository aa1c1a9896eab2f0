// The receive-address, multicast, pool and VLAN tables on a simulated function.
#include <cstring>
#include <vector>

#include "shared/parvox_api.h"
#include "shared/parvox_filters.h"
#include "shared/parvox_registers.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

uint8_t* NextAddress(parvox_hw*, uint8_t** cursor, uint32_t* pool) {
    uint8_t* addr = *cursor;
    *cursor += 6;
    *pool = 0;
    return addr;
}

class ParvoxFilters : public ParvoxTest {
protected:
    void SetUp() override {
        ParvoxTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start());
        hw.mac.rar_count = 128;
        hw.mac.mc_table_size = 128;
        hw.mac.vlan_table_size = 128;
        // The generations that have pools fill these; the tests use the generic ones.
        hw.mac.ops.set_vmdq = parvox_set_vmdq_generic;
        hw.mac.ops.clear_vmdq = parvox_clear_vmdq_generic;
        hw.mac.ops.insert_mac_addr = parvox_insert_mac_addr_generic;
        hw.mac.ops.init_uta_tables = parvox_init_uta_tables_generic;
        hw.mac.ops.set_vlvf = parvox_set_vlvf_generic;
        hw.mac.ops.set_vfta = parvox_set_vfta_generic;
        hw.mac.ops.clear_vfta = parvox_clear_vfta_generic;
    }
    static uint32_t RarLow(uint32_t i) { return i < 16 ? 0x5400 + 8 * i : 0xA200 + 8 * i; }
    static uint32_t RarHigh(uint32_t i) { return i < 16 ? 0x5404 + 8 * i : 0xA204 + 8 * i; }
};

TEST_F(ParvoxFilters, SetAndClearReceiveAddressKeepTheKeptBits) {
    const uint8_t addr[6] = {0x00, 0x1E, 0x6C, 0xAA, 0xBB, 0xCC};
    SetReg(RarHigh(20), 0x12340000);
    ASSERT_EQ(parvox_set_rar(&hw, 20, addr, 33, 1), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(RarLow(20)), 0xAA6C1E00u);
    EXPECT_EQ(Reg(RarHigh(20)), 0x8000CCBBu | 0x12340000u);
    EXPECT_EQ(Reg(0xA604 + 8 * 20), 1u << 1) << "pool 33 in the high pool word";

    ResetCounts();
    EXPECT_EQ(parvox_set_rar(&hw, 128, addr, 0, 1), PARVOX_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(counts().writes, 0u) << "an index past the table writes nothing";

    ASSERT_EQ(parvox_clear_rar(&hw, 20), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(RarLow(20)), 0u);
    EXPECT_EQ(Reg(RarHigh(20)), 0x12340000u);
    EXPECT_EQ(Reg(0xA604 + 8 * 20), 0u);
}

TEST_F(ParvoxFilters, InitRxAddrsKeepsOrOverridesEntryZero) {
    const uint8_t current[6] = {0x00, 0x1E, 0x6C, 0x01, 0x02, 0x03};
    SetReg(RarLow(0), 0x016C1E00);
    SetReg(RarHigh(0), 0x80000302);
    SetReg(RarLow(5), 0xFFFFFFFF);
    SetReg(0x5200 + 4 * 7, 0xFFFF);
    SetReg(0xF400 + 4 * 9, 0xFFFF);
    ASSERT_EQ(parvox_init_rx_addrs(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(memcmp(hw.mac.addr, current, 6), 0) << "an invalid station address keeps entry 0";
    EXPECT_EQ(Reg(RarLow(5)), 0u);
    EXPECT_EQ(Reg(0x5200 + 4 * 7), 0u);
    EXPECT_EQ(Reg(0xF400 + 4 * 9), 0u);
    EXPECT_EQ(hw.addr_filter.rar_used_count, 1u);

    const uint8_t wanted[6] = {0x00, 0x1E, 0x6C, 0x0A, 0x0B, 0x0C};
    memcpy(hw.mac.addr, wanted, 6);
    ASSERT_EQ(parvox_init_rx_addrs(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(RarLow(0)), 0x0A6C1E00u);
    EXPECT_EQ(Reg(RarHigh(0)), 0x80000C0Bu);
}

TEST_F(ParvoxFilters, InvalidAddresses) {
    const uint8_t multicast[6] = {0x01, 0, 0, 0, 0, 1};
    const uint8_t broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t zero[6] = {};
    const uint8_t good[6] = {0x00, 0x1E, 0x6C, 0, 0, 1};
    EXPECT_EQ(parvox_validate_mac_addr(multicast), PARVOX_ERR_INVALID_MAC_ADDR);
    EXPECT_EQ(parvox_validate_mac_addr(broadcast), PARVOX_ERR_INVALID_MAC_ADDR);
    EXPECT_EQ(parvox_validate_mac_addr(zero), PARVOX_ERR_INVALID_MAC_ADDR);
    EXPECT_EQ(parvox_validate_mac_addr(good), PARVOX_SUCCESS);
}

TEST_F(ParvoxFilters, UnicastListOverflowTogglesPromiscuousMode) {
    hw.mac.rar_count = 3;
    std::vector<uint8_t> list;
    for (uint8_t i = 1; i <= 4; ++i) {
        const uint8_t a[6] = {0x00, 0x1E, 0x6C, 0, 0, i};
        list.insert(list.end(), a, a + 6);
    }
    hw.addr_filter.rar_used_count = 1;
    ASSERT_EQ(parvox_update_uc_addr_list(&hw, list.data(), 4, NextAddress), PARVOX_SUCCESS);
    EXPECT_EQ(hw.addr_filter.rar_used_count, 3u);
    EXPECT_EQ(hw.addr_filter.overflow_address_count, 2u);
    EXPECT_NE(Reg(PARVOX_FILTER_CONTROL) & PARVOX_FILTER_CONTROL_UC_PROMISC, 0u);
    ASSERT_EQ(parvox_update_uc_addr_list(&hw, list.data(), 1, NextAddress), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(PARVOX_FILTER_CONTROL) & PARVOX_FILTER_CONTROL_UC_PROMISC, 0u) << "no overflow any more";
    EXPECT_EQ(Reg(RarLow(2)), 0u) << "the second secondary entry was cleared";
}

// Insert: a known address gains the pool, a cleared entry is reused, and a full table is
// refused with -10 rather than with an index past it.
TEST_F(ParvoxFilters, InsertMacAddressFindsReusesAndRefusesFull) {
    hw.mac.rar_count = 3;
    const uint8_t a[6] = {0x00, 0x1E, 0x6C, 0, 0, 1};
    const uint8_t b[6] = {0x00, 0x1E, 0x6C, 0, 0, 2};
    const uint8_t c[6] = {0x00, 0x1E, 0x6C, 0, 0, 3};
    const uint8_t d[6] = {0x00, 0x1E, 0x6C, 0, 0, 4};
    EXPECT_EQ(parvox_insert_mac_addr(&hw, a, 1), 0);
    EXPECT_EQ(parvox_insert_mac_addr(&hw, b, 2), 1);
    EXPECT_EQ(parvox_insert_mac_addr(&hw, b, 3), 1) << "the same address: the entry gets the pool";
    EXPECT_EQ(Reg(0xA600 + 8 * 1), (1u << 2) | (1u << 3));
    EXPECT_EQ(parvox_insert_mac_addr(&hw, c, 1), 2);
    ResetCounts();
    EXPECT_EQ(parvox_insert_mac_addr(&hw, d, 1), PARVOX_ERR_INVALID_MAC_ADDR);
    EXPECT_EQ(counts().writes, 0u);
    EXPECT_EQ(hw.mac.rar_top_index, 3u);
    ASSERT_EQ(parvox_clear_rar(&hw, 1), PARVOX_SUCCESS);
    EXPECT_EQ(parvox_insert_mac_addr(&hw, d, 1), 1) << "the cleared entry is reused";
}

TEST_F(ParvoxFilters, MulticastListAndEnable) {
    const uint8_t list[12] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB, 0x01, 0x00, 0x5E, 0x00, 0x01, 0x01};
    ASSERT_EQ(parvox_update_mc_addr_list(&hw, (uint8_t*)list, 2, NextAddress, true), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(0x5200 + 4 * 0x7D), 1u << 16);
    EXPECT_EQ(Reg(0x5200), 1u << 16) << "01:01 -> vector 0x010, word 0, bit 16";
    EXPECT_EQ(Reg(PARVOX_MC_CONTROL), PARVOX_MC_CONTROL_ENABLE);
    ASSERT_EQ(parvox_disable_mc(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(PARVOX_MC_CONTROL), 0u);

    // Count 0 with clear: the copy is zeroed and written; multicast control is left alone.
    SetReg(PARVOX_MC_CONTROL, 0x7);
    ASSERT_EQ(parvox_update_mc_addr_list(&hw, nullptr, 0, NextAddress, true), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(0x5200 + 4 * 0x7D), 0u);
    EXPECT_EQ(Reg(PARVOX_MC_CONTROL), 0x7u);
    ResetCounts();
    ASSERT_EQ(parvox_enable_mc(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(counts().writes, 0u) << "nothing in use: enable writes nothing";
}

TEST_F(ParvoxFilters, VlanPoolsShareTheFilterBit) {
    SetReg(PARVOX_VT_CONTROL, PARVOX_VT_CONTROL_POOL_MODE);
    ASSERT_EQ(parvox_clear_vfta(&hw), PARVOX_SUCCESS);
    ASSERT_EQ(parvox_set_vfta(&hw, 100, 1, true, false), PARVOX_SUCCESS);
    ASSERT_EQ(parvox_set_vfta(&hw, 100, 40, true, false), PARVOX_SUCCESS);
    const uint32_t vfta = PARVOX_VFTA + 4 * (100 / 32);
    EXPECT_EQ(Reg(vfta), 1u << (100 % 32));
    EXPECT_EQ(Reg(PARVOX_VLVF + 4 * 63), 100u | PARVOX_VLVF_VALID) << "the highest empty slot";
    EXPECT_EQ(Reg(0xF200 + 8 * 63), 1u << 1);
    EXPECT_EQ(Reg(0xF204 + 8 * 63), 1u << 8);
    ASSERT_EQ(parvox_set_vfta(&hw, 100, 1, false, false), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(vfta), 1u << (100 % 32)) << "pool 40 still uses the VLAN";
    ASSERT_EQ(parvox_set_vfta(&hw, 100, 40, false, false), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(vfta), 0u);
    EXPECT_EQ(Reg(PARVOX_VLVF + 4 * 63), 0u);
    EXPECT_EQ(parvox_set_vfta(&hw, 4096, 1, true, false), PARVOX_ERR_PARAM);
    EXPECT_EQ(parvox_set_vfta(&hw, 10, 64, true, false), PARVOX_ERR_PARAM);
}

TEST_F(ParvoxFilters, VlvfSlotSearch) {
    for (uint32_t s = 1; s < 64; ++s) {
        SetReg(PARVOX_VLVF + 4 * s, (s + 1000) | PARVOX_VLVF_VALID);
    }
    SetReg(PARVOX_VLVF + 4 * 5, 0);
    SetReg(PARVOX_VLVF + 4 * 9, 0);
    EXPECT_EQ(parvox_find_vlvf_slot(&hw, 77, false), 9);
    EXPECT_EQ(parvox_find_vlvf_slot(&hw, 1020, false), 20);
    EXPECT_EQ(parvox_find_vlvf_slot(&hw, 0, false), 0);
    EXPECT_EQ(parvox_find_vlvf_slot(&hw, 77, true), PARVOX_ERR_NO_SPACE) << "bypass takes no empty slot";
    SetReg(PARVOX_VLVF + 4 * 5, 1);
    SetReg(PARVOX_VLVF + 4 * 9, 1);
    EXPECT_EQ(parvox_find_vlvf_slot(&hw, 77, false), PARVOX_ERR_NO_SPACE);
}

TEST_F(ParvoxFilters, PoolQueueFlushFollowsTheLayout) {
    EXPECT_EQ(parvox_flush_pool_tx_queues(&hw, 64), PARVOX_ERR_PARAM);
    SetReg(PARVOX_PCIE_EXT_CONTROL, 0);
    EXPECT_EQ(parvox_flush_pool_tx_queues(&hw, 1), PARVOX_ERR_CONFIG);
    SetReg(PARVOX_PCIE_EXT_CONTROL, 2);  // four queues a pool
    ResetCounts();
    ASSERT_EQ(parvox_flush_pool_tx_queues(&hw, 3), PARVOX_SUCCESS);
    for (uint32_t q = 12; q < 16; ++q) {
        EXPECT_EQ(counts().writesOf[0x6028 + 0x40 * q], 2u) << "queue " << q << ": flush set and cleared";
    }
    EXPECT_EQ(counts().writesOf[0x6028 + 0x40 * 16], 0u);
}

}  // namespace
}  // namespace parvoxtest
