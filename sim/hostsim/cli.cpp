// The hostsim command line: make, show, change and remove simulated hosts.
#include "hostsim/cli.h"

#include <algorithm>
#include <cstdio>

#include "commands/host_commands.h"
#include "commands/image_command.h"
#include "commands/package_command.h"
#include "host/fault_knobs.h"
#include "host/function_copies.h"
#include "host/host.h"
#include "host/pci_slots.h"
#include "host/host_files.h"
#include "model/device_model.h"
#include "model/function.h"
#include "wire/cable_record.h"
#include "wire/wire_knobs.h"
#include "wire/wire_port.h"

using nlohmann::json;

namespace hostsim {

namespace {

constexpr char kUsage[] =
    "usage: hostsim create DIR [--preset default|tengig|tengig-extras|gigabit|empty] [--from FILE.json] [--force]\n"
    "                      [--copies LOCATION N]\n"
    "       hostsim show DIR [LOCATION]\n"
    "       hostsim set DIR [LOCATION] KEY VALUE\n"
    "       hostsim connect DIR LOCATION1 LOCATION2 [METRES]\n"
    "       hostsim disconnect DIR LOCATION\n"
    "       hostsim delete DIR\n"
    "       hostsim power-cycle DIR [LOCATION]\n"
    "       hostsim command DIR NAME [ARGS...]\n"
    "       hostsim image DIR LOCATION [OPTIONS] -o FILE\n"
    "       hostsim package DIR LOCATION [OPTIONS] -o FILE\n";

// A count or id that cannot be negative: decimal or 0x-prefixed hexadecimal.
int64_t wholeNumber(const std::string& key, const std::string& value, int64_t maximum) {
    // Counts the characters that stoll used, so that trailing text is found: "12ab" uses 2 of 4
    // and is refused.
    size_t used = 0;
    long long n = -1;
    try {
        // stoll would itself skip a leading blank and accept a sign. Such a value is not parsed at
        // all; n stays -1 and the range check below refuses it.
        if (!value.empty() && value[0] != '-' && value[0] != '+' && value[0] != ' ') {
            n = std::stoll(value, &used, 0);
        }
    } catch (const std::exception&) {
        // stoll throws for text without digits and for numbers beyond its range. A count of 0
        // sends both to the error below, so the user sees the key and its limits instead of the
        // library's message.
        used = 0;
    }
    if (value.empty() || used != value.size() || n < 0 || n > maximum) {
        throw HostError(key + " takes a whole number from 0 to " + std::to_string(maximum) + ", not \"" + value + "\"");
    }
    return n;
}

// One of the two words a setting takes.
bool choice(const std::string& key, const std::string& value, const char* yes, const char* no) {
    if (value == yes) {
        return true;
    }
    if (value == no) {
        return false;
    }
    throw HostError(key + " takes " + yes + " or " + no + ", not \"" + value + "\"");
}

bool truth(const std::string& key, const std::string& value) { return choice(key, value, "true", "false"); }

std::string nativeDriverNames() {
    std::string names;
    for (const char* d : kNativeDrivers) {
        names += (names.empty() ? "" : ", ") + std::string(d);
    }
    return names;
}

// Two lower-case digits for each byte with no separator, so the 64-byte header becomes 128
// characters.
std::string hexBytes(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof(b), "%02x", p[i]);
        s += b;
    }
    return s;
}

json functionState(Function& f) {
    // Rereads the function first, so that what is shown does not rest on a description loaded
    // earlier.
    f.reload();
    json j = toJson(f.description());
    uint8_t header[64] = {};
    // Goes through readConfig and not through the description, so the header appears as software
    // on the host would read it: all ff while the slot above has no power.
    f.readConfig(0, header, sizeof(header));
    j["config_header"] = hexBytes(header, sizeof(header));
    f.model().addToShow(j);
    j["wire"] = wire::wireState(f);
    return j;
}

// The functions appear in the order the host lists them, each in the same form that showing a
// single LOCATION prints.
json hostState(Host& host) {
    json j;
    j["dir"] = host.dir();
    j["settings"] = toJson(host.settings());
    j["functions"] = json::array();
    for (Function* f : host.functions()) {
        j["functions"].push_back(functionState(*f));
    }
    return j;
}

