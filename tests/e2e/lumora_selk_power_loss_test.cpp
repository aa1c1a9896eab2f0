// Power cuts during the structured update of the 40-gigabit adapter of the default host
// (0x1572 at 0000:5e:00.0, on a host of that one function). The update tool writes each module
// into its free area (the area erased, then programmed a 4 KB page a step), the firmware swaps
// the module's and the free area's pointers and commits the shadow RAM into the other bank
// (erase, program, mark valid, retire the old: four flash steps); the EMP image (module 21)
// comes last. For cut points over these steps (the first and the last, the first and the last
// step of every commit, both sides of the first and the last commit and of the EMP image's last
// chunk, and a sample between; every commit's both sides in a sweep asked for), a fresh copy of the host is
// updated with power cut at that step, on an adapter fresh from the factory and on one updated
// once before (its modules and free areas moved). After a power cycle the adapter is never
// silently wrong: running the whole old or the whole new image (its modules, the shadow RAM's
// identity and the firmware's version as `hostsim show` tells them) it is printed as such,
// and over a torn image `-i -c` says "Update Required" and that the NVM is inconsistent (or
// that the recovery firmware runs); a second `-u` (and, after the recovery road, one more)
// ends with the whole new image and the adapter's MACs, PBA, PF allocations and feature
// records as they were.
//
// LUMORA_POWER_SWEEP chooses the points: unset, the sample CI runs; a number K, every boundary
// and K points a stride apart; "all", every step (what bench/selk_power_loss_sweep.sh runs).
// LUMORA_POWER_SWEEP_SEED moves the sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cut_sweep.h"
#include "long_pass.h"
#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

// A cut checks values, which the g++ build finds as well and many times quicker: the sanitizer
// build tries the first and the last step of the fresh adapter's update alone.
#if defined(LUMORA_SANITIZER_BUILD)
constexpr bool kSelkSanitizerEnds = true;
#else
constexpr bool kSelkSanitizerEnds = false;
#endif
constexpr int kSelkSample = 2;
// How the sweep interrupts the update.
const std::vector<lumora_e2e::CutKind> kSelkCutKinds = {lumora_e2e::kPowerCut, lumora_e2e::kFailedWrite};
constexpr const char* kSelkLocation = "0000:5e:00.0";
constexpr uint32_t kShadowRamBankBytes = 0x10000;
constexpr uint32_t kCommitSteps = 4;

struct SelkStart {
    const char* name;
    bool updatedBefore;  // an update ran once before the one that is cut
    bool wide;           // CI tries both sides of the first and the last commit and the end of every commit
                         // here, the ends, the commits' erases and the EMP's on the other
    bool flat;           // a MAC type 0x50003 function made flat: its modules are written in place
};

// The function a start updates: the default host's 0x1572, or a flat 0x50003 part.
struct SelkPart {
    const char* deviceId;
    const char* macType;
    int empModule;        // the module that holds the EMP image
    const char* newSrev;  // the security revision of the new image's signed modules
};
constexpr SelkPart kSelkStructured = {"0x1572", "0x50001", 21, "2"};
constexpr SelkPart kSelkFlat = {"0x37D2", "0x50003", 14, "2"};

