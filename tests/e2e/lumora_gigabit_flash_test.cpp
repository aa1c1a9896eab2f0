// The update tool on the gigabit preset's flash-NVM parts, on one simulated host for the whole
// group: the inventory of gqab 0x1533, gqag 0x15F2 and the chipset hubs (NVM version, ETrack
// id, checksum; the three hubs on the platform's bus an adapter each); a combo NVM image hostsim makes for gqab (the maker's blank MAC words and
// placeholder part number, a new firmware module) written with the adapter's settings kept, the
// new firmware handed over to the running one and running after a power cycle, and the same for
// gqag 0x15F2; and the -b backup of the whole flash as it was. A refused firmware is the module
// tests' (test_tremix_flash_write).
#include <gtest/gtest.h>

#include <cctype>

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

constexpr const char* kGqab = "0000:30:00.0";
constexpr const char* kGqabBus = "00:048";
constexpr const char* kGqabHeading = "[00:048:00:00]: Gigabit Ethernet Controller (gqab)\n\tVendor ";
constexpr const char* kGqag = "0000:33:00.0";
constexpr const char* kGqagBus = "00:051";
constexpr const char* kGqagHeading = "[00:051:00:00]: Gigabit Ethernet Controller (gqag)\n\tVendor ";

std::string Package(const std::string& image, const char* device = "1533") {
    return std::string("CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Gigabit\n\tVENDOR: 1E6C\n\tDEVICE: ") +
           device + "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: " + image + "\nEND DEVICE\n";
}

// A device's block of an inventory's console, from its heading to the next device's.
std::string Block(const std::string& out, const std::string& heading) {
    const size_t at = out.rfind(heading);
    if (at == std::string::npos) {
        return "";
    }
    return out.substr(at, out.find("\n[", at + 1) - at);
}

class LumoraGigabitFlash : public ::testing::Test {
protected:
    struct Run {
        std::unique_ptr<lumora_test::TempDir> tmp;
        std::string host;
        RunResult before;          // -i -l of gqab on the factory host
        RunResult gqag;            // -i -l of gqag
        RunResult hubs;            // -i -l of the chipset hubs
        RunResult pending;         // -i -c with the new image
        RunResult update;          // -u -b -c with the new image
        RunResult after;           // -i -c after the power cycle
        nlohmann::json shown;      // hostsim show of gqab after the power cycle
        RunResult gqagPending;     // -i -c of gqag with its new image
        RunResult gqagUpdate;      // -u -c of gqag
        RunResult gqagAfter;       // -i -c of gqag after the power cycle
        nlohmann::json gqagShown;  // hostsim show of gqag after the power cycle
    };
    static Run* run;

    static RunResult Lumora(const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments,
                                      lumora_e2e::HostRunOptions(run->tmp->str(), run->host));
    }
    static RunResult Hostsim(const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }
    static nlohmann::json FlashNvm(const char* location = kGqab) {
        RunResult shown = Hostsim({"show", run->host, location});
        return nlohmann::json::parse(shown.out)["vosk"];
    }

    static void SetUpTestSuite() {
        run = new Run;
        run->tmp = std::make_unique<lumora_test::TempDir>();
        run->host = run->tmp->str() + "/host";
        if (lumora_e2e::MakeHost(run->host, {"--preset", "gigabit"}).exitCode != 0) {
            return;
        }
        // Each run takes only the bus it is about: gqab, gqag, and the platform's bus 0 with the hubs.
        run->before = Lumora({"-i", "-location", kGqabBus, "-l"});
        run->gqag = Lumora({"-i", "-location", kGqagBus, "-l"});
        run->hubs = Lumora({"-i", "-location", "00:000", "-l"});
        const std::string dir = run->tmp->str();
        Hostsim({"image", run->host, kGqab, "--raw", "--nvm-version", "1.64", "--etrack", "0x80000D60", "--fw-version",
                 "3.20", "-o", dir + "/new.bin"});
        run->tmp->write("pkg.cfg", Package("new.bin"));
        // The runs on gqab alone: the rest of the preset is the first inventory's.
        run->pending = Lumora({"-i", "-c", "pkg.cfg", "-location", kGqabBus, "-l"});
        run->update = Lumora({"-u", "-b", "-c", "pkg.cfg", "-location", kGqabBus, "-l"});
        // gqag's combo image, on its bus alone, before the same power cycle.
        Hostsim({"image", run->host, kGqag, "--raw", "--nvm-version", "1.64", "--etrack", "0x80000D60", "--fw-version",
                 "3.20", "-o", dir + "/gqag.bin"});
        run->tmp->write("gqag.cfg", Package("gqag.bin", "15F2"));
        run->gqagPending = Lumora({"-i", "-c", "gqag.cfg", "-location", kGqagBus, "-l"});
        run->gqagUpdate = Lumora({"-u", "-c", "gqag.cfg", "-location", kGqagBus, "-l"});
        Hostsim({"power-cycle", run->host});
        run->after = Lumora({"-i", "-c", "pkg.cfg", "-location", kGqabBus, "-l"});
        run->shown = FlashNvm();
        run->gqagAfter = Lumora({"-i", "-c", "gqag.cfg", "-location", kGqagBus, "-l"});
        run->gqagShown = FlashNvm(kGqag);
    }
    // The checks of one run; ctest starts every test in a process of its own, so the group is
    // one test and the host and its runs are made once.
    static void CheckInventoryShowsTheFlashNvmPartsAndTheChipsetHubs();
    static void CheckComboImageIsWrittenKeepingSettingsAndTheNewFirmwareRuns();
    static void CheckBackupHoldsTheWholeFlashAsItWas();
    static void CheckGqagTakesItsComboImageKeepingSettings();
    static void TearDownTestSuite() {
        delete run;
        run = nullptr;
    }
};

