/*
 * Keeps a host's time as four 64-bit words in a shared mapping, which are read and written
 * atomically because several processes use them at once. Normally the host's time is the machine's
 * reading plus the offset in word 0. A hold freezes both clocks in the other words, advance()
 * keeps adding to word 0, and release folds the result back into it.
 */
#include "host/virtual_clock.h"

#include <atomic>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "host/host.h"
#include "host/host_files.h"

namespace hostsim {

namespace {
constexpr size_t kClockBytes = 4 * sizeof(uint64_t);
constexpr int kHeldMonotonic = 1;
constexpr int kHeldRealtime = 2;
constexpr int kOffsetAtHold = 3;

uint64_t MachineNs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}
}  // namespace

VirtualClock::VirtualClock(const std::string& hostDir) {
    std::error_code ec;
    std::filesystem::create_directories(hostDir + "/state", ec);
    const std::string path = hostDir + "/state/clock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw HostError("cannot open " + path + ": " + strerror(errno));
    }
    // Backed before it is mapped, so that no access to the mapping can fault on a full disk.
    if (!files::backForMapping(fd_, kClockBytes)) {
        const int error = errno;
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        close(fd_);
        throw HostError("cannot size " + path + ": " + strerror(error));
    }
    void* p = mmap(nullptr, kClockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
        close(fd_);
        throw HostError("cannot map " + path + ": " + strerror(errno));
    }
    offset_ = static_cast<uint64_t*>(p);
}

VirtualClock::~VirtualClock() {
    if (offset_ != nullptr) {
        munmap(offset_, kClockBytes);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

uint64_t VirtualClock::offsetNs() const { return __atomic_load_n(offset_, __ATOMIC_SEQ_CST); }

uint64_t VirtualClock::timeNs(uint64_t machineNs, bool monotonic) const {
    const uint64_t offset = offsetNs();
    const uint64_t heldMonotonic = __atomic_load_n(offset_ + kHeldMonotonic, __ATOMIC_SEQ_CST);
    if (heldMonotonic == 0) {
        return machineNs + offset;
    }
    const uint64_t at = monotonic ? heldMonotonic : __atomic_load_n(offset_ + kHeldRealtime, __ATOMIC_SEQ_CST);
    // Held at 1050 with an offset of 50, then advanced by 200: the offset is 250 and the time 1050
    // + (250 - 50) = 1250, whatever machineNs says.
    return at + (offset - __atomic_load_n(offset_ + kOffsetAtHold, __ATOMIC_SEQ_CST));
}

void VirtualClock::hold(bool held) {
    const uint64_t heldMonotonic = __atomic_load_n(offset_ + kHeldMonotonic, __ATOMIC_SEQ_CST);
    const uint64_t offset = offsetNs();
    if (held && heldMonotonic == 0) {
        __atomic_store_n(offset_ + kOffsetAtHold, offset, __ATOMIC_SEQ_CST);
        __atomic_store_n(offset_ + kHeldRealtime, MachineNs(CLOCK_REALTIME) + offset, __ATOMIC_SEQ_CST);
        // Stored last: a non-zero word 1 tells readers that the clock is held, so words 2 and 3
        // must already be valid.
        __atomic_store_n(offset_ + kHeldMonotonic, MachineNs(CLOCK_MONOTONIC) + offset, __ATOMIC_SEQ_CST);
    } else if (!held && heldMonotonic != 0) {
        // Real time resumes from the held time: the offset takes in the real time the hold hid.
        const uint64_t now = heldMonotonic + (offset - __atomic_load_n(offset_ + kOffsetAtHold, __ATOMIC_SEQ_CST));
        // The difference may be negative and wraps as unsigned: a held time of 1250 with the
        // machine at 1600 stores -350, and 1600 plus that gives 1250 again.
        __atomic_store_n(offset_, now - MachineNs(CLOCK_MONOTONIC), __ATOMIC_SEQ_CST);
        __atomic_store_n(offset_ + kHeldMonotonic, 0, __ATOMIC_SEQ_CST);
    }
}

namespace {
// Belongs to this process, unlike the mapped words: an advance made by another process does not
// run this hook.
std::atomic<void (*)()> advanceHook{nullptr};
}  // namespace

void VirtualClock::setAdvanceHook(void (*hook)()) { advanceHook.store(hook); }

void VirtualClock::advance(uint64_t ns) {
    __atomic_fetch_add(offset_, ns, __ATOMIC_SEQ_CST);
    if (void (*hook)() = advanceHook.load()) {
        hook();
    }
}

}  // namespace hostsim
