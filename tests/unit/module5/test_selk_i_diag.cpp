// The 40-gigabit diagnostic slots: the preferred loopback mode (slot 13) and the supported
// tests (slot 80) over device id, initialisation flags, NPAR and Vantz mode; the diagnostic
// context (slot 8) and the traffic statistics (slot 108) without memory.
#include <gtest/gtest.h>

#include <vector>

#include "diag/selk_diag.h"
#include "test_selk_i_fixture.h"

namespace {

using namespace selktest;

struct DiagCase {
    const char* name;
    uint16_t deviceId;
    uint32_t nodeFlags;
    bool npar;
    bool vantz;
    uint32_t loopback;
    // The list with the flash test 63 marked as 0 (present only when the flash is mapped).
    std::vector<uint32_t> tests;
};
void PrintTo(const DiagCase& c, std::ostream* out) { *out << c.name; }

class SelkDiagTable : public SelkHost, public ::testing::WithParamInterface<DiagCase> {};

TEST_P(SelkDiagTable, LoopbackModeAndSupportedTests) {
    const DiagCase& c = GetParam();
    std::map<std::string, int64_t> faults;
    if (c.npar) {
        faults["npar"] = 1;
    }
    if (c.vantz) {
        faults["vantz_mode"] = 1;
    }
    ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction(kBus, 0, c.deviceId, faults)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    BRUN_ADAPTER_NODE node = {};
    node.AdapterHandle = handle;
    node.Location = Location();
    node.InitFlags = c.nodeFlags;
    ASSERT_EQ(_BrunSelkInitFunctionPointers(&node), KOR_SUCCESS);
    EXPECT_EQ(node.Diagnostics.BrunFuncSetDiagnosticState(&node, c.nodeFlags), KOR_SUCCESS);
    EXPECT_EQ(node.PreferredLoopbackMode, c.loopback);

    KOR_FLASH_INFO info = {};
    const bool flashMapped = KorGetFlashInfo(handle, &info) == KOR_SUCCESS && info.MappedAddress != nullptr;
    std::vector<uint32_t> expected;
    for (uint32_t id : c.tests) {
        if (id != 0) {
            expected.push_back(id);
        } else if (flashMapped && (c.nodeFlags & KOR_INIT_FLAG_FLASH) != 0) {
            expected.push_back(63);
        }
    }
    uint32_t ids[64] = {};
    uint32_t count = 64;
    EXPECT_EQ(_BrunSelkGetSupportedTests(&node, &count, ids), KOR_SUCCESS);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), expected);
    // Short by one: the full count, one id fewer written, "Not enough space".
    if (!expected.empty()) {
        uint32_t short_[64] = {};
        uint32_t capacity = (uint32_t)expected.size() - 1;
        EXPECT_EQ(_BrunSelkGetSupportedTests(&node, &capacity, short_), KOR_NOT_ENOUGH_SPACE);
        EXPECT_EQ(capacity, expected.size());
        EXPECT_EQ(short_[expected.size() - 1], 0u);
    }
}

