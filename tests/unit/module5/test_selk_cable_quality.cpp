// The 40-gigabit cable-quality test (slot 44) on the simulated copper boards: each pair's
// fault is found at its distance and the nearest is the record's, a clean cable is good, a
// pair the PHY could not test ends the test as the grading says, and a PHY that cannot be
// taken or a measurement that never ends fail. The PHY is back with the firmware afterwards,
// and boards without the copper PHY have no such test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "brun_cable_diagnostics.h"
#include "diag/selk_diag_cable.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"
#include "wire/cable_record.h"

namespace {

using namespace selktest;

constexpr uint16_t kCopperBoards[] = {0x1586, 0x1589};
constexpr int64_t kOpPhyDebugMode = 0x0622;

// One function on the board; SetCable puts a cable record and the test's knobs in its port
// (every knob the record or a case may set is written, so that no case sees another's).
class SelkCableQuality : public SelkTraffic, public ::testing::WithParamInterface<uint16_t> {
protected:
    // The node opened for transmit and receive alone, so that the test takes the PHY from the
    // firmware's link management through the admin queue (with the NVM flags the tools queue
    // holds it already).
    void StartCopperNode() {
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction(kBus, 0, GetParam())}));
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        node_ = BrunGetNthAdapter(list_, 0);
        ASSERT_NE(node_, nullptr);
        ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX, node_), KOR_SUCCESS);
    }
    void SetCable(const std::string& cable, const std::map<std::string, int64_t>& knobs = {}) {
        hostsim::wire::CableRecord record;
        ASSERT_EQ(hostsim::wire::parseCableText(cable, &record), "") << cable;
        std::map<std::string, int64_t> values = {{hostsim::wire::kCableLengthKnob, 0},
                                                 {hostsim::wire::kCablePairsKnob, 0},
                                                 {"tdr_untested", 0},
                                                 {"tdr_stuck", 0},
                                                 {"fw_fail_opcode", 0}};
        for (uint32_t p = 0; p < hostsim::wire::kCablePairs; p++) {
            values[hostsim::wire::kCablePairKnobPrefix + std::to_string(p)] = 0;
        }
        std::map<std::string, int64_t> stored;
        hostsim::wire::storeCableKnobs(record, stored);
        stored.insert(knobs.begin(), knobs.end());
        for (const auto& [knob, value] : stored) {
            values[knob] = value;
        }
        for (const auto& [knob, value] : values) {
            SetFault(knob, value);
        }
    }
    KOR_STATUS Quality(std::string* log = nullptr) {
        quality_ = -1;
        memset(&details_, 0xEE, sizeof(details_));
        if (log == nullptr) {
            return BrunGetCableQuality(node_, &quality_, &details_);
        }
        KOR_STATUS status = KOR_SUCCESS;
        *log = CaptureDebugLog([&] { status = BrunGetCableQuality(node_, &quality_, &details_); });
        return status;
    }

    int32_t quality_ = -1;
    BRUN_CABLE_DETAILS details_ = {};
};

// The record's words in order: status, distance, fault count, then each pair's status and
// length.
std::vector<uint32_t> Words(const BRUN_CABLE_DETAILS& d) {
    std::vector<uint32_t> words = {d.Status, d.Distance, d.FaultCount};
    for (const BRUN_CABLE_PAIR& pair : d.Pair) {
        words.push_back(pair.PairStatus);
        words.push_back(pair.PairLength);
    }
    return words;
}

struct CableCase {
    const char* cable;
    std::map<std::string, int64_t> knobs;
    KOR_STATUS result;
    int32_t quality;
    BRUN_CABLE_DETAILS record;
};

constexpr uint32_t kShort = BRUN_CABLE_SHORT;
constexpr uint32_t kOpen = BRUN_CABLE_OPEN;
constexpr uint32_t kUntested = BRUN_CABLE_TEST_ERROR;

