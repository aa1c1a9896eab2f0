// The PF/VF channel carried by the adapter's mailbox: one slot per VF number, a message window
// and a length register in each direction. A sender waits until the slot's length register
// reads 0 (the last message taken), writes its message as little-endian dwords into the window
// and then its length; a receiver reads the length and the window and writes 0 to free the slot.
// The PF finds the slots holding a message for it in the pending register.
//
// A VF's send waits for its answer: while its slot toward it is empty it lets the far end run
// (the owner's service routine, standing in for the PF's interrupt) and polls on the clock; the
// answer is handed to the VF's `vchnl_recv` before the send returns.
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_type.h"

// Placeholders: the mailbox's register offsets are not given by the engine's description.
constexpr uint32_t SELKIW_REG_MBX_TO_PF_WINDOW = 0x2A0000;  // + SELKIW_MBX_SLOT_STRIDE x slot
constexpr uint32_t SELKIW_REG_MBX_TO_VF_WINDOW = 0x2A4000;
constexpr uint32_t SELKIW_MBX_SLOT_STRIDE = 0x200;
constexpr uint32_t SELKIW_REG_MBX_TO_PF_LENGTH = 0x2A8000;  // + 4 x slot
constexpr uint32_t SELKIW_REG_MBX_TO_VF_LENGTH = 0x2A8100;
constexpr uint32_t SELKIW_REG_MBX_PENDING = 0x2A8200;  // bit n: slot n holds a message for the PF
constexpr uint32_t SELKIW_MBX_SLOTS = 32;
// How long a sender waits for its slot and a VF for its answer (placeholders): polls a
// SELKIW_MBX_POLL_US apart.
constexpr uint32_t SELKIW_MBX_POLLS = 100;
constexpr uint32_t SELKIW_MBX_POLL_US = 100;

// The VF end of the mailbox, given as the VF device record's `vchnl_context`.
struct selkiw_vchnl_mailbox {
    selk_hw* hw;                     // the registers the mailbox is reached through
    uint32_t slot;                   // the VF's number
    void (*service)(void* context);  // lets the far end run while the VF waits (may be null)
    void* service_context;
};

// `vchnl_send` of a VF (through its `vchnl_context`) and of a PF (through its own registers).
selkiw_status selkiw_vchnl_mailbox_vf_send(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* msg, uint16_t len);
selkiw_status selkiw_vchnl_mailbox_pf_send(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* msg, uint16_t len);
// Hands every message waiting for the PF to its `vchnl_recv` (with the slot as VF number) and
// frees the slots; returns how many it handed on.
uint32_t selkiw_vchnl_mailbox_pf_poll(selkiw_sc_dev* dev);
