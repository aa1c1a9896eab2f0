/*
 * Answers register reads and writes through two windows that share one array of dwords, the second
 * window's bytes lying straight after the first's. Each access is first matched to a window by its
 * offset; an offset of neither returns false and changes nothing. Data writes gather in the
 * window's line copy, and a write of the address word then moves the whole line, into memory with
 * the commit bit or out of it without. A caller therefore fills the data registers before it
 * commits. The knobs are asked during the accesses, so a fault can be switched on while the memory
 * is in use.
 */
#include "parvox_fifo_memory.h"

#include <utility>

namespace hostsim::parvox {

namespace {

constexpr uint32_t kFirstLineBytes = 32;
constexpr uint32_t kSecondLineBytes = 16;
constexpr uint32_t kEccCheckOn = 1;

struct FifoSizes {
    uint32_t first;
    uint32_t second;
};

FifoSizes sizesOf(Generation generation) {
    switch (generation) {
    case Generation::Tqa: return {0x80000, 0x50000};
    case Generation::Tqb: return {0x80000, 0x28000};
    default: return {0x60000, 0x28000};
    }
}

}  // namespace

FifoMemory::FifoMemory(Generation generation, std::function<int64_t(const char*)> knob)
    : knob_(std::move(knob)),
      windows_{{kRegFifoFirstAddress, kRegFifoFirstData, kRegFifoFirstEcc, 0, 0, kFirstLineBytes, false, 0, 0, {}},
               {kRegFifoSecondAddress,
                kRegFifoSecondData,
                kRegFifoSecondEcc,
                0,
                0,
                kSecondLineBytes,
                generation == Generation::Tqb,
                0,
                0,
                {}}} {
    // The second window's base is the first one's size, so the sizes must be known before the
    // bases and the shared array are set.
    const FifoSizes sizes = sizesOf(generation);
    windows_[0].size = sizes.first;
    windows_[1].base = sizes.first;
    windows_[1].size = sizes.second;
    memory_.assign((sizes.first + sizes.second) / 4, 0);
    for (Window& w : windows_) {
        w.line.assign(w.lineBytes / 4, 0);
    }
}

// The line copies survive along with the memory, as only the address and ECC words are cleared.
void FifoMemory::reset() {
    for (Window& w : windows_) {
        w.address = 0;
        w.ecc = 0;
    }
}

FifoMemory::Window* FifoMemory::windowOf(uint32_t offset) {
    for (Window& w : windows_) {
        if (offset == w.addressRegister || offset == w.eccRegister ||
            (offset >= w.dataRegister && offset < w.dataRegister + w.lineBytes)) {
            return &w;
        }
    }
    return nullptr;
}

uint32_t FifoMemory::lineStart(const Window& w) const {
    uint32_t byte = w.address & kFifoAddressMask;
    if (w.doubled) {
        byte /= 2;
    }
    return byte & ~(w.lineBytes - 1);
}

uint32_t FifoMemory::load(const Window& w, uint32_t byte) const {
    return byte < w.size ? memory_[(w.base + byte) / 4] : 0;
}

void FifoMemory::store(const Window& w, uint32_t byte, uint32_t value, int64_t shorted) {
    if (byte >= w.size) {
        return;
    }
    if (shorted != 0) {
        const uint32_t a = 1u << ((shorted >> 8) & 31);
        const uint32_t b = 1u << (shorted & 31);
        if ((value & (a | b)) != 0) {
            value |= a | b;
        }
    }
    memory_[(w.base + byte) / 4] = value;
}

// The knob is the dword index plus one, which leaves 0 free for "no fault". The index counts
// through the whole memory, so one number can name a dword of either window.
uint32_t FifoMemory::syndrome(const Window& w, uint32_t byte) {
    const int64_t bad = knob_("fifo_ecc_error");
    return bad != 0 && byte < w.size && (w.base + byte) / 4 == (uint64_t)(bad - 1) ? 1 : 0;
}

bool FifoMemory::read(uint32_t offset, uint32_t* value) {
    Window* w = windowOf(offset);
    if (w == nullptr) {
        return false;
    }
    if (offset == w->addressRegister) {
        *value = w->address;
    } else if (offset == w->eccRegister) {
        *value = w->ecc;
    } else {
        const uint32_t index = (offset - w->dataRegister) / 4;
        const uint32_t byte = lineStart(*w) + 4 * index;
        // Only the exact value 1 turns data reads into syndromes; writes go on as usual in that
        // mode.
        if (w->ecc == kEccCheckOn) {
            *value = syndrome(*w, byte);
        } else {
            *value = (w->address & kFifoAddressRead) != 0 ? load(*w, byte) : w->line[index];
        }
    }
    return true;
}

bool FifoMemory::write(uint32_t offset, uint32_t value) {
    Window* w = windowOf(offset);
    if (w == nullptr) {
        return false;
    }
    if (offset == w->eccRegister) {
        w->ecc = value;
    } else if (offset == w->addressRegister) {
        // The address must be stored first, since lineStart() works from the window's field and
        // not from `value`.
        w->address = value;
        const uint32_t start = lineStart(*w);
        const int64_t shorted = (value & kFifoAddressCommit) != 0 ? knob_("fifo_data_lines_shorted") : 0;
        for (uint32_t i = 0; i < w->line.size(); i++) {
            // A commit leaves the line copy as written, so bits changed by shorted lines show only
            // in a read that goes to memory, with the read bit set or after a fresh load.
            if ((value & kFifoAddressCommit) != 0) {
                store(*w, start + 4 * i, w->line[i], shorted);
            } else {
                w->line[i] = load(*w, start + 4 * i);
            }
        }
    } else {
        w->line[(offset - w->dataRegister) / 4] = value;
    }
    return true;
}

}  // namespace hostsim::parvox
