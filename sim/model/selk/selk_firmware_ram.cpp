// The mapped firmware RAM of the simulated 40-gigabit adapter.
#include "model/selk/selk_firmware_ram.h"

#include <cstring>

namespace hostsim::selk {

namespace {

constexpr uint32_t kRamMagic = 0x4B4C4559u;  // changes whenever the layout does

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

}  // namespace hostsim::selk
