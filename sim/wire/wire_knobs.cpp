// The table of the wire port's knobs and their reading from a function.
#include "wire/wire_knobs.h"

#include "model/function.h"
#include "model/knob_memo.h"
#include "wire/cable_record.h"

namespace hostsim::wire {

// Gathers a port's knobs from its function's faults and cable record, and tells whether they hold
// the line down at a given time. wireKnobsOf fetches the values through a memo that calls
// readWireKnobs; lineDown then works on those values and the caller's time alone.
bool WireKnobs::lineDown(uint64_t nowNs) const {
    if (linkDown || openAtMetres != 0 || shortAtMetres != 0 || cableBroken) {
        return true;
    }
    if (linkFlapMs != 0) {
        // Each half lasts linkFlapMs, starting with the up half at time 0: with 10, the line is up
        // until 10,000,000 ns and down until 20,000,000 ns.
        const uint64_t half = (uint64_t)linkFlapMs * 1'000'000ull;
        return (nowNs / half) % 2 == 1;
    }
    return false;
}

namespace {

WireKnobs readWireKnobs(Function& function) {
    WireKnobs k;
    k.dropEvery = (uint32_t)function.fault("wire.drop_every");
    k.corruptEvery = (uint32_t)function.fault("wire.corrupt_every");
    k.corruptByte = (uint32_t)function.fault("wire.corrupt_byte");
    k.badFcsEvery = (uint32_t)function.fault("wire.bad_fcs_every");
    k.linkDown = function.fault("wire.link_down") != 0;
    k.linkFlapMs = (uint32_t)function.fault("wire.link_flap_ms");
    k.delayUs = (uint32_t)function.fault("wire.delay_us");
    k.openAtMetres = (uint32_t)function.fault("wire.open_at_m");
    k.shortAtMetres = (uint32_t)function.fault("wire.short_at_m");
    k.loopbackPlug = function.fault("wire.loopback_plug") != 0;
    k.cableBroken = cableRecordOf(function).breaksLine();
    return k;
}

}  // namespace

WireKnobs wireKnobsOf(Function& function) {
    // Each thread has its own memo, so threads do not share this cache.
    thread_local KnobMemo<WireKnobs> memo;
    return memo.get(function, readWireKnobs);
}

}  // namespace hostsim::wire
