// Devices in tool-driver mode: the tool driver's function list and configuration space,
// adapter set-up and release (resources, exclusive use, the base driver's interface) and
// the interrupt context.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "test_tooldriver_fixture.h"

namespace {

namespace fs = std::filesystem;
using ostest::Location;

constexpr const char* k40g = "0000:5e:00.0";
constexpr uint32_t kTakeFromBaseDriver = 0x10000000;

class ToolDevices : public ztest::ToolHost {
protected:
    void SetUp() override {
        ToolHost::SetUp();
        Make(true, false);
        Connect();
        location_ = Location(0x5e, 0, 0, true, 0);
        ztest::Place(&adapter_, location_, 0x1572);
    }
    void TearDown() override {
        if (adapter_.OsContext != nullptr) {
            _KorReleaseAdapterOs(&adapter_);
        }
        ToolHost::TearDown();
    }
    KOR_STATUS Initialize(uint32_t flags) {
        adapter_.InitFlags = flags;
        return _KorInitializeAdapterOs(location_, &device_, &adapter_, flags);
    }
    fs::path inUseMark() const { return fs::path(dir()) / "state/kernel/in_use" / k40g; }

    KOR_DEVICE_LOCATION location_{};
    KorAdapter adapter_{};
    KOR_DEVICE device_{};
};

TEST_F(ToolDevices, TheFunctionListComesFromTheToolDriver) {
    KOR_DEVICE_LOCATION list[300];
    uint16_t count = 300;
    ASSERT_EQ(_KorOsSpecReadDeviceLocations(list, &count), KOR_SUCCESS);
    ASSERT_EQ(count, 4);
    const auto functions = host().functions();
    for (uint16_t i = 0; i < count; ++i) {
        EXPECT_EQ(list[i].Bus, functions[i]->description().location.bus);
        EXPECT_EQ(KorLocationDevice(list[i]), functions[i]->description().location.device);
    }
    EXPECT_EQ(_KorOsSpecGetDeviceLocationsCount(), 4u);
    count = 2;
    ASSERT_EQ(_KorOsSpecReadDeviceLocations(list, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 2);
}

TEST_F(ToolDevices, ConfigurationReadsAndWritesReachTheFunction) {
    hostsim::Function& f = function(k40g);
    std::vector<uint32_t> expected(64);
    ASSERT_TRUE(f.readConfig(0, expected.data(), 256));
    uint32_t dwords[64] = {};
    ASSERT_EQ(_KorFillPciConfigSpec(&location_, dwords, 64), KOR_SUCCESS);
    EXPECT_EQ(std::vector<uint32_t>(dwords, dwords + 64), expected);

    uint32_t value = 0;
    ASSERT_EQ(KorOsReadPciConfigDword(location_, 5, &value), KOR_SUCCESS);
    EXPECT_EQ(value, expected[5]);
    // The extended space is there too (the serial-number capability of this function).
    ASSERT_EQ(_KorOsSpecReadPciConfigDword(&location_, hostsim::serialNumberOffset(f.description()) / 4, &value),
              KOR_SUCCESS);
    EXPECT_EQ(value, f.readConfig32(hostsim::serialNumberOffset(f.description())));

    ASSERT_EQ(KorOsWritePciConfigDword(location_, 15, 0x0000010B), KOR_SUCCESS);
    EXPECT_EQ(f.readConfig32(0x3C), 0x0000010Bu);
    ASSERT_EQ(_KorOsSpecWritePciConfigMasked(&location_, 15, 0x1, 0xFFFFFF2A), KOR_SUCCESS);
    EXPECT_EQ(f.readConfig32(0x3C), 0x0000012Au);
    ASSERT_EQ(_KorOsSpecReadPciConfigDword(&location_, 15, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x0000012Au);

    // A location the host does not have: the driver's status, and 0xFFFFFFFF as the value.
    const auto absent = Location(0x77, 0, 0, false, 6);
    EXPECT_NE(_KorOsSpecReadPciConfigDword(&absent, 0, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_NE(_KorFillPciConfigSpec(&absent, dwords, 16), KOR_SUCCESS);
    EXPECT_NE(KorOsWritePciConfigDword(absent, 1, 0), KOR_SUCCESS);

    // Undelivered requests are failures, never a zero-filled success.
    SetHostFault("tool_fail_callback", 17);
    EXPECT_EQ(_KorFillPciConfigSpec(&location_, dwords, 16), 0xC86A2017u);
    EXPECT_EQ(KorOsWritePciConfigDword(location_, 15, 0), 0xC86A2017u);
    EXPECT_EQ(f.readConfig32(0x3C), 0x0000012Au);
}

TEST_F(ToolDevices, SharedUseRequestsResourcesButLeavesTheDeviceAndBaseDriverAlone) {
    ASSERT_EQ(Initialize(0x00001020), KOR_SUCCESS);
    EXPECT_EQ(adapter_.ConnectionKind, KOR_CONNECTION_TOOL_DRIVER);
    EXPECT_EQ(adapter_.ConnectionMarker, KOR_MARKER_TOOL_DRIVER);
    ASSERT_NE(adapter_.OsContext, nullptr);
    EXPECT_NE(adapter_.OsContext->KernelDevice, 0u);
    EXPECT_NE(adapter_.OsContext->KernelModeContext, 0u);
    EXPECT_EQ(adapter_.OsContext->InUse, 0u);
    // BAR0 of the function is the first resource.
    EXPECT_EQ(device_.Bars[0].Address, function(k40g).description().bar0Address);
    EXPECT_GE(device_.BarCount, 1u);
    EXPECT_FALSE(fs::exists(inUseMark()));
    EXPECT_EQ(function(k40g).description().link, "Up");
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), 1u);  // the kernel-mode context

    EXPECT_EQ(_KorReleaseAdapterOs(&adapter_), KOR_SUCCESS);
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), 0u);
}

TEST_F(ToolDevices, ExclusiveUseMarksTheDeviceAndTakesItFromItsBaseDriver) {
    ASSERT_EQ(Initialize(kTakeFromBaseDriver), KOR_SUCCESS);
    EXPECT_EQ(adapter_.OsContext->InUse, 1u);
    EXPECT_TRUE(fs::exists(inUseMark()));
    function(k40g).reload();
    EXPECT_EQ(function(k40g).description().link, "Down");
    // This process's own mark does not count as use by another.
    EXPECT_FALSE(_KorOsSpecIsDeviceInUse(&location_));

    EXPECT_EQ(_KorReleaseAdapterOs(&adapter_), KOR_SUCCESS);
    EXPECT_FALSE(fs::exists(inUseMark()));
    function(k40g).reload();
    EXPECT_EQ(function(k40g).description().link, "Up");
}

TEST_F(ToolDevices, ReleaseStartsOnlyTheBaseDriverItsSetUpStopped) {
    // A virtual function's set-up is given the caller's flags without the take-over bit.
    adapter_.InitFlags = kTakeFromBaseDriver;
    ASSERT_EQ(_KorInitializeAdapterOs(location_, &device_, &adapter_, 0), KOR_SUCCESS);
    function(k40g).reload();
    ASSERT_EQ(function(k40g).description().link, "Up");
    // Someone else takes the interface down meanwhile; this run never stopped it.
    function(k40g).update([](hostsim::FunctionDescription& d) { d.link = "Down"; });
    EXPECT_EQ(_KorReleaseAdapterOs(&adapter_), KOR_SUCCESS);
    function(k40g).reload();
    EXPECT_EQ(function(k40g).description().link, "Down");
}

TEST_F(ToolDevices, ADeviceHeldByAnotherProcessIsRefused) {
    fs::create_directories(inUseMark().parent_path());
    std::ofstream(inUseMark()) << 1 << "\n";  // process 1 always runs
    EXPECT_TRUE(_KorOsSpecIsDeviceInUse(&location_));
    EXPECT_EQ(Initialize(0x80000000), 0xC86A201Au);
    EXPECT_EQ(adapter_.OsContext, nullptr);
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), 0u);
    // Shared use still works.
    EXPECT_EQ(Initialize(0), KOR_SUCCESS);
}

