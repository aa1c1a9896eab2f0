// What the interrupted-update sweeps share: how a write is interrupted (the kind of cut and
// the fault knob that makes it), the cut points a run tries, how one cut's aftermath is
// judged and the one line of figures a family's sweep prints.
//
// A cut is judged by what the adapter runs (as `hostsim show` tells it) against what the
// update tool prints: the whole old image, printed as the old one; the whole new image,
// printed as the new one; a torn image (parts old, parts new) that the inventory flags and a
// second `-u` restores; or silently wrong: a torn image the inventory does not flag, or a
// printed version the adapter does not run. A run that outlives the sweep's time bound is
// hung.
//
// LUMORA_POWER_SWEEP chooses the points: unset, the boundaries a family names and its small
// sample (what CI runs); a number K, the boundaries and K points a stride apart; "all", every
// step. The stride's first point follows LUMORA_POWER_SWEEP_SEED (a number, 1 when unset).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support.h"

namespace lumora_e2e {

// How a sweep interrupts the update at its N-th flash step: the function knob that does it.
// After either kind the host is power-cycled before the adapter is judged (a failed write
// leaves the adapter answering; its next start is where a torn image shows).
struct CutKind {
    const char* name;     // as the figures name it
    const char* knob;     // set to N on the function before the cut update
    const char* shownAs;  // the flag of the flash object of `hostsim show` that says the cut came;
                          // nullptr: the knob is gone from the function's faults once it fired
    bool samplesFew;      // CI tries a few of the sweep's points with it (the first, middle and last)
};
inline constexpr CutKind kPowerCut = {"power cut", "power_loss_after", "power_lost", false};
inline constexpr CutKind kFailedWrite = {"failed write", "flash_write_fail_after", nullptr, true};

// True when the cut of `kind` came: `show` is the function's `hostsim show` object, `flash`
// the object of it that holds the family's flash steps and power-loss flag (null where the
// model shows none).
inline bool CutCame(const nlohmann::json& show, const nlohmann::json& flash, const CutKind& kind) {
    // A model that shows no flag of its own has spent the knob (gone, or counted down to 0).
    const nlohmann::json faults = show.value("faults", nlohmann::json::object());
    const bool spent = !faults.contains(kind.knob) || faults[kind.knob] == 0;
    const bool shown = flash.is_object() && flash.contains("power_lost");
    if (kind.shownAs != nullptr) {
        return shown ? flash.value(kind.shownAs, false) : spent;
    }
    return spent && !(shown && flash.value("power_lost", false));
}

// What the text inventory says of an NVM that a cut update left torn.
inline constexpr const char* kNvmInconsistentLine = "\tNVM inconsistent: its modules do not match its version.\n";

// How long one run of the update tool may take in a sweep before it counts as hung (the
// runner stops it).
inline constexpr int kSweepRunSeconds = 60;

// The run options of a sweep's runs: those of a host run with the sweep's time bound.
inline RunOptions SweepRunOptions(const std::string& workingDirectory, const std::string& host) {
    RunOptions options = HostRunOptions(workingDirectory, host);
    options.guardSeconds = kSweepRunSeconds;
    return options;
}

// True when the run was stopped for outliving its time bound.
inline bool Hung(const RunResult& run) { return run.exitCode == -1 && run.signal != 0; }

// The value of LUMORA_POWER_SWEEP ("" when unset).
inline std::string SweepChoice() {
    const char* asked = std::getenv("LUMORA_POWER_SWEEP");
    return asked != nullptr ? asked : "";
}

// The cut points of `total` steps: the boundaries given (those outside 1..total left out),
// every step when the whole sweep is asked for, else the sample asked for (`defaultSample`
// points when nothing is asked for) a stride apart.
inline std::vector<uint32_t> SweepCutPoints(uint32_t total, std::set<uint32_t> points, uint64_t defaultSample) {
    const std::string choice = SweepChoice();
    if (choice == "all") {
        for (uint32_t n = 1; n <= total; ++n) {
            points.insert(n);
        }
    } else {
        const uint64_t sample = choice.empty() ? defaultSample : (uint64_t)std::max(0, atoi(choice.c_str()));
        const uint64_t stride = std::max<uint64_t>(1, total / (sample + 1));
        const char* seeded = std::getenv("LUMORA_POWER_SWEEP_SEED");
        const uint64_t seed = seeded != nullptr ? strtoull(seeded, nullptr, 0) : 1;
        const uint64_t first = 1 + (seed * 2654435761u) % stride;
        for (uint64_t i = 0; i < sample; ++i) {
            points.insert((uint32_t)std::min<uint64_t>(total, first + i * stride));
        }
    }
    std::vector<uint32_t> inRange;
    for (uint32_t n : points) {
        if (n >= 1 && n <= total) {
            inRange.push_back(n);
        }
    }
    return inRange;
}

// Checks an interrupted run: its cut came (as CutCame tells) and, for a power cut, the run did
// not end well (a failed write's may, when the tool wrote the step again).
inline void ExpectInterrupted(const nlohmann::json& show, const nlohmann::json& flash, const CutKind& kind,
                              const RunResult& interrupted) {
    EXPECT_TRUE(CutCame(show, flash, kind)) << "the cut did not happen\n" << interrupted.out;
    if (kind.shownAs != nullptr) {
        EXPECT_NE(interrupted.exitCode, 0) << "an interrupted update reported success\n" << interrupted.out;
    }
}

// The points of `points` (ascending) that `kind` tries: all of them, or for a kind that CI
// samples few of and when no sweep is asked for, the first, the middle and the last (the
// middle alone in the sanitizer build).
inline std::vector<uint32_t> KindPoints(const CutKind& kind, const std::vector<uint32_t>& points, bool sanitizerBuild) {
    if (!kind.samplesFew || !SweepChoice().empty() || points.empty()) {
        return points;
    }
    if (sanitizerBuild) {
        return {points[points.size() / 2]};
    }
    std::set<uint32_t> few = {points.front(), points[points.size() / 2], points.back()};
    return std::vector<uint32_t>(few.begin(), few.end());
}

// The points of a sweep shared out among `shards` tests that `kind` tries in shard `shard`:
// KindPoints' choice over the whole sweep's `all` (ascending), its i-th point in shard i modulo
// `shards`. A kind that CI samples few of so tries as few points over the shards together as
// one test of the whole sweep would.
inline std::vector<uint32_t> ShardKindPoints(const CutKind& kind, const std::vector<uint32_t>& all, uint32_t shard,
                                             uint32_t shards, bool sanitizerBuild) {
    const std::vector<uint32_t> chosen = KindPoints(kind, all, sanitizerBuild);
    std::vector<uint32_t> mine;
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (i % shards == shard) {
            mine.push_back(chosen[i]);
        }
    }
    return mine;
}

