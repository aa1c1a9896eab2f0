/*
 * Answers the host's accesses to one port register in front of a paged store of 8-bit registers. A
 * port write stores a byte or latches an answer, and a port read just returns the latch, so the
 * request has to come first.
 */
#include "parvox_analog.h"

namespace hostsim::parvox {

AnalogRegisters::AnalogRegisters(Generation generation) {
    if (generation == Generation::Tqa) {
        port_ = kRegAnalogPortTqa;
    } else if (generation == Generation::Tqb) {
        port_ = kRegAnalogPortTqb;
        paged_ = true;
    }
}

uint8_t& AnalogRegisters::cell(uint32_t page, uint8_t reg) {
    // The page register is kept in page 0 whatever page is selected; page numbers from 15 up also
    // fall back to page 0, which keeps the index in range.
    return pages_[paged_ && reg != kAnalogPageRegister && page < kAnalogPages ? page : 0][reg];
}

uint8_t AnalogRegisters::value(uint32_t page, uint8_t reg) const {
    return pages_[paged_ && reg != kAnalogPageRegister && page < kAnalogPages ? page : 0][reg];
}

bool AnalogRegisters::read(uint32_t offset, uint32_t* value) const {
    if (port_ == 0 || offset != port_) {
        return false;
    }
    *value = latched_;
    return true;
}

bool AnalogRegisters::write(uint32_t offset, uint32_t value) {
    if (port_ == 0 || offset != port_) {
        return false;
    }
    const uint8_t reg = (uint8_t)(value >> 8);
    if ((value & kAnalogReadRequest) != 0) {
        latched_ = (uint32_t)reg << 8 | this->value(page_, reg);
        return true;
    }
    cell(page_, reg) = (uint8_t)value;
    if (paged_ && reg == kAnalogPageRegister) {
        page_ = (uint8_t)value;
    }
    latched_ = value & 0xFFFF;
    if (written) {
        // page_ is already updated here, so a write to the page register reports the new page.
        written(*this, page_, reg, (uint8_t)value);
    }
    return true;
}

}  // namespace hostsim::parvox
