// Lists, memory, traces and register access of the shared code's OS-dependent layer.
#include "vexa_osdep.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"

namespace {
constexpr uint32_t VEXA_TRACE_BUFFER = 500;
constexpr uint32_t VEXA_HEX_LINE = 128;
constexpr uint32_t VEXA_DMA_ALIGNMENT = 4096;

void _vexa_trace_v(const char* format, va_list args) {
    if (!KorIsDebugClassEnabled(VEXA_DEBUG_CLASS)) {
        return;  // nobody reads the text: it is not built
    }
    char text[VEXA_TRACE_BUFFER] = {};
    vsnprintf(text, sizeof(text), format, args);
    // The shared code's text is an argument, never a format of its own.
    KorDebugPrint(VEXA_DEBUG_CLASS, "%s", text);
}
}  // namespace

// ---- Lists ----------------------------------------------------------------------------------
void vexa_list_link_between(vexa_list_node* entry, vexa_list_node* prev, vexa_list_node* next) {
    next->prev = entry;
    entry->next = next;
    entry->prev = prev;
    prev->next = entry;
}

void vexa_list_append(vexa_list_node* entry, vexa_list_node* head) { vexa_list_link_between(entry, head->prev, head); }

void vexa_init_list_head(vexa_list_node* head) {
    head->next = head;
    head->prev = head;
}

bool vexa_list_is_empty(const vexa_list_node* head) { return head->next == head; }

void vexa_list_add(vexa_list_node* entry, vexa_list_node* node) { vexa_list_link_between(entry, node->prev, node); }

void vexa_list_push_front(vexa_list_node* entry, vexa_list_node* node) {
    vexa_list_link_between(entry, node, node->next);
}

void vexa_list_unlink(vexa_list_node* entry) {
    if (entry->next != nullptr && entry->prev != nullptr) {
        entry->next->prev = entry->prev;
        entry->prev->next = entry->next;
    }
    entry->next = nullptr;
    entry->prev = nullptr;
}

void vexa_list_move_all(vexa_list_node* source, vexa_list_node* destination) {
    if (vexa_list_is_empty(source)) {
        vexa_init_list_head(destination);
        return;
    }
    destination->next = source->next;
    destination->prev = source->prev;
    destination->next->prev = destination;
    destination->prev->next = destination;
    vexa_init_list_head(source);
}

// ---- Memory ---------------------------------------------------------------------------------
void vexa_copy_by_dir(void* destination, const void* source, uint32_t length, uint32_t direction) {
    if (destination == nullptr || source == nullptr) {
        return;
    }
    switch (direction) {
    case VEXA_COPY_NONDMA: memcpy(destination, source, length); break;
    case VEXA_COPY_USER_TO_KERNEL: KorUtoKMemcpy(destination, source, length); break;
    case VEXA_COPY_KERNEL_TO_KERNEL: KorKtoKMemcpy(destination, source, length); break;
    case VEXA_COPY_KERNEL_TO_USER: KorKtoUMemcpy(destination, source, length); break;
    default: break;
    }
}

void vexa_fill_by_dir(void* buffer, uint8_t value, uint32_t length, uint32_t direction) {
    if (buffer == nullptr) {
        return;
    }
    if (direction == VEXA_COPY_NONDMA) {
        memset(buffer, value, length);
    } else if (direction == VEXA_COPY_USER_TO_KERNEL) {
        KorKMemset(buffer, value, length);
    }
}

void* vexa_dma_region_alloc(vexa_hw* hw, vexa_dma_region* region, uint32_t size) {
    if (hw == nullptr || region == nullptr || size == 0 || hw->adapter == nullptr) {
        return nullptr;
    }
    uint64_t physical = 0;
    void* va = _KorAllocateDeviceDmaMemory(hw->adapter, size, VEXA_DMA_ALIGNMENT, &physical, KOR_HERE);
    if (va == nullptr) {
        return nullptr;
    }
    region->va = va;
    region->pa = physical;
    region->size = size;
    return va;
}

