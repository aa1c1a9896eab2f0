// Register bounds, start and stop, resets by level, the interrupt kind, the small slot
// operations and the release of a 100-gigabit adapter on a simulated host, in base-driver
// mode and with the tool kernel driver.
#include <gtest/gtest.h>

#include "host/host.h"
#include "kernel/tool_driver.h"
#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;

constexpr uint32_t kTxRx = 0x80000000;
constexpr uint32_t kInterruptControl = 0x9DF00;

class VexaResetRelease : public VexaHost {
protected:
    KOR_ADAPTER_HANDLE Open(uint8_t bus, uint32_t flags) {
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(KorInitializeAdapter(Location(bus, 0), nullptr, &handle, flags), KOR_SUCCESS);
        return handle;
    }
    uint32_t Reg(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(KorReadMacRegister32(handle, offset, &value), KOR_SUCCESS) << std::hex << offset;
        return value;
    }
    void Release(KOR_ADAPTER_HANDLE handle) {
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        EXPECT_EQ(OutstandingAllocations(), allocations_);
    }
};

// A host with the tool kernel driver connected and the OS layer in tool-driver mode; the
// functions have revision 0, so the tools queue runs on the admin rings.
class VexaToolDriverResetRelease : public VexaResetRelease {
protected:
    void StartToolDriverHost(const std::vector<nlohmann::json>& functions) {
        std::vector<nlohmann::json> ringFunctions = functions;
        for (nlohmann::json& f : ringFunctions) {
            f["revision"] = "0x00";
        }
        VexaResetRelease::StartToolDriverHost(ringFunctions);
    }
    void SetHostFault(const char* knob, int64_t value) {
        hostsim::Host::open(dir_)->updateSettings([&](hostsim::HostSettings& s) { s.faults[knob] = value; });
    }
};

TEST_F(VexaResetRelease, RegisterWindowBounds) {
    StartHost({VexaFunction(0xAF, 0, 0x1592)});
    KOR_ADAPTER_HANDLE handle = Open(0xAF, 0);
    ASSERT_NE(handle, nullptr);
    uint32_t value = 0x1234;
    EXPECT_EQ(_KorVexaReadMacRegister32(handle, 0x7FFFFC, &value), KOR_SUCCESS);
    EXPECT_EQ(_KorVexaWriteMacRegister32(handle, 0x7FFFFF, 0), KOR_SUCCESS);
    value = 0x1234;
    EXPECT_EQ(_KorVexaReadMacRegister32(handle, 0x800000, &value), 0xC86A2006u);
    EXPECT_EQ(value, 0x1234u) << "a refused offset is not read";
    EXPECT_EQ(_KorVexaWriteMacRegister32(handle, 0x800000, 0), 0xC86A2006u);
    EXPECT_EQ(_KorVexaReadMacRegister32(handle, 0x9E880, nullptr), KOR_INVALID_PARAMETER);

    // A register that reads 0xDEADBEEF is a failure, though the value is stored.
    ASSERT_EQ(_KorVexaWriteMacRegister32(handle, 0x9DC00, 0xDEADBEEF), KOR_SUCCESS);
    EXPECT_EQ(_KorVexaReadMacRegister32(handle, 0x9DC00, &value), 0xC86A2006u);
    EXPECT_EQ(value, 0xDEADBEEFu);
    Release(handle);
}

TEST_F(VexaResetRelease, StartTwiceAndStopWithoutStart) {
    StartHost({VexaFunction(0xAF, 0, 0x1592)});
    KOR_ADAPTER_HANDLE handle = Open(0xAF, kUpdateFlags);
    ASSERT_NE(handle, nullptr);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    EXPECT_EQ(KorStopAdapter(handle), KOR_SUCCESS) << "never started";
    EXPECT_EQ(context->AdapterStarted, 0);
    EXPECT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(context->AdapterStarted, 1);
    EXPECT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(context->AdapterStarted, 1);
    EXPECT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(context->AdapterStarted, 0);
    Release(handle);
}