TEST_F(ToolDevices, AFailedSetUpGivesTheInterfaceBackToItsBaseDriver) {
    SetHostFault("tool_fail_callback", 19);
    EXPECT_NE(Initialize(kTakeFromBaseDriver), KOR_SUCCESS);
    function(k40g).reload();
    EXPECT_EQ(function(k40g).description().link, "Up");
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), 0u);
}

TEST_F(ToolDevices, InterruptContextRecordsAnInterruptOfTheAdapter) {
    ASSERT_EQ(Initialize(0), KOR_SUCCESS);
    void* registers = nullptr;
    uint32_t length = 0x1000;
    ASSERT_EQ(KorMmapAddress(&registers, function(k40g).description().bar0Address, &length), KOR_SUCCESS);
    adapter_.RegisterBase = (uintptr_t)registers;
    ASSERT_EQ(_KorOsSpecSetupInterruptInfo(&adapter_), KOR_SUCCESS);
    ASSERT_EQ(_KorOsSpecInitializeInterrupts(&adapter_), KOR_SUCCESS);
    EXPECT_FALSE(_KorOsSpecHasInterruptOccurred(&adapter_));

    EXPECT_EQ(hostsim::kernel::ToolDriverInterface::shared()->raiseInterrupt(*hostsim::PciLocation::parse(k40g)), 1);
    EXPECT_TRUE(_KorOsSpecHasInterruptOccurred(&adapter_));
    EXPECT_EQ(_KorOsSpecUninitializeInterrupts(&adapter_), KOR_SUCCESS);
    EXPECT_NE(_KorOsSpecUninitializeInterrupts(&adapter_), KOR_SUCCESS);  // not hooked any more
    EXPECT_FALSE(_KorOsSpecHasInterruptOccurred(nullptr));

    // The interrupt line came from configuration dword 15.
    struct {
        uint32_t zero;
        uint8_t seen;
        uint8_t pad[3];
        uint64_t base;
        uint32_t line;
        uint32_t mac;
    } __attribute__((packed)) context{};
    ASSERT_NE(KorKtoUMemcpy(&context, (void*)(uintptr_t)adapter_.OsContext->KernelModeContext, sizeof(context)),
              nullptr);
    EXPECT_EQ(context.line, function(k40g).readConfig32(0x3C) & 0xFF);
    EXPECT_EQ(context.base, (uint64_t)(uintptr_t)registers);
    KorUnmapAddress(registers, 0, length);
}

}  // namespace
