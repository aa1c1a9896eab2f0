// The simulated 10-gigabit MAC's interrupt causes and their messages: EICR 0x800 (the causes;
// a read answers them and clears them, a write of 1s clears those), EICS 0x808 (a write sets
// causes), EIAC 0x810 (the causes that clear once their MSI-X message went), EIMS 0x880 (a
// write enables causes; reads give the mask), EIMC 0x888 (a write disables them), GPIE 0x898
// (bit 4: one MSI-X vector per cause) and PBACL 0x11068 (the pending bits of vectors 0-31).
// A cause raised or enabled while both are set is delivered:
//   - with the function's MSI-X capability enabled (Message Control bit 15, not function-
//     masked): as the message of its vector (cause n to vector n under GPIE bit 4, every cause
//     to vector 0 without it), the entry's data dword written at the entry's 64-bit address
//     into the host's physical memory. A vector whose control bit 0 is set keeps the message
//     pending and sends it when unmasked. The MSI-X table (four dwords an entry) and the
//     pending bits (from 0x2000) are in the MSI-X window; the table keeps its contents over a
//     device reset.
//   - else with its MSI capability (configuration 0x50) enabled (Message Control bit 0): the
//     capability's 16-bit message data at its 64-bit address.
// A device reset clears causes, mask, EIAC, GPIE and the pending bits. Knobs:
//   msi_none               flag: no MSI message is sent (the causes still show in EICR)
//   msix_none              flag: no MSI-X message is sent (nothing stays pending either)
//   msix_dead_vector       vector + 1 whose MSI-X messages never arrive
//   interrupt_cause_dead   cause bit + 1: EICS never sets that cause
#pragma once

#include <cstdint>
#include <vector>

namespace hostsim {
class Function;
}

namespace hostsim::parvox {

constexpr uint32_t kRegEicr = 0x800;
constexpr uint32_t kRegEics = 0x808;
constexpr uint32_t kRegEiac = 0x810;
constexpr uint32_t kRegEims = 0x880;
constexpr uint32_t kRegEimc = 0x888;
constexpr uint32_t kRegGpie = 0x898;
constexpr uint32_t kRegPbacl = 0x11068;

class Interrupts {
public:
    // The MSI-X capability's offset in configuration space and the table's entries.
    Interrupts(uint8_t msixCapability, uint32_t vectors);

    bool read(uint32_t offset, uint32_t* value);
    bool write(Function& function, uint32_t offset, uint32_t value);
    // A dword of the MSI-X window at byte `at` (the rest of the window reads 0, ignores writes).
    uint32_t readWindow(uint32_t at) const;
    void writeWindow(Function& function, uint32_t at, uint32_t value);
    void reset();
    uint64_t messagesSent() const { return messages_; }
    uint64_t msixMessagesSent() const { return msixMessages_; }

private:
    bool msixEnabled(Function& function) const;
    void deliver(Function& function, uint32_t raised);
    void sendMsi(Function& function);
    void fire(Function& function, uint32_t vector, uint32_t causes);
    uint32_t causesOf(uint32_t vector) const;

    uint8_t msixCapability_;
    std::vector<uint32_t> table_;    // four dwords a vector
    std::vector<uint32_t> pending_;  // one bit a vector
    uint32_t causes_ = 0;
    uint32_t mask_ = 0;
    uint32_t autoClear_ = 0;
    uint32_t gpie_ = 0;
    uint64_t messages_ = 0;
    uint64_t msixMessages_ = 0;
};

}  // namespace hostsim::parvox
