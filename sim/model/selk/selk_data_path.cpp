// The simulated 40-gigabit adapter's host memory cache, queues, filters, statistics and
// loopback points (selk_data_path.h).
#include "model/selk/selk_data_path.h"

#include <algorithm>
#include <cstring>

#include "host/host.h"
#include "model/function.h"
#include "model/rask_phy.h"
#include "model/selk/selk_firmware.h"
#include "model/selk/selk_management_frames.h"
#include "model/selk/selk_mdio.h"
#include "model/selk/selk_rx_checks.h"
#include "model/selk/selk_rx_steering.h"
#include "model/selk/selk_tunnels.h"
#include "model/selk/selk_tx_offloads.h"
#include "model/selk/selk_wake_up.h"

namespace hostsim::selk {

namespace {

constexpr uint32_t kSdValid = 0x1;
constexpr uint32_t kSdDirect = 0x2;
constexpr uint32_t kSdIndexMask = 0xFFF;
constexpr uint32_t kSdShift = 21;
constexpr uint32_t kPdShift = 12;
constexpr uint64_t kPageMask = 0xFFF;
constexpr uint64_t kSegmentMask = 0x1FFFFF;
// Each object has its own block of base and count registers, with one dword per physical function
// in it: object 2 of function 3 is at 0x200 + 12 from the first.
constexpr uint32_t kObjectStride = 0x200;
constexpr uint32_t kLanHmcObjects = 4;  // transmit, receive, FCoE context, FCoE filter
constexpr uint32_t kObjectTx = 1;
constexpr uint32_t kObjectRx = 2;
constexpr uint32_t kQueueRequest = 0x1;
constexpr uint32_t kQueueStatus = 0x4;
constexpr uint32_t kTxContextBytes = 128;
constexpr uint32_t kRxContextBytes = 32;
constexpr uint32_t kDescriptorBytes = 16;
constexpr uint64_t kTypeMask = 0xF;
constexpr uint64_t kTypeData = 0;
constexpr uint64_t kTypeContext = 1;
constexpr uint64_t kTypeDone = 0xF;
constexpr uint64_t kCmdEop = 0x10;
constexpr uint64_t kCmdReportStatus = 0x20;
constexpr uint64_t kCmdTag = 0x80;
constexpr uint32_t kSizeShift = 34;
constexpr uint64_t kSizeMask = 0x3FFF;
constexpr uint32_t kMaxGathered = 16384;
constexpr size_t kMinFrame = 60;
constexpr uint64_t kRxDone = 1ull << 0;
constexpr uint64_t kRxEof = 1ull << 1;
constexpr uint64_t kRxTagPresent = 1ull << 2;
constexpr uint32_t kRxTagShift = 16;  // the stripped tag in the first word
constexpr uint64_t kRxError = 1ull << 19;
constexpr uint32_t kRxLengthShift = 38;
constexpr uint32_t kStoreBadOn = 0x80000000u;
constexpr uint8_t kAqLoopbackMac = 1;
constexpr uint8_t kAqLoopbackPhyA = 3;
constexpr uint8_t kAqLoopbackPhyB = 4;
constexpr uint8_t kAqLoopbackPcs = 5;
constexpr uint16_t kPromiscuousUnicast = 0x1;
constexpr uint16_t kPromiscuousMulticast = 0x2;
constexpr uint16_t kPromiscuousBroadcast = 0x4;
constexpr uint32_t kVsiPropertiesBytes = 128;
constexpr uint32_t kVsiSwitchFlagsAt = 2;
constexpr uint16_t kSwitchLocalLoopback = 1u << 14;
constexpr uint16_t kFirstVebSeid = 512;  // placeholder: the seids the firmware gives VEBs from
constexpr uint32_t kMacElementBytes = 16;
constexpr size_t kCloudFilterBytes = 64;

// Assembled byte by byte, so the result is the same whatever the byte order of the machine the
// model runs on.
uint64_t le64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = (uint8_t)(v >> (8 * i));
    }
}

// A field of a context: `width` bits from bit `lsb`.
uint64_t field(const uint8_t* context, uint32_t lsb, uint32_t width) {
    uint64_t value = 0;
    for (uint32_t b = 0; b < width; ++b) {
        const uint32_t bit = lsb + b;
        value |= (uint64_t)((context[bit / 8] >> (bit % 8)) & 1) << b;
    }
    return value;
}

bool isPromiscuousCommand(uint16_t opcode) { return opcode == 0x0254; }

}  // namespace

