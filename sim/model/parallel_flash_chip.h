// The parallel JEDEC flash of the oldest simulated gigabit adapters, behind byte reads and
// writes at flash offsets (the adapter's flash window or its byte-wide flash access).
//
// Commands are byte writes. JEDEC parts: 0xAA at 0x5555, 0x55 at 0x2AAA, then at 0x5555 0x90
// (autoselect: offset 0 reads the maker, offset 1 the device, until 0xF0), 0xA0 (program: the
// next byte written on a byte-programmed part, or the bytes of one page written until the next
// read on a page-programmed part) or 0x80 followed by 0xAA, 0x55 and 0x10 (chip erase). 0xF0
// returns to reading at any time. Parts with erase-verify take their commands at any offset:
// 0x20 twice erases the chip, 0x40 and a byte programs it, 0xA0 and 0xC0 enter the verify
// reads, 0xFF returns to reading. Programming only clears bits.
//
// While a program or erase runs (its time on the clock), every read answers the toggle bit:
// bit 6 changes from one read to the next.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/flash_store.h"

namespace hostsim {

enum class ParallelProgramming { Byte, Page, Verified };

struct ParallelFlashPart {
    uint8_t maker = 0;
    uint8_t device = 0;
    ParallelProgramming programming = ParallelProgramming::Byte;
    uint32_t pageSize = 128;  // page-programmed parts
    uint64_t programNs = 20000;
    uint64_t eraseNs = 10000000;
};

// Faults a family model sets from its knobs.
struct ParallelFlashFaults {
    bool toggleStuck = false;               // the toggle bit never settles after a program or erase
    std::optional<uint32_t> neverVerifies;  // programming this offset changes nothing
};

class ParallelFlashChip;
// The chip's faults from the knobs of the function whose model hosts it: parallel_toggle_stuck
// (flag) and parallel_never_verifies (the flash offset + 1 of a byte that never programs; 0 none).
void applyParallelFlashKnobs(ParallelFlashChip& chip, const std::function<int64_t(const char*)>& fault);

class ParallelFlashChip {
public:
    ParallelFlashChip(FlashStore& store, ParallelFlashPart part, std::function<uint64_t()> nowNs);
    uint8_t read(uint32_t offset);
    void write(uint32_t offset, uint8_t value);
    // The four bytes from `offset` (low first) in one read cycle, as a window that reads a dword
    // at a time gives them: while busy the status with one toggle of bit 6 in every byte.
    uint32_t readDword(uint32_t offset);
    // The array byte at `offset` as it stands, without a bus cycle (0xFF beyond the part). The
    // chip reads the store once and keeps the copy in step with its own programs and erases.
    uint8_t peek(uint32_t offset);

    ParallelFlashFaults& faults() { return faults_; }
    // The store behind the chip; the chip reads it again after the caller had it.
    FlashStore& store() {
        image_.clear();
        return store_;
    }
    // Byte writes the chip has seen (commands and data).
    uint64_t writesSeen() const { return writes_; }

private:
    enum class Mode { Read, Autoselect, ProgramNext, PageLoad, EraseSetup, VerifiedProgramNext };
    bool busy();
    void startBusy(uint64_t ns);
    void programByte(uint32_t offset, uint8_t value);
    void finishPageLoad();
    void writeJedec(uint32_t offset, uint8_t value);
    void writeVerified(uint32_t offset, uint8_t value);
    void eraseChip();

    FlashStore& store_;
    ParallelFlashPart part_;
    std::function<uint64_t()> nowNs_;
    ParallelFlashFaults faults_;
    Mode mode_ = Mode::Read;
    uint32_t unlock_ = 0;  // JEDEC unlock cycles seen (0..2)
    uint64_t busyUntilNs_ = 0;
    bool stuck_ = false;
    bool toggle_ = false;
    uint64_t writes_ = 0;
    std::optional<uint32_t> pageBase_;
    std::vector<std::pair<uint32_t, uint8_t>> pageBytes_;
    std::vector<uint8_t> image_;  // the store's bytes, read at the first access
};

}  // namespace hostsim
