// The 100-gigabit diagnostic slots on an adapter node: the filled table, the supported-test
// list per init flags and driver mode, the diagnostic context and state, the default link
// settings, the packet hook and the statistics read-outs. The node's adapter is a record in
// the handle table with a module context; the access-layer slots the diagnostics call
// (link capabilities, packet counters, statistics) are fakes that record their use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "brun.h"
#include "diag/vexa_diag.h"
#include "host/host.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "host_fixture.h"
#include "vexa_i.h"
#include "private/vexa_i_nvm_config.h"
#include "private/vexa_i_phy.h"
#include "private/vexa_i_rules.h"
#include "diag/vexa_diag.h"

namespace {

#if defined(KOR_TRACK_ALLOCATIONS)
constexpr int64_t kCounted = 1;  // one block as the allocation count sees it
int64_t Outstanding() { return KorGetOutstandingAllocations(); }
#else
constexpr int64_t kCounted = 0;
int64_t Outstanding() { return 0; }
#endif

// ---- Fakes of the access-layer slots the diagnostics reach -----------------------------------
KOR_VEXA_ADAPTER_INTERFACE* g_context = nullptr;
KOR_STATUS g_capabilitiesAnswer = KOR_SUCCESS;
uint32_t g_capabilities = 0;
int g_packetCounterUpdates = 0;
KOR_STATUS g_statisticsAnswer = KOR_SUCCESS;
std::vector<uint64_t> g_statistics;  // what the statistics read gives

KOR_STATUS FakeLinkCapabilities(KOR_ADAPTER_HANDLE, uint32_t* speeds) {
    *speeds = g_capabilities;
    return g_capabilitiesAnswer;
}
// Advances the running transmit counters the way the module's update does.
KOR_STATUS FakeUpdatePacketCounters(KOR_ADAPTER_HANDLE) {
    ++g_packetCounterUpdates;
    g_context->Statistics.Counter[94] += 100;
    g_context->Statistics.Counter[95] += 10;
    g_context->Statistics.Counter[96] += 1;
    return KOR_SUCCESS;
}
KOR_STATUS FakeAdapterStatistics(KOR_ADAPTER_HANDLE, void* block) {
    if (g_statisticsAnswer == KOR_SUCCESS) {
        memcpy(block, g_statistics.data(), g_statistics.size() * sizeof(uint64_t));
    }
    return g_statisticsAnswer;
}

class VexaDiagnostics : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        // The debug log's environment dump reads host paths: they point into a simulated host
        // in a folder of this test.
        SimulatedHostTest::SetUp();
        MakeHost(hostsim::Host::preset("default"));
        KOR_DEVICE_LOCATION location = {};
        ASSERT_EQ(_KorAllocateAdapter(location, &adapter_), KOR_SUCCESS);
        adapter_->MacType = KOR_MAC_TYPE_VEXA_VQA;
        g_context = static_cast<KOR_VEXA_ADAPTER_INTERFACE*>(KOR_ALLOCATE(sizeof(KOR_VEXA_ADAPTER_INTERFACE)));
        ASSERT_NE(g_context, nullptr);
        adapter_->ModuleContext = g_context;
        g_capabilitiesAnswer = KOR_SUCCESS;
        g_capabilities = 0;
        g_packetCounterUpdates = 0;
        g_statisticsAnswer = KOR_SUCCESS;
        g_statistics.assign(KOR_VEXA_STATISTICS_COUNTERS, 0);
        node_ = static_cast<BRUN_ADAPTER_NODE*>(calloc(1, sizeof(BRUN_ADAPTER_NODE)));
        ASSERT_NE(node_, nullptr);
        node_->AdapterHandle = adapter_;
        allocations_ = Outstanding();
    }
    void TearDown() override {
        if (node_->DiagnosticContext != nullptr) {
            KOR_FREE(node_->DiagnosticContext);
        }
        free(node_);
        KOR_FREE(g_context);
        g_context = nullptr;
        adapter_->ModuleContext = nullptr;
        _KorFreeAdapter(adapter_);
        SimulatedHostTest::TearDown();
    }
    std::string Traced(const std::function<void()>& body) {
        lumora_test::TempDir logDir;
        const std::string path = logDir.str() + "/trace.log";
        EXPECT_EQ(KorOpenDebugLogFile(path.c_str()), 0u);
        KorSetDebugPrintMask(0xFFFFFFFF);
        body();
        KorSetDebugPrintMask(0);
        KorCloseDebugLogFile();
        return lumora_test::readFile(path);
    }

    KorAdapter* adapter_ = nullptr;
    BRUN_ADAPTER_NODE* node_ = nullptr;
    int64_t allocations_ = 0;
};

