// The update tool's update of the default host's 40-gigabit adapter (0x1572 at 0000:5e:00.0)
// from images hostsim image writes for it: the inventory says an update is required, the
// update writes the image with the adapter's own settings kept and asks for a reboot, and
// after a power cycle the adapter runs the new NVM with its MAC address and part number; the
// running image and an older one are not written, a backup taken with -b puts the old
// firmware back, and a locked-down adapter and an image for another device are refused. An
// adapter whose EMP image was damaged is found in recovery and restored with the identity of
// its secure section.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

constexpr const char* kLocation = "0000:5e:00.0";
constexpr const char* kHeading = "[00:094:00:00]: Ethernet Controller 40G for SFP\n\tVendor ";

constexpr int kSuccess = 0;
constexpr int kUpdateRequired = 51;
constexpr int kBadImage = 23;
constexpr int kLockdown = 29;
constexpr int kRunAgain = 50;
constexpr const char* kRecoveryHeading =
    "[00:094:00:00]: Ethernet Controller 40G for SFP\nDEVICE IS IN RECOVERY MODE!\n";

class LumoraSelkUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        Hostsim({"create", host});
        Hostsim({"set", host, "time_mode", "virtual"});
        RunResult made = Lumora({"-i"});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        factoryFlash = Flash();
        ASSERT_FALSE(factoryFlash.empty());
    }

    RunOptions options() const { return lumora_e2e::HostRunOptions(tmp.str(), host); }
    RunResult Lumora(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, options());
    }
    void Hostsim(const std::vector<std::string>& arguments) const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    void Image(const std::string& name, std::vector<std::string> arguments) const {
        std::vector<std::string> command = {"image", host, kLocation};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.insert(command.end(), {"-o", tmp.str() + "/" + name});
        Hostsim(command);
    }
    void Package(const std::string& image, const std::vector<std::string>& lines = {}) const {
        std::string text =
            "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter40\n\tVENDOR: 1E6C\n\tDEVICE: 1572\n"
            "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: " +
            image + "\n\tRESET TYPE: REBOOT\n";
        for (const std::string& line : lines) {
            text += "\t" + line + "\n";
        }
        tmp.write("pkg40.cfg", text + "END DEVICE\n");
    }
    std::string Flash() const { return lumora_test::readFile(host + "/functions/" + kLocation + "/memory/flash.bin"); }
    // The 40-gigabit block of an inventory's console, from its heading to the next device's.
    static std::string Block(const std::string& out) {
        const size_t heading = out.find(kHeading);
        if (heading == std::string::npos) {
            return "";
        }
        return out.substr(heading, out.find("\n[", heading) - heading);
    }

    lumora_test::TempDir tmp;
    std::string host;
    std::string factoryFlash;
};

TEST_F(LumoraSelkUpdateTest, ANewerImageIsWrittenWithTheAdaptersSettingsKept) {
    const std::string before = Block(Lumora({"-i", "-l"}).out);
    ASSERT_NE(before.find("\tLAN MAC                : 02005E000002\n"), std::string::npos) << before;
    Image("new40.bin", {"--etrack", "0x80000200", "--nvm-version", "6.01"});
    Package("new40.bin");

    RunResult inventory = Lumora({"-i", "-c", "pkg40.cfg", "-l"});
    EXPECT_EQ(inventory.exitCode, kUpdateRequired) << inventory.out;
    EXPECT_NE(Block(inventory.out).find("Update Required"), std::string::npos) << inventory.out;

    RunResult update = Lumora({"-u", "-c", "pkg40.cfg", "-l"});
    EXPECT_EQ(update.exitCode, kSuccess) << update.out << update.err;
    EXPECT_NE(update.out.find("A reboot is required to complete the update process."), std::string::npos) << update.out;
    EXPECT_TRUE(Flash() != factoryFlash) << "the flash was written";

    Hostsim({"power-cycle", host});
    const std::string after = Block(Lumora({"-i", "-l"}).out);
    for (const char* line : {"\tETrackId               : 80000200\n", "\tLAN MAC                : 02005E000002\n",
                             "\tPBA                    : H54321-002\n", "\t  checksum             : Valid"}) {
        EXPECT_NE(after.find(line), std::string::npos) << line << after;
    }
    EXPECT_NE(after.find("(6.01)"), std::string::npos) << after;

    // The image it now runs is not written again.
    const std::string written = Flash();
    RunResult again = Lumora({"-u", "-c", "pkg40.cfg", "-l"});
    EXPECT_EQ(again.exitCode, kSuccess) << again.out;
    EXPECT_TRUE(Flash() == written) << "nothing written again";
}

