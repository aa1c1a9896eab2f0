// Opening, making and removing a simulated host; its settings, functions and fault knobs.
#include "host/host.h"

#include <atomic>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "host/host_changes.h"
#include "host/host_files.h"
#include "model/device_model.h"
#include "model/function.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace hostsim {

namespace {

std::string settingsPath(const std::string& dir) { return dir + "/host.json"; }
std::string lockPath(const std::string& dir) { return dir + "/.lock"; }

// host.json carries this key with the format number, so that a folder is known to hold a
// host made by this tool before anything in it is replaced or removed.
constexpr char kHostMarkerKey[] = "hostsim_host";
constexpr int kHostFormat = 1;

// The settings keys a host.json written before the marker existed always held (all of them):
// such a file is still taken for a host, and gets the marker with its next change.
const char* const kUnmarkedHostKeys[] = {"system_name",     "real_user_id", "time_mode", "loaded_drivers",
                                         "driver_versions", "tool_driver",  "uefi_db",   "faults"};

// What a host folder holds at its top: everything else in the folder belongs to someone
// else and is never removed.
const char* const kHostEntries[] = {"host.json", ".lock", "functions", "state", "bin",
                                    "proc",      "etc",   "var",       "dev",   "usr"};

bool isHostEntry(const std::string& name) {
    for (const char* e : kHostEntries) {
        if (name == e) {
            return true;
        }
    }
    // A settings file half written by a process that died (files are replaced atomically).
    return name.rfind("host.json.tmp.", 0) == 0;
}

void writeSettingsFile(const std::string& dir, const HostSettings& s) {
    json j = toJson(s);
    j[kHostMarkerKey] = kHostFormat;
    files::writeJson(settingsPath(dir), j);
}

// Reads and checks host.json; every fault is thrown as a HostError that names the file.
HostSettings readSettingsFile(const std::string& dir) {
    const std::string path = settingsPath(dir);
    json j = files::readJson(path);
    if (!j.is_object()) {
        throw HostError(path + ": the settings are not a JSON object");
    }
    if (j.contains(kHostMarkerKey)) {
        if (j.at(kHostMarkerKey) != kHostFormat) {
            throw HostError(path + ": \"" + kHostMarkerKey + "\" is " + j.at(kHostMarkerKey).dump() +
                            ", this build knows host format " + std::to_string(kHostFormat));
        }
        j.erase(kHostMarkerKey);
    } else {
        for (const char* key : kUnmarkedHostKeys) {
            if (!j.contains(key)) {
                throw HostError(path + ": not a simulated host's settings (no \"" + kHostMarkerKey + "\" marker)");
            }
        }
    }
    try {
        return settingsFromJson(j);
    } catch (const HostError& e) {
        throw HostError(path + ": " + e.what());
    }
}

// Throws HostError unless DIR holds a host made by this tool; answers its settings.
HostSettings requireHost(const std::string& abs) {
    std::error_code ec;
    if (!fs::exists(abs, ec)) {
        throw HostError(abs + " does not exist");
    }
    if (!fs::is_directory(abs, ec)) {
        throw HostError(abs + " is not a folder");
    }
    if (!fs::is_regular_file(settingsPath(abs), ec)) {
        throw HostError(abs + " holds no simulated host (no host.json)");
    }
    return readSettingsFile(abs);
}

// Removes the entries a host has from a host folder; answers the names of the other
// entries, which stay (with the folder). The folder goes when nothing else is in it.
std::vector<std::string> removeHostEntries(const std::string& abs) {
    std::vector<std::string> kept;
    std::error_code ec;
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(abs, ec)) {
        entries.push_back(entry.path());
    }
    if (ec) {
        throw HostError("cannot read " + abs + ": " + ec.message());
    }
    // host.json goes last: a removal cut short still leaves a folder known as a host.
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        return (a.filename() == "host.json") < (b.filename() == "host.json") ||
               ((a.filename() == "host.json") == (b.filename() == "host.json") && a < b);
    });
    for (const auto& path : entries) {
        const std::string name = path.filename().string();
        if (!isHostEntry(name)) {
            kept.push_back(name);
            continue;
        }
        fs::remove_all(path, ec);  // a symbolic link goes, not what it points at
        if (ec) {
            throw HostError("cannot remove " + path.string() + ": " + ec.message());
        }
    }
    std::sort(kept.begin(), kept.end());
    if (kept.empty()) {
        fs::remove(abs, ec);
        if (ec) {
            throw HostError("cannot remove " + abs + ": " + ec.message());
        }
    }
    return kept;
}

