// Power cuts during a full update of the simulated 100-gigabit adapter. The firmware's erase
// and program steps of one update are counted on a reference run; then, for cut points spread
// over them (the first and the last, both sides of the erase that begins each module's write,
// the steps of the activation and a sample between), a fresh copy of the host is updated with
// power cut at that step. After a power cycle the adapter must come up running either the
// whole old or the whole new firmware (as `hostsim show` tells it: the shadow RAM's identity,
// each module's active bank), the inventory printing the versions it runs, with its MAC
// addresses, serial number, part number, VPD and PFA settings as they were, and a second
// update run must finish the job.
//
// LUMORA_POWER_SWEEP chooses the points as cut_sweep.h tells (what bench/power_loss_sweep.sh
// runs with "all"); the sample is the same on every run with the same seed, and another seed
// tries other steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cut_sweep.h"
#include "long_pass.h"
#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::CutAftermath;
using lumora_e2e::CutImage;
using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

constexpr const char* kLocation = "0000:af:00.0";
// Points between the boundaries when nothing is asked for. A cut checks values (what the
// adapter boots and keeps), which the g++ build finds as well, many times quicker; the
// sanitizer build tries the first and last step and the first step of each module's write
// alone, for the memory faults of the paths a cut takes (the g++ build tries the rest).
#if defined(LUMORA_SANITIZER_BUILD)
constexpr int kDefaultSample = 0;
constexpr uint32_t kActivationSteps = 1;
constexpr uint32_t kSweepShards = 1;
#else
constexpr int kDefaultSample = 2;
constexpr uint32_t kActivationSteps = 4;
// The g++ build's cut points are shared out among tests that CTest runs side by side, each
// with its own reference update: every point is still tried, by one of them.
constexpr uint32_t kSweepShards = 3;
#endif

// How the sweep interrupts the update.
const std::vector<lumora_e2e::CutKind> kVexaCutKinds = {lumora_e2e::kPowerCut, lumora_e2e::kFailedWrite};

// What the adapter keeps through any update, as the inventory prints it.
const std::vector<std::string> kKeptLines = {"LAN MAC", "Alt MAC",    "SAN MAC", "SerialNumber",
                                             "PBA",     "VPD status", "VPD size"};
// What an update changes, as the inventory prints it.
const std::vector<std::string> kVersionLines = {"ETrackId", "NVM Version", "CIVD", "PXE", "EFI", "Netlist version"};

std::map<std::string, std::string> Lines(const std::string& inventory, const std::vector<std::string>& names) {
    return lumora_e2e::InventoryValues(inventory, names);
}

std::string Text(const std::map<std::string, std::string>& values) { return lumora_e2e::ValuesText(values); }

class PowerLossSweep : public ::testing::Test {
protected:
    void SetUp() override {
        pristine = tmp.str() + "/pristine";
        ASSERT_EQ(Hostsim({"create", pristine}).exitCode, 0);
        // Virtual time: the firmware's waits cost nothing, so a sweep of many updates is quick.
        ASSERT_EQ(Hostsim({"set", pristine, "time_mode", "virtual"}).exitCode, 0);
        // The default image: every module (NVM, option ROM, netlist) differs from the factory's.
        const RunResult image = Hostsim({"image", pristine, kLocation, "-o", tmp.str() + "/new.bin"});
        ASSERT_EQ(image.exitCode, 0) << image.err;
        config = tmp.write("package.cfg", "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n"
                                          "\tVENDOR: 1E6C\n\tDEVICE: 1592\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n"
                                          "\tNVM IMAGE: " +
                                              tmp.str() + "/new.bin\nEND DEVICE\n");
    }

    RunResult Hostsim(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }

    RunOptions Options(const std::string& host) const { return lumora_e2e::SweepRunOptions(tmp.str(), host); }

    RunResult Lumora(const std::string& host, const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, Options(host));
    }
    RunResult Update(const std::string& host) const { return Lumora(host, {"-u", "-c", config, "-l"}); }
    std::string Inventory(const std::string& host) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-l"}, Options(host)).out;
    }
    nlohmann::json Show(const std::string& host) const {
        const nlohmann::json j = nlohmann::json::parse(Hostsim({"show", host, kLocation}).out, nullptr, false);
        return j.is_object() ? j : nlohmann::json::object();
    }
    nlohmann::json Flash(const std::string& host) const {
        const nlohmann::json j = Show(host);
        return j.contains("flash") ? j["flash"] : nlohmann::json();
    }
    std::string Copy(const std::string& name) const {
        const std::string host = tmp.str() + "/" + name;
        std::filesystem::remove_all(host);
        std::filesystem::copy(pristine, host, std::filesystem::copy_options::recursive);
        return host;
    }

    lumora_test::TempDir tmp;
    std::string pristine;
    std::string config;
};

