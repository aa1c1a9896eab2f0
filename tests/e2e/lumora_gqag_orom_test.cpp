// The update tool on gqag 0x15F2's option ROM, on one simulated host for the whole group: a
// gqag whose shadow RAM names an option-ROM area (word 0x4A, knob orom_area) with the factory
// option ROM in it, and a factory gqag without one. An option-ROM FLB file that hostsim makes
// with a newer combo version asks for the update on the first, which is written into the area
// and read back after a power cycle with the NVM and the firmware left as they were; the second
// has no area, so its inventory shows no option ROM and an option-ROM image for it is refused
// without writing the flash.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunResult;

constexpr const char* kWithArea = "0000:33:00.0";
constexpr const char* kWithAreaBus = "00:051";
constexpr const char* kWithAreaHeading = "[00:051:00:00]: Gigabit Ethernet Controller (gqag)\n\tVendor ";
constexpr const char* kNoArea = "0000:34:00.0";
constexpr const char* kNoAreaBus = "00:052";
constexpr const char* kNoAreaHeading = "[00:052:00:00]: Gigabit Ethernet Controller (gqag)\n\tVendor ";
constexpr int kSuccess = 0;
constexpr int kUpdateRequired = 51;
constexpr int kConfigurationRefused = 2;

// A device's block of an inventory's console, from its heading to the next device's.
std::string Block(const std::string& out, const std::string& heading) {
    const size_t at = out.rfind(heading);
    if (at == std::string::npos) {
        return "";
    }
    return out.substr(at, out.find("\n[", at + 1) - at);
}

class LumoraGqagOrom : public ::testing::Test {
protected:
    struct Run {
        std::unique_ptr<lumora_test::TempDir> tmp;
        std::string host;
        RunResult pending;           // -i -c with the newer option ROM
        RunResult update;            // -u -c
        RunResult after;             // -i -c after the power cycle
        RunResult noAreaInventory;   // -i -c of the gqag without an area
        RunResult noAreaUpdate;      // -u -c of it
        nlohmann::json before;       // hostsim show of the first gqag before the update
        nlohmann::json shown;        // and after the power cycle
        std::string noAreaFlash[2];  // the second's flash before and after its update
    };
    static Run* run;

    static RunResult Lumora(const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments,
                                      lumora_e2e::HostRunOptions(run->tmp->str(), run->host));
    }
    static RunResult Hostsim(const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }
    static nlohmann::json Show(const char* location) {
        const RunResult shown = Hostsim({"show", run->host, location});
        return nlohmann::json::parse(shown.out, nullptr, false)["vosk"]["flash_nvm"];
    }
    static std::string Flash(const char* location) {
        return lumora_test::readFile(run->host + "/functions/" + location + "/memory/nor_flash.bin");
    }

    static void SetUpTestSuite() {
        run = new Run;
        run->tmp = std::make_unique<lumora_test::TempDir>();
        run->host = run->tmp->str() + "/host";
        nlohmann::json functions = nlohmann::json::array();
        for (const char* location : {kWithArea, kNoArea}) {
            nlohmann::json function = {{"location", location},
                                       {"family", "gigabit"},
                                       {"device_id", "0x15F2"},
                                       {"subsystem_id", "0x0001"},
                                       {"revision", "0x03"},
                                       {"driver", "voskn"},
                                       {"interface", location == kWithArea ? "vmnic31" : "vmnic32"}};
            if (location == kWithArea) {
                function["faults"] = {{"orom_area", 1}};
            }
            functions.push_back(function);
        }
        const nlohmann::json description = {
            {"settings",
             {{"loaded_drivers", {"voskn"}}, {"driver_versions", {{"voskn", "1.14.2.0"}}}, {"time_mode", "virtual"}}},
            {"functions", functions}};
        run->tmp->write("host.json", description.dump());
        if (lumora_e2e::MakeHost(run->host, {"--from", run->tmp->str() + "/host.json"}).exitCode != 0) {
            return;
        }
        const std::string dir = run->tmp->str();
        Hostsim({"image", run->host, kWithArea, "--orom", "--orom-version", "1.5.0", "-o", dir + "/new.flb"});
        run->tmp->write("pkg.cfg", "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Gigabit\n\tVENDOR: 1E6C\n"
                                   "\tDEVICE: 15F2\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tOROM IMAGE: " +
                                       dir + "/new.flb\nEND DEVICE\n");
        run->before = Show(kWithArea);
        run->pending = Lumora({"-i", "-c", "pkg.cfg", "-location", kWithAreaBus, "-l"});
        run->update = Lumora({"-u", "-c", "pkg.cfg", "-location", kWithAreaBus, "-l"});
        run->noAreaInventory = Lumora({"-i", "-location", kNoAreaBus, "-l"});
        run->noAreaFlash[0] = Flash(kNoArea);
        run->noAreaUpdate = Lumora({"-u", "-c", "pkg.cfg", "-location", kNoAreaBus, "-l"});
        run->noAreaFlash[1] = Flash(kNoArea);
        Hostsim({"power-cycle", run->host});
        run->after = Lumora({"-i", "-c", "pkg.cfg", "-location", kWithAreaBus, "-l"});
        run->shown = Show(kWithArea);
    }
    static void TearDownTestSuite() {
        delete run;
        run = nullptr;
    }
};

