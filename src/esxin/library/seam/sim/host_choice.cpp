// Choosing the simulated host: an explicit selection, else the folder in HOSTSIM_DIR, else the
// default host in the user's state folder, made from the "default" preset on first use. A
// host that cannot be made or loaded is never replaced by another: the seam reports why, and
// the machine's own root is never used.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <mutex>
#include <string>

#include "host/active_host.h"
#include "host/host_files.h"
#include "seam/host_identity.h"
#include "seam/host_implementation.h"
#include "seam/host_open.h"
#include "seam/host_paths.h"
#include "seam/sim/host_choice.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t KOR_SEAM_SIM_ROOT_SIZE = 4096;
// What the identity calls answer without a usable host.
constexpr uint32_t KOR_SEAM_SIM_NO_USER = 0xFFFFFFFF;

struct KorSeamSimChoice {
    std::mutex mutex;
    bool chosen = false;
    std::string dir;      // the chosen folder, "" for none
    std::string failure;  // why the chosen host cannot be used; empty when it can
    char root[KOR_SEAM_SIM_ROOT_SIZE] = "";
};

KorSeamSimChoice& _KorSeamSimState() {
    static KorSeamSimChoice s;
    return s;
}

std::string _KorSeamSimDefaultHostDir() {
    if (const char* x = getenv("XDG_STATE_HOME"); x != nullptr && *x == '/') {
        return std::string(x) + "/lumora/host";
    }
    if (const char* h = getenv("HOME"); h != nullptr && *h == '/') {
        return std::string(h) + "/.local/state/lumora/host";
    }
    return "";
}

