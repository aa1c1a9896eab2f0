// The compliance test modes of the simulated gigabit PHYs (vosk_phy_test_modes.h).
#include "model/vosk/vosk_phy_test_modes.h"

#include <cstdio>
#include <string>

namespace hostsim::vosk {

namespace {

constexpr uint16_t kHigh0141 = 0x0141;
constexpr uint16_t kHigh02A8 = 0x02A8;
constexpr uint16_t kHigh004D = 0x004D;
constexpr uint16_t kHigh0154 = 0x0154;
constexpr uint16_t kHigh67C9 = 0x67C9;

constexpr uint32_t kRegMmdControl = 13;
constexpr uint32_t kRegMmdData = 14;
constexpr uint32_t kRegWindowAddress = 16;
constexpr uint32_t kRegWindowData = 17;
constexpr uint32_t kRegExtended = 18;
constexpr uint32_t kRegTestPattern = 26;
constexpr uint32_t kRegDebugAddress = 29;
constexpr uint32_t kRegDebugData = 30;

constexpr uint16_t kM88PatternBits = 0x000C;
constexpr uint16_t kM88DebugPattern = 2;
constexpr uint16_t kYqpPatternBits = 0x000F;
constexpr uint16_t k004DDebug100 = 0x10;
constexpr uint16_t k004DBits100 = 0x00E0;
constexpr uint16_t k004DDebug10 = 0x12;
constexpr uint16_t k004DBits10 = 0x0023;
constexpr uint32_t kMmdDevice = 31;
constexpr uint16_t kMmdGenerator = 0x0FA0;
constexpr uint16_t kMmdGeneratorOn = 3;
constexpr uint16_t kMmdSource = 0x0FA1;
constexpr uint16_t kMmdPattern = 0x0FA3;

struct WindowPattern {
    uint32_t id;
    uint16_t address;
};
constexpr WindowPattern kWindowPatterns[] = {
    {0x01540050, 0x888B}, {0x015403A0, 0x888B}, {0x01540090, 0x38AD}, {0x015403B0, 0x38B5}, {0x015400A0, 0xB413},
};

std::string hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof(text), "0x%X", value);
    return text;
}

}  // namespace

// The pattern address is looked up by the full 32-bit identifier, while observe() branches on the
// upper half alone. A 0x0154 PHY that is not in the table keeps address 0 and so takes no 100 Mb/s
// pattern.
PhyTestModes::PhyTestModes(uint32_t id) : high_((uint16_t)(id >> 16)) {
    for (const WindowPattern& w : kWindowPatterns) {
        if (w.id == id) {
            windowPattern_ = w.address;
        }
    }
}

