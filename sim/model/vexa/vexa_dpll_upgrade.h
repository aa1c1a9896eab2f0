// The clock unit's (DPLL) firmware upgrade that new firmware runs after the EMP reset that
// starts it, as the status register 0xB6134 shows it: bit 30 while the DPLL firmware loads,
// then bit 31 once the upgrade completed (a power cycle then finishes it). Only the parts
// with a clock unit (adapter MAC types 0x70002 and 0x70003) run it.
//
// Function knob:
//   dpll_upgrade_ms  N: the next EMP reset starts an upgrade that loads for N ms
#pragma once

#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

constexpr uint32_t kDpllLoadBusy = 1u << 30;
constexpr uint32_t kDpllLoadDone = 1u << 31;

class DpllUpgrade {
public:
    explicit DpllUpgrade(Function& function) : function_(function) {}
    // The firmware restarted by an EMP reset at `nowNs`: an upgrade starts when one is due.
    void onEmpReset(uint64_t nowNs);
    // The status register's value at `nowNs` over what it holds otherwise.
    uint32_t status(uint32_t stored, uint64_t nowNs) const;
    // Power went off: no upgrade is shown any more.
    void powerOff() { started_ = false; }

private:
    Function& function_;
    bool started_ = false;
    uint64_t endNs_ = 0;
};

}  // namespace hostsim::vexa
