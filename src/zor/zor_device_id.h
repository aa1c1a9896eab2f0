// The four-part PCI identity the FLB and option-ROM code compare devices by.
#pragma once

#include <cstdint>

struct ZOR_4PART_DEVICE_ID {
    uint16_t VendorId;
    uint16_t DeviceId;
    uint16_t SubsystemVendorId;
    uint16_t SubsystemDeviceId;
};
static_assert(sizeof(ZOR_4PART_DEVICE_ID) == 8, "the four-part id is compared as one 64-bit value");

// The id as one 64-bit value: vendor in bits 0-15, device 16-31, subsystem vendor 32-47,
// subsystem device 48-63.
constexpr uint64_t ZorPackDeviceId(const ZOR_4PART_DEVICE_ID& id) {
    return (uint64_t)id.VendorId | ((uint64_t)id.DeviceId << 16) | ((uint64_t)id.SubsystemVendorId << 32) |
           ((uint64_t)id.SubsystemDeviceId << 48);
}
constexpr ZOR_4PART_DEVICE_ID ZorUnpackDeviceId(uint64_t value) {
    return ZOR_4PART_DEVICE_ID{(uint16_t)value, (uint16_t)(value >> 16), (uint16_t)(value >> 32),
                               (uint16_t)(value >> 48)};
}
