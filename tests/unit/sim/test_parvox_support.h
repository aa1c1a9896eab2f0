// Simulated 10-gigabit functions for the model's tests: a host with the functions asked for
// (on the virtual clock), register access that must succeed, knobs, and the clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_changes.h"
#include "host/host_files.h"
#include "host/virtual_clock.h"
#include "model/device_model.h"
#include "model/function.h"
#include "test_host_fixture.h"

namespace parvoxtest {

struct Part {
    const char* location;
    const char* deviceId;
    nlohmann::json faults = nlohmann::json::object();  // knobs the function starts with
};

// An otherwise empty host with these 10-gigabit functions, small default memories, and
// virtual time.
inline nlohmann::json Description(const std::vector<Part>& parts) {
    nlohmann::json d = hostsim::Host::preset("empty");
    d["settings"]["time_mode"] = "virtual";
    for (const Part& p : parts) {
        d["functions"].push_back({{"location", p.location},
                                  {"family", "10g"},
                                  {"device_id", p.deviceId},
                                  {"memories", {{"nvm", 4096}}},
                                  {"faults", p.faults}});
    }
    return d;
}

struct Host {
    explicit Host(const std::vector<Part>& parts) : temp(Description(parts)), clock(temp.dir) {}

    hostsim::Function* at(const char* location) {
        hostsim::Function* f = temp.host->function(*hostsim::PciLocation::parse(location));
        EXPECT_NE(f, nullptr) << location;
        return f;
    }
    void advanceMs(uint64_t ms) { clock.advance(ms * 1000000ull); }

    simtest::TempHost temp;
    hostsim::VirtualClock clock;
};

inline uint32_t Read(hostsim::Function* f, uint32_t offset) {
    uint32_t v = 0;
    EXPECT_TRUE(f->readRegister(offset, &v)) << std::hex << offset;
    return v;
}

inline void Write(hostsim::Function* f, uint32_t offset, uint32_t value) {
    EXPECT_TRUE(f->writeRegister(offset, value)) << std::hex << offset;
}

// Sets a knob as a change of function.json does (under the host's lock, the change counter
// moved), without rebuilding the host's file tree, which knobs do not touch.
inline void SetKnob(hostsim::Function* f, const std::string& knob, int64_t value) {
    f->host().withLock([&] {
        const std::string path = f->folder() + "/function.json";
        nlohmann::json j = hostsim::files::readJson(path);
        j["faults"][knob] = value;
        hostsim::files::writeJson(path, j);
        hostsim::noteHostChange(f->host().dir());
    });
}

inline int64_t Knob(hostsim::Function* f, const std::string& knob) { return f->fault(knob); }

}  // namespace parvoxtest
