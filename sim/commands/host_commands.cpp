// The host commands of a simulated host.
#include "commands/host_commands.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>

#include "host/host_changes.h"
#include "host/host_listing.h"
#include "model/device_model.h"
#include "model/function.h"

namespace hostsim {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitNotFound = 2;

// The NIC list names every function of the host: it is kept per change of the host's state.
constexpr char kNicListing[] = "nic_list";

bool isNicList(const std::vector<std::string>& args) {
    return args.size() == 4 && args[0] == "esxcli" && args[1] == "network" && args[2] == "nic" && args[3] == "list";
}

// Functions that have a network interface the host knows: a native function whose driver
// is loaded, or a legacy function.
std::vector<Function*> interfaces(Host& host, const HostSettings& s) {
    std::vector<Function*> out;
    for (Function* f : host.functions()) {
        f->refresh();
        const auto& d = f->description();
        if (d.interfaceName.empty()) {
            continue;
        }
        if ((d.native() && s.driverLoaded(d.driver)) || d.legacy()) {
            out.push_back(f);
        }
    }
    return out;
}

std::string speedOf(const FunctionDescription& d) { return std::to_string(familyLinkSpeedMbps(d)); }

int nicList(Host& host, std::ostream& out) {
    HostSettings s = host.settings();
    char line[256];
    snprintf(line, sizeof(line), "%-8s %-12s %-12s %-12s %-11s %-6s %-6s %-17s %-4s %s\n", "Name", "PCI Device",
             "Driver", "Admin Status", "Link Status", "Speed", "Duplex", "MAC Address", "MTU", "Description");
    out << line;
    out << "-------- ------------ ------------ ------------ ----------- ------ ------ ----------------- ---- "
           "-----------\n";
    for (Function* f : interfaces(host, s)) {
        const auto& d = f->description();
        const bool up = d.link == "Up";
        snprintf(line, sizeof(line), "%-8s %-12s %-12s %-12s %-11s %-6s %-6s %-17s %-4s %s\n", d.interfaceName.c_str(),
                 d.location.text().c_str(), d.native() ? d.driver.c_str() : d.legacyDriver.c_str(), up ? "Up" : "Down",
                 up ? "Up" : "Down", up ? speedOf(d).c_str() : "0", up ? "Full" : "Half", d.macAddress.c_str(), "1500",
                 "Network adapter function");
        out << line;
    }
    return 0;
}

int nicUpDown(Host& host, const std::vector<std::string>& args, bool up, std::ostream& err) {
    // esxcli network nic up|down -n NAME
    if (args.size() != 6 || (args[4] != "-n" && args[4] != "--nic-name")) {
        err << "Error: Missing required parameter -n|--nic-name\n";
        return kExitFailure;
    }
    HostSettings s = host.settings();
    for (Function* f : interfaces(host, s)) {
        if (f->description().interfaceName == args[5]) {
            if (host.consumeFault("nic_updown_fail")) {
                err << "Error: Unable to change the state of " << args[5] << "\n";
                return kExitFailure;
            }
            f->update([&](FunctionDescription& d) { d.link = up ? "Up" : "Down"; });
            return 0;
        }
    }
    err << "Error: Unable to find NIC " << args[5] << "\n";
    return kExitNotFound;
}

int vibList(Host& host, std::ostream& out) {
    HostSettings s = host.settings();
    char line[256];
    snprintf(line, sizeof(line), "%-20s %-36s %-8s %-16s %s\n", "Name", "Version", "Vendor", "Acceptance Level",
             "Install Date");
    out << line;
    out << "-------------------- ------------------------------------ -------- ---------------- ------------\n";
    auto row = [&](const std::string& name, const std::string& version) {
        snprintf(line, sizeof(line), "%-20s %-36s %-8s %-16s %s\n", name.c_str(), version.c_str(), "OSC", "Certified",
                 "2024-01-15");
        out << line;
    };
    for (const auto& [name, version] : s.driverVersions) {
        row(name, version);
    }
    if (s.toolDriverInstalled) {
        row(kToolDriverModule, s.toolDriverVersion);
    }
    return 0;
}

int esxcli(Host& host, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (host.fault("esxcli_fail") != 0) {
        return kExitFailure;  // a broken tool: no output at all
    }
    auto is = [&](std::initializer_list<const char*> words) {
        if (args.size() < words.size() + 1) {
            return false;
        }
        size_t i = 1;
        for (const char* w : words) {
            if (args[i++] != w) {
                return false;
            }
        }
        return true;
    };
    if (is({"network", "nic", "list"}) && args.size() == 4) {
        return nicList(host, out);
    }
    if (is({"network", "nic", "up"})) {
        return nicUpDown(host, args, true, err);
    }
    if (is({"network", "nic", "down"})) {
        return nicUpDown(host, args, false, err);
    }
    if (is({"software", "vib", "list"}) && args.size() == 4) {
        return vibList(host, out);
    }
    if (is({"system", "settings", "encryption", "get"}) && args.size() == 5) {
        out << "   Mode: NONE\n   Require Executable Only: false\n   Require Secure Boot: false\n";
        return 0;
    }
    err << "Error: Unknown command or namespace";
    for (size_t i = 1; i < args.size(); ++i) {
        err << " " << args[i];
    }
    err << "\n";
    return kExitFailure;
}

int vmkloadMod(Host& host, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (host.fault("vmkload_mod_fail") != 0) {
        err << "vmkload_mod: the module loader is not available\n";
        return kExitFailure;
    }
    HostSettings s = host.settings();
    if (args.size() == 2 && (args[1] == "-l" || args[1] == "--list")) {
        char line[128];
        snprintf(line, sizeof(line), "%-24s %-6s %s\n", "Name", "Used", "Size (kb)");
        out << line;
        for (const auto& d : s.loadedDrivers) {
            snprintf(line, sizeof(line), "%-24s %-6d %d\n", d.c_str(), 1, 512);
            out << line;
        }
        if (s.toolDriverLoaded) {
            snprintf(line, sizeof(line), "%-24s %-6lld %d\n", kToolDriverModule, (long long)s.toolDriverReferences, 64);
            out << line;
        }
        return 0;
    }
    if (args.size() == 3 && (args[1] == "-u" || args[1] == "--unload")) {
        if (args[2] != kToolDriverModule || !s.toolDriverLoaded) {
            err << "vmkload_mod: Module " << args[2] << " is not loaded\n";
            return kExitNotFound;
        }
        if (s.toolDriverReferences > 0) {
            err << "vmkload_mod: Module " << args[2] << " is busy (" << s.toolDriverReferences << " users)\n";
            return kExitFailure;
        }
        host.updateSettings([](HostSettings& h) {
            h.toolDriverLoaded = false;
            h.toolDriverReferences = 0;
        });
        out << "Module " << args[2] << " successfully unloaded\n";
        return 0;
    }
    if (args.size() == 2 && !args[1].empty() && args[1][0] != '-') {
        // A module file: only the tool driver's exists as a loadable module here.
        std::filesystem::path file(args[1]);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) {
            err << "vmkload_mod: Cannot open " << args[1] << "\n";
            return kExitNotFound;
        }
        if (file.stem().string() != kToolDriverModule || !s.toolDriverInstalled) {
            err << "vmkload_mod: " << args[1] << " is not a kernel module of this host\n";
            return kExitFailure;
        }
        if (s.toolDriverLoaded) {
            err << "vmkload_mod: Module " << kToolDriverModule << " is already loaded\n";
            return kExitFailure;
        }
        host.updateSettings([](HostSettings& h) {
            h.toolDriverLoaded = true;
            h.toolDriverReferences = 0;
        });
        out << "Module " << kToolDriverModule << " loaded successfully\n";
        return 0;
    }
    err << "Usage: vmkload_mod [-l] [-u MODULE] [MODULE_FILE]\n";
    return kExitFailure;
}

