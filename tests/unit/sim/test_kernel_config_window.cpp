// The host's memory-mapped configuration window and the firmware tables that give its base:
// the layout of locations in physical memory, and the tool driver's map of both, whose
// copies and memory accesses reach the functions' configuration space.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kernel/config_window.h"
#include "kernel/firmware_memory.h"
#include "kernel/tool_driver.h"
#include "test_kernel_support.h"

using namespace hostsim::kernel;

namespace {

hostsim::PciLocation At(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function) {
    hostsim::PciLocation l;
    l.segment = segment;
    l.bus = bus;
    l.device = device;
    l.function = function;
    return l;
}

TEST(ConfigWindowLayout, EachFunctionHasItsFourKilobytes) {
    struct Case {
        hostsim::PciLocation location;
        uint32_t offset;
        uint64_t fromBase;
    };
    const Case cases[] = {
        {At(0, 0x00, 0, 0), 0, 0x0000000},      {At(0, 0x03, 0, 1), 0, 0x0301000},
        {At(0, 0x18, 0, 0), 0x100, 0x1800100},  {At(0, 0xAF, 0, 0), 0x150, 0xAF00150},
        {At(0, 0x5E, 31, 7), 0xFFC, 0x5EFFFFC}, {At(0, 0x3B, 2, 3), 0x40, 0x3B13040},
        {At(0, 0xFF, 31, 7), 0xFFF, 0xFFFFFFF},  // the last byte of the last function of the last bus
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.text());
        ASSERT_EQ(ConfigWindowAddress(c.location, c.offset), kConfigWindowBase + c.fromBase);
        const std::optional<ConfigWindowPlace> place = ConfigWindowPlaceOf(kConfigWindowBase + c.fromBase);
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(place->location, c.location);
        EXPECT_EQ(place->offset, c.offset);
    }
    EXPECT_EQ(kConfigWindowSize, 0x10000000u);
    EXPECT_TRUE(InConfigWindow(kConfigWindowBase + kConfigWindowSize - 4, 4));
    EXPECT_FALSE(InConfigWindow(kConfigWindowBase + kConfigWindowSize - 3, 4));
    for (uint64_t outside : {kConfigWindowBase - 1, kConfigWindowBase + kConfigWindowSize}) {
        EXPECT_FALSE(ConfigWindowPlaceOf(outside).has_value()) << std::hex << outside;
    }
    for (const Case& c : {Case{At(1, 0x18, 0, 0), 0, 0}, Case{At(0, 0x18, 32, 0), 0, 0}, Case{At(0, 0x18, 0, 8), 0, 0},
                          Case{At(0, 0x18, 0, 0), 0x1000, 0}}) {
        EXPECT_FALSE(ConfigWindowAddress(c.location, c.offset).has_value()) << c.location.text() << " +" << c.offset;
    }
}

// The default host with the tool driver loaded, connected through the management library.
class MappedWindow : public simtest::KernelHostTest {
protected:
    void SetUp() override {
        nlohmann::json d = hostsim::Host::preset("default");
        d["settings"]["tool_driver"] = {{"installed", true}, {"loaded", true}};
        makeHost(d);
        simtest::TestSignature s("kor", "Ostra Corporation ", true);
        ASSERT_EQ(vmk_MgmtUserInit(&s.signature, 0, &handle_), 0);
    }
    void TearDown() override {
        vmk_MgmtUserDestroy(handle_);
        KernelHostTest::TearDown();
    }

