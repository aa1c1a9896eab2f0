// The simulated gqm class's per-queue memory behind its paged windows (vosk_queue_memory.h).
#include "model/vosk/vosk_queue_memory.h"

namespace hostsim::vosk {

namespace {

constexpr uint32_t kPageField = 0xFF;
constexpr uint32_t kTransmitKey = 1u << 31;

bool inWindow(uint32_t offset, uint32_t window) {
    return offset >= window && offset < window + kQueueMemoryWindowBytes && offset % 4 == 0;
}

}  // namespace

bool QueueMemory::owns(uint32_t offset) {
    return offset == kRegQueueMemoryRxPage || offset == kRegQueueMemoryTxPage ||
           inWindow(offset, kQueueMemoryRxWindow) || inWindow(offset, kQueueMemoryTxWindow);
}

// Expects an offset inside one of the windows, the page registers having been handled before;
// whatever is not in the transmit window is taken as receive. With txPage_ = 0x102, offset 0x7008
// gives page 2 and word 2, so the key is 0x80000000 | 0x800 | 2 = 0x80000802. The word index stays
// below 1024, so it never runs into the page bits.
uint32_t QueueMemory::key(uint32_t offset) const {
    const bool transmit = inWindow(offset, kQueueMemoryTxWindow);
    const uint32_t window = transmit ? kQueueMemoryTxWindow : kQueueMemoryRxWindow;
    const uint32_t page = (transmit ? txPage_ : rxPage_) & kPageField;
    return (transmit ? kTransmitKey : 0) | page << 10 | (offset - window) / 4;
}

uint32_t QueueMemory::read(uint32_t offset) const {
    if (offset == kRegQueueMemoryRxPage) {
        return rxPage_;
    }
    if (offset == kRegQueueMemoryTxPage) {
        return txPage_;
    }
    // A lookup with find() keeps reads from adding entries, so the map holds only words that were
    // written.
    auto it = words_.find(key(offset));
    return it != words_.end() ? it->second : 0;
}

void QueueMemory::write(uint32_t offset, uint32_t value) {
    if (offset == kRegQueueMemoryRxPage) {
        rxPage_ = value;
    } else if (offset == kRegQueueMemoryTxPage) {
        txPage_ = value;
    } else {
        words_[key(offset)] = value;
    }
}

void QueueMemory::powerOn() {
    rxPage_ = 0;
    txPage_ = 0;
    words_.clear();
}

}  // namespace hostsim::vosk
