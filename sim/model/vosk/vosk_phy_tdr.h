// The cable tests (time-domain reflectometry) of the simulated gigabit PHYs: each PHY kind's
// TDR registers answer what the port's cable (wire/cable_record.h) gives, in that kind's
// units, busy until the measurement has taken kTdrMeasureMs of the host's clock.
//
// Engines by identifier (a PHY may have several):
// - 10/100 PHYs 0x02A80310/20/30, 0x001378E0: register 29 ← 0xA000 measures at once the pair
//   that register 28 bit 6 selects (clear: pair 0, set: pair 1); 29 reads the distance count
//   in bits 8..0 (metres × 100 / 80, rounded up), open bit 9, short bit 10.
// - 0x0154 PHYs (0x01540050-53, 0x01540090, 0x015403A0, 0x015403B0, 0x015400A0): register 18
//   bit 2 puts the PHY in standby, read in register 26 bit 15. All but 0x015400A0: 30 bit 15
//   starts; 30 reads 0xC000 while busy, then 0x4000 (valid); the next four reads of 31 give
//   pairs 0..3: pair in bits 1..0, metres in bits 9..2, verdict in bits 15..14 (10 open or
//   short, 01 mismatch, 00 good). 0x015400A0 through its window (16 the address, 17 the
//   data): 0xBA1B bit 15 starts, bit 11 busy; 0xBA1C the code word (a nibble a pair: 1 good,
//   2 open, 3 short, 4 short to another pair); 0xBA1D + pair the metres.
// - 0x004D PHYs (0x004DD040-42, 0x004DD3A0): register 22 ← pair × 256 + 1 measures that pair,
//   bit 0 reads set while busy; register 28 the result: metres in bits 7..0, bits 9..8 10 open,
//   01 short.
// - 0x0141 PHYs: page 0 register 28 ← 0x8000 starts, bit 15 busy; register 28 on page p then
//   reads pair p: verdict in bits 14..13 (01 short, 10 open), in bits 7..0 the count
//   ⌈(metres + 28.751) / 0.8018⌉. Page 5 register 23 ← 0x8000 starts, bit 15 busy, bit 14
//   valid (register 16 ← 0x8000 starts too, polled in its bit 15: the form of MAC type 40,
//   whose PHY registers 0xB0-0xB3 are page 5 registers 16-19); page 5 registers 16..19 the pairs: on 0x01410CB0/CB1 bit 15 open (else short) with
//   the count ⌈(metres + 8.751) / 0.8018⌉, on the others as page 0 register 28. Page 7
//   register 21 bit 15 starts, bit 11 busy; page 7 register 20 the code word (as 0xBA1C above)
//   and registers 16..19 the metres, until the PHY is reset.
// - pulse-capture PHYs 0x02A80380, 0x02A80390/91: page 5 register 25 (0xB9) written with bit
//   0 set sends a pulse on pair (value >> 5) & 3 and the PHY hands one capture frame to the
//   MAC's receive path (takeCaptures): a broadcast of type kCaptureEtherType whose data starts
//   with the marker 0x7F, then four zeros, ten DC samples (offsets 5-14), four more and the 251
//   echo samples (offset 19 on, signed bytes). The echo of a pair's fault lies at sample
//   ⌈metres / kCaptureMetresPerSample⌉ + kCaptureNearSamples: +kCaptureOpenEcho for an open,
//   kCaptureShortEcho for a short or crossed pair, +kCaptureMismatchEcho for a mismatch; the
//   near-end pulse is kCaptureNearPulse; every sample carries noise of up to ± the
//   `tdr_noise` knob (kCaptureDefaultNoise when not set). Register 0x1FB6 reads bits 14..12
//   set (the PHY's TDR block ready).
// A pair the cable does not carry reads open at 0 m; without a link partner the pairs without
// a fault read open at the cable's end; a crossed pair reads as a short, and a mismatch only
// where the kind has a verdict for it (else good).
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "wire/cable_record.h"

namespace hostsim {
class Function;
}

