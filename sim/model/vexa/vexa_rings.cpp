// The DMA admin rings of the simulated 100-gigabit adapter: the firmware takes commands
// from a send ring in host DMA memory, writes each descriptor (and buffer) back and moves
// the head; it posts events into the pre-armed slots of the receive ring.
#include <cstring>

#include "model/function.h"
#include "model/vexa/vexa_model.h"

namespace hostsim::vexa {

const std::array<QueueRegisters, 6> kQueueRegisters = {{
    {{0x80000, 0x80100, 0x80200, 0x80300, 0x80400}, {0x80080, 0x80180, 0x80280, 0x80380, 0x80480}},
    {{0x80040, 0x80140, 0x80240, 0x80340, 0x80440}, {0x800C0, 0x801C0, 0x802C0, 0x803C0, 0x804C0}},
    {{0x22E100, 0x22E180, 0x22E200, 0x22E280, 0x22E300}, {0x22E380, 0x22E400, 0x22E480, 0x22E500, 0x22E580}},
    {{0x22FC00, 0x22FC80, 0x22FD00, 0x22FD80, 0x22FE00}, {0x22FE80, 0x22FF00, 0x22FF80, 0x230000, 0x230080}},
    {{0x80044, 0x80144, 0x80244, 0x80344, 0x80444}, {0x800C4, 0x801C4, 0x802C4, 0x803C4, 0x804C4}},
    {{0x80048, 0x80148, 0x80248, 0x80348, 0x80448}, {0x800C8, 0x801C8, 0x802C8, 0x803C8, 0x804C8}},
}};

namespace {

constexpr uint32_t kDescriptorSize = 32;
// How long after answering an EMP reset on the rings the firmware takes the reset: long
// enough for the host's completion poll (microseconds apart) to see the answer, and
// inside the half second the host waits before it reads the reset state.
constexpr uint64_t kEmpResetDelayNs = 250000000;
// Largest buffer a slot may carry: the tool driver's largest DMA block.
constexpr uint32_t kMaxSlotBuffer = 0x20000;

}  // namespace

void VexaModel::clearQueueRegisters(size_t queue) {
    for (const RingRegisters* r : {&kQueueRegisters[queue].send, &kQueueRegisters[queue].receive}) {
        for (uint32_t offset : {r->baseLow, r->baseHigh, r->length, r->head, r->tail}) {
            store(offset, 0);
        }
    }
}

void VexaModel::processSend(size_t queue) {
    const RingRegisters& r = kQueueRegisters[queue].send;
    const uint32_t length = stored(r.length);
    const uint32_t entries = length & kRingEntriesMask;
    if ((length & kRingEnable) == 0 || entries == 0) {
        return;
    }
    if (function_.fault("fw_critical") != 0) {
        store(r.length, length | kRingCritical);
        return;
    }
    PhysicalMemory* memory = function_.host().physicalMemory();
    if (memory == nullptr || function_.fault("fw_no_answer") != 0 || firmware_->poweredOff() || empResetDueNs_) {
        return;  // (a firmware restarting after an EMP reset takes no command)
    }
    const uint64_t base = (uint64_t)stored(r.baseHigh) << 32 | stored(r.baseLow);
    const uint32_t tail = stored(r.tail);
    uint32_t head = stored(r.head) & kRingEntriesMask;
    if (tail >= entries) {
        return;  // a tail outside the ring is not followed
    }
    while (head != tail) {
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
        firmware_->execute(d, buffer, true);
        if (firmware_->poweredOff()) {
            firmware_->events().clear();
            return;  // the power went during the command: no answer, the head stays
        }
        if (withBuffer && d.retval() == kRcOk && !buffer.empty()) {
            memory->write(address, buffer.data(), std::min(buffer.size(), std::max<size_t>(hostSize, 1)));
        }
        memory->write(slot, d.bytes.data(), kDescriptorSize);
        head = (head + 1) % entries;
        store(r.head, head);
        if (d.opcode() == kOpcodeEmpReset && d.retval() == kRcOk) {
            // The EMP reset restarts the firmware a moment after its answer is out: then the
            // queues go down with everything else it clears.
            firmware_->events().clear();
            empResetDueNs_ = nowNs() + kEmpResetDelayNs;
            return;
        }
    }
    deliverEvents(queue);
}

void VexaModel::deliverEvents(size_t queue) {
    auto& events = firmware_->events();
    const RingRegisters& r = kQueueRegisters[queue].receive;
    const uint32_t length = stored(r.length);
    const uint32_t entries = length & kRingEntriesMask;
    PhysicalMemory* memory = function_.host().physicalMemory();
    if ((length & kRingEnable) == 0 || entries == 0 || memory == nullptr) {
        return;
    }
    const uint64_t base = (uint64_t)stored(r.baseHigh) << 32 | stored(r.baseLow);
    const uint32_t tail = stored(r.tail) % entries;
    uint32_t head = stored(r.head) & kRingEntriesMask;
    // The slot at the tail stays with the host; every slot from the head up to it is free.
    while (!events.empty() && head != tail) {
        const uint64_t slot = base + (uint64_t)head * kDescriptorSize;
        Descriptor armed;
        if (!memory->read(slot, armed.bytes.data(), kDescriptorSize)) {
            return;
        }
        Event& e = events.front();
        const size_t n = std::min<size_t>(e.data.size(), armed.dataLength());
        if (n > 0) {
            memory->write(armed.bufferAddress(), e.data.data(), n);
        }
        Descriptor out = e.descriptor;
        uint16_t flags = (uint16_t)(kFlagDone | kFlagComplete | (armed.flags() & (kFlagBuffer | kFlagLargeBuffer)));
        if (out.retval() != kRcOk) {
            flags |= kFlagError;
        }
        out.set16(0, flags);
        out.set16(4, (uint16_t)n);
        memory->write(slot, out.bytes.data(), kDescriptorSize);
        events.pop_front();
        head = (head + 1) % entries;
        store(r.head, head);
    }
}

}  // namespace hostsim::vexa
