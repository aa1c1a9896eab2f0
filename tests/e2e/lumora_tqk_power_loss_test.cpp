// Power cuts during a full update of the simulated Tqk and Vqh functions of a `tengig` host.
// One update writes the option ROM, the netlist and the NVM into their free copies (each copy
// erased, then programmed page by page) and the EMP reset commits the new shadow RAM in four
// steps; every one of these is a flash step of the firmware. For cut points over them (the
// first and the last, both sides of each module's erase, the commit's steps and a sample
// between), a fresh copy of the host is updated with power cut at that step. After a power
// cycle the function must run the whole old or the whole new firmware with its MAC addresses,
// serial number, part number and VPD as they were, and a second update must finish the job.
//
// LUMORA_POWER_SWEEP chooses the points as for the 100-gigabit sweep: unset, the boundaries
// and a small sample (what CI runs); a number K, the boundaries and K points a stride apart;
// "all", every step (what bench/parvox_power_loss_sweep.sh runs). LUMORA_POWER_SWEEP_SEED
// moves the sample.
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

using lumora_e2e::CutImage;
using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

// A cut checks values (what the adapter boots and keeps), which the g++ build finds as well,
// many times quicker: the sanitizer build tries the first and the last step on Tqk alone, for
// the memory faults of the paths a cut takes.
#if defined(LUMORA_SANITIZER_BUILD)
constexpr int kTenGigSample = 0;
constexpr bool kTenGigBothSides = false;
constexpr bool kTenGigSanitizerEnds = true;
constexpr uint32_t kTqkShards = 1;
constexpr uint32_t kVqhShards = 1;
#else
constexpr int kTenGigSample = 2;
constexpr bool kTenGigBothSides = true;
constexpr bool kTenGigSanitizerEnds = false;
// The g++ build's cut points are shared out among tests that CTest runs side by side, each
// with its own reference update: every point is still tried, by one of them.
constexpr uint32_t kTqkShards = 4;
constexpr uint32_t kVqhShards = 2;
#endif
constexpr uint32_t kPageBytes = 4096;
// How the sweep interrupts the update.
const std::vector<lumora_e2e::CutKind> kTenGigCutKinds = {lumora_e2e::kPowerCut, lumora_e2e::kFailedWrite};
constexpr uint32_t kCommitSteps = 4;

const std::vector<std::string> kTenGigKept = {"LAN MAC", "SerialNumber", "PBA", "VPD status", "VPD size"};
const std::vector<std::string> kTenGigVersions = {"ETrackId", "NVM Version"};

struct TenGigFunction {
    const char* location;
    const char* device;
    const char* interface;
    // CI tries both sides of every boundary on one of the two (they share the write road);
    // the other gets the ends, the erases and the last commit step.
    bool bothSides;
    // This test tries the points whose index among the cut points is `shard` modulo `shards`
    // (a whole sweep asked for by LUMORA_POWER_SWEEP runs in shard 0 alone).
    uint32_t shard;
    uint32_t shards;
};

// The "\t<name> : <value>" lines of the function's inventory block for the names asked for.
std::string TenGigLines(const std::string& inventory, const char* device, const std::vector<std::string>& names) {
    const size_t at = inventory.find(std::string("\tDevice                 : ") + device);
    if (at == std::string::npos) {
        return "no such function";
    }
    const size_t end = inventory.find("\n[", at);
    return lumora_e2e::ValuesText(lumora_e2e::InventoryValues(
        inventory.substr(at, end == std::string::npos ? std::string::npos : end - at), names));
}