// An indirect access arrives as separate writes, so the address is remembered here until its data
// comes; the address has to be written first. Writing the test bits as 0 clears the stored pattern
// again.
void PhyTestModes::observe(uint32_t page, uint32_t reg, uint16_t value) {
    if (reg == kPhyRegControl) {
        // Each write to register 0 replaces the flag, so the last one before reset() decides
        // whether the test signals survive.
        softReset_ = (value & kPhyControlReset) != 0;
        return;
    }
    if (reg == kPhyRegGigabitControl) {
        // For example 0x4000 gives (0x4000 & 0xE000) >> 13 = 2; with the three bits clear the mode
        // returns to 0.
        gigabitMode_ = (uint16_t)((value & kGigabitTestModeMask) >> kGigabitTestModeShift);
        return;
    }
    switch (high_) {
    case kHigh0141:
        if (page == 0 && reg == kRegTestPattern) {
            pattern100_ = value & kM88PatternBits;
            // Tells the two ways of setting the pattern apart for reset(), which puts the bits
            // back in page 0 only when they came through register 26.
            patternRegister_ = reg;
        } else if (reg == kRegDebugAddress) {
            debugAddress_ = value;
        } else if (reg == kRegDebugData && debugAddress_ == kM88DebugPattern) {
            pattern100_ = value & kM88PatternBits;
            patternRegister_ = reg;
        }
        return;
    case kHigh02A8:
        if (page == 0 && reg == kRegExtended) {
            pattern100_ = value & kYqpPatternBits;
        }
        return;
    case kHigh004D:
        if (reg == kRegDebugAddress) {
            debugAddress_ = value;
        } else if (reg == kRegDebugData && debugAddress_ == k004DDebug100) {
            pattern100_ = value & k004DBits100;
        } else if (reg == kRegDebugData && debugAddress_ == k004DDebug10) {
            pattern10_ = value & k004DBits10;
        }
        return;
    case kHigh0154:
        // The test for a nonzero windowPattern_ is needed because windowAddress_ starts at 0:
        // without it, an identifier that has no pattern address would take data written at address
        // 0 as a pattern.
        if (reg == kRegWindowAddress) {
            windowAddress_ = value;
        } else if (reg == kRegWindowData && windowPattern_ != 0 && windowAddress_ == windowPattern_) {
            pattern100_ = value;
        }
        return;
    case kHigh67C9:
        // Bits 15..14 of the control value choose the step: 0 makes a data write the address,
        // anything else makes it data for the device in bits 4..0. Writing 0x001F to 13, 0x0FA0 to
        // 14, 0x401F to 13 and 3 to 14 stores mmd_[0x0FA0] = 3, which active() takes as a running
        // generator.
        if (reg == kRegMmdControl) {
            mmdControl_ = value;
        } else if (reg == kRegMmdData && (mmdControl_ >> 14) == 0) {
            mmdAddress_ = value;
        } else if (reg == kRegMmdData && (mmdControl_ & 0x1F) == kMmdDevice) {
            mmd_[mmdAddress_] = value;
        }
        return;
    default: return;
    }
}

void PhyTestModes::reset(std::map<uint32_t, uint16_t>* page0) {
    // The flag is used up here, so a later reset with no new write to register 0 counts as a hard
    // one and ends the test.
    const bool soft = softReset_;
    softReset_ = false;
    // Both kinds of reset drop the remembered addresses; an indirect access afterwards must send
    // its address again.
    debugAddress_ = windowAddress_ = mmdControl_ = mmdAddress_ = 0;
    if (!soft) {
        gigabitMode_ = pattern100_ = pattern10_ = 0;
        mmd_.clear();
        return;
    }
    (*page0)[kPhyRegGigabitControl] |= gigabitTestBits();
    if (high_ == kHigh0141 && patternRegister_ == kRegTestPattern) {
        (*page0)[kRegTestPattern] |= pattern100_;
    } else if (high_ == kHigh02A8) {
        (*page0)[kRegExtended] |= pattern100_;
    }
}

bool PhyTestModes::active() const {
    const auto generator = mmd_.find(kMmdGenerator);
    return gigabitMode_ != 0 || pattern100_ != 0 || pattern10_ != 0 ||
           (generator != mmd_.end() && generator->second == kMmdGeneratorOn);
}

nlohmann::json PhyTestModes::show() const {
    if (gigabitMode_ != 0) {
        return {{"mode", "1000BASE-T test mode " + std::to_string(gigabitMode_)}, {"pattern", hex(gigabitTestBits())}};
    }
    if (pattern100_ != 0) {
        return {{"mode", "100 Mb/s test pattern"}, {"pattern", hex(pattern100_)}};
    }
    if (pattern10_ != 0) {
        return {{"mode", "10 Mb/s test pattern"}, {"pattern", hex(pattern10_)}};
    }
    // The three modes above are 0 by now, so active() can be true only through the generator. A
    // source or pattern register never written shows as 0x0.
    if (active()) {
        const auto pattern = mmd_.find(kMmdPattern);
        const auto source = mmd_.find(kMmdSource);
        return {{"mode", "test pattern generator"},
                {"source", hex(source == mmd_.end() ? 0 : source->second)},
                {"pattern", hex(pattern == mmd_.end() ? 0 : pattern->second)}};
    }
    return {{"mode", "normal"}};
}

}  // namespace hostsim::vosk