// The cut points for `total` steps whose module writes begin at the `erases` steps.
std::vector<uint32_t> CutPoints(uint32_t total, const std::vector<uint32_t>& erases) {
    std::set<uint32_t> points = {1, total};
    for (uint32_t e : erases) {
        points.insert(e);
        if (kDefaultSample != 0) {
            points.insert({e - 1, e + 1});
        }
    }
    // The last steps are the activation's (the shadow-RAM commit and what follows it).
    for (uint32_t back = 0; back < kActivationSteps && back < total; ++back) {
        points.insert(total - back);
    }
    return lumora_e2e::SweepCutPoints(total, points, kDefaultSample);
}

// What the adapter runs as `hostsim show` tells it: the shadow RAM's identity and, for each
// module, the bank it starts and that bank's security revision.
std::string Running(const nlohmann::json& flash) {
    std::string text = flash.value("etrack", "") + " " + flash.value("nvm_version", "") + " " +
                       flash.value("package_version", nlohmann::json()).dump();
    for (const nlohmann::json& m : flash.value("modules", nlohmann::json::array())) {
        text += " " + m.value("name", "") + ":" + std::to_string(m.value("active_bank", 0)) + "/" +
                std::to_string(m.value("security_revision", 0));
    }
    return text;
}

// The sweep's test of the cut points whose index among them is the parameter modulo
// kSweepShards (a sweep asked for by LUMORA_POWER_SWEEP runs in shard 0 alone).
class PowerLossSweepShard : public PowerLossSweep, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(PowerLossSweepShard, ACutAtAnyFlashStepLosesNothing) {
    const bool wholeSweep = getenv("LUMORA_POWER_SWEEP") != nullptr;
    if (wholeSweep && GetParam() != 0) {
        GTEST_SKIP() << "a sweep asked for runs in the first shard";
    }
    const std::string before = Inventory(pristine);
    const auto kept = Lines(before, kKeptLines);
    const auto oldVersions = Lines(before, kVersionLines);
    ASSERT_EQ(kept.size(), kKeptLines.size()) << before;
    const nlohmann::json pristineFlash = Flash(pristine);
    ASSERT_TRUE(pristineFlash.is_object());
    const nlohmann::json settings = pristineFlash["port_settings"];
    const std::string oldRunning = Running(pristineFlash);

    // The reference: the whole update without a cut.
    const std::string reference = Copy("reference");
    const uint32_t steps0 = Flash(reference)["flash_steps"].get<uint32_t>();
    const RunResult updated = Update(reference);
    ASSERT_EQ(updated.exitCode, 0) << updated.out;
    const nlohmann::json after = Flash(reference);
    const uint32_t total = after["flash_steps"].get<uint32_t>() - steps0;
    std::vector<uint32_t> erases;
    for (const nlohmann::json& mark : after["erase_journal"]) {
        const uint32_t step = mark["step"].get<uint32_t>();
        if (step > steps0) {
            erases.push_back(step - steps0);
        }
    }
    ASSERT_GT(total, 0u);
    ASSERT_EQ(Hostsim({"power-cycle", reference}).exitCode, 0);
    const std::string updatedInventory = Inventory(reference);
    const auto newVersions = Lines(updatedInventory, kVersionLines);
    const std::string newRunning = Running(Flash(reference));
    ASSERT_NE(Text(newVersions), Text(oldVersions)) << updatedInventory;
    ASSERT_NE(newRunning, oldRunning);
    ASSERT_EQ(Text(Lines(updatedInventory, kKeptLines)), Text(kept)) << updatedInventory;
    std::filesystem::remove_all(reference);

