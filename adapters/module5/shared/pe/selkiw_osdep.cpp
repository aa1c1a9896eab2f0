// The protocol engine's services over the family's own (selk_osdep.h).
#include "shared/pe/selkiw_osdep.h"

#include <cstdarg>
#include <cstdio>

#include "kor_debug.h"
#include "shared/selk_osdep.h"

namespace {
constexpr uint32_t SELKIW_DEBUG_BUFFER = 500;

selkiw_status _selkiw_map_alloc(selk_status status) {
    if (status == SELK_SUCCESS) {
        return SELKIW_SUCCESS;
    }
    return status == SELK_ERR_NO_MEMORY ? SELKIW_ERR_NO_MEMORY : SELKIW_ERR_MEMORY;
}
}  // namespace

selkiw_status selkiw_allocate_dma_mem(selk_hw* hw, selkiw_dma_mem* mem, uint32_t size, uint32_t alignment) {
    if (mem == nullptr) {
        return SELKIW_ERR_MEMORY;
    }
    selk_dma_mem block = {};
    const selkiw_status status = _selkiw_map_alloc(selk_allocate_dma_memory(hw, &block, 0, size, alignment));
    if (status == SELKIW_SUCCESS) {
        mem->va = block.va;
        mem->pa = block.pa;
        mem->size = block.size;
    }
    return status;
}

selkiw_status selkiw_free_dma_mem(selk_hw* hw, selkiw_dma_mem* mem) {
    if (mem == nullptr) {
        return SELKIW_ERR_MEMORY;
    }
    selk_dma_mem block = {mem->va, mem->pa, mem->size};
    if (selk_free_dma_memory(hw, &block) != SELK_SUCCESS) {
        return SELKIW_ERR_MEMORY;
    }
    *mem = {};
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_allocate_virt_mem(selk_hw* hw, selkiw_virt_mem* mem, uint32_t size) {
    if (mem == nullptr) {
        return SELKIW_ERR_MEMORY;
    }
    selk_virt_mem block = {};
    const selkiw_status status = _selkiw_map_alloc(selk_allocate_virtual_memory(hw, &block, size));
    if (status == SELKIW_SUCCESS) {
        selk_memset(block.va, 0, size, SELK_NONDMA_MEM);
        mem->va = block.va;
        mem->size = block.size;
    }
    return status;
}

selkiw_status selkiw_free_virt_mem(selk_hw* hw, selkiw_virt_mem* mem) {
    if (mem == nullptr) {
        return SELKIW_ERR_MEMORY;
    }
    selk_virt_mem block = {mem->va, mem->size};
    if (selk_free_virtual_memory(hw, &block) != SELK_SUCCESS) {
        return SELKIW_ERR_MEMORY;
    }
    *mem = {};
    return SELKIW_SUCCESS;
}

void selkiw_put64(selk_hw* hw, void* base, uint32_t index, uint64_t value) {
    selk_dma_copy(hw, static_cast<uint8_t*>(base) + 8ull * index, &value, 8, SELK_NONDMA_TO_DMA);
}

uint64_t selkiw_get64(selk_hw* hw, const void* base, uint32_t index) {
    uint64_t value = 0;
    selk_dma_copy(hw, &value, static_cast<const uint8_t*>(base) + 8ull * index, 8, SELK_DMA_TO_NONDMA);
    return value;
}

void selkiw_clear(selk_hw* hw, void* base, uint32_t length) { selk_dma_fill(hw, base, 0, length); }

uint32_t selkiw_rd32(selk_hw* hw, uint32_t reg) { return selk_rd32(hw, reg); }

void selkiw_wr32(selk_hw* hw, uint32_t reg, uint32_t value) { selk_wr32(hw, reg, value); }

void selkiw_debug_print(selkiw_sc_dev*, uint32_t, const char* format, ...) {
    if (format == nullptr || !KorIsDebugClassEnabled(SELK_DEBUG_CLASS)) {
        return;
    }
    char text[SELKIW_DEBUG_BUFFER] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    KorDebugPrint(SELK_DEBUG_CLASS, "%s", text);
}

void selkiw_debug_dump(selkiw_sc_dev*, uint32_t, const char*, const void*, uint32_t) {}

void selkiw_usec_delay(uint32_t microseconds) { selk_usec_delay(microseconds); }
