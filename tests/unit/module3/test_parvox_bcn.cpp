// The congestion-notification tests on the 10-gigabit table: for each receive queue an
// ethertype filter steers the congestion-notification frame there and names itself in the
// write-back (the test fails when the MAC's ethertype filters take no frame); and the
// transmitter inserts its congestion tag naming the transmit queue (the test fails when it
// inserts none).
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "model/parvox/parvox_congestion_tag.h"
#include "model/parvox/parvox_ethertype_filters.h"
#include "test_parvox_offload_fixture.h"

namespace parvoxitest {
namespace {

constexpr uint32_t kSinglePass = 1;  // the entry's variant with one filter (number 4)
constexpr uint32_t kEveryFilter = 2;  // eight passes, filters 0 to 7

struct BcnRxCase {
    const char* name;
    uint16_t deviceId;
    uint32_t variant;
    const char* knob;
    KOR_STATUS expected;
};
void PrintTo(const BcnRxCase& c, std::ostream* out) { *out << c.name; }

const BcnRxCase kBcnRxCases[] = {
    {"tqbEveryFilter", kTqb, kEveryFilter, "", KOR_SUCCESS},
    {"TqeOneFilter", kTqe, kSinglePass, "", KOR_SUCCESS},
    {"tqbFiltersIgnored", kTqb, kSinglePass, hostsim::parvox::kKnobEtherTypeFilterIgnored,
     BRUN_STATUS_PACKET_FAILED_VALIDATION},
};

class ParvoxBcnRxTest : public ParvoxOffloadTests, public ::testing::WithParamInterface<BcnRxCase> {};

TEST_P(ParvoxBcnRxTest, EachQueueGetsTheFrameThroughItsFilter) {
    const BcnRxCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(c.deviceId, *c.knob != 0 ? nlohmann::json{{c.knob, 1}} : nlohmann::json::object()));
    ASSERT_NE(node_->Diagnostics.BrunFuncTestBcnRx, nullptr);
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunTestBcnRx(node_, nullptr, c.variant, &stop), c.expected);
    Close();
}

INSTANTIATE_TEST_SUITE_P(Cases, ParvoxBcnRxTest, ::testing::ValuesIn(kBcnRxCases),
                         [](const ::testing::TestParamInfo<BcnRxCase>& info) { return std::string(info.param.name); });

TEST(ParvoxEtherTypeFilters, TheLowestEnabledFilterOfTheFramesTypeTakesIt) {
    uint32_t regs[2][8] = {};
    auto reg = [&](uint32_t offset) -> uint32_t {
        if (offset >= 0x5128 && offset < 0x5148) {
            return regs[0][(offset - 0x5128) / 4];
        }
        if (offset >= 0xEC00 && offset < 0xEC20) {
            return regs[1][(offset - 0xEC00) / 4];
        }
        return 0;
    };
    uint8_t frame[64] = {};
    frame[12] = 0x88;
    frame[13] = 0x86;
    EXPECT_FALSE(hostsim::parvox::etherTypeFilterOf(frame, sizeof(frame), reg).matched) << "no filter on";
    regs[0][5] = 0x80008886;
    regs[1][5] = 0x80000000 | 9u << 16;
    regs[0][6] = 0x80008886;  // a later one of the same type
    regs[0][3] = 0x00008886;  // not on
    regs[0][2] = 0x88008886;  // the FCoE filter's kind
    hostsim::parvox::EtherTypeMatch m = hostsim::parvox::etherTypeFilterOf(frame, sizeof(frame), reg);
    EXPECT_TRUE(m.matched);
    EXPECT_EQ(m.filter, 5u);
    EXPECT_TRUE(m.steers);
    EXPECT_EQ(m.queue, 9u);
    // Behind a VLAN tag the same.
    uint8_t tagged[64] = {};
    tagged[12] = 0x81;
    tagged[16] = 0x88;
    tagged[17] = 0x86;
    EXPECT_EQ(hostsim::parvox::etherTypeFilterOf(tagged, sizeof(tagged), reg).filter, 5u);
    // Another type matches nothing; a filter without its queue bit names itself but steers not.
    frame[13] = 0x87;
    EXPECT_FALSE(hostsim::parvox::etherTypeFilterOf(frame, sizeof(frame), reg).matched);
    frame[13] = 0x86;
    regs[1][5] = 9u << 16;
    m = hostsim::parvox::etherTypeFilterOf(frame, sizeof(frame), reg);
    EXPECT_TRUE(m.matched);
    EXPECT_FALSE(m.steers);
}

