// The bit-banged SPI lines of the simulated 40-gigabit adapter's flash control register, in
// front of the SPI NOR chip the 100-gigabit model has (vexa_spi_flash.h). While the chip is
// selected (chip select low), each rising clock edge samples the data line towards the chip,
// most significant bit first, and each falling edge puts the next bit of the chip's answer on
// the data line from it: after a command's last bit the first answer bit is there before
// another clock. The answers are those of a read (0x03 and a 24-bit address), the status
// register (0x05) and the identification (0x9F); releasing the chip ends a command, and write
// enable, page program, sector and bulk erase act then.
#pragma once

#include <cstdint>
#include <vector>

#include "model/vexa/vexa_spi_flash.h"

namespace hostsim::selk {

class BitBangLines {
public:
    // `jedecId`: maker << 8 | device, the identification's first two bytes (its third is the
    // capacity as log2 of the size).
    BitBangLines(vexa::SpiNor& nor, uint32_t chipSize, uint16_t jedecId)
        : nor_(nor),
          chipSize_(chipSize),
          jedecId_(jedecId) {}
    // The lines as the host drives them (no access granted: the chip is released).
    void drive(bool released, bool clock, bool dataOut);
    bool dataIn() const { return so_; }

private:
    uint8_t answerByte(size_t index);
    void finish();

    vexa::SpiNor& nor_;
    uint32_t chipSize_;
    uint16_t jedecId_;
    bool selected_ = false;
    bool clock_ = false;
    bool so_ = true;
    std::vector<uint8_t> in_;
    uint8_t shift_ = 0;
    uint32_t bits_ = 0;
    uint8_t out_ = 0xFF;
};

}  // namespace hostsim::selk
