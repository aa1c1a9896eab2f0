// Makes simulated hosts in temporary folders for the simulator's tests.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"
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

}  // namespace simtest