std::string absoluteDir(const std::string& dir) {
    if (dir.empty()) {
        throw HostError("no host folder given");
    }
    std::error_code ec;
    fs::path p = fs::absolute(dir, ec);
    if (ec) {
        throw HostError("bad host folder " + dir);
    }
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

// Fills in what a description leaves open: interface names, BAR addresses, MAC addresses
// and the default persistent memory.
void completeFunctions(std::vector<FunctionDescription>& functions) {
    // A physical function with SR-IOV on brings its virtual functions (a location already
    // described keeps its description).
    std::set<PciLocation> used;
    for (const auto& f : functions) {
        used.insert(f.location);
    }
    const size_t described = functions.size();
    for (size_t i = 0; i < described; ++i) {
        for (FunctionDescription& vf : familyVirtualFunctions(FunctionDescription(functions[i]))) {
            if (used.insert(vf.location).second) {
                functions.push_back(std::move(vf));
            }
        }
    }
    std::set<std::string> names;
    for (const auto& f : functions) {
        if (!f.interfaceName.empty() && !names.insert(f.interfaceName).second) {
            throw HostError("interface name " + f.interfaceName + " is used twice");
        }
    }
    int next = 0;
    uint64_t index = 0;
    for (auto& f : functions) {
        completeFamilyDescription(f);
        if (f.interfaceName.empty() && (f.native() || f.legacy())) {
            while (names.count("vmnic" + std::to_string(next)) != 0) {
                ++next;
            }
            f.interfaceName = "vmnic" + std::to_string(next);
            names.insert(f.interfaceName);
        }
        if (f.bar0Address == 0) {
            f.bar0Address = 0x38000000000ull + index * 0x4000000ull;
        }
        if (f.macAddress.empty()) {
            char mac[32];
            snprintf(mac, sizeof(mac), "02:%02x:%02x:%02x:%02x:%02x", (f.location.segment & 0xFF), f.location.bus,
                     f.location.device, f.location.function, (unsigned)(index & 0xFF));
            f.macAddress = mac;
        }
        if (f.memories.empty()) {
            f.memories["nvm"] = familyNvmMemorySize(f);
        }
        ++index;
    }
}

// A 10-gigabit physical function of a preset, owned by the 10-gigabit base driver.
struct TengigRow {
    const char* location;
    const char* deviceId;
    const char* macType;
    const char* interfaceName;
};

// The default preset with the given 10-gigabit functions after its own.
template <size_t N>
json defaultWithTengig(const TengigRow (&rows)[N]) {
    json d = Host::preset("default");
    for (const TengigRow& row : rows) {
        d["functions"].push_back({{"location", row.location},
                                  {"family", "10g"},
                                  {"device_id", row.deviceId},
                                  {"subsystem_id", "0x0001"},
                                  {"revision", "0x01"},
                                  {"mac_type", row.macType},
                                  {"driver", "parvoxn"},
                                  {"interface", row.interfaceName}});
    }
    return d;
}

// The default preset and one physical function of every other 10-gigabit generation.
json tengigPreset() {
    const TengigRow rows[] = {
        {"0000:3c:00.0", "0x10C8", "1", "vmnic4"},   {"0000:3d:00.0", "0x10FB", "2", "vmnic5"},
        {"0000:3e:00.0", "0x1528", "4", "vmnic6"},   {"0000:3f:00.0", "0x15AB", "7", "vmnic7"},
        {"0000:40:00.0", "0x15C2", "8", "vmnic8"},   {"0000:41:00.0", "0x57B0", "12", "vmnic9"},
        {"0000:42:00.0", "0x126F", "14", "vmnic10"},
    };
    return defaultWithTengig(rows);
}

// The default preset and the 10-gigabit parts with extras: both bypass adapters (each with
// its two functions; function 0 carries the bypass controller's slots), a Tqk with its clock
// unit and GNSS receiver (fitted unless cgu_absent or gnss_absent), and the two TQF parts
// whose external PHY has its own flash.
json tengigExtrasPreset() {
    const TengigRow rows[] = {
        {"0000:60:00.0", "0x155C", "4", "vmnic4"},  {"0000:60:00.1", "0x155C", "4", "vmnic5"},
        {"0000:61:00.0", "0x155D", "2", "vmnic6"},  {"0000:61:00.1", "0x155D", "2", "vmnic7"},
        {"0000:62:00.0", "0x57B0", "12", "vmnic8"}, {"0000:63:00.0", "0x15AD", "7", "vmnic9"},
        {"0000:64:00.0", "0x15C8", "8", "vmnic10"},
    };
    return defaultWithTengig(rows);
}

// The default preset and one function, owned by the gigabit base driver, of every other
// gigabit generation the simulator builds (the default's 0x1521 is gqai, here with its four
// ports on one device, which share the EEPROM).
json gigabitPreset() {
    json d = Host::preset("default");
    const struct {
        const char* location;
        const char* deviceId;
        const char* revision;
        const char* macType;
        const char* interfaceName;
    } rows[] = {
        // clang-format off
        {"0000:18:00.1", "0x1521", "0x01", "67", "vmnic4"},  {"0000:18:00.2", "0x1521", "0x01", "67", "vmnic5"},
        {"0000:18:00.3", "0x1521", "0x01", "67", "vmnic6"},  {"0000:19:00.0", "0x1000", "0x03", "1", "vmnic7"},
        {"0000:1a:00.0", "0x150E", "0x01", "66", "vmnic8"},  {"0000:1b:00.0", "0x10C9", "0x01", "64", "vmnic9"},
        {"0000:1c:00.0", "0x10A7", "0x02", "63", "vmnic10"}, {"0000:1d:00.0", "0x1F45", "0x03", "69", "vmnic11"},
        {"0000:1e:00.0", "0x105E", "0x06", "20", "vmnic12"}, {"0000:1f:00.0", "0x108C", "0x03", "30", "vmnic13"},
        {"0000:20:00.0", "0x10D3", "0x00", "31", "vmnic14"}, {"0000:21:00.0", "0x1096", "0x01", "40", "vmnic15"},
        {"0000:22:00.0", "0x1098", "0x01", "40", "vmnic16"},
        // The legacy parts.
        {"0000:23:00.0", "0x1004", "0x03", "3", "vmnic17"},
        {"0000:24:00.0", "0x1001", "0x02", "3", "vmnic18"},
        {"0000:25:00.0", "0x1008", "0x02", "6", "vmnic19"},
        {"0000:26:00.0", "0x100E", "0x03", "7", "vmnic20"},
        {"0000:27:00.0", "0x1079", "0x03", "8", "vmnic21"},
        {"0000:28:00.0", "0x107A", "0x03", "8", "vmnic22"},
        {"0000:29:00.0", "0x107B", "0x03", "8", "vmnic23"},
        {"0000:2a:00.0", "0x1076", "0x05", "11", "vmnic24"},
        {"0000:2b:00.0", "0x1075", "0x05", "13", "vmnic25"},
        // The shadow-RAM parts: gqab with flash, gqab and gqac with the iNVM alone, gqag (the one at
        // 0x34 without valid firmware, below).
        {"0000:30:00.0", "0x1533", "0x03", "70", "vmnic28"}, {"0000:31:00.0", "0x157B", "0x03", "70", "vmnic29"},
        {"0000:32:00.0", "0x1532", "0x03", "71", "vmnic30"}, {"0000:33:00.0", "0x15F2", "0x03", "72", "vmnic31"},
        {"0000:34:00.0", "0x15F2", "0x03", "72", "vmnic32"},
        // The chipset-hub LAN: the platform's own bus.
        {"0000:00:19.0", "0x10BD", "0x02", "51", "vmnic33"},
        {"0000:00:1f.6", "0x15B7", "0x10", "57", "vmnic34"},
        {"0000:00:1a.0", "0x1502", "0x04", "54", "vmnic35"},
        // clang-format on
    };
    for (const auto& row : rows) {
        d["functions"].push_back({{"location", row.location},
                                  {"family", "gigabit"},
                                  {"device_id", row.deviceId},
                                  {"subsystem_id", "0x0001"},
                                  {"revision", row.revision},
                                  {"mac_type", row.macType},
                                  {"driver", "voskn"},
                                  {"interface", row.interfaceName}});
    }
    for (auto& function : d["functions"]) {
        if (function["location"] == "0000:34:00.0") {
            function["faults"] = {{"fw_invalid", 1}};  // the FLSW erase-and-copy road
        }
        if (function["location"] == "0000:18:00.0" || function["location"] == "0000:1b:00.0") {
            function["sriov_vfs"] = 1;  // gqai's port 0 and gqn each with their first VF
        }
    }
    return d;
}

}  // namespace

