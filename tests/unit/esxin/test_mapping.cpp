// Memory mapping, register routing by the adapter's connection, kernel memory and DMA
// memory, in driverless mode and through the tool kernel driver.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel/tool_memory.h"
#include "test_tooldriver_fixture.h"

namespace {

using ostest::Location;

constexpr const char* k40g = "0000:5e:00.0";
constexpr uintptr_t kBase = 0xF0000000;

class Mapping : public ztest::ToolHost {
protected:
    void SetUp() override {
        ToolHost::SetUp();
        Make(true, false);
        location_ = Location(0x5e, 0, 0, true, 0);
        ztest::Place(&adapter_, location_, 0x1572);
        adapter_.RegisterBase = kBase;
    }
    void TearDown() override {
        if (adapter_.OsContext != nullptr) {
            _KorReleaseAdapterOs(&adapter_);
        }
        ToolHost::TearDown();
    }
    // The adapter connected through its native base driver (driverless mode).
    void ConnectNative() {
        uint16_t count = 0;
        ASSERT_EQ(_KorOsSpecReadDeviceLocations(nullptr, &count), KOR_SUCCESS);
        ASSERT_EQ(_KorInitializeAdapterOs(location_, &device_, &adapter_, 0), KOR_SUCCESS);
    }
    // The adapter set up in tool-driver mode with its BAR0 mapped.
    void ConnectTool() {
        Connect();
        ASSERT_EQ(_KorInitializeAdapterOs(location_, &device_, &adapter_, 0), KOR_SUCCESS);
        void* mapped = nullptr;
        uint32_t length = 0x10000;
        ASSERT_EQ(KorMmapAddress(&mapped, device_.Bars[0].Address, &length), KOR_SUCCESS);
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(length, 0x10000u);
        adapter_.RegisterBase = (uintptr_t)mapped;
    }
    uint32_t hostRegister(uint32_t offset) {
        uint32_t v = 0;
        EXPECT_TRUE(function(k40g).readRegister(offset, &v));
        return v;
    }
    void setHostRegister(uint32_t offset, uint32_t v) { EXPECT_TRUE(function(k40g).writeRegister(offset, v)); }

