// The PF/VF mailbox of the simulated gigabit adapter.
#include "model/vosk/vosk_mailbox.h"

#include "model/vosk/vosk_registers.h"

namespace hostsim::vosk {

bool Mailbox::isBuffer(uint32_t offset) {
    return offset >= kRegMailboxBuffer && offset < kRegMailboxBuffer + 0x40 * kMailboxFunctions;
}

bool Mailbox::read(uint32_t offset, uint32_t* value) {
    if (isBuffer(offset)) {
        const uint32_t n = (offset - kRegMailboxBuffer) / 0x40;
        *value = slots_[n].buffer[(offset - kRegMailboxBuffer) % 0x40 / 4];
        return true;
    }
    if (offset >= kRegMailboxControl && offset < kRegMailboxControl + 4 * kMailboxFunctions) {
        const Slot& s = slots_[(offset - kRegMailboxControl) / 4];
        *value = s.owner == Owner::Pf ? kPfOwn : s.owner == Owner::Vf ? kPfVfOwns : 0;
        return true;
    }
    if (offset == kRegMailboxCause) {
        *value = cause_;
        return true;
    }
    if (offset == kRegVfResetCause) {
        *value = resetCause_;
        return true;
    }
    return false;
}

bool Mailbox::write(uint32_t offset, uint32_t value) {
    if (offset >= kRegMailboxBuffer && offset < kRegMailboxBuffer + 0x40 * kMailboxFunctions) {
        const uint32_t n = (offset - kRegMailboxBuffer) / 0x40;
        // Only the owner writes the buffer; a write without ownership is dropped.
        if (slots_[n].owner == Owner::Pf) {
            slots_[n].buffer[(offset - kRegMailboxBuffer) % 0x40 / 4] = value;
        }
        return true;
    }
    if (offset >= kRegMailboxControl && offset < kRegMailboxControl + 4 * kMailboxFunctions) {
        Slot& s = slots_[(offset - kRegMailboxControl) / 4];
        if ((value & kPfOwn) != 0 && s.owner == Owner::None) {
            s.owner = Owner::Pf;
        }
        if ((value & (kPfSent | kPfAck)) != 0 && s.owner == Owner::Pf) {
            s.vfPending |= ((value & kPfSent) != 0 ? kVfMessage : 0) | ((value & kPfAck) != 0 ? kVfAcked : 0);
            s.owner = Owner::None;
        }
        return true;
    }
    if (offset == kRegMailboxCause) {
        cause_ &= ~value;
        return true;
    }
    if (offset == kRegVfResetCause) {
        resetCause_ &= ~value;
        return true;
    }
    return false;
}

uint32_t Mailbox::vfReadControl(uint32_t n) {
    Slot& s = slots_[n % kMailboxFunctions];
    const uint32_t v = s.vfPending | (s.owner == Owner::Vf ? kVfOwn : 0) | (s.resetting ? kVfResetting : 0);
    s.vfPending = 0;
    return v;
}

void Mailbox::vfWriteControl(uint32_t n, uint32_t value) {
    n %= kMailboxFunctions;
    Slot& s = slots_[n];
    if ((value & kVfOwn) != 0 && s.owner == Owner::None) {
        s.owner = Owner::Vf;
    }
    if ((value & (kVfSent | kVfAck)) != 0 && s.owner == Owner::Vf) {
        cause_ |= ((value & kVfSent) != 0 ? 1u << n : 0) | ((value & kVfAck) != 0 ? 1u << (16 + n) : 0);
        s.owner = Owner::None;
    }
}

void Mailbox::vfWriteBuffer(uint32_t n, uint32_t word, uint32_t value) {
    Slot& s = slots_[n % kMailboxFunctions];
    if (s.owner == Owner::Vf) {
        s.buffer[word % kMailboxWords] = value;
    }
}

void Mailbox::vfReset(uint32_t n, bool done) {
    n %= kMailboxFunctions;
    Slot& s = slots_[n];
    s.resetting = !done;
    if (done) {
        s.vfPending |= kVfResetDone;
        resetCause_ |= 1u << n;
        s.owner = Owner::None;
    }
}

void Mailbox::pfReset() {
    for (Slot& s : slots_) {
        s.vfPending |= kVfResetDone;
        s.owner = Owner::None;
        s.pfReset = true;
    }
}

bool Mailbox::takePfReset(uint32_t n) {
    Slot& s = slots_[n % kMailboxFunctions];
    const bool was = s.pfReset;
    s.pfReset = false;
    return was;
}

}  // namespace hostsim::vosk
