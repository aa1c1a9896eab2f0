// The update tool's update run (-u -c package -l log) on simulated hosts, with packages that
// hostsim image writes for the 100-gigabit adapter: what the run decides for the adapter's
// modules, what it logs, its exit code, and what is left in the adapter's flash (compared byte
// for byte and through hostsim show before and after): the running image and an older one are
// not written, a newer one and an allowed downgrade are, the adapter's own settings stay, a
// locked-down adapter is left alone, one adapter's failure does not stop another, an NVM
// settings file reaches the adapter, and a backup taken with -b restores it.
#include <gtest/gtest.h>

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

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

constexpr const char* kLocation = "0000:af:00.0";
// The location line of the adapter in the tool's log.
constexpr const char* kLocationLine = "[00:175:00:00]: ";
constexpr const char* kFactoryETrack = "0x80018A5C";
constexpr const char* kNewETrack = "0x80020000";
// A second adapter of the same kind on its own bus (hosts of two adapters).
constexpr const char* kSecondLocation = "0000:b1:00.0";
constexpr const char* kSecondLocationLine = "[00:177:00:00]: ";

// What one update run gave.
struct UpdateRun {
    RunResult program;          // exit code, console (out) and errors
    std::string log;            // the log file written with -l
    std::vector<char> flash;    // the adapter's flash chip after the run
    nlohmann::json shownFlash;  // hostsim show's "flash" object after the run
};

class LumoraUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        Hostsim({"create", host});
        // Virtual time: the firmware's waits for a written page cost the test nothing.
        Hostsim({"set", host, "time_mode", "virtual"});
        // An inventory makes the adapter's flash chip, so that "before" has bytes to compare.
        RunResult made = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i"}, options());
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        factoryFlash = Flash();
        factoryShown = ShownFlash();
        ASSERT_FALSE(factoryFlash.empty());
    }

    RunOptions options() const {
        RunOptions o = lumora_e2e::HostRunOptions(tmp.str(), host);
        o.guardSeconds = guardSeconds;
        return o;
    }
    void Hostsim(const std::vector<std::string>& arguments) const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    // Writes an update image of the adapter into the working folder.
    void Image(const std::string& name, std::vector<std::string> arguments = {}) {
        std::vector<std::string> command = {"image", host, kLocation};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.insert(command.end(), {"-o", tmp.str() + "/" + name});
        Hostsim(command);
    }
    // A package of one device section for the adapter naming the NVM image, with further
    // keyword lines (without their tab).
    std::string Package(const std::string& image, const std::vector<std::string>& lines = {}) const {
        std::string text =
            "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: 1592\n"
            "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n\tNVM IMAGE: " +
            image + "\n";
        for (const std::string& line : lines) {
            text += "\t" + line + "\n";
        }
        return text + "END DEVICE\n";
    }

    // Runs -u with the package text and reads back what the run left.
    UpdateRun Update(const std::string& package, std::vector<std::string> extra = {}) {
        tmp.write("package.cfg", package);
        std::remove((tmp.str() + "/update.log").c_str());
        std::vector<std::string> arguments = {"-u", "-c", "package.cfg", "-l", "update.log"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        UpdateRun run;
        run.program = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, options());
        run.log = Read(tmp.str() + "/update.log");
        run.flash = Flash();
        run.shownFlash = ShownFlash();
        return run;
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<char> Flash(const std::string& location = kLocation) const {
        const std::string bytes = lumora_test::readFile(host + "/functions/" + location + "/memory/flash.bin");
        return std::vector<char>(bytes.begin(), bytes.end());
    }
    nlohmann::json Shown(const std::string& location = kLocation) const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", host, location}, {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false);
    }
    nlohmann::json ShownFlash(const std::string& location = kLocation) const { return Shown(location)["flash"]; }
    // The lines of the text inventory that name what the adapter keeps as its own across an
    // update (MAC addresses, serial number, part number, VPD).
    std::vector<std::string> OwnSettings() const {
        RunResult r = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-l"}, options());
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::vector<std::string> lines;
        std::istringstream text(r.out);
        for (std::string line; std::getline(text, line);) {
            for (const char* name :
                 {"LAN MAC", "Alt MAC", "SAN MAC", "SerialNumber", "PBA", "VPD status", "VPD size"}) {
                if (line.rfind(std::string("\t") + name + " ", 0) == 0) {
                    lines.push_back(line);
                }
            }
        }
        return lines;
    }
    // Replaces the default host with one of two 100-gigabit adapters on buses 0xAF and 0xB1.
    void TwoAdapters() {
        host = tmp.str() + "/two";
        const nlohmann::json description = {
            {"settings",
             {{"loaded_drivers", {"vexan"}}, {"driver_versions", {{"vexan", "1.15.4.0"}}}, {"time_mode", "virtual"}}},
            {"functions", {Adapter(kLocation, "vmnic0"), Adapter(kSecondLocation, "vmnic1")}}};
        tmp.write("two.json", description.dump());
        Hostsim({"create", host, "--from", tmp.str() + "/two.json"});
        RunResult made = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i"}, options());
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    }
    static nlohmann::json Adapter(const char* location, const char* interface) {
        return {{"location", location},     {"family", "100g"},       {"device_id", "0x1592"},
                {"subsystem_id", "0x0002"}, {"revision", "0x02"},     {"mac_type", "2"},
                {"driver", "vexan"},        {"interface", interface}, {"bar0_size", "0x800000"}};
    }
    // The log from the update run's own heading on (the inventory before it names the
    // adapter too).
    static std::string UpdatePart(const std::string& log) {
        const size_t at = log.find("\nUpdate\n");
        return at == std::string::npos ? std::string() : log.substr(at + 1);
    }

    lumora_test::TempDir tmp;
    std::string host;
    int guardSeconds = 120;
    std::vector<char> factoryFlash;
    nlohmann::json factoryShown;
};

