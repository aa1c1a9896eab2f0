// The update tool on the Tqd (0x1528 at 3e:00.0, as the tengig preset places it), whose NVM is
// a flash behind the MAC reached over its SPI lines: the inventory from the shadow RAM and the
// flash, a `hostsim image` NVM image judged required, the update with a backup of the flash
// that writes the modules through the free area (pointer words swapped) and the shadow RAM
// with the device's pointers kept, and after a power cycle the new ETrack id with the
// adapter's own MAC addresses. One host and one run of each step are shared by the checks
// (CTest runs the group as one test). The update moves the whole flash over the SPI lines a
// few times (backup, verification, modules): it runs in the g++ build only.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "long_pass.h"
#include "lumora_exit_codes.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

using lumora_e2e::RunResult;

constexpr const char* kLocation = "0000:3e:00.0";
constexpr const char* kMac = "02003E000006";
constexpr uint32_t kFlashBytes = 0x100000;
constexpr uint32_t kModuleBytes = 0x40000;

std::string Package(const std::string& image) {
    return "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: 1528\n"
           "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: " +
           image + "\n\tRESET TYPE: REBOOT\nEND DEVICE\n";
}

// The value of one "\tName   : value" line of the console.
std::string Field(const std::string& text, const std::string& name) {
    const size_t at = text.find("\t" + name + " ");
    if (at == std::string::npos) {
        return "<missing>";
    }
    const size_t colon = text.find(": ", at);
    return text.substr(colon + 2, text.find('\n', colon) - colon - 2);
}

uint16_t Word(const std::string& bytes, uint32_t bank, uint32_t word) {
    const uint32_t at = bank + 2 * word;
    return at + 1 < bytes.size() ? (uint16_t)((uint8_t)bytes[at] | (uint8_t)bytes[at + 1] << 8) : 0xFFFF;
}

uint32_t PointerBytes(uint16_t pointer) { return (pointer & 0x8000) != 0 ? (pointer & 0x7FFFu) * 4096 : pointer; }

// The valid shadow-RAM bank of a flash image: the first byte in 0x40-0x7F, at 0 or 4096.
uint32_t Bank(const std::string& bytes) {
    for (uint32_t at : {0u, 4096u}) {
        if (bytes.size() > at && (uint8_t)bytes[at] >= 0x40 && (uint8_t)bytes[at] <= 0x7F) {
            return at;
        }
    }
    return 0xFFFFFFFF;
}

struct Runs {
    lumora_test::TempDir tmp;
    std::string host;
    RunResult inventoryBefore;
    std::string flashBefore;
    std::string image;
    RunResult judged;
    RunResult update;
    std::string flashAfter;
    std::string backup;
    RunResult inventoryAfter;
};

class LumoraTqdUpdate : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        runs_ = std::make_unique<Runs>();
        Runs& r = *runs_;
        // The Tqd alone, with the address the tengig preset gives it.
        const nlohmann::json description = {{"settings",
                                             {{"loaded_drivers", {"parvoxn"}},
                                              {"driver_versions", {{"parvoxn", "1.13.1.0"}}},
                                              {"time_mode", "virtual"}}},
                                            {"functions",
                                             {{{"location", kLocation},
                                               {"family", "10g"},
                                               {"device_id", "0x1528"},
                                               {"subsystem_id", "0x0001"},
                                               {"revision", "0x01"},
                                               {"driver", "parvoxn"},
                                               {"interface", "vmnic6"},
                                               {"mac_address", "02:00:3e:00:00:06"}}}}};
        r.tmp.write("host.json", description.dump());
        r.host = r.tmp.str() + "/host";
        const RunResult made = lumora_e2e::MakeHost(r.host, {"--from", r.tmp.str() + "/host.json"});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        r.inventoryBefore = Lumora({"-i", "-l"});
        r.flashBefore = Flash();
        Hostsim({"image", r.host, kLocation, "--etrack", "0x80020000", "--nvm-version", "0x3021", "-o",
                 r.tmp.str() + "/new.bin"});
        r.image = lumora_test::readFile(r.tmp.str() + "/new.bin");
        r.tmp.write("package.cfg", Package("new.bin"));
        r.judged = Lumora({"-i", "-c", "package.cfg", "-l"});
        if (lumora_test::kSanitizerBuild) {
            return;  // the update's long pass over the flash runs in the g++ build
        }
        r.update = Lumora({"-u", "-b", "-c", "package.cfg", "-l"});
        r.flashAfter = Flash();
        r.backup = lumora_test::readFile(r.tmp.str() + "/" + kMac + "/" + kMac + ".bin");
        Hostsim({"power-cycle", r.host});
        // Without the package: an inventory against it would read every module back over the
        // SPI lines again.
        r.inventoryAfter = Lumora({"-i", "-l"});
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
    // The function's flash as the chip holds it (the file keeps every byte inverted).
    static std::string Flash() {
        std::string bytes = lumora_test::readFile(runs_->host + "/functions/" + kLocation + "/memory/flash.bin");
        for (char& c : bytes) {
            c = (char)~c;
        }
        return bytes;
    }
    static std::string Module(const std::string& flash, uint16_t pointerWord) {
        const uint32_t at = PointerBytes(Word(flash, Bank(flash), pointerWord));
        return flash.size() >= at + kModuleBytes ? flash.substr(at, kModuleBytes) : "<outside>";
    }
    static std::unique_ptr<Runs> runs_;
};
std::unique_ptr<Runs> LumoraTqdUpdate::runs_;

