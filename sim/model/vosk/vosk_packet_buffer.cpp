#include "model/vosk/vosk_packet_buffer.h"

namespace hostsim::vosk {

namespace {

constexpr uint32_t kPacketBufferGqnVfMacType = 65;
constexpr uint32_t kNewerFirstMacType = 66;
constexpr uint32_t kAllocationRxMask = 0x3FF;
constexpr uint32_t kAllocationTxShift = 16;
constexpr uint32_t kKb = 1024;

}  // namespace

DirectPacketBuffer::DirectPacketBuffer(uint32_t adapterMacType)
    : present_(adapterMacType != 0 && adapterMacType < kNewerFirstMacType && adapterMacType != kPacketBufferGqnMacType &&
               adapterMacType != kPacketBufferGqnVfMacType),
      paged_(adapterMacType == kDirectWindowPagedMacType) {}

bool DirectPacketBuffer::owns(uint32_t offset) const {
    const uint32_t end = paged_ ? kRegDirectWindow + kDirectWindowPageBytes : kDirectWindowEnd;
    return present_ && offset >= kRegDirectWindow && offset < end && offset % 4 == 0;
}

bool DirectPacketBuffer::byteOf(uint32_t offset, uint32_t allocation, uint32_t page, uint32_t* byte) const {
    const uint32_t size = ((allocation & kAllocationRxMask) + (allocation >> kAllocationTxShift)) * kKb;
    *byte = (offset - kRegDirectWindow) + (paged_ ? page * kDirectWindowPageBytes : 0);
    return *byte < size;
}

uint32_t DirectPacketBuffer::read(uint32_t offset, uint32_t allocation, uint32_t page) const {
    uint32_t byte = 0;
    if (!byteOf(offset, allocation, page, &byte)) {
        return 0;
    }
    auto it = words_.find(byte);
    return it != words_.end() ? it->second : 0;
}

void DirectPacketBuffer::write(uint32_t offset, uint32_t value, uint32_t allocation, uint32_t page) {
    uint32_t byte = 0;
    if (byteOf(offset, allocation, page, &byte)) {
        words_[byte] = value;
    }
}

PacketBuffer::PacketBuffer(uint32_t adapterMacType)
    : layout_(adapterMacType == kPacketBufferGqnMacType ? Layout::Gqn
              : adapterMacType <= 69                    ? Layout::Server
                                                        : Layout::Later) {
    powerOn();
}

bool PacketBuffer::owns(uint32_t offset) const {
    return offset == kRegPacketBufferRxSize || offset == kRegPacketBufferTxSize || offset == kRegPacketBufferCommand ||
           (offset == kRegPacketBufferThirdSize && layout_ == Layout::Gqn) ||
           (offset >= kRegPacketBufferData && offset < kRegPacketBufferData + 16 && offset % 4 == 0);
}

uint32_t PacketBuffer::read(uint32_t offset, uint32_t stuckBits) const {
    switch (offset) {
    case kRegPacketBufferRxSize: return rxSize_;
    case kRegPacketBufferTxSize: return txSize_;
    case kRegPacketBufferThirdSize: return thirdSize_;
    case kRegPacketBufferCommand: return command_ & ~(kLoad | kStore);
    default: return data_[(offset - kRegPacketBufferData) / 4] & ~stuckBits;
    }
}

void PacketBuffer::write(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kRegPacketBufferRxSize: rxSize_ = value; return;
    case kRegPacketBufferTxSize: txSize_ = value; return;
    case kRegPacketBufferThirdSize: thirdSize_ = value; return;
    case kRegPacketBufferCommand: {
        command_ = value;
        if ((value & kLoad) != 0) {
            auto it = lines_.find(lineKey());
            data_ = it != lines_.end() ? it->second : std::array<uint32_t, 4>{};
        }
        if ((value & kStore) != 0) {
            lines_[lineKey()] = data_;
        }
        return;
    }
    default: data_[(offset - kRegPacketBufferData) / 4] = value; return;
    }
}

void PacketBuffer::powerOn() {
    switch (layout_) {
    case Layout::Gqn:
        rxSize_ = kPacketBufferGqnRxPowerOn;
        txSize_ = kPacketBufferGqnTxPowerOn;
        break;
    case Layout::Server:
        rxSize_ = kPacketBufferServerRxPowerOn;
        txSize_ = kPacketBufferServerTxPowerOn;
        break;
    case Layout::Later:
        rxSize_ = kPacketBufferLaterRxPowerOn;
        txSize_ = kPacketBufferLaterTxPowerOn;
        break;
    }
    thirdSize_ = 0;
    command_ = 0;
    data_ = {};
    lines_.clear();
}

}  // namespace hostsim::vosk
