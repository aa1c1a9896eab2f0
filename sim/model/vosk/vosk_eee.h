// The energy-efficient Ethernet registers of the simulated gigabit MAC (the gqm class from
// gqai on) and its low-power-idle (LPI) state on the virtual clock: 0xE30 (bit 16 transmit
// LPI on, bit 17 receive LPI on, bit 18 LPI flow control, bit 28 forces the EEE
// auto-negotiation, bits 29, 30 and 31 read-only: transmit LPI, receive LPI and the port in
// LPI), 0xE34 (the set-up word; bits 7..0 the idle time before LPI) and 0xE3C (gqag's
// further set-up word), each kept as written except the three status bits.
//
// The port is in LPI when both LPI bits are on, the link is up, the transmit unit is on (it
// signals the idle), EEE is in force (bit 28, or an EEE speed of 0xE38 bits 4..2 advertised)
// and no frame went out or came in for the idle time. A frame wakes the port; it enters LPI again once the link was idle that long. The
// registers keep their values across a device reset (a choice of this model).
//
// Knob (function): eee_lpi_never flag: the port never enters LPI.
#pragma once

#include <cstdint>

namespace hostsim::vosk {

constexpr uint32_t kRegEeer = 0x00E30;
constexpr uint32_t kRegEeeSetup = 0x00E34;
constexpr uint32_t kRegEeeSetupGqag = 0x00E3C;
constexpr uint32_t kRegEeeSpeeds = 0x00E38;
constexpr uint32_t kEeerTxLpi = 1u << 16;
constexpr uint32_t kEeerRxLpi = 1u << 17;
constexpr uint32_t kEeerForceAutoneg = 1u << 28;
constexpr uint32_t kEeerStatusBits = 0xE0000000;  // bits 29..31, read-only
constexpr uint32_t kEeeSpeedsAdvertised = 0x1C;   // 0xE38: 100 Mb/s, 1 Gb/s, 2.5 Gb/s
constexpr uint32_t kEeeIdleTimeMask = 0xFF;       // 0xE34 bits 7..0
// The unit of the idle-time field is not given for these parts. Placeholder: 5 us a unit, so
// that the set-up's default of 60 gives 300 us of virtual time, longer than any wait the
// engine makes between two frames of a transfer and shorter than the 500 us after it.
constexpr uint64_t kEeeIdleUnitNs = 5000;

class EeeBlock {
public:
    // What the block needs of the model at a read.
    struct Inputs {
        uint64_t nowNs = 0;
        bool linkUp = false;
        bool transmitOn = false;  // TCTL bit 1
        uint32_t speedsWord = 0;  // 0xE38 as stored
        bool lpiNever = false;
    };
    static bool owns(uint32_t offset);
    uint32_t read(uint32_t offset, const Inputs& in) const;
    void write(uint32_t offset, uint32_t value);
    // A frame went out or came in at this time.
    void traffic(uint64_t nowNs) { lastTrafficNs_ = nowNs; }
    bool lowPowerIdle(const Inputs& in) const;

private:
    uint32_t eeer_ = 0;
    uint32_t setup_ = 0;
    uint32_t setupGqag_ = 0;
    uint64_t lastTrafficNs_ = 0;
};

}  // namespace hostsim::vosk
