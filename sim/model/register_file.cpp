// The plain register file: paged dwords of the low register space, a map for the rest.
#include "model/register_file.h"

namespace hostsim {

RegisterFile::RegisterFile() : blocks_(new std::atomic<Block*>[kBlocks]) {
    for (uint32_t i = 0; i < kBlocks; ++i) {
        blocks_[i].store(nullptr, std::memory_order_relaxed);
    }
}

RegisterFile::~RegisterFile() {
    for (uint32_t i = 0; i < kBlocks; ++i) {
        delete blocks_[i].load(std::memory_order_relaxed);
    }
}

uint32_t RegisterFile::loadOther(uint32_t offset) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = others_.find(offset);
    return it == others_.end() ? 0 : it->second;
}

RegisterFile::Block* RegisterFile::blockFor(uint32_t offset) {
    std::atomic<Block*>& slot = blocks_[offset / kBlockBytes];
    Block* block = slot.load(std::memory_order_acquire);
    if (block != nullptr) {
        return block;
    }
    // Several threads may make the block at once: the first one placed is kept.
    auto* made = new Block;
    for (std::atomic<uint32_t>& d : made->dwords) {
        d.store(0, std::memory_order_relaxed);
    }
    if (slot.compare_exchange_strong(block, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
        return made;
    }
    delete made;
    return block;
}

void RegisterFile::storeOther(uint32_t offset, uint32_t value) {
    std::lock_guard<std::mutex> guard(mutex_);
    others_[offset] = value;
}

}  // namespace hostsim
