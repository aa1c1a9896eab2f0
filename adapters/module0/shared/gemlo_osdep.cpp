// Traces, register and configuration-space access, the flash-register window, the software
// flag and the delays of the gigabit shared code, on the access and OS layers.
#include "gemlo_osdep.h"

#include <cstdarg>
#include <cstdio>

#include "gemlo_gqc.h"
#include "gemlo_registers.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"

namespace {
constexpr uint32_t GEMLO_TRACE_BUFFER = 300;
constexpr uint32_t GEMLO_PCI_HEADER_END = 0x100;
constexpr uint32_t GEMLO_PCI_COMMAND = 0x04;
constexpr uint16_t GEMLO_PCI_COMMAND_MWI = 0x0010;
constexpr uint32_t GEMLO_SWFLAG_BUSY_ATTEMPTS = 100;
constexpr uint32_t GEMLO_SWFLAG_CONFIRM_ATTEMPTS = 200;

gemlo_port_io_read_fn gPortIoRead = nullptr;
gemlo_port_io_write_fn gPortIoWrite = nullptr;

uint32_t _gemlo_offset(const gemlo_hw* hw, uint32_t reg) {
    return hw->mac.type < GEMLO_MAC_GQD ? gemlo_translate_register_gqc(reg) : reg;
}

// The adapter record of a handle that is in the handle table, else null.
KorAdapter* _gemlo_adapter(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? _KorGetAdapterFromHandle(handle) : nullptr;
}

uint32_t _gemlo_init_flags(const gemlo_hw* hw) {
    KorAdapter* adapter = _gemlo_adapter(hw->adapter);
    return adapter != nullptr ? adapter->InitFlags : 0;
}
}  // namespace

void gemlo_trace_entry(const char* function) {
    if (KorIsDebugClassEnabled(GEMLO_DEBUG_ENTRY)) {
        KorDebugPrint(GEMLO_DEBUG_ENTRY, "Entering %s\n", function);
    }
}

void gemlo_debug(const char* format, ...) {
    if (!KorIsDebugClassEnabled(GEMLO_DEBUG_CLASS)) {
        return;  // nobody reads the text: it is not built
    }
    char text[GEMLO_TRACE_BUFFER] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The shared code's text is an argument, never a format of its own.
    KorDebugPrint(GEMLO_DEBUG_CLASS, "%s", text);
}

uint32_t gemlo_read_reg(gemlo_hw* hw, uint32_t reg) {
    return KorReadMacRegister32Value(hw->adapter, _gemlo_offset(hw, reg));
}

void gemlo_write_reg(gemlo_hw* hw, uint32_t reg, uint32_t value) {
    (void)KorWriteMacRegister32(hw->adapter, _gemlo_offset(hw, reg), value);
}

void gemlo_write_flush(gemlo_hw* hw) { (void)gemlo_read_reg(hw, GEMLO_STATUS); }

uint32_t gemlo_read_reg_array(gemlo_hw* hw, uint32_t base, uint32_t index) {
    return KorReadMacRegister32Value(hw->adapter, _gemlo_offset(hw, base) + (index << 2));
}

void gemlo_write_reg_array(gemlo_hw* hw, uint32_t base, uint32_t index, uint32_t value) {
    (void)KorWriteMacRegister32(hw->adapter, _gemlo_offset(hw, base) + (index << 2), value);
}

void gemlo_set_port_io_window(gemlo_port_io_read_fn read, gemlo_port_io_write_fn write) {
    gPortIoRead = read;
    gPortIoWrite = write;
}

uint32_t gemlo_read_reg_io(KOR_ADAPTER_HANDLE handle, uint32_t reg) {
    if (_gemlo_adapter(handle) == nullptr || gPortIoRead == nullptr) {
        return 0;
    }
    uint32_t value = 0;
    return gPortIoRead(handle, reg, &value) == KOR_SUCCESS ? value : 0;
}

KOR_STATUS gemlo_write_reg_io(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint32_t value) {
    if (_gemlo_adapter(handle) == nullptr || gPortIoWrite == nullptr) {
        return KOR_SUCCESS;
    }
    return gPortIoWrite(handle, reg, value);
}

void gemlo_port_write32(void* context, uint16_t port, uint32_t value) {
    if (context != nullptr) {
        KorWritePort32(port, value);
    }
}

uint32_t gemlo_port_read32(void* context, uint16_t port) { return context != nullptr ? KorReadPort32(port) : 0; }

void gemlo_read_pci_config_word(gemlo_hw* hw, uint32_t offset, uint16_t* value) {
    if (hw == nullptr || value == nullptr || offset > GEMLO_PCI_HEADER_END) {
        return;
    }
    KorAdapter* adapter = _gemlo_adapter(hw->adapter);
    const bool low = (offset % 4) == 0;
    uint32_t dword = 0;
    if (adapter == nullptr ||
        KorReadPciConfig32Ex(adapter->Location, offset / 4, low ? 0x3 : 0xC, &dword) != KOR_SUCCESS) {
        *value = 0;  // a refused read yields 0
        return;
    }
    *value = low ? (uint16_t)(dword & 0xFFFF) : (uint16_t)(dword >> 16);
}

void gemlo_write_pci_config_word(gemlo_hw* hw, uint32_t offset, const uint16_t* value) {
    if (hw == nullptr || value == nullptr) {
        return;
    }
    KorAdapter* adapter = _gemlo_adapter(hw->adapter);
    if (adapter != nullptr) {
        (void)KorWritePciConfig16(adapter->Location, offset, *value);
    }
}

