/*
 * Turns a host description into one that Host::create can take, with its function list swapped for
 * copies of a single entry spread over consecutive buses and everything else, such as the
 * settings, carried over.
 */
#include "host/function_copies.h"

#include <cstdio>

#include "host/host.h"
#include "host/pci_location.h"

namespace hostsim {

nlohmann::json withFunctionCopies(const nlohmann::json& description, const std::string& location, int count) {
    const auto at = PciLocation::parse(location);
    if (!at) {
        throw HostError("not a PCI location: \"" + location + "\"");
    }
    // The last copy lands on bus + count - 1: from bus 0xfe, two copies end at 0xff and pass,
    // three are refused. This keeps the narrowing to uint8_t below from wrapping.
    if (count < 1 || at->bus + count - 1 > 0xff) {
        throw HostError("cannot make " + std::to_string(count) + " copies from bus " + std::to_string(at->bus));
    }
    const nlohmann::json* original = nullptr;
    if (description.contains("functions")) {
        for (const nlohmann::json& function : description["functions"]) {
            const auto place = PciLocation::parse(function.value("location", std::string()));
            // Parsed keys are compared, not the text; entries whose location does not parse are
            // skipped, and the last match wins.
            if (place && place->key() == at->key()) {
                original = &function;
            }
        }
    }
    if (original == nullptr) {
        throw HostError("no function at " + location + " to copy");
    }
    nlohmann::json functions = nlohmann::json::array();
    for (int n = 0; n < count; ++n) {
        nlohmann::json copy = *original;
        PciLocation place = *at;
        place.bus = (uint8_t)(at->bus + n);
        copy["location"] = place.text();
        copy.erase("cable");  // the port at its other end is not among the copies
        // Numbering restarts at vmnic0 whatever the original's name, since create refuses an
        // interface name used twice.
        if (!copy.value("interface", std::string()).empty()) {
            copy["interface"] = "vmnic" + std::to_string(n);
        }
        functions.push_back(copy);
    }
    nlohmann::json result = description;
    result["functions"] = functions;
    return result;
}

}  // namespace hostsim
