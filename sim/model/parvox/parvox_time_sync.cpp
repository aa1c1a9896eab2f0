// The simulated 10-gigabit MAC's IEEE 1588 clock (parvox_time_sync.h).
#include "model/parvox/parvox_time_sync.h"

#include "wire/frame_checksums.h"

namespace hostsim::parvox {

namespace {

// Models a 64-bit clock as a base value plus the host time elapsed since that base was taken,
// scaled by the increment, so no periodic tick is needed. Register writes set, step, hold or
// change the rate of the clock by moving the base. Two one-entry latches, one per direction,
// capture the clock for frames and stay occupied until the high half of their timestamp is read.
// The caller passes in the host time with each access or frame event.
constexpr uint32_t kTxControl = 0x8C00;
constexpr uint32_t kTxLow = 0x8C04;
constexpr uint32_t kTxHigh = 0x8C08;
constexpr uint32_t kTimeLow = 0x8C0C;
constexpr uint32_t kTimeHigh = 0x8C10;
constexpr uint32_t kIncrement = 0x8C14;
constexpr uint32_t kAdjustLow = 0x8C18;
constexpr uint32_t kAdjustHigh = 0x8C1C;
constexpr uint32_t kHold = 0x8C20;
constexpr uint32_t kRxControl = 0x5188;
constexpr uint32_t kRxLow = 0x51E8;
constexpr uint32_t kRxHigh = 0x51A4;
constexpr uint32_t kRxSequence = 0x51A8;
constexpr uint32_t kLatchEnable = 1u << 4;
constexpr uint32_t kLatchValid = 1u << 0;
constexpr uint32_t kHoldBit = 1u << 31;
constexpr uint32_t kSignBit = 1u << 31;
constexpr uint32_t kIncrementBits = 0xFFFFFF;
constexpr uint64_t kIncrementPeriodNs = 16;
constexpr uint16_t kEtherTypePtp = 0x88F7;
constexpr uint16_t kEtherTypeVlan = 0x8100;
constexpr uint16_t kPtpEventPort = 319;
constexpr uint16_t kPtpGeneralPort = 320;
constexpr size_t kPtpSequenceAt = 30;

uint16_t be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }

}  // namespace

bool TimeSync::owns(uint32_t offset) {
    switch (offset) {
    case kTxControl:
    case kTxLow:
    case kTxHigh:
    case kTimeLow:
    case kTimeHigh:
    case kIncrement:
    case kAdjustLow:
    case kAdjustHigh:
    case kHold:
    case kRxControl:
    case kRxLow:
    case kRxHigh:
    case kRxSequence: return true;
    default: return false;
    }
}

uint64_t TimeSync::systemTime(uint64_t nowNs) const {
    // A host time earlier than the base would wrap the unsigned subtraction below, so the clock
    // then shows its base.
    if (held_ || nowNs < baseAt_) {
        return base_;
    }
    // Multiplying before dividing keeps rates below 16 from rounding to nothing: after 1000 ns,
    // increment 16 adds 1000 and increment 8 adds 500.
    return base_ + (nowNs - baseAt_) * increment_ / kIncrementPeriodNs;
}

// Folds the time elapsed so far into the base under the current rate and hold state. It must run
// before either of these changes, or the new setting would apply to time already past.
void TimeSync::rebase(uint64_t nowNs) {
    base_ = systemTime(nowNs);
    baseAt_ = nowNs;
}

void TimeSync::step(uint64_t magnitude, bool backwards, uint64_t nowNs) {
    rebase(nowNs);
    base_ = backwards ? base_ - magnitude : base_ + magnitude;
}

bool TimeSync::read(uint32_t offset, uint64_t nowNs, uint32_t* value) {
    switch (offset) {
    case kTimeLow: {
        const uint64_t t = systemTime(nowNs);
        // Without this copy, a carry between the two reads would mix halves of different instants:
        // low 0xFFFFFFFF followed by a freshly incremented high half would be about 2^32 too
        // large.
        latchedHigh_ = (uint32_t)(t >> 32);
        *value = (uint32_t)t;
        return true;
    }
    case kTimeHigh: *value = latchedHigh_; return true;
    case kIncrement: *value = increment_; return true;
    case kHold: *value = holdRegister_; return true;
    case kTxControl: *value = tx_.control | (tx_.valid ? kLatchValid : 0); return true;
    case kRxControl: *value = rx_.control | (rx_.valid ? kLatchValid : 0); return true;
    case kTxLow: *value = (uint32_t)tx_.time; return true;
    case kRxLow: *value = (uint32_t)rx_.time; return true;
    case kTxHigh:
        *value = (uint32_t)(tx_.time >> 32);
        // Read the low half first: once the latch is released, the next stamped frame may replace
        // both halves.
        tx_.valid = false;
        return true;
    case kRxHigh:
        *value = (uint32_t)(rx_.time >> 32);
        rx_.valid = false;
        return true;
    case kRxSequence: *value = (uint32_t)rxSequence_ << 16; return true;
    default: return false;
    }
}

