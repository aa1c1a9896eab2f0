// The parallel JEDEC flash of the oldest simulated gigabit parts (adapter MAC types 1, 3, 6
// and 8: gqc, gqd, gqe, gqf): the shared parallel chip (model/parallel_flash_chip.h) behind
// the memory-mapped flash window, which the host finds as the function's second memory BAR,
// right after the register window (offsets kRegisterWindow + x of the function).
//
// Every byte of a window access is one bus cycle of the chip, in address order: a read cycle
// for a read (with the chip's side effects: the toggle bit while busy, the end of a page
// load), a write cycle for a write while the adapter's flash writes are enabled (EECD bits
// 5..4 = 10; otherwise, or with "window_writes_ignored", the window drops it). The tool
// driver's byte and word accesses reach the window with their width; the base driver's
// register requests are whole dwords, so there a dword read is four read cycles and a dword
// write the write cycles of the bytes that differ from what the chip reads now.
//
// The part is picked by the knob "parallel_flash_id" (maker << 8 | device, one of the ids the
// chip table knows; unset or unknown: kParallelFlashDefaultId) when the model is made; the
// flash keeps the size it was made with (memory/parallel_flash.bin of the device's folder). It
// leaves the factory with the option ROM at offset 0 (a PXE and a UEFI image with the CIVD
// record of kFactoryOromComboVersion), the rest erased. The chip's own knobs
// (parallel_toggle_stuck, parallel_never_verifies) are read at every access.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "model/flash_store.h"
#include "model/parallel_flash_chip.h"
#include "model/vosk/vosk_flash_window.h"

namespace hostsim::vosk {

// A byte-programmed part of 64 KB.
constexpr uint16_t kParallelFlashDefaultId = 0xBFB4;

// A parallel part the chip table knows: its id, size and how it programs.
struct ParallelFlashKind {
    uint16_t id;
    uint32_t bytes;
    ParallelProgramming programming;
};
// nullptr for an id the table does not know.
const ParallelFlashKind* parallelFlashKindOf(uint16_t id);
// The chip's timing and page size for a part of the table.
ParallelFlashPart parallelFlashPartOf(const ParallelFlashKind& kind);

// True for the boards with a parallel flash behind their window (by device id).
bool hasParallelFlash(uint16_t deviceId);
// The same for one function: a gqu board (adapter MAC type 40) carries a parallel flash only
// with the knob "gqu_parallel_flash" set when the model is made.
bool hasParallelFlash(const FunctionDescription& description);

struct ParallelFlashHooks {
    std::function<uint64_t()> now;
    std::function<int64_t(const char*)> knob;
};

class ParallelFlash {
public:
    ParallelFlash(uint16_t deviceId, const std::string& folder, ParallelFlashHooks hooks);
    ~ParallelFlash();

    FlashWindow& window() { return *window_; }
    ParallelFlashChip& chip() { return *chip_; }
    FlashStore& store() { return *store_; }
    uint16_t id() const { return kind_->id; }
    // Power-on: back to reading the array, nothing running.
    void powerOn();
    void addToShow(nlohmann::json& state);

private:
    void makeChip();

    uint16_t deviceId_;
    ParallelFlashHooks hooks_;
    const ParallelFlashKind* kind_ = nullptr;
    std::unique_ptr<FlashStore> store_;
    std::unique_ptr<ParallelFlashChip> chip_;
    std::unique_ptr<FlashWindow> window_;
};

}  // namespace hostsim::vosk
