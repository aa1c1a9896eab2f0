// The simulated tool kernel driver, through the seam's management calls.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

#include "host/virtual_clock.h"
#include "kernel/tool_driver.h"
#include "test_kernel_support.h"

using namespace hostsim::kernel;

namespace {

// Drives the simulated tool driver with ToolRequest records sent through the management library,
// and reads the answers out of the same records. A request is chosen by callback number and
// function code together: code 3 means different things under callbacks 17, 18 and 19. send
// reports whether the call itself went through, while the driver's verdict lies in the record, so
// the tests check both. Addresses answered by one request (device pointer, block, mapping) are
// inputs of later ones, which fixes the order of steps within a test.
nlohmann::json toolHost(bool loaded) {
    // The third function has no driver, yet the PCI listing test counts it among its three.
    nlohmann::json functions = nlohmann::json::array({
        {{"location", "0000:5e:00.0"}, {"family", "40g"}, {"device_id", "0x1572"}, {"driver", "selkn"}},
        {{"location", "0000:af:00.0"}, {"family", "100g"}, {"device_id", "0x1592"}, {"driver", "vexan"}},
        {{"location", "0000:b0:00.0"}, {"family", "other"}, {"device_id", "0x0001"}},
    });
    nlohmann::json settings = {{"loaded_drivers", {"selkn"}},
                               {"tool_driver", {{"installed", true}, {"loaded", loaded}, {"version", "1.0.12"}}}};
    return {{"settings", settings}, {"functions", functions}};
}

// Each test starts with one open connection in handle_. A handle of 0 means no connection, both as
// the result of connect and as the default argument that selects handle_.
class ToolDriverTest : public simtest::KernelHostTest {
protected:
    void SetUp() override {
        makeHost(toolHost(true));
        handle_ = connect();
        ASSERT_NE(0u, handle_);
    }
    void TearDown() override {
        if (handle_ != 0) {
            vmk_MgmtUserDestroy(handle_);
        }
        KernelHostTest::TearDown();
    }

    // Answers 0 when the driver refuses the signature, so a test can compare with 0 and needs no
    // error code. The default vendor text ends in a blank that is part of the match.
    VMK_MGMT_HANDLE connect(const char* vendor = "Ostra Corporation ") {
        simtest::TestSignature s("kor", vendor, true);
        VMK_MGMT_HANDLE h = 0;
        return vmk_MgmtUserInit(&s.signature, 0, &h) == 0 ? h : 0;
    }

    // A zeroed request with its function code and data size.
    std::unique_ptr<ToolRequest> request(uint64_t function, uint32_t dataSize) {
        auto r = std::make_unique<ToolRequest>();
        memset(r.get(), 0, sizeof(*r));
        r->Function = function;
        r->DataSize = dataSize;
        return r;
    }
    // Answers 0 or errno for the call alone. A request the driver turns down can still give 0
    // here, with the refusal shown in a field of `r`, which is updated in place.
    int send(uint64_t callback, ToolRequest& r, VMK_MGMT_HANDLE h = 0) {
        errno = 0;
        return vmk_MgmtUserCallbackInvokeInt(h != 0 ? h : handle_, 0, callback, 1, &r) == 0 ? 0 : errno;
    }
    static void putLocation(ToolRequest& r, uint32_t offset, uint8_t bus, uint8_t dev, uint8_t fn) {
        ToolLocation l{};
        l.Bus = bus;
        // The device takes the low five bits and the function the three above: device 2, function
        // 3 gives 2 | 0x60 = 0x62. The device must stay below 32 or it would run into the function
        // bits.
        l.DeviceFunction = (uint8_t)(dev | fn << 5);
        memcpy(reinterpret_cast<uint8_t*>(&r) + offset, &l, sizeof(l));
    }
    // Requests the resources of 5e:00.0 and answers its kernel device pointer.
    uint64_t kernelDevice() {
        auto r = request(3, 104);
        // The status field starts at a value other than success, so reading success back shows
        // that the driver wrote it.
        ToolPut32(*r, 16, 1);
        putLocation(*r, 24, 0x5E, 0, 0);
        EXPECT_EQ(0, send(19, *r));
        EXPECT_EQ(kToolStatusOk, ToolGet32(*r, 16));
        return ToolGet64(*r, 112);
    }
    uint32_t referenceCounter(VMK_MGMT_HANDLE h = 0) {
        auto r = request(5, 4);
        // A marker that would come back unchanged if the driver left the request unanswered.
        ToolPut32(*r, 16, 0xDEAD);
        EXPECT_EQ(0, send(16, *r, h));
        return ToolGet32(*r, 16);
    }

