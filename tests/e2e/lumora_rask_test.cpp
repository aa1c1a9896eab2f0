// The update tool and a 100-gigabit adapter whose external PHY is of part 0x31 (the Rask
// PHY, with a SerDes and an SBus that each run firmware of their own): the inventory shows,
// in its text and in its XML report, the four version words the simulated PHY runs (SerDes
// version and build, SBus version and build), also after they were changed; an NVM image
// that carries newer PHY firmware gets the PHY programmed after the NVM update and its
// activation, and the next inventory shows what the PHY then runs; older firmware and a
// failing programming leave the PHY as it was; an update with a backup saves the PHY's EEPROM
// (its NVM) byte for byte before anything is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "model/function.h"
#include "model/vexa/vexa_external_phy.h"
#include "model/flash_store.h"
#include "model/rask_eeprom.h"
#include "long_pass.h"
#include "lumora_exit_codes.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

using lumora_e2e::RunResult;

constexpr const char* kLocation = "0000:af:00.0";
// What the simulated Rask PHY runs from the factory: SerDes 0x10A5 build 0x2047, SBus 0x0019
// build 0x4001, shown as the PHY NVM version in that order.
constexpr const char* kFactoryVersion = "10A5.2047.0019.4001";

class LumoraRaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        Hostsim({"create", host});
        Hostsim({"set", host, "time_mode", "virtual"});
        // A Rask PHY node in the netlist; the firmware announces the PHY's firmware image for
        // part 0x31 with programming enabled, which makes the PHY's NVM updatable.
        for (const auto& [knob, value] : std::vector<std::pair<std::string, std::string>>{
                 {"netlist_phy_part", "0x31"}, {"topology_image_part", "0x31"}, {"topology_image_flags", "2"}}) {
            Set(knob, value);
        }
    }

    void Hostsim(const std::vector<std::string>& arguments) const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    void Set(const std::string& knob, const std::string& value) const {
        Hostsim({"set", host, kLocation, "fault." + knob, value});
    }
    RunResult Tool(const std::vector<std::string>& arguments) const {
        lumora_e2e::RunOptions options = lumora_e2e::HostRunOptions(tmp.str(), host);
        // A backup reads the PHY's EEPROM one byte at a time through the firmware.
        options.guardSeconds = 600;
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, options);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The text inventory's PHY NVM lines: the status line and the version line after it,
    // "" when the inventory has none.
    std::string PhyLines() const {
        RunResult r = Tool({"-i", "-l"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::istringstream text(r.out);
        for (std::string line; std::getline(text, line);) {
            if (line.rfind("\tPHY NVM update", 0) == 0) {
                std::string version;
                std::getline(text, version);
                return line + "\n" + version;
            }
        }
        return "";
    }
    std::string PhyVersionLine() const {
        const std::string lines = PhyLines();
        return lines.substr(lines.find('\n') + 1);
    }
    // The XML inventory; fails the test when xmllint finds it malformed.
    std::string XmlInventory() const {
        const std::string path = tmp.str() + "/inventory.xml";
        std::remove(path.c_str());
        RunResult r = Tool({"-i", "-o", "inventory.xml"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::string xml = Read(path);
        if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
            EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0) << xml;
        }
        return xml;
    }

    void Image(const std::string& name, const std::string& etrack, const std::string& phyVersion) const {
        Hostsim(
            {"image", host, kLocation, "--etrack", etrack, "--phy-version", phyVersion, "-o", tmp.str() + "/" + name});
    }
    // Runs -u with a package naming the NVM image; answers the exit code, the log in `log`.
    int Update(const std::string& nvmImage, std::string& log, const std::vector<std::string>& more = {}) const {
        tmp.write("package.cfg",
                  "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: 1592\n"
                  "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n\tNVM IMAGE: " +
                      nvmImage + "\nEND DEVICE\n");
        std::remove((tmp.str() + "/update.log").c_str());
        std::vector<std::string> arguments = {"-u", "-c", "package.cfg", "-l", "update.log"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        RunResult r = Tool(arguments);
        log = Read(tmp.str() + "/update.log");
        EXPECT_FALSE(log.empty()) << r.out << r.err;
        return r.exitCode;
    }

    static std::string VersionLine(const std::string& version) { return "\t  version              : " + version; }
    static std::string XmlModule(const std::string& version) {
        return "<Module type=\"PHY NVM\" version=\"" + version + "\" update=\"0\">";
    }

    lumora_test::TempDir tmp;
    std::string host;
};

TEST_F(LumoraRaskTest, InventoryShowsTheVersionsThePhyRunsInTextAndXml) {
    struct Case {
        const char* serdes;  // knob values (version << 16 | build), "" to leave the knob alone
        const char* sbus;
        const char* shown;
    };
    const Case cases[] = {
        {"", "", kFactoryVersion},
        {"0x11223344", "", "1122.3344.0019.4001"},
        {"0x11223344", "0x0A0B0C0D", "1122.3344.0A0B.0C0D"},
        // A version word with the high bit set and a build of 0 are printed whole.
        {"0x80000000", "0x00010000", "8000.0000.0001.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        if (*c.serdes != '\0') {
            Set("rask_serdes_version", c.serdes);
        }
        if (*c.sbus != '\0') {
            Set("rask_sbus_version", c.sbus);
        }
        EXPECT_EQ(PhyLines(), "\tPHY NVM update         : No config file entry\n" + VersionLine(c.shown));
        const std::string xml = XmlInventory();
        EXPECT_NE(xml.find(XmlModule(c.shown)), std::string::npos) << xml;
    }
}

TEST_F(LumoraRaskTest, PhyWithoutAProgrammableImageHasNoPhyNvmModule) {
    // The firmware announces no image the PHY could be programmed from: the PHY's NVM cannot
    // be updated, and neither report lists it.
    Set("topology_image_flags", "0");
    EXPECT_EQ(PhyLines(), "");
    const std::string xml = XmlInventory();
    EXPECT_EQ(xml.find("PHY NVM"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Module type=\"NVM\""), std::string::npos) << xml;
}

TEST_F(LumoraRaskTest, NewerPhyFirmwareIsProgrammedAfterTheNvmUpdateAndShownNextRun) {
    // SerDes 0x2000 build 1, SBus 0x0019 build 0x4001: newer than what the PHY runs.
    Image("newer.bin", "0x80020000", "8192.1.25.16385");
    std::string log;
    ASSERT_EQ(Update("newer.bin", log), 0) << log;
    EXPECT_LT(log.find("Flash update successful."), log.find("PHY NVM update started.")) << log;
    EXPECT_NE(log.find("PHY NVM update successful."), std::string::npos) << log;
    EXPECT_EQ(PhyVersionLine(), VersionLine("2000.0001.0019.4001"));
    EXPECT_NE(XmlInventory().find(XmlModule("2000.0001.0019.4001")), std::string::npos);

    // The PHY now runs the programmed firmware: the factory setting no longer shows.
    Set("rask_serdes_version", "0x30000000");
    EXPECT_EQ(PhyVersionLine(), VersionLine("2000.0001.0019.4001"));

    // The same image again: neither the NVM nor the PHY is written.
    ASSERT_EQ(Update("newer.bin", log), 0) << log;
    EXPECT_EQ(log.find("PHY NVM update started."), std::string::npos) << log;
}

TEST_F(LumoraRaskTest, OlderFirmwareOrAFailingProgrammingLeavesThePhyAsItWas) {
    // Older PHY firmware in a newer NVM image: the NVM is written, the PHY is not.
    Image("older.bin", "0x80020000", "4096.0.0.0");
    std::string log;
    EXPECT_EQ(Update("older.bin", log), 0) << log;
    EXPECT_NE(log.find("Flash update successful."), std::string::npos) << log;
    EXPECT_NE(log.find("PHY NVM: Requested image version is older than on the NIC - skipping update."),
              std::string::npos)
        << log;
    EXPECT_EQ(PhyVersionLine(), VersionLine(kFactoryVersion));

    // Newer firmware, but the adapter firmware fails to program the PHY: the failure is
    // reported and the PHY keeps what it ran.
    Set("topology_program_fail", "1");
    Image("newer.bin", "0x80030000", "8192.1.25.16385");
    EXPECT_EQ(Update("newer.bin", log), kUpdateError) << log;
    EXPECT_NE(log.find("Flash update successful."), std::string::npos) << log;
    EXPECT_NE(log.find("PHY NVM update failed."), std::string::npos) << log;
    EXPECT_EQ(log.find("PHY NVM update successful."), std::string::npos) << log;
    EXPECT_EQ(PhyVersionLine(), VersionLine(kFactoryVersion));
}

// The PHY's EEPROM is read one byte at a time through four firmware commands: seconds in the
// g++ build, a quarter of an hour in a sanitizer build, where the module tests of the EEPROM's
// operations (test_vexa_rask_eeprom.cpp) stand in for it.
TEST_F(LumoraRaskTest, BackupSavesThePhyEepromBeforeTheUpdate) {
    LUMORA_LONG_PASS_IN_GXX_BUILD("a byte-by-byte EEPROM read through the firmware");
    // A recognisable EEPROM content: no two neighbouring 256-byte pages alike, and not the
    // erased value.
    std::vector<uint8_t> eeprom(hostsim::kRaskEepromSize);
    for (uint32_t i = 0; i < eeprom.size(); ++i) {
        eeprom[i] = (uint8_t)(i * 7 + (i >> 8) * 13 + 1);
    }
    {
        auto opened = hostsim::Host::open(host);
        hostsim::Function* function = opened->function(hostsim::PciLocation{0, 0xAF, 0, 0});
        ASSERT_NE(function, nullptr);
        hostsim::FlashStore store(hostsim::RaskEeprom::path(*function), hostsim::kRaskEepromSize);
        ASSERT_TRUE(store.replace(0, eeprom.data(), (uint32_t)eeprom.size()));
    }
    Image("newer.bin", "0x80020000", "8192.1.25.16385");
    std::string log;
    ASSERT_EQ(Update("newer.bin", log, {"-b"}), 0) << log;
    EXPECT_NE(log.find("Backup images created."), std::string::npos) << log;
    EXPECT_LT(log.find("Backup images created."), log.find("Flash update started.")) << log;
    EXPECT_NE(log.find("PHY NVM update successful."), std::string::npos) << log;

    // The backup folder is named after the LAN MAC address; the PHY's file carries the number
    // of the function with the PHY, as the board has two of them.
    RunResult shown = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", host, kLocation}, {});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const std::string mac = "0200AF000003";
    ASSERT_NE(shown.out.find("02:00:af:00:00:03"), std::string::npos) << shown.out;
    const std::string saved = Read(tmp.str() + "/" + mac + "/" + mac + "_phy0.bin");
    ASSERT_EQ(saved.size(), hostsim::kRaskEepromSize);
    size_t wrong = 0;
    for (uint32_t i = 0; i < saved.size(); ++i) {
        wrong += (uint8_t)saved[i] != eeprom[i];
    }
    EXPECT_EQ(wrong, 0u) << "the file holds the PHY's EEPROM byte for byte";
}

}  // namespace