int esxcfgModule(Host& host, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 3 || args[1] != "-i") {
        err << "Usage: esxcfg-module -i MODULE\n";
        return kExitFailure;
    }
    HostSettings s = host.settings();
    std::string version;
    if (auto it = s.driverVersions.find(args[2]); it != s.driverVersions.end()) {
        version = it->second;
    } else if (args[2] == kToolDriverModule && s.toolDriverInstalled) {
        version = s.toolDriverVersion;
    } else {
        err << "Unable to find module " << args[2] << "\n";
        return kExitNotFound;
    }
    out << "esxcfg-module module information\n input file: /usr/lib/vmware/vmkmod/" << args[2] << "\n";
    out << " License: BSD\n Version: Version " << version << " Build: 1\n Name-space:\n Required name-spaces:\n";
    return 0;
}

int parseSb(Host& host, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (host.fault("parsesb_fail") != 0) {
        err << "parseSB: cannot read the UEFI variables\n";
        return kExitFailure;
    }
    if (args.size() != 3 || args[1] != "-u" || args[2] != "db") {
        err << "Usage: parseSB -u db|dbx|KEK|PK\n";
        return kExitFailure;
    }
    HostSettings s = host.settings();
    int n = 1;
    for (const auto& entry : s.uefiDb) {
        out << "Certificate " << n++ << ":\n";
        out << "    Subject: O=Platform Signing, CN=Platform " << entry << "\n";
        out << "    Issuer: O=Platform Signing, CN=Platform Root\n";
    }
    return 0;
}

