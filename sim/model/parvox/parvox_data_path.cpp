// The simulated 10-gigabit MAC's rings, units, statistics and loopbacks (parvox_data_path.h).
#include "model/parvox/parvox_data_path.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "model/function.h"
#include "model/parvox/parvox_model.h"
#include "model/parvox/parvox_address_filter.h"
#include "model/parvox/parvox_congestion_tag.h"
#include "model/parvox/parvox_ethertype_filters.h"
#include "model/parvox/parvox_fcoe.h"
#include "model/parvox/parvox_nfs.h"
#include "model/parvox/parvox_vlan.h"
#include "model/parvox/parvox_segmentation.h"
#include "model/parvox/parvox_tunnels.h"
#include "model/parvox/parvox_registers.h"
#include "model/parvox/parvox_wake_up.h"
#include "wire/frame_bytes.h"

namespace hostsim::parvox {

namespace {

using wire::le32;
using wire::put32;
using wire::sizeBucket;

constexpr uint32_t kReceiveQueues = 0x1000;
constexpr uint32_t kReceiveQueuesHigh = 0xC000;  // + 0x40 q for receive queues from 64 on
constexpr uint32_t kTransmitQueues = 0x6000;
constexpr uint32_t kQueueStride = 0x40;
constexpr uint32_t kBaseLow = 0x00;
constexpr uint32_t kBaseHigh = 0x04;
constexpr uint32_t kLength = 0x08;
constexpr uint32_t kHead = 0x10;
constexpr uint32_t kTail = 0x18;
constexpr uint32_t kQueueControl = 0x28;
constexpr uint32_t kQueuePackets = 0x30;
constexpr uint32_t kQueueBytes = 0x34;
constexpr uint32_t kHeadWriteBackLow = 0x38;
constexpr uint32_t kHeadWriteBackHigh = 0x3C;
constexpr uint32_t kQueueEnable = 1u << 25;
constexpr uint32_t kSplitControl = 0x2100;
constexpr uint32_t kSplitControlLowQueues = 16;
constexpr uint32_t kSplitControlField = 0x14;
constexpr uint32_t kStatisticsQueues = 16;
constexpr uint32_t kTransmitDmaControl = 0x4A80;
constexpr uint32_t kMacCoreControl = 0x4240;
constexpr uint32_t kMacCoreLoopback = 1u << 15;
constexpr uint32_t kMacControl = 0x4330;
constexpr uint32_t kMacControlLoopback = 1u << 0;
constexpr uint32_t kLineLoopbackRegister = 0x42B8;
constexpr uint32_t kLineLoopbackBit = 1u << 11;
constexpr uint32_t kDescriptorBytes = 16;
constexpr uint32_t kDoneBit = 1u << 0;
constexpr uint32_t kEndOfPacket = 1u << 24;
// Bits 29 and 23:20 tell an advanced context (0x20200000) from advanced data (0x20300000).
// transmit() handles whatever is not a context as data, so descriptors without these bits take the
// data branch too.
constexpr uint32_t kKindMask = 0x20F00000;
constexpr uint32_t kKindAdvancedContext = 0x20200000;
constexpr uint32_t kMaxTransmitFrame = 16384;
constexpr const char* kKnobTxStatusWithheld = "tx_status_withheld";
constexpr uint32_t kRegDmaCoalescing = 0x2400;
constexpr uint32_t kDmaCoalescingOn = 1u << 31;
constexpr const char* kKnobDmacStuck = "dmac_stuck";
constexpr size_t kMinFrame = 60;  // before the FCS
constexpr uint32_t kRxDone = 1u << 0;
constexpr uint32_t kRxEndOfPacket = 1u << 1;
constexpr uint32_t kRxVlanPresent = 1u << 3;
constexpr uint32_t kKindAdvancedData = 0x20300000;

// PHY registers of the loopback points (device, register, bits).
struct PhyPoint {
    uint32_t device;
    uint32_t reg;
    uint16_t bits;
};
// An entry counts only when all its bits are set: 0x0803 needs bits 11, 1 and 0 together.
constexpr PhyPoint kPhyLoopbacks[] = {{3, 0, 0x4000}, {30, 0xC47A, 0x0803}, {1, 0, 0x0001}};
constexpr PhyPoint kPhyLineLoopback = {4, 0, 0x4000};
// The internal PHY's registers behind the sideband that turn frames back at the transceiver:
// the carrier control's bit 10 (embedded parts) or bit 11 (the KR parts, 0x15C4 among them)
// and the PMD control's bit 17 (TQF_x KR).
constexpr uint32_t kSidebandPhy = 0;
struct SidebandPoint {
    uint32_t reg;
    uint32_t bit;
};
constexpr SidebandPoint kSidebandLoopbacks[] = {{0x4010, 1u << 10}, {0x4010, 1u << 11}, {0x4E08, 1u << 17}};
constexpr uint32_t kSidebandPort1 = 0x4000;

// Statistics registers.
constexpr uint32_t kStatCrcErrors = 0x4000;
constexpr uint32_t kStatMissed = 0x3FA0;
constexpr uint32_t kStatNoBuffer = 0x3FC0;
// First of a row of counters four bytes apart, indexed by sizeBucket(); the transmit row at 0x40D8
// works the same way.
constexpr uint32_t kStatReceived64 = 0x405C;
constexpr uint32_t kStatGoodReceived = 0x4074;
constexpr uint32_t kStatBroadcastReceived = 0x4078;
constexpr uint32_t kStatMulticastReceived = 0x407C;
constexpr uint32_t kStatGoodTransmitted = 0x4080;
constexpr uint32_t kStatGoodOctetsReceived = 0x4088;
constexpr uint32_t kStatGoodOctetsTransmitted = 0x4090;
constexpr uint32_t kStatTotalOctetsReceived = 0x40C0;
constexpr uint32_t kStatTotalReceived = 0x40D0;
constexpr uint32_t kStatTotalTransmitted = 0x40D4;
constexpr uint32_t kStatTransmitted64 = 0x40D8;
constexpr uint32_t kStatMulticastTransmitted = 0x40F0;
constexpr uint32_t kStatBroadcastTransmitted = 0x40F4;
// Eight bytes a queue, a low and a high word, as countOctets() expects.
constexpr uint32_t kStatQueueTransmitBytes = 0x8700;

// A register offset taken apart: the direction, the queue, and the field's offset inside the
// queue's block.
struct QueueRegister {
    bool receive = false;
    uint32_t queue = 0;
    uint32_t field = 0;
};

// Finds which ring register an offset names, trying the low receive blocks, then the transmit
// blocks, then the high receive blocks. Offset 0x6098 is transmit queue 2, field 0x18, the tail.
// When no block matches it returns false and leaves `*r` as it was.
bool queueRegister(uint32_t offset, uint32_t transmitQueues, QueueRegister* r) {
    for (bool receive : {true, false}) {
        const uint32_t block = receive ? kReceiveQueues : kTransmitQueues;
        if (offset >= block && offset < block + kQueueStride * (receive ? kParvoxDataPathQueues : transmitQueues)) {
            *r = {receive, (offset - block) / kQueueStride, (offset - block) % kQueueStride};
            return true;
        }
    }
    // The high window is numbered from queue 0 but answers only from the first queue the low
    // window lacks, so each queue has one block address. Queue 64 sits at 0xC000 + 0x40 * 64 =
    // 0xD000.
    const uint32_t high = kReceiveQueuesHigh + kQueueStride * kParvoxDataPathQueues;
    if (offset >= high && offset < kReceiveQueuesHigh + kQueueStride * kParvoxReceiveQueues) {
        *r = {true, (offset - kReceiveQueuesHigh) / kQueueStride, (offset - kReceiveQueuesHigh) % kQueueStride};
        return true;
    }
    return false;
}

// The inverse of queueRegister(), and it must use the same split between the low and high receive
// windows, or the data path would read other registers than write() stores. It does not check the
// queue number.
uint32_t at(bool receive, uint32_t queue, uint32_t field) {
    if (receive && queue >= kParvoxDataPathQueues) {
        return kReceiveQueuesHigh + kQueueStride * queue + field;
    }
    return (receive ? kReceiveQueues : kTransmitQueues) + kQueueStride * queue + field;
}

// Reads six bytes without a size check; both callers hold frames of at least 14 bytes by then.
bool broadcast(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.begin() + 6, [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

// The units reach the registers through callbacks into this object, so they share the model's one
// register store and see each other's changes at once. The callbacks hold `this`, which ties them
// to this object's address. Where the identity has no generation, the generation tests give false
// and there is no clock.
DataPath::DataPath(ParvoxModel& model)
    : model_(model),
      linkSec_([this](uint32_t offset) { return reg(offset); },
               [this](uint32_t offset, uint32_t value) { setReg(offset, value); },
               [this](const char* knob) { return model_.function_.fault(knob) != 0; }),
      steering_([this](uint32_t offset) { return reg(offset); },
                [this](uint32_t offset, uint32_t value) { setReg(offset, value); },
                [this](const char* knob) { return model_.function_.fault(knob) != 0; },
                model_.identity_.generation != nullptr && model_.identity_.generation->generation >= Generation::Tqe,
                model_.identity_.generation != nullptr && model_.identity_.generation->generation == Generation::Tqa),
      pools_([this](uint32_t offset) { return reg(offset); },
             [this](uint32_t offset, uint32_t value) { setReg(offset, value); },
             [this](const char* knob) { return model_.function_.fault(knob) != 0; }, steering_),
      timeSync_(model_.identity_.generation != nullptr && model_.identity_.generation->generation >= Generation::Tqe),
      clock_(model_.identity_.generation != nullptr && model_.identity_.generation->generation != Generation::Tqa) {
    // This count bounds both the transmit blocks that queueRegister() recognises and the loop in
    // write() that restarts the queues.
    if (model_.identity_.generation != nullptr && model_.identity_.generation->generation == Generation::Tqa) {
        transmitQueues_ = kParvoxTransmitQueuesTqa;
    }
    port_ = std::make_unique<wire::Port>(
        model.function_, [this](const wire::Frame& f) { receive(f); }, [this] { return model_.nowNs(); });
}

DataPath::~DataPath() = default;

uint32_t DataPath::reg(uint32_t offset) { return model_.stored(offset); }
// Stores directly and does not pass through write(), so a value set here starts no transmission
// and closes no coalescing.
void DataPath::setReg(uint32_t offset, uint32_t value) { model_.registers_[offset] = value; }

// Counters are 32 bits wide and wrap: 0xFFFFFFFF plus 1 reads 0.
void DataPath::count(uint32_t offset, uint64_t n) { setReg(offset, reg(offset) + (uint32_t)n); }

void DataPath::countOctets(uint32_t low, uint64_t n) {
    if (model_.identity_.generation->generation == Generation::Tqa) {
        count(low + 4, n);  // tqa's octet counters are the high words alone
        return;
    }
    // The two words are added as one 64-bit number so that the carry is kept: a low word of
    // 0xFFFFFFC0 plus 100 octets leaves 0x24 and raises the high word by one.
    const uint64_t total = ((uint64_t)reg(low + 4) << 32 | reg(low)) + n;
    setReg(low, (uint32_t)total);
    setReg(low + 4, (uint32_t)(total >> 32));
}

// On tqa the transmit DMA control does not gate the rings. Elsewhere its bit 0 does, tested here
// with kDoneBit because that constant has the same value.
bool DataPath::transmitUnitOn() {
    return model_.identity_.generation->generation == Generation::Tqa || (reg(kTransmitDmaControl) & kDoneBit) != 0;
}

bool DataPath::read(uint32_t offset, uint32_t* value) {
    return steering_.read(offset, value) ||
           (clock_ && TimeSync::owns(offset) && timeSync_.read(offset, model_.nowNs(), value));
}

// Each register is offered to the units first, then to the registers with side effects, then to
// the ring blocks. True means the write has been dealt with; false means this function stored
// nothing itself. Ring values are trimmed before they are stored, and their side effects run
// after, because transmit() reads the ring back from the registers.
bool DataPath::write(uint32_t offset, uint32_t value) {
    if (steering_.write(offset, value) ||
        (clock_ && TimeSync::owns(offset) && timeSync_.write(offset, model_.nowNs(), value))) {
        return true;
    }
    if (offset == kRegWakeUpStatus && model_.identity_.generation->generation != Generation::Tqa) {
        setReg(offset, reg(offset) & ~value);  // written 1s clear their causes
        return true;
    }
    if (isInterruptThrottle(offset)) {
        setReg(offset, value);
        for (const OpenCoalescing& open : coalescing_.close(0, true)) {
            writeBack(open);  // the throttle interval starts again: every coalescing ends
        }
        return true;
    }
    QueueRegister q;
    // Queue 3's split control is both 0x210C and 0x10D4. This branch and the one for the block's
    // own field keep the two copies equal, since receiveLocked() reads the first address for these
    // queues.
    if (offset >= kSplitControl && offset < kSplitControl + 4 * kSplitControlLowQueues && offset % 4 == 0) {
        // The first queues' split controls, also their queue blocks' +0x14.
        setReg(offset, value);
        setReg(at(true, (offset - kSplitControl) / 4, kSplitControlField), value);
        return true;
    }
    if (!queueRegister(offset, transmitQueues_, &q)) {
        if (offset == kTransmitDmaControl || PoolSwitch::isTransmitEnable(offset)) {
            setReg(offset, value);
            for (uint32_t i = 0; i < transmitQueues_; ++i) {
                transmit(i);  // descriptors left while the unit was off
            }
            return true;
        }
        return false;
    }
    if (q.field == kLength) {
        // A length of 1000 bytes is stored as 896, which is 56 descriptors. Below 128 bytes it
        // becomes 0, which transmit() and receiveLocked() treat as no ring.
        value &= ~(kDescriptorBytes * 8 - 1);  // whole groups of eight descriptors
    }
    if (q.field == kBaseLow) {
        // The ring's base is kept on a 128-byte boundary by dropping the low seven bits.
        value &= ~0x7Fu;
    }
    if (q.receive && q.field == kSplitControlField && q.queue < kSplitControlLowQueues) {
        setReg(kSplitControl + 4 * q.queue, value);
    }
    setReg(offset, value);
    // Enabling a queue counts as well as moving its tail, so descriptors posted before the enable
    // go out then.
    if (!q.receive && (q.field == kTail || (q.field == kQueueControl && (value & kQueueEnable) != 0))) {
        transmit(q.queue);
    }
    // The head has already passed the descriptors of open coalescings, so they are completed here;
    // otherwise the driver would go on waiting for them after switching the feature off.
    if (q.receive && q.field == kRscControlField && (value & kRscEnable) == 0) {
        for (const OpenCoalescing& open : coalescing_.close(q.queue, false)) {
            writeBack(open);
        }
    }
    if (q.receive && ((q.field == kQueueControl && (value & kQueueEnable) == 0) || q.field == kBaseLow ||
                      q.field == kBaseHigh || q.field == kLength)) {
        (void)coalescing_.close(q.queue, false);  // the ring is stopped or moved: nothing is written back
    }
    return true;
}

// When several loopback points are set, the one nearest the host wins: the MAC first, then the
// PHY, then the transceiver. emit() asks for each frame it hands to the port, so a change takes
// effect with the next frame.
wire::Loopback DataPath::loopback() {
    if ((reg(kMacCoreControl) & kMacCoreLoopback) != 0 || (reg(kMacControl) & kMacControlLoopback) != 0) {
        return wire::Loopback::Mac;
    }
    if (model_.phy_) {
        for (const PhyPoint& p : kPhyLoopbacks) {
            if ((model_.phy_->stored(p.device, p.reg) & p.bits) == p.bits) {
                return wire::Loopback::Phy;
            }
        }
    }
    if (model_.aci_ && model_.aci_->firmware().phyLoopback()) {
        return wire::Loopback::Phy;  // the firmware's PHY loopback of Tqk and Vqh
    }
    for (const SidebandPoint& p : kSidebandLoopbacks) {
        // The second port's registers lie 0x4000 higher, so its carrier control is read at 0x8010.
        if (model_.sideband_ && (model_.sideband_->phyRegister(kSidebandPhy, p.reg + port()) & p.bit) != 0) {
            return wire::Loopback::Transceiver;
        }
    }
    return wire::Loopback::None;
}

// Gives a register offset to add, not a port number: 0x4000 when the lowest function bit of the
// status register is set, otherwise 0.
uint32_t DataPath::port() { return ((model_.status() >> kStatusFunctionShift) & 1) != 0 ? kSidebandPort1 : 0; }

// Either the MAC's bit or the PHY's is enough. It concerns frames that come in from the port,
// whereas loopback() concerns those going out.
bool DataPath::lineLoopback() {
    if ((reg(kLineLoopbackRegister) & kLineLoopbackBit) != 0) {
        return true;
    }
    return model_.phy_ &&
           (model_.phy_->stored(kPhyLineLoopback.device, kPhyLineLoopback.reg) & kPhyLineLoopback.bits) != 0;
}

// Walks the ring from the stored head to the tail, gathers the buffers of each frame and sends it
// at its end-of-packet descriptor. The gathered bytes, the offload context and the first
// descriptor's command are kept for each queue between calls, so a frame whose descriptors arrive
// in two tail writes is completed by the second. The caller may call it at any time: a disabled or
// empty ring returns without effect.
void DataPath::transmit(uint32_t queue) {
    if (!transmitUnitOn() || (reg(at(false, queue, kQueueControl)) & kQueueEnable) == 0 ||
        !pools_.transmitAllowed(queue)) {
        return;
    }
    if ((reg(kRegDmaCoalescing) & kDmaCoalescingOn) != 0 && model_.function_.fault(kKnobDmacStuck) != 0) {
        return;  // a coalescing DMA that never wakes: the descriptors wait for ever
    }
    PhysicalMemory* memory = model_.function_.host().physicalMemory();
    const uint32_t count = reg(at(false, queue, kLength)) / kDescriptorBytes;
    const uint32_t tail = reg(at(false, queue, kTail));
    if (memory == nullptr || count == 0 || tail >= count) {
        return;  // no ring, or a tail outside it: the unit waits
    }
    const uint64_t base = (uint64_t)reg(at(false, queue, kBaseHigh)) << 32 | reg(at(false, queue, kBaseLow));
    // Taking the head modulo the ring size, with the tail already checked against it, ensures that
    // the loop meets the tail in fewer than `count` steps.
    uint32_t head = reg(at(false, queue, kHead)) % count;
    std::vector<uint8_t>& gathered = gathered_[queue];
    // A transmitter that sends but never reports a descriptor done (neither its status bit
    // nor the head write-back).
    const bool statusWithheld = model_.function_.fault(kKnobTxStatusWithheld) != 0;
    while (head != tail) {
        uint8_t d[kDescriptorBytes];
        const uint64_t where = base + (uint64_t)head * kDescriptorBytes;
        if (!memory->read(where, d, sizeof(d))) {
            break;  // the ring is not in host memory: the unit stops there
        }
        const uint32_t w2 = le32(d + 8);
        // A context descriptor only updates the queue's offload state. It gathers no bytes and
        // gets no done bit; just the head moves past it.
        if ((w2 & kKindMask) == kKindAdvancedContext) {
            offloads_[queue].context({le32(d), le32(d + 4), w2, le32(d + 12)});
        } else {
            offloads_[queue].data(w2, le32(d + 12));
            // An empty buffer marks the start of a frame. Command and options are taken from that
            // first data descriptor, and sendGathered() uses them for the whole frame.
            if (gathered.empty()) {
                frameCommand_[queue] = w2;
                frameOptions_[queue] = le32(d + 12);
            }
            const uint64_t buffer = (uint64_t)le32(d + 4) << 32 | le32(d);
            const uint32_t length = w2 & 0xFFFF;
            // A buffer that would take the frame past 16384 bytes, or that cannot be read, adds
            // nothing. The walk goes on, so the descriptor is still completed and the frame leaves
            // without those bytes.
            if (gathered.size() + length <= kMaxTransmitFrame) {
                const size_t old = gathered.size();
                gathered.resize(old + length);
                if (!memory->read(buffer, gathered.data() + old, length)) {
                    gathered.resize(old);
                }
            }
            if ((w2 & kEndOfPacket) != 0) {
                TransmitRules rules;
                rules.tunnelCommand =
                    model_.identity_.generation->generation == Generation::TqfA ? kTxTunnelCommandTqfA : kTxTunnelCommand;
                rules.ignored = model_.function_.fault("tx_offload_ignored") != 0;
                rules.tunnelIgnored = model_.function_.fault(kKnobTunnelTxOffloadIgnored) != 0;
                offloads_[queue].finish(gathered, rules);
                sendGathered(queue);
            }
            if (!statusWithheld) {
                // Set after sendGathered(), so the driver sees the last descriptor done only once
                // its frame has been handed on.
                put32(d + 12, le32(d + 12) | kDoneBit);
                memory->write(where, d, sizeof(d));
            }
        }
        head = (head + 1) % count;
        // Stored at each step, so when a descriptor cannot be read the head stays on it and the
        // next call resumes there.
        setReg(at(false, queue, kHead), head);
    }
    // Bit 0 of the low word switches the head write-back on, and the two low bits are not part of
    // the address: 0x12345671 writes to 0x12345670. It happens once a call, after the loop, even
    // if the loop stopped early.
    const uint32_t writeBack = reg(at(false, queue, kHeadWriteBackLow));
    if ((writeBack & 1) != 0 && !statusWithheld) {
        const uint64_t to = (uint64_t)reg(at(false, queue, kHeadWriteBackHigh)) << 32 | (writeBack & ~3u);
        uint8_t h[4];
        put32(h, head);
        memory->write(to, h, sizeof(h));
    }
}

// Turns the gathered bytes into one or more frames and gives each the same treatment: congestion
// tag, IPsec, FCoE CRC, 802.1Q tag, LinkSec, then emit(). The order matters because each step
// works on the bytes the earlier ones left.
void DataPath::sendGathered(uint32_t queue) {
    const std::array<uint32_t, 4>* context = offloads_[queue].currentContext();
    std::vector<std::vector<uint8_t>> frames;
    if (context != nullptr && (frameCommand_[queue] & kSegmentationCommand) != 0 &&
        model_.function_.fault(kKnobSegmentationIgnored) == 0) {
        frames = segmentFrame(std::move(gathered_[queue]), *context);
    } else {
        frames.push_back(std::move(gathered_[queue]));
    }
    // A moved-from vector has no guaranteed content, and transmit() takes an empty one as the
    // start of a frame, so it is cleared explicitly.
    gathered_[queue].clear();
    const bool insertTag = (frameCommand_[queue] & kTxCommandVlanInsert) != 0;
    const bool advanced = (frameCommand_[queue] & kKindMask) == kKindAdvancedData;
    // Legacy descriptors carry the tag in the upper half of their own last dword. Advanced ones
    // take it from the upper half of the context's first dword, or use 0 when the queue has had no
    // context.
    const uint16_t tag = !advanced                ? (uint16_t)(frameOptions_[queue] >> 16)
                         : context != nullptr ? (uint16_t)((*context)[0] >> 16)
                                              : 0;
    // The FCoE CRC and the congestion tag exclude each other: both need the check-context bit, but
    // the context's FCoE bit must be set for one and clear for the other.
    const bool fcCrc = advanced && context != nullptr && ((*context)[2] & kTxContextFcoe) != 0 &&
                       (frameOptions_[queue] & kTxCommandCheckContext) != 0 &&
                       model_.identity_.generation->generation != Generation::Tqa &&
                       model_.function_.fault(kKnobFcoeCrcIgnored) == 0;
    const bool cnTag = advanced && context != nullptr && ((*context)[2] & kTxContextFcoe) == 0 &&
                       (frameOptions_[queue] & kTxCommandCheckContext) != 0 &&
                       model_.identity_.generation->generation != Generation::Tqa &&
                       model_.function_.fault(kKnobCnTagIgnored) == 0;
    for (std::vector<uint8_t>& frame : frames) {
        if (cnTag) {
            // Runs before insertVlanTag(), so the priority comes only from an 802.1Q tag already
            // in the frame's data; one that the MAC is still to insert counts as untagged here.
            insertCongestionTag(frame, reg(kRegCnTagType), reg(kRegCnTagPriorities), queue);
        }
        if (model_.ipsec_ && context != nullptr) {
            model_.ipsec_->transmit(frame, frameOptions_[queue], (*context)[1], (*context)[2]);
        }
        if (fcCrc) {
            appendFcCrc(frame, reg(kRegVlanControl));
        }
        if (insertTag) {
            insertVlanTag(frame, reg(kRegVlanControl), tag);
        }
        linkSec_.transmit(frame, frameCommand_[queue]);
        emit(std::move(frame), queue);
    }
}

// Pads, adds the FCS, counts and hands over one frame. A 42-byte ARP frame is padded to 60 bytes
// and counted as 64 with its FCS. Data shorter than an Ethernet header is dropped without touching
// a counter.
void DataPath::emit(std::vector<uint8_t> data, uint32_t queue) {
    if (data.size() < 14) {
        return;  // not a frame the MAC can send
    }
    if (data.size() < kMinFrame) {
        data.resize(kMinFrame, 0);
    }
    wire::Frame frame = wire::Frame::withFcs(data.data(), data.size());
    const size_t bytes = frame.bytes.size();
    count(kStatGoodTransmitted);
    count(kStatTotalTransmitted);
    countOctets(kStatGoodOctetsTransmitted, bytes);
    count(kStatTransmitted64 + 4 * sizeBucket(bytes));
    // Bit 0 of the first address byte marks a group address. Broadcasts have a counter of their
    // own and are not added to the multicast one.
    if ((frame.bytes[0] & 1) != 0) {
        count(broadcast(frame.bytes) ? kStatBroadcastTransmitted : kStatMulticastTransmitted);
    }
    if (queue < kStatisticsQueues) {
        count(at(false, queue, kQueuePackets));
        if (model_.identity_.generation->generation == Generation::Tqa) {
            count(at(false, queue, kQueueBytes), bytes);
        } else {
            countOctets(kStatQueueTransmitBytes + 8 * queue, bytes);
        }
    }
    if (clock_) {
        timeSync_.transmitted(data.data(), data.size(), (frameCommand_[queue] & kTimeStampCommand) != 0,
                              model_.function_.fault(kKnobPtpNoTimestamp) != 0, model_.nowNs());
    }
    pools_.transmitted(queue, bytes);
    // The flag spans the hand-over because a looped-back frame can come back through receive()
    // before the port's transmit returns. It makes receive() skip the lock and receiveLocked()
    // skip the line loopback; it has to be cleared again before the next frame from outside.
    transmitting_ = true;
    if (pools_.switchesLocally(data.data(), data.size())) {
        receiveLocked(frame);  // to a pool of this function: it never reaches the port
    } else {
        port_->transmit(std::move(frame), loopback());
    }
    transmitting_ = false;
}

void DataPath::receive(const wire::Frame& frame) {
    if (transmitting_) {
        receiveLocked(frame);  // turned back inside this adapter: the lock is held already
        return;
    }
    std::lock_guard<ModelLock> guard(model_.mutex_);
    receiveLocked(frame);
}

// Takes one frame through the receive side with the model's lock held: checks and filters, the
// choice of a queue, then one buffer and one descriptor. Each early return drops the frame, and
// the counters touched by then show how far it got. Only countDelivered() marks it as good.
void DataPath::receiveLocked(const wire::Frame& frame) {
    if (frame.bytes.size() < 14 + wire::kFcsBytes) {
        return;
    }
    // Frames from outside go straight back, uncounted and undelivered. Own frames are excepted, or
    // a looped-back one would be sent out again.
    if (!transmitting_ && lineLoopback()) {
        port_->transmit(frame, wire::Loopback::None);  // the line loopback sends it back out
        return;
    }
    // These totals come before the FCS check, so damaged frames are included in them.
    count(kStatTotalReceived);
    countOctets(kStatTotalOctetsReceived, frame.bytes.size());
    if (!frame.fcsGood()) {
        count(kStatCrcErrors);
        return;
    }
    // Placed ahead of the receive enable test so that a frame can latch a wake-up cause while the
    // receive unit is stopped.
    latchWakeUp(frame);
    if ((reg(kRegRxControl) & kRxControlEnable) == 0) {
        count(kStatMissed);  // a stopped receive unit drops what arrives
        return;
    }
    const bool tqa = model_.identity_.generation->generation == Generation::Tqa;
    // With the virtual functions on, the pools decide what each takes (parvox_pool_switch.h).
    if (!pools_.on() && model_.function_.fault(kKnobRxAddressFilterIgnored) == 0 &&
        !receiveAddressAccepted(frame.bytes.data(), frame.dataLength(), [this](uint32_t r) { return reg(r); }, tqa)) {
        return;  // not for this MAC
    }
    // A copy without the FCS, which the later steps may change. The original frame stays whole
    // because countDelivered() needs its size and address as they were on the wire.
    std::vector<uint8_t> data(frame.bytes.begin(), frame.bytes.begin() + (std::ptrdiff_t)frame.dataLength());
    const LinkSec::Received security = linkSec_.receive(data);
    if (security.drop) {
        return;  // refused by the LinkSec check in strict mode
    }
    const IpSecTables::Received ipsec = model_.ipsec_ ? model_.ipsec_->receive(data) : IpSecTables::Received{};
    if (clock_) {
        timeSync_.received(data.data(), data.size(), model_.nowNs());
    }
    const RxVlan vlan = filterVlan(data, [this](uint32_t r) { return reg(r); },
                                   model_.function_.fault(kKnobVlanFilterIgnored) != 0);
    if (vlan.drop) {
        return;  // its VLAN id is not in the filter table
    }
    // Three choices in rising priority: the general steering, an ethertype filter that steers,
    // then an FCoE filter. Each later one overwrites the queue, so their order here is their
    // precedence. The queue's own tests must follow the last of them.
    const Steering::Result steered = steering_.select(data.data(), data.size());
    uint32_t queue = steered.queue % kParvoxReceiveQueues;
    const EtherTypeMatch etherType =
        model_.identity_.generation->generation == Generation::Tqa ||
                model_.function_.fault(kKnobEtherTypeFilterIgnored) != 0
            ? EtherTypeMatch{}
            : etherTypeFilterOf(data.data(), data.size(), [this](uint32_t r) { return reg(r); });
    if (etherType.steers) {
        queue = etherType.queue;  // the ethertype filters come before the other steering
    }
    uint32_t fcoe = 0;
    const bool redirected =
        model_.function_.fault(kKnobFcoeRedirectionIgnored) == 0 &&
        fcoeQueue(data.data(), data.size(), model_.identity_.generation->generation, [this](uint32_t r) { return reg(r); },
                  &fcoe);
    if (redirected) {
        queue = fcoe;  // the FCoE filters come before the other steering
    }
    const uint32_t queueControl = reg(at(true, queue, kQueueControl));
    if ((queueControl & kQueueEnable) == 0) {
        count(kStatMissed);  // its queue is stopped
        return;
    }
    if (!pools_.receiveAllowed(queue)) {
        count(kStatMissed);  // its pool takes no frames
        return;
    }
    // On tqa one bit in the VLAN control register switches stripping for every queue; other
    // generations have a bit in each queue's control. Stripping precedes the length test, so the
    // shortened frame is what must fit the buffer.
    const bool stripped = vlan.tagged && model_.function_.fault(kKnobVlanStripIgnored) == 0 &&
                          (tqa ? (reg(kRegVlanControl) & kVlanStripTqa) != 0 : (queueControl & kRxQueueVlanStrip) != 0);
    if (stripped) {
        stripVlanTag(data);
    }
    PhysicalMemory* memory = model_.function_.host().physicalMemory();
    const uint32_t ringSize = reg(at(true, queue, kLength)) / kDescriptorBytes;
    const uint32_t tail = reg(at(true, queue, kTail));
    const uint32_t head = reg(at(true, queue, kHead));
    // Descriptors from the head up to, but not including, the tail are free. With 64 entries, head
    // 60 and tail 4, (4 + 64 - 60) % 64 gives 8. Equal indices give 0, as does an index outside
    // the ring.
    const uint32_t free =
        ringSize == 0 || tail >= ringSize || head >= ringSize ? 0 : (tail + ringSize - head) % ringSize;
    const uint32_t splitControl =
        reg(queue < kSplitControlLowQueues ? kSplitControl + 4 * queue : at(true, queue, kSplitControlField));
    // The low six bits are the buffer size in KB, with 0 read as 2048 bytes: a value of 4 gives
    // 4096. A frame is not spread over several descriptors, so one longer than its buffer is
    // dropped and counted both as missed and as lacking a buffer.
    const uint32_t kb = splitControl & 0x3F;
    const size_t bufferBytes = kb == 0 ? 2048 : (size_t)kb * 1024;
    const size_t length = data.size();
    if (memory == nullptr || free == 0 || length > bufferBytes) {
        count(kStatNoBuffer);
        count(kStatMissed);
        return;
    }
    // Any nonzero descriptor type in bits 27:25 selects the advanced write-back layout; zero
    // selects the legacy one.
    const bool advanced = ((splitControl >> 25) & 7) != 0;
    const uint64_t base = (uint64_t)reg(at(true, queue, kBaseHigh)) << 32 | reg(at(true, queue, kBaseLow));
    uint8_t d[kDescriptorBytes];
    const uint64_t where = base + (uint64_t)head * kDescriptorBytes;
    // Read first because the buffer address is in it, and the advanced write-back overwrites that
    // address.
    if (!memory->read(where, d, sizeof(d))) {
        count(kStatMissed);
        return;
    }
    const uint64_t buffer = (uint64_t)le32(d + 4) << 32 | le32(d);
    // coalesce() must stay the last operand: it writes host memory, moves the head and counts the
    // frame, so it may run only when every other condition holds. True from it means that nothing
    // is left to do here.
    if (advanced && (reg(at(true, queue, kRscControlField)) & kRscEnable) != 0 &&
        model_.identity_.generation->generation != Generation::Tqa && model_.function_.fault(kKnobRscIgnored) == 0 &&
        coalesce(queue, data, bufferBytes, where, buffer, frame)) {
        return;
    }
    // The data goes in before the descriptor, so a driver that sees the done bit finds the whole
    // frame in its buffer.
    memory->write(buffer, data.data(), length);
    const ReceiveChecks checks =
        model_.function_.fault("rx_checksum_unchecked") != 0
            ? ReceiveChecks{}
            : checkReceived(data.data(), length, (uint16_t)reg(kRegVxlanPort),
                            model_.function_.fault(kKnobTunnelRxUnchecked) != 0);
    if (advanced) {
        std::memset(d, 0, sizeof(d));
        // The hash is reported only when the general steering chose the queue; for a queue set by
        // an ethertype or FCoE filter both fields stay 0.
        if (!redirected && !etherType.steers && steered.rssType != 0 && steered.hashInDescriptor) {
            put32(d, steered.rssType);
            put32(d + 4, steered.rssHash);
        }
        uint32_t packetType = ipsec.dword0;
        if (etherType.matched) {
            packetType |= kRxEtherTypeMatched | etherType.filter << kRxEtherTypeFilterShift;
        }
        if (model_.function_.fault(kKnobNfsTypeUnreported) == 0 && isNfsFrame(data.data(), length)) {
            packetType |= kRxPacketTypeNfs;
        }
        // The RSS type may already be in this dword, so the packet type bits are added to it and
        // do not replace it.
        put32(d, le32(d) | packetType);
        put32(d + 8, kRxDone | kRxEndOfPacket | checks.advanced | security.statusBits | ipsec.dword2 |
                         (stripped ? kRxVlanPresent : 0));
        // Length in the lower half, VLAN tag in the upper: 60 bytes with tag 5 give 0x0005003C.
        put32(d + 12, (uint32_t)length | (stripped ? (uint32_t)vlan.tag << 16 : 0));
    } else {
        // The legacy layout keeps the buffer address in the first eight bytes and rewrites only
        // the second eight: length, status, errors and, when stripped, the tag with its low byte
        // first.
        std::memset(d + 8, 0, 8);
        put32(d + 8, (uint32_t)length);
        d[12] = (uint8_t)(kRxDone | kRxEndOfPacket | checks.legacyStatus | (stripped ? kRxVlanPresent : 0));
        d[13] = checks.legacyErrors;
        if (stripped) {
            d[14] = (uint8_t)vlan.tag;
            d[15] = (uint8_t)(vlan.tag >> 8);
        }
    }
    memory->write(where, d, sizeof(d));
    setReg(at(true, queue, kHead), (head + 1) % ringSize);
    countDelivered(queue, frame);
}

// Tries to merge a TCP segment into an open coalescing of its flow, or opens a new one with it.
// False means the frame is not a usable segment and nothing was changed, so the caller delivers it
// in the ordinary way. True means the frame is in host memory and counted.
bool DataPath::coalesce(uint32_t queue, const std::vector<uint8_t>& data, size_t room, uint64_t descriptor,
                        uint64_t buffer, const wire::Frame& frame) {
    const TcpSegment segment = tcpSegmentOf(data.data(), data.size());
    if (!segment.valid) {
        return false;
    }
    PhysicalMemory* memory = model_.function_.host().physicalMemory();
    OpenCoalescing* open = coalescing_.find(queue, segment);
    // A continuing segment uses no descriptor: the grown frame is written again in full to the
    // buffer its coalescing was opened with, and the head stays where it is.
    if (open != nullptr && ReceiveCoalescing::continues(*open, segment, room)) {
        ReceiveCoalescing::append(*open, data.data(), segment);
        memory->write(open->buffer, open->frame.data(), open->frame.size());
        countDelivered(queue, frame);
        if (segment.closes) {
            writeBack(coalescing_.close(*open));
        }
        return true;
    }
    if (open != nullptr) {
        writeBack(coalescing_.close(*open));  // the flow goes on elsewhere: what it had is done
    }
    // The segment opens its flow's coalescing in the descriptor at the head, which stays
    // unwritten until the coalescing closes.
    memory->write(buffer, data.data(), data.size());
    OpenCoalescing& opened = coalescing_.open(queue, segment, data.data(), data.size(), descriptor, buffer);
    const uint32_t ringSize = reg(at(true, queue, kLength)) / kDescriptorBytes;
    // The head moves on although this descriptor is not yet written, so later frames take the ones
    // behind it and may be completed before it.
    setReg(at(true, queue, kHead), (reg(at(true, queue, kHead)) + 1) % ringSize);
    countDelivered(queue, frame);
    if (segment.closes) {
        writeBack(coalescing_.close(opened));
    }
    return true;
}

// Completes the descriptor that a coalescing has kept, as one large frame in the advanced layout.
// The checks run over the assembled frame, not the single segments. No RSS hash and no VLAN tag
// are reported. A coalescing without segments writes nothing.
void DataPath::writeBack(const OpenCoalescing& open) {
    PhysicalMemory* memory = model_.function_.host().physicalMemory();
    if (memory == nullptr || open.segments == 0) {
        return;
    }
    const ReceiveChecks checks =
        model_.function_.fault("rx_checksum_unchecked") != 0
            ? ReceiveChecks{}
            : checkReceived(open.frame.data(), open.frame.size(), (uint16_t)reg(kRegVxlanPort),
                            model_.function_.fault(kKnobTunnelRxUnchecked) != 0);
    uint8_t d[kDescriptorBytes] = {};
    // The segment count saturates at its maximum, so a larger number cannot spill into
    // neighbouring bits.
    put32(d, std::min(open.segments, kRxRscCountMax) << kRxRscCountShift);
    put32(d + 8, kRxDone | kRxEndOfPacket | checks.advanced);
    put32(d + 12, (uint32_t)open.frame.size());
    memory->write(open.descriptor, d, sizeof(d));
}

// Adds the causes this frame matches to those already latched; they stay until the driver writes
// 1s to the status register. A zero control register means that no cause is enabled, and nothing
// is examined.
void DataPath::latchWakeUp(const wire::Frame& frame) {
    const uint32_t control = reg(kRegWakeUpControl);
    if (control == 0 || model_.identity_.generation->generation == Generation::Tqa) {
        return;
    }
    const uint32_t low = reg(kRegRar0Low);
    const uint32_t high = reg(kRegRar0High);
    // The first address byte is the lowest byte of the low register: 0x33221100 begins the address
    // 00 11 22 33.
    const uint8_t station[6] = {(uint8_t)low, (uint8_t)(low >> 8), (uint8_t)(low >> 16), (uint8_t)(low >> 24),
                                (uint8_t)high, (uint8_t)(high >> 8)};
    const uint32_t causes = model_.function_.fault(kKnobWakeUpAnyCause) != 0
                                ? control
                                : wakeUpCauses(frame.bytes.data(), frame.dataLength(), station, control);
    setReg(kRegWakeUpStatus, reg(kRegWakeUpStatus) | causes);
}

// Counts a frame that reached a queue, for ordinary delivery and for each segment of a coalescing
// alike. Sizes come from the frame as received, FCS and any VLAN tag included, not from what was
// written to the buffer.
void DataPath::countDelivered(uint32_t queue, const wire::Frame& frame) {
    const size_t bytes = frame.bytes.size();
    count(kStatGoodReceived);
    countOctets(kStatGoodOctetsReceived, bytes);
    count(kStatReceived64 + 4 * sizeBucket(bytes));
    // Only the first 16 queues have counters of their own; frames on higher queues appear in the
    // port's totals alone.
    if (queue < kStatisticsQueues) {
        count(at(true, queue, kQueuePackets));
        count(at(true, queue, kQueueBytes), bytes);
    }
    if ((frame.bytes[0] & 1) != 0) {
        count(broadcast(frame.bytes) ? kStatBroadcastReceived : kStatMulticastReceived);
    }
    pools_.received(queue, bytes, (frame.bytes[0] & 1) != 0 && !broadcast(frame.bytes));
}

// The values are worked out from the registers at each call, so they show the current state. Where
// several loopbacks are set, only the one loopback() prefers is named.
void DataPath::addToShow(nlohmann::json& state) {
    state["data_path"] = {{"receive_unit", (reg(kRegRxControl) & kRxControlEnable) != 0 ? "on" : "off"},
                          {"transmit_unit", transmitUnitOn() ? "on" : "off"},
                          {"loopback", wire::loopbackName(loopback())},
                          {"line_loopback", lineLoopback()}};
    steering_.addToShow(state["data_path"]);
    if (clock_) {
        timeSync_.addToShow(state["data_path"], model_.nowNs());
    }
}

}  // namespace hostsim::parvox
