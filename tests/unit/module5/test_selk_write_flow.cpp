// The 40-gigabit update flow bracket and the NVM semaphore behind a module write, on the
// simulated adapter in both modes: nested flows tell the firmware at each start and only the
// last end, a locked-down device refuses the start, an end without a start is refused; a
// write grant's hold time is recorded and renewed once less than 80 s of it is left.
#include <ostream>
#include <vector>

#include "shared/selk_nvm_write.h"
#include "test_selk_write_fixture.h"

namespace selktest {
namespace {

enum class FlowStep { Start, End };

struct FlowCase {
    const char* name;
    int64_t lockdown;  // the simulator's fw_lockdown: 0 none, 1 supported, 2 locked
    std::vector<FlowStep> steps;
    std::vector<KOR_STATUS> statuses;
    std::vector<uint32_t> firmwareOpen;  // the firmware's open updates after each step
    int32_t counter;                     // the module's count at the end
};
// Test names print the case's name, not its bytes.
void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

const FlowCase kFlowCases[] = {
    {"NoLockdownSupportOnlyCounts",
     0,
     {FlowStep::Start, FlowStep::Start, FlowStep::End, FlowStep::End},
     {KOR_SUCCESS, KOR_SUCCESS, KOR_SUCCESS, KOR_SUCCESS},
     {0, 0, 0, 0},
     0},
    {"EveryStartTellsTheFirmwareOnlyTheLastEndDoes",
     1,
     {FlowStep::Start, FlowStep::Start, FlowStep::End, FlowStep::End},
     {KOR_SUCCESS, KOR_SUCCESS, KOR_SUCCESS, KOR_SUCCESS},
     {1, 2, 2, 1},
     0},
    {"LockedDownDeviceRefusesTheStart",
     2,
     {FlowStep::Start, FlowStep::End},
     {KOR_SELK_FW_LOCKDOWN, KOR_SELK_UPDATE_FLOW_NOT_STARTED},
     {0, 0},
     0},
    {"EndWithoutStart", 1, {FlowStep::End}, {KOR_SELK_UPDATE_FLOW_NOT_STARTED}, {0}, 0},
};

class SelkWriteFlow : public SelkWriteHost, public ::testing::WithParamInterface<std::tuple<bool, FlowCase>> {};

TEST_P(SelkWriteFlow, NestedFlowsAndLockdown) {
    const auto& [toolDriver, c] = GetParam();
    std::map<std::string, int64_t> knobs;
    if (c.lockdown != 0) {
        knobs["fw_lockdown"] = c.lockdown;
    }
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(toolDriver, knobs));
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const KOR_STATUS status = c.steps[i] == FlowStep::Start
                                      ? KorPrepareUpdate(handle_, nullptr, 0, nullptr, 0, 0, 0)
                                      : KorCompleteUpdate(handle_, 0);
        EXPECT_EQ(status, c.statuses[i]) << "step " << i;
        EXPECT_EQ(UpdatesOpen(), c.firmwareOpen[i]) << "step " << i;
    }
    EXPECT_EQ(context_->UpdateFlowCount, c.counter);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkWriteFlow, ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kFlowCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "ToolDriver_" : "BaseDriver_") +
                                    std::get<1>(info.param).name;
                         });

// ---- The NVM semaphore --------------------------------------------------------------------------------
class SelkWriteSemaphore : public SelkWriteHost {};

TEST_F(SelkWriteSemaphore, GrantRecordsItsHoldTime) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true, {{"nvm_hold_ms", 100000}}));
    const selk_hw* hw = &context_->Hw;
    ASSERT_EQ(KorAcquireFlashOwnership(handle_, KOR_FLASH_ACCESS_WRITE), KOR_SUCCESS);
    const uint32_t timer = DeviceRegister(SELK_REG_DEVICE_TIMER);
    ASSERT_TRUE(hw->nvm.semaphore_recorded);
    const int32_t left = (int32_t)(hw->nvm.semaphore_expiry - timer);
    // The grant came a little before the timer was read here.
    EXPECT_LE(left, 100000000);
    EXPECT_GT(left, 99000000);
    EXPECT_EQ(KorReleaseFlashOwnership(handle_), KOR_SUCCESS);
}

struct RenewalCase {
    const char* name;
    uint32_t waitMs;  // after the grant, before the module write
    bool renewed;
};
// Test names print the case's name, not its bytes.
void PrintTo(const RenewalCase& c, std::ostream* os) { *os << c.name; }

class SelkWriteRenewal : public SelkWriteHost, public ::testing::WithParamInterface<RenewalCase> {};

// The write runs under a grant the test took 100 s long; the module write renews it only when
// less than 80 s is left at a chunk.
TEST_P(SelkWriteRenewal, RenewsWithUnderEightySecondsLeft) {
    const RenewalCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true, {{"nvm_hold_ms", 100000}}));
    ASSERT_EQ(_KorSelkEraseFlashModuleFpa(adapter_, SELK_NVM_MODULE_EMP_GLOBAL), KOR_SUCCESS);
    ASSERT_EQ(KorAcquireFlashOwnership(handle_, KOR_FLASH_ACCESS_WRITE), KOR_SUCCESS);
    const uint32_t granted = context_->Hw.nvm.semaphore_expiry;
    KorDelayMilliseconds(c.waitMs);
    std::vector<uint8_t> data(0x2000, 0x5A);
    uint32_t length = (uint32_t)data.size();
    ASSERT_EQ(
        _KorSelkWriteFlashModule(adapter_, SELK_NVM_MODULE_EMP_GLOBAL, KOR_SELK_PRESERVE_ALL, data.data(), &length),
        KOR_SUCCESS);
    const int32_t moved = (int32_t)(context_->Hw.nvm.semaphore_expiry - granted);
    if (c.renewed) {
        EXPECT_GE(moved, (int32_t)c.waitMs * 1000) << "the grant was not renewed";
    } else {
        EXPECT_EQ(moved, 0) << "renewed with more than 80 s left";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkWriteRenewal,
                         ::testing::Values(RenewalCase{"NinetySecondsLeft", 10000, false},
                                           RenewalCase{"SeventySecondsLeft", 30000, true},
                                           RenewalCase{"Expired", 120000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selktest
