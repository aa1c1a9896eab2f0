// The firmware debug dump: choosing a cluster, and the walk over its tables chunk by chunk
// until the firmware reports the end, after which the dump needs a new initialisation.
#include <gtest/gtest.h>

#include <vector>

#include "test_selk_i_fixture.h"

namespace {

using namespace selktest;

class SelkDebugDump : public SelkHost, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SelkHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(GetParam(), {SelkFunction()}));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

TEST_P(SelkDebugDump, ClusterTypesAvailableUnavailableAndOutOfRange) {
    bool available = false;
    EXPECT_EQ(_KorSelkIsFwDebugDumpClusterAvailable(handle_, 10, &available), KOR_SUCCESS);
    EXPECT_TRUE(available);
    EXPECT_EQ(_KorSelkIsFwDebugDumpClusterAvailable(handle_, 11, &available), KOR_SUCCESS);
    EXPECT_FALSE(available);
    EXPECT_EQ(_KorSelkIsFwDebugDumpClusterAvailable(handle_, 18, &available), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorSelkInitializeFwDebugDump(handle_, 11), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(_KorSelkInitializeFwDebugDump(handle_, 18), KOR_INVALID_PARAMETER);
    // The public slot answers the same as the module.
    EXPECT_EQ(KorIsFwDebugDumpClusterAvailable(handle_, 10, &available), KOR_SUCCESS);
    EXPECT_TRUE(available);
}

TEST_P(SelkDebugDump, WalkEndsAtTheLastTableAndNeedsANewStart) {
    uint8_t chunk[512];
    uint16_t length = sizeof(chunk);
    bool more = true;
    EXPECT_EQ(_KorSelkAcquireFwDebugDump(handle_, chunk, &length, &more, nullptr, nullptr), KOR_FEATURE_NOT_ENABLED);
    ASSERT_EQ(_KorSelkInitializeFwDebugDump(handle_, 3), KOR_SUCCESS);
    uint32_t chunks = 0;
    uint64_t bytes = 0;
    std::vector<std::pair<uint8_t, uint32_t>> positions;
    do {
        length = sizeof(chunk);
        uint8_t table = 0;
        uint32_t index = 0;
        ASSERT_EQ(_KorSelkAcquireFwDebugDump(handle_, chunk, &length, &more, &table, &index), KOR_SUCCESS);
        EXPECT_LE(length, sizeof(chunk));
        bytes += length;
        positions.emplace_back(table, index);
        ++chunks;
    } while (more && chunks < 10000);
    EXPECT_FALSE(more);
    EXPECT_GT(chunks, 1u);
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(positions.back(), (std::pair<uint8_t, uint32_t>{0xFF, 0xFFFFFFFF}));
    // Every step moved the position on.
    for (size_t i = 1; i < positions.size(); ++i) {
        EXPECT_NE(positions[i], positions[i - 1]) << i;
    }
    EXPECT_EQ(_KorSelkAcquireFwDebugDump(handle_, chunk, &length, &more, nullptr, nullptr), KOR_FEATURE_NOT_ENABLED);
}

// Through the public call the chunks come with the flag as a byte and the length in 32 bits;
// the same walk ends the same way.
TEST_P(SelkDebugDump, ThePublicCallWalksTheClusterToItsEnd) {
    uint8_t chunk[512];
    uint8_t more = 1;
    uint32_t size = sizeof(chunk);
    EXPECT_EQ(KorAcquireFwDebugDump(handle_, chunk, &more, &size), KOR_FEATURE_NOT_ENABLED);
    EXPECT_EQ(more, 0);
    ASSERT_EQ(_KorSelkInitializeFwDebugDump(handle_, 3), KOR_SUCCESS);
    uint32_t chunks = 0;
    uint64_t bytes = 0;
    do {
        size = sizeof(chunk);
        ASSERT_EQ(KorAcquireFwDebugDump(handle_, chunk, &more, &size), KOR_SUCCESS);
        EXPECT_LE(size, sizeof(chunk));
        bytes += size;
        ++chunks;
    } while (more != 0 && chunks < 10000);
    EXPECT_EQ(more, 0);
    EXPECT_GT(chunks, 1u);
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(KorAcquireFwDebugDump(handle_, chunk, &more, &size), KOR_FEATURE_NOT_ENABLED);
}

// The cluster type travels through the initialisation's public call: a type without a cluster
// and one out of range are refused there, and the chosen cluster is walked to its end.
TEST_P(SelkDebugDump, ThePublicInitialisationChoosesTheCluster) {
    EXPECT_EQ(KorInitializeFwDebugDump(handle_, 11), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(KorInitializeFwDebugDump(handle_, 18), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorInitializeFwDebugDump(nullptr, 3), KOR_INVALID_PARAMETER);
    uint8_t chunk[512];
    uint8_t more = 0;
    uint32_t size = sizeof(chunk);
    EXPECT_EQ(KorAcquireFwDebugDump(handle_, chunk, &more, &size), KOR_FEATURE_NOT_ENABLED) << "nothing was chosen";
    for (const uint32_t type : {0u, 10u}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(KorInitializeFwDebugDump(handle_, type), KOR_SUCCESS);
        EXPECT_EQ(Context(handle_)->DebugDump.ClusterId, type);
        uint32_t chunks = 0;
        do {
            size = sizeof(chunk);
            ASSERT_EQ(KorAcquireFwDebugDump(handle_, chunk, &more, &size), KOR_SUCCESS);
            ++chunks;
        } while (more != 0 && chunks < 10000);
        EXPECT_EQ(more, 0);
        EXPECT_GT(chunks, 1u);
        EXPECT_EQ(KorAcquireFwDebugDump(handle_, chunk, &more, &size), KOR_FEATURE_NOT_ENABLED);
    }
}

TEST_P(SelkDebugDump, FailedCommandStopsTheDump) {
    ASSERT_EQ(_KorSelkInitializeFwDebugDump(handle_, 0), KOR_SUCCESS);
    SetFault("fw_fail_opcode", 0xFF08);
    SetFault("fw_fail_retval", 5);
    uint8_t chunk[256];
    uint16_t length = sizeof(chunk);
    bool more = true;
    EXPECT_EQ(_KorSelkAcquireFwDebugDump(handle_, chunk, &length, &more, nullptr, nullptr), KOR_AQ_COMMAND_FAILED);
    EXPECT_FALSE(more);
    SetFault("fw_fail_opcode", 0);
    EXPECT_EQ(_KorSelkAcquireFwDebugDump(handle_, chunk, &length, &more, nullptr, nullptr), KOR_FEATURE_NOT_ENABLED);
}

INSTANTIATE_TEST_SUITE_P(Transports, SelkDebugDump, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "ToolDriver" : "BaseDriver");
});

}  // namespace
