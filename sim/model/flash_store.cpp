// The simulated flash chip: a sparse, inverted, mapped file.
#include "model/flash_store.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "host/host.h"

namespace hostsim {

namespace {

// Eight bytes a step where the run allows (a whole chip is made and read in megabytes), then
// four (a window's dword read is one step).
inline void copyInverted(uint8_t* to, const uint8_t* from, uint32_t length) {
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        memcpy(&w, from + i, 8);
        w = ~w;
        memcpy(to + i, &w, 8);
    }
    if (i + 4 <= length) {
        uint32_t w;
        memcpy(&w, from + i, 4);
        w = ~w;
        memcpy(to + i, &w, 4);
        i += 4;
    }
    for (; i < length; ++i) {
        to[i] = (uint8_t)~from[i];
    }
}

// One word of cur := cur | ~data; the bits it changed go into `changed`.
template <typename Word>
inline void programWord(uint8_t* cur, const uint8_t* data, uint64_t& changed) {
    Word c, d;
    memcpy(&c, cur, sizeof(Word));
    memcpy(&d, data, sizeof(Word));
    const Word next = (Word)(c | (Word)~d);
    changed |= (uint64_t)(Word)(next ^ c);
    memcpy(cur, &next, sizeof(Word));
}

// cur := cur | ~data (programming only clears bits of the stored, inverted bytes); true when a
// byte changed. Eight bytes a step, then a window's dword, then bytes.
bool programInverted(uint8_t* cur, const uint8_t* data, uint32_t length) {
    uint64_t changed = 0;
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        programWord<uint64_t>(cur + i, data + i, changed);
    }
    if (i + 4 <= length) {
        programWord<uint32_t>(cur + i, data + i, changed);
        i += 4;
    }
    for (; i < length; ++i) {
        programWord<uint8_t>(cur + i, data + i, changed);
    }
    return changed != 0;
}

// cur | ~data differs from cur somewhere: the program clears a bit.
bool programChanges(const uint8_t* cur, const uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        if ((uint8_t)(cur[i] | (uint8_t)~data[i]) != cur[i]) {
            return true;
        }
    }
    return false;
}

constexpr uint32_t kBackingPage = 4096;

// The backing flags of each mapped flash file of the process, by device and inode.
std::shared_ptr<std::atomic<uint8_t>[]> backingFlagsOf(int fd, uint32_t size) {
    static std::mutex mutex;
    static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<std::atomic<uint8_t>[]>> flags;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(mutex);
    auto& kept = flags[{st.st_dev, st.st_ino}];
    std::shared_ptr<std::atomic<uint8_t>[]> shared = kept.lock();
    if (!shared) {
        const uint32_t pages = (size + kBackingPage - 1) / kBackingPage;
        shared.reset(new std::atomic<uint8_t>[pages]());
        kept = shared;
    }
    return shared;
}

// The mapped store the process reached last, and how long a stint it has had since it became
// that, in steps: an access is a step for each dword it takes (at least one), so that one long
// read counts like the window's dword reads of the same bytes. The simulated host runs inside
// the tool, so the pages of a chip's file that its reads and programs touched count as the
// tool's own memory while they stay mapped in: a host of many chips, updated one after another,
// would hold the pages of every chip done. When another store takes over after a stint of some
// length, the last one's pages leave the process (they stay in the file and the page cache, and
// come back on its next access). Guarded by g_lastMutex where it changes; the destructor forgets
// itself under it.
std::mutex g_lastMutex;
std::atomic<const FlashStore*> g_lastMapped{nullptr};
std::atomic<uint32_t> g_lastStint{0};
constexpr uint32_t kStintBeforeRelease = 1024;

inline uint32_t stintSteps(uint32_t length) {
    const uint32_t dwords = length / 4;
    return dwords == 0 ? 1 : dwords < kStintBeforeRelease ? dwords : kStintBeforeRelease;
}

}  // namespace

