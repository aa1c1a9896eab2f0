// The simulated gigabit MAC's rings, units, offloads and statistics (vosk_data_path.h).
#include "model/vosk/vosk_data_path.h"

#include <algorithm>
#include <cstring>

#include "model/function.h"
#include "model/vosk/vosk_address_filter.h"
#include "model/vosk/vosk_descriptors.h"
#include "model/vosk/vosk_model.h"
#include "model/vosk/vosk_offload_faults.h"
#include "model/vosk/vosk_registers.h"
#include "model/vosk/vosk_rss.h"
#include "model/vosk/vosk_vf.h"
#include "model/vosk/vosk_vlan_filter.h"
#include "model/vosk/vosk_wake_up.h"
#include "wire/frame_bytes.h"
#include "wire/frame_checksums.h"
#include "wire/ipsec_frame.h"
#include "wire/offload_knobs.h"

namespace hostsim::vosk {

namespace {

using wire::be16;
using wire::be32;
using wire::le32;
using wire::put32;
using wire::putBe16;
using wire::putBe32;
using wire::sizeBucket;

// Each queue has 0x40 bytes here, counted from queue 0, so the lower queues also appear at these
// offsets; home() folds them back into the low blocks.
constexpr uint32_t kReceiveQueues = 0xC000;
constexpr uint32_t kTransmitQueues = 0xE000;
constexpr uint32_t kLowQueues = 4;
// From this adapterMacType on, the code uses advanced descriptors, a per-queue enable bit and the
// per-queue split control; below it, queues count as enabled and the extended layout applies.
constexpr uint32_t kAdvancedFirstMacType = 63;

// Transmit descriptor command bits (dword 2 bits 31..24).
constexpr uint32_t kCmdInsertChecksum = 1u << 26;  // legacy
constexpr uint32_t kCmdVlan = 1u << 30;
constexpr uint32_t kCmdSegmentAdvanced = 1u << 31;  // TSE of an advanced data descriptor
// The same bit as kCmdInsertChecksum, so its meaning depends on the descriptor's extended bit,
// which has to be tested first.
constexpr uint32_t kCmdSegmentExtended = 1u << 26;  // TSE of an extended one
constexpr uint8_t kTcpFinPush = 0x09;
// Transmit data descriptor options (dword 3 bits 13..8, extended and advanced).
constexpr uint32_t kOptionIpChecksum = 1u << 8;
constexpr uint32_t kOptionL4Checksum = 1u << 9;
// Receive status and error bits.
constexpr uint32_t kRxIgnoreChecksum = 1u << 2;
constexpr uint32_t kRxVlan = 1u << 3;
constexpr uint32_t kRxUdpChecksum = 1u << 4;
constexpr uint32_t kRxL4Checksum = 1u << 5;
constexpr uint32_t kRxIpChecksum = 1u << 6;
constexpr uint32_t kRxErrorCrc = 1u << 0;
constexpr uint32_t kRxErrorL4 = 1u << 5;
constexpr uint32_t kRxErrorIp = 1u << 6;
// The error bits above are numbered within one byte. The legacy layout stores that byte alone,
// while the others move it up to bits 31..24 of dword 2, so kRxErrorL4 (bit 5) lands on bit 29.
constexpr uint32_t kRxErrorShift = 24;  // extended and advanced layouts

constexpr uint16_t kTypeVlan = 0x8100;
constexpr size_t kMinFrame = 60;            // before the FCS
constexpr size_t kMaxStandardFrame = 1518;  // with the FCS, without a tag

// The decoded form of a register offset. The field is the distance from the start of the queue's
// block, whichever alias was used, so home() can turn all three values back into one storage
// offset.
struct QueueRegister {
    bool receive = false;
    uint32_t queue = 0;
    uint32_t field = 0;
};

// The oldest layout's queue 0 registers (base, length, head and tail at the same distances).
constexpr uint32_t kOldReceiveQueue = 0x00110;
constexpr uint32_t kOldTransmitQueue = 0x00420;
constexpr uint32_t kOldQueueBytes = 0x20;

// The queue register at `offset`, if it is one.
bool queueRegister(uint32_t offset, bool oldLayout, QueueRegister* r) {
    // Offset 0x118 gives receive, queue 0, field 0x08. An offset outside both old blocks goes on
    // to the newer ranges below.
    if (oldLayout) {
        for (bool receive : {true, false}) {
            const uint32_t block = receive ? kOldReceiveQueue : kOldTransmitQueue;
            if (offset >= block && offset < block + kOldQueueBytes) {
                *r = {receive, 0, offset - block};
                return true;
            }
        }
    }
    for (bool receive : {true, false}) {
        const uint32_t block = receive ? kReceiveBlock : kTransmitBlock;
        const uint32_t queues = receive ? kReceiveQueues : kTransmitQueues;
        // Low queues are 0x100 apart but only the first 0x40 bytes of each block count: block +
        // 0x218 is queue 2, field 0x18, while block + 0x250 is no queue register. Masking with
        // 0xFF relies on the block starting at a multiple of 0x100.
        if (offset >= block && offset < block + 0x100 * kLowQueues && (offset & 0xFF) < 0x40) {
            *r = {receive, (offset - block) >> 8, offset & 0xFF};
            return true;
        }
        // For example 0xC158 is 0x158 past the receive base: 0x158 >> 6 is queue 5 and the low six
        // bits give field 0x18.
        if (offset >= queues && offset < queues + 0x40 * kDataPathQueues) {
            *r = {receive, (offset - queues) >> 6, offset & 0x3F};
            return true;
        }
    }
    return false;
}

// Where a queue register is kept (the aliases of the lower queues share one place).
uint32_t home(bool receive, uint32_t queue, uint32_t field) {
    // Offset 0xC058 decodes to receive queue 1, field 0x18, and is kept at kReceiveBlock + 0x118,
    // just like a write through the low block. Code that touches a queue register without going
    // through here could see a stale copy.
    if (queue < kLowQueues) {
        return (receive ? kReceiveBlock : kTransmitBlock) + 0x100 * queue + field;
    }
    return (receive ? kReceiveQueues : kTransmitQueues) + 0x40 * queue + field;
}

}  // namespace

DataPath::DataPath(VoskModel& model) : model_(model) {
    // The callbacks here and below capture this, so the object has to stay at one address for as
    // long as they can run. Frames that arrive at the port enter through receive().
    port_ = std::make_unique<wire::Port>(
        model.function_, [this](const wire::Frame& f) { receive(f); }, [this] { return model_.nowNs(); });
    security_ = std::make_unique<SecurityEngine>(
        [this](uint32_t at) { return reg(at); }, [this](uint32_t at, uint32_t v) { setReg(at, v); },
        [this](const char* knob) { return model_.function_.fault(knob) > 0; }, model_.generation_.adapterMacType);
    // Other MAC types leave scheduler_ null, which is why each use of it is guarded.
    if (TransmitScheduler::hasScheduler(model_.generation_.adapterMacType)) {
        SchedulerPort hooks;
        hooks.reg = [this](uint32_t at) { return reg(at); };
        hooks.flag = [this](const char* knob) { return model_.function_.fault(knob) > 0; };
        hooks.knob = [this](const char* knob) { return (uint32_t)model_.function_.fault(knob); };
        hooks.peek = [this](uint32_t queue, uint32_t* bytes, bool* hasLaunch, uint32_t* launch, uint32_t* index) {
            return peekFrame(queue, bytes, hasLaunch, launch, index);
        };
        // Calls transmitFrames() directly: transmit() would only hand the request back to the
        // scheduler while it is pacing. The result is true only when a whole frame left.
        hooks.sendOne = [this](uint32_t queue) { return transmitFrames(queue, 1) == 1; };
        hooks.systemTime = [this](uint64_t ns) { return model_.clock_.systemTime(ns); };
        hooks.lineMbps = [this] {
            const uint32_t status = model_.linkStatusBits();
            return (status & kStatusSpeed1000) != 0 ? 1000u : (status & kStatusSpeed100) != 0 ? 100u : 1000u;
        };
        scheduler_ =
            std::make_unique<TransmitScheduler>(model_.generation_.adapterMacType, kDataPathQueues, std::move(hooks));
    }
}

DataPath::~DataPath() = default;

uint32_t DataPath::reg(uint32_t offset) { return model_.stored(offset); }
void DataPath::setReg(uint32_t offset, uint32_t value) { model_.registers_.store(offset, value); }

// The sum is 32 bits wide and wraps to zero on overflow.
void DataPath::count(uint32_t offset, uint64_t n) { setReg(offset, reg(offset) + (uint32_t)n); }

// Octet counters are a pair of registers, low word at the offset and high word 4 above it. Adding
// in 64 bits carries between them: low 0xFFFFFFF0 plus 0x20 leaves low 0x10 and raises high by
// one.
void DataPath::countOctets(uint32_t offset, uint64_t n) {
    const uint64_t total = ((uint64_t)reg(offset + 4) << 32 | reg(offset)) + n;
    setReg(offset, (uint32_t)total);
    setReg(offset + 4, (uint32_t)(total >> 32));
}

// Drops half-gathered frames and remembered context descriptors, along with the security and
// scheduler state. The ring registers live in the model's register store and are not touched here.
void DataPath::reset() {
    for (Queue& q : queues_) {
        q = Queue{};
    }
    serdesLoopback_ = false;
    security_->reset();
    if (scheduler_) {
        scheduler_->reset();
    }
}

// Once the control register has been stored, its enable bit decides, for queue 0 as well. The
// power-on default holds only while the store has no entry for it.
bool DataPath::queueEnabled(bool receive, uint32_t queue) {
    if (model_.generation_.adapterMacType < kAdvancedFirstMacType) {
        return true;
    }
    const uint32_t at = home(receive, queue, kDescriptorControl);
    if (!model_.registers_.contains(at)) {
        return queue == 0;  // queue 0 is enabled at power-on
    }
    return (reg(at) & kQueueEnable) != 0;
}

// Returns false when no unit here owns the offset, leaving the read to the caller. The security
// engine and then the scheduler are asked first, so a register they claim never reaches the queue
// decoding.
bool DataPath::read(uint32_t offset, uint32_t* value) {
    if (security_->read(offset, value)) {
        return true;
    }
    if (scheduler_ && scheduler_->read(offset, model_.nowNs(), value)) {
        return true;
    }
    QueueRegister q;
    if (!queueRegister(offset, model_.generation_.oldLayout, &q)) {
        return false;
    }
    // Catching up can send frames and so move the stored head; it has to come before the value is
    // fetched, or the host would read an old position.
    if (scheduler_ && !q.receive && q.field == kHead) {
        scheduler_->catchUp(model_.nowNs());  // the frames due by now have left
    }
    const uint32_t at = home(q.receive, q.queue, q.field);
    *value = reg(at);
    // A control register that was never stored would not show the power-on enable of queue 0, so
    // the bit is supplied here to agree with queueEnabled().
    if (q.field == kDescriptorControl && !model_.registers_.contains(at) && queueEnabled(q.receive, q.queue) &&
        model_.generation_.adapterMacType >= kAdvancedFirstMacType) {
        *value = kQueueEnable;
    }
    return true;
}

// Mirrors read(): true means the write is fully handled, false leaves it to the caller. Two writes
// also start work: a transmit tail and a TCTL value with the enable bit set.
bool DataPath::write(uint32_t offset, uint32_t value) {
    if (security_->write(offset, value)) {
        return true;
    }
    if (scheduler_ && scheduler_->write(offset, model_.nowNs(), value)) {
        return true;
    }
    QueueRegister q;
    if (!queueRegister(offset, model_.generation_.oldLayout, &q)) {
        // The written value carries a register number as well as data. Only a write addressed to
        // the loopback register changes the flag, which loopback() consults later.
        if (offset == kRegSctl && model_.generation_.generation != Generation::Gqaj &&
            ((value >> kSctlAddressShift) & 0xFF) == kSerdesLoopbackRegister) {
            serdesLoopback_ = (value & kSerdesLoopbackBit) != 0;
            return false;  // the model keeps the register
        }
        if (offset == kRegWus) {
            // With causes 0110 stored, writing 0010 leaves 0100; bits written as 0 keep their
            // causes.
            setReg(kRegWus, reg(kRegWus) & ~value);  // a written 1 clears the cause
            return true;
        }
        if (offset == kRegTctl) {
            // The off-to-on edge is found by comparing the stored value with the new one, so this
            // has to run before setReg() replaces the old value.
            if (scheduler_ && (reg(kRegTctl) & kTctlEnable) == 0 && (value & kTctlEnable) != 0) {
                scheduler_->transmitEnabled(model_.nowNs());
            }
            setReg(offset, value);
            if ((value & kTctlEnable) != 0) {
                // Visiting each queue is harmless, as transmitFrames() returns without sending for
                // a queue that is disabled, has no ring or is empty.
                for (uint32_t i = 0; i < kDataPathQueues; ++i) {
                    transmit(i);  // descriptors left while the unit was off
                }
            }
            return true;
        }
        return false;
    }
    const uint32_t at = home(q.receive, q.queue, q.field);
    if (q.field == kLength) {
        value &= ~(kDescriptorBytes * 8 - 1);  // whole groups of eight descriptors
    }
    if (q.field == kBaseLow) {
        // Ring bases are aligned to 16 bytes: 0x1238 is stored, and reads back, as 0x1230.
        value &= ~0xFu;
    }
    if (scheduler_ && !q.receive && q.field == kTail) {
        // The scheduler is given both the old and the new tail, so this call must come before the
        // store below overwrites the old one.
        scheduler_->tailWritten(q.queue, reg(at), value, reg(home(false, q.queue, kLength)) / kDescriptorBytes,
                                model_.nowNs());
    }
    setReg(at, value);
    // The tail is stored first because transmitFrames() reads it back from the register to learn
    // how far it may go.
    if (!q.receive && q.field == kTail) {
        transmit(q.queue);
    }
    return true;
}

// Several registers can ask for loopback at once; the first match in this order wins. The result
// is worked out anew on each call, so a register change takes effect with the next frame.
wire::Loopback DataPath::loopback() {
    if (model_.generation_.macPhyInterface) {
        // Bits 13..12 select the loopback: 1 is the MAC, 2 the PHY. The values 0 and 3 fall
        // through to the other sources.
        const uint32_t bits = (model_.macPhy_[3] >> 12) & 3;
        if (bits == 1) {
            return wire::Loopback::Mac;
        }
        if (bits == 2) {
            return wire::Loopback::Phy;
        }
    }
    switch ((reg(kRegRctl) >> kRctlLoopbackShift) & 3) {
    case 1: return wire::Loopback::Mac;
    case 3: return wire::Loopback::Transceiver;
    default: break;
    }
    if (serdesLoopback_) {
        return wire::Loopback::Transceiver;
    }
    if (model_.generation_.generation == Generation::Gqaj && (model_.mphyRegister(4) & kSerdesLoopbackBit) != 0) {
        return wire::Loopback::PcsPma;
    }
    if (model_.medium() == Medium::Copper) {
        // Bit 14 of register 0 is the loopback bit of the standard MII control register. The PHY
        // pointer may be null, in which case no PHY loopback is reported.
        if (Phy* phy = model_.phy(); phy != nullptr && (phy->paged(0, 0) & 0x4000) != 0) {
            return wire::Loopback::Phy;
        }
    }
    return wire::Loopback::None;
}

// While the scheduler paces, it decides when frames leave and pulls them one at a time through its
// sendOne hook. Otherwise the ring is drained up to the tail at once.
void DataPath::transmit(uint32_t queue) {
    if (scheduler_ && scheduler_->pacing()) {
        scheduler_->catchUp(model_.nowNs());
        return;
    }
    (void)transmitFrames(queue, UINT32_MAX);
}

// Walks the ring from head to tail, remembering context descriptors and gathering data buffers
// until one carries end-of-packet, then passes the frame to sendFrame(). Returns the number of
// frames completed, not descriptors used. A frame whose last descriptor is not yet behind the tail
// stays in q.gathered, and the next call goes on with it.
uint32_t DataPath::transmitFrames(uint32_t queue, uint32_t frames) {
    uint32_t sent = 0;
    if ((reg(kRegTctl) & kTctlEnable) == 0 || !queueEnabled(false, queue)) {
        return sent;
    }
    PhysicalMemory* memory = model_.function_.host().physicalMemory();
    const uint32_t count = reg(home(false, queue, kLength)) / kDescriptorBytes;
    const uint32_t tail = reg(home(false, queue, kTail));
    if (memory == nullptr || count == 0 || tail >= count) {
        return sent;  // no ring, or a tail outside it: the unit waits
    }
    const uint64_t base = (uint64_t)reg(home(false, queue, kBaseHigh)) << 32 | reg(home(false, queue, kBaseLow));
    const bool advanced = model_.generation_.adapterMacType >= kAdvancedFirstMacType;
    Queue& q = queues_[queue];
    // The modulo keeps a host-written head inside the ring. With tail already known to be below
    // count, the walk is sure to reach it.
    uint32_t head = reg(home(false, queue, kHead)) % count;
    bool wrote = false;
    // Head equal to tail means empty, so the descriptor at the tail is not touched. With 8
    // descriptors, head 6 and tail 1, the walk uses 6, 7 and 0.
    while (head != tail && sent < frames) {
        uint8_t d[kDescriptorBytes];
        const uint64_t at = base + (uint64_t)head * kDescriptorBytes;
        if (!memory->read(at, d, sizeof(d))) {
            break;  // the ring is not in host memory: the unit stops there
        }
        const uint64_t buffer = (uint64_t)le32(d + 4) << 32 | le32(d);
        const uint32_t w2 = le32(d + 8);
        const uint32_t w3 = le32(d + 12);
        const bool extended = (w2 & kCmdExtended) != 0;
        const uint32_t type = (w2 >> 20) & 0xF;
        const bool context = extended && type == (advanced ? 2u : 0u);
        // A context descriptor has no data. Its words stay with the queue until another replaces
        // them, so one context can serve many frames.
        if (context) {
            q.contextWords[0] = le32(d);
            q.contextWords[1] = le32(d + 4);
            q.contextWords[2] = w2;
            q.contextWords[3] = w3;
        } else {
            gatherBuffer(*memory, buffer, w2 & 0xFFFF, q.gathered);
            if ((w2 & kCmdEndOfPacket) != 0) {
                // Legacy descriptors keep the checksum offset in dword 2 bits 23..16; it is moved
                // into the low byte so sendFrame() finds everything in one word. A checksum offset
                // of 0x32 with dword 3 of 0x00050E00 gives 0x00050E32: tag 5, sum from byte 14,
                // result at byte 50.
                uint32_t options = extended ? w3 : (w3 & 0xFFFF0000u) | ((w2 >> 16) & 0xFF) | (w3 & 0xFF00);
                sendFrame(std::move(q.gathered), w2, options, extended, q);
                // A moved-from vector has an unspecified content, so it is emptied explicitly
                // before the next frame is gathered into it.
                q.gathered.clear();
                ++sent;
                if (scheduler_) {
                    scheduler_->frameSent(queue);
                }
            }
        }
        // Done is reported only for descriptors that ask for it, context descriptors included. The
        // other bits of dword 3 go back as they were read.
        if ((w2 & kCmdReportStatus) != 0) {
            put32(d + 12, w3 | kDoneBit);
            memory->write(at, d, sizeof(d));
        }
        head = (head + 1) % count;
        wrote = true;
    }
    // Stored after the loop, however it ended, so a descriptor that could not be read is the one
    // the next call tries first.
    setReg(home(false, queue, kHead), head);
    const uint32_t writeBack = reg(home(false, queue, kHeadWriteBackLow));
    if ((writeBack & 1) != 0) {
        // Bit 0 of the low word is the enable, not part of the address, and bits 1..0 are masked
        // off: 0x1005 means enabled, write to 0x1004. The head is written even when no descriptor
        // was consumed.
        const uint64_t to = (uint64_t)reg(home(false, queue, kHeadWriteBackHigh)) << 32 | (writeBack & ~3u);
        uint8_t h[4];
        put32(h, head);
        memory->write(to, h, sizeof(h));
    }
    // The interrupt cause needs at least one consumed descriptor, so a call that finds the ring
    // empty raises nothing.
    if (wrote) {
        model_.icr_ |= kIcrTransmitWritten;
    }
    return sent;
}

// Measures the next frame for the scheduler without consuming it: no register, descriptor or queue
// state changes. The outputs are meaningful only when the result is true; a false may leave them
// unset or half summed. The byte count is what the host supplied, before any inserted tag, padding
// or FCS.
bool DataPath::peekFrame(uint32_t queue, uint32_t* bytes, bool* hasLaunch, uint32_t* launch, uint32_t* index) {
    PhysicalMemory* memory = model_.function_.host().physicalMemory();
    const uint32_t count = reg(home(false, queue, kLength)) / kDescriptorBytes;
    const uint32_t tail = reg(home(false, queue, kTail));
    if ((reg(kRegTctl) & kTctlEnable) == 0 || !queueEnabled(false, queue) || memory == nullptr || count == 0 ||
        tail >= count) {
        return false;
    }
    const uint64_t base = (uint64_t)reg(home(false, queue, kBaseHigh)) << 32 | reg(home(false, queue, kBaseLow));
    const bool advanced = model_.generation_.adapterMacType >= kAdvancedFirstMacType;
    uint32_t head = reg(home(false, queue, kHead)) % count;
    *index = head;
    *bytes = 0;
    *hasLaunch = false;
    // This walk has to tell context from data descriptors by the same test as transmitFrames(), or
    // the frame measured would differ from the frame sent.
    while (head != tail) {
        uint8_t d[kDescriptorBytes];
        if (!memory->read(base + (uint64_t)head * kDescriptorBytes, d, sizeof(d))) {
            return false;
        }
        const uint32_t w2 = le32(d + 8);
        const bool extended = (w2 & kCmdExtended) != 0;
        if (extended && ((w2 >> 20) & 0xF) == (advanced ? 2u : 0u)) {
            *hasLaunch = true;  // a context descriptor: its dword 1 carries the launch time
            *launch = le32(d + 4);
        } else {
            *bytes += w2 & 0xFFFF;
            if ((w2 & kCmdEndOfPacket) != 0) {
                return true;
            }
        }
        head = (head + 1) % count;
    }
    return false;  // the frame is not whole yet
}

// Finishes one gathered frame in a fixed order: tag, then segmentation or checksums, then IPsec,
// then emit(). The tag goes in first because it shifts the headers that the later steps locate,
// and the checksums come before IPsec so that protection is applied to the finished packet.
void DataPath::sendFrame(std::vector<uint8_t> data, uint32_t command, uint32_t options, bool extended, Queue& q) {
    if (data.size() < 14) {
        return;  // not a frame the MAC can send
    }
    const bool advanced = model_.generation_.adapterMacType >= kAdvancedFirstMacType;
    const bool tagged = (command & kCmdVlan) != 0;
    if (tagged) {
        // The tag of a legacy descriptor is in its dword 3 bits 31..16, an advanced one's in
        // the context descriptor's dword 0 bits 31..16.
        const uint16_t tag = extended && advanced ? (uint16_t)(q.contextWords[0] >> 16) : (uint16_t)(options >> 16);
        // The four bytes go in after the two MAC addresses, ahead of the original EtherType. Tag
        // 0x0064 is inserted as 81 00 00 64.
        const uint8_t inserted[4] = {(uint8_t)(kTypeVlan >> 8), (uint8_t)kTypeVlan, (uint8_t)(tag >> 8), (uint8_t)tag};
        data.insert(data.begin() + 12, inserted, inserted + 4);
    }
    // The extended test guards the command bit, since a legacy descriptor uses bit 26 for checksum
    // insertion. With the fault knob on, the large frame continues below as a single frame.
    if (extended && (command & (advanced ? kCmdSegmentAdvanced : kCmdSegmentExtended)) != 0 &&
        model_.function_.fault(wire::kKnobSegmentationIgnored) <= 0) {
        segment(std::move(data), command, options, q, advanced, tagged ? 4 : 0);
        return;
    }
    if (extended && model_.function_.fault(kKnobNoTxChecksum) > 0) {
        // The checksum insertion is broken: the frame leaves as the host wrote it.
    } else if (extended) {
        const wire::FrameLayout layout = wire::layoutOf(data.data(), data.size());
        if ((options & kOptionIpChecksum) != 0) {
            wire::insertIpv4Checksum(data.data(), layout);
        }
        if ((options & kOptionL4Checksum) != 0) {
            wire::insertL4Checksum(data.data(), layout);
        }
    } else if ((command & kCmdInsertChecksum) != 0) {
        // Legacy: the ones' complement sum from CSS to the end, written at CSO.
        const uint32_t start = (options >> 8) & 0xFF;
        const uint32_t at = options & 0xFF;
        // Both bytes of the result and the start must lie inside the frame; otherwise it goes out
        // without an inserted checksum.
        if (start < data.size() && at + 1 < data.size()) {
            uint32_t acc = 0;
            // The field is cleared first because it usually lies in the summed range, where its
            // old content would spoil the result.
            data[at] = data[at + 1] = 0;
            // Adds big-endian 16-bit words, with an odd last byte taken as the high half. Bytes 45
            // 00 03 give 0x4500 + 0x0300 = 0x4800, and the complement 0xB7FF is stored.
            for (size_t i = start; i < data.size(); i += 2) {
                acc += (uint32_t)data[i] << 8 | (i + 1 < data.size() ? data[i + 1] : 0);
            }
            // One fold can carry again: 0x2FFFF becomes 0x10001 and only then 0x0002, hence the
            // loop.
            while ((acc >> 16) != 0) {
                acc = (acc & 0xFFFF) + (acc >> 16);
            }
            data[at] = (uint8_t)(~acc >> 8);
            data[at + 1] = (uint8_t)~acc;
        }
    }
    if (extended) {
        security_->transmitIpSec(data, options, q.contextWords);
    }
    emit(std::move(data), command);
}

void DataPath::segment(std::vector<uint8_t> data, uint32_t command, uint32_t options, const Queue& q, bool advanced,
                       size_t tag) {
    // The context gives the segment size and the header length: advanced, MAC header length in
    // dword 0 bits 15..9, IP header length in bits 8..0 and the L4 header length in dword 3 bits
    // 15..8; extended, the whole header length in dword 3 bits 15..8. Each segment carries the
    // header with its IP length and identification, TCP sequence number and flags (FIN and PSH
    // on the last segment only) and checksums made anew; a tag the MAC inserted adds to it.
    // An IPv4 frame with an ESP or AH header before its TCP header (advanced: the context's IP
    // header length counts both) gives each segment its own sequence number and IV (the frame's
    // plus the segment's index), and each segment is protected under the frame's association.
    const uint32_t mss = q.contextWords[3] >> 16;
    const size_t l4Length = (q.contextWords[3] >> 8) & 0xFF;
    // Advanced example: dword 0 bits 15..0 of 0x1C14 mean a MAC header of 14 and an IP header of
    // 20; with a 20-byte TCP header and a 4-byte inserted tag the header is 58 bytes.
    const size_t header =
        tag + (advanced ? ((q.contextWords[0] >> 9) & 0x7F) + (q.contextWords[0] & 0x1FF) + l4Length : l4Length);
    const wire::FrameLayout whole =
        wire::tcpLayoutBehindIpSec(data.data(), data.size(), advanced && header >= l4Length ? header - l4Length : 0);
    // A zero segment size would keep the loop below from advancing. Requiring 20 bytes of TCP
    // header inside the copied header keeps the sequence number and flag writes within each
    // segment.
    if (mss == 0 || header >= data.size() || whole.protocol != wire::kProtocolTcp || whole.l4Offset == 0 ||
        whole.l4Offset + 20 > header) {
        return;  // not a segmentation the MAC can do: nothing goes out
    }
    const size_t payload = data.size() - header;
    const uint32_t sequence = be32(data.data() + whole.l4Offset + 4);
    const uint16_t id = be16(data.data() + whole.ipOffset + 4);
    // With 3000 payload bytes and a segment size of 1460, the segments start at 0, 1460 and 2920
    // and carry 1460, 1460 and 80 bytes; n is the segment's index.
    for (size_t at = 0, n = 0; at < payload; at += mss, ++n) {
        const size_t chunk = std::min<size_t>(mss, payload - at);
        std::vector<uint8_t> s(data.begin(), data.begin() + (ptrdiff_t)header);
        s.insert(s.end(), data.begin() + (ptrdiff_t)(header + at), data.begin() + (ptrdiff_t)(header + at + chunk));
        uint8_t* ip = s.data() + whole.ipOffset;
        if (whole.ipv4) {
            // The IPv4 length field counts from the start of the IP header, while the IPv6 one in
            // the other branch leaves the header out. The identification wraps at 16 bits, so
            // 0xFFFF is followed by 0.
            putBe16(ip + 2, (uint16_t)(s.size() - whole.ipOffset));
            putBe16(ip + 4, (uint16_t)(id + n));
        } else {
            putBe16(ip + 4, (uint16_t)(s.size() - whole.ipOffset - whole.ipHeaderLength));
        }
        uint8_t* tcp = s.data() + whole.l4Offset;
        // The sequence number advances by payload bytes, not by segments, and wraps modulo 2^32 as
        // TCP expects.
        putBe32(tcp + 4, sequence + (uint32_t)at);
        if (at + chunk < payload) {
            tcp[13] &= (uint8_t)~kTcpFinPush;
        }
        (void)wire::advanceIpSecSegment(s, (uint32_t)n);
        // The layout is read again because the segment is shorter than the whole frame. The
        // checksums follow the header edits above, since they cover the changed fields, and IPsec
        // comes last.
        const wire::FrameLayout layout = wire::tcpLayoutBehindIpSec(s.data(), s.size(), whole.l4Offset);
        wire::insertIpv4Checksum(s.data(), layout);
        wire::insertL4Checksum(s.data(), layout);
        security_->transmitIpSec(s, options, q.contextWords);
        emit(std::move(s), command);
    }
}

// The common end of the transmit paths: sendFrame(), segment() and fromPool() all finish here. It
// fixes the final bytes, counts them, tells the clock and the low-power logic, and hands the frame
// to the port. The destination address is read without a length test, so a caller must supply at
// least its six bytes.
void DataPath::emit(std::vector<uint8_t> data, uint32_t command) {
    // Runs before padding and the FCS, because the FCS has to cover the bytes that really leave.
    security_->transmit(data, command);
    wire::Frame frame;
    if ((command & kCmdInsertFcs) != 0) {
        // Padding applies only when the MAC appends the FCS. A 42-byte frame grows to 60 and
        // leaves as 64 bytes.
        if ((reg(kRegTctl) & kTctlPadShort) != 0 && data.size() < kMinFrame) {
            data.resize(kMinFrame, 0);
        }
        frame = wire::Frame::withFcs(data.data(), data.size());
    } else {
        frame.bytes = std::move(data);  // the host's last four bytes go as the FCS
    }
    const size_t bytes = frame.bytes.size();
    count(kStatGoodTransmitted);
    count(kStatTotalTransmitted);
    countOctets(kStatGoodOctetsTransmitted, bytes);
    countOctets(kStatTotalOctetsTransmitted, bytes);
    // The size counters are consecutive 32-bit registers, so the bucket number times 4 picks one.
    count(kStatTransmitted64 + 4 * sizeBucket(bytes));
    // The lowest bit of the first address byte marks a group address; broadcast is the group
    // address with all bits set and is counted apart from multicast.
    if ((frame.bytes[0] & 1) != 0) {
        const bool broadcast =
            std::all_of(frame.bytes.begin(), frame.bytes.begin() + 6, [](uint8_t b) { return b == 0xFF; });
        count(broadcast ? kStatBroadcastTransmitted : kStatMulticastTransmitted);
    }
    model_.clock_.transmitted(model_.function_, frame.bytes, model_.nowNs());
    model_.eee_.traffic(model_.nowNs());  // a frame wakes the port from low-power idle
    // This must stay last: the move gives the bytes away, and the counters and the clock above
    // still read them.
    port_->transmit(std::move(frame), loopback());
}

// A frame passes by its destination address first, and then the VLAN filter can only take that
// pass away, never grant one. The caller guarantees at least a full Ethernet header, and length
// excludes the FCS.
bool DataPath::accepted(const uint8_t* data, size_t length) {
    const uint32_t rctl = reg(kRegRctl);
    const bool broadcast = std::all_of(data, data + 6, [](uint8_t b) { return b == 0xFF; });
    bool pass = false;
    if (broadcast) {
        pass = (rctl & kRctlBroadcastAccept) != 0 || (rctl & kRctlMulticastPromiscuous) != 0;
    } else if ((data[0] & 1) != 0) {
        // Multicast: promiscuous, or the table bit of the address's upper 12 bits.
        const uint32_t hash = ((uint32_t)data[4] >> 4 | (uint32_t)data[5] << 4) & 0xFFF;
        const uint32_t table = model_.generation_.oldLayout ? kOldMta : kRegMta;
        // The upper 7 bits of the hash pick the table word and the lower 5 the bit. Last address
        // bytes 0x12 and 0x34 give hash 0x341: word 26, bit 1.
        pass = (rctl & kRctlMulticastPromiscuous) != 0 || (reg(table + 4 * (hash >> 5)) >> (hash & 31) & 1) != 0;
    } else if ((rctl & kRctlUnicastPromiscuous) != 0 || model_.function_.fault(kKnobNoAddressFilter) > 0) {
        pass = true;
    }
    if (!broadcast) {  // an exact receive-address entry takes a unicast or multicast frame alike
        for (uint32_t i = 0; i < model_.generation_.rarCount && !pass; ++i) {
            // The low register holds address bytes 0..3, least significant first, and the high one
            // bytes 4..5 in its lower half. An entry without its valid bit does not match,
            // whatever address it holds.
            const uint32_t low = reg(model_.rarOffset(i));
            const uint32_t high = reg(model_.rarOffset(i) + 4);
            pass =
                (high & kRahValid) != 0 && low == le32(data) && (high & 0xFFFF) == (uint32_t)(data[4] | data[5] << 8);
        }
    }
    // Untagged frames are not subject to the filter, and 16 bytes are needed before the tag can be
    // read.
    if (pass && (rctl & kRctlVlanFilter) != 0 && model_.function_.fault(kKnobNoVlanFilter) <= 0 && length >= 16 &&
        (data[12] << 8 | data[13]) == kTypeVlan) {
        // Priority bits are masked away. VLAN 100 is looked up in word 3, bit 4.
        const uint32_t id = ((uint32_t)data[14] << 8 | data[15]) & 0xFFF;
        const uint32_t table = model_.generation_.oldLayout ? kOldVfta : kRegVfta;
        pass = (reg(table + 4 * (id >> 5)) >> (id & 31) & 1) != 0;
    }
    return pass;
}

// A pool exists only in pool mode and while the SR-IOV capability has virtual functions enabled,
// with the pool number below their count. Registers and configuration space are read on each call,
// so a host's change counts at once.
bool DataPath::poolExists(uint32_t pool) {
    if ((reg(kRegMrqc) & kMrqcModeMask) != kMrqcModePools || pool >= kPools) {
        return false;
    }
    const uint32_t control = model_.function_.readConfig32(kSriovControl);
    const uint32_t numVfs = model_.function_.readConfig32(kSriovNumVfs) & 0xFFFF;
    return (control & kSriovControlVfEnable) != 0 && pool < numVfs;
}

bool DataPath::poolMayTransmit(uint32_t pool) {
    return poolExists(pool) && (reg(kRegTctl) & kTctlEnable) != 0 && (reg(kRegVfte) >> pool & 1) != 0;
}

// A frame from one pool is first offered to the other pools. If one takes it, it stays inside the
// adapter: it does not reach the port or the transmit counters. The FCS added here serves only
// that internal delivery, as emit() makes its own.
void DataPath::fromPool(uint32_t pool, std::vector<uint8_t> data) {
    const wire::Frame frame = wire::Frame::withFcs(data.data(), data.size());
    if (!toPools(frame.bytes, (int32_t)pool)) {
        emit(std::move(data), kCmdInsertFcs);
    }
}

// Delivers to the pools named by a receive-address entry that matches the destination exactly. The
// from argument is the sending pool, which never gets its own frame back, or -1 for a frame off
// the wire. True means the frame belongs to a pool and the caller must not process it further.
bool DataPath::toPools(const std::vector<uint8_t>& frame, int32_t from) {
    if ((reg(kRegMrqc) & kMrqcModeMask) != kMrqcModePools || frame.size() < 14 + wire::kFcsBytes) {
        return false;
    }
    uint32_t pools = 0;
    // The search stops at the first matching entry that names a pool; a match with an empty pool
    // set does not end it.
    for (uint32_t i = 0; i < model_.generation_.rarCount && pools == 0; ++i) {
        const uint32_t low = reg(model_.rarOffset(i));
        const uint32_t high = reg(model_.rarOffset(i) + 4);
        if ((high & kRahValid) != 0 && low == le32(frame.data()) &&
            (high & 0xFFFF) == (uint32_t)(frame[4] | frame[5] << 8)) {
            pools = (high >> kRahPoolShift) & ((1u << kPools) - 1);
        }
    }
    bool taken = false;
    for (uint32_t p = 0; p < kPools; ++p) {
        if ((pools >> p & 1) == 0 || (int32_t)p == from || !poolExists(p) || (reg(kRegVfre) >> p & 1) == 0) {
            continue;
        }
        VoskVfModel* vf = vfModelOf(model_.function_, p);
        if (vf == nullptr) {
            continue;
        }
        // Set before delivery, so a frame the virtual function refuses counts as missed but still
        // does not fall back to the port or the physical function's rings.
        taken = true;
        // Each pool gets its own copy, because the FCS may be cut from it.
        std::vector<uint8_t> bytes = frame;
        if ((reg(kRegRctl) & kRctlStripCrc) != 0) {
            bytes.resize(bytes.size() - wire::kFcsBytes);
        }
        if (model_.function_.fault(kKnobVfRxDropped) > 0 || !vf->poolReceive(bytes)) {
            count(kStatMissed);
        }
    }
    return taken;
}

// Yields the bytes one receive descriptor's buffer can take. The result is never zero, the
// smallest being 256, so receive() can divide by it.
uint32_t DataPath::receiveBufferBytes() {
    if (model_.generation_.adapterMacType >= kAdvancedFirstMacType) {
        const uint32_t kb = reg(home(true, 0, kSplitControl)) & 0x7F;
        if (kb != 0) {
            return kb * 1024;
        }
    }
    const uint32_t rctl = reg(kRegRctl);
    const uint32_t code = (rctl >> 16) & 3;
    if ((rctl & kRctlBufferExtension) != 0 && code != 0) {
        return 16384u >> (code - 1);  // 01 16 KB, 10 8 KB, 11 4 KB
    }
    return 2048u >> code;  // 00 2048, 01 1024, 10 512, 11 256
}

// Takes a frame from the port through the filters, security and offloads into a receive ring. The
// order matters: totals count before filtering, wake-up causes are looked at before the address
// filter, and the good-frame counters move only after the descriptors are written. The mutex is
// recursive, so a thread that already holds it may enter.
void DataPath::receive(const wire::Frame& frame) {
    std::lock_guard<std::recursive_mutex> guard(model_.mutex_);
    model_.eee_.traffic(model_.nowNs());  // a frame wakes the port from low-power idle
    const uint32_t rctl = reg(kRegRctl);
    if ((rctl & kRctlEnable) == 0 || !queueEnabled(true, 0)) {
        count(kStatMissed);  // a stopped receive unit drops what arrives
        return;
    }
    // Later code reads the EtherType and cuts off the FCS without further tests, so anything
    // shorter ends here.
    if (frame.bytes.size() < 14 + wire::kFcsBytes) {
        return;
    }
    const bool fcsGood = frame.fcsGood();
    count(kStatTotalReceived);
    countOctets(kStatTotalOctetsReceived, frame.bytes.size());
    if (!fcsGood) {
        count(kStatCrcErrors);
        // A bad frame that is kept skips wake-up, the pools and the security engine, and reaches
        // the host with the CRC error bit in its last descriptor.
        if ((rctl & kRctlStoreBad) == 0) {
            return;
        }
    }
    std::vector<uint8_t> data(frame.bytes.begin(), frame.bytes.end());
    if (fcsGood && model_.function_.fault(kKnobNoWakeUp) <= 0) {
        uint8_t own[6];
        const uint32_t low = reg(model_.rarOffset(0));
        const uint32_t high = reg(model_.rarOffset(0) + 4);
        for (int i = 0; i < 6; ++i) {
            own[i] = (uint8_t)((i < 4 ? low >> (8 * i) : high >> (8 * (i - 4))) & 0xFF);
        }
        // Causes add up until the host clears them through write(). As the address filter has not
        // run yet, a frame it later rejects can still set one.
        setReg(kRegWus, reg(kRegWus) | wakeUpCauses(reg(kRegWufc), data.data(), frame.dataLength(), own));
    }
    if (!accepted(data.data(), frame.dataLength())) {
        return;
    }
    if (fcsGood && toPools(data, -1)) {
        return;  // a pool's frame: the virtual function's queue has it
    }
    SecurityEngine::Received security;
    if (fcsGood) {
        std::vector<uint8_t> body(data.begin(), data.end() - wire::kFcsBytes);
        // The copy shows whether the security engine changed the frame. If it did, a new FCS is
        // made for the shorter or altered bytes; if not, data keeps the FCS it arrived with.
        const std::vector<uint8_t> before = body;
        security = security_->receive(body);
        if (security.drop) {
            return;
        }
        const SecurityEngine::Received ipsec = security_->receiveIpSec(body);
        security.statusBits |= ipsec.statusBits;
        security.dword0Bits |= ipsec.dword0Bits;
        if (body != before) {
            data = wire::Frame::withFcs(body.data(), body.size()).bytes;  // as it was sent
        }
    }
    const bool tagged = (data[12] << 8 | data[13]) == kTypeVlan;
    // The limit applies to the size on arrival: 1518 bytes, or 1522 with a tag, unless long
    // packets are allowed.
    if (frame.bytes.size() > kMaxStandardFrame + (tagged ? 4 : 0) && (rctl & kRctlLongPackets) == 0) {
        count(kStatOversize);
        return;
    }
    uint16_t tag = 0;
    bool stripped = false;
    // The tag leaves the frame and travels in the last descriptor instead, so the host sees an
    // untagged frame with the VLAN status bit set.
    if (tagged && (model_.ctrl_ & kCtrlVlanMode) != 0 && model_.function_.fault(kKnobNoVlanStrip) <= 0) {
        tag = (uint16_t)(data[14] << 8 | data[15]);
        data.erase(data.begin() + 12, data.begin() + 16);
        stripped = true;
    }
    // Taken after the tag is gone and without the FCS. Checksums and the hash use this length,
    // whether or not the FCS is later stripped from data.
    const size_t dataLength = data.size() - wire::kFcsBytes;
    // Checksums the MAC checks for the host.
    uint32_t status = 0;
    uint32_t errors = fcsGood ? 0 : kRxErrorCrc;
    // The fault knob acts as if the register were zero, so the host is told to ignore checksums,
    // and the hash is left out of the descriptor too.
    const uint32_t rxcsum = model_.function_.fault(kKnobNoRxChecksum) > 0 ? 0 : reg(kRegRxcsum);
    const wire::FrameLayout layout = wire::layoutOf(data.data(), dataLength);
    if ((rxcsum & kRxcsumIp) != 0 && layout.ipv4) {
        // The status bit says the check was made and the error bit that it failed; a good packet
        // has only the first.
        status |= kRxIpChecksum;
        errors |= wire::ipv4ChecksumGood(data.data(), layout) ? 0 : kRxErrorIp;
    }
    if ((rxcsum & kRxcsumL4) != 0 && layout.l4Offset != 0) {
        status |= kRxL4Checksum | (layout.protocol == wire::kProtocolUdp ? kRxUdpChecksum : 0);
        errors |= wire::l4ChecksumGood(data.data(), layout) ? 0 : kRxErrorL4;
    }
    if ((rxcsum & (kRxcsumIp | kRxcsumL4)) == 0) {
        status |= kRxIgnoreChecksum;
    }
    if (stripped) {
        status |= kRxVlan;
    }
    if ((rctl & kRctlStripCrc) != 0) {
        data.resize(dataLength);
    }
    // Receive-side scaling picks the queue (one the host has not enabled gets nothing: the
    // frame goes to queue 0) and gives the descriptor its hash and type.
    const RssResult rss = rssOf([this](uint32_t at) { return reg(at); }, data.data(), dataLength,
                                model_.function_.fault(kKnobBadRssHash) > 0);
    const uint32_t rq = rss.queue < kDataPathQueues && queueEnabled(true, rss.queue) ? rss.queue : 0;
    // The hash is reported only when the host has turned the packet checksum off and the frame had
    // a type that could be hashed.
    const bool hashInDescriptor = (rxcsum & kRxcsumPacketChecksumDisable) != 0 && rss.type != kRssTypeNone;

    PhysicalMemory* memory = model_.function_.host().physicalMemory();
    // The trailing underscore keeps this local from hiding the count() method, which is called
    // further down.
    const uint32_t count_ = reg(home(true, rq, kLength)) / kDescriptorBytes;
    const uint32_t tail = reg(home(true, rq, kTail));
    uint32_t head = reg(home(true, rq, kHead));
    const uint32_t bufferBytes = receiveBufferBytes();
    // Rounds up: 1518 bytes in 1024-byte buffers need (1518 + 1023) / 1024 = 2 descriptors.
    const uint32_t needed = (uint32_t)((data.size() + bufferBytes - 1) / bufferBytes);
    // Head equal to tail leaves nothing free. With 8 descriptors, head 6 and tail 1, three are
    // free: 6, 7 and 0. An invalid ring counts as full, and the whole frame has to fit before any
    // of it is written.
    const uint32_t free = count_ == 0 || tail >= count_ || head >= count_ ? 0 : (tail + count_ - head) % count_;
    if (memory == nullptr || free < needed) {
        count(kStatNoBuffers);
        count(kStatMissed);
        model_.icr_ |= kIcrReceiveOverrun;
        return;
    }
    // On newer MAC types the queue's own descriptor type field chooses the write-back layout; on
    // older ones a single register does so for the whole adapter.
    const bool advanced = model_.generation_.adapterMacType >= kAdvancedFirstMacType
                              ? ((reg(home(true, rq, kSplitControl)) >> 25) & 7) != 0
                              : (reg(kRegRfctl) & kRfctlExtended) != 0;
    const uint64_t base = (uint64_t)reg(home(true, rq, kBaseHigh)) << 32 | reg(home(true, rq, kBaseLow));
    for (uint32_t i = 0; i < needed; ++i) {
        uint8_t d[kDescriptorBytes];
        const uint64_t at = base + (uint64_t)head * kDescriptorBytes;
        if (!memory->read(at, d, sizeof(d))) {
            count(kStatMissed);
            return;
        }
        // The buffer address has to be read now, since the write-back below reuses the same 16
        // bytes of the descriptor.
        const uint64_t buffer = (uint64_t)le32(d + 4) << 32 | le32(d);
        const size_t offset = (size_t)i * bufferBytes;
        const size_t length = std::min<size_t>(bufferBytes, data.size() - offset);
        memory->write(buffer, data.data() + offset, length);
        const bool last = i + 1 == needed;
        // Every descriptor is marked done, but end-of-packet, checksum results, errors and the tag
        // appear only in the frame's last one.
        const uint32_t st = kRxDone | (last ? kRxEndOfPacket | status : 0);
        const uint32_t er = last ? errors : 0;
        std::memset(d, 0, sizeof(d));
        if (advanced) {
            if (last && hashInDescriptor) {
                put32(d, rss.type);
                put32(d + 4, rss.hash);
            }
            if (last && security.dword0Bits != 0) {
                put32(d, le32(d) | security.dword0Bits);
            }
            // Error bits move up to bits 31..24 beside the status, and the security engine's
            // status bits join them in the last descriptor.
            put32(d + 8, st | er << kRxErrorShift | (last ? security.statusBits : 0));
            put32(d + 12, (uint32_t)length | (uint32_t)(last ? tag : 0) << 16);
        } else {
            put32(d, (uint32_t)buffer);
            put32(d + 4, (uint32_t)(buffer >> 32));
            put32(d + 8, (uint32_t)length);
            // The legacy layout has one byte each for status and errors, then the tag in two
            // bytes, low byte first.
            d[12] = (uint8_t)st;
            d[13] = (uint8_t)er;
            d[14] = (uint8_t)(last ? tag : 0);
            d[15] = (uint8_t)((last ? tag : 0) >> 8);
        }
        // The frame data is already in its buffer by now, so a host that sees the done bit finds
        // the bytes in place.
        memory->write(at, d, sizeof(d));
        head = (head + 1) % count_;
    }
    // Moved once for the whole frame, after its last descriptor is written, so the head never
    // points into the middle of a frame.
    setReg(home(true, rq, kHead), head);
    if (fcsGood) {
        // The clock and the counters use frame.bytes, the frame as it arrived with its tag and
        // FCS, not the stripped copy given to the host.
        model_.clock_.received(frame.bytes, model_.nowNs());
        count(kStatGoodReceived);
        countOctets(kStatGoodOctetsReceived, frame.bytes.size());
        count(kStatReceived64 + 4 * sizeBucket(frame.bytes.size()));
        if ((frame.bytes[0] & 1) != 0) {
            const bool broadcast =
                std::all_of(frame.bytes.begin(), frame.bytes.begin() + 6, [](uint8_t b) { return b == 0xFF; });
            count(broadcast ? kStatBroadcastReceived : kStatMulticastReceived);
        }
    }
    model_.icr_ |= kIcrReceiveTimer;
}

// Adds the state of both units and the active loopback to the JSON, computed from the registers at
// the time of the call.
void DataPath::addToShow(nlohmann::json& state) {
    state["data_path"] = {{"receive_unit", (reg(kRegRctl) & kRctlEnable) != 0 ? "on" : "off"},
                          {"transmit_unit", (reg(kRegTctl) & kTctlEnable) != 0 ? "on" : "off"},
                          {"loopback", wire::loopbackName(loopback())}};
}

}  // namespace hostsim::vosk
