// Status registers of the simulated 100-gigabit adapter that its register self test reads,
// and the plain register it writes: PRTGEN_STATUS (0xB8100) and PFPCI_STATUS1 (0x9DA00) read
// bit 0 set, GLPCI_VENDORID (0x9DEC8) the function's vendor ID in its low half,
// PRTMAC_HSEC_CTL_RX_ENABLE (0x1E30E0) bit 0 set (the MAC's receive enabled), PFGEN_STATE
// (0x88000) keeps what is written.
//
// Knobs (on one of these registers):
//   reg_stuck_offset       the register whose bits stick
//   reg_stuck_ones         the bits of it that read 1 whatever was written
//   reg_stuck_zeros        the bits of it that read 0 whatever was written
//   reg_unreadable_offset  a register that reads 0xDEADBEEF, as one that does not answer
#pragma once

#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

constexpr uint32_t kRegPortGeneralStatus = 0xB8100;
constexpr uint32_t kRegPciStatus1 = 0x9DA00;
constexpr uint32_t kRegPciVendorId = 0x9DEC8;
constexpr uint32_t kRegMacRxEnable = 0x1E30E0;
constexpr uint32_t kRegPfGeneralState = 0x88000;

class StatusRegisters {
public:
    explicit StatusRegisters(Function& function) : function_(function) {}

    // One of the registers above (false: not one of them).
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);

private:
    uint32_t withStuckBits(uint32_t offset, uint32_t value);

    Function& function_;
    uint32_t state_ = 0;
};

}  // namespace hostsim::vexa
