// The update tool on the default host's gigabit adapter (gqai 0x1521 at 0000:18:00.0): its
// inventory rows; an EEPROM image hostsim writes for it (the maker's blank MAC words and
// placeholder part number) is reported as an update, written word by word where it differs,
// and after a power cycle the adapter shows the new version and ETrack id with its own
// addresses, part number and valid checksums; the same image is then not written again. A
// backup taken with -b and its rollback configuration put the factory EEPROM back whole; a
// power cut in the middle of the update is found and mended by a second run.
#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumora_exit_codes.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

using lumora_e2e::RunningProgram;
using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

constexpr const char* kLocation = "0000:18:00.0";
constexpr const char* kHeading = "[00:024:00:00]: Gigabit Ethernet Controller (gqai)\n\tVendor ";

// hostsim with its arguments; a failure fails the test.
RunResult HostsimExpectingSuccess(const std::vector<std::string>& arguments) {
    RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r;
}

class LumoraGigabitUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        RunResult made = lumora_e2e::MakeHost(host);
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        Hostsim({"show", host, kLocation});  // the adapter's EEPROM is made as it first powers on
        factory = Eeprom();
        ASSERT_EQ(factory.size(), 8192u);
        Image("new.eep", {"--eep", "--nvm-version", "1.64", "--etrack", "0x80000D60"});
        tmp.write("pkg.cfg", Package("new.eep"));
    }

    RunOptions options() const { return lumora_e2e::HostRunOptions(tmp.str(), host); }
    RunResult Lumora(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, options());
    }
    RunResult Hostsim(const std::vector<std::string>& arguments) const { return HostsimExpectingSuccess(arguments); }
    void Image(const std::string& name, std::vector<std::string> arguments) const {
        std::vector<std::string> command = {"image", host, kLocation};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.insert(command.end(), {"-o", tmp.str() + "/" + name});
        Hostsim(command);
    }
    static std::string Package(const std::string& image) {
        return "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Gigabit\n\tVENDOR: 1E6C\n\tDEVICE: 1521\n"
               "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tEEP IMAGE: " +
               image + "\nEND DEVICE\n";
    }
    std::string Eeprom() const {
        return lumora_test::readFile(host + "/functions/" + kLocation + "/memory/eeprom.bin");
    }
    static uint16_t Word(const std::string& bytes, uint32_t index) {
        return (uint16_t)((uint8_t)bytes.at(2 * index) | (uint8_t)bytes.at(2 * index + 1) << 8);
    }
    nlohmann::json Show() const { return nlohmann::json::parse(Hostsim({"show", host, kLocation}).out)["vosk"]; }
    // The gigabit block of an inventory's console, from its heading to the next device's.
    static std::string Block(const std::string& out) {
        const size_t heading = out.find(kHeading);
        if (heading == std::string::npos) {
            return "";
        }
        return out.substr(heading, out.find("\n[", heading) - heading);
    }

    lumora_test::TempDir tmp;
    std::string host;
    std::string factory;
};