TEST_F(LumoraSelkUpdateTest, AnOlderImageIsNotWrittenWithoutTheDowngradeKeyword) {
    Image("old40.bin", {"--etrack", "0x80000100"});
    Package("old40.bin");
    RunResult update = Lumora({"-u", "-c", "pkg40.cfg", "-l"});
    EXPECT_EQ(update.exitCode, kSuccess) << update.out;
    EXPECT_TRUE(Flash() == factoryFlash) << "the flash is as it was";
}

// -b first saves the flash into a folder named after the adapter's MAC address; that copy,
// given back with the downgrade keyword, puts the old firmware back with the settings kept.
TEST_F(LumoraSelkUpdateTest, ABackupTakenBeforeAnUpdatePutsTheOldFirmwareBack) {
    Image("new40.bin", {"--etrack", "0x80000200", "--nvm-version", "6.01"});
    Package("new40.bin");
    RunResult update = Lumora({"-u", "-b", "-c", "pkg40.cfg", "-l"});
    EXPECT_EQ(update.exitCode, kSuccess) << update.out;
    EXPECT_NE(update.out.find("\tBackup images created.\n"), std::string::npos) << update.out;
    ASSERT_TRUE(std::ifstream(tmp.str() + "/02005E000002/02005E000002.bin").good());
    Hostsim({"power-cycle", host});
    EXPECT_NE(Block(Lumora({"-i", "-l"}).out).find("\tETrackId               : 80000200\n"), std::string::npos);

    // Without the downgrade keyword the older copy is not written.
    Package("02005E000002/02005E000002.bin");
    const std::string updated = Flash();
    EXPECT_EQ(Lumora({"-u", "-c", "pkg40.cfg", "-l"}).exitCode, kSuccess);
    EXPECT_TRUE(Flash() == updated) << "an older image needs IMAGE DOWNGRADE";

    Package("02005E000002/02005E000002.bin", {"IMAGE DOWNGRADE: TRUE"});
    RunResult restore = Lumora({"-u", "-c", "pkg40.cfg", "-l"});
    EXPECT_EQ(restore.exitCode, kSuccess) << restore.out;
    Hostsim({"power-cycle", host});
    const std::string after = Block(Lumora({"-i", "-l"}).out);
    for (const char* line : {"\tETrackId               : 80000150\n", "\tNVM Version            : 8.80(8.50)\n",
                             "\tLAN MAC                : 02005E000002\n", "\tPBA                    : H54321-002\n"}) {
        EXPECT_NE(after.find(line), std::string::npos) << line << after;
    }
}

TEST_F(LumoraSelkUpdateTest, ALockedDownAdapterIsNotWritten) {
    Hostsim({"set", host, kLocation, "fault.fw_lockdown", "2"});
    Image("new40.bin", {"--etrack", "0x80000200"});
    Package("new40.bin");
    RunResult update = Lumora({"-u", "-c", "pkg40.cfg", "-l"});
    EXPECT_EQ(update.exitCode, kLockdown) << update.out;
    EXPECT_TRUE(Flash() == factoryFlash) << "the flash is as it was";
}

