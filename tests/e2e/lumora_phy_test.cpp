// The update tool's inventory and update of the devices behind a 100-gigabit adapter, on a
// simulated host whose adapter has an external PHY (part 0x32, whose firmware travels in the
// NVM image) and a factory-programmed identification EEPROM: the versions the inventory shows
// (text and XML) are the ones the simulated devices hold; an update whose NVM image carries a
// newer PHY firmware programs the PHY once the NVM update and its activation succeeded, and
// the next run shows the new version; a refused activation leaves the PHY alone; an ID EEPROM
// image is written through the write-protect pin and read back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lumora_exit_codes.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

constexpr const char* kLocation = "0000:af:00.0";
constexpr const char* kPhyPart = "0x32";
// What the simulated PHY runs from the factory (its version bytes 01 02 03 04 00 00 00 00)
// and what the simulated EEPROM holds from the factory (identifier 1.4, revision 3, customer
// version 5, map version 3).
constexpr const char* kFactoryPhyVersion = "0403.0201.0000.0000";
constexpr const char* kFactoryIdEepromVersion = "1.4.3.5.3";

class LumoraPhyTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        Hostsim({"create", host});
        Hostsim({"set", host, "time_mode", "virtual"});
        // The board: an external PHY node of part 0x32 whose factory firmware the firmware
        // announces as programmable, and an identification EEPROM (node type 8, with its
        // write-protect pin) programmed at the factory.
        for (const auto& [knob, value] :
             std::vector<std::pair<std::string, std::string>>{{"netlist_phy_part", kPhyPart},
                                                              {"topology_image_part", kPhyPart},
                                                              {"topology_image_flags", "2"},
                                                              {"netlist_id_eeprom", "0x43"},
                                                              {"id_eeprom_programmed", "1"}}) {
            Hostsim({"set", host, kLocation, "fault." + knob, value});
        }
    }

    RunOptions options() const {
        RunOptions o;
        o.workingDirectory = tmp.str();
        o.environment = {
            {"HOSTSIM_DIR", host},
            {"HOME", tmp.str()},
            {"XDG_STATE_HOME", tmp.str() + "/state"},
            {"TAV_CONFIG", std::nullopt},
            {"ZT_DEBUG_LOG", std::nullopt},
            {"ZT_DEBUG_SYSLOG", std::nullopt},
            {"VEM_DEBUGLOG", std::nullopt},
        };
        return o;
    }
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
    // A package of one device section naming the NVM image, and the ID EEPROM image when given.
    std::string Package(const std::string& nvmImage, const std::string& idEepromImage = "") const {
        std::string text =
            "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: 1592\n"
            "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n\tNVM IMAGE: " +
            nvmImage + "\n";
        if (!idEepromImage.empty()) {
            text += "\tBEGIN IDEEPROM\n\t\tIMAGE: " + idEepromImage + "\n\tEND IDEEPROM\n";
        }
        return text + "END DEVICE\n";
    }
    // Runs -u with the package; answers the exit code, the log in `log`.
    int Update(const std::string& package, std::string& log) const {
        tmp.write("package.cfg", package);
        std::remove((tmp.str() + "/update.log").c_str());
        RunResult r =
            lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-u", "-c", "package.cfg", "-l", "update.log"}, options());
        log = Read(tmp.str() + "/update.log");
        EXPECT_TRUE(log.size() > 0) << r.out << r.err;
        return r.exitCode;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The text inventory's line after the heading (the version line of that module).
    std::string InventoryLineAfter(const std::string& heading) const {
        RunResult r = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-l"}, options());
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::istringstream text(r.out);
        for (std::string line; std::getline(text, line);) {
            if (line.rfind("\t" + heading, 0) == 0) {
                std::getline(text, line);
                return line;
            }
        }
        return "(no " + heading + " in the inventory)\n" + r.out;
    }
    std::string PhyVersionLine() const { return InventoryLineAfter("PHY NVM update"); }
    std::string IdEepromVersionLine() const { return InventoryLineAfter("ID EEPROM update"); }
    // The EEPROM's bytes (its file holds each byte inverted, so that erased bytes are holes).
    std::string IdEeprom() const {
        std::string bytes = Read(host + "/functions/" + kLocation + "/memory/id_eeprom.bin");
        bytes.resize(4096, '\0');
        for (char& c : bytes) {
            c = (char)~c;
        }
        return bytes;
    }

    lumora_test::TempDir tmp;
    std::string host;
};

TEST_F(LumoraPhyTest, InventoryShowsWhatThePhyAndTheEepromHoldInTextAndXml) {
    EXPECT_EQ(PhyVersionLine(), std::string("\t  version              : ") + kFactoryPhyVersion);
    EXPECT_EQ(IdEepromVersionLine(), std::string("\t  ID EEPROM version    : ") + kFactoryIdEepromVersion);

    RunResult r = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-o", "inventory.xml"}, options());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string xml = Read(tmp.str() + "/inventory.xml");
    EXPECT_NE(xml.find(std::string("<Module type=\"PHY NVM\" version=\"") + kFactoryPhyVersion + "\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<Module type=\"ID EEPROM\" version=\"1.4.3.5\""), std::string::npos) << xml;
}

