// A virtual-time simulated host with the default preset's 100-gigabit adapter, brought up
// through the device list as an update does: the family module registered, the device list
// made and its devices initialised (the adapter opened, the device's operation table filled),
// and everything given back at the end of the test. The update library's tests of the
// family's operations derive their fixtures from it and add what they need on top.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "devices/vem_device.h"
#include "host/host.h"
#include "host_fixture.h"
#include "kor_adapter.h"
#include "model/function.h"

namespace vexadevice {

// Fault knobs and settings of the 100-gigabit function, by name.
using Faults = std::map<std::string, int64_t>;

// Where the default preset's 100-gigabit function sits.
inline const hostsim::PciLocation kVexaLocation{0, 0xAF, 0, 0};

class VexaDeviceHost : public lumora_test::SimulatedHostTest {
protected:
    // Makes the host (the 100-gigabit function with `faults` set), starts the OS layer and
    // brings the device up; the update library starts from its defaults (no adapter list or
    // options left by earlier tests, base-driver mode). With a `deviceId`, the function is
    // made anew for that device, so that its identity and its shared MAC type are the
    // device's; 0 keeps the preset's function. It may be called again after TearDown and
    // SetUp, for a table of hosts within one test.
    void Start(const Faults& faults = {}, uint16_t deviceId = 0);
    // The two halves of Start, for a fixture that does something in between (opens the log
    // the bring-up writes to): the host made and the OS layer started, then the device
    // brought up.
    void StartHost(const Faults& faults = {}, uint16_t deviceId = 0);
    void BringUp();
    // Gives back the devices, the adapter list and the family module and restores the
    // library's defaults; derived fixtures that override it call it last.
    void TearDown() override;

    // The simulated function behind the device.
    hostsim::Function& Fn();
    // Sets a knob of the running function.
    void SetFault(const std::string& knob, int64_t value);
    // The access layer's record of the device's adapter.
    KorAdapter* Adapter();
    // Writes the FLB file and configures the device's option ROM from it, with the PXE and
    // UEFI x64 components (their versions taken from the file).
    void ConfigureOptionRom(const std::vector<uint8_t>& flb);

    VEM_LIST devices_ = {};
    VEM_DEVICE* device_ = nullptr;
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    VEM_FUNCTION* function_ = nullptr;  // the device's current function
};

}  // namespace vexadevice
