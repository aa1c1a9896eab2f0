// Fault sweeps: a scenario is run again and again with its N-th chance of a fault taken, for
// N = 1, 2, ... until a run in which the fault no longer fires. Every run must end with a
// status, give back every block it took and leave the test's checks passing; a leak names
// the file and line of each block still outstanding.
//
// The faults are the test build's allocation fault (the N-th allocation fails, once or from
// then on) and the simulated host's counted knobs (the next N uses fail).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/pci_location.h"
#include "kor_types.h"

namespace lumora_test {

// One kind of fault a sweep offers its scenario, N times or at its N-th chance.
class FaultSource {
public:
    virtual ~FaultSource() = default;
    virtual std::string name() const = 0;
    // Before a run without faults; after it, the number of chances the run had when the
    // source can count them (allocations can, knobs cannot).
    virtual void startCounting() {}
    virtual std::optional<uint64_t> chancesCounted() { return std::nullopt; }
    // Arms the fault for one run (n >= 1), and after the run disarms it and tells how
    // many times it fired.
    virtual void arm(uint64_t n) = 0;
    virtual uint64_t disarm() = 0;
    // Where the last run's fault struck, when the source knows ("" otherwise).
    virtual std::string site() const { return ""; }
    // Whether a run that fired `fired` times took every fault offered at `n`: the sweep
    // goes on while runs do, and stops at the first that does not.
    virtual bool tookEveryFault(uint64_t n, uint64_t fired) const = 0;
};

// The N-th allocation of the run fails (`persistent`: it and every later one).
class AllocationFault : public FaultSource {
public:
    explicit AllocationFault(bool persistent) : persistent_(persistent) {}
    std::string name() const override;
    void startCounting() override;
    std::optional<uint64_t> chancesCounted() override;
    void arm(uint64_t n) override;
    uint64_t disarm() override;
    std::string site() const override { return site_; }
    bool tookEveryFault(uint64_t, uint64_t fired) const override { return fired > 0; }

private:
    bool persistent_;
    std::string site_;
    uint64_t countStart_ = 0;
};

// A counted knob of the active simulated host: the next N uses fail. Host-wide knobs
// without a location, a function's knobs with one.
class KnobFault : public FaultSource {
public:
    explicit KnobFault(std::string knob, std::optional<hostsim::PciLocation> location = std::nullopt)
        : knob_(std::move(knob)),
          location_(location) {}
    std::string name() const override;
    void arm(uint64_t n) override;
    uint64_t disarm() override;
    bool tookEveryFault(uint64_t n, uint64_t fired) const override { return fired == n; }

private:
    void set(int64_t value);
    std::string knob_;
    std::optional<hostsim::PciLocation> location_;
    uint64_t armed_ = 0;
};

// What a sweep runs: `prepare` and `finish` around each run, outside the fault's reach;
// `run` is the swept part. It returns the run's status and must release what it took (the
// sweep checks the blocks outstanding after it against those before it).
struct SweepScenario {
    std::function<void()> prepare = [] {};
    std::function<KOR_STATUS()> run;
    std::function<void()> finish = [] {};
};

struct SweepReport {
    uint64_t chances = 0;                     // N of the last run in which the fault took every chance offered
    std::map<KOR_STATUS, uint64_t> statuses;  // statuses of the faulted runs
    // Where the fault struck in runs that still succeeded (when the source names sites).
    std::vector<std::string> absorbed;
};

// Runs the scenario once without faults (it must succeed), then for N = 1, 2, ... with the
// fault armed until a run no longer takes every fault offered. Fails the test when a run
// leaks, when the scenario's own checks fail (the failing N is traced), when the fault never
// fires, when an allocation sweep stops at another N than the clean run's count says, or when
// `limit` runs are not enough.
SweepReport SweepFaults(FaultSource& source, const SweepScenario& scenario, uint64_t limit = 20000);

// Blocks allocated since `fromSerial` and still outstanding, one "file:line (size bytes)"
// per line ("" in builds without allocation counting).
std::string DescribeOutstandingBlocks(uint64_t fromSerial);

}  // namespace lumora_test
