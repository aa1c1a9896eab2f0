// The gigabit MSI-X test on the simulated adapter: on each routing the generations have (gql's
// IVAR, gqm's vector bitmaps, gqn's direct vectors with the pending bits) every vector's message
// lands in its slot of the test's DMA page, a dead vector or a device that sends no MSI-X
// message fails the test, and the function's configuration, its MSI-X table and the DMA blocks
// are as before afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "brun_diagnostics.h"
#include "diag/tremix_diag_msix.h"
#include "kor_ops_logic.h"
#include "kor_pci.h"
#include "test_tremix_diag_node_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint32_t kMsiCapabilityDword = 0x50 / 4;
constexpr uint32_t kMsixCapabilityDword = 0x70 / 4;
constexpr uint32_t kMsixEnable = 1u << 31;
// The first vectors' table words the tests look at before and after.
constexpr uint32_t kTableWords = 12;

class TremixDiagMsix : public TremixDiagNode {
protected:
    void Open(uint16_t deviceId, const nlohmann::json& faults = nlohmann::json::object()) {
        ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, deviceId, faults)}));
    }
    // The configuration dwords and MSI-X table words the test must leave as it found them.
    std::vector<uint32_t> Snapshot() {
        std::vector<uint32_t> words;
        for (uint32_t dword : {kMsiCapabilityDword, kMsixCapabilityDword}) {
            words.push_back(0xDEADBEEF);
            EXPECT_EQ(KorReadPciConfig32(node_->Location, dword, &words.back()), KOR_SUCCESS);
        }
        for (uint32_t w = 0; w < kTableWords; ++w) {
            words.push_back(0xDEADBEEF);
            EXPECT_EQ(KorReadMsixTable32(node_->AdapterHandle, w, &words.back()), KOR_SUCCESS);
        }
        return words;
    }
    uint64_t Messages() {
        nlohmann::json state;
        ModelAt().addToShow(state);
        return state["vosk"]["msix_messages"].get<uint64_t>();
    }
};

struct MsixCase {
    const char* name;
    uint16_t deviceId;
    uint64_t messages;  // what a clean run sends
};
void PrintTo(const MsixCase& c, std::ostream* out) { *out << c.name; }

// gql: 5 vectors, each through the 5 queue causes; gqm: 10 vectors, then the auto-clear pass
// over all but the last; gqn and gqai: 25 vectors; gqab: 5.
const MsixCase kMsixCases[] = {
    {"Gql", 0x10D3, 25}, {"Gqm", 0x10A7, 19}, {"Gqn", 0x10C9, 25}, {"Gqai", 0x1521, 25}, {"Gqab", 0x1533, 5},
};

class TremixMsixGenerations : public TremixDiagMsix, public ::testing::WithParamInterface<MsixCase> {};

TEST_P(TremixMsixGenerations, EveryVectorDeliversAndTheFunctionIsPutBack) {
    const MsixCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(c.deviceId));
    ASSERT_NE(node_->Diagnostics.BrunFuncTestMsixInterrupts, nullptr);
    // An entry of the function's own, which the test must put back.
    ASSERT_EQ(KorWriteMsixTable32(node_->AdapterHandle, 2, 0x1234), KOR_SUCCESS);
    const std::vector<uint32_t> before = Snapshot();
    EXPECT_EQ(BrunTestMsixInterrupts(node_), KOR_SUCCESS);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Snapshot()[1] & kMsixEnable, 0u) << "MSI-X is off again";
    const size_t blocks = Dma().blockCount();
    EXPECT_EQ(BrunTestMsixInterrupts(node_), KOR_SUCCESS) << "a second run";
    EXPECT_EQ(Messages(), 2 * c.messages);
    EXPECT_EQ(Dma().blockCount(), blocks) << "the test's pages were given back";
    EXPECT_EQ(node_->MsixVectors, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Routings, TremixMsixGenerations, ::testing::ValuesIn(kMsixCases),
                         [](const ::testing::TestParamInfo<MsixCase>& info) { return std::string(info.param.name); });

struct MsixFault {
    const char* name;
    uint16_t deviceId;
    const char* knob;
    int64_t value;
};
void PrintTo(const MsixFault& c, std::ostream* out) { *out << c.name; }

// A dead vector in the middle and at the end of each routing's set, and no MSI-X at all.
const MsixFault kMsixFaults[] = {
    {"GqlDeadVector2", 0x10D3, "msix_dead_vector", 3},   {"GqlNoMessage", 0x10D3, "msix_none", 1},
    {"GqmDeadVector4", 0x10A7, "msix_dead_vector", 5},   {"GqmDeadLegacyVector", 0x10A7, "msix_dead_vector", 10},
    {"GqnDeadVector24", 0x10C9, "msix_dead_vector", 25}, {"GqaiDeadVector0", 0x1521, "msix_dead_vector", 1},
    {"GqabNoMessage", 0x1533, "msix_none", 1},
};