    VMK_MGMT_HANDLE handle_ = 0;
};

TEST_F(ToolDriverTest, InterfaceExistsOnlyWhileLoadedAndWithItsVendorText) {
    EXPECT_EQ(0u, connect("Ostra Corporation"));                      // without the trailing blank
    simtest::TestSignature base("kor", "Ostra Corporation ", false);  // base-driver records
    VMK_MGMT_HANDLE h = 0;
    EXPECT_NE(0, vmk_MgmtUserInit(&base.signature, 0, &h));

    changeSettings([](hostsim::HostSettings& s) { s.toolDriverLoaded = false; });
    EXPECT_EQ(0u, connect());
    // The connection made in SetUp outlasts the unloading, but its requests now fail with ENODEV.
    auto r = request(5, 4);
    EXPECT_EQ(ENODEV, send(16, *r));
}

TEST_F(ToolDriverTest, VersionAndReferenceCounter) {
    auto v = request(9, 32);
    ASSERT_EQ(0, send(19, *v));
    // Seven bytes take in the terminator after the six characters, so a longer version text would
    // not pass.
    EXPECT_EQ(0, memcmp("1.0.12\0", v->Data, 7));

    // The asking connection does not count itself; other connections and the users the
    // settings name do.
    EXPECT_EQ(0u, referenceCounter());
    VMK_MGMT_HANDLE second = connect();
    ASSERT_NE(0u, second);
    // With two connections open each sees the other one, so both count 1.
    EXPECT_EQ(1u, referenceCounter());
    EXPECT_EQ(1u, referenceCounter(second));
    vmk_MgmtUserDestroy(second);
    EXPECT_EQ(0u, referenceCounter());
    changeSettings([](hostsim::HostSettings& s) { s.toolDriverReferences = 2; });
    EXPECT_EQ(2u, referenceCounter());

    // A connection file of a process that has gone does not count.
    std::ofstream(dir() + "/state/kernel/tool_users/999999999-1") << "999999999\n";
    // Linux gives out no process id as high as 999999999 (its limit is 4194304), so the file
    // cannot belong to a live process and the count stays at the 2 from the settings.
    EXPECT_EQ(2u, referenceCounter());
}

TEST_F(ToolDriverTest, RequestsWithoutEnoughDataAreLeftAsTheyCame) {
    // Function 5 is answered with a data size of 4, as referenceCounter sends it, so 3 is one byte
    // short. The call still succeeds, and the untouched marker is what shows that nothing was
    // done.
    auto r = request(5, 3);
    ToolPut32(*r, 16, 0xC86A8021);
    ASSERT_EQ(0, send(16, *r));
    EXPECT_EQ(0xC86A8021u, ToolGet32(*r, 16));
    auto unknown = request(99, 100);
    ToolPut32(*unknown, 16, 7);
    ASSERT_EQ(0, send(19, *unknown));
    EXPECT_EQ(7u, ToolGet32(*unknown, 16));
}

TEST_F(ToolDriverTest, DmaMemoryIsSharedWithDeviceModels) {
    const uint64_t device = kernelDevice();
    ASSERT_NE(0u, device);
    // Asks for 0x3000 bytes aligned to 0x1000. The answer gives the block twice: its user address
    // at 24 and its physical address at 40.
    auto a = request(10, 40);
    ToolPut64(*a, 16, device);
    ToolPut32(*a, 32, 0x3000);
    ToolPut32(*a, 36, 0x1000);
    ASSERT_EQ(0, send(19, *a));
    auto* user = reinterpret_cast<uint8_t*>((uintptr_t)ToolGet64(*a, 24));
    const uint64_t physical = ToolGet64(*a, 40);
    ASSERT_NE(nullptr, user);
    EXPECT_EQ(0u, physical % 0x1000);
    EXPECT_EQ(0u, (uintptr_t)user % 0x1000);

    // The program writes, the model reads by physical address; and back.
    memcpy(user + 0x10, "descriptor", 10);
    hostsim::PhysicalMemory* pm = hostsim::activeHost()->physicalMemory();
    ASSERT_NE(nullptr, pm);
    char seen[10] = {};
    ASSERT_TRUE(pm->read(physical + 0x10, seen, sizeof(seen)));
    EXPECT_EQ(0, memcmp(seen, "descriptor", 10));
    // The dword at 0x2FFC is the last of the block, as 0x2FFC + 4 = 0x3000. Four bytes from 0x2FFE
    // would end at 0x3002, so that read must fail although it starts inside.
    const uint32_t writeBack = 0xA5A5F00D;
    ASSERT_TRUE(pm->write(physical + 0x2FFC, &writeBack, 4));
    EXPECT_EQ(0, memcmp(user + 0x2FFC, &writeBack, 4));
    EXPECT_FALSE(pm->read(physical + 0x2FFE, seen, 4));  // runs past the block

    // Too big, a bad alignment and an unknown device get no memory.
    for (auto [size, align, dev] : {std::tuple<uint32_t, uint32_t, uint64_t>{kToolMaxBlock + 1, 0, device},
                                    {0x100, 3, device},
                                    {0x100, 0, 0x1234}}) {
        // Each case breaks one rule and keeps the others. An alignment of 0 is acceptable in
        // itself: the interrupt test gets its memory with it.
        auto bad = request(10, 40);
        ToolPut64(*bad, 16, dev);
        ToolPut32(*bad, 32, size);
        ToolPut32(*bad, 36, align);
        ASSERT_EQ(0, send(19, *bad));
        EXPECT_EQ(0u, ToolGet64(*bad, 24)) << size << "/" << align;
    }

    // The free request names the block by device, both addresses and size. Afterwards the physical
    // address no longer resolves, and `user` must not be used again.
    auto f = request(11, 32);
    ToolPut64(*f, 16, device);
    ToolPut64(*f, 24, (uint64_t)(uintptr_t)user);
    ToolPut64(*f, 32, physical);
    ToolPut32(*f, 40, 0x3000);
    ASSERT_EQ(0, send(19, *f));
    EXPECT_FALSE(pm->read(physical + 0x10, seen, 4));
}

TEST_F(ToolDriverTest, KernelCopiesAndFillStayInsideBlocks) {
    // This allocation takes no device pointer: the size goes in at 24, and the kernel address
    // comes back at 16 and the physical one at 32.
    auto a = request(38, 32);
    ToolPut32(*a, 24, 64);
    ASSERT_EQ(0, send(16, *a));
    const uint64_t kernel = ToolGet64(*a, 16);
    const uint64_t physical = ToolGet64(*a, 32);
    ASSERT_NE(0u, kernel);

    uint8_t source[24];
    for (int i = 0; i < 24; ++i) {
        source[i] = (uint8_t)(i + 1);
    }
    auto u2k = request(51, 24);
    ToolPut64(*u2k, 16, (uint64_t)(uintptr_t)source);
    ToolPut64(*u2k, 24, physical + 8);  // kernel side given by physical address
    ToolPut64(*u2k, 32, sizeof(source));
    ASSERT_EQ(0, send(16, *u2k));
    // The copy and fill requests answer with their destination: unchanged when done, 0 when
    // refused.
    EXPECT_EQ(physical + 8, ToolGet64(*u2k, 24));

    // The fill must follow the copy, since it overwrites the first four copied bytes at offsets 8
    // to 11.
    auto fill = request(48, 24);
    ToolPut32(*fill, 16, 0xEE);
    ToolPut64(*fill, 24, kernel + 8);
    ToolPut64(*fill, 32, 4);
    ASSERT_EQ(0, send(16, *fill));
    EXPECT_EQ(kernel + 8, ToolGet64(*fill, 24));

    uint8_t back[32] = {};
    auto k2u = request(49, 24);
    ToolPut64(*k2u, 16, kernel);
    ToolPut64(*k2u, 24, (uint64_t)(uintptr_t)back);
    ToolPut64(*k2u, 32, sizeof(back));
    ASSERT_EQ(0, send(16, *k2u));
    // The first 8 bytes were not written by the test and read 0. The copy put source[i] at offset
    // 8 + i, so after the four filled bytes offset 12 holds source[4] = 5, and offset 31 holds
    // source[23] = 24.
    const uint8_t expected[32] = {0, 0,  0,  0,  0,  0,  0,  0,  0xEE, 0xEE, 0xEE, 0xEE, 5,  6,  7,  8,
                                  9, 10, 11, 12, 13, 14, 15, 16, 17,   18,   19,   20,   21, 22, 23, 24};
    EXPECT_EQ(0, memcmp(expected, back, sizeof(back)));

    // A kernel range that leaves the block is refused: the destination comes back 0.
    auto over = request(49, 24);
    // The start lies inside the 64-byte block but the end does not: 48 + 32 = 80. The range has to
    // be checked by its end as well.
    ToolPut64(*over, 16, kernel + 48);
    ToolPut64(*over, 24, (uint64_t)(uintptr_t)back);
    ToolPut64(*over, 32, 32);
    ASSERT_EQ(0, send(16, *over));
    EXPECT_EQ(0u, ToolGet64(*over, 24));
}

TEST_F(ToolDriverTest, PciListingAndConfigurationSpace) {
    auto count = request(1, 2);
    ASSERT_EQ(0, send(17, *count));
    EXPECT_EQ(3, ToolGet16(*count, 16));

    auto list = request(2, 4088);
    // Field 20 goes in as the number of entries wanted and comes back as the number of functions
    // present, so 2 becomes 3. Entries are 16 bytes apart from offset 24, which puts the third at
    // 56.
    ToolPut16(*list, 20, 2);
    ASSERT_EQ(0, send(17, *list));
    EXPECT_EQ(0u, ToolGet32(*list, 16));
    EXPECT_EQ(3, ToolGet16(*list, 20));
    EXPECT_EQ(0x5E, ToolGet8(*list, 24));
    EXPECT_EQ(0xAF, ToolGet8(*list, 40));
    EXPECT_EQ(0, ToolGet8(*list, 56));  // only two asked for

    hostsim::Function& f = active("0000:af:00.0");
    auto read = request(3, 288);
    putLocation(*read, 24, 0xAF, 0, 0);
    ToolPut32(*read, 40, 64);
    ASSERT_EQ(0, send(17, *read));
    EXPECT_EQ(0u, ToolGet32(*read, 16));
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(f.readConfig32(4 * i), ToolGet32(*read, 44 + 4 * i)) << i;
    }
    // 64 dwords are the 256 bytes of conventional configuration space; one more is refused. The
    // record is reused with just the count changed.
    ToolPut32(*read, 40, 65);
    ASSERT_EQ(0, send(17, *read));
    EXPECT_EQ(kToolStatusBadParameter, ToolGet32(*read, 16));

