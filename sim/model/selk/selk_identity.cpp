// Device-id table of the 40-gigabit family.
#include "model/selk/selk_identity.h"

#include <initializer_list>
#include <utility>

#include "kor_types.h"
#include "model/selk/selk_registers.h"

namespace hostsim::selk {

namespace {

using Range = std::pair<uint16_t, uint16_t>;

bool inRanges(uint16_t id, std::initializer_list<Range> ranges) {
    for (const Range& r : ranges) {
        if (id >= r.first && id <= r.second) {
            return true;
        }
    }
    return false;
}

}  // namespace

DeviceIdentity identifyDevice(uint16_t id) {
    DeviceIdentity d;
    if (inRanges(id, {{0x0CF8, 0x0CF8},
                      {0x0D58, 0x0D58},
                      {0x0DD2, 0x0DD2},
                      {0x101F, 0x101F},
                      {0x104E, 0x104F},
                      {0x154B, 0x154B},
                      {0x1572, 0x1574},
                      {0x1580, 0x158B},
                      {0x15FF, 0x15FF},
                      {0xFAFA, 0xFAFA}})) {
        d.sharedMacType = 1;
    } else if (inRanges(id, {{0x154C, 0x154C}, {0x1571, 0x1571}, {0x1889, 0x1889}, {0xFAFB, 0xFAFB}})) {
        d.sharedMacType = 2;
    } else if (inRanges(id,
                        {{0x0DDA, 0x0DDA}, {0x374C, 0x374C}, {0x37CC, 0x37CC}, {0x37CE, 0x37D3}, {0xF0A2, 0xF0A2}})) {
        d.sharedMacType = 3;
    } else if (inRanges(id, {{0x374D, 0x374D}, {0x37CD, 0x37CD}, {0xF0A3, 0xF0A4}})) {
        d.sharedMacType = 4;
    }
    switch (d.sharedMacType) {
    case 1: d.macType = 0x50001; break;
    case 3: d.macType = 0x50003; break;
    case 2:
    case 4: d.macType = 0x50064; break;
    default: d.macType = 0; break;
    }
    d.slowPlatform = id == 0x154B || id == 0x154C || id == 0xF0A2 || id == 0xF0A3;
    return d;
}

FunctionDescription makeFunctionDescription(const PciLocation& location, uint16_t deviceId,
                                            const std::string& macAddress, uint8_t revision) {
    FunctionDescription d;
    d.location = location;
    d.family = "40g";
    d.vendorId = KOR_MAKER_VENDOR_ID;
    d.deviceId = deviceId;
    d.subsystemVendorId = KOR_MAKER_VENDOR_ID;
    d.subsystemId = 0x0001;
    d.revision = revision;
    d.macType = identifyDevice(deviceId).macType;
    d.macAddress = macAddress;
    d.bar0Size = kBar0Size;
    d.memories["nvm"] = 0x100000;
    return d;
}

}  // namespace hostsim::selk
