// The change counter of a host: a 64-bit number in DIR/state/changes, mapped shared by every
// process that uses the host and raised by every writer of host.json or a function.json.
// Readers keep what they loaded together with the counter they saw and load again only when
// it moved, so a register access or a kernel call costs no filesystem call.
#pragma once

#include <cstdint>
#include <string>

namespace hostsim {

class HostChanges {
public:
    // The counter of the host in DIR, mapped once per process (nullptr when it cannot be
    // mapped; readers then load every time). When the host was made again in DIR since, the
    // new host's counter is mapped; the old object stays valid for whoever holds it.
    static HostChanges* of(const std::string& hostDir);

    uint64_t value() const { return __atomic_load_n(counter_, __ATOMIC_ACQUIRE); }
    void note() { __atomic_fetch_add(counter_, 1, __ATOMIC_ACQ_REL); }

    HostChanges(const HostChanges&) = delete;
    HostChanges& operator=(const HostChanges&) = delete;
    ~HostChanges();

private:
    HostChanges(int fd, uint64_t* counter) : fd_(fd), counter_(counter) {}
    int fd_;
    uint64_t* counter_;
};

// Raises the counter of the host in DIR (nothing when it cannot be mapped).
void noteHostChange(const std::string& hostDir);

}  // namespace hostsim