DataPath::DataPath(Function& function, ExternalPhys& phys, std::function<uint64_t()> nowNs)
    : function_(function),
      phys_(phys),
      nowNs_(std::move(nowNs)),
      vsiProperties_(kVsiPropertiesBytes, 0) {
    // The port calls back into this object through the captured `this`, so the object has to stay
    // at its address for as long as the port lives.
    port_ = std::make_unique<wire::Port>(
        function_, [this](const wire::Frame& f) { receive(f); }, [this] { return nowNs_(); });
    vlan_ = std::make_unique<VlanFilter>(function_);
    steering_ = std::make_unique<QueueSteering>(function_, kDataPathQueues);
    backpressure_ = std::make_unique<TxBackpressure>(function_);
}

DataPath::~DataPath() = default;

uint32_t DataPath::port() const { return pfOf(function_) % 4; }

// Registers are set with storeRegister() and not through write(), so clearing a tail starts no
// transmission. The statistics in counters_ are not touched and count on across the reset.
void DataPath::reset() {
    // The function's queues go back to their power-on state (disabled, heads and tails at 0)
    // and so do its host memory cache's segment table and object bases and counts: a queue
    // that lived through the reset would otherwise run on a context the driver no longer has.
    for (uint32_t q = 0; q < kDataPathQueues; ++q) {
        for (const uint32_t block : {kRegTxQueueEnable, kRegRxQueueEnable, kRegTxTail, kRegTxHead, kRegRxTail}) {
            function_.storeRegister(block + 4 * q, 0);
        }
    }
    const uint32_t pf = pfOf(function_);
    for (uint32_t object = 1; object <= kLanHmcObjects; ++object) {
        const uint32_t at = 4 * pf + kObjectStride * (object - 1);
        function_.storeRegister(kRegHmcObjectBase + at, 0);
        function_.storeRegister(kRegHmcObjectCount + at, 0);
    }
    segments_.clear();
    txHead_.fill(0);
    rxHead_.fill(0);
    // Bytes of a frame whose last descriptor had not come yet go too; otherwise they would become
    // the start of the first frame after the reset.
    gathered_.clear();
    filters_.clear();
    steering_->reset();
    sent_ = 0;
    promiscuous_ = kDefaultPromiscuous;
    vebSeid_ = 0;
    // The function's own address is accepted again, even when the driver had removed it before the
    // reset.
    defaultFilter_ = true;
    std::fill(vsiProperties_.begin(), vsiProperties_.end(), 0);
    tunnels_.fill(0);
    rssKey_.clear();
    rssLut_.clear();
    cloudFilters_.clear();
    vlan_->reset();
    backpressure_->reset();
}

size_t DataPath::validSegments() const { return segments_.size(); }

// Translates an offset in the function's private memory region to a host physical address, with 0
// for "nothing there". A segment covers 2 MB and is either one contiguous piece or a page of 512
// eight-byte slots, one for each 4 KB page. Offset 0x203456 is in segment 1, and when that is
// paged, in slot 3 (24 bytes into the slot page) at byte 0x456 of the page found there.
uint64_t DataPath::regionAddress(uint64_t offset) {
    const auto it = segments_.find((uint32_t)(offset >> kSdShift));
    if (it == segments_.end()) {
        return 0;
    }
    if (it->second.direct) {
        return it->second.address + (offset & kSegmentMask);
    }
    PhysicalMemory* memory = function_.host().physicalMemory();
    uint8_t slot[8];
    const uint64_t at = it->second.address + 8 * ((offset >> kPdShift) & 0x1FF);
    // Bit 0 of a slot marks it valid; the low 12 bits are no part of the address and are masked
    // off below.
    if (memory == nullptr || !memory->read(at, slot, sizeof(slot)) || (slot[0] & 1) == 0) {
        return 0;  // no page behind this part of the region
    }
    return (le64(slot) & ~kPageMask) + (offset & kPageMask);
}

// Fetches the context of a queue from host memory, and fails when the queue is beyond the object's
// programmed count or its part of the region is not mapped. One translation is enough: the base is
// a multiple of 512 and the sizes of 32 and 128 bytes divide a page, so a context never crosses
// into the next page.
bool DataPath::readContext(uint32_t object, uint32_t queue, uint32_t size, uint8_t* bytes) {
    const uint32_t pf = pfOf(function_);
    const uint32_t at = 4 * pf + kObjectStride * (object - 1);
    const uint64_t base = (uint64_t)function_.storedRegister(kRegHmcObjectBase + at) << 9;
    if (queue >= function_.storedRegister(kRegHmcObjectCount + at)) {
        return false;
    }
    const uint64_t address = regionAddress(base + (uint64_t)queue * size);
    PhysicalMemory* memory = function_.host().physicalMemory();
    return address != 0 && memory != nullptr && memory->read(address, bytes, size);
}