LumoraGigabitFlash::Run* LumoraGigabitFlash::run = nullptr;

void LumoraGigabitFlash::CheckInventoryShowsTheFlashNvmPartsAndTheChipsetHubs() {
    const struct {
        const RunResult* run;
        const char* heading;
        const char* version;
        const char* etrack;
    } rows[] = {
        {&run->before, kGqabHeading, "1.99(1.63)", "80000D2A"},
        {&run->gqag, kGqagHeading, "1.99(1.63)", "80000D2A"},
        // The hubs' words live in the platform flash; their generation keeps no ETrack id.
        {&run->hubs, "[00:000:26:00]: Gigabit Ethernet Controller (gqhb2lan)\n\tVendor ", "1.06(1.06)", "00000000"},
        {&run->hubs, "[00:000:31:06]: Gigabit Ethernet Controller (gqhs)\n\tVendor ", "1.06(1.06)", "00000000"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.run->exitCode, kSuccess) << row.run->out;
        const std::string block = Block(row.run->out, row.heading);
        ASSERT_FALSE(block.empty()) << row.heading << row.run->out;
        EXPECT_NE(block.find(std::string("\tNVM Version            : ") + row.version + "\n"), std::string::npos)
            << block;
        EXPECT_NE(block.find(std::string("\tETrackId               : ") + row.etrack + "\n"), std::string::npos)
            << block;
        EXPECT_NE(block.find("\t  checksum             : Valid"), std::string::npos) << block;
    }
    // The three hubs share the platform's bus but each keeps its own NVM: each is an adapter of
    // its own, inventoried from its own flash, none taken for another's function.
    EXPECT_EQ(run->hubs.out.find("Device already inventoried."), std::string::npos) << run->hubs.out;
    for (const char* hub : {"[00:000:25:00]: Gigabit Ethernet Controller (gqz)\n",
                            "[00:000:26:00]: Gigabit Ethernet Controller (gqhb2lan)\n",
                            "[00:000:31:06]: Gigabit Ethernet Controller (gqhs)\n"}) {
        EXPECT_NE(run->hubs.out.find(std::string(hub) + "\tFlash inventory started.\n"), std::string::npos)
            << hub << run->hubs.out;
    }
}

void LumoraGigabitFlash::CheckComboImageIsWrittenKeepingSettingsAndTheNewFirmwareRuns() {
    EXPECT_EQ(run->pending.exitCode, kUpdateAvailable) << run->pending.out;
    EXPECT_EQ(run->update.exitCode, kSuccess) << run->update.out << run->update.err;
    EXPECT_NE(run->update.out.find("\tFlash update successful.\n"), std::string::npos) << run->update.out;
    EXPECT_EQ(run->after.exitCode, kSuccess) << run->after.out;
    const std::string before = Block(run->before.out, kGqabHeading);
    const std::string after = Block(run->after.out, kGqabHeading);
    for (const char* line : {"\tETrackId               : 80000D60\n", "(1.64)\n", "Update Not Available",
                             "\t  checksum             : Valid"}) {
        EXPECT_NE(after.find(line), std::string::npos) << line << after;
    }
    // The image's MAC words are blank and its part number a placeholder: the adapter's stay.
    for (const char* field : {"\tLAN MAC                : ", "\tPBA                    : "}) {
        const size_t at = before.find(field);
        ASSERT_NE(at, std::string::npos) << before;
        const std::string line = before.substr(at, before.find('\n', at) - at);
        EXPECT_NE(after.find(line), std::string::npos) << line << after;
    }
    // The new module ran from the free area; the old module's place is the free area now.
    const nlohmann::json& nvm = run->shown["flash_nvm"];
    EXPECT_EQ(nvm["firmware"], "valid") << nvm;
    EXPECT_EQ(nvm["firmware_version"], "3.20") << nvm;
    EXPECT_EQ(nvm["word_0x10"], "0x8090") << nvm;
    EXPECT_EQ(nvm["word_0x40"], "0x8010") << nvm;
}

