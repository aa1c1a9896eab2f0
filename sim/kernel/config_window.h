// The host's memory-mapped PCI Express configuration window: 4 KB of configuration space per
// function of PCI segment 0, laid out as PCI Express lays it out (1 MB a bus, 32 KB a
// device, 4 KB a function) from the base the host's MCFG table gives (firmware_memory.h).
// Reads and writes through it reach the function's configuration space, the same bytes the
// tool driver's configuration requests and `hostsim show` reach. A place of the window with
// no function behind it reads all ones and drops writes, as a bus answers an unclaimed
// configuration access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/pci_location.h"

namespace hostsim {
class Host;
}

namespace hostsim::kernel {

// Where the window sits in physical memory. The platform's firmware chooses it; this value
// is a placeholder of the simulated host (below 4 GB, clear of every BAR and DMA block the
// simulator hands out).
constexpr uint64_t kConfigWindowBase = 0xE0000000ull;
// Buses 0 to kConfigWindowLastBus are covered, 1 MB each.
constexpr uint32_t kConfigWindowLastBus = 255;
constexpr uint32_t kConfigWindowBusShift = 20;
constexpr uint32_t kConfigWindowDeviceShift = 15;
constexpr uint32_t kConfigWindowFunctionShift = 12;
constexpr uint64_t kConfigWindowSize = (uint64_t)(kConfigWindowLastBus + 1) << kConfigWindowBusShift;
constexpr uint32_t kConfigWindowFunctionSize = 1u << kConfigWindowFunctionShift;

// One place of the window: the function's location (segment 0) and the byte in its space.
struct ConfigWindowPlace {
    PciLocation location;
    uint32_t offset = 0;
};

// The physical address of byte `offset` of the function at `location`; nullopt for a location
// of another segment, a device above 31, a function above 7 or an offset past 4 KB.
std::optional<uint64_t> ConfigWindowAddress(const PciLocation& location, uint32_t offset = 0);
// The place of a physical address; nullopt outside the window.
std::optional<ConfigWindowPlace> ConfigWindowPlaceOf(uint64_t physical);
// Whether [physical, physical + length) lies inside the window (length 0: the address alone).
bool InConfigWindow(uint64_t physical, uint64_t length);

// Reads / writes `length` bytes at a physical address of the window (they may run over
// several functions). false when the range leaves the window or a function refuses it.
bool ReadConfigWindow(Host& host, uint64_t physical, void* data, size_t length);
bool WriteConfigWindow(Host& host, uint64_t physical, const void* data, size_t length);

}  // namespace hostsim::kernel
