// One command window of a simulated Tqk or Vqh adapter (the normal one or the tools one):
// descriptor, second area, buffer and control registers in front of the firmware.
//
// The host writes the descriptor (and, for data to the firmware, the buffer), then sets
// control bit 1. A short command answers at once: the answer goes over the descriptor
// (except, in the tools window, dword 3, the owner's time stamp), the buffer is written
// back only for a command that returns data, and control shows bit 2 with bit 1 clear. A
// late command is acknowledged (bits 2:1 = 11, the command as taken in the descriptor)
// and answers in the second area when its virtual time has passed (bit 3 set, bit 1
// clear), its data in the buffer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "model/parvox/parvox_aci_registers.h"
#include "model/parvox/parvox_firmware.h"

namespace hostsim::parvox {

// What the window asks of the device on each access.
struct WindowHost {
    std::function<uint64_t()> nowNs;
    std::function<bool()> enabled;   // bit 0 of the enable register
    std::function<bool()> takeBusy;  // an idle control read finds the window busy
    std::function<bool()> noAnswer;  // commands are taken and never answered
    bool keepsOwnerStamp = false;    // the tools window: descriptor dword 3 is the owner's
};

class CommandWindow {
public:
    // `sharedDescriptor`, when given, holds the eight descriptor dwords where every process
    // of the host sees them (the tools window's owner word and stamp outlive a process).
    CommandWindow(const CommandWindowLayout& layout, WindowHost host, Firmware& firmware,
                  uint32_t* sharedDescriptor = nullptr);

    // True when the offset is one of the window's registers; the access is then done here.
    // A read is asked of both windows on every register access of the device: a late answer
    // due, the buffer (an answer is read back a dword a request) and an offset outside the
    // window are told in line. A window's areas do not overlap, so the order of the tests
    // does not change what a read answers.
    bool read(uint32_t offset, uint32_t* value) {
        if (dueNs_) {
            finishLate();
        }
        const uint32_t inBuffer = offset - layout_.buffer;  // wraps above the buffer for an offset below it
        if (inBuffer < kWindowBufferBytes) {
            *value = buffer_[inBuffer / 4];
            return true;
        }
        return offset - registersFrom_ < registersBytes_ && readRegister(offset, value);
    }
    bool write(uint32_t offset, uint32_t value) {
        if (dueNs_) {
            finishLate();
        }
        return offset - windowFrom_ < windowBytes_ && writeRegister(offset, value);
    }
    // Power-on state: idle, registers cleared (the tools window's owner word free, also
    // when the dwords are shared).
    void reset();
    // The tools window's owner word and stamp, as other agents leave them.
    void setDescriptorDword(uint32_t index, uint32_t value) { descriptor_[index] = value; }
    uint32_t descriptorDword(uint32_t index) const { return descriptor_[index]; }
    bool busy() const { return (control_ & kControlPending) != 0; }

private:
    // The registers other than the buffer (control, enable, the descriptor and second area).
    bool readRegister(uint32_t offset, uint32_t* value);
    bool writeRegister(uint32_t offset, uint32_t value);
    void start();
    void finishLate();
    void postAnswer(const Descriptor& d, uint32_t* area);
    void postBuffer(const std::vector<uint8_t>& data);

    CommandWindowLayout layout_;
    // The span from the lowest to the end of the highest of the registers other than the
    // buffer, and the same with the buffer: no offset outside holds one of the window's.
    uint32_t registersFrom_ = 0;
    uint32_t registersBytes_ = 0;
    uint32_t windowFrom_ = 0;
    uint32_t windowBytes_ = 0;
    WindowHost host_;
    Firmware& firmware_;
    std::array<uint32_t, kWindowDescriptorDwords> ownDescriptor_{};
    uint32_t* descriptor_;  // ownDescriptor_, or the shared dwords
    std::array<uint32_t, kWindowDescriptorDwords> second_{};
    std::array<uint32_t, kWindowBufferBytes / 4> buffer_{};
    uint32_t control_ = 0;
    // A late answer: when it is due, the answer and its data.
    std::optional<uint64_t> dueNs_;
    Descriptor lateAnswer_;
    std::vector<uint8_t> lateData_;
};

}  // namespace hostsim::parvox