    // Extended space: a masked write changes only the enabled bytes.
    ASSERT_TRUE(f.writeConfig32(0xC00, 0x11223344));
    auto masked = request(6, 40);
    putLocation(*masked, 24, 0xAF, 0, 0);
    // The register is given as a dword index, not a byte offset: 0xC00 / 4 = 0x300.
    ToolPut32(*masked, 40, 0xC00 / 4);
    ToolPut8(*masked, 44, 0x5);  // bytes 0 and 2
    ToolPut32(*masked, 48, 0xAABBCCDD);
    ASSERT_EQ(0, send(17, *masked));
    EXPECT_EQ(0u, ToolGet32(*masked, 16));
    auto dword = request(4, 32);
    putLocation(*dword, 24, 0xAF, 0, 0);
    ToolPut32(*dword, 40, 0xC00 / 4);
    ASSERT_EQ(0, send(17, *dword));
    // Bytes 0 and 2 come from the new value (DD and BB), bytes 1 and 3 from the old one (33 and
    // 11).
    EXPECT_EQ(0x11BB33DDu, ToolGet32(*dword, 44));

    // Beyond the 4 KB space and at an absent location the read answers all ones.
    for (auto [bus, index] : {std::pair<uint8_t, uint32_t>{0xAF, 1024}, {0x01, 0}}) {
        // Index 1024 is the first past the end, as 1024 * 4 = 4096, and bus 0x01 has no function
        // on this host. The status must be nonzero too, since all ones could also be a register's
        // real content.
        auto bad = request(4, 32);
        putLocation(*bad, 24, bus, 0, 0);
        ToolPut32(*bad, 40, index);
        ASSERT_EQ(0, send(17, *bad));
        EXPECT_NE(0u, ToolGet32(*bad, 16));
        EXPECT_EQ(0xFFFFFFFFu, ToolGet32(*bad, 44));
    }
}

