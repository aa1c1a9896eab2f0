// The update tool's inventory of the 100-gigabit adapter on the default simulated host: the
// text report's values must be what the simulated flash holds, read back independently with
// hostsim show, also after the flash's ETrack id and NVM version changed and with an NVM
// update written but not activated.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/vexa/vexa_flash_identity.h"
#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

constexpr const char* kLocation = "0000:af:00.0";

class LumoraInventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        RunResult made = lumora_e2e::MakeHost(host);
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    }

    RunOptions options() const { return lumora_e2e::HostRunOptions(tmp.str(), host); }

    // Runs the inventory and gives the console; the run must end with exit code 0.
    std::string inventory() const {
        RunResult result = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-l"}, options());
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        return result.out;
    }

    void hostsim(const std::vector<std::string>& arguments) const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }

    nlohmann::json shown() const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", host, kLocation}, {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out);
    }

    std::string flashPath() const { return host + "/functions/" + kLocation + "/memory/flash.bin"; }

    lumora_test::TempDir tmp;
    std::string host;
};

// "MM:MM:MM:MM:MM:MM" as the report prints it.
std::string macText(const std::string& mac) {
    std::string text;
    for (char c : mac) {
        if (c != ':') {
            text += (char)toupper((unsigned char)c);
        }
    }
    return text;
}

// The report's version texts of "M.mm" (hexadecimal parts as hostsim shows them): decimal
// first, then hexadecimal.
std::string versionText(const std::string& shownVersion) {
    unsigned major = 0;
    unsigned minor = 0;
    EXPECT_EQ(sscanf(shownVersion.c_str(), "%x.%x", &major, &minor), 2) << shownVersion;
    char text[32];
    snprintf(text, sizeof text, "%u.%02u(%X.%02X)", major, minor, major, minor);
    return text;
}

std::string line(const std::string& label, const std::string& value) {
    std::string padded = label;
    padded.resize(23, ' ');
    return "\t" + padded + ": " + value + "\n";
}