TEST_F(LumoraPhyTest, NewerPhyFirmwareInTheNvmImageIsProgrammedAfterTheNvmUpdateAndShownNextRun) {
    // 0x0501.0x0002.0x0003.0x0004 is newer than the factory 0x0403.0x0201.
    Image("nvm.bin", {"--etrack", "0x80020000", "--nvm-version", "4.50", "--phy-version", "1281.2.3.4"});
    std::string log;
    EXPECT_EQ(Update(Package("nvm.bin"), log), 0) << log;
    EXPECT_NE(log.find("Flash update successful."), std::string::npos) << log;
    EXPECT_NE(log.find("PHY NVM update started."), std::string::npos) << log;
    EXPECT_NE(log.find("PHY NVM update successful."), std::string::npos) << log;
    EXPECT_EQ(PhyVersionLine(), "\t  version              : 0501.0002.0003.0004");

    // The same image again: the NVM is not written, and neither is the PHY.
    EXPECT_EQ(Update(Package("nvm.bin"), log), 0) << log;
    EXPECT_EQ(log.find("PHY NVM update started."), std::string::npos) << log;
    EXPECT_EQ(PhyVersionLine(), "\t  version              : 0501.0002.0003.0004");
}

TEST_F(LumoraPhyTest, PhyIsLeftAloneWhenItsFirmwareIsOlderOrTheActivationIsRefused) {
    // Older PHY firmware in a newer NVM image: the NVM is written, the PHY is not.
    Image("older.bin", {"--etrack", "0x80020000", "--phy-version", "2.1.0.0"});
    std::string log;
    EXPECT_EQ(Update(Package("older.bin"), log), 0) << log;
    EXPECT_NE(log.find("PHY NVM: Requested image version is older than on the NIC - skipping update."),
              std::string::npos)
        << log;
    EXPECT_EQ(PhyVersionLine(), std::string("\t  version              : ") + kFactoryPhyVersion);

    // A newer PHY firmware, but the firmware will not activate the written NVM by an EMP reset:
    // the PHY step must not run on the old NVM's firmware.
    Hostsim({"set", host, kLocation, "fault.activation_no_empr", "1"});
    Image("newer.bin", {"--etrack", "0x80030000", "--phy-version", "1281.2.3.4"});
    EXPECT_EQ(Update(Package("newer.bin"), log), kUpdateError) << log;
    EXPECT_NE(log.find("Flash update successful."), std::string::npos) << log;
    EXPECT_NE(log.find("PHY NVM update failed."), std::string::npos) << log;
    EXPECT_EQ(log.find("PHY NVM update successful."), std::string::npos) << log;
    EXPECT_EQ(PhyVersionLine(), std::string("\t  version              : ") + kFactoryPhyVersion);
}

TEST_F(LumoraPhyTest, IdEepromImageIsWrittenThroughTheWriteProtectPinAndReadBack) {
    // The NVM image carries the PHY firmware the PHY runs (an NVM image without it fails the
    // PHY inventory).
    Image("nvm.bin", {"--phy-version", "1027.513.0.0"});
    Image("ideeprom.bin", {"--id-eeprom", "--id-eeprom-version", "1.4.2.9"});
    const std::string image = Read(tmp.str() + "/ideeprom.bin");
    ASSERT_EQ(image.size(), 4096u);

    std::string log;
    EXPECT_EQ(Update(Package("nvm.bin", "ideeprom.bin"), log), 0) << log;
    EXPECT_NE(log.find("ID EEPROM update successful."), std::string::npos) << log;
    // The EEPROM ignores writes while its write-protect pin is high: the bytes are there only
    // when the tool lowered it.
    EXPECT_TRUE(IdEeprom() == image) << "the EEPROM holds the image byte for byte";
    EXPECT_EQ(IdEepromVersionLine(), "\t  ID EEPROM version    : 1.4.9.5.3");

    // The same image again is up to date; a failing byte write is reported, not hidden.
    EXPECT_EQ(Update(Package("nvm.bin", "ideeprom.bin"), log), 0) << log;
    EXPECT_NE(log.find("ID EEPROM is up to date."), std::string::npos) << log;
    Image("ideeprom2.bin", {"--id-eeprom", "--id-eeprom-version", "1.4.2.10"});
    Hostsim({"set", host, kLocation, "fault.id_eeprom_write_fail_at", "40"});
    EXPECT_NE(Update(Package("nvm.bin", "ideeprom2.bin"), log), 0) << log;
    EXPECT_EQ(log.find("ID EEPROM update successful."), std::string::npos) << log;
}

}  // namespace
