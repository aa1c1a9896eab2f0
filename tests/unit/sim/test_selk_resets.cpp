// Device and PF resets of the simulated 40-gigabit adapter on virtual time.
#include "test_selk_support.h"

#include "model/selk/selk_data_path.h"
#include "model/selk/selk_firmware.h"

namespace {

using selktest::command;
using selktest::Descriptor;
using selktest::Rings;
using selktest::run;
using selktest::SelkHost;

Descriptor nvmRequest() {
    Descriptor d = command(0x0008);
    d.set16(16, 1);
    d.set16(18, 1);
    return d;
}

TEST_F(SelkHost, DeviceResetsHoldTheStateForTheDelayAndTheirOwnTime) {
    struct Case {
        uint32_t trigger, state;
        uint64_t ownMs;
    } cases[] = {
        {4, 3, hostsim::selk::kEmpResetMs},
        {2, 2, hostsim::selk::kGlobalResetMs},
        {1, 1, hostsim::selk::kCoreResetMs},
        {7, 3, hostsim::selk::kEmpResetMs},  // EMP reset wins
    };
    for (const Case& c : cases) {
        hostsim::Function& f = fn();
        wr(f, 0xB8180, (rd(f, 0xB8180) & ~0x3Fu) | 40);  // 4 s delay
        const uint64_t total = 4000 + c.ownMs;
        EXPECT_EQ(rd(f, 0xB8188) & 3, 0u);
        wr(f, 0xB8190, c.trigger);
        EXPECT_EQ(rd(f, 0xB8190), 0u);
        EXPECT_EQ(rd(f, 0xB8188) & 3, c.state) << c.trigger;
        EXPECT_EQ(rd(f, 0xB6008) & 0x18, 0u) << c.trigger;
        // Host time runs on beside the virtual clock: the checks keep well off the edge.
        advanceMs(total / 2);
        EXPECT_EQ(rd(f, 0xB8188) & 3, c.state) << c.trigger;
        advanceMs(total / 2 + 1);
        EXPECT_EQ(rd(f, 0xB8188) & 3, 0u) << c.trigger;
        EXPECT_EQ(rd(f, 0xB6008) & 0x18, 0x18u) << c.trigger;
    }
}

TEST_F(SelkHost, ReadyBitsComeLateAndAStuckResetNeverEnds) {
    hostsim::Function& f = fn();
    setFault(f, "uld_late", 5000);
    wr(f, 0xB8190, 2);
    advanceMs(100 + hostsim::selk::kGlobalResetMs);
    EXPECT_EQ(rd(f, 0xB8188) & 3, 0u);
    EXPECT_EQ(rd(f, 0xB6008) & 0x18, 0u);
    EXPECT_EQ(model(f).report()["reset"]["firmware_ready"], false);
    advanceMs(5000);
    EXPECT_EQ(rd(f, 0xB6008) & 0x18, 0x18u);
    EXPECT_EQ(model(f).report()["reset"]["state"], "none");

    setFault(f, "reset_stuck", 1);
    wr(f, 0xB8190, 4);
    advanceMs(60000);
    EXPECT_EQ(rd(f, 0xB8188) & 3, 3u);
    EXPECT_EQ(rd(f, 0xB6008) & 0x18, 0u);
    EXPECT_EQ(model(f).report()["reset"]["running"], true);
    setFault(f, "reset_stuck", 0);
    EXPECT_EQ(rd(f, 0xB8188) & 3, 0u);
}

TEST_F(SelkHost, EmpAndGlobalResetsClearRingsResourceAndToolsOwner) {
    for (uint32_t trigger : {4u, 2u, 1u}) {
        hostsim::Function& f = fn();
        hostsim::selk::SelkModel& m = model(f);
        Rings pf{*this, f, 0x80000};
        pf.up();
        Rings tools{*this, f, 0x80040};
        tools.up();
        ASSERT_EQ(run(m, nvmRequest()).retval(), 0);
        // Another process of the host serves the same function: it follows the reset too.
        hostsim::Function other(*host.host, f.description());
        uint32_t v = 0;
        ASSERT_TRUE(other.writeRegister(0x80200, 0x80000004u));

        wr(f, 0xB8190, trigger);
        for (uint32_t reg : {0x80000u, 0x80100u, 0x80200u, 0x80280u, 0x80480u, 0x80040u, 0x80240u, 0x802C0u}) {
            EXPECT_EQ(rd(f, reg), 0u) << trigger << " " << std::hex << reg;
        }
        ASSERT_TRUE(other.readRegister(0x80200, &v));
        EXPECT_EQ(v, 0u) << trigger;
        EXPECT_EQ(m.report()["tools_queue"]["state"], "free");
        advanceMs(1500);  // every reset is over, the read grant (3 s) not yet
        // EMP and global resets restart the firmware: the NVM resource is free again; a core
        // reset leaves it with its holder.
        EXPECT_EQ(run(m, nvmRequest()).retval(), trigger == 1 ? 10 : 0) << trigger;
        Descriptor release = command(0x0009);
        release.set16(16, 1);
        run(m, release);
    }
}

TEST_F(SelkHost, EmpResetReloadsTheShadowRamViewFromTheFlash) {
    hostsim::Function& f = fn();
    hostsim::selk::SelkModel& m = model(f);
    uint16_t& version = m.ram().state().shadowRam[0x18];
    const uint16_t factory = version;
    version = 0x1234;  // a change the firmware holds only in its RAM
    wr(f, 0xB8190, 2);
    advanceMs(1000);
    EXPECT_EQ(m.ram().state().shadowRam[0x18], 0x1234);
    wr(f, 0xB8190, 4);
    EXPECT_EQ(m.ram().state().shadowRam[0x18], factory);
}

TEST_F(SelkHost, PfResetClearsItselfAndOnlyThePfRings) {
    hostsim::Function& f = fn();
    Rings pf{*this, f, 0x80000};
    pf.up();
    Rings tools{*this, f, 0x80040};
    tools.up();
    ASSERT_EQ(run(model(f), nvmRequest()).retval(), 0);
    wr(f, 0x92400, 1);
    EXPECT_EQ(rd(f, 0x92400) & 1, 0u);
    EXPECT_EQ(rd(f, 0x80200), 0u);
    EXPECT_EQ(rd(f, 0x80280), 0u);
    EXPECT_EQ(rd(f, 0x80240), 0x80000004u);  // the tools queue stays
    EXPECT_EQ(rd(f, 0xB8188) & 3, 0u);
    EXPECT_EQ(rd(f, 0xB6008) & 0x18, 0x18u);
    EXPECT_EQ(run(model(f), nvmRequest()).retval(), 10);  // still held
    // While a device reset runs the rings take no command.
    wr(f, 0xB8190, 1);
    Rings again{*this, f, 0x80000};
    again.up();
    Descriptor d = command(0x0001);
    EXPECT_FALSE(again.send(d));
    advanceMs(1000);
    again.next = 0;
    again.up();
    Descriptor after = command(0x0001);
    EXPECT_TRUE(again.send(after));
}

// A PF reset takes the function's data path back to power-on: the queues it had enabled are
// disabled, and the host memory cache's segment table and object bases and counts are empty,
// so that no queue runs on a context the driver no longer has after the reset.
TEST_F(SelkHost, PfResetDisablesTheQueuesAndEmptiesTheHostMemoryCache) {
    hostsim::Function& f = fn();
    hostsim::selk::DataPath& path = model(f).dataPath();
    const uint32_t pf = hostsim::selk::pfOf(f);
    const uint32_t objectRegisters[] = {0xC6200, 0xC6300, 0xC6400, 0xC6500, 0xC6600, 0xC6700, 0xC6800, 0xC6900};
    for (const uint32_t reg : objectRegisters) {
        wr(f, reg + 4 * pf, 0x11);
    }
    wr(f, 0xC0200, 0);
    wr(f, 0xC0100, 0x40000000u | 0x803);  // a direct segment, valid
    wr(f, 0xC0000, 0x80000000u);
    const uint32_t enables[] = {0x100000 + 4 * 3, 0x120000 + 4 * 3, 0x100000, 0x120000};
    for (const uint32_t reg : enables) {
        wr(f, reg, 1);
    }
    wr(f, 0x128000 + 4 * 3, 7);
    ASSERT_EQ(path.validSegments(), 1u);
    for (const uint32_t reg : enables) {
        ASSERT_EQ(rd(f, reg) & 4, 4u) << std::hex << reg;
    }
    wr(f, 0x92400, 1);
    EXPECT_EQ(path.validSegments(), 0u);
    for (const uint32_t reg : enables) {
        EXPECT_EQ(rd(f, reg), 0u) << std::hex << reg;
    }
    EXPECT_EQ(rd(f, 0x128000 + 4 * 3), 0u);
    for (const uint32_t reg : objectRegisters) {
        EXPECT_EQ(rd(f, reg + 4 * pf), 0u) << std::hex << reg;
    }
}

}  // namespace
