// The writable bits of the registers the self tests reach, and the knobs that spoil them.
#include "parvox_register_bits.h"

#include "parvox_host_interface.h"
#include "parvox_registers.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kAutoloadError = 1u << 6;
constexpr uint32_t kFanFailure = 1u << 1;
constexpr uint32_t kBaseLowBits = 0xFFFFFF80;
constexpr uint32_t kThresholdBits = 0x000FFC00;
constexpr uint32_t kQueueStride = 0x40;
// The firmware load of power-on the NVM autoload counts in the restart counter.
constexpr uint32_t kPowerOnLoads = 1;

// A block of `count` registers from `first`, `stride` apart, keeping `bits` from `since` on.
struct WritableBlock {
    uint32_t first;
    uint32_t stride;
    uint32_t count;
    uint32_t bits;
    Generation since;
    Generation until;
};

constexpr WritableBlock kWritableBlocks[] = {
    {0x200, 4, 1, 0xCFCFCFEF, Generation::Tqa, Generation::Tqa},
    {0x5008, 4, 1, 0x00034FFF, Generation::Tqa, Generation::Tqa},
    {0x11010, 4, 1, 0xF800000F, Generation::Tqa, Generation::Tqa},
    {0x11010, 4, 1, 0xF80000FF, Generation::Tqb, Generation::Vqh},
    {0x6000, kQueueStride, 128, kBaseLowBits, Generation::Tqa, Generation::Vqh},
    {0x1000, kQueueStride, 64, kBaseLowBits, Generation::Tqa, Generation::Vqh},
    {0xD000, kQueueStride, 64, kBaseLowBits, Generation::Tqd, Generation::Vqh},
    {0x3C00, 4, 8, kThresholdBits, Generation::Tqa, Generation::Vqh},
    {0xCC00, 4, 8, kThresholdBits, Generation::Tqa, Generation::Vqh},
};

// The pages of the blocks above: a write anywhere else keeps all its bits without a look at
// them.
constexpr uint32_t blockPages() {
    uint32_t pages = 0;
    for (const WritableBlock& block : kWritableBlocks) {
        const uint32_t last = block.first + block.stride * (block.count - 1);
        for (uint32_t page = block.first >> kNarrowedPageShift; page <= last >> kNarrowedPageShift; ++page) {
            pages |= 1u << page;
        }
    }
    return pages;
}
constexpr bool blocksInCountedPages() {
    for (const WritableBlock& block : kWritableBlocks) {
        if ((block.first + block.stride * (block.count - 1)) >> kNarrowedPageShift >= kNarrowedPageCount) {
            return false;
        }
    }
    return true;
}
static_assert(blocksInCountedPages(), "every block lies in the pages the mask covers");

// `value` with the bits the first block that holds the register keeps.
uint32_t blockBits(Generation generation, uint32_t offset, uint32_t value) {
    if (!inNarrowedPage(offset)) {
        return value;
    }
    for (const WritableBlock& block : kWritableBlocks) {
        const uint32_t delta = offset - block.first;  // wraps above the block for an offset below it
        if (delta >= block.stride * block.count || generation < block.since || generation > block.until) {
            continue;
        }
        if (delta % block.stride == 0) {
            return value & block.bits;
        }
    }
    return value;
}

}  // namespace

const uint32_t kNarrowedRegisterPages = blockPages();

uint32_t writtenBitsAt(Generation generation, uint32_t offset, uint32_t value, Function& function, bool knobsClear) {
    value = blockBits(generation, offset, value);
    if (knobsClear) {
        return value;
    }
    const uint64_t stuck = (uint64_t)function.fault("reg_stuck_bit");
    if (stuck != 0 && (uint32_t)(stuck >> 8) == offset) {
        value &= ~(1u << (stuck & 31));
    }
    return value;
}

uint32_t readBitsAt(Generation generation, uint32_t offset, uint32_t firmwareStatus, uint32_t value, Function& function) {
    if (generation == Generation::TqfX && offset == kRegFirmwareRestartCounter) {
        value += kPowerOnLoads;
    }
    if (offset == firmwareStatus && function.fault("autoload_spoiled") != 0) {
        value |= kAutoloadError;
    }
    if (offset == kRegSdp && function.fault("fan_failed") != 0) {
        value |= kFanFailure;
    }
    return value;
}

}  // namespace hostsim::parvox