// Makes the default host unless it is there; "" or the reason.
std::string _KorSeamSimMakeDefaultHost(const std::string& dir) {
    try {
        const fs::path parent = fs::path(dir).parent_path();
        fs::create_directories(parent);
        // Processes starting together must not make the default host twice.
        hostsim::files::Lock lock(parent.string() + "/.host.lock");
        if (!fs::exists(dir + "/host.json")) {
            hostsim::Host::create(dir, hostsim::Host::preset("default"));
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Checks a chosen folder and loads its host; "" or the reason, which begins with `subject`
// (the host and who chose it). A bare folder is a host root with default settings; it gets
// the run-time folder every host has.
std::string _KorSeamSimOpenFolder(const std::string& dir, const std::string& subject) {
    std::error_code ec;
    const fs::file_status status = fs::status(dir, ec);
    if (!fs::exists(status)) {
        return subject + " does not exist";
    }
    if (!fs::is_directory(status)) {
        return subject + " is not a folder";
    }
    hostsim::selectHost(dir);
    std::string error;
    if (!hostsim::openActiveHost(&error)) {
        return subject + " cannot be used: " + error;
    }
    fs::create_directories(dir + "/var/run", ec);
    return "";
}

void _KorSeamSimSetRoot(KorSeamSimChoice& s) {
    if (s.dir.size() >= sizeof(s.root)) {
        s.failure = "the host folder " + s.dir + " is too long";
        s.root[0] = '\0';
        return;
    }
    memcpy(s.root, s.dir.c_str(), s.dir.size() + 1);
}

// Chooses from the environment (nothing explicit was selected).
void _KorSeamSimChooseLocked(KorSeamSimChoice& s) {
    if (s.chosen) {
        return;
    }
    s.chosen = true;
    s.failure.clear();
    if (const char* env = getenv("HOSTSIM_DIR"); env != nullptr && *env != '\0') {
        s.dir = hostsim::normaliseHostDir(env);
        if (s.dir.empty()) {
            s.failure = "HOSTSIM_DIR names the machine's root \"/\", which a simulated build never uses";
        } else {
            s.failure = _KorSeamSimOpenFolder(s.dir, "The simulated host " + s.dir + " named by HOSTSIM_DIR");
        }
    } else {
        s.dir = hostsim::normaliseHostDir(_KorSeamSimDefaultHostDir());
        if (s.dir.empty()) {
            s.failure =
                "The default simulated host has no place: neither XDG_STATE_HOME nor HOME names an absolute folder";
        } else if (std::string why = _KorSeamSimMakeDefaultHost(s.dir); !why.empty()) {
            s.failure = "The default simulated host could not be made in " + s.dir + ": " + why;
        } else {
            s.failure = _KorSeamSimOpenFolder(s.dir, "The default simulated host " + s.dir);
        }
    }
    if (!s.failure.empty()) {
        // The folder stays the root, so that nothing reaches the machine's own paths.
        hostsim::selectHost(s.dir);
    }
    _KorSeamSimSetRoot(s);
}

}  // namespace

// ---- Shared with the other files of the simulated implementation ---------------------------------
std::atomic<bool> g_KorSeamSimUsable{false};

bool _KorSeamSimChooseUsableHost() {
    KorSeamSimChoice& s = _KorSeamSimState();
    std::lock_guard<std::mutex> guard(s.mutex);
    _KorSeamSimChooseLocked(s);
    const bool usable = s.failure.empty() && !s.dir.empty();
    g_KorSeamSimUsable.store(usable, std::memory_order_release);
    return usable;
}

std::string _KorSeamSimHostDir() {
    KorSeamSimChoice& s = _KorSeamSimState();
    std::lock_guard<std::mutex> guard(s.mutex);
    _KorSeamSimChooseLocked(s);
    return s.dir;
}

// ---- Seam calls ---------------------------------------------------------------------------------
bool KorSeamOpenHost(char* reason, size_t reasonSize) {
    KorSeamSimChoice& s = _KorSeamSimState();
    std::lock_guard<std::mutex> guard(s.mutex);
    _KorSeamSimChooseLocked(s);
    std::string why = s.failure;
    if (why.empty() && s.dir.empty()) {
        why = "No simulated host is selected";
    }
    if (why.empty()) {
        return true;
    }
    if (reason != nullptr && reasonSize > 0) {
        snprintf(reason, reasonSize, "%s.", why.c_str());
    }
    return false;
}

const char* KorSeamHostRoot() {
    KorSeamSimChoice& s = _KorSeamSimState();
    std::lock_guard<std::mutex> guard(s.mutex);
    _KorSeamSimChooseLocked(s);
    return s.root;
}

bool _KorSeamCopyHostRoot(char* root, size_t size) {
    KorSeamSimChoice& s = _KorSeamSimState();
    std::lock_guard<std::mutex> guard(s.mutex);
    _KorSeamSimChooseLocked(s);
    if (s.dir.empty()) {
        return false;  // no simulated host: no host path may name the machine's own files
    }
    int n = snprintf(root, size, "%s", s.root);
    return n >= 0 && (size_t)n < size;
}

void KorSeamSetHostRoot(const char* root) {
    KorSeamSimChoice& s = _KorSeamSimState();
    std::lock_guard<std::mutex> guard(s.mutex);
    g_KorSeamSimUsable.store(false, std::memory_order_release);
    s.failure.clear();
    if (root == nullptr) {
        s.chosen = false;
        s.dir.clear();
        s.root[0] = '\0';
        hostsim::selectHost("");
        return;
    }
    s.chosen = true;
    s.dir = hostsim::normaliseHostDir(root);
    if (s.dir.empty()) {
        hostsim::selectHost("");
    } else {
        s.failure = _KorSeamSimOpenFolder(s.dir, "The simulated host " + s.dir);
        if (!s.failure.empty()) {
            hostsim::selectHost(s.dir);
        }
    }
    _KorSeamSimSetRoot(s);
}

bool KorSeamSystemName(char* name, size_t size) {
    if (name == nullptr || size == 0) {
        return false;
    }
    name[0] = '\0';
    if (!_KorSeamSimHostUsable()) {
        return false;
    }
    try {
        snprintf(name, size, "%s", hostsim::activeHostSettings().systemName.c_str());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

uint32_t KorSeamRealUserId() {
    if (!_KorSeamSimHostUsable()) {
        return KOR_SEAM_SIM_NO_USER;
    }
    try {
        return hostsim::activeHostSettings().realUserId;
    } catch (const std::exception&) {
        return KOR_SEAM_SIM_NO_USER;
    }
}
