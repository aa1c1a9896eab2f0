// PCI identity of the simulated 100-gigabit parts: which device ids belong to the family,
// their shared-code MAC type and mode, and the adapter MAC type the module derives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace hostsim::vexa {

struct DeviceIdentity {
    bool known = false;          // a device id of the family
    uint32_t sharedMacType = 0;  // 1..6
    uint32_t macType = 0;        // adapter MAC type 0x70001..0x70003
    bool switchMode = false;
    bool qrkmMode = false;
    bool defaultDevice = false;  // early parts without their own MAC address
};

DeviceIdentity identifyDevice(uint16_t deviceId);

// The logical ports of a switch-mode device (the capability's enabled-port bitmap) and the
// management port that the shared code adds to them.
constexpr uint32_t kSwitchModePortMask = 0xF;
constexpr uint8_t kManagementPort = 20;
// The logical ports the firmware keeps a scheduler tree for: 0 alone, or on a switch-mode
// device every port of the bitmap and the management port.
std::vector<uint8_t> logicalPorts(const DeviceIdentity& identity);

// A representative device id per adapter MAC type (0x70001, 0x70002, 0x70003); 0 otherwise.
uint16_t defaultDeviceId(uint32_t macType);

// A 100-gigabit function description the model serves: family "100g", the maker's vendor
// id, the device id, its MAC type, and a BAR0 as large as the module maps.
FunctionDescription makeFunctionDescription(const PciLocation& location, uint16_t deviceId,
                                            const std::string& macAddress, uint8_t revision = 0);

}  // namespace hostsim::vexa
