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

    auto operator<=>(const PciLocation&) const = default;
};

}  // namespace hostsim
