// The gigabit diagnostic slots on nodes of opened functions: the filler, the context (slot 8),
// the preferred loopback mode (slot 13), the supported-test list (slot 80) and the statistics
// summary (slot 108), with and without a context and a statistics record.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "diag/tremix_diag.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

// Drives each diagnostic routine on a bare node built around an adapter that the host fixture has
// opened. A test starts the simulated functions, opens one for a handle, and passes that handle to
// Node, which fills the node's function table. The routines are then called directly or through
// the table, and their status and output are checked. Some tests first replace an adapter
// operation or the MAC type to steer the result. The fixture owns one node at a time and frees its
// diagnostic context at the end.
class TremixDiag : public TremixHost {
protected:
    void TearDown() override {
        // A test can end before Node ran or without creating a context, so both pointers are
        // checked.
        if (node_ != nullptr && node_->DiagnosticContext != nullptr) {
            KOR_FREE(node_->DiagnosticContext);
            node_->DiagnosticContext = nullptr;
        }
        // Runs last, so the node's context is gone before the base fixture takes the host down.
        TremixHost::TearDown();
    }
    // Each call destroys the previous node, so a pointer returned earlier must not be used
    // afterwards. The node starts value-initialized, and only the handle and flags are set before
    // the filler runs.
    BRUN_ADAPTER_NODE* Node(KOR_ADAPTER_HANDLE handle, uint32_t flags) {
        node_ = std::make_unique<BRUN_ADAPTER_NODE>();
        node_->AdapterHandle = handle;
        node_->InitFlags = flags;
        EXPECT_EQ(_BrunTremixInitFunctionPointers(node_.get()), KOR_SUCCESS);
        return node_.get();
    }
    std::vector<uint32_t> Tests(BRUN_ADAPTER_NODE* node) {
        // Goes in as the capacity of the buffer and comes back as the number of ids, to which the
        // vector is then cut.
        uint32_t count = 64;
        std::vector<uint32_t> ids(64);
        EXPECT_EQ(_BrunTremixGetSupportedTests(node, &count, ids.data()), KOR_SUCCESS);
        ids.resize(count);
        return ids;
    }
    std::unique_ptr<BRUN_ADAPTER_NODE> node_;
};

TEST_F(TremixDiag, ContextIsFreshAndZeroedAndAMissingOneIsNoFailure) {
    // A fatal failure inside a helper only returns from that helper; the wrapper makes it end the
    // test too.
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x1521)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(0, &handle), KOR_SUCCESS);
    BRUN_ADAPTER_NODE* node = Node(handle, 0);
    ASSERT_NE(node->Diagnostics.BrunFuncInitializeDiagnosticContext, nullptr);
    ASSERT_EQ(node->Diagnostics.BrunFuncInitializeDiagnosticContext(node), KOR_SUCCESS);
    ASSERT_NE(node->DiagnosticContext, nullptr);
    // A nonzero byte in the old context lets the loop below tell a zeroed context from one kept as
    // it was.
    static_cast<uint8_t*>(node->DiagnosticContext)[687] = 0x5A;
    // Again: the old context is given back, the new one is zeroed.
    ASSERT_EQ(_BrunTremixInitializeDiagnosticContext(node), KOR_SUCCESS);
    for (uint32_t i = 0; i < BRUN_TREMIX_DIAGNOSTIC_CONTEXT_SIZE; i++) {
        ASSERT_EQ(static_cast<uint8_t*>(node->DiagnosticContext)[i], 0) << i;
    }
    EXPECT_EQ(_BrunTremixInitializeDiagnosticContext(nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(TremixDiag, SummaryWithoutAContextAnswersLikeTheTestStatistics) {
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x1521)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(0, &handle), KOR_SUCCESS);
    BRUN_ADAPTER_NODE* node = Node(handle, 0);
    ASSERT_EQ(node->DiagnosticContext, nullptr);
    BRUN_TREMIX_STATISTICS_SUMMARY summary = {};
    // A marker that shows whether the failing call touched the caller's record.
    summary.Value[0] = 77;
    BRUN_TREMIX_TEST_STATISTICS totals = {};
    EXPECT_EQ(_BrunTremixGetTestStatistics(node, &totals), KOR_RESOURCE_ALLOCATION_FAILED);
    EXPECT_EQ(_BrunTremixGetStatisticsSummary(node, &summary), KOR_RESOURCE_ALLOCATION_FAILED);
    EXPECT_EQ(summary.Value[0], 77u) << "nothing is written without a context";
    // With a context but an adapter whose statistics cannot be copied (it was released), the
    // copy's failure.
    ASSERT_EQ(_BrunTremixInitializeDiagnosticContext(node), KOR_SUCCESS);
    // The context is created while the adapter is still open; the node keeps the handle after the
    // release, so the next call gets as far as the copy and fails there.
    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(_BrunTremixGetStatisticsSummary(node, &summary), 0x486B6004u);
}

