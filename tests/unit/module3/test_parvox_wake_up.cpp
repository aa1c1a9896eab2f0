// The wake-up filters of the 10-gigabit MAC: which causes a frame latches, and the engine's
// wake-up filter test on the table, which passes over a clean model and fails when the MAC
// latches causes the frame does not have.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brun_diagnostics.h"
#include "model/parvox/parvox_wake_up.h"
#include "test_parvox_offload_fixture.h"

namespace parvoxitest {
namespace {

using namespace hostsim::parvox;

constexpr uint8_t kStation[6] = {0x02, 0x1E, 0x6C, 0x00, 0x00, 0x41};
constexpr uint32_t kAllCauses = 0xF00FF;

// A frame to `destination` whose payload holds the magic sequence for `magicFor` repeated
// `repeats` times (none when 0).
std::vector<uint8_t> Frame(const uint8_t* destination, size_t repeats, const uint8_t* magicFor = kStation) {
    std::vector<uint8_t> f(14 + 10, 0x5A);
    memcpy(f.data(), destination, 6);
    memcpy(f.data() + 6, kStation, 6);
    f[12] = 0x08;
    f[13] = 0x00;
    if (repeats != 0) {
        f.insert(f.end(), 6, 0xFF);
        for (size_t i = 0; i < repeats; ++i) {
            f.insert(f.end(), magicFor, magicFor + 6);
        }
    }
    f.resize(f.size() + 20, 0);
    return f;
}

TEST(ParvoxWakeUpCauses, EachFrameLatchesWhatItIsAndTheControlEnables) {
    const uint8_t broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t multicast[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    const uint8_t other[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x07};
    const uint8_t otherStation[6] = {0x02, 0x1E, 0x6C, 0x00, 0x00, 0x42};
    struct Row {
        const char* what;
        std::vector<uint8_t> frame;
        uint32_t control;
        uint32_t causes;
    };
    const Row rows[] = {
        {"magic packet broadcast", Frame(broadcast, 16), kAllCauses, kWakeUpMagic | kWakeUpBroadcast},
        {"magic packet to the station", Frame(kStation, 16), kAllCauses, kWakeUpMagic | kWakeUpDirected},
        {"plain broadcast", Frame(broadcast, 0), kAllCauses, kWakeUpBroadcast},
        {"plain multicast", Frame(multicast, 0), kAllCauses, kWakeUpMulticast},
        {"to another station", Frame(other, 0), kAllCauses, 0},
        {"fifteen repeats are no magic packet", Frame(broadcast, 15), kAllCauses, kWakeUpBroadcast},
        {"another station's magic packet", Frame(other, 16, otherStation), kAllCauses, 0},
        {"magic cause not enabled", Frame(broadcast, 16), kWakeUpBroadcast, kWakeUpBroadcast},
        {"nothing enabled", Frame(kStation, 16), 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(wakeUpCauses(r.frame.data(), r.frame.size(), kStation, r.control), r.causes) << r.what;
    }
}

// The engine's test: a magic packet broadcast, one to the adapter, a plain broadcast; each may
// latch only its own causes.
TEST_F(ParvoxOffloadTests, WakeUpFilterTestPassesAndFailsWhenTheMacLatchesForeignCauses) {
    for (const uint16_t device : {kTqb, kTqe}) {
        for (const bool broken : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << device << (broken ? " wake_up_any_cause" : ""));
            ASSERT_NO_FATAL_FAILURE(
                Open(device, broken ? nlohmann::json{{kKnobWakeUpAnyCause, 1}} : nlohmann::json::object()));
            ASSERT_NE(node_->Diagnostics.BrunFuncTestWakeUpFilters, nullptr);
            volatile uint32_t stop = 0;
            EXPECT_EQ(BrunTestWakeUp(node_, &stop), broken ? BRUN_STATUS_WAKE_UP_NOT_DETECTED : KOR_SUCCESS);
            Close();
        }
    }
}

// The status holds what the last frame latched until written with 1s: after the engine's test
// the plain broadcast frame's cause.
TEST_F(ParvoxOffloadTests, WakeUpStatusLatchesUntilCleared) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqb));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    volatile uint32_t stop = 0;
    ASSERT_EQ(BrunTestWakeUp(node_, &stop), KOR_SUCCESS);
    uint32_t causes = 0;
    ASSERT_EQ(KorGetWakeUpStatus(h, &causes), KOR_SUCCESS);
    EXPECT_EQ(causes, kWakeUpBroadcast);
    ASSERT_EQ(KorGetWakeUpStatus(h, &causes), KOR_SUCCESS);
    EXPECT_EQ(causes, kWakeUpBroadcast) << "reading does not clear it";
    ASSERT_EQ(KorClearWakeUpStatus(h), KOR_SUCCESS);
    ASSERT_EQ(KorGetWakeUpStatus(h, &causes), KOR_SUCCESS);
    EXPECT_EQ(causes, 0u);
    Close();
}

}  // namespace
}  // namespace parvoxitest
