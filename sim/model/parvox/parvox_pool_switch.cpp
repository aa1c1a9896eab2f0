// The simulated 10-gigabit MAC's virtual-function pools (parvox_pool_switch.h).
#include "model/parvox/parvox_pool_switch.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kVirtualizationControl = 0x11000;
constexpr uint32_t kVirtualizationOn = 0x3;
constexpr uint32_t kPoolReceiveEnable = 0x51E0;
constexpr uint32_t kPoolTransmitEnable = 0x8110;
constexpr uint32_t kSwitchControl = 0x8120;
constexpr uint32_t kLocalSwitch = 1u << 1;
constexpr uint32_t kPoolsPerWord = 32;

constexpr uint32_t kReceivedPackets = 0x101C;
constexpr uint32_t kReceivedOctets = 0x1020;
constexpr uint32_t kReceivedOctetsHigh = 0xD020;
constexpr uint32_t kReceivedMulticast = 0xD01C;
constexpr uint32_t kReceiveStride = 64;
constexpr uint32_t kTransmittedPackets = 0x8300;
constexpr uint32_t kTransmittedOctets = 0x8400;
constexpr uint32_t kPools = 64;

}  // namespace

// Both bits must be set; one alone leaves the pools off.
bool PoolSwitch::on() const { return (reg_(kVirtualizationControl) & kVirtualizationOn) == kVirtualizationOn; }

bool PoolSwitch::isTransmitEnable(uint32_t offset) {
    return offset == kPoolTransmitEnable || offset == kPoolTransmitEnable + 4;
}

// With four queues per pool, queue 13 belongs to pool 3; with two, to pool 6. The counter methods
// call this before they ask on(), so the divisor must be non-zero even with the pools off.
uint32_t PoolSwitch::poolOfQueue(uint32_t queue) const { return queue / steering_.queuesPerPool(); }

// Pool 37 is bit 5 of the second word. A pool past the last one counts as disabled.
bool PoolSwitch::poolBit(uint32_t base, uint32_t pool) const {
    return pool < kPools && (reg_(base + 4 * (pool / kPoolsPerWord)) >> (pool % kPoolsPerWord) & 1) != 0;
}

bool PoolSwitch::transmitAllowed(uint32_t queue) const {
    return !on() || poolBit(kPoolTransmitEnable, poolOfQueue(queue));
}

bool PoolSwitch::receiveAllowed(uint32_t queue) const {
    return !on() || poolBit(kPoolReceiveEnable, poolOfQueue(queue));
}

// The length test comes before the first byte is looked at and ensures a whole destination
// address; bit 0 of that byte marks multicast and broadcast.
bool PoolSwitch::switchesLocally(const uint8_t* data, size_t length) const {
    if (!on() || (reg_(kSwitchControl) & kLocalSwitch) == 0 || fault_(kKnobPoolSwitchIgnored) || length < 6 ||
        (data[0] & 1) != 0) {
        return false;
    }
    uint32_t pool = 0;
    return steering_.destinationPool(data, length, &pool);
}

// Adds across both words so that the carry is kept: 0xFFFFFFF0 plus 0x40 leaves 0x30 in the low
// word and raises the high word by one.
void PoolSwitch::addOctets(uint32_t low, uint32_t high, uint64_t n) {
    const uint64_t total = ((uint64_t)reg_(high) << 32 | reg_(low)) + n;
    setReg_(low, (uint32_t)total);
    setReg_(high, (uint32_t)(total >> 32));
}

void PoolSwitch::transmitted(uint32_t queue, uint64_t bytes) {
    const uint32_t pool = poolOfQueue(queue);
    // Without the range check, pool 64 would count its packets at 0x8400, the octet counter of
    // pool 0.
    if (!on() || pool >= kPools) {
        return;
    }
    add(kTransmittedPackets + 4 * pool, 1);
    addOctets(kTransmittedOctets + 8 * pool, kTransmittedOctets + 8 * pool + 4, bytes);
}

void PoolSwitch::received(uint32_t queue, uint64_t bytes, bool multicast) {
    const uint32_t pool = poolOfQueue(queue);
    if (!on() || pool >= kPools) {
        return;
    }
    add(kReceivedPackets + kReceiveStride * pool, 1);
    // Receive high words sit in a block of their own: pool 3 uses 0x10E0 and 0xD0E0.
    addOctets(kReceivedOctets + kReceiveStride * pool, kReceivedOctetsHigh + kReceiveStride * pool, bytes);
    if (multicast) {
        add(kReceivedMulticast + kReceiveStride * pool, 1);
    }
}

}  // namespace hostsim::parvox
