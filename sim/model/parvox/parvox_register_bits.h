// The self-test side of the simulated 10-gigabit MAC: the bits a host write keeps in the
// registers the register tests reach (the rest read 0), per generation, and the knobs that
// break those tests: a stuck register bit, a spoiled firmware-status autoload word and a failed
// fan.
//
// Writable bits (every other register keeps all 32): tqa 0x200 0xCFCFCFEF, 0x5008 0x00034FFF,
// 0x11010 0xF800000F; every generation the transmit and receive base-low registers
// (0x6000 + 0x40 q, 0x1000 + 0x40 q, from Tqd on also 0xD000 + 0x40 q) 0xFFFFFF80 and the flow
// control thresholds 0x3C00 + 4 i and 0xCC00 + 4 i 0x000FFC00; tqb and later 0x11010 0xF80000FF.
//
// On TQF_x the firmware restart counter 0x15F40 also counts the firmware's load at power-on.
//
// Knobs: reg_stuck_bit (offset << 8 | bit) keeps that bit of that register at 0 on every host
// write; autoload_spoiled sets bit 6 (the autoload error) of the firmware status register when
// read; fan_failed sets bit 1 (the fan-failure input) of the pins register 0x20 when read.
#pragma once

#include <cstdint>

#include "model/function.h"
#include "parvox_host_interface.h"
#include "parvox_identity.h"
#include "parvox_registers.h"

namespace hostsim::parvox {

// The 4 KiB pages of the register space (bit n: offsets 0x1000 n to 0x1000 n + 0xFFF, none from
// page kNarrowedPageCount on) that hold a register keeping fewer than its 32 bits.
constexpr uint32_t kNarrowedPageShift = 12;
constexpr uint32_t kNarrowedPageCount = 32;
extern const uint32_t kNarrowedRegisterPages;
inline bool inNarrowedPage(uint32_t offset) {
    const uint32_t page = offset >> kNarrowedPageShift;
    return page < kNarrowedPageCount && (kNarrowedRegisterPages >> page & 1) != 0;
}
// writtenBits() where a register may keep fewer bits or a knob may be set.
uint32_t writtenBitsAt(Generation generation, uint32_t offset, uint32_t value, Function& function, bool knobsClear);
// The value a host write of `value` at `offset` leaves in the register; `knobsClear` as the
// write found Function::knobsClear(). Asked on every register write: a write that keeps every
// bit with no knob set is told in line.
inline uint32_t writtenBits(Generation generation, uint32_t offset, uint32_t value, Function& function,
                            bool knobsClear) {
    if (knobsClear && !inNarrowedPage(offset)) {
        return value;
    }
    return writtenBitsAt(generation, offset, value, function, knobsClear);
}
// readBits() at the registers it may change.
uint32_t readBitsAt(Generation generation, uint32_t offset, uint32_t firmwareStatus, uint32_t value, Function& function);
// The read `value` of `offset` with the sensor and autoload knobs applied. Asked on every
// register read: any other register answers as it is, in line.
inline uint32_t readBits(Generation generation, uint32_t offset, uint32_t firmwareStatus, uint32_t value,
                         Function& function) {
    if (offset != firmwareStatus && offset != kRegSdp && offset != kRegFirmwareRestartCounter) {
        return value;
    }
    return readBitsAt(generation, offset, firmwareStatus, value, function);
}

}  // namespace hostsim::parvox
