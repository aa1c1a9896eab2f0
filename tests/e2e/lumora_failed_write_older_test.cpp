// Flash and EEPROM writes that fail once (`flash_write_fail_after` N) during an update of the
// gigabit gqab (combo NVM over FLSW) and the older 10-gigabit generations (tqb's EEPROM, Tqd's
// flash over the SPI lines, Tqe's flash through its firmware). A failed step either shows (the
// gqab's flash sequencer sets its error bit: the run ends with the cause named) or is lost
// silently (tqb, Tqd and Tqe show no error: the tool's read-back finds it). Either way the run
// never reports success over an image it did not finish, and after a power cycle a second `-u`
// ends with the whole new image and the adapter's MAC addresses and part number kept.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cut_sweep.h"
#include "preset_function.h"
#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunResult;

struct OlderFailedWriteCase {
    const char* name;
    lumora_e2e::PresetFunction function;
    std::vector<std::string> imageArguments;
    const char* memory;         // the file under memory/ that holds the NVM
    std::set<uint32_t> points;  // kLastStep: the update's last write step
    bool errorBit;              // the part shows a failed step: a run that fails names the cause
    // Its update moves the whole flash over the SPI lines several times (about 15 s a run): run
    // when a sweep is asked for (bench/cut_sweeps.sh), not in CI.
    bool benchOnly;
};

void PrintTo(const OlderFailedWriteCase& c, std::ostream* out) { *out << c.name; }

// A point that stands for the update's last write step, counted on a reference run.
constexpr uint32_t kLastStep = 0;
// A count past the last write step of any of these updates.
constexpr uint32_t kBeyondTheUpdate = 1000000;

const std::vector<std::string> kKeptLines = {"LAN MAC", "Alt MAC", "SAN MAC", "PBA"};
const std::vector<std::string> kVersionLines = {"ETrackId", "NVM Version", "EEPROM Version"};

class OlderFailedWrite : public ::testing::TestWithParam<OlderFailedWriteCase> {
protected:
    void SetUp() override {
        const OlderFailedWriteCase& c = GetParam();
        if (c.benchOnly && lumora_e2e::SweepChoice().empty()) {
            GTEST_SKIP() << "its updates take about 15 s each: run with LUMORA_POWER_SWEEP set (bench/cut_sweeps.sh)";
        }
        pristine = tmp.str() + "/pristine";
        ASSERT_EQ(lumora_e2e::MakeHost(pristine, {"--preset", c.function.preset}).exitCode, 0);
        ASSERT_EQ(Lumora(pristine, {"-i"}).exitCode, 0);  // the memories made as the adapter powers on
        std::vector<std::string> image = {"image", pristine, c.function.location};
        image.insert(image.end(), c.imageArguments.begin(), c.imageArguments.end());
        image.insert(image.end(), {"-o", tmp.str() + "/new.bin"});
        const RunResult made = Hostsim(image);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        config = tmp.write("pkg.cfg", lumora_e2e::PackageText(c.function, tmp.str() + "/new.bin"));
    }
    RunResult Hostsim(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }
    RunResult Lumora(const std::string& host, std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(), {"-location", GetParam().function.bus, "-l"});
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, lumora_e2e::HostRunOptions(tmp.str(), host));
    }
    RunResult Update(const std::string& host) const { return Lumora(host, {"-u", "-c", config}); }
    std::string Lines(const std::string& host, const std::vector<std::string>& names) const {
        return lumora_e2e::ValuesText(
            lumora_e2e::InventoryValues(Lumora(host, {"-i"}).out, names, lumora_e2e::RepeatedLine::First));
    }
    std::vector<uint8_t> Memory(const std::string& host) const {
        return lumora_test::readFileBytes(host + "/functions/" + GetParam().function.location + "/memory/" +
                                          GetParam().memory);
    }
    bool KnobSpent(const std::string& host) const {
        const nlohmann::json shown =
            nlohmann::json::parse(Hostsim({"show", host, GetParam().function.location}).out, nullptr, false);
        return shown.is_object() &&
               shown.value("faults", nlohmann::json::object()).count("flash_write_fail_after") == 0;
    }
    std::string Copy(const std::string& name) const { return lumora_e2e::CopyHost(pristine, tmp.str() + "/" + name); }

    lumora_test::TempDir tmp;
    std::string pristine;
    std::string config;
};

