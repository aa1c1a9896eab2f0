// The adapter list's own logic on hand-made nodes: the location order and its stable sort,
// the list walk and free, the multi-adapter registry, the periodic callback and the node
// operations that need no open adapter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "selk_mac_types.h"
#include "brun.h"
#include "kor_os.h"

namespace {

// Tests the list and node functions on nodes built in memory, with no host started and no adapter
// opened. Loc packs a location, MakeList appends one node per location tagged with its input
// index, and Order reads those tags back, so a sort can be checked as a list of indexes. The
// registry test works on state that is not passed in, so it clears that state before and after
// use. The node tests create nodes zeroed on the heap and check which fields each call changes,
// keeps or frees.
KOR_DEVICE_LOCATION Loc(uint8_t segment, uint8_t bus, uint8_t device, uint8_t function) {
    KOR_DEVICE_LOCATION l{};
    l.Segment = segment;
    l.Bus = bus;
    l.DeviceFunction = KorMakeDeviceFunction(device, function);
    return l;
}

// Builds a list in the given order; each node's TestState carries its index so that the
// order after sorting can be read back.
BRUN_ADAPTER_LIST MakeList(const std::vector<KOR_DEVICE_LOCATION>& locations) {
    BRUN_ADAPTER_LIST list = nullptr;
    static BRUN_ADAPTER_NODE node;  // large: keep it off the stack
    for (size_t i = 0; i < locations.size(); i++) {
        // One static node serves every pass, which works because appending stores a copy. Zeroing
        // it stops fields of the previous entry from leaking into the next.
        memset(&node, 0, sizeof(node));
        node.Location = locations[i];
        node.TestState = (uint32_t)i;
        // The list is passed by address because the first append turns the null list into a real
        // one.
        EXPECT_NE(_BrunAppendAdapterNode(&node, &list), nullptr);
    }
    return list;
}

// Result k is the input index of the node now at place k. A null list counts 0 nodes and gives an
// empty vector.
std::vector<uint32_t> Order(BRUN_ADAPTER_LIST list) {
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < BrunGetAdapterCount(list); i++) {
        order.push_back(BrunGetNthAdapter(list, i)->TestState);
    }
    return order;
}

TEST(AdapterList, SortOrdersBySegmentBusDeviceFunctionAndIsStable) {
    struct Case {
        std::vector<KOR_DEVICE_LOCATION> input;
        std::vector<uint32_t> expected;  // input indexes in sorted order
    };
    const Case cases[] = {
        // Two functions of one device: function 0 first whatever the scan order.
        {{Loc(0, 5, 0, 1), Loc(0, 5, 0, 0)}, {1, 0}},
        // Segment 1 after every device of segment 0, even a higher bus.
        {{Loc(1, 0, 0, 0), Loc(0, 0xAF, 0, 0), Loc(0, 0x18, 0, 0)}, {2, 1, 0}},
        // The device (bits 0-4) decides before the function (bits 5-7).
        {{Loc(0, 3, 2, 0), Loc(0, 3, 1, 7), Loc(0, 3, 1, 0)}, {2, 1, 0}},
        // Equal locations keep their order.
        {{Loc(0, 9, 0, 0), Loc(0, 1, 0, 0), Loc(0, 9, 0, 0), Loc(0, 1, 0, 0)}, {1, 3, 0, 2}},
        {{Loc(0, 1, 0, 0)}, {0}},
    };
    for (const Case& c : cases) {
        BRUN_ADAPTER_LIST list = MakeList(c.input);
        // Sorting can put another node at the head, so the caller's list variable is passed by
        // address.
        _BrunSortAdapterList(&list, _BrunCompareAdapterLocations);
        EXPECT_EQ(Order(list), c.expected);
        BrunFreeAdapterList(&list);
        EXPECT_EQ(list, nullptr);
    }
    // Sorting a null list must leave it null and not touch a first node.
    BRUN_ADAPTER_LIST empty = nullptr;
    _BrunSortAdapterList(&empty, _BrunCompareAdapterLocations);
    EXPECT_EQ(empty, nullptr);
}

