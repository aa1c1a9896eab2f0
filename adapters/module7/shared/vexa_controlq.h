// The control queues of the 100-gigabit adapter: register sets of the nine queue kinds,
// ring bring-up and shutdown, the synchronous send with its write-back poll, reclaiming of
// send slots and taking events from a receive ring.
#pragma once

#include <cstdint>

#include "vexa_registers.h"
#include "vexa_type.h"

constexpr uint32_t VEXA_CQ_LEN_MASK = 0x3FF;
constexpr uint32_t VEXA_CQ_ENABLE = 0x80000000;
constexpr uint32_t VEXA_CQ_CRITICAL = 0x40000000;
constexpr uint32_t VEXA_CQ_HEAD_MASK = 0x3FF;
constexpr uint32_t VEXA_SQ_POLLS_DEFAULT = 100000;
constexpr uint32_t VEXA_SQ_POLLS_HAPS = 1000000;
constexpr uint32_t VEXA_SQ_POLLS_VELOCE = 6000000;
constexpr uint32_t VEXA_ADMINQ_INIT_ROUNDS = 11;

constexpr uint16_t VEXA_AQC_QUEUE_SHUTDOWN = 0x0003;

void vexa_fill_default_direct_desc(vexa_aq_desc* desc, uint16_t opcode);
const char* vexa_ctl_q_name(uint32_t kind);
// The record of a queue kind inside the hardware record; null for kinds 0 and above 9.
vexa_ctl_q_info* vexa_ctl_q_record(vexa_hw* hw, uint32_t kind);

void vexa_ctl_q_init_regs(vexa_hw* hw, uint32_t kind);
int vexa_init_ctrlq(vexa_hw* hw, uint32_t kind);
void vexa_shutdown_ctrlq(vexa_hw* hw, uint32_t kind);
int vexa_init_all_ctrlq(vexa_hw* hw);
void vexa_shutdown_all_ctrlq(vexa_hw* hw);
int vexa_open_all_ctrlq(vexa_hw* hw);
void vexa_close_all_ctrlq(vexa_hw* hw);
int vexa_shutdown_sq(vexa_hw* hw, vexa_ctl_q_info* cq);
int vexa_shutdown_rq(vexa_hw* hw, vexa_ctl_q_info* cq);

int vexa_sq_send_cmd(vexa_hw* hw, vexa_ctl_q_info* cq, vexa_aq_desc* desc, void* buffer, uint16_t buffer_size,
                     vexa_aq_desc* out_desc);
int vexa_sq_send_cmd_nolock(vexa_hw* hw, vexa_ctl_q_info* cq, vexa_aq_desc* desc, void* buffer, uint16_t buffer_size,
                            vexa_aq_desc* out_desc);
uint16_t vexa_clean_sq(vexa_hw* hw, vexa_ctl_q_info* cq);
bool vexa_sq_head_caught_up(vexa_hw* hw, vexa_ctl_q_info* cq);
bool vexa_sq_is_enabled(vexa_hw* hw, vexa_ctl_q_info* cq);
int vexa_receive_cq_event(vexa_hw* hw, vexa_ctl_q_info* cq, vexa_cq_event* event, uint16_t* pending);
// A queue whose registers were reset below the host starts again from slot 0 of both rings:
// positions cleared and every receive slot armed afresh for the firmware.
void vexa_restart_rings(vexa_ctl_q_info* cq);
bool vexa_is_sideband_queue_supported(vexa_hw* hw);
int vexa_aq_queue_shutdown(vexa_hw* hw, vexa_ctl_q_info* cq, bool unloading);
void vexa_disable_cq_rings(vexa_hw* hw, vexa_ctl_q_info* cq);
void vexa_trace_cq_desc(vexa_hw* hw, const vexa_ctl_q_info* cq, const vexa_aq_desc* desc, const void* buffer,
                        uint16_t buffer_length, bool response);
// The same trace for a queue given by kind (the CSR mailbox traces as the admin queue).
void vexa_trace_desc_kind(vexa_hw* hw, uint32_t kind, const vexa_aq_desc* desc, const void* buffer,
                          uint16_t buffer_length, bool response);
