// The shared change counter of a host.
#include "host/host_changes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "host/host_files.h"

namespace hostsim {

namespace {

// True while `fd` is still the file at `path`: a host made again in its folder has a new
// counter file, and the old one (removed with the old host) no longer reaches any reader.
bool stillAt(int fd, const std::string& path) {
    struct stat mapped {};
    struct stat named {};
    return fstat(fd, &mapped) == 0 && stat(path.c_str(), &named) == 0 && mapped.st_dev == named.st_dev &&
           mapped.st_ino == named.st_ino;
}

}  // namespace

HostChanges* HostChanges::of(const std::string& hostDir) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<HostChanges>> mapped;
    // Counters of hosts made again since: readers that took them keep a valid object.
    static std::vector<std::unique_ptr<HostChanges>> replaced;
    std::lock_guard<std::mutex> guard(mutex);
    const std::string path = hostDir + "/state/changes";
    std::error_code ec;
    HostChanges* previous = nullptr;
    auto it = mapped.find(hostDir);
    if (it != mapped.end()) {
        if (stillAt(it->second->fd_, path) || !std::filesystem::is_directory(hostDir, ec)) {
            return it->second.get();
        }
        // The old mapping stays for its holders (it keeps the removed file); its descriptor
        // goes, so that a host made again many times costs no descriptor each time.
        close(it->second->fd_);
        it->second->fd_ = -1;
        previous = it->second.get();
        replaced.push_back(std::move(it->second));
        mapped.erase(it);
    }
    std::filesystem::create_directories(hostDir + "/state", ec);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return nullptr;
    }
    // Backed before it is mapped: a page that a full disk cannot back would fault the first
    // reader. Without it readers load every time, which is slower but sound.
    if (!files::backForMapping(fd, sizeof(uint64_t))) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    void* p = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    auto* changes = new HostChanges(fd, static_cast<uint64_t*>(p));
    mapped.emplace(hostDir, std::unique_ptr<HostChanges>(changes));
    if (previous != nullptr) {
        // Holders of the old counter read and raise the new host's from now on.
        changes->epoch_ = previous->epoch_ + 1;
        __atomic_store_n(&previous->successor_, changes, __ATOMIC_RELEASE);
    }
    return changes;
}

HostChanges::~HostChanges() {
    munmap(counter_, sizeof(uint64_t));
    if (fd_ >= 0) {
        close(fd_);
    }
}

void noteHostChange(const std::string& hostDir) {
    if (HostChanges* c = HostChanges::of(hostDir)) {
        c->note();
    }
}

}  // namespace hostsim
