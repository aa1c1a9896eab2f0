// Simulated gigabit functions for the model's tests: a host with the functions asked for (on
// the virtual clock), register access that must succeed, knobs, and the clock.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "../sim/test_host_fixture.h"
#include "host/host_changes.h"
#include "host/host_files.h"
#include "host/virtual_clock.h"
#include "model/device_model.h"
#include "model/function.h"
#include "model/vosk/vosk_model.h"

namespace vosktest {

struct Part {
    const char* location;
    const char* deviceId;
    nlohmann::json faults = nlohmann::json::object();
    uint32_t sriovVfs = 0;  // a physical function's enabled virtual functions
};

inline nlohmann::json Description(const std::vector<Part>& parts) {
    nlohmann::json d = hostsim::Host::preset("empty");
    d["settings"]["time_mode"] = "virtual";
    for (const Part& p : parts) {
        d["functions"].push_back({{"location", p.location},
                                  {"family", "gigabit"},
                                  {"device_id", p.deviceId},
                                  {"memories", {{"nvm", 4096}}},
                                  {"faults", p.faults.is_null() ? nlohmann::json::object() : p.faults}});
        if (p.sriovVfs != 0) {
            d["functions"].back()["sriov_vfs"] = p.sriovVfs;
        }
    }
    return d;
}

struct Host {
    Host(std::initializer_list<Part> parts) : temp(Description(parts)), clock(temp.dir) {}

    hostsim::Function* at(const char* location) {
        hostsim::Function* f = temp.host->function(*hostsim::PciLocation::parse(location));
        EXPECT_NE(f, nullptr) << location;
        return f;
    }
    void advanceUs(uint64_t us) { clock.advance(us * 1000ull); }

    simtest::TempHost temp;
    hostsim::VirtualClock clock;
};

inline hostsim::vosk::VoskModel& Model(hostsim::Function* f) {
    auto* m = dynamic_cast<hostsim::vosk::VoskModel*>(&f->model());
    EXPECT_NE(m, nullptr);
    return *m;
}

inline uint32_t Read(hostsim::Function* f, uint32_t offset) {
    uint32_t v = 0;
    EXPECT_TRUE(f->readRegister(offset, &v)) << std::hex << offset;
    return v;
}

inline void Write(hostsim::Function* f, uint32_t offset, uint32_t value) {
    EXPECT_TRUE(f->writeRegister(offset, value)) << std::hex << offset;
}

inline void SetKnob(hostsim::Function* f, const std::string& knob, int64_t value) {
    f->host().withLock([&] {
        const std::string path = f->folder() + "/function.json";
        nlohmann::json j = hostsim::files::readJson(path);
        j["faults"][knob] = value;
        hostsim::files::writeJson(path, j);
        hostsim::noteHostChange(f->host().dir());
    });
}

// One EEPROM word through the EEPROM read register: the write, then polls on the virtual
// clock (5 us apart, as the software waits) until done; the raw register value comes back.
inline uint32_t EerdRaw(Host& host, hostsim::Function* f, uint32_t word, int* polls = nullptr) {
    Write(f, hostsim::vosk::kRegEerd, word << 2 | 1);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t v = Read(f, hostsim::vosk::kRegEerd);
        if ((v & hostsim::vosk::kEerdDone) != 0) {
            if (polls != nullptr) {
                *polls = i + 1;
            }
            return v;
        }
        host.advanceUs(5);
    }
    if (polls != nullptr) {
        *polls = -1;
    }
    return 0;
}

}  // namespace vosktest
