// The virtual clock of a host: how far virtual time has run ahead of real time, in
// nanoseconds, kept in DIR/state/clock and mapped into every process that uses the host,
// so that the processes of one run (the program and the host commands) share it.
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
    // Moves virtual time forward by `ns`, then runs the process's advance hook.
    void advance(uint64_t ns);
    // What runs after every advance in this process (the wire delivers the frames whose delay
    // has passed); nullptr: nothing.
    static void setAdvanceHook(void (*hook)());

private:
    int fd_ = -1;
    uint64_t* offset_ = nullptr;
};

}  // namespace hostsim
