// The update tool on the option ROMs of the gigabit parts with a flash NVM, each group on one
// simulated host made once:
// - gqag 0x15F2: a gqag whose shadow RAM names an option-ROM area (word 0x4A, knob orom_area)
//   with the factory option ROM in it, and a factory gqag without one. An option-ROM FLB file
//   that hostsim makes with a newer combo version asks for the update on the first, which is
//   written into the area and read back after a power cycle with the NVM and the firmware left
//   as they were; the second has no area, so its inventory shows no option ROM and an
//   option-ROM image for it is refused without writing the flash.
// - gqab 0x1533: the factory option ROM at 8 KB, up to the firmware module, inventoried with
//   its components and their checksums; an FLB file's newer option ROM written over it and read
//   back after a power cycle with the firmware module and the free area after it intact; and a
//   gqab whose option ROM is corrupt (knob orom_corrupt): its broken PXE checksum is reported,
//   an FLB file of the very versions it claims still finds the update required, and the update
//   mends it.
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

// A device's block of an inventory's console, from its heading to the next device's.
std::string Block(const std::string& out, const std::string& heading) {
    const size_t at = out.rfind(heading);
    if (at == std::string::npos) {
        return "";
    }
    return out.substr(at, out.find("\n[", at + 1) - at);
}

// One value line of a block ("" when the block has none).
std::string Line(const std::string& block, const std::string& label) {
    const size_t at = block.find(label);
    return at == std::string::npos ? "" : block.substr(at, block.find('\n', at) - at);
}

// A simulated host of gigabit functions with the voskn driver on the virtual clock, and the
// program runs against it.
struct FlashNvmHost {
    std::unique_ptr<lumora_test::TempDir> tmp = std::make_unique<lumora_test::TempDir>();
    std::string host = tmp->str() + "/host";

    // Each function: location, device id, interface and the knobs it is made with.
    struct Function {
        const char* location;
        const char* deviceId;
        const char* interface;
        nlohmann::json faults;
    };
    bool Make(const std::vector<Function>& list) {
        nlohmann::json functions = nlohmann::json::array();
        for (const Function& f : list) {
            nlohmann::json function = {{"location", f.location},   {"family", "gigabit"}, {"device_id", f.deviceId},
                                       {"subsystem_id", "0x0001"}, {"revision", "0x03"},  {"driver", "voskn"},
                                       {"interface", f.interface}};
            if (!f.faults.is_null()) {
                function["faults"] = f.faults;
            }
            functions.push_back(function);
        }
        const nlohmann::json description = {
            {"settings",
             {{"loaded_drivers", {"voskn"}}, {"driver_versions", {{"voskn", "1.14.2.0"}}}, {"time_mode", "virtual"}}},
            {"functions", functions}};
        tmp->write("host.json", description.dump());
        return lumora_e2e::MakeHost(host, {"--from", tmp->str() + "/host.json"}).exitCode == 0;
    }
    RunResult Lumora(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, lumora_e2e::HostRunOptions(tmp->str(), host));
    }
    static RunResult Hostsim(const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }
    nlohmann::json Show(const char* location) const {
        const RunResult shown = Hostsim({"show", host, location});
        return nlohmann::json::parse(shown.out, nullptr, false)["vosk"]["flash_nvm"];
    }
    // The update to a newer option ROM: -i -c, -u -c and -i -c after the power cycle, and
    // hostsim show of the part before and after.
    RunResult pending, update, after;
    nlohmann::json before, shown;

    std::string Flash(const char* location) const {
        return lumora_test::readFile(host + "/functions/" + location + "/memory/nor_flash.bin");
    }
    // An option-ROM FLB file for the function with the combo version given, and a package
    // naming it for the device id.
    void OptionRomPackage(const char* location, const char* comboVersion, const char* deviceId,
                          const std::string& name) const {
        const std::string dir = tmp->str();
        Hostsim({"image", host, location, "--orom", "--orom-version", comboVersion, "-o", dir + "/" + name + ".flb"});
        tmp->write(name + ".cfg", std::string("CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Gigabit\n\tVENDOR: "
                                              "1E6C\n\tDEVICE: ") +
                                      deviceId + "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tOROM IMAGE: " + dir + "/" +
                                      name + ".flb\nEND DEVICE\n");
    }
};

