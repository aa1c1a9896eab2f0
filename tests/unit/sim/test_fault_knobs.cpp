// Every knob the simulated host's models read is in the one knob table, so `hostsim set`
// accepts it: the models' sources are scanned for the names they read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "host/fault_knobs.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> KnobsTheSourcesRead() {
    // The data folder is tests/unit/sim/data; the simulator's sources are sim/.
    const fs::path root = (fs::path(LUMORA_TEST_DATA_DIR) / ".." / ".." / ".." / ".." / "sim").lexically_normal();
    const std::regex read(R"re((?:fault|consumeFault|takeKnob_|failNow|take)\("([a-z0-9_]+)")re");
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".cpp") {
            continue;
        }
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), read), end; it != end; ++it) {
            names.insert((*it)[1].str());
        }
    }
    return names;
}

TEST(FaultKnobs, EveryKnobAModelReadsCanBeSet) {
    const std::set<std::string> names = KnobsTheSourcesRead();
    ASSERT_GT(names.size(), 10u) << "the scan found the models' knob reads";
    for (const std::string& name : names) {
        const bool known = hostsim::findFaultKnob(hostsim::KnobPlace::Function, name) != nullptr ||
                           hostsim::findFaultKnob(hostsim::KnobPlace::Host, name) != nullptr;
        EXPECT_TRUE(known) << name << " is read by a model but missing from the knob table";
    }
}

// One entry a name and place: the first entry of a name is the one `hostsim set` checks a value
// against, so a second entry (another model reading the same knob) would never be reached.
TEST(FaultKnobs, EachKnobIsListedOnce) {
    for (hostsim::KnobPlace place : {hostsim::KnobPlace::Host, hostsim::KnobPlace::Function}) {
        std::set<std::string> seen;
        for (const hostsim::FaultKnob* knob : hostsim::faultKnobs(place)) {
            EXPECT_TRUE(seen.insert(knob->name).second) << knob->name << " is listed twice";
        }
    }
}

}  // namespace
