// The simulated serial EEPROM's bytes: a mapped file.
#include "model/parvox/parvox_eeprom_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/host.h"

namespace hostsim::parvox {

namespace {

// The largest chip the EEPROM/flash control register's size field can describe.
constexpr uint32_t kMaxBytes = 2u << 21;

// A single pwrite may take fewer bytes than asked, so the loop goes on from `done` until the whole
// length is written. A result of 0 is treated as a failure too, since otherwise the loop could
// spin forever.
void writeWhole(int fd, const uint8_t* data, size_t length, const std::string& path) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = pwrite(fd, data + done, length - done, (off_t)done);
        if (n <= 0) {
            throw HostError("cannot write " + path + ": " + strerror(errno));
        }
        done += (size_t)n;
    }
}

// Makes PATH from the factory image unless it exists: written whole under a temporary name,
// then linked to its own (which fails when another process made it first).
void makeIfMissing(const std::string& path, const std::function<std::vector<uint16_t>()>& factory) {
    if (access(path.c_str(), F_OK) == 0) {
        return;
    }
    // The error code only keeps create_directories from throwing; a folder that could not be made
    // shows up as the failed open below.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::vector<uint16_t> image = factory();
    std::vector<uint8_t> bytes(image.size() * 2);
    // Splitting each word by shifts fixes the file's byte order whatever the host's own is: word 1
    // holding 0x1234 becomes byte 2 = 0x34 and byte 3 = 0x12, which is how word() puts it together
    // again.
    for (size_t i = 0; i < image.size(); ++i) {
        bytes[2 * i] = (uint8_t)image[i];
        bytes[2 * i + 1] = (uint8_t)(image[i] >> 8);
    }
    // The process id keeps two processes from writing the same temporary file, and the shared
    // folder keeps both names on one file system, which a hard link needs.
    const std::string temporary = path + ".tmp." + std::to_string(getpid());
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw HostError("cannot make " + temporary + ": " + strerror(errno));
    }
    try {
        writeWhole(fd, bytes.data(), bytes.size(), temporary);
    } catch (...) {
        ::close(fd);
        unlink(temporary.c_str());
        throw;
    }
    ::close(fd);
    const int linked = link(temporary.c_str(), path.c_str());
    // errno is saved here because the unlink that follows may overwrite it.
    const int error = errno;
    unlink(temporary.c_str());
    // EEXIST is no failure: another process has put its chip in place since the access check, so
    // that file stays and this image is dropped.
    if (linked != 0 && error != EEXIST) {
        throw HostError("cannot make " + path + ": " + strerror(error));
    }
}

}  // namespace

EepromStore::EepromStore(const std::string& path, const std::function<std::vector<uint16_t>()>& factory) {
    makeIfMissing(path, factory);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        throw HostError("cannot open " + path + ": " + strerror(errno));
    }
    struct stat st {};
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4 and is
    // refused. The lower bound of 2 bytes keeps words() at 1 or more, so the modulo in word() and
    // setWord() never divides by zero.
    if (fstat(fd, &st) != 0 || st.st_size < 2 || st.st_size > kMaxBytes || (st.st_size & (st.st_size - 1)) != 0) {
        ::close(fd);
        throw HostError("EEPROM file " + path + " is not a power of two from 2 to " + std::to_string(kMaxBytes) +
                        " bytes");
    }
    bytes_ = (uint32_t)st.st_size;
    // MAP_SHARED carries stores to the file and to other processes that map it. The mapping
    // outlives its descriptor, which can therefore be closed at once, with errno saved first for
    // the message.
    void* map = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int error = errno;
    ::close(fd);
    if (map == MAP_FAILED) {
        throw HostError("cannot map " + path + ": " + strerror(error));
    }
    data_ = static_cast<uint8_t*>(map);
}

EepromStore::~EepromStore() {
    if (data_ != nullptr) {
        munmap(data_, bytes_);
    }
}

// On a chip of 0x2000 words, index 0x2001 wraps to word 1, bytes 2 and 3.
uint16_t EepromStore::word(uint32_t index) const {
    const uint32_t at = (index % words()) * 2;
    return (uint16_t)(data_[at] | data_[at + 1] << 8);
}

void EepromStore::setWord(uint32_t index, uint16_t value) {
    const uint32_t at = (index % words()) * 2;
    data_[at] = (uint8_t)value;
    data_[at + 1] = (uint8_t)(value >> 8);
}

}  // namespace hostsim::parvox
