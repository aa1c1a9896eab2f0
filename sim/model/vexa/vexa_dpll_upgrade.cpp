// The DPLL firmware upgrade after an EMP reset of the simulated 100-gigabit adapter.
#include "model/vexa/vexa_dpll_upgrade.h"

#include "model/function.h"
#include "model/vexa/vexa_identity.h"

namespace hostsim::vexa {

namespace {

bool hasClockUnit(const Function& function) {
    const uint32_t macType = identifyDevice(function.description().deviceId).macType;
    return macType == 0x70002 || macType == 0x70003;
}

}  // namespace

void DpllUpgrade::onEmpReset(uint64_t nowNs) {
    const int64_t ms = function_.fault("dpll_upgrade_ms");
    if (ms <= 0 || !hasClockUnit(function_)) {
        started_ = false;
        return;
    }
    started_ = true;
    endNs_ = nowNs + (uint64_t)ms * 1000000ull;
}

uint32_t DpllUpgrade::status(uint32_t stored, uint64_t nowNs) const {
    if (!started_) {
        return stored;
    }
    const uint32_t rest = stored & ~(kDpllLoadBusy | kDpllLoadDone);
    return rest | (nowNs < endNs_ ? kDpllLoadBusy : kDpllLoadDone);
}

}  // namespace hostsim::vexa
