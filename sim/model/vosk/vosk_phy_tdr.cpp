// The TDR registers of the simulated gigabit PHYs.
#include "model/vosk/vosk_phy_tdr.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "model/function.h"
#include "model/knob_memo.h"
#include "model/vosk/vosk_link.h"

namespace hostsim::vosk {

namespace {

using wire::PairFault;

constexpr uint64_t kNsPerMs = 1'000'000ull;

// 10/100 PHYs.
constexpr uint32_t kRegPhy7Select = 28;
constexpr uint16_t kPhy7SecondPair = 0x0040;
constexpr uint32_t kRegPhy7Tdr = 29;
constexpr uint16_t kPhy7Start = 0xA000;
constexpr uint16_t kPhy7Open = 0x0200;
constexpr uint16_t kPhy7Short = 0x0400;
// Masking with these nine bits keeps the distance count out of the open and short bits just above
// it.
constexpr uint16_t kPhy7CountMask = 0x01FF;

// 0x0154 PHYs.
constexpr uint32_t kReg0154Control = 18;
constexpr uint16_t k0154Standby = 0x0004;
constexpr uint32_t kReg0154Status = 26;
constexpr uint16_t k0154StandbyEntered = 0x8000;
constexpr uint32_t kReg0154Tdr = 30;
constexpr uint16_t k0154Start = 0x8000;
// Bit 14 is set here and in the valid word alike, so bit 15 is the one that tells a running
// measurement from a finished one.
constexpr uint16_t k0154Busy = 0xC000;
constexpr uint16_t k0154Valid = 0x4000;
constexpr uint32_t kReg0154Result = 31;
constexpr uint32_t kReg0154WindowAddress = 16;
constexpr uint32_t kReg0154WindowData = 17;
constexpr uint16_t kWindowControl = 0xBA1B;
constexpr uint16_t kWindowCodes = 0xBA1C;
constexpr uint16_t kWindowFirstLength = 0xBA1D;
constexpr uint16_t kWindowStart = 0x8000;
constexpr uint16_t kWindowBusy = 0x0800;
constexpr uint32_t kId015400A0 = 0x015400A0;

// 0x004D PHYs.
constexpr uint32_t kReg004DControl = 22;
constexpr uint16_t k004DStart = 0x0001;
constexpr uint32_t kReg004DResult = 28;

// 0x0141 PHYs.
constexpr uint32_t kRegM88Tdr = 28;
constexpr uint16_t kM88Start = 0x8000;
constexpr uint32_t kM88PagedPage = 5;
constexpr uint32_t kRegM88PagedTdr = 23;
constexpr uint16_t kM88PagedValid = 0x4000;
constexpr uint32_t kRegM88PairFirst = 16;
constexpr uint32_t kM88Page7 = 7;
constexpr uint32_t kRegM88Page7Codes = 20;
constexpr uint32_t kRegM88Page7Control = 21;
constexpr uint16_t kM88Page7Busy = 0x0800;
// Despite the name this bit reads set while the test runs too: register 21 gives 0x0C00 while busy
// and 0x0400 when done.
constexpr uint16_t kM88Page7Idle = 0x0400;  // the length unit bit (metres)
constexpr uint16_t kM88VerdictShort = 0x2000;
constexpr uint16_t kM88VerdictOpen = 0x4000;
constexpr uint16_t kM88CountOpen = 0x8000;
// The counts' conversion: metres = count × kCountMetres − offset.
constexpr double kCountMetres = 0.8018;
// Open at 50 m: (50 + 28.751) / 0.8018 = 98.2, rounded up to count 99, which converts back to
// about 50.6 m. With the smaller offset below the same fault gives count 74.
constexpr double kCountOffset = 28.751;
constexpr double kCountOffsetCb = 8.751;
constexpr uint32_t kIdCb0 = 0x01410CB0;
constexpr uint32_t kIdCb1 = 0x01410CB1;

// The code-word nibbles.
constexpr uint16_t kCodeGood = 1;
constexpr uint16_t kCodeOpen = 2;
constexpr uint16_t kCodeShort = 3;
constexpr uint16_t kCodeCrossShort = 4;

// Pulse-capture PHYs.
constexpr uint32_t kCapturePage = 5;
constexpr uint32_t kRegCapturePulse = 25;  // 0xB9
constexpr uint16_t kCapturePulseBit = 0x0001;
constexpr uint32_t kCaptureReadyPage = 0xFD;
constexpr uint32_t kRegCaptureReady = 0x16;  // 0x1FB6
constexpr uint16_t kCaptureReady = 0x7000;
constexpr uint8_t kCaptureMarker = 0x7F;
constexpr uint32_t kCaptureDcOffset = 5;
constexpr uint32_t kCaptureDcSamples = 10;
constexpr uint32_t kCaptureFirstSample = 19;
constexpr uint32_t kCapturePadding = 16;

// For the kinds whose verdict has no separate value for a pair shorted to another pair.
bool shortLike(PairFault f) { return f == PairFault::Short || f == PairFault::Crossed; }

}  // namespace

// The single source of truth for every engine here. The order of the tests matters: the bounds
// check guards the array index, and a recorded fault wins over a missing partner, so a short at 20
// m on an unterminated 50 m cable reads as a short at 20 m. A good, terminated pair gives no fault
// at 0 m.
TdrEcho tdrEchoOf(const TdrCable& cable, uint32_t pair) {
    if (pair >= cable.record.pairs || pair >= wire::kCablePairs) {
        return {PairFault::Open, 0};
    }
    const wire::CablePair& p = cable.record.pair[pair];
    if (p.fault != PairFault::None) {
        return {p.fault, p.atMetres};
    }
    if (!cable.terminated) {
        return {PairFault::Open, cable.lengthMetres};
    }
    return {};
}

namespace {

TdrCable readTdrCable(Function& function) {
    TdrCable c;
    c.record = wire::cableRecordOf(function);
    const int64_t metres = function.fault("cable_metres");
    // The record's own length comes first, then a positive knob, then the default, so the result
    // is never taken from a zero length in the record.
    c.lengthMetres = c.record.lengthMetres != 0 ? c.record.lengthMetres
                     : metres > 0               ? (uint32_t)metres
                                                : kDefaultCableMetres;
    c.terminated = function.fault("partner_absent") == 0 && function.fault("wire.link_down") == 0;
    // A knob of 0 or less leaves the default noise in place. The cap of 127 keeps the amplitude
    // within what a signed sample can hold.
    if (const int64_t noise = function.fault("tdr_noise"); noise > 0) {
        c.noise = (int32_t)std::min<int64_t>(noise, 127);
    }
    return c;
}

}  // namespace

TdrCable tdrCableOf(Function& function) {
    thread_local KnobMemo<TdrCable> memo;
    return memo.get(function, readTdrCable);
}

// No timer runs: the state is worked out from the clock the caller passes in. A start at
// 2,000,000,000 ns is Running up to 3,499,999,999 and Done from 3,500,000,000, and it stays Done
// until the next start or a reset.
PhyTdr::Run PhyTdr::Measurement::state(uint64_t nowNs) const {
    if (!started) {
        return Run::Idle;
    }
    return nowNs < startNs + kTdrMeasureMs * kNsPerMs ? Run::Running : Run::Done;
}

bool PhyTdr::is004D() const { return (id_ >= 0x004DD040 && id_ <= 0x004DD042) || id_ == 0x004DD3A0; }

bool PhyTdr::isPhy7() const { return id_ == 0x02A80310 || id_ == 0x02A80320 || id_ == 0x02A80330 || id_ == 0x001378E0; }

// Assigning a fresh object drops measurements, standby, untaken capture frames and the pulse
// count, and reseeds the noise, so the same pulses after a reset give the same samples. The cable
// is carried across because it is the wiring outside the PHY; without that a reset would put the
// default cable back. A new field is cleared here without further code.
void PhyTdr::reset() {
    const TdrCable cable = cable_;
    *this = PhyTdr(id_);
    cable_ = cable;
}

// Pair 0 takes the lowest nibble: with pair 1 open and the others good the word is 0x1121. A
// mismatch has no code here and reads as good.
uint16_t PhyTdr::codeWord() const {
    uint16_t word = 0;
    for (uint32_t pair = 0; pair < wire::kCablePairs; pair++) {
        const TdrEcho e = tdrEchoOf(cable_, pair);
        const uint16_t code = e.fault == PairFault::Open      ? kCodeOpen
                              : e.fault == PairFault::Short   ? kCodeShort
                              : e.fault == PairFault::Crossed ? kCodeCrossShort
                                                              : kCodeGood;
        word |= (uint16_t)(code << (4 * pair));
    }
    return word;
}

// Gives 0 for a good or mismatched pair. Otherwise the count is never 0, since the offset alone
// yields 36 (or 11 with the smaller one) at 0 m; that is how a short without a verdict bit still
// differs from a good pair. Open at 50 m reads 0x4063, or 0x804A in the open-bit form.
uint16_t PhyTdr::m88Word(uint32_t pair, double offset, bool openBit) const {
    const TdrEcho e = tdrEchoOf(cable_, pair);
    if (e.fault != PairFault::Open && !shortLike(e.fault)) {
        return 0;
    }
    // The count has eight bits, so it saturates at 255, reached at 175 m with the larger offset;
    // longer distances all read the same.
    const uint16_t count = (uint16_t)std::min(255.0, std::ceil((e.metres + offset) / kCountMetres));
    if (openBit) {
        return (uint16_t)(count | (e.fault == PairFault::Open ? kM88CountOpen : 0));
    }
    return (uint16_t)(count | (e.fault == PairFault::Open ? kM88VerdictOpen : kM88VerdictShort));
}

int8_t PhyTdr::noisy(int32_t level) {
    int32_t n = 0;
    if (cable_.noise > 0) {
        // A linear congruential step that wraps modulo 2^32, so a run is repeatable. The low eight
        // bits are dropped because they repeat soonest. With noise 3 the remainder is 0..6 and the
        // result -3..3.
        noiseState_ = noiseState_ * 1664525u + 1013904223u;
        n = (int32_t)((noiseState_ >> 8) % (uint32_t)(2 * cable_.noise + 1)) - cable_.noise;
    }
    return (int8_t)std::clamp(level + n, -128, 127);
}

// Levels are summed in 32 bits and narrowed only in noisy(), which clamps them: an open at 0 m
// adds 110 to the near pulse's 25 at sample 2, and the 135 is held at 127 instead of turning
// negative. Each call advances the noise state, so two calls differ unless the noise is 0.
std::vector<int8_t> PhyTdr::echoSamples(uint32_t pair) {
    std::vector<int32_t> level(kCaptureSamples, 0);
    for (uint32_t i = 0; i < std::size(kCaptureNearPulse); i++) {
        level[i] = kCaptureNearPulse[i];
    }
    const TdrEcho e = tdrEchoOf(cable_, pair);
    if (e.fault != PairFault::None) {
        // Open at 50 m: 50 / 0.815 rounds up to 62, plus 2 gives sample 64. Echoes from beyond
        // about 202 m all land on the last sample, which keeps the index inside the buffer.
        const uint32_t at = std::min<uint32_t>(
            (uint32_t)std::ceil(e.metres / kCaptureMetresPerSample) + kCaptureNearSamples, kCaptureSamples - 1);
        // Added, not assigned, because a close fault overlaps the near-end pulse.
        level[at] += e.fault == PairFault::Open       ? kCaptureOpenEcho
                     : e.fault == PairFault::Mismatch ? kCaptureMismatchEcho
                                                      : kCaptureShortEcho;
    }
    std::vector<int8_t> samples(kCaptureSamples);
    for (uint32_t i = 0; i < kCaptureSamples; i++) {
        samples[i] = noisy(level[i]);
    }
    return samples;
}

std::vector<std::vector<uint8_t>> PhyTdr::takeCaptures() {
    std::vector<std::vector<uint8_t>> taken;
    // The swap leaves the queue empty, so each frame is handed out once.
    taken.swap(captures_);
    return taken;
}

// Picks the engine by identifier, then by page and register. On false `value` is untouched and the
// caller must supply the register itself, which is also what happens before a first start. Results
// are computed from the cable at the time of the read, not of the start, so a cable set in between
// shows up in them.
bool PhyTdr::read(uint32_t page, uint32_t reg, uint64_t nowNs, uint16_t* value) {
    if (isPulseCapture() && page == kCaptureReadyPage && reg == kRegCaptureReady) {
        *value = kCaptureReady;
        return true;
    }
    if (isPhy7() && reg == kRegPhy7Tdr && phy7Measured_) {
        const TdrEcho e = tdrEchoOf(cable_, phy7Pair_);
        uint16_t v = 0;
        if (e.fault == PairFault::Open || shortLike(e.fault)) {
            // Integer round-up: 50 m gives (5000 + 79) / 80 = 63, so an open there reads 0x023F.
            v = (uint16_t)(((e.metres * 100 + 79) / 80) & kPhy7CountMask);
            v |= e.fault == PairFault::Open ? kPhy7Open : kPhy7Short;
        }
        *value = v;
        return true;
    }
    if (is0154()) {
        if (reg == kReg0154Status && standby_) {
            *value = k0154StandbyEntered;
            return true;
        }
        // This identifier is served through the window alone; each path in the block returns, so
        // registers 30 and 31 below are not reached for it.
        if (id_ == kId015400A0 && reg == kReg0154WindowData) {
            const Run run = window0154_.state(nowNs);
            if (window_ == kWindowControl && run != Run::Idle) {
                *value = (uint16_t)(0x0400 | (run == Run::Running ? kWindowBusy : 0));
                return true;
            }
            if (run == Run::Done && window_ == kWindowCodes) {
                *value = codeWord();
                return true;
            }
            // Addresses 0xBA1D to 0xBA20 stand for pairs 0 to 3.
            if (run == Run::Done && window_ >= kWindowFirstLength && window_ < kWindowFirstLength + wire::kCablePairs) {
                *value = (uint16_t)std::min<uint32_t>(tdrEchoOf(cable_, window_ - kWindowFirstLength).metres, 255);
                return true;
            }
            return false;
        }
        const Run run = m0154_.state(nowNs);
        if (reg == kReg0154Tdr && run != Run::Idle) {
            *value = run == Run::Running ? k0154Busy : k0154Valid;
            return true;
        }
        // The read has a side effect: the pair is the number of results read so far, so an extra
        // read shifts all later ones. After four the register is no longer taken until a new
        // start. The third read with an open at 50 m gives 0x8000 | 200 | 2 = 0x80CA.
        if (reg == kReg0154Result && run == Run::Done && m0154Reads_ < wire::kCablePairs) {
            const uint32_t pair = m0154Reads_++;
            const TdrEcho e = tdrEchoOf(cable_, pair);
            const uint16_t verdict = e.fault == PairFault::Open || shortLike(e.fault) ? 0x8000
                                     : e.fault == PairFault::Mismatch                 ? 0x4000
                                                                                      : 0;
            const uint16_t metres = verdict == 0 ? 0 : (uint16_t)std::min<uint32_t>(e.metres, 255);
            *value = (uint16_t)(verdict | metres << 2 | pair);
            return true;
        }
        return false;
    }
    if (is004D()) {
        const Run run = m004D_.state(nowNs);
        // The value that started the test reads back, with the start bit dropped once done, so the
        // pair selection stays visible.
        if (reg == kReg004DControl && run != Run::Idle) {
            *value = (uint16_t)(run == Run::Running ? control004D_ : control004D_ & ~k004DStart);
            return true;
        }
        if (reg == kReg004DResult && run == Run::Done) {
            // The pair comes from the start command: 0x0201 measured pair 2, and an open at 50 m
            // then reads 0x0232.
            const TdrEcho e = tdrEchoOf(cable_, (control004D_ >> 8) & 3);
            const uint16_t kind = e.fault == PairFault::Open ? 0x0200 : shortLike(e.fault) ? 0x0100 : 0;
            *value = (uint16_t)(kind | (kind != 0 ? std::min<uint32_t>(e.metres, 255) : 0));
            return true;
        }
        return false;
    }
    if (!is0141()) {
        return false;
    }
    // The page number is the pair, so the busy bit shows on pages 0 to 3 although the start is
    // accepted on page 0 only.
    if (reg == kRegM88Tdr && page < wire::kCablePairs) {
        const Run run = m88_.state(nowNs);
        if (run == Run::Idle) {
            return false;
        }
        *value = run == Run::Running ? kM88Start : m88Word(page, kCountOffset, false);
        return true;
    }
    if (page == kM88PagedPage) {
        const Run run = paged5_.state(nowNs);
        if (reg == kRegM88PagedTdr && run != Run::Idle) {
            *value = run == Run::Running ? kM88Start : kM88PagedValid;
            return true;
        }
        // While busy, register 16 shows the start bit; once done the same register falls through
        // to pair 0's result below.
        if (reg == kRegM88PairFirst && run == Run::Running) {
            *value = kM88Start;  // the MAC type 40 form starts and polls here
            return true;
        }
        if (run == Run::Done && reg >= kRegM88PairFirst && reg < kRegM88PairFirst + wire::kCablePairs) {
            const bool cb = id_ == kIdCb0 || id_ == kIdCb1;
            *value = m88Word(reg - kRegM88PairFirst, cb ? kCountOffsetCb : kCountOffset, cb);
            return true;
        }
        return false;
    }
    if (page == kM88Page7) {
        const Run run = paged7_.state(nowNs);
        if (reg == kRegM88Page7Control && run != Run::Idle) {
            *value = (uint16_t)(kM88Page7Idle | (run == Run::Running ? kM88Page7Busy : 0));
            return true;
        }
        if (run == Run::Done && reg == kRegM88Page7Codes) {
            *value = codeWord();
            return true;
        }
        if (run == Run::Done && reg >= kRegM88PairFirst && reg < kRegM88PairFirst + wire::kCablePairs) {
            const TdrEcho e = tdrEchoOf(cable_, reg - kRegM88PairFirst);
            *value = e.fault == PairFault::None || e.fault == PairFault::Mismatch
                         ? 0
                         : (uint16_t)std::min<uint32_t>(e.metres, 255);
            return true;
        }
    }
    return false;
}

// Returns true only when the value must not be kept as a plain register. Several branches act on a
// write and still return false, so that it also reads back as written.
bool PhyTdr::write(uint32_t page, uint32_t reg, uint16_t value, uint64_t nowNs) {
    if (isPulseCapture() && page == kCapturePage && reg == kRegCapturePulse && (value & kCapturePulseBit) != 0) {
        std::vector<uint8_t> frame(14, 0xFF);
        const uint8_t source[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
        std::copy(std::begin(source), std::end(source), frame.begin() + 6);
        frame[12] = (uint8_t)(kCaptureEtherType >> 8);
        frame[13] = (uint8_t)kCaptureEtherType;
        const size_t marker = frame.size();
        // Resizing zero-fills the gaps between the fields: 14 header bytes + 19 + 251 + 16 give a
        // 300-byte frame.
        frame.resize(marker + kCaptureFirstSample + kCaptureSamples + kCapturePadding, 0);
        frame[marker] = kCaptureMarker;
        for (uint32_t i = 0; i < kCaptureDcSamples; i++) {
            frame[marker + kCaptureDcOffset + i] = (uint8_t)noisy(0);
        }
        // Bits 6..5 select the pair: 0x0041 pulses pair 2. The frame is complete at once, without
        // the measuring time of the other engines, and waits until takeCaptures() collects it.
        const std::vector<int8_t> samples = echoSamples((value >> 5) & 3);
        for (uint32_t i = 0; i < kCaptureSamples; i++) {
            frame[marker + kCaptureFirstSample + i] = (uint8_t)samples[i];
        }
        captures_.push_back(std::move(frame));
        pulses_++;
        return false;
    }
    if (isPhy7()) {
        if (reg == kRegPhy7Select) {
            phy7Select_ = value;
            return false;
        }
        if (reg == kRegPhy7Tdr) {
            // Any value but the exact start word discards the earlier result.
            phy7Measured_ = value == kPhy7Start;
            // The pair is latched at this write, so register 28 must be set first; changing it
            // later does not alter what register 29 reads.
            phy7Pair_ = (phy7Select_ & kPhy7SecondPair) != 0 ? 1 : 0;
            return true;
        }
        return false;
    }
    if (is0154()) {
        if (reg == kReg0154Control) {
            standby_ = (value & k0154Standby) != 0;
            return false;
        }
        if (id_ == kId015400A0) {
            if (reg == kReg0154WindowAddress) {
                window_ = value;
                return false;
            }
            // Takes effect only if the control address was written to register 16 beforehand.
            if (reg == kReg0154WindowData && window_ == kWindowControl && (value & kWindowStart) != 0) {
                window0154_.start(nowNs);
                return true;
            }
            return false;
        }
        if (reg == kReg0154Tdr && (value & k0154Start) != 0) {
            m0154_.start(nowNs);
            // Without this a second test would find the four results already used up, or begin in
            // the middle of the pairs.
            m0154Reads_ = 0;
            return true;
        }
        return false;
    }
    if (is004D()) {
        if (reg == kReg004DControl && (value & k004DStart) != 0) {
            // Kept because the later reads take both the pair and the read-back value from it.
            control004D_ = value;
            m004D_.start(nowNs);
            return true;
        }
        return false;
    }
    if (!is0141()) {
        return false;
    }
    if (page == 0 && reg == kRegM88Tdr && (value & kM88Start) != 0) {
        m88_.start(nowNs);
        return true;
    }
    // Both start registers drive the same measurement, so either can be polled whichever one
    // started it.
    if (page == kM88PagedPage && (reg == kRegM88PagedTdr || reg == kRegM88PairFirst) && (value & kM88Start) != 0) {
        paged5_.start(nowNs);
        return true;
    }
    if (page == kM88Page7 && reg == kRegM88Page7Control && (value & kM88Start) != 0) {
        paged7_.start(nowNs);
        return true;
    }
    return false;
}

nlohmann::json PhyTdr::show(uint64_t nowNs) const {
    auto name = [&](const Measurement& m) {
        switch (m.state(nowNs)) {
        case Run::Idle: return "idle";
        case Run::Running: return "running";
        case Run::Done: return "done";
        }
        return "idle";
    };
    const Measurement* shown = &m88_;
    // Shows the measurement started last. If none has started, `m88_` stays selected and reads
    // idle, whatever the PHY's kind.
    for (const Measurement* m : {&m0154_, &window0154_, &m004D_, &paged5_, &paged7_}) {
        if (m->started && (!shown->started || m->startNs > shown->startNs)) {
            shown = m;
        }
    }
    return {{"state", name(*shown)}, {"standby", standby_}, {"pulses", pulses_}};
}

}  // namespace hostsim::vosk
