// Virtual-time simulated hosts with 100-gigabit functions for the bring-up tests: how a
// function is described, where it sits, and a fixture that starts the OS layer on such a
// host with the family module registered.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brun.h"
#include "host/host.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "model/vexa/vexa_identity.h"
#include "host_fixture.h"
#include "vexa_i.h"

namespace vexatest {

constexpr uint32_t kUpdateFlags = 0x68001020;        // tools queue for the NVM, CSR mailbox
constexpr uint32_t kUpdateFlagsForced = 0x68002020;  // the same with registers through the base driver
constexpr uint32_t kOwnerWord = 0x82000;
constexpr uint32_t kOwnerStamp = 0x8200C;

using lumora_test::OutstandingAllocations;

// One 100-gigabit function owned by the family's base driver.
inline nlohmann::json VexaFunction(uint8_t bus, uint8_t function, uint16_t deviceId,
                                   const std::map<std::string, int64_t>& faults = {}) {
    hostsim::PciLocation location;
    location.bus = bus;
    location.function = function;
    hostsim::FunctionDescription d =
        hostsim::vexa::makeFunctionDescription(location, deviceId, "00:1e:6c:00:00:0" + std::to_string(function), 2);
    d.driver = "vexan";
    d.interfaceName = "vmnic" + std::to_string(bus - 0xA0 + function);
    d.faults = faults;
    return hostsim::toJson(d);
}

inline KOR_DEVICE_LOCATION Location(uint8_t bus, uint8_t function) {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = bus;
    location.DeviceFunction = (uint8_t)(function << 5);
    return location;
}

// A virtual-time host whose functions are the given ones, with the family module (and its
// diagnostic slot filler) registered.
class VexaHost : public lumora_test::SimulatedHostTest {
protected:
    void TearDown() override {
        if (toolDriverConnected_) {
            _KorOsSpecExitZtDriver();
        }
        BrunRegisterFamilySlotFiller(KOR_VEXA_MODULE_ID, nullptr);
        _KorRegisterModule(KOR_VEXA_MODULE_ID, nullptr);
        SimulatedHostTest::TearDown();
    }

    // The adapter's link reset with the MAC loopback on or off (its advertised speed 0x4000); the
    // module's loopback mode it leaves.
    static uint32_t SetMacLoopback(KOR_ADAPTER_HANDLE handle, bool on) {
        KOR_LINK_SETTINGS s = {};
        s.Size = sizeof(s);
        s.Word1 = 1;
        s.Word2 = 0x4000;
        s.Half5 = on ? 1 : 0;
        KOR_LINK_STATE state = {};
        (void)KorResetLink(handle, &s, &state);
        KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
        return context != nullptr ? context->LoopbackMode : 0xFFFFFFFF;
    }

    nlohmann::json Description(const std::vector<nlohmann::json>& functions) {
        nlohmann::json description = hostsim::Host::preset("default");
        description["settings"]["time_mode"] = "virtual";
        description["functions"] = functions;
        return description;
    }

    void StartHost(const std::vector<nlohmann::json>& functions) { StartHostFrom(Description(functions)); }

    void StartHostFrom(const nlohmann::json& description) {
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        ASSERT_EQ(KorVexaRegisterModule(), KOR_SUCCESS);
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
    // A function of revision 0: not a mailbox device, so its tools queue runs on the rings.
    static nlohmann::json RingFunction(uint8_t bus, uint8_t function, uint16_t deviceId,
                                       const std::map<std::string, int64_t>& faults = {}) {
        nlohmann::json f = VexaFunction(bus, function, deviceId, faults);
        f["revision"] = "0x00";
        return f;
    }
    static nlohmann::json RingFunction(uint8_t bus, uint8_t function,
                                       const std::map<std::string, int64_t>& faults = {}) {
        return RingFunction(bus, function, 0x1592, faults);
    }

    // The owner word of the tools queue as the next agent sees it: an identification-only
    // open (no admin queue) reads the register.
    uint32_t ReadRegister(KOR_DEVICE_LOCATION location, uint32_t offset) {
        KOR_ADAPTER_HANDLE handle = nullptr;
        uint32_t value = 0;
        EXPECT_EQ(KorInitializeAdapter(location, nullptr, &handle, 0), KOR_SUCCESS);
        if (handle != nullptr) {
            EXPECT_EQ(KorReadMacRegister32(handle, offset, &value), KOR_SUCCESS);
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        return value;
    }
    uint32_t OwnerWord(KOR_DEVICE_LOCATION location) { return ReadRegister(location, kOwnerWord); }

    bool toolDriverConnected_ = false;
    int64_t allocations_ = 0;
};

}  // namespace vexatest