// The image the adapter runs: every module is up to date, nothing is written, and the run
// ends as a success with nothing left to update.
TEST_F(LumoraUpdateTest, TheImageTheAdapterRunsIsNotWrittenAgain) {
    Image("same.bin", {"--same-as-factory"});
    const UpdateRun run = Update(Package("same.bin"));
    EXPECT_EQ(run.program.exitCode, kSuccess) << run.program.out << run.program.err << run.log;
    const std::string update = UpdatePart(run.log);
    ASSERT_FALSE(update.empty()) << run.log;
    // The run's heading, then the adapter's location line.
    EXPECT_EQ(update.rfind(std::string("Update\n") + kLocationLine, 0), 0u) << update;
    EXPECT_EQ(update.find("\tDevice update failed."), std::string::npos) << update;
    EXPECT_EQ(update.find("\tDevice update successful."), std::string::npos) << update;
    EXPECT_TRUE(run.flash == factoryFlash) << "the flash changed";
    EXPECT_EQ(run.shownFlash, factoryShown);
    EXPECT_EQ(run.shownFlash["etrack"], kFactoryETrack);
    // A second run finds the same.
    const UpdateRun again = Update(Package("same.bin"));
    EXPECT_EQ(again.program.exitCode, kSuccess);
    EXPECT_TRUE(again.flash == factoryFlash);
}

// An older image without IMAGE DOWNGRADE is refused: nothing is written and there is no
// update left to offer. With the keyword the downgrade is written.
TEST_F(LumoraUpdateTest, AnOlderImageIsWrittenOnlyWithTheDowngradeKeyword) {
    Image("older.bin", {"--etrack", "0x80001234", "--nvm-version", "4.20"});
    const UpdateRun run = Update(Package("older.bin"));
    EXPECT_EQ(run.program.exitCode, kSuccess) << run.program.out << run.program.err << run.log;
    EXPECT_NE(UpdatePart(run.log).find(std::string("Update\n") + kLocationLine), std::string::npos) << run.log;
    EXPECT_TRUE(run.flash == factoryFlash) << "the flash changed";
    EXPECT_EQ(run.shownFlash, factoryShown);
    EXPECT_EQ(run.shownFlash["etrack"], kFactoryETrack);

    const UpdateRun allowed = Update(Package("older.bin", {"IMAGE DOWNGRADE: TRUE"}));
    EXPECT_EQ(allowed.program.exitCode, kSuccess) << allowed.program.out << allowed.log;
    EXPECT_NE(UpdatePart(allowed.log).find("\tFlash update successful.\n"), std::string::npos) << allowed.log;
    EXPECT_EQ(allowed.shownFlash["etrack"], "0x80001234");
}

