// The mailbox between a simulated gigabit physical function and its virtual functions: per
// virtual function n a 16-dword message buffer (the physical function's view at 0x800 +
// 0x40 n, the virtual function's at its own 0x800) and a control register on each side.
//
// Physical side (0xC00 + 4 n): write 0x1 message sent, 0x2 acknowledge, 0x8 take ownership;
// reads 0x8 while it owns the buffer, 0x4 while the virtual function does. Its sent and
// acknowledge bits hand ownership back and show on the virtual side as 0x10 and 0x20. The
// virtual side's sent and acknowledge raise bit n and bit 16 + n of the message cause
// register 0xC80; a virtual function's reset raises bit n of 0xC88 (both write one to clear)
// and shows on the virtual side as 0x80 (reset done) once, 0x40 while it is under way. A reset
// of the physical function shows on every virtual side as 0x80 once and drops the buffers'
// ownership; the physical function's driver then waits for each VF's own reset again.
// Virtual side (its 0xC40): write 0x1 sent, 0x2 acknowledge, 0x4 take ownership; reads 0x4
// while it owns the buffer and 0x10, 0x20, 0x80 once each (a read clears them).
// Knob `mailbox_writes_lost`: the physical function's writes to the message buffers are lost.
#pragma once

#include <array>
#include <cstdint>

namespace hostsim::vosk {

constexpr uint32_t kMailboxFunctions = 8;
constexpr uint32_t kMailboxWords = 16;

constexpr uint32_t kPfSent = 0x1;
constexpr uint32_t kPfAck = 0x2;
constexpr uint32_t kPfVfOwns = 0x4;
constexpr uint32_t kPfOwn = 0x8;
constexpr uint32_t kVfSent = 0x1;
constexpr uint32_t kVfAck = 0x2;
constexpr uint32_t kVfOwn = 0x4;
constexpr uint32_t kVfMessage = 0x10;
constexpr uint32_t kVfAcked = 0x20;
constexpr uint32_t kVfResetting = 0x40;
constexpr uint32_t kVfResetDone = 0x80;

constexpr const char* kKnobMailboxWritesLost = "mailbox_writes_lost";

class Mailbox {
public:
    // Whether `offset` is in the physical function's view of the message buffers.
    static bool isBuffer(uint32_t offset);
    // The physical function's registers (offsets in its BAR0); false: not a mailbox register.
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);

    // The virtual function's end of mailbox n.
    uint32_t vfReadControl(uint32_t n);
    void vfWriteControl(uint32_t n, uint32_t value);
    uint32_t vfReadBuffer(uint32_t n, uint32_t word) const {
        return slots_[n % kMailboxFunctions].buffer[word % kMailboxWords];
    }
    void vfWriteBuffer(uint32_t n, uint32_t word, uint32_t value);
    // Virtual function n resets (its driver starts or a function-level reset).
    void vfReset(uint32_t n, bool done);
    // The physical function resets: every virtual function sees a reset.
    void pfReset();
    // Whether a physical-function reset happened since the last call for virtual function n.
    bool takePfReset(uint32_t n);

    uint32_t messageCause() const { return cause_; }
    uint32_t resetCause() const { return resetCause_; }

private:
    enum class Owner { None, Pf, Vf };
    struct Slot {
        std::array<uint32_t, kMailboxWords> buffer{};
        Owner owner = Owner::None;
        uint32_t vfPending = 0;  // 0x10, 0x20, 0x80 not yet read by the virtual side
        bool resetting = false;
        bool pfReset = false;  // the physical function reset since the VF's driver last asked
    };
    std::array<Slot, kMailboxFunctions> slots_{};
    uint32_t cause_ = 0;
    uint32_t resetCause_ = 0;
};

}  // namespace hostsim::vosk
