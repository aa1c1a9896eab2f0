// The adapter list on a host with one 100-gigabit function of each MAC type beside a function
// of another family: the scan keeps exactly the family's functions, each node opens with the
// update library's flags through the family's diagnostic slots, and releasing the nodes and
// the list gives back everything.
#include <gtest/gtest.h>

#include "diag/vexa_diag.h"
#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;

struct Member {
    uint8_t bus;
    uint8_t function;
    uint16_t deviceId;
    KOR_MAC_TYPE macType;
};
// Deliberately out of location order: the list sorts them.
const Member kMembers[] = {
    {0xAF, 1, 0x12D3, KOR_MAC_TYPE_VEXA_VQF},
    {0xAD, 0, 0x188A, KOR_MAC_TYPE_VEXA},
    {0xAE, 0, 0x1592, KOR_MAC_TYPE_VEXA_VQA},
};

class VexaAdapterList : public VexaHost {
protected:
    void TearDown() override {
        BrunFreeAdapterList(&list_);
        VexaHost::TearDown();
    }
    void StartMixedHost() {
        nlohmann::json description = Description({});
        // The gigabit function of the default host stays: no registered module claims it.
        description["functions"].push_back(hostsim::Host::preset("default")["functions"][0]);
        for (const Member& m : kMembers) {
            description["functions"].push_back(VexaFunction(m.bus, m.function, m.deviceId));
        }
        StartHostFrom(description);
    }
    BRUN_ADAPTER_LIST list_ = nullptr;
};

TEST_F(VexaAdapterList, ListsEachMacTypeAndOpensEveryNodeWithTheUpdateFlags) {
    StartMixedHost();
    ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
    ASSERT_EQ(BrunGetAdapterCount(list_), 3u);
    const Member* inOrder[] = {&kMembers[1], &kMembers[2], &kMembers[0]};
    for (uint32_t i = 0; i < 3; ++i) {
        const Member& m = *inOrder[i];
        BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(list_, i);
        ASSERT_NE(node, nullptr);
        SCOPED_TRACE(testing::Message() << std::hex << m.deviceId);
        EXPECT_EQ(node->Location.Bus, m.bus);
        EXPECT_EQ(node->Location.DeviceFunction >> 5, m.function);
        EXPECT_EQ(((const PCI_DEVICE*)node->PciConfigSpace)->DeviceId, m.deviceId);
        EXPECT_EQ(node->AdapterHandle, nullptr) << "the scan does not open";

        const int64_t beforeOpen = OutstandingAllocations();
        for (uint32_t flags : {kUpdateFlags, kUpdateFlagsForced}) {
            SCOPED_TRACE(testing::Message() << "flags " << std::hex << flags);
            ASSERT_EQ(BrunInitializeAdapter(flags, node), KOR_SUCCESS);
            ASSERT_TRUE(KorIsAdapterHandleValid(node->AdapterHandle));
            EXPECT_EQ(KorGetMacType(node->AdapterHandle), m.macType);
            const KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(node->AdapterHandle);
            ASSERT_NE(context, nullptr);
            EXPECT_EQ(context->AdminQReady, 1);
            EXPECT_EQ(context->Hw.pf_id, m.function);
            EXPECT_EQ(context->ToolsQRefCount, 0);
            // The family's slot table is in the node, and slots 8 and 13 ran.
            EXPECT_EQ(node->Diagnostics.BrunFuncSetDiagnosticState, &_BrunVexaSetDiagnosticState);
            EXPECT_EQ(node->Diagnostics.BrunFuncInitializeDiagnosticContext, &_BrunVexaInitializeDiagnosticContext);
            EXPECT_NE(node->DiagnosticContext, nullptr);
            EXPECT_EQ(node->PreferredLoopbackMode, 1u) << "MAC loopback";
            EXPECT_EQ(node->InitFlags, flags);
            EXPECT_EQ(_KorGetOpenAdapterCount(), 1u);

            ASSERT_EQ(BrunReleaseAdapter(node), KOR_SUCCESS);
            EXPECT_EQ(node->AdapterHandle, nullptr);
            EXPECT_EQ(_KorGetOpenAdapterCount(), 0u);
            const uint32_t owner = OwnerWord(node->Location) >> 16;
            EXPECT_TRUE(owner == 0 || owner == 0xFFFF) << "tools queue left held: " << std::hex << owner;
            EXPECT_EQ(OutstandingAllocations(), beforeOpen) << "the node's bring-up memory is given back";
        }
    }
    BrunFreeAdapterList(&list_);
    EXPECT_EQ(list_, nullptr);
    EXPECT_EQ(OutstandingAllocations(), allocations_);
}

// An initialising scan opens every node with the scan's own flags; freeing the list closes
// them all and gives back every block.
TEST_F(VexaAdapterList, InitialisingScanOpensTheNodesAndFreeClosesThem) {
    StartMixedHost();
    ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, true, &list_), KOR_SUCCESS);
    ASSERT_EQ(BrunGetAdapterCount(list_), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(list_, i);
        ASSERT_NE(node->AdapterHandle, nullptr) << i;
        EXPECT_EQ(node->PreferredLoopbackMode, 1u) << i;
    }
    EXPECT_EQ(_KorGetOpenAdapterCount(), 3u);
    BrunFreeAdapterList(&list_);
    EXPECT_EQ(_KorGetOpenAdapterCount(), 0u);
    EXPECT_EQ(OutstandingAllocations(), allocations_);
}

}  // namespace