// The newer option ROM (1.5.0 over the factory's 1.2.0) asked for, written, verified and read
// back after the power cycle, with the firmware, the module words and the NVM's identity as
// they were.
void ExpectTheNewerOptionRomTaken(const FlashNvmHost& run, const char* heading) {
    EXPECT_EQ(run.pending.exitCode, kUpdateAvailable) << run.pending.out;
    const std::string pending = Block(run.pending.out, heading);
    ASSERT_FALSE(pending.empty()) << run.pending.out;
    EXPECT_NE(pending.find("\tOROM update            : Update Required\n\t  CIVD                 : 1.2.0\n"),
              std::string::npos)
        << pending;
    EXPECT_NE(pending.find("\tUpdate information\n\t  CIVD                 : 1.5.0\n"), std::string::npos) << pending;

    EXPECT_EQ(run.update.exitCode, kSuccess) << run.update.out << run.update.err;
    EXPECT_NE(run.update.out.find("\tOROM verification finished.\n\tOROM update successful.\n"), std::string::npos)
        << run.update.out;

    EXPECT_EQ(run.after.exitCode, kSuccess) << run.after.out;
    const std::string after = Block(run.after.out, heading);
    EXPECT_NE(after.find("\tOROM update            : Update Not Available\n\t  CIVD                 : 1.5.0\n"),
              std::string::npos)
        << after;
    EXPECT_EQ(run.before["option_rom_version"], "1.2.0") << run.before.dump();
    EXPECT_EQ(run.shown["option_rom_version"], "1.5.0") << run.shown.dump();
    for (const char* key : {"firmware_version", "firmware", "word_0x10", "word_0x40", "word_0x41"}) {
        EXPECT_EQ(run.shown[key], run.before[key]) << key << run.shown.dump();
    }
    EXPECT_EQ(run.shown["firmware"], "valid");
    for (const char* field :
         {"\tNVM Version            : ", "\tETrackId               : ", "\tLAN MAC                : "}) {
        const std::string line = Line(pending, field);
        ASSERT_FALSE(line.empty()) << pending;
        EXPECT_NE(after.find(line), std::string::npos) << field << after;
    }
}

constexpr const char* kGqagWithArea = "0000:33:00.0";
constexpr const char* kGqagWithAreaBus = "00:051";
constexpr const char* kGqagWithAreaHeading = "[00:051:00:00]: Gigabit Ethernet Controller (gqag)\n\tVendor ";
constexpr const char* kGqagNoArea = "0000:34:00.0";
constexpr const char* kGqagNoAreaBus = "00:052";
constexpr const char* kGqagNoAreaHeading = "[00:052:00:00]: Gigabit Ethernet Controller (gqag)\n\tVendor ";

class LumoraGqagOrom : public ::testing::Test {
protected:
    struct Run : FlashNvmHost {
        RunResult noAreaInventory;   // -i -c of the gqag without an area
        RunResult noAreaUpdate;      // -u -c of it
        std::string noAreaFlash[2];  // the second's flash before and after its update
    };
    static Run* run;