TEST_P(OlderFailedWrite, AFailedStepIsNeverReportedAsDoneAndASecondUpdateRestoresTheAdapter) {
    const OlderFailedWriteCase& c = GetParam();
    const std::string kept = Lines(pristine, kKeptLines);
    const std::string oldVersions = Lines(pristine, kVersionLines);
    std::set<uint32_t> points = c.points;
    const bool countSteps = points.erase(kLastStep) != 0;
    const std::string reference = Copy("reference");
    if (countSteps) {
        // The reference run counts its write steps down from a count it never reaches.
        ASSERT_EQ(Hostsim({"set", reference, c.function.location, "fault.power_loss_after",
                           std::to_string(kBeyondTheUpdate)})
                      .exitCode,
                  0);
    }
    const RunResult whole = Update(reference);
    ASSERT_EQ(whole.exitCode, 0) << whole.out;
    const std::vector<uint8_t> written = Memory(reference);
    if (countSteps) {
        const nlohmann::json shown = nlohmann::json::parse(Hostsim({"show", reference, c.function.location}).out);
        const uint32_t left = shown.value("faults", nlohmann::json::object()).value("power_loss_after", 0u);
        ASSERT_GT(kBeyondTheUpdate - left, 1u);
        points.insert(kBeyondTheUpdate - left);
    }
    ASSERT_EQ(Hostsim({"power-cycle", reference}).exitCode, 0);
    const std::string newVersions = Lines(reference, kVersionLines);
    ASSERT_NE(newVersions, oldVersions);
    ASSERT_EQ(Lines(reference, kKeptLines), kept);
    for (uint32_t n : points) {
        SCOPED_TRACE(std::string(c.name) + ": write step " + std::to_string(n) + " fails");
        const std::string host = Copy("failed");
        ASSERT_EQ(
            Hostsim({"set", host, c.function.location, "fault.flash_write_fail_after", std::to_string(n)}).exitCode, 0);
        const RunResult failed = Update(host);
        EXPECT_TRUE(KnobSpent(host)) << "the step did not fail";
        if (failed.exitCode == 0) {
            // Written again: the run is whole, byte for byte the reference's.
            EXPECT_TRUE(Memory(host) == written) << "a failed step reported as a whole update\n" << failed.out;
        } else {
            EXPECT_NE(failed.out.find("Device update failed."), std::string::npos) << failed.out;
            if (c.errorBit) {
                EXPECT_NE(failed.out.find("The flash write failed: "), std::string::npos)
                    << "the failure does not name its cause\n"
                    << failed.out;
            }
        }
        ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);
        const RunResult again = Update(host);
        EXPECT_EQ(again.exitCode, 0) << again.out;
        ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);
        EXPECT_EQ(Lines(host, kVersionLines), newVersions);
        EXPECT_EQ(Lines(host, kKeptLines), kept);
    }
}

// The points: the first write step (gqab: a FLSW erase; Tqd: the first module erase), and where
// the update is quick a step inside a module's program; on gqab also the last step, the commit
// of the shadow RAM to flash, which ends with the same valid sector when its write failed.
INSTANTIATE_TEST_SUITE_P(
    Families, OlderFailedWrite,
    ::testing::Values(OlderFailedWriteCase{"gqab",
                                           {"gigabit", "0000:30:00.0", "00:048", "1533", "0001", "NVM IMAGE"},
                                           {"--raw"},
                                           "nor_flash.bin",
                                           {1, 1000, kLastStep},
                                           true,
                                           false},
                      OlderFailedWriteCase{"tqb",
                                           {"tengig", "0000:3d:00.0", "00:061", "10FB", "0001", "EEP IMAGE"},
                                           {"--eep"},
                                           "eeprom.bin",
                                           {1, 50, 200},
                                           false,
                                           false},
                      OlderFailedWriteCase{"Tqd",
                                           {"tengig", "0000:3e:00.0", "00:062", "1528", "0001", "NVM IMAGE"},
                                           {},
                                           "flash.bin",
                                           {1},
                                           false,
                                           true},
                      OlderFailedWriteCase{"Tqe",
                                           {"default", "0000:3b:00.0", "00:059", "1563", "0001", "NVM IMAGE"},
                                           {},
                                           "flash.bin",
                                           {1, 60, 1000},
                                           false,
                                           false}),
    [](const ::testing::TestParamInfo<OlderFailedWriteCase>& info) { return info.param.name; });

}  // namespace