void vexa_dma_region_free(vexa_hw* hw, vexa_dma_region* region) {
    if (region == nullptr) {
        return;
    }
    if (region->va != nullptr && hw != nullptr) {
        _KorFreeDeviceDmaMemory(hw->adapter, region->va, KOR_HERE);
    }
    region->va = nullptr;
    region->pa = 0;
    region->size = 0;
}

void* vexa_heap_alloc(vexa_hw*, uint32_t size) { return KOR_ALLOCATE(size); }

void* vexa_heap_alloc_array(vexa_hw* hw, uint32_t count, uint32_t size) {
    if (size != 0 && count > UINT32_MAX / size) {
        return nullptr;
    }
    return vexa_heap_alloc(hw, count * size);
}

void vexa_heap_free(vexa_hw*, void* pointer) { KOR_FREE(pointer); }

void* vexa_dup_by_dir(vexa_hw* hw, const void* source, uint32_t size, uint32_t direction, vexa_dma_region* region) {
    void* copy = nullptr;
    switch (direction) {
    case VEXA_COPY_NONDMA:
    case VEXA_COPY_KERNEL_TO_USER: copy = vexa_heap_alloc(hw, size); break;
    case VEXA_COPY_USER_TO_KERNEL:
    case VEXA_COPY_KERNEL_TO_KERNEL: copy = vexa_dma_region_alloc(hw, region, size); break;
    default: return nullptr;
    }
    if (copy != nullptr) {
        vexa_copy_by_dir(copy, source, size, direction);
    }
    return copy;
}

// ---- Lock hooks -------------------------------------------------------------------------------
void vexa_init_lock(vexa_lock*) {}
void vexa_acquire_lock(vexa_lock*) {}
void vexa_release_lock(vexa_lock*) {}
void vexa_destroy_lock(vexa_lock*) {}

// ---- Traces ---------------------------------------------------------------------------------
void vexa_trace(vexa_hw*, const char* format, ...) {
    if (!KorIsDebugClassEnabled(VEXA_DEBUG_CLASS)) {
        return;  // the class is off: nothing is built
    }
    va_list args;
    va_start(args, format);
    _vexa_trace_v(format, args);
    va_end(args);
}

void vexa_trace_info(vexa_hw*, const char* format, ...) {
    va_list args;
    va_start(args, format);
    _vexa_trace_v(format, args);
    va_end(args);
}

void vexa_trace_masked(vexa_hw*, uint64_t, const char* format, ...) {
    va_list args;
    va_start(args, format);
    _vexa_trace_v(format, args);
    va_end(args);
}

void vexa_trace_hex(vexa_hw* hw, uint64_t, uint32_t bytes_per_line, uint32_t, const void* data, uint32_t length) {
    if (hw == nullptr || data == nullptr || length == 0 || bytes_per_line == 0 ||
        !KorIsDebugClassEnabled(VEXA_DEBUG_CLASS)) {
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t offset = 0; offset < length; offset += bytes_per_line) {
        char line[VEXA_HEX_LINE] = {};
        size_t used = (size_t)snprintf(line, sizeof(line), "0x%04X : ", offset);
        for (uint32_t i = offset; i < length && i < offset + bytes_per_line; ++i) {
            if (used + 6 >= sizeof(line)) {
                break;  // the line buffer is full; the rest of this line is cut
            }
            used += (size_t)snprintf(line + used, sizeof(line) - used, "0x%02X ", bytes[i]);
        }
        if (used + 2 <= sizeof(line)) {
            line[used] = '\n';
            line[used + 1] = '\0';
        }
        KorDebugPrint(VEXA_DEBUG_CLASS, "%s", line);
    }
}

uint32_t vexa_count_bits8(uint8_t value) { return (uint32_t)__builtin_popcount(value); }
uint32_t vexa_count_bits32(uint32_t value) { return (uint32_t)__builtin_popcount(value); }

// ---- Registers --------------------------------------------------------------------------------
void vexa_delay_ms(uint32_t ms) { KorDelayMilliseconds(ms); }
void vexa_delay_us(uint32_t us) { KorDelayMicroseconds(us); }

int vexa_osdep_stub_one(uint16_t* out) {
    if (out != nullptr) {
        *out = 1;
    }
    return 0;
}
int vexa_osdep_stub_zero() { return 0; }
