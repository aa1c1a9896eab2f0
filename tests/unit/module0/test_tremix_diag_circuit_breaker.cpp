// gqm's circuit-breaker register test on the simulated adapter: with the breaker fused in and
// switched on every rule register keeps what the table expects; a stuck bit, a breaker that is
// switched off or not fused in fails the test (the last two before anything is written).
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "diag/tremix_diag_circuit_breaker.h"
#include "test_tremix_txrx_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kGqmDevice = 0x10A7;
constexpr uint32_t kBreakerControl = 0xA000;
constexpr uint32_t kFirstRuleArray = 0xA0C0;

struct BreakerCase {
    const char* name;
    const char* knob;  // nullptr: none
    int64_t knobValue;
    uint32_t stuckBits;
    uint32_t control;  // what 0xA000 holds when the test starts
    KOR_STATUS expected;
    bool writesRules;
};

class TremixCircuitBreaker : public TremixTraffic, public ::testing::WithParamInterface<BreakerCase> {};

TEST_P(TremixCircuitBreaker, TheRuleRegistersKeepTheirPatternsOrTheTestFails) {
    const BreakerCase& c = GetParam();
    nlohmann::json faults = nlohmann::json::object();
    if (c.knob != nullptr) {
        faults[c.knob] = c.knobValue;
    }
    if (c.stuckBits != 0) {
        faults["stuck_bits"] = c.stuckBits;
    }
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, kGqmDevice, faults)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    SetReg(handle, kBreakerControl, c.control);
    EXPECT_EQ(_BrunTremixIsCircuitBreakerEnabled(handle),
              c.knob == nullptr || std::string(c.knob) != "circuit_breaker_absent");
    EXPECT_EQ(_BrunTremixTestCircuitBreakerRegisters(handle), c.expected);
    EXPECT_EQ(Reg(handle, kFirstRuleArray) != 0, c.writesRules) << "the first rule array was written";
}

const BreakerCase kBreakerCases[] = {
    {"Sound", nullptr, 0, 0, 0x3, KOR_SUCCESS, true},
    {"StuckBit", "stuck_register", 0xAD40 + 4 * 30, 0x4, 0x3, BRUN_STATUS_REGISTER_TEST_FAILED, true},
    {"NotFusedIn", "circuit_breaker_absent", 1, 0, 0x3, BRUN_STATUS_REGISTER_TEST_FAILED, false},
    {"SwitchedOff", nullptr, 0, 0, 0x1, BRUN_STATUS_REGISTER_TEST_FAILED, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, TremixCircuitBreaker, ::testing::ValuesIn(kBreakerCases),
                         [](const ::testing::TestParamInfo<BreakerCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TremixCircuitBreaker, OnlyTheCircuitBreakerGenerationsHaveOne) {
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, 0x1521)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    EXPECT_FALSE(_BrunTremixIsCircuitBreakerEnabled(handle));
}

}  // namespace
