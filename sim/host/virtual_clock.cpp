#include "host/virtual_clock.h"

#include <atomic>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/host.h"
#include "host/host_files.h"

namespace hostsim {

VirtualClock::VirtualClock(const std::string& hostDir) {
    std::error_code ec;
    std::filesystem::create_directories(hostDir + "/state", ec);
    const std::string path = hostDir + "/state/clock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw HostError("cannot open " + path + ": " + strerror(errno));
    }
    // Backed before it is mapped, so that no access to the mapping can fault on a full disk.
    if (!files::backForMapping(fd_, sizeof(uint64_t))) {
        const int error = errno;
        close(fd_);
        throw HostError("cannot size " + path + ": " + strerror(error));
    }
    void* p = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
        close(fd_);
        throw HostError("cannot map " + path + ": " + strerror(errno));
    }
    offset_ = static_cast<uint64_t*>(p);
}

VirtualClock::~VirtualClock() {
    if (offset_ != nullptr) {
        munmap(offset_, sizeof(uint64_t));
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

uint64_t VirtualClock::offsetNs() const { return __atomic_load_n(offset_, __ATOMIC_SEQ_CST); }

namespace {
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
