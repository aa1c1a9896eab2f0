// The 100-gigabit receive checksum check (slot 12) on the simulated adapter, run by the engine's
// receive checksum offload test: frames with a good IPv4 header checksum come back marked good
// and ones with a spoiled checksum marked bad on a clean model; a model that marks no error
// fails the test and names the missing bit. The slot refuses null arguments and finds nothing
// on an empty queue.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "diag/vexa_diag_receive_checks.h"
#include "test_vexa_diag_node_fixture.h"

namespace {

using namespace vexatest;

class VexaReceiveChecksum : public VexaDiagNode {
protected:
    void SetUp() override {
        VexaDiagNode::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(0x1592));
    }
};

// The knobs set on the function (none: a clean model), the status the offload test ends
// with and a line its log must hold.
struct ChecksumCase {
    const char* name;
    std::map<std::string, int64_t> faults;
    KOR_STATUS expected;
    const char* line;  // nullptr: no judgement failed
};
void PrintTo(const ChecksumCase& c, std::ostream* out) { *out << c.name; }

const ChecksumCase kChecksumCases[] = {
    {"Clean", {}, KOR_SUCCESS, nullptr},
    {"ErrorsNeverMarked",
     {{"rx_checksum_blind", 1}},
     BRUN_STATUS_PACKET_FAILED_VALIDATION,
     "IPv4 invalid checksum test failed to set IPE bit in RX descriptor correctly."},
    // A frame the MAC drops for its FCS never reaches the check.
    {"FramesLost",
     {{"wire.bad_fcs_every", 3}},
     BRUN_STATUS_PACKET_NOT_RECEIVED,
     "No packet received in IPV4 checksum test."},
};

class VexaReceiveChecksumRun : public VexaReceiveChecksum, public ::testing::WithParamInterface<ChecksumCase> {};

// Through the family's table: the receive checksum offload test (id 21) with its variants.
TEST_P(VexaReceiveChecksumRun, GoodAndSpoiledHeadersAreTold) {
    const ChecksumCase& c = GetParam();
    ASSERT_NE(node_->Diagnostics.BrunFuncReceiveAndCheckChecksum, nullptr);
    SetFaults(c.faults);
    volatile uint32_t stop = 0;
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = Logged([&] { status = BrunTestRxChecksumOffload(node_, nullptr, &stop); });
    EXPECT_EQ(status, c.expected) << log;
    if (c.line != nullptr) {
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    } else {
        EXPECT_EQ(log.find("in RX descriptor"), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VexaReceiveChecksumRun, ::testing::ValuesIn(kChecksumCases),
                         [](const ::testing::TestParamInfo<ChecksumCase>& info) {
                             return std::string(info.param.name);
                         });

// Null arguments are refused with 1 and their message; nothing on the receive queue is no
// packet (0xC86B7014) and leaves the output byte alone.
TEST_F(VexaReceiveChecksum, RefusesNullsAndFindsNothingOnAnEmptyQueue) {
    BRUN_TXRX_PARAMETERS p = {};
    uint8_t good = 7;
    std::string log = Logged([&] { EXPECT_EQ(_BrunVexaReceiveAndCheckIpv4Checksum(nullptr, &p, nullptr, &good), 1u); });
    EXPECT_NE(log.find("ERROR: Invalid adapter node."), std::string::npos) << log;
    log = Logged([&] {
        EXPECT_EQ(_BrunVexaReceiveAndCheckIpv4Checksum(node_, &p, nullptr, nullptr), 1u);
        EXPECT_EQ(_BrunVexaReceiveAndCheckIpv4Checksum(node_, nullptr, nullptr, &good), 1u);
    });
    EXPECT_NE(log.find("ERROR: Null pointer as parameter."), std::string::npos) << log;
    ASSERT_EQ(KorStartAdapter(node_->AdapterHandle), KOR_SUCCESS);
    EXPECT_EQ(_BrunVexaReceiveAndCheckIpv4Checksum(node_, &p, nullptr, &good), BRUN_STATUS_PACKET_NOT_RECEIVED);
    EXPECT_EQ(good, 7);
    (void)KorStopAdapter(node_->AdapterHandle);
}

}  // namespace
