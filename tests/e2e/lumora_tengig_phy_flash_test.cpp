// The update tool and the external PHY with a flash of its own on the 10-gigabit copper boards:
// a host with a TQF_x function (0x15AD, the PHY behind the MAC's MDIO) and a TQF_a function
// (0x15C8, the PHY shared with the firmware through the PHY token). Each flash starts with an
// older PHY image; a package whose PHY sections name newer images from `hostsim image
// --phy-firmware` needs an update, the update (with a backup) writes and verifies both flashes,
// and after a power cycle both PHYs report the new version and the package finds them up to date.
// Each update resets the PHY it wrote and ends in success.
// One host and one run of each step serve every check of the group.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lumora_exit_codes.h"
#include "model/flash_store.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

using lumora_e2e::RunResult;

// The flash part the functions are given (256 KB, so that each whole-flash read is short).
constexpr int kFlashJedec = 0x1F2300;
constexpr size_t kFlashSize = 0x40000;

struct Board {
    const char* location;
    const char* bus;  // as -location takes it
    const char* device;
    const char* mac;  // the LAN MAC the factory gives it: the backup folder's name
};
constexpr Board kBoards[] = {{"0000:63:00.0", "00:099", "15AD", "020063000000"},
                             {"0000:64:00.0", "00:100", "15C8", "020064000001"}};
constexpr const char* kOldVersion = "3.4.1.2.7";
constexpr const char* kNewVersion = "3.6.1.2.9";

// The "version" line under the device's "PHY NVM update" line of a -l listing.
std::string PhyVersion(const std::string& listing, const std::string& device) {
    const size_t at = listing.find("Device                 : " + device);
    const size_t phy = listing.find("PHY NVM update", at == std::string::npos ? 0 : at);
    const size_t version = listing.find("version              : ", phy);
    if (at == std::string::npos || phy == std::string::npos || version == std::string::npos) {
        return "";
    }
    const size_t start = version + 23;
    return listing.substr(start, listing.find('\n', start) - start);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

struct Runs {
    lumora_test::TempDir tmp;
    std::string host;
    std::vector<std::string> oldFlash;  // per board, as the chip held it before the update
    RunResult judged;
    RunResult update;
    RunResult updateA;
    std::vector<std::string> newFlash;
    std::vector<std::string> newImage;
    std::vector<nlohmann::json> phyAfterUpdate;
    RunResult inventoryAfter;
};

class LumoraTengigPhyFlash : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        runs_ = std::make_unique<Runs>();
        Runs& r = *runs_;
        r.host = r.tmp.str() + "/host";
        nlohmann::json functions = nlohmann::json::array();
        for (const Board& b : kBoards) {
            functions.push_back({{"location", b.location},
                                 {"family", "10g"},
                                 {"device_id", std::string("0x") + b.device},
                                 {"subsystem_id", "0x0001"},
                                 {"driver", "parvoxn"},
                                 {"interface", std::string("vmnic") + b.device},
                                 {"faults", {{"phy_flash_jedec", kFlashJedec}}}});
        }
        const nlohmann::json description = {
            {"settings", {{"loaded_drivers", {"parvoxn"}}, {"driver_versions", {{"parvoxn", "1.13.1.0"}}}}},
            {"functions", functions}};
        r.tmp.write("host.json", description.dump());
        const RunResult made = lumora_e2e::MakeHost(r.host, {"--from", r.tmp.str() + "/host.json"});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        // Each flash starts with an older PHY image (the chip is made here, erased, as the
        // simulated PHY would make it).
        std::string package = "CONFIG VERSION: 1.27.0\n";
        for (const Board& b : kBoards) {
            const std::string old = r.tmp.str() + "/old" + b.device + ".bin";
            ASSERT_EQ(Image(b, kOldVersion, old), 0);
            const std::string image = lumora_test::readFile(old);
            {
                std::filesystem::create_directories(std::filesystem::path(FlashPath(b)).parent_path());
                hostsim::FlashStore flash(FlashPath(b), kFlashSize);
                ASSERT_TRUE(flash.replace(0, image.data(), (uint32_t)image.size())) << FlashPath(b);
            }
            r.oldFlash.push_back(Flash(b));
            const std::string name = std::string("phy") + b.device + ".bin";
            ASSERT_EQ(Image(b, kNewVersion, r.tmp.str() + "/" + name), 0);
            r.newImage.push_back(lumora_test::readFile(r.tmp.str() + "/" + name));
            package += std::string("BEGIN DEVICE\n\tDEVICENAME: Adapter10\n\tVENDOR: 1E6C\n\tDEVICE: ") + b.device +
                       "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tPHY IMAGE: " + name +
                       "\n\tPHY VERSION: " + kNewVersion + " " + name + "\n\tRESET TYPE: REBOOT\nEND DEVICE\n";
        }
        r.tmp.write("pkg.cfg", package);

        r.judged = Lumora({"-i", "-c", "pkg.cfg", "-l"});
        // TQF_x alone with a backup first (each whole-flash read is long: one backup is enough),
        // then the whole package, in which TQF_x is up to date by its version (TQF_a, whose MAC
        // takes no update of one function alone, comes with it).
        r.update = Lumora({"-u", "-b", "-c", "pkg.cfg", "-location", kBoards[0].bus, "-l"});
        r.updateA = Lumora({"-u", "-c", "pkg.cfg", "-l"});
        for (const Board& b : kBoards) {
            r.newFlash.push_back(Flash(b));
            const nlohmann::json shown =
                nlohmann::json::parse(Hostsim({"show", r.host, b.location}).out, nullptr, false);
            r.phyAfterUpdate.push_back(shown.is_object() ? shown["parvox"].value("phy", nlohmann::json::object())
                                                         : nlohmann::json::object());
        }
        Hostsim({"power-cycle", r.host});
        r.inventoryAfter = Lumora({"-i", "-c", "pkg.cfg", "-l"});
    }
    static void TearDownTestSuite() { runs_.reset(); }

    static RunResult Lumora(const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments,
                                      lumora_e2e::HostRunOptions(runs_->tmp.str(), runs_->host));
    }
    static RunResult Hostsim(const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }
    static int Image(const Board& b, const char* version, const std::string& file) {
        return Hostsim({"image", runs_->host, b.location, "--phy-firmware", "--phy-version", version, "-o", file})
            .exitCode;
    }
    static std::string FlashPath(const Board& b) {
        return runs_->host + "/functions/" + b.location + "/memory/phy_flash.bin";
    }
    // The whole flash as the chip holds it.
    static std::string Flash(const Board& b) {
        hostsim::FlashStore flash(FlashPath(b), kFlashSize);
        std::string bytes(flash.size(), '\0');
        return flash.read(0, bytes.data(), flash.size()) ? bytes : std::string();
    }

    static std::unique_ptr<Runs> runs_;
};

