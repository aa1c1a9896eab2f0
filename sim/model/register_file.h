// The plain register file behind a function's BAR0: 32-bit values by offset, 0 until written.
// Dword offsets of the low register space are kept in pages of one register block each,
// made on the first write into the block and found by the offset alone, so that an access
// takes neither a lock nor a lookup; any other offset (above that space, or not a multiple
// of 4) is kept by its exact offset in a map under a mutex. Safe from several threads: an
// access of one register is atomic, as a lock around each access made it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace hostsim {

class RegisterFile {
public:
    // Bytes of one register block (one page of the file).
    static constexpr uint32_t kBlockBytes = 4096;
    // Offsets below this are served from the blocks: the largest BAR0 with the windows the
    // models place behind it.
    static constexpr uint32_t kPagedBytes = 0x1000000;

    RegisterFile();
    ~RegisterFile();
    RegisterFile(const RegisterFile&) = delete;
    RegisterFile& operator=(const RegisterFile&) = delete;

    // In line (forced: a model answers most of its requests from here).
    __attribute__((always_inline)) uint32_t load(uint32_t offset) const {
        if (paged(offset)) {
            const Block* block = blocks_[offset / kBlockBytes].load(std::memory_order_acquire);
            return block == nullptr ? 0 : block->dwords[(offset % kBlockBytes) / 4].load(std::memory_order_acquire);
        }
        return loadOther(offset);
    }
    __attribute__((always_inline)) void store(uint32_t offset, uint32_t value) {
        if (paged(offset)) {
            Block* block = blocks_[offset / kBlockBytes].load(std::memory_order_acquire);
            (block != nullptr ? block : blockFor(offset))->dwords[(offset % kBlockBytes) / 4].store(
                value, std::memory_order_release);
            return;
        }
        storeOther(offset, value);
    }

private:
    static constexpr uint32_t kBlockDwords = kBlockBytes / 4;
    static constexpr uint32_t kBlocks = kPagedBytes / kBlockBytes;
    struct Block {
        std::atomic<uint32_t> dwords[kBlockDwords];
    };
    static bool paged(uint32_t offset) { return (offset & 3) == 0 && offset < kPagedBytes; }
    // The block of a paged offset, made when it is not yet.
    Block* blockFor(uint32_t offset);
    // The offsets kept in the map.
    uint32_t loadOther(uint32_t offset) const;
    void storeOther(uint32_t offset, uint32_t value);

    std::unique_ptr<std::atomic<Block*>[]> blocks_;
    mutable std::mutex mutex_;  // others_
    std::unordered_map<uint32_t, uint32_t> others_;
};

}  // namespace hostsim
