/*
 * Models register access to the packet buffer memory in two forms. DirectPacketBuffer maps the
 * memory, or one page of it, into a register window and stores single dwords by byte position;
 * PacketBuffer moves lines of four dwords between its data registers and the memory on command.
 * Both keep written contents in a map, so untouched memory reads as zero, and both need owns to
 * accept an offset before read or write gets it.
 */
#include "model/vosk/vosk_packet_buffer.h"

namespace hostsim::vosk {

namespace {

constexpr uint32_t kPacketBufferGqnVfMacType = 65;
constexpr uint32_t kNewerFirstMacType = 66;
constexpr uint32_t kAllocationRxMask = 0xFFFF;
constexpr uint32_t kAllocationTxShift = 16;
constexpr uint32_t kKb = 1024;

// The packet buffer's size in KB by adapter MAC type (placeholders, see the header).
constexpr struct {
    uint32_t first, last, kb;
} kDirectBufferKb[] = {
    {1, 11, 64}, {13, 13, 40}, {20, 20, 48}, {30, 30, 32}, {31, 31, 40},
    {40, 40, 48}, {51, 52, 24}, {54, 62, 32}, {63, 63, 48},
};
constexpr uint32_t kDirectBufferOtherKb = 64;  // placeholder for a type the table does not hold

// Both ends of a row are inclusive: type 55 falls in 54 to 62 and gives 32, while type 12 is in no
// row and gives 64.
uint32_t directBufferKb(uint32_t adapterMacType) {
    for (const auto& row : kDirectBufferKb) {
        if (adapterMacType >= row.first && adapterMacType <= row.last) {
            return row.kb;
        }
    }
    return kDirectBufferOtherKb;
}

}  // namespace

DirectPacketBuffer::DirectPacketBuffer(uint32_t adapterMacType)
    : present_(adapterMacType != 0 && adapterMacType < kNewerFirstMacType && adapterMacType != kPacketBufferGqnMacType &&
               adapterMacType != kPacketBufferGqnVfMacType),
      paged_(adapterMacType == kDirectWindowPagedMacType),
      sizeKb_(directBufferKb(adapterMacType)) {
    powerOn();
}

bool DirectPacketBuffer::owns(uint32_t offset) const {
    if (!present_) {
        return false;
    }
    if (offset == kRegPacketBufferAllocation) {
        return true;
    }
    // A paged part exposes one page at a time, and the page argument of read and write selects
    // which.
    const uint32_t end = paged_ ? kRegDirectWindow + kDirectWindowPageBytes : kDirectWindowEnd;
    return offset >= kRegDirectWindow && offset < end && offset % 4 == 0;
}

void DirectPacketBuffer::powerOn() {
    // The subtraction is unsigned, so the power-on transmit share must not exceed the smallest
    // size in the table, 24 KB.
    receiveKb_ = sizeKb_ - kPacketBufferPowerOnTxKb;
    words_.clear();
}

uint32_t DirectPacketBuffer::allocation() const {
    // The transmit share is derived, not stored: 30 KB of receive out of 48 leaves 18 and reads as
    // 0x0012001E. A receive share at or above the size gives 0 instead of wrapping.
    const uint32_t transmitKb = receiveKb_ < sizeKb_ ? sizeKb_ - receiveKb_ : 0;
    return receiveKb_ | transmitKb << kAllocationTxShift;
}

// False means the position lies past the end of the memory, from byte 49152 on for 48 KB; read
// then returns 0 and write drops the value.
bool DirectPacketBuffer::byteOf(uint32_t offset, uint32_t page, uint32_t* byte) const {
    *byte = (offset - kRegDirectWindow) + (paged_ ? page * kDirectWindowPageBytes : 0);
    return *byte < sizeKb_ * kKb;
}

uint32_t DirectPacketBuffer::read(uint32_t offset, uint32_t page, uint32_t stuckBits) const {
    if (offset == kRegPacketBufferAllocation) {
        return allocation();
    }
    uint32_t byte = 0;
    if (!byteOf(offset, page, &byte)) {
        return 0;
    }
    auto it = words_.find(byte);
    // Stuck bits are forced to zero on the way out and the stored dword stays intact: 0xFF with
    // stuck bits 0x1 reads as 0xFE.
    return (it != words_.end() ? it->second : 0) & ~stuckBits;
}

void DirectPacketBuffer::write(uint32_t offset, uint32_t value, uint32_t page) {
    if (offset == kRegPacketBufferAllocation) {
        receiveKb_ = value & kAllocationRxMask;
        return;
    }
    uint32_t byte = 0;
    if (byteOf(offset, page, &byte)) {
        words_[byte] = value;
    }
}

PacketBuffer::PacketBuffer(uint32_t adapterMacType)
    : layout_(adapterMacType == kPacketBufferGqnMacType ? Layout::Gqn
              : adapterMacType <= 69                    ? Layout::Server
                                                        : Layout::Later) {
    powerOn();
}

// The default branches of read and write turn the offset into a data_ index without a check, so an
// offset refused here could index outside the four dwords.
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
    // The command bits read back as zero because write finishes the transfer before it returns.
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
        // The load runs before the store, so a command with both bits set replaces the data
        // registers with the line and then writes that same content back. Loading a line that was
        // never stored gives zeros.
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