    KOR_DEVICE_LOCATION location_{};
    KorAdapter adapter_{};
    KOR_DEVICE device_{};
};

TEST_F(Mapping, DriverlessMappingIsThePhysicalAddressItself) {
    void* mapped = nullptr;
    uint32_t length = 0x1000;
    ASSERT_EQ(KorMmapAddress(&mapped, 0xF0000000, &length), KOR_SUCCESS);
    EXPECT_EQ((uintptr_t)mapped, 0xF0000000u);
    EXPECT_EQ(KorUnmapAddress(mapped, 0xF0000000, length), KOR_SUCCESS);
    EXPECT_EQ(KorGetPhysicalMemoryAddress(mapped), 0xF0000000u);
    EXPECT_EQ(KorMmapAddress(nullptr, 0xF0000000, &length), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorMmapAddress(&mapped, 0, &length), KOR_INVALID_PARAMETER);

    // Before start-up nothing can be mapped.
    _KorOsSpecClearState();
    EXPECT_EQ(KorMmapAddress(&mapped, 0xF0000000, &length), 0xC86A8022u);
    EXPECT_EQ(KorUnmapAddress(mapped, 0xF0000000, length), 0xC86A8019u);
    EXPECT_EQ(KorGetPhysicalMemoryAddress(mapped), 0u);
}

TEST_F(Mapping, BaseDriverRegistersAreAddressedFromTheMappedBase) {
    ConnectNative();
    setHostRegister(0x10, 0x11223344);
    EXPECT_EQ(KorReadRegister32Ex(&adapter_, kBase + 0x10), 0x11223344u);
    EXPECT_EQ(KorReadRegister16Ex(&adapter_, kBase + 0x10), 0x3344u);
    EXPECT_EQ(KorReadRegister8Ex(&adapter_, kBase + 0x10), 0x44u);

    // Narrow writes keep the other bits of the register.
    EXPECT_TRUE(KorWriteRegister8Ex(&adapter_, kBase + 0x10, 0x5A));
    EXPECT_EQ(hostRegister(0x10), 0x1122335Au);
    EXPECT_TRUE(KorWriteRegister16Ex(&adapter_, kBase + 0x10, 0xBEEF));
    EXPECT_EQ(hostRegister(0x10), 0x1122BEEFu);
    EXPECT_TRUE(KorWriteRegister32Ex(&adapter_, kBase + 0x20, 0xCAFEF00D));
    EXPECT_EQ(hostRegister(0x20), 0xCAFEF00Du);

    // The link-only accessors never touch the device.
    EXPECT_EQ(KorReadRegister32(&adapter_, kBase + 0x20), 0u);
    EXPECT_FALSE(KorWriteRegister32(&adapter_, kBase + 0x20, 1));
    EXPECT_EQ(hostRegister(0x20), 0xCAFEF00Du);
}

TEST_F(Mapping, RegistersWithoutAUsableConnectionGiveZeroAndFalse) {
    struct Case {
        uint32_t kind;
        int32_t marker;
    };
    // Base driver not connected, no driver at all, tool driver not connected.
    for (const Case c : {Case{KOR_CONNECTION_BASE_DRIVER, KOR_MARKER_NONE}, Case{2, KOR_MARKER_NATIVE},
                         Case{KOR_CONNECTION_TOOL_DRIVER, KOR_MARKER_TOOL_DRIVER}}) {
        SCOPED_TRACE(c.kind);
        KorAdapter a = adapter_;
        a.ConnectionKind = c.kind;
        a.ConnectionMarker = c.marker;
        ztest::Restamp(&a);
        setHostRegister(0x30, 0x77);
        EXPECT_EQ(KorReadRegister32Ex(&a, kBase + 0x30), 0u);
        EXPECT_FALSE(KorWriteRegister32Ex(&a, kBase + 0x30, 1));
        EXPECT_FALSE(KorWriteRegister8Ex(&a, kBase + 0x30, 1));
        EXPECT_EQ(hostRegister(0x30), 0x77u);
    }
    EXPECT_EQ(KorReadRegister32Ex(nullptr, kBase), 0u);
}

TEST_F(Mapping, ToolDriverRegistersGoThroughTheMappedAddress) {
    ConnectTool();
    setHostRegister(0x40, 0xA1B2C3D4);
    EXPECT_EQ(KorReadRegister32Ex(&adapter_, adapter_.RegisterBase + 0x40), 0xA1B2C3D4u);
    EXPECT_EQ(KorReadRegister16Ex(&adapter_, adapter_.RegisterBase + 0x42), 0xA1B2u);
    EXPECT_EQ(KorReadRegister8Ex(&adapter_, adapter_.RegisterBase + 0x41), 0xC3u);
    EXPECT_TRUE(KorWriteRegister8Ex(&adapter_, adapter_.RegisterBase + 0x40, 0x11));
    EXPECT_TRUE(KorWriteRegister16Ex(&adapter_, adapter_.RegisterBase + 0x42, 0x2233));
    EXPECT_EQ(hostRegister(0x40), 0x2233C311u);
    EXPECT_TRUE(KorWriteRegister32Ex(&adapter_, adapter_.RegisterBase + 0x44, 0x55667788));
    EXPECT_EQ(hostRegister(0x44), 0x55667788u);

    // The driver gone from under an adapter set up with it.
    const uint64_t handle = _KorOsSpecGetZtDriverHandle();
    _KorOsSpecSetZtDriverHandle(0);
    EXPECT_EQ(KorReadRegister32Ex(&adapter_, adapter_.RegisterBase + 0x40), 0u);
    EXPECT_FALSE(KorWriteRegister32Ex(&adapter_, adapter_.RegisterBase + 0x40, 0));
    _KorOsSpecSetZtDriverHandle(handle);
    EXPECT_EQ(KorUnmapAddress((void*)adapter_.RegisterBase, device_.Bars[0].Address, 0x10000), KOR_SUCCESS);
}

TEST_F(Mapping, DmaMemoryIsSharedWithTheDeviceModel) {
    ConnectTool();
    const uint32_t before = _KorOsSpecDmaAllocationsInUse();
    uint64_t physical = 0;
    auto* block = (uint8_t*)_KorOsSpecAllocateDeviceDmaMemory(&adapter_, 4096, 4096, &physical);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(physical, 0u);
    EXPECT_EQ(physical % 4096, 0u);
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), before + 1);
    for (uint32_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(block[i], 0) << i;
    }

    // What the program writes the device reads by physical address, and back.
    for (uint32_t i = 0; i < 64; ++i) {
        block[i] = (uint8_t)(i * 3 + 1);
    }
    hostsim::PhysicalMemory* memory = host().physicalMemory();
    ASSERT_NE(memory, nullptr);
    uint8_t seen[64] = {};
    ASSERT_TRUE(memory->read(physical, seen, sizeof(seen)));
    EXPECT_EQ(memcmp(seen, block, sizeof(seen)), 0);
    const uint8_t answer[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_TRUE(memory->write(physical + 100, answer, sizeof(answer)));
    EXPECT_EQ(memcmp(block + 100, answer, sizeof(answer)), 0);

    // Kernel copies and fills on the same block.
    EXPECT_EQ(KorKMemset(block + 200, 0x7E, 16), block + 200);
    EXPECT_EQ(block[215], 0x7E);
    const char text[] = "kernel side";
    EXPECT_EQ(KorUtoKMemcpy(block + 300, text, sizeof(text)), block + 300);
    char back[sizeof(text)] = {};
    EXPECT_EQ(KorKtoUMemcpy(back, block + 300, sizeof(text)), back);
    EXPECT_STREQ(back, text);
    EXPECT_EQ(KorKtoKMemcpy(block + 400, block + 300, sizeof(text)), block + 400);
    EXPECT_STREQ((const char*)block + 400, text);
    // A kernel side outside the driver's memory is refused.
    EXPECT_EQ(KorKtoUMemcpy(back, text, sizeof(text)), nullptr);

    _KorOsSpecFreeDeviceDmaMemory(&adapter_, block);
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), before);
    EXPECT_FALSE(memory->read(physical, seen, 1));
}