    static void SetUpTestSuite() {
        run = new Run;
        if (!run->Make({{kGqagWithArea, "0x15F2", "vmnic31", {{"orom_area", 1}}},
                        {kGqagNoArea, "0x15F2", "vmnic32", nullptr}})) {
            return;
        }
        run->OptionRomPackage(kGqagWithArea, "1.5.0", "15F2", "pkg");
        run->before = run->Show(kGqagWithArea);
        run->pending = run->Lumora({"-i", "-c", "pkg.cfg", "-location", kGqagWithAreaBus, "-l"});
        run->update = run->Lumora({"-u", "-c", "pkg.cfg", "-location", kGqagWithAreaBus, "-l"});
        run->noAreaInventory = run->Lumora({"-i", "-location", kGqagNoAreaBus, "-l"});
        run->noAreaFlash[0] = run->Flash(kGqagNoArea);
        run->noAreaUpdate = run->Lumora({"-u", "-c", "pkg.cfg", "-location", kGqagNoAreaBus, "-l"});
        run->noAreaFlash[1] = run->Flash(kGqagNoArea);
        FlashNvmHost::Hostsim({"power-cycle", run->host});
        run->after = run->Lumora({"-i", "-c", "pkg.cfg", "-location", kGqagWithAreaBus, "-l"});
        run->shown = run->Show(kGqagWithArea);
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
    // The factory option ROM in the area behind word 0x4A; a newer combo version is an update,
    // written into the area.
    ExpectTheNewerOptionRomTaken(*run, kGqagWithAreaHeading);

    // The gqag without an area: no option ROM to inventory, and an option-ROM image for it is
    // refused before the flash is touched.
    EXPECT_EQ(run->noAreaInventory.exitCode, kSuccess) << run->noAreaInventory.out;
    const std::string noArea = Block(run->noAreaInventory.out, kGqagNoAreaHeading);
    ASSERT_FALSE(noArea.empty()) << run->noAreaInventory.out;
    EXPECT_EQ(run->noAreaInventory.out.find("OROM"), std::string::npos) << run->noAreaInventory.out;
    EXPECT_NE(noArea.find("\tNVM Version            : 1.99(1.63)\n"), std::string::npos) << noArea;
    EXPECT_EQ(run->noAreaUpdate.exitCode, kConfigFileError) << run->noAreaUpdate.out;
    EXPECT_NE(run->noAreaUpdate.out.find("OROM image is not allowed for device 'Gigabit'."), std::string::npos)
        << run->noAreaUpdate.out;
    EXPECT_FALSE(run->noAreaFlash[0].empty());
    EXPECT_EQ(run->noAreaFlash[1], run->noAreaFlash[0]);
}

constexpr const char* kGqab = "0000:30:00.0";
constexpr const char* kGqabBus = "00:048";
constexpr const char* kGqabHeading = "[00:048:00:00]: Gigabit Ethernet Controller (gqab)\n\tVendor ";
constexpr const char* kCorrupt = "0000:31:00.0";
constexpr const char* kCorruptBus = "00:049";
constexpr const char* kCorruptHeading = "[00:049:00:00]: Gigabit Ethernet Controller (gqab)\n\tVendor ";
// The factory option ROM's lines: its combo version and its PXE and UEFI images.
constexpr const char* kFactoryOromLines =
    "\t  CIVD                 : 1.2.0\n\t  PXE                  : 2.4.16, checksum Valid\n"
    "\t  EFI                  : 1.7.21, checksum None\n";

class LumoraGqabOrom : public ::testing::Test {
protected:
    struct Run : FlashNvmHost {
        RunResult factory;         // -i of the factory gqab
        RunResult corrupt;         // -i of the gqab with the corrupt option ROM
        RunResult sameVersion[2];  // -i -c with an FLB file of the factory's versions: good, corrupt
        RunResult mend;            // -u -c of the corrupt one with it
        RunResult mended;          // -i -c of it after the power cycle
        std::string flash[2];      // the first's flash before and after
    };
    static Run* run;

