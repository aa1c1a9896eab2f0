// The mapped firmware-RAM file of a simulated adapter.
#include "model/firmware_ram_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/host.h"
#include "host/host_files.h"

namespace hostsim {

// Creates the folder and file, backs the file's blocks, then maps it shared; the mapping and
// descriptor last as long as the object. A constructor that throws runs no destructor, so each
// failure path closes the descriptor itself.
FirmwareRamFile::FirmwareRamFile(const std::string& functionFolder, size_t bytes) : bytes_(bytes) {
    const std::string dir = functionFolder + "/memory";
    std::error_code ec;
    // The error code is ignored, since a folder that is missing shows up as a failing open below.
    std::filesystem::create_directories(dir, ec);
    const std::string path = dir + "/firmware_ram.bin";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0 || !files::backForMapping(fd_, bytes_)) {
        // Saved first because close() may overwrite errno.
        const int e = errno;
        if (fd_ >= 0) {
            ::close(fd_);
        }
        throw HostError("cannot open " + path + ": " + strerror(e));
    }
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
        const int e = errno;
        ::close(fd_);
        throw HostError("cannot map " + path + ": " + strerror(e));
    }
    data_ = p;
}

FirmwareRamFile::~FirmwareRamFile() {
    munmap(data_, bytes_);
    ::close(fd_);
}

}  // namespace hostsim
