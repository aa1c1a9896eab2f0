// The gigabit family's receive-address filter test on the simulated adapter: six unicast and
// then six multicast addresses in the receive-address entries take their frames, a seventh
// address is dropped until promiscuous mode takes it; a filter that takes every unicast frame
// fails with the unexpected frame.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "test_tremix_diag_node_fixture.h"

namespace {

using namespace tremixtest;

constexpr BRUN_TEST_ID kRxFilterTest = 31;
constexpr uint16_t kGqaiDevice = 0x1521;

struct RxFilterCase {
    const char* name;
    const char* knob;  // nullptr: the sound model
    KOR_STATUS status;
};

const RxFilterCase kRxFilterCases[] = {
    {"EntriesTakeTheirFramesAndDropTheSeventh", nullptr, KOR_SUCCESS},
    {"FilterTakesEveryUnicastFrame", "no_address_filter", BRUN_STATUS_UNEXPECTED_PACKET},
};

class TremixRxFilters : public TremixDiagNode, public ::testing::WithParamInterface<RxFilterCase> {};

TEST_P(TremixRxFilters, CountsSevenFramesAPass) {
    const RxFilterCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, kGqaiDevice)}));
    SetFault("partner_absent", 1);  // only the loopback brings frames back
    if (c.knob != nullptr) {
        SetFault(c.knob, 1);
    }
    EXPECT_EQ(Run(kRxFilterTest), c.status);
}

INSTANTIATE_TEST_SUITE_P(Gqai, TremixRxFilters, ::testing::ValuesIn(kRxFilterCases),
                         [](const ::testing::TestParamInfo<RxFilterCase>& info) { return info.param.name; });

TEST(TremixRxFilterNode, NoNodeIsRefused) {
    volatile uint32_t stop = 0;
    EXPECT_EQ(_BrunGenericTestRxFilters(nullptr, &stop), 1u);
}

}  // namespace