namespace hostsim::vosk {

// The pulse-capture PHYs' sampling (placeholders: the parts' sample spacing, echo levels and
// noise are not given; the levels lie well inside the judging thresholds of the software).
constexpr double kCaptureMetresPerSample = 0.815;
constexpr uint32_t kCaptureNearSamples = 2;
constexpr int32_t kCaptureOpenEcho = 110;
constexpr int32_t kCaptureShortEcho = -120;
constexpr int32_t kCaptureMismatchEcho = 8;
constexpr int8_t kCaptureNearPulse[5] = {20, 30, 25, 10, 5};
constexpr int32_t kCaptureDefaultNoise = 3;
constexpr uint16_t kCaptureEtherType = 0x88B5;
constexpr uint32_t kCaptureSamples = 251;

// How long a measurement takes on the host's clock (placeholder: the parts' times are not
// given; it is shorter than every product wait and poll).
constexpr uint64_t kTdrMeasureMs = 1500;

// The cable as a measurement sees it.
struct TdrCable {
    wire::CableRecord record;
    uint32_t lengthMetres = 0;  // the record's, else the model's cable length
    bool terminated = true;     // a link partner sits at the far end
    int32_t noise = kCaptureDefaultNoise;
};

// What a measurement finds on one pair.
struct TdrEcho {
    wire::PairFault fault = wire::PairFault::None;
    uint32_t metres = 0;
};
TdrEcho tdrEchoOf(const TdrCable& cable, uint32_t pair);
// The cable of a function's port: its record, its length (else the link's cable_metres knob)
// and whether a partner terminates it (no partner_absent, no wire.link_down).
TdrCable tdrCableOf(Function& function);

class PhyTdr {
public:
    explicit PhyTdr(uint32_t id) : id_(id) {}
    // A register access on the PHY's current page; true when the TDR registers took it (a
    // read then gives `value`; a taken write is not stored as a plain register).
    bool read(uint32_t page, uint32_t reg, uint64_t nowNs, uint16_t* value);
    bool write(uint32_t page, uint32_t reg, uint16_t value, uint64_t nowNs);
    void setCable(const TdrCable& cable) { cable_ = cable; }
    // A reset of the PHY ends every measurement.
    void reset();
    // The capture frames the pulses sent since the last call (data without the FCS).
    std::vector<std::vector<uint8_t>> takeCaptures();
    // The samples of one pulse on `pair` (for tests): kCaptureSamples values and the DC level.
    std::vector<int8_t> echoSamples(uint32_t pair);
    nlohmann::json show(uint64_t nowNs) const;

private:
    enum class Run { Idle, Running, Done };
    struct Measurement {
        uint64_t startNs = 0;
        bool started = false;
        Run state(uint64_t nowNs) const;
        void start(uint64_t nowNs) {
            started = true;
            startNs = nowNs;
        }
    };
    uint16_t codeWord() const;
    uint16_t m88Word(uint32_t pair, double offset, bool openBit) const;
    bool is0141() const { return (id_ >> 16) == 0x0141; }
    bool is0154() const { return (id_ >> 16) == 0x0154; }
    bool is004D() const;
    bool isPhy7() const;
    bool isPulseCapture() const { return id_ == 0x02A80380 || id_ == 0x02A80390 || id_ == 0x02A80391; }
    int8_t noisy(int32_t level);

    uint32_t id_;
    TdrCable cable_;
    // 10/100 PHYs.
    uint16_t phy7Select_ = 0;
    bool phy7Measured_ = false;
    uint32_t phy7Pair_ = 0;
    // 0x0154 PHYs.
    bool standby_ = false;
    Measurement m0154_;
    uint32_t m0154Reads_ = 0;
    uint16_t window_ = 0;
    Measurement window0154_;
    // 0x004D PHYs.
    Measurement m004D_;
    uint16_t control004D_ = 0;
    // 0x0141 PHYs.
    Measurement m88_;
    Measurement paged5_;
    Measurement paged7_;
    // Pulse-capture PHYs.
    std::vector<std::vector<uint8_t>> captures_;
    uint32_t noiseState_ = 0x2545F491;
    uint32_t pulses_ = 0;
};

}  // namespace hostsim::vosk
