// Finding a function by its location, as every management call does: each function of a
// host is found with its own identity and knobs, and a location that differs from one of
// them in any one part (segment, bus, device or function) finds nothing.
#include <gtest/gtest.h>

#include "kernel/mgmt_library.h"
#include "model/function.h"
#include "test_host_fixture.h"

namespace {

using hostsim::PciLocation;

TEST(HostIndex, EachLocationFindsItsOwnFunctionAndKnobsAndNeighboursFindNothing) {
    // Functions whose locations differ in one part each, so that a key that drops or
    // overlaps a part finds the wrong one.
    const char* const present[] = {"0000:af:00.0", "0000:af:00.1", "0001:af:00.0",
                                   "0000:b0:00.0", "0000:af:01.0", "0100:00:1f.7"};
    const char* const absent[] = {"0000:af:00.2", "0002:af:00.0", "0000:ae:00.0",
                                  "0000:af:02.0", "0000:00:1f.7", "0100:00:1f.6"};
    nlohmann::json description = hostsim::Host::preset("empty");
    int64_t knob = 1;
    for (const char* location : present) {
        description["functions"].push_back(
            {{"location", location}, {"family", "10g"}, {"device_id", "0x1563"}, {"faults", {{"fw_busy", knob++}}}});
    }
    simtest::TempHost h(description);
    knob = 1;
    for (const char* text : present) {
        SCOPED_TRACE(text);
        const PciLocation location = *PciLocation::parse(text);
        hostsim::Function* f = h.host->function(location);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->description().location, location);
        EXPECT_EQ(hostsim::kernel::CurrentFault(*h.host, "fw_busy", &location), knob++);
    }
    for (const char* text : absent) {
        SCOPED_TRACE(text);
        const PciLocation location = *PciLocation::parse(text);
        EXPECT_EQ(h.host->function(location), nullptr);
        EXPECT_EQ(hostsim::kernel::CurrentFault(*h.host, "fw_busy", &location), 0);
    }
    // A knob changed on one function is seen there and nowhere else.
    const PciLocation second = *PciLocation::parse(present[1]);
    h.host->function(second)->update([](hostsim::FunctionDescription& d) { d.faults["fw_busy"] = 40; });
    knob = 1;
    for (const char* text : present) {
        const PciLocation location = *PciLocation::parse(text);
        EXPECT_EQ(hostsim::kernel::CurrentFault(*h.host, "fw_busy", &location), location == second ? 40 : knob) << text;
        ++knob;
    }
}

}  // namespace
