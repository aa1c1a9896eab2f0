// The timing hardware of the simulated 100-gigabit adapter: the function's two source timers
// (the PTP hardware clocks) in host registers, the PHY's timer that follows them, and the
// transmit timestamps latched as a frame leaves on the wire. Time runs on the host's virtual
// clock.
//
// A timer holds nanoseconds with a 32-bit fraction and adds its increment (units of 2^-32 ns)
// once a cycle of the reference clock (kPtpClockHz), while its enable register 0x88808 + 4t
// is 1. Host registers (t = 0 or 1):
//   0x88810 the command (bits 7:0: 0x01 initialise time, 0x02 initialise increment, 0x04
//           adjust, 0x0C adjust at a time, 0x80 read time; bit 8 the timer), carried out
//           when 3 is written to 0x88814
//   0x888E0/E8/F0 + 4t shadow time: fraction, ns 31:0, ns 63:32 (the time to load, the
//           target of an adjust at a time, and what a read-time command captures)
//   0x88908/10 + 4t shadow adjust: the increment to load (low, high) or the adjustment (the
//           fraction, then whole nanoseconds as a signed 32-bit number)
//   0x88918/20 + 4t the increment in force (written directly: loaded at once)
//   0x888C8/D0/D8 + 4t the time written directly (fraction, low, high; loaded with the high)
//   0x88880 + 4 pf the PTP semaphore: a read returns bit 0 and sets it, a write of 0 frees it
//   0x1E5000 + 8c / 0x1E5800 + 8c (c = port + 4 index) the host-register timestamp memory of
//           MAC type 0x70003 boards, 0x1E2000 / 0x1E2020 its ready bits (bit index + 8 port)
// The PHY (sideband destination 2) keeps its own timer, loaded by the same commands when its
// command register 0x3000344 holds the same command (which a run then clears): ns 31:0 from its SHTIME_L 0x300036C +
// 0x20t (fraction 0), the increment from SHADJ_L/H 0x3000378/7C + 0x20t, the adjustment from
// SHADJ_H; it runs while its time-sync enable 0x3000348 + 4t is 1. Its timestamp memory of
// port l, index i, is at 0x3090000 + 0x1000 l + 8 i (low) and + 4 (high, bits 7:0).
// A timestamp is 40 bits: nanoseconds 31:0 in bits 39:8 and the fraction's top byte in 7:0.
//
// A frame whose EtherType (after an optional VLAN tag) is 0x88F7 is timestamped as it leaves
// the port: its time goes to the next index of the port's memory (0..63, wrapping) of the PHY
// on MAC types 0x70001 and 0x70002, of the host registers on 0x70003. Knob (function):
//   ptp_drift_ppb  value: the reference clock runs this many parts per billion fast
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

// The reference clock of the timers: the frequency of clock index 0, which the function
// reports because its capabilities carry no timing-clock index (a placeholder).
constexpr uint64_t kPtpClockHz = 823437500;
constexpr uint32_t kPtpTimestampSlots = 64;
constexpr uint16_t kPtpEtherType = 0x88F7;
constexpr uint8_t kPtpPhyDestination = 2;

class PtpTimer {
public:
    using Clock = std::function<uint64_t()>;
    PtpTimer(Function& function, Clock clock);

    // Host registers of the timers (false: not one of them).
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    // A sideband message to the PHY's timer registers (false: another register). `message`
    // is the sideband buffer: a read answers in bytes 4-7.
    bool sideband(std::vector<uint8_t>& message);
    // A frame leaves the port `port`: a PTP frame is timestamped.
    void frameLeaving(uint32_t port, const std::vector<uint8_t>& frame);

private:
    struct Timer {
        bool enabled = false;
        unsigned __int128 base = 0;  // 2^-32 ns
        uint64_t baseNs = 0;         // virtual time of the base
        uint64_t incval = 0;
        bool adjustPending = false;
        unsigned __int128 adjustAt = 0;
        __int128 adjustBy = 0;
    };
    unsigned __int128 value(Timer& timer, uint64_t now);
    void rebase(Timer& timer, uint64_t now);
    void runCommand();
    void phyCommand(uint32_t t, uint8_t cmd, uint64_t now);
    uint32_t& reg(uint32_t offset) { return regs_[offset]; }
    uint32_t& phyReg(uint32_t offset) { return phyRegs_[offset]; }
    uint64_t timestamp(Timer& timer, uint64_t now);

    Function& function_;
    Clock clock_;
    Timer source_[2];
    Timer phy_[2];
    std::map<uint32_t, uint32_t> regs_;
    std::map<uint32_t, uint32_t> phyRegs_;
    std::map<uint32_t, uint32_t> nextSlot_;  // port -> next timestamp index
};

}  // namespace hostsim::vexa
