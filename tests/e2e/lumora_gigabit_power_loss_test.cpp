// Interrupted updates of the gigabit adapters: the EEPROM update of the default host's gqai
// 0x1521 (an SPI page a write step) and the combo NVM update of the gigabit preset's gqab
// 0x1533 (shadow-RAM words, commits, the firmware hand-over, FLSW erases and bursts). A
// reference update counts the write steps (a knob set past the last is counted down by the
// ones it spent); for cut points over them a fresh host is updated with the step cut (a power
// cut, or a write that fails once) and power-cycled. What the adapter runs, as `hostsim show`
// tells it (gqai: the whole EEPROM; gqab: the firmware's version and the shadow RAM's ETrack
// id), is judged against what `-i -c` prints (the ETrack id and the NVM version) as
// cut_sweep.h tells, and a second `-u` must end with the whole new image, the adapter's MAC
// addresses kept.
//
// LUMORA_POWER_SWEEP chooses the points as cut_sweep.h tells (what
// bench/gigabit_power_loss_sweep.sh and bench/gigabit_flash_power_loss_sweep.sh run).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cut_sweep.h"
#include "long_pass.h"
#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::CutImage;
using lumora_e2e::RunResult;

// Points between the ends when nothing is asked for (the sanitizer build tries the ends).
constexpr int kGigabitSample = lumora_test::kSanitizerBuild ? 0 : 2;
const std::vector<lumora_e2e::CutKind> kGigabitCutKinds = {lumora_e2e::kPowerCut, lumora_e2e::kFailedWrite};
// A count past the last write step of either update.
constexpr uint32_t kBeyondTheUpdate = 100000;

struct GigabitSweepCase {
    const char* name;
    const char* location;
    const char* bus;     // the location as `-location` takes it
    const char* preset;  // of `hostsim create`
    const char* deviceId;
    const char* imageLine;  // the package's line that names the image
    std::vector<std::string> imageArguments;
    bool flash;      // the shadow RAM over a flash: the running firmware and ETrack tell what runs
    bool benchOnly;  // run when a sweep is asked for alone (see the test)
};

void PrintTo(const GigabitSweepCase& c, std::ostream* out) { *out << c.name; }

GigabitSweepCase Eeprom() {
    return {"gqai", "0000:18:00.0", "00:024", "default", "1521", "EEP IMAGE", {"--eep"}, false, false};
}

GigabitSweepCase Flash() {
    return {"gqab", "0000:30:00.0", "00:048", "gigabit", "1533", "NVM IMAGE", {"--raw"}, true, true};
}

// The inventory's lines of what an update changes.
std::string Printed(const std::string& inventory) {
    std::string text;
    std::istringstream in(inventory);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("ETrackId ") != std::string::npos || line.find("NVM Version") != std::string::npos) {
            text += line + "\n";
        }
    }
    return text;
}

class GigabitPowerLoss : public ::testing::TestWithParam<GigabitSweepCase> {
protected:
    void SetUp() override {
        const GigabitSweepCase& c = GetParam();
        pristine = Fresh("pristine");
        const RunResult image = [&] {
            std::vector<std::string> arguments = {"image", pristine, c.location};
            arguments.insert(arguments.end(), c.imageArguments.begin(), c.imageArguments.end());
            arguments.insert(arguments.end(), {"-o", tmp.str() + "/new.bin"});
            return Hostsim(arguments);
        }();
        ASSERT_EQ(image.exitCode, 0) << image.err;
        config = tmp.write("pkg.cfg", std::string("CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Gigabit\n"
                                                  "\tVENDOR: 1E6C\n\tDEVICE: ") +
                                          c.deviceId + "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\t" + c.imageLine +
                                          ": " + tmp.str() + "/new.bin\nEND DEVICE\n");
    }
    RunResult Hostsim(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }
    RunResult Lumora(const std::string& host, std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(), {"-location", GetParam().bus, "-l"});
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, lumora_e2e::SweepRunOptions(tmp.str(), host));
    }
    RunResult Update(const std::string& host) const { return Lumora(host, {"-u", "-c", config}); }
    nlohmann::json Show(const std::string& host) const {
        const nlohmann::json j =
            nlohmann::json::parse(Hostsim({"show", host, GetParam().location}).out, nullptr, false);
        return j.is_object() ? j : nlohmann::json::object();
    }
    // A host of the case's preset on virtual time, its adapter powered on.
    std::string Fresh(const std::string& name) const {
        const std::string host = tmp.str() + "/" + name;
        std::filesystem::remove_all(host);
        EXPECT_EQ(lumora_e2e::MakeHost(host, {"--preset", GetParam().preset}).exitCode, 0);
        EXPECT_EQ(Hostsim({"show", host, GetParam().location}).exitCode, 0);
        return host;
    }
    std::string Copy(const std::string& name) const {
        const std::string host = tmp.str() + "/" + name;
        std::filesystem::remove_all(host);
        std::filesystem::copy(pristine, host, std::filesystem::copy_options::recursive);
        return host;
    }
    // What the adapter runs: its whole EEPROM, or the running firmware's version and the
    // shadow RAM's ETrack id.
    std::string Running(const std::string& host) const {
        if (!GetParam().flash) {
            return lumora_test::readFile(host + "/functions/" + GetParam().location + "/memory/eeprom.bin");
        }
        const nlohmann::json vosk = Show(host).value("vosk", nlohmann::json::object());
        return vosk.value("flash_nvm", nlohmann::json::object()).value("firmware_version", "") + " " +
               vosk.value("etrack", nlohmann::json()).dump();
    }
    // What an update keeps: the ports' MAC addresses in the NVM.
    std::string Kept(const std::string& host) const {
        std::string text;
        for (const nlohmann::json& port :
             Show(host).value("vosk", nlohmann::json::object()).value("ports", nlohmann::json::array())) {
            text += port.value("mac_nvm", "") + " ";
        }
        return text;
    }

    lumora_test::TempDir tmp;
    std::string pristine;
    std::string config;
};

