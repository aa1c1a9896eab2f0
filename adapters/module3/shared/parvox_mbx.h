// The mailbox between a 10-gigabit physical function and each of its virtual functions: short
// messages (at most 16 words) in a buffer of device memory that both sides see, handed over
// with the request, acknowledge and ownership bits of each side's control register. A generic
// layer checks the call and runs the operation record of the mailbox id; the physical-function
// and virtual-function operation sets come in a current and a legacy form.
#pragma once

#include <cstdint>

#include "parvox_type.h"

// ---- Registers ------------------------------------------------------------------------------------
// Physical-function side, for virtual function v.
constexpr uint32_t PARVOX_PFMAILBOX_BASE = 0x4B00;  // + 4v
constexpr uint32_t PARVOX_PFMBMEM_BASE = 0x13000;   // + 64v + 4i
constexpr uint32_t PARVOX_PFMBMEM_STRIDE = 64;
constexpr uint32_t PARVOX_MBVFICR_BASE = 0x0710;  // + 4 (v / 16)
constexpr uint32_t PARVOX_MBVFICR_VFS = 16;       // virtual functions per cause register
constexpr uint32_t PARVOX_MBVFICR_ACK_SHIFT = 16;
constexpr uint32_t PARVOX_VFLRE_TQB_LOW = 0x0600;   // tqb, v below 32
constexpr uint32_t PARVOX_VFLRE_TQB_HIGH = 0x01C0;  // tqb, v from 32
constexpr uint32_t PARVOX_VFLREC_BASE = 0x0700;     // + 4 (v / 32): the events of the later types, and their clear
constexpr uint32_t PARVOX_VFLRE_VFS = 32;

constexpr uint32_t PARVOX_PFMAILBOX_STS = 0x1;  // message sent by the physical function
constexpr uint32_t PARVOX_PFMAILBOX_ACK = 0x2;  // acknowledge to the virtual function
constexpr uint32_t PARVOX_PFMAILBOX_VFU = 0x4;  // the virtual function owns the buffer
constexpr uint32_t PARVOX_PFMAILBOX_PFU = 0x8;  // the physical function owns the buffer

// Virtual-function side (offsets of the virtual function's own register space).
constexpr uint32_t PARVOX_VFMAILBOX = 0x02FC;
constexpr uint32_t PARVOX_VFMBMEM = 0x0200;  // + 4i
constexpr uint32_t PARVOX_VFMAILBOX_REQ = 0x1;
constexpr uint32_t PARVOX_VFMAILBOX_ACK = 0x2;
constexpr uint32_t PARVOX_VFMAILBOX_VFU = 0x4;
constexpr uint32_t PARVOX_VFMAILBOX_PFU = 0x8;
constexpr uint32_t PARVOX_VFMAILBOX_PFSTS = 0x10;  // a message from the physical function
constexpr uint32_t PARVOX_VFMAILBOX_PFACK = 0x20;  // an acknowledge from the physical function
constexpr uint32_t PARVOX_VFMAILBOX_RSTI = 0x40;   // reset in progress
constexpr uint32_t PARVOX_VFMAILBOX_RSTD = 0x80;   // reset done
// The bits that clear when read, kept in `mbx.vf_mailbox_bits` until a check consumes them.
constexpr uint32_t PARVOX_VFMAILBOX_R2C_BITS = PARVOX_VFMAILBOX_PFSTS | PARVOX_VFMAILBOX_PFACK | PARVOX_VFMAILBOX_RSTD;

// Message word 0: the type in bits 0-15, a small argument in bits 16-23, and the flags.
constexpr uint32_t PARVOX_VT_MSGTYPE_CTS = 0x20000000;   // clear to send
constexpr uint32_t PARVOX_VT_MSGTYPE_NACK = 0x40000000;  // refused
constexpr uint32_t PARVOX_VT_MSGTYPE_ACK = 0x80000000;   // accepted
constexpr uint32_t PARVOX_VF_RESET = 0x01;
constexpr uint32_t PARVOX_VF_SET_MAC_ADDR = 0x02;
constexpr uint32_t PARVOX_VF_RESET_REPLY_WORDS = 4;

// Counters of `mbx.stats`.
enum parvox_mbx_stat : uint32_t {
    PARVOX_MBX_STAT_MSGS_TX = 0,
    PARVOX_MBX_STAT_MSGS_RX = 1,
    PARVOX_MBX_STAT_ACKS = 2,
    PARVOX_MBX_STAT_REQS = 3,
    PARVOX_MBX_STAT_RSTS = 4,
};

// ---- Generic layer --------------------------------------------------------------------------------
int parvox_read_mbx(parvox_hw* hw, uint32_t* message, uint16_t size, uint16_t id);
int parvox_write_mbx(parvox_hw* hw, uint32_t* message, uint16_t size, uint16_t id);
int parvox_check_for_msg(parvox_hw* hw, uint16_t id);
int parvox_check_for_ack(parvox_hw* hw, uint16_t id);
int parvox_check_for_rst(parvox_hw* hw, uint16_t id);
int parvox_clear_mbx(parvox_hw* hw, uint16_t id);
int parvox_poll_for_msg(parvox_hw* hw, uint16_t id);
int parvox_poll_for_ack(parvox_hw* hw, uint16_t id);
int parvox_poll_mbx(parvox_hw* hw, uint32_t* message, uint16_t size, uint16_t id);

// ---- Operation sets -------------------------------------------------------------------------------
// The physical function's sets in record id (current and legacy).
void parvox_init_mbx_ops_pf(parvox_hw* hw, uint16_t id);
void parvox_init_mbx_ops_pf_legacy(parvox_hw* hw, uint16_t id);
// The parameters with the current physical-function set in record id (MAC types with a
// mailbox only).
int parvox_init_mbx_params_pf_id(parvox_hw* hw, uint16_t id);
// A virtual function's record 0: the legacy or the current set, the size, the counters, the
// poll count and its delay.
int parvox_init_mbx_params_vf_legacy(parvox_hw* hw);
int parvox_init_mbx_params_vf(parvox_hw* hw);
// Whether the shared-code MAC type has a physical-function mailbox.
bool parvox_mbx_pf_supported(uint32_t mac_type);