const DiagCase kDiagCases[] = {
    {"Rask25gAllFlags", 0x158A, kAllGroups, false, false, 1, {1,  3,  55, 49, 0,  11, 4,  56, 5,  18, 8,  6,  65, 2, 12,
                                                              31, 19, 20, 21, 41, 46, 57, 58, 59, 60, 66, 23, 22, 47}},
    {"Rask25gWithoutTxRxKeepsHwAlarms", 0x158A, kNvmFlags, false, false, 1, {1, 3, 55, 49, 0, 4, 47}},
    {"Plain40gAllFlags", 0x1572, kAllGroups, false, false, 1, {1,  3,  55, 49, 0,  11, 4,  56, 5,  18, 8,  12, 31,
                                                               19, 20, 21, 41, 46, 57, 58, 59, 60, 66, 23, 22}},
    {"Plain40gIdentityOnly", 0x1572, 0, false, false, 1, {3, 4}},
    {"NparDropsLinkLoopbacksAndNetwork",
     0x158A,
     kAllGroups,
     true,
     false,
     6,
     {1, 3, 55, 49, 0, 4, 56, 31, 19, 20, 21, 41, 57, 58, 59, 60, 66, 23, 22}},
    {"VantzEndsAfterInterrupt", 0x1572, kAllGroups, false, true, 6, {1, 3, 55, 49, 0, 11, 4}},
    {"Sqd10gSwitchLoopbackAndRdma", 0x37D0, kAllGroups, false, false, 6, {1,  3,  55, 49, 0,  11, 4,  56, 8,  12, 19,
                                                                          20, 21, 41, 57, 58, 59, 60, 66, 23, 22, 62}},
    {"Tarrowind10gBaseT", 0x1589, kAllGroups, false, false, 1, {1,  3,  55, 49, 0,  11, 4,  56, 5,  18, 8,  6, 12,
                                                                31, 19, 20, 21, 41, 57, 58, 59, 60, 66, 23, 22}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SelkDiagTable, ::testing::ValuesIn(kDiagCases),
                         [](const ::testing::TestParamInfo<DiagCase>& info) { return std::string(info.param.name); });

class SelkDiagSlots : public SelkHost {};

TEST_F(SelkDiagSlots, BaseDriverModeWithoutPfQueueListsNothing) {
    ASSERT_NO_FATAL_FAILURE(StartHost({SelkFunction()}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    BRUN_ADAPTER_NODE node = {};
    node.AdapterHandle = handle;
    node.InitFlags = kAllGroups & ~KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE;
    uint32_t ids[8] = {};
    uint32_t count = 8;
    EXPECT_EQ(_BrunSelkGetSupportedTests(&node, &count, ids), KOR_SUCCESS);
    EXPECT_EQ(count, 0u);
}

#if defined(KOR_TRACK_ALLOCATIONS)
TEST_F(SelkDiagSlots, ContextWithoutMemoryIsReportedAndNeverCopiedInto) {
    ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    BRUN_ADAPTER_NODE node = {};
    node.AdapterHandle = handle;
    KorSetAllocationFault(1, false);
    EXPECT_EQ(_BrunSelkInitializeDiagnosticContext(&node), KOR_RESOURCE_ALLOCATION_FAILED);
    KorSetAllocationFault(0, false);
    EXPECT_EQ(node.DiagnosticContext, nullptr);
    BRUN_SELK_TRAFFIC_STATISTICS statistics = {};
    statistics.Value[0] = 77;
    EXPECT_EQ(_BrunSelkGetTrafficStatistics(&node, &statistics), (KOR_STATUS)0x486B6004);
    EXPECT_EQ(statistics.Value[0], 77u) << "the output is untouched";
    EXPECT_EQ(_BrunSelkInitializeDiagnosticContext(&node), KOR_SUCCESS);
    ASSERT_NE(node.DiagnosticContext, nullptr);
    KOR_FREE(node.DiagnosticContext);
}
#endif

TEST_F(SelkDiagSlots, DefaultLinkSettingsFallBackTo10Gb) {
    // The firmware refuses the PHY abilities: no link capabilities.
    ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction({{"fw_fail_opcode", 0x0600}})}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    BRUN_ADAPTER_NODE node = {};
    node.AdapterHandle = handle;
    KOR_LINK_SETTINGS settings;
    memset(&settings, 0xAB, sizeof(settings));
    EXPECT_EQ(_BrunSelkGetDefaultLinkSettings(&node, &settings), KOR_SUCCESS);
    EXPECT_EQ(settings.Word1, 1u);
    EXPECT_EQ(settings.Word2, 0x80u) << "no link capabilities yet: 10 Gb/s";
    EXPECT_EQ(settings.Word4, 0xFFFFFFFFu);
    EXPECT_EQ(settings.Half5, 0u);
    EXPECT_EQ(settings.Word7, 1u);
}

TEST_F(SelkDiagSlots, DefaultLinkSettingsAdvertiseTheLinkCapabilities) {
    ASSERT_NO_FATAL_FAILURE(StartHost({SelkFunction()}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    BRUN_ADAPTER_NODE node = {};
    node.AdapterHandle = handle;
    KOR_LINK_SETTINGS settings = {};
    EXPECT_EQ(_BrunSelkGetDefaultLinkSettings(&node, &settings), KOR_SUCCESS);
    EXPECT_EQ(settings.Word2, 0x200u | 0x80u) << "the speeds of the PHY abilities: 40 and 10 Gb/s";
}

}  // namespace
