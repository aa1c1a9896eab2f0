// The mapped firmware RAM of the simulated Tqk and Vqh adapters.
#include "model/parvox/parvox_firmware_ram.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/host.h"
#include "host/host_files.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kRamMagic = 0x50564B35u;  // changes whenever the layout does

}  // namespace

FirmwareRam::FirmwareRam(const std::string& functionFolder, const uint16_t* initialView) {
    const std::string dir = functionFolder + "/memory";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = dir + "/firmware_ram.bin";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Backed before it is mapped, so that no access to the mapping can fault on a full disk.
    if (fd_ < 0 || !files::backForMapping(fd_, sizeof(FirmwareRamState))) {
        const int e = errno;
        if (fd_ >= 0) {
            ::close(fd_);
        }
        throw HostError("cannot open " + path + ": " + strerror(e));
    }
    void* p = mmap(nullptr, sizeof(FirmwareRamState), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
        const int e = errno;
        ::close(fd_);
        throw HostError("cannot map " + path + ": " + strerror(e));
    }
    state_ = static_cast<FirmwareRamState*>(p);
    if (state_->magic != kRamMagic) {
        memset(state_, 0, sizeof(FirmwareRamState));
        memcpy(state_->shadowRam, initialView, sizeof(state_->shadowRam));
        state_->magic = kRamMagic;
        madeNow_ = true;
    }
}

FirmwareRam::~FirmwareRam() {
    if (state_ != nullptr) {
        munmap(state_, sizeof(FirmwareRamState));
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace hostsim::parvox
