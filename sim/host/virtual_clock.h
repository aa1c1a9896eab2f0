// The virtual clock of a host: how far virtual time has run ahead of real time, in
// nanoseconds, kept in DIR/state/clock and mapped into every process that uses the host,
// so that the processes of one run (the program and the host commands) share it.
// A held clock takes real time out: while held, the offset shrinks by the real time that
// passes, so that the host's time moves only by what is advanced (a measurement of rates on
// the virtual clock is then the same however long the host's processes take).
#pragma once

#include <cstdint>
#include <string>

namespace hostsim {

class VirtualClock {
public:
    // Maps DIR/state/clock, creating it (offset 0) when missing. Throws HostError.
    explicit VirtualClock(const std::string& hostDir);
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    uint64_t offsetNs() const;
    // The host's time for a reading `machineNs` of the machine's monotonic or real-time clock:
    // the reading plus the offset, or, while held, the time at the hold plus what was advanced
    // since (exactly: two readings never go back).
    uint64_t timeNs(uint64_t machineNs, bool monotonic) const;
    // Holds the clock (real time no longer moves it) or lets it follow real time again from
    // where it stood.
    void hold(bool held);
    // Moves virtual time forward by `ns`, then runs the process's advance hook.
    void advance(uint64_t ns);
    // What runs after every advance in this process (the wire delivers the frames whose delay
    // has passed); nullptr: nothing.
    static void setAdvanceHook(void (*hook)());

private:
    int fd_ = -1;
    // Word 0: the offset; while held, words 1 and 2 the host's monotonic and real time at the
    // hold (word 1 is 0 when not held) and word 3 the offset at the hold.
    uint64_t* offset_ = nullptr;
};

}  // namespace hostsim