// An image whose signed headers name another device is refused before anything is written.
TEST_F(LumoraSelkUpdateTest, AnImageForAnotherDeviceIsRefused) {
    Image("other.bin", {"--etrack", "0x80000200", "--device-id", "0x1583"});
    Package("other.bin");
    RunResult update = Lumora({"-u", "-c", "pkg40.cfg", "-l"});
    EXPECT_EQ(update.exitCode, kBadImage) << update.out;
    EXPECT_TRUE(Flash() == factoryFlash) << "the flash is as it was";
}

// Replaces the first `from` in the image file with `to` (same length).
void ReplaceInFile(const std::string& path, const std::string& from, const std::string& to) {
    std::string bytes = lumora_test::readFile(path);
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << "not in " << path;
    bytes.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The EMP damage knob: 1 spoils the image's integrity word, 2 its header's module size too, a
// field the image check compares with the device's module while the firmware runs normally.
class LumoraSelkRecoveryTest : public LumoraSelkUpdateTest, public ::testing::WithParamInterface<int> {};

TEST_P(LumoraSelkRecoveryTest, ADamagedAdapterIsRestoredWithItsSecureSection) {
    Image("new40.bin", {"--etrack", "0x80000200", "--nvm-version", "6.01"});
    // The image names another MAC address and part number than the adapter's: what the adapter
    // runs afterwards comes from its secure section, not from the image.
    const std::string image = tmp.str() + "/new40.bin";
    ASSERT_NO_FATAL_FAILURE(
        ReplaceInFile(image, std::string("\x02\x00\x5E\x00\x00\x02", 6), std::string("\x02\x00\x5E\x00\xAA\x02", 6)));
    ASSERT_NO_FATAL_FAILURE(ReplaceInFile(image, "5H34120-20", "9H99999-99"));
    Package("new40.bin");
    Hostsim({"set", host, kLocation, "fault.emp_image_damaged", std::to_string(GetParam())});
    Hostsim({"power-cycle", host});

    RunResult inventory = Lumora({"-i", "-c", "pkg40.cfg", "-l"});
    EXPECT_EQ(inventory.exitCode, kUpdateRequired) << inventory.out;
    const size_t recovery = inventory.out.find(kRecoveryHeading);
    ASSERT_NE(recovery, std::string::npos) << inventory.out;
    const std::string block = inventory.out.substr(recovery, inventory.out.find("\n[", recovery) - recovery);
    for (const char* line : {"\tNVM update             : Update Required\n", "\t  ETrackID             : 80000200"}) {
        EXPECT_NE(block.find(line), std::string::npos) << line << block;
    }

    RunResult update = Lumora({"-u", "-c", "pkg40.cfg", "-l"});
    EXPECT_EQ(update.exitCode, kRunAgain) << update.out << update.err;
    for (const char* line : {"\tManufacturing data was restored successfully.\n", "\tFlash update successful.\n",
                             "Please power cycle your system now"}) {
        EXPECT_NE(update.out.find(line), std::string::npos) << line << update.out;
    }

    Hostsim({"power-cycle", host});
    RunResult after = Lumora({"-i", "-c", "pkg40.cfg", "-l"});
    EXPECT_EQ(after.exitCode, kSuccess) << "the flash is the image" << after.out;
    EXPECT_EQ(after.out.find("RECOVERY MODE"), std::string::npos) << after.out;
    const std::string running = Block(after.out);
    for (const char* line : {"\tETrackId               : 80000200\n", "\tNVM Version            : 6.01(6.01)\n",
                             "\tLAN MAC                : 02005E000002\n", "\tSAN MAC                : 02005E000042\n",
                             "\tSubvendor              : 1E6C\n", "\tSubdevice              : 0001\n",
                             "\tPBA                    : H54321-002\n", "\t  checksum             : Valid"}) {
        EXPECT_NE(running.find(line), std::string::npos) << line << after.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, LumoraSelkRecoveryTest, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "IntegrityWord" : "HeaderToo"; });

}  // namespace
