// The simulated gigabit QAV scheduler's credit-based shaper, driven through a port of plain
// queues of 1024-byte frames on a 1000 Mb/s line (8384 ns of line time a frame, its overhead
// included): the shaped rate of a queue that always has a frame waiting, the burst its credit
// allows after waiting for the wire, and the knobs that break the shaping.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include "model/vosk/vosk_transmit_scheduler.h"
#include "vosk_mac_types.h"

namespace voskschedulertest {

namespace vosk = hostsim::vosk;

constexpr uint32_t kFrameBytes = 1024;
constexpr uint64_t kFrameLineNs = 8384;
constexpr uint32_t kRing = 4096;
constexpr uint32_t kQueues = 4;

class Scheduler : public ::testing::Test {
protected:
    void Build(uint32_t macType) {
        vosk::SchedulerPort port;
        port.reg = [this](uint32_t at) { return regs_.count(at) != 0 ? regs_[at] : 0u; };
        port.flag = [this](const char* name) { return knobs_.count(name) != 0 && knobs_[name] > 0; };
        port.knob = [this](const char* name) { return knobs_.count(name) != 0 ? knobs_[name] : 0u; };
        port.peek = [this](uint32_t q, uint32_t* bytes, bool* hasLaunch, uint32_t* launch, uint32_t* index) {
            if (frames_[q].empty()) {
                return false;
            }
            *bytes = kFrameBytes;
            *hasLaunch = false;
            *launch = 0;
            *index = frames_[q].front();
            return true;
        };
        port.sendOne = [this](uint32_t q) {
            if (frames_[q].empty()) {
                return false;
            }
            frames_[q].pop_front();
            scheduler_->frameSent(q);
            return true;
        };
        port.systemTime = [](uint64_t ns) { return ns; };
        port.lineMbps = [] { return 1000u; };
        scheduler_ = std::make_unique<vosk::TransmitScheduler>(macType, kQueues, std::move(port));
    }
    // QAV mode with the SR launch policy, queue `q` SR-shaped at `slope` with credit maximum `hi`.
    void Shape(uint32_t q, uint32_t slope, uint32_t hi) {
        regs_[vosk::kRegQavControl] = vosk::kQavModeBit | vosk::kQavLaunchSrBit;
        regs_[vosk::kRegQavShaper + vosk::kQavShaperStride * q] = vosk::kQavSrModeBit | slope;
        regs_[vosk::kRegQavCreditMax + vosk::kQavShaperStride * q] = hi;
    }
    // Hands `n` frames to queue `q` at `nowNs` (one tail write).
    void Queue(uint32_t q, uint32_t n, uint64_t nowNs) {
        const uint32_t from = next_[q];
        for (uint32_t i = 0; i < n; ++i) {
            frames_[q].push_back((from + i) % kRing);
        }
        next_[q] = (from + n) % kRing;
        scheduler_->tailWritten(q, from, next_[q], kRing, nowNs);
    }
    // The frames queue `q` has started by `nowNs`.
    uint32_t Sent(uint32_t q, uint64_t nowNs) {
        uint32_t v = 0;
        EXPECT_TRUE(scheduler_->read(vosk::kRegQueuePacketCount + vosk::kQueuePacketCountStride * q, nowNs, &v));
        return v;
    }
    std::map<uint32_t, uint32_t> regs_;
    std::map<std::string, uint32_t> knobs_;
    std::deque<uint32_t> frames_[kQueues];
    uint32_t next_[kQueues] = {};
    std::unique_ptr<vosk::TransmitScheduler> scheduler_;
};

struct RateCase {
    const char* name;
    uint32_t macType;
    uint32_t slope;
    bool srPolicy;
    const char* knob;
    uint32_t knobValue;
    uint32_t frames;  // started within the first 20 ms
};

// 20 ms at 250 Mb/s of line time is 596 frames, at 120 Mb/s 286, at the whole line 2386.
const RateCase kRateCases[] = {
    {"Type70Quarter", KOR_MAC_TYPE_GEMLO_GQAB, 15258, true, nullptr, 0, 597},
    {"Type72Quarter", KOR_MAC_TYPE_GEMLO_GQAG, 6103, true, nullptr, 0, 597},
    {"Type70TwelvePercent", KOR_MAC_TYPE_GEMLO_GQAB, 7324, true, nullptr, 0, 287},
    {"StrictPriorityPolicyDoesNotShape", KOR_MAC_TYPE_GEMLO_GQAB, 15258, false, nullptr, 0, 2386},
    {"BandwidthIgnoredLeavesAtLineRate", KOR_MAC_TYPE_GEMLO_GQAB, 15258, true, "qav_bandwidth_ignored", 1, 2386},
    {"BandwidthAtNinetyPercent", KOR_MAC_TYPE_GEMLO_GQAB, 15258, true, "qav_bandwidth_percent", 90, 537},
};

class SchedulerRate : public Scheduler, public ::testing::WithParamInterface<RateCase> {};

TEST_P(SchedulerRate, AQueueAlwaysWaitingSendsAtItsIdleSlope) {
    const RateCase& c = GetParam();
    Build(c.macType);
    Shape(0, c.slope, 0);
    if (!c.srPolicy) {
        regs_[vosk::kRegQavControl] &= ~vosk::kQavLaunchSrBit;
    }
    if (c.knob != nullptr) {
        knobs_[c.knob] = c.knobValue;
    }
    Queue(0, kRing - 1, 0);
    // Read at many points on the way, as a driver polls: when the counter is read must not
    // change what left.
    for (uint64_t t = 0; t < 20000000; t += 333333) {
        (void)Sent(0, t);
    }
    const uint32_t sent = Sent(0, 20000000 - 1);
    EXPECT_GE(sent + 1, c.frames);
    EXPECT_LE(sent, c.frames);
}

INSTANTIATE_TEST_SUITE_P(Cases, SchedulerRate, ::testing::ValuesIn(kRateCases),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

struct BurstCase {
    const char* name;
    uint32_t creditMax;  // bytes
    uint64_t readyNs;    // when the shaped queue's frames are handed over
    uint32_t burst;      // frames it sends back to back once the wire is free
};

// Queue 0, not shaped, holds the wire for 100 frames (838,400 ns) while shaped queue 1 (a
// quarter of the line) waits. Each of its frames at line rate takes 3/4 of 8384 bits from its
// credit, so a credit of C bits allows floor(C / 6288) + 1 frames back to back.
const BurstCase kBurstCases[] = {
    {"NoCreditMaximumNoBurst", 0, 0, 1},
    {"CreditMaximumBoundsTheBurst", 0x2000, 0, 11},  // 65,536 bits
    // Waiting 838.4 us at 250 Mb/s earns 209,600 bits, below the maximum of 524,280.
    {"CreditEarnedWhileWaiting", 0xFFFF, 0, 34},
    // Frames handed over only once the wire is free have earned nothing.
    {"NothingEarnedWithoutAFrameWaiting", 0xFFFF, 100 * kFrameLineNs, 1},
};

class SchedulerBurst : public Scheduler, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(SchedulerBurst, CreditEarnedWaitingForTheWireIsSpentAtLineRate) {
    const BurstCase& c = GetParam();
    Build(KOR_MAC_TYPE_GEMLO_GQAB);
    regs_[vosk::kRegQavControl] = vosk::kQavModeBit | vosk::kQavLaunchSrBit;
    Shape(1, 15258, c.creditMax);
    Queue(0, 100, 0);
    if (c.readyNs != 0) {
        (void)Sent(1, c.readyNs);
    }
    Queue(1, 300, c.readyNs);
    const uint64_t wireFree = 100 * kFrameLineNs;
    EXPECT_EQ(Sent(1, wireFree - 1), 0u) << "queue 0 comes first";
    EXPECT_EQ(Sent(0, wireFree), 100u);
    // After the burst the credit is negative: the next frame waits at least 14 us for it.
    const uint64_t burstEnd = wireFree + c.burst * kFrameLineNs;
    EXPECT_EQ(Sent(1, burstEnd + 10000), c.burst);
    // Then the queue keeps to its slope: one frame every 33,536 ns.
    const uint32_t later = Sent(1, burstEnd + 10000 + 100 * 33536);
    EXPECT_GE(later, c.burst + 99);
    EXPECT_LE(later, c.burst + 101);
}

INSTANTIATE_TEST_SUITE_P(Cases, SchedulerBurst, ::testing::ValuesIn(kBurstCases),
                         [](const ::testing::TestParamInfo<BurstCase>& info) { return std::string(info.param.name); });

}  // namespace voskschedulertest