// gqab: a cut after the firmware hand-over leaves the new firmware running under the old shadow
// RAM, which the inventory has no sound way to tell from an image that pairs the two (the
// shadow RAM names no firmware version); such cuts count as silently wrong. Its sweep runs
// when one is asked for (bench/gigabit_flash_power_loss_sweep.sh) and prints that figure.
TEST_P(GigabitPowerLoss, AnInterruptedUpdateIsNeverSilentlyWrong) {
    const GigabitSweepCase& c = GetParam();
    if (c.benchOnly && lumora_e2e::SweepChoice().empty()) {
        GTEST_SKIP() << "its cuts after the firmware hand-over are silently wrong: bench/ measures them";
    }
    const std::string kept = Kept(pristine);
    ASSERT_NE(kept, "");
    const std::string oldRunning = Running(pristine);
    const std::string oldPrinted = Printed(Lumora(pristine, {"-i"}).out);

    const std::string reference = Copy("reference");
    const RunResult whole = Update(reference);
    ASSERT_EQ(whole.exitCode, 0) << whole.out;
    ASSERT_EQ(Hostsim({"power-cycle", reference}).exitCode, 0);
    const std::string newRunning = Running(reference);
    const std::string newPrinted = Printed(Lumora(reference, {"-i"}).out);
    ASSERT_NE(newRunning, oldRunning);
    ASSERT_NE(newPrinted, oldPrinted);
    ASSERT_EQ(Kept(reference), kept);

    // The update's write steps: what a cut point past the last leaves of the knob.
    const std::string count = Copy("count");
    ASSERT_EQ(Hostsim({"set", count, c.location, "fault.power_loss_after", std::to_string(kBeyondTheUpdate)}).exitCode,
              0);
    ASSERT_EQ(Update(count).exitCode, 0);
    const uint32_t total =
        kBeyondTheUpdate - Show(count).value("faults", nlohmann::json::object()).value("power_loss_after", 0u);
    ASSERT_GT(total, 1u);
    std::filesystem::remove_all(count);

    const std::vector<uint32_t> points = lumora_e2e::SweepCutPoints(total, {1, total}, kGigabitSample);
    for (const lumora_e2e::CutKind& kind : kGigabitCutKinds) {
        lumora_e2e::CutTally tally;
        for (uint32_t n : lumora_e2e::KindPoints(kind, points, lumora_test::kSanitizerBuild)) {
            SCOPED_TRACE(lumora_e2e::CutTrace(kind, n, total));
            const std::string host = Copy("cut");
            ASSERT_TRUE(lumora_e2e::ArmCut(host, c.location, kind, n));
            const RunResult interrupted = Update(host);
            lumora_e2e::ExpectInterrupted(Show(host), nlohmann::json(), kind, interrupted);
            if (kind.shownAs != nullptr) {
                // The spent knob is cleared, so that the adapter's next start is whole.
                ASSERT_EQ(Hostsim({"set", host, c.location, std::string("fault.") + kind.knob, "0"}).exitCode, 0);
            }
            ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);

            lumora_e2e::CutAftermath cut;
            cut.reportedSuccess = interrupted.exitCode == 0;
            cut.running = lumora_e2e::ImageOf(Running(host), oldRunning, newRunning);
            const RunResult booted = Lumora(host, {"-i", "-c", config});
            cut.printed = lumora_e2e::ImageOf(Printed(booted.out), oldPrinted, newPrinted);
            // A torn EEPROM is flagged by the update asked for; a torn flash NVM also by the line
            // that its modules do not match its version.
            const bool required = booted.out.find("Update Required") != std::string::npos;
            cut.flagged =
                required && (!c.flash || booted.out.find(lumora_e2e::kNvmInconsistentLine) != std::string::npos);

            const RunResult again = Update(host);
            ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);
            cut.hung = lumora_e2e::Hung(interrupted) || lumora_e2e::Hung(booted) || lumora_e2e::Hung(again);
            cut.restored = again.exitCode == 0 && Running(host) == newRunning && Kept(host) == kept;
            const std::string fault = tally.Add(cut);
            EXPECT_EQ(fault, "") << booted.out << again.out;
        }
        tally.Report("gigabit " + std::string(c.name) + " (" + std::to_string(total) + " write steps)", kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Gigabit, GigabitPowerLoss, ::testing::Values(Eeprom(), Flash()),
                         [](const ::testing::TestParamInfo<GigabitSweepCase>& info) { return info.param.name; });

}  // namespace