// Returns false for an offset this class does not answer, and leaves `value` to the caller then.
bool DataPath::read(uint32_t offset, uint32_t* value) {
    if (backpressure_->read(offset, value)) {
        return true;
    }
    switch (offset) {
    case kRegHmcTxSize: *value = kHmcTxSizeCode; return true;
    case kRegHmcRxSize: *value = kHmcRxSizeCode; return true;
    case kRegHmcFcoeSize:
    case kRegHmcFilterSize: *value = kHmcFcoeSizeCode; return true;
    case kRegHmcQueueMax: *value = kHmcQueueMax; return true;
    case kRegHmcFcoeMax: *value = 0; return true;
    default: break;
    }
    // The whole span is answered, and a counter that never counted reads as 0. Each counter takes
    // 8 bytes: offset & ~7 names it and bit 2 chooses the half. The upper half shows only 8 bits,
    // so a count of 0x123456789A reads as 0x3456789A and 0x12.
    if (offset >= kStatRxOctets && offset < kStatVsiRxUnicast + 4 * kStatVsiKindStride) {
        const uint32_t base = offset & ~7u;
        // Looked up with count() first, because operator[] alone would add an entry for each
        // offset that is merely read.
        const uint64_t v = counters_.count(base) != 0 ? counters_[base] : 0;
        *value = (offset & 4) != 0 ? (uint32_t)(v >> 32) & 0xFF : (uint32_t)v;
        return true;
    }
    return false;
}

// Takes the register writes that have an effect beyond being stored, and returns false for the
// others. The order matters: the back-pressure and wake-up registers are offered the write first,
// and what they claim goes no further.
bool DataPath::write(uint32_t offset, uint32_t value) {
    if (backpressure_->write(offset, value)) {
        return true;
    }
    if (wakeUpWrite(function_, offset, value)) {
        return true;
    }
    if (offset == kRegHmcSdCommand) {
        // The two data registers have to be written before the command, since the segment's
        // address and flags are taken from them at this moment. A command without the valid bit
        // removes the segment.
        const uint32_t low = function_.storedRegister(kRegHmcSdDataLow);
        const uint32_t j = value & kSdIndexMask;
        if ((low & kSdValid) != 0) {
            const uint64_t address = (uint64_t)function_.storedRegister(kRegHmcSdDataHigh) << 32 | (low & ~kPageMask);
            segments_[j] = {address, (low & kSdDirect) != 0};
        } else {
            segments_.erase(j);
        }
        // Bit 31 is stored clear, so a driver that reads the command back finds it finished.
        function_.storeRegister(offset, value & ~0x80000000u);
        return true;
    }
    for (bool transmit : {true, false}) {
        const uint32_t block = transmit ? kRegTxQueueEnable : kRegRxQueueEnable;
        if (offset >= block && offset < block + 4 * kDataPathQueues) {
            const uint32_t q = (offset - block) / 4;
            // The status bit is the model's and not the host's: writing 1 stores 5, and writing 0
            // stores 0. The old value is needed to tell a start from a repeated enable, which must
            // leave the head of a running queue where it is.
            const uint32_t before = function_.storedRegister(offset);
            bool status = (value & kQueueRequest) != 0;
            if (!status && transmit && function_.fault("queue_disable_stuck") != 0 && (before & kQueueStatus) != 0) {
                status = true;  // the queue never reports disabled
            }
            if (status && (before & kQueueStatus) == 0) {
                (transmit ? txHead_ : rxHead_)[q] = 0;  // the queue starts from its context's head
            }
            function_.storeRegister(offset, (value & ~kQueueStatus) | (status ? kQueueStatus : 0));
            return true;
        }
    }
    // Sets the position from which the next transmission goes on. Any value is taken here;
    // transmit() brings it into the ring with a modulo.
    if (offset >= kRegTxHead && offset < kRegTxHead + 4 * kDataPathQueues) {
        txHead_[(offset - kRegTxHead) / 4] = value;
        function_.storeRegister(offset, value);
        return true;
    }
    if (offset >= kRegTxTail && offset < kRegTxTail + 4 * kDataPathQueues) {
        // Stored before the call because transmit() reads the tail back from the register. The
        // descriptors up to the tail are worked off before this write returns.
        function_.storeRegister(offset, value);
        transmit((offset - kRegTxTail) / 4);
        return true;
    }
    return false;
}

