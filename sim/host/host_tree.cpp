// The host's own file tree, rebuilt from its settings and functions: /proc/bus/pci,
// /etc/vmware/esx.conf, the package XML files, /var/log, the legacy character-device
// placeholders, the tool driver's module file and the host commands in bin/.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/host.h"
#include "host/host_files.h"
#include "model/function.h"

namespace fs = std::filesystem;

namespace hostsim {

namespace {

void writeExecutable(const std::string& path, const std::string& text) {
    files::writeText(path, text);
    chmod(path.c_str(), 0755);
}

// A wrapper that hands the command to the host-command program with this host's folder.
std::string wrapper(const std::string& dir, const std::string& command) {
    return "#!/bin/sh\nexec " + files::shellQuote(hostCommandProgram()) + " command " + files::shellQuote(dir) + " " +
           command + " \"$@\"\n";
}

std::string packageXml(const std::string& name, const std::string& version) {
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      << "<vib version=\"5.0\">\n"
      << "  <type>bootbank</type>\n"
      << "  <name>" << name << "</name>\n"
      << "  <version>" << version << "</version>\n"
      << "  <vendor>OSC</vendor>\n"
      << "  <summary>Network driver package</summary>\n"
      << "  <acceptance-level>certified</acceptance-level>\n"
      << "</vib>\n";
    return x.str();
}

}  // namespace

void Host::refreshTree() {
    withLock([&] {
        HostSettings s = settings();
        for (auto& f : functions_) {
            f->reload();
        }
        std::error_code ec;

        // /proc/bus/pci: one folder per bus (two hex digits), one 256-byte configuration
        // file per function ("%02x.%x"), and the "devices" summary that scanners skip.
        fs::remove_all(dir_ + "/proc/bus/pci", ec);
        fs::create_directories(dir_ + "/proc/bus/pci", ec);
        std::ostringstream devices;
        for (auto& f : functions_) {
            const auto& d = f->description();
            if (!d.inProc) {
                continue;
            }
            char bus[8], entry[16];
            snprintf(bus, sizeof(bus), "%02x", d.location.bus);
            snprintf(entry, sizeof(entry), "%02x.%x", d.location.device, d.location.function);
            fs::create_directories(dir_ + "/proc/bus/pci/" + bus, ec);
            std::vector<uint8_t> config(kProcConfigSize);
            f->readConfig(0, config.data(), kProcConfigSize);
            files::writeBytes(dir_ + "/proc/bus/pci/" + bus + "/" + entry, config);
            char line[64];
            snprintf(line, sizeof(line), "%02x%02x\t%04x%04x\n", d.location.bus,
                     (d.location.device << 3) | d.location.function, d.vendorId, d.deviceId);
            devices << line;
        }
        files::writeText(dir_ + "/proc/bus/pci/devices", devices.str());

        // /etc/vmware/esx.conf: the interface name of each function under its PCI address
        // written in decimal, as the host writes it.
        fs::create_directories(dir_ + "/etc/vmware", ec);
        std::ostringstream conf;
        conf << "/system/hostname = \"simhost\"\n";
        for (auto& f : functions_) {
            const auto& d = f->description();
            if (d.interfaceName.empty()) {
                continue;
            }
            char line[128];
            snprintf(line, sizeof(line), "/device/%03d:%03d:%02d.%d/vmkname = \"%s\"\n", d.location.segment,
                     d.location.bus, d.location.device, d.location.function, d.interfaceName.c_str());
            conf << line;
        }
        conf << "/net/maxPortRxQueueLen = \"500\"\n";
        files::writeText(dir_ + "/etc/vmware/esx.conf", conf.str());

        // Installed packages: one XML per driver or package with a version.
        fs::remove_all(dir_ + "/var/db/esximg/vibs", ec);
        fs::create_directories(dir_ + "/var/db/esximg/vibs", ec);
        int serial = 1;
        for (const auto& [name, version] : s.driverVersions) {
            char file[64];
            snprintf(file, sizeof(file), "-%04d.xml", serial++);
            files::writeText(dir_ + "/var/db/esximg/vibs/" + name + file, packageXml(name, version));
        }
        if (s.toolDriverInstalled) {
            char file[64];
            snprintf(file, sizeof(file), "-%04d.xml", serial++);
            files::writeText(dir_ + "/var/db/esximg/vibs/" + kToolDriverModule + file,
                             packageXml(kToolDriverModule, s.toolDriverVersion));
        }

        // Logs, the run-time folder (lock files) and the tool driver's module file.
        fs::create_directories(dir_ + "/var/log/vmware", ec);
        fs::create_directories(dir_ + "/var/run", ec);
        if (s.toolDriverInstalled) {
            files::writeText(dir_ + kToolDriverFile, "simulated kernel module " + std::string(kToolDriverModule) + " " +
                                                         s.toolDriverVersion + "\n");
        } else {
            fs::remove(dir_ + kToolDriverFile, ec);
        }

        // Character devices of the legacy functions.
        fs::remove_all(dir_ + "/dev/char/vmkdriver", ec);
        fs::create_directories(dir_ + "/dev/char/vmkdriver", ec);
        for (auto& f : functions_) {
            const auto& d = f->description();
            if (d.legacy() && !d.interfaceName.empty()) {
                files::writeText(dir_ + "/dev/char/vmkdriver/" + d.interfaceName, "");
            }
        }

        // Host commands.
        fs::create_directories(dir_ + "/bin", ec);
        for (const char* c : {"esxcli", "vmkload_mod", "esxcfg-module"}) {
            writeExecutable(dir_ + "/bin/" + c, wrapper(dir_, c));
        }
        fs::create_directories(dir_ + "/usr/lib/vmware/uefi/bin", ec);
        writeExecutable(dir_ + "/usr/lib/vmware/uefi/bin/parseSB", wrapper(dir_, "parseSB"));
    });
}

}  // namespace hostsim
