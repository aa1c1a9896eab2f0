/*
 * Gives tests temporary folders, scoped environment variables, whole-file reads and a count of
 * file opens. The folder and environment classes do their work in the constructor and undo it in
 * the destructor, so the order of scopes decides what a test sees.
 */
#include "support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

namespace lumora_test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumora-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real folder name afterwards.
    if (mkdtemp(tmpl.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec, where the other overload would
    // throw out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
    std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    return p.string();
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
        // The value is copied because setenv may invalidate the pointer. An unset variable leaves
        // saved_ without a value, which differs from one set to "".
        saved_ = old;
    }
    if (value) {
        setenv(name_.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (saved_) {
        setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
    // Opening at the end makes tellg return the file's size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const std::streamoff size = in.tellg();
    std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    in.seekg(0);
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return {};
    }
    return bytes;
}

FileOpenCounter::FileOpenCounter(const std::string& folder) {
    // Without IN_NONBLOCK, the read in take() would block once the queue is empty instead of
    // ending the loop.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) {
        inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
    }
}

FileOpenCounter::~FileOpenCounter() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::map<std::string, int> FileOpenCounter::take() {
    std::map<std::string, int> opens;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; fd_ >= 0 && (n = read(fd_, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // An event on the watched folder itself carries no name and is not counted.
            if (event->len != 0) {
                opens[event->name]++;
            }
            // Events vary in length: len covers the name and its padding, so this step lands on
            // the next header.
            at += sizeof(inotify_event) + event->len;
        }
    }
    return opens;
}

}  // namespace lumora_test