// -b saved the whole flash as it was: both shadow-RAM banks, the option ROM and the firmware
// that ran before the update, read through the flash registers.
void LumoraGigabitFlash::CheckBackupHoldsTheWholeFlashAsItWas() {
    // The backup is named after the adapter's MAC address, as the host description gives it.
    const nlohmann::json described =
        nlohmann::json::parse(lumora_test::readFile(run->host + "/functions/0000:30:00.0/function.json"));
    std::string mac;
    for (char c : described["mac_address"].get<std::string>()) {
        if (c != ':') {
            mac += (char)toupper((unsigned char)c);
        }
    }
    const std::string backup = lumora_test::readFile(run->tmp->str() + "/" + mac + "/" + mac + ".bin");
    ASSERT_EQ(backup.size(), 2u << 20);
    // The old module at 64 KB with its version word (3.18) at byte 0x290 of it.
    EXPECT_EQ((uint8_t)backup.at(0x10000 + 0x290), 0x12);
    EXPECT_EQ((uint8_t)backup.at(0x10000 + 0x290 + 1), 0x03);
    // The option ROM's signature at 8 KB, and the shadow RAM's bank signature in bank 0.
    EXPECT_EQ((uint8_t)backup.at(0x2000), 0x55);
    EXPECT_EQ((uint8_t)backup.at(0x2001), 0xAA);
    EXPECT_EQ((uint8_t)backup.at(2 * 0x12 + 1) & 0xC0, 0x40);
}

// gqag: the combo image goes in with the adapter's MAC words and part number kept, its new
// firmware runs after the power cycle, and the inventory then finds nothing to update.
void LumoraGigabitFlash::CheckGqagTakesItsComboImageKeepingSettings() {
    EXPECT_EQ(run->gqagPending.exitCode, kUpdateAvailable) << run->gqagPending.out;
    EXPECT_EQ(run->gqagUpdate.exitCode, kSuccess) << run->gqagUpdate.out << run->gqagUpdate.err;
    EXPECT_NE(run->gqagUpdate.out.find("\tFlash update successful.\n"), std::string::npos) << run->gqagUpdate.out;
    EXPECT_EQ(run->gqagAfter.exitCode, kSuccess) << run->gqagAfter.out;
    const std::string before = Block(run->gqag.out, kGqagHeading);
    const std::string after = Block(run->gqagAfter.out, kGqagHeading);
    for (const char* line : {"\tETrackId               : 80000D60\n", "(1.64)\n", "Update Not Available",
                             "\t  checksum             : Valid"}) {
        EXPECT_NE(after.find(line), std::string::npos) << line << after;
    }
    for (const char* field : {"\tLAN MAC                : ", "\tPBA                    : "}) {
        const size_t at = before.find(field);
        ASSERT_NE(at, std::string::npos) << before;
        const std::string line = before.substr(at, before.find('\n', at) - at);
        EXPECT_NE(after.find(line), std::string::npos) << line << after;
    }
    const nlohmann::json& nvm = run->gqagShown["flash_nvm"];
    EXPECT_EQ(nvm["firmware"], "valid") << nvm;
    EXPECT_EQ(nvm["firmware_version"], "3.20") << nvm;
}

// One host, one run of each program step, every check on it.
TEST_F(LumoraGigabitFlash, FlashNvmPartsAreInventoriedUpdatedAndBackedUp) {
    {
        SCOPED_TRACE("InventoryShowsTheFlashNvmPartsAndTheChipsetHubs");
        CheckInventoryShowsTheFlashNvmPartsAndTheChipsetHubs();
    }
    {
        SCOPED_TRACE("ComboImageIsWrittenKeepingSettingsAndTheNewFirmwareRuns");
        CheckComboImageIsWrittenKeepingSettingsAndTheNewFirmwareRuns();
    }
    {
        SCOPED_TRACE("BackupHoldsTheWholeFlashAsItWas");
        CheckBackupHoldsTheWholeFlashAsItWas();
    }
    {
        SCOPED_TRACE("GqagTakesItsComboImageKeepingSettings");
        CheckGqagTakesItsComboImageKeepingSettings();
    }
}

}  // namespace