class SelkPowerLoss : public ::testing::TestWithParam<SelkStart> {
protected:
    void SetUp() override {
        // The flat write runs in the sanitizer build's other 40G end-to-end checks already.
        if (kSelkSanitizerEnds && (GetParam().updatedBefore || GetParam().flat) &&
            getenv("LUMORA_POWER_SWEEP") == nullptr) {
            GTEST_SKIP() << "the sanitizer build's sample runs on the fresh structured adapter";
        }
        pristine = tmp.str() + "/pristine";
        nlohmann::json function = {{"location", kSelkLocation}, {"family", "40g"},       {"device_id", part().deviceId},
                                   {"subsystem_id", "0x0001"},  {"revision", "0x02"},    {"mac_type", part().macType},
                                   {"driver", "selkn"},         {"interface", "vmnic2"}, {"bar0_size", "0x400000"}};
        if (GetParam().flat) {
            function["faults"] = {{"nvm_layout", 1}};
        }
        const nlohmann::json description = {{"settings",
                                             {{"loaded_drivers", {"selkn"}},
                                              {"driver_versions", {{"selkn", "2.6.5.0-1OEM.800.1.0.20613240"}}},
                                              {"time_mode", "virtual"}}},
                                            {"functions", {function}}};
        tmp.write("host.json", description.dump());
        ASSERT_EQ(lumora_e2e::MakeHost(pristine, {"--from", tmp.str() + "/host.json"}).exitCode, 0);
        ASSERT_EQ(Lumora(pristine, {"-i"}).exitCode, 0);
        ASSERT_EQ(Show(pristine)["flash"].value("layout", ""), GetParam().flat ? "flat" : "structured");
        if (GetParam().updatedBefore) {
            MakeImage("between.bin", "0x80000180", "6.00", "9.0", "1");
            const RunResult first = Update(pristine);
            ASSERT_EQ(first.exitCode, 0) << first.out;
            ASSERT_EQ(Hostsim({"power-cycle", pristine}).exitCode, 0);
        }
        MakeImage("new.bin", "0x80000200", "6.01", "9.1", part().newSrev);
    }
    // An image whose signed modules differ from the running ones (their headers' security
    // revision, the EMP image's firmware version), so that a mix of old and new modules shows.
    static const SelkPart& part() { return GetParam().flat ? kSelkFlat : kSelkStructured; }
    void MakeImage(const std::string& name, const char* etrack, const char* version, const char* firmware,
                   const char* revision) {
        const RunResult image = Hostsim({"image", pristine, kSelkLocation, "--etrack", etrack, "--nvm-version", version,
                                         "--fw-version", firmware, "--srev", revision, "-o", tmp.str() + "/" + name});
        ASSERT_EQ(image.exitCode, 0) << image.err;
        config = tmp.write("package.cfg", "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter40\n"
                                          "\tVENDOR: 1E6C\n\tDEVICE: " +
                                              std::string(part().deviceId + 2) +
                                              "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: " + tmp.str() +
                                              "/" + name + "\n\tRESET TYPE: REBOOT\nEND DEVICE\n");
    }
    RunResult Hostsim(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }
    RunResult Lumora(const std::string& host, const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, lumora_e2e::SweepRunOptions(tmp.str(), host));
    }
    RunResult Update(const std::string& host) const { return Lumora(host, {"-u", "-c", config, "-l"}); }
    nlohmann::json Show(const std::string& host) const {
        const nlohmann::json j = nlohmann::json::parse(Hostsim({"show", host, kSelkLocation}).out, nullptr, false);
        return j.is_object() ? j : nlohmann::json::object();
    }
    // What an update must keep: the MAC addresses, the PBA, the PF allocations and the feature
    // records as the flash holds them.
    static std::string Kept(const nlohmann::json& shown) {
        const nlohmann::json& flash = shown.value("flash", nlohmann::json::object());
        nlohmann::json kept;
        for (const char* name : {"mac_addresses", "pba", "pf_allocations", "feature_records"}) {
            kept[name] = flash.value(name, nlohmann::json());
        }
        return kept.dump();
    }
    // The bytes of every module the flash holds, by id (where its pointer points); the free
    // areas hold whatever was written there last and are left out (a module written in place
    // is its own area).
    std::map<int, std::string> Modules(const std::string& host, const nlohmann::json& shown) const {
        const std::vector<uint8_t> flash =
            lumora_test::readFileBytes(host + "/functions/" + kSelkLocation + "/memory/flash.bin");
        std::set<std::string> freeAreas;
        for (const nlohmann::json& m : shown["flash"]["modules"]) {
            if (m.contains("fpa_pointer_word") && m["fpa_pointer_word"] != m["pointer_word"]) {
                freeAreas.insert(m["fpa_pointer_word"].get<std::string>());
            }
        }
        std::map<int, std::string> modules;
        for (const nlohmann::json& m : shown["flash"]["modules"]) {
            if (!m.contains("offset") || !m.contains("size") ||
                freeAreas.count(m["pointer_word"].get<std::string>()) != 0) {
                continue;
            }
            size_t offset = std::stoul(m["offset"].get<std::string>(), nullptr, 16);
            size_t size = std::stoul(m["size"].get<std::string>(), nullptr, 16);
            // The shadow-RAM banks inside the flat module hold the firmware's words (an update
            // from an adapter already updated keeps other running values there): they count
            // through the settings kept, the checksum and the versions, not byte for byte.
            const size_t banksEnd = 2 * kShadowRamBankBytes;
            if (offset < banksEnd && offset + size > banksEnd) {
                size -= banksEnd - offset;
                offset = banksEnd;
            }
            modules[m["id"].get<int>()] = offset + size <= flash.size()
                                              ? std::string((const char*)flash.data() + offset, size)
                                              : std::string("out of range");
        }
        return modules;
    }
    // The shadow RAM's ETrack id and NVM version and the firmware's own version; what the
    // adapter runs is that and its modules.
    static std::string Identity(const nlohmann::json& shown) {
        return shown["flash"].value("etrack", "") + " " + shown["flash"].value("nvm_version", "") + " " +
               shown.value("firmware", nlohmann::json::object()).value("firmware_version", "");
    }
    static std::string Running(const std::map<int, std::string>& modules, const nlohmann::json& shown) {
        std::string text = Identity(shown);
        for (const auto& [id, bytes] : modules) {
            text += " " + std::to_string(id) + ":" + std::to_string(std::hash<std::string>()(bytes));
        }
        return text;
    }
    // The versions the inventory prints.
    static std::string Printed(const std::string& inventory) {
        std::string text;
        for (const char* name : {"\tETrackId               : ", "\tNVM Version            : "}) {
            const size_t at = inventory.find(name);
            text += at == std::string::npos ? std::string("none; ")
                                            : inventory.substr(at, inventory.find('\n', at) - at) + "; ";
        }
        return text;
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

// The cut points of `total` steps whose shadow-RAM commits begin at `commits` and whose EMP
// image's last chunk is step `empLast` (and, when not 0, its first step `empFirst`).
std::vector<uint32_t> SelkCutPoints(uint32_t total, const std::vector<uint32_t>& commits, uint32_t empFirst,
                                    uint32_t empLast, bool wide) {
    const char* asked = getenv("LUMORA_POWER_SWEEP");
    const std::string choice = asked != nullptr ? asked : "";
    std::set<uint32_t> points = {1, total};
    if (!(kSelkSanitizerEnds && choice.empty())) {
        points.insert({empLast - 1, empLast, empLast + 1});
        if (empFirst != 0) {
            points.insert(empFirst);
        }
        for (size_t i = 0; i < commits.size(); ++i) {
            // The commit's erase; on a wide start its last step (the old bank retired) as well,
            // and around the first and the last commit (every commit when a sweep is asked for)
            // the last chunk before the swap and the step after the commit. The commits between
            // take the same road as those two.
            const uint32_t e = commits[i];
            points.insert(e);
            if (wide || !choice.empty()) {
                points.insert(e + kCommitSteps - 1);
            }
            const bool outer = i == 0 || i + 1 == commits.size();
            if ((wide && outer) || !choice.empty()) {
                points.insert({e - 1, e + kCommitSteps});
            }
        }
    }
    const bool sample = !(kSelkSanitizerEnds && choice.empty());
    return lumora_e2e::SweepCutPoints(total, points, sample ? kSelkSample : 0);
}

TEST_P(SelkPowerLoss, ACutAtAnyFlashStepLeavesTheAdapterNeverSilentlyWrong) {
    const nlohmann::json factory = Show(pristine);
    ASSERT_TRUE(factory.contains("flash"));
    const std::string kept = Kept(factory);
    const uint32_t steps0 = factory["flash"]["flash_steps"].get<uint32_t>();

    // The reference: the whole update without a cut.
    const std::string reference = Copy("reference");
    const RunResult updated = Update(reference);
    ASSERT_EQ(updated.exitCode, 0) << updated.out;
    const nlohmann::json written = Show(reference);
    const uint32_t total = written["flash"]["flash_steps"].get<uint32_t>() - steps0;
    ASSERT_EQ(Hostsim({"power-cycle", reference}).exitCode, 0);
    const nlohmann::json booted = Show(reference);
    const std::map<int, std::string> whole = Modules(reference, booted);
    ASSERT_EQ(Kept(booted), kept);
    const std::map<int, std::string> old = Modules(pristine, factory);
    int changed = 0;
    for (const auto& [id, bytes] : whole) {
        changed += old.count(id) != 0 && old.at(id) != bytes ? 1 : 0;
    }
    // Modules written through a free area must show a mix of old and new; on the flat layout
    // the option ROM and module 14 (old or new apart from the banks) both change.
    ASSERT_GE(changed, 2) << "the new image changes too few modules to tell old from new";
    ASSERT_NE(booted["flash"]["etrack"], factory["flash"]["etrack"]);

    // A module written in place (all of them on the flat layout) is torn by a cut inside its
    // write; the flat EMP image carries the shadow RAM, which the firmware commits bank by bank
    // once the module is whole, so such a cut leaves the recovery firmware running on the old
    // bank (or, before anything of the module changed, the old image). The flat sample tries the
    // first step of that write as well.
    std::set<int> inPlace;
    for (const nlohmann::json& m : booted["flash"]["modules"]) {
        if (m.value("fpa_pointer_word", nlohmann::json()) == m["pointer_word"]) {
            inPlace.insert(m["id"].get<int>());
        }
    }
    const bool empInPlace = inPlace.count(part().empModule) != 0;

    // The commits are the erases of a shadow-RAM bank; the EMP image's last chunk is the step
    // before the commit that follows the erase of its free area (on the flat layout, of the
    // module itself, whose shadow RAM the firmware commits after its last chunk).
    uint32_t empArea = 0;
    uint32_t empSize = 0;
    for (const nlohmann::json& m : booted["flash"]["modules"]) {
        if (m["id"] == part().empModule) {
            empArea = std::stoul(m["offset"].get<std::string>(), nullptr, 16);
            empSize = std::stoul(m["size"].get<std::string>(), nullptr, 16);
        }
    }
    std::vector<uint32_t> commits;
    uint32_t empErase = 0;
    uint32_t empLast = 0;
    for (const nlohmann::json& mark : written["flash"]["erase_journal"]) {
        const uint32_t step = mark["step"].get<uint32_t>();
        if (step <= steps0) {
            continue;
        }
        const uint32_t offset = std::stoul(mark["offset"].get<std::string>(), nullptr, 16);
        const uint32_t length = std::stoul(mark["length"].get<std::string>(), nullptr, 16);
        if (length == kShadowRamBankBytes && (offset == 0 || offset == kShadowRamBankBytes)) {
            commits.push_back(step - steps0);
            if (empErase != 0 && empLast == 0) {
                empLast = step - steps0 - 1;
            }
        } else if (offset >= empArea && offset < empArea + empSize) {
            empErase = step - steps0;  // its area (on the flat layout, all of it but the banks)
        }
    }
    if (empInPlace && empErase != 0 && empLast == 0) {
        empLast = total;  // no commit after it
    }
    ASSERT_NE(empLast, 0u) << "no write of the EMP image seen";
    if (!empInPlace) {
        ASSERT_FALSE(commits.empty());
        ASSERT_EQ(commits.back() + kCommitSteps - 1, total) << "the update does not end with a commit";
    }

    const std::vector<uint32_t> points =
        SelkCutPoints(total, commits, empInPlace ? empErase : 0, empLast, GetParam().wide);
    const std::string oldPrinted = Printed(Lumora(pristine, {"-i", "-l"}).out);
    const std::string newPrinted = Printed(Lumora(reference, {"-i", "-l"}).out);
    ASSERT_NE(oldPrinted, newPrinted);
    const std::string oldRunning = Running(old, factory);
    const std::string newRunning = Running(whole, booted);
    for (const lumora_e2e::CutKind& kind : kSelkCutKinds) {
        lumora_e2e::CutTally tally;
        int recoveryRoad = 0;
        for (uint32_t n : lumora_e2e::KindPoints(kind, points, lumora_test::kSanitizerBuild)) {
            SCOPED_TRACE(lumora_e2e::CutTrace(kind, n, total));
            const std::string host = Copy("cut");
            ASSERT_TRUE(lumora_e2e::ArmCut(host, kSelkLocation, kind, n));
            const RunResult interrupted = Update(host);
            const nlohmann::json shown = Show(host);
            lumora_e2e::ExpectInterrupted(shown, shown.value("flash", nlohmann::json()), kind, interrupted);
            ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);

            const nlohmann::json after = Show(host);
            const bool recovery = after["firmware"].value("firmware_mode", "") == "recovery firmware";
            const std::map<int, std::string> running = Modules(host, after);
            if (empInPlace && n >= empErase && n <= empLast) {
                const int emp = part().empModule;
                const bool oldEmp = running.count(emp) != 0 && old.count(emp) != 0 && running.at(emp) == old.at(emp);
                EXPECT_TRUE(recovery || oldEmp) << "a cut inside the EMP image's write left a torn one running";
            }
            EXPECT_NE(after["flash"].value("valid_bank", "none"), "none") << "both shadow-RAM banks lost";
            if (!recovery) {
                // Each module the firmware runs from a free area is the old one or the new one,
                // never a torn copy.
                for (const auto& [id, bytes] : running) {
                    if (inPlace.count(id) != 0) {
                        continue;
                    }
                    const bool isOld = old.count(id) != 0 && old.at(id) == bytes;
                    const bool isNew = whole.count(id) != 0 && whole.at(id) == bytes;
                    EXPECT_TRUE(isOld || isNew) << "module " << id << " is neither the old nor the new one";
                }
            }
            lumora_e2e::CutAftermath cut;
            cut.reportedSuccess = interrupted.exitCode == 0;
            const std::string runs = recovery ? "recovery" : Running(running, after);
            cut.running = lumora_e2e::ImageOf(runs, oldRunning, newRunning);
            const RunResult inventory = Lumora(host, {"-i", "-c", config, "-l"});
            const std::string printed = Printed(inventory.out);
            cut.printed = lumora_e2e::ImageOf(printed, oldPrinted, newPrinted);
            // A torn image is flagged when the inventory asks for the update and says the NVM is
            // inconsistent, or that the adapter runs its recovery firmware, or prints the old
            // versions over the old shadow RAM and firmware (a module written in place torn: no
            // version of it is printed).
            const bool required = inventory.out.find("Update Required") != std::string::npos;
            const bool oldIdentity = Identity(after) == Identity(factory);
            cut.flagged = required && (inventory.out.find(lumora_e2e::kNvmInconsistentLine) != std::string::npos ||
                                       inventory.out.find("RECOVERY MODE") != std::string::npos ||
                                       (oldIdentity && cut.printed == lumora_e2e::CutImage::Old));

            // A second update finishes the job; after the recovery road one more writes the image.
            RunResult again = Update(host);
            ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);
            bool hung = lumora_e2e::Hung(interrupted) || lumora_e2e::Hung(inventory) || lumora_e2e::Hung(again);
            if (recovery) {
                ++recoveryRoad;
                again = Update(host);
                hung = hung || lumora_e2e::Hung(again);
                ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);
            }
            const nlohmann::json finished = Show(host);
            const bool done = again.exitCode == 0 && Modules(host, finished) == whole &&
                              finished["firmware"].value("firmware_mode", "") == "normal" &&
                              finished["flash"].value("checksum_valid", false) &&
                              finished["flash"]["etrack"] == booted["flash"]["etrack"];
            EXPECT_TRUE(done) << "the second update did not end with the whole new image\n" << again.out;
            EXPECT_EQ(Kept(finished), kept);
            cut.hung = hung;
            cut.restored = done && Kept(finished) == kept;
            const std::string fault = tally.Add(cut);
            EXPECT_EQ(fault, "") << "runs " << runs << "\n" << inventory.out;
        }
        printf("40G %s: %d of the cut points took the recovery road\n", GetParam().name, recoveryRoad);
        tally.Report("40G " + std::string(GetParam().name) + " (" + std::to_string(total) + " flash steps)", kind);
    }
}

std::string SelkStartName(const ::testing::TestParamInfo<SelkStart>& info) {
    return info.param.flat ? "Flat" : info.param.updatedBefore ? "UpdatedOnce" : "Fresh";
}

INSTANTIATE_TEST_SUITE_P(DefaultHost, SelkPowerLoss,
                         ::testing::Values(SelkStart{"fresh", false, true, false},
                                           SelkStart{"updated once", true, false, false}),
                         SelkStartName);

// A flat 0x50003 function (module 14 written in place, the shadow RAM committed after it): CI
// tries the ends, module 14's first and last steps, both sides of its bank commit and a sample.
INSTANTIATE_TEST_SUITE_P(FlatPart, SelkPowerLoss, ::testing::Values(SelkStart{"flat 0x50003", false, true, true}),
                         SelkStartName);

}  // namespace