// Finds the loopback point that applies now; the first match wins. The mode set by admin command
// comes before the PHY's own loopback bits, these before the port's MAC and PCS registers, and the
// switch comes last.
wire::Loopback DataPath::loopback() {
    const uint8_t aq = phys_.loopbackMode();
    if (aq == kAqLoopbackMac) {
        return wire::Loopback::Mac;
    }
    if (aq == kAqLoopbackPhyA || aq == kAqLoopbackPhyB) {
        return wire::Loopback::Phy;
    }
    if (aq == kAqLoopbackPcs) {
        return wire::Loopback::PcsPma;
    }
    if (phys_.copperLoopback()) {
        return wire::Loopback::Phy;
    }
    if (RaskPhy* rask = phys_.raskPhy()) {
        if (rask->pmaLoopback()) {
            return wire::Loopback::Phy;
        }
        if (rask->pcsLoopback()) {
            return wire::Loopback::PcsPma;
        }
    }
    const uint32_t k = 4 * port();
    if ((function_.storedRegister(kRegMacLoopback + k) & 0x8000) != 0 ||
        (function_.storedRegister(kRegPcsLoopback + k) & 0x1) != 0) {
        return wire::Loopback::Mac;
    }
    // The flags are little-endian at bytes 2 and 3 of the VSI properties, so bit 14 is bit 6 of
    // byte 3. It counts only while a VEB exists.
    const uint16_t flags = (uint16_t)(vsiProperties_[kVsiSwitchFlagsAt] | vsiProperties_[kVsiSwitchFlagsAt + 1] << 8);
    if (vebSeid_ != 0 && (flags & kSwitchLocalLoopback) != 0) {
        return wire::Loopback::Mac;  // the switch hands the frame back to its VSI
    }
    return wire::Loopback::None;
}

// Works off a queue's descriptors from the device's head up to the tail. The context is read again
// on each call, so nothing of it is cached between tail writes. Data descriptors add their buffers
// to gathered_, and the one with the end-of-packet bit sends the frame; context descriptors only
// set values for the frame that follows.
void DataPath::transmit(uint32_t queue) {
    if (queue >= kDataPathQueues || (function_.storedRegister(kRegTxQueueEnable + 4 * queue) & kQueueStatus) == 0) {
        return;
    }
    uint8_t context[kTxContextBytes];
    PhysicalMemory* memory = function_.host().physicalMemory();
    if (memory == nullptr || !readContext(kObjectTx, queue, kTxContextBytes, context)) {
        return;  // no context: the queue moves nothing
    }
    // The ring's base is kept in units of 128 bytes, so a field value of 0x20 is address 0x1000.
    // The count is in descriptors, and a tail must be below it.
    const uint64_t base = field(context, 32, 57) << 7;
    const uint32_t count = (uint32_t)field(context, 161, 13);
    const bool headWb = field(context, 160, 1) != 0;
    const uint64_t headWbAddress = field(context, 192, 64);
    const uint32_t tail = function_.storedRegister(kRegTxTail + 4 * queue);
    if (count == 0 || tail >= count) {
        return;
    }
    uint32_t& head = txHead_[queue];
    // The head may have been written by the host or left from a larger ring; the modulo keeps the
    // descriptor address inside this ring and lets the loop meet the tail.
    head %= count;
    uint64_t burst = 0;
    uint32_t segmentSize = 0;  // from a segmentation context descriptor, for the next frame
    uint64_t tunnel = 0;       // from a tunnel context descriptor (selk_tunnels.h), likewise
    while (head != tail) {
        uint8_t d[kDescriptorBytes];
        const uint64_t at = base + (uint64_t)head * kDescriptorBytes;
        // The head stays on the descriptor that could not be read, so the next tail write tries it
        // again.
        if (!memory->read(at, d, sizeof(d))) {
            break;
        }
        const uint64_t buffer = le64(d);
        const uint64_t word = le64(d + 8);
        if ((word & kTypeMask) == kTypeContext && (word & kTxContextSegment) != 0) {
            segmentSize = (uint32_t)((word >> kTxContextSegmentShift) & kTxContextSegmentMask);
        } else if ((word & kTypeMask) == kTypeContext) {
            tunnel = buffer;
        }
        if ((word & kTypeMask) == kTypeData) {
            const uint32_t size = (uint32_t)((word >> kSizeShift) & kSizeMask);
            // Counts the size the descriptor states, whether or not its bytes can be gathered
            // below.
            burst += size;
            if (gathered_.size() + size <= kMaxGathered) {
                const size_t old = gathered_.size();
                gathered_.resize(old + size);
                if (!memory->read(buffer, gathered_.data() + old, size)) {
                    gathered_.resize(old);
                }
            }
            if ((word & kCmdEop) != 0) {
                const bool ignore = function_.fault("tx_offload_ignored") != 0;
                // One frame may become several here, and each gets its checksums and its tag
                // separately. With the knob set the segment size is passed as 0 and the checksum
                // steps are told to ignore the request.
                for (std::vector<uint8_t>& frame : segmentTx(std::move(gathered_), word, ignore ? 0 : segmentSize)) {
                    if (tunnel != 0) {
                        insertTunnelTxChecksums(frame, word, tunnel,
                                                ignore || function_.fault("tunnel_context_ignored") != 0);
                    } else {
                        insertTxChecksums(frame, word, ignore);
                    }
                    emit(std::move(frame), word, (word & kCmdTag) != 0 ? (uint16_t)(word >> 48) : 0);
                }
                // The vector was moved from and its content is unspecified until it is cleared.
                // The segment size and tunnel must not reach the next frame either, which may have
                // no context descriptor of its own.
                gathered_.clear();
                segmentSize = 0;
                tunnel = 0;
            }
        }
        // Applies to a descriptor of any type that asks for it. The type nibble becomes 0xF only
        // after the frame has gone to emit(), so a host that sees it may reuse the buffers.
        if ((word & kCmdReportStatus) != 0) {
            put64(d + 8, (word & ~kTypeMask) | kTypeDone);
            memory->write(at, d, sizeof(d));
        }
        head = (head + 1) % count;
    }
    backpressure_->burst(burst);
    // Done once after the loop with the final head, not for each descriptor, and also when nothing
    // was sent.
    if (headWb) {
        const uint32_t h = head;
        memory->write(headWbAddress, &h, sizeof(h));
    }
}