Host::Host(std::string dir) : dir_(std::move(dir)) {
    static std::atomic<uint64_t> made{0};
    serial_ = made.fetch_add(1) + 1;
}
Host::~Host() = default;

std::unique_ptr<Host> Host::open(const std::string& dir) {
    std::string abs = absoluteDir(dir);
    requireHost(abs);
    // Every user of a host follows its change counter; a host whose counter cannot be kept
    // (a full disk cannot back it, a read-only folder) is refused with the cause.
    if (HostChanges::of(abs) == nullptr) {
        throw HostError("cannot use the host in " + abs + ": cannot keep " + abs + "/state/changes (" +
                        strerror(errno) + ")");
    }
    std::unique_ptr<Host> host(new Host(abs));
    host->loadFunctions();
    return host;
}

std::string Host::folderOf(const std::string& dir) { return absoluteDir(dir); }

HostSettings Host::settingsOf(const std::string& dir) { return requireHost(absoluteDir(dir)); }

void Host::loadFunctions() {
    functions_.clear();
    byLocation_.clear();
    functionList_.clear();
    // The counter is taken before the files are read: a change made meanwhile is read again.
    HostChanges* changes = HostChanges::of(dir_);
    const uint64_t seen = changes != nullptr ? changes->value() : 0;
    std::vector<FunctionDescription> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_ + "/functions", ec)) {
        if (!entry.is_directory() || !fs::exists(entry.path() / "function.json")) {
            continue;
        }
        const std::string path = (entry.path() / "function.json").string();
        json j = files::readJson(path);
        try {
            found.push_back(functionFromJson(j));
        } catch (const HostError& e) {
            throw HostError(path + ": " + e.what());
        }
    }
    std::sort(found.begin(), found.end(),
              [](const FunctionDescription& a, const FunctionDescription& b) { return a.location < b.location; });
    for (auto& f : found) {
        functions_.push_back(std::make_unique<Function>(*this, std::move(f)));
        functions_.back()->noteLoaded(seen);
        byLocation_[functions_.back()->description().location.key()] = functions_.back().get();
        functionList_.push_back(functions_.back().get());
    }
}

