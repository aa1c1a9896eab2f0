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

int cli(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
    std::ostringstream o, e;
    int rc = hostsim::hostsimMain(args, o, e);
    if (out) *out = o.str();
    if (err) *err = e.str();
    return rc;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(HostPreset, DefaultHasOneNativeFunctionPerFamilyAndNothingUnderProc) {
    simtest::TempHost h;
    auto functions = h.host->functions();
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
    ASSERT_EQ(fs::file_size(proc), 256u);

    hostsim::Function* f = h.host->function(*PciLocation::parse("0000:81:00.1"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->description().legacy());
    ASSERT_TRUE(f->writeConfig32(0x2C, 0x12345678));
    ASSERT_TRUE(f->writeConfig32(0x148, 0xCAFEF00D));  // beyond the /proc copy
    std::vector<uint8_t> procBytes;
    ASSERT_TRUE(hostsim::files::readBytes(proc, procBytes));
    std::vector<uint8_t> config(256);
    ASSERT_TRUE(f->readConfig(0, config.data(), 256));
    EXPECT_EQ(procBytes, config);
    EXPECT_EQ(fs::file_size(proc), 256u);
    EXPECT_EQ(f->readConfig32(0x148), 0xCAFEF00Du);
    EXPECT_TRUE(fs::exists(h.dir + "/dev/char/vmkdriver/vmnic7"));
    EXPECT_FALSE(fs::exists(h.dir + "/dev/char/vmkdriver/vmnic2"));
}

TEST(HostTree, PackageFilesCarryTheDriverVersions) {
    simtest::TempHost h(simtest::mixedDescription());
    int found = 0;
    for (const auto& e : fs::directory_iterator(h.dir + "/var/db/esximg/vibs")) {
        std::string name = e.path().filename().string();
        std::string xml = lumora_test::readFile(e.path().string());
        if (name.rfind("net-vosk", 0) == 0) {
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
    h.host->updateSettings([](hostsim::HostSettings& s) { s.toolDriverInstalled = true; });
    EXPECT_TRUE(fs::exists(h.dir + hostsim::kToolDriverFile));
}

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
    nlohmann::json twice = {{"functions", {{{"location", "0000:01:00.0"}}, {{"location", "0000:01:00.0"}}}}};
    EXPECT_THROW(Host::create(tmp.str() + "/h", twice), HostError);
    nlohmann::json badSettings = {{"settings", {{"time_mode", "sometimes"}}}};
    EXPECT_THROW(Host::create(tmp.str() + "/h", badSettings), HostError);
}

TEST(HostCli, CreateShowAndCreateFromTheShownDescriptionRoundTrip) {
    lumora_test::TempDir tmp;
    const std::string a = tmp.str() + "/a", b = tmp.str() + "/b";
    ASSERT_EQ(cli({"create", a}), 0);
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
    EXPECT_EQ(f["config_header"].get<std::string>().substr(0, 8), "6c1e7215");
    EXPECT_EQ(cli({"show", b, "0000:5e:00.7"}), 1);
}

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
    EXPECT_EQ(h.host->fault("nvm_busy", &loc), 3);

    std::string err;
    EXPECT_EQ(cli({"set", d, "time_mode", "sometimes"}, nullptr, &err), 1);
    EXPECT_NE(err.find("time_mode"), std::string::npos);
    EXPECT_EQ(cli({"set", d, "no_such_key", "1"}), 1);
    EXPECT_EQ(cli({"set", d, "0000:af:00.0", "interface", "vm nic"}), 1);
    EXPECT_EQ(cli({"set", d, "fault.x", "many"}), 1);
    EXPECT_EQ(h.host->settings().timeMode, "virtual");  // a refused change leaves the file
}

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
    EXPECT_EQ(cli({"create"}), 2);
}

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
    b.host->function(loc)->reload();
    EXPECT_EQ(b.host->function(loc)->description().link, "Up");
}
