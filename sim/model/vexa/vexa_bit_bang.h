// The bit-bang pins in front of the SPI NOR chip of a simulated 100-gigabit adapter, and the
// RDA indirect access through which most MAC types reach them.
//
// Pin register (0x83110 on MAC type 0x70003): bit 0 bit-bang enable, bit 1 CE# (active low),
// bit 3 SCK, bit 5 SI (data to the chip), bit 7 SO (data from the chip, read back). While the
// chip is selected, each rising clock edge samples SI, most significant bit first, and puts
// the next bit of the chip's answer on SO: the data of a read (0x03 + 24-bit address), the
// status register (0x05) or the identification (0x9F: manufacturer, memory type, capacity as
// log2 of the size in bytes). Releasing the chip ends the command: write enable, page program,
// 4 KB subsector erase and bulk erase act then, as the NOR model describes them.
//
// RDA (other MAC types): 0xB6820 command and semaphore (bit 31 busy; 0x80000004 writes the
// low byte of 0xB6900 to the pins, 0x80000103 reads the pins into 0xB6B00, 0xB6B04 = 0),
// request words 0xB68F4 (0xC0020002 write / 0xC0000002 read), 0xB68F8 = 0x001C000F,
// 0xB68FC = 0x300; other request words end with status bit 31 (0xB6824). Counted function
// knob rda_error: the next transfer fails with error code 5 in 0xB6AFC bits 29:27.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/vexa/vexa_spi_flash.h"

namespace hostsim::vexa {

constexpr uint32_t kRegBitBangPins = 0x83110;
// The chip's identification bytes (placeholders: no particular part is modelled).
constexpr uint8_t kNorManufacturerId = 0xEF;
constexpr uint8_t kNorMemoryType = 0x40;
constexpr uint32_t kRegRdaCommand = 0xB6820;
constexpr uint32_t kRegRdaStatus = 0xB6824;
constexpr uint32_t kRegRdaRequest0 = 0xB68F4;
constexpr uint32_t kRegRdaRequest1 = 0xB68F8;
constexpr uint32_t kRegRdaRequest2 = 0xB68FC;
constexpr uint32_t kRegRdaDataOutLow = 0xB6900;
constexpr uint32_t kRegRdaDataOutHigh = 0xB6904;
constexpr uint32_t kRegRdaError = 0xB6AFC;
constexpr uint32_t kRegRdaDataInLow = 0xB6B00;
constexpr uint32_t kRegRdaDataInHigh = 0xB6B04;

class BitBangPins {
public:
    BitBangPins(SpiNor& nor, uint64_t chipSize) : nor_(nor), chipSize_(chipSize) {}
    void write(uint32_t value);
    uint32_t read() const { return pins_ | (so_ ? 0x80u : 0u); }

private:
    uint8_t answerByte(size_t index);
    void finish();

    SpiNor& nor_;
    uint64_t chipSize_;
    uint32_t pins_ = 0x03;  // released
    bool so_ = true;
    std::vector<uint8_t> in_;
    uint8_t shift_ = 0;
    uint32_t bits_ = 0;
    uint8_t out_ = 0xFF;
};

class RdaAccess {
public:
    // `takeKnob` takes one use of a counted knob (true when it had one).
    RdaAccess(BitBangPins& pins, std::function<bool(const char*)> takeKnob)
        : pins_(pins),
          takeKnob_(std::move(takeKnob)) {}
    static bool owns(uint32_t offset) {
        return offset == kRegRdaCommand || offset == kRegRdaStatus || offset == kRegRdaRequest0 ||
               offset == kRegRdaRequest1 || offset == kRegRdaRequest2 || offset == kRegRdaDataOutLow ||
               offset == kRegRdaDataOutHigh || offset == kRegRdaError || offset == kRegRdaDataInLow ||
               offset == kRegRdaDataInHigh;
    }
    uint32_t read(uint32_t offset) const;
    void write(uint32_t offset, uint32_t value);

private:
    BitBangPins& pins_;
    std::function<bool(const char*)> takeKnob_;
    uint32_t request_[3] = {};
    uint32_t dataOut_[2] = {};
    uint32_t dataIn_[2] = {};
    uint32_t status_ = 0;
    uint32_t error_ = 0;
};

}  // namespace hostsim::vexa
