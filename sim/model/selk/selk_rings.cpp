// The DMA admin rings of the simulated 40-gigabit adapter: a send-tail write makes the
// firmware take each descriptor (and its buffer) from host memory, write the answer back
// and move the head; events go into the receive slots the host has posted, from the head up
// to (never into) the host's tail slot.
#include <cstring>

#include "model/function.h"
#include "model/selk/selk_model.h"
#include "model/selk/selk_nvm_engine.h"

namespace hostsim::selk {

namespace {

constexpr uint32_t kDescriptorSize = 32;
// The largest buffer a descriptor's 16-bit length can name.
constexpr uint32_t kMaxSlotBuffer = 0xFFFF;

}  // namespace

void SelkModel::processSend(const QueueRegisters& q, EventRoute route) {
    const RingRegisters& r = q.send;
    const uint32_t length = ring(r.length);
    const uint32_t entries = length & kRingEntriesMask;
    if ((length & kRingEnable) == 0 || entries == 0) {
        return;
    }
    PhysicalMemory* memory = function_.host().physicalMemory();
    if (memory == nullptr || resetRunning() || function_.fault("fw_no_answer") != 0) {
        return;  // no firmware to take the command (restarting, or not answering)
    }
    const uint64_t base = (uint64_t)ring(r.baseHigh) << 32 | ring(r.baseLow);
    const uint32_t tail = ring(r.tail);
    uint32_t head = ring(r.head) & kRingEntriesMask;
    if (tail >= entries || head >= entries) {
        return;  // a tail outside the ring is not followed
    }
    while (head != tail) {
        if (consume("aq_critical")) {
            setRing(r.length, ring(r.length) | kRingCritical);
            return;  // taken, never answered: the head stays
        }
        const uint64_t slot = base + (uint64_t)head * kDescriptorSize;
        Descriptor d;
        if (!memory->read(slot, d.bytes.data(), kDescriptorSize)) {
            return;
        }
        const bool withBuffer = (d.flags() & kFlagBuffer) != 0;
        const uint64_t address = d.bufferAddress();
        std::vector<uint8_t> buffer;
        if (withBuffer) {
            buffer.resize(std::min<uint32_t>(d.dataLength(), kMaxSlotBuffer));
            if (!memory->read(address, buffer.data(), buffer.size())) {
                return;
            }
        }
        const size_t hostSize = buffer.size();
        firmware_->execute(d, buffer, route);
        if (firmware_->nvm().powerLost()) {
            return;  // power was cut in the middle of the command: nothing comes back
        }
        if (withBuffer && d.retval() == kRcOk && !buffer.empty()) {
            memory->write(address, buffer.data(), std::min(buffer.size(), hostSize));
        }
        memory->write(slot, d.bytes.data(), kDescriptorSize);
        head = (head + 1) % entries;
        setRing(r.head, head);
    }
    deliverEvents(q, route);
}

void SelkModel::deliverEvents(const QueueRegisters& q, EventRoute route) {
    std::deque<Event>& events = firmware_->events();
    const RingRegisters& r = q.receive;
    const uint32_t length = ring(r.length);
    const uint32_t entries = length & kRingEntriesMask;
    PhysicalMemory* memory = function_.host().physicalMemory();
    if ((length & kRingEnable) == 0 || entries == 0 || memory == nullptr) {
        return;
    }
    const uint64_t base = (uint64_t)ring(r.baseHigh) << 32 | ring(r.baseLow);
    const uint32_t tail = ring(r.tail);
    uint32_t head = ring(r.head) & kRingEntriesMask;
    if (tail >= entries || head >= entries) {
        return;
    }
    for (auto it = events.begin(); it != events.end() && head != tail;) {
        if (it->route != route) {
            ++it;
            continue;
        }
        const uint64_t slot = base + (uint64_t)head * kDescriptorSize;
        Descriptor armed;
        if (!memory->read(slot, armed.bytes.data(), kDescriptorSize)) {
            return;
        }
        const bool withBuffer = (armed.flags() & kFlagBuffer) != 0;
        const size_t n = withBuffer ? std::min<size_t>(it->data.size(), armed.dataLength()) : 0;
        if (n > 0) {
            memory->write(armed.bufferAddress(), it->data.data(), n);
        }
        Descriptor out = it->descriptor;
        uint16_t flags = (uint16_t)(armed.flags() | kFlagDone | kFlagComplete);
        if (out.retval() != kRcOk) {
            flags |= kFlagError;
        }
        out.set16(0, flags);
        out.set16(4, (uint16_t)n);
        if (n > 0) {
            // A slot that took data keeps the buffer address it was posted with.
            out.set32(24, armed.u32(24));
            out.set32(28, armed.u32(28));
        }
        memory->write(slot, out.bytes.data(), kDescriptorSize);
        it = events.erase(it);
        head = (head + 1) % entries;
        setRing(r.head, head);
    }
}

}  // namespace hostsim::selk