std::unique_ptr<Runs> LumoraTengigPhyFlash::runs_;

TEST_F(LumoraTengigPhyFlash, TheInventoryReadsThePhyVersionFromTheImageItsFlashHolds) {
    const Runs& r = *runs_;
    ASSERT_EQ(r.judged.exitCode, kUpdateAvailable) << r.judged.out << r.judged.err;
    for (const Board& b : kBoards) {
        SCOPED_TRACE(b.device);
        EXPECT_EQ(PhyVersion(r.judged.out, b.device), kOldVersion) << r.judged.out;
    }
}

TEST_F(LumoraTengigPhyFlash, TheUpdateSavesTheOldFlashWritesTheNewImageAndVerifiesIt) {
    const Runs& r = *runs_;
    for (const RunResult* run : {&r.update, &r.updateA}) {
        EXPECT_EQ(run->exitCode, kSuccess) << run->out << run->err;
        EXPECT_EQ(Count(run->out, "PHY NVM update successful."), 1u) << run->out;
        EXPECT_EQ(Count(run->out, "PHY NVM verification finished."), 1u) << run->out;
    }
    EXPECT_EQ(Count(r.update.out, "Backup images created."), 1u) << r.update.out;
    // The backup holds the whole flash as it was, byte for byte.
    const std::string saved =
        lumora_test::readFile(r.tmp.str() + "/" + kBoards[0].mac + "/" + kBoards[0].mac + "_phy.bin");
    ASSERT_EQ(saved.size(), kFlashSize);
    EXPECT_TRUE(saved == r.oldFlash[0]) << "the backup differs from the flash it was read from";
    for (size_t i = 0; i < std::size(kBoards); ++i) {
        const Board& b = kBoards[i];
        SCOPED_TRACE(b.device);
        // The flash starts with the new image; what lies past it is left erased.
        ASSERT_EQ(r.newFlash[i].size(), kFlashSize);
        EXPECT_EQ(r.newFlash[i].substr(0, r.newImage[i].size()), r.newImage[i]);
        EXPECT_EQ(r.newFlash[i].find_first_not_of('\xFF', r.newImage[i].size()), std::string::npos);
        EXPECT_EQ(r.phyAfterUpdate[i].value("nvm_version", ""), kNewVersion) << r.phyAfterUpdate[i].dump();
    }
}

TEST_F(LumoraTengigPhyFlash, AfterAPowerCycleThePhysReportTheNewVersionAndAreUpToDate) {
    const Runs& r = *runs_;
    ASSERT_EQ(r.inventoryAfter.exitCode, kSuccess) << r.inventoryAfter.out << r.inventoryAfter.err;
    for (const Board& b : kBoards) {
        SCOPED_TRACE(b.device);
        EXPECT_EQ(PhyVersion(r.inventoryAfter.out, b.device), kNewVersion) << r.inventoryAfter.out;
    }
}

}  // namespace
