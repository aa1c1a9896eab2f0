// Makes simulated hosts in temporary folders for the simulator's tests.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/host.h"
#include "model/function.h"
#include "support.h"

namespace simtest {

// The default preset with a legacy function on bus 0x81 and the 40-gigabit function also
// listed under /proc/bus/pci.
inline nlohmann::json mixedDescription() {
    nlohmann::json d = hostsim::Host::preset("default");
    for (auto& f : d["functions"]) {
        if (f["location"] == "0000:5e:00.0") {
            f["in_proc"] = true;
        }
    }
    d["functions"].push_back({{"location", "0000:81:00.1"},
                              {"family", "gigabit"},
                              {"device_id", "0x1531"},
                              {"legacy_driver", "vosk"},
                              {"interface", "vmnic7"}});
    d["settings"]["driver_versions"]["net-vosk"] = "0.9.8-2";
    return d;
}

struct TempHost {
    lumora_test::TempDir tmp;
    std::string dir;
    std::unique_ptr<hostsim::Host> host;

    explicit TempHost(const nlohmann::json& description = hostsim::Host::preset("default")) : dir(tmp.str() + "/host") {
        hostsim::Host::create(dir, description);
        host = hostsim::Host::open(dir);
    }
};

// A register of a function read or written as a driver does, the access expected to succeed.
inline uint32_t readRegister(hostsim::Function& f, uint32_t offset) {
    uint32_t v = 0xDEADBEEF;
    EXPECT_TRUE(f.readRegister(offset, &v)) << std::hex << offset;
    return v;
}
inline void writeRegister(hostsim::Function& f, uint32_t offset, uint32_t value) {
    EXPECT_TRUE(f.writeRegister(offset, value)) << std::hex << offset;
}

}  // namespace simtest
