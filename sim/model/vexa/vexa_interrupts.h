// The simulated 100-gigabit PF's interrupt 0: its cause register PFINT_ICR0 (0x16CA00,
// cleared on read) and its control PFINT_DYN_CTL0 (0x160000), and the MSI message it sends
// into the host's physical memory (capability 0x50: address dwords + 4 and + 8, the data's
// low 16 bits at + 12) while MSI is enabled (Message Control bit 0) and MSI-X is not.
//
// A control write with the enable bit (0) and the software trigger (bit 2) fires interrupt 0:
// causes bit 0 (an interrupt came) and bit 31 (the software cause) latch in PFINT_ICR0, the
// message is sent and the control reads 0 again. A PF, core or global reset clears the causes
// and the control.
//
// Knobs:
//   msi_none            flag: no MSI message is sent (the causes still latch)
//   int_stray_cause     bits that latch in PFINT_ICR0 with each firing besides 0 and 31
//   int_control_stuck   flag: the control keeps what was written instead of clearing
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

constexpr uint32_t kRegIntControl0 = 0x160000;
constexpr uint32_t kRegIntCause0 = 0x16CA00;
constexpr uint32_t kIntEnable = 1u << 0;
constexpr uint32_t kIntSoftwareTrigger = 1u << 2;
constexpr uint32_t kCauseInterrupt = 1u << 0;
constexpr uint32_t kCauseSoftware = 1u << 31;

class Interrupts {
public:
    explicit Interrupts(Function& function) : function_(function) {}

    // The interrupt registers of BAR0 (false: not one of them).
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    // A reset: causes and control cleared.
    void reset();
    // What `hostsim show` reports as the function's "interrupts".
    nlohmann::json report() const;

private:
    void fire();

    Function& function_;
    uint32_t cause_ = 0;
    uint32_t control_ = 0;
    uint64_t msiSent_ = 0;
};

}  // namespace hostsim::vexa
