// Virtual-time simulated hosts with 40-gigabit functions for the module's tests: how a
// function is described, where it sits, and a fixture that starts the OS layer on such a host
// (base-driver mode, or with the tool kernel driver loaded) with the family module registered.
#pragma once

#include <gtest/gtest.h>

#include <map>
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
#include "model/selk/selk_identity.h"
#include "selk_i.h"

namespace selktest {

constexpr uint8_t kBus = 0x5E;
// EEPROM and flash through the tools queue (the update tool's open).
constexpr uint32_t kNvmFlags = 0x60000000;
constexpr uint32_t kAllGroups = 0xF0000000;

using lumora_test::OutstandingAllocations;

// One 40-gigabit function owned by the family's base driver.
inline nlohmann::json SelkFunction(uint8_t bus, uint8_t function, uint16_t deviceId,
                                   const std::map<std::string, int64_t>& faults = {}) {
    hostsim::PciLocation location;
    location.bus = bus;
    location.function = function;
    hostsim::FunctionDescription d =
        hostsim::selk::makeFunctionDescription(location, deviceId, "00:1e:6c:00:5e:0" + std::to_string(function));
    d.driver = "selkn";
    d.interfaceName = "vmnic" + std::to_string(2 + function);
    d.faults = faults;
    return hostsim::toJson(d);
}

inline nlohmann::json SelkFunction(const std::map<std::string, int64_t>& faults = {}) {
    return SelkFunction(kBus, 0, 0x1572, faults);
}

inline KOR_DEVICE_LOCATION Location(uint8_t bus = kBus, uint8_t function = 0) {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = bus;
    location.DeviceFunction = (uint8_t)(function << 5);
    return location;
}

// A virtual-time host whose functions are the given ones, with the family module (and its
// diagnostic slot filler) registered.
class SelkHost : public lumora_test::SimulatedHostTest {
protected:
    void TearDown() override {
        for (KOR_ADAPTER_HANDLE handle : open_) {
            if (KorIsAdapterHandleValid(handle)) {
                KorReleaseAdapter(handle);
            }
        }
        if (toolDriverConnected_) {
            _KorOsSpecExitZtDriver();
        }
        BrunRegisterFamilySlotFiller(KOR_SELK_MODULE_ID, nullptr);
        _KorRegisterModule(KOR_SELK_MODULE_ID, nullptr);
        SimulatedHostTest::TearDown();
    }

    nlohmann::json Description(const std::vector<nlohmann::json>& functions) {
        nlohmann::json description = hostsim::Host::preset("empty");
        description["settings"] = hostsim::Host::preset("default")["settings"];
        description["settings"]["time_mode"] = "virtual";
        description["functions"] = functions;
        return description;
    }

    void StartHost(const std::vector<nlohmann::json>& functions) { StartHostFrom(Description(functions)); }

    void StartHostFrom(const nlohmann::json& description) {
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        ASSERT_EQ(KorSelkRegisterModule(), KOR_SUCCESS);
        allocations_ = OutstandingAllocations();
    }

    // The same host with the tool kernel driver installed, loaded and connected, and the OS
    // layer in tool-driver mode: registers and DMA memory go through the driver.
    void StartToolDriverHost(const std::vector<nlohmann::json>& functions) {
        nlohmann::json description = Description(functions);
        description["settings"]["tool_driver"] = {
            {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
        StartHostFrom(description);
        ASSERT_EQ(KorInitializeZtDriverConnection(false), KOR_SUCCESS);
        ASSERT_TRUE(_KorOsSpecIsZtDriverConnected());
        _KorOsSpecSetZtDriverMode();
        toolDriverConnected_ = true;
        allocations_ = OutstandingAllocations();
    }

    void Start(bool toolDriver, const std::vector<nlohmann::json>& functions) {
        if (toolDriver) {
            StartToolDriverHost(functions);
        } else {
            StartHost(functions);
        }
    }

    // Opens the function; the handle is released at the end of the test when still open.
    KOR_STATUS Open(uint32_t flags, KOR_ADAPTER_HANDLE* handle, KOR_DEVICE_LOCATION location = Location()) {
        *handle = nullptr;
        const KOR_STATUS status = KorInitializeAdapter(location, nullptr, handle, flags);
        if (status == KOR_SUCCESS) {
            open_.push_back(*handle);
        }
        return status;
    }

    KOR_SELK_ADAPTER_INTERFACE* Context(KOR_ADAPTER_HANDLE handle) { return _KorSelkGetContext(handle); }
    KorAdapter* Adapter(KOR_ADAPTER_HANDLE handle) { return _KorGetAdapterFromHandle(handle); }

    // A register as the simulated device holds it (outside the program's view).
    uint32_t DeviceRegister(uint32_t offset, const char* location = "0000:5e:00.0") {
        uint32_t value = 0xDEADBEEF;
        EXPECT_TRUE(host().function(*hostsim::PciLocation::parse(location))->readRegister(offset, &value));
        return value;
    }
    void SetDeviceRegister(uint32_t offset, uint32_t value, const char* location = "0000:5e:00.0") {
        EXPECT_TRUE(host().function(*hostsim::PciLocation::parse(location))->writeRegister(offset, value));
    }
    void SetFault(const std::string& knob, int64_t value, const char* location = "0000:5e:00.0") {
        host().function(*hostsim::PciLocation::parse(location))->update([&](hostsim::FunctionDescription& d) {
            d.faults[knob] = value;
        });
    }

    bool toolDriverConnected_ = false;
    int64_t allocations_ = 0;
    std::vector<KOR_ADAPTER_HANDLE> open_;
};

}  // namespace selktest
