// Traces, register access and delays of the shared code, on the access and OS layers.
#include "parvox_osdep.h"

#include <cstdarg>
#include <cstdio>

#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "parvox_registers.h"

namespace {
constexpr uint32_t PARVOX_TRACE_BUFFER = 300;
}  // namespace

void parvox_trace_entry(const char* function) {
    if (KorIsDebugClassEnabled(PARVOX_DEBUG_ENTRY)) {
        KorDebugPrint(PARVOX_DEBUG_ENTRY, "Entering %s\n", function);
    }
}

void parvox_debug(const char* format, ...) {
    if (!KorIsDebugClassEnabled(PARVOX_DEBUG_CLASS)) {
        return;  // nobody reads the text: it is not built
    }
    char text[PARVOX_TRACE_BUFFER] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The shared code's text is an argument, never a format of its own.
    KorDebugPrint(PARVOX_DEBUG_CLASS, "%s", text);
}

void parvox_debug_at(uint32_t debug_class, const char* format, ...) {
    if (!KorIsDebugClassEnabled(debug_class)) {
        return;
    }
    char text[PARVOX_TRACE_BUFFER] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    KorDebugPrint(debug_class, "%s", text);
}

bool parvox_debug_enabled() { return KorIsDebugClassEnabled(PARVOX_DEBUG_CLASS); }

uint32_t parvox_read_reg(parvox_hw* hw, uint32_t reg) { return KorReadMacRegister32Value(hw->adapter, reg); }

void parvox_write_reg(parvox_hw* hw, uint32_t reg, uint32_t value) { KorWriteMacRegister32(hw->adapter, reg, value); }

void parvox_write_flush(parvox_hw* hw) { (void)parvox_read_reg(hw, PARVOX_STATUS); }

uint16_t parvox_read_pci_cfg_word(parvox_hw* hw, uint32_t offset) {
    return KorReadPciConfigWordOfAdapter(hw->adapter, offset);
}
void parvox_write_pci_cfg_word(parvox_hw* hw, uint32_t offset, uint16_t value) {
    (void)KorWritePciConfigWordOfAdapter(hw->adapter, offset, value);
}

void parvox_delay_us(uint32_t microseconds) { KorDelayMicroseconds(microseconds); }
void parvox_delay_ms(uint32_t milliseconds) { KorDelayMilliseconds(milliseconds); }

void* parvox_alloc_at(uint32_t size, const char* file, int line) { return KorAllocateMemory(size, file, line); }
void parvox_free_at(void* block, const char* file, int line) { KorFreeMemory(block, file, line); }
