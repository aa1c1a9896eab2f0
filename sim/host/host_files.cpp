/*
 * Reads, replaces, sizes and locks files, with one write path beneath the writers. The JSON, text
 * and byte writers all end in replaceFile, which fills a temporary file through writeAt and
 * renames it over the target. writeAt and backForMapping both pass through the countdown that
 * failNthWrite sets, so a single process-wide counter decides which write fails. The JSON reader,
 * the writers and the lock report failure by throwing HostError, while writeAt, backForMapping and
 * readBytes return false.
 */
#include "host/host_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/host.h"

namespace hostsim::files {

nlohmann::json readJson(const std::string& path) {
    struct stat st = {};
    if (stat(path.c_str(), &st) != 0) {
        throw HostError("cannot read " + path + ": " + strerror(errno));
    }
    // Tested before the stream is opened: opening a FIFO could block, and a directory can open and
    // then fail only as bad JSON.
    if (!S_ISREG(st.st_mode)) {
        throw HostError("cannot read " + path + ": not a regular file");
    }
    std::ifstream in(path);
    if (!in) {
        throw HostError("cannot read " + path + ": " + strerror(errno));
    }
    if (st.st_size == 0) {
        throw HostError(path + " is empty");
    }
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw HostError("bad JSON in " + path + ": " + e.what());
    }
}

namespace {

std::atomic<uint64_t> g_failWriteIn{0};

// True when the test hook makes this write fail.
bool hookedFailure() {
    uint64_t left = g_failWriteIn.load(std::memory_order_relaxed);
    while (left != 0) {
        // A failed exchange reloads `left`, so concurrent writers each take a different count. Set
        // to 3, the first two calls return false and the third sees 1 and returns true; the
        // counter then rests at 0 and later writes go through.
        if (g_failWriteIn.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            return left == 1;
        }
    }
    return false;
}

std::atomic<uint64_t> g_temporaryCount{0};

void replaceFile(const std::string& path, const char* data, size_t size) {
    // Unique per process and call, in the folder of the file, so the rename stays on its disk.
    const std::string tmp =
        path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(g_temporaryCount.fetch_add(1));
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw HostError("cannot write " + path + ": " + strerror(errno));
    }
    const bool written = writeAt(fd, data, size, 0);
    // Saved at once, because close and unlink may overwrite errno. An error from close is taken
    // only when the write itself succeeded, so the first cause is the one reported.
    int error = errno;
    const bool closed = close(fd) == 0;
    if (written && !closed) {
        error = errno;
    }
    if (!written || !closed) {
        unlink(tmp.c_str());
        throw HostError("cannot write " + path + ": " + strerror(error));
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        error = errno;
        unlink(tmp.c_str());
        throw HostError("cannot replace " + path + ": " + strerror(error));
    }
}

}  // namespace

bool writeAt(int fd, const void* data, size_t size, off_t offset) {
    // Takes one count per call, however many pwrite calls follow and even when `size` is 0, and
    // fails before any byte is written.
    if (hookedFailure()) {
        errno = ENOSPC;
        return false;
    }
    const auto* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        // pwrite may store fewer bytes than asked, so each round resumes after what is done: for
        // 10 bytes at offset 100, a first result of 4 leads to 6 bytes at 104.
        const ssize_t n = pwrite(fd, p + done, size - done, offset + (off_t)done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A result of 0 sets no errno, so one is supplied for callers that report it.
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        done += (size_t)n;
    }
    return true;
}

bool backForMapping(int fd, size_t size) {
    struct stat st = {};
    if (fstat(fd, &st) != 0) {
        return false;
    }
    // Grown by truncation, which two processes doing at once agree on and which never
    // touches bytes that exist (zeros written could undo a counter another process raised
    // meanwhile); then every block is allocated, which keeps the bytes and fails, as a write
    // would, when the disk has no room.
    if (st.st_size < (off_t)size && ftruncate(fd, (off_t)size) != 0) {
        return false;
    }
    if (hookedFailure()) {
        errno = ENOSPC;
        return false;
    }
    // posix_fallocate returns its error number instead of setting errno, so it is copied there to
    // keep the function's contract.
    const int error = posix_fallocate(fd, 0, (off_t)size);
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

void failNthWrite(uint64_t n) { g_failWriteIn.store(n, std::memory_order_relaxed); }

void writeJson(const std::string& path, const nlohmann::json& value) { writeText(path, value.dump(2) + "\n"); }

void writeText(const std::string& path, const std::string& text) { replaceFile(path, text.data(), text.size()); }

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    replaceFile(path, (const char*)bytes.data(), bytes.size());
}

// When the file cannot be opened, `bytes` keeps its old content; otherwise that content is
// replaced.
bool readBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    bytes.assign(s.begin(), s.end());
    return true;
}

Lock::Lock(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw HostError("cannot open lock " + path + ": " + strerror(errno));
    }
    // Waits until the lock is free, and a wait broken by a signal starts again. Each Lock opens
    // the file itself, so two objects on one path exclude each other within a process too, and a
    // thread taking the same lock twice would wait for itself.
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // The destructor does not run when a constructor throws, so the descriptor is closed
            // here.
            close(fd_);
            throw HostError("cannot lock " + path);
        }
    }
}

Lock::~Lock() {
    if (fd_ >= 0) {
        flock(fd_, LOCK_UN);
        close(fd_);
    }
}

std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            // A single quote cannot be escaped inside single quotes: the word is closed, an
            // escaped quote added and the word opened again, so it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace hostsim::files
