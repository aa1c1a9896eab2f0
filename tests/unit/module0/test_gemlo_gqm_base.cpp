// The base operations of the gqm, gqab and gqag classes: the per-port PHY lock, the common
// hardware initialisation and the receive-FIFO flush.
#include <gtest/gtest.h>

#include <vector>

#include "shared/gemlo_gqm.h"
#include "shared/gemlo_mac.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

// Checks the base operations through their register traffic, with SW_FW_SYNC replaced by a plain
// variable that the two hooks share. What an acquire writes is therefore what the next read
// returns, and a test can preset bits held by other owners. The other two tests use the model's
// registers with write counts and a log, reset after the presets so that these are not counted.
class GemloGqmBaseTest : public gemlotest::GemloTest {
protected:
    uint32_t swfw = 0;

    void ModelSwFwSync() {
        hooks().read = [this](uint32_t offset, uint32_t* value) {
            if (offset != GEMLO_SW_FW_SYNC) {
                return false;
            }
            *value = swfw;
            return true;
        };
        hooks().write = [this](uint32_t offset, uint32_t value) {
            if (offset != GEMLO_SW_FW_SYNC) {
                return false;
            }
            swfw = value;
            return true;
        };
    }
};

TEST_F(GemloGqmBaseTest, EachPortLocksItsOwnPhyResource) {
    struct Case {
        uint16_t func;
        uint16_t mask;
    };
    // Function 7 is none of the four ports and falls back to the mask of port 0.
    const Case cases[] = {{0, 0x0002}, {1, 0x0004}, {2, 0x0020}, {3, 0x0040}, {7, 0x0002}};
    ASSERT_NO_FATAL_FAILURE(Start());
    ModelSwFwSync();
    hw.mac.ops.acquire_swfw_sync = gemlo_acquire_swfw_sync_gqm;
    hw.mac.ops.release_swfw_sync = gemlo_release_swfw_sync_gqm;
    for (const Case& c : cases) {
        hw.bus.func = c.func;
        // Bit 0 must survive both calls: for port 1 the value goes from 0x0001 to 0x0005 and back
        // to 0x0001.
        swfw = 0x0001;  // the NVM is held meanwhile
        EXPECT_EQ(gemlo_acquire_phy_base(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(swfw, 0x0001u | c.mask) << c.func;
        gemlo_release_phy_base(&hw);
        EXPECT_EQ(swfw, 0x0001u) << c.func;
    }
    // The firmware holding port 2's PHY does not stop port 1.
    swfw = 0x00200000;
    hw.bus.func = 1;
    EXPECT_EQ(gemlo_acquire_phy_base(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(swfw, 0x00200004u);
}

int gSetupLinkCalls = 0;
// Fails on purpose, so that the test can tell a status passed on from a success made up by
// gemlo_init_hw_base.
int32_t SetupLinkStub(gemlo_hw*) {
    gSetupLinkCalls++;
    return GEMLO_STATUS_PHY_ERROR;
}

TEST_F(GemloGqmBaseTest, InitHwZeroesTheTablesItHasAndReturnsTheLinkSetUpStatus) {
    constexpr uint32_t kUta = 0x0A000;
    // A unicast table size of 0 means that the part has no such table, so no write may fall into
    // its range; with 128, one write per entry is expected.
    for (uint16_t uta : {0, 128}) {
        ASSERT_NO_FATAL_FAILURE(Start());
        hw.mac.rar_count = 16;
        hw.mac.mc_table_size = 128;
        hw.mac.uc_table_size = uta;
        hw.mac.ops.setup_link = SetupLinkStub;
        // A stale entry that must read zero afterwards, set before the counters are reset.
        SetReg(GEMLO_MTA + 4 * 5, 0xDEADBEEF);
        gSetupLinkCalls = 0;
        ResetCounts();
        EXPECT_EQ(gemlo_init_hw_base(&hw), GEMLO_STATUS_PHY_ERROR);
        EXPECT_EQ(gSetupLinkCalls, 1);
        EXPECT_EQ(Reg(GEMLO_MTA + 4 * 5), 0u);
        uint64_t utaWrites = 0;
        uint64_t mtaWrites = 0;
        for (const auto& [offset, n] : counts().writesOf) {
            if (offset >= kUta && offset < kUta + 4 * 128) {
                utaWrites += n;
            }
            if (offset >= GEMLO_MTA && offset < GEMLO_MTA + 4 * 128) {
                mtaWrites += n;
            }
        }
        EXPECT_EQ(utaWrites, uta);
        EXPECT_EQ(mtaWrites, 128u);
        Stop();
    }
}

TEST_F(GemloGqmBaseTest, FifoFlushOnlyTouchesTheFilterControlOutsideGqmWithManageability) {
    constexpr uint32_t kRfctl = 0x05008;
    constexpr uint32_t kRxdctl0 = 0x02828;
    ASSERT_NO_FATAL_FAILURE(Start());
    hw.mac.type = GEMLO_MAC_GQAI;
    SetReg(GEMLO_MANC, 0x00020000);
    ResetCounts();
    gemlo_rx_fifo_flush_base(&hw);
    EXPECT_EQ(counts().writes, 1u);
    EXPECT_EQ(counts().writesOf[kRfctl], 1u);
    EXPECT_NE(Reg(kRfctl) & 0x00010000, 0u);

    // gqm with manageability receive: queues stopped and restored, receive control cycled
    // and restored.
    hw.mac.type = GEMLO_MAC_GQM;
    std::vector<uint32_t> queues;
    for (uint32_t q = 0; q < 4; q++) {
        // The queue number in the low bits makes the four values differ, so a value restored to
        // the wrong queue would show.
        SetReg(kRxdctl0 + 0x100 * q, 0x02000000 | q);
        queues.push_back(Reg(kRxdctl0 + 0x100 * q));
    }
    SetReg(GEMLO_RCTL, 0x00000006);
    const uint32_t rctl = Reg(GEMLO_RCTL);
    ResetCounts();
    counts().logged = GEMLO_RCTL;
    gemlo_rx_fifo_flush_base(&hw);
    for (uint32_t q = 0; q < 4; q++) {
        // Two writes per queue: one to stop it and one to put the saved value back.
        EXPECT_EQ(counts().writesOf[kRxdctl0 + 0x100 * q], 2u);
        EXPECT_EQ(Reg(kRxdctl0 + 0x100 * q), queues[q]);
    }
    // If RCTL reads back as 0x06, the three writes are 0x20, 0x22 and 0x06: bits 1 and 2 off with
    // 0x20 added, then bit 1 on again, then the saved value.
    ASSERT_EQ(counts().log.size(), 3u);
    EXPECT_EQ(counts().log[0], (rctl & ~6u) | 0x20u);
    EXPECT_EQ(counts().log[1], (rctl & ~4u) | 0x22u);
    EXPECT_EQ(counts().log[2], rctl);
    EXPECT_EQ(counts().readsOf[0x040AC], 1u);
}

}  // namespace
