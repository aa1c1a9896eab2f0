// The 10-gigabit diagnostic slots: what the fill installs, the supported-test list by MAC
// type and init flags (with its capacity rule), the preferred loopback mode, and the
// diagnostic context when memory runs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "diag/parvox_diag.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint32_t kAll = KOR_INIT_FLAG_TX_RX | KOR_INIT_FLAG_FLASH | KOR_INIT_FLAG_EEPROM;

// Stand-ins for slots the module does not fill yet: a mapped flash, a given media type.
KOR_STATUS _FlashMapped(KOR_ADAPTER_HANDLE, KOR_FLASH_INFO* info) {
    info->MappedAddress = reinterpret_cast<uint8_t*>(0x1000);
    return KOR_SUCCESS;
}
uint32_t gMedia = 0;
uint32_t _Media(KOR_ADAPTER_HANDLE) { return gMedia; }

class ParvoxDiag : public ParvoxHost {
protected:
    // A node of the function of `deviceId`, opened in tool-driver mode with `flags`. A host that
    // does not start or a function that does not open fails the test here: no node is handed on
    // without an adapter behind it.
    void Node(uint16_t deviceId, uint32_t flags, BRUN_ADAPTER_NODE* node) {
        *node = {};
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(deviceId)}, true));
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(flags, &handle), KOR_SUCCESS);
        ASSERT_NE(Adapter(handle), nullptr);
        node->AdapterHandle = handle;
        node->InitFlags = flags;
        node->Device.DeviceId = deviceId;
        EXPECT_EQ(_BrunParvoxInitFunctionPointers(node), KOR_SUCCESS);
    }
    std::vector<uint32_t> Tests(BRUN_ADAPTER_NODE& node) {
        uint32_t ids[64] = {};
        uint32_t count = 64;
        EXPECT_EQ(_BrunParvoxGetSupportedTests(&node, &count, ids), KOR_SUCCESS);
        return std::vector<uint32_t>(ids, ids + count);
    }
    void Next() {
        for (KOR_ADAPTER_HANDLE handle : open_) {
            KorReleaseAdapter(handle);
        }
        open_.clear();
        Finish();
    }
};

TEST_F(ParvoxDiag, FillInstallsTheFamilysOwnSlotsOnly) {
    BRUN_ADAPTER_NODE node = {};
    ASSERT_NO_FATAL_FAILURE(Node(kTqk, kNvmFlags, &node));
    const BRUN_DIAGNOSTIC_FUNCTIONS& s = node.Diagnostics;
    EXPECT_NE(s.BrunFuncPacketHook, nullptr);
    EXPECT_NE(s.BrunFuncInitializeDiagnosticContext, nullptr);
    EXPECT_NE(s.BrunFuncGetDefaultLinkSettings, nullptr);
    EXPECT_NE(s.BrunFuncGetIeeeStatistics, nullptr);
    EXPECT_NE(s.BrunFuncSetDiagnosticState, nullptr);
    EXPECT_NE(s.BrunFuncGetTxByteCount, nullptr);
    EXPECT_NE(s.BrunFuncGetRxByteCount, nullptr);
    EXPECT_NE(s.BrunFuncGetSupportedTests, nullptr);
    EXPECT_NE(s.BrunFuncGetHardwareStatistics, nullptr);
    EXPECT_NE(s.BrunFuncTestMsixInterrupts, nullptr);
    EXPECT_NE(s.BrunFuncTestEeprom, nullptr);
    EXPECT_NE(s.BrunFuncTestRegisters, nullptr);
    EXPECT_EQ(_BrunParvoxInitFunctionPointers(nullptr), KOR_SUCCESS) << "the fill reports no failure";
}