LumoraGqagOrom::Run* LumoraGqagOrom::run = nullptr;

// ctest starts every test in a process of its own: the group is one test, its host and runs
// made once.
TEST_F(LumoraGqagOrom, TheOptionRomAreaIsInventoriedUpdatedAndReadBack) {
    ASSERT_NE(run, nullptr);
    // The factory option ROM in the area behind word 0x4A; a newer combo version is an update.
    EXPECT_EQ(run->pending.exitCode, kUpdateRequired) << run->pending.out;
    const std::string pending = Block(run->pending.out, kWithAreaHeading);
    ASSERT_FALSE(pending.empty()) << run->pending.out;
    EXPECT_NE(pending.find("\tOROM update            : Update Required\n\t  CIVD                 : 1.2.0\n"),
              std::string::npos)
        << pending;
    EXPECT_NE(pending.find("\tUpdate information\n\t  CIVD                 : 1.5.0\n"), std::string::npos) << pending;

    // Written into the area and verified.
    EXPECT_EQ(run->update.exitCode, kSuccess) << run->update.out << run->update.err;
    EXPECT_NE(run->update.out.find("\tOROM verification finished.\n\tOROM update successful.\n"), std::string::npos)
        << run->update.out;

    // After the power cycle the area holds the new version; the NVM and the firmware are as
    // they were.
    EXPECT_EQ(run->after.exitCode, kSuccess) << run->after.out;
    const std::string after = Block(run->after.out, kWithAreaHeading);
    EXPECT_NE(after.find("\tOROM update            : Update Not Available\n\t  CIVD                 : 1.5.0\n"),
              std::string::npos)
        << after;
    EXPECT_EQ(run->before["option_rom_version"], "1.2.0") << run->before.dump();
    EXPECT_EQ(run->shown["option_rom_version"], "1.5.0") << run->shown.dump();
    for (const char* key : {"firmware_version", "firmware", "word_0x10", "word_0x40", "word_0x41"}) {
        EXPECT_EQ(run->shown[key], run->before[key]) << key;
    }
    const std::string before = Block(run->pending.out, kWithAreaHeading);
    for (const char* field :
         {"\tNVM Version            : ", "\tETrackId               : ", "\tLAN MAC                : "}) {
        const size_t at = before.find(field);
        ASSERT_NE(at, std::string::npos) << before;
        EXPECT_NE(after.find(before.substr(at, before.find('\n', at) - at)), std::string::npos) << field << after;
    }

    // The gqag without an area: no option ROM to inventory, and an option-ROM image for it is
    // refused before the flash is touched.
    EXPECT_EQ(run->noAreaInventory.exitCode, kSuccess) << run->noAreaInventory.out;
    const std::string noArea = Block(run->noAreaInventory.out, kNoAreaHeading);
    ASSERT_FALSE(noArea.empty()) << run->noAreaInventory.out;
    EXPECT_EQ(run->noAreaInventory.out.find("OROM"), std::string::npos) << run->noAreaInventory.out;
    EXPECT_NE(noArea.find("\tNVM Version            : 1.99(1.63)\n"), std::string::npos) << noArea;
    EXPECT_EQ(run->noAreaUpdate.exitCode, kConfigurationRefused) << run->noAreaUpdate.out;
    EXPECT_NE(run->noAreaUpdate.out.find("OROM image is not allowed for device 'Gigabit'."), std::string::npos)
        << run->noAreaUpdate.out;
    EXPECT_FALSE(run->noAreaFlash[0].empty());
    EXPECT_EQ(run->noAreaFlash[1], run->noAreaFlash[0]);
}

}  // namespace
