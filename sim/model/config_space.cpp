// The initial configuration space of a simulated function, built from its identity.
#include <cstring>

#include "model/device_model.h"
#include "model/function.h"

namespace hostsim {

namespace {

void put16(std::vector<uint8_t>& c, uint32_t at, uint16_t v) { memcpy(&c[at], &v, 2); }
void put32(std::vector<uint8_t>& c, uint32_t at, uint32_t v) { memcpy(&c[at], &v, 4); }

}  // namespace

// The frame's place of the device serial number, unless the function's family puts it elsewhere.
constexpr uint32_t kSerialNumberOffset = 0x140;

uint32_t serialNumberOffset(const FunctionDescription& d) {
    return familySerialNumberOffset(d).value_or(kSerialNumberOffset);
}

std::vector<uint8_t> buildConfigSpace(const FunctionDescription& d) {
    std::vector<uint8_t> c(kConfigSpaceSize, 0);
    put16(c, 0x00, d.vendorId);
    put16(c, 0x02, d.deviceId);
    put16(c, 0x04, 0x0406);  // command: memory space, bus master, interrupt disable
    put16(c, 0x06, 0x0010);  // status: capability list present
    c[0x08] = d.revision;
    c[0x09] = (uint8_t)(d.classCode & 0xFF);
    c[0x0A] = (uint8_t)((d.classCode >> 8) & 0xFF);
    c[0x0B] = (uint8_t)((d.classCode >> 16) & 0xFF);
    c[0x0C] = 0x10;  // cache line size
    c[0x0E] = 0x80;  // multi-function device, header type 0
    // BAR0: 64-bit prefetchable memory; BAR3: 64-bit memory for the MSI-X tables.
    put32(c, 0x10, (uint32_t)(d.bar0Address & 0xFFFFFFF0u) | 0x0C);
    put32(c, 0x14, (uint32_t)(d.bar0Address >> 32));
    const uint64_t bar3 = d.bar0Address + d.bar0Size;
    put32(c, 0x1C, (uint32_t)(bar3 & 0xFFFFFFF0u) | 0x0C);
    put32(c, 0x20, (uint32_t)(bar3 >> 32));
    put16(c, 0x2C, d.subsystemVendorId);
    put16(c, 0x2E, d.subsystemId);
    c[0x34] = 0x40;                                     // first capability
    c[0x3C] = (uint8_t)(0x20 + d.location.bus % 0x40);  // interrupt line
    c[0x3D] = 0x01;                                     // INTA

    // Power management.
    c[0x40] = 0x01;
    c[0x41] = 0x50;
    put16(c, 0x42, 0xC823);
    // MSI, 64-bit with per-vector masking.
    c[0x50] = 0x05;
    c[0x51] = 0x70;
    put16(c, 0x52, 0x0186);
    // MSI-X: 64 vectors, table and pending bits in BAR3.
    c[0x70] = 0x11;
    c[0x71] = 0xA0;
    put16(c, 0x72, 0x003F);
    put32(c, 0x74, 0x00000003);
    put32(c, 0x78, 0x00002003);
    // PCI Express capability: endpoint, version 2, link x8 at gen 3.
    c[0xA0] = 0x10;
    c[0xA1] = 0x00;
    put16(c, 0xA2, 0x0002);
    put32(c, 0xA4, 0x10008CE2);  // device capabilities
    put16(c, 0xA8, 0x2930);      // device control
    put32(c, 0xAC, 0x0047A083);  // link capabilities
    put16(c, 0xB2, 0x1083);      // link status: x8, gen 3

    // Extended capabilities: advanced error reporting at 0x100, then the device serial
    // number where the family reads it (0x140 unless the family's hooks say otherwise), its
    // serial made from the MAC address with ff:fe inserted in the middle.
    const uint32_t dsn = serialNumberOffset(d);
    put32(c, 0x100, 0x00010001u | (dsn << 20));
    put32(c, dsn, 0x00010003);
    unsigned m[6] = {0, 0, 0, 0, 0, 0};
    sscanf(d.macAddress.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
    const uint32_t low = (uint32_t)m[5] | (uint32_t)m[4] << 8 | (uint32_t)m[3] << 16 | 0xFEu << 24;
    const uint32_t high = 0xFFu | (uint32_t)m[2] << 8 | (uint32_t)m[1] << 16 | (uint32_t)m[0] << 24;
    put32(c, dsn + 4, low);
    put32(c, dsn + 8, high);
    adjustFamilyConfigSpace(d, c);
    return c;
}

}  // namespace hostsim
