// The host folder: presets, descriptions, the host's file tree, settings round trips.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "host/host.h"
#include "host/host_files.h"
#include "hostsim/cli.h"
#include "kor_types.h"
#include "model/function.h"
#include "test_host_fixture.h"

namespace fs = std::filesystem;
using hostsim::Host;
using hostsim::HostError;
using hostsim::PciLocation;

namespace {

// Runs one hostsim command inside the test process and returns its exit code. In these tests 0 is
// success, 1 a refused or failed command and 2 a command line answered with the usage. Output is
// copied after the command returns, on failure too, and it replaces what the caller's string held.
int cli(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
    std::ostringstream o, e;
    int rc = hostsim::hostsimMain(args, o, e);
    if (out)
        *out = o.str();
    if (err)
        *err = e.str();
    return rc;
}

// Names directly inside `dir`, without descending. They are sorted because a directory iterator
// gives no fixed order, and the tests compare whole lists.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The expected rows are matched by index, so this also fixes the order in which functions()
// returns them: by rising location, 18, 3b, 5e, af.
TEST(HostPreset, DefaultHasOneNativeFunctionPerFamilyAndNothingUnderProc) {
    simtest::TempHost h;
    auto functions = h.host->functions();
    // Must be an ASSERT: the loop below indexes four entries without a further check.
    ASSERT_EQ(functions.size(), 4u);
    struct Want {
        const char* location;
        const char* family;
        uint16_t device;
        const char* driver;
        const char* interfaceName;
    } want[] = {{"0000:18:00.0", "gigabit", 0x1521, "voskn", "vmnic0"},
                {"0000:3b:00.0", "10g", 0x1563, "parvoxn", "vmnic1"},
                {"0000:5e:00.0", "40g", 0x1572, "selkn", "vmnic2"},
                {"0000:af:00.0", "100g", 0x1592, "vexan", "vmnic3"}};
    for (size_t i = 0; i < 4; ++i) {
        const auto& d = functions[i]->description();
        EXPECT_EQ(d.location.text(), want[i].location);
        EXPECT_EQ(d.family, want[i].family);
        EXPECT_EQ(d.vendorId, KOR_MAKER_VENDOR_ID);
        EXPECT_EQ(d.deviceId, want[i].device);
        EXPECT_EQ(d.driver, want[i].driver);
        EXPECT_EQ(d.interfaceName, want[i].interfaceName);
        EXPECT_FALSE(d.inProc);
        // The first configuration dword holds the vendor id in its low half and the device id in
        // its high half, so device 0x1521 gives 0x15210000 with the vendor id in the low 16 bits.
        // It ties the configuration space to the description's fields.
        EXPECT_EQ(functions[i]->readConfig32(0), (uint32_t)want[i].device << 16 | KOR_MAKER_VENDOR_ID);
    }
    EXPECT_EQ(functions[3]->description().macType, 2u);
    // Only the summary file, which scanners skip, stands in /proc/bus/pci.
    EXPECT_EQ(entries(h.dir + "/proc/bus/pci"), std::vector<std::string>{"devices"});
    auto s = h.host->settings();
    EXPECT_EQ(s.systemName, "VMkernel");
    EXPECT_EQ(s.realUserId, 0u);
    EXPECT_EQ(s.timeMode, "real");
    for (const char* d : {"voskn", "parvoxn", "selkn", "vexan"}) {
        EXPECT_TRUE(s.driverLoaded(d)) << d;
    }
}

// The folder tree does not depend on having functions: a host without any still gets its log and
// run folders.
TEST(HostPreset, EmptyHasNoFunctionsAndUnknownPresetIsRefused) {
    simtest::TempHost h(Host::preset("empty"));
    EXPECT_TRUE(h.host->functions().empty());
    EXPECT_TRUE(fs::is_directory(h.dir + "/var/log"));
    EXPECT_TRUE(fs::is_directory(h.dir + "/var/run"));  // the update tool keeps its lock file there
    EXPECT_THROW(Host::preset("bogus"), HostError);
}

TEST(HostTree, ProcFilesFollowTheConfigurationSpace) {
    simtest::TempHost h(simtest::mixedDescription());
    // Legacy functions and the one the description lists are under /proc; the other
    // native functions are not.
    EXPECT_EQ(entries(h.dir + "/proc/bus/pci"), (std::vector<std::string>{"5e", "81", "devices"}));
    EXPECT_EQ(entries(h.dir + "/proc/bus/pci/81"), std::vector<std::string>{"00.1"});
    const std::string proc = h.dir + "/proc/bus/pci/81/00.1";
    // 256 bytes is the conventional part of PCI configuration space; the file holds that much and
    // no extended space.
    ASSERT_EQ(fs::file_size(proc), 256u);

    hostsim::Function* f = h.host->function(*PciLocation::parse("0000:81:00.1"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->description().legacy());
    // This write lies inside the first 256 bytes, so it has to reach the /proc file as well. The
    // comparison below reads both sides after the writes, and a file made once at creation and not
    // updated would differ at 0x2C.
    ASSERT_TRUE(f->writeConfig32(0x2C, 0x12345678));
    ASSERT_TRUE(f->writeConfig32(0x148, 0xCAFEF00D));  // beyond the /proc copy
    std::vector<uint8_t> procBytes;
    ASSERT_TRUE(hostsim::files::readBytes(proc, procBytes));
    std::vector<uint8_t> config(256);
    ASSERT_TRUE(f->readConfig(0, config.data(), 256));
    EXPECT_EQ(procBytes, config);
    // The write at 0x148 (byte 328) must neither lengthen the file nor get lost: the size stays
    // 256 while the configuration space returns the value.
    EXPECT_EQ(fs::file_size(proc), 256u);
    EXPECT_EQ(f->readConfig32(0x148), 0xCAFEF00Du);
    EXPECT_TRUE(fs::exists(h.dir + "/dev/char/vmkdriver/vmnic7"));
    EXPECT_FALSE(fs::exists(h.dir + "/dev/char/vmkdriver/vmnic2"));
}

TEST(HostTree, PackageFilesCarryTheDriverVersions) {
    simtest::TempHost h(simtest::mixedDescription());
    // Counts the packages that were checked. Without it, a tree with no matching package files
    // would pass, since the loop body would compare nothing.
    int found = 0;
    for (const auto& e : fs::directory_iterator(h.dir + "/var/db/esximg/vibs")) {
        std::string name = e.path().filename().string();
        std::string xml = lumora_test::readFile(e.path().string());
        if (name.rfind("net-vosk", 0) == 0) {
            // For this package the version has to stand within the first 1000 characters, so a
            // match further down the file does not count.
            EXPECT_NE(xml.substr(0, 1000).find("<version>0.9.8-2</version>"), std::string::npos);
            ++found;
        }
        if (name.rfind("vexan", 0) == 0) {
            EXPECT_NE(xml.find("<version>1.15.4.0-1OEM.800.1.0.20613240</version>"), std::string::npos);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
    EXPECT_FALSE(fs::exists(h.dir + hostsim::kToolDriverFile));
    // Changing the setting on an open host also changes its tree: the driver file appears without
    // the host being made again.
    h.host->updateSettings([](hostsim::HostSettings& s) { s.toolDriverInstalled = true; });
    EXPECT_TRUE(fs::exists(h.dir + hostsim::kToolDriverFile));
}

// Each description has one bad value. Some sit just past a limit: slot 0x20 where PCI device
// numbers end at 0x1f, and device id 0x10000 where 16 bits end at 0xFFFF. Creation must throw and
// leave no host.json, so that a refused description does not leave behind a folder that passes for
// a host.
TEST(HostDescription, BadDescriptionsAreRefused) {
    struct Case {
        const char* what;
        nlohmann::json function;
    } cases[] = {
        {"bad location", {{"location", "0000:3b:20.0"}}},
        {"location with junk", {{"location", " 3b:00.0"}}},
        {"unknown native driver", {{"location", "0000:01:00.0"}, {"driver", "nosuch"}}},
        {"interface name with shell characters", {{"location", "0000:01:00.0"}, {"interface", "vmnic0;reboot"}}},
        {"interface name too long", {{"location", "0000:01:00.0"}, {"interface", "vmnic0123456789012"}}},
        {"legacy driver with a slash", {{"location", "0000:01:00.0"}, {"legacy_driver", "../x"}}},
        {"link state", {{"location", "0000:01:00.0"}, {"link", "Sideways"}}},
        {"device id out of range", {{"location", "0000:01:00.0"}, {"device_id", "0x10000"}}},
        {"BAR size", {{"location", "0000:01:00.0"}, {"bar0_size", 12345}}},
    };
    for (const auto& c : cases) {
        lumora_test::TempDir tmp;
        nlohmann::json d = {{"functions", {c.function}}};
        EXPECT_THROW(Host::create(tmp.str() + "/h", d), HostError) << c.what;
        EXPECT_FALSE(fs::exists(tmp.str() + "/h/host.json")) << c.what;
    }
    lumora_test::TempDir tmp;
    // Either entry would do alone; the repeated location is what is refused, since functions are
    // looked up by it.
    nlohmann::json twice = {{"functions", {{{"location", "0000:01:00.0"}}, {{"location", "0000:01:00.0"}}}}};
    EXPECT_THROW(Host::create(tmp.str() + "/h", twice), HostError);
    nlohmann::json badSettings = {{"settings", {{"time_mode", "sometimes"}}}};
    EXPECT_THROW(Host::create(tmp.str() + "/h", badSettings), HostError);
}

// The count includes the function itself: 3 gives the source on bus 5e and copies on 5f and 60,
// counted in hex. The preset's other functions are dropped, and the interfaces are numbered anew
// from vmnic0, although the source was vmnic2 in the preset.
TEST(HostCli, CreateWithCopiesKeepsOnlyCopiesOfTheFunctionOnTheNextBuses) {
    lumora_test::TempDir tmp;
    const std::string dir = tmp.str() + "/h";
    ASSERT_EQ(cli({"create", dir, "--copies", "0000:5e:00.0", "3"}), 0);
    std::string shown;
    ASSERT_EQ(cli({"show", dir}, &shown), 0);
    const nlohmann::json functions = nlohmann::json::parse(shown)["functions"];
    ASSERT_EQ(functions.size(), 3u);
    // The device id to expect is taken from the preset itself, so the check follows the preset if
    // its entry changes.
    const nlohmann::json original = Host::preset("default");
    nlohmann::json source;
    for (const nlohmann::json& f : original["functions"]) {
        if (f["location"] == "0000:5e:00.0") {
            source = f;
        }
    }
    const char* locations[] = {"0000:5e:00.0", "0000:5f:00.0", "0000:60:00.0"};
    for (size_t n = 0; n < functions.size(); ++n) {
        EXPECT_EQ(functions[n]["location"], locations[n]);
        EXPECT_EQ(functions[n]["interface"], "vmnic" + std::to_string(n));
        EXPECT_EQ(functions[n]["device_id"], source["device_id"]) << locations[n];
    }
    // Each copy is a function of its own: a knob set on one leaves the others alone.
    ASSERT_EQ(cli({"set", dir, "0000:5f:00.0", "link", "Down"}), 0);
    ASSERT_EQ(cli({"show", dir}, &shown), 0);
    const nlohmann::json after = nlohmann::json::parse(shown)["functions"];
    EXPECT_EQ(after[1]["link"], "Down");
    EXPECT_EQ(after[0]["link"], functions[0]["link"]);
    EXPECT_EQ(after[2]["link"], functions[2]["link"]);
    // Shows that the link was not Down to begin with; otherwise the two comparisons above would
    // hold even if the set had reached every copy.
    EXPECT_NE(functions[0]["link"], "Down");

    struct Refused {
        std::vector<std::string> args;
        const char* what;
    };
    const Refused refused[] = {
        {{"create", tmp.str() + "/a", "--copies", "0000:01:00.0", "2"}, "no function there"},
        {{"create", tmp.str() + "/b", "--copies", "0000:5e:00.0", "0"}, "no copies"},
        {{"create", tmp.str() + "/c", "--copies", "0000:5e:00.0", "200"}, "past bus 0xff"},
        {{"create", tmp.str() + "/d", "--copies", "5e", "2"}, "not a location"},
    };
    // Refusals must come before anything is written. Bus 0x5e is 94, so 200 copies would end at
    // bus 293, past 255; 162 copies would be the last count to fit.
    for (const Refused& r : refused) {
        EXPECT_NE(cli(r.args), 0) << r.what;
        EXPECT_FALSE(fs::exists(r.args[1] + "/host.json")) << r.what;
    }
}

TEST(HostCli, CreateShowAndCreateFromTheShownDescriptionRoundTrip) {
    lumora_test::TempDir tmp;
    const std::string a = tmp.str() + "/a", b = tmp.str() + "/b";
    ASSERT_EQ(cli({"create", a}), 0);
    // Both a function's setting and a host setting are moved off their defaults first, so a
    // description that left either out would give a second host that differs from the first.
    ASSERT_EQ(cli({"set", a, "0000:5e:00.0", "link", "Down"}), 0);
    ASSERT_EQ(cli({"set", a, "system_name", "Linux"}), 0);
    std::string shown;
    ASSERT_EQ(cli({"show", a}, &shown), 0);
    auto j = nlohmann::json::parse(shown);
    lumora_test::TempDir files;
    std::string from = files.write("desc.json", j.dump());
    ASSERT_EQ(cli({"create", b, "--from", from}), 0);
    std::string shownB;
    ASSERT_EQ(cli({"show", b}, &shownB), 0);
    auto k = nlohmann::json::parse(shownB);
    EXPECT_EQ(j["functions"], k["functions"]);
    EXPECT_EQ(j["settings"], k["settings"]);
    EXPECT_EQ(k["settings"]["system_name"], "Linux");

    std::string one;
    ASSERT_EQ(cli({"show", b, "0000:5e:00.0"}, &one), 0);
    auto f = nlohmann::json::parse(one);
    EXPECT_EQ(f["link"], "Down");
    // The header is shown as hex in byte order, low byte first: two bytes of vendor id, then
    // device id 0x1572 as 72 15.
    EXPECT_EQ(f["config_header"].get<std::string>().substr(0, 8), "6c1e7215");
    // A well-formed location with no function behind it is an error with code 1, not an empty
    // answer.
    EXPECT_EQ(cli({"show", b, "0000:5e:00.7"}), 1);
}

// The commands change the host's files through the command line while `h.host` stays open. The
// checks read through that open object, so they also show that it picks up changes it did not make
// itself.
TEST(HostCli, SetChangesEachKindOfSetting) {
    simtest::TempHost h;
    const std::string& d = h.dir;
    ASSERT_EQ(cli({"set", d, "time_mode", "virtual"}), 0);
    ASSERT_EQ(cli({"set", d, "real_user_id", "500"}), 0);
    ASSERT_EQ(cli({"set", d, "driver.selkn", "unloaded"}), 0);
    ASSERT_EQ(cli({"set", d, "driver.selkn_ens", "loaded"}), 0);
    ASSERT_EQ(cli({"set", d, "tool_driver.installed", "true"}), 0);
    ASSERT_EQ(cli({"set", d, "fault.esxcli_fail", "1"}), 0);
    ASSERT_EQ(cli({"set", d, "uefi_db", "UEFI CA 2011"}), 0);
    ASSERT_EQ(cli({"set", d, "0000:af:00.0", "fault.nvm_busy", "3"}), 0);
    auto s = h.host->settings();
    EXPECT_EQ(s.timeMode, "virtual");
    EXPECT_EQ(s.realUserId, 500u);
    EXPECT_FALSE(s.driverLoaded("selkn"));
    EXPECT_TRUE(s.driverLoaded("selkn_ens"));
    EXPECT_TRUE(s.toolDriverInstalled);
    EXPECT_EQ(s.faults["esxcli_fail"], 1);
    EXPECT_EQ(s.uefiDb, std::vector<std::string>{"UEFI CA 2011"});
    PciLocation loc = *PciLocation::parse("0000:af:00.0");
    // The location selects the function's own knob; without that argument fault() reads the host's
    // knobs, as the tests further down do.
    EXPECT_EQ(h.host->fault("nvm_busy", &loc), 3);

    std::string err;
    EXPECT_EQ(cli({"set", d, "time_mode", "sometimes"}, nullptr, &err), 1);
    // The message has to name the key, so that the user can tell which setting was refused.
    EXPECT_NE(err.find("time_mode"), std::string::npos);
    EXPECT_EQ(cli({"set", d, "no_such_key", "1"}), 1);
    EXPECT_EQ(cli({"set", d, "0000:af:00.0", "interface", "vm nic"}), 1);
    EXPECT_EQ(cli({"set", d, "fault.x", "many"}), 1);
    EXPECT_EQ(h.host->settings().timeMode, "virtual");  // a refused change leaves the file
}

// Deletion depends on what the folder holds, not on the path given: a folder without a host's
// files is refused with 1 and left alone, and so is a path that does not exist. A missing folder
// argument is a usage error and gives 2.
TEST(HostCli, DeleteRemovesOnlyHosts) {
    lumora_test::TempDir tmp;
    const std::string dir = tmp.str() + "/h";
    ASSERT_EQ(cli({"create", dir, "--preset", "empty"}), 0);
    EXPECT_EQ(cli({"delete", dir}), 0);
    EXPECT_FALSE(fs::exists(dir));
    tmp.write("plain/file.txt", "keep me");
    EXPECT_EQ(cli({"delete", tmp.str() + "/plain"}), 1);
    EXPECT_TRUE(fs::exists(tmp.str() + "/plain/file.txt"));
    // Nor does create overwrite a folder that is not a host.
    EXPECT_EQ(cli({"create", tmp.str() + "/plain"}), 1);
    EXPECT_TRUE(fs::exists(tmp.str() + "/plain/file.txt"));
    EXPECT_EQ(cli({"delete", tmp.str() + "/absent"}), 1);
    EXPECT_EQ(cli({"create"}), 2);
}

// A folder is taken for a host only when its host.json is one this tool wrote: whatever
// else a file of that name holds, neither delete nor create (even with --force) touches
// anything in the folder.
TEST(HostCli, AFolderWithAHostJsonThatIsNoHostsIsNeverRemovedOrReplaced) {
    // A full set of valid settings with only the marker changed, so the refusal of "another
    // format" can rest on nothing but the marker's value. Settings this complete are accepted even
    // with no marker, as the HostOpen test below shows.
    nlohmann::json full = hostsim::toJson(hostsim::HostSettings{});
    nlohmann::json otherFormat = full;
    otherFormat["hostsim_host"] = 2;
    const std::pair<const char*, std::string> cases[] = {
        {"junk", "junk\n"},
        {"empty", ""},
        {"a list", "[1, 2]"},
        {"an empty object", "{}"},
        {"some settings without the marker", R"({"system_name": "VMkernel", "time_mode": "real"})"},
        {"another format", otherFormat.dump()},
        {"marked, with a wrong type", R"({"hostsim_host": 1, "time_mode": 5})"},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        lumora_test::TempDir tmp;
        const std::string dir = tmp.str() + "/d";
        tmp.write("d/host.json", content);
        tmp.write("d/important.txt", "keep");
        tmp.write("d/var/notes.txt", "keep too");
        // The same folder goes through all three commands in turn, so a command that altered it
        // would also show in the checks after the later ones.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"delete", dir}, {"create", dir}, {"create", dir, "--force"}}) {
            std::string err;
            EXPECT_EQ(cli(args, nullptr, &err), 1) << args[0];
            // The refusal names the folder, and the three files must read back exactly as written,
            // including the one inside var, a folder name that real hosts use.
            EXPECT_NE(err.find(dir), std::string::npos) << err;
            EXPECT_EQ(lumora_test::readFile(dir + "/host.json"), content);
            EXPECT_EQ(lumora_test::readFile(dir + "/important.txt"), "keep");
            EXPECT_EQ(lumora_test::readFile(dir + "/var/notes.txt"), "keep too");
        }
    }
}

TEST(HostCli, DeleteRemovesTheHostsOwnEntriesAndKeepsTheRest) {
    lumora_test::TempDir tmp;
    const std::string dir = tmp.str() + "/h";
    ASSERT_EQ(cli({"create", dir}), 0);
    tmp.write("h/important.txt", "keep");
    tmp.write("h/mine/data.bin", "keep too");
    // var belongs to the host, so a file placed there goes with it, while the top-level entries
    // that are not the host's stay. The two kept names are told to the user in one sorted line.
    tmp.write("h/var/log/run.log", "the host's own log");
    std::string out;
    EXPECT_EQ(cli({"delete", dir}, &out), 0);
    EXPECT_NE(out.find("important.txt mine"), std::string::npos) << out;
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"important.txt", "mine"}));
    EXPECT_EQ(lumora_test::readFile(dir + "/mine/data.bin"), "keep too");
    // What is left is no host any more.
    EXPECT_EQ(cli({"delete", dir}), 1);
    EXPECT_THROW(Host::open(dir), HostError);
}

