// Listings a host command builds from the host's whole state (the NIC list names every
// function of the host), kept in DIR/state/<name> together with the change counter they were
// built at. A command run again before any change prints the kept text instead of reading
// every function's file; the first run after a change builds it anew, so what it prints is
// always what the host's state gives at that moment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hostsim {

// The listing kept under `name` when it was built at change `change`; nothing when it was
// built at another change, or none is kept.
std::optional<std::string> keptListing(const std::string& hostDir, const std::string& name, uint64_t change);

// Keeps `text` as the listing `name` built from the state the host had at change `change`
// (the counter read before the state was). The file is replaced atomically; a listing that
// cannot be kept is simply built again next time.
void keepListing(const std::string& hostDir, const std::string& name, uint64_t change, const std::string& text);

}  // namespace hostsim