void DataPath::count(uint32_t base, uint64_t n) { counters_[base] += n; }

// Finishes one frame and puts it on the wire. Tags go in before the padding, so the minimum of 60
// bytes includes them, and the counters come after both, so a short frame counts as 64 bytes with
// its FCS. Data without a full 14-byte Ethernet header is dropped uncounted.
void DataPath::emit(std::vector<uint8_t> data, uint64_t word, uint16_t tag) {
    if (data.size() < 14) {
        return;
    }
    if ((word & kCmdTag) != 0) {
        // The tag goes in after the two addresses, ahead of the EtherType: tag 5 becomes the bytes
        // 81 00 00 05 at offset 12.
        const uint8_t vlan[4] = {0x81, 0x00, (uint8_t)(tag >> 8), (uint8_t)tag};
        data.insert(data.begin() + 12, vlan, vlan + 4);
    }
    vlan_->tag(data);
    if (data.size() < kMinFrame) {
        data.resize(kMinFrame, 0);
    }
    const uint32_t p = 8 * port();
    const bool broadcast = std::all_of(data.begin(), data.begin() + 6, [](uint8_t b) { return b == 0xFF; });
    // Broadcast is tested first because its first byte has the multicast bit as well. The result
    // 0, 1 or 2 picks the unicast, multicast or broadcast counter.
    const uint32_t kind = broadcast ? 2 : (data[0] & 1) != 0 ? 1 : 0;
    count(kStatTxOctets + p, data.size() + wire::kFcsBytes);
    count(kStatTxUnicast + kStatKindStride * kind + p, 1);
    count(kStatVsiTxOctets, data.size() + wire::kFcsBytes);
    count(kStatVsiTxUnicast + kStatVsiKindStride * kind, 1);
    lastLoopback_ = loopback();
    const int64_t mngEvery = function_.fault("mng_frame_every");
    // sent_ moves only while the knob is set, since the increment is behind the first condition.
    // With 3, frames 3, 6 and 9 each have a management frame received just ahead of them.
    if (mngEvery > 0 && ++sent_ % (uint64_t)mngEvery == 0) {
        const std::vector<uint8_t> mng = managementFrame(sent_);
        receive(wire::Frame::withFcs(mng.data(), mng.size()), true);
    }
    port_->transmit(wire::Frame::withFcs(data.data(), data.size()), lastLoopback_);
}

// Decides by destination address alone. A unicast frame passes with unicast promiscuous mode on,
// with a filter for its address, or when it is for the function's own address and that default
// filter has not been removed.
bool DataPath::accepted(const uint8_t* data) {
    const bool broadcast = std::all_of(data, data + 6, [](uint8_t b) { return b == 0xFF; });
    if (broadcast) {
        // Either flag lets a broadcast in.
        return (promiscuous_ & (kPromiscuousBroadcast | kPromiscuousMulticast)) != 0;
    }
    if ((data[0] & 1) != 0) {
        return (promiscuous_ & kPromiscuousMulticast) != 0;
    }
    if ((promiscuous_ & kPromiscuousUnicast) != 0) {
        return true;
    }
    std::array<uint8_t, 6> destination;
    std::copy(data, data + 6, destination.begin());
    std::array<uint8_t, 6> own{};
    parseMacAddress(function_.description().macAddress, own);
    return (defaultFilter_ && destination == own) || filters_.count(destination) != 0;
}