// What the adapter is found to run after a cut, or what the update tool printed.
enum class CutImage { Old, New, Torn };

// One cut's aftermath.
struct CutAftermath {
    CutImage running = CutImage::Torn;  // what the adapter runs (hostsim show)
    CutImage printed = CutImage::Torn;  // what the inventory printed (Torn: neither old nor new)
    bool flagged = false;               // the inventory said the NVM is inconsistent or asked for the update
    bool restored = false;              // the runs after it ended with the whole new image, settings kept
    bool hung = false;                  // one of the cut's runs outlived the time bound
    bool reportedSuccess = false;       // the interrupted run ended with exit code 0
};

// Old when `text` (what runs or what is printed) is the old image's, New when the new one's,
// else Torn.
inline CutImage ImageOf(const std::string& text, const std::string& oldText, const std::string& newText) {
    return text == oldText ? CutImage::Old : text == newText ? CutImage::New : CutImage::Torn;
}

// What a failure inside one cut's checks names.
inline std::string CutTrace(const CutKind& kind, uint32_t step, uint32_t total) {
    return std::string(kind.name) + " at flash step " + std::to_string(step) + " of " + std::to_string(total);
}

// Sets the cut's knob on the function at `location` of `host` to `step`; false when hostsim
// refuses it.
inline bool ArmCut(const std::string& host, const std::string& location, const CutKind& kind, uint32_t step) {
    const RunResult set = runProgram(
        HOSTSIM_PROGRAM_PATH, {"set", host, location, std::string("fault.") + kind.knob, std::to_string(step)}, {});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    return set.exitCode == 0;
}

// The figures of one family's sweep.
struct CutTally {
    int tried = 0;
    int wholeOld = 0;
    int wholeNew = 0;
    int restored = 0;  // torn, flagged and restored by a second -u
    int silentlyWrong = 0;
    int hung = 0;
    int notRestored = 0;  // found as it should be, but the runs after it did not end whole

    // Counts one cut and answers what it counted it as ("" for a cut that is as it must be).
    std::string Add(const CutAftermath& cut) {
        ++tried;
        if (cut.hung) {
            ++hung;
            return "a run outlived its time bound";
        }
        if (cut.reportedSuccess && cut.running != CutImage::New) {
            ++silentlyWrong;
            return "the interrupted run reported success over an image it did not finish";
        }
        const bool printedTrue = cut.running == CutImage::Torn ? cut.flagged : cut.printed == cut.running;
        if (!printedTrue) {
            ++silentlyWrong;
            return cut.running == CutImage::Torn ? "a torn image the inventory does not flag"
                                                 : "the inventory prints a version the adapter does not run";
        }
        if (!cut.restored) {
            ++notRestored;
            return "the runs after the cut did not end with the whole new image";
        }
        switch (cut.running) {
        case CutImage::Old: ++wholeOld; break;
        case CutImage::New: ++wholeNew; break;
        case CutImage::Torn: ++restored; break;
        }
        return "";
    }

    // The sweep's one line of figures.
    std::string Line(const std::string& family, const CutKind& kind) const {
        char line[400];
        snprintf(line, sizeof(line),
                 "%s sweep (%s): %d points tried, %d whole old, %d whole new, %d detected and restored by a second "
                 "-u, %d silently wrong, %d hung, %d not restored",
                 family.c_str(), kind.name, tried, wholeOld, wholeNew, restored, silentlyWrong, hung, notRestored);
        return line;
    }

    // Prints the line and fails the test unless every cut was as it must be.
    void Report(const std::string& family, const CutKind& kind) const {
        printf("%s\n", Line(family, kind).c_str());
        EXPECT_EQ(silentlyWrong, 0) << Line(family, kind);
        EXPECT_EQ(hung, 0) << Line(family, kind);
        EXPECT_EQ(notRestored, 0) << Line(family, kind);
    }
};

}  // namespace lumora_e2e
