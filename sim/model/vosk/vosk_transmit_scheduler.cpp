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
// Preamble, start delimiter, FCS and the inter-frame gap a frame takes on the line besides its bytes.
constexpr uint64_t kLineOverheadBytes = 24;
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

}  // namespace

TransmitScheduler::TransmitScheduler(uint32_t adapterMacType, uint32_t queues, SchedulerPort port)
    : macType_(adapterMacType),
      port_(std::move(port)),
      counts_(queues, 0),
      queueFreeAt_(queues, 0),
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
    if (queue >= readyAt_.size() || count == 0 || from >= count || to >= count) {
        return;
    }
    std::vector<uint64_t>& ready = readyAt_[queue];
    ready.resize(count, 0);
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
    uint64_t rate = slope * unit / kQavIdleSlopeFull;
    if (const uint32_t percent = port_.knob("qav_bandwidth_percent"); percent != 0) {
        rate = rate * percent / 100;
    }
    return rate;
}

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
    if (inCatchUp_ || !pacing()) {
        return;
    }
    inCatchUp_ = true;
    const uint32_t control = port_.reg(kRegQavControl);
    const bool shaping = (control & kQavLaunchSrBit) != 0;
    const bool timers =
        (control & (kQavFetchTimerBit | kQavLaunchTimerBit)) != 0 && !port_.flag("qav_launch_time_ignored");
    const bool roundRobin = port_.flag("qav_round_robin");
    const uint32_t mbps = std::max<uint32_t>(port_.lineMbps(), 1);
    const uint32_t queues = (uint32_t)counts_.size();
    for (;;) {
        uint32_t best = queues;
        uint64_t bestAt = kNever;
        uint32_t bestBytes = 0;
        for (uint32_t i = 0; i < queues; ++i) {
            const uint32_t q = roundRobin ? (nextTurn_ + i) % queues : i;
            uint32_t bytes = 0;
            bool hasLaunch = false;
            uint32_t launch = 0;
            uint32_t index = 0;
            if (!port_.peek(q, &bytes, &hasLaunch, &launch, &index)) {
                continue;
            }
            const uint64_t ready = index < readyAt_[q].size() ? readyAt_[q][index] : 0;
            uint64_t at = std::max({enabledAt_, wireFreeAt_, ready});
            if (shaping && q < kQavShapedQueues && (port_.reg(kRegQavShaper + kQavShaperStride * q) & kQavSrModeBit)) {
                at = std::max(at, queueFreeAt_[q]);
            }
            if (timers && hasLaunch) {
                at = std::max(at, launchAt(launch, ready));
            }
            if (at < bestAt) {
                best = q;
                bestAt = at;
                bestBytes = bytes;
            }
        }
        if (best == queues || bestAt > nowNs) {
            break;
        }
        if (!port_.sendOne(best)) {
            break;
        }
        wireFreeAt_ = bestAt + (bestBytes + kLineOverheadBytes) * 8 * 1000 / mbps;
        if (shaping && best < kQavShapedQueues &&
            (port_.reg(kRegQavShaper + kQavShaperStride * best) & kQavSrModeBit)) {
            const uint64_t rate = shaperBitsPerSecond(best);
            queueFreeAt_[best] = rate == 0 ? kNever : bestAt + (uint64_t)bestBytes * 8 * kNsPerSecond / rate;
        }
        nextTurn_ = (best + 1) % queues;
    }
    inCatchUp_ = false;
}

void TransmitScheduler::reset() {
    std::fill(counts_.begin(), counts_.end(), 0);
    std::fill(queueFreeAt_.begin(), queueFreeAt_.end(), 0);
    for (std::vector<uint64_t>& ready : readyAt_) {
        ready.clear();
    }
    wireFreeAt_ = 0;
    enabledAt_ = 0;
    dmacCount_ = 0;
    nextTurn_ = 0;
}

}  // namespace hostsim::vosk