FlashStore::FlashStore(const std::string& path, uint32_t sizeIfNew) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ >= 0) {
        madeNow_ = true;
        if (ftruncate(fd_, sizeIfNew) != 0) {  // a hole reads 0: every byte erased
            ::close(fd_);
            throw HostError("cannot size " + path + ": " + strerror(errno));
        }
    } else {
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (fd_ < 0) {
        throw HostError("cannot open " + path + ": " + strerror(errno));
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0 || st.st_size <= 0 || st.st_size > (off_t)kFlashSize16M * 4) {
        ::close(fd_);
        throw HostError("flash file " + path + " has no usable size");
    }
    size_ = (uint32_t)st.st_size;
}

void FlashStore::mapShared() {
    // On tmpfs even a read of a hole through a shared mapping takes a page of its own, which a
    // full disk cannot give (a signal): there the file is read and written through fd_.
    struct statfs fs {};
    if (mapped_ != nullptr || (fstatfs(fd_, &fs) == 0 && fs.f_type == TMPFS_MAGIC)) {
        return;
    }
    backedPages_ = backingFlagsOf(fd_, size_);
    if (!backedPages_) {
        return;
    }
    void* mapped = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (mapped != MAP_FAILED) {
        mapped_ = static_cast<uint8_t*>(mapped);
    }
}

bool FlashStore::backed(uint32_t offset, uint32_t length) {
    if (length == 0) {
        return true;
    }
    for (uint32_t page = offset / kBackingPage; page <= (offset + length - 1) / kBackingPage; ++page) {
        if (backedPages_[page].load(std::memory_order_acquire) != 0) {
            continue;
        }
        const uint32_t at = page * kBackingPage;
        const uint32_t n = size_ - at < kBackingPage ? size_ - at : kBackingPage;
        // Allocates the page's blocks and keeps every byte (unallocated ones still read 0).
        if (fallocate(fd_, 0, at, n) != 0) {
            return false;
        }
        backedPages_[page].store(1, std::memory_order_release);
    }
    return true;
}

void FlashStore::forgetBacking(uint32_t offset, uint32_t length) {
    if (!backedPages_ || length == 0) {
        return;
    }
    for (uint32_t page = offset / kBackingPage; page <= (offset + length - 1) / kBackingPage; ++page) {
        backedPages_[page].store(0, std::memory_order_release);
    }
}

// In line in every access through the mapping: the same store as the last access, nearly always.
[[gnu::always_inline]] inline void FlashStore::noteMappedAccess(uint32_t length) const {
    if (g_lastMapped.load(std::memory_order_acquire) == this) {
        const uint32_t stint = g_lastStint.load(std::memory_order_relaxed);
        if (stint < kStintBeforeRelease) {
            g_lastStint.store(stint + stintSteps(length), std::memory_order_relaxed);
        }
        return;
    }
    takeOverMapping(length);
}

void FlashStore::takeOverMapping(uint32_t length) const {
    std::lock_guard<std::mutex> guard(g_lastMutex);
    const FlashStore* last = g_lastMapped.load(std::memory_order_relaxed);
    if (last != nullptr && last != this && g_lastStint.load(std::memory_order_relaxed) >= kStintBeforeRelease) {
        (void)madvise(last->mapped_, last->size_, MADV_DONTNEED);
    }
    g_lastMapped.store(this, std::memory_order_release);
    g_lastStint.store(stintSteps(length), std::memory_order_relaxed);
}