void gemlo_enable_pci_mwi(gemlo_hw* hw) {
    if ((_gemlo_init_flags(hw) & KOR_INIT_FLAG_ENABLE_PCI) != 0) {
        const uint16_t command = hw->bus.pci_cmd_word | GEMLO_PCI_COMMAND_MWI;
        gemlo_write_pci_config_word(hw, GEMLO_PCI_COMMAND, &command);
    }
}

void gemlo_disable_pci_mwi(gemlo_hw* hw) {
    if ((_gemlo_init_flags(hw) & KOR_INIT_FLAG_ENABLE_PCI) != 0) {
        const uint16_t command = hw->bus.pci_cmd_word & (uint16_t)~GEMLO_PCI_COMMAND_MWI;
        gemlo_write_pci_config_word(hw, GEMLO_PCI_COMMAND, &command);
    }
}

uint32_t gemlo_read_flash_reg32(KOR_ADAPTER_HANDLE handle, uint8_t* base, uint32_t offset) {
    KorAdapter* adapter = base != nullptr ? _gemlo_adapter(handle) : nullptr;
    return adapter != nullptr ? KorReadRegister32Ex(adapter, (uintptr_t)base + offset) : 0;
}

uint16_t gemlo_read_flash_reg16(KOR_ADAPTER_HANDLE handle, uint8_t* base, uint32_t offset) {
    KorAdapter* adapter = base != nullptr ? _gemlo_adapter(handle) : nullptr;
    return adapter != nullptr ? KorReadRegister16Ex(adapter, (uintptr_t)base + offset) : 0;
}

uint8_t gemlo_read_flash_reg8(KOR_ADAPTER_HANDLE handle, uint8_t* base, uint32_t offset) {
    KorAdapter* adapter = base != nullptr ? _gemlo_adapter(handle) : nullptr;
    return adapter != nullptr ? KorReadRegister8Ex(adapter, (uintptr_t)base + offset) : 0;
}

void gemlo_write_flash_reg32(KOR_ADAPTER_HANDLE handle, uint8_t* base, uint32_t offset, uint32_t value) {
    KorAdapter* adapter = base != nullptr ? _gemlo_adapter(handle) : nullptr;
    if (adapter != nullptr) {
        (void)KorWriteRegister32Ex(adapter, (uintptr_t)base + offset, value);
    }
}

void gemlo_write_flash_reg16(KOR_ADAPTER_HANDLE handle, uint8_t* base, uint32_t offset, uint16_t value) {
    KorAdapter* adapter = base != nullptr ? _gemlo_adapter(handle) : nullptr;
    if (adapter != nullptr) {
        (void)KorWriteRegister16Ex(adapter, (uintptr_t)base + offset, value);
    }
}

void gemlo_write_flash_reg8(KOR_ADAPTER_HANDLE handle, uint8_t* base, uint32_t offset, uint8_t value) {
    KorAdapter* adapter = base != nullptr ? _gemlo_adapter(handle) : nullptr;
    if (adapter != nullptr) {
        (void)KorWriteRegister8Ex(adapter, (uintptr_t)base + offset, value);
    }
}

// Takes the software flag. A flag that another agent holds throughout, or that never reads
// back as ours, is a failure: the caller must not go on to touch the PHY as if it owned it.
int32_t gemlo_acquire_swflag_gqy_zt(gemlo_hw* hw) {
    (void)gemlo_read_reg(hw, GEMLO_EXTCNF_CTRL);
    gemlo_trace_entry("gemlo_acquire_swflag_gqy_zt");
    uint32_t value = 0;
    bool free = false;
    for (uint32_t attempt = 0; attempt < GEMLO_SWFLAG_BUSY_ATTEMPTS; attempt++) {
        value = gemlo_read_reg(hw, GEMLO_EXTCNF_CTRL);
        if ((value & GEMLO_EXTCNF_CTRL_SWFLAG) == 0) {
            free = true;
            break;
        }
        gemlo_delay_ms(1);
    }
    if (!free) {
        gemlo_debug("%s: SW/FW/HW has locked the resource for too long, ignoring. Flag is set, leaving it set.\n",
                    "gemlo_acquire_swflag_gqy_zt");
        return GEMLO_STATUS_SYNC_TIMEOUT;
    }
    gemlo_write_reg(hw, GEMLO_EXTCNF_CTRL, value | GEMLO_EXTCNF_CTRL_SWFLAG);
    for (uint32_t attempt = 0; attempt < GEMLO_SWFLAG_CONFIRM_ATTEMPTS; attempt++) {
        if ((gemlo_read_reg(hw, GEMLO_EXTCNF_CTRL) & GEMLO_EXTCNF_CTRL_SWFLAG) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_ms(1);
    }
    gemlo_debug("%s: Failed to acquire the semaphore. Ignoring anyway\n", "gemlo_acquire_swflag_gqy_zt");
    return GEMLO_STATUS_SYNC_TIMEOUT;
}

int32_t gemlo_release_swflag_gqy_zt(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_release_swflag_gqy_zt");
    const uint32_t value = gemlo_read_reg(hw, GEMLO_EXTCNF_CTRL);
    gemlo_write_reg(hw, GEMLO_EXTCNF_CTRL, value & ~GEMLO_EXTCNF_CTRL_SWFLAG);
    return GEMLO_STATUS_SUCCESS;
}

void gemlo_delay_us(uint32_t microseconds) { KorDelayMicroseconds(microseconds); }
void gemlo_delay_ms(uint32_t milliseconds) { KorDelayMilliseconds(milliseconds); }