// Reset levels in base-driver mode (no queue shutdown there), on an adapter with admin queue
// and on an identification-only one (init flags 0: the shared-code reset alone).
TEST_F(VexaResetRelease, ResetLevels) {
    struct Case {
        uint32_t flags;
        uint32_t level;
        bool switchMode;
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {kUpdateFlags, 4, false, KOR_SUCCESS},
        {kUpdateFlags, 5, false, KOR_SUCCESS},
        {kUpdateFlags, 6, false, KOR_SUCCESS},
        {kUpdateFlags, 7, false, KOR_SUCCESS},
        {kUpdateFlags, 7, true, 0xC86A0007},
        {kUpdateFlags, 3, false, KOR_INVALID_PARAMETER},
        {kUpdateFlags, 8, false, KOR_INVALID_PARAMETER},
        {0, 5, false, KOR_SUCCESS},
        {0, 7, false, KOR_SUCCESS},
        {0, 7, true, 0xC86A0007},
        {0, 3, false, KOR_INVALID_PARAMETER},
    };
    StartHost({VexaFunction(0xAF, 0, 0x1592)});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags << " level " << c.level
                                        << (c.switchMode ? " switch mode" : ""));
        KOR_ADAPTER_HANDLE handle = Open(0xAF, c.flags);
        ASSERT_NE(handle, nullptr);
        KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
        context->Hw.switch_mode = c.switchMode ? 1 : 0;
        const uint8_t adminReady = context->AdminQReady;
        EXPECT_EQ(_KorVexaResetAdapterEx(handle, c.level), c.expected);
        EXPECT_EQ(context->AdminQReady, adminReady) << "base-driver mode keeps the queues as they were";
        context->Hw.switch_mode = 0;
        Release(handle);
    }
}

