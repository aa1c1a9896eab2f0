// The simulated QAV transmit scheduler and DMA coalescing (vosk_transmit_scheduler.h).
#include "model/vosk/vosk_transmit_scheduler.h"

#include <algorithm>
#include <limits>

namespace hostsim::vosk {

namespace {

constexpr uint32_t kFirstSchedulerMac = 70;
constexpr uint32_t kLaterSchedulerMac = 72;
constexpr uint64_t kNsPerSecond = 1000000000ull;
constexpr uint64_t kHalfSecondNs = kNsPerSecond / 2;
constexpr uint64_t kUnitRate70 = 1000000000ull;  // the idle slope's unit rate, bits a second
constexpr uint64_t kUnitRate72 = 2500000000ull;
constexpr uint32_t kLaunchMask70 = 0x1FFFFFF;  // units of 32 ns
constexpr uint32_t kLaunchUnit70 = 32;
constexpr uint32_t kLaunchMask72 = 0x3FFFFFFF;  // nanoseconds
constexpr uint32_t kIdleSlopeMask = 0xFFFF;
constexpr uint32_t kCreditMaxMask = 0xFFFF;
constexpr uint64_t kBitsPerSecondPerMbps = 1000000;
// Preamble, start delimiter, FCS and the inter-frame gap a frame takes on the line besides its bytes.
constexpr uint64_t kLineOverheadBytes = 24;
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

}  // namespace

// Each queue gets a count, a shaper and an empty list of hand-over times; the list takes its
// ring's size at the first tail write.
TransmitScheduler::TransmitScheduler(uint32_t adapterMacType, uint32_t queues, SchedulerPort port)
    : macType_(adapterMacType),
      port_(std::move(port)),
      counts_(queues, 0),
      shapers_(queues),
      readyAt_(queues) {}

bool TransmitScheduler::hasScheduler(uint32_t adapterMacType) {
    return adapterMacType == kFirstSchedulerMac || adapterMacType == kLaterSchedulerMac;
}

bool TransmitScheduler::read(uint32_t offset, uint64_t nowNs, uint32_t* value) {
    if (offset == kRegDmacCount) {
        *value = dmacCount_;
        return true;
    }
    for (uint32_t q = 0; q < counts_.size(); ++q) {
        if (offset == kRegQueuePacketCount + kQueuePacketCountStride * q) {
            // Frames already due leave first, so the count read is the one of this moment.
            catchUp(nowNs);
            *value = counts_[q];
            return true;
        }
    }
    return false;
}

bool TransmitScheduler::write(uint32_t offset, uint64_t nowNs, uint32_t value) {
    if (offset == kRegDmacCount) {
        dmacCount_ = value;
        return true;
    }
    for (uint32_t q = 0; q < counts_.size(); ++q) {
        if (offset == kRegQueuePacketCount + kQueuePacketCountStride * q) {
            // Frames due under the old count are sent before the new value replaces it; otherwise
            // they would be added to the value just written.
            catchUp(nowNs);
            counts_[q] = value;
            return true;
        }
    }
    if (offset == kRegQavControl) {
        catchUp(nowNs);  // what was due leaves under the old settings; the model keeps the register
    }
    return false;
}

bool TransmitScheduler::pacing() const { return (port_.reg(kRegQavControl) & kQavModeBit) != 0; }

void TransmitScheduler::tailWritten(uint32_t queue, uint32_t from, uint32_t to, uint32_t count, uint64_t nowNs) {
    // Positions outside the ring are ignored: an end the index cannot reach would keep the loop
    // below from ending.
    if (queue >= readyAt_.size() || count == 0 || from >= count || to >= count) {
        return;
    }
    std::vector<uint64_t>& ready = readyAt_[queue];
    ready.resize(count, 0);
    // The walk wraps at the ring's end: with 8 descriptors, a tail moving from 6 to 1 stamps 6, 7
    // and 0. Equal positions hand over nothing.
    for (uint32_t i = from; i != to; i = (i + 1) % count) {
        ready[i] = nowNs;
    }
}

void TransmitScheduler::frameSent(uint32_t queue) {
    if (queue < counts_.size()) {
        ++counts_[queue];
    }
    if ((port_.reg(kRegDmacControl) & kDmacEnableBit) != 0 && !port_.flag("dmac_inactive")) {
        ++dmacCount_;
    }
}

uint64_t TransmitScheduler::shaperBitsPerSecond(uint32_t queue) const {
    const uint64_t slope = port_.reg(kRegQavShaper + kQavShaperStride * queue) & kIdleSlopeMask;
    const uint64_t unit = macType_ == kLaterSchedulerMac ? kUnitRate72 : kUnitRate70;
    // Multiplying before dividing keeps the precision, and a 16-bit slope times either unit fits
    // in 64 bits. On MAC type 70 a slope of 30517 gives 500 Mb/s.
    uint64_t rate = slope * unit / kQavIdleSlopeFull;
    if (const uint32_t percent = port_.knob("qav_bandwidth_percent"); percent != 0) {
        rate = rate * percent / 100;
    }
    return rate;
}

bool TransmitScheduler::shaped(uint32_t queue, bool srPolicy) const {
    return srPolicy && queue < kQavShapedQueues &&
           (port_.reg(kRegQavShaper + kQavShaperStride * queue) & kQavSrModeBit) != 0 &&
           !port_.flag("qav_bandwidth_ignored");
}

int64_t TransmitScheduler::hiCredit(uint32_t queue) const {
    const int64_t field = port_.reg(kRegQavCreditMax + kQavShaperStride * queue) & kCreditMaxMask;
    return field * (int64_t)kQavCreditUnitBytes * 8 * kCreditPerBit;
}

// A credit at or above the cap comes back unchanged, not clipped. The division is tested first so
// that the product further down cannot overflow: with room 1000 and rate 300, 4 ns or more give
// the cap, while 3 ns add 900.
int64_t TransmitScheduler::accrue(int64_t credit, uint64_t idleBps, uint64_t ns, int64_t cap) {
    if (credit >= cap || idleBps == 0 || ns == 0) {
        return credit;
    }
    const uint64_t room = (uint64_t)(cap - credit);
    if (ns >= room / idleBps + 1) {
        return cap;
    }
    const uint64_t gained = idleBps * ns;
    return gained >= room ? cap : credit + (int64_t)gained;
}

// A frame handed over before the last one left the wire finds the credit as spend() left it and
// waits from that moment. A later one finds the credit adjusted for the time the queue was empty.
TransmitScheduler::Credit TransmitScheduler::creditWhenReady(uint32_t queue, uint64_t readyNs) const {
    const Shaper& s = shapers_[queue];
    Credit c{s.credit, std::max(readyNs, s.settledAt)};
    if (readyNs > s.settledAt) {
        // The queue stood empty since its last frame: a positive credit was dropped, a negative
        // one came back towards 0 at the idle slope.
        c.credit = c.credit > 0 ? 0 : accrue(c.credit, shaperBitsPerSecond(queue), readyNs - s.settledAt, 0);
    }
    return c;
}

uint64_t TransmitScheduler::eligibleAt(uint32_t queue, uint64_t readyNs) const {
    const Credit c = creditWhenReady(queue, readyNs);
    if (c.credit >= 0) {
        return c.fromNs;
    }
    const uint64_t rate = shaperBitsPerSecond(queue);
    // A negative credit with no idle slope cannot recover, so the frame is put off for good until
    // the slope changes.
    if (rate == 0) {
        return kNever;
    }
    const uint64_t owed = (uint64_t)(-c.credit);
    // Credit units divided by bits a second are nanoseconds. The quotient is rounded up, since
    // rounding down would start the frame with its credit still below 0: 10 owed at rate 4 takes 3
    // ns.
    return c.fromNs + (owed + rate - 1) / rate;
}

void TransmitScheduler::spend(uint32_t queue, uint64_t readyNs, uint64_t startNs, uint64_t wireNs, uint32_t mbps) {
    const Credit c = creditWhenReady(queue, readyNs);
    const uint64_t rate = shaperBitsPerSecond(queue);
    const int64_t cap = hiCredit(queue);
    // While the frame waited for the wire the credit grew at the idle slope up to the credit
    // maximum; while it is sent the credit moves at the send slope, idle slope less line rate.
    int64_t credit = accrue(c.credit, rate, startNs > c.fromNs ? startNs - c.fromNs : 0, std::max<int64_t>(cap, 0));
    // At 1000 Mb/s with an idle slope of 250 Mb/s, a frame taking 10000 ns moves a credit of 0 to
    // -7.5e12. That takes 30000 ns to earn back, so the queue holds the line for 10 of every 40
    // microseconds.
    credit += (int64_t)(rate * wireNs) - (int64_t)((uint64_t)mbps * kBitsPerSecondPerMbps * wireNs);
    // An idle slope above the line rate makes the credit rise during the sending, so the cap is
    // applied again.
    credit = std::min(credit, std::max<int64_t>(cap, 0));
    shapers_[queue] = Shaper{credit, startNs + wireNs};
}

// Launch 0.1 s with the hand-over at 5.9 s means 6.1 s, a wait of 200 ms. Launch 0.9 s with the
// hand-over at 5.1 s means 4.9 s, already past, so the frame may go at once. The wait is measured
// in system time and added to the host time.
uint64_t TransmitScheduler::launchAt(uint32_t launch, uint64_t readyNs) const {
    const uint64_t launchNs = macType_ == kLaterSchedulerMac ? (uint64_t)(launch & kLaunchMask72)
                                                             : (uint64_t)(launch & kLaunchMask70) * kLaunchUnit70;
    const uint64_t ready = port_.systemTime(readyNs);
    // The launch second is the one that puts the launch within half a second of the hand-over.
    uint64_t at = ready - ready % kNsPerSecond + launchNs % kNsPerSecond;
    if (at + kHalfSecondNs < ready) {
        at += kNsPerSecond;
    } else if (at >= ready + kHalfSecondNs && at >= kNsPerSecond) {
        at -= kNsPerSecond;
    }
    return at <= ready ? readyNs : readyNs + (at - ready);
}

void TransmitScheduler::catchUp(uint64_t nowNs) {
    // The guard turns away a call that comes back in from the port's callbacks while the loop
    // below is choosing and sending.
    if (inCatchUp_ || !pacing()) {
        return;
    }
    inCatchUp_ = true;
    const uint32_t control = port_.reg(kRegQavControl);
    const bool shaping = (control & kQavLaunchSrBit) != 0;
    const bool timers =
        (control & (kQavFetchTimerBit | kQavLaunchTimerBit)) != 0 && !port_.flag("qav_launch_time_ignored");
    const bool roundRobin = port_.flag("qav_round_robin");
    // A line rate of 0 would divide by zero in the wire time below.
    const uint32_t mbps = std::max<uint32_t>(port_.lineMbps(), 1);
    const uint32_t queues = (uint32_t)counts_.size();
    for (;;) {
        uint32_t best = queues;
        uint64_t bestAt = kNever;
        uint32_t bestBytes = 0;
        uint64_t bestReady = 0;
        for (uint32_t i = 0; i < queues; ++i) {
            // The scan order settles ties. With the round-robin knob, four queues and nextTurn_ 2,
            // it runs 2, 3, 0, 1.
            const uint32_t q = roundRobin ? (nextTurn_ + i) % queues : i;
            uint32_t bytes = 0;
            bool hasLaunch = false;
            uint32_t launch = 0;
            uint32_t index = 0;
            if (!port_.peek(q, &bytes, &hasLaunch, &launch, &index)) {
                continue;
            }
            // A descriptor with no recorded hand-over counts as ready from time 0.
            const uint64_t ready = index < readyAt_[q].size() ? readyAt_[q][index] : 0;
            uint64_t at = std::max({enabledAt_, wireFreeAt_, ready});
            if (shaped(q, shaping)) {
                at = std::max(at, eligibleAt(q, ready));
            }
            if (timers && hasLaunch) {
                at = std::max(at, launchAt(launch, ready));
            }
            // The strict comparison leaves a tie with the queue scanned first, which gives the
            // lowest number its priority.
            if (at < bestAt) {
                best = q;
                bestAt = at;
                bestBytes = bytes;
                bestReady = ready;
            }
        }
        // bestAt is the earliest start of any queue, so once it lies in the future nothing else is
        // due either.
        if (best == queues || bestAt > nowNs) {
            break;
        }
        // A send that fails ends the pass before the wire time or credit is charged; trying again
        // here could loop forever.
        if (!port_.sendOne(best)) {
            break;
        }
        const uint64_t wireNs = (bestBytes + kLineOverheadBytes) * 8 * 1000 / mbps;
        // The wire is booked from the frame's own start time, not from nowNs, so a late catch-up
        // keeps the spacing. Frames of 60 bytes at 1000 Mb/s take 672 ns each: starting at 0, a
        // catch-up at 1000 sends those due at 0 and 672 and leaves the one at 1344.
        wireFreeAt_ = bestAt + wireNs;
        if (shaped(best, shaping)) {
            spend(best, bestReady, bestAt, wireNs, mbps);
        }
        nextTurn_ = (best + 1) % queues;
    }
    inCatchUp_ = false;
}

void TransmitScheduler::reset() {
    std::fill(counts_.begin(), counts_.end(), 0);
    std::fill(shapers_.begin(), shapers_.end(), Shaper{});
    // The inner lists are emptied but the outer one keeps an entry per queue, which catchUp()
    // indexes without a check.
    for (std::vector<uint64_t>& ready : readyAt_) {
        ready.clear();
    }
    wireFreeAt_ = 0;
    enabledAt_ = 0;
    dmacCount_ = 0;
    nextTurn_ = 0;
}

}  // namespace hostsim::vosk
