// The 10-gigabit cable test of slot 44 on the simulated copper PHY of PHY type 2: faults of
// the port's cable are found at their distance (the PHY counts decimetres), a clean cable is
// good, a measurement that never ends fails, and adapters without the method leave the slot
// empty.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "brun_cable_10g.h"
#include "brun_diagnostics.h"
#include "diag/parvox_diag_cable.h"
#include "kernel/tool_driver.h"
#include "test_parvox_cable_fixture.h"
#include "wire/cable_record.h"

namespace {

using namespace parvoxitest;

constexpr uint16_t kCopperTnx = 0x151C;  // the copper part whose PHY is of type 2
constexpr uint16_t kSerial = 0x10FB;

TEST_F(ParvoxCable, FaultsAreFoundAtTheirDistance) {
    ExpectRecords(
        kCopperTnx,
        {
            {"length=50,pair2=open@23", 0, BRUN_CABLE_OPEN, 23, 1, {0, 0, 2, 0}, {50, 50, 23, 50}},
            {"length=50,pair0=short@7", 0, BRUN_CABLE_SHORT, 7, 1, {1, 0, 0, 0}, {7, 50, 50, 50}},
            {"length=80,pair1=open@30,pair3=short@12", 0, BRUN_CABLE_SHORT, 12, 2, {0, 2, 0, 1}, {80, 30, 80, 12}},
            {"length=40,pair1=crossed@15", 0, BRUN_CABLE_SHORT, 15, 1, {0, 1, 0, 0}, {40, 15, 40, 40}},
            {"length=60,pairs=2", 0, BRUN_CABLE_OPEN, 0, 2, {0, 0, 2, 2}, {60, 60, 0, 0}},
            // A fault beyond the distance the method starts from is still the record's.
            {"length=600,pair3=open@420", 0, BRUN_CABLE_OPEN, 420, 1, {0, 0, 0, 2}, {600, 600, 600, 420}},
            // Good channels: the record is all zeros.
            {"length=50", 9, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
            {"length=50,pair2=mismatch@20", 9, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        });
}

TEST_F(ParvoxCable, AMeasurementThatNeverEndsFails) {
    ASSERT_NO_FATAL_FAILURE(Bring(kCopperTnx, "length=50,pair2=open@23", BRUN_INIT_FLAG_TX_RX, {{"tdr_stuck", 1}}));
    EXPECT_EQ(Quality(), BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE);
    uint16_t lengths[4] = {1, 1, 1, 1};
    bool good = true;
    EXPECT_FALSE(_Brun10GigabitPerformTdrCheck(node_, lengths, &good));
    EXPECT_FALSE(good);
    EXPECT_EQ(lengths[0], 0u) << "the lengths are zeroed before the run";
}

TEST_F(ParvoxCable, OneRunGivesTheRawDecimetres) {
    ASSERT_NO_FATAL_FAILURE(Bring(kCopperTnx, "length=50,pair1=short@9"));
    uint16_t lengths[4] = {};
    bool good = true;
    ASSERT_TRUE(_Brun10GigabitPerformTdrCheck(node_, lengths, &good));
    EXPECT_FALSE(good);
    EXPECT_EQ(lengths[0], 500u);
    EXPECT_EQ(lengths[1], 90u);
}

// The admin-command generation: the firmware's termination codes and lengths in metres.
TEST_F(ParvoxCable, TheFirmwareTestOfTheAdminCommandGeneration) {
    ExpectRecords(
        kTqk, {
                  {"length=50,pair3=open@23", 0, BRUN_CABLE_OPEN, 23, 1, {0, 0, 0, 2}, {50, 50, 50, 23}},
                  {"length=50,pair0=short@4,pair2=crossed@3", 0, BRUN_CABLE_SHORT, 3, 2, {1, 0, 1, 0}, {4, 50, 3, 50}},
                  {"length=50", 9, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
              });
    uint8_t codes[4] = {};
    uint8_t lengths[4] = {};
    ASSERT_EQ(_BrunTqkPerformTdrCheck(node_, codes, lengths), KOR_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(codes, codes + 4), (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(std::vector<uint8_t>(lengths, lengths + 4), (std::vector<uint8_t>{50, 50, 50, 50}));
    EXPECT_EQ(_BrunTqkPerformTdrCheck(node_, nullptr, lengths), 1u);
    EXPECT_EQ(_BrunTqkGetCableQuality(node_, nullptr, &details_), 1u);
    Drop();
    ASSERT_NO_FATAL_FAILURE(Bring(kTqk, "length=50", BRUN_INIT_FLAG_TX_RX, {{"tdr_stuck", 1}}));
    EXPECT_EQ(Quality(), 3u) << "a test that never ends";
}

// Adapters without the method: a serial adapter with an empty cage (no serial physical
// layer), and a copper one not brought up for transmit and receive.
TEST_F(ParvoxCable, TheSlotIsEmptyWithoutAMethod) {
    ASSERT_NO_FATAL_FAILURE(Bring(kSerial, "length=50", BRUN_INIT_FLAG_TX_RX, {{"module", 1}}));
    EXPECT_EQ(node_->Diagnostics.BrunFuncGetCableQuality, nullptr);
    EXPECT_EQ(Quality(), KOR_NOT_IMPLEMENTED);
    Drop();
    ASSERT_NO_FATAL_FAILURE(Bring(kCopperTnx, "length=50", 0));
    EXPECT_EQ(node_->Diagnostics.BrunFuncGetCableQuality, nullptr);
}

}  // namespace
