// Fault sweeps over the adapter list on a simulated host: the scan (plain and opening every
// node) and the list's release, with every allocation failing in turn, once and from then
// on. Each run ends with a status and a list that holds only recognised functions, each
// whole, and the release gives back every block.
#include <gtest/gtest.h>

#include <string>

#include "brun.h"
#include "claiming_test_module.h"
#include "fault_sweep.h"
#include "host_fixture.h"
#include "kor_os.h"

#if defined(KOR_TRACK_ALLOCATIONS)

namespace {

using namespace brun_test;

class AdapterListSweep : public lumora_test::SimulatedHostTest, public ::testing::WithParamInterface<bool> {
protected:
    void Prepare() {
        ASSERT_NO_FATAL_FAILURE(StartOs(hostsim::Host::preset("default")));
        RegisterTestModule();
    }
    void Finish() {
        UnregisterTestModule();
        StopOs();
    }
    void TearDown() override {
        Finish();
        SimulatedHostTest::TearDown();
    }

    // The scan and the release. A list that came back holds the claimed functions in
    // location order (a node whose copy could not be made is left out); an opening scan
    // leaves each node open with its slots run, or closed.
    KOR_STATUS ScanAndRelease(bool initialize) {
        BRUN_ADAPTER_LIST list = nullptr;
        const KOR_STATUS status = BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, initialize, &list);
        if (status == KOR_SUCCESS) {
            const uint32_t count = BrunGetAdapterCount(list);
            EXPECT_GE(count, 1u);
            EXPECT_LE(count, 2u);
            uint8_t lastBus = 0;
            for (uint32_t i = 0; i < count; ++i) {
                const BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(list, i);
                EXPECT_TRUE(node->Location.Bus == 0x18 || node->Location.Bus == 0x5E) << (int)node->Location.Bus;
                EXPECT_GT(node->Location.Bus, lastBus) << "location order";
                lastBus = node->Location.Bus;
                const uint16_t deviceId = ((const PCI_DEVICE*)node->PciConfigSpace)->DeviceId;
                EXPECT_TRUE(deviceId == kClaimedA || deviceId == kClaimedB) << std::hex << deviceId;
                if (!initialize) {
                    EXPECT_EQ(node->AdapterHandle, nullptr);
                } else if (node->AdapterHandle != nullptr) {
                    EXPECT_TRUE(KorIsAdapterHandleValid(node->AdapterHandle));
                    EXPECT_EQ(node->PreferredLoopbackMode, 3u) << "the family's slot ran";
                }
            }
        } else {
            EXPECT_EQ(list, nullptr);
        }
        BrunFreeAdapterList(&list);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(_KorGetOpenAdapterCount(), 0u) << "the release closes every node";
        return status;
    }

    lumora_test::SweepScenario Scenario(bool initialize) {
        lumora_test::SweepScenario s;
        s.prepare = [this] { Prepare(); };
        s.run = [this, initialize] { return ScanAndRelease(initialize); };
        s.finish = [this] { Finish(); };
        return s;
    }
};

TEST_P(AdapterListSweep, EveryAllocationFailingInTurn) {
    for (bool initialize : {false, true}) {
        SCOPED_TRACE(initialize ? "opening scan" : "plain scan");
        lumora_test::AllocationFault fault(GetParam());
        const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, Scenario(initialize));
        EXPECT_GT(report.statuses.count(BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED), 0u)
            << "a scan that could keep no node gives no list";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, AdapterListSweep, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "FromThenOn" : "Once");
});

}  // namespace

#endif
