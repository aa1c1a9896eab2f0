// The data path of a simulated gigabit virtual function: its two transmit and two receive
// queues in its own register window, run from the host's DMA memory like the physical
// function's (vosk_data_path.h), and its free-running statistics.
//
// Queue q (0 or 1) has its receive registers at 0x2800 + 256 q and its transmit registers at
// 0x3800 + 256 q: +0 base low, +4 base high, +8 length in bytes, +0x0C split and receive
// control (SRRCTL: buffer size in KB in bits 6..0, 2 KB when 0; descriptor kind in bits
// 27..25, 0 legacy, else advanced), +0x10 head, +0x18 tail, +0x28 descriptor control (bit 25
// enables the queue), transmit +0x38/+0x3C the head write-back address (bit 0 enables it).
// Statistics (free-running, not cleared when read): 0x0F10 packets received, 0x0F14 packets
// transmitted, 0x0F18 octets received, 0x0F34 octets transmitted, 0x0F3C multicast received.
//
// A transmit queue moves frames while it is enabled and the physical function lets the pool
// send (`Hooks::mayTransmit`: its transmit unit on and the pool's bit in its transmit pool
// enables); each whole frame goes to the physical function's pool switch (`Hooks::send`). A
// frame the switch gives the pool lands on receive queue 0 when that queue is enabled and has
// free descriptors.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace hostsim {
class Function;
}

namespace hostsim::vosk {

constexpr uint32_t kVfDataPathQueues = 2;
constexpr uint32_t kVfStatPacketsReceived = 0x0F10;
constexpr uint32_t kVfStatPacketsTransmitted = 0x0F14;
constexpr uint32_t kVfStatOctetsReceived = 0x0F18;
constexpr uint32_t kVfStatOctetsTransmitted = 0x0F34;
constexpr uint32_t kVfStatMulticastReceived = 0x0F3C;

class VfDataPath {
public:
    struct Hooks {
        std::function<bool()> mayTransmit;
        // A frame of the pool (its bytes without the FCS).
        std::function<void(std::vector<uint8_t>)> send;
    };
    VfDataPath(Function& function, Hooks hooks);

    // A register of the data path (false: not one of them).
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    // The pool's frame from the switch (its bytes as the receive descriptors get them).
    // false when it found no enabled queue or no free descriptor (the frame is dropped).
    bool receive(const std::vector<uint8_t>& frame);

private:
    uint32_t reg(uint32_t offset) const;
    void transmit(uint32_t queue);
    bool enabled(bool receive, uint32_t queue) const;

    Function& function_;
    Hooks hooks_;
    std::map<uint32_t, uint32_t> registers_;
    std::vector<uint8_t> gathered_[kVfDataPathQueues];
};

}  // namespace hostsim::vosk
