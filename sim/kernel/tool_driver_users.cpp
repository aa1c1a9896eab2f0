// Connection and device-in-use records of the simulated tool kernel driver.
#include "kernel/tool_driver_users.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "host/host.h"
#include "host/host_files.h"

namespace fs = std::filesystem;

namespace hostsim::kernel {

namespace {

// Records the users of the tool driver as files under the host's folder, so that processes sharing
// the folder see each other. A connection's marker carries its process id in the file name; a
// device's marker is named by location and holds the owner's process id as text. Before a marker
// counts for another process, that process is checked to be alive, so one left by a dead process
// does not block a device.
fs::path usersDir(const std::string& hostDir) { return fs::path(hostDir) / "state/kernel/tool_users"; }
fs::path inUseDir(const std::string& hostDir) { return fs::path(hostDir) / "state/kernel/in_use"; }

// Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but may
// not be signalled. Ids of 0 and below are ruled out because kill takes them as groups of
// processes.
bool processAlive(long pid) { return pid > 0 && (kill((pid_t)pid, 0) == 0 || errno == EPERM); }

// Process 1234 with connection 7 gives "1234-7"; CountOtherToolUsers takes the id back from the
// part before the dash.
std::string userFileName(uint64_t connection) {
    return std::to_string((long)getpid()) + "-" + std::to_string(connection);
}

// The process id a marker file holds, or 0.
long markerOwner(const fs::path& file) {
    std::ifstream in(file);
    long pid = 0;
    // A missing, empty or non-numeric file gives 0, which the callers take as no owner.
    if (!(in >> pid)) {
        return 0;
    }
    return pid;
}

// A marker naming this process, written whole or not at all: one that cannot be written (a
// full disk) is missing, as it was before the call, never an empty file.
void writeMarker(const fs::path& file) {
    try {
        files::writeText(file.string(), std::to_string((long)getpid()) + "\n");
    } catch (const HostError&) {
    }
}

}  // namespace

void AddToolUser(const std::string& hostDir, uint64_t connection) {
    std::error_code ec;
    fs::create_directories(usersDir(hostDir), ec);
    writeMarker(usersDir(hostDir) / userFileName(connection));
}

void RemoveToolUser(const std::string& hostDir, uint64_t connection) {
    std::error_code ec;
    fs::remove(usersDir(hostDir) / userFileName(connection), ec);
}

int64_t CountOtherToolUsers(Host& host, uint64_t connection) {
    int64_t count = host.settings().toolDriverReferences;
    const std::string own = userFileName(connection);
    std::error_code ec;
    // If the folder does not exist, ec is set and the loop is empty, leaving the count from the
    // settings.
    for (const auto& entry : fs::directory_iterator(usersDir(host.dir()), ec)) {
        const std::string name = entry.path().filename().string();
        if (name == own || name.find(".tmp.") != std::string::npos) {
            continue;  // this connection, or a marker being written
        }
        long pid = 0;
        try {
            pid = std::stol(name.substr(0, name.find('-')));
        } catch (const std::exception&) {
            // A name that does not begin with a number is no marker and is left in place.
            continue;
        }
        if (processAlive(pid)) {
            ++count;
        } else {
            // A dead process can no longer remove its own marker, so it is cleared here.
            fs::remove(entry.path(), ec);
        }
    }
    return count;
}

bool DeviceInUseByOther(Host& host, const PciLocation& location) {
    const long owner = markerOwner(inUseDir(host.dir()) / location.text());
    return owner != 0 && owner != (long)getpid() && processAlive(owner);
}

bool MarkDeviceInUse(Host& host, const PciLocation& location, bool mark) {
    bool ok = false;
    // Checking the owner and changing the marker share one lock, so no other holder of it can take
    // the device in between.
    host.withLock([&] {
        const fs::path file = inUseDir(host.dir()) / location.text();
        const long owner = markerOwner(file);
        const bool other = owner != 0 && owner != (long)getpid() && processAlive(owner);
        // Leaves ok false; a marker of this process or of a dead one does not stop the change.
        if (other) {
            return;
        }
        std::error_code ec;
        if (mark) {
            fs::create_directories(file.parent_path(), ec);
            writeMarker(file);
        } else {
            fs::remove(file, ec);
        }
        ok = true;
    });
    return ok;
}

}  // namespace hostsim::kernel
