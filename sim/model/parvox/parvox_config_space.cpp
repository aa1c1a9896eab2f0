// The configuration space of a simulated 10-gigabit function: its memory BARs, its
// capability layout and the fields the family reads, over the frame's defaults.
#include <cstring>

#include "model/function.h"
#include "model/parvox/parvox_identity.h"
#include "model/parvox/parvox_model.h"
#include "model/parvox/parvox_virtual_functions.h"

namespace hostsim::parvox {

namespace {

void put16(std::vector<uint8_t>& c, uint32_t at, uint16_t v) { memcpy(&c[at], &v, 2); }
void put32(std::vector<uint8_t>& c, uint32_t at, uint32_t v) { memcpy(&c[at], &v, 4); }
uint32_t get32(const std::vector<uint8_t>& c, uint32_t at) {
    uint32_t v = 0;
    memcpy(&v, &c[at], 4);
    return v;
}

// The offset of the MSI-X pending bits inside the MSI-X window.
constexpr uint32_t kMsixPendingBits = 0x2000;
constexpr uint16_t kSriovCapability = 0x160;

void put64Bar(std::vector<uint8_t>& c, uint32_t at, uint64_t address) {
    put32(c, at, (uint32_t)(address & 0xFFFFFFF0u) | 0x0C);  // 64-bit prefetchable memory
    put32(c, at + 4, (uint32_t)(address >> 32));
}

}  // namespace

void adjustConfigSpace(const FunctionDescription& d, std::vector<uint8_t>& c) {
    const auto identity = identifyDevice(d.deviceId);
    if (!identity || c.size() < kConfigSpaceSize) {
        return;
    }
    const GenerationInfo& g = *identity->generation;
    // Memory BARs, 64-bit each: 0 the registers, 1 the MSI-X table (on tqa the flash window,
    // its MSI-X table in BAR 2).
    for (uint32_t at = 0x10; at < 0x28; at += 4) {
        put32(c, at, 0);
    }
    const uint64_t bar1 = d.bar0Address + d.bar0Size;
    put64Bar(c, 0x10, d.bar0Address);
    put64Bar(c, 0x18, bar1);
    if (g.flashWindow != 0) {
        put64Bar(c, 0x20, bar1 + g.flashWindow);
    }
    const uint32_t msixBir = g.msixBar * 2;  // BAR register index of the 64-bit memory BAR

    // Capabilities: power management 0x40 and MSI 0x50 as the frame has them, then MSI-X and
    // PCI Express where the generation has them.
    const uint32_t serial = serialNumberOffset(d);
    const uint32_t serialLow = get32(c, serial + 4);
    const uint32_t serialHigh = get32(c, serial + 8);
    for (uint32_t at = 0x60; at < 0x100; ++at) {
        c[at] = 0;
    }
    const uint8_t msix = g.msixCapability;
    const uint8_t pcie = g.pcieCapability;
    const bool pcieFirst = pcie < msix;
    c[0x51] = pcieFirst ? pcie : msix;
    c[msix] = 0x11;
    c[msix + 1] = pcieFirst ? 0 : pcie;
    put16(c, msix + 2, g.msixTableSize);
    put32(c, msix + 4, 0 | msixBir);
    put32(c, msix + 8, kMsixPendingBits | msixBir);
    c[pcie] = 0x10;
    c[pcie + 1] = pcieFirst ? msix : 0;
    put16(c, pcie + 2, 0x0002);
    put32(c, pcie + 4, 0x10008CE2);  // device capabilities
    put16(c, pcie + 8, 0x2930);      // device control
    put16(c, pcie + 0x0A, 0x0000);   // device status: bit 5 transactions pending
    put32(c, pcie + 0x0C, 0x0047A083);
    put16(c, pcie + 0x12, g.linkStatus);
    put16(c, pcie + 0x28, 0x0000);  // device control 2: bits 3:0 completion time-out range
    // The family reads the device status at 0xAA (bit 5) and device control 2 at 0xC8 (bits
    // 3:0) on every generation; where the PCIe capability sits elsewhere they read 0 there.

    // Extended capabilities: error reporting at 0x100, the device serial number where the
    // generation has it, and SR-IOV (its TotalVFs in the upper half of dword 91).
    for (uint32_t at = 0x100; at < 0x200; ++at) {
        c[at] = 0;
    }
    put32(c, 0x100, 0x00010001u | (uint32_t)g.serialNumber << 20);
    const uint32_t next = g.totalVfs != 0 ? kSriovCapability : 0;
    put32(c, g.serialNumber, 0x00010003u | next << 20);
    put32(c, g.serialNumber + 4, serialLow);
    put32(c, g.serialNumber + 8, serialHigh);
    if (g.totalVfs != 0) {
        put32(c, kSriovCapability, 0x00010010);
        put16(c, kSriovCapability + 0x0C, g.totalVfs);  // InitialVFs
        put16(c, kSriovCapability + 0x0E, g.totalVfs);  // TotalVFs
        put16(c, kSriovCapability + 0x14, kParvoxFirstVfOffset);
        put16(c, kSriovCapability + 0x16, kParvoxVfStride);
        addVirtualFunctionFields(d, c);
    }
}

}  // namespace hostsim::parvox
