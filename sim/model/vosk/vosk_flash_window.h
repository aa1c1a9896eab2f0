// The memory-mapped flash window of the simulated gigabit parts: the flash's bytes in the
// register space right after the register window (BAR0 + 0x20000). Reads give the flash bytes
// (0xFF beyond the part). A write programs the bytes it changes while the adapter's flash writes
// are enabled (EECD bits 5..4 = 10); otherwise, or while the knob "window_writes_ignored" is
// set, the window drops it. The base driver's accesses reach the window as dwords (a narrow
// write arrives as the dword it sits in), so only the byte lanes that differ from what the flash
// reads now are handed to the part: a byte program of a serial part, or a command cycle of a
// parallel one. A model whose part needs the width (the parallel flash) serves the tool
// driver's sized accesses with readSized/writeSized: each byte one cycle of the part.
#pragma once

#include <cstdint>
#include <functional>

namespace hostsim::vosk {

// EECD's flash write enable field.
constexpr uint32_t kEecdFlashWriteMask = 0x30;
constexpr uint32_t kEecdFlashWriteEnabled = 0x20;

// What stands behind the window: a byte read and a byte write at a flash offset, the size.
struct FlashWindowPart {
    std::function<uint8_t(uint32_t)> read;
    std::function<void(uint32_t, uint8_t)> write;
    uint32_t size = 0;
    // Optional, for parts whose reads have side effects: a dword as one read cycle of the part
    // (its four bytes, low first), and the bytes as they stand without a cycle, which tell the
    // lanes a dword write changes. Unset: four byte reads for both.
    std::function<uint32_t(uint32_t)> readDword;
    std::function<uint8_t(uint32_t)> peek;
};

class FlashWindow {
public:
    FlashWindow(FlashWindowPart part, std::function<bool()> writesIgnored)
        : part_(std::move(part)),
          writesIgnored_(std::move(writesIgnored)) {}

    uint32_t size() const { return part_.size; }
    // EECD as the host writes it: the flash write enable bits are kept here.
    void writeEecd(uint32_t value) { eecd_ = value & kEecdFlashWriteMask; }
    uint32_t eecdBits() const { return eecd_; }
    bool writesEnabled() const { return eecd_ == kEecdFlashWriteEnabled; }

    // The dword at window offset `offset` (4-byte aligned); false beyond the window.
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    // An access of `width` bytes (1, 2 or 4) at any window offset: every byte one read or write
    // cycle of the part, in address order (writes only while enabled); false beyond the window.
    bool readSized(uint32_t offset, uint32_t width, uint32_t* value);
    bool writeSized(uint32_t offset, uint32_t width, uint32_t value);

private:
    FlashWindowPart part_;
    std::function<bool()> writesIgnored_;
    uint32_t eecd_ = 0;
};

}  // namespace hostsim::vosk