// The key picks one branch: fixed names match whole, while "driver.", "driver_version." and
// "fault." are prefixes whose remainder names the entry. An unknown key or a refused value throws
// out of the update callback, and hostsimMain reports it.
void setHostKey(Host& host, const std::string& key, const std::string& value) {
    host.updateSettings([&](HostSettings& s) {
        if (key == "system_name") {
            s.systemName = value;
        } else if (key == "real_user_id") {
            s.realUserId = (uint32_t)wholeNumber(key, value, 0xFFFFFFFFll);
        } else if (key == "time_mode") {
            s.timeMode = value;
        } else if (key.rfind("driver.", 0) == 0) {
            // 7 is the length of "driver.". A key such as "driver_version.x" does not enter this
            // branch, because it has an underscore where the dot must be.
            const std::string name = key.substr(7);
            if (nativeDriverIndex(name) < 0) {
                throw HostError("\"" + name + "\" is not a native base driver (" + nativeDriverNames() + ")");
            }
            // The name is taken out before the new state is looked at, so loading a driver twice
            // leaves one entry, now at the end of the list, and unloading one that was not loaded
            // changes nothing.
            auto& l = s.loadedDrivers;
            l.erase(std::remove(l.begin(), l.end(), name), l.end());
            if (choice(key, value, "loaded", "unloaded")) {
                l.push_back(name);
            }
        } else if (key.rfind("driver_version.", 0) == 0) {
            // The name is not checked against the native drivers, so a version can be set for
            // other packages too; refreshTree writes one package XML for each entry.
            s.driverVersions[key.substr(15)] = value;
        } else if (key == "tool_driver.installed") {
            s.toolDriverInstalled = truth(key, value);
        } else if (key == "tool_driver.loaded") {
            s.toolDriverLoaded = truth(key, value);
        } else if (key == "tool_driver.references") {
            s.toolDriverReferences = wholeNumber(key, value, 0xFFFFFFFFll);
        } else if (key == "tool_driver.version") {
            s.toolDriverVersion = value;
        } else if (key == "uefi_db") {
            // The value replaces the whole list. Empty parts are dropped: "a,,b" gives a and b,
            // and an empty value leaves the list empty.
            s.uefiDb.clear();
            size_t start = 0;
            // The comparison includes the end of the text, so a value ending in a comma takes one
            // more round with an empty part, which is dropped.
            while (start <= value.size()) {
                size_t comma = value.find(',', start);
                std::string part = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!part.empty()) {
                    s.uefiDb.push_back(part);
                }
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
        } else if (key.rfind("fault.", 0) == 0 && key.size() > 6) {
            // The size test above keeps a bare "fault." out, so no knob is stored under an empty
            // name. The knob is checked as one of the host's; those of a function are checked
            // separately in setFunctionKey.
            s.faults[key.substr(6)] = checkedFaultValue(KnobPlace::Host, key.substr(6), value);
        } else {
            throw HostError("unknown host setting \"" + key + "\"");
        }
    });
}