TEST_F(LumoraGigabitUpdateTest, AnEepromImageIsWrittenWithTheAdaptersSettingsKept) {
    RunResult inventory = Lumora({"-i", "-c", "pkg.cfg", "-l"});
    EXPECT_EQ(inventory.exitCode, kUpdateAvailable) << inventory.out;
    const std::string before = Block(inventory.out);
    for (const char* line : {"\tLAN MAC                : 020018000000\n", "\tETrackId               : 80000D2A\n",
                             "\tEEPROM Version         : 1.99(1.63)\n", "\tPBA                    : G12345-001\n",
                             "\t  checksum             : Valid", "Update Required"}) {
        EXPECT_NE(before.find(line), std::string::npos) << line << before;
    }
    EXPECT_EQ(Eeprom(), factory) << "an inventory writes nothing";

    RunResult update = Lumora({"-u", "-c", "pkg.cfg", "-l"});
    EXPECT_EQ(update.exitCode, kSuccess) << update.out << update.err;
    EXPECT_NE(update.out.find("\tEEPROM update successful.\n"), std::string::npos) << update.out;
    // Only the version, the ETrack id's low word and the checksum differ: the addresses of
    // all four ports, the part number and every other setting are the adapter's.
    const std::string written = Eeprom();
    ASSERT_EQ(written.size(), factory.size());
    std::vector<uint32_t> changed;
    for (uint32_t i = 0; i < written.size() / 2; ++i) {
        if (Word(written, i) != Word(factory, i)) {
            changed.push_back(i);
        }
    }
    EXPECT_EQ(changed, (std::vector<uint32_t>{0x05, 0x3F, 0x42})) << "changed words";

    Hostsim({"power-cycle", host});
    RunResult after = Lumora({"-i", "-c", "pkg.cfg", "-l"});
    EXPECT_EQ(after.exitCode, kSuccess) << after.out;
    const std::string block = Block(after.out);
    for (const char* line :
         {"\tETrackId               : 80000D60\n", "(1.64)\n", "\tLAN MAC                : 020018000000\n",
          "\tPBA                    : G12345-001\n", "Update Not Available"}) {
        EXPECT_NE(block.find(line), std::string::npos) << line << block;
    }
    const nlohmann::json shown = Show();
    for (const nlohmann::json& area : shown["checksum_areas"]) {
        EXPECT_EQ(area["checksum"], "valid") << area;
    }
    EXPECT_EQ(shown["manageability"], "valid") << "the firmware module's CRCs";
    ASSERT_EQ(shown["ports"].size(), 4u);
    for (int port = 0; port < 4; ++port) {
        EXPECT_EQ(shown["ports"][port]["mac_nvm"], "02:00:18:00:00:0" + std::to_string(port));
    }

    // A power cut at the first CRC word (the 4th of the update's 14 write steps), after every
    // changed word was written: after the power cycle the inventory asks for the update
    // again, never "Update Not Available" over the stale checksum, and a second run
    // restores the adapter with its settings.
    tmp.write("factory.bin", factory);
    ASSERT_EQ(std::rename((tmp.str() + "/factory.bin").c_str(),
                          (host + "/functions/" + kLocation + "/memory/eeprom.bin").c_str()),
              0);
    Hostsim({"power-cycle", host});
    Hostsim({"set", host, kLocation, "fault.power_loss_after", "4"});
    EXPECT_NE(Lumora({"-u", "-c", "pkg.cfg"}).exitCode, kSuccess) << "the cut write fails the update";
    Hostsim({"power-cycle", host});
    RunResult cut = Lumora({"-i", "-c", "pkg.cfg", "-l"});
    EXPECT_EQ(cut.exitCode, kUpdateAvailable) << cut.out;
    EXPECT_NE(Block(cut.out).find("\t  checksum             : Invalid"), std::string::npos) << cut.out;
    RunResult again = Lumora({"-u", "-c", "pkg.cfg"});
    EXPECT_EQ(again.exitCode, kSuccess) << again.out;
    EXPECT_EQ(Eeprom(), written) << "the update complete, the adapter's settings kept";
}

TEST_F(LumoraGigabitUpdateTest, ABackupAndItsRollbackPutTheFactoryEepromBack) {
    RunResult update = Lumora({"-u", "-b", "-c", "pkg.cfg", "-l"});
    EXPECT_EQ(update.exitCode, kSuccess) << update.out;
    EXPECT_NE(update.out.find("\tBackup images created.\n"), std::string::npos) << update.out;
    const std::string saved = lumora_test::readFile(tmp.str() + "/020018000000/020018000000.eep");
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 512) << "the whole EEPROM, eight words a line";
    const std::string rollback = lumora_test::readFile(tmp.str() + "/020018000000/.rollback.cfg");
    EXPECT_NE(rollback.find("\tEEP IMAGE: 020018000000/020018000000.eep\n"), std::string::npos) << rollback;
    EXPECT_NE(Eeprom(), factory);

    Hostsim({"power-cycle", host});
    RunResult restored = Lumora({"-u", "-c", "020018000000/.rollback.cfg", "-l"});
    EXPECT_EQ(restored.exitCode, kSuccess) << restored.out;
    EXPECT_NE(restored.out.find("A power cycle is required to complete the update process."), std::string::npos)
        << restored.out;
    EXPECT_EQ(Eeprom(), factory) << "the factory EEPROM, word for word";
}

