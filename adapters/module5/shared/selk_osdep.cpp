// The OS-dependent services of the 40-gigabit shared code: memory, copies, lock hooks, the
// debug print, register access, delays and the send entry.
#include "selk_osdep.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "selk_adminq.h"

namespace {
constexpr uint32_t SELK_DEBUG_BUFFER = 500;
}  // namespace

// ---- Memory ----------------------------------------------------------------------------------
selk_status selk_allocate_dma_memory(selk_hw* hw, selk_dma_mem* mem, uint32_t, uint32_t size, uint32_t alignment) {
    if (hw == nullptr || mem == nullptr || size == 0) {
        return SELK_ERR_PARAM;
    }
    uint64_t bus = 0;
    void* va = nullptr;
    if (hw->osdep.alloc_dma != nullptr) {
        va = hw->osdep.alloc_dma(hw, size, alignment, &bus);
    } else {
        if (hw->adapter == nullptr) {
            return SELK_ERR_PARAM;
        }
        va = _KorAllocateDeviceDmaMemory(hw->adapter, size, alignment, &bus, KOR_HERE);
    }
    if (va == nullptr) {
        return SELK_ERR_NO_MEMORY;
    }
    mem->va = va;
    mem->pa = bus;
    mem->size = size;
    return SELK_SUCCESS;
}

selk_status selk_free_dma_memory(selk_hw* hw, selk_dma_mem* mem) {
    if (hw == nullptr || mem == nullptr) {
        return SELK_ERR_PARAM;
    }
    if (mem->va != nullptr) {
        if (hw->osdep.free_dma != nullptr) {
            hw->osdep.free_dma(hw, mem->va);
        } else if (hw->adapter != nullptr) {
            _KorFreeDeviceDmaMemory(hw->adapter, mem->va, KOR_HERE);
        } else {
            return SELK_ERR_PARAM;
        }
    }
    mem->va = nullptr;
    mem->pa = 0;
    mem->size = 0;
    return SELK_SUCCESS;
}

selk_status selk_allocate_virtual_memory(selk_hw* hw, selk_virt_mem* mem, uint32_t size) {
    if (hw == nullptr || mem == nullptr || size == 0 || hw->adapter == nullptr) {
        return SELK_ERR_PARAM;
    }
    void* va = KOR_ALLOCATE(size);
    if (va == nullptr) {
        return SELK_ERR_NO_MEMORY;
    }
    mem->va = va;
    mem->size = size;
    return SELK_SUCCESS;
}

selk_status selk_free_virtual_memory(selk_hw* hw, selk_virt_mem* mem) {
    if (hw == nullptr || mem == nullptr) {
        return SELK_ERR_PARAM;
    }
    KOR_FREE(mem->va);
    mem->va = nullptr;
    mem->size = 0;
    return SELK_SUCCESS;
}

void selk_memcpy(void* destination, const void* source, uint32_t length, uint32_t direction) {
    if (destination == nullptr || source == nullptr) {
        return;
    }
    switch (direction) {
    case SELK_NONDMA_TO_NONDMA: memcpy(destination, source, length); break;
    case SELK_NONDMA_TO_DMA: KorUtoKMemcpy(destination, source, length); break;
    case SELK_DMA_TO_DMA: KorKtoKMemcpy(destination, source, length); break;
    case SELK_DMA_TO_NONDMA: KorKtoUMemcpy(destination, source, length); break;
    default: break;
    }
}

void selk_memset(void* buffer, uint8_t value, uint32_t length, uint32_t kind) {
    if (buffer == nullptr) {
        return;
    }
    if (kind == SELK_NONDMA_MEM) {
        memset(buffer, value, length);
    } else if (kind == SELK_DMA_MEM) {
        KorKMemset(buffer, value, length);
    }
}

void selk_dma_copy(selk_hw* hw, void* destination, const void* source, uint32_t length, uint32_t direction) {
    if (hw != nullptr && hw->osdep.alloc_dma != nullptr) {
        direction = SELK_NONDMA_TO_NONDMA;
    }
    selk_memcpy(destination, source, length, direction);
}

void selk_dma_fill(selk_hw* hw, void* buffer, uint8_t value, uint32_t length) {
    selk_memset(buffer, value, length,
                hw != nullptr && hw->osdep.alloc_dma != nullptr ? SELK_NONDMA_MEM : SELK_DMA_MEM);
}

// ---- Lock hooks ---------------------------------------------------------------------------------
void selk_init_lock(selk_lock*) {}
void selk_acquire_lock(selk_lock*) {}
void selk_release_lock(selk_lock*) {}
void selk_destroy_lock(selk_lock*) {}

// ---- Debug print ---------------------------------------------------------------------------------
void selk_debug(selk_hw*, uint32_t, const char* format, ...) {
    if (format == nullptr || !KorIsDebugClassEnabled(SELK_DEBUG_CLASS)) {
        return;  // nobody reads the text: it is not built
    }
    char text[SELK_DEBUG_BUFFER] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The shared code's text is an argument, never a format of its own.
    KorDebugPrint(SELK_DEBUG_CLASS, "%s", text);
}

// ---- Registers and delays ---------------------------------------------------------------------------
uint32_t selk_rd32(selk_hw* hw, uint32_t reg) { return KorReadMacRegister32Value(hw->adapter, reg); }

void selk_wr32(selk_hw* hw, uint32_t reg, uint32_t value) { KorWriteMacRegister32(hw->adapter, reg, value); }

void selk_usec_delay(uint32_t microseconds) { KorDelayMicroseconds(microseconds); }

void selk_msec_delay(uint32_t milliseconds) { KorDelayMilliseconds(milliseconds); }

// ---- Sending ------------------------------------------------------------------------------------------
selk_status selk_osdep_send_aq_cmd(selk_hw* hw, selk_aq_desc* desc, void* buffer, uint16_t buffer_size,
                                   selk_asq_cmd_details* details) {
    if (hw == nullptr || desc == nullptr) {
        return SELK_ERR_PARAM;
    }
    if (hw->osdep.send_aq_cmd != nullptr) {
        return hw->osdep.send_aq_cmd(hw, desc, buffer, buffer_size, details);
    }
    return selk_asq_send_command(hw, desc, buffer, buffer_size, details);
}
