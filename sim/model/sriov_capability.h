// The SR-IOV extended capability as the simulated physical functions carry it: after the device
// serial number, at kSriovCapability, with the fields the programs read and write.
#pragma once

#include <cstdint>
#include <vector>

namespace hostsim {

constexpr uint32_t kSriovCapability = 0x160;
constexpr uint32_t kSriovCapabilityHeader = 0x00010010;  // id 0x10, version 1, the last
constexpr uint32_t kSriovControl = kSriovCapability + 0x08;
constexpr uint32_t kSriovControlVfEnable = 0x0001;
constexpr uint32_t kSriovControlVfMemory = 0x0008;
constexpr uint32_t kSriovVfCounts = kSriovCapability + 0x0C;  // InitialVFs, TotalVFs
constexpr uint32_t kSriovNumVfs = kSriovCapability + 0x10;
constexpr uint32_t kSriovOffsetStride = kSriovCapability + 0x14;
constexpr uint32_t kSriovDeviceId = kSriovCapability + 0x18;  // the VF device id in the high half
constexpr uint32_t kSriovSystemPageSize = kSriovCapability + 0x20;
constexpr uint32_t kSriovVfBar0 = kSriovCapability + 0x24;
constexpr uint32_t kSriovVfBar3 = kSriovCapability + 0x30;

// What the capability says of a PF's VFs.
struct SriovSettings {
    uint32_t totalVfs;
    uint32_t numVfs;  // VF Enable and VF memory on when not 0
    uint32_t firstVfOffset;
    uint32_t stride;
    uint16_t vfDeviceId;
};

// Links the capability after the serial number capability at `serialNumber` and writes its
// fields; false (nothing written) when the space has no room or no serial number capability.
inline bool addSriovCapabilityAfter(std::vector<uint8_t>& c, uint32_t serialNumber, const SriovSettings& s) {
    auto get32 = [&](uint32_t at) {
        return (uint32_t)c[at] | (uint32_t)c[at + 1] << 8 | (uint32_t)c[at + 2] << 16 | (uint32_t)c[at + 3] << 24;
    };
    auto put32 = [&](uint32_t at, uint32_t v) {
        for (uint32_t i = 0; i < 4; ++i) {
            c[at + i] = (uint8_t)(v >> (8 * i));
        }
    };
    if (c.size() < kSriovCapability + 0x40 || serialNumber + 4 > c.size() || (get32(serialNumber) & 0xFFFF) == 0) {
        return false;
    }
    put32(serialNumber, (get32(serialNumber) & 0x000FFFFF) | kSriovCapability << 20);
    put32(kSriovCapability, kSriovCapabilityHeader);
    put32(kSriovControl, s.numVfs != 0 ? kSriovControlVfEnable | kSriovControlVfMemory : 0);
    put32(kSriovVfCounts, s.totalVfs | s.totalVfs << 16);
    put32(kSriovNumVfs, s.numVfs);
    put32(kSriovOffsetStride, s.firstVfOffset | s.stride << 16);
    put32(kSriovDeviceId, (uint32_t)s.vfDeviceId << 16);
    return true;
}

}  // namespace hostsim
