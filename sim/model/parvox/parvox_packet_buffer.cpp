/*
 * Serves the packet-buffer registers from two dword vectors, one per memory, whose contents change
 * only through set(). The tqa flag given at construction picks one of two register layouts for
 * both read and write, and an offset outside the chosen layout makes them return false. Writing an
 * address or window register stores just the selector. The memory is looked up when a data
 * register is read, so a later set() shows without selecting again.
 */
#include "parvox_packet_buffer.h"

#include <utility>

namespace hostsim::parvox {

namespace {

constexpr uint32_t kLineMask = 0x1FF;
constexpr uint32_t kDwordShift = 9;
constexpr uint32_t kDwordMask = 0x3;
constexpr uint32_t kMemoryShift = 11;
constexpr uint32_t kMemoryMask = 0x3;
constexpr uint32_t kReceiveMemory = 1;
constexpr uint32_t kWindowDwords = 4;
constexpr uint32_t kWindowReady = 0x80000000;
constexpr uint32_t kTqaBusy = 1u << 23;
constexpr uint32_t kTqaLineShift = 11;
constexpr uint32_t kTqaReceiveLineMask = 0xFFF;
constexpr uint32_t kTqaTransmitLineMask = 0x7FF;
constexpr uint32_t kTqaDataAt = 8;

const char* const kKnobWindowStuck = "packet_buffer_window_stuck";

}  // namespace

PacketBufferMemory::PacketBufferMemory(std::function<int64_t(const char*)> knob, bool tqa)
    : knob_(std::move(knob)),
      tqa_(tqa),
      receive_((tqa ? kTqaPacketBufferReceiveBytes : kPacketBufferReceiveBytes) / 4, 0),
      transmit_((tqa ? kTqaPacketBufferTransmitBytes : kPacketBufferTransmitBytes) / 4, 0) {}

bool PacketBufferMemory::tqaRead(uint32_t offset, uint32_t* value) {
    for (uint32_t w = 0; w < 2; ++w) {
        const uint32_t window = w == 0 ? kRegTqaReceiveBufferWindow : kRegTqaTransmitBufferWindow;
        if (offset == window) {
            *value = tqaWindow_[w];
            return true;
        }
        if (offset >= window + kTqaDataAt && offset < window + kTqaDataAt + 4 * kWindowDwords) {
            const std::vector<uint32_t>& memory = w == 0 ? receive_ : transmit_;
            const uint32_t line = tqaWindow_[w] >> kTqaLineShift & (w == 0 ? kTqaReceiveLineMask : kTqaTransmitLineMask);
            const uint64_t index = (uint64_t)line * kWindowDwords + (offset - window - kTqaDataAt) / 4;
            *value = (tqaWindow_[w] & kTqaBusy) == 0 && index < memory.size() ? memory[index] : 0;
            return true;
        }
    }
    return false;
}

// The stuck knob is sampled here, at the window write, while the other layout asks it at each
// window read. A window written with the knob set therefore stays busy, with its data reading 0,
// until it is written again with the knob clear.
bool PacketBufferMemory::tqaWrite(uint32_t offset, uint32_t value) {
    for (uint32_t w = 0; w < 2; ++w) {
        const uint32_t window = w == 0 ? kRegTqaReceiveBufferWindow : kRegTqaTransmitBufferWindow;
        if (offset == window) {
            // The line loads at once unless the window is held busy.
            tqaWindow_[w] = knob_(kKnobWindowStuck) != 0 ? value | kTqaBusy : value & ~kTqaBusy;
            return true;
        }
        if (offset >= window + kTqaDataAt && offset < window + kTqaDataAt + 4 * kWindowDwords) {
            return true;  // the data registers are read-only
        }
    }
    return false;
}

// The index runs over both memories as one: without tqa the receive memory has 0x870 / 4 = 540
// dwords, so index 540 is transmit dword 0. An index past both is ignored.
void PacketBufferMemory::set(uint32_t index, uint32_t value) {
    if (index < receive_.size()) {
        receive_[index] = value;
    } else if (index - receive_.size() < transmit_.size()) {
        transmit_[index - receive_.size()] = value;
    }
}

bool PacketBufferMemory::read(uint32_t offset, uint32_t* value) {
    if (tqa_) {
        return tqaRead(offset, value);
    }
    if (offset == kRegPacketBufferAddress) {
        *value = address_;
    } else if (offset == kRegPacketBufferData) {
        const uint32_t index = (address_ & kLineMask) * 4 + (address_ >> kDwordShift & kDwordMask);
        const bool receive = (address_ >> kMemoryShift & kMemoryMask) == kReceiveMemory;
        *value = receive && index < receive_.size() ? receive_[index] : 0;
    } else if (offset == kRegPacketBufferWindow) {
        *value = group_ | (knob_(kKnobWindowStuck) != 0 ? 0 : kWindowReady);
    } else if (offset >= kRegPacketBufferWindowData && offset < kRegPacketBufferWindowData + 4 * kWindowDwords) {
        // The product is 64 bits wide because the group can have 31 bits: in 32 bits, group
        // 0x40000000 would wrap to dword 0 instead of reading 0 as out of range.
        const uint64_t index = (uint64_t)group_ * kWindowDwords + (offset - kRegPacketBufferWindowData) / 4;
        *value = index < transmit_.size() ? transmit_[index] : 0;
    } else {
        return false;
    }
    return true;
}

bool PacketBufferMemory::write(uint32_t offset, uint32_t value) {
    if (tqa_) {
        return tqaWrite(offset, value);
    }
    if (offset == kRegPacketBufferAddress) {
        address_ = value;
    } else if (offset == kRegPacketBufferWindow) {
        // The ready bit is dropped so that the group stays a plain index; read() adds the bit back
        // according to the knob.
        group_ = value & ~kWindowReady;
    } else if (offset == kRegPacketBufferData ||
               (offset >= kRegPacketBufferWindowData && offset < kRegPacketBufferWindowData + 4 * kWindowDwords)) {
        // the data registers are read-only
    } else {
        return false;
    }
    return true;
}

}  // namespace hostsim::parvox
