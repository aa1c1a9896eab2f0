// The engine's NVGRE and VXLAN tests on the 10-gigabit table: the MAC makes and checks the
// checksums of a tunnelled frame's inner frame, so the offload tests pass over a clean model
// and fail when the transmitter disregards the tunnel command (transmit pass) or the receiver
// checks the outer headers only (receive pass).
#include <gtest/gtest.h>

#include <string>

#include "brun_diagnostics.h"
#include "debug_log_capture.h"
#include "test_parvox_offload_fixture.h"

namespace parvoxitest {
namespace {

constexpr BRUN_TEST_ID kNvgreOffload = 58;
constexpr BRUN_TEST_ID kVxlanOffload = 60;
constexpr uint32_t kVxlanPortRegister = 0x507C;

struct TunnelOffloadCase {
    const char* name;
    uint16_t deviceId;
    BRUN_TEST_ID test;
    const char* knob;  // "": a clean model
    KOR_STATUS expected;
    const char* line;  // what the failure logs ("" on success)
};
void PrintTo(const TunnelOffloadCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kTxFailed = "Tx offload failed - checksum corruption detected.";
constexpr const char* kRxFailed = "Rx offload failed - no checksum corruption detected.";
constexpr uint16_t kTqfA = 0x15C2;  // its tunnel command is another bit

const TunnelOffloadCase kTunnelOffloadCases[] = {
    {"NvgreTqe", kTqe, kNvgreOffload, "", KOR_SUCCESS, ""},
    {"VxlanTqe", kTqe, kVxlanOffload, "", KOR_SUCCESS, ""},
    {"NvgreTqfA", kTqfA, kNvgreOffload, "", KOR_SUCCESS, ""},
    {"VxlanTqfA", kTqfA, kVxlanOffload, "", KOR_SUCCESS, ""},
    {"NvgreTunnelCommandIgnored", kTqe, kNvgreOffload, "tunnel_tx_offload_ignored",
     BRUN_STATUS_PACKET_FAILED_VALIDATION, kTxFailed},
    {"VxlanTunnelCommandIgnoredTqfA", kTqfA, kVxlanOffload, "tunnel_tx_offload_ignored",
     BRUN_STATUS_PACKET_FAILED_VALIDATION, kTxFailed},
    {"NvgreInnerUnchecked", kTqe, kNvgreOffload, "tunnel_rx_unchecked", BRUN_STATUS_PACKET_FAILED_VALIDATION,
     kRxFailed},
    {"VxlanInnerUnchecked", kTqe, kVxlanOffload, "tunnel_rx_unchecked", BRUN_STATUS_PACKET_FAILED_VALIDATION,
     kRxFailed},
};

class ParvoxTunnelOffloadTest : public ParvoxOffloadTests, public ::testing::WithParamInterface<TunnelOffloadCase> {};

TEST_P(ParvoxTunnelOffloadTest, InnerChecksumsAreMadeAndCheckedByTheMac) {
    const TunnelOffloadCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(c.deviceId, *c.knob != 0 ? nlohmann::json{{c.knob, 1}} : nlohmann::json::object()));
    lumora_test::DebugLogCapture capture;
    volatile uint32_t stop = 0;
    const KOR_STATUS status = c.test == kNvgreOffload ? BrunTestNvgreOffload(node_, nullptr, &stop)
                                                      : BrunTestVxlanOffload(node_, nullptr, &stop);
    const std::string log = capture.Text();
    EXPECT_EQ(status, c.expected) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    if (*c.line != 0) {
        EXPECT_NE(log.find(c.line), std::string::npos);
    } else {
        EXPECT_EQ(log.find("offload failed"), std::string::npos);
    }
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u);
    if (c.test == kVxlanOffload) {
        EXPECT_EQ(DeviceRegister(kVxlanPortRegister, LocationText(kBus, 0)), 1023u) << "the tests' VXLAN port";
    }
    Close();
}

INSTANTIATE_TEST_SUITE_P(Cases, ParvoxTunnelOffloadTest, ::testing::ValuesIn(kTunnelOffloadCases),
                         [](const ::testing::TestParamInfo<TunnelOffloadCase>& info) {
                             return std::string(info.param.name);
                         });

// The tunnel tests are Tqe's and later's: the earlier generations answer Not Implemented.
TEST_F(ParvoxOffloadTests, TunnelTestsBeforeTqeAreNotImplemented) {
    for (const uint16_t device : {kTqb, (uint16_t)0x1528}) {
        SCOPED_TRACE(device);
        ASSERT_NO_FATAL_FAILURE(Open(device));
        volatile uint32_t stop = 0;
        EXPECT_EQ(BrunTestNvgreOffload(node_, nullptr, &stop), KOR_NOT_IMPLEMENTED);
        EXPECT_EQ(BrunTestVxlanOffload(node_, nullptr, &stop), KOR_NOT_IMPLEMENTED);
        Close();
    }
}

}  // namespace
}  // namespace parvoxitest
