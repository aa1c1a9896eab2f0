// Device-id table of the 100-gigabit family.
#include "model/vexa/vexa_identity.h"

#include <initializer_list>
#include <utility>

#include "kor_types.h"
#include "model/vexa/vexa_registers.h"

namespace hostsim::vexa {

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

uint32_t adapterMacType(uint32_t shared) {
    switch (shared) {
    case 2: return 0x70002;
    case 3: return 0x70003;
    default: return 0x70001;  // 1, 4, 5 and 6
    }
}

}  // namespace

DeviceIdentity identifyDevice(uint16_t id) {
    DeviceIdentity d;
    if (id == 0x0DBD) {
        d.sharedMacType = 5;
        d.switchMode = true;
    } else if (inRanges(id, {{0x1248, 0x124A},
                             {0x1261, 0x1263},
                             {0x1265, 0x1267},
                             {0x12D0, 0x12D3},
                             {0x12D5, 0x12D5},
                             {0x12D8, 0x12D8},
                             {0x12DA, 0x12DA},
                             {0x12DC, 0x12DE}})) {
        d.sharedMacType = 3;
    } else if (id == 0x188F || id == 0x1895) {
        d.sharedMacType = 4;
        d.switchMode = true;
        d.qrkmMode = true;
    } else if (id == 0x1896) {
        d.sharedMacType = 4;
        d.switchMode = true;
    } else if (inRanges(id,
                        {{0x124C, 0x124F}, {0x151D, 0x151D}, {0x188A, 0x188E}, {0x1890, 0x1894}, {0x1897, 0x189A}})) {
        d.sharedMacType = 4;
    } else if (id == 0x1590 || id == 0x1888) {
        d.sharedMacType = 1;
        d.defaultDevice = true;
    } else if (inRanges(id, {{0x1591, 0x1593}, {0x1598, 0x159B}})) {
        d.sharedMacType = 2;
    } else if (inRanges(id, {{0x579B, 0x579F}})) {
        d.sharedMacType = 6;
    } else {
        return d;
    }
    d.known = true;
    d.macType = adapterMacType(d.sharedMacType);
    return d;
}

std::vector<uint8_t> logicalPorts(const DeviceIdentity& identity) {
    if (!identity.switchMode) {
        return {0};
    }
    std::vector<uint8_t> ports;
    for (uint8_t port = 0; port < 32; ++port) {
        if ((kSwitchModePortMask >> port) & 1) {
            ports.push_back(port);
        }
    }
    ports.push_back(kManagementPort);
    return ports;
}

uint16_t defaultDeviceId(uint32_t macType) {
    switch (macType) {
    case 0x70001: return 0x188A;
    case 0x70002: return 0x1592;
    case 0x70003: return 0x12D3;
    default: return 0;
    }
}

FunctionDescription makeFunctionDescription(const PciLocation& location, uint16_t deviceId,
                                            const std::string& macAddress, uint8_t revision) {
    FunctionDescription f;
    f.location = location;
    f.family = "100g";
    f.vendorId = KOR_MAKER_VENDOR_ID;
    f.deviceId = deviceId;
    f.subsystemVendorId = KOR_MAKER_VENDOR_ID;
    f.subsystemId = 0x0001;
    f.revision = revision;
    f.macType = identifyDevice(deviceId).macType;
    f.macAddress = macAddress;
    f.bar0Size = kBar0Size;
    f.memories["nvm"] = 1u << 20;
    return f;
}

}  // namespace hostsim::vexa