// SIGTERM or SIGHUP in the middle of the EEPROM write waits for the write to end: the adapter
// holds the whole new image with valid checksums, the run says why it ended and ends with the
// general error, and it leaves no lock behind. Each write step takes real time here, so that
// the signal comes while the words are being written.
TEST_F(LumoraGigabitUpdateTest, ATerminationSignalDuringTheWriteEndsTheRunAfterIt) {
    Hostsim({"set", host, kLocation, "fault.write_step_real_ms", "60"});
    const struct {
        int signalNumber;
        const char* name;
        const char* version;
        const char* etrack;
    } cases[] = {{SIGTERM, "SIGTERM", "1.65", "0x80000d65"}, {SIGHUP, "SIGHUP", "1.66", "0x80000d66"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image("next.eep", {"--eep", "--nvm-version", c.version, "--etrack", c.etrack});
        tmp.write("next.cfg", Package("next.eep"));
        RunningProgram program(LUMORA_PROGRAM_PATH, {"-u", "-c", "next.cfg", "-l"}, options());
        ASSERT_TRUE(program.waitForOutput("\tEEPROM update started.\n"));
        program.sendSignal(c.signalNumber);
        const RunResult result = program.finish();
        EXPECT_EQ(result.signal, 0) << "the signal did not end the process";
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_NE(result.out.find("\tEEPROM update successful.\n"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(std::string(c.name) + " received: the update stopped after the device step in "
                                                        "progress had completed."),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(result.out.find("Update security revisions"), std::string::npos) << "no step after it";

        Hostsim({"power-cycle", host});
        const nlohmann::json shown = Show();
        EXPECT_EQ(shown["etrack"], c.etrack);
        for (const nlohmann::json& area : shown["checksum_areas"]) {
            EXPECT_EQ(area["checksum"], "valid") << area;
        }
        EXPECT_EQ(shown["manageability"], "valid");
        EXPECT_EQ(Lumora({"-i", "-c", "next.cfg"}).exitCode, kSuccess) << "no lock left, nothing left to update";
    }
}

// EEPROM images that do not fit the adapter are refused before any word is written, with the
// misfit named: images of gqs and gqm (another layout, without gqai's flagged block pointer in
// word 0x2F) and a gqai image cut short. An image that fits is written as before.
TEST(LumoraGigabitPreset, AnEepromImageThatDoesNotFitTheAdapterIsRefused) {
    lumora_test::TempDir tmp;
    const std::string host = tmp.str() + "/host";
    RunResult made = lumora_e2e::MakeHost(host, {"--preset", "gigabit"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const std::string eeprom = host + "/functions/" + kLocation + "/memory/eeprom.bin";
    HostsimExpectingSuccess({"show", host, kLocation});
    const std::string factory = lumora_test::readFile(eeprom);
    for (const char* location : {"0000:18:00.0", "0000:1a:00.0", "0000:1c:00.0"}) {
        HostsimExpectingSuccess({"image", host, location, "--eep", "--nvm-version", "1.64", "--etrack", "0x80000D60",
                                 "-o", tmp.str() + "/" + std::string(location).substr(5, 2) + ".eep"});
    }
    const std::string whole = lumora_test::readFile(tmp.str() + "/18.eep");
    ASSERT_EQ(whole.size(), 20480u);
    tmp.write("short.eep", whole.substr(0, 10000));

    const struct {
        const char* image;
        const char* misfit;
    } cases[] = {
        {"1a.eep", "it was made for another device (its word 0x2F is 0x0000, an image for this adapter has 0x8000 "
                   "in the bits 0x8000)"},
        {"1c.eep", "it was made for another device (its word 0x2F is 0x0000"},
        {"short.eep", "it holds 2000 words, the adapter's EEPROM 4096 words"},
    };
    const RunOptions options = lumora_e2e::HostRunOptions(tmp.str(), host);
    const auto update = [&](const std::string& image) {
        tmp.write("pkg.cfg", "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Gigabit\n\tVENDOR: 1E6C\n"
                             "\tDEVICE: 1521\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tEEP IMAGE: " +
                                 image + "\nEND DEVICE\n");
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-u", "-c", "pkg.cfg", "-l", "-location", "00:024"},
                                      options);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const RunResult result = update(c.image);
        EXPECT_EQ(result.exitCode, 28) << result.out;
        EXPECT_NE(result.out.find(std::string("The EEPROM image does not fit this adapter: ") + c.misfit),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("Nothing was written.\n"), std::string::npos) << result.out;
        EXPECT_EQ(lumora_test::readFile(eeprom), factory) << "not a word written";
    }
    const RunResult fits = update("18.eep");
    EXPECT_EQ(fits.exitCode, kSuccess) << fits.out;
    EXPECT_NE(lumora_test::readFile(eeprom), factory);
}

}  // namespace

// gqs on the gigabit preset: four LAN sections, each port's address kept by the update and
// each section's checksum made anew; its version word in its own form (1.64 prints as 1.64).
TEST(LumoraGigabitPreset, GqsKeepsTheAddressesOfItsFourPorts) {
    lumora_test::TempDir tmp;
    const std::string host = tmp.str() + "/host";
    RunResult made = lumora_e2e::MakeHost(host, {"--preset", "gigabit"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const auto hostsim = HostsimExpectingSuccess;
    const auto ports = [&] {
        return nlohmann::json::parse(hostsim({"show", host, "0000:1a:00.0"}).out)["vosk"]["ports"];
    };
    const nlohmann::json before = ports();
    ASSERT_EQ(before.size(), 4u);
    hostsim({"image", host, "0000:1a:00.0", "--eep", "--nvm-version", "1.64", "--etrack", "0x80000E01", "-o",
             tmp.str() + "/gqs.eep"});
    tmp.write("gqs.cfg", "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: gqs\n\tVENDOR: 1E6C\n\tDEVICE: 150E\n"
                         "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tEEP IMAGE: gqs.eep\nEND DEVICE\n");
    const RunOptions options = lumora_e2e::HostRunOptions(tmp.str(), host);
    RunResult update = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-u", "-c", "gqs.cfg", "-l"}, options);
    EXPECT_NE(update.out.find("[00:026:00:00]: Gigabit Ethernet Controller (gqs)\n\tEEPROM update started."),
              std::string::npos)
        << update.out;
    hostsim({"power-cycle", host});
    const nlohmann::json shown = nlohmann::json::parse(hostsim({"show", host, "0000:1a:00.0"}).out)["vosk"];
    EXPECT_EQ(shown["etrack"], "0x80000e01");
    for (int port = 0; port < 4; ++port) {
        EXPECT_EQ(shown["ports"][port]["mac_nvm"], before[port]["mac_nvm"]) << port;
        EXPECT_EQ(shown["checksum_areas"][port]["checksum"], "valid") << port;
    }
    RunResult inventory = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-c", "gqs.cfg", "-l"}, options);
    const size_t at = inventory.out.find("\tDevice                 : 150E\n");
    ASSERT_NE(at, std::string::npos) << inventory.out;
    const std::string block = inventory.out.substr(at, inventory.out.find("\n[", at) - at);
    EXPECT_NE(block.find("\tEEPROM Version         : 1.64("), std::string::npos) << block;
    EXPECT_NE(block.find("Update Not Available"), std::string::npos) << block;
}

// The inventory of every generation on the gigabit preset: the EEPROM versions in each
// generation's form, and the generations that keep no major.minor version in their EEPROM
// (the oldest ones, and the add-in cards of the middle ones, whose words 8 and 9 are their
// part number) shown as not available instead of failing the inventory.
TEST(LumoraGigabitPreset, EveryGenerationShowsItsVersionForm) {
    lumora_test::TempDir tmp;
    const std::string host = tmp.str() + "/host";
    RunResult made = lumora_e2e::MakeHost(host, {"--preset", "gigabit"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    RunResult inventory =
        lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-l"}, lumora_e2e::HostRunOptions(tmp.str(), host));
    // Every function answers, the chipset hubs through their mapped flash controller.
    EXPECT_EQ(inventory.exitCode, kSuccess) << inventory.out;
    EXPECT_EQ(inventory.out.find("EEPROM inventory failed"), std::string::npos) << inventory.out;
    const struct {
        const char* heading;
        const char* version;
    } rows[] = {
        {"[00:024:00:00]: Gigabit Ethernet Controller (gqai)", "1.99(1.63)"},  // word 5, "%X.%X"
        {"[00:026:00:00]: Gigabit Ethernet Controller (gqs)", "1.06(1.06)"},   // word 5, decimal
        {"[00:027:00:00]: Gigabit Ethernet Controller (gqn)", "1.06(1.06)"},
        {"[00:028:00:00]: Gigabit Ethernet Controller (gqm)", "1.06(1.06)"},
        {"[00:030:00:00]: Gigabit Ethernet Controller (gqi)", "N/A(N/A)"},  // the part number's words
        {"[00:042:00:00]: Gigabit Ethernet Controller (gqb)", "N/A(N/A)"},
        {"[00:025:00:00]: Gigabit Ethernet Controller (gqc)", "N/A(N/A)"},  // no version at all
        {"[00:038:00:00]: Gigabit Ethernet Controller (gqa)", "N/A(N/A)"},
    };
    for (const auto& row : rows) {
        // The report's block comes after the step lines that open with the same heading.
        const size_t at = inventory.out.rfind(std::string(row.heading) + "\n\tVendor");
        ASSERT_NE(at, std::string::npos) << row.heading << inventory.out;
        const std::string block = inventory.out.substr(at, inventory.out.find("\n[", at) - at);
        EXPECT_NE(block.find(std::string("\tEEPROM Version         : ") + row.version + "\n"), std::string::npos)
            << block;
        EXPECT_NE(block.find("\t  checksum             : Valid"), std::string::npos) << block;
    }
}