// Delivers one frame into one descriptor of the chosen receive queue, or drops it. The checks run
// in a fixed order: length, queue running, FCS, address and VLAN filters, context, free
// descriptor, buffer size. The receive octet and packet counters move only for a frame that
// reached host memory.
void DataPath::receive(const wire::Frame& frame, bool management) {
    if (frame.bytes.size() < 14 + wire::kFcsBytes) {
        return;
    }
    // A VF's filter steers the frame to its queue; else the port's MAC filter elements and cloud
    // filters choose (queue 0 takes the port's other frames); a stopped queue drops them.
    const std::optional<uint32_t> steered = steer_ ? steer_(frame.bytes.data()) : std::nullopt;
    uint32_t queue = steered ? *steered : steering_->queueOf(frame.bytes.data());
    size_t inner = 0;
    size_t innerLength = 0;
    if (!steered && !cloudFilters_.empty() && function_.fault("cloud_filter_ignored") == 0 &&
        innerFrameOf(frame.bytes.data(), frame.dataLength(), tunnels_.data(), tunnels_.size(), &inner, &innerLength)) {
        // Limited to the last queue of the data path, because the number comes from a filter the
        // driver wrote.
        queue = std::min(cloudFilterQueue(*cloudFilters_.begin()), kDataPathQueues - 1);
    }
    if (queue >= kDataPathQueues || (function_.storedRegister(kRegRxQueueEnable + 4 * queue) & kQueueStatus) == 0) {
        return;
    }
    const uint32_t p = 8 * port();
    // A bad frame is counted in any case, but goes on to the host only when bit 31 of the
    // store-bad register is set; its descriptor then carries the error bit.
    const bool fcsGood = frame.fcsGood();
    if (!fcsGood) {
        count(kStatCrcErrors + p, 1);
        if ((function_.storedRegister(kRegStoreBad) & kStoreBadOn) == 0) {
            return;
        }
    }
    // Ahead of the address and VLAN filters, so a wake-up frame is looked at even when the
    // function would not accept it as ordinary traffic.
    if (fcsGood) {
        wakeUpFrame(function_, frame.bytes.data(), frame.dataLength());
    }
    // Management frames and frames steered by the callback skip the address filter, but the VLAN
    // filter applies to them too.
    if ((!management && !steered && !accepted(frame.bytes.data())) || !vlan_->accepts(frame.bytes.data(), frame.dataLength())) {
        return;
    }
    uint8_t context[kRxContextBytes];
    PhysicalMemory* memory = function_.host().physicalMemory();
    if (memory == nullptr || !readContext(kObjectRx, queue, kRxContextBytes, context)) {
        return;
    }
    const uint64_t base = field(context, 32, 57) << 7;
    const uint32_t count_ = (uint32_t)field(context, 89, 13);
    // The buffer size is in units of 128 bytes: a field value of 16 means 2048.
    const uint32_t bufferBytes = (uint32_t)field(context, 102, 7) << 7;
    const bool longDescriptor = field(context, 116, 1) != 0;
    const bool strip = field(context, 117, 1) != 0;
    const uint32_t tail = function_.storedRegister(kRegRxTail + 4 * queue);
    uint32_t& head = rxHead_[queue];
    // The device may fill the descriptors from head up to, but not including, the tail, so head ==
    // tail means none is free. With count 512, head 510 and tail 2, four are: 510, 511, 0 and 1.
    if (count_ == 0 || tail >= count_ || head >= count_ || head == tail) {
        return;  // no descriptor the device may fill
    }
    // The data as the host gets it: without a tag the VSI strips, with the FCS unless stripped.
    std::vector<uint8_t> data(frame.bytes.begin(), frame.bytes.begin() + (long)frame.dataLength());
    // The result is negative when no tag was taken out. `data` may be 4 bytes shorter afterwards,
    // so its length is taken only after this step.
    const int tag = vlan_->strip(data);
    // Copied from the frame as it came, so the host gets the FCS of the wire even when a tag was
    // removed from the data.
    const std::vector<uint8_t> fcs(frame.bytes.begin() + (long)frame.dataLength(), frame.bytes.end());
    const size_t dataLength = data.size();
    if (!strip) {
        data.insert(data.end(), fcs.begin(), fcs.end());
    }
    const size_t length = data.size();
    if (length > bufferBytes) {
        return;  // longer than one buffer: dropped
    }
    // The ring's spacing follows the descriptor size, so the address of entry `head` depends on
    // it: entry 3 is at 96 with long descriptors and at 48 with short ones.
    const uint32_t bytes = longDescriptor ? 32 : kDescriptorBytes;
    uint8_t d[32] = {};
    const uint64_t at = base + (uint64_t)head * bytes;
    if (!memory->read(at, d, bytes)) {
        return;
    }
    // The data goes out before the descriptor, so a host that finds the done bit finds the frame
    // in the buffer. The write-back overwrites the buffer address, which the driver has to fill in
    // again before it hands the descriptor back.
    memory->write(le64(d), data.data(), length);
    std::memset(d, 0, sizeof(d));
    if (tag >= 0) {
        put64(d, (uint64_t)(uint16_t)tag << kRxTagShift);
    }
    // The length includes the FCS when that is kept, while the checksum and packet-type helpers
    // get the length without it. A 60-byte frame with its FCS kept reports 64 from bit 38 on.
    put64(d + 8, kRxDone | kRxEof | (tag >= 0 ? kRxTagPresent : 0) | (fcsGood ? 0 : kRxError) |
                     (uint64_t)length << kRxLengthShift | receiveChecksumErrors(function_, data.data(), dataLength, tunnels_.data(), tunnels_.size()) |
                     receivePacketType(data.data(), dataLength));
    memory->write(at, d, bytes);
    head = (head + 1) % count_;
    const bool broadcast =
        std::all_of(frame.bytes.begin(), frame.bytes.begin() + 6, [](uint8_t b) { return b == 0xFF; });
    const uint32_t kind = broadcast ? 2 : (frame.bytes[0] & 1) != 0 ? 1 : 0;
    // Counted from the frame as received, with its FCS and any tag that was stripped for the host.
    count(kStatRxOctets + p, frame.bytes.size());
    count(kStatRxUnicast + kStatKindStride * kind + p, 1);
    count(kStatVsiRxOctets, frame.bytes.size());
    count(kStatVsiRxUnicast + kStatVsiKindStride * kind, 1);
}

