// The update tool on the embedded 10-gigabit generations of the tengig host, TQF_x (0x15AB at
// 3f:00.0) and TQF_a (0x15C2 at 40:00.0), whose NVM their manageability firmware owns: the
// inventory reads each shadow RAM through the firmware, a package naming `hostsim image` NVM
// images is judged required, one update writes both through the firmware, and the
// power-cycled adapters run the new ETrack id with their own MAC addresses and part number,
// TQF_a with its feature list in place. The host holds only these two functions; one host
// and one run of each step are shared by the checks (CTest runs the group as one test).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumora_exit_codes.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

using lumora_e2e::RunResult;

struct Port {
    const char* location;
    const char* device;
    const char* interfaceName;
    const char* macType;
    const char* etrack;  // the factory's
};
constexpr Port kTqfX = {"0000:3f:00.0", "15AB", "vmnic7", "7", "800015AB"};
constexpr Port kTqfA = {"0000:40:00.0", "15C2", "vmnic8", "8", "800015C2"};
constexpr Port kPorts[] = {kTqfX, kTqfA};

// TQF_a's feature list: the pointer word and the list it names (length word and three
// id/value pairs) in the factory shadow RAM.
constexpr uint32_t kWordFeatureList = 0x49;
constexpr uint32_t kFeatureListAt = 0x400;
constexpr uint32_t kFeatureListWords = 7;

std::string Section(const Port& p, const std::string& image) {
    return std::string("BEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: ") + p.device +
           "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: " + image + "\n\tRESET TYPE: REBOOT\nEND DEVICE\n";
}