// The NIC list of the host in DIR: the kept listing when nothing changed since it was built,
// else the host is read whole and the listing built and kept. Nothing when the counter of the
// host cannot be mapped (the caller then answers from the whole host every time).
std::optional<int> keptNicList(const std::string& dir, const std::vector<std::string>& args, std::ostream& out,
                               std::ostream& err) {
    const std::string folder = Host::folderOf(dir);
    // Refuses a folder that holds no usable host before anything is made in it.
    const HostSettings settings = Host::settingsOf(folder);
    HostChanges* changes = HostChanges::of(folder);
    if (changes == nullptr) {
        return std::nullopt;
    }
    // The counter is read before the state: a change made meanwhile builds the listing again.
    const uint64_t seen = changes->value();
    if (auto it = settings.faults.find("esxcli_fail"); it != settings.faults.end() && it->second != 0) {
        return kExitFailure;  // a broken tool: no output at all
    }
    if (std::optional<std::string> kept = keptListing(folder, kNicListing, seen)) {
        out << *kept;
        return 0;
    }
    auto host = Host::open(folder);
    std::ostringstream text;
    const int status = runHostCommand(*host, args, text, err);
    if (status == 0) {
        keepListing(folder, kNicListing, seen, text.str());
    }
    out << text.str();
    return status;
}

}  // namespace

int runHostCommand(const std::string& dir, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (isNicList(args)) {
        if (std::optional<int> status = keptNicList(dir, args, out, err)) {
            return *status;
        }
    }
    auto host = Host::open(dir);
    return runHostCommand(*host, args, out, err);
}

int runHostCommand(Host& host, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << "no command\n";
        return kExitFailure;
    }
    try {
        const std::string& name = args[0];
        if (name == "esxcli")
            return esxcli(host, args, out, err);
        if (name == "vmkload_mod")
            return vmkloadMod(host, args, out, err);
        if (name == "esxcfg-module")
            return esxcfgModule(host, args, out, err);
        if (name == "parseSB")
            return parseSb(host, args, out, err);
        err << name << ": not a command of this host\n";
        return kExitFailure;
    } catch (const std::exception& e) {
        err << args[0] << ": " << e.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace hostsim
