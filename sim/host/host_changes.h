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
    // new host's counter is mapped; the old object stays valid for whoever holds it and
    // from then on reads and raises the new host's counter.
    static HostChanges* of(const std::string& hostDir);

    // The counter, with the number of times the host was made again in this process in the
    // top 16 bits, so that a reader that held the old counter never takes the new host's
    // counter for the value it saw before.
    __attribute__((always_inline)) uint64_t value() const {
        const HostChanges* c = current();
        return (c->epoch_ << 48) | (__atomic_load_n(c->counter_, __ATOMIC_ACQUIRE) & kCountMask);
    }
    void note() { __atomic_fetch_add(current()->counter_, 1, __ATOMIC_ACQ_REL); }

    HostChanges(const HostChanges&) = delete;
    HostChanges& operator=(const HostChanges&) = delete;
    ~HostChanges();

private:
    static constexpr uint64_t kCountMask = (uint64_t(1) << 48) - 1;
    HostChanges(int fd, uint64_t* counter) : fd_(fd), counter_(counter) {}
    // The counter of the host now in the folder: this one, or the one that replaced it.
    __attribute__((always_inline)) const HostChanges* current() const {
        const HostChanges* c = this;
        for (const HostChanges* next = c->successor(); next != nullptr; next = c->successor()) {
            c = next;
        }
        return c;
    }
    HostChanges* successor() const { return __atomic_load_n(&successor_, __ATOMIC_ACQUIRE); }
    int fd_;
    uint64_t* counter_;
    uint64_t epoch_ = 0;
    HostChanges* successor_ = nullptr;
};

// Raises the counter of the host in DIR (nothing when it cannot be mapped).
void noteHostChange(const std::string& hostDir);

}  // namespace hostsim
