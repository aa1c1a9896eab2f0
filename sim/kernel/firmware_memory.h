// The simulated host's firmware memory: the legacy low memory (0xA0000-0xFFFFF) that holds the
// ACPI root pointer, and the ACPI table area with the root table (RSDT), a multiple-APIC
// table and the PCI Express configuration table ("MCFG") whose one allocation gives the base
// of the configuration window (config_window.h) for PCI segment 0, buses 0 to 255. The
// bytes are made on every read from these constants: the tool driver's map of such a range
// is filled with them, and what a program writes into its mapping is not kept.
//
// Host-wide knob: `acpi_no_mcfg` (flag) leaves the MCFG table out of the root table (the
// table area still holds it, unreachable), as on a platform without memory-mapped
// configuration access.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsim {
class Host;
}

namespace hostsim::kernel {

// The legacy low memory that firmware scans search.
constexpr uint64_t kLowMemoryStart = 0xA0000;
constexpr uint64_t kLowMemoryEnd = 0x100000;
// Where the firmware put its tables: placeholders of the simulated host. The root pointer
// lies on a 16-byte boundary of 0xE0000-0xFFFFF; the tables in reclaimable memory below 4 GB.
constexpr uint64_t kRsdpAddress = 0xF6A40;
constexpr uint64_t kAcpiTablesStart = 0x7FFE0000;
constexpr uint64_t kAcpiTablesEnd = kAcpiTablesStart + 0x1000;
constexpr uint64_t kRsdtAddress = kAcpiTablesStart;
constexpr uint64_t kApicTableAddress = kAcpiTablesStart + 0x100;
constexpr uint64_t kMcfgAddress = kAcpiTablesStart + 0x200;

// The fault knob that leaves the MCFG table out of the root table.
constexpr char kNoMcfgKnob[] = "acpi_no_mcfg";

// The end of the firmware region that holds `physical` (low memory or the table area), or 0
// when the address lies in neither.
uint64_t FirmwareRegionEnd(uint64_t physical);
// Fills `data` with the `length` bytes at `physical` (inside one region); false outside.
bool ReadFirmwareMemory(Host& host, uint64_t physical, void* data, size_t length);

}  // namespace hostsim::kernel
