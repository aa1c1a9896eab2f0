// The rate limits of the simulated 100-gigabit transmit scheduler acting on the frames of the
// LAN queues: each node on a queue leaf's way to the root that names a CIR or a shared rate-limit
// profile (vexa_scheduler.h) lets frames through at the profile's rate, with the profile's burst
// as the most it saves up; a frame leaves when every such node on its way has credit, and each of
// them is charged its bytes. EIR profiles (the excess rate, which only shares what is left over
// between competing nodes) do not hold a lone queue back. The rate a profile gives is its
// multiplier in steps of clock / (32 << encode) bytes per second, the scheduler clock being the
// one bits 4-5 of 0xB826C name; the burst value counts 64-byte units, or kilobytes with bit 11.
//
// Knob (function): sched_limits_ignored  frames leave whatever the profiles say
#pragma once

#include <cstdint>
#include <map>

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

class Scheduler;

constexpr uint32_t kRegSchedClock = 0xB826C;

class TxShaper {
public:
    TxShaper(Function& function, const Scheduler& scheduler) : function_(function), scheduler_(scheduler) {}

    // When a frame of `bytes` from the queue of leaf `teid`, waiting since `arrivalNs`, leaves:
    // at the time its limits first let it (not before its arrival), when that is `nowNs` or
    // earlier; the answer is then true and every limit on its way is charged as of that time.
    // Else false, and `*departNs` is when it may leave. A frame that waited through a jump of the
    // clock thus leaves when it would have on a clock that ran smoothly.
    bool admit(uint32_t teid, uint64_t bytes, uint64_t arrivalNs, uint64_t nowNs, uint64_t* departNs);
    // A reset of the function: every node's account goes.
    void reset() { accounts_.clear(); }

private:
    // A limit's account, kept as the time its profile would next be idle with its burst unspent
    // (a frame may leave from that time less the burst's duration).
    struct Limit {
        uint64_t key;  // the node's TEID and the profile kind
        double bytesPerNs;
        double burstNs;
    };

    Function& function_;
    const Scheduler& scheduler_;
    std::map<uint64_t, uint64_t> accounts_;
};

}  // namespace hostsim::vexa