    // Sends one request of callback 16: the function code, its data size and the fields.
    std::unique_ptr<ToolRequest> Call(uint64_t function, uint32_t dataSize,
                                      const std::vector<std::pair<uint32_t, uint64_t>>& fields64,
                                      const std::vector<std::pair<uint32_t, uint32_t>>& fields32 = {}) {
        auto r = std::make_unique<ToolRequest>();
        memset(r.get(), 0, sizeof(*r));
        r->Function = function;
        r->DataSize = dataSize;
        for (auto [at, v] : fields64) {
            ToolPut64(*r, at, v);
        }
        for (auto [at, v] : fields32) {
            ToolPut32(*r, at, v);
        }
        EXPECT_EQ(vmk_MgmtUserCallbackInvokeInt(handle_, 0, 16, 1, r.get()), 0);
        return r;
    }
    // Maps `length` bytes at `physical`; the user address (0 when refused) and the length mapped.
    uint64_t Map(uint64_t physical, uint32_t length, uint32_t* mapped = nullptr) {
        auto r = Call(25, 40, {{32, physical}}, {{16, 1}, {40, length}});
        if (mapped != nullptr) {
            *mapped = ToolGet32(*r, 40);
        }
        return ToolGet32(*r, 16) == kToolStatusOk ? ToolGet64(*r, 24) : 0;
    }
    void Unmap(uint64_t user) { EXPECT_EQ(ToolGet32(*Call(26, 40, {{24, user}}, {{16, 1}}), 16), kToolStatusOk); }
    // Kernel-to-user and user-to-kernel copies; false when the driver refused the kernel side.
    bool CopyOut(uint64_t kernel, void* to, uint64_t length) {
        return ToolGet64(*Call(49, 24, {{16, kernel}, {24, (uint64_t)(uintptr_t)to}, {32, length}}), 24) != 0;
    }
    bool CopyIn(uint64_t kernel, const void* from, uint64_t length) {
        return ToolGet64(*Call(51, 24, {{16, (uint64_t)(uintptr_t)from}, {24, kernel}, {32, length}}), 24) != 0;
    }
    uint32_t Dword(const char* location, uint32_t offset) { return active(location).readConfig32(offset); }

    VMK_MGMT_HANDLE handle_ = 0;
};

TEST_F(MappedWindow, CopiesAndMemoryAccessesReachTheFunctionsConfigurationSpace) {
    struct Case {
        const char* location;
        uint32_t serialNumber;  // where the family's model puts it
    };
    for (const Case& c : {Case{"0000:18:00.0", 0x140}, Case{"0000:af:00.0", 0x150}}) {
        SCOPED_TRACE(c.location);
        uint32_t length = 0;
        const uint64_t mapped = Map(*ConfigWindowAddress(*hostsim::PciLocation::parse(c.location)), 4096, &length);
        ASSERT_NE(mapped, 0u);
        EXPECT_EQ(length, 4096u);
        std::vector<uint8_t> space(4096), expected(4096);
        ASSERT_TRUE(CopyOut(mapped, space.data(), space.size()));
        ASSERT_TRUE(active(c.location).readConfig(0, expected.data(), 4096));
        EXPECT_EQ(space, expected);
        uint32_t aer = 0, serial = 0;
        memcpy(&aer, &space[0x100], 4);
        memcpy(&serial, &space[c.serialNumber], 4);
        EXPECT_EQ(aer & 0xFFFF, 0x0001u) << "advanced error reporting";
        EXPECT_EQ(aer >> 20, c.serialNumber) << "the next capability";
        EXPECT_EQ(serial & 0xFFFF, 0x0003u) << "device serial number";
        // A 32-bit memory read at the mapped address gives the same dword.
        EXPECT_EQ(ToolGet32(*Call(15, 16, {{24, mapped + c.serialNumber + 4}}), 16),
                  Dword(c.location, c.serialNumber + 4));

        // Writes change their own bytes only: a dword by copy, a 16-bit memory write.
        const uint32_t before = Dword(c.location, 0xBFC), after = Dword(c.location, 0xC08);
        const uint32_t value = 0x11223344;
        ASSERT_TRUE(CopyIn(mapped + 0xC00, &value, 4));
        EXPECT_EQ(ToolGet8(*Call(20, 24, {{24, mapped + 0xC06}}, {{32, 0xBEEF}}), 16), 1);
        EXPECT_EQ(Dword(c.location, 0xC00), value);
        EXPECT_EQ(Dword(c.location, 0xC04) >> 16, 0xBEEFu);
        EXPECT_EQ(Dword(c.location, 0xBFC), before);
        EXPECT_EQ(Dword(c.location, 0xC08), after);
        // A copy that runs past the mapping is refused.
        EXPECT_FALSE(CopyOut(mapped + 4092, space.data(), 8));
        Unmap(mapped);
        EXPECT_FALSE(CopyOut(mapped, space.data(), 4)) << "unmapped";
    }
}

