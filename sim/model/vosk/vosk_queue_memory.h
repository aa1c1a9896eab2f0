// The per-queue memory of the simulated gqm class (adapter MAC types from 63): a receive and a
// transmit memory, each seen 1024 words at a time through its window (receive 0x6000-0x6FFC,
// transmit 0x7000-0x7FFC), the page chosen by bits 7..0 of its page register (0x25FC receive,
// 0x35FC transmit; the register's other bits are kept as written). A word never written reads
// 0; a device reset clears the memory and the page registers.
#pragma once

#include <cstdint>
#include <map>

namespace hostsim::vosk {

constexpr uint32_t kRegQueueMemoryRxPage = 0x25FC;
constexpr uint32_t kRegQueueMemoryTxPage = 0x35FC;
constexpr uint32_t kQueueMemoryRxWindow = 0x6000;
constexpr uint32_t kQueueMemoryTxWindow = 0x7000;
constexpr uint32_t kQueueMemoryWindowBytes = 0x1000;
constexpr uint32_t kQueueMemoryFirstMacType = 63;

class QueueMemory {
public:
    static bool owns(uint32_t offset);
    uint32_t read(uint32_t offset) const;
    void write(uint32_t offset, uint32_t value);
    void powerOn();

private:
    // The word's key: the memory (bit 31 transmit), the page and the word in the page.
    uint32_t key(uint32_t offset) const;

    uint32_t rxPage_ = 0;
    uint32_t txPage_ = 0;
    std::map<uint32_t, uint32_t> words_;
};

}  // namespace hostsim::vosk
