// A simulated host in driverless (base-driver) mode for the PCI tests: functions owned by a
// loaded native base driver, the OS layer started on it, and the OS state cleared after.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "esxin_os_state.h"
#include "host/active_host.h"
#include "host/host.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "model/function.h"
#include "host_fixture.h"

namespace pcitest {

// Start-up flags: driverless mode, quiet.
constexpr uint32_t kDriverlessFlags = 0x01000001;

// A function owned by the loaded native driver; interfaces are named from the location.
inline nlohmann::json Function(const std::string& location, const std::string& deviceId) {
    std::string name = "vmnic";
    for (char c : location) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            name += c;
        }
    }
    return {
        {"location", location}, {"family", "40g"}, {"device_id", deviceId}, {"driver", "selkn"}, {"interface", name}};
}

class DriverlessHost : public lumora_test::SimulatedHostTest {
protected:
    void Start(const nlohmann::json& functions) {
        MakeHost({{"settings", {{"loaded_drivers", {"selkn"}}}}, {"functions", functions}});
        _KorOsSpecClearState();
        ASSERT_EQ(KorInitializeOsEx(kDriverlessFlags), KOR_SUCCESS);
        uint16_t count = 0;
        _KorOsSpecReadDeviceLocations(nullptr, &count);  // lets the drivers find their devices
    }

    void TearDown() override {
        _KorResetDeviceIdOverrides();
        _KorOsSpecCloseBaseDriverInterfaces();
        _KorOsSpecClearState();
        SimulatedHostTest::TearDown();
    }

    hostsim::Function& function(const char* location) {
        return *hostsim::activeHost()->function(*hostsim::PciLocation::parse(location));
    }

    // The scanned location of bus/device/function (segment 0).
    KOR_DEVICE_LOCATION Scanned(uint8_t bus, uint8_t device, uint8_t fn) {
        KOR_DEVICE_LOCATION wanted{};
        wanted.Bus = bus;
        wanted.DeviceFunction = KorMakeDeviceFunction(device, fn);
        KOR_DEVICE_LOCATION found{};
        EXPECT_EQ(_KorLookupScannedLocation(&wanted, &found), KOR_SUCCESS);
        return found;
    }
};

}  // namespace pcitest
