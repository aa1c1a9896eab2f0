// The 40-gigabit SCTP CRC check and the engine's SCTP CRC tests on the 40-gigabit table: the
// check's verdict on write-back status words, and the tests over the model's MAC loopback, which
// pass on a clean model and fail when the model leaves the CRC out or checks no CRC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "brun_packet_builder.h"
#include "diag/selk_diag_receive_checks.h"
#include "shared/selk_packet_types.h"
#include "test_selk_traffic_fixture.h"

namespace {

using namespace selktest;

constexpr uint32_t kModeSctpCrc = 0x200000;
constexpr uint64_t kDone = 0x3;
constexpr uint64_t kL4Error = 1ull << 23;
constexpr uint64_t kOuterError = 1ull << 24;
constexpr uint64_t kIpv4Sctp = 0x23ull << 30;  // the packet types the model writes
constexpr uint64_t kIpv6Sctp = 0x33ull << 30;
constexpr uint64_t kIpv4Udp = 0x22ull << 30;
constexpr uint32_t kCrc = 0x1A2B3C4D;

// ---- The check's verdicts ------------------------------------------------------------------------
struct VerdictCase {
    const char* name;
    bool insertion;  // CRC insertion in the adapter's offload mode
    uint64_t status;
    uint32_t crcAt42;  // the CRC the received packet carries (big-endian at byte 42)
    uint32_t pass;
    KOR_STATUS expected;
    const char* line;
};
void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.name; }

const VerdictCase kVerdicts[] = {
    {"NotSctp", false, kDone | kIpv4Udp, 0, 0, BRUN_STATUS_PACKET_FAILED_VALIDATION, "SCTP packet is not recognized."},
    {"NotDone", false, 0x1 | kIpv4Sctp, 0, 0, BRUN_STATUS_PACKET_FAILED_VALIDATION, "SCTP packet is not recognized."},
    {"Pass0Clean", false, kDone | kIpv4Sctp, 0, 0, KOR_SUCCESS, "TestPass 0: SCTP CRC error bit not set passed."},
    {"Pass0Ipv6Clean", false, kDone | kIpv6Sctp, 0, 0, KOR_SUCCESS, "TestPass 0: SCTP CRC error bit not set passed."},
    {"Pass0Error", false, kDone | kIpv4Sctp | kL4Error, 0, 0, BRUN_STATUS_PACKET_FAILED_VALIDATION,
     "TestPass 0: SCTP CRC error bit not set failed."},
    {"Pass1Error", false, kDone | kIpv4Sctp | kOuterError, 0, 1, KOR_SUCCESS,
     "TestPass1: SCTP CRC error bit set passed."},
    {"Pass1Clean", false, kDone | kIpv4Sctp, 0, 1, BRUN_STATUS_PACKET_FAILED_VALIDATION,
     "TestPass1: SCTP CRC error bit set failed."},
    // With insertion the pass number does not matter: the CRC and the error bits do.
    {"InsertedMatches", true, kDone | kIpv4Sctp, kCrc, 1, KOR_SUCCESS, "SCTP Tx CRC offload passed."},
    {"InsertedDiffers", true, kDone | kIpv4Sctp, kCrc ^ 1, 0, BRUN_STATUS_PACKET_FAILED_VALIDATION,
     "Checksum = 1A2B3C4C.  Expected checksum = 1A2B3C4D."},
    {"InsertedButFlagged", true, kDone | kIpv4Sctp | kL4Error, kCrc, 0, BRUN_STATUS_PACKET_FAILED_VALIDATION,
     "SCTP CRC offload failed."},
};

class SelkSctpVerdicts : public SelkTraffic, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(SelkSctpVerdicts, CheckJudgesTheStatusWord) {
    const VerdictCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    ASSERT_EQ(KorSetOffloadMode(node_->AdapterHandle, c.insertion ? kModeSctpCrc : 0), KOR_SUCCESS);
    const auto check = reinterpret_cast<BRUN_SCTP_CRC_CHECK>(node_->Diagnostics.BrunFuncSetupSctpCrcOffload);
    ASSERT_NE(check, nullptr);
    uint8_t packet[128] = {};
    packet[42] = (uint8_t)(c.crcAt42 >> 24);
    packet[43] = (uint8_t)(c.crcAt42 >> 16);
    packet[44] = (uint8_t)(c.crcAt42 >> 8);
    packet[45] = (uint8_t)c.crcAt42;
    KOR_STATUS status = 0;
    const std::string log = CaptureDebugLog([&] { status = check(node_, ~0ull, c.status, kCrc, packet, c.pass); });
    EXPECT_EQ(status, c.expected);
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    (void)KorSetOffloadMode(node_->AdapterHandle, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkSctpVerdicts, ::testing::ValuesIn(kVerdicts),
                         [](const ::testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

// Every packet type the table marks as SCTP is one the model writes for SCTP, and no other.
TEST(SelkPacketTypes, OnlyTheSctpTypesCarryTheInnerProtocolBits) {
    for (uint32_t t = 0; t < SELK_PACKET_TYPES; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(selk_packet_type_table[t] & 0xFF, t);
        const bool sctp = (selk_packet_type_table[t] & (SELK_PTYPE_SCTP_IPV4 | SELK_PTYPE_SCTP_IPV6)) != 0;
        EXPECT_EQ(sctp, t == (kIpv4Sctp >> 30) || t == (kIpv6Sctp >> 30));
    }
}

// ---- The engine's tests over the model -----------------------------------------------------------
struct EngineCase {
    const char* name;
    bool transmit;
    const char* knob;  // nullptr: a clean model
    KOR_STATUS expected;
};
void PrintTo(const EngineCase& c, std::ostream* out) { *out << c.name; }

const EngineCase kEngineCases[] = {
    {"TransmitClean", true, nullptr, KOR_SUCCESS},
    {"TransmitCrcLeftOut", true, "tx_offload_ignored", BRUN_STATUS_PACKET_FAILED_VALIDATION},
    {"ReceiveClean", false, nullptr, KOR_SUCCESS},
    {"ReceiveNothingChecked", false, "rx_checksum_blind", BRUN_STATUS_PACKET_FAILED_VALIDATION},
};

class SelkSctpEngineTests : public SelkTraffic, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(SelkSctpEngineTests, PassOnACleanModelAndFailUnderTheKnob) {
    const EngineCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    const auto slot = reinterpret_cast<FeatureTest>(c.transmit ? node_->Diagnostics.BrunFuncTestSctpTxCrcOffload
                                                               : node_->Diagnostics.BrunFuncTestSctpRxCrcOffload);
    ASSERT_NE(slot, nullptr);
    if (c.knob != nullptr) {
        SetFault(c.knob, 1);
    }
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketSize = 256;
    p.ConfirmEveryTransmit = 1;
    p.AcceptBroadcastPackets = 1;
    p.EnableOffloads = c.transmit ? (int32_t)kModeSctpCrc : 0;
    std::string log;
    EXPECT_EQ(RunThroughMacLoopback(slot, &p, &log), c.expected) << log;
    if (c.expected == KOR_SUCCESS) {
        EXPECT_NE(log.find(c.transmit ? "SCTP Tx CRC offload passed." : "TestPass1: SCTP CRC error bit set passed."),
                  std::string::npos)
            << log;
    }
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkSctpEngineTests, ::testing::ValuesIn(kEngineCases),
                         [](const ::testing::TestParamInfo<EngineCase>& info) { return std::string(info.param.name); });

}  // namespace