void setFunctionKey(Host& host, Function& f, const std::string& key, const std::string& value) {
    // Interface names must be unique, since they also name files in the host's tree, such as the
    // legacy character devices. The check runs before the update, so a clash changes nothing. An
    // empty name is exempt: it removes the name, and several functions may have none.
    if (key == "interface" && !value.empty()) {
        for (Function* other : host.functions()) {
            // Another process may have renamed the function since it was loaded, so its
            // description is reread before the comparison.
            other->reload();
            if (other != &f && other->description().interfaceName == value) {
                throw HostError("interface name " + value + " is already used by " +
                                other->description().location.text());
            }
        }
    }
    f.update([&](FunctionDescription& d) {
        if (key == "link") {
            d.link = value;
        } else if (key == "interface") {
            d.interfaceName = value;
        } else if (key == "in_proc") {
            d.inProc = truth(key, value);
        } else if (key == "driver") {
            d.driver = value;
        } else if (key == "legacy_driver") {
            d.legacyDriver = value;
        } else if (key.rfind("fault.", 0) == 0 && key.size() > 6) {
            // Stored without the "fault." prefix, whereas the wire knobs below keep their full key
            // as the name in the same map.
            d.faults[key.substr(6)] = checkedFaultValue(KnobPlace::Function, key.substr(6), value);
        } else if (key == wire::kCableKnob) {
            wire::CableRecord record;
            // The whole text is parsed into a local record first, so a malformed cable throws
            // before any of the function's knobs has changed.
            if (const std::string error = wire::parseCableText(value, &record); !error.empty()) {
                throw HostError(error);
            }
            wire::storeCableKnobs(record, d.faults);
        } else if (key.rfind(wire::kWireKnobPrefix, 0) == 0) {
            const int64_t v = checkedFaultValue(KnobPlace::Function, key, value);
            // Zero removes the entry instead of storing it, so a wire knob that was set back
            // leaves no trace in the function's faults.
            if (v == 0) {
                d.faults.erase(key);
            } else {
                d.faults[key] = v;
            }
        } else {
            throw HostError("unknown function setting \"" + key + "\"");
        }
    });
}

int create(const std::vector<std::string>& args, std::ostream& out) {
    std::string preset = "default";
    std::string from;
    bool force = false;
    std::string copiesOf;
    int copies = 0;
    // The verb and the folder are in args[0] and args[1]. An option whose value is missing fails
    // its size test and ends in the error branch, and when an option is repeated the last one
    // counts.
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--preset" && i + 1 < args.size()) {
            preset = args[++i];
        } else if (args[i] == "--from" && i + 1 < args.size()) {
            from = args[++i];
        } else if (args[i] == "--force") {
            force = true;
        } else if (args[i] == "--copies" && i + 2 < args.size()) {
            copiesOf = args[++i];
            copies = (int)wholeNumber("--copies", args[++i], 256);
        } else {
            throw HostError("unexpected argument \"" + args[i] + "\"");
        }
    }
    // A file given with --from takes the place of the preset, even if --preset was given too.
    json description = from.empty() ? Host::preset(preset) : files::readJson(from);
    // The copies are added to the description before the host is made, so they are created
    // together with the functions they come from.
    if (!copiesOf.empty()) {
        description = withFunctionCopies(description, copiesOf, copies);
    }
    Host::create(args[1], description, force);
    // Opened again to print the folder as the host itself holds it, which also shows that the new
    // host can be opened.
    out << "created " << Host::open(args[1])->dir() << "\n";
    return 0;
}

// Power off and on again (every function, or the one at LOCATION): what a function keeps
// in its NVM stays, what its firmware chose for its next start takes effect, and an NVM
// update that waited for activation is then in force.
int powerCycle(const std::vector<std::string>& args, std::ostream& err) {
    auto host = Host::open(args[1]);
    std::vector<Function*> functions = host->functions();
    if (args.size() == 3) {
        auto loc = PciLocation::parse(args[2]);
        // An address that cannot be parsed and one without a function end in the same message.
        Function* f = loc ? host->function(*loc) : nullptr;
        if (f == nullptr) {
            err << "hostsim: no function at " << args[2] << "\n";
            return 1;
        }
        functions = {f};
    } else {
        // Runs before the loop, so that the functions below a slot that was off have power again
        // when their turn comes. With a LOCATION the slots stay as they are.
        powerOnEverySlot(*host);  // the host's own power cycle switches every slot on again
    }
    for (Function* f : functions) {
        // The two knobs are dropped before the model restarts, so the model starts from a
        // description that no longer carries them.
        f->update([](FunctionDescription& d) {
            d.faults.erase("nvm_update_pending");
            d.faults.erase("power_loss_after");  // the cut happened: power comes back for good
        });
        f->model().powerCycle();
    }
    return 0;
}

int remove(const std::string& dir, std::ostream& out) {
    // Host::remove returns the names of what it left in the folder. An empty list means that
    // nothing was kept, and the shorter message is enough.
    std::vector<std::string> kept = Host::remove(dir);
    if (kept.empty()) {
        out << "deleted " << dir << "\n";
        return 0;
    }
    out << "deleted the host in " << dir << "; kept the folder and what is not part of a host:";
    for (const auto& name : kept) {
        out << " " << name;
    }
    out << "\n";
    return 0;
}

}  // namespace

