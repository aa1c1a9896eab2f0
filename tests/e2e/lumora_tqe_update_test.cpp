// The update tool on the default host's 10-gigabit function (Tqe 0x1563 at 3b:00.0), whose NVM
// the manageability firmware owns: a package naming a `hostsim image` NVM image is judged
// required, the update writes the shadow RAM and the signed modules through the firmware with
// a backup of the flash first and the minimum security revisions raised, the power-cycled
// adapter runs the new ETrack id with its own settings; the backup's restore, cut off by a
// power loss, leaves the adapter in recovery, and the next run rebuilds it with its MAC
// addresses while the HICR reset the package asks for is refused outside debug mode. One host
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

constexpr const char* kLocation = "0000:3b:00.0";
constexpr const char* kMac = "02003B000001";
// Module starts in the factory layout (the image keeps it): option ROM, PHY firmware, EMP
// image, each 256 KB, and the 2-KB configuration data.
constexpr uint32_t kSlot = 0x40000;
struct ModuleArea {
    const char* name;
    uint32_t offset;
    uint32_t length;
};
constexpr ModuleArea kModules[] = {
    {"option ROM", 0x10000, kSlot},
    {"PHY firmware", 0x50000, kSlot},
    {"EMP image", 0x90000, kSlot},
    {"configuration data", 0x8000, 0x800},
};

std::string Package(const std::string& image, const std::string& lines) {
    return "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: 1563\n"
           "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: " +
           image + "\n" + lines + "END DEVICE\n";
}

