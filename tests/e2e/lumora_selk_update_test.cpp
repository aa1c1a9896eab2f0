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
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lumora_exit_codes.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

constexpr const char* kLocation = "0000:5e:00.0";
constexpr const char* kHeading = "[00:094:00:00]: Ethernet Controller 40G for SFP\n\tVendor ";

constexpr uint32_t kMinimumRevisionFirst = 0x60;
constexpr uint32_t kMinimumRevisionLast = 0x6F;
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
    nlohmann::json Show() const {
        const RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", host, kLocation}, {});
        const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
        return j.is_object() ? j : nlohmann::json::object();
    }
    // The settings an update keeps, as the flash holds them.
    std::string Kept() const {
        const nlohmann::json flash = Show().value("flash", nlohmann::json::object());
        nlohmann::json kept;
        for (const char* name : {"mac_addresses", "pba", "pf_allocations", "oem_field", "feature_records"}) {
            kept[name] = flash.value(name, nlohmann::json());
        }
        return kept.dump();
    }
    // Gives the image's first basic bank other PF allocations, other OEM bits and other
    // feature-record values (where it has them) than the adapter's, so that what the adapter
    // holds after an update shows which side each came from.
    static void ChangeSettingsInImage(const std::string& path) {
        std::string bytes = lumora_test::readFile(path);
        ASSERT_GE(bytes.size(), 0x10000u);
        auto word = [&](uint32_t w) { return (uint16_t)((uint8_t)bytes[2 * w] | (uint8_t)bytes[2 * w + 1] << 8); };
        auto put = [&](uint32_t w, uint16_t v) {
            bytes[2 * w] = (char)(uint8_t)v;
            bytes[2 * w + 1] = (char)(uint8_t)(v >> 8);
        };
        const uint32_t area = word(0x48);
        ASSERT_LT(area + 6, 0x8000u) << "no PF allocation area";
        // The OEM field's low bits, which the preservation rules of both MAC types keep.
        put(area + 4, (uint16_t)(word(area + 4) ^ 0x0001));
        const uint32_t block = area + 5 + word(area + 5);
        ASSERT_LT(block + 1, 0x8000u);
        put(block + 1, (uint16_t)(word(block + 1) ^ 0x0303));
        // Feature records: the PFA's TLV 0 on the flat layout, else behind word 0x49.
        uint32_t first = 0;
        uint32_t pairs = 0;
        if ((word(0) & 0x1000) != 0) {
            const uint32_t pfa = word(0x40);
            for (uint32_t at = pfa + 1; at + 1 < 0x8000 && at < pfa + word(pfa) && word(at) != 0xFFFF;
                 at += 2 + word(at + 1)) {
                if (word(at) == 0) {
                    first = at + 2;
                    pairs = word(at + 1) / 2;
                    break;
                }
            }
        } else if ((word(0x49) & 0x7FFF) != 0x7FFF) {
            const uint32_t at = (word(0x49) & 0x8000) != 0 ? (uint32_t)(word(0x49) & 0x7FFF) << 11 : word(0x49);
            first = at + 1;
            pairs = at < 0x8000 ? word(at) / 2 : 0;
        }
        for (uint32_t i = 0; i < pairs && first + 2 * i + 1 < 0x8000; ++i) {
            put(first + 2 * i + 1, (uint16_t)(word(first + 2 * i + 1) ^ 0x0010));
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The minimal security revision words 0x60-0x6F of the image's first basic bank: each gets
    // a value of its own, which the adapter's words (0 or a revision) never hold.
    static void ChangeMinimumRevisionWordsInImage(const std::string& path) {
        std::string bytes = lumora_test::readFile(path);
        ASSERT_GE(bytes.size(), 0x10000u);
        for (uint32_t w = kMinimumRevisionFirst; w <= kMinimumRevisionLast; ++w) {
            bytes[2 * w] = (char)(uint8_t)w;
            bytes[2 * w + 1] = (char)0x7E;
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The minimal security revision words of the adapter's shadow RAM as its valid bank holds
    // them (the chip's file keeps every byte inverted).
    std::vector<uint16_t> MinimumRevisionWords() const {
        const std::string flash = Flash();
        const uint32_t bank = std::stoul(Show()["flash"].value("valid_bank", "0"), nullptr, 16);
        std::vector<uint16_t> words;
        for (uint32_t w = kMinimumRevisionFirst; w <= kMinimumRevisionLast && bank + 2 * w + 1 < flash.size(); ++w) {
            words.push_back((uint16_t) ~((uint8_t)flash[bank + 2 * w] | (uint8_t)flash[bank + 2 * w + 1] << 8));
        }
        return words;
    }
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
    const std::string settings = Kept();
    Image("new40.bin", {"--etrack", "0x80000200", "--nvm-version", "6.01"});
    ASSERT_NO_FATAL_FAILURE(ChangeSettingsInImage(tmp.str() + "/new40.bin"));
    Package("new40.bin");

    RunResult inventory = Lumora({"-i", "-c", "pkg40.cfg", "-l"});
    EXPECT_EQ(inventory.exitCode, kUpdateAvailable) << inventory.out;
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
    EXPECT_EQ(Kept(), settings) << "MACs, PBA, PF allocations, OEM field or feature records not kept";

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

// Images the adapter must not take are refused before anything is written: signed headers that
// name another device, and an EMP image of a security revision below the adapter's minimum
// (which leaves the factory at the revision of its modules, 1).
TEST_F(LumoraSelkUpdateTest, ImagesTheAdapterMustNotTakeAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> image;
        int exitCode;
    };
    const Case cases[] = {
        {"another device", {"--device-id", "0x1583"}, kFlashBadImage},
        {"lower EMP revision", {"--emp-srev", "0"}, kLowerSecurityRevision},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--etrack", "0x80000200"};
        arguments.insert(arguments.end(), c.image.begin(), c.image.end());
        Image("refused.bin", arguments);
        Package("refused.bin");
        RunResult update = Lumora({"-u", "-c", "pkg40.cfg", "-l"});
        EXPECT_EQ(update.exitCode, c.exitCode) << update.out;
        EXPECT_TRUE(Flash() == factoryFlash) << "the flash is as it was";
    }
}

// Other 40-gigabit parts a host description makes: a MAC type 0x50003 function whose chip was
// made flat (module 14 written in place, its basic banks inside it; the layout asked for in the
// description or with hostsim set before the chip is first used) and a QSFP+ part with feature
// records. An image that carries other settings than the adapter's, other minimal revision
// words and signed modules of a higher security revision than the running ones is written and
// verified: the firmware keeps the minimal revision words of its MAC type's modules (0x50003:
// 0x62-0x6F, modules 7, 8, 16-19 and 21; 0x50001: 0x60-0x67, modules 1, 2, 7 and 21), which the
// verification leaves out, and takes the image's others; the adapter keeps its settings and runs
// the new revision.
struct OtherPart {
    const char* name;
    const char* deviceId;
    const char* macType;
    bool flat;
    bool layoutInDescription;
    uint32_t firstKeptMinimum;  // the minimal revision words the firmware keeps, to 0x6F or 0x67
    uint32_t lastKeptMinimum;
};

class LumoraSelkOtherPartTest : public LumoraSelkUpdateTest, public ::testing::WithParamInterface<OtherPart> {
protected:
    void SetUp() override {
        const OtherPart& part = GetParam();
        host = tmp.str() + "/other";
        nlohmann::json function = {{"location", kLocation},    {"family", "40g"},       {"device_id", part.deviceId},
                                   {"subsystem_id", "0x0001"}, {"revision", "0x02"},    {"mac_type", part.macType},
                                   {"driver", "selkn"},        {"interface", "vmnic2"}, {"bar0_size", "0x400000"}};
        if (part.flat && part.layoutInDescription) {
            function["faults"] = {{"nvm_layout", 1}};
        }
        const nlohmann::json description = {{"settings",
                                             {{"loaded_drivers", {"selkn"}},
                                              {"driver_versions", {{"selkn", "2.6.5.0-1OEM.800.1.0.20613240"}}},
                                              {"time_mode", "virtual"}}},
                                            {"functions", {function}}};
        tmp.write("other.json", description.dump());
        Hostsim({"create", host, "--from", tmp.str() + "/other.json"});
        if (part.flat && !part.layoutInDescription) {
            Hostsim({"set", host, kLocation, "fault.nvm_layout", "1"});
        }
        ASSERT_EQ(Show()["flash"].value("layout", ""), part.flat ? "flat" : "structured");
    }
    void OtherPackage(const std::string& image) const {
        tmp.write("other.cfg", std::string("CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Other40\n\tVENDOR: "
                                           "1E6C\n\tDEVICE: ") +
                                   (GetParam().deviceId + 2) + "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: " +
                                   image + "\n\tRESET TYPE: REBOOT\nEND DEVICE\n");
    }
};

TEST_P(LumoraSelkOtherPartTest, TheUpdateEndsWithTheImageAndTheAdaptersSettings) {
    const std::string settings = Kept();
    ASSERT_NE(settings.find("0xFFF1"), std::string::npos) << "no feature records to keep: " << settings;
    Image("other.bin", {"--etrack", "0x80000200", "--nvm-version", "6.01", "--srev", "2"});
    ASSERT_NO_FATAL_FAILURE(ChangeSettingsInImage(tmp.str() + "/other.bin"));
    ASSERT_NO_FATAL_FAILURE(ChangeMinimumRevisionWordsInImage(tmp.str() + "/other.bin"));
    const std::vector<uint16_t> minimums = MinimumRevisionWords();
    OtherPackage("other.bin");
    RunResult update = Lumora({"-u", "-c", "other.cfg", "-l"});
    EXPECT_EQ(update.exitCode, kSuccess) << update.out;
    EXPECT_NE(update.out.find("\tFlash update successful.\n"), std::string::npos) << update.out;

    Hostsim({"power-cycle", host});
    const nlohmann::json after = Show();
    EXPECT_EQ(after["firmware"].value("firmware_mode", ""), "normal");
    EXPECT_EQ(after["flash"].value("layout", ""), GetParam().flat ? "flat" : "structured");
    EXPECT_TRUE(after["flash"].value("checksum_valid", false));
    EXPECT_EQ(Kept(), settings) << "MACs, PBA, PF allocations, OEM field or feature records not kept";
    int signedModules = 0;
    for (const nlohmann::json& m : after["flash"]["modules"]) {
        if (m.contains("header") && (m["id"] == 14 || m["id"] == 21)) {
            ++signedModules;
            EXPECT_EQ(m["header"].value("security_revision", 0), 2) << "module " << m["id"];
        }
    }
    EXPECT_EQ(signedModules, 1) << "the EMP image in force: module 14 on the flat layout, else 21";
    const std::vector<uint16_t> written = MinimumRevisionWords();
    ASSERT_EQ(written.size(), minimums.size());
    for (uint32_t w = kMinimumRevisionFirst; w <= kMinimumRevisionLast; ++w) {
        const bool kept = w >= GetParam().firstKeptMinimum && w <= GetParam().lastKeptMinimum;
        EXPECT_EQ(written[w - kMinimumRevisionFirst], kept ? minimums[w - kMinimumRevisionFirst] : 0x7E00 | w)
            << "word 0x" << std::hex << w << (kept ? " the firmware's own" : " the image's");
    }
    RunResult inventory = Lumora({"-i", "-c", "other.cfg", "-l"});
    EXPECT_EQ(inventory.exitCode, kSuccess) << "the flash is the image\n" << inventory.out;
    EXPECT_NE(inventory.out.find("\tETrackId               : 80000200\n"), std::string::npos) << inventory.out;
}

INSTANTIATE_TEST_SUITE_P(
    Parts, LumoraSelkOtherPartTest,
    ::testing::Values(OtherPart{"FlatFromTheDescription", "0x37D2", "0x50003", true, true, 0x62, 0x6F},
                      OtherPart{"FlatSetBeforeFirstUse", "0x37D2", "0x50003", true, false, 0x62, 0x6F},
                      OtherPart{"QsfpStructured", "0x1583", "0x50001", false, false, 0x60, 0x67}),
    [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(inventory.exitCode, kUpdateAvailable) << inventory.out;
    const size_t recovery = inventory.out.find(kRecoveryHeading);
    ASSERT_NE(recovery, std::string::npos) << inventory.out;
    const std::string block = inventory.out.substr(recovery, inventory.out.find("\n[", recovery) - recovery);
    for (const char* line : {"\tNVM update             : Update Required\n", "\t  ETrackID             : 80000200"}) {
        EXPECT_NE(block.find(line), std::string::npos) << line << block;
    }

    RunResult update = Lumora({"-u", "-c", "pkg40.cfg", "-l"});
    EXPECT_EQ(update.exitCode, kNextUpdateAvailable) << update.out << update.err;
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