TEST_F(VexaResetRelease, SmallSlotOperations) {
    StartHost({VexaFunction(0xAF, 0, 0x1592)});
    KOR_ADAPTER_HANDLE handle = Open(0xAF, kUpdateFlags);
    ASSERT_NE(handle, nullptr);
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    EXPECT_NE(adapter->Operations.InitializeAdapter, nullptr);

    for (uint32_t selector = 0; selector < 9; ++selector) {
        EXPECT_EQ(KorIsControlQSupported(handle, selector), selector == 1 || selector == 5) << selector;
    }
    EXPECT_FALSE(KorIsControlQSupported(nullptr, 1));

    struct Cgu {
        uint16_t device;
        uint16_t subsystem;
        bool supported;
    };
    const Cgu cgus[] = {
        {0x1593, 0x000D, false}, {0x1593, 0x000E, true}, {0x1593, 0x0010, true},  {0x1593, 0x0011, false},
        {0x1592, 0x000E, false}, {0x1592, 0x000F, true}, {0x1592, 0x0010, true},  {0x12D3, 0x0005, true},
        {0x12D3, 0x0006, false}, {0x12D3, 0x0007, true}, {0x1591, 0x000F, false},
    };
    const KOR_VENDOR_INFORMATION saved = adapter->VendorInformation;
    for (const Cgu& c : cgus) {
        adapter->VendorInformation.DeviceId = c.device;
        adapter->VendorInformation.SubsystemId = c.subsystem;
        bool supported = !c.supported;
        EXPECT_EQ(KorIsCguConfigSupported(handle, &supported), KOR_SUCCESS);
        EXPECT_EQ(supported, c.supported) << std::hex << c.device << ":" << c.subsystem;
    }
    adapter->VendorInformation = saved;

    struct Wake {
        uint32_t mode;
        uint32_t filter;
    };
    for (const Wake& w : {Wake{2, 2}, Wake{0xF00FF, 11}, Wake{0, 1}, Wake{7, 1}}) {
        ASSERT_EQ(KorWriteMacRegister32(handle, 0xB8080, 0), KOR_SUCCESS);
        ASSERT_EQ(KorWriteMacRegister32(handle, 0x9DC80, 0x1), KOR_SUCCESS);
        ASSERT_EQ(KorWriteMacRegister32(handle, 0x9DEE4, 0x0000ABCD), KOR_SUCCESS);
        EXPECT_EQ(KorSetWakeUpFilterControl(handle, w.mode), KOR_SUCCESS);
        EXPECT_EQ(Reg(handle, 0x9DC00), w.filter) << std::hex << w.mode;
        EXPECT_EQ(Reg(handle, 0xB8080) & 0x1u, 0x1u);
        EXPECT_EQ(Reg(handle, 0x9DC80), 0x21u) << "bit 5 added to what was there";
        EXPECT_EQ(Reg(handle, 0x9DEE4), 0x00FFABCDu);
    }
    Release(handle);

    // An identification-only adapter has no control-queue slots.
    handle = Open(0xAF, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(KorIsControlQSupported(handle, 1));
    Release(handle);
}

// In driverless mode the release does not reset the link, even with Tx/Rx in the flags.
TEST_F(VexaResetRelease, DriverlessReleaseKeepsTheLink) {
    StartHost({VexaFunction(0xAF, 0, 0x1592)});
    KOR_ADAPTER_HANDLE handle = Open(0xAF, kUpdateFlags);
    ASSERT_NE(handle, nullptr);
    static int calls;
    calls = 0;
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    adapter->Operations.ResetLink = [](KOR_ADAPTER_HANDLE, void*, void*) -> KOR_STATUS {
        ++calls;
        return KOR_SUCCESS;
    };
    adapter->InitFlags |= kTxRx;
    Release(handle);
    EXPECT_EQ(calls, 0);
}

// A failed configuration-space read leaves both the command register and the interrupt
// control register as they were, and its status is the result.
TEST_F(VexaToolDriverResetRelease, InterruptKindNeedsTheCommandRegister) {
    StartToolDriverHost({VexaFunction(0xAF, 0, 0x1592)});
    KOR_ADAPTER_HANDLE handle = Open(0xAF, kUpdateFlags);
    ASSERT_NE(handle, nullptr);
    const KOR_DEVICE_LOCATION location = _KorGetAdapterFromHandle(handle)->Location;
    uint16_t command = 0;
    ASSERT_EQ(KorReadPciConfig16(location, 4, &command), KOR_SUCCESS);
    ASSERT_NE(command & 0x6, 0) << "memory space and bus master are on";
    ASSERT_EQ(KorWriteMacRegister32(handle, kInterruptControl, 0x4), KOR_SUCCESS);

    SetHostFault("tool_fail_callback", 17);
    EXPECT_NE(_KorVexaConfigureInterrupts(handle, 0), KOR_SUCCESS);
    SetHostFault("tool_fail_callback", 0);
    uint16_t after = 0;
    ASSERT_EQ(KorReadPciConfig16(location, 4, &after), KOR_SUCCESS);
    EXPECT_EQ(after, command);
    EXPECT_EQ(Reg(handle, kInterruptControl), 0x4u);

    // With configuration space readable: MSI sets INTx disable and clears register bit 2;
    // legacy does the opposite.
    EXPECT_EQ(_KorVexaConfigureInterrupts(handle, 0), KOR_SUCCESS);
    ASSERT_EQ(KorReadPciConfig16(location, 4, &after), KOR_SUCCESS);
    EXPECT_EQ(after, (uint16_t)(command | 0x400));
    EXPECT_EQ(Reg(handle, kInterruptControl) & 0x4u, 0u);
    EXPECT_EQ(_KorVexaConfigureInterrupts(handle, 1), KOR_SUCCESS);
    ASSERT_EQ(KorReadPciConfig16(location, 4, &after), KOR_SUCCESS);
    EXPECT_EQ(after, (uint16_t)(command & ~0x400));
    EXPECT_EQ(Reg(handle, kInterruptControl) & 0x4u, 0x4u);
    Release(handle);
}

// A bring-up that fails after the register window was mapped gives the driver's mapping back:
// the address it used is no longer a mapping of the BAR.
TEST_F(VexaToolDriverResetRelease, FailedBringUpUnmapsTheRegisterWindow) {
    StartToolDriverHost({VexaFunction(0xAE, 0, 0x1592),
                         VexaFunction(0xAF, 0, 0x1592, {{"fw_fail_opcode", 0x0001}, {"fw_fail_retval", 5}})});
    hostsim::kernel::ToolMemory& memory = hostsim::kernel::ToolDriverInterface::shared()->memory();

    // The failing function's window address, from an identification-only open.
    KOR_ADAPTER_HANDLE handle = Open(0xAF, 0);
    ASSERT_NE(handle, nullptr);
    const uint64_t window = _KorGetAdapterFromHandle(handle)->RegisterBase;
    const uint64_t physical = _KorVexaGetContext(handle)->MemoryBarPhysical;
    ASSERT_NE(window, 0u);
    ASSERT_EQ(memory.translate(window), physical) << "mapped while the adapter is open";
    Release(handle);
    ASSERT_EQ(memory.translate(window), window) << "the release unmaps it";
    const size_t mappings = memory.mappingCount();

    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags), 0xC86A2002u);
        EXPECT_EQ(OutstandingAllocations(), allocations_);
        // Each failed bring-up gave back the window it mapped: no mapping is left over.
        EXPECT_EQ(memory.mappingCount(), mappings) << "round " << round;
    }
    handle = Open(0xAF, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(memory.mappingCount(), mappings + 1);
    const uint64_t reopened = _KorGetAdapterFromHandle(handle)->RegisterBase;
    Release(handle);
    EXPECT_EQ(memory.translate(reopened), reopened);
    EXPECT_EQ(memory.mappingCount(), mappings);
}

