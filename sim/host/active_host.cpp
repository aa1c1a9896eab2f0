// The host this process works on, chosen once on first use.
#include "host/active_host.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "host/host_files.h"
#include "host/virtual_clock.h"

namespace fs = std::filesystem;

namespace hostsim {

namespace {

struct ActiveHost {
    std::mutex mutex;
    bool chosen = false;
    std::string dir;
    bool opened = false;
    std::unique_ptr<Host> host;
    bool clockChosen = false;
    std::unique_ptr<VirtualClock> clock;
};

ActiveHost& state() {
    static ActiveHost s;
    return s;
}

std::string normalise(const std::string& dir) {
    if (dir.empty() || dir == "/") {
        return "";
    }
    std::error_code ec;
    std::string s = fs::absolute(dir, ec).lexically_normal().string();
    if (ec) {
        s = dir;
    }
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return s == "/" ? "" : s;
}

void chooseLocked(ActiveHost& s) {
    if (s.chosen) {
        return;
    }
    s.chosen = true;
    if (const char* env = getenv("HOSTSIM_DIR"); env != nullptr && *env != '\0') {
        s.dir = normalise(env);
        return;
    }
    std::string dir = defaultHostDir();
    if (dir.empty()) {
        return;
    }
    try {
        // Processes starting together must not make the default host twice.
        std::error_code ec;
        fs::create_directories(fs::path(dir).parent_path(), ec);
        files::Lock lock(fs::path(dir).parent_path().string() + "/.host.lock");
        if (!fs::exists(dir + "/host.json")) {
            Host::create(dir, Host::preset("default"));
        }
        s.dir = normalise(dir);
    } catch (const std::exception&) {
        s.dir.clear();
    }
}

}  // namespace

std::string defaultHostDir() {
    if (const char* x = getenv("XDG_STATE_HOME"); x != nullptr && *x == '/') {
        return std::string(x) + "/lumora/host";
    }
    if (const char* h = getenv("HOME"); h != nullptr && *h == '/') {
        return std::string(h) + "/.local/state/lumora/host";
    }
    return "";
}

std::string activeHostDir() {
    ActiveHost& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    chooseLocked(s);
    return s.dir;
}

void selectHost(const std::string& dir) {
    ActiveHost& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.chosen = true;
    s.dir = normalise(dir);
    s.opened = false;
    s.host.reset();
    s.clockChosen = false;
    s.clock.reset();
}

void forgetHostChoice() {
    selectHost("");
    std::lock_guard<std::mutex> guard(state().mutex);
    state().chosen = false;
}

Host* activeHost() {
    ActiveHost& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    chooseLocked(s);
    if (!s.opened) {
        s.opened = true;
        if (!s.dir.empty()) {
            try {
                s.host = Host::open(s.dir);
            } catch (const std::exception&) {
                s.host.reset();
            }
        }
    }
    return s.host.get();
}

HostSettings activeHostSettings() {
    Host* host = activeHost();
    if (host != nullptr) {
        try {
            return host->settings();
        } catch (const std::exception&) {
        }
    }
    return HostSettings{};
}

VirtualClock* activeVirtualClock() {
    Host* host = activeHost();
    ActiveHost& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!s.clockChosen) {
        s.clockChosen = true;
        if (host != nullptr) {
            try {
                if (host->settings().timeMode == "virtual") {
                    s.clock = std::make_unique<VirtualClock>(host->dir());
                }
            } catch (const std::exception&) {
                s.clock.reset();
            }
        }
    }
    return s.clock.get();
}

}  // namespace hostsim
