/*
 * Models a PTP hardware clock without anything ticking: the time is a base value plus what has
 * elapsed since that base was taken, worked out from the caller's nowNs whenever it is needed. A
 * register write that steps the time or changes its rate first folds the elapsed part into the
 * base. Frames recognised as PTP take their stamp from the same calculation, into one latch for
 * each direction, and a full latch ignores further frames until it is released. Some reads change
 * state too, so the order in which the halves of a 64-bit value are read matters.
 */
#include "model/vosk/vosk_device_clock.h"

#include "model/function.h"

namespace hostsim::vosk {

namespace {

constexpr uint32_t kSystemTimeLow = 0xB600;
constexpr uint32_t kSystemTimeHigh = 0xB604;
constexpr uint32_t kIncrement = 0xB608;
constexpr uint32_t kAdjustLow = 0xB60C;
constexpr uint32_t kAdjustHigh = 0xB610;
constexpr uint32_t kTxControl = 0xB614;
constexpr uint32_t kTxStampLow = 0xB618;
constexpr uint32_t kTxStampHigh = 0xB61C;
constexpr uint32_t kRxControl = 0xB620;
constexpr uint32_t kRxStampLow = 0xB624;
constexpr uint32_t kRxStampHigh = 0xB628;
constexpr uint32_t kRxSequence = 0xB630;
constexpr uint32_t kAuxiliaryControl = 0xB640;
constexpr uint32_t kTargetLow = 0xB644;
constexpr uint32_t kTargetHigh = 0xB648;
constexpr uint32_t kTimeReadFirst = 0xB6F8;
constexpr uint32_t kLatchedBit = 0x1;
constexpr uint32_t kAdjustNegative = 0x80000000;
constexpr uint32_t kSignMagnitudeFirstMac = 66;
constexpr uint64_t kTickNs = 16;
constexpr uint32_t kIncrementValueMask = 0xFFFFFF;
// The register's magnitude has 31 bits, so the strongest correction is just under 2^31 / 2^35, one
// sixteenth of the clock's rate.
constexpr int kCorrectionShift = 35;
constexpr uint16_t kPtpEtherType = 0x88F7;
constexpr uint16_t kVlanEtherType = 0x8100;
constexpr uint16_t kIpv4EtherType = 0x0800;
constexpr uint8_t kUdpProtocol = 17;
constexpr uint16_t kPtpEventPort = 319;
constexpr uint16_t kPtpGeneralPort = 320;
constexpr size_t kPtpSequenceOffset = 30;
constexpr size_t kUdpHeaderBytes = 8;

// Does no bounds check; callers make sure that at + 1 lies inside the frame.
uint16_t be16(const std::vector<uint8_t>& f, size_t at) { return (uint16_t)(f[at] << 8 | f[at + 1]); }

// Where the PTP header of a frame starts (0: not a PTP frame).
size_t ptpHeader(const std::vector<uint8_t>& f) {
    size_t at = 12;
    if (f.size() >= at + 2 && be16(f, at) == kVlanEtherType) {
        at += 4;
    }
    if (f.size() < at + 2) {
        return 0;
    }
    const uint16_t type = be16(f, at);
    if (type == kPtpEtherType) {
        return at + 2;
    }
    if (type != kIpv4EtherType || f.size() < at + 2 + 20) {
        return 0;
    }
    const size_t ip = at + 2;
    // The low nibble counts 32-bit words, so IPv4 options move the UDP header: 5 gives 20 bytes, 6
    // gives 24.
    const size_t ipBytes = (size_t)(f[ip] & 0xF) * 4;
    if (f[ip + 9] != kUdpProtocol || f.size() < ip + ipBytes + kUdpHeaderBytes) {
        return 0;
    }
    const uint16_t port = be16(f, ip + ipBytes + 2);
    return port == kPtpEventPort || port == kPtpGeneralPort ? ip + ipBytes + kUdpHeaderBytes : 0;
}

}  // namespace

bool DeviceClock::hasClock(uint32_t macType) {
    return macType == 31 || macType == 52 || macType == 64 || (macType >= 66 && macType <= 72);
}

// Unassigned offsets between the first and last register belong to the clock as well; they read 0
// and drop writes.
bool DeviceClock::owns(uint32_t offset) const {
    return hasClock(macType_) && ((offset >= kSystemTimeLow && offset <= kTargetHigh) || offset == kTimeReadFirst);
}

uint64_t DeviceClock::systemTime(uint64_t nowNs) const {
    // A nowNs earlier than the base counts as no time elapsed, so the unsigned subtraction can't
    // wrap.
    const uint64_t elapsed = nowNs > baseAt_ ? nowNs - baseAt_ : 0;
    if (macType_ < kSignMagnitudeFirstMac) {
        // Whole ticks and the remainder are scaled apart, which keeps the product small and still
        // moves the clock between ticks. With an increment of 16, 40 ns give 2 * 16 + 8 * 16 / 16
        // = 40.
        return base_ + elapsed / kTickNs * (increment_ & kIncrementValueMask) +
               elapsed % kTickNs * (increment_ & kIncrementValueMask) / kTickNs;
    }
    const int64_t correction =
        (increment_ & kAdjustNegative) != 0 ? -(int64_t)(increment_ & ~kAdjustNegative) : (int64_t)increment_;
    // The product needs 128 bits: at full correction it would outgrow a signed 64-bit value after
    // about 4.3 s. A register value of 0x02000000 is 2^25, or 1/1024, so 1,024,000 ns gain 1,000
    // ns.
    const __int128 drift = (__int128)elapsed * correction;
    return base_ + elapsed + (int64_t)(drift / ((__int128)1 << kCorrectionShift));
}

// Has to run before the rate changes; otherwise the new increment would also apply to the time
// already elapsed.
void DeviceClock::rebase(uint64_t nowNs) {
    base_ = systemTime(nowNs);
    baseAt_ = nowNs;
}

bool DeviceClock::read(uint32_t offset, uint64_t nowNs, uint32_t* value) {
    if (!owns(offset)) {
        return false;
    }
    switch (offset) {
    case kSystemTimeLow: {
        const uint64_t t = systemTime(nowNs);
        // Keeps the two halves consistent when the low half wraps between the reads. The high
        // register returns this copy, not the running time, so low must be read first.
        latchedHigh_ = (uint32_t)(t >> 32);
        *value = (uint32_t)t;
        return true;
    }
    case kSystemTimeHigh: *value = latchedHigh_; return true;
    case kIncrement: *value = increment_; return true;
    case kAdjustLow: *value = adjustLow_; return true;
    case kTxControl: *value = tx_.control | (tx_.valid ? kLatchedBit : 0); return true;
    case kRxControl: *value = rx_.control | (rx_.valid ? kLatchedBit : 0); return true;
    case kTxStampLow: *value = (uint32_t)tx_.time; return true;
    case kRxStampLow: *value = (uint32_t)rx_.time; return true;
    case kTxStampHigh:
        *value = (uint32_t)(tx_.time >> 32);
        // Only the flag is cleared, but the next PTP frame may then overwrite the time, so the low
        // half has to be read before this one.
        tx_.valid = false;
        return true;
    case kRxStampHigh:
        *value = (uint32_t)(rx_.time >> 32);
        rx_.valid = false;
        return true;
    case kRxSequence: *value = (uint32_t)rxSequence_ << 16; return true;
    case kAuxiliaryControl: *value = target_[0]; return true;
    case kTargetLow: *value = target_[1]; return true;
    case kTargetHigh: *value = target_[2]; return true;
    default: *value = 0; return true;
    }
}

bool DeviceClock::write(uint32_t offset, uint64_t nowNs, uint32_t value) {
    if (!owns(offset)) {
        return false;
    }
    switch (offset) {
    case kSystemTimeLow:
        rebase(nowNs);
        // Takes effect at once: the high half stays as it was at nowNs, and the clock runs on from
        // the combined value.
        base_ = (base_ & ~0xFFFFFFFFull) | value;
        return true;
    case kSystemTimeHigh:
        rebase(nowNs);
        base_ = (base_ & 0xFFFFFFFFull) | (uint64_t)value << 32;
        return true;
    case kIncrement:
        rebase(nowNs);
        increment_ = value;
        return true;
    case kAdjustLow: adjustLow_ = value; return true;
    case kAdjustHigh: {
        rebase(nowNs);
        // The low half must already be written, as this write triggers the step. Low 1000 followed
        // by high 0x80000000 moves the time back by 1000.
        const uint64_t magnitude = (uint64_t)(value & ~kAdjustNegative) << 32 | adjustLow_;
        base_ = (value & kAdjustNegative) != 0 ? base_ - magnitude : base_ + magnitude;
        return true;
    }
    case kTxControl: tx_.control = value & ~kLatchedBit; return true;
    case kRxControl: rx_.control = value & ~kLatchedBit; return true;
    case kAuxiliaryControl: target_[0] = value; return true;
    case kTargetLow: target_[1] = value; return true;
    case kTargetHigh: target_[2] = value; return true;
    default: return true;  // the latched values and the sequence id are the device's
    }
}

void DeviceClock::transmitted(Function& function, const std::vector<uint8_t>& frame, uint64_t nowNs) {
    // The knob is consulted last, only for a PTP frame that would otherwise be stamped.
    if (!hasClock(macType_) || tx_.valid || ptpHeader(frame) == 0 || function.fault("ptp_no_timestamp") != 0) {
        return;
    }
    tx_.valid = true;
    tx_.time = systemTime(nowNs);
}

void DeviceClock::received(const std::vector<uint8_t>& frame, uint64_t nowNs) {
    const size_t header = hasClock(macType_) && !rx_.valid ? ptpHeader(frame) : 0;
    // The sequence id ends 32 bytes into the PTP header; a shorter frame latches nothing, so a
    // valid stamp comes with its own id.
    if (header == 0 || frame.size() < header + kPtpSequenceOffset + 2) {
        return;
    }
    rx_.valid = true;
    rx_.time = systemTime(nowNs);
    rxSequence_ = be16(frame, header + kPtpSequenceOffset);
}

// Clears latches, controls and the increment along with the base. From MAC type 66 on the time
// then equals nowNs, because base_ and baseAt_ are both 0; below that it stays 0 until an
// increment is written.
void DeviceClock::reset() { *this = DeviceClock(macType_); }

}  // namespace hostsim::vosk