FlashStore::~FlashStore() {
    if (mapped_ != nullptr) {
        {
            std::lock_guard<std::mutex> guard(g_lastMutex);
            if (g_lastMapped.load(std::memory_order_relaxed) == this) {
                g_lastMapped.store(nullptr, std::memory_order_release);
            }
        }
        munmap(mapped_, size_);
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FlashStore::load(uint32_t offset, uint8_t* inverted, uint32_t length) const {
    if (mapped_ != nullptr) {
        memcpy(inverted, mapped_ + offset, length);
        return true;
    }
    uint32_t done = 0;
    while (done < length) {
        const ssize_t n = pread(fd_, inverted + done, length - done, (off_t)offset + done);
        if (n <= 0) {
            return false;
        }
        done += (uint32_t)n;
    }
    return true;
}

bool FlashStore::store(uint32_t offset, const uint8_t* inverted, uint32_t length) {
    // Through the file even when it is mapped (the mapping is shared: it shows the bytes at
    // once): a page the disk cannot back then fails the write instead of raising a signal.
    uint32_t done = 0;
    while (done < length) {
        const ssize_t n = pwrite(fd_, inverted + done, length - done, (off_t)offset + done);
        if (n <= 0) {
            return false;
        }
        done += (uint32_t)n;
    }
    return true;
}

bool FlashStore::read(uint32_t offset, void* out, uint32_t length) const {
    if (!inside(offset, length) || (out == nullptr && length != 0)) {
        return false;
    }
    auto* o = static_cast<uint8_t*>(out);
    if (mapped_ != nullptr) {
        noteMappedAccess(length);
        // Straight from the mapping, inverted as copied (a window read takes a byte or a dword).
        copyInverted(o, mapped_ + offset, length);
        return true;
    }
    if (!load(offset, o, length)) {
        return false;
    }
    copyInverted(o, o, length);
    return true;
}

uint8_t FlashStore::byteAt(uint32_t offset) const {
    if (mapped_ != nullptr && offset < size_) {
        noteMappedAccess(1);
        return (uint8_t)~mapped_[offset];
    }
    uint8_t b = 0xFF;
    (void)read(offset, &b, 1);
    return b;
}

uint32_t FlashStore::dwordAt(uint32_t offset) const {
    if (mapped_ != nullptr && offset <= size_ && size_ - offset >= 4) {
        noteMappedAccess(4);
        uint32_t w;
        memcpy(&w, mapped_ + offset, 4);
        return ~w;
    }
    uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (offset < size_) {
        (void)read(offset, bytes, size_ - offset < 4 ? size_ - offset : 4);
    }
    uint32_t v;
    memcpy(&v, bytes, 4);
    return v;
}

bool FlashStore::program(uint32_t offset, const void* data, uint32_t length) {
    if (!inside(offset, length) || (data == nullptr && length != 0)) {
        return false;
    }
    // A sector at a time on the stack (one read and one write of the file each): the pins
    // program a byte or two per call, a new chip's factory image comes a sector a call.
    const auto* d = static_cast<const uint8_t*>(data);
    if (mapped_ != nullptr && length <= kFlashSector) {
        // The pins' byte or two: straight into the mapping once its pages are on the disk.
        noteMappedAccess(length);
        uint8_t* at = mapped_ + offset;
        if (!programChanges(at, d, length)) {
            return true;  // as below: 0xFF runs leave the file's holes alone
        }
        if (backed(offset, length)) {
            programInverted(at, d, length);
            return true;
        }
    }
    for (uint32_t done = 0; done < length;) {
        uint8_t cur[kFlashSector];
        const uint32_t n = length - done < kFlashSector ? length - done : kFlashSector;
        if (!load(offset + done, cur, n)) {
            return false;
        }
        // stored = ~(old & new) = ~old | ~new: programming only clears bits
        const bool changed = programInverted(cur, d + done, n);
        // Nothing written when nothing changes, so that 0xFF runs leave the file's holes alone.
        if (changed && !store(offset + done, cur, n)) {
            return false;
        }
        done += n;
    }
    return true;
}

bool FlashStore::erase(uint32_t offset, uint32_t length) {
    if (!inside(offset, length)) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    // Erased bytes are holes again where the file system can punch them.
    forgetBacking(offset, length);
    if (fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length) == 0) {
        return true;
    }
    std::vector<uint8_t> zeros(length, 0);
    return store(offset, zeros.data(), length);
}

bool FlashStore::replace(uint32_t offset, const void* data, uint32_t length) {
    if (!inside(offset, length) || (data == nullptr && length != 0)) {
        return false;
    }
    std::vector<uint8_t> inv(length);
    copyInverted(inv.data(), static_cast<const uint8_t*>(data), length);
    return store(offset, inv.data(), length);
}

bool FlashStore::erased(uint32_t offset, uint32_t length) const {
    std::vector<uint8_t> cur(length);
    if (!inside(offset, length) || !load(offset, cur.data(), length)) {
        return false;
    }
    for (uint8_t b : cur) {
        if (b != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace hostsim
