// The adapter list on a simulated host: the scan keeps exactly the functions a registered
// module recognises, in location order, and a node's adapter opens and closes with the
// update library's flags. A small test module recognises two device ids and fills a slot.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brun.h"
#include "claiming_test_module.h"
#include "host/host.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "host_fixture.h"

namespace {

using namespace brun_test;

// Runs the adapter scan and the open and close calls against a simulated host while a small test
// module is registered. Each test calls Start first, which brings up the OS layer and then
// registers the module, because the scan asks registered modules which functions to keep. The scan
// fills the shared list_, and the tests read its nodes by index, open or release them, and count
// open adapters. TearDown undoes this in reverse: list, module, host.
class AdapterListHost : public lumora_test::SimulatedHostTest {
protected:
    void Start(const nlohmann::json& description) {
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        RegisterTestModule();
    }
    void TearDown() override {
        // The list goes first, while the module and the host are still up, because its nodes may
        // hold open adapters that this call closes. A null list is accepted, so a test whose scan
        // failed needs no special case.
        BrunFreeAdapterList(&list_);
        UnregisterTestModule();
        SimulatedHostTest::TearDown();
    }

    BRUN_ADAPTER_LIST list_ = nullptr;
};

TEST_F(AdapterListHost, ListsExactlyTheRecognisedFunctionsInLocationOrder) {
    Start(hostsim::Host::preset("default"));
    ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
    // An assertion and not an expectation: BrunGetNthAdapter gives null past the end, and the
    // lines below dereference both nodes.
    ASSERT_EQ(BrunGetAdapterCount(list_), 2u);
    const BRUN_ADAPTER_NODE* first = BrunGetNthAdapter(list_, 0);
    const BRUN_ADAPTER_NODE* second = BrunGetNthAdapter(list_, 1);
    EXPECT_EQ(first->Location.Bus, 0x18);
    EXPECT_EQ(second->Location.Bus, 0x5E);
    EXPECT_EQ(first->AdapterHandle, nullptr) << "not initialised";
    // The scan saved the function's configuration space in the node, so the device id can be read
    // through the PCI header layout without opening the adapter.
    const auto* header = (const PCI_DEVICE*)first->PciConfigSpace;
    EXPECT_EQ(header->DeviceId, kClaimedA);

    // Every function, and none for a scan type outside the table.
    ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_ALL_FUNCTIONS, false, &list_), KOR_SUCCESS);
    EXPECT_EQ(BrunGetAdapterCount(list_), 4u);
    // The first pass starts with list_ still pointing at the four-node list, so the null check
    // shows that a refused scan resets the caller's pointer.
    for (uint32_t scanType : {0u, 4u, 9u, 12u}) {
        EXPECT_EQ(BrunGenerateAdapterList(scanType, false, &list_), BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED);
        EXPECT_EQ(list_, nullptr);
    }
}

TEST_F(AdapterListHost, DeviceIdFilterNarrowsTheScan) {
    Start(hostsim::Host::preset("default"));
    // Only the second field, the device id, is compared. The other three hold the wildcard.
    const BRUN_DEVICE_ID_FILTER onlyB[] = {{BRUN_FILTER_ANY, kClaimedB, BRUN_FILTER_ANY, BRUN_FILTER_ANY}};
    ASSERT_EQ(BrunSetDeviceIdFilter(onlyB, 1), KOR_SUCCESS);
    // The refusal leaves the filter in force: the scan below still returns one node, not two.
    EXPECT_EQ(BrunSetDeviceIdFilter(onlyB, 1), KOR_INVALID_PARAMETER) << "the same table again";
    ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
    ASSERT_EQ(BrunGetAdapterCount(list_), 1u);
    EXPECT_EQ(BrunGetNthAdapter(list_, 0)->Location.Bus, 0x5E);
    // The filter is not tied to a list or node, so it is cleared here to keep it out of later
    // scans.
    BrunClearDeviceIdFilter();
}

TEST_F(AdapterListHost, EmptyHostGivesNoList) {
    Start(hostsim::Host::preset("empty"));
    EXPECT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_),
              BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED);
    EXPECT_EQ(list_, nullptr);
}