class TenGigPowerLoss : public ::testing::TestWithParam<TenGigFunction> {
protected:
    void SetUp() override {
        // A host of the one function (as the tengig preset places it), so that each cut copies
        // and reads one adapter.
        pristine = tmp.str() + "/pristine";
        const nlohmann::json description = {{"settings",
                                             {{"loaded_drivers", {"parvoxn"}},
                                              {"driver_versions", {{"parvoxn", "1.13.1.0"}}},
                                              {"time_mode", "virtual"}}},
                                            {"functions",
                                             {{{"location", GetParam().location},
                                               {"family", "10g"},
                                               {"device_id", std::string("0x") + GetParam().device},
                                               {"subsystem_id", "0x0001"},
                                               {"driver", "parvoxn"},
                                               {"interface", GetParam().interface}}}}};
        tmp.write("host.json", description.dump());
        ASSERT_EQ(lumora_e2e::MakeHost(pristine, {"--from", tmp.str() + "/host.json"}).exitCode, 0);
        ASSERT_EQ(lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i"}, Options(pristine)).exitCode, 0);
        // The default image: every module (NVM, option ROM, netlist) differs from the factory's.
        const RunResult image = Hostsim({"image", pristine, GetParam().location, "-o", tmp.str() + "/new.bin"});
        ASSERT_EQ(image.exitCode, 0) << image.err;
        config = tmp.write("package.cfg", std::string("CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n"
                                                      "\tVENDOR: 1E6C\n\tDEVICE: ") +
                                              GetParam().device + "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n" +
                                              "\tNVM IMAGE: " + tmp.str() + "/new.bin\nEND DEVICE\n");
    }
    RunResult Hostsim(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }
    RunOptions Options(const std::string& host) const { return lumora_e2e::SweepRunOptions(tmp.str(), host); }
    RunResult Lumora(const std::string& host, const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, Options(host));
    }
    RunResult Update(const std::string& host) const { return Lumora(host, {"-u", "-c", config, "-l"}); }
    std::string Inventory(const std::string& host) const { return Lumora(host, {"-i", "-l"}).out; }
    // What the function runs as `hostsim show` tells it: the shadow RAM's identity and the copy
    // of each module it starts.
    static std::string Running(const nlohmann::json& firmware) {
        if (!firmware.is_object()) {
            return "not shown";
        }
        std::string text = firmware.value("etrack", "") + " " + firmware.value("nvm_version", "");
        const nlohmann::json modules = firmware.value("modules", nlohmann::json::object());
        for (const auto& [name, module] : modules.items()) {
            text += " " + name + ":" + std::to_string(module.value("active_copy", 0));
        }
        return text;
    }
    nlohmann::json Show(const std::string& host) const {
        const nlohmann::json j =
            nlohmann::json::parse(Hostsim({"show", host, GetParam().location}).out, nullptr, false);
        return j.is_object() ? j : nlohmann::json::object();
    }
    nlohmann::json Firmware(const std::string& host) const {
        const nlohmann::json j = Show(host);
        return j.contains("parvox") ? j["parvox"]["firmware"] : nlohmann::json();
    }
    std::string Copy(const std::string& name) const {
        const std::string host = tmp.str() + "/" + name;
        std::filesystem::remove_all(host);
        std::filesystem::copy(pristine, host, std::filesystem::copy_options::recursive);
        return host;
    }
    // The size of a module's copy as hostsim shows it (its two copies lie one size apart).
    static uint32_t CopySize(const nlohmann::json& module) {
        const uint32_t a = std::stoul(module["offset"].get<std::string>(), nullptr, 16);
        const uint32_t b = std::stoul(module["inactive_offset"].get<std::string>(), nullptr, 16);
        return a > b ? a - b : b - a;
    }

    lumora_test::TempDir tmp;
    std::string pristine;
    std::string config;
};

// The cut points of `total` steps whose module writes begin at `erases`.
std::vector<uint32_t> TenGigCutPoints(uint32_t total, const std::vector<uint32_t>& erases, bool wide) {
    const char* asked = getenv("LUMORA_POWER_SWEEP");
    const std::string choice = asked != nullptr ? asked : "";
    const bool bothSides = kTenGigBothSides && (wide || !choice.empty());
    std::set<uint32_t> points = {1, total};
    for (uint32_t e : erases) {
        if (kTenGigSanitizerEnds && choice.empty()) {
            break;  // the sanitizer build tries the two ends alone
        }
        points.insert(e);
        if (bothSides) {
            points.insert({e - 1, e + 1});
        }
    }
    for (uint32_t back = 0; back < (bothSides ? kCommitSteps : 1) && back < total; ++back) {
        points.insert(total - back);
    }
    return lumora_e2e::SweepCutPoints(total, points, wide ? kTenGigSample : 0);
}