TEST_F(TremixDiag, SummaryGivesTheSevenTotalsInItsOrder) {
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x1521)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(0, &handle), KOR_SUCCESS);
    // A statistics record whose total i holds 1000 + i.
    Adapter(handle)->Operations.GetAdapterStatistics = [](KOR_ADAPTER_HANDLE, void* record) -> KOR_STATUS {
        uint64_t* totals = static_cast<uint64_t*>(record);
        // 86 totals of 8 bytes fill bytes 0 to 687 of the record.
        for (uint32_t i = 0; i < 86; i++) {
            totals[i] = 1000 + i;
        }
        return KOR_SUCCESS;
    };
    BRUN_ADAPTER_NODE* node = Node(handle, 0);
    ASSERT_EQ(_BrunTremixInitializeDiagnosticContext(node), KOR_SUCCESS);
    BRUN_TREMIX_STATISTICS_SUMMARY summary = {};
    ASSERT_EQ(_BrunTremixGetStatisticsSummary(node, &summary), KOR_SUCCESS);
    // Subtracting 1000 gives the source index: the summary takes totals 50, 0, 2, 26, 29, 42 and
    // 43, in that order.
    const uint64_t expected[7] = {1050, 1000, 1002, 1026, 1029, 1042, 1043};
    for (uint32_t i = 0; i < 7; i++) {
        EXPECT_EQ(summary.Value[i], expected[i]) << i;
    }
    BRUN_TREMIX_TEST_STATISTICS totals = {};
    ASSERT_EQ(_BrunTremixGetTestStatistics(node, &totals), KOR_SUCCESS);
    // Totals 26, 0 and 4, read by a second copy. The values are not accumulated: adding the two
    // copies would give 2052 for total 26.
    EXPECT_EQ(totals.Value[0], 1026u);
    EXPECT_EQ(totals.Value[1], 1000u);
    EXPECT_EQ(totals.Value[2], 1004u);
}