TEST_F(AdapterListHost, BringUpAndReleaseWithTheUpdateLibraryFlags) {
    Start(hostsim::Host::preset("default"));
    ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
    BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(list_, 0);
#if defined(KOR_TRACK_ALLOCATIONS)
    // Taken after the scan, so the list's own blocks are in both readings and the final comparison
    // covers only opening and releasing.
    const int64_t before = KorGetOutstandingAllocations();
#endif
    // The two words differ only in bits 0x1000 and 0x2000. Both contain 0x20000000, so the MAC
    // address check below holds in both passes.
    for (uint32_t flags : {0x68001020u, 0x68002020u}) {
        ASSERT_EQ(BrunInitializeAdapter(flags, node), KOR_SUCCESS) << std::hex << flags;
        ASSERT_NE(BrunGetAdapterHandle(node), nullptr);
        EXPECT_TRUE(KorIsAdapterHandleValid(node->AdapterHandle));
        EXPECT_EQ(node->InitFlags, flags);
        EXPECT_EQ(node->MacAddress[1], 0x1B) << "0x20000000 reads the MAC address";
        EXPECT_EQ(node->PreferredLoopbackMode, 3u) << "the family's slot 13 ran";
        EXPECT_EQ(node->PacketHeaders, nullptr);
        // Opening an open node releases the old handle first.
        ASSERT_EQ(BrunInitializeAdapter(flags, node), KOR_SUCCESS);
        // Two opens without a release between them would count 2 if the first handle had been left
        // open.
        EXPECT_EQ(_KorGetOpenAdapterCount(), 1u);
        EXPECT_EQ(BrunReleaseAdapter(node), KOR_SUCCESS);
        EXPECT_EQ(node->AdapterHandle, nullptr);
        EXPECT_EQ(_KorGetOpenAdapterCount(), 0u);
    }
    // Two flag words times two opens each make four calls, so reopening runs the module's slot
    // again and releasing does not.
    EXPECT_EQ(g_stateCalls, 4);
    EXPECT_EQ(BrunReleaseAdapter(node), KOR_INVALID_PARAMETER) << "a closed node";
#if defined(KOR_TRACK_ALLOCATIONS)
    EXPECT_EQ(KorGetOutstandingAllocations(), before);
#endif
}

TEST_F(AdapterListHost, FunctionNoModuleClaimsFailsToOpen) {
    Start(hostsim::Host::preset("default"));
    ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_ALL_FUNCTIONS, false, &list_), KOR_SUCCESS);
    // The 10-gigabit function: no module is registered for it.
    BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(list_, 1);
    // Bus 0x3B sorts between 0x18 and 0x5E, which puts it at index 1. The check stops the test if
    // the host description changes that.
    ASSERT_EQ(node->Location.Bus, 0x3B);
    EXPECT_EQ(BrunInitializeAdapter(0x68001020, node), BRUN_STATUS_KOR_INITIALIZE_FAILED);
    EXPECT_EQ(node->AdapterHandle, nullptr);
    EXPECT_EQ(node->Location.Bus, 0x3B) << "the copies stay for a retry";
}

TEST_F(AdapterListHost, InitialisingScanOpensEveryNodeAndFreeReleasesThem) {
    Start(hostsim::Host::preset("default"));
    // The second argument makes the scan open each node it keeps. With false, the handles stay
    // null.
    ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, true, &list_), KOR_SUCCESS);
    ASSERT_EQ(BrunGetAdapterCount(list_), 2u);
    EXPECT_NE(BrunGetNthAdapter(list_, 0)->AdapterHandle, nullptr);
    EXPECT_NE(BrunGetNthAdapter(list_, 1)->AdapterHandle, nullptr);
    EXPECT_EQ(_KorGetOpenAdapterCount(), 2u);
    // Freeing the list closes both adapters without a separate release call. TearDown then finds
    // list_ already null.
    BrunFreeAdapterList(&list_);
    EXPECT_EQ(_KorGetOpenAdapterCount(), 0u);
}

}  // namespace

namespace {

TEST_F(AdapterListHost, AFilterTableOfNoEntriesPassesEveryFunction) {
    Start(hostsim::Host::preset("default"));
    const BRUN_DEVICE_ID_FILTER onlyB[] = {{BRUN_FILTER_ANY, kClaimedB, BRUN_FILTER_ANY, BRUN_FILTER_ANY}};
    // A table whose only entry names no function of the host, given with a count of 0.
    const BRUN_DEVICE_ID_FILTER none[] = {{0x1234, 0x5678, 0x9ABC, 0xDEF0}};
    // Set first so that the empty table has something to replace. If this filter survived, the
    // scan would return one node, not two.
    ASSERT_EQ(BrunSetDeviceIdFilter(onlyB, 1), KOR_SUCCESS);
    ASSERT_EQ(BrunSetDeviceIdFilter(none, 0), KOR_SUCCESS);
    ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
    ASSERT_EQ(BrunGetAdapterCount(list_), 2u);
    EXPECT_EQ(BrunGetNthAdapter(list_, 0)->Location.Bus, 0x18);
    EXPECT_EQ(BrunGetNthAdapter(list_, 1)->Location.Bus, 0x5E);
    // The same entry counted does filter.
    const BRUN_DEVICE_ID_FILTER counted[] = {none[0]};
    // The entry sits in an array of its own, since handing over the same table twice is refused.
    ASSERT_EQ(BrunSetDeviceIdFilter(counted, 1), KOR_SUCCESS);
    // A filter that matches nothing ends like a scan of an empty host: an error status, not an
    // empty list.
    EXPECT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_),
              BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED);
    BrunClearDeviceIdFilter();
}

}  // namespace
