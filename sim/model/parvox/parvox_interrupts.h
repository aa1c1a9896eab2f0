// The simulated 10-gigabit MAC's interrupt causes and their MSI message: EICR 0x800 (the
// causes; a read answers them and clears them, a write of 1s clears those), EICS 0x808 (a write
// sets causes), EIMS 0x880 (a write enables causes; reads give the mask) and EIMC 0x888 (a write
// disables them). When a cause is pending and enabled after an EICS or EIMS write and the
// function's MSI capability (configuration 0x50) is enabled (Message Control bit 0), the device
// writes the capability's 16-bit message data at its 64-bit address into the host's physical
// memory. A device reset clears causes and mask. Knobs:
//   msi_none               flag: no MSI message is sent (the causes still show in EICR)
//   interrupt_cause_dead   cause bit + 1: EICS never sets that cause
#pragma once

#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::parvox {

constexpr uint32_t kRegEicr = 0x800;
constexpr uint32_t kRegEics = 0x808;
constexpr uint32_t kRegEims = 0x880;
constexpr uint32_t kRegEimc = 0x888;

class Interrupts {
public:
    bool read(uint32_t offset, uint32_t* value);
    bool write(Function& function, uint32_t offset, uint32_t value);
    void reset();
    uint64_t messagesSent() const { return messages_; }

private:
    void signal(Function& function);

    uint32_t causes_ = 0;
    uint32_t mask_ = 0;
    uint64_t messages_ = 0;
};

}  // namespace hostsim::parvox