TEST_P(SelkCableQuality, PairsAreGradedWithTheirDistances) {
    const CableCase cases[] = {
        {"length=50", {}, KOR_SUCCESS, 9, {}},
        {"length=50,pair2=open@23", {}, KOR_SUCCESS, 0, {kOpen, 23, 1, {{0, 0}, {0, 0}, {kOpen, 23}, {0, 0}}}},
        {"length=50,pair1=crossed@15", {}, KOR_SUCCESS, 0, {kShort, 15, 1, {{0, 0}, {kShort, 15}, {0, 0}, {0, 0}}}},
        // An open at 30 m and a nearer short at 12 m: the short is the record's.
        {"length=80,pair0=open@30,pair2=short@12",
         {},
         KOR_SUCCESS,
         0,
         {kShort, 12, 2, {{kOpen, 30}, {0, 0}, {kShort, 12}, {0, 0}}}},
        // A fault further than the distance the record starts from is still reported.
        {"length=300,pair3=open@180", {}, KOR_SUCCESS, 0, {kOpen, 180, 1, {{0, 0}, {0, 0}, {0, 0}, {kOpen, 180}}}},
        // A first pair the PHY could not test ends the test at once.
        {"length=50,pair2=open@10",
         {{"tdr_untested", 0x1}},
         BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE,
         0,
         {kUntested, 50, 1, {{kUntested, 50}, {0, 0}, {0, 0}, {0, 0}}}},
        // After a fault, a pair the PHY could not test is only noted.
        {"length=50,pair0=short@5",
         {{"tdr_untested", 0x4}},
         KOR_SUCCESS,
         0,
         {kShort, 5, 1, {{kShort, 5}, {0, 0}, {kUntested, 50}, {0, 0}}}},
    };
    ASSERT_NO_FATAL_FAILURE(StartCopperNode());
    ASSERT_NE(node_->Diagnostics.BrunFuncGetCableQuality, nullptr);
    for (const CableCase& c : cases) {
        SCOPED_TRACE(c.cable);
        ASSERT_NO_FATAL_FAILURE(SetCable(c.cable, c.knobs));
        EXPECT_EQ(Quality(), c.result);
        EXPECT_EQ(quality_, c.quality);
        EXPECT_EQ(Words(details_), Words(c.record));
        EXPECT_TRUE(Model().phys().firmwareDrivesPhy()) << "the PHY is given back to the firmware";
    }
}

// A PHY the firmware keeps, and a measurement that never ends, fail the test; the PHY is
// given back after a measurement that failed.
TEST_P(SelkCableQuality, APhyNotTakenOrAMeasurementNeverEndingFails) {
    struct Case {
        std::map<std::string, int64_t> knobs;
        const char* line;
    } cases[] = {
        {{{"fw_fail_opcode", kOpPhyDebugMode}}, "Can't disable FW link management for Cable Test!"},
        {{{"tdr_stuck", 1}}, "TDR function did not complete in 20 sec."},
    };
    ASSERT_NO_FATAL_FAILURE(StartCopperNode());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_NO_FATAL_FAILURE(SetCable("length=50,pair1=open@9", c.knobs));
        std::string log;
        EXPECT_EQ(Quality(&log), BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_TRUE(Model().phys().firmwareDrivesPhy());
    }
    // The knobs gone, the same node measures again.
    ASSERT_NO_FATAL_FAILURE(SetCable("length=50,pair1=open@9"));
    EXPECT_EQ(Quality(), KOR_SUCCESS);
    EXPECT_EQ(details_.Pair[1].PairLength, 9u);
    EXPECT_EQ(_BrunSelkGetCableQualityAq(nullptr, &quality_, &details_), 1u);
}

INSTANTIATE_TEST_SUITE_P(CopperBoards, SelkCableQuality, ::testing::ValuesIn(kCopperBoards),
                         [](const ::testing::TestParamInfo<uint16_t>& info) {
                             char name[8];
                             snprintf(name, sizeof(name), "%04X", info.param);
                             return std::string(name);
                         });

// Boards without the copper PHY (a fibre board, a Rask PHY board) have no such test.
TEST_F(SelkTraffic, OnlyTheCopperBoardsHaveTheCableTest) {
    ASSERT_NO_FATAL_FAILURE(StartNodes({SelkFunction(kBus, 0, 0x1572), SelkFunction(kBus, 1, 0x158A)}));
    for (BRUN_ADAPTER_NODE* node : nodes_) {
        int32_t quality = -1;
        BRUN_CABLE_DETAILS details = {};
        EXPECT_EQ(node->Diagnostics.BrunFuncGetCableQuality, nullptr);
        EXPECT_EQ(BrunGetCableQuality(node, &quality, &details), KOR_NOT_IMPLEMENTED);
    }
}

}  // namespace