struct BcnTxCase {
    const char* name;
    uint16_t deviceId;
    const char* knob;
    KOR_STATUS expected;
};
void PrintTo(const BcnTxCase& c, std::ostream* out) { *out << c.name; }

constexpr uint16_t kTqfX = 0x15AB;
constexpr uint16_t kTqfA = 0x15C2;
const BcnTxCase kBcnTxCases[] = {
    {"tqb", kTqb, "", KOR_SUCCESS},
    {"TqfX", kTqfX, "", KOR_SUCCESS},
    {"tqbNoTag", kTqb, hostsim::parvox::kKnobCnTagIgnored, BRUN_STATUS_PACKET_FAILED_VALIDATION},
    {"TqfANotInTheTable", kTqfA, "", KOR_NOT_IMPLEMENTED},
};

class ParvoxBcnTxTest : public ParvoxOffloadTests, public ::testing::WithParamInterface<BcnTxCase> {};

TEST_P(ParvoxBcnTxTest, EveryFrameComesBackWithItsQueuesTag) {
    const BcnTxCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(c.deviceId, *c.knob != 0 ? nlohmann::json{{c.knob, 1}} : nlohmann::json::object()));
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunTestBcnTx(node_, nullptr, &stop), c.expected);
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u);
    Close();
}

INSTANTIATE_TEST_SUITE_P(Cases, ParvoxBcnTxTest, ::testing::ValuesIn(kBcnTxCases),
                         [](const ::testing::TestParamInfo<BcnTxCase>& info) { return std::string(info.param.name); });

TEST(ParvoxCongestionTag, InsertedBehindTheVlanTagForAnEnabledPriority) {
    using hostsim::parvox::insertCongestionTag;
    // A frame with an 802.1Q tag of priority 5, another without one.
    std::vector<uint8_t> tagged(40, 0xAB);
    tagged[12] = 0x81;
    tagged[13] = 0x00;
    tagged[14] = 5 << 5;
    tagged[15] = 0x07;
    std::vector<uint8_t> plain(40, 0xCD);
    struct Row {
        const char* what;
        const std::vector<uint8_t>* frame;
        uint32_t type, priorities, queue;
        size_t at;  // where the tag goes (0: none)
    };
    const Row rows[] = {
        {"tagged, its priority on", &tagged, 0x88860000, 0xFF, 3, 16},
        {"tagged, only its priority on", &tagged, 0x88860000, 1u << 5, 0, 16},
        {"tagged, its priority off", &tagged, 0x88860000, 0xDF, 3, 0},
        {"untagged is priority 0", &plain, 0x88860000, 0x01, 1, 12},
        {"untagged, priority 0 off", &plain, 0x88860000, 0xFE, 1, 0},
        {"no tag type", &tagged, 0, 0xFF, 3, 0},
    };
    for (const Row& r : rows) {
        std::vector<uint8_t> f = *r.frame;
        insertCongestionTag(f, r.type, r.priorities, r.queue);
        if (r.at == 0) {
            EXPECT_EQ(f, *r.frame) << r.what;
            continue;
        }
        ASSERT_EQ(f.size(), r.frame->size() + 4) << r.what;
        const std::vector<uint8_t> tag(f.begin() + (std::ptrdiff_t)r.at, f.begin() + (std::ptrdiff_t)r.at + 4);
        EXPECT_EQ(tag, (std::vector<uint8_t>{0x88, 0x86, 0x00, (uint8_t)~(uint8_t)r.queue})) << r.what;
        std::vector<uint8_t> rest = f;
        rest.erase(rest.begin() + (std::ptrdiff_t)r.at, rest.begin() + (std::ptrdiff_t)r.at + 4);
        EXPECT_EQ(rest, *r.frame) << r.what << ": the frame around it unchanged";
    }
}

}  // namespace
}  // namespace parvoxitest