TEST_F(LumoraInventoryTest, ReportsWhatTheFlashHolds) {
    const std::string out = inventory();
    const nlohmann::json device = shown();
    const nlohmann::json& flash = device["flash"];
    const std::string etrack = flash["etrack"].get<std::string>().substr(2);  // "0x80018A5C"
    const std::string mac = macText(device["mac_address"].get<std::string>());

    EXPECT_NE(out.find("[00:175:00:00]: Ethernet Controller 100G for QSFP\n\tVendor                 : 1E6C\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(line("Device", "1592")), std::string::npos) << out;
    EXPECT_NE(out.find(line("LAN MAC", mac)), std::string::npos) << out;
    EXPECT_NE(out.find(line("ETrackId", etrack)), std::string::npos) << out;
    // The serial number of the PCI Express capability: the MAC address with FFFE in between.
    EXPECT_NE(out.find(line("SerialNumber", mac.substr(0, 6) + "FFFE" + mac.substr(6))), std::string::npos) << out;
    EXPECT_NE(out.find(line("NVM Version", versionText(flash["nvm_version"]))), std::string::npos) << out;
    EXPECT_NE(out.find(line("PBA", "K91258-000")), std::string::npos) << out;
    EXPECT_NE(out.find(line("NVM update", "No config file entry")), std::string::npos) << out;
    EXPECT_NE(out.find(line("  checksum", "Valid")), std::string::npos) << out;
    EXPECT_NE(out.find("\tShadow RAM inventory finished.\n"), std::string::npos) << out;
    // The VPD the PFA holds parses with a right checksum.
    EXPECT_NE(out.find(line("VPD status", "Valid")), std::string::npos) << out;
    // Nothing waits for activation on a factory-fresh adapter.
    EXPECT_EQ(out.find("Pending update (reboot)"), std::string::npos) << out;
}

TEST_F(LumoraInventoryTest, FollowsAChangedEtrackAndNvmVersion) {
    (void)inventory();  // the adapter's flash exists from its first use on
    hostsim::vexa::writeRunningNvmIdentity(flashPath(), {0x80023456, 0x4032});
    hostsim({"power-cycle", host, kLocation});

    const std::string out = inventory();
    const nlohmann::json device = shown();
    const nlohmann::json& flash = device["flash"];
    ASSERT_EQ(flash["etrack"], "0x80023456");
    ASSERT_EQ(flash["nvm_version"], "4.32");
    EXPECT_NE(out.find(line("ETrackId", "80023456")), std::string::npos) << out;
    EXPECT_NE(out.find(line("NVM Version", "4.50(4.32)")), std::string::npos) << out;
    EXPECT_NE(out.find(line("  checksum", "Valid")), std::string::npos) << out;
}

TEST_F(LumoraInventoryTest, ReportsAnUpdateWaitingForActivation) {
    (void)inventory();
    hostsim::vexa::writePendingNvmIdentity(flashPath(), {0x80031111, 0x4033});
    hostsim({"set", host, kLocation, "fault.nvm_update_pending", "1"});

    const std::string out = inventory();
    // The running identity stays; the inactive bank's ETrack id is the pending one.
    EXPECT_NE(out.find(line("ETrackId", "80018A5C")), std::string::npos) << out;
    EXPECT_NE(out.find("\tPending update (reboot):\n\t  ETrackId             : 80031111\n"), std::string::npos) << out;
}

TEST_F(LumoraInventoryTest, AnAdapterInRecoveryModeStillShowsItsIdentity) {
    hostsim({"set", host, kLocation, "fault.fw_recovery", "1"});
    const std::string out = inventory();
    const nlohmann::json device = shown();
    EXPECT_NE(out.find("DEVICE IS IN RECOVERY MODE!\n"), std::string::npos) << out;
    EXPECT_NE(out.find(line("LAN MAC", macText(device["mac_address"]))), std::string::npos) << out;
    EXPECT_NE(out.find(line("ETrackId", device["flash"]["etrack"].get<std::string>().substr(2))), std::string::npos)
        << out;
    EXPECT_NE(out.find(line("NVM Version", versionText(device["flash"]["nvm_version"]))), std::string::npos) << out;
}

TEST_F(LumoraInventoryTest, ABrokenChecksumIsReportedInvalid) {
    (void)inventory();
    hostsim::vexa::spoilShadowRamChecksum(flashPath());
    hostsim({"power-cycle", host, kLocation});

    const std::string out = inventory();
    EXPECT_NE(out.find(line("  checksum", "Invalid")), std::string::npos) << out;
}

TEST_F(LumoraInventoryTest, SecurityRevisionsOfEachSignedModuleWhenThePackageAsksForThem) {
    // A package whose section for the adapter asks for the minimum security revisions.
    tmp.write("package.cfg",
              "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Test\n\tVENDOR: 1E6C\n\tDEVICE: 1592\n"
              "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n\tMINSREV: TRUE\nEND DEVICE\n");
    RunResult result = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-c", "package.cfg", "-l"}, options());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const nlohmann::json device = shown();
    const struct {
        const char* Shown;
        const char* Reported;
    } modules[] = {{"option_rom", "Option ROM"}, {"netlist", "Netlist"}, {"nvm", "Flat NVM"}};
    EXPECT_NE(result.out.find(line("MinSREV update", "Update Not Available")), std::string::npos) << result.out;
    for (const auto& m : modules) {
        nlohmann::json module;
        for (const auto& candidate : device["flash"]["modules"]) {
            if (candidate["name"] == m.Shown) {
                module = candidate;
            }
        }
        ASSERT_FALSE(module.is_null()) << m.Shown;
        char expected[160];
        snprintf(expected, sizeof expected,
                 "\t  %s\n\t      MinSREV          : 0x%X\n\t      SREV             : 0x%X\n", m.Reported,
                 module["minimum_security_revision"].get<unsigned>(), module["security_revision"].get<unsigned>());
        EXPECT_NE(result.out.find(expected), std::string::npos) << m.Reported << "\n" << result.out;
    }
}

// A package that names an option-ROM FLB file and no component: the adapter's own combo (PXE
// and UEFI in its option ROM) is checked against the FLB, not an empty one.
TEST_F(LumoraInventoryTest, AnFlbWithoutConfiguredComponentsIsCheckedForTheAdaptersCombo) {
    hostsim({"image", host, kLocation, "--flb", "--orom-version", "1.3.0", "-o", tmp.str() + "/orom.flb"});
    tmp.write("package.cfg",
              "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Test\n\tVENDOR: 1E6C\n\tDEVICE: 1592\n"
              "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n\tOROM IMAGE: " +
                  tmp.str() + "/orom.flb\nEND DEVICE\n");
    RunResult result = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-c", "package.cfg", "-l"}, options());
    EXPECT_NE(result.out.find("Config file doesn't have any OROM components specified for device 'Test'. Tool will "
                              "use current device's combo set for the OROM update.\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("Unsupported OROM Combo Image"), std::string::npos) << result.out;
    // The adapter's PXE image with the state its checksum gave when the option ROM was read.
    EXPECT_NE(result.out.find(line("  PXE", "2.4.16, checksum Valid")), std::string::npos) << result.out;
}

// hostsim's FLB files of combo versions older and newer than the adapter's 1.515.0 are read and
// compared (the inventory names the FLB's CIVD); one whose CIVD record is damaged is refused
// with the fault named, not in silence.
TEST_F(LumoraInventoryTest, FlbFilesOfOtherComboVersionsAreReadAndADamagedOneIsNamed) {
    const std::string package = "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Test\n\tVENDOR: 1E6C\n"
                                "\tDEVICE: 1592\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n\tOROM IMAGE: " +
                                tmp.str() + "/orom.flb\nEND DEVICE\n";
    tmp.write("package.cfg", package);
    for (const char* version : {"1.3.0", "2.0.0"}) {  // each field is tried in the unit tests
        SCOPED_TRACE(version);
        hostsim({"image", host, kLocation, "--flb", "--orom-version", version, "-o", tmp.str() + "/orom.flb"});
        RunResult result = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-c", "package.cfg", "-l"}, options());
        EXPECT_EQ(result.exitCode, 51) << result.out;
        EXPECT_NE(result.out.find(line("  CIVD", version)), std::string::npos) << result.out;
    }
    // The name area's last word made non-zero, the record still summing to 0.
    std::string flb = lumora_test::readFile(tmp.str() + "/orom.flb");
    const size_t civd = flb.find("$CIV");
    ASSERT_NE(civd, std::string::npos);
    flb[civd + 73] = (char)(flb[civd + 73] + 1);
    flb[civd + 4] = (char)(flb[civd + 4] - 1);
    tmp.write("orom.flb", flb);
    RunResult refused = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-c", "package.cfg", "-l"}, options());
    EXPECT_EQ(refused.exitCode, 23) << refused.out;
    EXPECT_NE(refused.out.find("Error:   OROM image file [" + tmp.str() +
                               "/orom.flb] cannot be used: the CIVD record's word at byte 72 is not 0"),
              std::string::npos)
        << refused.out;
}

}  // namespace
