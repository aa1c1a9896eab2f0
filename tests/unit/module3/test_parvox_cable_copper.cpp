// The 10-gigabit cable test of slot 44 on the simulated copper PHYs of PHY types 3 and 7 (the
// adapter list's TDR check in the PHY's vendor registers): faults of the port's cable are found
// at their distance in metres on each board kind, a clean cable is good, a pair the PHY could
// not test and a check that never ends fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "brun_cable_tdr_check.h"
#include "brun_diagnostics.h"
#include "diag/parvox_diag_cable_copper.h"
#include "test_parvox_cable_fixture.h"

namespace {

using namespace parvoxitest;

// One board of each generation whose PHY has the check: two of type 3 and one of type 7 (whose
// PHY keeps its firmware in a flash of its own; the other generation's PHY of type 7 by the
// knob `phy_id`).
struct CopperBoard {
    uint16_t device;
    int64_t phyId;  // 0: the board's own
};
constexpr CopperBoard kCopperBoards[] = {{0x1528, 0}, {0x1563, 0}, {0x15AD, 0}, {0x15C8, 0x01540240}};

TEST_F(ParvoxCable, CopperPhyFaultsAreFoundAtTheirDistance) {
    for (const CopperBoard& board : kCopperBoards) {
        SCOPED_TRACE(board.device);
        knobs_ = board.phyId == 0 ? nlohmann::json::object() : nlohmann::json{{"phy_id", board.phyId}};
        ExpectRecords(
            board.device,
            {
                {"length=50,pair2=open@23", 0, BRUN_CABLE_OPEN, 23, 1, {0, 0, 2, 0}, {0, 0, 23, 0}},
                {"length=50,pair0=short@7", 0, BRUN_CABLE_SHORT, 7, 1, {1, 0, 0, 0}, {7, 0, 0, 0}},
                {"length=80,pair1=open@30,pair3=short@12", 0, BRUN_CABLE_SHORT, 12, 2, {0, 2, 0, 1}, {0, 30, 0, 12}},
                {"length=40,pair1=crossed@15", 0, BRUN_CABLE_SHORT, 15, 1, {0, 1, 0, 0}, {0, 15, 0, 0}},
                {"length=60,pairs=2", 0, BRUN_CABLE_OPEN, 0, 2, {0, 0, 2, 2}, {0, 0, 0, 0}},
                // A fault beyond the distance the method starts from is still the record's.
                {"length=300,pair3=open@180", 0, BRUN_CABLE_OPEN, 180, 1, {0, 0, 0, 2}, {0, 0, 0, 180}},
                {"length=50", 9, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
                {"length=50,pair2=mismatch@20", 9, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
            });
        Drop();
    }
}

// One check: the distances in the PHY's register order (distance i is the pair whose verdict
// is nibble i), the good byte, and the zeroed outputs of a check that never ends.
TEST_F(ParvoxCable, TheAdapterListCheckGivesDistancesAndTheVerdict) {
    uint32_t distances[BRUN_CABLE_PAIRS] = {};
    uint8_t good = 7;
    ASSERT_NO_FATAL_FAILURE(Bring(kCopperBoards[0].device, "length=50,pair1=short@9"));
    ASSERT_TRUE(_BrunPerformTdrCheck(node_, distances, &good));
    EXPECT_EQ(good, 0u);
    EXPECT_EQ(std::vector<uint32_t>(distances, distances + 4), (std::vector<uint32_t>{50, 9, 50, 50}));
    Drop();
    ASSERT_NO_FATAL_FAILURE(Bring(kCopperBoards[0].device, "length=70"));
    ASSERT_TRUE(_BrunPerformTdrCheck(node_, distances, &good));
    EXPECT_EQ(good, 1u);
    EXPECT_EQ(std::vector<uint32_t>(distances, distances + 4), (std::vector<uint32_t>{70, 70, 70, 70}));
    Drop();
    ASSERT_NO_FATAL_FAILURE(
        Bring(kCopperBoards[0].device, "length=50,pair2=open@23", BRUN_INIT_FLAG_TX_RX, {{"tdr_stuck", 1}}));
    good = 1;
    EXPECT_FALSE(_BrunPerformTdrCheck(node_, distances, &good));
    EXPECT_EQ(good, 0u);
    EXPECT_EQ(distances[2], 0u) << "the distances are cleared before the run";
    EXPECT_EQ(Quality(), BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE);
    EXPECT_FALSE(_BrunPerformTdrCheck(nullptr, distances, &good));
}

// A pair the PHY could not test ends the judgement: a test error at that pair, nothing judged
// after it, and a fault found before it stays the record's.
TEST_F(ParvoxCable, AnUntestedPairIsATestError) {
    struct Case {
        const char* cable;
        int64_t untested;
        uint32_t status, distance, faults;
        uint32_t pairStatus[4];
    } cases[] = {
        {"length=50,pair3=open@10", 0x2, BRUN_CABLE_TEST_ERROR, 50, 1, {0, 3, 0, 0}},
        {"length=50,pair0=short@5", 0x4, BRUN_CABLE_SHORT, 5, 2, {1, 0, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cable);
        ASSERT_NO_FATAL_FAILURE(
            Bring(kCopperBoards[1].device, c.cable, BRUN_INIT_FLAG_TX_RX, {{"tdr_untested", c.untested}}));
        EXPECT_EQ(Quality(), BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE);
        EXPECT_EQ(quality_, 0);
        EXPECT_EQ(details_.Status, c.status);
        EXPECT_EQ(details_.Distance, c.distance);
        EXPECT_EQ(details_.FaultCount, c.faults);
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(details_.Pair[i].PairStatus, c.pairStatus[i]) << "pair " << i;
        }
        Drop();
    }
    EXPECT_EQ(_BrunParvoxGetCableQualityAq(nullptr, &quality_, &details_), 1u);
}

}  // namespace
