// The simulated gigabit virtual function's queues and statistics (vosk_vf_data_path.h).
#include "model/vosk/vosk_vf_data_path.h"

#include <algorithm>
#include <cstring>

#include "host/host.h"
#include "model/function.h"
#include "model/vosk/vosk_data_path.h"
#include "model/vosk/vosk_descriptors.h"
#include "wire/frame_bytes.h"

namespace hostsim::vosk {

namespace {

using wire::le32;
using wire::put32;

// Keeps the queue registers and counters in one map keyed by window offset, where an offset never
// written reads 0. A tail write, or a descriptor control write with the enable bit set, runs the
// transmit queue at once inside that register write, and the frames gathered from its descriptors
// leave through the send hook. Frames from the switch take the other path and fill receive
// descriptors of queue 0 from its head. Both paths advance the head register themselves and move
// data only while the queue is enabled, its ring length is not zero and the host has DMA memory.
constexpr uint32_t kQueueStride = 0x100;
constexpr uint32_t kQueueFields = 0x40;
constexpr uint32_t kDefaultBufferKb = 2;
constexpr uint32_t kBufferKbMask = 0x7F;
constexpr uint32_t kDescriptorKindShift = 25;
constexpr uint32_t kDescriptorKindMask = 7;

bool isStatistic(uint32_t offset) {
    return offset == kVfStatPacketsReceived || offset == kVfStatPacketsTransmitted ||
           offset == kVfStatOctetsReceived || offset == kVfStatOctetsTransmitted ||
           offset == kVfStatMulticastReceived;
}

// The queue and field of a queue register (false: not one).
bool queueField(uint32_t offset, bool* receive, uint32_t* queue, uint32_t* field) {
    // Offset 0x3928 lies 0x128 into the transmit block, so it is queue 1, field 0x28. Offset
    // 0x2840 is refused, since a queue's fields end at 0x40 of its 0x100 stride.
    for (bool rx : {true, false}) {
        const uint32_t block = rx ? kReceiveBlock : kTransmitBlock;
        if (offset >= block && offset < block + kQueueStride * kVfDataPathQueues &&
            (offset - block) % kQueueStride < kQueueFields) {
            *receive = rx;
            *queue = (offset - block) / kQueueStride;
            *field = (offset - block) % kQueueStride;
            return true;
        }
    }
    return false;
}

// The inverse of queueField: builds the map key for a queue's field.
uint32_t at(bool receive, uint32_t queue, uint32_t field) {
    return (receive ? kReceiveBlock : kTransmitBlock) + kQueueStride * queue + field;
}

}  // namespace

VfDataPath::VfDataPath(Function& function, Hooks hooks) : function_(function), hooks_(std::move(hooks)) {}

uint32_t VfDataPath::reg(uint32_t offset) const {
    auto it = registers_.find(offset);
    return it != registers_.end() ? it->second : 0;
}

bool VfDataPath::enabled(bool receive, uint32_t queue) const {
    return (reg(at(receive, queue, kDescriptorControl)) & kQueueEnable) != 0;
}

bool VfDataPath::read(uint32_t offset, uint32_t* value) {
    bool receive = false;
    uint32_t queue = 0;
    uint32_t field = 0;
    if (!isStatistic(offset) && !queueField(offset, &receive, &queue, &field)) {
        return false;
    }
    *value = reg(offset);
    return true;
}

bool VfDataPath::write(uint32_t offset, uint32_t value) {
    bool receive = false;
    uint32_t queue = 0;
    uint32_t field = 0;
    if (isStatistic(offset)) {
        // Claimed but ignored, so a driver's write cannot disturb the running count.
        return true;  // counted by the function alone
    }
    if (!queueField(offset, &receive, &queue, &field)) {
        return false;
    }
    if (field == kLength) {
        value &= ~(kDescriptorBytes * 8 - 1);  // whole groups of eight descriptors
    }
    if (field == kBaseLow) {
        // Ring bases are 16-byte aligned: 0x12345678 is kept, and read back, as 0x12345670.
        value &= ~0xFu;
    }
    // Stored before the queue runs, because transmit reads the tail, control and ring registers
    // back from the map.
    registers_[offset] = value;
    if (!receive && (field == kTail || (field == kDescriptorControl && (value & kQueueEnable) != 0))) {
        transmit(queue);
    }
    return true;
}

void VfDataPath::transmit(uint32_t queue) {
    PhysicalMemory* memory = function_.host().physicalMemory();
    const uint32_t count = reg(at(false, queue, kLength)) / kDescriptorBytes;
    const uint32_t tail = reg(at(false, queue, kTail));
    // The checks on count and tail also protect the loop below: a count of 0 would divide by zero,
    // and a head that wraps at count would never meet a tail at or past it.
    if (!enabled(false, queue) || !hooks_.mayTransmit() || memory == nullptr || count == 0 || tail >= count) {
        return;  // the queue waits for a later tail write or enable
    }
    const uint64_t base = (uint64_t)reg(at(false, queue, kBaseHigh)) << 32 | reg(at(false, queue, kBaseLow));
    uint32_t head = reg(at(false, queue, kHead)) % count;
    // Kept per queue between runs, so a frame whose end-of-packet descriptor arrives with a later
    // tail write goes on from the bytes already gathered.
    std::vector<uint8_t>& gathered = gathered_[queue];
    while (head != tail) {
        uint8_t d[kDescriptorBytes];
        const uint64_t where = base + (uint64_t)head * kDescriptorBytes;
        if (!memory->read(where, d, sizeof(d))) {
            break;  // the ring is not in host memory: the queue stops there
        }
        const uint32_t w2 = le32(d + 8);
        const uint32_t w3 = le32(d + 12);
        // Context descriptors (advanced kind 2) carry no data: offloads are the pool's own.
        const bool context = (w2 & kCmdExtended) != 0 && ((w2 >> 20) & 0xF) == 2;
        if (!context) {
            gatherBuffer(*memory, (uint64_t)le32(d + 4) << 32 | le32(d), w2 & 0xFFFF, gathered);
            if ((w2 & kCmdEndOfPacket) != 0) {
                std::vector<uint8_t> frame = std::move(gathered);
                gathered.clear();
                // Anything shorter than an Ethernet header is dropped uncounted, while its
                // descriptors still complete.
                if (frame.size() >= 14) {
                    registers_[kVfStatPacketsTransmitted] += 1;
                    // The four extra octets are the FCS, which the gathered bytes do not include.
                    registers_[kVfStatOctetsTransmitted] += (uint32_t)frame.size() + 4;
                    hooks_.send(std::move(frame));
                }
            }
        }
        // Outside the data branch, so a context descriptor that asks for status is marked done
        // too.
        if ((w2 & kCmdReportStatus) != 0) {
            put32(d + 12, w3 | kDoneBit);
            memory->write(where, d, sizeof(d));
        }
        head = (head + 1) % count;
    }
    // Also reached when a descriptor could not be read; the head then stays on that descriptor,
    // and the next run tries it again.
    registers_[at(false, queue, kHead)] = head;
    const uint32_t writeBack = reg(at(false, queue, kHeadWriteBackLow));
    if ((writeBack & 1) != 0) {
        // The low bits are control, not address, so they are masked off. The write-back happens
        // once per run, with the final head.
        const uint64_t to = (uint64_t)reg(at(false, queue, kHeadWriteBackHigh)) << 32 | (writeBack & ~3u);
        uint8_t h[4];
        put32(h, head);
        memory->write(to, h, sizeof(h));
    }
}

bool VfDataPath::receive(const std::vector<uint8_t>& frame) {
    PhysicalMemory* memory = function_.host().physicalMemory();
    const uint32_t count = reg(at(true, 0, kLength)) / kDescriptorBytes;
    const uint32_t tail = reg(at(true, 0, kTail));
    uint32_t head = reg(at(true, 0, kHead));
    const uint32_t split = reg(at(true, 0, kSplitControl));
    const uint32_t kb = (split & kBufferKbMask) != 0 ? split & kBufferKbMask : kDefaultBufferKb;
    const uint32_t bufferBytes = kb * 1024;
    // Rounds up: 3000 bytes in 2 KB buffers need (3000 + 2047) / 2048 = 2 descriptors, holding
    // 2048 and 952 bytes.
    const uint32_t needed = (uint32_t)((frame.size() + bufferBytes - 1) / bufferBytes);
    // With 8 descriptors, head 6 and tail 2, (2 + 8 - 6) % 8 = 4 are free. Head equal to tail
    // means none, so at most count - 1 can be offered.
    const uint32_t free = count == 0 || tail >= count || head >= count ? 0 : (tail + count - head) % count;
    // Decided before any descriptor is touched, so a frame that needs more descriptors than are
    // free leaves the ring unchanged.
    if (!enabled(true, 0) || memory == nullptr || frame.empty() || free < needed) {
        return false;
    }
    const bool advanced = ((split >> kDescriptorKindShift) & kDescriptorKindMask) != 0;
    const uint64_t base = (uint64_t)reg(at(true, 0, kBaseHigh)) << 32 | reg(at(true, 0, kBaseLow));
    for (uint32_t i = 0; i < needed; ++i) {
        uint8_t d[kDescriptorBytes];
        const uint64_t where = base + (uint64_t)head * kDescriptorBytes;
        if (!memory->read(where, d, sizeof(d))) {
            return false;
        }
        const uint64_t buffer = (uint64_t)le32(d + 4) << 32 | le32(d);
        const size_t offset = (size_t)i * bufferBytes;
        const size_t length = std::min<size_t>(bufferBytes, frame.size() - offset);
        memory->write(buffer, frame.data() + offset, length);
        const uint32_t status = kRxDone | (i + 1 == needed ? kRxEndOfPacket : 0);
        std::memset(d, 0, sizeof(d));
        if (advanced) {
            // The advanced write-back replaces the buffer address, so the driver must write the
            // address again before it reuses the descriptor.
            put32(d + 8, status);
            put32(d + 12, (uint32_t)length);
        } else {
            // The legacy layout keeps the buffer address, which the memset has just cleared.
            put32(d, (uint32_t)buffer);
            put32(d + 4, (uint32_t)(buffer >> 32));
            put32(d + 8, (uint32_t)length);
            d[12] = (uint8_t)status;
        }
        memory->write(where, d, sizeof(d));
        head = (head + 1) % count;
    }
    registers_[at(true, 0, kHead)] = head;
    registers_[kVfStatPacketsReceived] += 1;
    registers_[kVfStatOctetsReceived] += (uint32_t)frame.size();
    // The group bit of the destination address; broadcast frames have it set and count here as
    // well.
    if ((frame[0] & 1) != 0) {
        registers_[kVfStatMulticastReceived] += 1;
    }
    return true;
}

}  // namespace hostsim::vosk
