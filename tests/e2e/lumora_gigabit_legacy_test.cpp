// The update tool on the `gigabit` preset's older parts and virtual functions, one host for
// the group: the legacy gqa (Microwire EEPROM) and gqb (SPI EEPROM) are inventoried with
// their EEPROM and matched against EEPROM images hostsim writes for them (a Microwire EEPROM
// counts as a physical EEPROM too), an inventory writes nothing, and the virtual functions of
// gqai and gqn are refused by name and location without changing the run's result; an update
// of the legacy parts stops before it writes, for want of preservation rules.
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

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

struct Legacy {
    const char* location;
    const char* deviceId;
    const char* heading;  // the console's heading of the function
    const char* mac;
    const char* kind;  // the EEPROM as the simulated adapter shows it
};
const Legacy kLegacy[] = {
    {"0000:26:00.0", "100E", "[00:038:00:00]: Gigabit Ethernet Controller (gqa)\n", "020026000014", "microwire"},
    {"0000:2a:00.0", "1076", "[00:042:00:00]: Gigabit Ethernet Controller (gqb)\n", "02002A000018", "spi"},
};

class LumoraGigabitLegacyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tmp = std::make_unique<lumora_test::TempDir>();
        host = tmp->str() + "/host";
        RunResult made = lumora_e2e::MakeHost(host, {"--preset", "gigabit"});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        std::string package = "CONFIG VERSION: 1.27.0\n";
        for (const Legacy& l : kLegacy) {
            Hostsim({"show", host, l.location});  // the EEPROM is made as the adapter first powers on
            const std::string image = std::string(l.deviceId) + ".eep";
            Hostsim({"image", host, l.location, "--eep", "--nvm-version", "1.64", "--etrack", "0x80000D60", "-o",
                     tmp->str() + "/" + image});
            package += std::string("BEGIN DEVICE\n\tDEVICENAME: ") + l.deviceId +
                       "\n\tVENDOR: 1E6C\n\tDEVICE: " + l.deviceId +
                       "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tEEP IMAGE: " + image + "\nEND DEVICE\n";
        }
        tmp->write("pkg.cfg", package);
        for (const Legacy& l : kLegacy) {
            before.push_back(Eeprom(l.location));
        }
        // One inventory of the whole host serves the group.
        inventory = Lumora({"-i", "-c", "pkg.cfg", "-l"});
    }
    static void TearDownTestSuite() { tmp.reset(); }

    static RunOptions options() { return lumora_e2e::HostRunOptions(tmp->str(), host); }
    static RunResult Lumora(const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, options());
    }
    static RunResult Hostsim(const std::vector<std::string>& arguments) {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r;
    }
    static std::string Eeprom(const char* location) {
        return lumora_test::readFile(host + "/functions/" + location + "/memory/eeprom.bin");
    }
    // The last block of the console under a heading (the inventory's device list comes last).
    static std::string Block(const std::string& out, const std::string& heading) {
        const size_t at = out.rfind(heading);
        if (at == std::string::npos) {
            return "";
        }
        return out.substr(at, out.find("\n[", at) - at);
    }

    static std::unique_ptr<lumora_test::TempDir> tmp;
    static std::string host;
    static std::vector<std::string> before;  // the legacy parts' EEPROMs before the inventory
    static RunResult inventory;
};

std::unique_ptr<lumora_test::TempDir> LumoraGigabitLegacyTest::tmp;
std::string LumoraGigabitLegacyTest::host;
std::vector<std::string> LumoraGigabitLegacyTest::before;
RunResult LumoraGigabitLegacyTest::inventory;

TEST_F(LumoraGigabitLegacyTest, LegacyEepromsAreMatchedWithTheirImagesAndTheVfsRefused) {
    for (const Legacy& l : kLegacy) {
        const nlohmann::json shown = nlohmann::json::parse(Hostsim({"show", host, l.location}).out)["vosk"];
        EXPECT_EQ(shown["nvm"]["kind"], l.kind) << l.location;
    }
    EXPECT_EQ(inventory.exitCode, kUpdateAvailable) << inventory.out << inventory.err;
    EXPECT_EQ(inventory.out.find("EEPROM image is not allowed"), std::string::npos) << inventory.out;
    for (size_t i = 0; i < std::size(kLegacy); ++i) {
        const Legacy& l = kLegacy[i];
        const std::string block = Block(inventory.out, l.heading);
        ASSERT_FALSE(block.empty()) << l.heading << inventory.out;
        for (const std::string& line :
             {std::string("\tDevice                 : ") + l.deviceId + "\n",
              std::string("\tLAN MAC                : ") + l.mac + "\n", std::string("\tPBA                    : "),
              std::string("\tEEPROM update          : Update Required\n"),
              std::string("\t  checksum             : Valid"), std::string("\t  ETrackID             : 80000D60")}) {
            EXPECT_NE(block.find(line), std::string::npos) << line << block;
        }
        EXPECT_EQ(Eeprom(l.location), before[i]) << l.location << ": an inventory writes nothing";
    }
    // The virtual functions (gqai's port 0's first at 18:10.0, gqn's at 1b:10.0): refused by
    // location and never listed, the run's result staying the legacy parts'.
    for (const char* line : {"Warning: Virtual function is not supported: [00:024:16:00] Unknown Device\n",
                             "Warning: Virtual function is not supported: [00:027:16:00] Unknown Device\n"}) {
        EXPECT_NE(inventory.out.find(line), std::string::npos) << line << inventory.out;
    }
    EXPECT_EQ(inventory.out.find("[00:024:16:00]: "), std::string::npos) << "never listed as a device";
    EXPECT_EQ(inventory.out.find("[00:027:16:00]: "), std::string::npos);
}

// The update tool has no preservation rules for the legacy parts: their update stops before a
// word is written and says why.
TEST_F(LumoraGigabitLegacyTest, ALegacyUpdateSaysItHasNoPreservationRules) {
    const RunResult update = Lumora({"-u", "-c", "pkg.cfg", "-l"});
    EXPECT_NE(update.exitCode, 0) << update.out;
    for (size_t i = 0; i < std::size(kLegacy); ++i) {
        const Legacy& l = kLegacy[i];
        const size_t at = update.out.find(std::string(l.heading) + "\tEEPROM update started.\n");
        ASSERT_NE(at, std::string::npos) << l.heading << update.out;
        const std::string step = update.out.substr(at, update.out.find("\n[", at) - at);
        EXPECT_NE(step.find("\tNo preservation rules for this adapter; nothing was written.\n"
                            "Error:   \tEEPROM update failed."),
                  std::string::npos)
            << step;
        EXPECT_EQ(Eeprom(l.location), before[i]) << l.location << ": nothing written";
    }
}

}  // namespace