TEST(HostCli, CreateOnAnExistingHostIsRefusedUnlessForced) {
    lumora_test::TempDir tmp;
    const std::string dir = tmp.str() + "/h";
    ASSERT_EQ(cli({"create", dir}), 0);
    const PciLocation loc = *PciLocation::parse("0000:af:00.0");
    // The bytes in the function's memory show whether the host was replaced: they survive a
    // refused create, and a forced one turns them back to 0xFF.
    ASSERT_TRUE(Host::open(dir)->function(loc)->writeMemory("nvm", 0x10, "KEEP", 4));
    tmp.write("h/important.txt", "keep");

    std::string out, err;
    // The refused command asks for the empty preset on purpose. Had it gone through, the function
    // at af:00.0 would be missing, which the null check below catches before the memory is read.
    EXPECT_EQ(cli({"create", dir, "--preset", "empty"}, &out, &err), 1);
    EXPECT_NE(err.find("--force"), std::string::npos) << err;
    EXPECT_EQ(out.find("created"), std::string::npos) << out;
    // One byte more than is read, and zeroed, so the four bytes form a terminated string for
    // EXPECT_STREQ.
    char got[5] = {};
    auto kept = Host::open(dir);
    ASSERT_NE(kept->function(loc), nullptr) << "the host was replaced";
    ASSERT_TRUE(kept->function(loc)->readMemory("nvm", 0x10, got, 4));
    EXPECT_STREQ(got, "KEEP");

    // Forcing replaces the host with a new default one, which has the function at af:00.0 again. A
    // file that is not the host's stays in the folder even so.
    EXPECT_EQ(cli({"create", dir, "--force"}, &out), 0);
    EXPECT_NE(out.find("created"), std::string::npos) << out;
    ASSERT_TRUE(Host::open(dir)->function(loc)->readMemory("nvm", 0x10, got, 4));
    EXPECT_EQ(std::string(got, 4), std::string(4, '\xFF'));  // a new host's erased memory
    EXPECT_EQ(lumora_test::readFile(dir + "/important.txt"), "keep");
}

