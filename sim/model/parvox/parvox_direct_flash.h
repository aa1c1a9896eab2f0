// Direct flash access of the older simulated 10-gigabit MACs (tqa, tqb, Tqd, and Tqe in the
// modes that reach the flash without the firmware): the serial NOR part behind the MAC, reached
// three ways, one model keyed by generation.
//
//   EEPROM/flash control (register-map entry 0), bits 4-5: the write-enable field of the
//     window (10 programs, 01 or 00 does not).
//   Flash access (register-map entry 1): bits 0-3 the part's SPI lines (clock 0x1, chip select
//     0x2, data towards the part 0x4, data from it 0x8) reached while bit 4 (request) is set and
//     granted (bit 5, at once); bits 20-28 a sector number and bit 29 erase that 4-KB sector,
//     bit 31 erases the whole part; bit 30 reads busy while an erase runs.
//   Flash opcodes (0x1013C): two opcode bytes of the identified part, kept as written.
//   The window: the part's bytes, read as dwords; while the write-enable field is 10 a write
//     programs the bytes written (bits are only cleared). tqb and Tqd have it in BAR0 from
//     0x20000 (BAR0 is 0x10000 << the size code of register 0x110F4, the window the rest), Tqe
//     from 0x40000 (0x11048), tqa in its memory BAR 1, which the host places right after BAR0.
//
// Every program (a window write that changes bytes) and every erase is one NVM step that the
// hosting model may lose (power cut, failing writes).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "model/flash_store.h"
#include "model/parvox/parvox_identity.h"
#include "model/serial_nor_chip.h"

namespace hostsim::parvox {

constexpr uint32_t kRegFlashOpcodes = 0x1013C;
// The flash size register of tqb and Tqd (Tqe and later: kRegFlashLayout).
constexpr uint32_t kRegFlashSizeOlder = 0x110F4;

// Flash access register bits beyond the SPI lines.
constexpr uint32_t kFlaRequest = 1u << 4;
constexpr uint32_t kFlaGrant = 1u << 5;
constexpr uint32_t kFlaSectorShift = 20;
constexpr uint32_t kFlaSectorMask = 0x1FF;
constexpr uint32_t kFlaSectorErase = 1u << 29;
constexpr uint32_t kFlaBusy = 1u << 30;
constexpr uint32_t kFlaDeviceErase = 1u << 31;
// The write-enable field of the EEPROM/flash control register.
constexpr uint32_t kEecWriteEnableMask = 0x30;
constexpr uint32_t kEecWriteEnable = 0x20;

// Where a generation's part sits and how large it is.
struct DirectFlashGeometry {
    uint32_t chipBytes = 0;
    uint32_t windowStart = 0;   // offset from BAR0's start (tqa: BAR0's size, where BAR 1 lies)
    uint32_t windowBytes = 0;   // bytes of the part the window reaches
    uint32_t sizeRegister = 0;  // 0x110F4 or 0x11048 (0: none, tqa)
    uint32_t sizeValue = 0;     // what it reads
    uint32_t bar0Bytes = 0;     // BAR0 when the window lies in it (0: the register window alone)
};

// The geometry of a generation with direct flash access (none for the others).
std::optional<DirectFlashGeometry> directFlashGeometry(Generation generation);

// Time an erase keeps the busy bit set.
constexpr uint64_t kSectorEraseNs = 2000000ull;   // 2 ms
constexpr uint64_t kDeviceEraseNs = 50000000ull;  // 50 ms

class DirectFlash {
public:
    // `step` is asked before every program and erase; false loses it.
    DirectFlash(FlashStore& store, const DirectFlashGeometry& geometry, std::function<uint64_t()> nowNs,
                std::function<bool()> step);

    const DirectFlashGeometry& geometry() const { return geometry_; }
    SerialNorChip& chip() { return chip_; }
    FlashStore& store() { return store_; }

    uint32_t readAccess();
    void writeAccess(uint32_t value);
    uint32_t opcodes() const { return opcodes_; }
    void setOpcodes(uint32_t value) { opcodes_ = value; }

    // Window dwords at a byte offset into the window (4-byte aligned); false outside it.
    bool inWindow(uint32_t offset) const { return offset < geometry_.windowBytes; }
    uint32_t windowRead(uint32_t offset) const;
    // `control` is the EEPROM/flash control register as the host last wrote it.
    void windowWrite(uint32_t offset, uint32_t value, uint32_t control);

    // True while an erase runs.
    bool busy() const;

private:
    void erase(uint32_t offset, uint32_t length, uint64_t ns);

    FlashStore& store_;
    DirectFlashGeometry geometry_;
    std::function<uint64_t()> nowNs_;
    std::function<bool()> step_;
    SerialNorChip chip_;
    SerialNorPins pins_;
    uint32_t access_ = 0;  // the sector field and other bits the host wrote
    uint32_t opcodes_ = 0;
    mutable uint64_t busyUntilNs_ = 0;  // 0: no erase running
};

}  // namespace hostsim::parvox