// Answers the admin commands that concern the data path: true means the opcode was handled and
// `rc` is set, false leaves both to the caller.
bool DataPath::command(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, uint16_t& rc) {
    const uint16_t opcode = d.opcode();
    switch (opcode) {
    case 0x0203:  // set port parameters
    case 0x0613:  // link event mask
    case 0x0603:  // MAC configuration
        rc = kRcOk;
        return true;
    case 0x0211:  // update VSI
        // A buffer shorter than the 128 bytes changes only the start of the properties and leaves
        // the rest as they were.
        std::copy_n(buffer.begin(), std::min<size_t>(buffer.size(), kVsiPropertiesBytes), vsiProperties_.begin());
        vlan_->updateVsi(buffer);
        rc = kRcOk;
        return true;
    case 0x0230:  // add VEB
        // There is room for one VEB: adding another gives the same id again, and one delete
        // removes it.
        vebSeid_ = kFirstVebSeid;
        d.set16(24, vebSeid_);
        rc = kRcOk;
        return true;
    case 0x0232:  // VEB parameters
        rc = vebSeid_ != 0 && d.u16(16) == vebSeid_ ? kRcOk : kRcNoEntry;
        return true;
    case 0x0243:  // delete element
        if (vebSeid_ != 0 && d.u16(16) == vebSeid_) {
            vebSeid_ = 0;
            rc = kRcOk;
        } else {
            rc = kRcNoEntry;
        }
        return true;
    case 0x0B00: {  // add a UDP tunnel port: the filter index back at 18
        // A slot holding 0 is free. Deleting a port only clears its slot and moves no other, so
        // the indexes handed out earlier stay valid.
        const auto free = std::find(tunnels_.begin(), tunnels_.end(), 0);
        if (free == tunnels_.end()) {
            rc = kRcNoSpace;
            return true;
        }
        *free = d.u16(16);
        d.set8(18, (uint8_t)(free - tunnels_.begin()));
        rc = kRcOk;
        return true;
    }
    case 0x0B01: {  // delete the tunnel port of an index
        const uint8_t index = d.u8(18);
        rc = index < tunnels_.size() && tunnels_[index] != 0 ? kRcOk : kRcNoEntry;
        if (rc == kRcOk) {
            tunnels_[index] = 0;
        }
        return true;
    }
    case 0x0B02:  // RSS key
    case 0x0B03:  // RSS lookup table
        (opcode == 0x0B02 ? rssKey_ : rssLut_) = buffer;
        dataBack = false;
        rc = kRcOk;
        return true;
    case 0x025C:  // add cloud filters: d.u8(16) elements of 64 bytes
    case 0x025D: {
        const size_t n = d.u8(16);
        dataBack = false;
        // Checked before any element is used, so a refused command has changed no filter.
        if (n == 0 || buffer.size() < n * kCloudFilterBytes) {
            rc = kRcInvalid;
            return true;
        }
        rc = kRcOk;
        for (size_t i = 0; i < n; ++i) {
            std::vector<uint8_t> element(buffer.begin() + i * kCloudFilterBytes,
                                         buffer.begin() + (i + 1) * kCloudFilterBytes);
            if (opcode == 0x025C) {
                cloudFilters_.insert(element);
            } else if (auto it = cloudFilters_.find(element); it != cloudFilters_.end()) {
                cloudFilters_.erase(it);
            } else {
                // The answer reports a filter that was not found, but the loop goes on and the
                // remaining elements are still removed.
                rc = kRcNoEntry;
            }
        }
        return true;
    }
    case 0x0250:
    case 0x0251: {
        const uint16_t n = d.u16(16);
        uint16_t answer = kRcOk;
        // Stops at the last whole 16-byte element in the buffer, even when the command announces
        // more; the announced number alone never leads to a read past the end.
        for (uint16_t i = 0; i < n && (size_t)(i + 1) * kMacElementBytes <= buffer.size(); ++i) {
            bool missing = false;
            // An element the VLAN filter takes for itself ends here and leaves the address filters
            // and the queue steering alone.
            if (vlan_->element(buffer.data() + i * kMacElementBytes, opcode == 0x0250, &missing)) {
                continue;
            }
            std::array<uint8_t, 6> mac;
            std::copy_n(buffer.begin() + i * kMacElementBytes, 6, mac.begin());
            if (missing && filters_.count(mac) == 0) {
                answer = kRcNoEntry;  // a VLAN filter that is not there; the address filters stay
                continue;
            }
            std::array<uint8_t, 6> own{};
            parseMacAddress(function_.description().macAddress, own);
            steering_->element(buffer.data() + i * kMacElementBytes, opcode == 0x0250);
            if (opcode == 0x0250) {
                // Adding the own address puts it in filters_ like any other. Removing it also
                // clears defaultFilter_, which only a reset sets again; without that the address
                // would still be accepted after its removal.
                filters_.insert(mac);
            } else if (mac == own) {
                defaultFilter_ = false;
                filters_.erase(mac);
            } else {
                filters_.erase(mac);
            }
        }
        dataBack = false;
        rc = answer;
        return true;
    }
    default: break;
    }
    if (isPromiscuousCommand(opcode)) {
        const uint16_t flags = d.u16(16);
        const uint16_t valid = d.u16(18);
        // Only the bits named in `valid` change: from 0x5, flags 0x2 with valid 0x3 give 0x6, and
        // the broadcast bit stays.
        promiscuous_ = (uint16_t)((promiscuous_ & ~valid) | (flags & valid));
        rc = kRcOk;
        return true;
    }
    return false;
}