// An option where the folder goes is refused with the usage by every command, before any
// folder is made or read: run in an empty working folder, which must stay empty.
TEST(HostCli, AnOptionWhereTheFolderGoesIsRefusedWithTheUsage) {
    lumora_test::TempDir tmp;
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process, so it is put back at the end, before the
    // temporary folder goes away. An ASSERT added in between would return early and leave later
    // tests in a removed folder.
    fs::current_path(tmp.str());
    const std::vector<std::vector<std::string>> commands = {
        {"create", "--help"},
        {"create", "-h", "--preset", "empty"},
        {"show", "--help"},
        {"set", "--help", "time_mode", "virtual"},
        {"set", "-x", "0000:af:00.0", "link_up", "false"},
        {"delete", "--help"},
        {"power-cycle", "--help"},
        {"command", "--help", "esxcli"},
        {"image", "--help", "0000:af:00.0", "-o", "out.bin"},
    };
    for (const auto& command : commands) {
        std::string out, err;
        // Code 2 with both the named option and the usage text tells this refusal from a folder
        // that merely could not be opened, which gives 1.
        EXPECT_EQ(cli(command, &out, &err), 2) << command[0] << " " << command[1];
        EXPECT_NE(err.find("not the option \"" + command[1] + "\""), std::string::npos) << err;
        EXPECT_NE(err.find("usage: hostsim create DIR"), std::string::npos) << err;
        EXPECT_EQ(out, "");
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(fs::is_empty(tmp.str())) << command[0] << " made " << entries(tmp.str()).front();
    }
    // A folder whose name only holds a dash further on is a folder like any other.
    EXPECT_EQ(cli({"create", "a-host", "--preset", "empty"}), 0);
    EXPECT_TRUE(fs::exists(tmp.str() + "/a-host/host.json"));
    fs::current_path(before);
}