TEST_F(MappedWindow, PlacesWithoutAFunctionReadAllOnesAndDropWrites) {
    // The last function of the last bus: a map runs to the window's end and no further.
    uint32_t length = 0;
    const uint64_t last = Map(*ConfigWindowAddress(At(0, 0xFF, 31, 7)), 0x2000, &length);
    ASSERT_NE(last, 0u);
    EXPECT_EQ(length, 0x1000u);
    uint32_t value = 0x12345678;
    ASSERT_TRUE(CopyIn(last + 0xFFC, &value, 4));
    ASSERT_TRUE(CopyOut(last + 0xFFC, &value, 4));
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_FALSE(CopyOut(last + 0xFFC, &value, 8)) << "past the window";
    Unmap(last);

    // A map over two buses reads the function of the second where the first has none.
    const uint64_t two = Map(*ConfigWindowAddress(At(0, 0x17, 31, 7), 0xFF8), 16, &length);
    ASSERT_NE(two, 0u);
    uint32_t dwords[4] = {};
    ASSERT_TRUE(CopyOut(two, dwords, sizeof dwords));
    EXPECT_EQ(dwords[0], 0xFFFFFFFFu);
    EXPECT_EQ(dwords[1], 0xFFFFFFFFu);
    EXPECT_EQ(dwords[2], Dword("0000:18:00.0", 0));
    EXPECT_EQ(dwords[3], Dword("0000:18:00.0", 4));
    Unmap(two);
}

TEST_F(MappedWindow, FirmwareTablesGiveTheWindowsBase) {
    struct Case {
        int64_t noMcfg;
        bool listed;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.noMcfg);
        changeSettings([&](hostsim::HostSettings& s) { s.faults[kNoMcfgKnob] = c.noMcfg; });
        // The root pointer: on a 16-byte boundary of the BIOS area, its first 20 bytes summing to 0.
        uint32_t length = 0;
        const uint64_t bios = Map(0xE0000, 0x20000, &length);
        ASSERT_NE(bios, 0u);
        ASSERT_EQ(length, 0x20000u);
        std::vector<uint8_t> area(0x20000);
        ASSERT_TRUE(CopyOut(bios, area.data(), area.size()));
        Unmap(bios);
        std::vector<uint64_t> found;
        for (uint32_t at = 0; at < area.size(); at += 16) {
            if (memcmp(&area[at], "RSD PTR ", 8) == 0) {
                found.push_back(0xE0000 + at);
            }
        }
        ASSERT_EQ(found.size(), 1u);
        const uint8_t* rsdp = &area[found[0] - 0xE0000];
        uint8_t sum = 0;
        for (int i = 0; i < 20; ++i) {
            sum = (uint8_t)(sum + rsdp[i]);
        }
        EXPECT_EQ(sum, 0);
        uint32_t rsdt = 0;
        memcpy(&rsdt, rsdp + 16, 4);

        // Each table read through its own mapping, its bytes summing to 0.
        auto readTable = [&](uint64_t physical) {
            std::vector<uint8_t> header(36);
            const uint64_t m = Map(physical, 0x1000);
            EXPECT_NE(m, 0u);
            EXPECT_TRUE(CopyOut(m, header.data(), header.size()));
            uint32_t size = 0;
            memcpy(&size, &header[4], 4);
            std::vector<uint8_t> bytes(size);
            EXPECT_TRUE(size >= 36 && CopyOut(m, bytes.data(), size));
            Unmap(m);
            uint8_t total = 0;
            for (uint8_t b : bytes) {
                total = (uint8_t)(total + b);
            }
            EXPECT_EQ(total, 0) << std::hex << physical;
            return bytes;
        };
        const std::vector<uint8_t> root = readTable(rsdt);
        ASSERT_GE(root.size(), 36u);
        EXPECT_EQ(memcmp(root.data(), "RSDT", 4), 0);
        bool listed = false;
        for (size_t at = 36; at + 4 <= root.size(); at += 4) {
            uint32_t entry = 0;
            memcpy(&entry, &root[at], 4);
            const std::vector<uint8_t> head = readTable(entry);
            if (head.size() >= 52 && memcmp(head.data(), "MCFG", 4) == 0) {
                listed = true;
                uint64_t base = 0;
                memcpy(&base, &head[44], 8);
                EXPECT_EQ(base, kConfigWindowBase);
                EXPECT_EQ(head[54], 0) << "first bus";
                EXPECT_EQ(head[55], 255) << "last bus";
            }
        }
        EXPECT_EQ(listed, c.listed);
    }
}

}  // namespace
