// The update tool on the two oldest 10-gigabit generations, whose NVM is a serial EEPROM (tqa
// 0x10C8 at 3c:00.0, tqb 0x10FB at 3d:00.0, as a `tengig` host places them): both list their
// inventory; a tqb package naming a `hostsim image --eep` image is judged required, the update
// writes it with a backup first and keeps the adapter's own words, manageability CRCs and
// checksum right, the power-cycled adapter runs the new ETrack id with its old addresses, the
// backup's rollback configuration puts the old image back, and a program the chip loses fails
// the update; tqa has no preservation rules, so its update stops before it writes a word. One
// host and one run of each step are shared by the checks (CTest runs the group as one test).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lumora_exit_codes.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

using lumora_e2e::RunResult;

struct SerialEepromPort {
    const char* location;
    const char* device;
    const char* heading;
    const char* mac;  // the LAN MAC as the inventory prints it
    const char* interfaceName;
    const char* macAddress;  // as the host description gives it
};
constexpr SerialEepromPort kTqa = {
    "0000:3c:00.0", "10C8", "[00:060:00:00]: ", "02003C000004", "vmnic4", "02:00:3c:00:00:04"};
constexpr SerialEepromPort kTqb = {
    "0000:3d:00.0", "10FB", "[00:061:00:00]: ", "02003D000005", "vmnic5", "02:00:3d:00:00:05"};
// Two words of the block at 0x30 that the tqb keeps across an update, set on the adapter to
// values whose sum is that of the factory's (so its checksum stays right).
constexpr uint32_t kKeptWordA = 0x30;
constexpr uint32_t kKeptWordB = 0x31;
constexpr uint16_t kKeptValueA = 0x1234;
constexpr uint16_t kKeptValueB = 0xEDCC;
constexpr uint32_t kWordEtrackLow = 0x2D;
constexpr uint32_t kWordEtrackHigh = 0x2E;

std::string Package(const SerialEepromPort& port, const std::string& image) {
    return std::string("CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: ") +
           port.device + "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tEEP IMAGE: " + image + "\nEND DEVICE\n";
}

