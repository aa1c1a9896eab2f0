// The OS-dependent services of the 40-gigabit shared code: DMA and virtual memory, copies,
// the lock hooks, the debug print, register access, delays, and the one entry through which
// every admin command is sent (selk_osdep_send_aq_cmd). The module fills the record's
// `osdep` services when it creates the hardware record; an empty entry takes the default
// (see selk_osdep_services in selk_type.h).
#pragma once

#include <cstdint>

#include "selk_type.h"

// ---- Memory ----------------------------------------------------------------------------------
// DMA memory: size 0, no record or no adapter behind hw (without an alloc_dma service): -5;
// failure -18. The record receives address, bus address and size.
selk_status selk_allocate_dma_memory(selk_hw* hw, selk_dma_mem* mem, uint32_t unused, uint32_t size,
                                     uint32_t alignment);
selk_status selk_free_dma_memory(selk_hw* hw, selk_dma_mem* mem);
// Zeroed heap memory: size 0, no adapter or no record: -5; failure -18.
selk_status selk_allocate_virtual_memory(selk_hw* hw, selk_virt_mem* mem, uint32_t size);
selk_status selk_free_virtual_memory(selk_hw* hw, selk_virt_mem* mem);
// Directions SELK_NONDMA_TO_NONDMA .. SELK_DMA_TO_NONDMA; others (and null pointers) do nothing.
void selk_memcpy(void* destination, const void* source, uint32_t length, uint32_t direction);
// Kinds SELK_NONDMA_MEM (plain) and SELK_DMA_MEM (kernel fill); others do nothing.
void selk_memset(void* buffer, uint8_t value, uint32_t length, uint32_t kind);

// Copies into and out of DMA memory and fills of it. Memory that the module's alloc_dma
// service handed out is the host's own and is copied plainly; device DMA memory of the access
// layer goes through selk_memcpy / selk_memset with the direction given.
void selk_dma_copy(selk_hw* hw, void* destination, const void* source, uint32_t length, uint32_t direction);
void selk_dma_fill(selk_hw* hw, void* buffer, uint8_t value, uint32_t length);

// ---- Lock hooks (empty: single-threaded) ------------------------------------------------------
void selk_init_lock(selk_lock* lock);
void selk_acquire_lock(selk_lock* lock);
void selk_release_lock(selk_lock* lock);
void selk_destroy_lock(selk_lock* lock);

// ---- Debug print -------------------------------------------------------------------------------
// Formats into a 500-byte buffer (longer output is cut) and prints it under debug class 0x40;
// the mask is not used.
void selk_debug(selk_hw* hw, uint32_t mask, const char* format, ...) __attribute__((format(printf, 3, 4)));

// ---- Registers and delays ----------------------------------------------------------------------
// Through the access layer's register operations on hw->adapter (a failed read gives 0).
uint32_t selk_rd32(selk_hw* hw, uint32_t reg);
void selk_wr32(selk_hw* hw, uint32_t reg, uint32_t value);
void selk_usec_delay(uint32_t microseconds);
void selk_msec_delay(uint32_t milliseconds);

// ---- Sending ---------------------------------------------------------------------------------------
// The shared code's only way to send: the module's route (hw->osdep.send_aq_cmd) when it has
// installed one, else selk_asq_send_command on the rings.
selk_status selk_osdep_send_aq_cmd(selk_hw* hw, selk_aq_desc* desc, void* buffer, uint16_t buffer_size,
                                   selk_asq_cmd_details* details);
