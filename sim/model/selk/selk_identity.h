// PCI identity of the simulated 40-gigabit parts: which device ids belong to the family and
// their shared-code MAC type, and the adapter MAC type the module derives from it.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"

namespace hostsim::selk {

struct DeviceIdentity {
    uint32_t sharedMacType = 5;  // 1 and 3 physical functions, 2 and 4 virtual, 5 not listed
    uint32_t macType = 0;        // 0x50001, 0x50003, 0x50064 (virtual functions), 0 none
    bool slowPlatform = false;   // emulation and virtual-function parts
};

DeviceIdentity identifyDevice(uint16_t deviceId);

// A 40-gigabit function description the model serves: family "40g", the maker's vendor
// id, the device id, its MAC type and a BAR0 as large as the module maps.
FunctionDescription makeFunctionDescription(const PciLocation& location, uint16_t deviceId,
                                            const std::string& macAddress, uint8_t revision = 2);

}  // namespace hostsim::selk
