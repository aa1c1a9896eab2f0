// The register-window PHY of 40-gigabit boards (see selk_window_phy.h).
#include "model/selk/selk_window_phy.h"

#include "model/function.h"

namespace hostsim::selk {

namespace {

// Takes a firmware image through a register window and then imitates the start of the PHY's
// processor. write stores each value first and then reacts to the registers that control the
// window, the reset and the start. read computes the start and image-check answers and returns the
// stored value otherwise.
constexpr uint16_t kWindowControl = 0xA817;
constexpr uint16_t kWindowDataLow = 0xA81B;
constexpr uint16_t kWindowDataHigh = 0xA81C;
constexpr uint16_t kOpenForImage = 0x0038;
constexpr uint16_t kImageCheck = 0x400D;
constexpr uint16_t kResetControl = 0x4191;
constexpr uint16_t kStart = 0x8000;
constexpr uint16_t kCheckGood = 0x4000;
constexpr uint16_t kCheckBad = 0x8000;
constexpr uint32_t kNever = 0xFFFFFFFF;

uint32_t key(uint8_t device, uint16_t reg) { return (uint32_t)device << 16 | reg; }

}  // namespace

uint16_t WindowPhy::read(uint8_t device, uint16_t reg) {
    if (reg == 0 && (device == 1 || device == 3)) {
        auto it = startReads_.find(device);
        if (it == startReads_.end()) {
            return registers_[key(device, reg)];
        }
        // The count drops before the answer is chosen: starting from 3, two reads give 0x8000 and
        // the third gives 0x2040, as do later ones. kNever is left alone, so a stuck start does
        // not count down.
        if (it->second != kNever && it->second > 0) {
            --it->second;
        }
        return it->second == 0 ? kWindowPhyRunning : kStart;
    }
    if (device == 0x1E && reg == kImageCheck) {
        return !image_.empty() && function_.fault("window_phy_check_fail") == 0 ? kCheckGood : kCheckBad;
    }
    return registers_[key(device, reg)];
}

void WindowPhy::write(uint8_t device, uint16_t reg, uint16_t value) {
    registers_[key(device, reg)] = value;
    if (device == 1 && reg == kWindowControl) {
        if (value == kOpenForImage) {
            windowOpen_ = true;
            image_.clear();
        } else {
            windowOpen_ = false;  // the closing sequence: the image is in
        }
        return;
    }
    if (device == 1 && windowOpen_ && reg == kWindowDataHigh) {
        high_ = value;
        return;
    }
    // The low half completes a word, so the high half must come first: 0x1234 then 0x5678 appends
    // 0x12345678.
    if (device == 1 && windowOpen_ && reg == kWindowDataLow) {
        image_.push_back((uint32_t)high_ << 16 | value);
        return;
    }
    if (device == 0x1E && reg == kResetControl && value == 1) {
        resetting_ = true;
        return;
    }
    if (reg == 0 && (device == 1 || device == 3) && value == kStart) {
        // The reset mark survives the start of device 1 and ends with that of device 3, so the
        // knob holds both only in that order.
        const bool stuck = resetting_ && function_.fault("phy_reset_stuck") != 0;
        startReads_[device] = stuck ? kNever : kWindowPhyStartReads;
        running_ = !stuck;
        if (device == 3) {
            resetting_ = false;
        }
    }
}

}  // namespace hostsim::selk
