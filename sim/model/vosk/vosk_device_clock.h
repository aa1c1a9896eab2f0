// The simulated gigabit MAC's IEEE 1588 clock (the generations with MAC types 31, 52, 64 and
// 66 to 72), on the host's clock:
//   0xB600/0xB604 system time low/high (reading the low half latches the high half; writing
//                 the high half sets the time); 0xB6F8 reads 0.
//   0xB608        the increment: below MAC type 66 bits 23..0 are added every 16 ns (0: the
//                 clock stands still); from 66 on the clock counts nanoseconds and the
//                 register is a sign-magnitude correction (bit 31 the sign) of 2^-35 ns a ns.
//   0xB60C/0xB610 the adjustment: writing the high half (bit 31: negative) steps the time by
//                 the magnitude of both halves.
//   0xB614 / 0xB620  transmit / receive timestamp control: bit 0 shows a latched timestamp.
//   0xB618/0xB61C, 0xB624/0xB628  the latched timestamps; reading the high half releases the
//                 latch. 0xB630 bits 31..16: the PTP sequence id of the latched receive.
// A PTP frame (EtherType 0x88F7, also behind a VLAN tag, or UDP to port 319 or 320 in IPv4)
// latches the system time when it leaves the MAC or arrives there, unless a timestamp is
// latched already. The target time and auxiliary control registers hold what is written.
// Knob:
//   ptp_no_timestamp  flag: the MAC latches no transmit timestamp
#pragma once

#include <cstdint>
#include <vector>

namespace hostsim {
class Function;
}

namespace hostsim::vosk {

class DeviceClock {
public:
    static bool hasClock(uint32_t macType);
    explicit DeviceClock(uint32_t macType) : macType_(macType) {}

    // True for the clock's registers (false as well when the generation has no clock).
    bool owns(uint32_t offset) const;
    // The clock's registers (false: not one of them, or the generation has no clock).
    bool read(uint32_t offset, uint64_t nowNs, uint32_t* value);
    bool write(uint32_t offset, uint64_t nowNs, uint32_t value);
    void transmitted(Function& function, const std::vector<uint8_t>& frame, uint64_t nowNs);
    void received(const std::vector<uint8_t>& frame, uint64_t nowNs);
    void reset();
    uint64_t systemTime(uint64_t nowNs) const;

private:
    struct Latch {
        bool valid = false;
        uint64_t time = 0;
        uint32_t control = 0;  // the control register's other bits as written
    };
    void rebase(uint64_t nowNs);

    uint32_t macType_;
    uint64_t base_ = 0;    // the system time at baseAt_
    uint64_t baseAt_ = 0;  // the host's nanoseconds
    uint32_t increment_ = 0;
    uint32_t adjustLow_ = 0;
    uint32_t latchedHigh_ = 0;
    Latch tx_;
    Latch rx_;
    uint16_t rxSequence_ = 0;
    uint32_t target_[3] = {};  // auxiliary control, target low, target high
};

}  // namespace hostsim::vosk