// The report block of one adapter: from its heading with the vendor line to the next heading.
std::string Block(const std::string& console, const SerialEepromPort& port) {
    const size_t at = console.find(std::string(port.heading) + "Ethernet Controller 10G\n\tVendor");
    if (at == std::string::npos) {
        return "";
    }
    const size_t end = console.find("\n[", at + 1);
    return console.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// The lines of a block that name what the adapter keeps across an update.
std::vector<std::string> OwnSettings(const std::string& block) {
    std::vector<std::string> lines;
    std::istringstream text(block);
    for (std::string line; std::getline(text, line);) {
        for (const char* name : {"LAN MAC", "Alt MAC", "SAN MAC", "PBA"}) {
            if (line.rfind(std::string("\t") + name + " ", 0) == 0) {
                lines.push_back(line);
            }
        }
    }
    return lines;
}

// The words of an EEPROM text image (hexadecimal words separated by blanks and lines).
std::vector<uint16_t> TextWords(const std::string& text) {
    std::vector<uint16_t> words;
    std::istringstream in(text);
    for (std::string token; in >> token;) {
        words.push_back((uint16_t)std::stoul(token, nullptr, 16));
    }
    return words;
}

struct Runs {
    lumora_test::TempDir tmp;
    std::string host;
    RunResult inventoryBefore;
    std::vector<uint16_t> tqbBefore;  // the chip's words before the update, with the kept words set
    RunResult judged;
    RunResult update;
    std::string updateLog;
    nlohmann::json tqbAfterUpdate;
    std::vector<uint16_t> tqbAfter;
    std::string backup;
    std::string rollbackConfig;
    RunResult inventoryAfter;
    std::vector<uint16_t> tqaBefore;
    RunResult tqaUpdate;
    std::string tqaLog;
    std::vector<uint16_t> tqaAfter;
    RunResult rollback;
    RunResult inventoryRolledBack;
    RunResult lostWrite;
    std::string lostWriteLog;
};

class LumoraTqabUpdate : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        runs_ = std::make_unique<Runs>();
        Runs& r = *runs_;
        // A host of the two functions alone, so that every run brings up only these.
        nlohmann::json functions = nlohmann::json::array();
        for (const SerialEepromPort& port : {kTqa, kTqb}) {
            functions.push_back({{"location", port.location},
                                 {"family", "10g"},
                                 {"device_id", std::string("0x") + port.device},
                                 {"subsystem_id", "0x0001"},
                                 {"revision", "0x01"},
                                 {"driver", "parvoxn"},
                                 {"interface", port.interfaceName},
                                 {"mac_address", port.macAddress}});
        }
        const nlohmann::json description = {{"settings",
                                             {{"loaded_drivers", {"parvoxn"}},
                                              {"driver_versions", {{"parvoxn", "1.13.1.0"}}},
                                              {"time_mode", "virtual"}}},
                                            {"functions", functions}};
        r.tmp.write("host.json", description.dump());
        r.host = r.tmp.str() + "/host";
        const RunResult made = lumora_e2e::MakeHost(r.host, {"--from", r.tmp.str() + "/host.json"});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        // The inventory makes the chips; then two kept words of the tqb get the adapter's own values.
        r.inventoryBefore = Lumora({"-i", "-l"});
        SetChipWord(kTqb, kKeptWordA, kKeptValueA);
        SetChipWord(kTqb, kKeptWordB, kKeptValueB);
        r.tqbBefore = Chip(kTqb);

        Hostsim({"image", r.host, kTqb.location, "--eep", "--etrack", "0x80020000", "--nvm-version", "2.07", "-o",
                 r.tmp.str() + "/tqb.eep"});
        r.tmp.write("tqb.cfg", Package(kTqb, "tqb.eep"));
        r.judged = Lumora({"-i", "-c", "tqb.cfg", "-l"});
        r.update = Lumora({"-u", "-b", "-c", "tqb.cfg", "-l", "update.log"});
        r.updateLog = lumora_test::readFile(r.tmp.str() + "/update.log");
        r.tqbAfterUpdate = Show(kTqb);
        r.tqbAfter = Chip(kTqb);
        const std::string folder = r.tmp.str() + "/" + kTqb.mac + "/";
        r.backup = lumora_test::readFile(folder + kTqb.mac + ".eep");
        r.rollbackConfig = lumora_test::readFile(folder + ".rollback.cfg");
        Hostsim({"power-cycle", r.host});
        r.inventoryAfter = Lumora({"-i", "-c", "tqb.cfg", "-l"});

        Hostsim({"image", r.host, kTqa.location, "--eep", "--etrack", "0x80020000", "-o", r.tmp.str() + "/tqa.eep"});
        r.tmp.write("tqa.cfg", Package(kTqa, "tqa.eep"));
        r.tqaBefore = Chip(kTqa);
        r.tqaUpdate = Lumora({"-u", "-c", "tqa.cfg", "-l", "tqa.log"});
        r.tqaLog = lumora_test::readFile(r.tmp.str() + "/tqa.log");
        r.tqaAfter = Chip(kTqa);

        // The backup's rollback configuration (its image path is relative to the run's folder).
        r.rollback = Lumora({"-u", "-c", std::string(kTqb.mac) + "/.rollback.cfg", "-l"});
        Hostsim({"power-cycle", r.host});
        r.inventoryRolledBack = Lumora({"-i", "-l"});

        // The newer image again, with one page program of the image lost on its way to the chip
        // (the detection's trial word and its restore are the first two programs).
        Hostsim({"set", r.host, kTqb.location, "fault.eeprom_write_fail_at", "5"});
        r.lostWrite = Lumora({"-u", "-c", "tqb.cfg", "-l", "lost.log"});
        r.lostWriteLog = lumora_test::readFile(r.tmp.str() + "/lost.log");
        Hostsim({"set", r.host, kTqb.location, "fault.eeprom_write_fail_at", "0"});
    }
    static void TearDownTestSuite() { runs_.reset(); }

    static RunResult Lumora(const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments,
                                      lumora_e2e::HostRunOptions(runs_->tmp.str(), runs_->host));
    }
    static void Hostsim(const std::vector<std::string>& arguments) {
        const RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    static nlohmann::json Show(const SerialEepromPort& port) {
        const RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", runs_->host, port.location}, {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false);
    }
    // The chip's words (the file keeps its bytes in order, low byte first).
    static std::string ChipPath(const SerialEepromPort& port) {
        return runs_->host + "/functions/" + port.location + "/memory/eeprom.bin";
    }
    static std::vector<uint16_t> Chip(const SerialEepromPort& port) {
        const std::string bytes = lumora_test::readFile(ChipPath(port));
        std::vector<uint16_t> words(bytes.size() / 2);
        for (size_t i = 0; i < words.size(); ++i) {
            words[i] = (uint16_t)((uint8_t)bytes[2 * i] | (uint8_t)bytes[2 * i + 1] << 8);
        }
        return words;
    }
    // Changes one word of the chip in place (no tool runs meanwhile).
    static void SetChipWord(const SerialEepromPort& port, uint32_t word, uint16_t value) {
        std::fstream chip(ChipPath(port), std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(chip.is_open()) << ChipPath(port);
        const char bytes[2] = {(char)(value & 0xFF), (char)(value >> 8)};
        chip.seekp(2 * word);
        chip.write(bytes, 2);
        ASSERT_TRUE(chip.good());
    }

    static std::unique_ptr<Runs> runs_;
};
std::unique_ptr<Runs> LumoraTqabUpdate::runs_;

TEST_F(LumoraTqabUpdate, BothGenerationsListTheirEepromInventory) {
    const Runs& r = *runs_;
    EXPECT_EQ(r.inventoryBefore.exitCode, kSuccess) << r.inventoryBefore.out;
    for (const SerialEepromPort& port : {kTqa, kTqb}) {
        const std::string block = Block(r.inventoryBefore.out, port);
        ASSERT_FALSE(block.empty()) << port.device << r.inventoryBefore.out;
        for (const std::string& line : {std::string("\tLAN MAC                : ") + port.mac + "\n",
                                        std::string("\tETrackId               : 8000") + port.device + "\n",
                                        std::string("\tEEPROM Version         : 80.04(50.04)\n"),
                                        std::string("\tPBA                    : G12345-001\n"),
                                        std::string("\t  checksum             : Valid\n")}) {
            EXPECT_NE(block.find(line), std::string::npos) << line << block;
        }
    }
}

TEST_F(LumoraTqabUpdate, ANewerTqbImageIsJudgedRequired) {
    const Runs& r = *runs_;
    EXPECT_EQ(r.judged.exitCode, kUpdateAvailable) << r.judged.out;
    const std::string block = Block(r.judged.out, kTqb);
    for (const char* line : {"\tEEPROM update          : Update Required\n", "\t  ETrackID             : 80020000\n"}) {
        EXPECT_NE(block.find(line), std::string::npos) << line << block;
    }
}

TEST_F(LumoraTqabUpdate, TheTqbUpdateWritesTheImageAndKeepsTheAdaptersWords) {
    const Runs& r = *runs_;
    EXPECT_EQ(r.update.exitCode, kSuccess) << r.update.out << r.updateLog;
    for (const char* line : {"\tEEPROM update successful.\n", "\tDevice update successful.\n"}) {
        EXPECT_NE(r.updateLog.find(line), std::string::npos) << line << r.updateLog;
    }
    ASSERT_EQ(r.tqbAfter.size(), r.tqbBefore.size());
    ASSERT_GT(r.tqbAfter.size(), kKeptWordB);
    EXPECT_EQ(r.tqbAfter[kWordEtrackLow], 0x0000);
    EXPECT_EQ(r.tqbAfter[kWordEtrackHigh], 0x8002);
    EXPECT_EQ(r.tqbAfter[kKeptWordA], kKeptValueA);
    EXPECT_EQ(r.tqbAfter[kKeptWordB], kKeptValueB);
    const nlohmann::json& eeprom = r.tqbAfterUpdate["parvox"]["eeprom"];
    EXPECT_EQ(eeprom.value("checksum", ""), "valid") << eeprom.dump();
    EXPECT_EQ(eeprom.value("manageability_crcs", ""), "valid") << eeprom.dump();
}

TEST_F(LumoraTqabUpdate, TheBackupHoldsTheTqbEepromAsItWasWithARollbackConfiguration) {
    const Runs& r = *runs_;
    EXPECT_TRUE(TextWords(r.backup) == r.tqbBefore) << "the backup is the chip before the update";
    for (const std::string& line : {std::string("\tDEVICE: 10FB\n"), std::string("\tEEPID: 800010FB\n"),
                                    std::string("\tEEP IMAGE: ") + kTqb.mac + "/" + kTqb.mac + ".eep\n",
                                    std::string("\tIMAGE DOWNGRADE: TRUE\n")}) {
        EXPECT_NE(r.rollbackConfig.find(line), std::string::npos) << line << r.rollbackConfig;
    }
}

TEST_F(LumoraTqabUpdate, ThePowerCycledTqbRunsTheNewETrackWithItsOwnAddresses) {
    const Runs& r = *runs_;
    EXPECT_EQ(r.inventoryAfter.exitCode, kSuccess) << r.inventoryAfter.out;
    const std::string before = Block(r.inventoryBefore.out, kTqb);
    const std::string after = Block(r.inventoryAfter.out, kTqb);
    for (const char* line : {"\tETrackId               : 80020000\n", "\t  checksum             : Valid\n",
                             "\tEEPROM update          : Update Not Available\n"}) {
        EXPECT_NE(after.find(line), std::string::npos) << line << after;
    }
    EXPECT_FALSE(OwnSettings(before).empty()) << before;
    EXPECT_EQ(OwnSettings(after), OwnSettings(before)) << before << after;
}

TEST_F(LumoraTqabUpdate, ATqaUpdateStopsBeforeItWritesAWord) {
    const Runs& r = *runs_;
    // tqa has no preservation rules: the image cannot be made, nothing is written.
    EXPECT_NE(r.tqaUpdate.exitCode, kSuccess) << r.tqaLog;
    EXPECT_NE(r.tqaLog.find("\tEEPROM update failed.\n"), std::string::npos) << r.tqaLog;
    EXPECT_NE(r.tqaLog.find("\tNo preservation rules for this adapter; nothing was written.\n"), std::string::npos)
        << r.tqaLog;
    EXPECT_EQ(r.tqaLog.find("\tEEPROM verification started.\n"), std::string::npos) << r.tqaLog;
    EXPECT_FALSE(r.tqaBefore.empty());
    EXPECT_TRUE(r.tqaAfter == r.tqaBefore) << "the tqa EEPROM is untouched";
}

TEST_F(LumoraTqabUpdate, TheRollbackPutsTheOldTqbImageBack) {
    const Runs& r = *runs_;
    EXPECT_EQ(r.rollback.exitCode, kSuccess) << r.rollback.out;
    const std::string block = Block(r.inventoryRolledBack.out, kTqb);
    EXPECT_NE(block.find("\tETrackId               : 800010FB\n"), std::string::npos) << block;
    EXPECT_EQ(OwnSettings(block), OwnSettings(Block(r.inventoryBefore.out, kTqb))) << block;
}

// A program the chip loses is found by the verification: the update is reported failed, never
// as done.
TEST_F(LumoraTqabUpdate, ALostEepromProgramFailsTheUpdate) {
    const Runs& r = *runs_;
    EXPECT_NE(r.lostWrite.exitCode, kSuccess) << r.lostWriteLog;
    EXPECT_NE(r.lostWriteLog.find("\tEEPROM update failed.\n"), std::string::npos) << r.lostWriteLog;
    EXPECT_EQ(r.lostWriteLog.find("\tEEPROM update successful.\n"), std::string::npos) << r.lostWriteLog;
}

}  // namespace
