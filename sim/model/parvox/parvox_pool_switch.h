// The simulated 10-gigabit MAC's virtual-function side of the data path (tqb on): a virtual
// function's queues are the physical function's queues of its pool (pool p: queues 4p to
// 4p + 3 under the pool mode 0xA of 0x5818, else 2p and 2p + 1), so its frames move through
// the physical function's rings, steering and port (parvox_data_path.h). What the physical
// function's SR-IOV set-up adds, while the virtualization is on (0x11000 bits 1:0 both set):
//
//   0x51E0/0x51E4  bit p: pool p's queues take received frames (a frame steered to a pool
//                  that is off counts as missed);
//   0x8110/0x8114  bit p: pool p's transmit queues send (descriptors wait until the bit is
//                  set);
//   0x8120 bit 1   the local switch: a unicast frame sent from any queue whose destination is
//                  a receive address of a pool (0xA600 + 8 i) goes straight to that pool,
//                  never out of the port; other frames leave through the port;
//   per pool p, 32-bit counters that wrap and do not clear when read: good packets received
//                  0x101C + 64p, good octets received 0x1020 + 64p (high word 0xD020 + 64p),
//                  multicast received 0xD01C + 64p, good packets transmitted 0x8300 + 4p,
//                  good octets transmitted 0x8400 + 8p (high word 0x8404 + 8p).
//
// Knob of the physical function: "pool_switch_ignored" (the local switch passes over the
// pools: every frame leaves through the port).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "model/parvox/parvox_steering.h"

namespace hostsim::parvox {

constexpr const char* kKnobPoolSwitchIgnored = "pool_switch_ignored";

class PoolSwitch {
public:
    using Read = std::function<uint32_t(uint32_t)>;
    using Write = std::function<void(uint32_t, uint32_t)>;
    using Fault = std::function<bool(const char*)>;

    PoolSwitch(Read read, Write write, Fault fault, Steering& steering)
        : reg_(std::move(read)), setReg_(std::move(write)), fault_(std::move(fault)), steering_(steering) {}

    // True when the virtual functions are on (the gates and counters below apply).
    bool on() const;
    // True for a write to the transmit enables: the data path runs the rings again.
    static bool isTransmitEnable(uint32_t offset);
    bool transmitAllowed(uint32_t queue) const;
    bool receiveAllowed(uint32_t queue) const;
    // True when a sent frame goes to a pool of this function instead of the port.
    bool switchesLocally(const uint8_t* data, size_t length) const;
    // The pool's counters of a frame (`bytes` with its FCS) through `queue`.
    void transmitted(uint32_t queue, uint64_t bytes);
    void received(uint32_t queue, uint64_t bytes, bool multicast);

private:
    uint32_t poolOfQueue(uint32_t queue) const;
    bool poolBit(uint32_t base, uint32_t pool) const;
    void add(uint32_t offset, uint32_t n) { setReg_(offset, reg_(offset) + n); }
    void addOctets(uint32_t low, uint32_t high, uint64_t n);

    Read reg_;
    Write setReg_;
    Fault fault_;
    Steering& steering_;
};

}  // namespace hostsim::parvox
