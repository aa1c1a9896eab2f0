// The simulated PF/VF mailbox of the protocol engine (selk_pe_mailbox.h).
#include "model/selk/selk_pe_mailbox.h"

namespace hostsim::selk {

namespace {
// Each direction's 32 windows fill 32 x 0x200 = 0x4000 bytes, so the PF windows end exactly where
// the VF windows start, and those end at the length registers. A larger stride or slot count would
// make the ranges overlap.
constexpr uint32_t kToPfWindows = 0x2A0000;
constexpr uint32_t kToVfWindows = 0x2A4000;
constexpr uint32_t kSlotStride = 0x200;
constexpr uint32_t kToPfLengths = 0x2A8000;
constexpr uint32_t kToVfLengths = 0x2A8100;
constexpr uint32_t kPending = 0x2A8200;
constexpr uint32_t kMinBytes = 16;
constexpr uint32_t kMaxBytes = 264;
}  // namespace

bool PeMailbox::windowOf(uint32_t offset, Box** box, uint32_t* word) {
    for (const auto& [base, boxes] : {std::pair{kToPfWindows, &toPf_}, std::pair{kToVfWindows, &toVf_}}) {
        if (offset < base || offset >= base + kSlots * kSlotStride || offset % 4 != 0) {
            continue;
        }
        const uint32_t slot = (offset - base) / kSlotStride;
        const uint32_t index = (offset - base) % kSlotStride / 4;
        // A slot spans 128 dwords but only the first 66 have storage. Offset 0x2A0108 gives index
        // 66 and is reported as no mailbox register.
        if (index >= kWords) {
            return false;
        }
        *box = &(*boxes)[slot];
        *word = index;
        return true;
    }
    return false;
}

PeMailbox::Box* PeMailbox::lengthOf(uint32_t offset, bool* toPf) {
    if (offset % 4 != 0) {
        return nullptr;
    }
    if (offset >= kToPfLengths && offset < kToPfLengths + 4 * kSlots) {
        *toPf = true;
        return &toPf_[(offset - kToPfLengths) / 4];
    }
    if (offset >= kToVfLengths && offset < kToVfLengths + 4 * kSlots) {
        *toPf = false;
        return &toVf_[(offset - kToVfLengths) / 4];
    }
    return nullptr;
}

bool PeMailbox::read(uint32_t offset, uint32_t* value) {
    if (offset == kPending) {
        uint32_t mask = 0;
        for (uint32_t slot = 0; slot < kSlots; ++slot) {
            mask |= toPf_[slot].length != 0 ? 1u << slot : 0;
        }
        *value = mask;
        return true;
    }
    Box* box = nullptr;
    uint32_t word = 0;
    if (windowOf(offset, &box, &word)) {
        *value = box->words[word];
        return true;
    }
    bool toPf = false;
    if ((box = lengthOf(offset, &toPf)) != nullptr) {
        *value = box->length;
        return true;
    }
    return false;
}

bool PeMailbox::write(uint32_t offset, uint32_t value) {
    Box* box = nullptr;
    uint32_t word = 0;
    if (windowOf(offset, &box, &word)) {
        // The message must not change under its receiver. The refusal shows only in the count: the
        // result stays true because the offset does belong to the mailbox.
        if (box->length != 0) {
            ++counts_.refused;
        } else {
            box->words[word] = value;
        }
        return true;
    }
    bool toPf = false;
    if ((box = lengthOf(offset, &toPf)) == nullptr) {
        return offset == kPending;  // read-only
    }
    // Tested ahead of the range check, which would otherwise refuse the 0 that frees the slot.
    if (value == 0) {
        box->length = 0;  // the receiver has taken the message
        return true;
    }
    if (box->length != 0 || value < kMinBytes || value > kMaxBytes) {
        ++counts_.refused;
        return true;
    }
    // Asked only once the length is acceptable, so a refused write uses up no knob count. After a
    // drop the length stays 0 and the slot still looks free to the sender.
    if (consume_("pe_mbx_drop")) {
        ++counts_.dropped;
        return true;
    }
    if (consume_("pe_mbx_spoil")) {
        // The message's last byte arrives inverted.
        const uint32_t last = value - 1;
        // For a length of 18 the last byte is number 17: dword 4, shifted by 8, so the mask is
        // 0xFF00.
        box->words[last / 4] ^= 0xFFu << (8 * (last % 4));
        ++counts_.spoiled;
    }
    box->length = value;
    ++(toPf ? counts_.toPf : counts_.toVf);
    return true;
}

// Empties both directions, while the counts run on across resets.
void PeMailbox::reset() {
    toPf_ = {};
    toVf_ = {};
}

}  // namespace hostsim::selk
