// The update tool's inventory and update of the PHY of part 0x2F behind a 100-gigabit adapter
// of MAC type 0x70001, on a simulated host: the PHY keeps its firmware in a flash of its own
// (kept with the host, so every run sees what the last one wrote) and is programmed by the
// tool through a helper program downloaded into its RAM. The inventory shows the version the
// PHY's flash holds (text and XML); an update with a PHY image and its helper image programs
// the PHY after the NVM update and its activation, and the next run shows the new version; a
// helper image whose checksum does not hold is refused and the PHY keeps its firmware and
// leaves its download mode; an older image is skipped; configurations the adapter cannot
// serve are refused with their messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lumora_exit_codes.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

using lumora_e2e::HaveXmllint;
using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;
using lumora_e2e::XmlFaults;

constexpr const char* kLocation = "0000:af:00.0";
// What the simulated PHY's flash holds from the factory.
constexpr const char* kFactoryVersion = "1.2.3.4";

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LumoraPhy2FTest : public ::testing::Test {
protected:
    void SetUp() override { MakeHost("0x188A", "4", true); }

    // A host of one 100-gigabit function of the device id (and its shared MAC type) whose
    // netlist has a PHY of part 0x2F, which the firmware announces as programmable when
    // `programmable` is set.
    void MakeHost(const std::string& deviceId, const std::string& sharedMacType, bool programmable) {
        host = tmp.str() + "/host" + std::to_string(++hosts);
        const nlohmann::json description = {
            {"settings",
             {{"loaded_drivers", {"vexan"}}, {"driver_versions", {{"vexan", "1.15.4.0"}}}, {"time_mode", "virtual"}}},
            {"functions",
             {{{"location", kLocation},
               {"family", "100g"},
               {"device_id", deviceId},
               {"subsystem_id", "0x0002"},
               {"revision", "0x02"},
               {"mac_type", sharedMacType},
               {"driver", "vexan"},
               {"interface", "vmnic0"},
               {"bar0_size", "0x800000"},
               {"faults",
                {{"netlist_phy_part", 0x2F},
                 {"topology_image_part", programmable ? 0x2F : 0},
                 {"topology_image_flags", 2}}}}}}};
        tmp.write("host.json", description.dump());
        Hostsim({"create", host, "--from", tmp.str() + "/host.json"});
        this->deviceId = deviceId.substr(2);
    }

    RunOptions Options() const { return lumora_e2e::HostRunOptions(tmp.str(), host); }
    void Hostsim(const std::vector<std::string>& arguments) const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    void Image(const std::string& name, std::vector<std::string> arguments) const {
        std::vector<std::string> command = {"image", host, kLocation};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.insert(command.end(), {"-o", tmp.str() + "/" + name});
        Hostsim(command);
    }
    // The images of one update: an NVM image (newer than the factory one), a PHY firmware
    // image of the version and the PHY's helper image.
    void Images(const std::string& phyVersion) const {
        Image("nvm.bin", {"--etrack", "0x80020000"});
        Image("phy.bin", {"--phy-firmware", "--phy-version", phyVersion});
        Image("helper.bin", {"--phy-helper"});
    }
    // A package naming the NVM image and one PHY entry (any PHY of the NVM image's family).
    std::string Package(const std::string& nvm, const std::string& phy, const std::string& helper,
                        const std::string& family = "0") const {
        std::string text =
            "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: " + deviceId +
            "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n\tNVM IMAGE: " + nvm +
            "\n\tBEGIN PHY: ID=0xFFFFFFFF, FAMILY=" + family + "\n\t\tIMAGE: " + phy + "\n";
        if (!helper.empty()) {
            text += "\t\tUTILITY IMAGE: " + helper + "\n";
        }
        return text + "\tEND PHY\nEND DEVICE\n";
    }
    // Runs -u with the package: the exit code, the log in `log`. With `debug` the tool also
    // writes its debug log, which `debugLog` then holds.
    int Update(const std::string& package, std::string& log, bool debug = false) {
        tmp.write("package.cfg", package);
        std::remove((tmp.str() + "/update.log").c_str());
        RunOptions options = Options();
        if (debug) {
            // Every class but the register reads and writes (0x2, 0x4) and the firmware
            // command dumps (0x40): all the lines the tests look for, present or absent, without
            // the two and a half million lines a whole mask writes for one update.
            options.environment["ZT_DEBUG_LOG"] = "0xFFFFFFB9";
            options.environment["VEM_DEBUGLOG"] = "0xFFFFFFFF";
        }
        RunResult r =
            lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-u", "-c", "package.cfg", "-l", "update.log"}, options);
        log = Read(tmp.str() + "/update.log") + r.out;
        EXPECT_FALSE(log.empty()) << r.err;
        debugLog.clear();
        for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("lumora_", 0) == 0 && entry.path().extension() == ".log") {
                debugLog += Read(entry.path().string());
                std::filesystem::remove(entry.path());
            }
        }
        return r.exitCode;
    }
    // The text inventory's version line of the PHY.
    std::string PhyVersionLine() const {
        RunResult r = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-l"}, Options());
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::istringstream text(r.out);
        for (std::string line; std::getline(text, line);) {
            if (line.rfind("\tPHY NVM update", 0) == 0) {
                std::getline(text, line);
                return line;
            }
        }
        return "(no PHY NVM in the inventory)\n" + r.out;
    }
    static std::string VersionLine(const std::string& version) { return "\t  version              : " + version; }
    // What hostsim shows of the PHY: its "firmware_version", "flash_version" and "mode".
    nlohmann::json Shown() const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", host, kLocation}, {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false)["phy2f"];
    }
    void ExpectPhy(const std::string& version) const {
        EXPECT_EQ(PhyVersionLine(), VersionLine(version));
        const nlohmann::json phy = Shown();
        EXPECT_EQ(phy["firmware_version"], version) << phy.dump();
        EXPECT_EQ(phy["flash_version"], version) << phy.dump();
        EXPECT_EQ(phy["mode"], "normal") << "the PHY runs from its flash, not halted in its boot code";
    }

    lumora_test::TempDir tmp;
    std::string host;
    std::string deviceId;
    std::string debugLog;
    int hosts = 0;
};

