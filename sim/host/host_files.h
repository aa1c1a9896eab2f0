// File helpers of the simulated host: whole-file reads, atomic replacement (write a
// temporary file, then rename, so that another process never reads half a file) and an
// inter-process lock.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace hostsim::files {

// Every file of a host is written whole through these: to a temporary file in the same folder,
// closed, then renamed over the old one; a write that fails (a full disk) removes the
// temporary file, leaves the old file as it was and throws HostError naming the cause.
// Throws HostError when the file cannot be read or parsed.
nlohmann::json readJson(const std::string& path);
void writeJson(const std::string& path, const nlohmann::json& value);
void writeText(const std::string& path, const std::string& text);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool readBytes(const std::string& path, std::vector<uint8_t>& bytes);

// Writes all of `data` at `offset` of an open file through the same counted path as every
// file write of the simulator; false with errno set when the system or the test hook refused.
bool writeAt(int fd, const void* data, size_t size, off_t offset);

// Gives the open file `fd` at least `size` bytes that are backed by storage, before it is
// mapped: a shorter file is grown, and every block of it (a hole left by an earlier
// truncation too) is allocated, so that touching the mapping can never fault for want of
// space. False with errno set when the space is not there; what the file held is kept.
bool backForMapping(int fd, size_t size);

// Test hook, process-wide: the `n`-th simulator file write from now (1 the next one) fails as
// on a full disk (ENOSPC); 0 ends the fault. Each writeAt, each file written whole and each
// mapped file backed counts as one write.
void failNthWrite(uint64_t n);

// flock(2) on a lock file; released when the object goes.
class Lock {
public:
    explicit Lock(const std::string& path);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    int fd_ = -1;
};

// A shell word in single quotes.
std::string shellQuote(const std::string& text);

}  // namespace hostsim::files
