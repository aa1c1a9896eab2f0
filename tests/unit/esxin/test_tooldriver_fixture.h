// Simulated hosts with the tool kernel driver for the tool-driver, mapping and DMA tests:
// the default host (virtual time) with the driver's module installed, the OS layer started
// in driverless mode, and the driver's connection and load undone after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kernel/tool_driver.h"
#include "kor_os_pci.h"
#include "test_os_fixture.h"

namespace ztest {

constexpr uint32_t kProgramFlags = 0x01000001;

// An adapter record at its final place, valid as the access layer would hand it over (the
// validity stamp carries the record's address, so every copy is stamped again).
inline void Place(KorAdapter* adapter, const KOR_DEVICE_LOCATION& location, uint16_t deviceId) {
    *adapter = ostest::Adapter(location, deviceId);
    adapter->ValidStamp = _KorGetAdapterStamp(adapter);
}
inline void Restamp(KorAdapter* adapter) { adapter->ValidStamp = _KorGetAdapterStamp(adapter); }

inline nlohmann::json toolHost(bool installed, bool loaded, const std::string& version) {
    nlohmann::json d = ostest::defaultHost();
    d["settings"]["time_mode"] = "virtual";
    d["settings"]["tool_driver"] = {
        {"installed", installed}, {"loaded", loaded}, {"references", 0}, {"version", version}};
    return d;
}

class ToolHost : public ostest::OsHost {
protected:
    void Make(bool installed, bool loaded, const std::string& version = "1.0.12") {
        MakeHost(toolHost(installed, loaded, version));
        ASSERT_EQ(KorInitializeOsEx(kProgramFlags), KOR_SUCCESS);
    }

    // Connected, in tool-driver mode, the way the update tool switches after start-up.
    void Connect() {
        ASSERT_EQ(KorInitializeZtDriverConnection(false), KOR_SUCCESS);
        ASSERT_TRUE(_KorOsSpecIsZtDriverConnected());
        _KorOsSpecSetZtDriverMode();
    }

    void TearDown() override {
        if (hostsim::activeHost() != nullptr) {
            host().updateSettings([](hostsim::HostSettings& s) {
                s.toolDriverReferences = 0;
                s.faults.clear();
            });
            _KorOsSpecExitZtDriver();
        }
        OsHost::TearDown();
    }

    hostsim::HostSettings settings() { return host().settings(); }
    void SetHostFault(const char* knob, int64_t value) {
        host().updateSettings([&](hostsim::HostSettings& s) { s.faults[knob] = value; });
    }
    static hostsim::kernel::ToolMemory& driverMemory() {
        return hostsim::kernel::ToolDriverInterface::shared()->memory();
    }
};

}  // namespace ztest
