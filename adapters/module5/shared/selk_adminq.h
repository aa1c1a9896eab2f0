// The admin queue transport of the 40-gigabit adapter: ring memory and registers, bring-up
// and shut-down, sending one command and waiting for its completion, retiring completed
// commands, taking events off the receive ring, and the capability flags derived from the
// firmware's API version.
#pragma once

#include <cstdint>

#include "selk_type.h"

constexpr uint32_t SELK_ASQ_TIMEOUT_US = 500000;
constexpr uint32_t SELK_ASQ_TIMEOUT_SLOW_US = 40000000;  // device ids 0xF0A2, 0xF0A3, 0xFAFA
constexpr uint32_t SELK_ASQ_POLL_US = 50;
constexpr uint32_t SELK_AQ_ALIGNMENT = 4096;
constexpr uint32_t SELK_INIT_VERSION_TRIES = 10;
constexpr uint32_t SELK_INIT_VERSION_RETRY_MS = 100;
constexpr uint32_t SELK_CLEAN_LIMIT = 1024;  // next-to-clean is only followed below it
constexpr uint32_t SELK_SLOW_SEND_DELAY_MS = 10;

// Bring-up and shut-down.
selk_status selk_init_adminq(selk_hw* hw);
selk_status selk_shutdown_adminq(selk_hw* hw);
selk_status selk_init_asq(selk_hw* hw);
selk_status selk_init_arq(selk_hw* hw);
selk_status selk_shutdown_asq(selk_hw* hw);
selk_status selk_shutdown_arq(selk_hw* hw);
// Chooses the register set: VF for MAC types 2 and 4, tools with the tools-queue flag, else PF.
void selk_adminq_init_regs(selk_hw* hw);
// Re-programs both rings after a reset without reallocating; the receive ring's check result.
selk_status selk_resume_aq(selk_hw* hw);
// Writes 0 to both length registers and waits 2 ms.
void selk_disable_adminq(selk_hw* hw);
// Recomputes the capability flag word from MAC type and API version.
void selk_set_hw_flags(selk_hw* hw);
bool selk_check_asq_alive(selk_hw* hw);

// Ring pieces (also used by the module's virtual-function admin queue).
selk_status selk_alloc_adminq_asq_ring(selk_hw* hw);
selk_status selk_alloc_adminq_arq_ring(selk_hw* hw);
selk_status selk_alloc_asq_bufs(selk_hw* hw);
selk_status selk_alloc_arq_bufs(selk_hw* hw);
void selk_free_adminq_asq(selk_hw* hw);
void selk_free_adminq_arq(selk_hw* hw);
void selk_free_asq_bufs(selk_hw* hw);
void selk_free_arq_bufs(selk_hw* hw);

// Sending.
void selk_fill_default_direct_desc(selk_aq_desc* desc, uint16_t opcode);
selk_status selk_asq_send_command(selk_hw* hw, selk_aq_desc* desc, void* buffer, uint16_t buffer_size,
                                  selk_asq_cmd_details* details);
selk_status selk_asq_send_command_status(selk_hw* hw, selk_aq_desc* desc, void* buffer, uint16_t buffer_size,
                                         selk_asq_cmd_details* details, uint32_t* last_status);
// Retires completed send descriptors; the number of free send descriptors.
uint16_t selk_clean_asq(selk_hw* hw);
bool selk_asq_done(selk_hw* hw);

// Receiving: one event off the receive ring; pending (may be null) gets the events still waiting.
selk_status selk_receive_arq_event(selk_hw* hw, selk_arq_event_info* event, uint16_t* pending);

// Queue shutdown command 0x0003 (parameter 0 = 1 when unloading).
selk_status selk_aq_queue_shutdown(selk_hw* hw, bool unloading);

// Prints one descriptor (and the first bytes of its buffer with mask bit 26) when `mask`
// shares a bit with the record's debug mask.
void selk_debug_aq(selk_hw* hw, uint32_t mask, const selk_aq_desc* desc, const void* buffer, uint16_t length);
