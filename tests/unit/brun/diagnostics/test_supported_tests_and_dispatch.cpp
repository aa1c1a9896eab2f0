// The supported-test query (the family's list, with the generic loopback added), the gigabit
// family's list on the default host, and the dispatcher's handling of ids and entry points.
#include <gtest/gtest.h>

#include <vector>

#include "diagnostics_fixture.h"
#include "host_fixture.h"
#include "kor_adapter_modules.h"
#include "traffic_fixture.h"

namespace {

using diagnostics_test::DiagnosticsHost;

std::vector<uint32_t> g_familyList;
KOR_STATUS g_familyStatus = KOR_SUCCESS;

KOR_STATUS FamilyList(BRUN_ADAPTER_NODE*, uint32_t* count, uint32_t* ids) {
    uint32_t n = 0;
    for (uint32_t id : g_familyList) {
        if (n < *count) {
            ids[n++] = id;
        }
    }
    *count = n;
    return g_familyStatus;
}

std::vector<uint32_t> Supported(BRUN_ADAPTER_NODE* node, uint32_t room, KOR_STATUS expected = KOR_SUCCESS) {
    std::vector<uint32_t> ids(room);
    uint32_t count = room;
    EXPECT_EQ(BrunGetSupportedTests(node, &count, ids.data(), nullptr, nullptr), expected);
    ids.resize(count < room ? count : room);
    return ids;
}

using SupportedTests = DiagnosticsHost;

TEST_F(SupportedTests, TheGenericLoopbackJoinsAFamilyLoopbackOnce) {
    BRUN_ADAPTER_NODE& node = *node_;
    node.Diagnostics.BrunFuncGetSupportedTests = loopback_family::Slot(FamilyList);
    g_familyStatus = KOR_SUCCESS;
    struct Case {
        std::vector<uint32_t> family;
        uint32_t room;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {{5, 24}, 67, {5, 24, 17}}, {{17, 5}, 67, {17, 5}}, {{6}, 67, {6, 17}},    {{56, 1}, 67, {56, 1, 17}},
        {{1, 3}, 67, {1, 3}},       {{}, 67, {}},           {{5, 24}, 2, {5, 24}},  // no room for the generic id
    };
    for (const Case& c : cases) {
        g_familyList = c.family;
        EXPECT_EQ(Supported(&node, c.room), c.expected);
    }
    uint32_t count = 5;
    EXPECT_EQ(BrunGetSupportedTests(&node, &count, nullptr, nullptr, nullptr), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(count, 67u);
    EXPECT_EQ(BrunGetSupportedTests(nullptr, &count, nullptr, nullptr, nullptr), KOR_INVALID_PARAMETER);
    g_familyList = {5};
    EXPECT_EQ(BrunIsTestSupported(&node, BRUN_TEST_MAC_LOOPBACK), 1u);
    EXPECT_EQ(BrunIsTestSupported(&node, BRUN_TEST_LOOPBACK), 1u);
    EXPECT_EQ(BrunIsTestSupported(&node, BRUN_TEST_PHY_LOOPBACK), 0u);
    g_familyStatus = KOR_NOT_ENOUGH_SPACE;
    Supported(&node, 67, KOR_NOT_ENOUGH_SPACE);
    node.Diagnostics.BrunFuncGetSupportedTests = nullptr;
    Supported(&node, 67, KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(BrunIsTestSupported(&node, BRUN_TEST_MAC_LOOPBACK), 0u);
}

// In base-driver mode the list is fixed and the family is not asked.
class BaseDriverMode : public lumora_test::SimulatedHostTest {
protected:
    void TearDown() override {
        BrunFreeAdapterList(&list_);
        loopback_family::Unregister();
        SimulatedHostTest::TearDown();
    }
    BRUN_ADAPTER_LIST list_ = nullptr;
    loopback_family::Device device_;
};

TEST_F(BaseDriverMode, TheListIsFixed) {
    ASSERT_NO_FATAL_FAILURE(StartOs(hostsim::Host::preset("default")));
    loopback_family::Register(&device_);
    ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
    BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(list_, 0);
    ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_EEPROM, node), KOR_SUCCESS);
    EXPECT_EQ(Supported(node, 67), (std::vector<uint32_t>{1, 3, 2}));
    EXPECT_EQ(Supported(node, 2), (std::vector<uint32_t>{1, 3}));
    // What a family says of its adapters in this mode.
    BRUN_FAMILY_DIAGNOSTIC_TRAITS family = {BRUN_FAMILY_TRAIT_NO_BASE_DRIVER_FIFO_TEST, nullptr, 0};
    ASSERT_EQ(BrunRegisterFamilyDiagnosticTraits(KOR_TREMIX_MODULE_ID, &family), KOR_SUCCESS);
    EXPECT_EQ(Supported(node, 67), (std::vector<uint32_t>{1, 3}));
    family.FamilyTraits |= BRUN_FAMILY_TRAIT_BASE_DRIVER_TESTS_NEED_ADMIN_QUEUE_NVM;
    EXPECT_EQ(Supported(node, 67), (std::vector<uint32_t>{}));
    node->InitFlags |= KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE;
    EXPECT_EQ(Supported(node, 67), (std::vector<uint32_t>{1, 3}));
    BrunRegisterFamilyDiagnosticTraits(KOR_TREMIX_MODULE_ID, nullptr);
}

// The default host with every built family registered, as the programs start.
class GigabitOnDefaultHost : public lumora_test::SimulatedHostTest {
protected:
    void TearDown() override {
        BrunFreeAdapterList(&list_);
        traffic_test::UnregisterEveryFamily();
        SimulatedHostTest::TearDown();
    }
    BRUN_ADAPTER_LIST list_ = nullptr;
};

TEST_F(GigabitOnDefaultHost, ListsWhatTheFamilyFillerInstalls) {
    ASSERT_NO_FATAL_FAILURE(StartOs(diagnostics_test::ToolDriverHost(), diagnostics_test::kToolDriverOsFlags));
    KorRegisterAdapterMacTypeFacts();
    ASSERT_EQ(KorRegisterAdapterModules(), KOR_SUCCESS);
    ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
    BRUN_ADAPTER_NODE* gigabit = nullptr;
    for (uint32_t i = 0; i < BrunGetAdapterCount(list_) && gigabit == nullptr; i++) {
        BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(list_, i);
        if (KorGetMacTypeFromLocation(node->Location) >> 16 == KOR_TREMIX_MODULE_ID) {
            gigabit = node;
        }
    }
    ASSERT_NE(gigabit, nullptr);
    ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | BRUN_INIT_FLAG_EEPROM, gigabit), KOR_SUCCESS);
    ASSERT_NE(gigabit->Diagnostics.BrunFuncGetSupportedTests, nullptr);

    // What the family's own slot answers, and the generic loopback after it.
    std::vector<uint32_t> family(67);
    uint32_t familyCount = 67;
    ASSERT_EQ(reinterpret_cast<KOR_STATUS (*)(BRUN_ADAPTER_NODE*, uint32_t*, uint32_t*)>(
                  gigabit->Diagnostics.BrunFuncGetSupportedTests)(gigabit, &familyCount, family.data()),
              KOR_SUCCESS);
    family.resize(familyCount);
    ASSERT_FALSE(family.empty());
    std::vector<uint32_t> expected = family;
    bool loopback = false;
    bool generic = false;
    for (uint32_t id : family) {
        loopback = loopback || id == 5 || id == 6 || id == 56;
        generic = generic || id == 17;
    }
    if (loopback && !generic) {
        expected.push_back(17);
    }
    const std::vector<uint32_t> listed = Supported(gigabit, 67);
    EXPECT_EQ(listed, expected);
    EXPECT_NE(std::find(listed.begin(), listed.end(), (uint32_t)BRUN_TEST_REGISTER), listed.end());
    // A test the family does not install is not implemented, never a success.
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunPerformDiagnosticTest(gigabit, nullptr, 0, BRUN_TEST_MODEM, &stop, nullptr, nullptr),
              KOR_NOT_IMPLEMENTED);
}

