// The knobs of a simulated wire port, set with `hostsim set DIR LOCATION wire.<knob> VALUE`
// and kept with the function's fault knobs (function.json, key "wire.<knob>"; their values are
// checked against the fault knob table, host/fault_knobs.h), so that every
// process of the host sees them and a model reads them without touching a file while the
// host has not changed. They act on every frame the port carries, the loopbacks inside the
// adapter included (the port is where the simulator breaks frames):
//   drop_every      N: every N-th frame the port sends is lost (1: all of them)
//   corrupt_every   N: every N-th frame has byte `corrupt_byte` inverted before its FCS is
//                   made, so only a check of the data finds it
//   corrupt_byte    K: the byte that corrupt_every inverts, from the destination address on
//                   (beyond the frame's end: its last data byte)
//   bad_fcs_every   N: every N-th frame goes with a wrong FCS
//   link_down       flag: the line is down, nothing moves and the link reads down
//   link_flap_ms    N: the line goes down for N ms of the host's clock after every N ms up
//   delay_us        frames arrive this many microseconds of the host's clock after they left
//   open_at_m       an open pair N metres along the cable (0: none): the line is down
//   short_at_m      a short between pairs N metres along the cable (0: none): the line is down
//   loopback_plug   flag: a loopback plug sits in the port, what it sends comes back
// The cable record (cable_record.h) adds its own knobs; an open or a short on one of its pairs
// takes the line down as open_at_m and short_at_m do.
// The frame counts of the *_every knobs are the port's count of frames offered to it.
#pragma once

#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::wire {

constexpr char kWireKnobPrefix[] = "wire.";

struct WireKnobs {
    uint32_t dropEvery = 0;
    uint32_t corruptEvery = 0;
    uint32_t corruptByte = 0;
    uint32_t badFcsEvery = 0;
    bool linkDown = false;
    uint32_t linkFlapMs = 0;
    uint32_t delayUs = 0;
    uint32_t openAtMetres = 0;
    uint32_t shortAtMetres = 0;
    bool loopbackPlug = false;
    bool cableBroken = false;  // the cable record has an open or a short

    // The line carries nothing at `nowNs` (down, in a flap's down half, open or shorted).
    bool lineDown(uint64_t nowNs) const;
};

// The knobs of a function's port as they stand now.
WireKnobs wireKnobsOf(Function& function);

}  // namespace hostsim::wire
