// The PCI Express slots of the simulated host's PCI tree. A bridge is a function with a type-1
// header (configuration byte 0x0E, bits 6..0 = 1) and the PCI Express capability; its slot
// registers live in its configuration space as the PCI Express capability lays them out:
// slot capabilities at capability + 20 (bit 1 power controller, bit 4 power indicator, bit 6
// hot-plug capable), slot control at + 24 (bit 5 hot-plug interrupt enable, bits 9..8 the power
// indicator, bit 10 power off) and slot status at + 26 (bit 6 presence detect).
//
// Setting slot control bit 10 on a slot with a power controller switches the slot's power off:
// every function on the buses from the bridge's secondary to its subordinate bus (bytes 0x19 and
// 0x1A) vanishes: its configuration space reads all ones and takes no write, its registers and
// its base driver's calls fail (FunctionDescription::slotPowerOff, "slot_power": "off" in its
// function.json). Clearing the bit brings them back with their power-on configuration space (the
// BARs' addresses and the command register cleared, so whatever the software stored before must
// be restored) and their models' power-on state.
//
// Knobs of the bridge's function: slot_power_stuck (flag: bit 10 keeps its value, the slot's
// power does not follow the write), slot_no_power_controller (flag: capability bit 1 reads clear
// and bit 10 switches nothing), slot_no_power_indicator (flag: capability bit 4 reads clear).
#pragma once

#include <cstdint>

namespace hostsim {

class Function;
class Host;

// Offset of the function's PCI Express capability (0: none); the list walk is bounded.
uint32_t expressCapabilityOf(Function& f);

// A configuration write of [offset, offset + length): made before the write, finished after it.
// Only a write over a bridge's slot control does anything.
class SlotControlWrite {
public:
    SlotControlWrite(Function& f, uint32_t offset, uint32_t length);
    // Puts bit 10 back on a slot whose power does not follow; else powers the functions below the
    // bridge off or on when bit 10 changed.
    void finish();

private:
    Function& f_;
    uint32_t at_ = 0;  // slot control's offset; 0: the write does not reach it
    uint16_t before_ = 0;
};

// A read of [offset, offset + length) into `data`: the slot capabilities as the bridge's knobs
// show them.
void showSlotCapabilities(Function& f, uint32_t offset, uint32_t length, void* data);

// The host's power comes back: every slot whose power was switched off is on again (slot control
// bit 10 clear), the functions below it in their power-on state.
void powerOnEverySlot(Host& host);

}  // namespace hostsim
