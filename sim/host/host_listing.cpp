// Listings kept per change of the host's state.
#include "host/host_listing.h"

#include <fstream>

#include "host/host.h"
#include "host/host_files.h"

namespace hostsim {

namespace {

// The first line of a kept listing: this word and the change it was built at.
constexpr char kListingHeader[] = "hostsim_listing";

std::string listingPath(const std::string& hostDir, const std::string& name) { return hostDir + "/state/" + name; }

std::string headerFor(uint64_t change) { return std::string(kListingHeader) + " " + std::to_string(change) + "\n"; }

}  // namespace

std::optional<std::string> keptListing(const std::string& hostDir, const std::string& name, uint64_t change) {
    std::ifstream in(listingPath(hostDir, name), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Read in one piece: the NIC list of a large host is a few tens of kilobytes.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size <= 0) {
        return std::nullopt;
    }
    std::string text((size_t)size, '\0');
    if (!in.read(text.data(), size)) {
        return std::nullopt;
    }
    const std::string header = headerFor(change);
    if (text.compare(0, header.size(), header) != 0) {
        return std::nullopt;
    }
    return text.substr(header.size());
}

void keepListing(const std::string& hostDir, const std::string& name, uint64_t change, const std::string& text) {
    try {
        files::writeText(listingPath(hostDir, name), headerFor(change) + text);
    } catch (const HostError&) {
        // Not kept: the next run builds the listing again.
    }
}

}  // namespace hostsim