TEST_P(TenGigPowerLoss, ACutAtAnyFlashStepLosesNothing) {
    if (kTenGigSanitizerEnds && !GetParam().bothSides && getenv("LUMORA_POWER_SWEEP") == nullptr) {
        GTEST_SKIP() << "the sanitizer build's sample runs on Tqk";
    }
    const bool wholeSweep = getenv("LUMORA_POWER_SWEEP") != nullptr;
    if (wholeSweep && GetParam().shard != 0) {
        GTEST_SKIP() << "a sweep asked for runs in the first shard";
    }
    const char* device = GetParam().device;
    const std::string before = Inventory(pristine);
    const std::string kept = TenGigLines(before, device, kTenGigKept);
    const std::string oldVersions = TenGigLines(before, device, kTenGigVersions);
    const nlohmann::json factory = Firmware(pristine);
    ASSERT_TRUE(factory.is_object());
    const std::string oldRunning = Running(factory);

    // The reference: the whole update without a cut.
    const std::string reference = Copy("reference");
    const uint32_t steps0 = factory["flash_steps"].get<uint32_t>();
    const RunResult updated = Update(reference);
    ASSERT_EQ(updated.exitCode, 0) << updated.out;
    const uint32_t total = Firmware(reference)["flash_steps"].get<uint32_t>() - steps0;
    ASSERT_EQ(Hostsim({"power-cycle", reference}).exitCode, 0);
    const std::string newVersions = TenGigLines(Inventory(reference), device, kTenGigVersions);
    const std::string newRunning = Running(Firmware(reference));
    ASSERT_NE(newVersions, oldVersions);
    ASSERT_NE(newRunning, oldRunning);
    std::filesystem::remove_all(reference);

    // The modules are written in ascending id order: option ROM, netlist, NVM, each copy
    // erased (one step) and then programmed a page a step; the commit's steps end the update.
    std::vector<uint32_t> erases;
    uint32_t step = 1;
    for (const char* module : {"option_rom", "netlist", "nvm"}) {
        erases.push_back(step);
        step += 1 + CopySize(factory["modules"][module]) / kPageBytes;
    }
    ASSERT_EQ(step - 1 + kCommitSteps, total) << "the steps of the update are not the ones expected";

    const std::vector<uint32_t> all = TenGigCutPoints(total, erases, GetParam().bothSides);
    const uint32_t shards = wholeSweep ? 1 : GetParam().shards;
    ASSERT_FALSE(lumora_e2e::ShardKindPoints(lumora_e2e::kPowerCut, all, GetParam().shard, shards, false).empty())
        << "a shard without cut points";
    for (const lumora_e2e::CutKind& kind : kTenGigCutKinds) {
        lumora_e2e::CutTally tally;
        for (uint32_t n :
             lumora_e2e::ShardKindPoints(kind, all, GetParam().shard, shards, lumora_test::kSanitizerBuild)) {
            SCOPED_TRACE(lumora_e2e::CutTrace(kind, n, total));
            const std::string host = Copy("cut");
            ASSERT_TRUE(lumora_e2e::ArmCut(host, GetParam().location, kind, n));
            const RunResult interrupted = Update(host);
            lumora_e2e::ExpectInterrupted(Show(host), Firmware(host), kind, interrupted);
            ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);

            lumora_e2e::CutAftermath cut;
            cut.reportedSuccess = interrupted.exitCode == 0;
            const RunResult booted = Lumora(host, {"-i", "-c", config, "-l"});
            cut.running = lumora_e2e::ImageOf(Running(Firmware(host)), oldRunning, newRunning);
            cut.printed =
                lumora_e2e::ImageOf(TenGigLines(booted.out, device, kTenGigVersions), oldVersions, newVersions);
            cut.flagged = booted.out.find("Update Required") != std::string::npos;
            const bool keptAll = TenGigLines(booted.out, device, kTenGigKept) == kept;
            EXPECT_TRUE(keptAll) << booted.out;
            // The free copies: a cut never leaves a mix of old and new modules running.
            EXPECT_NE(cut.running, CutImage::Torn) << Running(Firmware(host));

            const RunResult again = Update(host);
            ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);
            const std::string finished = Inventory(host);
            cut.hung = lumora_e2e::Hung(interrupted) || lumora_e2e::Hung(booted) || lumora_e2e::Hung(again);
            cut.restored = again.exitCode == 0 && keptAll &&
                           TenGigLines(finished, device, kTenGigVersions) == newVersions &&
                           TenGigLines(finished, device, kTenGigKept) == kept;
            const std::string fault = tally.Add(cut);
            EXPECT_EQ(fault, "") << booted.out << again.out << finished;
        }
        tally.Report(std::string(GetParam().bothSides ? "10G Tqk" : "10G Vqh") + " (shard " +
                         std::to_string(GetParam().shard + 1) + " of " +
                         std::to_string(wholeSweep ? 1 : GetParam().shards) + ", " + std::to_string(total) +
                         " flash steps)",
                     kind);
    }
}

std::vector<TenGigFunction> TenGigShards() {
    std::vector<TenGigFunction> shards;
    for (uint32_t i = 0; i < kTqkShards; ++i) {
        shards.push_back({"0000:41:00.0", "57B0", "vmnic9", true, i, kTqkShards});
    }
    for (uint32_t i = 0; i < kVqhShards; ++i) {
        shards.push_back({"0000:42:00.0", "126F", "vmnic10", false, i, kVqhShards});
    }
    return shards;
}

INSTANTIATE_TEST_SUITE_P(DualBankTenGig, TenGigPowerLoss, ::testing::ValuesIn(TenGigShards()),
                         [](const ::testing::TestParamInfo<TenGigFunction>& info) {
                             const std::string name = info.param.device[0] == '5' ? "Tqk" : "Vqh";
                             if (info.param.shards == 1) {
                                 return name;
                             }
                             return name + "_" + std::to_string(info.param.shard + 1) + "of" +
                                    std::to_string(info.param.shards);
                         });

}  // namespace
