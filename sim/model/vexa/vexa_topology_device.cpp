// The external PHY's own NVM programmed by the firmware (see vexa_topology_device.h).
#include "model/vexa/vexa_topology_device.h"

#include <cstring>

#include "model/function.h"
#include "model/vexa/vexa_external_phy.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_topology_image.h"

namespace hostsim::vexa {

namespace {

// Serves a program and a read command on a small file-backed record that holds the version the PHY
// runs. Programming copies the announced topology image's version into the record, and reading
// goes through firmwareVersion, which falls back to the unprogrammed version while the record is
// erased or cannot be read. Both commands need a PHY part set for the function.
constexpr uint16_t kOpcodeProgram = 0x06F2;
constexpr uint16_t kRcIoError = 5;
constexpr uint32_t kStoreSize = 16;  // the version bytes the PHY runs, erased while unprogrammed
constexpr uint32_t kReadMax = 8;

}  // namespace

TopologyDevice::TopologyDevice(Function& function, NvmEngine& nvm) : function_(function), nvm_(nvm) {}
// Defined here because the header only declares FlashStore, and deleting the unique_ptr's object
// needs the complete type.
TopologyDevice::~TopologyDevice() = default;

FlashStore& TopologyDevice::memory() {
    if (!store_) {
        store_ = std::make_unique<FlashStore>(function_.folder() + "/memory/phy_firmware.bin", kStoreSize);
    }
    return *store_;
}

std::optional<std::array<uint32_t, 2>> TopologyDevice::programmableVersion() const {
    const int64_t part = function_.fault("netlist_phy_part");
    const auto image = announcedTopologyImage(function_, nvm_);
    // The part is compared at 64 bits, so a setting above 255 matches no image instead of being
    // cut to a byte.
    if (part <= 0 || !image || image->part != part || (image->flags & kTopologyImageProgrammingEnabled) == 0) {
        return std::nullopt;
    }
    return std::array<uint32_t, 2>{image->versionHigh, image->versionLow};
}

std::array<uint8_t, 8> TopologyDevice::firmwareVersion() {
    std::array<uint8_t, 8> version = unprogrammedPhyFirmwareVersion(function_);
    uint8_t stored[8];
    if (memory().read(0, stored, sizeof stored) && !memory().erased(0, sizeof stored)) {
        memcpy(version.data(), stored, sizeof stored);
    }
    return version;
}

uint16_t TopologyDevice::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    if (function_.fault("netlist_phy_part") <= 0) {
        return kRcNoEntry;  // no PHY node behind the adapter
    }
    if (d.opcode() == kOpcodeProgram) {
        const auto announced = programmableVersion();
        if (!announced) {
            return kRcNotPermitted;
        }
        if (function_.fault("topology_program_fail") != 0) {
            return kRcIoError;
        }
        uint8_t version[8];
        // The words are copied as they lie in memory: on a little-endian host, high word
        // 0x01020304 becomes bytes 04 03 02 01.
        memcpy(version, &(*announced)[0], 4);
        memcpy(version + 4, &(*announced)[1], 4);
        return memory().replace(0, version, sizeof version) ? kRcOk : kRcIoError;
    }
    // A read of 1..8 bytes at the offset of the PHY's NVM: its leading bytes are the version.
    const uint32_t offset = d.u32(20);
    if (buffer.empty() || buffer.size() > kReadMax) {
        return kRcInvalid;
    }
    const std::array<uint8_t, 8> version = firmwareVersion();
    for (size_t i = 0; i < buffer.size(); i++) {
        // Summed at 64 bits so that an offset near 0xFFFFFFFF does not wrap round to the version
        // bytes. Four bytes from offset 6 give version bytes 6 and 7, then two zeros.
        const uint64_t at = (uint64_t)offset + i;
        buffer[i] = at < version.size() ? version[at] : 0;
    }
    dataBack = true;
    return kRcOk;
}

}  // namespace hostsim::vexa
