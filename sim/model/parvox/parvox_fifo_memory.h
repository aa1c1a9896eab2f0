// The simulated 10-gigabit MAC's FIFO memory behind its two register windows, with the ECC
// check mode of each window and the faults the memory tests look for.
//
// The memory holds the first window's bytes, then the second window's (tqa 0x80000 + 0x50000
// bytes, tqb 0x80000 + 0x28000, the later generations 0x60000 + 0x28000). A window has an address register
// and data registers after it: the first 0x3600 with 32 data bytes from 0x3610, the second
// 0xC600 with 16 data bytes from 0xC610. The address word carries the window's byte address in
// bits 19:4 (the first window's line is 32 bytes, so its bit 4 picks the half the data
// register offset does not; on tqb the second window takes the address doubled), bit 30 to
// read and bit 31 to commit. Writing the address word without bit 31 loads the addressed line
// into the window; data writes change that copy; the address word with bit 31 stores it back.
// A data read answers the memory at the address last written with bit 30 (else the window's
// copy). Bytes beyond a window's memory read 0 and take no writes.
//
// ECC check mode: while a window's ECC control register (0x3F70 for the first window, 0xCF70
// for the second) holds 1, its data reads answer the dword's ECC syndrome, 0 for a sound dword.
//
// Knobs: fifo_data_lines_shorted (a << 8 | b) wires data lines a and b of every stored dword
// together (a stored dword with either bit set has both); fifo_ecc_error (dword index + 1)
// gives that dword bad check bits, so its syndrome reads 1.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "parvox_identity.h"

namespace hostsim::parvox {

constexpr uint32_t kRegFifoFirstAddress = 0x3600;
constexpr uint32_t kRegFifoFirstData = 0x3610;
constexpr uint32_t kRegFifoSecondAddress = 0xC600;
constexpr uint32_t kRegFifoSecondData = 0xC610;
constexpr uint32_t kRegFifoFirstEcc = 0x3F70;
constexpr uint32_t kRegFifoSecondEcc = 0xCF70;
constexpr uint32_t kFifoAddressRead = 0x40000000;
constexpr uint32_t kFifoAddressCommit = 0x80000000;
constexpr uint32_t kFifoAddressMask = 0x000FFFF0;

class FifoMemory {
public:
    // `knob` reads one of the function's knobs.
    FifoMemory(Generation generation, std::function<int64_t(const char*)> knob);

    // A register access the windows answer (false: not one of theirs).
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    // A device reset: the address words and ECC controls return to 0; the memory keeps its
    // contents.
    void reset();
    uint32_t bytes() const { return (uint32_t)memory_.size() * 4; }

private:
    struct Window {
        uint32_t addressRegister;
        uint32_t dataRegister;
        uint32_t eccRegister;
        uint32_t base;       // its first byte in the memory
        uint32_t size;       // its bytes
        uint32_t lineBytes;  // the data bytes after the address register
        bool doubled;        // the address word holds the address doubled
        uint32_t address = 0;
        uint32_t ecc = 0;
        std::vector<uint32_t> line;
    };
    Window* windowOf(uint32_t offset);
    // The window-relative byte of the line the address word names.
    uint32_t lineStart(const Window& w) const;
    uint32_t load(const Window& w, uint32_t byte) const;
    // `shorted` is the fifo_data_lines_shorted knob.
    void store(const Window& w, uint32_t byte, uint32_t value, int64_t shorted);
    uint32_t syndrome(const Window& w, uint32_t byte);

    std::function<int64_t(const char*)> knob_;
    std::vector<uint32_t> memory_;
    Window windows_[2];
};

}  // namespace hostsim::parvox
