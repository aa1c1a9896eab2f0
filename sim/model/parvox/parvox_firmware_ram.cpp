// The mapped firmware RAM of the simulated Tqk and Vqh adapters.
#include "model/parvox/parvox_firmware_ram.h"

#include <cstring>

namespace hostsim::parvox {

namespace {

constexpr uint32_t kRamMagic = 0x50564B35u;  // changes whenever the layout does

}  // namespace

FirmwareRam::FirmwareRam(const std::string& functionFolder, const uint16_t* initialView)
    : file_(functionFolder, sizeof(FirmwareRamState)) {
    state_ = static_cast<FirmwareRamState*>(file_.data());
    if (state_->magic != kRamMagic) {
        memset(state_, 0, sizeof(FirmwareRamState));
        memcpy(state_->shadowRam, initialView, sizeof(state_->shadowRam));
        state_->magic = kRamMagic;
        madeNow_ = true;
    }
}

}  // namespace hostsim::parvox
