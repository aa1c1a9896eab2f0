// The update tool on gigabit adapters' option ROMs, on one simulated host for the whole group
// (gqs 0x150E with its 1 MB serial flash behind FLA and the flash window, and gqf 0x1079 with its
// parallel flash behind the window, programmed with the byte cycles of its JEDEC commands): the
// factory option ROM, option-ROM FLB files that hostsim makes with a newer combo version asking
// for the update, the updates (gqs's with a backup), and the new version read back from the
// flash after a power cycle with the EEPROM left as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumora_exit_codes.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

using lumora_e2e::RunResult;

constexpr const char* kGqs = "0000:1a:00.0";
constexpr const char* kGqsHeading = "[00:026:00:00]: Gigabit Ethernet Controller (gqs)\n\tVendor ";
constexpr const char* kGqsBus = "00:026";
constexpr const char* kGqsMac = "02001A000008";
constexpr const char* kGqf = "0000:27:00.0";
constexpr const char* kGqfBus = "00:039";
constexpr const char* kGqfHeading = "[00:039:00:00]: Gigabit Ethernet Controller (gqf)\n\tVendor ";

// A device's block of an inventory's console, from its heading to the next device's.
std::string Block(const std::string& out, const std::string& heading) {
    const size_t at = out.rfind(heading);
    if (at == std::string::npos) {
        return "";
    }
    return out.substr(at, out.find("\n[", at + 1) - at);
}

class LumoraGigabitOrom : public ::testing::Test {
protected:
    struct Run {
        std::unique_ptr<lumora_test::TempDir> tmp;
        std::string host;
        RunResult pending;                          // -i -c with the newer option ROM
        RunResult update;                           // -u -b -c
        RunResult after;                            // -i -c after the power cycle
        RunResult gqfPending, gqfUpdate, gqfAfter;  // the same for gqf (-u without a backup)
        nlohmann::json shown;                       // hostsim show of gqs after the power cycle
        nlohmann::json gqf;                         // and of gqf
    };
    static Run* run;

    static RunResult Lumora(const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments,
                                      lumora_e2e::HostRunOptions(run->tmp->str(), run->host));
    }
    static RunResult Hostsim(const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }

    static void SetUpTestSuite() {
        run = new Run;
        run->tmp = std::make_unique<lumora_test::TempDir>();
        run->host = run->tmp->str() + "/host";
        const nlohmann::json functions = {
            {{"location", kGqs},
             {"family", "gigabit"},
             {"device_id", "0x150E"},
             {"subsystem_id", "0x0001"},
             {"revision", "0x01"},
             {"driver", "voskn"},
             {"interface", "vmnic8"},
             {"mac_address", "02:00:1a:00:00:08"}},
            {{"location", "0000:27:00.0"},
             {"family", "gigabit"},
             {"device_id", "0x1079"},
             {"subsystem_id", "0x0001"},
             {"revision", "0x03"},
             {"driver", "voskn"},
             {"interface", "vmnic21"},
             {"mac_address", "02:00:27:00:00:15"}},
        };
        const nlohmann::json description = {
            {"settings",
             {{"loaded_drivers", {"voskn"}}, {"driver_versions", {{"voskn", "1.14.2.0"}}}, {"time_mode", "virtual"}}},
            {"functions", functions}};
        run->tmp->write("host.json", description.dump());
        if (lumora_e2e::MakeHost(run->host, {"--from", run->tmp->str() + "/host.json"}).exitCode != 0) {
            return;
        }
        const std::string dir = run->tmp->str();
        Hostsim({"image", run->host, kGqs, "--orom", "--orom-version", "1.5.0", "-o", dir + "/new.flb"});
        Hostsim({"image", run->host, kGqf, "--orom", "--orom-version", "1.5.0", "-o", dir + "/gqf.flb"});
        for (const auto& [file, device, image] :
             {std::tuple<const char*, const char*, const char*>{"pkg.cfg", "150E", "/new.flb"},
              {"gqf.cfg", "1079", "/gqf.flb"}}) {
            run->tmp->write(file, std::string("CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Gigabit\n\tVENDOR: "
                                              "1E6C\n\tDEVICE: ") +
                                      device + "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tOROM IMAGE: " + dir + image +
                                      "\nEND DEVICE\n");
        }
        // The runs take one adapter each: gqs with a backup, then gqf.
        run->pending = Lumora({"-i", "-c", "pkg.cfg", "-location", kGqsBus, "-l"});
        run->update = Lumora({"-u", "-b", "-c", "pkg.cfg", "-location", kGqsBus, "-l"});
        run->gqfPending = Lumora({"-i", "-c", "gqf.cfg", "-location", kGqfBus, "-l"});
        run->gqfUpdate = Lumora({"-u", "-c", "gqf.cfg", "-location", kGqfBus, "-l"});
        Hostsim({"power-cycle", run->host});
        run->after = Lumora({"-i", "-c", "pkg.cfg", "-location", kGqsBus, "-l"});
        run->gqfAfter = Lumora({"-i", "-c", "gqf.cfg", "-location", kGqfBus, "-l"});
        const RunResult shown = Hostsim({"show", run->host, kGqs});
        run->shown = nlohmann::json::parse(shown.out, nullptr, false)["vosk"];
        const RunResult gqf = Hostsim({"show", run->host, kGqf});
        run->gqf = nlohmann::json::parse(gqf.out, nullptr, false)["vosk"];
    }
    static void TearDownTestSuite() {
        delete run;
        run = nullptr;
    }
};

