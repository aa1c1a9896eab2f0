// A PCI function's address on the simulated host: segment, bus, device and function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hostsim {

struct PciLocation {
    uint16_t segment = 0;
    uint8_t bus = 0;
    uint8_t device = 0;    // 0-31
    uint8_t function = 0;  // 0-7

    // "SSSS:BB:DD.F" in hexadecimal, the form the host's NIC list prints.
    std::string text() const;
    // Accepts "SSSS:BB:DD.F" and "BB:DD.F" (hexadecimal); nullopt for anything else.
    static std::optional<PciLocation> parse(const std::string& text);
    // One number per location (segment, bus, device, function in that order of weight):
    // the key of an index of functions.
    uint64_t key() const { return (uint64_t)segment << 24 | (uint64_t)bus << 16 | (uint64_t)device << 8 | function; }

    auto operator<=>(const PciLocation&) const = default;
};

}  // namespace hostsim