    const std::vector<uint32_t> all = CutPoints(total, erases);
    const uint32_t shards = wholeSweep ? 1 : kSweepShards;
    ASSERT_FALSE(lumora_e2e::ShardKindPoints(lumora_e2e::kPowerCut, all, GetParam(), shards, false).empty())
        << "a shard without cut points";
    for (const lumora_e2e::CutKind& kind : kVexaCutKinds) {
        lumora_e2e::CutTally tally;
        for (uint32_t n : lumora_e2e::ShardKindPoints(kind, all, GetParam(), shards, lumora_test::kSanitizerBuild)) {
            SCOPED_TRACE(lumora_e2e::CutTrace(kind, n, total));
            const std::string host = Copy("cut");
            ASSERT_TRUE(lumora_e2e::ArmCut(host, kLocation, kind, n));
            CutAftermath cut;
            const RunResult interrupted = Update(host);
            const nlohmann::json shown = Show(host);
            lumora_e2e::ExpectInterrupted(shown, shown.value("flash", nlohmann::json()), kind, interrupted);
            cut.reportedSuccess = interrupted.exitCode == 0;
            ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);

            const RunResult booted = Lumora(host, {"-i", "-c", config, "-l"});
            cut.running = lumora_e2e::ImageOf(Running(Flash(host)), oldRunning, newRunning);
            cut.printed =
                lumora_e2e::ImageOf(Text(Lines(booted.out, kVersionLines)), Text(oldVersions), Text(newVersions));
            cut.flagged = booted.out.find("Update Required") != std::string::npos;
            const bool keptAll = Text(Lines(booted.out, kKeptLines)) == Text(kept);
            const bool settingsKept = Flash(host)["port_settings"] == settings;
            EXPECT_TRUE(keptAll) << booted.out;
            EXPECT_TRUE(settingsKept);

            const RunResult again = Update(host);
            ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);
            const std::string finished = Inventory(host);
            cut.hung = lumora_e2e::Hung(interrupted) || lumora_e2e::Hung(booted) || lumora_e2e::Hung(again);
            cut.restored = again.exitCode == 0 && keptAll && settingsKept &&
                           Text(Lines(finished, kVersionLines)) == Text(newVersions) &&
                           Text(Lines(finished, kKeptLines)) == Text(kept);
            // Both banks of every module: a cut never leaves a mix of old and new modules running.
            EXPECT_NE(cut.running, CutImage::Torn) << Running(Flash(host));
            const std::string fault = tally.Add(cut);
            EXPECT_EQ(fault, "") << booted.out << again.out << finished;
        }
        tally.Report("100G (shard " + std::to_string(GetParam() + 1) + " of " +
                         std::to_string(wholeSweep ? 1 : kSweepShards) + ", " + std::to_string(total) + " flash steps)",
                     kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, PowerLossSweepShard, ::testing::Range(0u, kSweepShards),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return std::to_string(info.param + 1) + "of" + std::to_string(kSweepShards);
                         });

// A cut at the activation's last step: the banks are written, the adapter stops answering, and
// which image it starts is known only at its next start. The run says so and fails (no
// rollback read from a silent adapter, no "successful" line, no "Success" in the report); after
// the power cycle the adapter runs the new image.
TEST_F(PowerLossSweep, ACutAtTheActivationIsReportedAsUnknownUntilTheNextStart) {
    const std::string reference = Copy("reference");
    const uint32_t steps0 = Flash(reference)["flash_steps"].get<uint32_t>();
    ASSERT_EQ(Update(reference).exitCode, 0);
    const uint32_t total = Flash(reference)["flash_steps"].get<uint32_t>() - steps0;
    ASSERT_EQ(Hostsim({"power-cycle", reference}).exitCode, 0);
    const nlohmann::json newEtrack = Flash(reference)["etrack"];
    ASSERT_NE(newEtrack, Flash(pristine)["etrack"]);
    std::filesystem::remove_all(reference);

    const std::string host = Copy("cut");
    ASSERT_EQ(Hostsim({"set", host, kLocation, "fault.power_loss_after", std::to_string(total)}).exitCode, 0);
    const RunResult cut = lumora_e2e::runProgram(
        LUMORA_PROGRAM_PATH, {"-u", "-c", config, "-l", "-o", tmp.str() + "/report.xml"}, Options(host));
    EXPECT_TRUE(Flash(host).value("power_lost", false)) << cut.out;
    EXPECT_EQ(cut.exitCode, 6) << cut.out;
    EXPECT_NE(cut.out.find("The activation of the new image did not complete: whether the adapter starts the new "
                           "or the previous image is known only at its next start."),
              std::string::npos)
        << cut.out;
    EXPECT_NE(cut.out.find("\tDevice update failed.\n"), std::string::npos) << cut.out;
    EXPECT_EQ(cut.out.find("Device update successful."), std::string::npos) << cut.out;
    EXPECT_EQ(cut.out.find("rolled back"), std::string::npos) << cut.out;
    const std::string report = lumora_test::readFile(tmp.str() + "/report.xml");
    const size_t nvm = report.find("<Module type=\"NVM\"");
    ASSERT_NE(nvm, std::string::npos) << report;
    EXPECT_EQ(report.find("<Status result=\"Fail\" id=\"6\">", nvm), report.find("<Status", nvm)) << report;
    EXPECT_EQ(report.find("result=\"Success\""), std::string::npos) << report;

    ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);
    EXPECT_EQ(Flash(host)["etrack"], newEtrack);
}

}  // namespace