TEST_F(LumoraPhy2FTest, InventoryShowsTheVersionThePhysFlashHoldsInTextAndXml) {
    EXPECT_EQ(PhyVersionLine(), VersionLine(kFactoryVersion));
    EXPECT_EQ(Shown()["flash_version"], kFactoryVersion);

    RunResult r = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-o", "inventory.xml"}, Options());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string xml = Read(tmp.str() + "/inventory.xml");
    EXPECT_NE(xml.find(std::string("<Module type=\"PHY NVM\" version=\"") + kFactoryVersion + "\""), std::string::npos)
        << xml;
    if (!HaveXmllint()) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    EXPECT_EQ(XmlFaults(tmp.str() + "/inventory.xml"), "") << xml;
}

TEST_F(LumoraPhy2FTest, NewerPhyImageIsProgrammedAfterTheNvmAndShownByTheNextRun) {
    Images("1.3.0.7");
    std::string log;
    ASSERT_EQ(Update(Package("nvm.bin", "phy.bin", "helper.bin"), log), kSuccess) << log;
    const size_t flash = log.find("Flash update successful.");
    const size_t helper = log.find("Start writing helper FW");
    const size_t phy = log.find("PHY NVM update successful.");
    ASSERT_NE(flash, std::string::npos) << log;
    ASSERT_NE(helper, std::string::npos) << log;
    ASSERT_NE(phy, std::string::npos) << log;
    EXPECT_LT(flash, helper) << "the helper goes to the PHY after the NVM update";
    EXPECT_LT(helper, phy);
    ExpectPhy("1.3.0.7");

    // The report of the next inventory holds the new version.
    RunResult r = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-o", "after.xml"}, Options());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string xml = Read(tmp.str() + "/after.xml");
    EXPECT_NE(xml.find("<Module type=\"PHY NVM\" version=\"1.3.0.7\""), std::string::npos) << xml;

    // The same image again is not written.
    ASSERT_EQ(Update(Package("nvm.bin", "phy.bin", "helper.bin"), log), kSuccess) << log;
    EXPECT_EQ(log.find("Start writing helper FW"), std::string::npos) << log;
    EXPECT_EQ(log.find("PHY NVM update successful."), std::string::npos) << log;
    ExpectPhy("1.3.0.7");

    // A newer PHY image beside the NVM image the adapter already runs: the PHY alone is
    // programmed.
    Image("phy2.bin", {"--phy-firmware", "--phy-version", "1.4.0.0"});
    ASSERT_EQ(Update(Package("nvm.bin", "phy2.bin", "helper.bin"), log), kSuccess) << log;
    EXPECT_EQ(log.find("Flash update successful."), std::string::npos) << log;
    EXPECT_NE(log.find("PHY NVM update successful."), std::string::npos) << log;
    ExpectPhy("1.4.0.0");
}

