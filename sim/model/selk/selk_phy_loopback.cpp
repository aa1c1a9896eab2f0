// The loopbacks of the 0x1589 board's copper PHY (selk_phy_loopback.h).
#include "model/selk/selk_phy_loopback.h"

#include "model/function.h"

namespace hostsim::selk {

namespace {

constexpr uint16_t kDevice = 0x1589;
constexpr uint8_t kLineDevice = 1;
constexpr uint16_t kLineRegister = 0xE400;
constexpr uint16_t kLineOn = 0x8000;
constexpr uint8_t kSystemDevice = 4;
constexpr uint16_t kSystemRegister = 0xC444;
constexpr uint16_t kSystemOn = 0x0800;
constexpr uint16_t kStatusRegister = 0xE812;
constexpr uint16_t kStatusLoopback = 0x3310;
constexpr uint8_t kAutonegDevice = 7;
constexpr uint16_t kAutonegStatus = 1;
constexpr uint16_t kAutonegLinkUp = 0x24;

}  // namespace

bool CopperPhyLoopback::servesDevice(uint16_t deviceId) { return deviceId == kDevice; }

// Either bit alone is enough. Other bits written to the two registers are stored and read back but
// turn nothing on.
bool CopperPhyLoopback::on() const { return (line_ & kLineOn) != 0 || (system_ & kSystemOn) != 0; }

bool CopperPhyLoopback::read(uint8_t device, uint16_t reg, uint16_t& value) const {
    if (device == kLineDevice && reg == kLineRegister) {
        value = line_;
    } else if (device == kSystemDevice && reg == kSystemRegister) {
        value = system_;
    } else if (device == kSystemDevice && reg == kStatusRegister) {
        // Worked out at each read from the two control registers, so the status can't lag behind a
        // write or a reset.
        value = on() ? kStatusLoopback : 0;
    } else if (device == kAutonegDevice && reg == kAutonegStatus) {
        value = on() ? kAutonegLinkUp : 0;
    } else {
        // Not a loopback register: the value is left untouched for the caller.
        return false;
    }
    return true;
}

bool CopperPhyLoopback::write(uint8_t device, uint16_t reg, uint16_t value) {
    if (device == kLineDevice && reg == kLineRegister) {
        line_ = value;
    } else if (device == kSystemDevice && reg == kSystemRegister) {
        system_ = value;
    } else {
        // The two status registers end up here as well, since only the control registers take
        // writes.
        return false;
    }
    return true;
}

// The knob is looked up only while a loopback is on. It affects the frames alone, so the status
// registers still report the loopback.
bool CopperPhyLoopback::turnsFrames() const { return on() && function_.fault("phy_loopback_ignored") == 0; }

// With both registers at 0 the status reads fall back to 0 too.
void CopperPhyLoopback::reset() {
    line_ = 0;
    system_ = 0;
}

}  // namespace hostsim::selk
