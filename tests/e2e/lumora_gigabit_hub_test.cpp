// The update tool on the gigabit parts whose NVM lives in a flash: the chipset hub 0x10BD (its
// words in the platform's flash, at 0000:00:19.0) and gql 0x10D3 (its words in the flash behind
// the EEPROM registers, at 0000:20:00.0), on one host made once for the group. Both are
// inventoried (the hub with its NVM version); an EEPROM image named for either is refused before any
// adapter is touched, since neither has a physical EEPROM, and the NVM stays as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumora_exit_codes.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

using lumora_e2e::RunResult;

struct FlashNvmPart {
    const char* location;
    const char* device;
    const char* revision;
    const char* heading;    // the adapter's heading in the console's inventory
    const char* version;    // its NVM version there, when the inventory reads it
    const char* memory[2];  // the files that hold its NVM
};
constexpr FlashNvmPart kHub = {"0000:00:19.0",
                               "10BD",
                               "0x02",
                               "[00:000:25:00]: Gigabit Ethernet Controller (gqz)\n\tVendor ",
                               "\tNVM Version            : 1.06(1.06)\n",
                               {"platform_flash.bin", "eeprom.bin"}};
constexpr FlashNvmPart kGqlPart = {"0000:20:00.0", "10D3",
                                   "0x00",         "[00:032:00:00]: Gigabit Ethernet Controller (gql)\n\tVendor ",
                                   nullptr,        {"flash.bin", "eeprom.bin"}};

class LumoraGigabitHub : public ::testing::Test {
protected:
    struct Attempt {
        RunResult update;                 // -u -c with an EEPROM image for the part
        std::vector<std::string> before;  // its NVM files before the run
        std::vector<std::string> after;   // and after it
    };
    struct Run {
        std::unique_ptr<lumora_test::TempDir> tmp;
        std::string host;
        RunResult inventory;
        Attempt hub;
        Attempt gql;
    };
    static Run* run;

    static RunResult Lumora(const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments,
                                      lumora_e2e::HostRunOptions(run->tmp->str(), run->host));
    }
    static RunResult Hostsim(const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }
    static std::vector<std::string> Memory(const FlashNvmPart& part) {
        std::vector<std::string> files;
        for (const char* name : part.memory) {
            files.push_back(lumora_test::readFile(run->host + "/functions/" + part.location + "/memory/" + name));
        }
        return files;
    }
    static Attempt Update(const FlashNvmPart& part) {
        const std::string image = run->tmp->str() + "/" + part.device + ".eep";
        Hostsim({"image", run->host, part.location, "--eep", "--nvm-version", "1.64", "-o", image});
        const std::string config = std::string(part.device) + ".cfg";
        run->tmp->write(config, "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Gigabit\n\tVENDOR: 1E6C\n"
                                "\tDEVICE: " +
                                    std::string(part.device) +
                                    "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tEEP IMAGE: " + image + "\nEND DEVICE\n");
        Attempt attempt;
        attempt.before = Memory(part);
        attempt.update = Lumora({"-u", "-c", config, "-l"});
        attempt.after = Memory(part);
        return attempt;
    }

    static void SetUpTestSuite() {
        run = new Run;
        run->tmp = std::make_unique<lumora_test::TempDir>();
        run->host = run->tmp->str() + "/host";
        nlohmann::json functions = nlohmann::json::array();
        for (const FlashNvmPart* part : {&kHub, &kGqlPart}) {
            functions.push_back({{"location", part->location},
                                 {"family", "gigabit"},
                                 {"device_id", std::string("0x") + part->device},
                                 {"subsystem_id", "0x0001"},
                                 {"revision", part->revision},
                                 {"driver", "voskn"},
                                 {"interface", std::string("vmnic") + (part == &kHub ? "33" : "14")}});
        }
        const nlohmann::json description = {
            {"settings",
             {{"loaded_drivers", {"voskn"}}, {"driver_versions", {{"voskn", "1.5.2.0"}}}, {"time_mode", "virtual"}}},
            {"functions", functions}};
        run->tmp->write("host.json", description.dump());
        if (lumora_e2e::MakeHost(run->host, {"--from", run->tmp->str() + "/host.json"}).exitCode != 0) {
            return;
        }
        run->inventory = Lumora({"-i", "-l"});
        run->hub = Update(kHub);
        run->gql = Update(kGqlPart);
    }
    static void TearDownTestSuite() {
        delete run;
        run = nullptr;
    }
};

LumoraGigabitHub::Run* LumoraGigabitHub::run = nullptr;

// ctest starts every test in a process of its own, so the group is one test and its host and
// runs are made once.
TEST_F(LumoraGigabitHub, FlashNvmPartsAreInventoriedAndTakeNoEepromImage) {
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->inventory.exitCode, 0) << run->inventory.out << run->inventory.err;
    for (const FlashNvmPart* part : {&kHub, &kGqlPart}) {
        SCOPED_TRACE(part->device);
        const size_t at = run->inventory.out.find(part->heading);
        ASSERT_NE(at, std::string::npos) << run->inventory.out;
        const std::string block = run->inventory.out.substr(at, run->inventory.out.find("\n[", at + 1) - at);
        if (part->version != nullptr) {
            EXPECT_NE(block.find(part->version), std::string::npos) << block;
        }

        const Attempt& attempt = part == &kHub ? run->hub : run->gql;
        EXPECT_EQ(attempt.update.exitCode, kConfigFileError) << attempt.update.out << attempt.update.err;
        EXPECT_NE(attempt.update.out.find("EEPROM image is not allowed for device 'Gigabit'."), std::string::npos)
            << attempt.update.out;
        ASSERT_EQ(attempt.after.size(), attempt.before.size());
        for (size_t i = 0; i < attempt.after.size(); ++i) {
            EXPECT_FALSE(attempt.before[i].empty()) << part->memory[i];
            EXPECT_EQ(attempt.after[i], attempt.before[i]) << part->memory[i] << " written";
        }
    }
}

}  // namespace
