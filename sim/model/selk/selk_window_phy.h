// The PHY of devices 0x0DD2, 0x101F and 0x15FF, whose firmware the host loads into its RAM
// through a register window (no NVM of its own). Registers (device.register):
//   1.A817 window control, 1.A819 / 1.A81A address, 1.A81B / 1.A81C data (low, high): once
//          the window is opened for the image (1.A817 = 0x0038 after the preparation), each
//          image word is written high half to 1.A81C, then low half to 1.A81B
//          until another write of 1.A817 (the closing sequence) ends the image
//   1.0000 written 0x8000 after the closing sequence
//          starts the PHY's processor: it then reads 0x2040 after kWindowPhyStartReads reads
//   1E.400D the image check: 0x4000 for an image of at least one word, 0x8000 (negative,
//          bad) with the knob window_phy_check_fail or an empty image
//   1E.4191 = 1, then 1.0000 = 0x8000 and 3.0000 = 0x8000: a reset; each of 1.0000 and 3.0000
//          reads 0x2040 after kWindowPhyStartReads reads (never with the knob phy_reset_stuck)
// Other registers are plain.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace hostsim {
class Function;
}

namespace hostsim::selk {

constexpr uint32_t kWindowPhyStartReads = 3;
constexpr uint16_t kWindowPhyRunning = 0x2040;

class WindowPhy {
public:
    explicit WindowPhy(Function& function) : function_(function) {}
    uint16_t read(uint8_t device, uint16_t reg);
    void write(uint8_t device, uint16_t reg, uint16_t value);

    // The image words the last upload wrote.
    const std::vector<uint32_t>& image() const { return image_; }
    bool running() const { return running_; }

private:
    Function& function_;
    std::map<uint32_t, uint16_t> registers_;
    std::vector<uint32_t> image_;
    uint16_t high_ = 0;
    bool windowOpen_ = false;
    bool running_ = false;
    bool resetting_ = false;
    std::map<uint8_t, uint32_t> startReads_;  // device -> reads left before 0x0000 reads 0x2040
};

}  // namespace hostsim::selk