TEST_F(ToolDriverTest, MappedRegistersReachTheModel) {
    const uint64_t device = kernelDevice();
    auto res = request(3, 104);
    putLocation(*res, 24, 0x5E, 0, 0);
    ASSERT_EQ(0, send(19, *res));
    EXPECT_EQ(kResourceMemory, ToolGet32(*res, 40));
    const uint64_t bar0 = ToolGet64(*res, 44);
    EXPECT_EQ(active("0000:5e:00.0").description().bar0Address, bar0);

    auto map = request(25, 40);
    ToolPut32(*map, 16, 1);
    // The physical address goes in at 32 and the length at 40. The address to use for register
    // access comes back at 24.
    ToolPut64(*map, 32, bar0);
    ToolPut32(*map, 40, 0x20000);
    ASSERT_EQ(0, send(16, *map));
    ASSERT_EQ(0u, ToolGet32(*map, 16));
    const uint64_t mapped = ToolGet64(*map, 24);
    ASSERT_NE(0u, mapped);
    EXPECT_EQ(0x20000u, ToolGet32(*map, 40));

    auto w = request(21, 32);
    ToolPut64(*w, 24, mapped + 0x40);
    ToolPut32(*w, 32, 0x01020304);
    ToolPut64(*w, 40, device);
    ASSERT_EQ(0, send(19, *w));
    // Register writes report 1 for done and 0 for refused, the reverse of the status fields, where
    // 0 is success.
    EXPECT_EQ(1, ToolGet8(*w, 16));
    EXPECT_EQ(0x01020304u, active("0000:5e:00.0").storedRegister(0x40));

    // An 8-bit write at byte 1 keeps the other bytes.
    auto w8 = request(19, 32);
    ToolPut64(*w8, 24, mapped + 0x41);
    ToolPut8(*w8, 32, 0xAB);
    ToolPut64(*w8, 40, device);
    ASSERT_EQ(0, send(19, *w8));
    // In little-endian order 0x01020304 lies as 04 03 02 01, so offset 0x41 holds 03, and that
    // byte alone becomes AB.
    EXPECT_EQ(0x0102AB04u, active("0000:5e:00.0").storedRegister(0x40));

    // Offset 0x42 is the upper half of the register, hence 0x0102. A read carries no value, so the
    // device pointer sits at 32 and not at 40 as in the writes.
    auto r16 = request(14, 24);
    ToolPut64(*r16, 24, mapped + 0x42);
    ToolPut64(*r16, 32, device);
    ASSERT_EQ(0, send(19, *r16));
    EXPECT_EQ(0x0102, ToolGet16(*r16, 16));

    // The register address of another device's pointer is refused.
    auto foreign = request(21, 32);
    ToolPut64(*foreign, 24, mapped + 0x40);
    // Writing 0 would clear the register, so the old value found below proves that the refused
    // write had no effect.
    ToolPut32(*foreign, 32, 0);
    ToolPut64(*foreign, 40, KernelDevicePointer(*hostsim::PciLocation::parse("0000:af:00.0")));
    ASSERT_EQ(0, send(19, *foreign));
    EXPECT_EQ(0, ToolGet8(*foreign, 16));
    EXPECT_EQ(0x0102AB04u, active("0000:5e:00.0").storedRegister(0x40));

    auto unmap = request(26, 40);
    ToolPut32(*unmap, 16, 1);
    ToolPut64(*unmap, 24, mapped);
    ASSERT_EQ(0, send(16, *unmap));
    EXPECT_EQ(0u, ToolGet32(*unmap, 16));
    // The first answer overwrote field 16 with its status, so it is set to 1 again before the
    // record is sent a second time.
    ToolPut32(*unmap, 16, 1);
    ASSERT_EQ(0, send(16, *unmap));
    EXPECT_NE(0u, ToolGet32(*unmap, 16));  // already gone
}

