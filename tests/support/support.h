// Small helpers shared by the unit tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumora_test {

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Writes `content` to a file below the folder and returns its full path.
    std::string write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path path_;
};

// Sets (or unsets, with nullopt) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Whole content of a file ("" when it cannot be read).
std::string readFile(const std::string& path);
// The same as bytes, read in one piece (no per-byte loop in the unoptimised test code).
std::vector<uint8_t> readFileBytes(const std::string& path);

// Counts the opens of the files of a folder from the kernel's own record of them, so that an
// open by any route is seen, not only a reader's.
class FileOpenCounter {
public:
    explicit FileOpenCounter(const std::string& folder);
    ~FileOpenCounter();
    FileOpenCounter(const FileOpenCounter&) = delete;
    FileOpenCounter& operator=(const FileOpenCounter&) = delete;
    bool ok() const { return fd_ >= 0; }
    // Opens per file name since the last call.
    std::map<std::string, int> take();

private:
    int fd_ = -1;
};

}  // namespace lumora_test