// The programs open their host through Host::open: a host.json or function.json that is not
// what a host holds is refused with a text naming the file and the fault.
TEST(HostOpen, DamagedSettingsAndFunctionFilesAreRefusedNamingTheFileAndTheFault) {
    struct Case {
        const char* what;
        const char* file;  // below the host folder
        std::string content;
        const char* fault;  // a piece of the text
    };
    const Case cases[] = {
        {"garbage", "host.json", "\x01\x02garbage", "bad JSON"},
        {"empty", "host.json", "", "empty"},
        {"not an object", "host.json", "\"VMkernel\"", "not a JSON object"},
        {"no marker", "host.json", R"({"system_name": "VMkernel"})", "marker"},
        {"wrong type", "host.json", R"({"hostsim_host": 1, "time_mode": 5})", "time_mode"},
        {"wrong list", "host.json", R"({"hostsim_host": 1, "loaded_drivers": "selkn"})", "bad host settings"},
        {"negative count", "host.json", R"({"hostsim_host": 1, "tool_driver": {"references": -1}})", "references"},
        {"function garbage", "functions/0000:af:00.0/function.json", "{", "bad JSON"},
        {"function wrong type", "functions/0000:af:00.0/function.json",
         R"({"location": "0000:af:00.0", "device_id": true})", "device_id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh, working host and overwrites a single file, so the error
        // can come only from that file.
        simtest::TempHost h;
        const std::string path = h.dir + "/" + c.file;
        hostsim::files::writeText(path, c.content);
        try {
            Host::open(h.dir);
            // Reached only if open() did not throw. It records the failure without throwing, so
            // the handler below is not entered.
            ADD_FAILURE() << "opened";
        } catch (const std::exception& e) {
            // The path has to be in the text because a host has one function.json for each
            // function, and the fault alone would not say which is damaged.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
        }
        if (std::string(c.file) == "host.json") {
            // settings() reads host.json anew at each call instead of keeping what it read at
            // opening. Damage to a function.json is not asked about here, since that call does not
            // depend on it.
            EXPECT_THROW(h.host->settings(), HostError);  // an open host sees the damage too
        }
    }
}

// Settings that lack the marker but are otherwise complete are still accepted, unlike the single
// system_name in the cases above, which is refused for want of a marker. Opening alone is not
// expected to add the marker; the next updateSettings() writes it.
TEST(HostOpen, SettingsWrittenBeforeTheMarkerStillOpenAndGetItWithTheNextChange) {
    simtest::TempHost h;
    nlohmann::json unmarked = hostsim::toJson(h.host->settings());
    // toJson() does not write the marker, so this JSON stands for an unmarked file. If it ever
    // did, the test would no longer try that case, hence the ASSERT.
    ASSERT_FALSE(unmarked.contains("hostsim_host"));
    hostsim::files::writeJson(h.dir + "/host.json", unmarked);
    auto host = Host::open(h.dir);
    host->updateSettings([](hostsim::HostSettings& s) { s.systemName = "Linux"; });
    auto j = hostsim::files::readJson(h.dir + "/host.json");
    EXPECT_EQ(j["hostsim_host"], 1);
    EXPECT_EQ(Host::open(h.dir)->settings().systemName, "Linux");
}

// Knobs are checked against the place they are set on: esxcli_fail is known for the host but
// refused for a function. Limits differ by knob too, as esxcli_fail ends at 1, while real_user_id
// takes any 32-bit value, up to 4294967295. An interface name must be free among the host's other
// functions.
TEST(HostCli, SetRefusesBadValuesNamingTheAcceptedOnes) {
    simtest::TempHost h;
    const std::string& d = h.dir;
    struct Case {
        std::vector<std::string> args;  // after "set DIR"
        const char* named;              // what the refusal says
    };
    const Case cases[] = {
        {{"fault.esxcli_fial", "1"}, "known: esxcli_fail, nic_updown_fail"},
        {{"fault.nic_updown_fail", "-1"}, "from 0 to"},
        {{"fault.esxcli_fail", "2"}, "from 0 to 1"},
        {{"fault.nic_updown_fail", "lots"}, "from 0 to"},
        {{"tool_driver.references", "-1"}, "from 0 to"},
        {{"real_user_id", "-1"}, "from 0 to 4294967295"},
        {{"driver.selkn", "maybe"}, "loaded or unloaded"},
        {{"driver.selkn", "true"}, "loaded or unloaded"},
        {{"driver.nosuch", "loaded"}, "selkn, voskn, parvoxn"},
        {{"tool_driver.installed", "maybe"}, "true or false"},
        {{"0000:af:00.0", "fault.nvm_busy", "-3"}, "from 0 to"},
        {{"0000:af:00.0", "fault.esxcli_fail", "1"}, "known: register_fail"},
        {{"0000:af:00.0", "interface", "vmnic1"}, "already used by 0000:3b:00.0"},
        {{"0000:af:00.0", "in_proc", "yes"}, "true or false"},
    };
    // The whole shown description is compared as text after each refusal, so a change to any shown
    // setting is caught, not just one to the key that was given.
    std::string before;
    ASSERT_EQ(cli({"show", d}, &before), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = {"set", d};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string err;
        EXPECT_EQ(cli(args, nullptr, &err), 1);
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        std::string after;
        ASSERT_EQ(cli({"show", d}, &after), 0);
        EXPECT_EQ(after, before);  // a refused change leaves the host as it was
    }
    // The accepted forms still work.
    EXPECT_EQ(cli({"set", d, "fault.tool_fail_callback", "0x12"}), 0);
    EXPECT_EQ(h.host->fault("tool_fail_callback"), 0x12);
    // The name is in use, but by this same function, so setting it again is not a clash.
    EXPECT_EQ(cli({"set", d, "0000:af:00.0", "interface", "vmnic3"}), 0);  // its own name
}

// The remaining count lives in the host's files, not in the object. Of the 2 set, one is used
// through `h.host` and one through a second opening, so the third try, back on the first object,
// finds none left. A knob that was not set behaves like one that is used up.
TEST(HostFaults, CountedKnobsAreUsedUpAcrossOpenings) {
    simtest::TempHost h;
    h.host->updateSettings([](hostsim::HostSettings& s) { s.faults["nic_updown_fail"] = 2; });
    EXPECT_TRUE(h.host->consumeFault("nic_updown_fail"));
    auto again = Host::open(h.dir);  // another process's view
    EXPECT_TRUE(again->consumeFault("nic_updown_fail"));
    EXPECT_FALSE(h.host->consumeFault("nic_updown_fail"));
    EXPECT_FALSE(h.host->consumeFault("never_set"));
    EXPECT_EQ(h.host->fault("nic_updown_fail"), 0);
}

// Both hosts have a function at the same location, so state shared by location within the process
// would mix them: the second write would turn the first host's AAAA into BBBB.
TEST(HostSideBySide, TwoHostsKeepTheirOwnState) {
    simtest::TempHost a, b;
    PciLocation loc = *PciLocation::parse("0000:af:00.0");
    ASSERT_TRUE(a.host->function(loc)->writeMemory("nvm", 0x10, "AAAA", 4));
    ASSERT_TRUE(b.host->function(loc)->writeMemory("nvm", 0x10, "BBBB", 4));
    a.host->function(loc)->update([](hostsim::FunctionDescription& d) { d.link = "Down"; });
    char got[5] = {};
    ASSERT_TRUE(a.host->function(loc)->readMemory("nvm", 0x10, got, 4));
    EXPECT_STREQ(got, "AAAA");
    ASSERT_TRUE(b.host->function(loc)->readMemory("nvm", 0x10, got, 4));
    EXPECT_STREQ(got, "BBBB");
    // Reads the description again from the host's files, so a Down written to the wrong host's
    // folder would show here and not be hidden by the copy already loaded.
    b.host->function(loc)->reload();
    EXPECT_EQ(b.host->function(loc)->description().link, "Up");
}