void Host::create(const std::string& dir, const json& description, bool replaceHost) {
    std::string abs = absoluteDir(dir);
    if (!description.is_object()) {
        throw HostError("a host description is an object with \"settings\" and \"functions\"");
    }
    HostSettings settings = settingsFromJson(description.value("settings", json::object()));
    std::vector<FunctionDescription> functions;
    std::set<PciLocation> seen;
    if (description.contains("functions")) {
        if (!description.at("functions").is_array()) {
            throw HostError("\"functions\" is not a list");
        }
        for (const auto& j : description.at("functions")) {
            functions.push_back(functionFromJson(j));
            if (!seen.insert(functions.back().location).second) {
                throw HostError("location " + functions.back().location.text() + " is used twice");
            }
        }
    }
    completeFunctions(functions);

    std::error_code ec;
    if (fs::exists(abs, ec) || fs::is_symlink(abs, ec)) {
        if (fs::is_directory(abs, ec) && fs::is_empty(abs, ec)) {
            // An empty folder becomes the host.
        } else if (fs::is_directory(abs, ec) && fs::exists(settingsPath(abs), ec)) {
            try {
                requireHost(abs);
            } catch (const HostError& e) {
                throw HostError(abs + " is not a simulated host, so it is not replaced (" + e.what() + ")");
            }
            if (!replaceHost) {
                throw HostError(abs + " already holds a simulated host (--force replaces it)");
            }
            removeHostEntries(abs);
        } else {
            throw HostError(abs + " exists and is not an empty folder or a host");
        }
    }
    // host.json, which marks a folder as a host, is written once everything else stands, and
    // a host that cannot be made whole (a full disk) is removed again: no program ever finds
    // half a host.
    try {
        fs::create_directories(abs + "/functions", ec);
        fs::create_directories(abs + "/state", ec);
        if (ec) {
            throw HostError("cannot make " + abs + ": " + ec.message());
        }
        for (const auto& f : functions) {
            std::string folder = abs + "/functions/" + f.location.text();
            fs::create_directories(folder + "/memory", ec);
            files::writeJson(folder + "/function.json", toJson(f));
            files::writeBytes(folder + "/config.bin", buildConfigSpace(f));
            for (const auto& [name, size] : f.memories) {
                files::writeBytes(folder + "/memory/" + name + ".bin", std::vector<uint8_t>(size, 0xFF));
            }
        }
        HostChanges* changes = HostChanges::of(abs);
        if (changes == nullptr) {
            throw HostError("cannot make " + abs + "/state/changes: " + strerror(errno));
        }
        changes->note();  // a host made again in the same folder is new to every reader
        writeSettingsFile(abs, settings);
        auto host = open(abs);
        host->refreshTree();
    } catch (const std::exception& e) {
        try {
            removeHostEntries(abs);
        } catch (const std::exception&) {
            // what could not be removed holds no host.json, so it is never taken for a host
        }
        throw HostError(std::string(e.what()) + "; no host was made in " + abs);
    }
}

