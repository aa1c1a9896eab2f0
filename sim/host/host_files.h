// File helpers of the simulated host: whole-file reads, atomic replacement (write a
// temporary file, then rename, so that another process never reads half a file) and an
// inter-process lock.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace hostsim::files {

// Throws HostError when the file cannot be read or parsed.
nlohmann::json readJson(const std::string& path);
void writeJson(const std::string& path, const nlohmann::json& value);
void writeText(const std::string& path, const std::string& text);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool readBytes(const std::string& path, std::vector<uint8_t>& bytes);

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
