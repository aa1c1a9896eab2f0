// The OS-dependent layer of the 100-gigabit shared code: lists, memory with a copy
// direction, DMA regions, lock hooks, traces, register access, and the one entry through
// which every admin command is submitted (with the CSR mailbox transport).
#pragma once

#include <cstdint>

#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "vexa_registers.h"
#include "vexa_type.h"

// ---- Lists --------------------------------------------------------------------------------
void vexa_list_link_between(vexa_list_node* entry, vexa_list_node* prev, vexa_list_node* next);
void vexa_list_append(vexa_list_node* entry, vexa_list_node* head);
void vexa_init_list_head(vexa_list_node* head);
bool vexa_list_is_empty(const vexa_list_node* head);
void vexa_list_add(vexa_list_node* entry, vexa_list_node* node);
void vexa_list_push_front(vexa_list_node* entry, vexa_list_node* node);
void vexa_list_unlink(vexa_list_node* entry);
void vexa_list_move_all(vexa_list_node* source, vexa_list_node* destination);

// ---- Memory ---------------------------------------------------------------------------------
void vexa_copy_by_dir(void* destination, const void* source, uint32_t length, uint32_t direction);
void vexa_fill_by_dir(void* buffer, uint8_t value, uint32_t length, uint32_t direction);
void* vexa_dma_region_alloc(vexa_hw* hw, vexa_dma_region* region, uint32_t size);
void vexa_dma_region_free(vexa_hw* hw, vexa_dma_region* region);
void* vexa_heap_alloc(vexa_hw* hw, uint32_t size);
void* vexa_heap_alloc_array(vexa_hw* hw, uint32_t count, uint32_t size);
void vexa_heap_free(vexa_hw* hw, void* pointer);
// Directions 0 and 3 give heap memory, 1 and 2 DMA memory (the region receives it).
void* vexa_dup_by_dir(vexa_hw* hw, const void* source, uint32_t size, uint32_t direction, vexa_dma_region* region);

// ---- Lock hooks (empty: single-threaded) ------------------------------------------------------
void vexa_init_lock(vexa_lock* lock);
void vexa_acquire_lock(vexa_lock* lock);
void vexa_release_lock(vexa_lock* lock);
void vexa_destroy_lock(vexa_lock* lock);

// ---- Traces ---------------------------------------------------------------------------------
void vexa_trace(vexa_hw* hw, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vexa_trace_info(vexa_hw* hw, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vexa_trace_masked(vexa_hw* hw, uint64_t mask, const char* format, ...) __attribute__((format(printf, 3, 4)));
void vexa_trace_hex(vexa_hw* hw, uint64_t mask, uint32_t bytes_per_line, uint32_t group_size, const void* data,
                    uint32_t length);
uint32_t vexa_count_bits8(uint8_t value);
uint32_t vexa_count_bits32(uint32_t value);

// ---- Registers (through the access layer on the adapter handle) -------------------------------
// In line: the shared code reaches every register through them (a read that fails gives 0).
inline uint32_t vexa_rd32(vexa_hw* hw, uint32_t reg) { return KorReadMacRegister32Value(hw->adapter, reg); }
inline void vexa_wr32(vexa_hw* hw, uint32_t reg, uint32_t value) { KorWriteMacRegister32(hw->adapter, reg, value); }
void vexa_delay_ms(uint32_t ms);
void vexa_delay_us(uint32_t us);

// ---- CSR mailbox of the tools queue ----------------------------------------------------------
constexpr uint32_t VEXA_CSR_CTRL_PENDING = 0x2;
constexpr uint32_t VEXA_CSR_CTRL_STATUS = 0x4;
constexpr uint32_t VEXA_CSR_CTRL_EVENT = 0x8;
constexpr uint32_t VEXA_CSR_MAX_BUFFER = 4096;
constexpr uint32_t VEXA_CSR_FIRST_POLLS = 100000;
constexpr uint32_t VEXA_CSR_FIRST_POLLS_SLOW = 33333;  // get-version on device 0x1888
constexpr uint32_t VEXA_CSR_SECOND_POLLS = 150000;

int vexa_csr_send_cmd(vexa_hw* hw, vexa_aq_desc* desc, void* buffer, uint16_t buffer_size);

// ---- Submission wrapper ------------------------------------------------------------------------
constexpr uint32_t VEXA_SEND_BUSY_TRIES = 10;
constexpr uint32_t VEXA_SEND_BUSY_DELAY_MS = 100;
int vexa_osdep_send_aq_cmd(vexa_hw* hw, vexa_aq_desc* desc, void* buffer, uint16_t buffer_size, vexa_aq_desc* out_desc);

// Two helpers without caller.
int vexa_osdep_stub_one(uint16_t* out);
int vexa_osdep_stub_zero();
