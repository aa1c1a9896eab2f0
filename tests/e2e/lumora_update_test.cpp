// The update tool's update run (-u -c package -l log) on the default simulated host, with
// packages that hostsim image writes for the 100-gigabit adapter: what the run decides for
// the adapter's modules, what it logs, its exit code, and what is left in the adapter's flash
// (compared byte for byte and through hostsim show before and after).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

constexpr const char* kLocation = "0000:af:00.0";
// The location line of the adapter in the tool's log.
constexpr const char* kLocationLine = "[00:175:00:00]: ";
constexpr const char* kFactoryETrack = "0x80018A5C";

// Exit codes of an update run.
constexpr int kSuccess = 0;

// What one update run gave.
struct UpdateRun {
    RunResult program;          // exit code, console (out) and errors
    std::string log;            // the log file written with -l
    std::vector<char> flash;    // the adapter's flash chip after the run
    nlohmann::json shownFlash;  // hostsim show's "flash" object after the run
};

class LumoraUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        Hostsim({"create", host});
        // An inventory makes the adapter's flash chip, so that "before" has bytes to compare.
        RunResult made = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i"}, options());
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        factoryFlash = Flash();
        factoryShown = ShownFlash();
        ASSERT_FALSE(factoryFlash.empty());
    }

    RunOptions options() const {
        RunOptions o;
        o.workingDirectory = tmp.str();
        o.environment = {
            {"HOSTSIM_DIR", host},
            {"HOME", tmp.str()},
            {"XDG_STATE_HOME", tmp.str() + "/state"},
            {"TAV_CONFIG", std::nullopt},
            {"ZT_DEBUG_LOG", std::nullopt},
            {"ZT_DEBUG_SYSLOG", std::nullopt},
            {"VEM_DEBUGLOG", std::nullopt},
        };
        return o;
    }
    void Hostsim(const std::vector<std::string>& arguments) const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    // Writes an update image of the adapter into the working folder.
    void Image(const std::string& name, std::vector<std::string> arguments = {}) {
        std::vector<std::string> command = {"image", host, kLocation};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.insert(command.end(), {"-o", tmp.str() + "/" + name});
        Hostsim(command);
    }
    // A package of one device section for the adapter naming the NVM image, with further
    // keyword lines (without their tab).
    std::string Package(const std::string& image, const std::vector<std::string>& lines = {}) const {
        std::string text =
            "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: 1592\n"
            "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n\tNVM IMAGE: " +
            image + "\n";
        for (const std::string& line : lines) {
            text += "\t" + line + "\n";
        }
        return text + "END DEVICE\n";
    }

    // Runs -u with the package text and reads back what the run left.
    UpdateRun Update(const std::string& package, std::vector<std::string> extra = {}) {
        tmp.write("package.cfg", package);
        std::remove((tmp.str() + "/update.log").c_str());
        std::vector<std::string> arguments = {"-u", "-c", "package.cfg", "-l", "update.log"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        UpdateRun run;
        run.program = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, options());
        run.log = Read(tmp.str() + "/update.log");
        run.flash = Flash();
        run.shownFlash = ShownFlash();
        return run;
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<char> Flash() const {
        std::ifstream in(host + "/functions/" + kLocation + "/memory/flash.bin", std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    nlohmann::json ShownFlash() const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", host, kLocation}, {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false)["flash"];
    }
    // The log from the update run's own heading on (the inventory before it names the
    // adapter too).
    static std::string UpdatePart(const std::string& log) {
        const size_t at = log.find("\nUpdate\n");
        return at == std::string::npos ? std::string() : log.substr(at + 1);
    }

    lumora_test::TempDir tmp;
    std::string host;
    std::vector<char> factoryFlash;
    nlohmann::json factoryShown;
};

// The image the adapter runs: every module is up to date, nothing is written, and the run
// ends as a success with nothing left to update.
TEST_F(LumoraUpdateTest, TheImageTheAdapterRunsIsNotWrittenAgain) {
    Image("same.bin");
    const UpdateRun run = Update(Package("same.bin"));
    EXPECT_EQ(run.program.exitCode, kSuccess) << run.program.out << run.program.err << run.log;
    const std::string update = UpdatePart(run.log);
    ASSERT_FALSE(update.empty()) << run.log;
    // The run's heading, then the adapter's location line.
    EXPECT_EQ(update.rfind(std::string("Update\n") + kLocationLine, 0), 0u) << update;
    EXPECT_EQ(update.find("\tDevice update failed."), std::string::npos) << update;
    EXPECT_EQ(update.find("\tDevice update successful."), std::string::npos) << update;
    EXPECT_TRUE(run.flash == factoryFlash) << "the flash changed";
    EXPECT_EQ(run.shownFlash, factoryShown);
    EXPECT_EQ(run.shownFlash["etrack"], kFactoryETrack);
    // A second run finds the same.
    const UpdateRun again = Update(Package("same.bin"));
    EXPECT_EQ(again.program.exitCode, kSuccess);
    EXPECT_TRUE(again.flash == factoryFlash);
}

// An older image without IMAGE DOWNGRADE is refused: nothing is written and there is no
// update left to offer (an allowed downgrade would leave one, exit 51, until it is written).
TEST_F(LumoraUpdateTest, AnOlderImageIsRefusedWithoutTheDowngradeKeyword) {
    Image("older.bin", {"--etrack", "0x80001234", "--nvm-version", "4.20"});
    const UpdateRun run = Update(Package("older.bin"));
    EXPECT_EQ(run.program.exitCode, kSuccess) << run.program.out << run.program.err << run.log;
    EXPECT_NE(UpdatePart(run.log).find(std::string("Update\n") + kLocationLine), std::string::npos) << run.log;
    EXPECT_TRUE(run.flash == factoryFlash) << "the flash changed";
    EXPECT_EQ(run.shownFlash, factoryShown);
    EXPECT_EQ(run.shownFlash["etrack"], kFactoryETrack);
}

// The update report (-o) of such a run describes the adapter as the run left it.
TEST_F(LumoraUpdateTest, TheUpdateReportDescribesTheAdapterAsTheRunLeftIt) {
    Image("same.bin");
    const UpdateRun run = Update(Package("same.bin"), {"-o", "report.xml"});
    EXPECT_EQ(run.program.exitCode, kSuccess) << run.log;
    const std::string report = Read(tmp.str() + "/report.xml");
    // The update report names the adapter's running NVM and asks for no reboot.
    EXPECT_NE(report.find("<Module type=\"NVM\" version=\"80018A5C\">"), std::string::npos) << report;
    EXPECT_NE(report.find("<RebootRequired> 0 </RebootRequired>"), std::string::npos) << report;
    EXPECT_NE(report.find("<NextUpdateAvailable> 0 </NextUpdateAvailable>"), std::string::npos) << report;
}

}  // namespace
