// The transmit backpressure of the simulated 40-gigabit MAC, which the FIFO test watches.
//
// Registers (placeholders where the device's are not given):
//   0x88108  backpressure configuration: stored as written (bits 0-1 the port, bit 3 the other
//            signal: which bit the test watches, 0x4 or 0x1000)
//   0x8817C  backpressure state: a bit of kBackpressureBits reads set only while the transmit
//            FIFO is over its threshold (inactive between bursts)
//   0x88180  backpressure indication: a write arms the bits it sets and clears the others; an
//            armed bit latches set when one tail write hands the MAC more than
//            kTxFifoBytes of frames (the FIFO fills and the MAC holds the queue back)
// Knobs (function): tx_backpressure_none (the indication never latches), tx_backpressure_stuck
// (the state reads active after a burst).
#pragma once

#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::selk {

constexpr uint32_t kRegBackpressureConfig = 0x88108;
constexpr uint32_t kRegBackpressureState = 0x8817C;
constexpr uint32_t kRegBackpressureIndication = 0x88180;
constexpr uint32_t kBackpressureBits = 0x4 | 0x1000;
constexpr uint64_t kTxFifoBytes = 64 * 1024;  // placeholder: the MAC's transmit FIFO

class TxBackpressure {
public:
    explicit TxBackpressure(Function& function) : function_(function) {}
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    // One tail write's burst: `bytes` of frames handed to the MAC at once.
    void burst(uint64_t bytes);
    void reset();

private:
    Function& function_;
    uint32_t config_ = 0;
    uint32_t armed_ = 0;
    uint32_t latched_ = 0;
    bool stuck_ = false;
};

}  // namespace hostsim::selk
