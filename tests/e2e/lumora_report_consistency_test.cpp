// One run, one story: what the update tool says on the console (its messages with -l), what
// its XML report (-o, checked with xmllint) says of each module and of the reset still needed,
// and its exit code agree, and a failure names its cause. Runs on the default simulated host.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lumora_exit_codes.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

namespace fs = std::filesystem;
using lumora_e2e::RunResult;

constexpr const char* k100G = "0000:af:00.0";
constexpr const char* kPackage100G =
    "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: 1592\n"
    "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n\tNVM IMAGE: new.bin\nEND DEVICE\n";

// The text of the first element `name` of a report ("<name> 1 </name>" gives "1").
std::string Element(const std::string& report, const std::string& name) {
    const std::string open = "<" + name + ">";
    const size_t at = report.find(open);
    if (at == std::string::npos) {
        return "";
    }
    const size_t end = report.find("</" + name + ">", at);
    std::string text = report.substr(at + open.size(), end - at - open.size());
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The value of attribute `name` in the first tag that starts with `tag` ("<Module type=\"NVM\"").
std::string Attribute(const std::string& report, const std::string& tag, const std::string& name) {
    const size_t at = report.find(tag);
    if (at == std::string::npos) {
        return "";
    }
    const size_t close = report.find('>', at);
    const size_t value = report.find(name + "=\"", at);
    if (value == std::string::npos || value > close) {
        return "";
    }
    const size_t start = value + name.size() + 2;
    return report.substr(start, report.find('"', start) - start);
}

// The report's Instance element of the 100-gigabit adapter (bus 175).
std::string Instance100G(const std::string& report) {
    const size_t at = report.find("bus=\"175\"");
    if (at == std::string::npos) {
        return "";
    }
    return report.substr(at, report.find("</Instance>", at) - at);
}

class ReportConsistency : public ::testing::Test {
protected:
    void SetUp() override { host = MakeHost("host"); }

    std::string MakeHost(const std::string& name) const {
        const std::string path = tmp.str() + "/" + name;
        const RunResult made = lumora_e2e::MakeHost(path);
        EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
        return path;
    }
    RunResult Hostsim(const std::vector<std::string>& arguments) const {
        const RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r;
    }
    RunResult Lumora(const std::vector<std::string>& arguments, const std::string& on) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, lumora_e2e::HostRunOptions(tmp.str(), on));
    }
    nlohmann::json Flash(const std::string& on) const {
        return nlohmann::json::parse(Hostsim({"show", on, k100G}).out, nullptr, false)["flash"];
    }
    // A newer NVM image for the 100-gigabit adapter and its package, in the working folder.
    void NewerImage() const {
        Hostsim(
            {"image", host, k100G, "--etrack", "0x80020000", "--nvm-version", "4.50", "-o", tmp.str() + "/new.bin"});
        tmp.write("pkg.cfg", kPackage100G);
    }
    // An update run with the messages on the console and the report; the report must be well
    // formed whatever the run's outcome.
    RunResult Update(const std::string& on, std::vector<std::string> extra = {}) {
        fs::remove(tmp.str() + "/report.xml");
        std::vector<std::string> arguments = {"-u", "-c", "pkg.cfg", "-l", "-o", "report.xml"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const RunResult run = Lumora(arguments, on);
        report = lumora_test::readFile(tmp.str() + "/report.xml");
        if (lumora_e2e::HaveXmllint()) {
            EXPECT_EQ(lumora_e2e::XmlFaults(tmp.str() + "/report.xml"), "") << report;
        }
        return run;
    }
    // What a failed device shows: the failed line and no successful one, no module reported
    // as a success, the NVM module failed with the run's exit code, and the power cycle the
    // console asks for in the report as well.
    void ExpectFailedAndPowerCycleAsked(const RunResult& run) const {
        EXPECT_EQ(run.exitCode, kUpdateError) << run.out;
        EXPECT_NE(run.out.find("\tDevice update failed.\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Device update successful."), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Power cycle the adapter and run the inventory."), std::string::npos) << run.out;
        EXPECT_EQ(report.find("result=\"Success\""), std::string::npos) << report;
        const size_t nvm = report.find("<Module type=\"NVM\"");
        ASSERT_NE(nvm, std::string::npos) << report;
        EXPECT_EQ(report.find("<Status result=\"Fail\" id=\"6\">", nvm), report.find("<Status", nvm)) << report;
        EXPECT_EQ(Element(report, "PowerCycleRequired"), "1") << report;
        EXPECT_EQ(Element(report, "RebootRequired"), "0") << report;
    }

    lumora_test::TempDir tmp;
    std::string host;
    std::string report;
};

// The firmware answers a reset level it does not define after the switch to the new banks:
// the run cannot say which reset starts the new image, so nothing of it reads as a success.
TEST_F(ReportConsistency, AResetLevelTheFirmwareDoesNotDefineFailsTheDeviceEverywhere) {
    NewerImage();
    Hostsim({"set", host, k100G, "fault.update_reset_level", "3"});
    const RunResult run = Update(host);
    EXPECT_NE(run.out.find("Error:   The adapter asked for a reset of an unknown type (3) after the activation.\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("The new image was activated, but the reset it still needs is not known."),
              std::string::npos)
        << run.out;
    ExpectFailedAndPowerCycleAsked(run);
    EXPECT_EQ(run.out.find("is required to complete the update process"), std::string::npos) << run.out;
}

// A cut at the activation's last step: the adapter no longer answers. The report shows the
// adapter as the run left it (its versions and addresses as read before the update, not the
// zeros of a silent adapter) and asks for the power cycle the console names.
TEST_F(ReportConsistency, ACutAtTheActivationLeavesTheAdapterAsReadAndAsksForThePowerCycle) {
    NewerImage();
    const std::string reference = MakeHost("reference");
    const uint32_t before = Flash(reference)["flash_steps"].get<uint32_t>();
    ASSERT_EQ(Update(reference).exitCode, 0);
    const uint32_t steps = Flash(reference)["flash_steps"].get<uint32_t>() - before;

    ASSERT_EQ(Lumora({"-i", "-o", "before.xml"}, host).exitCode, 0);
    const std::string inventory = Instance100G(lumora_test::readFile(tmp.str() + "/before.xml"));
    const std::string version = Attribute(inventory, "<Module type=\"NVM\"", "version");
    const std::string mac = Attribute(inventory, "<MAC ", "address");
    ASSERT_FALSE(version.empty()) << inventory;
    ASSERT_FALSE(mac.empty()) << inventory;

    Hostsim({"set", host, k100G, "fault.power_loss_after", std::to_string(steps)});
    const RunResult cut = Update(host);
    ASSERT_TRUE(Flash(host).value("power_lost", false)) << cut.out;
    ExpectFailedAndPowerCycleAsked(cut);
    EXPECT_EQ(Attribute(Instance100G(report), "<Module type=\"NVM\"", "version"), version) << report;
    EXPECT_EQ(Attribute(Instance100G(report), "<MAC ", "address"), mac) << report;
}

// A backup that cannot be written names why, before the line that the update was not taken.
TEST_F(ReportConsistency, ABackupThatCannotBeMadeNamesTheCause) {
    NewerImage();
    // The adapter's backup folder (named after its MAC address, in the working folder) is a file.
    ASSERT_EQ(Lumora({"-i", "-o", "before.xml"}, host).exitCode, 0);
    const std::string mac =
        Attribute(Instance100G(lumora_test::readFile(tmp.str() + "/before.xml")), "<MAC ", "address");
    ASSERT_EQ(mac.size(), 12u);
    tmp.write(mac, "not a folder");
    const RunResult run = Update(host, {"-b"});
    EXPECT_NE(run.exitCode, 0) << run.out;
    const size_t cause = run.out.find("could not be created: Not a directory.\n");
    EXPECT_NE(cause, std::string::npos) << run.out;
    EXPECT_LT(cause, run.out.find("Creation of image backup copy failed, update not taken.")) << run.out;
    EXPECT_EQ(report.find("result=\"Success\""), std::string::npos) << report;
}

// The bus of -location is decimal: "00:18" is bus 18, where nothing is, and the run ends with
// the code for no device found; the gigabit adapter on bus 0x18 is "00:024".
TEST_F(ReportConsistency, ALocationWithNothingOnItsBusEndsWithDeviceNotFound) {
    const RunResult none = Lumora({"-i", "-location", "00:18", "-l"}, host);
    EXPECT_EQ(none.exitCode, 19) << none.out;
    EXPECT_NE(none.out.find("Warning: No device was found at the specified location.\n"), std::string::npos)
        << none.out;
    const RunResult found = Lumora({"-i", "-location", "00:024", "-l"}, host);
    EXPECT_EQ(found.exitCode, 0) << found.out;
    EXPECT_NE(found.out.find("[00:024:00:00]: "), std::string::npos) << found.out;
    EXPECT_EQ(found.out.find("[00:175:00:00]: "), std::string::npos) << found.out;
}

// Families whose update sets no reset of its own (40-gigabit, Tqe, gqai, gqab): the package's
// RESET TYPE decides the closing line, and the report's reset elements say the same. Each
// adapter is updated twice on one host, on its own bus: without the keyword (no closing line)
// and with it (a newer image).
TEST_F(ReportConsistency, WhereTheFamilySetsNoResetTheResetTypeDecidesTheClosingLine) {
    const std::string gigabit = tmp.str() + "/gigabit";
    ASSERT_EQ(lumora_e2e::MakeHost(gigabit, {"--preset", "gigabit"}).exitCode, 0);
    struct Family {
        const char* name;
        const char* location;
        const char* bus;  // -location
        const char* device;
        const char* keyword;             // the image's keyword in the section
        std::vector<std::string> image;  // hostsim image options but the ETrack id
        const char* etracks[2];          // of the two images, the second newer
    };
    const Family families[] = {
        {"40G", "0000:5e:00.0", "00:094", "1572", "NVM IMAGE", {}, {"0x80000200", "0x80000300"}},
        {"Tqe", "0000:3b:00.0", "00:059", "1563", "NVM IMAGE", {"--fw-version", "2.7"}, {"0x80020000", "0x80030000"}},
        {"gqai",
         "0000:18:00.0",
         "00:024",
         "1521",
         "EEP IMAGE",
         {"--eep", "--nvm-version", "1.64"},
         {"0x80000D60", "0x80000D70"}},
        {"gqab",
         "0000:30:00.0",
         "00:048",
         "1533",
         "NVM IMAGE",
         {"--raw", "--nvm-version", "1.64", "--fw-version", "3.20"},
         {"0x80000D60", "0x80000D70"}},
    };
    struct Reset {
        const char* line;  // the RESET TYPE line, or empty
        const char* closing;
        const char* reboot;
        const char* powerCycle;
    };
    const Reset resets[] = {
        {"", nullptr, "0", "0"},
        {"\tRESET TYPE: POWER\n", "A power cycle is required to complete the update process.\n", "0", "1"},
    };
    for (const Family& f : families) {
        for (size_t i = 0; i < std::size(resets); ++i) {
            SCOPED_TRACE(std::string(f.name) + (resets[i].line[0] != '\0' ? " with RESET TYPE" : " without"));
            std::vector<std::string> image = {"image", gigabit, f.location, "--etrack", f.etracks[i]};
            image.insert(image.end(), f.image.begin(), f.image.end());
            image.insert(image.end(), {"-o", tmp.str() + "/image.bin"});
            Hostsim(image);
            tmp.write("pkg.cfg",
                      std::string("CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: A\n\tVENDOR: 1E6C\n") +
                          "\tDEVICE: " + f.device + "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\t" + f.keyword +
                          ": image.bin\n" + resets[i].line + "END DEVICE\n");
            const RunResult run = Update(gigabit, {"-location", f.bus});
            EXPECT_EQ(run.exitCode, 0) << run.out;
            EXPECT_NE(run.out.find("\tDevice update successful.\n"), std::string::npos) << run.out;
            if (resets[i].closing != nullptr) {
                EXPECT_NE(run.out.find(resets[i].closing), std::string::npos) << run.out;
            } else {
                EXPECT_EQ(run.out.find("is required to complete the update process"), std::string::npos) << run.out;
            }
            EXPECT_EQ(Element(report, "RebootRequired"), resets[i].reboot) << report;
            EXPECT_EQ(Element(report, "PowerCycleRequired"), resets[i].powerCycle) << report;
        }
    }
}

}  // namespace