TEST_F(LumoraPhy2FTest, OlderPhyImageIsSkipped) {
    Images("1.1.9.9");
    std::string log;
    ASSERT_EQ(Update(Package("nvm.bin", "phy.bin", "helper.bin"), log), kSuccess) << log;
    EXPECT_NE(log.find("Flash update successful."), std::string::npos) << log;
    EXPECT_NE(log.find("PHY NVM: Requested image version is older than on the NIC - skipping update."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Start writing helper FW"), std::string::npos) << log;
    ExpectPhy(kFactoryVersion);
}

// A helper image whose checksums do not hold never runs: the PHY is not erased, keeps its
// firmware and leaves its download mode.
TEST_F(LumoraPhy2FTest, HelperImageWithABrokenChecksumIsRefusedAndThePhyKeepsItsFirmware) {
    constexpr size_t kSectionHeader = 32;
    struct Case {
        const char* name;
        size_t byte;          // the byte of the helper image changed
        const char* message;  // the download's complaint in the debug log
        const char* status;   // the status the helper download fails with
    };
    const Case cases[] = {
        {"a data byte of the first section", kSectionHeader + 7, "ERROR: Expected RAM HDR checksum to be 0x",
         "0xC86A2019"},
        {"the stored RAM checksum", 8, "ERROR: Header is corrupted", "0x1"},
    };
    Images("1.3.0.7");
    const std::string good = Read(tmp.str() + "/helper.bin");
    ASSERT_GT(good.size(), kSectionHeader + 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string broken = good;
        broken[c.byte] = (char)(broken[c.byte] ^ 0x10);
        tmp.write("broken.bin", broken);
        std::string log;
        EXPECT_EQ(Update(Package("nvm.bin", "phy.bin", "broken.bin"), log, true), kUpdateError) << log;
        EXPECT_NE(log.find("PHY NVM update failed."), std::string::npos) << log;
        EXPECT_EQ(log.find("PHY NVM update successful."), std::string::npos) << log;
        EXPECT_NE(debugLog.find(c.message), std::string::npos) << c.message;
        EXPECT_NE(debugLog.find("ERROR: Failed to write helper code to PHY RAM."), std::string::npos);
        const std::string failure = std::string("KorProgramPhyHelperImage error [") + c.status + "]";
        EXPECT_NE(debugLog.find(failure), std::string::npos) << failure;
        EXPECT_EQ(debugLog.find("Erasing flash"), std::string::npos) << "nothing reached the PHY's flash";
        ExpectPhy(kFactoryVersion);
    }
    // The intact helper then programs the PHY.
    std::string log;
    EXPECT_EQ(Update(Package("nvm.bin", "phy.bin", "helper.bin"), log), kSuccess) << log;
    ExpectPhy("1.3.0.7");
}

// The firmware will not activate the written NVM: the PHY is not programmed behind the
// failed activation.
TEST_F(LumoraPhy2FTest, PhyIsLeftAloneWhenTheActivationOfTheNewNvmFails) {
    Hostsim({"set", host, kLocation, "fault.activation_no_empr", "1"});
    Images("1.3.0.7");
    std::string log;
    EXPECT_EQ(Update(Package("nvm.bin", "phy.bin", "helper.bin"), log), kUpdateError) << log;
    EXPECT_NE(log.find("Flash update successful."), std::string::npos) << log;
    EXPECT_EQ(log.find("Start writing helper FW"), std::string::npos) << log;
    EXPECT_EQ(log.find("PHY NVM update successful."), std::string::npos) << log;
    ExpectPhy(kFactoryVersion);
}

// Without the helper image the PHY cannot be programmed: the configuration error, nothing
// written to the PHY.
TEST_F(LumoraPhy2FTest, PhyEntryWithoutItsHelperImageIsAConfigurationError) {
    Images("1.3.0.7");
    std::string log;
    EXPECT_EQ(Update(Package("nvm.bin", "phy.bin", ""), log), kConfigFileError) << log;
    EXPECT_NE(log.find("PHY NVM image is required but not available in Config File."), std::string::npos) << log;
    EXPECT_NE(log.find("PHY NVM update failed."), std::string::npos) << log;
    ExpectPhy(kFactoryVersion);
}

// PHY entries the adapter cannot serve end the run with the configuration error before
// anything is written: a 0x2F PHY's image entry on another MAC type than 0x70001 (the 0x1592
// adapter is 0x70002), a PHY the firmware does not announce as programmable, and an entry
// of another PHY family than the NVM image's.
TEST_F(LumoraPhy2FTest, PhyEntriesTheAdapterCannotServeAreConfigurationErrors) {
    struct Case {
        const char* name;
        const char* deviceId;
        const char* sharedMacType;
        bool programmable;
        const char* family;
        const char* message;
    };
    const Case cases[] = {
        {"0x2F entry on MAC type 0x70002", "0x1592", "2", true, "0",
         "PHY IMAGE entry in config is not supported for device Adapter."},
        {"PHY not programmable", "0x188A", "4", false, "0", "PHY NVM update is not supported for device 'Adapter'."},
        {"another PHY family", "0x188A", "4", true, "5",
         "Cannot find valid PHY NVM image in config file for device 'Ethernet Connection 100G for backplane' with "
         "PHY ID 0x0 and PHY Family ID 0x0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeHost(c.deviceId, c.sharedMacType, c.programmable);
        Images("1.3.0.7");
        std::string log;
        EXPECT_EQ(Update(Package("nvm.bin", "phy.bin", "helper.bin", c.family), log), kConfigFileError) << log;
        EXPECT_NE(log.find(std::string("Error:   ") + c.message), std::string::npos) << log;
        EXPECT_EQ(log.find("Flash update started."), std::string::npos) << log;
        EXPECT_EQ(Shown()["flash_version"], kFactoryVersion);
    }
}

}  // namespace