std::vector<std::string> Host::remove(const std::string& dir) {
    std::string abs = absoluteDir(dir);
    try {
        requireHost(abs);
    } catch (const HostError& e) {
        throw HostError(std::string(e.what()) + "; nothing removed");
    }
    return removeHostEntries(abs);
}

json Host::preset(const std::string& name) {
    if (name == "empty") {
        return {{"settings", json::object()}, {"functions", json::array()}};
    }
    if (name == "tengig") {
        return tengigPreset();
    }
    if (name == "gigabit") {
        return gigabitPreset();
    }
    if (name == "tengig-extras") {
        return tengigExtrasPreset();
    }
    if (name != "default") {
        throw HostError("unknown preset \"" + name + "\" (default, tengig, tengig-extras, gigabit, empty)");
    }
    json functions = json::array({
        {{"location", "0000:18:00.0"},
         {"family", "gigabit"},
         {"device_id", "0x1521"},
         {"subsystem_id", "0x0001"},
         {"revision", "0x01"},
         {"mac_type", "67"},
         {"driver", "voskn"},
         {"interface", "vmnic0"}},
        {{"location", "0000:3b:00.0"},
         {"family", "10g"},
         {"device_id", "0x1563"},
         {"subsystem_id", "0x0001"},
         {"revision", "0x01"},
         {"mac_type", "6"},
         {"driver", "parvoxn"},
         {"interface", "vmnic1"}},
        {{"location", "0000:5e:00.0"},
         {"family", "40g"},
         {"device_id", "0x1572"},
         {"subsystem_id", "0x0001"},
         {"revision", "0x02"},
         {"mac_type", "0x50001"},
         {"driver", "selkn"},
         {"interface", "vmnic2"},
         {"bar0_size", "0x400000"}},
        {{"location", "0000:af:00.0"},
         {"family", "100g"},
         {"device_id", "0x1592"},
         {"subsystem_id", "0x0002"},
         {"revision", "0x02"},
         {"mac_type", "2"},
         {"driver", "vexan"},
         {"interface", "vmnic3"},
         {"bar0_size", "0x800000"}},
    });
    json settings = {
        {"loaded_drivers", {"voskn", "parvoxn", "selkn", "vexan"}},
        {"driver_versions",
         {{"voskn", "1.14.2.0-1OEM.800.1.0.20613240"},
          {"parvoxn", "1.13.1.0-1OEM.800.1.0.20613240"},
          {"selkn", "2.6.5.0-1OEM.800.1.0.20613240"},
          {"vexan", "1.15.4.0-1OEM.800.1.0.20613240"}}},
    };
    return {{"settings", settings}, {"functions", functions}};
}