TEST_F(ParvoxDiag, SupportedTestsByMacTypeAndFlags) {
    const struct {
        const char* name;
        uint16_t deviceId;
        uint32_t flags;
        std::vector<uint32_t> tests;
    } cases[] = {
        // Without transmit/receive the list ends after the NVM tests, earlier on the older MACs.
        {"tqa", kTqa, kNvmFlags, {1, 3, 4, 44}},
        {"Tqd", 0x1528, kNvmFlags, {1, 3, 4, 44, 49}},
        {"Tqk", kTqk, kNvmFlags, {1, 3, 4, 44, 49, 55}},
        {"Tqk EEPROM only", kTqk, KOR_INIT_FLAG_EEPROM, {1, 3, 4, 44, 49}},  // the node's flags, not widened
        {"Tqk nothing", kTqk, 0, {3, 4, 44}},
        // With it, the offload tests by generation.
        // The tqb's fibre module offers the external loopback (8).
        {"tqb", kTqb, kAll, {1,  3,  4,  12, 5,  8,  2,  11, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                             26, 31, 44, 32, 33, 34, 36, 37, 39, 28, 29, 27, 41, 40, 45, 46, 30}},
        // The Tqk's PHY kind (the firmware's, 28) offers the external loopback (8), and its
        // copper media the PHY loopback (6). Both end with the time-sync test (30), their
        // time-sync offload having its set-up.
        {"Tqk", kTqk, kAll, {1,  3,  4,  12, 5,  8,  6,  2,  11, 17, 18, 19, 20, 21, 22, 23, 25,
                             26, 31, 44, 33, 36, 37, 39, 41, 40, 45, 46, 49, 55, 50, 57, 58, 59, 60, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BRUN_ADAPTER_NODE node = {};
        ASSERT_NO_FATAL_FAILURE(Node(c.deviceId, c.flags, &node));
        EXPECT_EQ(Tests(node), c.tests) << ::testing::PrintToString(Tests(node));
        Next();
    }
}

TEST_F(ParvoxDiag, ACapacityTooSmallKeepsTheFirstIdsAndTellsTheFullCount) {
    BRUN_ADAPTER_NODE node = {};
    ASSERT_NO_FATAL_FAILURE(Node(kTqb, kAll, &node));
    Adapter(node.AdapterHandle)->Operations.GetFlashInfo = _FlashMapped;
    uint32_t ids[3] = {};
    uint32_t count = 3;
    EXPECT_EQ(_BrunParvoxGetSupportedTests(&node, &count, ids), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 3), (std::vector<uint32_t>{63, 1, 3}));
    EXPECT_EQ(count, 35u) << "the whole list, the flash test first and the time-sync test last";
}

TEST_F(ParvoxDiag, PreferredLoopbackMode) {
    const struct {
        const char* name;
        uint16_t deviceId;
        uint32_t flags;
        uint32_t media;
        uint32_t mode;
    } cases[] = {
        {"tqa without transmit", kTqa, kNvmFlags, 0, BRUN_PARVOX_LOOPBACK_TRANSCEIVER},
        {"tqb with PHY loopback", kTqb, kAll, 0, BRUN_PARVOX_LOOPBACK_PHY},
        {"tqb without", kTqb, kAll, 4, BRUN_PARVOX_LOOPBACK_MAC},
        {"Tqd with PHY loopback still MAC", 0x1528, kAll, 0, BRUN_PARVOX_LOOPBACK_MAC},
        {"Tqk", kTqk, kAll, 0, BRUN_PARVOX_LOOPBACK_MAC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BRUN_ADAPTER_NODE node = {};
        ASSERT_NO_FATAL_FAILURE(Node(c.deviceId, c.flags, &node));
        gMedia = c.media;
        Adapter(node.AdapterHandle)->Operations.GetMediaType = _Media;
        EXPECT_EQ(_BrunParvoxSetDiagnosticState(&node, c.flags), KOR_SUCCESS);
        EXPECT_EQ(node.PreferredLoopbackMode, c.mode);
        if (c.media == 0 && (c.flags & KOR_INIT_FLAG_TX_RX) != 0) {
            const std::vector<uint32_t> tests = Tests(node);
            EXPECT_NE(std::find(tests.begin(), tests.end(), BRUN_PARVOX_TEST_PHY_LOOPBACK), tests.end())
                << "media 0 offers the PHY loopback test";
        }
        Next();
    }
}

TEST_F(ParvoxDiag, ReadOutsAndTheirArguments) {
    BRUN_ADAPTER_NODE node = {};
    ASSERT_NO_FATAL_FAILURE(Node(kTqk, kNvmFlags, &node));
    KOR_PARVOX_ADAPTER_INTERFACE* context = Context(node.AdapterHandle);
    context->Statistics[65] = 1234;
    context->Statistics[81] = 5678;
    uint64_t count = 0;
    EXPECT_EQ(_BrunParvoxGetTransmitByteCount(&node, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 1234u);
    EXPECT_EQ(_BrunParvoxGetReceiveByteCount(&node, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 5678u);
    KOR_LINK_SETTINGS settings = {};
    EXPECT_EQ(_BrunParvoxGetDefaultLinkSettings(&node, &settings), KOR_SUCCESS);
    EXPECT_EQ(settings.Size, sizeof(KOR_LINK_SETTINGS));
    BRUN_PARVOX_TRAFFIC_STATISTICS traffic = {};
    EXPECT_EQ(_BrunParvoxGetTrafficStatistics(nullptr, &traffic), KOR_INVALID_PARAMETER);
    BRUN_ADAPTER_NODE stale = {};
    stale.AdapterHandle = reinterpret_cast<KOR_ADAPTER_HANDLE>(0x10);
    EXPECT_EQ(_BrunParvoxGetTrafficStatistics(&stale, &traffic), KOR_INVALID_ADAPTER_HANDLE);
    // Without a diagnostic context the read-out reports the statistics failure; with one it
    // carries the software counters on (transmitted packets in its seventh value).
    EXPECT_EQ(_BrunParvoxGetTrafficStatistics(&node, &traffic), (KOR_STATUS)0x486B6004);
    ASSERT_EQ(_BrunParvoxInitializeDiagnosticContext(&node), KOR_SUCCESS);
    context->Statistics[83] = 7;
    EXPECT_EQ(_BrunParvoxGetTrafficStatistics(&node, &traffic), KOR_SUCCESS);
    EXPECT_EQ(traffic.Value[6], 7u);
    KOR_FREE(node.DiagnosticContext);
    node.DiagnosticContext = nullptr;
}

#if defined(KOR_TRACK_ALLOCATIONS)
TEST_F(ParvoxDiag, AContextWithoutMemoryIsReported) {
    BRUN_ADAPTER_NODE node = {};
    ASSERT_NO_FATAL_FAILURE(Node(kTqe, kNvmFlags, &node));
    EXPECT_EQ(_BrunParvoxInitializeDiagnosticContext(nullptr), KOR_INVALID_PARAMETER);
    KorSetAllocationFault(1, false);
    EXPECT_EQ(_BrunParvoxInitializeDiagnosticContext(&node), KOR_RESOURCE_ALLOCATION_FAILED);
    KorSetAllocationFault(0, false);
    EXPECT_EQ(node.DiagnosticContext, nullptr);
    BRUN_PARVOX_IEEE_STATISTICS ieee = {};
    KorSetAllocationFault(1, false);
    EXPECT_EQ(_BrunParvoxGetIeeeStatistics(&node, &ieee), KOR_RESOURCE_ALLOCATION_FAILED);
    KorSetAllocationFault(0, false);
    ASSERT_EQ(_BrunParvoxInitializeDiagnosticContext(&node), KOR_SUCCESS);
    ASSERT_NE(node.DiagnosticContext, nullptr);
    const uint8_t* bytes = static_cast<const uint8_t*>(node.DiagnosticContext);
    for (uint32_t i = 0; i < BRUN_PARVOX_DIAGNOSTIC_CONTEXT_SIZE; i++) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    KOR_FREE(node.DiagnosticContext);
    node.DiagnosticContext = nullptr;
}
#endif

}  // namespace