TEST_F(ToolDriverTest, DeviceInUseMarksAcrossProcesses) {
    // Answers 1 when another live process holds the device, and 0 when it is free or held by this
    // process.
    auto query = [&](uint8_t bus) {
        auto r = request(1, 24);
        putLocation(*r, 16, bus, 0, 0);
        EXPECT_EQ(0, send(19, *r));
        return ToolGet8(*r, 32);
    };
    // Answers 1 when the mark was set or cleared, and 0 when another process holds the device or
    // no such device exists.
    auto mark = [&](uint8_t bus, bool on) {
        auto r = request(2, 24);
        putLocation(*r, 16, bus, 0, 0);
        ToolPut8(*r, 33, on ? 1 : 0);
        EXPECT_EQ(0, send(19, *r));
        return ToolGet8(*r, 32);
    };
    EXPECT_EQ(1, mark(0x5E, true));
    EXPECT_EQ(0, query(0x5E));  // this process's own mark
    EXPECT_EQ(1, mark(0x5E, false));

    // A mark held by another live process (our parent), and one of a process that is gone.
    const std::string folder = dir() + "/state/kernel/in_use/";
    // An output stream creates its file but not the folders above it, so the folder has to exist
    // first.
    std::filesystem::create_directories(folder);
    // The unnamed stream closes at the end of the statement, so the process id is in the file
    // before the next query reads it.
    std::ofstream(folder + "0000:af:00.0") << getppid() << "\n";
    EXPECT_EQ(1, query(0xAF));
    EXPECT_EQ(0, mark(0xAF, true));
    std::ofstream(folder + "0000:af:00.0") << 999999999 << "\n";
    EXPECT_EQ(0, query(0xAF));
    // A mark left by a dead process does not block: this process can take the device over.
    EXPECT_EQ(1, mark(0xAF, true));
    EXPECT_EQ(0, mark(0x07, true));  // no such device
}