// The inventory block of the function: from its report heading to the next heading.
std::string Block(const std::string& console) {
    const size_t at = console.find("\tDevice                 : 1563\n");
    if (at == std::string::npos) {
        return "";
    }
    const size_t end = console.find("\n[", at);
    return console.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The lines of a block that name what the adapter keeps across an update.
std::vector<std::string> OwnSettings(const std::string& block) {
    std::vector<std::string> lines;
    std::istringstream text(block);
    for (std::string line; std::getline(text, line);) {
        for (const char* name : {"LAN MAC", "Alt MAC", "SAN MAC", "PBA", "VPD status", "VPD size"}) {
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
    std::string inventoryBefore;
    std::string flashBefore;  // as the chip holds it
    RunResult judged;
    RunResult update;
    std::string updateLog;
    std::string image;
    std::string flashAfterUpdate;
    std::string eepromChecksumAfterUpdate;
    RunResult inventoryAfter;
    RunResult restore;
    std::string restoreLog;
    std::string inventoryRestored;
    std::string flashRestored;
    RunResult cut;
    RunResult inventoryCut;
    // An update of the new image cut off inside its module writes on a second host.
    std::string tornFlash;
    RunResult tornInventory;
    RunResult tornRepair;
    std::string tornRepairedFlash;
    std::string tornRepairedInventory;
};

class LumoraTqeUpdate : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        runs_ = std::make_unique<Runs>();
        Runs& r = *runs_;
        r.host = r.tmp.str() + "/host";
        const RunResult made = lumora_e2e::MakeHost(r.host, {"--preset", "default"});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        r.inventoryBefore = Lumora({"-i", "-l"}).out;
        r.flashBefore = Flash();
        Hostsim({"image", r.host, kLocation, "--etrack", "0x80020000", "--srev", "2", "--fw-version", "2.7", "-o",
                 r.tmp.str() + "/new.bin"});
        r.image = lumora_test::readFile(r.tmp.str() + "/new.bin");
        r.tmp.write("package.cfg", Package("new.bin", "\tRESET TYPE: REBOOT\n"));
        r.judged = Lumora({"-i", "-c", "package.cfg", "-l"});
        r.update = Lumora({"-u", "-b", "-optinminsrev", "-c", "package.cfg", "-l", "update.log"});
        r.updateLog = lumora_test::readFile(r.tmp.str() + "/update.log");
        r.flashAfterUpdate = Flash();
        r.eepromChecksumAfterUpdate = Show()["parvox"]["eeprom"]["checksum"].get<std::string>();
        Hostsim({"power-cycle", r.host});
        r.inventoryAfter = Lumora({"-i", "-c", "package.cfg", "-l"});
        // The backup's image back, with the firmware-restart reset the package asks for. Its
        // modules are older than the minimums the opt-in raised: the firmware's update
        // behaviour is set to let them in. The first run loses its power inside the shadow
        // RAM (after the ETrack words, before the checksum word): the adapter comes back in
        // recovery and the second run rebuilds it.
        r.tmp.write("restore.cfg",
                    Package(std::string(kMac) + "/" + kMac + ".bin", "\tIMAGE DOWNGRADE: TRUE\n\tRESET TYPE: HICR\n"));
        Hostsim({"set", r.host, kLocation, "fault.update_behaviour", "3"});
        Hostsim({"set", r.host, kLocation, "fault.power_loss_after", "60"});
        r.cut = Lumora({"-u", "-c", "restore.cfg", "-l"});
        Hostsim({"power-cycle", r.host});
        Hostsim({"set", r.host, kLocation, "fault.power_loss_after", "0"});
        r.inventoryCut = Lumora({"-i", "-c", "restore.cfg", "-l"});
        r.restore = Lumora({"-u", "-c", "restore.cfg", "-l", "restore.log"});
        r.restoreLog = lumora_test::readFile(r.tmp.str() + "/restore.log");
        Hostsim({"power-cycle", r.host});
        r.inventoryRestored = Lumora({"-i", "-l"}).out;
        r.flashRestored = Flash();

        // The new image's update cut off after the shadow RAM, inside the modules (the EMP
        // image still the old one), on a host of its own.
        const std::string first = r.host;
        r.host = r.tmp.str() + "/torn";
        ASSERT_EQ(lumora_e2e::MakeHost(r.host, {"--preset", "default"}).exitCode, 0);
        Hostsim({"set", r.host, kLocation, "fault.power_loss_after", "4000"});
        Lumora({"-u", "-c", "package.cfg", "-l"});
        Hostsim({"power-cycle", r.host});
        Hostsim({"set", r.host, kLocation, "fault.power_loss_after", "0"});
        r.tornFlash = Flash();
        r.tornInventory = Lumora({"-i", "-c", "package.cfg", "-l"});
        r.tornRepair = Lumora({"-u", "-c", "package.cfg", "-l"});
        Hostsim({"power-cycle", r.host});
        r.tornRepairedFlash = Flash();
        r.tornRepairedInventory = Lumora({"-i", "-l"}).out;
        r.host = first;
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
    static nlohmann::json Show() {
        const RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", runs_->host, kLocation}, {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false);
    }
    // The function's flash as the chip holds it (the file keeps every byte inverted).
    static std::string Flash() {
        std::string bytes = lumora_test::readFile(runs_->host + "/functions/" + kLocation + "/memory/flash.bin");
        for (char& c : bytes) {
            c = (char)~c;
        }
        return bytes;
    }
    static std::string Area(const std::string& bytes, const ModuleArea& m) {
        return bytes.size() >= m.offset + m.length ? bytes.substr(m.offset, m.length) : "<short>";
    }

    static std::unique_ptr<Runs> runs_;
};
std::unique_ptr<Runs> LumoraTqeUpdate::runs_;

TEST_F(LumoraTqeUpdate, APackageWithANewerImageIsJudgedRequired) {
    const Runs& r = *runs_;
    EXPECT_EQ(r.judged.exitCode, kUpdateAvailable) << r.judged.out;
    const std::string block = Block(r.judged.out);
    for (const char* line : {"\tNVM update             : Update Required\n", "\t  checksum             : Valid\n",
                             "\t  ETrackID             : 80020000\n"}) {
        EXPECT_NE(block.find(line), std::string::npos) << line << block;
    }
}

TEST_F(LumoraTqeUpdate, TheUpdateWritesTheModulesThroughTheFirmwareAndAsksForAReboot) {
    const Runs& r = *runs_;
    EXPECT_EQ(r.update.exitCode, kSuccess) << r.update.out << r.updateLog;
    for (const char* line : {"\tFlash update successful.\n", "\tMinimum security revision update successful.\n",
                             "A reboot is required to complete the update process.\n"}) {
        EXPECT_NE(r.updateLog.find(line), std::string::npos) << line << r.updateLog;
    }
    // Each module of the image is in place (the firmware copied it from the free area).
    for (const ModuleArea& m : kModules) {
        EXPECT_TRUE(Area(r.flashAfterUpdate, m) == Area(r.image, m)) << m.name;
    }
    EXPECT_FALSE(Area(r.flashAfterUpdate, kModules[2]) == Area(r.flashBefore, kModules[2])) << "a new EMP image";
    EXPECT_EQ(r.eepromChecksumAfterUpdate, "valid");
}

TEST_F(LumoraTqeUpdate, ThePowerCycledAdapterRunsTheNewETrackWithItsOwnSettings) {
    const Runs& r = *runs_;
    EXPECT_EQ(r.inventoryAfter.exitCode, kSuccess) << r.inventoryAfter.out;
    const std::string before = Block(r.inventoryBefore);
    const std::string after = Block(r.inventoryAfter.out);
    ASSERT_FALSE(before.empty()) << r.inventoryBefore;
    EXPECT_NE(before.find("\tETrackId               : 80001563\n"), std::string::npos) << before;
    for (const char* line : {"\tETrackId               : 80020000\n", "\t  checksum             : Valid\n",
                             "\tNVM update             : Update Not Available\n"}) {
        EXPECT_NE(after.find(line), std::string::npos) << line << after;
    }
    EXPECT_NE(after.find(std::string("\tLAN MAC                : ") + kMac + "\n"), std::string::npos) << after;
    EXPECT_EQ(OwnSettings(after), OwnSettings(before));
}

TEST_F(LumoraTqeUpdate, TheBackupHoldsTheWholeFlashTheRunBefore) {
    const Runs& r = *runs_;
    EXPECT_NE(r.updateLog.find("\tBackup images created.\n"), std::string::npos) << r.updateLog;
    const std::string saved = lumora_test::readFile(r.tmp.str() + "/" + kMac + "/" + kMac + ".bin");
    EXPECT_EQ(saved.size(), r.flashBefore.size());
    EXPECT_TRUE(saved == r.flashBefore) << "the flash as it was before the update";
}

TEST_F(LumoraTqeUpdate, AnUpdateCutOffComesBackInRecoveryAndTheBackupRebuildsIt) {
    const Runs& r = *runs_;
    EXPECT_NE(r.cut.exitCode, kSuccess) << r.cut.out;
    EXPECT_EQ(r.inventoryCut.exitCode, kUpdateAvailable) << r.inventoryCut.out;
    EXPECT_NE(r.inventoryCut.out.find("[00:059:00:00]: Ethernet Controller 10G\nDEVICE IS IN RECOVERY MODE!\n"),
              std::string::npos)
        << r.inventoryCut.out;
    EXPECT_EQ(r.restore.exitCode, kSuccess) << r.restore.out << r.restoreLog;
    for (const char* line : {"\tManufacturing data was restored successfully.\n", "\tFlash update successful.\n",
                             "A power cycle is required to complete the update process.\n"}) {
        EXPECT_NE(r.restoreLog.find(line), std::string::npos) << line << r.restoreLog;
    }
    // The HICR reset needs the debug mode on this generation: the adapter in secure mode
    // refuses it, which the run reports without failing.
    EXPECT_NE(r.restoreLog.find("Warning: HICR reset not supported for this device.\n"), std::string::npos)
        << r.restoreLog;
    EXPECT_EQ(r.restoreLog.find("\tHICR reset successful.\n"), std::string::npos) << r.restoreLog;

    EXPECT_EQ(r.inventoryRestored.find("RECOVERY MODE"), std::string::npos) << r.inventoryRestored;
    const std::string restored = Block(r.inventoryRestored);
    EXPECT_NE(restored.find("\tETrackId               : 80001563\n"), std::string::npos) << restored;
    EXPECT_NE(restored.find("\tSAN MAC                : 02003B800001\n"), std::string::npos) << restored;
    EXPECT_EQ(OwnSettings(restored), OwnSettings(Block(r.inventoryBefore)));
    for (const ModuleArea& m : kModules) {
        EXPECT_TRUE(Area(r.flashRestored, m) == Area(r.flashBefore, m)) << m.name;
    }
}

// A cut inside the module writes leaves the new shadow RAM over the old EMP image: the
// inventory names the new ETrack id only with the line that the NVM is inconsistent, asks for
// the update, and a second update writes the modules.
TEST_F(LumoraTqeUpdate, AnUpdateCutInsideItsModulesIsShownInconsistentAndASecondUpdateMendsIt) {
    const Runs& r = *runs_;
    const ModuleArea& emp = kModules[2];
    ASSERT_TRUE(Area(r.tornFlash, emp) == Area(r.flashBefore, emp)) << "the cut came after the EMP image's write";
    EXPECT_EQ(r.tornInventory.exitCode, kUpdateAvailable) << r.tornInventory.out;
    const std::string torn = Block(r.tornInventory.out);
    for (const char* line : {"\tETrackId               : 80020000\n", "\tNVM update             : Update Required\n",
                             "\tNVM inconsistent: its modules do not match its version.\n"}) {
        EXPECT_NE(torn.find(line), std::string::npos) << line << torn;
    }
    EXPECT_EQ(r.tornRepair.exitCode, kSuccess) << r.tornRepair.out;
    for (const ModuleArea& m : kModules) {
        EXPECT_TRUE(Area(r.tornRepairedFlash, m) == Area(r.image, m)) << m.name;
    }
    const std::string repaired = Block(r.tornRepairedInventory);
    EXPECT_NE(repaired.find("\tETrackId               : 80020000\n"), std::string::npos) << repaired;
    EXPECT_EQ(repaired.find("NVM inconsistent"), std::string::npos) << repaired;
    // The whole update's inventory names no inconsistency.
    EXPECT_EQ(r.inventoryAfter.out.find("NVM inconsistent"), std::string::npos) << r.inventoryAfter.out;
}

}  // namespace