void DataPath::fillVsiProperties(std::vector<uint8_t>& buffer) const {
    // The shorter of the two sizes limits the copy; bytes of a longer buffer past the properties
    // keep their content.
    std::copy_n(vsiProperties_.begin(), std::min(buffer.size(), vsiProperties_.size()), buffer.begin());
}

// Lists only queues with at least one direction running. "loopback" is worked out now from the
// current settings, while "last_frame_loopback" is the point the last transmitted frame used, so
// the two differ after a change with no frame sent since.
nlohmann::json DataPath::report() {
    nlohmann::json queues = nlohmann::json::array();
    for (uint32_t q = 0; q < kDataPathQueues; ++q) {
        const bool tx = (function_.storedRegister(kRegTxQueueEnable + 4 * q) & kQueueStatus) != 0;
        const bool rx = (function_.storedRegister(kRegRxQueueEnable + 4 * q) & kQueueStatus) != 0;
        if (tx || rx) {
            queues.push_back({{"queue", q}, {"transmit", tx}, {"receive", rx}});
        }
    }
    return {{"segments", segments_.size()},
            {"enabled_queues", queues},
            {"mac_filters", filters_.size()},
            {"cloud_filters", cloudFilters_.size()},
            {"udp_tunnels", tunnels_},
            {"rss_key_bytes", rssKey_.size()},
            {"rss_table_entries", rssLut_.size()},
            {"loopback", wire::loopbackName(loopback())},
            {"last_frame_loopback", wire::loopbackName(lastLoopback_)}};
}

}  // namespace hostsim::selk
