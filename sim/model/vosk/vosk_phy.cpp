// The simulated gigabit PHY and the MDI control register.
#include "model/vosk/vosk_phy.h"

namespace hostsim::vosk {

namespace {

constexpr uint32_t kRegControl = 0;
constexpr uint32_t kRegStatus = 1;
constexpr uint32_t kRegId1 = 2;
constexpr uint32_t kRegId2 = 3;
constexpr uint32_t kRegMmdControl = 13;
constexpr uint32_t kRegMmdData = 14;
constexpr uint32_t kRegPageSelect = 22;
constexpr uint32_t kRegPageSelectHigh = 31;
constexpr uint32_t kRegGqggHighPage = 29;
constexpr uint32_t kRegWakeupAddress = 17;
constexpr uint32_t kRegWakeupData = 18;
constexpr uint16_t kControlReset = 0x8000;
constexpr uint16_t kControlPowerOn = 0x1140;  // autonegotiation on, full duplex, 1000 Mb/s
constexpr uint16_t kStatusPowerOn = 0x7949;
constexpr uint16_t kStatusLink = 0x0004;
constexpr uint16_t kStatusAutonegDone = 0x0020;

}  // namespace

void Phy::powerOn() {
    registers_.clear();
    wakeup_.clear();
    mmd_.clear();
    page_ = highPage_ = 0;
    mmdControl_ = mmdAddress_ = wakeupAddress_ = debugAddress_ = 0;
    debug_.clear();
    registers_[key(0, kRegControl)] = kControlPowerOn;
}

bool Phy::wakeupOpen() const {
    auto it = registers_.find(key(kPhyPortControlPage, kRegWakeupAddress));
    return page_ == kPhyWakeupPage && it != registers_.end() && (it->second & kPhyWakeupEnable) != 0;
}

uint16_t Phy::paged(uint32_t page, uint32_t reg) const {
    auto it = registers_.find(key(reg < 16 ? 0 : page, reg));
    return it == registers_.end() ? 0 : it->second;
}

uint16_t Phy::wakeup(uint32_t reg) const {
    auto it = wakeup_.find(reg);
    return it == wakeup_.end() ? 0 : it->second;
}

uint16_t Phy::debug(uint32_t reg) const {
    auto it = debug_.find(reg);
    return it == debug_.end() ? 0 : it->second;
}

uint16_t Phy::mmd(uint32_t device, uint32_t address) const {
    auto it = mmd_.find(device << 16 | address);
    return it == mmd_.end() ? 0 : it->second;
}

uint16_t Phy::read(uint32_t reg, bool linkUp) {
    switch (reg) {
    case kRegStatus: return (uint16_t)(kStatusPowerOn | (linkUp ? kStatusLink | kStatusAutonegDone : 0));
    case kRegId1: return (uint16_t)(id_ >> 16);
    case kRegId2: return (uint16_t)(id_ & 0xFFFF);
    case kRegMmdControl: return mmdControl_;
    case kRegMmdData:
        if ((mmdControl_ >> 14) == 0) {
            return mmdAddress_;
        }
        return mmd(mmdControl_ & 0x1F, mmdAddress_);
    case kRegPageSelect: return (uint16_t)page_;
    default: break;
    }
    if (gqgg_) {
        if (reg == kRegGqggHighPage) {
            return (uint16_t)highPage_;
        }
    } else if (reg == kRegPageSelectHigh) {
        return (uint16_t)(page_ << 5);
    }
    if (debugPort_ != 0 && reg == debugPort_) {
        return debugAddress_;
    }
    if (debugPort_ != 0 && reg == debugPort_ + 1) {
        return debug(debugAddress_);
    }
    if (wakeupOpen() && reg == kRegWakeupAddress) {
        return wakeupAddress_;
    }
    if (wakeupOpen() && reg == kRegWakeupData) {
        return wakeup(wakeupAddress_);
    }
    return paged(pageOf(reg), reg);
}

void Phy::write(uint32_t reg, uint16_t value) {
    switch (reg) {
    case kRegControl:
        if ((value & kControlReset) != 0) {
            powerOn();
            return;
        }
        break;
    case kRegStatus:
    case kRegId1:
    case kRegId2: return;  // read-only
    case kRegMmdControl: mmdControl_ = value; return;
    case kRegMmdData:
        if ((mmdControl_ >> 14) == 0) {
            mmdAddress_ = value;
        } else {
            mmd_[(uint32_t)(mmdControl_ & 0x1F) << 16 | mmdAddress_] = value;
        }
        return;
    case kRegPageSelect: page_ = value; return;
    default: break;
    }
    if (gqgg_) {
        if (reg == kRegGqggHighPage) {
            highPage_ = value;
            return;
        }
    } else if (reg == kRegPageSelectHigh) {
        page_ = value >> 5;
        return;
    }
    if (debugPort_ != 0 && reg == debugPort_) {
        debugAddress_ = value & 0x3F;
        return;
    }
    if (debugPort_ != 0 && reg == debugPort_ + 1) {
        debug_[debugAddress_] = value;
        return;
    }
    if (wakeupOpen() && reg == kRegWakeupAddress) {
        wakeupAddress_ = value;
        return;
    }
    if (wakeupOpen() && reg == kRegWakeupData) {
        wakeup_[wakeupAddress_] = value;
        return;
    }
    registers_[key(reg < 16 ? 0 : pageOf(reg), reg)] = value;
}

void Mdic::write(uint32_t value, const MdicWire& wire) {
    const uint32_t reg = (value >> kMdicRegisterShift) & 0x1F;
    const uint32_t address = (value >> kMdicAddressShift) & 0x1F;
    const bool isRead = (value & kMdicRead) != 0;
    const bool isWrite = (value & kMdicWrite) != 0;
    uint32_t result = value & ~(kMdicReady | kMdicError);
    if (!isRead && !isWrite) {
        value_ = result | kMdicReady;
        return;
    }
    if (wire.stuck) {
        value_ = result;  // never ready
        return;
    }
    if (wire.phy == nullptr || (address != wire.address && address != wire.extraAddress) || wire.error) {
        value_ = result | kMdicReady | kMdicError;  // no PHY answered
        return;
    }
    if (isRead) {
        result = (result & ~kMdicDataMask) | wire.phy->read(reg, wire.linkUp);
    } else {
        wire.phy->write(reg, (uint16_t)(value & kMdicDataMask));
    }
    value_ = result | kMdicReady;
}

}  // namespace hostsim::vosk