TEST_F(Mapping, DmaLimitsAndReleasesThatChangeNothing) {
    ConnectTool();
    auto& memory = driverMemory();
    const size_t blocks = memory.blockCount();
    const uint32_t entries = _KorOsSpecDmaAllocationsInUse();
    uint64_t physical = 0;
    EXPECT_EQ(_KorOsSpecAllocateDeviceDmaMemory(&adapter_, 0x20001, 0, &physical), nullptr);
    EXPECT_EQ(memory.blockCount(), blocks);  // the driver was never asked
    void* largest = _KorOsSpecAllocateDeviceDmaMemory(&adapter_, KorGetMaximumDmaAllocationSize(), 0, nullptr);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(memory.blockCount(), blocks + 1);

    uint8_t stack = 0;
    _KorOsSpecFreeDeviceDmaMemory(&adapter_, &stack);
    _KorOsSpecFreeDeviceDmaMemory(&adapter_, nullptr);
    EXPECT_EQ(memory.blockCount(), blocks + 1);
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), entries + 1);
    _KorOsSpecFreeDeviceDmaMemory(&adapter_, largest);
    _KorOsSpecFreeDeviceDmaMemory(&adapter_, largest);  // a second release is ignored
    EXPECT_EQ(memory.blockCount(), blocks);
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), entries);

    // The device-less non-paged pool.
    void* pool = _KorAllocateMemoryNonPaged(256, 64, &physical);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(physical % 64, 0u);
    EXPECT_EQ(_KorAllocateMemoryNonPaged(0x20001, 0, &physical), nullptr);
    _KorFreeMemoryNonPaged(pool);
    EXPECT_EQ(memory.blockCount(), blocks);
}

