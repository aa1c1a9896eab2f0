// The host's change counter: what readers of the settings and knobs load again, and when.
#include <gtest/gtest.h>

#include <thread>

#include "host/active_host.h"
#include "host/host_changes.h"
#include "host/host_files.h"
#include "host/virtual_clock.h"
#include "kernel/base_driver.h"
#include "kernel/mgmt_library.h"
#include "model/function.h"
#include "test_host_fixture.h"

namespace {

const hostsim::PciLocation kLocation{0, 0xAF, 0, 0};

TEST(HostChanges, EveryWriterRaisesTheCounterAndReadersFollowOnlyTheCounter) {
    simtest::TempHost t;
    hostsim::HostChanges* changes = hostsim::HostChanges::of(t.dir);
    ASSERT_NE(changes, nullptr);
    // A second host object stands for another process working on the same folder.
    auto other = hostsim::Host::open(t.dir);
    hostsim::Function& mine = *t.host->function(kLocation);
    hostsim::Function& theirs = *other->function(kLocation);
    EXPECT_EQ(mine.fault("register_fail"), 0);

    uint64_t before = changes->value();
    theirs.update([](hostsim::FunctionDescription& d) { d.faults["register_fail"] = 1; });
    EXPECT_GT(changes->value(), before);
    EXPECT_EQ(mine.fault("register_fail"), 1) << "seen through the counter";

    before = changes->value();
    other->updateSettings([](hostsim::HostSettings& s) { s.faults["esxcli_fail"] = 1; });
    EXPECT_GT(changes->value(), before);
    before = changes->value();
    theirs.update([](hostsim::FunctionDescription& d) { d.faults["fw_busy"] = 2; });
    ASSERT_TRUE(other->consumeFault("fw_busy", &kLocation));
    EXPECT_GT(changes->value(), before);
    EXPECT_EQ(mine.fault("fw_busy"), 1);

    // A file changed behind the counter's back is not looked at: reads cost no file check.
    nlohmann::json j = hostsim::files::readJson(mine.folder() + "/function.json");
    j["faults"]["register_fail"] = 0;
    hostsim::files::writeJson(mine.folder() + "/function.json", j);
    EXPECT_EQ(mine.fault("register_fail"), 1);
    hostsim::noteHostChange(t.dir);
    EXPECT_EQ(mine.fault("register_fail"), 0);
    // An explicit reload is seen at once by a reader that read the knob before it.
    j["faults"]["register_fail"] = 3;
    hostsim::files::writeJson(mine.folder() + "/function.json", j);
    mine.reload();
    EXPECT_EQ(mine.fault("register_fail"), 3);
}

// A knob is answered from a table by the knob's number, found from its name's text: the same
// buffer holding another name, a name first asked for after the table was filled and a knob
// set later each give their own value.
TEST(HostChanges, KnobReadsFollowTheNameNotWhereItIsKept) {
    simtest::TempHost t;
    hostsim::Function& f = *t.host->function(kLocation);
    f.update([](hostsim::FunctionDescription& d) {
        d.faults["fw_busy"] = 2;
        d.faults["fw_lockdown"] = 5;
    });
    std::string name = "fw_busy";
    EXPECT_EQ(f.fault(name), 2);
    name.replace(0, name.size(), "fw_lock");  // the same length at the same address
    ASSERT_EQ(name.size(), std::string("fw_busy").size());
    EXPECT_EQ(f.fault(name), 0) << "not a set knob";
    name = "fw_lockdown";
    EXPECT_EQ(f.fault(name), 5);
    // A name no one asked for before this table was filled: unset, then set.
    const std::string fresh = "knob_first_asked_for_here";
    EXPECT_EQ(f.fault(fresh), 0);
    f.update([&](hostsim::FunctionDescription& d) { d.faults[fresh] = 7; });
    EXPECT_EQ(f.fault(fresh), 7);
    EXPECT_EQ(f.fault("fw_busy"), 2);
}

// A function whose description sets no knob answers 0 for every knob without looking further;
// a knob set by any writer (another host object stands for another process), in any thread,
// ends that at once, and clearing the last knob brings it back.
TEST(HostChanges, AFunctionWithoutKnobsSeesTheFirstKnobSetAndTheLastOneCleared) {
    simtest::TempHost t;
    hostsim::Function& f = *t.host->function(kLocation);
    auto other = hostsim::Host::open(t.dir);
    hostsim::Function& writer = *other->function(kLocation);
    auto inOtherThread = [&f](const char* knob) {
        int64_t value = -1;
        std::thread([&] { value = f.fault(knob); }).join();
        return value;
    };
    EXPECT_EQ(f.fault("fw_busy"), 0);
    EXPECT_EQ(inOtherThread("fw_busy"), 0);
    writer.update([](hostsim::FunctionDescription& d) { d.faults["fw_busy"] = 3; });
    EXPECT_EQ(f.fault("fw_busy"), 3);
    EXPECT_EQ(f.fault("fw_lockdown"), 0);
    EXPECT_EQ(inOtherThread("fw_busy"), 3);
    writer.update([](hostsim::FunctionDescription& d) { d.faults.clear(); });
    EXPECT_EQ(f.fault("fw_busy"), 0);
    EXPECT_EQ(inOtherThread("fw_busy"), 0);
    writer.update([](hostsim::FunctionDescription& d) { d.faults["fw_lockdown"] = 9; });
    EXPECT_EQ(inOtherThread("fw_lockdown"), 9);
    EXPECT_EQ(f.fault("fw_lockdown"), 9);
    EXPECT_EQ(f.fault("fw_busy"), 0);
}

// The virtual clock is chosen once per selected host and then answered in every thread; every
// selection chooses anew for the host it selects.
TEST(HostChanges, TheActiveVirtualClockFollowsEverySelection) {
    nlohmann::json virtualTime = hostsim::Host::preset("default");
    virtualTime["settings"]["time_mode"] = "virtual";
    simtest::TempHost timed(virtualTime);
    simtest::TempHost real;
    auto inOtherThread = [] {
        hostsim::VirtualClock* clock = nullptr;
        std::thread([&] { clock = hostsim::activeVirtualClock(); }).join();
        return clock;
    };
    struct Step {
        const std::string* dir;
        bool virtualTime;
    };
    const Step steps[] = {
        {&timed.dir, true}, {&real.dir, false}, {&timed.dir, true}, {&timed.dir, true}, {&real.dir, false}};
    for (const Step& step : steps) {
        hostsim::selectHost(*step.dir);
        hostsim::VirtualClock* clock = hostsim::activeVirtualClock();
        EXPECT_EQ(clock != nullptr, step.virtualTime) << *step.dir;
        EXPECT_EQ(hostsim::activeVirtualClock(), clock);
        EXPECT_EQ(inOtherThread(), clock);
    }
    hostsim::selectHost("");
    EXPECT_EQ(hostsim::activeVirtualClock(), nullptr);
}

TEST(HostChanges, TheKernelSideReloadsSettingsAndKnobsWhenTheCounterMoves) {
    simtest::TempHost t;
    hostsim::selectHost(t.dir);
    hostsim::Host* active = hostsim::activeHost();
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(hostsim::kernel::CurrentSettings().driverLoaded("vexan"));
    EXPECT_EQ(hostsim::kernel::CurrentFault(*active, "fail_callback", &kLocation), 0);
    t.host->updateSettings([](hostsim::HostSettings& s) { s.loadedDrivers.clear(); });
    t.host->function(kLocation)->update([](hostsim::FunctionDescription& d) { d.faults["fail_callback"] = 19; });
    EXPECT_FALSE(hostsim::kernel::CurrentSettings().driverLoaded("vexan"));
    EXPECT_EQ(hostsim::kernel::CurrentFault(*active, "fail_callback", &kLocation), 19);
    hostsim::selectHost("");
}

// The kernel side keeps what it loaded per thread and keeps an interface's "driver loaded"
// answer per settings snapshot: a change by any writer, seen by any thread, and a switch to
// another host must each end what was kept.
TEST(HostChanges, KeptAnswersEndWithEveryChangeInEveryThreadAndWithAnotherHost) {
    simtest::TempHost t;
    nlohmann::json unloaded = hostsim::Host::preset("default");
    unloaded["settings"]["loaded_drivers"] = nlohmann::json::array();
    simtest::TempHost bare(unloaded);
    hostsim::selectHost(t.dir);
    hostsim::Host* active = hostsim::activeHost();
    ASSERT_NE(active, nullptr);
    hostsim::kernel::BaseDriverInterface vexan("vexan");
    auto inOtherThread = [&](bool* loaded, int64_t* knob) {
        std::thread([&] {
            *loaded = vexan.available();
            *knob = hostsim::kernel::CurrentFault(*active, "fail_callback", &kLocation);
        }).join();
    };
    bool loaded = false;
    int64_t knob = -1;
    EXPECT_TRUE(vexan.available());
    inOtherThread(&loaded, &knob);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(knob, 0);
    EXPECT_EQ(hostsim::kernel::CurrentFault(*active, "fail_callback", &kLocation), 0);

    // Another host object stands for another process.
    auto other = hostsim::Host::open(t.dir);
    other->updateSettings([](hostsim::HostSettings& s) { s.loadedDrivers.clear(); });
    other->function(kLocation)->update([](hostsim::FunctionDescription& d) { d.faults["fail_callback"] = 16; });
    EXPECT_FALSE(vexan.available());
    EXPECT_EQ(hostsim::kernel::CurrentFault(*active, "fail_callback", &kLocation), 16);
    inOtherThread(&loaded, &knob);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(knob, 16);

    other->updateSettings([](hostsim::HostSettings& s) { s.loadedDrivers = {"vexan"}; });
    EXPECT_TRUE(vexan.available());

    // The same interface on another host answers for that host.
    hostsim::selectHost(bare.dir);
    EXPECT_FALSE(vexan.available());
    EXPECT_EQ(hostsim::kernel::CurrentFault(*hostsim::activeHost(), "fail_callback", &kLocation), 0);
    hostsim::selectHost(t.dir);
    EXPECT_TRUE(vexan.available());
    hostsim::selectHost("");
}

}  // namespace
