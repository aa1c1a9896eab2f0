// The simulated 40-gigabit adapter's mailbox between the protocol engine's PF and its VFs: one
// slot per VF (32), each with a message window and a length register in each direction. The
// sender writes its message (up to 264 bytes, little-endian dwords) into the window and then its
// length (16 to 264) into the length register; the message stands there until the receiver has
// read it and writes 0 to the length register. A window write or a length while a message stands
// is refused (the sender reads the length register first). The PF learns of waiting messages
// from the pending register (bit n: slot n has a message for the PF). The model has no VF
// functions: both ends are reached through the PF's register window.
//
// Registers (placeholders, the engine's own mailbox offsets are not given): VF-to-PF windows
// 0x2A0000 + 0x200 x slot, PF-to-VF windows 0x2A4000 + 0x200 x slot, VF-to-PF lengths 0x2A8000 +
// 4 x slot, PF-to-VF lengths 0x2A8100 + 4 x slot, pending 0x2A8200.
//
// Knobs: pe_mbx_drop (counted) the next N messages are lost when their length is written;
// pe_mbx_spoil (counted) the next N messages arrive with their last byte inverted.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace hostsim::selk {

struct PeMailboxCounts {
    uint64_t toPf = 0;     // messages delivered to the PF
    uint64_t toVf = 0;     // and to VFs
    uint64_t dropped = 0;  // lost under the knob
    uint64_t spoiled = 0;  // spoiled under the knob
    uint64_t refused = 0;  // writes refused while a message stood, or lengths out of range
};

class PeMailbox {
public:
    explicit PeMailbox(std::function<bool(const char*)> consume) : consume_(std::move(consume)) {}
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    void reset();
    const PeMailboxCounts& counts() const { return counts_; }

private:
    static constexpr uint32_t kSlots = 32;
    static constexpr uint32_t kWords = 66;  // 264 bytes
    struct Box {
        std::array<uint32_t, kWords> words = {};
        uint32_t length = 0;  // 0: empty
    };
    // The box and the dword an offset names (false: not a mailbox register).
    bool windowOf(uint32_t offset, Box** box, uint32_t* word);
    Box* lengthOf(uint32_t offset, bool* toPf);

    std::function<bool(const char*)> consume_;
    std::array<Box, kSlots> toPf_;
    std::array<Box, kSlots> toVf_;
    PeMailboxCounts counts_;
};

}  // namespace hostsim::selk
