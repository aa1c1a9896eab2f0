// The simulated sideband of the embedded generations and the internal PHY behind it.
#include "model/parvox/parvox_sideband.h"

#include "model/parvox/parvox_lane_test_registers.h"

namespace hostsim::parvox {

namespace {

// Models indirect access to PHY registers through a control word and a data word. writeControl()
// selects a target and register and loads data_ with its content; writeData() then stores to that
// selection, applying the side effects of link restarts. Registers are keyed by their full
// address, so the two ports keep separate values while port0Of() lets them share one set of rules.
constexpr uint32_t kAddressMask = 0x0FFFFFFF;
constexpr uint32_t kTargetShift = 28;
constexpr uint32_t kTargetMask = 0x7;
constexpr uint32_t kTargetKrPhy = 0;
constexpr uint32_t kTargetKx4Pcs = 2;
constexpr uint32_t kKx4LinkControl = 0x4C;
constexpr uint32_t kPort1 = 0x4000;  // port 1's registers sit this far above port 0's

// Port 0's registers of the internal PHY.
constexpr uint32_t kKrRegisters[] = {0x4010, 0x4200, 0x420C, 0x422C, 0x42A0, 0x436C, 0x4634, 0x4638, 0x4B00, 0x4E00,
                                     0x5054, 0x5520, 0x4100, 0x4224, 0x4228, 0x4294, 0x4C18, 0x4E08, 0x5900};
constexpr uint32_t kLinkStatus1 = 0x4200;
constexpr uint32_t kLinkControl1 = 0x420C;
constexpr uint32_t kPartnerBasePage = 0x436C;
constexpr uint32_t kFlexMask = 0x5054;
constexpr uint32_t kRestart = 1u << 31;
constexpr uint32_t kAutonegEnable = 1u << 29;
constexpr uint32_t kAutonegComplete = 1u << 28;
constexpr uint32_t kPartnerPause = 0x3u << 10;

// Folds 0x8000-0x9FFF onto port 0, so 0x8200 is treated as 0x4200; other addresses pass unchanged.
uint32_t port0Of(uint32_t reg) { return reg >= 0x8000 && reg < 0xA000 ? reg - kPort1 : reg; }

}  // namespace

uint32_t networkInterfaceSelect(uint16_t deviceId) {
    switch (deviceId) {
    case 0x15C2:
    case 0x15C3: return 0x00000500;
    case 0x15C4: return 0x20000001;
    case 0x15CE: return 0x290020FB;
    default: return 0;
    }
}

bool InternalPhySideband::known(uint32_t target, uint32_t reg) const {
    if (isLaneTestRegister(target, reg)) {
        return true;
    }
    if (target == kTargetKx4Pcs) {
        return reg == kKx4LinkControl;
    }
    if (target != kTargetKrPhy) {
        return false;
    }
    const uint32_t base = port0Of(reg);
    for (uint32_t r : kKrRegisters) {
        if (r == base) {
            return true;
        }
    }
    return false;
}

uint32_t InternalPhySideband::phyRegister(uint32_t target, uint32_t reg) const {
    // The partner's page is fixed on both ports, with both pause bits set.
    if (target == kTargetKrPhy && port0Of(reg) == kPartnerBasePage) {
        return kPartnerPause;
    }
    const auto it = registers_.find(keyOf(target, reg));
    return it == registers_.end() ? 0 : it->second;
}

void InternalPhySideband::writeControl(uint32_t value) {
    control_ = value;
    // A control word of 0x2000004C selects target 2, register 0x4C.
    const uint32_t target = value >> kTargetShift & kTargetMask;
    const uint32_t reg = value & kAddressMask;
    // A word with bit 31 set, or naming an unknown register, latches nothing: data_ keeps its old
    // content and later data writes reach no register.
    latched_ = (value & kRestart) == 0 && known(target, reg);
    if (latched_) {
        data_ = phyRegister(target, reg);
    }
}

void InternalPhySideband::writeData(uint32_t value) {
    data_ = value;
    if (!latched_) {
        return;
    }
    const uint32_t target = control_ >> kTargetShift & kTargetMask;
    const uint32_t reg = control_ & kAddressMask;
    const uint32_t base = target == kTargetKrPhy ? port0Of(reg) : 0;
    // The distance from port 0, 0 or 0x4000 for the KR PHY, so a restart through 0x820C updates
    // the status at 0x8200.
    const uint32_t port = reg - base;
    if (target == kTargetKrPhy && (base == kLinkStatus1 || base == kPartnerBasePage)) {
        return;  // the PHY's own state
    }
    if (target == kTargetKrPhy && base == kLinkControl1 && (value & kRestart) != 0) {
        uint32_t& status = registers_[keyOf(target, kLinkStatus1 + port)];
        // Negotiation finishes within the write itself: 0xA0000000 sets the complete bit in the
        // status, and a restart without the enable bit clears it.
        status = (value & kAutonegEnable) != 0 ? status | kAutonegComplete : status & ~kAutonegComplete;
    }
    // The stuck setting affects the flex mask register alone; a link control restart still clears.
    const bool stuck = target == kTargetKrPhy && base == kFlexMask && restartStuck_;
    if (!stuck && ((target == kTargetKrPhy && (base == kLinkControl1 || base == kFlexMask)) ||
                   (target == kTargetKx4Pcs && reg == kKx4LinkControl))) {
        // Only the stored value loses the bit; data_ holds the word as written until the next
        // control write reloads it.
        value &= ~kRestart;  // a restart runs at once
    }
    registers_[keyOf(target, reg)] = value;
}

}  // namespace hostsim::parvox
