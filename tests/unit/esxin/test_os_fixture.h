// Simulated hosts for the OS layer's driver and host-command tests: a host made in a
// temporary folder and selected as the host root for the life of the fixture, with the OS
// layer's state cleared before and the base-driver connections closed after.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "esxin_os_state.h"
#include "host/active_host.h"
#include "host/host.h"
#include "kor_adapter.h"
#include "kor_os_host.h"
#include "model/function.h"
#include "host_fixture.h"

namespace ostest {

// The default host (four functions, each owned by its loaded native driver) with an NVM
// memory on the 40-gigabit function.
inline nlohmann::json defaultHost() {
    nlohmann::json d = hostsim::Host::preset("default");
    for (auto& f : d["functions"]) {
        if (f["location"] == "0000:5e:00.0") {
            f["memories"] = {{"nvm", 16384}};
        }
    }
    return d;
}

class OsHost : public lumora_test::SimulatedHostTest {
protected:
    // Makes the host from `description` and selects it; every test calls it first.
    void MakeHost(const nlohmann::json& description) {
        SimulatedHostTest::MakeHost(description);
        _KorOsSpecClearState();
        *_KorOsSpecNvmReadState() = 0;
        *_KorOsSpecNvmWriteState() = 0;
    }

    void TearDown() override {
        _KorOsSpecCloseBaseDriverInterfaces();
        _KorOsSpecClearState();
        SimulatedHostTest::TearDown();
    }

    hostsim::Function& function(const char* location) {
        hostsim::Function* f = host().function(*hostsim::PciLocation::parse(location));
        EXPECT_NE(f, nullptr) << location;
        return *f;
    }
};

inline KOR_DEVICE_LOCATION Location(uint8_t bus, uint8_t device, uint8_t function, bool native, uint32_t baseDriverId) {
    KOR_DEVICE_LOCATION l{};
    l.Bus = bus;
    l.DeviceFunction = KorMakeDeviceFunction(device, function);
    l.Native = native ? 1 : 0;
    l.BaseDriverId = baseDriverId;
    return l;
}

// An adapter record for a location, as the access layer would hand it to the OS layer. The
// validity stamp holds the record's address: restamp the copy where it finally lives
// (`a.ValidStamp = _KorGetAdapterStamp(&a)`).
inline KorAdapter Adapter(const KOR_DEVICE_LOCATION& location, uint16_t deviceId) {
    KorAdapter a{};
    a.ValidStamp = KOR_ADAPTER_VALID_STAMP;
    a.Location = location;
    a.PciDeviceId = deviceId;
    a.RegisterBase = 0x40000000;
    return a;
}

}  // namespace ostest