// The DMA table hands out its first free entry and finds every allocation by its address,
// whichever entry it got and in whatever order they are released; a clear of the table
// forgets them all and the next allocation starts over.
TEST_F(Mapping, DmaEntriesAreFoundInAnyOrderAndReusedAfterARelease) {
    ConnectTool();
    auto& memory = driverMemory();
    const size_t blocks = memory.blockCount();
    const uint32_t entries = _KorOsSpecDmaAllocationsInUse();
    void* block[4] = {};
    for (void*& b : block) {
        b = _KorOsSpecAllocateDeviceDmaMemory(&adapter_, 256, 0, nullptr);
        ASSERT_NE(b, nullptr);
    }
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), entries + 4);
    // Released from the middle, then the newest: each is found (the driver is asked to free it).
    _KorOsSpecFreeDeviceDmaMemory(&adapter_, block[1]);
    EXPECT_EQ(memory.blockCount(), blocks + 3);
    _KorOsSpecFreeDeviceDmaMemory(&adapter_, block[3]);
    EXPECT_EQ(memory.blockCount(), blocks + 2);
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), entries + 2);
    // Two more take the two freed entries, and every one is found again.
    block[1] = _KorOsSpecAllocateDeviceDmaMemory(&adapter_, 256, 0, nullptr);
    block[3] = _KorOsSpecAllocateDeviceDmaMemory(&adapter_, 256, 0, nullptr);
    ASSERT_NE(block[1], nullptr);
    ASSERT_NE(block[3], nullptr);
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), entries + 4);
    for (int i = 3; i >= 0; --i) {
        _KorOsSpecFreeDeviceDmaMemory(&adapter_, block[i]);
        EXPECT_EQ(memory.blockCount(), blocks + i) << i;
    }
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), entries);

    // After a clear the table holds nothing, whatever it held; a release of a forgotten block
    // changes nothing, and a new allocation is kept and found.
    void* kept = _KorOsSpecAllocateDeviceDmaMemory(&adapter_, 256, 0, nullptr);
    ASSERT_NE(kept, nullptr);
    _KorOsSpecClearDmaAllocations();
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), 0u);
    _KorOsSpecFreeDeviceDmaMemory(&adapter_, kept);
    EXPECT_EQ(memory.blockCount(), blocks + 1);
    void* next = _KorOsSpecAllocateDeviceDmaMemory(&adapter_, 256, 0, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), 1u);
    _KorOsSpecFreeDeviceDmaMemory(&adapter_, next);
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), 0u);
    EXPECT_EQ(memory.blockCount(), blocks + 1);
}

TEST_F(Mapping, KernelMemoryNeedsTheToolDriver) {
    uint8_t buffer[16] = {};
    uint64_t physical = 0;
    EXPECT_EQ(KorKMemset(buffer, 1, sizeof(buffer)), nullptr);
    EXPECT_EQ(KorKtoUMemcpy(buffer, buffer + 8, 4), nullptr);
    EXPECT_EQ(KorKtoKMemcpy(buffer, buffer + 8, 4), nullptr);
    EXPECT_EQ(KorUtoKMemcpy(buffer, buffer + 8, 4), nullptr);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(_KorAllocateMemoryNonPagedPci(1, 64, 0, &physical, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(_KorAllocateMemoryNonPaged(64, 0, &physical), nullptr);
    _KorFreeMemoryNonPagedPci(1, buffer);
    _KorFreeMemoryNonPaged(buffer);
    EXPECT_EQ(_KorOsSpecDmaAllocationsInUse(), 0u);
    // Interrupt set-up has nothing to do in driverless mode.
    EXPECT_EQ(_KorOsSpecSetupInterruptInfo(&adapter_), KOR_SUCCESS);
}

TEST(PlatformAnswers, FixedAnswersOfThisPlatform) {
    EXPECT_FALSE(KorIsPortIoSupported());
    EXPECT_EQ(KorRequestPortIoAccess(), KOR_SUCCESS);
    EXPECT_FALSE(KorIsUserSpaceMappingEnabled());
    EXPECT_EQ(KorReadPort32(0xCF8), 0u);
    EXPECT_EQ(KorReadPort8(0x80), 0u);
    bool exclusive = true;
    EXPECT_EQ(_KorIsMemoryBarExclusive(nullptr, &exclusive), 0xC86A0007u);
    EXPECT_TRUE(exclusive);  // never written
    EXPECT_EQ(_KorOsSpecSetRuntimeD3(nullptr, true), 0xC86A0007u);
    EXPECT_EQ(_KorOsSpecPowerStateHook(nullptr, 3), 0xC86A0007u);
    EXPECT_EQ(_KorOsSpecFindRsdp(), 0u);
    EXPECT_EQ(KorGetMaximumDmaAllocationSize(), 0x20000u);
}

}  // namespace
