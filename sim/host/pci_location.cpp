/*
 * Converts PCI addresses between structure and text. The four-field form is tried first, then the
 * short one with segment 0, and values are range-checked before being narrowed.
 */
#include "host/pci_location.h"

#include <cstdio>

namespace hostsim {

std::string PciLocation::text() const {
    char buf[32];
    snprintf(buf, sizeof(buf), "%04x:%02x:%02x.%x", segment, bus, device, function);
    return buf;
}

std::optional<PciLocation> PciLocation::parse(const std::string& text) {
    // Only hexadecimal digits and the two separators; sscanf alone would take signs,
    // blanks and "0x" prefixes.
    if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) {
        return std::nullopt;
    }
    unsigned s = 0, b = 0, d = 0, f = 0;
    int used = 0;
    // For "03:00.1" this stops at the dot with s already 3, so the second attempt resets s and
    // used.
    if (sscanf(text.c_str(), "%4x:%2x:%2x.%1x%n", &s, &b, &d, &f, &used) == 4 && (size_t)used == text.size()) {
    } else if (used = 0, s = 0;
               sscanf(text.c_str(), "%2x:%2x.%1x%n", &b, &d, &f, &used) == 3 && (size_t)used == text.size()) {
    } else {
        return std::nullopt;
    }
    // Two hex digits reach 0xff: device "1f" passes, "20" does not.
    if (d > 31 || f > 7) {
        return std::nullopt;
    }
    return PciLocation{(uint16_t)s, (uint8_t)b, (uint8_t)d, (uint8_t)f};
}

}  // namespace hostsim
