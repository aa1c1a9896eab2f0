// The simulated gigabit MAC's interrupt logic beside the cause register ICR (which the model
// keeps): the mask IMS (set through IMS, cleared through IMC; reads give the mask) and the
// PCI Express MSI message. When a cause is pending and enabled (ICR & IMS) after a write of
// ICS or IMS and the function's MSI capability (configuration offset 0x50) is enabled
// (Message Control bit 0), the device writes the message: the dword whose low 16 bits are the
// capability's message data, at the 64-bit address of its dwords 1 and 2, into the host's
// physical memory. Knob:
//   msi_none   flag: the device sends no MSI message (the causes still show in ICR)
//   msi_enable_stuck  flag: the MSI Message Control's enable bit does not take a write (it
//              reads as it was at power-on, clear)
#pragma once

#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::vosk {

constexpr uint32_t kRegIms = 0x000D0;
constexpr uint32_t kRegImc = 0x000D8;
constexpr uint32_t kMsiCapability = 0x50;
constexpr uint32_t kMsiEnable = 1u << 16;  // Message Control bit 0 in the capability's dword

class Interrupts {
public:
    // IMS and IMC (false: not one of them). `icr` is the cause register as it stands after
    // the write; a write that enables a pending cause sends the message.
    bool read(uint32_t offset, uint32_t* value) const;
    bool write(Function& function, uint32_t offset, uint32_t value, uint32_t icr);
    // A cause was raised (ICS): sends the message when it is enabled.
    void raised(Function& function, uint32_t icr);
    void reset() { mask_ = 0; }
    // The MSI capability's first dword as a read gives it (`stored`: what was written).
    static uint32_t messageControl(Function& function, uint32_t stored);
    uint32_t mask() const { return mask_; }
    uint64_t messagesSent() const { return messages_; }

private:
    void signal(Function& function, uint32_t icr);
    uint32_t mask_ = 0;
    uint64_t messages_ = 0;
};

}  // namespace hostsim::vosk