TEST_F(TremixDiag, SupportedTestsCountEveryIdAndStoreWhatFits) {
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x1521), TremixFunction(0x19, 0x1000)}));
    KOR_ADAPTER_HANDLE gqai = nullptr;
    KOR_ADAPTER_HANDLE gqc = nullptr;
    ASSERT_EQ(Open(KOR_INIT_FLAG_EEPROM, &gqai), KOR_SUCCESS);
    ASSERT_EQ(Open(0, &gqc, Location(0x19)), KOR_SUCCESS);
    BRUN_ADAPTER_NODE* node = Node(gqai, KOR_INIT_FLAG_EEPROM);
    const std::vector<uint32_t> full = Tests(node);
    // Comparing vectors checks the order of the ids as well as the set.
    EXPECT_EQ(full, (std::vector<uint32_t>{3, 1, 4, 44, 47}));
    uint32_t count = 0;
    uint32_t ids[2] = {0xEE, 0xEE};
    // With no room and no buffer the call still reports the full count, 5 here, so a caller can
    // size its buffer first.
    EXPECT_EQ(_BrunTremixGetSupportedTests(node, &count, nullptr), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(count, full.size());
    // The call before left 5 here; the capacity must be set again to match the two-element array.
    count = 2;
    EXPECT_EQ(_BrunTremixGetSupportedTests(node, &count, ids), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(count, full.size());
    EXPECT_EQ(ids[0], 3u);
    EXPECT_EQ(ids[1], 1u);
    // Without the EEPROM flag no EEPROM test; gqc has no MSI-X test.
    EXPECT_EQ(Tests(Node(gqc, 0)), (std::vector<uint32_t>{3, 4}));
    // An adapter in the restricted mode stops after the register, EEPROM and flash tests.
    Adapter(gqai)->Operations.CheckAdapterMode = [](KOR_ADAPTER_HANDLE) { return true; };
    EXPECT_EQ(Tests(Node(gqai, KOR_INIT_FLAG_EEPROM)), (std::vector<uint32_t>{3, 1}));
}

TEST_F(TremixDiag, ExternalLoopbackAtAnUnknownSpeedIsNotImplemented) {
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x1521)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(0, &handle), KOR_SUCCESS);
    BRUN_ADAPTER_NODE* node = Node(handle, 0);
    ASSERT_NE(node->Diagnostics.BrunFuncSetupExternalLoopback, nullptr);
    EXPECT_EQ(_BrunTremixSetupExternalLoopback(node, 2500), KOR_NOT_IMPLEMENTED);
    KOR_LINK_SETTINGS settings = {};
    // A marker, not a real size: the call must fill the words and leave this field alone.
    settings.Size = 99;
    ASSERT_EQ(_BrunTremixGetDefaultLinkSettings(node, &settings), KOR_SUCCESS);
    EXPECT_EQ(settings.Size, 99u) << "the size is the caller's";
    EXPECT_EQ(settings.Word1, 1u);
    EXPECT_EQ(settings.Word2, 0x2Fu);
    EXPECT_EQ(settings.Word3, 1u);
    EXPECT_EQ(settings.Word4, 0u);
}

TEST_F(TremixDiag, PreferredLoopbackModeByTypeAndFlags) {
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x1521)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(0, &handle), KOR_SUCCESS);
    KorAdapter* adapter = Adapter(handle);
    // The loop overwrites the adapter's type, so the real one is kept and put back before
    // teardown.
    const KOR_MAC_TYPE own = adapter->MacType;
    struct Case {
        KOR_MAC_TYPE mac;
        uint32_t flags;
        bool fpga;
        uint32_t mode;
    };
    const Case cases[] = {
        {67, 0, false, BRUN_TREMIX_LOOPBACK_PHY}, {55, 0, false, BRUN_TREMIX_LOOPBACK_MAC},
        {53, 0, true, BRUN_TREMIX_LOOPBACK_MAC},  // the hub rule beats the FPGA-board flag
        {67, 0, true, BRUN_TREMIX_LOOPBACK_PHY},  {62, 0, false, BRUN_TREMIX_LOOPBACK_MAC},
        {63, 0, false, BRUN_TREMIX_LOOPBACK_PHY},
    };
    for (const Case& c : cases) {
        // Type and platform flag are set before Node, so the filler already sees the case's
        // adapter.
        adapter->MacType = c.mac;
        Context(handle)->Hw.mac.emulation_platform = c.fpga ? 1 : 0;
        BRUN_ADAPTER_NODE* node = Node(handle, c.flags);
        // Cleared after the filler, so a nonzero mode below comes from the slot's call.
        node->PreferredLoopbackMode = 0;
        ASSERT_NE(node->Diagnostics.BrunFuncSetDiagnosticState, nullptr);
        EXPECT_EQ(node->Diagnostics.BrunFuncSetDiagnosticState(node, c.flags), KOR_SUCCESS);
        EXPECT_EQ(node->PreferredLoopbackMode, c.mode) << c.mac << (c.fpga ? " fpga" : "");
    }
    adapter->MacType = own;
    Context(handle)->Hw.mac.emulation_platform = 0;
}

}  // namespace