HostSettings Host::settings() const { return readSettingsFile(dir_); }

void Host::withLock(const std::function<void()>& body) const {
    files::Lock lock(lockPath(dir_));
    body();
}

void Host::updateSettings(const std::function<void(HostSettings&)>& change) {
    withLock([&] {
        HostSettings s = settings();
        change(s);
        // Round trip through JSON so that a change is checked like a description.
        s = settingsFromJson(toJson(s));
        writeSettingsFile(dir_, s);
        noteHostChange(dir_);
    });
    refreshTree();
}

Function* Host::function(const PciLocation& location) {
    // Every management call finds its function here: an index, so the cost stays the same
    // however many functions the host has.
    auto it = byLocation_.find(location.key());
    return it != byLocation_.end() ? it->second : nullptr;
}

Function* Host::functionByInterface(const std::string& interfaceName) {
    for (auto& f : functions_) {
        f->reload();
        if (!interfaceName.empty() && f->description().interfaceName == interfaceName) {
            return f.get();
        }
    }
    return nullptr;
}

int64_t Host::fault(const std::string& knob, const PciLocation* location) const {
    std::map<std::string, int64_t> knobs;
    if (location != nullptr) {
        std::string path = dir_ + "/functions/" + location->text() + "/function.json";
        if (!fs::exists(path)) {
            return 0;
        }
        knobs = functionFromJson(files::readJson(path)).faults;
    } else {
        knobs = settings().faults;
    }
    auto it = knobs.find(knob);
    return it == knobs.end() ? 0 : it->second;
}

bool Host::consumeFault(const std::string& knob, const PciLocation* location) {
    bool taken = false;
    withLock([&] {
        if (location != nullptr) {
            std::string path = dir_ + "/functions/" + location->text() + "/function.json";
            if (!fs::exists(path)) {
                return;
            }
            FunctionDescription f = functionFromJson(files::readJson(path));
            auto it = f.faults.find(knob);
            if (it != f.faults.end() && it->second > 0) {
                --it->second;
                taken = true;
                files::writeJson(path, toJson(f));
                noteHostChange(dir_);
            }
        } else {
            HostSettings s = settings();
            auto it = s.faults.find(knob);
            if (it != s.faults.end() && it->second > 0) {
                --it->second;
                taken = true;
                writeSettingsFile(dir_, s);
                noteHostChange(dir_);
            }
        }
    });
    return taken;
}

std::string hostCommandProgram() {
    if (const char* p = getenv("HOSTSIM_PROGRAM"); p != nullptr && *p != '\0') {
        return p;
    }
#ifdef HOSTSIM_PROGRAM_PATH
    return HOSTSIM_PROGRAM_PATH;
#else
    return "hostsim";
#endif
}

}  // namespace hostsim