// Returns 2 with the usage text for a malformed command line and 1 for a failed operation. The
// image, package and host commands return their own codes.
int hostsimMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 2) {
        err << kUsage;
        return 2;
    }
    const std::string& verb = args[0];
    // Every command names the host's folder first; an option there ("--help") is no folder,
    // and taking it for one would make or change a host in a folder of that name.
    if (!args[1].empty() && args[1][0] == '-') {
        err << "hostsim: " << verb << " takes the host's folder first, not the option \"" << args[1] << "\"\n"
            << kUsage;
        return 2;
    }
    try {
        // The verbs down to "package" are handled before the host is opened below: create works on
        // a folder that need not hold a host yet, and the others get the folder's name and deal
        // with it themselves.
        if (verb == "create") {
            return create(args, out);
        }
        if (verb == "delete" && args.size() == 2) {
            return remove(args[1], out);
        }
        if (verb == "power-cycle" && args.size() <= 3) {
            return powerCycle(args, err);
        }
        if (verb == "command" && args.size() >= 3) {
            // The verb and the folder are cut off, so the command's own name comes first in the
            // list it receives.
            return runHostCommand(args[1], std::vector<std::string>(args.begin() + 2, args.end()), out, err);
        }
        if (verb == "image") {
            return runImageCommand(args, out, err);
        }
        if (verb == "package") {
            return runPackageCommand(args, out, err);
        }
        auto host = Host::open(args[1]);
        if (verb == "show" && args.size() <= 3) {
            if (args.size() == 2) {
                out << hostState(*host).dump(2) << "\n";
                return 0;
            }
            auto loc = PciLocation::parse(args[2]);
            Function* f = loc ? host->function(*loc) : nullptr;
            if (f == nullptr) {
                err << "hostsim: no function at " << args[2] << "\n";
                return 1;
            }
            out << functionState(*f).dump(2) << "\n";
            return 0;
        }
        if (verb == "connect" && (args.size() == 4 || args.size() == 5)) {
            auto a = PciLocation::parse(args[2]);
            auto b = PciLocation::parse(args[3]);
            if (!a || !b) {
                // Names the first address that failed to parse. Whether functions exist at the two
                // addresses is left to connectPorts.
                err << "hostsim: no function at " << (a ? args[3] : args[2]) << "\n";
                return 1;
            }
            // Without a METRES argument the cable is 2 m long; a given length must fit in 16 bits.
            const uint32_t metres = args.size() == 5 ? (uint32_t)wholeNumber("METRES", args[4], 0xFFFF) : 2;
            wire::connectPorts(*host, *a, *b, metres);
            out << "connected " << a->text() << " and " << b->text() << " (" << metres << " m)\n";
            return 0;
        }
        if (verb == "disconnect" && args.size() == 3) {
            auto a = PciLocation::parse(args[2]);
            if (!a) {
                err << "hostsim: no function at " << args[2] << "\n";
                return 1;
            }
            wire::disconnectPort(*host, *a);
            out << "disconnected " << a->text() << "\n";
            return 0;
        }
        // The number of arguments tells the two forms apart: four set a key of the host, five have
        // a LOCATION before the key.
        if (verb == "set" && args.size() == 4) {
            setHostKey(*host, args[2], args[3]);
            return 0;
        }
        if (verb == "set" && args.size() == 5) {
            auto loc = PciLocation::parse(args[2]);
            Function* f = loc ? host->function(*loc) : nullptr;
            if (f == nullptr) {
                err << "hostsim: no function at " << args[2] << "\n";
                return 1;
            }
            setFunctionKey(*host, *f, args[3], args[4]);
            return 0;
        }
        // Reached by an unknown verb and by a known one with the wrong number of arguments. The
        // host has been opened by then, so a folder that cannot be opened is reported first.
        err << kUsage;
        return 2;
    } catch (const std::exception& e) {
        // The helpers above throw and do not print, so their errors end here as one line on err
        // with exit code 1.
        err << "hostsim: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace hostsim
