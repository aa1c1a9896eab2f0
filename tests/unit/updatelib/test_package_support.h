// Shared by the firmware-package and image-handle tests: little-endian fields of a byte
// buffer and the package the simulator's writer makes for them.
#pragma once

#include <cstdint>
#include <vector>

#include "kor_os.h"
#include "model/vexa/vexa_update_package.h"

namespace package_test {

using Bytes = std::vector<uint8_t>;

inline uint16_t Le16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
inline void SetLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = (uint8_t)(v >> (8 * i));
    }
}

// An 8 MB image of device 0x1592 with ETrack 0x80001234, NVM 4.50, Option ROM 2.0.6 and
// netlist 1.5.2.9, in a package whose version text is "package 4.50".
inline hostsim::vexa::UpdateImageOptions PackageOptions() {
    hostsim::vexa::UpdateImageOptions o;
    o.image.deviceId = 0x1592;
    o.image.flashSize = 8u << 20;
    o.image.versions.etrack = 0x80001234;
    o.image.versions.nvmVersion = 0x4050;
    o.image.versions.oromVersion = 0x02000600;
    o.image.versions.netlistVersion = {1, 5, 2, 9};
    o.ids = {0x1E6C, 0x1592, 0x1E6C, 0x0002, 0x02};
    o.packageVersion = "package 4.50";
    return o;
}

}  // namespace package_test