// The inventory block of a function: from its device line to the next heading (its last
// line with its newline).
std::string Block(const std::string& console, const Port& p) {
    const size_t at = console.find(std::string("\tDevice                 : ") + p.device + "\n");
    if (at == std::string::npos) {
        return "";
    }
    const size_t end = console.find("\n[", at);
    return console.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// The lines of a block that name what the adapter keeps across an update.
std::vector<std::string> OwnSettings(const std::string& block) {
    std::vector<std::string> lines;
    std::istringstream text(block);
    for (std::string line; std::getline(text, line);) {
        for (const char* name : {"LAN MAC", "Alt MAC", "PBA"}) {
            if (line.rfind(std::string("\t") + name + " ", 0) == 0) {
                lines.push_back(line);
            }
        }
    }
    return lines;
}

struct Runs {
    lumora_test::TempDir tmp;
    std::string host;
    RunResult inventoryBefore;
    std::vector<uint16_t> featuresBefore;
    RunResult judged;
    RunResult update;
    std::string updateLog;
    RunResult inventoryAfter;
    std::vector<uint16_t> featuresAfter;
};

class LumoraTqfUpdate : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        runs_ = std::make_unique<Runs>();
        Runs& r = *runs_;
        // The two functions as the tengig preset places them, so that each run brings up
        // only the adapters under test.
        nlohmann::json functions = nlohmann::json::array();
        for (const Port& p : kPorts) {
            functions.push_back({{"location", p.location},
                                 {"family", "10g"},
                                 {"device_id", std::string("0x") + p.device},
                                 {"subsystem_id", "0x0001"},
                                 {"revision", "0x01"},
                                 {"mac_type", p.macType},
                                 {"driver", "parvoxn"},
                                 {"interface", p.interfaceName}});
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

        r.inventoryBefore = Lumora({"-i", "-l"});
        r.featuresBefore = FlashWords(kTqfA);
        std::string package = "CONFIG VERSION: 1.27.0\n";
        for (const Port& p : kPorts) {
            const std::string image = std::string("new_") + p.device + ".bin";
            Hostsim({"image", r.host, p.location, "--etrack", "0x80020000", "-o", r.tmp.str() + "/" + image});
            package += Section(p, image);
        }
        r.tmp.write("package.cfg", package);
        r.judged = Lumora({"-i", "-c", "package.cfg", "-l"});
        r.update = Lumora({"-u", "-c", "package.cfg", "-l", "update.log"});
        r.updateLog = lumora_test::readFile(r.tmp.str() + "/update.log");
        Hostsim({"power-cycle", r.host});
        r.inventoryAfter = Lumora({"-i", "-c", "package.cfg", "-l"});
        r.featuresAfter = FlashWords(kTqfA);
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
    // The feature-list pointer and the list's words in the function's flash (shadow-RAM bank
    // 0; the file keeps every byte inverted).
    static std::vector<uint16_t> FlashWords(const Port& p) {
        const std::string bytes = lumora_test::readFile(runs_->host + "/functions/" + p.location + "/memory/flash.bin");
        std::vector<uint16_t> words;
        auto word = [&](uint32_t i) -> uint16_t {
            if (2 * i + 1 >= bytes.size()) {
                return 0;
            }
            const uint8_t low = (uint8_t) ~(uint8_t)bytes[2 * i];
            const uint8_t high = (uint8_t) ~(uint8_t)bytes[2 * i + 1];
            return (uint16_t)(low | high << 8);
        };
        words.push_back(word(kWordFeatureList));
        for (uint32_t i = 0; i < kFeatureListWords; i++) {
            words.push_back(word(kFeatureListAt + i));
        }
        return words;
    }

    static std::unique_ptr<Runs> runs_;
};
std::unique_ptr<Runs> LumoraTqfUpdate::runs_;

TEST_F(LumoraTqfUpdate, TheInventoryReadsBothShadowRamsThroughTheFirmware) {
    const Runs& r = *runs_;
    EXPECT_EQ(r.inventoryBefore.exitCode, kSuccess) << r.inventoryBefore.out;
    for (const Port& p : kPorts) {
        SCOPED_TRACE(p.device);
        const std::string block = Block(r.inventoryBefore.out, p);
        ASSERT_FALSE(block.empty()) << r.inventoryBefore.out;
        for (const std::string& line : {std::string("\tETrackId               : ") + p.etrack + "\n",
                                        std::string("\tNVM Version            : 3.16(3.10)\n"),
                                        std::string("\tPBA                    : G12345-001\n"),
                                        std::string("\t  checksum             : Valid\n")}) {
            EXPECT_NE(block.find(line), std::string::npos) << line << block;
        }
        EXPECT_EQ(block.find("\tLAN MAC                : 000000000000\n"), std::string::npos) << block;
    }
    EXPECT_EQ(r.featuresBefore.front(), kFeatureListAt) << "TQF_a's feature-list pointer";
}

TEST_F(LumoraTqfUpdate, APackageWithNewerImagesIsJudgedRequiredForBoth) {
    const Runs& r = *runs_;
    EXPECT_EQ(r.judged.exitCode, kUpdateAvailable) << r.judged.out;
    for (const Port& p : kPorts) {
        SCOPED_TRACE(p.device);
        const std::string block = Block(r.judged.out, p);
        for (const char* line :
             {"\tNVM update             : Update Required\n", "\t  ETrackID             : 80020000\n"}) {
            EXPECT_NE(block.find(line), std::string::npos) << line << block;
        }
    }
}

// TQF_a's word 0x49 is its feature-list pointer: an image validation that took it for the
// high half of a minimum security revision would refuse the image.
TEST_F(LumoraTqfUpdate, OneRunUpdatesBothAndThePowerCycledAdaptersKeepTheirOwnSettings) {
    const Runs& r = *runs_;
    EXPECT_EQ(r.update.exitCode, kSuccess) << r.update.out << r.updateLog;
    size_t successes = 0;
    for (size_t at = r.updateLog.find("\tFlash update successful.\n"); at != std::string::npos;
         at = r.updateLog.find("\tFlash update successful.\n", at + 1)) {
        ++successes;
    }
    EXPECT_EQ(successes, 2u) << r.updateLog;
    EXPECT_NE(r.updateLog.find("A reboot is required to complete the update process.\n"), std::string::npos)
        << r.updateLog;

    EXPECT_EQ(r.inventoryAfter.exitCode, kSuccess) << r.inventoryAfter.out;
    for (const Port& p : kPorts) {
        SCOPED_TRACE(p.device);
        const std::string before = Block(r.inventoryBefore.out, p);
        const std::string after = Block(r.inventoryAfter.out, p);
        for (const char* line : {"\tETrackId               : 80020000\n", "\t  checksum             : Valid\n",
                                 "\tNVM update             : Update Not Available\n"}) {
            EXPECT_NE(after.find(line), std::string::npos) << line << after;
        }
        EXPECT_EQ(OwnSettings(after), OwnSettings(before));
        EXPECT_EQ(OwnSettings(after).size(), 3u) << after;
    }
    EXPECT_EQ(r.featuresAfter, r.featuresBefore) << "TQF_a's feature list";
}

}  // namespace