class TremixMsixFaults : public TremixDiagMsix, public ::testing::WithParamInterface<MsixFault> {};

TEST_P(TremixMsixFaults, ABrokenVectorFailsTheTest) {
    const MsixFault& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(c.deviceId, {{c.knob, c.value}}));
    const std::vector<uint32_t> before = Snapshot();
    EXPECT_EQ(BrunTestMsixInterrupts(node_), BRUN_STATUS_INTERRUPT_TEST_FAILED);
    EXPECT_EQ(Snapshot(), before) << "the failing run put the function back";
}

INSTANTIATE_TEST_SUITE_P(Knobs, TremixMsixFaults, ::testing::ValuesIn(kMsixFaults),
                         [](const ::testing::TestParamInfo<MsixFault>& info) { return std::string(info.param.name); });

// A MAC type without an MSI-X variant tests nothing and says so.
TEST_F(TremixDiagMsix, AGenerationWithoutMsixIsNotSupported) {
    ASSERT_NO_FATAL_FAILURE(Open(0x105E));
    EXPECT_EQ(BrunTestMsixInterrupts(node_), KOR_FEATURE_UNSUPPORTED_BY_ADAPTER);
    uint32_t word = 0;
    EXPECT_EQ(KorReadMsixTable32(node_->AdapterHandle, 0, &word), KOR_NOT_IMPLEMENTED);
}

// gqn's masked vector: the trigger leaves the message pending (PBACL and the pending array
// show it, nothing lands) until the vector is unmasked; then it lands and the auto-clear
// cause is gone from EICR.
TEST_F(TremixDiagMsix, AMaskedVectorKeepsItsMessagePendingUntilUnmasked) {
    ASSERT_NO_FATAL_FAILURE(Open(0x10C9));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    ASSERT_EQ(_BrunInitializeMsiTestContext(node_), KOR_SUCCESS);
    ASSERT_GE(node_->MsixVectorCount, 4u);
    const auto* vectors = static_cast<const BRUN_MSIX_VECTOR*>(node_->MsixVectors);
    std::vector<uint32_t> saved(4 * node_->MsixVectorCount);
    uint32_t savedMsi = 0, savedMsix = 0;
    ASSERT_EQ(_BrunSetPciExpressMsiMode(node_, false, true, &savedMsi, &savedMsix), KOR_SUCCESS);
    ASSERT_EQ(_BrunProgramMsixTableForTest(node_, saved.data(), true), KOR_SUCCESS);
    const uint32_t bit = vectors[3].CauseBit;
    ASSERT_EQ(KorWriteMacRegister32(h, 0x1514, 0x10), KOR_SUCCESS);  // one vector a cause
    ASSERT_EQ(KorWriteMacRegister32(h, 0x1524, bit), KOR_SUCCESS);
    ASSERT_EQ(KorWriteMacRegister32(h, 0x152C, bit), KOR_SUCCESS);
    ASSERT_EQ(KorWriteMsixTable32(h, 4 * 3 + 3, 1), KOR_SUCCESS);
    ASSERT_EQ(KorWriteMacRegister32(h, 0x1520, bit), KOR_SUCCESS);
    uint32_t pending = 0, landed = 0;
    ASSERT_EQ(KorReadMacRegister32(h, 0x5B68, &pending), KOR_SUCCESS);
    EXPECT_EQ(pending, 1u << 3);
    ASSERT_TRUE(Dma().read(vectors[3].MessageAddress, &landed, sizeof(landed)));
    EXPECT_EQ(landed, 0u) << "nothing lands while the vector is masked";
    EXPECT_EQ(Messages(), 0u);
    ASSERT_EQ(KorWriteMsixTable32(h, 4 * 3 + 3, 0), KOR_SUCCESS);
    ASSERT_TRUE(Dma().read(vectors[3].MessageAddress, &landed, sizeof(landed)));
    EXPECT_EQ(landed, vectors[3].MessageData);
    ASSERT_EQ(KorReadMacRegister32(h, 0x5B68, &pending), KOR_SUCCESS);
    EXPECT_EQ(pending, 0u);
    uint32_t cause = 0;
    ASSERT_EQ(KorReadMacRegister32(h, 0x1580, &cause), KOR_SUCCESS);
    EXPECT_EQ(cause, 0u) << "the auto-clear cause went with its message";
    EXPECT_EQ(_BrunSetPciExpressMsiMode(node_, false, false, &savedMsi, &savedMsix), KOR_SUCCESS);
    EXPECT_EQ(_BrunProgramMsixTableForTest(node_, saved.data(), false), KOR_SUCCESS);
    _BrunReleaseMsiTestContext(node_);
}

}  // namespace
