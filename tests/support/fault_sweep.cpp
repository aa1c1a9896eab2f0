#include "fault_sweep.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "host/active_host.h"
#include "host/host.h"
#include "kor_os.h"
#include "model/function.h"

namespace lumora_test {

#if defined(KOR_TRACK_ALLOCATIONS)

std::string DescribeOutstandingBlocks(uint64_t fromSerial) {
    std::ostringstream out;
    KorListOutstandingAllocations(
        fromSerial,
        [](const KOR_ALLOCATION_RECORD* record, void* context) {
            *static_cast<std::ostringstream*>(context) << "  " << (record->File ? record->File : "?") << ":"
                                                       << record->Line << " (" << record->Size << " bytes)\n";
        },
        &out);
    return out.str();
}

std::string AllocationFault::name() const {
    return persistent_ ? "every allocation from the N-th on" : "the N-th allocation";
}

void AllocationFault::startCounting() { countStart_ = KorGetAllocationSerial(); }

std::optional<uint64_t> AllocationFault::chancesCounted() { return KorGetAllocationSerial() - countStart_; }

void AllocationFault::arm(uint64_t n) { KorSetAllocationFault(n, persistent_); }

uint64_t AllocationFault::disarm() {
    const uint64_t fired = KorGetAllocationFaultsFired();
    int line = 0;
    const char* file = KorGetAllocationFaultSite(&line);
    site_ = file == nullptr ? "" : std::string(file) + ":" + std::to_string(line);
    KorSetAllocationFault(0, false);
    return fired;
}

#else

std::string DescribeOutstandingBlocks(uint64_t) { return ""; }

#endif

std::string KnobFault::name() const {
    return "knob " + knob_ + (location_ ? " of " + location_->text() : std::string());
}

void KnobFault::set(int64_t value) {
    hostsim::Host* host = hostsim::activeHost();
    if (host == nullptr) {
        ADD_FAILURE() << "no simulated host is active for " << name();
        return;
    }
    if (!location_) {
        host->updateSettings([&](hostsim::HostSettings& s) { s.faults[knob_] = value; });
        return;
    }
    hostsim::Function* function = host->function(*location_);
    if (function == nullptr) {
        ADD_FAILURE() << "the active host has no function for " << name();
        return;
    }
    function->update([&](hostsim::FunctionDescription& d) { d.faults[knob_] = value; });
}

void KnobFault::arm(uint64_t n) {
    armed_ = n;
    set((int64_t)n);
}

uint64_t KnobFault::disarm() {
    hostsim::Host* host = hostsim::activeHost();
    const int64_t left = host == nullptr ? (int64_t)armed_ : host->fault(knob_, location_ ? &*location_ : nullptr);
    set(0);
    return left < 0 || (uint64_t)left > armed_ ? 0 : armed_ - (uint64_t)left;
}

namespace {

int64_t Outstanding() {
#if defined(KOR_TRACK_ALLOCATIONS)
    return KorGetOutstandingAllocations();
#else
    return 0;
#endif
}

uint64_t Serial() {
#if defined(KOR_TRACK_ALLOCATIONS)
    return KorGetAllocationSerial();
#else
    return 0;
#endif
}

// One run of the swept part with its leak check; false when the sweep must stop.
bool RunOnce(const SweepScenario& scenario, KOR_STATUS* status) {
    const int64_t before = Outstanding();
    const uint64_t serial = Serial();
    *status = scenario.run();
    const int64_t after = Outstanding();
    if (after != before) {
        ADD_FAILURE() << "blocks outstanding went from " << before << " to " << after << "; still held from this run:\n"
                      << DescribeOutstandingBlocks(serial);
        return false;
    }
    return !::testing::Test::HasFailure();
}

}  // namespace

SweepReport SweepFaults(FaultSource& source, const SweepScenario& scenario, uint64_t limit) {
    SweepReport report;
    if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "the sweep over " << source.name() << " starts after a failure";
        return report;
    }

    // The clean run: the reference the faulted runs are held against.
    KOR_STATUS status = KOR_SUCCESS;
    {
        SCOPED_TRACE("run without faults, sweeping " + source.name());
        scenario.prepare();
        source.startCounting();
        const bool ok = RunOnce(scenario, &status);
        const std::optional<uint64_t> chances = source.chancesCounted();
        scenario.finish();
        if (!ok || ::testing::Test::HasFailure()) {
            return report;
        }
        EXPECT_EQ(status, KOR_SUCCESS) << std::hex << "the scenario fails without faults: 0x" << status;
        if (::testing::Test::HasFailure()) {
            return report;
        }
        if (chances) {
            report.chances = *chances;
        }
    }
    const std::optional<uint64_t> counted =
        report.chances != 0 ? std::optional<uint64_t>(report.chances) : std::nullopt;

    // LUMORA_SWEEP_FIRST=N starts the faulted runs at N, to look at one failing run again.
    uint64_t n = 1;
    if (const char* first = std::getenv("LUMORA_SWEEP_FIRST")) {
        n = std::max<uint64_t>(1, std::strtoull(first, nullptr, 10));
    }
    const uint64_t firstN = n;
    for (; n <= limit; ++n) {
        SCOPED_TRACE(::testing::Message() << source.name() << ", N = " << n);
        scenario.prepare();
        source.arm(n);
        const bool ok = RunOnce(scenario, &status);
        const uint64_t fired = source.disarm();
        scenario.finish();
        if (!ok || ::testing::Test::HasFailure()) {
            ADD_FAILURE() << "the sweep stops at N = " << n << " (" << fired << " fault(s) fired"
                          << (source.site().empty() ? std::string() : ", the first at " + source.site()) << ")";
            return report;
        }
        report.statuses[status]++;
        if (status == KOR_SUCCESS && fired != 0 && !source.site().empty()) {
            report.absorbed.push_back(source.site());
        }
        if (!source.tookEveryFault(n, fired)) {
            // Below the scenario's count of chances every fault must have fired.
            if (counted) {
                EXPECT_EQ(n, *counted + 1) << "the fault stopped firing at another N than the run without "
                                              "faults has chances";
            }
            break;
        }
        if (counted && n > *counted) {
            ADD_FAILURE() << "the fault fired beyond the " << *counted << " chances of the run without faults";
            break;
        }
    }
    EXPECT_LE(n, limit) << "the sweep did not end within " << limit << " runs";
    EXPECT_GT(n, firstN) << "the scenario never gave " << source.name() << " a chance to fire";
    if (!counted) {
        report.chances = n - 1;
    }
    std::ostringstream summary;
    summary << std::hex;
    for (const auto& [code, runs] : report.statuses) {
        summary << " 0x" << code << " x" << std::dec << runs << std::hex;
    }
    std::printf("[ sweep    ] %s: %llu chances; statuses:%s\n", source.name().c_str(),
                (unsigned long long)report.chances, summary.str().c_str());
    for (const std::string& site : report.absorbed) {
        std::printf("[ sweep    ]   succeeded without the block of %s\n", site.c_str());
    }
    return report;
}

}  // namespace lumora_test
