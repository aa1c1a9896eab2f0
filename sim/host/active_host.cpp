// The host this process works on, as the seam selected it.
#include "host/active_host.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "host/virtual_clock.h"

namespace fs = std::filesystem;

namespace hostsim {

namespace {

struct ActiveHost {
    std::mutex mutex;
    std::string dir;
    bool opened = false;
    std::string error;
    std::unique_ptr<Host> host;
    bool clockChosen = false;
    std::unique_ptr<VirtualClock> clock;
    // The clock once chosen for the selection, published alike (models ask for it after every
    // step of their work).
    std::atomic<bool> clockPublished{false};
    std::atomic<VirtualClock*> publishedClock{nullptr};
    // Raised by every selection: what a thread derived from the selected folder stands while
    // this has not moved.
    std::atomic<uint64_t> selections{1};
};

ActiveHost& state() {
    static ActiveHost s;
    return s;
}

// Opens the host once per selection; the reason of a failure is kept.
void openLocked(ActiveHost& s) {
    if (s.opened) {
        return;
    }
    s.opened = true;
    s.error.clear();
    if (s.dir.empty()) {
        return;
    }
    std::error_code ec;
    if (!fs::exists(fs::path(s.dir) / "host.json", ec)) {
        return;  // a bare host root
    }
    try {
        std::unique_ptr<Host> host = Host::open(s.dir);
        host->settings();  // settings that cannot be read make the host unusable now, not later
        s.host = std::move(host);
    } catch (const std::exception& e) {
        s.error = e.what();
        s.host.reset();
    }
}

}  // namespace

std::string normaliseHostDir(const std::string& dir) {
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

std::string activeHostDir() {
    ActiveHost& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.dir;
}

uint64_t hostSelections() { return state().selections.load(std::memory_order_acquire); }

void selectHost(const std::string& dir) {
    ActiveHost& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    detail::g_activeHostPublished.store(false, std::memory_order_release);
    detail::g_activeHost.store(nullptr, std::memory_order_release);
    s.clockPublished.store(false, std::memory_order_release);
    s.publishedClock.store(nullptr, std::memory_order_release);
    s.dir = normaliseHostDir(dir);
    s.selections.fetch_add(1, std::memory_order_acq_rel);
    s.opened = false;
    s.error.clear();
    s.host.reset();
    s.clockChosen = false;
    s.clock.reset();
}

bool openActiveHost(std::string* error) {
    ActiveHost& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    openLocked(s);
    if (error != nullptr) {
        *error = s.error;
    }
    return s.error.empty();
}

namespace detail {

std::atomic<bool> g_activeHostPublished{false};
std::atomic<Host*> g_activeHost{nullptr};

Host* openedActiveHost() {
    ActiveHost& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    openLocked(s);
    g_activeHost.store(s.host.get(), std::memory_order_release);
    g_activeHostPublished.store(true, std::memory_order_release);
    return s.host.get();
}

}  // namespace detail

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
    ActiveHost& s = state();
    if (s.clockPublished.load(std::memory_order_acquire)) {
        return s.publishedClock.load(std::memory_order_acquire);
    }
    Host* host = activeHost();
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
    // Under the mutex: a later selection clears what is published before the clock goes.
    s.publishedClock.store(s.clock.get(), std::memory_order_release);
    s.clockPublished.store(true, std::memory_order_release);
    return s.clock.get();
}

}  // namespace hostsim
