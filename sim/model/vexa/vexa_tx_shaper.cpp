// The rate limits of the simulated 100-gigabit transmit scheduler (vexa_tx_shaper.h).
#include "model/vexa/vexa_tx_shaper.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "model/function.h"
#include "model/vexa/vexa_scheduler.h"

namespace hostsim::vexa {

namespace {

// The scheduler clock for bits 4-5 of kRegSchedClock.
constexpr double kSchedClockHz[4] = {367647059.0, 416666667.0, 446428571.0, 390625000.0};
constexpr uint32_t kSchedClockShift = 4;
// This bit picks the unit: 0x80F is 15 * 1024 = 15360 bytes, 0x00F is 15 * 64 = 960 bytes.
constexpr uint16_t kBurstKilobytes = 0x800;
constexpr uint16_t kBurstValueMask = 0x7FF;
constexpr double kBurstUnit = 64;
constexpr double kKilobyte = 1024;
constexpr uint8_t kKindCir = 0;
constexpr uint8_t kKindShared = 2;
constexpr double kNsPerSecond = 1e9;

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

}  // namespace

// Collects the limits from the leaf up to the root, takes the latest time that any of them allows,
// and charges them only if that time has come. A refused frame is charged nowhere, so asking again
// later costs it nothing.
bool TxShaper::admit(uint32_t teid, uint64_t bytes, uint64_t arrivalNs, uint64_t nowNs, uint64_t* departNs) {
    *departNs = std::min(arrivalNs, nowNs);
    if (function_.fault("sched_limits_ignored") != 0) {
        return true;
    }
    const double clock = kSchedClockHz[(function_.storedRegister(kRegSchedClock) >> kSchedClockShift) & 3];
    std::vector<Limit> limits;
    for (const SchedNode* node = scheduler_.find(teid); node != nullptr;
         node = node->parent != 0 ? scheduler_.find(node->parent) : nullptr) {
        const uint16_t cir = le16(&node->data[kSchedCirIdAt]);
        const uint16_t shared = le16(&node->data[kSchedSharedIdAt]);
        for (auto [valid, id, kind] : {std::tuple{kSchedValidCir, cir, kKindCir}, std::tuple{kSchedValidShared, shared, kKindShared}}) {
            if ((node->data[1] & valid) == 0 || id == 0 || id == kSchedNoSharedProfile) {
                continue;
            }
            auto it = scheduler_.profiles().find(id);
            if (it == scheduler_.profiles().end()) {
                continue;
            }
            const auto& p = it->second.bytes;
            // The step is rounded down before it is multiplied: at 416666667 Hz and encode 0 it is
            // 13020833, so multiplier 96 gives 1249999968 bytes per second.
            const double rate = le16(&p[6]) * std::floor(clock / std::ldexp(32.0, le16(&p[10])));
            const uint16_t burst = le16(&p[4]);
            const double burstBytes =
                (burst & kBurstKilobytes) != 0 ? (burst & kBurstValueMask) * kKilobyte : burst * kBurstUnit;
            if (rate > 0) {
                // Two low bits hold the kind, so a node's CIR and shared limits keep separate
                // accounts: TEID 5 with kind 2 has key 22. A zero rate sets no limit and must not
                // reach the divisions.
                limits.push_back({(uint64_t)node->teid << 2 | kind, rate / kNsPerSecond, burstBytes / rate * kNsPerSecond});
            }
        }
    }
    // (In whole nanoseconds: the clock's readings are beyond what a double holds exactly.)
    uint64_t depart = *departNs;
    for (const Limit& l : limits) {
        const uint64_t idle = accounts_[l.key];
        const uint64_t burst = (uint64_t)l.burstNs;
        // The comparison keeps the unsigned subtraction from wrapping. An account idle at 5000
        // with a burst of 2000 lets the frame go from 3000; a new account starts at 0 and holds
        // nothing back.
        depart = std::max(depart, idle > burst ? idle - burst : 0);
    }
    *departNs = depart;
    if (depart > nowNs) {
        return false;
    }
    for (const Limit& l : limits) {
        uint64_t& idle = accounts_[l.key];
        // Starting from no earlier than the departure caps the saved credit at one burst, however
        // long the queue was quiet. At 1.25 bytes per nanosecond, 1500 bytes add 1200 ns.
        idle = std::max(idle, depart) + (uint64_t)std::llround((double)bytes / l.bytesPerNs);
    }
    return true;
}

}  // namespace hostsim::vexa