// The fill puts this family's own functions into their slots and leaves the generic
// loopback slot empty; it does not depend on the adapter's flags.
TEST_F(VexaDiagnostics, FillPutsTheFamilyFunctionsIntoTheirSlots) {
    for (uint32_t flags : {0x00000000u, 0x80000000u, 0xE0000000u}) {
        SCOPED_TRACE(testing::Message() << std::hex << flags);
        memset(&node_->Diagnostics, 0, sizeof node_->Diagnostics);
        node_->InitFlags = flags;
        ASSERT_EQ(_BrunVexaInitFunctionPointers(node_), KOR_SUCCESS);
        const BRUN_DIAGNOSTIC_FUNCTIONS& slots = node_->Diagnostics;
        EXPECT_EQ(slots.BrunFuncInitializeDiagnosticContext, &_BrunVexaInitializeDiagnosticContext);
        EXPECT_EQ(slots.BrunFuncSetDiagnosticState, &_BrunVexaSetDiagnosticState);
        EXPECT_EQ(slots.BrunFuncPacketHook, reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(&_BrunVexaPacketHook));
        EXPECT_EQ(slots.BrunFuncGetDefaultLinkSettings,
                  reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(&_BrunVexaGetDefaultLinkSettings));
        EXPECT_EQ(slots.BrunFuncGetTxByteCount, reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(&_BrunVexaGetTransmitByteCount));
        EXPECT_EQ(slots.BrunFuncGetRxByteCount, reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(&_BrunVexaGetReceiveByteCount));
        EXPECT_EQ(slots.BrunFuncGetSupportedTests, reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(&_BrunVexaGetSupportedTests));
        EXPECT_EQ(slots.BrunFuncGetHardwareStatistics,
                  reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(&_BrunVexaGetTrafficStatisticsSlot));
        EXPECT_EQ(slots.BrunFuncLoopback, nullptr) << "slot 2 stays empty";
    }
    EXPECT_NE(_BrunVexaInitFunctionPointers(nullptr), KOR_SUCCESS);
}

// The supported tests: Register always, EEPROM with 0x20000000, and with bit 31 the MAC and
// external loopback tests (not in driverless mode) before the seven transmit/receive tests.
TEST_F(VexaDiagnostics, SupportedTestsFollowTheFlagsAndTheDriverMode) {
    struct Case {
        uint32_t flags;
        bool driverless;
        std::vector<uint32_t> ids;
    };
    const std::vector<Case> cases = {
        {0x00000000, false, {3}},
        {0x20000000, false, {3, 1}},
        {0x40000000, false, {3}},
        {0x80000000, false, {3, 5, 8, 12, 11, 46, 4, 22, 20, 21}},
        {0xA0000000, false, {3, 1, 5, 8, 12, 11, 46, 4, 22, 20, 21}},
        {0x00000000, true, {3}},
        {0x20000000, true, {3, 1}},
        {0x80000000, true, {3, 12, 11, 46, 4, 22, 20, 21}},
        {0xA0000000, true, {3, 1, 12, 11, 46, 4, 22, 20, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << (c.driverless ? " driverless" : " tool driver"));
        if (c.driverless) {
            _KorOsSpecSetDriverlessMode();
        } else {
            _KorOsSpecSetZtDriverMode();
        }
        ASSERT_EQ(KorIsDriverlessMode(), c.driverless);
        node_->InitFlags = c.flags;
        uint32_t ids[32];
        std::fill(std::begin(ids), std::end(ids), 0xEEEEEEEEu);
        uint32_t count = 32;
        const KOR_STATUS status = _BrunVexaGetSupportedTests(node_, &count, ids);
        _KorOsSpecRestoreDriverMode();
        EXPECT_EQ(status, KOR_SUCCESS);
        ASSERT_EQ(count, c.ids.size());
        EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), c.ids);
        EXPECT_EQ(ids[count], 0xEEEEEEEEu) << "nothing written past the list";
    }
}

// The capacity bounds what is stored; the count always tells the whole list and a list
// larger than the capacity is reported with 0xC86A0002.
TEST_F(VexaDiagnostics, SupportedTestsRespectTheCapacity) {
    _KorOsSpecSetZtDriverMode();
    node_->InitFlags = 0xA0000000;  // the full list: 11 ids
    struct Case {
        uint32_t capacity;
        KOR_STATUS status;
    };
    for (const Case& c : {Case{0, 0xC86A0002}, Case{2, 0xC86A0002}, Case{10, 0xC86A0002}, Case{11, KOR_SUCCESS}}) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity);
        uint32_t ids[16];
        std::fill(std::begin(ids), std::end(ids), 0xEEEEEEEEu);
        uint32_t count = c.capacity;
        EXPECT_EQ(_BrunVexaGetSupportedTests(node_, &count, ids), c.status);
        EXPECT_EQ(count, 11u);
        const uint32_t full[] = {3, 1, 5, 8, 12, 11, 46, 4, 22, 20, 21};
        for (uint32_t i = 0; i < c.capacity; ++i) {
            EXPECT_EQ(ids[i], full[i]) << i;
        }
        EXPECT_EQ(ids[c.capacity], 0xEEEEEEEEu) << "stored only below the capacity";
    }
    _KorOsSpecRestoreDriverMode();
    uint32_t count = 4;
    uint32_t ids[4];
    std::string log = Traced([&] { EXPECT_EQ(_BrunVexaGetSupportedTests(node_, nullptr, ids), 1u); });
    EXPECT_NE(log.find("ERROR: Null pointer as parameter.\n"), std::string::npos) << log;
    EXPECT_EQ(_BrunVexaGetSupportedTests(node_, &count, nullptr), 1u);
    EXPECT_EQ(count, 4u);
}

