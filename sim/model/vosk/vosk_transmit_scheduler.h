// The transmit scheduler of the simulated gqab, gqac and gqag (adapter MAC types 70 and 72):
// the time-sensitive queues (QAV), their per-queue packet counters and DMA coalescing.
//
//   0x3570  QAV control: bit 0 QAV mode, bit 5 fetch timer, bit 8 launch policy SR (clear:
//           strict priority), bit 9 launch timer.
//   0x3004 + 0x40 q, 0x300C + 0x40 q (queues 0 and 1)  the credit-based shaper: bit 31 SR mode,
//           bits 15:0 the idle slope, in 1/61034 of the unit rate (1 Gb/s on MAC type 70,
//           2.5 Gb/s on 72); bits 15:0 of 0x300C the credit maximum, in units of
//           kQavCreditUnitBytes.
//   0x10014 + 0x100 q  the frames queue q has sent (writing sets the count).
//   0x2508  DMA coalescing control: bit 31 enable, bits 13:0 the watchdog (held).
//   0x3F1C  the frames the transmit DMA moved while coalescing was enabled.
//
// While QAV mode is on, frames leave as virtual time allows, never before the tail that handed
// them over was written: one frame at a time on the port's line rate, the lowest-numbered
// queue first among those ready at the same time (strict priority). Under the SR launch policy
// an SR queue is credit-shaped: its frame may start only while its credit is not negative; the
// credit grows at the idle slope while a frame of the queue waits (up to the credit maximum),
// moves at the send slope (idle slope less the line rate) while one is on the wire, comes back
// towards 0 at the idle slope while the queue is empty and drops to 0 when the queue empties
// with credit left. A queue that always has a frame waiting so sends at its idle slope of line
// time, frame and line overhead together, whatever the host's speed. With a fetch or launch timer on, a frame behind
// a context descriptor waits for the launch time in its dword 1 (the low 30 bits nanoseconds of
// the system time's second on MAC type 72, the low 25 bits units of 32 ns on 70). The catch-up
// runs when a transmit tail or head, a packet counter or TCTL is touched. Outside QAV mode frames
// leave at once, as on the other generations.
//
// Knobs (function):
//   qav_bandwidth_percent N  the SR shaper sends at N% of its idle slope (0: as programmed)
//   qav_bandwidth_ignored    SR queues are not shaped: their frames leave at line rate
//   qav_round_robin          ready queues take turns instead of the strict priority
//   qav_launch_time_ignored  launch times are not waited for
//   dmac_inactive            coalescing never engages: frames move as without it, 0x3F1C stays
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace hostsim::vosk {

constexpr uint32_t kRegQavControl = 0x3570;
constexpr uint32_t kRegQavShaper = 0x3004;
constexpr uint32_t kRegQavCreditMax = 0x300C;
constexpr uint32_t kQavShaperStride = 0x40;
constexpr uint32_t kRegQueuePacketCount = 0x10014;
constexpr uint32_t kQueuePacketCountStride = 0x100;
constexpr uint32_t kRegDmacControl = 0x2508;
constexpr uint32_t kRegDmacCount = 0x3F1C;
constexpr uint32_t kQavModeBit = 1u << 0;
constexpr uint32_t kQavFetchTimerBit = 1u << 5;
constexpr uint32_t kQavLaunchSrBit = 1u << 8;
constexpr uint32_t kQavLaunchTimerBit = 1u << 9;
constexpr uint32_t kQavSrModeBit = 1u << 31;
constexpr uint32_t kDmacEnableBit = 1u << 31;
constexpr uint32_t kQavIdleSlopeFull = 61034;
constexpr uint32_t kQavShapedQueues = 2;
// Placeholder: the unit of the credit maximum field, in bytes.
constexpr uint32_t kQavCreditUnitBytes = 1;
// A shaper's credit is kept in units of 10^-9 bit, so that a rate in bits a second times a time
// in nanoseconds is a credit.
constexpr int64_t kCreditPerBit = 1000000000;

// What the scheduler needs of the data path.
struct SchedulerPort {
    std::function<uint32_t(uint32_t)> reg;
    std::function<bool(const char*)> flag;
    std::function<uint32_t(const char*)> knob;
    // The next frame of a queue: false when the queue has none ready; else its bytes, whether a
    // context descriptor in front of it carries a launch time, that time, and the descriptor
    // index it starts at.
    std::function<bool(uint32_t, uint32_t*, bool*, uint32_t*, uint32_t*)> peek;
    // Sends one frame of a queue: false when none could be sent.
    std::function<bool(uint32_t)> sendOne;
    std::function<uint64_t(uint64_t)> systemTime;  // the IEEE 1588 time at a host time
    std::function<uint32_t()> lineMbps;
};

class TransmitScheduler {
public:
    TransmitScheduler(uint32_t adapterMacType, uint32_t queues, SchedulerPort port);
    static bool hasScheduler(uint32_t adapterMacType);

    // The scheduler's registers (false: not one of them). `nowNs` is the host's time.
    bool read(uint32_t offset, uint64_t nowNs, uint32_t* value);
    bool write(uint32_t offset, uint64_t nowNs, uint32_t value);
    // Whether frames wait for the scheduler (QAV mode on) instead of leaving at once.
    bool pacing() const;
    // A tail moved from `from` to `to` on a ring of `count` descriptors.
    void tailWritten(uint32_t queue, uint32_t from, uint32_t to, uint32_t count, uint64_t nowNs);
    void transmitEnabled(uint64_t nowNs) { enabledAt_ = nowNs; }
    // A frame left queue `queue` (paced or not).
    void frameSent(uint32_t queue);
    // Sends every frame whose time has come.
    void catchUp(uint64_t nowNs);
    void reset();

private:
    // A shaped queue's credit, as it stood when its last frame left the wire.
    struct Shaper {
        int64_t credit = 0;
        uint64_t settledAt = 0;
    };
    // A queue's credit at the time its next frame began to wait.
    struct Credit {
        int64_t credit;
        uint64_t fromNs;
    };
    uint64_t launchAt(uint32_t launch, uint64_t readyNs) const;
    uint64_t shaperBitsPerSecond(uint32_t queue) const;
    bool shaped(uint32_t queue, bool srPolicy) const;
    int64_t hiCredit(uint32_t queue) const;
    // `credit` grown at `idleBps` for `ns`, no higher than `cap`.
    static int64_t accrue(int64_t credit, uint64_t idleBps, uint64_t ns, int64_t cap);
    Credit creditWhenReady(uint32_t queue, uint64_t readyNs) const;
    // The earliest time the shaper lets the queue's frame, waiting from `readyNs`, start.
    uint64_t eligibleAt(uint32_t queue, uint64_t readyNs) const;
    // The credit after the queue's frame, waiting from `readyNs`, was sent from `startNs` for `wireNs`.
    void spend(uint32_t queue, uint64_t readyNs, uint64_t startNs, uint64_t wireNs, uint32_t mbps);

    uint32_t macType_;
    SchedulerPort port_;
    std::vector<uint32_t> counts_;
    std::vector<Shaper> shapers_;
    std::vector<std::vector<uint64_t>> readyAt_;  // per queue, per descriptor: when its tail was written
    uint64_t wireFreeAt_ = 0;
    uint64_t enabledAt_ = 0;
    uint32_t dmacCount_ = 0;
    uint32_t nextTurn_ = 0;  // the round-robin knob's next queue
    bool inCatchUp_ = false;
};

}  // namespace hostsim::vosk