// With Tx/Rx in the flags a reset brings the queues back, starts the adapter again from
// queue 0 and answers the start's status (the queue set-up of test traffic is not there
// yet, so the start answers "Not Implemented"); without them no start runs. The release
// with Tx/Rx resets the link with the fixed settings.
TEST_F(VexaToolDriverResetRelease, TxRxResetRestartsAndReleaseResetsTheLink) {
    StartToolDriverHost({VexaFunction(0xAF, 0, 0x1592)});
    KOR_ADAPTER_HANDLE handle = Open(0xAF, kUpdateFlags);
    ASSERT_NE(handle, nullptr);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    ASSERT_EQ(context->AdminQReady, 1);
    struct Case {
        uint32_t level;
        bool txRx;
        KOR_STATUS expected;
    };
    for (const Case& c : {Case{5, false, KOR_SUCCESS}, Case{7, false, KOR_SUCCESS}, Case{5, true, KOR_NOT_IMPLEMENTED},
                          Case{6, true, KOR_NOT_IMPLEMENTED}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << (c.txRx ? " Tx/Rx" : ""));
        adapter->InitFlags = c.txRx ? (kUpdateFlags | kTxRx) : kUpdateFlags;
        context->CurrentTxQueue = 3;
        context->CurrentRxQueue = 2;
        EXPECT_EQ(_KorVexaResetAdapterEx(handle, c.level), c.expected);
        EXPECT_EQ(context->CurrentTxQueue, c.txRx ? 0u : 3u);
        EXPECT_EQ(context->CurrentRxQueue, c.txRx ? 0u : 2u);
        EXPECT_EQ(context->AdminQReady, 1) << "the admin queue is back";
    }
    // A level the shared code refuses leaves the queues down and does not restart.
    context->CurrentTxQueue = 3;
    EXPECT_EQ(_KorVexaResetAdapterEx(handle, 3), KOR_INVALID_PARAMETER);
    EXPECT_EQ(context->AdminQReady, 0);
    EXPECT_EQ(context->CurrentTxQueue, 3u);
    EXPECT_EQ(KorInitializeAdminQ(handle, 32), KOR_SUCCESS);

    static KOR_LINK_SETTINGS seen;
    static int calls;
    calls = 0;
    adapter->Operations.ResetLink = [](KOR_ADAPTER_HANDLE, void* settings, void*) -> KOR_STATUS {
        ++calls;
        seen = *static_cast<const KOR_LINK_SETTINGS*>(settings);
        return KOR_SUCCESS;
    };
    Release(handle);
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(seen.Size, 0u);
    EXPECT_EQ(seen.Word1, 1u);
    EXPECT_EQ(seen.Word2, 0x80000000u);
    EXPECT_EQ(seen.Word3, 3u);
    EXPECT_EQ(seen.Word4, 0x80000000u);
    EXPECT_EQ(seen.Half5, 0u);
    EXPECT_EQ(seen.Half6, 0u);
    EXPECT_EQ(seen.Word7 & 0xFFu, 1u);
    EXPECT_EQ(seen.Word8, 5u);
    EXPECT_EQ(seen.Word9, 1u);
}

// A device with a sideband queue on the normal admin queue (no tools queue): the bring-up
// marks the sideband queue running, a reset takes it down and builds it again, and the
// release gives every ring of the driver's memory back, in recovery mode as well.
TEST_F(VexaToolDriverResetRelease, SidebandQueueFollowsResetsAndRelease) {
    StartToolDriverHost({VexaFunction(0xAE, 0, 0x188A), VexaFunction(0xAF, 0, 0x188A, {{"fw_recovery", 1}})});
    hostsim::kernel::ToolMemory& memory = hostsim::kernel::ToolDriverInterface::shared()->memory();
    constexpr uint32_t kNormalQueueFlags = 0x70000000;
    const size_t blocks = memory.blockCount();

    KOR_ADAPTER_HANDLE handle = Open(0xAE, kNormalQueueFlags);
    ASSERT_NE(handle, nullptr);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    ASSERT_EQ(context->Hw.tools_q_in_csr, 0);
    EXPECT_EQ(context->SidebandQSupported, 1);
    EXPECT_EQ(context->ControlQRunning[4], 1);
    EXPECT_NE(context->Hw.sbq.sq.entries, 0);
    EXPECT_GT(memory.blockCount(), blocks);
    for (uint32_t level : {5u, 6u}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(_KorVexaResetAdapterEx(handle, level), KOR_SUCCESS);
        EXPECT_EQ(context->AdminQReady, 1);
        EXPECT_EQ(context->ControlQRunning[4], 1) << "the sideband queue was built again";
        ASSERT_NE(context->Hw.sbq.sq.reg_len, 0u);
        EXPECT_NE(Reg(handle, context->Hw.sbq.sq.reg_len) & context->Hw.sbq.sq.enable_bit, 0u)
            << "the reset cleared the ring registers; they are programmed again";
    }
    Release(handle);
    EXPECT_EQ(memory.blockCount(), blocks);

    handle = Open(0xAF, kNormalQueueFlags);
    ASSERT_NE(handle, nullptr);
    context = _KorVexaGetContext(handle);
    EXPECT_EQ(context->Hw.recovery_mode, 1);
    EXPECT_GT(memory.blockCount(), blocks);
    Release(handle);
    EXPECT_EQ(memory.blockCount(), blocks) << "recovery mode keeps no sideband ring";
}

}  // namespace