TEST(AdapterList, CompareGivesOneTwoOrZero) {
    BRUN_ADAPTER_NODE* a = new BRUN_ADAPTER_NODE{};
    BRUN_ADAPTER_NODE* b = new BRUN_ADAPTER_NODE{};
    // By the bit layout above, a's device 1 packs to 0x01 and b's function 3 to 0x60. Comparing
    // the raw bytes would put a first, but the device decides, so b comes first. The result 2
    // means the second argument belongs first, and 1 means the first does.
    a->Location = Loc(0, 5, 1, 0);
    b->Location = Loc(0, 5, 0, 3);
    EXPECT_EQ(_BrunCompareAdapterLocations(a, b), 2u);
    EXPECT_EQ(_BrunCompareAdapterLocations(b, a), 1u);
    b->Location = a->Location;
    b->Location.BaseDriverId = 6;  // the access path is not part of the order
    EXPECT_EQ(_BrunCompareAdapterLocations(a, b), 0u);
    delete a;
    delete b;
}

TEST(AdapterList, WalkCountAndFree) {
    BRUN_ADAPTER_LIST list = MakeList({Loc(0, 1, 0, 0), Loc(0, 2, 0, 0)});
    EXPECT_EQ(BrunGetAdapterCount(list), 2u);
    EXPECT_EQ(BrunGetNthAdapter(list, 1)->Location.Bus, 2);
    // Index 2 equals the count, one past the last node, and gives null.
    EXPECT_EQ(BrunGetNthAdapter(list, 2), nullptr);
    EXPECT_EQ(BrunGetAdapterCount(nullptr), 0u);
    EXPECT_EQ(BrunGetNthAdapter(nullptr, 0), nullptr);
    // No node holds a handle: a NULL handle finds the first node.
    EXPECT_EQ(BrunFindAdapterByHandle(nullptr, list), BrunGetNthAdapter(list, 0));
    // The made-up handle is only compared with the stored ones, not used.
    EXPECT_EQ(BrunFindAdapterByHandle((KOR_ADAPTER_HANDLE)0x1234, list), nullptr);
    BrunFreeAdapterList(&list);
    EXPECT_EQ(list, nullptr);
    // The first free nulled the pointer, so a repeated free finds an empty list.
    BrunFreeAdapterList(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(AdapterList, MultiAdapterRegistryHoldsSixteenEntries) {
    // The registry is shared by the whole process, so entries from elsewhere would upset the count
    // of 16.
    BrunClearMultiAdapterList();
    BRUN_ADAPTER_NODE* node = new BRUN_ADAPTER_NODE{};
    const uint8_t mac[6] = {0, 1, 2, 3, 4, 5};
    // Refused calls use up no entry: all sixteen additions below still fit.
    EXPECT_EQ(BrunAddMultiAdapterEntry(nullptr, mac, 1), KOR_INVALID_PARAMETER);
    EXPECT_EQ(BrunAddMultiAdapterEntry(node, nullptr, 1), KOR_INVALID_PARAMETER);
    for (uint32_t i = 0; i < BRUN_MULTI_ADAPTER_ENTRIES; i++) {
        // The roles run 1, 2, 3 and repeat. Entry 15 gets 1 + 15 % 3 = 1, the value checked below.
        ASSERT_EQ(BrunAddMultiAdapterEntry(node, mac, 1 + i % 3), KOR_SUCCESS) << i;
    }
    // The seventeenth entry is refused and the count stays at 16, so nothing is overwritten.
    EXPECT_EQ(BrunAddMultiAdapterEntry(node, mac, 1), BRUN_STATUS_MULTI_ADAPTER_LIST_FULL);
    EXPECT_EQ(BrunGetMultiAdapterCount(), 16u);
    EXPECT_EQ(BrunGetMultiAdapterList()[15].Role, 1u);
    EXPECT_EQ(BrunGetMultiAdapterList()[4].DestinationMacAddress[5], 5);
    BrunClearMultiAdapterList();
    EXPECT_EQ(BrunGetMultiAdapterCount(), 0u);
    // Clearing wipes the entries as well as the count, so no old node pointer remains to be read.
    EXPECT_EQ(BrunGetMultiAdapterList()[0].Node, nullptr);
    EXPECT_EQ(BrunAddMultiAdapterEntry(node, mac, 2), KOR_SUCCESS);
    // The entry points at the node, so it must go before the node is deleted.
    BrunClearMultiAdapterList();
    delete node;
}

// Does nothing. The tests need only a non-null function address to store and compare.
void Tick(void*) {}

TEST(AdapterNode, PeriodicCallbackRegistration) {
    BRUN_ADAPTER_NODE* node = new BRUN_ADAPTER_NODE{};
    int context = 0;
    // A missing callback, a zero interval and a missing node are each refused before anything is
    // registered.
    EXPECT_EQ(BrunRegisterTxRxCallback(node, nullptr, 10, &context), KOR_INVALID_PARAMETER);
    EXPECT_EQ(BrunRegisterTxRxCallback(node, Tick, 0, &context), KOR_INVALID_PARAMETER);
    EXPECT_EQ(BrunRegisterTxRxCallback(nullptr, Tick, 10, &context), KOR_INVALID_PARAMETER);
    // A leftover time, so that the reset to 0 by the registration can be seen.
    node->TxRxCallbackLastRun = 77;
    ASSERT_EQ(BrunRegisterTxRxCallback(node, Tick, 10, &context), KOR_SUCCESS);
    EXPECT_EQ(node->TxRxCallbackInterval, 10u);
    EXPECT_EQ(node->TxRxCallbackLastRun, 0u);
    EXPECT_EQ(node->TxRxCallbackContext, &context);
    // A node holds one callback. A second registration is refused and leaves the first interval,
    // 10, in place.
    EXPECT_EQ(BrunRegisterTxRxCallback(node, Tick, 20, nullptr), BRUN_STATUS_CALLBACK_NOT_REGISTERED);
    EXPECT_EQ(node->TxRxCallbackInterval, 10u);

    EXPECT_EQ(BrunUnregisterTxRxCallback(node), KOR_SUCCESS);
    EXPECT_EQ(node->TxRxCallback, nullptr);
    node->TxRxCallbackInterval = 5;  // stale fields are cleared even without a callback
    EXPECT_EQ(BrunUnregisterTxRxCallback(node), BRUN_STATUS_CALLBACK_NOT_REGISTERED);
    EXPECT_EQ(node->TxRxCallbackInterval, 0u);
    EXPECT_EQ(BrunUnregisterTxRxCallback(nullptr), KOR_INVALID_PARAMETER);
    delete node;
}

TEST(AdapterNode, ReleaseOfAClosedNodeFreesWhatItOwnsAndAnswersOne) {
    BRUN_ADAPTER_NODE* node = new BRUN_ADAPTER_NODE{};
#if defined(KOR_TRACK_ALLOCATIONS)
    // Read before the three blocks are allocated, so matching it at the end means the release
    // freed all three.
    const int64_t before = KorGetOutstandingAllocations();
#endif
    node->DiagnosticContext = KOR_ALLOCATE(32);
    node->PacketHeaders = KOR_ALLOCATE(32);
    node->QueueCounters = (BRUN_QUEUE_COUNTER*)KOR_ALLOCATE(sizeof(BRUN_QUEUE_COUNTER));
    // The error status says only that no adapter was open. The owned blocks are freed all the same
    // and their pointers nulled, so a later release cannot free them twice.
    EXPECT_EQ(BrunReleaseAdapter(node), KOR_INVALID_PARAMETER);
    EXPECT_EQ(node->DiagnosticContext, nullptr);
    EXPECT_EQ(node->PacketHeaders, nullptr);
    EXPECT_EQ(node->QueueCounters, nullptr);
#if defined(KOR_TRACK_ALLOCATIONS)
    EXPECT_EQ(KorGetOutstandingAllocations(), before);
#endif
    EXPECT_EQ(BrunReleaseAdapter(nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(BrunInitializeAdapter(0x68001020, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(BrunInitializeAdapterNodeSafe({}, nullptr, 0, false, 0, nullptr), KOR_INVALID_PARAMETER);
    delete node;
}

TEST(AdapterNode, NodeCopiesWithoutOpening) {
    BRUN_ADAPTER_NODE* node = new BRUN_ADAPTER_NODE{};
    uint8_t config[BRUN_PCI_CONFIG_SPACE_SIZE];
    for (uint32_t i = 0; i < sizeof(config); i++) {
        // Each byte holds its own index, so the last byte copied shows how far the copy went.
        config[i] = (uint8_t)i;
    }
    const KOR_DEVICE_LOCATION location = Loc(0, 7, 1, 0);
    // With false as the fourth argument the node is only filled in: the flags are stored but the
    // handle stays null. Of the config bytes, 0 to 15 are copied.
    EXPECT_EQ(BrunInitializeAdapterNodeSafe(location, config, 16, false, 0x20000000, node), KOR_SUCCESS);
    EXPECT_EQ(node->Location.Bus, 7);
    EXPECT_EQ(node->InitFlags, 0x20000000u);
    EXPECT_EQ(node->PciConfigSpace[15], 15);
    EXPECT_EQ(node->PciConfigSpace[16], 0) << "only the given size is copied";
    EXPECT_EQ(node->AdapterHandle, nullptr);
    // A location of zeroes keeps the stored one.
    EXPECT_EQ(BrunInitializeAdapterNodeSafe({}, nullptr, 0, false, 0, node), KOR_SUCCESS);
    EXPECT_EQ(node->Location.Bus, 7);
    EXPECT_EQ(BrunGetInitFlags(node), 0u);
    delete node;
}

TEST(AdapterNode, SlotInstallationWithoutAClaimingModuleFillsNothing) {
    BRUN_ADAPTER_NODE* node = new BRUN_ADAPTER_NODE{};
    // Slot, handle and MAC byte get non-zero values first, so the test can tell what the failed
    // call clears from what it keeps.
    node->Diagnostics.BrunFuncTestLink = (BRUN_DIAGNOSTIC_SLOT)Tick;
    node->AdapterHandle = (KOR_ADAPTER_HANDLE)0x10;
    node->MacAddress[0] = 0xAA;
    const KOR_DEVICE_LOCATION location = Loc(0, 0xEE, 0, 0);
    EXPECT_EQ(_BrunInitFunctionPointers(&location, node), BRUN_STATUS_FUNCTION_TABLE_INIT_FAILURE);
    EXPECT_EQ(node->Diagnostics.BrunFuncTestLink, nullptr) << "slots are cleared first";
    EXPECT_EQ(node->AdapterHandle, (KOR_ADAPTER_HANDLE)0x10) << "slot 0 stays";
    EXPECT_EQ(node->MacAddress[0], 0xAA) << "slot 1 stays";
    // Asked directly, one module answers that the device is not its own. The call above, which
    // goes through the modules, reports a table failure instead.
    EXPECT_EQ(_BrunModuleInitFunctionPointers(KOR_SELK_MODULE_ID, &location, node), KOR_WRONG_MODULE_FOR_DEVICE);
    EXPECT_EQ(_BrunInitFunctionPointers(&location, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(BrunRegisterFamilySlotFiller(4, nullptr), KOR_INVALID_PARAMETER);
    delete node;
}

}  // namespace