TEST_F(ToolDriverTest, KernelDelayAdvancesVirtualTime) {
    changeSettings([](hostsim::HostSettings& s) { s.timeMode = "virtual"; });
    // Opened on the host's own directory, this clock sees the offset that the driver's delay
    // moves.
    hostsim::VirtualClock clock(dir());
    const uint64_t before = clock.offsetNs();
    auto d = request(36, 4);
    ToolPut32(*d, 16, 2500000);  // 2.5 s, returns at once
    ASSERT_EQ(0, send(16, *d));
    // The request counts in microseconds and the clock in nanoseconds: 2500000 * 1000 =
    // 2500000000.
    EXPECT_EQ(before + 2500000000ull, clock.offsetNs());
}

TEST_F(ToolDriverTest, HookedInterruptContextSeesInterrupts) {
    const uint64_t device = kernelDevice();
    // The context has to live in memory handed out by the driver; the end of this test shows one
    // on the stack being refused.
    auto a = request(10, 40);
    ToolPut64(*a, 16, device);
    ToolPut32(*a, 32, sizeof(KernelModeContext));
    ASSERT_EQ(0, send(19, *a));
    auto* context = reinterpret_cast<KernelModeContext*>((uintptr_t)ToolGet64(*a, 24));
    ASSERT_NE(nullptr, context);
    // The register base ties the context to 5e:00.0: below, an interrupt of that function reaches
    // it and one of af:00.0 does not.
    context->RegisterBase = active("0000:5e:00.0").description().bar0Address;

    auto hook = request(1, 16);
    ToolPut32(*hook, 16, 1);
    ToolPut64(*hook, 24, (uint64_t)(uintptr_t)context);
    ASSERT_EQ(0, send(18, *hook));
    EXPECT_EQ(0u, ToolGet32(*hook, 16));

    // The other device comes first, because InterruptSeen could no longer show a wrong delivery
    // once it is 1.
    EXPECT_EQ(0, ToolDriverInterface::shared()->raiseInterrupt(*hostsim::PciLocation::parse("0000:af:00.0")));
    EXPECT_EQ(0, context->InterruptSeen);
    EXPECT_EQ(1, ToolDriverInterface::shared()->raiseInterrupt(*hostsim::PciLocation::parse("0000:5e:00.0")));
    EXPECT_EQ(1, context->InterruptSeen);

    auto unhook = request(3, 16);
    ToolPut64(*unhook, 24, (uint64_t)(uintptr_t)context);
    ASSERT_EQ(0, send(18, *unhook));
    EXPECT_EQ(0u, ToolGet32(*unhook, 16));
    // Sending the same record again fails, as the context is no longer hooked.
    ASSERT_EQ(0, send(18, *unhook));
    EXPECT_NE(0u, ToolGet32(*unhook, 16));

    // A context outside the driver's memory cannot be hooked.
    KernelModeContext local{};
    ToolPut64(*hook, 24, (uint64_t)(uintptr_t)&local);
    ASSERT_EQ(0, send(18, *hook));
    EXPECT_NE(0u, ToolGet32(*hook, 16));
}

TEST_F(ToolDriverTest, ConnectFaultAndClosingFreesMemory) {
    changeSettings([](hostsim::HostSettings& s) { s.faults["tool_connect_fail"] = 1; });
    EXPECT_EQ(0u, connect());
    // The fault value of 1 covers a single connection attempt, so the second one succeeds.
    VMK_MGMT_HANDLE h = connect();
    ASSERT_NE(0u, h);

    auto a = request(38, 32);
    ToolPut32(*a, 24, 128);
    // The block is allocated through `h` and not through the fixture's connection, so closing `h`
    // can free it while handle_ stays open for TearDown.
    ASSERT_EQ(0, send(16, *a, h));
    const uint64_t physical = ToolGet64(*a, 32);
    uint8_t byte = 0;
    // A successful read before the close shows that the later failure comes from closing the
    // connection and not from a wrong address.
    ASSERT_TRUE(hostsim::activeHost()->physicalMemory()->read(physical, &byte, 1));
    vmk_MgmtUserDestroy(h);
    EXPECT_FALSE(hostsim::activeHost()->physicalMemory()->read(physical, &byte, 1));
}

}  // namespace
