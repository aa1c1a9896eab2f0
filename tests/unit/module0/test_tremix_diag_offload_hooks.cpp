// The gigabit offload and mailbox hooks of the diagnostic table: the SCTP CRC judge of one
// received frame and the mailbox echo from the physical function to virtual function 0.
#include <gtest/gtest.h>

#include "diag/tremix_diag_offload_hooks.h"
#include "test_tremix_diag_node_fixture.h"

namespace {

using namespace tremixtest;

// Runs each hook against a simulated function and compares its status with a table row. Each test
// starts a node first, since that creates the adapter whose mode or faults it then changes. The
// diagnostics slot is only checked for presence; the hook itself is called directly, so
// installation and verdict are tested separately.
constexpr uint32_t kSctp = BRUN_TREMIX_PACKET_TYPE_SCTP;
constexpr uint32_t kChecked = BRUN_TREMIX_STATUS_L4_CHECKED;
constexpr uint32_t kError = BRUN_TREMIX_STATUS_L4_ERROR;
constexpr uint32_t kTxPass = BRUN_TREMIX_SCTP_TX_CRC_MODE;
constexpr uint32_t kExpected = 0x1234ABCD;
// Every SCTP refusal returns this one status, so it can't tell which check fired. Each failing row
// therefore differs from a passing row in a single input.
constexpr KOR_STATUS kFailed = BRUN_STATUS_PACKET_FAILED_VALIDATION;

struct SctpCase {
    const char* name;
    uint32_t mode;
    uint32_t packetType;
    uint32_t status;
    uint32_t checksumOnWire;
    // Only the length argument varies: the buffer stays 64 bytes, so the row with 45 is refused on
    // the length it is told.
    uint32_t length;
    // Matters in the rows with mode 0: pass 1 succeeds only with the error bit set, pass 0 only
    // with it clear.
    uint8_t pass;
    KOR_STATUS expected;
};

const SctpCase kSctpCases[] = {
    {"TxPassChecksumMatches", kTxPass, kSctp, kChecked, kExpected, 64, 0, KOR_SUCCESS},
    {"TxPassChecksumMatchesButErrorBitSet", kTxPass, kSctp, kChecked | kError, kExpected, 64, 0, kFailed},
    {"TxPassWrongChecksum", kTxPass, kSctp, kChecked, kExpected ^ 1, 64, 0, kFailed},
    {"TxPassFrameTooShortForTheChecksum", kTxPass, kSctp, kChecked, kExpected, 45, 0, kFailed},
    {"NotAnSctpFrame", kTxPass, 0, kChecked, kExpected, 64, 0, kFailed},
    {"RxPass1ErrorBitSet", 0, kSctp, kChecked | kError, 0, 64, 1, KOR_SUCCESS},
    {"RxPass1ErrorBitMissing", 0, kSctp, kChecked, 0, 64, 1, kFailed},
    {"RxPass1NotChecked", 0, kSctp, kError, 0, 64, 1, kFailed},
    {"RxPass0Clean", 0, kSctp, kChecked, 0, 64, 0, KOR_SUCCESS},
    {"RxPass0ErrorBitSet", 0, kSctp, kChecked | kError, 0, 64, 0, kFailed},
};

class TremixSctpJudge : public TremixDiagNode, public ::testing::WithParamInterface<SctpCase> {};

TEST_P(TremixSctpJudge, JudgesOneReceivedFrame) {
    const SctpCase& c = GetParam();
    // A fatal failure inside StartNode only leaves that helper; the wrapper ends the test before
    // node_ is used.
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, 0x1521)}));
    ASSERT_NE(node_->Diagnostics.BrunFuncSetupSctpCrcOffload, nullptr) << "installed above MAC type 65";
    Adapter(node_->AdapterHandle)->OffloadMode = c.mode;
    std::vector<uint8_t> frame(64, 0);
    for (int i = 0; i < 4; ++i) {
        // Most significant byte first: 0x1234ABCD is stored as 12 34 AB CD.
        frame[BRUN_TREMIX_SCTP_CHECKSUM_OFFSET + i] = (uint8_t)(c.checksumOnWire >> (24 - 8 * i));
    }
    EXPECT_EQ(_BrunTremixCheckSctpCrc(node_, c.packetType, c.status, kExpected, frame.data(), c.length, c.pass),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TremixSctpJudge, ::testing::ValuesIn(kSctpCases),
                         [](const ::testing::TestParamInfo<SctpCase>& info) { return std::string(info.param.name); });

// The zero frame matches the expected checksum 0, and the type, status and length suit a passing
// row, so the refusal comes from the adapter.
TEST_F(TremixDiagNode, TheSctpJudgeIsNotInstalledUpToMacType65AndRefusesThere) {
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, 0x10C9)}));
    EXPECT_EQ(node_->Diagnostics.BrunFuncSetupSctpCrcOffload, nullptr);
    std::vector<uint8_t> frame(64, 0);
    EXPECT_EQ(_BrunTremixCheckSctpCrc(node_, kSctp, kChecked, 0, frame.data(), 64, 0), kFailed);
}

struct MailboxCase {
    const char* name;
    uint16_t deviceId;
    const char* knob;
    KOR_STATUS expected;
};

const MailboxCase kMailboxCases[] = {
    {"GqnEchoes", 0x10C9, nullptr, KOR_SUCCESS},
    {"GqaiEchoes", 0x1521, nullptr, KOR_SUCCESS},
    {"GqnLostWritesFail", 0x10C9, "mailbox_writes_lost", BRUN_STATUS_PACKET_NOT_RECEIVED},
    {"GqaiLostWritesFail", 0x1521, "mailbox_writes_lost", BRUN_STATUS_PACKET_NOT_RECEIVED},
};

class TremixMailboxEcho : public TremixDiagNode, public ::testing::WithParamInterface<MailboxCase> {};

TEST_P(TremixMailboxEcho, TheWordComesBackOnlyThroughAWorkingMailbox) {
    const MailboxCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, c.deviceId)}));
    if (c.knob != nullptr) {
        // Set after StartNode, so bring-up runs without the fault and only the echo meets it.
        SetFault(c.knob, 1);
    }
    ASSERT_NE(node_->Diagnostics.BrunFuncTestIovMailbox, nullptr);
    EXPECT_EQ(_BrunTremixTestIovMailbox(node_, nullptr, nullptr, 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Generations, TremixMailboxEcho, ::testing::ValuesIn(kMailboxCases),
                         [](const ::testing::TestParamInfo<MailboxCase>& info) {
                             // gtest needs these names unique and free of spaces and punctuation.
                             return std::string(info.param.name);
                         });

}  // namespace