// Slot 8 gives the node an 808-byte zeroed context (a second run replaces it); slot 13 sets MAC
// loopback whatever the flags. Both refuse a missing node.
TEST_F(VexaDiagnostics, ContextAndDiagnosticState) {
    ASSERT_EQ(_BrunVexaInitializeDiagnosticContext(node_), KOR_SUCCESS);
    ASSERT_NE(node_->DiagnosticContext, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(node_->DiagnosticContext);
    EXPECT_EQ(std::count(bytes, bytes + 808, 0), 808);
    EXPECT_EQ(Outstanding(), allocations_ + kCounted);
    memset(node_->DiagnosticContext, 0x5A, 808);
    ASSERT_EQ(_BrunVexaInitializeDiagnosticContext(node_), KOR_SUCCESS);
    bytes = static_cast<const uint8_t*>(node_->DiagnosticContext);
    EXPECT_EQ(std::count(bytes, bytes + 808, 0), 808);
    EXPECT_EQ(Outstanding(), allocations_ + kCounted) << "the earlier context was given back";
    EXPECT_EQ(_BrunVexaInitializeDiagnosticContext(nullptr), 1u);

    for (uint32_t flags : {0x00000000u, 0x80000000u, 0xFFFFFFFFu}) {
        node_->PreferredLoopbackMode = 7;
        EXPECT_EQ(_BrunVexaSetDiagnosticState(node_, flags), KOR_SUCCESS);
        EXPECT_EQ(node_->PreferredLoopbackMode, 1u) << std::hex << flags;
    }
    const std::string log = Traced([] { EXPECT_EQ(_BrunVexaSetDiagnosticState(nullptr, 0), 1u); });
    EXPECT_NE(log.find("ERROR: Invalid adapter node.\n"), std::string::npos) << log;
}

// Slot 9: a zeroed record with auto-negotiation on, no forced speed (0xFFFFFFFF), loopback
// mode 0 (32 bits at offset 20), the flag byte after it 1, and the adapter's link
// capabilities advertised; without them the advertised speeds are 0.
TEST_F(VexaDiagnostics, DefaultLinkSettings) {
    adapter_->Operations.GetLinkCapabilities = FakeLinkCapabilities;
    struct Case {
        KOR_STATUS answer;
        uint32_t speeds;
        uint32_t advertised;
        bool logged;
    };
    for (const Case& c : {Case{KOR_SUCCESS, 0x5080, 0x5080, false}, Case{0xC86A0A02, 0x5080, 0, true}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.answer);
        g_capabilitiesAnswer = c.answer;
        g_capabilities = c.speeds;
        uint8_t record[sizeof(KOR_LINK_SETTINGS)];
        memset(record, 0xA5, sizeof record);
        KOR_STATUS status = 1;
        const std::string log = Traced(
            [&] { status = _BrunVexaGetDefaultLinkSettings(node_, reinterpret_cast<KOR_LINK_SETTINGS*>(record)); });
        EXPECT_EQ(status, KOR_SUCCESS);
        auto word = [&](size_t offset) {
            uint32_t v;
            memcpy(&v, record + offset, 4);
            return v;
        };
        EXPECT_EQ(word(0), 0u) << "the size word stays 0";
        EXPECT_EQ(record[4], 1) << "auto-negotiation enabled";
        EXPECT_EQ(word(8), c.advertised);
        EXPECT_EQ(word(12), 0u) << "flow control";
        EXPECT_EQ(word(16), 0xFFFFFFFFu) << "forced speed and duplex";
        EXPECT_EQ(word(20), 0u) << "loopback mode";
        EXPECT_EQ(record[24], 1) << "the flag byte after the loopback mode";
        for (size_t i : {5u, 6u, 7u, 25u, 26u, 27u, 28u, 29u, 30u, 31u, 32u, 33u, 34u, 35u}) {
            EXPECT_EQ(record[i], 0) << "byte " << i;
        }
        EXPECT_EQ(log.find("ERROR: Could not get default AN Link Speed.\n") != std::string::npos, c.logged) << log;
    }
    // A module without the operation: the access layer's "not implemented" counts as a failure.
    adapter_->Operations.GetLinkCapabilities = nullptr;
    KOR_LINK_SETTINGS settings;
    memset(&settings, 0xA5, sizeof settings);
    EXPECT_EQ(_BrunVexaGetDefaultLinkSettings(node_, &settings), KOR_SUCCESS);
    EXPECT_EQ(settings.Word2, 0u);
}

// Slot 7 updates the packet counters first and then reads the transmitted unicast, multicast
// and broadcast counts (94, 95, 96) of the running statistics into the packets-sent count;
// slots 78 and 79 read counters 93 and 87 of the same copy.
TEST_F(VexaDiagnostics, PacketHookAndByteCountsReadTheRunningStatistics) {
    adapter_->Operations.UpdatePacketCounters = FakeUpdatePacketCounters;
    g_context->Statistics.Counter[94] = 5000;
    g_context->Statistics.Counter[95] = 300;
    g_context->Statistics.Counter[96] = 20;
    g_context->Statistics.Counter[97] = 1'000'000;  // not a transmitted-packet counter
    g_context->Statistics.Counter[93] = 0x123456789ull;
    g_context->Statistics.Counter[87] = 0xABCDEFull;
    ASSERT_EQ(_BrunVexaPacketHook(node_), KOR_SUCCESS);
    EXPECT_EQ(g_packetCounterUpdates, 1);
    EXPECT_EQ(node_->TestStatistics.PacketsSent, 5000u + 100 + 300 + 10 + 20 + 1) << "read after the update";
    ASSERT_EQ(_BrunVexaPacketHook(node_), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.PacketsSent, 5000u + 200 + 300 + 20 + 20 + 2);

    uint64_t tx = 0;
    uint64_t rx = 0;
    EXPECT_EQ(_BrunVexaGetTransmitByteCount(node_, &tx), KOR_SUCCESS);
    EXPECT_EQ(_BrunVexaGetReceiveByteCount(node_, &rx), KOR_SUCCESS);
    EXPECT_EQ(tx, 0x123456789ull);
    EXPECT_EQ(rx, 0xABCDEFull);

    const std::string log = Traced([] { EXPECT_EQ(_BrunVexaPacketHook(nullptr), 1u); });
    EXPECT_NE(log.find("ERROR: Invalid adapter node.\n"), std::string::npos) << log;
}

// Slot 108 reads the statistics into the node's context and sums them into seven values;
// without a context or with a failed read it reports 0x486B6004.
TEST_F(VexaDiagnostics, TrafficStatistics) {
    adapter_->Operations.GetAdapterStatistics = FakeAdapterStatistics;
    BRUN_VEXA_TRAFFIC_STATISTICS out;
    memset(&out, 0xA5, sizeof out);
    const std::string log = Traced([&] { EXPECT_EQ(_BrunVexaGetTrafficStatistics(node_, &out), 0x486B6004u); });
    EXPECT_NE(log.find("Error: Couldn't get pointer to Hw Statistics \n"), std::string::npos) << log;

    ASSERT_EQ(_BrunVexaInitializeDiagnosticContext(node_), KOR_SUCCESS);
    for (uint32_t i = 0; i < KOR_VEXA_STATISTICS_COUNTERS; ++i) {
        g_statistics[i] = 1ull << (i % 64) | (uint64_t)i << 56;  // every counter distinct
    }
    g_statistics[1] = 1;
    g_statistics[2] = 20;
    g_statistics[3] = 300;
    g_statistics[7] = 4;
    g_statistics[8] = 50;
    g_statistics[9] = 600;
    g_statistics[15] = 15000;
    g_statistics[17] = 17000;
    g_statistics[88] = 7;
    g_statistics[89] = 80;
    g_statistics[90] = 900;
    g_statistics[91] = 91000;
    g_statistics[94] = 2;
    g_statistics[95] = 30;
    g_statistics[96] = 400;
    g_statisticsAnswer = KOR_SUCCESS;
    ASSERT_EQ(_BrunVexaGetTrafficStatistics(node_, &out), KOR_SUCCESS);
    const uint64_t expected[7] = {91000, 15000, 17000, 321, 654, 987, 432};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(out.Value[i], expected[i]) << "value " << i;
    }
    EXPECT_EQ(memcmp(node_->DiagnosticContext, g_statistics.data(), 808), 0) << "the block lands in the context";

    g_statisticsAnswer = 0xC86A0003;
    EXPECT_EQ(_BrunVexaGetTrafficStatistics(node_, &out), 0x486B6004u);
    adapter_->Operations.GetAdapterStatistics = nullptr;
    EXPECT_EQ(_BrunVexaGetTrafficStatistics(node_, &out), 0x486B6004u) << "a module without the read";
}

}  // namespace
