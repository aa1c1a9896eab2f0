// The simulated 40-gigabit PF's interrupts: the cause register PFINT_ICR0 (0x38780, cleared
// on read), interrupt 0's control PFINT_DYN_CTL0 (0x38480) and the other vectors' controls
// PFINT_DYN_CTLN (0x34800 + 4 (v - 1) for vector v), and the messages the vectors send into
// the host's physical memory: MSI (capability 0x50: address dwords + 4 and + 8, the data's
// low 16 bits at + 12) from vector 0, MSI-X through the table the model keeps in the MSI-X
// BAR (16 bytes a vector from offset 0: address low, address high, data, vector control with
// bit 0 the mask; the pending bits at 0x2000).
//
// A control write with the enable bit (0) and the software trigger (bit 2) fires its vector;
// the control then reads 0. Vector 0 latches causes bit 0 (an interrupt came) and bit 31 (the
// software cause) in PFINT_ICR0. A vector sends its message through MSI-X while the MSI-X
// capability (0x70) is enabled (Message Control bit 15): unless the function (bit 14) or the
// vector is masked, in which case its pending bit is set instead. Otherwise vector 0 sends MSI
// while that capability is enabled (Message Control bit 0); without either nothing is sent.
// A PF reset clears the causes and the controls; a power cycle also masks every table entry.
//
// Knobs:
//   msi_none          flag: no MSI message is sent (the causes still latch)
//   msix_none         flag: no MSI-X message is sent (the controls still clear)
//   msix_dead_vector  v + 1: vector v never fires (its control keeps the trigger, nothing is
//                     sent)
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace hostsim {
class Function;
}

namespace hostsim::selk {

constexpr uint32_t kRegIntCause0 = 0x38780;
constexpr uint32_t kRegIntControl0 = 0x38480;
constexpr uint32_t kRegIntControlN = 0x34800;  // + 4 (v - 1)
constexpr uint32_t kIntEnable = 1u << 0;
constexpr uint32_t kIntSoftwareTrigger = 1u << 2;
constexpr uint32_t kCauseInterrupt = 1u << 0;
constexpr uint32_t kCauseSoftware = 1u << 31;
// The vectors of the MSI-X table (as the capability's table size says) and its layout in the
// MSI-X BAR.
constexpr uint32_t kMsixVectors = 64;
constexpr uint32_t kMsixEntryBytes = 16;
constexpr uint32_t kMsixPendingBits = 0x2000;
constexpr uint32_t kMsixVectorMasked = 1u << 0;

class Interrupts {
public:
    explicit Interrupts(Function& function);

    // The interrupt registers of BAR0 (false: not one of them).
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    // A dword of the MSI-X BAR at `offset` (false: outside the table and the pending bits).
    bool readTable(uint32_t offset, uint32_t* value) const;
    bool writeTable(uint32_t offset, uint32_t value);
    // A PF reset: causes and controls cleared. A power cycle: the table masked as well.
    void reset();
    void powerCycle();
    // What `hostsim show` reports as the function's "interrupts".
    nlohmann::json report() const;

private:
    void fire(uint32_t vector);
    bool sendMsix(uint32_t vector);
    bool sendMsi();

    Function& function_;
    uint32_t cause_ = 0;
    std::array<uint32_t, kMsixVectors> control_ = {};
    std::vector<uint32_t> table_;
    uint64_t pending_ = 0;
    uint64_t msiSent_ = 0;
    uint64_t msixSent_ = 0;
};

}  // namespace hostsim::selk
