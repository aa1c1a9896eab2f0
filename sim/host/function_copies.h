// A host description cut to copies of one of its functions, for hosts of many adapters alike.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace hostsim {

// The description with its functions replaced by `count` copies of the one at `location`:
// the first at that location, the others on the next buses upward (device and function
// numbers kept), interfaces "vmnic0" upward when the function has one. Throws HostError for
// no function there, a count below 1, or copies that would run past bus 0xff.
nlohmann::json withFunctionCopies(const nlohmann::json& description, const std::string& location, int count);

}  // namespace hostsim
