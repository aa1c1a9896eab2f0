// The simulated packet-buffer memories of the 10-gigabit MAC after tqa, as the host reads
// them: the receive memory (0x870 bytes) through the indirect pair, the transmit memory
// (0x14000 bytes) through the four-dword window.
//
// Indirect pair: the address word at 0x2F30 names the line (dword / 4) in bits 8:0, the dword
// within it in bits 10:9 and the memory in bits 12:11 (1 the receive memory); 0x2F34 then reads
// that dword (0 for another memory or a dword beyond it). Window: writing a group number to
// 0x82CC loads transmit dwords 4 n to 4 n + 3 into 0x82B0 to 0x82BC, and 0x82CC reads the
// number with bit 31 (ready) set.
//
// tqa's memories (receive 0x10000 bytes, transmit 0x8000) sit behind two windows of their own,
// receive at 0x2F08 and transmit at 0x7F08: writing the window with bit 23 (busy) set and the
// line (dword / 4) in bits 22:11 (the transmit window: bits 21:11) loads that line's four
// dwords into the window's + 8 to + 0x14 and clears the busy bit.
//
// Knob: packet_buffer_window_stuck (flag) keeps the window's ready bit clear (tqa: its busy bit
// set).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "parvox_identity.h"

namespace hostsim::parvox {

constexpr uint32_t kRegPacketBufferAddress = 0x2F30;
constexpr uint32_t kRegPacketBufferData = 0x2F34;
constexpr uint32_t kRegPacketBufferWindow = 0x82CC;
constexpr uint32_t kRegPacketBufferWindowData = 0x82B0;
constexpr uint32_t kPacketBufferReceiveBytes = 0x870;
constexpr uint32_t kPacketBufferTransmitBytes = 0x14000;
constexpr uint32_t kRegTqaReceiveBufferWindow = 0x2F08;
constexpr uint32_t kRegTqaTransmitBufferWindow = 0x7F08;
constexpr uint32_t kTqaPacketBufferReceiveBytes = 0x10000;
constexpr uint32_t kTqaPacketBufferTransmitBytes = 0x8000;

class PacketBufferMemory {
public:
    PacketBufferMemory(std::function<int64_t(const char*)> knob, bool tqa);

    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    // The memories as the hardware holds them (dword `index` of the receive memory followed by
    // the transmit memory), for the tests.
    void set(uint32_t index, uint32_t value);

private:
    bool tqaRead(uint32_t offset, uint32_t* value);
    bool tqaWrite(uint32_t offset, uint32_t value);

    std::function<int64_t(const char*)> knob_;
    bool tqa_;
    uint32_t tqaWindow_[2] = {};  // the receive and the transmit window's register
    std::vector<uint32_t> receive_;
    std::vector<uint32_t> transmit_;
    uint32_t address_ = 0;
    uint32_t group_ = 0;
};

}  // namespace hostsim::parvox