    static void SetUpTestSuite() {
        run = new Run;
        if (!run->Make(
                {{kGqab, "0x1533", "vmnic28", nullptr}, {kCorrupt, "0x1533", "vmnic29", {{"orom_corrupt", 1}}}})) {
            return;
        }
        run->OptionRomPackage(kGqab, "1.5.0", "1533", "pkg");
        run->OptionRomPackage(kGqab, "1.2.0", "1533", "same");
        run->factory = run->Lumora({"-i", "-location", kGqabBus, "-l"});
        run->corrupt = run->Lumora({"-i", "-location", kCorruptBus, "-l"});
        run->sameVersion[0] = run->Lumora({"-i", "-c", "same.cfg", "-location", kGqabBus, "-l"});
        run->sameVersion[1] = run->Lumora({"-i", "-c", "same.cfg", "-location", kCorruptBus, "-l"});
        run->before = run->Show(kGqab);
        run->flash[0] = run->Flash(kGqab);
        run->pending = run->Lumora({"-i", "-c", "pkg.cfg", "-location", kGqabBus, "-l"});
        run->update = run->Lumora({"-u", "-c", "pkg.cfg", "-location", kGqabBus, "-l"});
        run->mend = run->Lumora({"-u", "-c", "same.cfg", "-location", kCorruptBus, "-l"});
        FlashNvmHost::Hostsim({"power-cycle", run->host});
        run->after = run->Lumora({"-i", "-c", "pkg.cfg", "-location", kGqabBus, "-l"});
        run->mended = run->Lumora({"-i", "-c", "same.cfg", "-location", kCorruptBus, "-l"});
        run->shown = run->Show(kGqab);
        run->flash[1] = run->Flash(kGqab);
    }
    static void TearDownTestSuite() {
        delete run;
        run = nullptr;
    }
};

LumoraGqabOrom::Run* LumoraGqabOrom::run = nullptr;

// ctest starts every test in a process of its own: the group is one test, its host and runs
// made once.
TEST_F(LumoraGqabOrom, TheOptionRomIsInventoriedUpdatedReadBackAndACorruptOneIsNotTakenAsGood) {
    ASSERT_NE(run, nullptr);
    // The factory option ROM at 8 KB with its components.
    EXPECT_EQ(run->factory.exitCode, kSuccess) << run->factory.out;
    const std::string factory = Block(run->factory.out, kGqabHeading);
    ASSERT_FALSE(factory.empty()) << run->factory.out;
    EXPECT_NE(factory.find(std::string("\tOROM update            : No config file entry\n") + kFactoryOromLines),
              std::string::npos)
        << factory;

    // A newer combo version is an update, written over it. Its area ends where the firmware
    // module begins: the running firmware, the module words and every byte from the firmware
    // module on are as they were.
    ExpectTheNewerOptionRomTaken(*run, kGqabHeading);
    constexpr size_t kFirmwareModuleAt = 0x10000;
    ASSERT_EQ(run->flash[0].size(), run->flash[1].size());
    ASSERT_GT(run->flash[0].size(), kFirmwareModuleAt);
    EXPECT_TRUE(run->flash[0].compare(kFirmwareModuleAt, std::string::npos, run->flash[1], kFirmwareModuleAt,
                                      std::string::npos) == 0);

    // The corrupt option ROM: its PXE image's checksum no longer holds, and the inventory says so.
    EXPECT_EQ(run->corrupt.exitCode, kSuccess) << run->corrupt.out;
    const std::string corrupt = Block(run->corrupt.out, kCorruptHeading);
    ASSERT_FALSE(corrupt.empty()) << run->corrupt.out;
    EXPECT_NE(corrupt.find("\t  PXE                  : 2.4.16, checksum Invalid\n"), std::string::npos) << corrupt;

    // An FLB file of the very versions the option ROM claims: the good option ROM is up to
    // date, the corrupt one is not.
    EXPECT_EQ(run->sameVersion[0].exitCode, kSuccess) << run->sameVersion[0].out;
    EXPECT_NE(Block(run->sameVersion[0].out, kGqabHeading).find("\tOROM update            : Update Not Available\n"),
              std::string::npos)
        << run->sameVersion[0].out;
    EXPECT_EQ(run->sameVersion[1].exitCode, kUpdateAvailable) << run->sameVersion[1].out;
    EXPECT_NE(Block(run->sameVersion[1].out, kCorruptHeading).find("\tOROM update            : Update Required\n"),
              std::string::npos)
        << run->sameVersion[1].out;

    // The update writes the good copy; after the power cycle it reads as the factory's.
    EXPECT_EQ(run->mend.exitCode, kSuccess) << run->mend.out << run->mend.err;
    EXPECT_NE(run->mend.out.find("\tOROM update successful.\n"), std::string::npos) << run->mend.out;
    EXPECT_EQ(run->mended.exitCode, kSuccess) << run->mended.out;
    const std::string mended = Block(run->mended.out, kCorruptHeading);
    EXPECT_NE(mended.find(std::string("\tOROM update            : Update Not Available\n") + kFactoryOromLines),
              std::string::npos)
        << mended;
}

}  // namespace
