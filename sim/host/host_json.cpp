// JSON forms of a host's settings and of a function's description (host.json,
// function.json, hostsim's --from files and its show output).
#include <algorithm>

#include "host/host.h"
#include "kor_types.h"

namespace hostsim {

using nlohmann::json;

// The position in this table is the index nativeDriverIndex returns, so reordering the names
// changes those indexes. The loop there repeats the size 6 and has to follow it.
const char* const kNativeDrivers[6] = {"selkn", "voskn", "parvoxn", "vexan", "parvoxn_ens", "selkn_ens"};

// Matches the whole name, case included. functionFromJson relies on the -1 to refuse a driver that
// is not in the table.
int nativeDriverIndex(const std::string& name) {
    for (int i = 0; i < 6; ++i) {
        if (name == kNativeDrivers[i]) {
            return i;
        }
    }
    return -1;
}

bool HostSettings::driverLoaded(const std::string& name) const {
    return std::find(loadedDrivers.begin(), loadedDrivers.end(), name) != loadedDrivers.end();
}

namespace {

// `width` counts the digits after 0x and is a minimum: 0x8 with width 4 gives 0x0008, a longer
// value is not cut, and width 1 adds no padding. number() reads the result back.
std::string hex(uint64_t v, int width) {
    char buf[32];
    snprintf(buf, sizeof(buf), "0x%0*llx", width, (unsigned long long)v);
    return buf;
}

// Numbers may be written as JSON numbers or as "0x..." / decimal strings.
uint64_t number(const json& j, const char* key, uint64_t fallback, uint64_t max) {
    // The fallback is returned as it is, without being compared with `max`.
    if (!j.contains(key)) {
        return fallback;
    }
    const json& v = j.at(key);
    uint64_t n = 0;
    // Tested first because is_number_integer is also true for unsigned values; this way numbers
    // above the signed 64-bit range are kept whole. The signed branch then handles negative
    // numbers and signed values set by code.
    if (v.is_number_unsigned()) {
        n = v.get<uint64_t>();
    } else if (v.is_number_integer()) {
        if (v.get<int64_t>() < 0) {
            throw HostError(std::string("\"") + key + "\" is " + v.dump() + "; it takes 0 to " + std::to_string(max));
        }
        n = (uint64_t)v.get<int64_t>();
    } else if (v.is_string()) {
        const std::string s = v.get<std::string>();
        size_t used = 0;
        try {
            // Base 0 lets the prefix choose the base: "0x10" is 16, "10" is 10, and a leading zero
            // means octal, so "010" is 8.
            n = std::stoull(s, &used, 0);
        } catch (const std::exception&) {
            used = 0;
        }
        // Text after the digits is refused: "12ab" stops with `used` at 2 of 4. A failed
        // conversion leaves `used` at 0, which differs from the size of any text but an empty one,
        // hence the separate test.
        if (s.empty() || used != s.size()) {
            throw HostError(std::string("\"") + key + "\" is not a number: " + s);
        }
    } else {
        throw HostError(std::string("\"") + key + "\" is not a number");
    }
    // Callers cast the result to narrower fields, so the range has to be enforced here, before the
    // cast could drop high bits.
    if (n > max) {
        throw HostError(std::string("\"") + key + "\" is out of range");
    }
    return n;
}

// Only a missing key gives the fallback; a key that is present with null or a number throws.
std::string text(const json& j, const char* key, const std::string& fallback) {
    if (!j.contains(key)) {
        return fallback;
    }
    if (!j.at(key).is_string()) {
        throw HostError(std::string("\"") + key + "\" is not a text");
    }
    return j.at(key).get<std::string>();
}

bool flag(const json& j, const char* key, bool fallback) {
    if (!j.contains(key)) {
        return fallback;
    }
    if (!j.at(key).is_boolean()) {
        throw HostError(std::string("\"") + key + "\" is not true or false");
    }
    return j.at(key).get<bool>();
}

// A missing "faults" gives an empty map. Values may be negative but must be JSON integers; the
// "0x..." strings that number() takes are refused here.
std::map<std::string, int64_t> knobs(const json& j) {
    std::map<std::string, int64_t> out;
    if (!j.contains("faults")) {
        return out;
    }
    if (!j.at("faults").is_object()) {
        throw HostError("\"faults\" is not an object");
    }
    for (auto& [k, v] : j.at("faults").items()) {
        if (!v.is_number_integer()) {
            throw HostError("fault knob \"" + k + "\" is not a whole number");
        }
        out[k] = v.get<int64_t>();
    }
    return out;
}

// Names that end up in command texts and file names: letters, digits and "_-.".
void checkName(const std::string& what, const std::string& name) {
    // No slash is in the permitted set, so a name stays a single path component. Dots are
    // permitted, which is why "." and "..", the two directory names, are refused on their own.
    if (name.size() > 31 ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.") !=
            std::string::npos ||
        name == "." || name == "..") {
        throw HostError(what + " \"" + name + "\" holds characters such names cannot hold");
    }
}

}  // namespace

// Uses the keys functionFromJson reads, so a key renamed or added here needs the same change
// there. Slot power, virtual function count and cable are written only when they differ from what
// the reader assumes for a missing key.
json toJson(const FunctionDescription& f) {
    json j;
    j["location"] = f.location.text();
    j["family"] = f.family;
    j["vendor_id"] = hex(f.vendorId, 4);
    j["device_id"] = hex(f.deviceId, 4);
    j["subsystem_vendor_id"] = hex(f.subsystemVendorId, 4);
    j["subsystem_id"] = hex(f.subsystemId, 4);
    j["revision"] = hex(f.revision, 2);
    j["class"] = hex(f.classCode, 6);
    j["mac_type"] = hex(f.macType, 1);
    j["driver"] = f.driver;
    j["legacy_driver"] = f.legacyDriver;
    j["interface"] = f.interfaceName;
    j["in_proc"] = f.inProc;
    j["link"] = f.link;
    j["mac_address"] = f.macAddress;
    j["bar0_size"] = hex(f.bar0Size, 1);
    j["bar0_address"] = hex(f.bar0Address, 1);
    if (f.slotPowerOff) {
        j["slot_power"] = "off";
    }
    // Set before the loop so that an empty map still appears as {} in the output.
    j["memories"] = json::object();
    for (auto& [k, v] : f.memories) {
        j["memories"][k] = v;
    }
    j["faults"] = json::object();
    for (auto& [k, v] : f.faults) {
        j["faults"][k] = v;
    }
    if (f.sriovVfs != 0) {
        j["sriov_vfs"] = f.sriovVfs;
    }
    if (!f.cablePeer.empty()) {
        j["cable"] = {{"to", f.cablePeer}, {"metres", f.cableMetres}};
    }
    return j;
}

// Fills the fields first, with a default for most missing keys, then checks the rules on names,
// link, slot power and BAR size. A violation throws, so a caller never receives a partly checked
// description.
FunctionDescription functionFromJson(const json& j) {
    if (!j.is_object()) {
        throw HostError("a function description is not an object");
    }
    FunctionDescription f;
    auto loc = PciLocation::parse(text(j, "location", ""));
    if (!loc) {
        throw HostError("function without a valid \"location\" (SSSS:BB:DD.F)");
    }
    f.location = *loc;
    f.family = text(j, "family", "");
    f.vendorId = (uint16_t)number(j, "vendor_id", KOR_MAKER_VENDOR_ID, 0xFFFF);
    f.deviceId = (uint16_t)number(j, "device_id", 0, 0xFFFF);
    // Defaults to the vendor ID just read, so it must come after that line.
    f.subsystemVendorId = (uint16_t)number(j, "subsystem_vendor_id", f.vendorId, 0xFFFF);
    f.subsystemId = (uint16_t)number(j, "subsystem_id", 0, 0xFFFF);
    f.revision = (uint8_t)number(j, "revision", 0, 0xFF);
    f.classCode = (uint32_t)number(j, "class", 0x020000, 0xFFFFFF);
    f.macType = (uint32_t)number(j, "mac_type", 0, 0xFFFFFFFF);
    f.driver = text(j, "driver", "");
    f.legacyDriver = text(j, "legacy_driver", "");
    f.interfaceName = text(j, "interface", "");
    // The default depends on `driver`, which must already be read: with neither "driver" nor
    // "in_proc" given, inProc becomes true.
    f.inProc = flag(j, "in_proc", f.driver.empty());
    f.link = text(j, "link", "Up");
    f.macAddress = text(j, "mac_address", "");
    f.bar0Size = (uint32_t)number(j, "bar0_size", 0x200000, 0x80000000);
    f.bar0Address = number(j, "bar0_address", 0, UINT64_MAX);
    if (j.contains("memories")) {
        if (!j.at("memories").is_object()) {
            throw HostError("\"memories\" is not an object");
        }
        for (auto& [k, v] : j.at("memories").items()) {
            checkName("memory name", k);
            // Wraps the bare value in an object with one key so that number() can read it, which
            // allows "0x..." strings too; its errors therefore name "size" and not the memory. The
            // limit, 256u << 20, is 268435456.
            json one = {{"size", v}};
            f.memories[k] = (uint32_t)number(one, "size", 0, 256u << 20);
        }
    }
    f.faults = knobs(j);
    f.sriovVfs = (uint32_t)number(j, "sriov_vfs", 0, 0xFFFF);
    if (j.contains("cable")) {
        const json& cable = j.at("cable");
        if (!cable.is_object() || !PciLocation::parse(text(cable, "to", ""))) {
            throw HostError("\"cable\" must be an object with the location \"to\" (SSSS:BB:DD.F)");
        }
        // Stores the parsed location turned back into text, the same form toJson writes for a
        // function's own location, and not the spelling found in the input.
        f.cablePeer = PciLocation::parse(text(cable, "to", ""))->text();
        f.cableMetres = (uint32_t)number(cable, "metres", 0, 0xFFFF);
    }
    // An empty driver is accepted, while a named one must be in kNativeDrivers. The legacy driver
    // below may have any name that checkName accepts.
    if (!f.driver.empty() && nativeDriverIndex(f.driver) < 0) {
        throw HostError("unknown native base driver \"" + f.driver + "\"");
    }
    if (!f.legacyDriver.empty()) {
        checkName("legacy driver", f.legacyDriver);
    }
    if (!f.interfaceName.empty()) {
        checkName("interface name", f.interfaceName);
        // checkName lets through up to 31 characters, so the shorter limit for interfaces needs
        // its own test.
        if (f.interfaceName.size() > 15) {
            throw HostError("interface name \"" + f.interfaceName + "\" is longer than 15 characters");
        }
    }
    if (f.link != "Up" && f.link != "Down") {
        throw HostError("\"link\" must be \"Up\" or \"Down\"");
    }
    const std::string slotPower = text(j, "slot_power", "on");
    if (slotPower != "on" && slotPower != "off") {
        throw HostError("\"slot_power\" must be \"on\" or \"off\"");
    }
    f.slotPowerOff = slotPower == "off";
    // A power of two shares no bit with the number one below it: 0x2000 & 0x1FFF is 0, but 0x3000
    // & 0x2FFF is 0x2000 and is refused. Zero would pass that bit test and is stopped by the lower
    // bound.
    if (f.bar0Size < 0x1000 || (f.bar0Size & (f.bar0Size - 1)) != 0) {
        throw HostError("\"bar0_size\" must be a power of two of at least 4 KB");
    }
    return f;
}

json toJson(const HostSettings& s) {
    json j;
    j["system_name"] = s.systemName;
    j["real_user_id"] = s.realUserId;
    j["time_mode"] = s.timeMode;
    j["loaded_drivers"] = s.loadedDrivers;
    j["driver_versions"] = s.driverVersions;
    j["tool_driver"] = {{"installed", s.toolDriverInstalled},
                        {"loaded", s.toolDriverLoaded},
                        {"references", s.toolDriverReferences},
                        {"version", s.toolDriverVersion}};
    j["uefi_db"] = s.uefiDb;
    j["faults"] = json::object();
    for (auto& [k, v] : s.faults) {
        j["faults"][k] = v;
    }
    return j;
}

// Missing keys mostly keep the values a new HostSettings starts with, which is why its own fields
// are passed as fallbacks.
HostSettings settingsFromJson(const json& j) {
    if (!j.is_object()) {
        throw HostError("host settings are not an object");
    }
    HostSettings s;
    s.systemName = text(j, "system_name", s.systemName);
    s.realUserId = (uint32_t)number(j, "real_user_id", 0, 0xFFFFFFFF);
    s.timeMode = text(j, "time_mode", s.timeMode);
    if (s.timeMode != "real" && s.timeMode != "virtual") {
        throw HostError("\"time_mode\" must be \"real\" or \"virtual\"");
    }
    // The typed get calls throw the JSON library's exception on a wrong element type; it is turned
    // into HostError, so bad settings reach the caller as the same type as the other checks here.
    try {
        if (j.contains("loaded_drivers")) {
            s.loadedDrivers = j.at("loaded_drivers").get<std::vector<std::string>>();
        }
        if (j.contains("driver_versions")) {
            s.driverVersions = j.at("driver_versions").get<std::map<std::string, std::string>>();
        }
        if (j.contains("uefi_db")) {
            s.uefiDb = j.at("uefi_db").get<std::vector<std::string>>();
        }
    } catch (const json::exception& e) {
        throw HostError(std::string("bad host settings: ") + e.what());
    }
    for (const auto& d : s.loadedDrivers) {
        checkName("driver", d);
    }
    for (const auto& [d, v] : s.driverVersions) {
        checkName("driver", d);
        // Blanks are refused anywhere in the version, not only at its ends: "1.2 beta" throws.
        if (v.empty() || v.find_first_of(" \t\r\n<>") != std::string::npos) {
            throw HostError("version of \"" + d + "\" is empty or holds blanks or '<', '>'");
        }
    }
    // Without this object the tool driver fields keep their initial values. Once it is present, a
    // missing "installed" or "loaded" counts as false, while missing "references" or "version"
    // still leave the initial value.
    if (j.contains("tool_driver")) {
        const json& t = j.at("tool_driver");
        if (!t.is_object()) {
            throw HostError("\"tool_driver\" is not an object");
        }
        s.toolDriverInstalled = flag(t, "installed", false);
        s.toolDriverLoaded = flag(t, "loaded", false);
        if (t.contains("references")) {
            // The type is tested before the value is fetched. Unlike fields read by number(), a
            // numeric string is refused here.
            if (!t.at("references").is_number_integer() || t.at("references").get<int64_t>() < 0) {
                throw HostError("\"references\" is not a whole number of 0 or more");
            }
            s.toolDriverReferences = t.at("references").get<int64_t>();
        }
        s.toolDriverVersion = text(t, "version", s.toolDriverVersion);
    }
    s.faults = knobs(j);
    return s;
}

}  // namespace hostsim
