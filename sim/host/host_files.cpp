#include "host/host_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
void replaceFile(const std::string& path, const char* data, size_t size) {
    std::string tmp = path + ".tmp." + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(data, (std::streamsize)size);
        if (!out) {
            throw HostError("cannot write " + tmp);
        }
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        throw HostError("cannot replace " + path + ": " + strerror(errno));
    }
}
}  // namespace

void writeJson(const std::string& path, const nlohmann::json& value) { writeText(path, value.dump(2) + "\n"); }

void writeText(const std::string& path, const std::string& text) { replaceFile(path, text.data(), text.size()); }

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    replaceFile(path, (const char*)bytes.data(), bytes.size());
}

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
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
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
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace hostsim::files