TEST_F(LumoraTqdUpdate, InventoryShowsTheShadowRamAndAnImageIsJudgedRequired) {
    const Runs& r = *runs_;
    const std::string& out = r.inventoryBefore.out;
    EXPECT_EQ(r.inventoryBefore.exitCode, kSuccess) << out << r.inventoryBefore.err;
    EXPECT_EQ(Field(out, "Device"), "1528") << out;
    EXPECT_EQ(Field(out, "LAN MAC"), kMac) << out;
    EXPECT_EQ(Field(out, "ETrackId"), "80001528") << out;
    EXPECT_EQ(Field(out, "NVM Version"), "3.01(3.01)") << out;
    EXPECT_EQ(Field(out, "PBA"), "G12345-001") << out;
    EXPECT_EQ(Field(out, "  checksum"), "Valid") << out;
    EXPECT_EQ(r.judged.exitCode, kUpdateAvailable) << r.judged.out;
    EXPECT_EQ(Field(r.judged.out, "NVM update"), "Update Required") << r.judged.out;
    EXPECT_EQ(Field(r.judged.out, "  ETrackID"), "80020000") << r.judged.out;
}

TEST_F(LumoraTqdUpdate, UpdateSwapsTheModulesAndKeepsTheAdaptersWords) {
    LUMORA_LONG_PASS_IN_GXX_BUILD("the update writes and reads back every module over the SPI lines");
    const Runs& r = *runs_;
    ASSERT_EQ(r.update.exitCode, kSuccess) << r.update.out << r.update.err;
    EXPECT_NE(r.update.out.find("Flash update successful."), std::string::npos) << r.update.out;
    ASSERT_EQ(r.flashBefore.size(), kFlashBytes);
    ASSERT_EQ(r.flashAfter.size(), kFlashBytes);
    // The backup is the flash as it was before the update.
    EXPECT_TRUE(r.backup == r.flashBefore) << "backup of " << r.backup.size() << " bytes";
    // The flash update moved the shadow RAM into the other bank.
    EXPECT_EQ(Bank(r.flashBefore), 0u);
    EXPECT_EQ(Bank(r.flashAfter), 4096u);
    // The EMP image went into the old free area, whose pointer now names the old copy; the
    // PHY firmware and the option ROM stay where they were.
    const uint32_t before = Bank(r.flashBefore);
    const uint32_t after = Bank(r.flashAfter);
    EXPECT_EQ(Word(r.flashAfter, after, 0x0F), Word(r.flashBefore, before, 0x3E));
    EXPECT_EQ(Word(r.flashAfter, after, 0x3E), Word(r.flashBefore, before, 0x0F));
    EXPECT_EQ(Word(r.flashAfter, after, 0x04), Word(r.flashBefore, before, 0x04));
    EXPECT_EQ(Word(r.flashAfter, after, 0x05), Word(r.flashBefore, before, 0x05));
    EXPECT_TRUE(Module(r.flashAfter, 0x0F) == Module(r.image, 0x0F)) << "the EMP image is the image's";
    EXPECT_TRUE(Module(r.flashAfter, 0x3E) == Module(r.flashBefore, 0x0F)) << "the free area holds the old one";
    EXPECT_TRUE(Module(r.flashAfter, 0x04) == Module(r.image, 0x04));
    // The shadow RAM takes the image's versions and keeps the adapter's MAC section.
    EXPECT_EQ(Word(r.flashAfter, after, 0x2D), 0x0000);
    EXPECT_EQ(Word(r.flashAfter, after, 0x2E), 0x8002);
    const uint16_t lan = Word(r.flashBefore, before, 0x09);
    for (uint16_t w = 1; w <= 3; w++) {
        EXPECT_EQ(Word(r.flashAfter, after, lan + w), Word(r.flashBefore, before, lan + w)) << "LAN word " << w;
    }
}

TEST_F(LumoraTqdUpdate, AfterAPowerCycleTheNewETrackRunsWithTheOldMacs) {
    LUMORA_LONG_PASS_IN_GXX_BUILD("it follows the update");
    const Runs& r = *runs_;
    const std::string& out = r.inventoryAfter.out;
    EXPECT_EQ(r.inventoryAfter.exitCode, kSuccess) << out;
    EXPECT_EQ(Field(out, "ETrackId"), "80020000") << out;
    EXPECT_EQ(Field(out, "NVM Version"), "3.02(3.02)") << out;
    EXPECT_EQ(Field(out, "LAN MAC"), Field(r.inventoryBefore.out, "LAN MAC")) << out;
    EXPECT_EQ(Field(out, "SAN MAC"), Field(r.inventoryBefore.out, "SAN MAC")) << out;
    EXPECT_EQ(Field(out, "  checksum"), "Valid") << out;
}

}  // namespace
