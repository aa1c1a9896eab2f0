// What the update benchmarks measure their runs against: a clock reading and the time of a
// plain copy of the image file (read whole, written, flushed to the file system).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

inline double Now(clockid_t clock) {
    timespec t = {};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Seconds the copy of `from` to `to` took, or -1 when `to` cannot be written.
inline double CopySeconds(const std::string& from, const std::string& to) {
    const double start = Now(CLOCK_MONOTONIC);
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return -1;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += (size_t)n;
    }
    fsync(fd);
    close(fd);
    return Now(CLOCK_MONOTONIC) - start;
}

}  // namespace bench