bool TimeSync::write(uint32_t offset, uint64_t nowNs, uint32_t value) {
    switch (offset) {
    case kTimeLow: timeLow_ = value; return true;
    case kTimeHigh:
        base_ = (uint64_t)value << 32 | timeLow_;
        // No rebase is needed here, since the old time is discarded; elapsed time counts from this
        // write.
        baseAt_ = nowNs;
        return true;
    case kIncrement:
        rebase(nowNs);
        increment_ = value & kIncrementBits;
        return true;
    case kAdjustLow:
        adjustLow_ = value;
        if (later_) {
            step(value & 0x3FFFFFFF, (value & kSignBit) != 0, nowNs);
        }
        return true;
    case kAdjustHigh:
        if (!later_) {
            // The low half must be written beforehand. High 0x80000001 with low 5 steps the clock
            // back by 0x100000005. Later generations accept this write without stepping.
            step((uint64_t)(value & ~kSignBit) << 32 | adjustLow_, (value & kSignBit) != 0, nowNs);
        }
        return true;
    case kHold:
        // Rebasing under the old hold state works both ways: entering a hold freezes the time
        // reached so far, and leaving it restarts the count from now, so the held interval is not
        // added.
        rebase(nowNs);
        holdRegister_ = value;
        held_ = later_ && (value & kHoldBit) != 0;
        return true;
    // The valid bit is stripped because reads derive it from the latch; software can neither set
    // nor clear it here.
    case kTxControl: tx_.control = value & ~kLatchValid; return true;
    case kRxControl: rx_.control = value & ~kLatchValid; return true;
    default: return false;
    }
}

bool TimeSync::ptp(const uint8_t* data, size_t length, size_t* messageAt) {
    if (length < 14) {
        return false;
    }
    size_t at = 12;
    uint16_t type = be16(data + at);
    // The 18-byte minimum ensures the type behind the tag can be read; one tag is skipped, so a
    // tagged PTP message starts at byte 18 instead of 14.
    if (type == kEtherTypeVlan && length >= 18) {
        at += 4;
        type = be16(data + at);
    }
    if (type == kEtherTypePtp) {
        *messageAt = at + 2;
        return true;
    }
    const wire::FrameLayout l = wire::layoutOf(data, length);
    if (l.ipv4 && l.protocol == wire::kProtocolUdp && l.l4Offset != 0) {
        // This is the UDP destination port; the message follows the 8-byte UDP header. The offset
        // is stored even when the port does not match, so callers must check the result first.
        const uint16_t port = be16(data + l.l4Offset + 2);
        *messageAt = l.l4Offset + 8;
        return port == kPtpEventPort || port == kPtpGeneralPort;
    }
    return false;
}

void TimeSync::transmitted(const uint8_t*, size_t, bool stampAsked, bool noStamp, uint64_t nowNs) {
    if (!stampAsked || noStamp || (tx_.control & kLatchEnable) == 0 || tx_.valid) {
        return;
    }
    tx_.valid = true;
    tx_.time = systemTime(nowNs);
}

void TimeSync::received(const uint8_t* data, size_t length, uint64_t nowNs) {
    size_t message = 0;
    if ((rx_.control & kLatchEnable) == 0 || rx_.valid || !ptp(data, length, &message)) {
        return;
    }
    rx_.valid = true;
    rx_.time = systemTime(nowNs);
    // A frame too short to hold the sequence id still latches its time, with id 0. For an untagged
    // PTP frame the message starts at 14, so the id is in bytes 44 and 45 and needs a length of at
    // least 46.
    rxSequence_ = message + kPtpSequenceAt + 2 <= length ? be16(data + message + kPtpSequenceAt) : 0;
}

void TimeSync::addToShow(nlohmann::json& state, uint64_t nowNs) {
    state["time_sync"] = {{"system_time_ns", systemTime(nowNs)},
                          {"increment", increment_},
                          {"tx_timestamp", tx_.valid},
                          {"rx_timestamp", rx_.valid}};
}

}  // namespace hostsim::parvox