LumoraGigabitOrom::Run* LumoraGigabitOrom::run = nullptr;

// ctest starts every test in a process of its own: the group is one test, its host and runs
// made once.
TEST_F(LumoraGigabitOrom, TheOptionRomIsInventoriedUpdatedAndReadBackAfterAPowerCycle) {
    ASSERT_NE(run, nullptr);
    // The factory option ROM, read through the flash window; a newer combo version is an update
    // to make.
    EXPECT_EQ(run->pending.exitCode, kUpdateAvailable) << run->pending.out;
    const std::string pending = Block(run->pending.out, kGqsHeading);
    ASSERT_FALSE(pending.empty()) << run->pending.out;
    EXPECT_NE(pending.find("\tOROM update            : Update Required\n\t  CIVD                 : 1.2.0\n"),
              std::string::npos)
        << pending;
    EXPECT_NE(pending.find("\t  PXE                  : 2.4.16"), std::string::npos) << pending;
    EXPECT_NE(pending.find("\tUpdate information\n\t  CIVD                 : 1.5.0\n"), std::string::npos) << pending;

    // Written and verified, the old option ROM kept in the backup.
    EXPECT_EQ(run->update.exitCode, kSuccess) << run->update.out << run->update.err;
    EXPECT_NE(run->update.out.find("\tOROM verification finished.\n\tOROM update successful.\n"), std::string::npos)
        << run->update.out;
    const std::string backup = lumora_test::readFile(run->tmp->str() + "/" + kGqsMac + "/" + kGqsMac + ".flb");
    EXPECT_FALSE(backup.empty());
    EXPECT_NE(backup, lumora_test::readFile(run->tmp->str() + "/new.flb"));

    // After the power cycle the flash holds the new version and the EEPROM is as it was.
    EXPECT_EQ(run->after.exitCode, kSuccess) << run->after.out;
    const std::string after = Block(run->after.out, kGqsHeading);
    EXPECT_NE(after.find("\tOROM update            : Update Not Available\n\t  CIVD                 : 1.5.0\n"),
              std::string::npos)
        << after;
    for (const char* line : {"\tEEPROM Version         : 1.06(1.06)\n", "\tETrackId               : 80000D2A\n",
                             "\t  checksum             : Valid"}) {
        EXPECT_NE(after.find(line), std::string::npos) << line << after;
    }
    EXPECT_EQ(run->shown["fla_flash"]["option_rom_version"], "1.5.0") << run->shown.dump();

    // gqf's parallel flash: identified through its JEDEC id, erased with the chip erase and its
    // toggle poll, programmed byte by byte, verified, and read back after the power cycle.
    EXPECT_EQ(run->gqfPending.exitCode, kUpdateAvailable) << run->gqfPending.out;
    EXPECT_EQ(run->gqfAfter.exitCode, kSuccess) << run->gqfAfter.out;
    const std::string gqfPending = Block(run->gqfPending.out, kGqfHeading);
    ASSERT_FALSE(gqfPending.empty()) << run->gqfPending.out;
    EXPECT_NE(gqfPending.find("\tOROM update            : Update Required\n\t  CIVD                 : 1.2.0\n"),
              std::string::npos)
        << gqfPending;
    const std::string gqfUpdate = run->gqfUpdate.out;
    // gqf keeps no NVM version: the check after the update takes it as not available, as the
    // inventory does, rather than failing the run.
    EXPECT_EQ(run->gqfUpdate.exitCode, kSuccess) << gqfUpdate << run->gqfUpdate.err;
    EXPECT_NE(gqfUpdate.find("\tOROM verification finished.\n\tOROM update successful.\n"), std::string::npos)
        << gqfUpdate;
    const std::string gqfAfter = Block(run->gqfAfter.out, kGqfHeading);
    EXPECT_NE(gqfAfter.find("\tOROM update            : Update Not Available\n\t  CIVD                 : 1.5.0\n"),
              std::string::npos)
        << gqfAfter;
    EXPECT_EQ(run->gqf["parallel_flash"]["option_rom_version"], "1.5.0") << run->gqf.dump();
    EXPECT_EQ(run->gqf["parallel_flash"]["id"], "BFB4") << run->gqf.dump();
}

}  // namespace
