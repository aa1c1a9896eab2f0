// The simulated adapter's PTP timers, PHY timer and transmit timestamps.
#include "model/vexa/vexa_ptp_timer.h"

#include <cstring>

#include "model/function.h"

namespace hostsim::vexa {

namespace {

// Models source timers and PHY timers that never tick: each keeps a base time, the host time it
// was taken at and an increment, and the current time is worked out when somebody asks. Register
// writes and sideband messages fill plain register stores, and the execute write makes runCommand
// apply the prepared values to a source timer and then, if the PHY was prepared too, to its PHY
// twin. Any change of rate or enable state has to rebase the timer first, or time already passed
// would be counted at the new setting. Departing PTP frames sample one of these timers.
constexpr uint32_t kRegEnable = 0x88808;
constexpr uint32_t kRegEnableStatus = 0x888C0;
constexpr uint32_t kRegCommand = 0x88810;
constexpr uint32_t kRegCommandSync = 0x88814;
constexpr uint32_t kRegCommandClear = 0x88818;
constexpr uint32_t kRegSemaphore = 0x88880;
constexpr uint32_t kRegDirectTime = 0x888C8;    // fraction; + 8 low, + 0x10 high
constexpr uint32_t kRegShadowTime = 0x888E0;    // fraction; + 8 low, + 0x10 high
constexpr uint32_t kRegShadowAdjust = 0x88908;  // low; + 8 high
constexpr uint32_t kRegIncval = 0x88918;        // low; + 8 high
constexpr uint32_t kRegHostTsLow = 0x1E5000;
constexpr uint32_t kRegHostTsHigh = 0x1E5800;
constexpr uint32_t kRegHostTsReadyLow = 0x1E2000;
constexpr uint32_t kRegHostTsReadyHigh = 0x1E2020;
constexpr uint32_t kExecute = 3;

constexpr uint32_t kPhyCommand = 0x3000344;
constexpr uint32_t kPhyTimeSync = 0x3000348;
constexpr uint32_t kPhyShadowTime = 0x3000368;    // + 0x20 t: fraction; + 4 ns 31:0
constexpr uint32_t kPhyShadowAdjust = 0x3000378;  // + 0x20 t: low; + 4 high
constexpr uint32_t kPhyTimestamps = 0x3090000;
constexpr uint32_t kPhyTimestampsEnd = 0x30A0000;
constexpr uint32_t kPhyPortStride = 0x1000;

constexpr uint8_t kCmdInitTime = 0x01;
constexpr uint8_t kCmdInitIncval = 0x02;
constexpr uint8_t kCmdAdjust = 0x04;
constexpr uint8_t kCmdAdjustAt = 0x0C;
constexpr uint8_t kCmdReadTime = 0x80;

constexpr uint64_t kNsPerSecond = 1000000000ull;
constexpr uint16_t kTypeVlan = 0x8100;

// The slot of a timer register (t = 0 or 1) at `base` + 4t, or -1.
int timerOf(uint32_t offset, uint32_t base) { return offset == base ? 0 : offset == base + 4 ? 1 : -1; }

// Network byte order, high byte first: 0x81, 0x00 reads as 0x8100.
uint16_t be16(const std::vector<uint8_t>& f, size_t at) { return (uint16_t)(f[at] << 8 | f[at + 1]); }

}  // namespace

PtpTimer::PtpTimer(Function& function, Clock clock) : function_(function), clock_(std::move(clock)) {}

// Times are fixed point with 32 fraction bits below the nanosecond. Elapsed host time becomes
// clock ticks, scaled by the drift (1000 ppb runs the clock one millionth fast), and each tick
// adds incval. Dividing once before multiplying by incval keeps the intermediate product small
// within 128 bits.
unsigned __int128 PtpTimer::value(Timer& timer, uint64_t now) {
    // A stopped timer shows its base. The second test keeps the unsigned subtraction below from
    // wrapping when the host time lies before the base.
    if (!timer.enabled || now < timer.baseNs) {
        return timer.base;
    }
    const int64_t drift = function_.fault("ptp_drift_ppb");
    const unsigned __int128 hz = (unsigned __int128)kPtpClockHz * (unsigned __int128)(int64_t)(kNsPerSecond + drift);
    unsigned __int128 v =
        timer.base + (unsigned __int128)(now - timer.baseNs) * hz / kNsPerSecond * timer.incval / kNsPerSecond;
    // Nothing watches for the target time; the first evaluation at or past it applies the
    // adjustment, so asking for the time can change the timer. A stopped timer returns earlier and
    // keeps its adjustment pending.
    if (timer.adjustPending && v >= timer.adjustAt) {
        // The adjustment falls due: applied at the target, the time since then kept.
        timer.adjustPending = false;
        // Both the base and the result in hand move, so this answer and later ones computed from
        // the base agree.
        timer.base = (unsigned __int128)((__int128)timer.base + timer.adjustBy);
        v = (unsigned __int128)((__int128)v + timer.adjustBy);
    }
    return v;
}

// The base must be evaluated before baseNs moves, since value() measures from the old baseNs. On a
// stopped timer only baseNs advances, which keeps the stopped period from being counted once it is
// enabled.
void PtpTimer::rebase(Timer& timer, uint64_t now) {
    timer.base = value(timer, now);
    timer.baseNs = now;
}

// Packs 32 bits of nanoseconds above 8 bits of fraction: 5.5 ns gives 0x580. The nanosecond part
// wraps about every 4.29 s, so a reader has to extend it from a full time.
uint64_t PtpTimer::timestamp(Timer& timer, uint64_t now) {
    const unsigned __int128 v = value(timer, now);
    const uint64_t ns = (uint64_t)(v >> 32);
    const uint8_t fraction = (uint8_t)((uint64_t)v >> 24);
    return ((uint64_t)(uint32_t)ns << 8 | fraction) & 0xFFFFFFFFFFull;
}

bool PtpTimer::read(uint32_t offset, uint32_t* value) {
    if (int t = timerOf(offset, kRegEnableStatus); t >= 0) {
        *value = source_[t].enabled ? 1 : 0;
        return true;
    }
    if (int t = timerOf(offset, kRegIncval); t >= 0) {
        *value = (uint32_t)source_[t].incval;
        return true;
    }
    if (int t = timerOf(offset, kRegIncval + 8); t >= 0) {
        *value = (uint32_t)(source_[t].incval >> 32) & 0xFF;
        return true;
    }
    if (offset >= kRegSemaphore && offset < kRegSemaphore + 32) {
        *value = reg(offset) & 1;
        // Reading takes the semaphore: a reader that gets 0 now owns it, and later readers get 1
        // until a 0 is written.
        reg(offset) = 1;
        return true;
    }
    // The time range ends at 0x88918, exactly where the increment registers begin; those are
    // answered above from the timer itself.
    if (offset == kRegCommand || offset == kRegCommandSync || offset == kRegCommandClear ||
        timerOf(offset, kRegEnable) >= 0 || (offset >= kRegDirectTime && offset < kRegShadowAdjust + 0x10) ||
        (offset >= kRegHostTsLow && offset < kRegHostTsHigh + 0x800) || offset == kRegHostTsReadyLow ||
        offset == kRegHostTsReadyHigh) {
        *value = reg(offset);
        if (offset == kRegHostTsReadyLow || offset == kRegHostTsReadyHigh) {
            reg(offset) = 0;  // read to clear
        }
        return true;
    }
    return false;
}

bool PtpTimer::write(uint32_t offset, uint32_t value) {
    // The time is read only for a write that moves a timer: every other register write of the
    // adapter passes through here first.
    if (int t = timerOf(offset, kRegEnable); t >= 0) {
        rebase(source_[t], clock_());
        source_[t].enabled = (value & 1) != 0;
        reg(offset) = value;
        return true;
    }
    if (int t = timerOf(offset, kRegIncval); t >= 0) {
        rebase(source_[t], clock_());
        // Each half takes effect at once, so between the two writes the timer runs on the new low
        // word with the old high byte.
        source_[t].incval = (source_[t].incval & ~0xFFFFFFFFull) | value;
        return true;
    }
    if (int t = timerOf(offset, kRegIncval + 8); t >= 0) {
        rebase(source_[t], clock_());
        source_[t].incval = (source_[t].incval & 0xFFFFFFFFull) | (uint64_t)(value & 0xFF) << 32;
        return true;
    }
    if (int t = timerOf(offset, kRegDirectTime + 0x10); t >= 0) {
        Timer& timer = source_[t];
        // Writing the high word loads the whole time, so the fraction and low words must already
        // be in place. One unit of the high word is 2^32 ns. A pending adjustment stays pending.
        timer.base = (unsigned __int128)((uint64_t)value << 32 | reg(kRegDirectTime + 8 + 4 * t)) << 32 |
                     reg(kRegDirectTime + 4 * t);
        timer.baseNs = clock_();
        reg(offset) = value;
        return true;
    }
    if (offset >= kRegSemaphore && offset < kRegSemaphore + 32) {
        reg(offset) = value & 1;
        return true;
    }
    // Only the execute value starts a command; other values are accepted without effect, and what
    // was written is not stored.
    if (offset == kRegCommandSync) {
        if (value == kExecute) {
            runCommand();
        }
        return true;
    }
    uint32_t unused = 0;
    // Used as a test of whether the register belongs here. Its read-to-clear effect does no harm
    // because the written value replaces the content straight after.
    if (read(offset, &unused)) {
        reg(offset) = value;
        return true;
    }
    return false;
}

void PtpTimer::runCommand() {
    // One clock reading serves both the source timer and the PHY timer, so a command hits both at
    // the same instant.
    const uint64_t now = clock_();
    const uint32_t command = reg(kRegCommand);
    // Bit 8 picks the timer and the low byte the operation: 0x104 adjusts timer 1.
    const uint32_t t = command >> 8 & 1;
    const uint8_t cmd = (uint8_t)command;
    Timer& timer = source_[t];
    const uint32_t shadow = kRegShadowTime + 4 * t;
    const uint32_t adjust = kRegShadowAdjust + 4 * t;
    const unsigned __int128 shadowTime =
        (unsigned __int128)((uint64_t)reg(shadow + 0x10) << 32 | reg(shadow + 8)) << 32 | reg(shadow);
    switch (cmd) {
    case kCmdInitTime:
        timer.base = shadowTime;
        timer.baseNs = now;
        // The pending target belonged to the time just replaced, so it must not fire against the
        // new one.
        timer.adjustPending = false;
        break;
    case kCmdInitIncval:
        rebase(timer, now);
        timer.incval = ((uint64_t)reg(adjust + 8) << 32 | reg(adjust)) & 0xFFFFFFFFFFull;
        break;
    case kCmdAdjust:
        rebase(timer, now);
        // The high word is signed nanoseconds and the low word an unsigned fraction added on top:
        // -1.5 ns is -2 with 0x80000000.
        timer.base =
            (unsigned __int128)((__int128)timer.base + ((__int128)(int32_t)reg(adjust + 8) << 32) + reg(adjust));
        break;
    case kCmdAdjustAt:
        // Rebasing first applies an earlier adjustment that has fallen due. There is room for one
        // only, so one not yet due is replaced by the new one.
        rebase(timer, now);
        timer.adjustPending = true;
        timer.adjustAt = shadowTime;
        timer.adjustBy = ((__int128)(int32_t)reg(adjust + 8) << 32) + reg(adjust);
        break;
    case kCmdReadTime: {
        const unsigned __int128 v = value(timer, now);
        reg(shadow) = (uint32_t)v;
        reg(shadow + 8) = (uint32_t)(v >> 32);
        reg(shadow + 0x10) = (uint32_t)(v >> 64);
        break;
    }
    default: break;
    }
    phyCommand(t, cmd, now);
}

void PtpTimer::phyCommand(uint32_t t, uint8_t cmd, uint64_t now) {
    // The PHY takes part only if its own command register was loaded beforehand with the same
    // operation. Reading the time leaves it alone.
    if ((uint8_t)phyReg(kPhyCommand) != cmd || cmd == kCmdReadTime) {
        return;  // the PHY was not prepared for this command
    }
    phyReg(kPhyCommand) = 0;  // one prepared command, one run
    Timer& timer = phy_[t];
    const uint32_t shadow = kPhyShadowTime + 0x20 * t;
    const uint32_t adjust = kPhyShadowAdjust + 0x20 * t;
    timer.enabled = phyReg(kPhyTimeSync + 4 * t) == 1;
    switch (cmd) {
    case kCmdInitTime:
        // The PHY's time is set in whole nanoseconds, with the fraction starting at zero.
        timer.base = (unsigned __int128)phyReg(shadow + 4) << 32;
        timer.baseNs = now;
        timer.adjustPending = false;
        break;
    case kCmdInitIncval:
        rebase(timer, now);
        timer.incval = ((uint64_t)phyReg(adjust + 4) << 32 | phyReg(adjust)) & 0xFFFFFFFFFFull;
        break;
    case kCmdAdjust:
        rebase(timer, now);
        timer.base = (unsigned __int128)((__int128)timer.base + ((__int128)(int32_t)phyReg(adjust + 4) << 32));
        break;
    case kCmdAdjustAt:
        rebase(timer, now);
        timer.adjustPending = true;
        timer.adjustAt = (unsigned __int128)phyReg(shadow + 4) << 32;
        timer.adjustBy = (__int128)(int32_t)phyReg(adjust + 4) << 32;
        break;
    default: break;
    }
}

// Handles messages for the PHY's timer registers and timestamp memory; false leaves the message
// unhandled here. A nonzero byte 2 marks a write with its data at bytes 12-15, while a read puts
// its answer in bytes 4-7, over the low address half.
bool PtpTimer::sideband(std::vector<uint8_t>& message) {
    if (message.size() < 12 || message[0] != kPtpPhyDestination) {
        return false;
    }
    uint16_t low;
    uint32_t high;
    memcpy(&low, &message[6], 2);
    memcpy(&high, &message[8], 4);
    // The low half 0x0344 with the high half 0x0300 addresses 0x3000344.
    const uint32_t address = high << 16 | low;
    const bool timerRegister = address >= kPhyCommand && address < kPhyShadowAdjust + 0x28;
    const bool memory = address >= kPhyTimestamps && address < kPhyTimestampsEnd;
    if (!timerRegister && !memory) {
        return false;
    }
    if (message[2] != 0) {
        if (message.size() < 16) {
            return false;
        }
        uint32_t value;
        memcpy(&value, &message[12], 4);
        if (address == kPhyTimeSync || address == kPhyTimeSync + 4) {
            Timer& timer = phy_[(address - kPhyTimeSync) / 4];
            // Time up to now is counted under the old enable state before it changes.
            rebase(timer, clock_());
            timer.enabled = value == 1;
        }
        phyReg(address) = value;
        return true;
    }
    const uint32_t value = phyReg(address);
    memcpy(&message[4], &value, 4);
    return true;
}

void PtpTimer::frameLeaving(uint32_t port, const std::vector<uint8_t>& frame) {
    if (frame.size() < 14) {
        return;
    }
    uint16_t type = be16(frame, 12);
    // A VLAN tag pushes the real type from byte 12 to byte 16; one tag is looked through.
    if (type == kTypeVlan && frame.size() >= 18) {
        type = be16(frame, 16);
    }
    if (type != kPtpEtherType) {
        return;
    }
    const uint64_t now = clock_();
    uint32_t& slot = nextSlot_[port];
    const uint32_t index = slot;
    // Slots are handed out per port in a ring, so after the last one the oldest timestamp is
    // overwritten.
    slot = (slot + 1) % kPtpTimestampSlots;
    const uint32_t t = 0;  // the function's own timer
    if (function_.description().macType == 0x70003) {
        const uint64_t ts = timestamp(source_[t], now);
        // Slots of four ports are interleaved: port 2, slot 3 is entry 14, at 0x1E5070 and
        // 0x1E5870.
        const uint32_t c = port + 4 * index;
        reg(kRegHostTsLow + 8 * c) = (uint32_t)ts;
        reg(kRegHostTsHigh + 8 * c) = (uint32_t)(ts >> 32);
        // Set after both halves are stored; slot 35 is bit 3 of the high register.
        reg(index < 32 ? kRegHostTsReadyLow : kRegHostTsReadyHigh) |= 1u << (index % 32);
        return;
    }
    const uint64_t ts = timestamp(phy_[t], now);
    // Other MAC types stamp from the PHY timer into PHY memory, 8 bytes per slot: port 1, slot 2
    // lands at 0x3091010.
    const uint32_t at = kPhyTimestamps + kPhyPortStride * port + 8 * index;
    phyReg(at) = (uint32_t)ts;
    phyReg(at + 4) = (uint32_t)(ts >> 32);
}

}  // namespace hostsim::vexa
