// The simulated physical-function/virtual-function mailbox (parvox_mailbox.h).
#include "model/parvox/parvox_mailbox.h"

#include <nlohmann/json.hpp>

namespace hostsim::parvox {

namespace {

// Decodes the mailbox registers and moves messages between the two sides through one Box for each
// virtual function. read and write turn an offset into a function's index and pass control writes
// to vfWrite or pfWrite, which set the flags the other side reads. When the simulated driver is
// not silent, vfWrite answers known messages within the same write, so the reply is ready before
// the requester's next read. Resets run on the clock alone: a deadline is stored and vfControl
// compares it with the time when it is read.
constexpr uint32_t kPfControl = 0x4B00;
constexpr uint32_t kVfControl = 0x4C00;
constexpr uint32_t kBuffers = 0x13000;
constexpr uint32_t kBufferStride = 64;
constexpr uint32_t kCause = 0x0710;
constexpr uint32_t kResetEvents = 0x0700;
constexpr uint32_t kTqbEventsLow = 0x0600;
constexpr uint32_t kTqbEventsHigh = 0x01C0;
constexpr uint32_t kVfFunctionControl = 0x0300;
constexpr uint32_t kVfReset = 1u << 26;

constexpr uint32_t kSend = 0x1;
constexpr uint32_t kAck = 0x2;
constexpr uint32_t kVfOwns = 0x4;
constexpr uint32_t kPfOwns = 0x8;
constexpr uint32_t kFromPf = 0x10;
constexpr uint32_t kPfAcked = 0x20;
constexpr uint32_t kResetUnderWay = 0x40;
constexpr uint32_t kResetDone = 0x80;

constexpr uint32_t kMessageTypeMask = 0xFFFF;
constexpr uint32_t kResetMessage = 0x01;
constexpr uint32_t kSetMacMessage = 0x02;
constexpr uint32_t kSetMulticastMessage = 0x03;
constexpr uint32_t kSetVlanMessage = 0x04;
constexpr uint32_t kVlanIdMask = 0xFFF;
constexpr uint32_t kAccepted = 0x80000000;
constexpr uint32_t kRefused = 0x40000000;

// The index of a register in a block of `count` registers `stride` apart, or -1.
int indexIn(uint32_t offset, uint32_t base, uint32_t count, uint32_t stride) {
    // Refuses offsets between registers as well as outside the block: from base 0x4B00 with stride
    // 4, 0x4B08 gives 2 and 0x4B0A gives -1.
    if (offset < base || offset >= base + count * stride || (offset - base) % stride != 0) {
        return -1;
    }
    return (int)((offset - base) / stride);
}

}  // namespace

PfVfMailbox::PfVfMailbox(Surroundings surroundings) : s_(std::move(surroundings)) {}

// Reading changes state: it finishes a reset whose time is over and clears the one-time bits.
uint32_t PfVfMailbox::vfControl(uint32_t vf) {
    Box& b = boxes_[vf];
    const bool underWay = b.resetUntil != 0 && s_.nowNs() < b.resetUntil;
    if (b.resetUntil != 0 && !underWay) {
        // With the deadline back at 0 a later read cannot raise the done bit a second time.
        b.resetUntil = 0;
        b.resetDone = true;
    }
    uint32_t value = (b.vfOwns ? kVfOwns : 0) | (b.pfOwns ? kPfOwns : 0) | (b.fromPf ? kFromPf : 0) |
                     (b.pfAcked ? kPfAcked : 0) | (underWay ? kResetUnderWay : 0) | (b.resetDone ? kResetDone : 0);
    // Must come after value is built, or the reader would miss the bits being cleared.
    b.fromPf = b.pfAcked = b.resetDone = false;  // clear when read
    return value;
}

bool PfVfMailbox::read(uint32_t offset, uint32_t* value) {
    int vf = indexIn(offset, kPfControl, kMailboxVfs, 4);
    if (vf >= 0) {
        // The physical function's side sees ownership only, and its read clears nothing.
        const Box& b = boxes_[vf];
        *value = (b.vfOwns ? kVfOwns : 0) | (b.pfOwns ? kPfOwns : 0);
        return true;
    }
    if ((vf = indexIn(offset, kVfControl, kMailboxVfs, 4)) >= 0) {
        *value = vfControl((uint32_t)vf);
        return true;
    }
    if (offset >= kBuffers && offset < kBuffers + kMailboxVfs * kBufferStride && offset % 4 == 0) {
        const uint32_t at = (offset - kBuffers) / 4;
        // Offset 0x13044 is dword 17 of the area: word 1 of function 1.
        const uint32_t word = at % (kBufferStride / 4);
        *value = word < kMailboxWords ? boxes_[at / (kBufferStride / 4)].buffer[word] : 0;
        return true;
    }
    if ((vf = indexIn(offset, kCause, kMailboxVfs / 16, 4)) >= 0) {
        *value = cause_[vf];
        return true;
    }
    if (s_.tqbEvents && (offset == kTqbEventsLow || offset == kTqbEventsHigh)) {
        *value = resetEvents_[offset == kTqbEventsLow ? 0 : 1];
        return true;
    }
    if (!s_.tqbEvents && (vf = indexIn(offset, kResetEvents, kMailboxVfs / 32, 4)) >= 0) {
        *value = resetEvents_[vf];
        return true;
    }
    return false;
}

void PfVfMailbox::vfWrite(uint32_t vf, uint32_t value) {
    Box& b = boxes_[vf];
    // Ownership goes to the first side that asks. Each write decides it anew, so a send without
    // the ownership bit also gives the buffer back.
    b.vfOwns = (value & kVfOwns) != 0 && !b.pfOwns;
    if ((value & kAck) != 0) {
        // Function 17 uses bit 17 of the second cause register: its request would be bit 1 there,
        // its acknowledge 16 + 1.
        cause(vf) |= 1u << (16 + vf % 16);
    }
    if ((value & kSend) != 0) {
        b.sentByVf++;
        // Raised before the driver is asked, because the driver's answer clears this bit again. It
        // stays set for messages the driver leaves alone.
        cause(vf) |= 1u << (vf % 16);
        const uint32_t type = b.buffer[0] & kMessageTypeMask;
        if (type == kResetMessage && !s_.driverSilent()) {
            driverAnswer(vf);
        } else if ((type == kSetMacMessage || type == kSetMulticastMessage) && !s_.driverSilent()) {
            driverAccepts(vf);
        } else if (type == kSetVlanMessage && !s_.driverSilent()) {
            driverAccepts(vf, (b.buffer[1] & ~kVlanIdMask) != 0);  // a VLAN id past 4095 is refused
        }
    }
}

void PfVfMailbox::pfWrite(uint32_t vf, uint32_t value) {
    Box& b = boxes_[vf];
    b.pfOwns = (value & kPfOwns) != 0 && !b.vfOwns;
    if ((value & kAck) != 0) {
        b.pfAcked = true;
    }
    if ((value & kSend) != 0) {
        b.sentByPf++;
        b.fromPf = true;
    }
}

void PfVfMailbox::driverAnswer(uint32_t vf) {
    Box& b = boxes_[vf];
    cause(vf) &= ~(1u << (vf % 16));  // the driver took the request
    std::array<uint8_t, 6> mac = s_.pfMac();
    // Wraps within the byte without a carry: a last byte of 0xFE becomes 0x02 for function 3.
    mac[5] = (uint8_t)(mac[5] + vf + 1);
    b.buffer.fill(0);
    b.buffer[0] = kAccepted | kResetMessage;
    b.buffer[1] = (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24;
    b.buffer[2] = (uint32_t)mac[4] | (uint32_t)mac[5] << 8;
    b.buffer[3] = 0;  // multicast filter type
    b.pfAcked = true;
    b.fromPf = true;
    b.sentByPf++;
}

// Unlike driverAnswer it keeps the buffer and adds only the verdict bit to word 0. A refusal is
// acknowledged and sent too, but not counted as accepted.
void PfVfMailbox::driverAccepts(uint32_t vf, bool refuse) {
    Box& b = boxes_[vf];
    cause(vf) &= ~(1u << (vf % 16));
    b.buffer[0] |= refuse ? kRefused : kAccepted;  // the request's words stay as the reply's
    b.accepted += refuse ? 0 : 1;
    b.pfAcked = true;
    b.fromPf = true;
    b.sentByPf++;
}

bool PfVfMailbox::write(uint32_t offset, uint32_t value) {
    int vf = indexIn(offset, kPfControl, kMailboxVfs, 4);
    if (vf >= 0) {
        pfWrite((uint32_t)vf, value);
        return true;
    }
    if ((vf = indexIn(offset, kVfControl, kMailboxVfs, 4)) >= 0) {
        vfWrite((uint32_t)vf, value);
        return true;
    }
    if (offset >= kBuffers && offset < kBuffers + kMailboxVfs * kBufferStride && offset % 4 == 0) {
        const uint32_t at = (offset - kBuffers) / 4;
        const uint32_t word = at % (kBufferStride / 4);
        if (word < kMailboxWords) {
            boxes_[at / (kBufferStride / 4)].buffer[word] = value;
        }
        return true;
    }
    if ((vf = indexIn(offset, kCause, kMailboxVfs / 16, 4)) >= 0) {
        cause_[vf] &= ~value;
        return true;
    }
    if ((vf = indexIn(offset, kResetEvents, kMailboxVfs / 32, 4)) >= 0) {
        resetEvents_[vf] &= ~value;
        return true;
    }
    // Without the reset bit the write is not claimed, and the model's dispatch goes on to store
    // it.
    if ((vf = indexIn(offset, kVfFunctionControl, kMailboxVfs, 4)) >= 0 && (value & kVfReset) != 0) {
        boxes_[vf].resetUntil = s_.nowNs() + kVfResetNs;
        boxes_[vf].resetDone = false;
        resetEvents_[vf / 32] |= 1u << (vf % 32);
        return true;
    }
    return false;
}

void PfVfMailbox::addToShow(nlohmann::json& state) const {
    nlohmann::json boxes = nlohmann::json::array();
    for (uint32_t vf = 0; vf < kMailboxVfs; vf++) {
        const Box& b = boxes_[vf];
        // Functions without any message are left out, and with none at all the state gets no
        // "mailbox" entry.
        if (b.sentByVf == 0 && b.sentByPf == 0) {
            continue;
        }
        boxes.push_back(
            {{"vf", vf}, {"sent_by_vf", b.sentByVf}, {"sent_by_pf", b.sentByPf}, {"accepted", b.accepted}});
    }
    if (!boxes.empty()) {
        state["mailbox"] = boxes;
    }
}

// Only the reset timing changes: buffers, ownership and counters stay, and no reset event is
// raised.
void PfVfMailbox::physicalFunctionReset() {
    for (Box& b : boxes_) {
        b.resetUntil = s_.nowNs() + kVfResetNs;
        b.resetDone = false;
    }
}

}  // namespace hostsim::parvox
