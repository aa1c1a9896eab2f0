// The PF/VF channel over the adapter's mailbox (selkiw_vchnl_mailbox.h).
#include "shared/pe/selkiw_vchnl_mailbox.h"

#include <cstring>

#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_vchnl.h"

namespace {

constexpr uint32_t DWORD_BYTES = 4;

// Gives the byte address of one dword in a slot's window: slot 3, word 2 of the window at 0x2A0000
// is 0x2A0000 + 0x600 + 8 = 0x2A0608. The longest message, 264 bytes, stays well inside the
// 0x200-byte stride, so slots do not overlap.
uint32_t _window(uint32_t base, uint32_t slot, uint32_t word) {
    return base + slot * SELKIW_MBX_SLOT_STRIDE + word * DWORD_BYTES;
}

// Waits for the slot's length register to read 0; false when it never does.
bool _slot_free(selk_hw* hw, uint32_t length_reg) {
    // 100 polls 100 us apart bound the wait to about 10 ms plus the register reads.
    for (uint32_t i = 0; i < SELKIW_MBX_POLLS; ++i) {
        if (selkiw_rd32(hw, length_reg) == 0) {
            return true;
        }
        selkiw_usec_delay(SELKIW_MBX_POLL_US);
    }
    return false;
}

// The size and pointer checks and the wait for the slot come before the first register write, so a
// refused message leaves the window as it was.
selkiw_status _put_message(selk_hw* hw, uint32_t window, uint32_t length_reg, uint32_t slot, const uint8_t* msg,
                           uint16_t len) {
    if (hw == nullptr || msg == nullptr || len < SELKIW_VCHNL_HEADER_BYTES || len > SELKIW_VCHNL_MAX_MSG_BYTES) {
        return SELKIW_ERR_INVALID_SIZE;
    }
    if (!_slot_free(hw, length_reg)) {
        return SELKIW_ERR_TIMEOUT;
    }
    for (uint32_t word = 0; word * DWORD_BYTES < len; ++word) {
        uint8_t bytes[DWORD_BYTES] = {};
        const uint32_t at = word * DWORD_BYTES;
        // The last dword is padded with zeros when the length is no multiple of 4: a 17-byte
        // message takes five dwords, the fifth holding one byte and three zeros.
        memcpy(bytes, msg + at, len - at < DWORD_BYTES ? len - at : DWORD_BYTES);
        const uint32_t value =
            (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
        selkiw_wr32(hw, _window(window, slot, word), value);
    }
    // The length goes last because a nonzero length is what announces the message; written
    // earlier, it would let the receiver read a half-filled window. It is at least 16 here, so it
    // cannot be mistaken for a free slot.
    selkiw_wr32(hw, length_reg, len);
    return SELKIW_SUCCESS;
}

// Reads the message standing in a slot (its length checked against the message limits) and
// frees the slot; 0 when none or one of a length no message has (dropped).
uint16_t _take_message(selk_hw* hw, uint32_t window, uint32_t length_reg, uint32_t slot, uint8_t* msg) {
    const uint32_t len = selkiw_rd32(hw, length_reg);
    if (len == 0) {
        return 0;
    }
    // The upper bound also protects `msg`, which both callers size to the longest message. An
    // unusable length skips the copy but still frees the slot below, so it cannot block the
    // channel.
    const bool usable = len >= SELKIW_VCHNL_HEADER_BYTES && len <= SELKIW_VCHNL_MAX_MSG_BYTES;
    for (uint32_t word = 0; usable && word * DWORD_BYTES < len; ++word) {
        const uint32_t value = selkiw_rd32(hw, _window(window, slot, word));
        const uint32_t at = word * DWORD_BYTES;
        for (uint32_t b = 0; b < DWORD_BYTES && at + b < len; ++b) {
            msg[at + b] = (uint8_t)(value >> (8 * b));
        }
    }
    // Freed only after the copy, since the sender may overwrite the window as soon as this reads
    // 0.
    selkiw_wr32(hw, length_reg, 0);
    return usable ? (uint16_t)len : 0;
}

}  // namespace

// The VF number argument is ignored: the slot comes from the mailbox record in `vchnl_context`.
selkiw_status selkiw_vchnl_mailbox_vf_send(selkiw_sc_dev* dev, uint32_t, const uint8_t* msg, uint16_t len) {
    const selkiw_vchnl_mailbox* mbx =
        dev != nullptr ? static_cast<const selkiw_vchnl_mailbox*>(dev->vchnl_context) : nullptr;
    if (mbx == nullptr || mbx->slot >= SELKIW_MBX_SLOTS) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_status status =
        _put_message(mbx->hw, SELKIW_REG_MBX_TO_PF_WINDOW, SELKIW_REG_MBX_TO_PF_LENGTH + DWORD_BYTES * mbx->slot,
                     mbx->slot, msg, len);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    // The answer: the far end runs, the VF's slot toward it is polled on the clock.
    const uint32_t answer_reg = SELKIW_REG_MBX_TO_VF_LENGTH + DWORD_BYTES * mbx->slot;
    // The service routine runs before each look at the register, so an answer it produces is found
    // in the same pass without a delay.
    for (uint32_t i = 0; i < SELKIW_MBX_POLLS; ++i) {
        if (mbx->service != nullptr) {
            mbx->service(mbx->service_context);
        }
        uint8_t answer[SELKIW_VCHNL_MAX_MSG_BYTES] = {};
        if (selkiw_rd32(mbx->hw, answer_reg) != 0) {
            const uint16_t got = _take_message(mbx->hw, SELKIW_REG_MBX_TO_VF_WINDOW, answer_reg, mbx->slot, answer);
            if (got != 0 && dev->vchnl_recv != nullptr) {
                dev->vchnl_recv(dev, mbx->slot, answer, got);
            }
            return SELKIW_SUCCESS;
        }
        selkiw_usec_delay(SELKIW_MBX_POLL_US);
    }
    return SELKIW_SUCCESS;  // no answer: the request finds none and says so
}

selkiw_status selkiw_vchnl_mailbox_pf_send(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* msg, uint16_t len) {
    if (dev == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (vf_id >= SELKIW_MBX_SLOTS) {
        return SELKIW_ERR_INVALID_VF_ID;
    }
    return _put_message(dev->hw, SELKIW_REG_MBX_TO_VF_WINDOW, SELKIW_REG_MBX_TO_VF_LENGTH + DWORD_BYTES * vf_id, vf_id,
                        msg, len);
}

uint32_t selkiw_vchnl_mailbox_pf_poll(selkiw_sc_dev* dev) {
    if (dev == nullptr || dev->hw == nullptr || dev->vchnl_recv == nullptr) {
        return 0;
    }
    // Read once per call: a message that arrives after this read is left for the next poll.
    const uint32_t pending = selkiw_rd32(dev->hw, SELKIW_REG_MBX_PENDING);
    uint32_t handled = 0;
    for (uint32_t slot = 0; slot < SELKIW_MBX_SLOTS; ++slot) {
        if ((pending & (1u << slot)) == 0) {
            continue;
        }
        uint8_t msg[SELKIW_VCHNL_MAX_MSG_BYTES] = {};
        const uint16_t len = _take_message(dev->hw, SELKIW_REG_MBX_TO_PF_WINDOW,
                                           SELKIW_REG_MBX_TO_PF_LENGTH + DWORD_BYTES * slot, slot, msg);
        if (len != 0) {
            // The slot is already free and the message is a local copy, so the handler must not
            // keep the pointer after it returns. Dropped messages are not counted.
            dev->vchnl_recv(dev, slot, msg, len);
            ++handled;
        }
    }
    return handled;
}
