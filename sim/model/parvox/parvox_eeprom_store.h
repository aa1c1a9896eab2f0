// The serial EEPROM of a simulated 10-gigabit function, kept in the function's folder as
// memory/eeprom.bin (the chip's bytes in order, so word w is bytes 2w and 2w + 1, low byte
// first) and mapped into the process: a word access is a memory access, and every process of
// the host sees the same chip. A missing file is made whole, with the factory image, before
// it takes its name, so no reader ever finds half a chip.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostsim::parvox {

class EepromStore {
public:
    // Opens the chip kept in PATH; a missing one is made from `factory()` (its size is the
    // chip's; a present file keeps its own). Throws HostError when it cannot.
    EepromStore(const std::string& path, const std::function<std::vector<uint16_t>()>& factory);
    ~EepromStore();
    EepromStore(const EepromStore&) = delete;
    EepromStore& operator=(const EepromStore&) = delete;

    uint32_t words() const { return bytes_ / 2; }
    uint32_t bytes() const { return bytes_; }
    // Addresses wrap at the end of the chip, as its address counter does.
    uint16_t word(uint32_t index) const;
    void setWord(uint32_t index, uint16_t value);
    uint8_t byte(uint32_t address) const { return data_[address % bytes_]; }
    void setByte(uint32_t address, uint8_t value) { data_[address % bytes_] = value; }

private:
    uint8_t* data_ = nullptr;
    uint32_t bytes_ = 0;
};

}  // namespace hostsim::parvox
