// Fault sweeps over the 100-gigabit bring-up and release of a listed node: every allocation
// in turn fails (once, and from then on), the firmware answers busy and the tool driver
// refuses connections, N times for N = 1, 2, ... Each run ends with a status, a node that is
// either open and whole or closed, nothing held and the tools queue left free for the next
// agent. (Over the mailbox the bring-up takes a hundred busy answers before it gives up, at
// over a second a run, so the busy sweep runs on the rings, where it gives up after ten.)
#include <gtest/gtest.h>

#include "fault_sweep.h"
#include "test_vexa_bringup_fixture.h"

#if defined(KOR_TRACK_ALLOCATIONS)

namespace {

using namespace vexatest;

constexpr uint8_t kBus = 0xAF;

class VexaBringUpSweep : public VexaHost {
protected:
    // A fresh host and OS layer for every run, so that each run starts from the same state.
    void Prepare(const nlohmann::json& function, bool toolDriver) {
        if (toolDriver) {
            nlohmann::json description = Description({function});
            description["settings"]["tool_driver"] = {
                {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
            StartHostFrom(description);
        } else {
            StartHost({function});
        }
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        ASSERT_EQ(BrunGetAdapterCount(list_), 1u);
    }

    // After a run, outside the fault's reach: the tools queue is free for the next agent.
    void Finish() {
        if (list_ != nullptr) {
            const uint32_t owner = OwnerWord(BrunGetNthAdapter(list_, 0)->Location) >> 16;
            EXPECT_TRUE(owner == 0 || owner == 0xFFFF) << "tools queue left held: " << std::hex << owner;
        }
        if (_KorOsSpecIsZtDriverConnected()) {
            _KorOsSpecExitZtDriver();
        }
        BrunFreeAdapterList(&list_);
        _KorRegisterModule(KOR_VEXA_MODULE_ID, nullptr);
        StopOs();
    }

    void TearDown() override {
        Finish();
        VexaHost::TearDown();
    }

    // Bring-up and release of the listed node. A node that opened is whole: its handle
    // valid, its firmware identity read, the family's slots filled; after release nothing is
    // open and the tools queue is free again.
    KOR_STATUS BringUpAndRelease(uint32_t flags, bool toolDriver) {
        KOR_STATUS status = KOR_SUCCESS;
        if (toolDriver) {
            status = KorInitializeZtDriverConnection(false);
            if (status != KOR_SUCCESS) {
                EXPECT_FALSE(_KorOsSpecIsZtDriverConnected());
                return status;
            }
            _KorOsSpecSetZtDriverMode();
        }
        BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(list_, 0);
        status = BrunInitializeAdapter(flags, node);
        if (status == KOR_SUCCESS) {
            EXPECT_TRUE(KorIsAdapterHandleValid(node->AdapterHandle));
            const KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(node->AdapterHandle);
            EXPECT_NE(context, nullptr);
            if (context != nullptr) {
                EXPECT_EQ(context->ToolsQRefCount, 0);
            }
            EXPECT_EQ(node->InitFlags, flags);
            EXPECT_EQ(_KorGetOpenAdapterCount(), 1u);
            EXPECT_EQ(BrunReleaseAdapter(node), KOR_SUCCESS);
        } else {
            EXPECT_EQ(node->AdapterHandle, nullptr) << "a failed bring-up leaves the node closed";
        }
        EXPECT_EQ(_KorGetOpenAdapterCount(), 0u);
        return status;
    }

    lumora_test::SweepScenario Scenario(const nlohmann::json& function, uint32_t flags, bool toolDriver = false) {
        lumora_test::SweepScenario s;
        s.prepare = [this, function, toolDriver] { Prepare(function, toolDriver); };
        s.run = [this, flags, toolDriver] { return BringUpAndRelease(flags, toolDriver); };
        s.finish = [this] { Finish(); };
        return s;
    }

    BRUN_ADAPTER_LIST list_ = nullptr;
};

hostsim::PciLocation SweptFunction() {
    hostsim::PciLocation location;
    location.bus = kBus;
    return location;
}

// One sweep: the function, the flags, whether registers and DMA memory go through the tool
// driver, and the fault.
struct SweepCase {
    const char* name;
    nlohmann::json (*function)();
    uint32_t flags;
    bool toolDriver;
    std::unique_ptr<lumora_test::FaultSource> (*fault)();
};

// The test's name is its parameter's name.
void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

nlohmann::json MailboxFunction() { return VexaFunction(kBus, 0, 0x1592); }
// Revision 0: not a mailbox device, so the tools queue runs on the rings.
nlohmann::json RingsFunction() {
    nlohmann::json f = VexaFunction(kBus, 0, 0x1592);
    f["revision"] = "0x00";
    return f;
}

std::unique_ptr<lumora_test::FaultSource> AllocationOnce() {
    return std::make_unique<lumora_test::AllocationFault>(false);
}
std::unique_ptr<lumora_test::FaultSource> AllocationFromThenOn() {
    return std::make_unique<lumora_test::AllocationFault>(true);
}
std::unique_ptr<lumora_test::FaultSource> FirmwareBusy() {
    return std::make_unique<lumora_test::KnobFault>("fw_busy", SweptFunction());
}
std::unique_ptr<lumora_test::FaultSource> ToolConnectRefused() {
    return std::make_unique<lumora_test::KnobFault>("tool_connect_fail");
}

class VexaBringUpSweeps : public VexaBringUpSweep, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(VexaBringUpSweeps, EveryRunEndsCleanly) {
    const SweepCase& c = GetParam();
    std::unique_ptr<lumora_test::FaultSource> fault = c.fault();
    const lumora_test::SweepReport report =
        lumora_test::SweepFaults(*fault, Scenario(c.function(), c.flags, c.toolDriver));
    EXPECT_GT(report.chances, 0u);
}

const SweepCase kSweeps[] = {
    {"MailboxAllocation", MailboxFunction, kUpdateFlags, false, AllocationOnce},
    {"MailboxAllocationFromThenOn", MailboxFunction, kUpdateFlags, false, AllocationFromThenOn},
    {"ToolDriverRingsAllocation", RingsFunction, kUpdateFlags, true, AllocationOnce},
    {"ToolDriverRingsFirmwareBusy", RingsFunction, kUpdateFlags, true, FirmwareBusy},
    {"ToolDriverConnectRefused", RingsFunction, kUpdateFlags, true, ToolConnectRefused},
};

INSTANTIATE_TEST_SUITE_P(Faults, VexaBringUpSweeps, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace

#endif
