// The 40-gigabit admin-queue test on the simulated adapter: the firmware's echoes come back
// through the receive queue on a clean model and the adapter's own queue runs again after the
// test; a refused version read, a refused echo (whichever command of a phase it is) fails the
// test with the phase named.
#include <gtest/gtest.h>

#include <string>

#include "diag/selk_diag_admin_queue.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"
#include "support.h"

namespace {

using namespace selktest;

class SelkAdminQueueTest : public SelkTraffic {
protected:
    KOR_STATUS RunLogged(std::string* log) {
        KOR_STATUS status = KOR_SUCCESS;
        *log = CaptureDebugLog([&] { status = _BrunSelkTestAdminQueue(node_); });
        return status;
    }
};

TEST_F(SelkAdminQueueTest, EchoesComeBackAndTheQueueRunsAgainAfterwards) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    selk_hw* hw = &Context(node_->AdapterHandle)->Hw;
    const bool wasUp = hw->aq_initialized;
    const uint16_t entries = hw->aq.num_arq_entries;
    std::string log;
    EXPECT_EQ(RunLogged(&log), KOR_SUCCESS) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(hw->aq_initialized, wasUp);
    EXPECT_EQ(hw->aq.num_arq_entries, entries);
    // The node's queue takes commands again: an NVM read goes through it.
    uint16_t word = 0;
    EXPECT_EQ(KorReadEeprom16(node_->AdapterHandle, 0, &word), KOR_SUCCESS);
    EXPECT_EQ(word & 0xC0, 0x40);
}

struct AdminQueueFault {
    const char* name;
    const char* knob;
    int64_t value;
    KOR_STATUS status;
    const char* line;
};
void PrintTo(const AdminQueueFault& c, std::ostream* out) { *out << c.name; }

const AdminQueueFault kAdminQueueFaults[] = {
    // The queue's own start reads the version first.
    {"VersionRefused", "fw_fail_opcode", 0x0001, KOR_AQ_INIT_FAILED, "ERROR: Initialize AQ failed"},
    {"EveryEchoRefused", "fw_fail_opcode", 0x0803, KOR_AQ_COMMAND_FAILED, "ERROR: AQ Loopback phase 1 test failed"},
    {"LastEchoOfPhaseOne", "echo_fail_at", 2, KOR_AQ_COMMAND_FAILED, "ERROR: AQ Loopback phase 1 test failed"},
    // A refused command that others follow in its phase still fails it.
    {"FirstEchoOfPhaseTwo", "echo_fail_at", 3, KOR_AQ_COMMAND_FAILED, "ERROR: AQ Loopback phase 2 test failed"},
};

class SelkAdminQueueFault : public SelkAdminQueueTest, public ::testing::WithParamInterface<AdminQueueFault> {};

TEST_P(SelkAdminQueueFault, FailsNamingWhatFailed) {
    const AdminQueueFault& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetFault(c.knob, c.value);
    std::string log;
    EXPECT_EQ(RunLogged(&log), c.status) << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Knobs, SelkAdminQueueFault, ::testing::ValuesIn(kAdminQueueFaults),
                         [](const ::testing::TestParamInfo<AdminQueueFault>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
