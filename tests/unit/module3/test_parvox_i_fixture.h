// Virtual-time simulated hosts with 10-gigabit functions for the adapter module's tests: how a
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
#include "host/virtual_clock.h"
#include "host_fixture.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "model/function.h"
#include "parvox_i.h"

namespace parvoxitest {

// EEPROM and flash through the tools command interface (the update tool's open).
constexpr uint32_t kNvmFlags = 0x60000000;
constexpr uint16_t kTqk = 0x57B0;
constexpr uint16_t kVqh = 0x126F;
constexpr uint16_t kTqe = 0x1563;
constexpr uint16_t kTqb = 0x10FB;
constexpr uint16_t kTqa = 0x10C8;

using lumora_test::OutstandingAllocations;

inline std::string LocationText(uint8_t bus, uint8_t function) {
    char text[32];
    snprintf(text, sizeof(text), "0000:%02x:00.%u", bus, function);
    return text;
}

// One 10-gigabit function owned by the family's base driver.
inline nlohmann::json ParvoxFunction(uint16_t deviceId, uint8_t bus = 0x41, uint8_t function = 0,
                                     const nlohmann::json& faults = nlohmann::json::object()) {
    char id[8];
    snprintf(id, sizeof(id), "0x%04X", deviceId);
    return {{"location", LocationText(bus, function)},
            {"family", "10g"},
            {"device_id", id},
            {"subsystem_id", "0x0001"},
            {"driver", "parvoxn"},
            {"interface", "vmnic" + std::to_string(10 + bus + function)},
            {"faults", faults}};
}

inline KOR_DEVICE_LOCATION Location(uint8_t bus = 0x41, uint8_t function = 0) {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = bus;
    location.DeviceFunction = (uint8_t)(function << 5);
    return location;
}

class ParvoxHost : public lumora_test::SimulatedHostTest {
protected:
    void TearDown() override {
        for (KOR_ADAPTER_HANDLE handle : open_) {
            if (KorIsAdapterHandleValid(handle)) {
                KorReleaseAdapter(handle);
            }
        }
        open_.clear();
        Finish();
        SimulatedHostTest::TearDown();
    }

    void Finish() {
        if (toolDriverConnected_) {
            _KorOsSpecExitZtDriver();
            toolDriverConnected_ = false;
        }
        BrunRegisterFamilySlotFiller(KOR_PARVOX_MODULE_ID, nullptr);
        _KorRegisterModule(KOR_PARVOX_MODULE_ID, nullptr);
        if (started_) {
            StopOs();
        }
    }

    nlohmann::json Description(const std::vector<nlohmann::json>& functions) {
        nlohmann::json description = hostsim::Host::preset("empty");
        description["settings"] = hostsim::Host::preset("default")["settings"];
        description["settings"]["time_mode"] = "virtual";
        description["functions"] = functions;
        return description;
    }

    // Starts the OS layer on a host of these functions, in tool-driver mode when asked.
    void Start(const std::vector<nlohmann::json>& functions, bool toolDriver = false) {
        nlohmann::json description = Description(functions);
        if (toolDriver) {
            description["settings"]["tool_driver"] = {
                {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
        }
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        ASSERT_EQ(KorParvoxRegisterModule(), KOR_SUCCESS);
        if (toolDriver) {
            ASSERT_EQ(KorInitializeZtDriverConnection(false), KOR_SUCCESS);
            _KorOsSpecSetZtDriverMode();
            toolDriverConnected_ = true;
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

    KOR_PARVOX_ADAPTER_INTERFACE* Context(KOR_ADAPTER_HANDLE handle) { return _KorParvoxGetContext(handle); }
    KorAdapter* Adapter(KOR_ADAPTER_HANDLE handle) { return _KorGetAdapterFromHandle(handle); }

    hostsim::Function& Function(const std::string& location = LocationText(0x41, 0)) {
        return *host().function(*hostsim::PciLocation::parse(location));
    }
    // A register as the simulated device holds it (outside the program's view).
    uint32_t DeviceRegister(uint32_t offset, const std::string& location = LocationText(0x41, 0)) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_TRUE(Function(location).readRegister(offset, &value));
        return value;
    }
    void SetDeviceRegister(uint32_t offset, uint32_t value, const std::string& location = LocationText(0x41, 0)) {
        EXPECT_TRUE(Function(location).writeRegister(offset, value));
    }
    void SetFault(const std::string& knob, int64_t value, const std::string& location = LocationText(0x41, 0)) {
        Function(location).update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
    }
    void AdvanceSeconds(uint64_t seconds) { hostsim::VirtualClock(dir()).advance(seconds * 1000000000ull); }

    bool toolDriverConnected_ = false;
    std::vector<KOR_ADAPTER_HANDLE> open_;
};

}  // namespace parvoxitest
