// The simulated 100-gigabit adapter's LAN data path: transmit queues that the firmware knows
// (vexa_lan_queues.h) send the frames of their descriptor rings in host DMA memory when their
// tail is written; receive queues, once enabled, take their context from the register window
// and write arriving frames into their rings; both count the port and VSI statistics
// registers from what the wire carried. Frames turn back at the MAC when the firmware's MAC
// loopback is on, and leave through the function's wire port otherwise.
//
// Registers (queue q below kQueuesPerFunction): 0x120000 + 4q receive control (bit 0 enable
// request, bit 2 enabled), 0x290000 + 4q receive tail, 0xE0000 + 4q transmit head,
// 0x2C0000 + 4q transmit tail; 0x1D2580 / 0x1D2500 the function's transmit / receive queue
// range (bit 31 valid, first in bits 13:0 / 10:0, last in bits 29:16 / 26:16), 0x455280
// the queue-to-VSI range.
//
// Transmit descriptors (16 bytes): quadword 0 the buffer, quadword 1 bits 3:0 type (0 data,
// 1 context; 0xF written back when done), bit 4 end of packet, bit 7 insert the tag of bits
// 63:48, bits 47:34 the buffer size; the checksum fields and the segmentation context
// descriptor are the 40-gigabit generation's (selk_tx_offloads.h, knob tx_offload_ignored), and
// a tunnel context descriptor (type 1 without command 0x10) changes nothing here. A frame
// leaves when the rate limits of the scheduler nodes above its queue's leaf let it
// (vexa_tx_shaper.h); until then it and the descriptors after it stay on the ring, not done,
// and the queue goes on when the host's clock reaches the time the limits give. Receive descriptors (16 or 32 bytes by the context):
// quadword 0 the buffer as given; written back with quadword 1 bit 0 done, bit 1 end of
// packet, bit 2 a VLAN tag taken out (its tag in quadword 0 bits 16-31, vexa_rx_vlan.h),
// bits 22-24 the checksum errors (vexa_rx_checks.h), bits 63:38 the length. A frame with a bad
// frame check sequence is dropped by the MAC and counted in the port's CRC-error register
// 0x380100 + 8p (a choice of this model); a frame the receiving VSI's VLAN filter drops counts
// as a receive discard.
//
// Every enabled receive queue of the function is a candidate; a frame goes to the lowest one
// (the function has one VSI in this model, and no switch rules steer frames yet). A frame
// finding no free descriptor is dropped and counted as a receive discard.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "model/vexa/vexa_lan_queues.h"
#include "model/vexa/vexa_tx_shaper.h"
#include "wire/wire_port.h"

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

class Firmware;

constexpr uint32_t kRegRxQueueControl = 0x120000;
constexpr uint32_t kRegRxTail = 0x290000;
constexpr uint32_t kRegTxHead = 0xE0000;
constexpr uint32_t kRegTxTail = 0x2C0000;
constexpr uint32_t kRegRxContext = 0x280000;
constexpr uint32_t kRxContextStride = 0x2000;
constexpr uint32_t kRegTxQueueRange = 0x1D2580;
constexpr uint32_t kRegRxQueueRange = 0x1D2500;
constexpr uint32_t kRegQueueVsiRange = 0x455280;
constexpr uint32_t kRxEnableRequest = 1u << 0;
constexpr uint32_t kRxEnabled = 1u << 2;
// Queues each function of the model is given (a placeholder: the device's split of its
// queues among functions is its own).
constexpr uint32_t kQueuesPerFunction = 16;

class DataPath {
public:
    using Clock = std::function<uint64_t()>;
    DataPath(Function& function, Firmware& firmware, Clock clock);
    ~DataPath();

    // A register of the data path (false: not one of them).
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    // A reset: every receive queue stops.
    void reset();

private:
    struct RxQueue {
        std::array<uint64_t, kRxContextFields> context{};
        uint32_t next = 0;  // the descriptor the next frame goes to
    };
    void transmit(uint32_t queue);
    void receive(const wire::Frame& frame);
    // Counts one frame in the port and VSI statistics registers.
    void countFrame(bool transmit, const std::vector<uint8_t>& data);
    void add(uint32_t offset, uint32_t width, uint64_t n);
    uint32_t port() const;
    uint32_t reg(uint32_t offset) const;
    void setReg(uint32_t offset, uint32_t value);

    Function& function_;
    Firmware& firmware_;
    std::unique_ptr<wire::Port> port_;
    std::map<uint32_t, RxQueue> rx_;  // enabled receive queues
    uint32_t vsi_ = 0;                // the VSI of the function's transmit queues
    Clock clock_;
    TxShaper shaper_;
    std::map<uint32_t, uint64_t> heldSinceNs_;  // queues whose frames the limits hold back
    uint64_t nowNs() const { return clock_(); }
};

}  // namespace hostsim::vexa
