// The protocol engine's services: its memory hooks over the family's DMA and heap memory, the
// 64-bit word access to engine-visible memory (one 8-byte copy per word, never a plain
// dereference), its registers by PF or VF kind, the debug print and the delays.
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_type.h"

selkiw_status selkiw_allocate_dma_mem(selk_hw* hw, selkiw_dma_mem* mem, uint32_t size, uint32_t alignment);
selkiw_status selkiw_free_dma_mem(selk_hw* hw, selkiw_dma_mem* mem);
// Zero-filled.
selkiw_status selkiw_allocate_virt_mem(selk_hw* hw, selkiw_virt_mem* mem, uint32_t size);
selkiw_status selkiw_free_virt_mem(selk_hw* hw, selkiw_virt_mem* mem);

// Word `index` of engine-visible memory at `base`.
void selkiw_put64(selk_hw* hw, void* base, uint32_t index, uint64_t value);
uint64_t selkiw_get64(selk_hw* hw, const void* base, uint32_t index);
// Clears engine-visible memory through the kernel-memory fill.
void selkiw_clear(selk_hw* hw, void* base, uint32_t length);

uint32_t selkiw_rd32(selk_hw* hw, uint32_t reg);
void selkiw_wr32(selk_hw* hw, uint32_t reg, uint32_t value);
inline uint32_t selkiw_reg_of(const selkiw_reg& reg, bool is_pf) { return is_pf ? reg.pf : reg.vf; }

void selkiw_debug_print(selkiw_sc_dev* dev, uint32_t category, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void selkiw_debug_dump(selkiw_sc_dev* dev, uint32_t category, const char* title, const void* buffer, uint32_t length);
void selkiw_usec_delay(uint32_t microseconds);

// Bits hi:lo of a word, and a value placed at bit lo.
constexpr uint64_t selkiw_bits(uint64_t word, uint32_t hi, uint32_t lo) {
    return (word >> lo) & (hi - lo >= 63 ? ~0ull : ((1ull << (hi - lo + 1)) - 1));
}
constexpr uint64_t selkiw_field(uint64_t value, uint32_t hi, uint32_t lo) {
    return (value & (hi - lo >= 63 ? ~0ull : ((1ull << (hi - lo + 1)) - 1))) << lo;
}
