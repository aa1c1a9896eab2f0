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

}  // namespace

PacketBufferMemory::PacketBufferMemory(std::function<int64_t(const char*)> knob)
    : knob_(std::move(knob)),
      receive_(kPacketBufferReceiveBytes / 4, 0),
      transmit_(kPacketBufferTransmitBytes / 4, 0) {}

void PacketBufferMemory::set(uint32_t index, uint32_t value) {
    if (index < receive_.size()) {
        receive_[index] = value;
    } else if (index - receive_.size() < transmit_.size()) {
        transmit_[index - receive_.size()] = value;
    }
}

bool PacketBufferMemory::read(uint32_t offset, uint32_t* value) {
    if (offset == kRegPacketBufferAddress) {
        *value = address_;
    } else if (offset == kRegPacketBufferData) {
        const uint32_t index = (address_ & kLineMask) * 4 + (address_ >> kDwordShift & kDwordMask);
        const bool receive = (address_ >> kMemoryShift & kMemoryMask) == kReceiveMemory;
        *value = receive && index < receive_.size() ? receive_[index] : 0;
    } else if (offset == kRegPacketBufferWindow) {
        *value = group_ | (knob_("packet_buffer_window_stuck") != 0 ? 0 : kWindowReady);
    } else if (offset >= kRegPacketBufferWindowData && offset < kRegPacketBufferWindowData + 4 * kWindowDwords) {
        const uint64_t index = (uint64_t)group_ * kWindowDwords + (offset - kRegPacketBufferWindowData) / 4;
        *value = index < transmit_.size() ? transmit_[index] : 0;
    } else {
        return false;
    }
    return true;
}

bool PacketBufferMemory::write(uint32_t offset, uint32_t value) {
    if (offset == kRegPacketBufferAddress) {
        address_ = value;
    } else if (offset == kRegPacketBufferWindow) {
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