// The update report (-o) of such a run describes the adapter as the run left it.
TEST_F(LumoraUpdateTest, TheUpdateReportDescribesTheAdapterAsTheRunLeftIt) {
    Image("same.bin", {"--same-as-factory"});
    const UpdateRun run = Update(Package("same.bin"), {"-o", "report.xml"});
    EXPECT_EQ(run.program.exitCode, kSuccess) << run.log;
    const std::string report = Read(tmp.str() + "/report.xml");
    // The update report names the adapter's running NVM and asks for no reboot.
    EXPECT_NE(report.find("<Module type=\"NVM\" version=\"80018A5C\">"), std::string::npos) << report;
    EXPECT_NE(report.find("<RebootRequired> 0 </RebootRequired>"), std::string::npos) << report;
    EXPECT_NE(report.find("<NextUpdateAvailable> 0 </NextUpdateAvailable>"), std::string::npos) << report;
}

// After a written update the report (-o) comes from the post-update inventory, which reads the
// adapter again: the new NVM with the one it replaced, and the reboot the update still needs.
TEST_F(LumoraUpdateTest, TheUpdateReportOfAWrittenUpdateComesFromThePostUpdateInventory) {
    Image("newer.bin", {"--etrack", kNewETrack, "--nvm-version", "4.50"});
    const UpdateRun run = Update(Package("newer.bin"), {"-o", "report.xml"});
    EXPECT_EQ(run.program.exitCode, kSuccess) << run.log;
    EXPECT_NE(run.log.find("Post update inventory\n"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("inventory failed."), std::string::npos) << run.log;
    const std::string report = Read(tmp.str() + "/report.xml");
    EXPECT_NE(report.find("<Module type=\"NVM\" version=\"80020000\" previous_version=\"80018A5C\">"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("<RebootRequired> 1 </RebootRequired>"), std::string::npos) << report;
    // The VPD as the adapter keeps it (in its PFA): the same fields an inventory report lists.
    RunResult inventory = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-o", "inventory.xml"}, options());
    EXPECT_EQ(inventory.exitCode, 0) << inventory.out;
    auto vpd = [](const std::string& xml) {
        const size_t from = xml.find("\t\t<VPD>\n");
        const size_t to = xml.find("\t\t</VPD>\n", from);
        return from == std::string::npos || to == std::string::npos ? std::string() : xml.substr(from, to - from);
    };
    const std::string listed = vpd(Read(tmp.str() + "/inventory.xml"));
    for (const char* key : {"key=\"PN\"", "key=\"SN\"", "key=\"RV\""}) {
        EXPECT_NE(listed.find(key), std::string::npos) << key << "\n" << listed;
    }
    EXPECT_EQ(vpd(report), listed) << report;
    if (lumora_e2e::HaveXmllint()) {
        EXPECT_EQ(lumora_e2e::XmlFaults(tmp.str() + "/report.xml"), "") << report;
    }
}

// A failed flash update keeps its line and names its cause: an EEPROM map value that does not
// fit the VPD (its size), and a write the adapter refuses (the adapter's status).
TEST_F(LumoraUpdateTest, AFailedFlashUpdateNamesItsCause) {
    Image("newer.bin", {"--etrack", kNewETrack, "--nvm-version", "4.50"});
    tmp.write("long.txt", "EEPROM MAP FILE VERSION: 1.1.0\nBEGIN OVERWRITE\nBEGIN VPD\nBEGIN READ\nSN: " +
                              std::string(260, 'S') + "\nEND READ\nEND VPD\nEND OVERWRITE\n");
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::pair<std::string, std::string> knob;
        std::string cause;
    } cases[] = {
        {"serial number too long",
         {"EEPROM MAP: long.txt"},
         {},
         "Error:   VPD field 'SN' of 260 bytes does not fit into the VPD.\n"},
        {"write refused",
         {},
         {"fault.nvm_write_fail_at", "1"},
         "Error:   The adapter did not take the image: status 0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.knob.first.empty()) {
            Hostsim({"set", host, kLocation, c.knob.first, c.knob.second});
        }
        const UpdateRun run = Update(Package("newer.bin", c.lines));
        EXPECT_EQ(run.program.exitCode, kUpdateError) << run.log;
        const std::string update = UpdatePart(run.log);
        const size_t cause = update.find(c.cause);
        EXPECT_NE(cause, std::string::npos) << update;
        EXPECT_LT(cause, update.find("Error:   \tFlash update failed.\n")) << "the cause comes first\n" << update;
        EXPECT_EQ(run.shownFlash["etrack"], kFactoryETrack);
    }
}

// A report that cannot be written is found before the adapter is touched: the update is not
// run, rather than run and then reported as failed.
TEST_F(LumoraUpdateTest, AnUnwritableReportPathStopsTheRunBeforeAnythingIsWritten) {
    Image("newer.bin", {"--etrack", kNewETrack, "--nvm-version", "4.50"});
    const UpdateRun run = Update(Package("newer.bin"), {"-o", "missing/report.xml"});
    EXPECT_EQ(run.program.exitCode, 4) << run.log;
    EXPECT_NE(run.log.find("Error:   Can't open result file 'missing/report.xml'.\n"), std::string::npos) << run.log;
    EXPECT_EQ(UpdatePart(run.log), "") << run.log;
    EXPECT_TRUE(run.flash == factoryFlash) << "the flash was written";
    EXPECT_EQ(run.shownFlash["etrack"], kFactoryETrack);
    EXPECT_FALSE(std::filesystem::exists(tmp.str() + "/missing"));
}

// A newer image is written into the free bank and activated; the adapter's own settings stay.
TEST_F(LumoraUpdateTest, ANewerImageIsWrittenAndTheAdapterKeepsItsOwnSettings) {
    Image("newer.bin", {"--etrack", "0x80020000", "--nvm-version", "4.50"});
    const std::vector<std::string> own = OwnSettings();
    ASSERT_FALSE(own.empty());
    const nlohmann::json before = Shown();
    const UpdateRun run = Update(Package("newer.bin"));
    EXPECT_EQ(run.program.exitCode, kSuccess) << run.program.out << run.program.err << run.log;
    // The run's heading, the adapter's location line (with its name), then the step lines.
    const std::string update = UpdatePart(run.log);
    EXPECT_EQ(update.rfind(std::string("Update\n") + kLocationLine, 0), 0u) << update;
    EXPECT_NE(update.find("\n\tFlash update started.\n\tFlash update successful.\n\tDevice update successful.\n"),
              std::string::npos)
        << update;
    // The firmware now runs the new image from the bank it was written to.
    EXPECT_EQ(run.shownFlash["etrack"], kNewETrack);
    EXPECT_EQ(run.shownFlash["nvm_version"], "4.50");
    EXPECT_FALSE(run.flash == factoryFlash);
    for (const auto& module : run.shownFlash["modules"]) {
        EXPECT_FALSE(module["activation_pending"].get<bool>()) << module.dump();
    }
    // The adapter's own settings: MAC addresses, serial number, PBA and VPD as the tool reads
    // them, the function's MAC address and the PFA port settings as hostsim reads them.
    EXPECT_EQ(OwnSettings(), own);
    const nlohmann::json after = Shown();
    EXPECT_EQ(after["mac_address"], before["mac_address"]);
    EXPECT_EQ(after["flash"]["port_settings"], before["flash"]["port_settings"]);
    // The same package again finds the adapter up to date and writes nothing.
    const UpdateRun again = Update(Package("newer.bin"));
    EXPECT_EQ(again.program.exitCode, kSuccess) << again.log;
    EXPECT_TRUE(again.flash == run.flash);
}

// An adapter in firmware lockdown: every module due is skipped with the lockdown reason,
// nothing is written, and the run ends with the lockdown code.
TEST_F(LumoraUpdateTest, AnAdapterInLockdownIsNotWritten) {
    Image("newer.bin", {"--etrack", "0x80020000", "--nvm-version", "4.50"});
    Hostsim({"set", host, kLocation, "fault.fw_lockdown", "2"});
    const UpdateRun run = Update(Package("newer.bin"));
    EXPECT_EQ(run.program.exitCode, kLockdown) << run.program.out << run.log;
    EXPECT_NE(UpdatePart(run.log).find("\tFlash: NVM/Firmware Lockdown Feature is on - skipping update.\n"),
              std::string::npos)
        << run.log;
    EXPECT_EQ(UpdatePart(run.log).find("update started"), std::string::npos) << run.log;
    EXPECT_TRUE(run.flash == factoryFlash) << "the flash changed";
    EXPECT_EQ(run.shownFlash["etrack"], kFactoryETrack);
}

// Two adapters, the first one's flash write failing: the second is still written, and its
// success does not hide the first one's failure from the exit code.
TEST_F(LumoraUpdateTest, OneAdaptersFailureNeitherStopsTheOtherNorIsHiddenByItsSuccess) {
    ASSERT_NO_FATAL_FAILURE(TwoAdapters());
    Image("newer.bin", {"--etrack", "0x80020000", "--nvm-version", "4.50"});
    const std::vector<char> firstBefore = Flash(kLocation);
    Hostsim({"set", host, kLocation, "fault.nvm_write_fail_at", "1"});
    const UpdateRun run = Update(Package("newer.bin"));
    EXPECT_EQ(run.program.exitCode, kUpdateError) << run.program.out << run.log;
    const std::string update = UpdatePart(run.log);
    const size_t first = update.find(kLocationLine);
    const size_t failed = update.find("\tDevice update failed.\n");
    const size_t second = update.find(kSecondLocationLine);
    const size_t written = update.find("\tDevice update successful.\n");
    ASSERT_NE(first, std::string::npos) << update;
    ASSERT_NE(second, std::string::npos) << update;
    EXPECT_LT(first, failed) << update;
    EXPECT_LT(failed, second) << update;
    EXPECT_LT(second, written) << update;
    EXPECT_NE(written, std::string::npos) << update;
    EXPECT_EQ(ShownFlash(kLocation)["etrack"], kFactoryETrack);
    EXPECT_EQ(ShownFlash(kSecondLocation)["etrack"], kNewETrack);
}

// -nvmsettings: the settings file becomes TLVs of the package's data, the firmware applies
// them to the PFA when it starts the new NVM, and the device holds them afterwards.
TEST_F(LumoraUpdateTest, TheNvmSettingsFileReachesTheAdapter) {
    Image("newer.bin", {"--etrack", "0x80020000", "--nvm-version", "4.50"});
    tmp.write("settings.txt",
              "EEPROM MAP FILE VERSION: 2.0.0\nBEGIN OVERWRITE\nBEGIN TLV\n0x14B 0x0 0x0010 : 0x10\nEND TLV\n"
              "END OVERWRITE\n");
    ASSERT_EQ(factoryShown["port_settings"]["tx_balancing_tlv"][0], "0x0000");
    const UpdateRun run = Update(Package("newer.bin"), {"-nvmsettings", "settings.txt", "-m", "0200AF000003"});
    EXPECT_EQ(run.program.exitCode, kSuccess) << run.program.out << run.log;
    EXPECT_EQ(run.shownFlash["etrack"], kNewETrack);
    EXPECT_EQ(run.shownFlash["port_settings"]["tx_balancing_tlv"][0], "0x0010");
    // Everything else of the PFA stays as it was.
    nlohmann::json rest = run.shownFlash["port_settings"];
    nlohmann::json factoryRest = factoryShown["port_settings"];
    rest.erase("tx_balancing_tlv");
    factoryRest.erase("tx_balancing_tlv");
    EXPECT_EQ(rest, factoryRest);

    // A settings file the reader refuses stops the update before anything is written.
    tmp.write("bad.txt", "EEPROM MAP FILE VERSION: 9.0.0\n");
    Image("newest.bin", {"--etrack", "0x80030000", "--nvm-version", "4.60"});
    const UpdateRun refused = Update(Package("newest.bin"), {"-nvmsettings", "bad.txt", "-m", "0200AF000003"});
    EXPECT_NE(refused.program.exitCode, kSuccess) << refused.log;
    EXPECT_TRUE(refused.flash == run.flash) << "a refused settings file wrote the flash";
}

// EEPROM MAP: after the NVM write the map's TLV and VPD records are applied to the adapter's
// PFA. The adapter is left with a valid shadow-RAM checksum also while the new image waits for
// a power cycle, and holds the new values after it.
TEST_F(LumoraUpdateTest, TheEepromMapEditsThePfaAndKeepsItsChecksumValid) {
    Image("newer.bin", {"--etrack", "0x80020000", "--nvm-version", "4.50"});
    tmp.write("map.txt", "EEPROM MAP FILE VERSION: 1.1.0\nBEGIN OVERWRITE\nBEGIN TLV\n0x14B 0 : 0x0010\nEND TLV\n"
                         "BEGIN VPD\nBEGIN READ\nSN: E2ESERIAL42\nEND READ\nEND VPD\nEND OVERWRITE\n");
    ASSERT_EQ(factoryShown["port_settings"]["tx_balancing_tlv"][0], "0x0000");
    // The firmware asks for a power cycle: nothing activates the new image during the run.
    Hostsim({"set", host, kLocation, "fault.update_reset_level", "1"});
    const UpdateRun run = Update(Package("newer.bin", {"EEPROM MAP: map.txt"}));
    EXPECT_EQ(run.program.exitCode, kSuccess) << run.program.out << run.log;
    EXPECT_EQ(run.shownFlash["port_settings"]["tx_balancing_tlv"][0], "0x0010");
    EXPECT_TRUE(run.shownFlash["port_settings"]["shadow_ram_checksum_valid"].get<bool>());

    Hostsim({"power-cycle", host});
    const nlohmann::json after = ShownFlash();
    EXPECT_EQ(after["etrack"], kNewETrack);
    EXPECT_EQ(after["port_settings"]["tx_balancing_tlv"][0], "0x0010");
    EXPECT_TRUE(after["port_settings"]["shadow_ram_checksum_valid"].get<bool>());
    RunResult inventory = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-o", "inventory.xml"}, options());
    EXPECT_EQ(inventory.exitCode, 0) << inventory.out;
    EXPECT_NE(Read(tmp.str() + "/inventory.xml").find("E2ESERIAL42"), std::string::npos)
        << Read(tmp.str() + "/inventory.xml");
}

// -b: the backup folder is named after the adapter's MAC address and holds the whole flash,
// the option ROM as an FLB file and the netlist; that flash copy, given back as an image the
// adapter may downgrade to, restores the adapter's firmware and keeps its own settings.
TEST_F(LumoraUpdateTest, ABackupTakenBeforeAnUpdateRestoresTheAdapter) {
    // The backup reads the whole chip through the firmware's mailbox, four bytes a register
    // read: minutes in a sanitizer build.
    guardSeconds = 900;
    Image("newer.bin", {"--etrack", "0x80020000", "--nvm-version", "4.50"});
    const std::vector<std::string> own = OwnSettings();
    const UpdateRun run = Update(Package("newer.bin"), {"-b"});
    EXPECT_EQ(run.program.exitCode, kSuccess) << run.program.out << run.log;
    EXPECT_NE(run.log.find("\tBackup images created.\n"), std::string::npos) << run.log;
    const std::string folder = tmp.str() + "/0200AF000003";
    const std::vector<char> backup = [&] {
        const std::string bytes = lumora_test::readFile(folder + "/0200AF000003.bin");
        return std::vector<char>(bytes.begin(), bytes.end());
    }();
    // The chip's file keeps every byte inverted (an erased byte is a hole of zeros).
    std::vector<char> factoryBytes = factoryFlash;
    for (char& byte : factoryBytes) {
        byte = (char)~byte;
    }
    EXPECT_TRUE(backup == factoryBytes) << "the backup is not the flash as it was";
    for (const char* name : {"0200AF000003.flb", "0200AF000003_netlist.bin"}) {
        EXPECT_TRUE(std::ifstream(folder + "/" + name).good()) << name;
    }
    EXPECT_EQ(run.shownFlash["etrack"], kNewETrack);

    const UpdateRun restored = Update(Package("0200AF000003/0200AF000003.bin", {"IMAGE DOWNGRADE: TRUE"}));
    EXPECT_EQ(restored.program.exitCode, kSuccess) << restored.program.out << restored.log;
    Hostsim({"power-cycle", host});
    const nlohmann::json after = ShownFlash();
    EXPECT_EQ(after["etrack"], kFactoryETrack);
    EXPECT_EQ(after["nvm_version"], factoryShown["nvm_version"]);
    EXPECT_EQ(after["port_settings"], factoryShown["port_settings"]);
    EXPECT_EQ(OwnSettings(), own);
    // The NVM module the adapter runs is again the factory one, byte for byte.
    const auto activeNvm = [](const nlohmann::json& shown, const std::vector<char>& flash) {
        for (const auto& module : shown["modules"]) {
            if (module["name"] != "nvm") {
                continue;
            }
            const uint32_t first = std::stoul(module["first_bank"].get<std::string>(), nullptr, 16);
            const uint32_t size = std::stoul(module["bank_size"].get<std::string>(), nullptr, 16);
            const uint32_t at = first + (module["active_bank"].get<int>() - 1) * size;
            return std::vector<char>(flash.begin() + at, flash.begin() + at + size);
        }
        return std::vector<char>();
    };
    EXPECT_TRUE(activeNvm(after, Flash()) == activeNvm(factoryShown, factoryFlash));
}

}  // namespace