using Dispatcher = DiagnosticsHost;

TEST_F(Dispatcher, IdsWithoutATestAreNotImplemented) {
    for (BRUN_TEST_ID id : {7, 9, 10, 0, 67, -1, 12, 44}) {
        volatile uint32_t stop = 1;
        EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, id, &stop, nullptr, nullptr), KOR_NOT_IMPLEMENTED) << id;
        EXPECT_EQ(stop, 0u) << "the stop word is cleared before the test";
    }
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_EXTERNAL_LOOPBACK, nullptr, nullptr, nullptr),
              BRUN_STATUS_LOOPBACK_FAILED)
        << "external loopback needs its parameters";
}

KOR_STATUS g_seenState = 0;
KOR_STATUS EepromSlot(BRUN_ADAPTER_NODE* node) {
    g_seenState = node->TestState;
    return 0xC86B8006;
}

TEST_F(Dispatcher, EntryPointsMarkTheNodeBusyAndNeedTheAdapterBack) {
    node_->Diagnostics.BrunFuncTestEeprom = loopback_family::Slot(EepromSlot);
    g_seenState = 0;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_EEPROM, nullptr, nullptr, nullptr),
              BRUN_STATUS_EEPROM_TEST_FAILED);
    EXPECT_EQ(g_seenState, BRUN_STATE_BUSY);
    EXPECT_EQ(node_->TestState, BRUN_STATE_IDLE);
    device_.resetFails = true;
    g_seenState = 0;
    EXPECT_EQ(BrunTestEeprom(node_), BRUN_STATUS_ADAPTER_NOT_READY);
    EXPECT_EQ(g_seenState, 0u) << "the slot does not run on an adapter that did not come back";
    EXPECT_EQ(BrunTestEeprom(nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(Dispatcher, PreconfiguredLoopbackWithItsStopWordSetRunsNothing) {
    volatile uint32_t stop = BRUN_STOP;
    EXPECT_EQ(BrunTestPreconfiguredMacLoopback(node_, &stop), KOR_INVALID_PARAMETER);
    EXPECT_EQ(BrunTestPreconfiguredMacLoopback(node_, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(device_.framesSent, 0u);
    EXPECT_EQ(device_.resets, 0u);
}

TEST_F(Dispatcher, LoopbackEntryPointFailsAValidationTheSlotLetPass) {
    BRUN_TXRX_PARAMETERS p = {};
    p.VerifyReceiveData = 1;
    volatile uint32_t stop = 0;
    node_->Diagnostics.BrunFuncTestMacLoopback = loopback_family::Slot(
        +[](BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, uint16_t, void*, volatile uint32_t*) {
            node->TestStatistics.PacketsInvalid = 1;
            return KOR_SUCCESS;
        });
    EXPECT_EQ(BrunTestMacLoopback(node_, nullptr, 0, nullptr, &stop, p), BRUN_STATUS_PACKET_FAILED_VALIDATION);
    p.VerifyReceiveData = 0;
    EXPECT_EQ(BrunTestMacLoopback(node_, nullptr, 0, nullptr, &stop, p), KOR_SUCCESS);
    EXPECT_EQ(BrunTestMacLoopback(nullptr, nullptr, 0, nullptr, &stop, p), KOR_INVALID_PARAMETER);
    EXPECT_EQ(BrunTestPhyLoopback(node_, nullptr, 0, nullptr, &stop, p), KOR_NOT_IMPLEMENTED) << "empty slot";
}

TEST_F(Dispatcher, TransmitWithCallerDataNeedsTheData) {
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketFormat = 0xFF000003;
    EXPECT_EQ(BrunTestTransmit(node_, nullptr, nullptr, 0, nullptr, nullptr, p), KOR_INVALID_PARAMETER);
    EXPECT_EQ(device_.resets, 0u) << "refused before the adapter is touched";
}

}  // namespace
