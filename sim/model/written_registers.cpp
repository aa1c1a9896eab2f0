// A model's registers with whether each was written (written_registers.h).
#include "model/written_registers.h"

namespace hostsim {

// Allocates only the table of page pointers, all null; pages appear on the first store into them,
// and offsets outside the paged range go to the map.
WrittenRegisters::WrittenRegisters() : pages_(std::make_unique<std::unique_ptr<Page>[]>(kPages)) {}

WrittenRegisters::~WrittenRegisters() = default;

bool WrittenRegisters::findOther(uint32_t offset, uint32_t* value) const {
    const auto it = others_.find(offset);
    if (it == others_.end()) {
        return false;
    }
    *value = it->second;
    return true;
}

void WrittenRegisters::erase(uint32_t offset) {
    if (!paged(offset)) {
        others_.erase(offset);
        return;
    }
    // Looks the page up without creating it, since a missing page already means not written.
    Page* page = pages_[offset / kPageBytes].get();
    if (page != nullptr) {
        const uint32_t i = (offset % kPageBytes) / 4;
        page->written[i / 32] &= ~(1u << (i % 32));
        page->dwords[i] = 0;
    }
}

void WrittenRegisters::clear() {
    for (uint32_t p = 0; p < kPages; ++p) {
        // Frees the pages but keeps the pointer table, so lookups still work afterwards.
        pages_[p].reset();
    }
    others_.clear();
}

}  // namespace hostsim
