// Virtual-time simulated hosts with gigabit functions for the module's tests: a function
// description, its location, and a fixture that starts the OS layer on such a host
// (base-driver mode, or with the tool kernel driver loaded) with module 0 registered.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brun.h"
#include "host/host.h"
#include "host_fixture.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "model/function.h"
#include "tremix_i.h"

namespace tremixtest {

constexpr uint8_t kBus = 0x18;
constexpr uint32_t kNvmFlags = 0x60000000;

using lumora_test::OutstandingAllocations;

// One gigabit function owned by the family's base driver.
inline nlohmann::json TremixFunction(uint8_t bus, uint16_t deviceId,
                                     const nlohmann::json& faults = nlohmann::json::object()) {
    char location[16];
    snprintf(location, sizeof(location), "0000:%02x:00.0", bus);
    char device[8];
    snprintf(device, sizeof(device), "0x%04X", deviceId);
    char mac[24];
    snprintf(mac, sizeof(mac), "02:00:%02x:00:00:00", bus);
    return {{"location", location},
            {"family", "gigabit"},
            {"device_id", device},
            {"driver", "voskn"},
            {"interface", "vmnic" + std::to_string(bus)},
            {"mac_address", mac},
            {"faults", faults}};
}

inline KOR_DEVICE_LOCATION Location(uint8_t bus = kBus) {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = bus;
    return location;
}

class TremixHost : public lumora_test::SimulatedHostTest {
protected:
    void TearDown() override {
        Finish();
        SimulatedHostTest::TearDown();
    }

    void Start(bool toolDriver, const std::vector<nlohmann::json>& functions) {
        nlohmann::json description = {
            {"settings",
             {{"time_mode", "virtual"}, {"loaded_drivers", {"voskn"}}, {"driver_versions", {{"voskn", "1.5.2.0"}}}}},
            {"functions", functions}};
        if (toolDriver) {
            description["settings"]["tool_driver"] = {
                {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
        }
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        if (toolDriver) {
            ASSERT_EQ(KorInitializeZtDriverConnection(false), KOR_SUCCESS);
            _KorOsSpecSetZtDriverMode();
            toolDriverConnected_ = true;
        }
        ASSERT_EQ(KorTremixRegisterModule(), KOR_SUCCESS);
        registered_ = true;
    }

    // Releases what is still open and stops the host (also between runs of a sweep).
    void Finish() {
        for (KOR_ADAPTER_HANDLE handle : open_) {
            if (KorIsAdapterHandleValid(handle)) {
                KorReleaseAdapter(handle);
            }
        }
        open_.clear();
        if (toolDriverConnected_) {
            _KorOsSpecExitZtDriver();
            toolDriverConnected_ = false;
        }
        if (registered_) {
            BrunRegisterFamilySlotFiller(KOR_TREMIX_MODULE_ID, nullptr);
            _KorRegisterModule(KOR_TREMIX_MODULE_ID, nullptr);
            registered_ = false;
        }
        if (started_) {
            StopOs();
        }
    }

    KOR_STATUS Open(uint32_t flags, KOR_ADAPTER_HANDLE* handle, KOR_DEVICE_LOCATION location = Location()) {
        *handle = nullptr;
        const KOR_STATUS status = KorInitializeAdapter(location, nullptr, handle, flags);
        if (status == KOR_SUCCESS) {
            open_.push_back(*handle);
        }
        return status;
    }

    KorAdapter* Adapter(KOR_ADAPTER_HANDLE handle) { return _KorGetAdapterFromHandle(handle); }
    KOR_TREMIX_ADAPTER_INTERFACE* Context(KOR_ADAPTER_HANDLE handle) { return _KorTremixGetContext(handle); }

    void SetFault(const std::string& knob, int64_t value, uint8_t bus = kBus) {
        char location[16];
        snprintf(location, sizeof(location), "0000:%02x:00.0", bus);
        host().function(*hostsim::PciLocation::parse(location))->update([&](hostsim::FunctionDescription& d) {
            d.faults[knob] = value;
        });
    }

    bool toolDriverConnected_ = false;
    bool registered_ = false;
    std::vector<KOR_ADAPTER_HANDLE> open_;
};

}  // namespace tremixtest
