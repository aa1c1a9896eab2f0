// The simulated 10-gigabit MAC's IEEE 1588 clock (tqb and later), on the host's clock:
//   0x8C0C/0x8C10 system time low/high (reading the low half latches the high half; writing the
//                 high half sets the time with the low half written before).
//   0x8C14        the increment: bits 23:0 are the nanoseconds added every 16 ns (16: the clock
//                 keeps time; 0: it stands still).
//   0x8C18/0x8C1C the adjustment. Up to Tqd: writing 0x8C1C steps the time by 0x8C1C bits
//                 30:0 and 0x8C18 as one 63-bit magnitude, backwards when 0x8C1C bit 31 is set.
//                 From Tqe on: writing 0x8C18 steps it by bits 29:0, backwards under bit 31.
//   0x8C20        from Tqe on, bit 31 holds the clock.
//   0x8C00 / 0x5188  transmit / receive timestamp control: bit 4 enables the latch, bit 0
//                 shows a latched timestamp.
//   0x8C04/0x8C08, 0x51E8/0x51A4  the latched transmit / receive timestamps (low, high);
//                 reading the high half releases the latch. 0x51A8 bits 31:16: the PTP
//                 sequence id of the latched receive.
// A frame whose first data descriptor asks for a timestamp (dword 2 bit 19) latches the system
// time when it leaves the MAC; a received PTP frame (EtherType 0x88F7, also behind a VLAN tag,
// or UDP to port 319 or 320 over IPv4) when it arrives. A latch already holding a timestamp
// keeps it.
// Knob:
//   ptp_no_timestamp  flag: the MAC latches no transmit timestamp
#pragma once

#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace hostsim::parvox {

constexpr uint32_t kTimeStampCommand = 1u << 19;  // transmit data descriptor, dword 2
constexpr const char* kKnobPtpNoTimestamp = "ptp_no_timestamp";

class TimeSync {
public:
    explicit TimeSync(bool laterGenerations) : later_(laterGenerations) {}

    // Whether `offset` is one of the clock's registers, which read or write may answer (the
    // others they leave alone): the host's time is read only for these.
    static bool owns(uint32_t offset);
    // The clock's registers (false: not one of them).
    bool read(uint32_t offset, uint64_t nowNs, uint32_t* value);
    bool write(uint32_t offset, uint64_t nowNs, uint32_t value);
    void transmitted(const uint8_t* data, size_t length, bool stampAsked, bool noStamp, uint64_t nowNs);
    void received(const uint8_t* data, size_t length, uint64_t nowNs);
    void reset() { *this = TimeSync(later_); }
    void addToShow(nlohmann::json& state, uint64_t nowNs);

private:
    struct Latch {
        uint32_t control = 0;  // as written (bit 4 the enable)
        bool valid = false;
        uint64_t time = 0;
    };
    uint64_t systemTime(uint64_t nowNs) const;
    void rebase(uint64_t nowNs);
    void step(uint64_t magnitude, bool backwards, uint64_t nowNs);
    static bool ptp(const uint8_t* data, size_t length, size_t* messageAt);

    bool later_;
    uint64_t base_ = 0;    // the system time at baseAt_
    uint64_t baseAt_ = 0;  // the host's nanoseconds
    uint32_t increment_ = 0;
    bool held_ = false;
    uint32_t timeLow_ = 0;
    uint32_t latchedHigh_ = 0;
    uint32_t adjustLow_ = 0;
    uint32_t holdRegister_ = 0;
    Latch tx_;
    Latch rx_;
    uint16_t rxSequence_ = 0;
};

}  // namespace hostsim::parvox
