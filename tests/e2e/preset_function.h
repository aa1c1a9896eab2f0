// A function of a `hostsim create` preset that an end-to-end test updates: where it sits, how
// `-location` names it, the ids a package's device section gives, the package line that names
// its image; the package text of such an image, and the copy of a host a run starts from.
#pragma once

#include <filesystem>
#include <string>

namespace lumora_e2e {

struct PresetFunction {
    const char* preset;  // of `hostsim create`
    const char* location;
    const char* bus;  // the location as `-location` takes it
    const char* deviceId;
    const char* subsystemId;
    const char* imageLine;  // "NVM IMAGE" or "EEP IMAGE"
};

// The configuration file of one device section naming `image` for the function.
inline std::string PackageText(const PresetFunction& f, const std::string& image) {
    return std::string("CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: ") +
           f.deviceId + "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: " + f.subsystemId + "\n\t" + f.imageLine + ": " + image +
           "\nEND DEVICE\n";
}

// A fresh copy of the host folder `from` at `to` (what was there before removed); answers `to`.
inline std::string CopyHost(const std::string& from, const std::string& to) {
    std::filesystem::remove_all(to);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
    return to;
}

}  // namespace lumora_e2e
