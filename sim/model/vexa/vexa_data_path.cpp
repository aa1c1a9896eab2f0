// The simulated 100-gigabit adapter's transmit and receive queues on the wire
// (vexa_data_path.h).
#include "model/vexa/vexa_data_path.h"

#include <cstring>

#include "host/host.h"
#include "model/function.h"
#include "model/selk/selk_tx_offloads.h"
#include "model/vexa/vexa_firmware.h"
#include "model/vexa/vexa_rx_checks.h"
#include "model/vexa/vexa_rx_hash.h"
#include "model/vexa/vexa_rx_vlan.h"
#include "model/vexa/vexa_scheduler.h"

namespace hostsim::vexa {

namespace {

constexpr uint32_t kTxDescriptorBytes = 16;
constexpr uint64_t kTxTypeMask = 0xF;
constexpr uint64_t kTxTypeContext = 1;
constexpr uint64_t kTxTypeDone = 0xF;
constexpr uint64_t kTxEndOfPacket = 1ull << 4;
constexpr uint64_t kTxInsertTag = 1ull << 7;
constexpr uint32_t kTxSizeShift = 34;
constexpr uint64_t kTxSizeMask = 0x3FFF;
constexpr uint32_t kTxTagShift = 48;
constexpr uint64_t kRxDone = 1ull << 0;
constexpr uint64_t kRxEndOfPacket = 1ull << 1;
constexpr uint64_t kRxTagPresent = 1ull << 2;
constexpr uint32_t kRxTagShift = 16;
constexpr uint32_t kRxLengthShift = 38;
constexpr uint32_t kContextUnit = 128;  // ring bases and buffer sizes are in 128-byte units
constexpr uint32_t kMaxFrame = 16384;
constexpr size_t kMinFrame = 60;  // before the FCS
constexpr uint32_t kRangeValid = 1u << 31;

// Statistics registers (unit 8 per port and VSI unless said): bytes, then unicast,
// multicast and broadcast frames 0x40 (port) or 0x2000 (VSI) apart.
constexpr uint32_t kPortTxBytes = 0x380B40;
constexpr uint32_t kPortTxFrames = 0x3811C0;
constexpr uint32_t kPortRxBytes = 0x380000;
constexpr uint32_t kPortRxFrames = 0x381300;
constexpr uint32_t kPortFrameStep = 0x40;
constexpr uint32_t kVsiTxBytes = 0x300000;
constexpr uint32_t kVsiTxFrames = 0x30A000;
constexpr uint32_t kVsiRxBytes = 0x3B0000;
constexpr uint32_t kVsiRxFrames = 0x3B2000;
constexpr uint32_t kVsiFrameStep = 0x2000;
constexpr uint32_t kVsiRxDiscards = 0x294C04;  // unit 4, 32 bits
constexpr uint32_t kPortCrcErrors = 0x380100;  // 32 bits
constexpr uint32_t kCounterWidth = 40;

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

bool inQueueBlock(uint32_t offset, uint32_t base, uint32_t* queue) {
    if (offset < base || offset >= base + 4 * kQueuesPerFunction) {
        return false;
    }
    *queue = (offset - base) / 4;
    return true;
}

// 0 unicast, 1 multicast, 2 broadcast.
uint32_t castOf(const std::vector<uint8_t>& data) {
    if (data.size() < 6) {
        return 0;
    }
    bool all = true;
    for (int i = 0; i < 6; ++i) {
        all = all && data[i] == 0xFF;
    }
    return all ? 2 : (data[0] & 1) != 0 ? 1 : 0;
}

}  // namespace

DataPath::DataPath(Function& function, Firmware& firmware, Clock clock)
    : function_(function), firmware_(firmware), clock_(clock), shaper_(function, firmware.scheduler()) {
    port_ = std::make_unique<wire::Port>(
        function, [this](const wire::Frame& f) { receive(f); }, std::move(clock));
}

DataPath::~DataPath() = default;

uint32_t DataPath::reg(uint32_t offset) const { return function_.storedRegister(offset); }
void DataPath::setReg(uint32_t offset, uint32_t value) { function_.storeRegister(offset, value); }

uint32_t DataPath::port() const { return (uint32_t)function_.description().location.function & 3; }

void DataPath::reset() {
    rx_.clear();
    shaper_.reset();
    heldSinceNs_.clear();
}

bool DataPath::read(uint32_t offset, uint32_t* value) {
    if (firmware_.ptpTimer().read(offset, value)) {
        return true;
    }
    const uint32_t first = (uint32_t)function_.description().location.function * kQueuesPerFunction;
    const uint32_t last = first + kQueuesPerFunction - 1;
    switch (offset) {
    case kRegTxQueueRange:
    case kRegRxQueueRange:
    case kRegQueueVsiRange: *value = kRangeValid | last << 16 | first; return true;
    default: break;
    }
    uint32_t q = 0;
    if (inQueueBlock(offset, kRegRxQueueControl, &q)) {
        *value = reg(offset) | (rx_.count(q) != 0 ? kRxEnabled : 0);
        return true;
    }
    return false;
}

bool DataPath::write(uint32_t offset, uint32_t value) {
    if (firmware_.ptpTimer().write(offset, value)) {
        return true;
    }
    uint32_t q = 0;
    if (inQueueBlock(offset, kRegRxQueueControl, &q)) {
        setReg(offset, value & ~kRxEnabled);
        if ((value & kRxEnableRequest) == 0) {
            rx_.erase(q);
        } else if (rx_.count(q) == 0) {
            // The queue takes its context from the register window as it is enabled.
            // (The window is indexed by the device's queue number, the function's first plus q.)
            const uint32_t device = (uint32_t)function_.description().location.function * kQueuesPerFunction + q;
            uint8_t packed[kRxContextBytes];
            for (uint32_t i = 0; i < kRxContextBytes / 4; ++i) {
                const uint32_t dword = reg(kRegRxContext + 4 * device + kRxContextStride * i);
                memcpy(&packed[4 * i], &dword, 4);
            }
            RxQueue r;
            r.context = unpackContext(packed, sizeof(packed), kRxContextLayout);
            rx_[q] = r;
        }
        return true;
    }
    if (inQueueBlock(offset, kRegTxTail, &q)) {
        setReg(offset, value);
        transmit(q);
        return true;
    }
    return false;  // the context window and the receive tail are plain registers
}

void DataPath::add(uint32_t offset, uint32_t width, uint64_t n) {
    uint64_t v = reg(offset);
    if (width > 32) {
        v |= (uint64_t)reg(offset + 4) << 32;
    }
    v += n;
    if (width < 64) {
        v &= (1ull << width) - 1;
    }
    setReg(offset, (uint32_t)v);
    if (width > 32) {
        setReg(offset + 4, (uint32_t)(v >> 32));
    }
}

void DataPath::countFrame(bool transmit, const std::vector<uint8_t>& data) {
    // Bytes, then the frame of its kind, for the port and for the VSI.
    const uint32_t c = castOf(data);
    const uint32_t p = 8 * port();
    const uint32_t v = 8 * vsi_;
    add((transmit ? kPortTxBytes : kPortRxBytes) + p, kCounterWidth, data.size());
    add((transmit ? kPortTxFrames : kPortRxFrames) + p + kPortFrameStep * c, kCounterWidth, 1);
    add((transmit ? kVsiTxBytes : kVsiRxBytes) + v, kCounterWidth, data.size());
    add((transmit ? kVsiTxFrames : kVsiRxFrames) + v + kVsiFrameStep * c, kCounterWidth, 1);
}

void DataPath::transmit(uint32_t queue) {
    const TxQueue* q = firmware_.lanQueues().find((uint16_t)queue);
    PhysicalMemory* memory = function_.host().physicalMemory();
    if (q == nullptr || memory == nullptr) {
        return;  // a queue the firmware does not know sends nothing
    }
    const uint32_t count = (uint32_t)q->context[kTxLength];
    const uint64_t base = q->context[kTxBase] * kContextUnit;
    const uint32_t tail = reg(kRegTxTail + 4 * queue);
    if (count == 0 || tail >= count) {
        return;
    }
    vsi_ = (uint32_t)q->context[kTxSourceVsi];
    uint32_t head = reg(kRegTxHead + 4 * queue) % count;
    uint32_t frameHead = head;  // the first descriptor of the frame being gathered
    std::vector<uint8_t> gathered;
    uint32_t segmentSize = 0;  // set by a segmentation context descriptor for the next frame
    // The frame's descriptors are written back once it has left.
    std::vector<std::pair<uint64_t, std::array<uint8_t, kTxDescriptorBytes>>> done;
    auto writeBack = [&] {
        for (auto& [at, d] : done) {
            memory->write(at, d.data(), d.size());
        }
        done.clear();
    };
    while (head != tail) {
        std::array<uint8_t, kTxDescriptorBytes> d;
        const uint64_t at = base + (uint64_t)head * kTxDescriptorBytes;
        if (!memory->read(at, d.data(), d.size())) {
            break;
        }
        const uint64_t buffer = le64(d.data());
        uint64_t qw1 = le64(d.data() + 8);
        bool ends = false;
        if ((qw1 & kTxTypeMask) == kTxTypeContext) {
            if ((qw1 & selk::kTxContextSegment) != 0) {
                segmentSize = (uint32_t)((qw1 >> selk::kTxContextSegmentShift) & selk::kTxContextSegmentMask);
            }
        } else {
            const uint32_t size = (uint32_t)((qw1 >> kTxSizeShift) & kTxSizeMask);
            if (gathered.size() + size <= kMaxFrame) {
                const size_t old = gathered.size();
                gathered.resize(old + size);
                if (!memory->read(buffer, gathered.data() + old, size)) {
                    gathered.resize(old);
                }
            }
            ends = (qw1 & kTxEndOfPacket) != 0;
        }
        put64(d.data() + 8, (qw1 & ~kTxTypeMask) | kTxTypeDone);
        done.emplace_back(at, d);
        head = (head + 1) % count;
        if (!ends) {
            continue;
        }
        // The scheduler's rate limits may hold the frame back: then it stays on the ring, its
        // descriptors not done, until the limits let it go.
        // (A queue held back keeps the time since which its frames wait.)
        const uint64_t now = nowNs();
        auto held = heldSinceNs_.find(queue);
        uint64_t depart = 0;
        if (!shaper_.admit(q->teid, gathered.size() + wire::kFcsBytes, held != heldSinceNs_.end() ? held->second : now,
                           now, &depart)) {
            done.clear();
            head = frameHead;
            heldSinceNs_.emplace(queue, now);
            port_->wakeAt(depart, [this, queue] { transmit(queue); });
            setReg(kRegTxHead + 4 * queue, head);
            return;
        }
        if (held != heldSinceNs_.end()) {
            held->second = depart;
        }
        // The checksums and segments are made on the frame as the host laid it out; the tag
        // goes in after them.
        const bool ignore = function_.fault("tx_offload_ignored") != 0;
        for (std::vector<uint8_t>& frame : selk::segmentTx(std::move(gathered), qw1, ignore ? 0 : segmentSize)) {
            selk::insertTxChecksums(frame, qw1, ignore);
            if ((qw1 & kTxInsertTag) != 0 && frame.size() >= 12) {
                const uint16_t tag = (uint16_t)(qw1 >> kTxTagShift);
                const uint8_t tagBytes[4] = {(uint8_t)(kEtherTypeVlan >> 8), (uint8_t)kEtherTypeVlan, (uint8_t)(tag >> 8),
                                             (uint8_t)tag};
                frame.insert(frame.begin() + 12, tagBytes, tagBytes + 4);
            }
            if (frame.size() < kMinFrame) {
                frame.resize(kMinFrame, 0);
            }
            countFrame(true, frame);
            firmware_.ptpTimer().frameLeaving(port(), frame);
            port_->transmit(wire::Frame::withFcs(frame.data(), frame.size()),
                            firmware_.macLoopback() ? wire::Loopback::Mac : wire::Loopback::None);
        }
        gathered.clear();
        segmentSize = 0;
        writeBack();
        frameHead = head;
    }
    // Descriptors after the last frame's end (a frame still being written) are done as read.
    writeBack();
    heldSinceNs_.erase(queue);
    setReg(kRegTxHead + 4 * queue, head);
}

void DataPath::receive(const wire::Frame& frame) {
    PhysicalMemory* memory = function_.host().physicalMemory();
    if (memory == nullptr) {
        return;
    }
    std::vector<uint8_t> data(frame.bytes.begin(), frame.bytes.begin() + (long)frame.dataLength());
    if (!frame.fcsGood()) {
        add(kPortCrcErrors + 8 * port(), 32, 1);  // the MAC drops it
        return;
    }
    if (rx_.empty() || !firmware_.switchRules().delivers((uint16_t)vsi_, data)) {
        add(kVsiRxDiscards + 4 * vsi_, 32, 1);
        return;
    }
    std::vector<uint8_t> payload = data;
    const RxVlanResult vlan = rxVlan(function_, firmware_.switchVsis().find((uint16_t)vsi_),
                                     (reg(kRegVlanFilterControl) & kVlanFilterOn) != 0, payload);
    if (vlan.drop) {
        add(kVsiRxDiscards + 4 * vsi_, 32, 1);
        return;
    }
    auto& [queue, r] = *rx_.begin();
    const uint32_t count = (uint32_t)r.context[kRxLength];
    const uint32_t descriptorBytes = r.context[kRxDescriptorSize] != 0 ? 32 : 16;
    const uint32_t bufferBytes = (uint32_t)r.context[kRxDataBuffer] * kContextUnit;
    const uint32_t tail = reg(kRegRxTail + 4 * queue);
    if (count == 0 || r.next % count == tail % count) {
        add(kVsiRxDiscards + 4 * vsi_, 32, 1);  // no free descriptor
        return;
    }
    const uint64_t at = r.context[kRxBase] * kContextUnit + (uint64_t)(r.next % count) * descriptorBytes;
    uint8_t d[32] = {};
    if (!memory->read(at, d, descriptorBytes)) {
        return;
    }
    countFrame(false, data);
    std::vector<uint8_t> stored = payload;
    if (r.context[kRxCrcStrip] == 0 && frame.bytes.size() >= wire::kFcsBytes) {
        stored.insert(stored.end(), frame.bytes.end() - (long)wire::kFcsBytes, frame.bytes.end());
    }
    if (stored.size() > bufferBytes) {
        stored.resize(bufferBytes);
    }
    memory->write(le64(d), stored.data(), stored.size());
    const uint64_t qw1 = kRxDone | kRxEndOfPacket | (uint64_t)stored.size() << kRxLengthShift |
                         rxChecksumErrors(function_, payload) | (vlan.stripped ? kRxTagPresent : 0);
    memset(d, 0, sizeof(d));
    const uint64_t hash = (uint64_t)rxHash(firmware_.ddp(), (uint16_t)vsi_, payload) << kRxHashShift;
    put64(d, (vlan.stripped ? (uint64_t)vlan.tag << kRxTagShift : 0) | hash);
    put64(d + 8, qw1);
    memory->write(at, d, descriptorBytes);
    r.next = (r.next + 1) % count;
}

}  // namespace hostsim::vexa
