// The small device operations of the 40-gigabit module: register set, port number, firmware
// status, part number, the identification LED, the wake-up registers, the time-sync registers
// the diagnostics use, FCoE receive filtering and the alternate RAM.
#include <cstring>

#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "shared/selk_commands.h"
#include "shared/selk_device.h"
#include "shared/selk_nvm.h"

namespace {

constexpr uint32_t kLedPins = SELK_HW_CAP_PINS;
constexpr uint32_t kLedSwitchBits = 0x1F000;  // bits 16:12

bool _KorSelkGpioDrivesPort(uint32_t value, uint32_t port) {
    return (value & 0x3) == port && ((value >> 7) & 0x7) == 1 && (value & 0x8) == 0;
}

// The register offset for the wake-up registers: per PF unless the flash access mode is set.
uint32_t _KorSelkWakeOffset(KorAdapter* adapter, const KOR_SELK_ADAPTER_INTERFACE* context) {
    return KorGetFlashAccessMode(adapter) != 0 ? 0 : 4u * context->Hw.pf_id;
}

KOR_STATUS _KorSelkSetRegisterBits(KorAdapter* adapter, uint32_t offset, uint32_t bits) {
    uint32_t value = 0;
    KOR_STATUS status = _KorSelkReadRegister(adapter, offset, &value);
    if (status == KOR_SUCCESS) {
        status = _KorSelkWriteRegister(adapter, offset, value | bits);
    }
    return status;
}

}  // namespace

uintptr_t _KorSelkGetRegisterSetAddress(KOR_ADAPTER_HANDLE handle, uint64_t* physical) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return 0;
    }
    if (physical != nullptr) {
        *physical = context->RegisterPhysical;
    }
    return adapter->RegisterBase;
}

uint32_t _KorSelkGetPortNumber(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Invalid handle\n");
        return 3;
    }
    const uint32_t offset = SELK_REG_PORT_NUMBER + 4u * context->Hw.pf_id;
    uint32_t value = 3;
    if ((adapter->InitFlags & KOR_INIT_FLAG_FORCE_BASE_DRIVER) == 0 && adapter->MemoryBarExclusive == 0 &&
        !KorIsDriverlessMode()) {
        _KorSelkRead(adapter, offset, &value);
    } else {
        uint64_t wide = 3;
        if (selk_aq_debug_read_register(&context->Hw, offset, &wide, nullptr) != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to read Port Number\n");
        }
        value = (uint32_t)wide;
    }
    return value & 0x3;
}

KOR_STATUS _KorSelkGetFirmwareStatus(KOR_ADAPTER_HANDLE handle, uint32_t* status) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (status == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->Hw.aq_initialized && context->Hw.aq_initialized_by_init) {
        *status = 0;
    } else if (!KorIsDriverlessMode()) {
        *status = 1;
    } else {
        uint16_t word = 0;
        *status = KorReadEeprom16(adapter, 0, &word) == KOR_SUCCESS ? 0 : 1;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkReadPartNumberString(KOR_ADAPTER_HANDLE handle, char* text, uint32_t* length) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (text == nullptr || length == nullptr || *length == 0) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS owned = _KorSelkAcquireFlashOwnership(adapter, 0);
    if (owned != KOR_SUCCESS) {
        return owned;
    }
    KOR_STATUS result = KOR_SUCCESS;
    if (selk_read_pba_string(&context->Hw, reinterpret_cast<uint8_t*>(text), *length) != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_FLASH, "ERROR: Failed to read Part Number string.\n");
        result = KOR_EEPROM_READ_FAILED;
    }
    _KorSelkReleaseFlashOwnership(adapter);
    return result;
}

KOR_STATUS _KorSelkCheckOverheating(KOR_ADAPTER_HANDLE /*handle*/, bool* /*overheated*/) {
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering %s\n", __func__);
    return KOR_RESOURCE_UNAVAILABLE;
}

KOR_STATUS _KorSelkSetAdapterLed(KOR_ADAPTER_HANDLE handle, bool on) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    for (uint32_t pin = 0; pin < kLedPins; ++pin) {
        if (!context->Hw.dev_caps.led_pins[pin]) {
            continue;
        }
        const uint32_t offset = KOR_SELK_REG_GPIO_BASE + 4 * pin;
        uint32_t value = 0;
        if (_KorSelkRead(adapter, offset, &value) != KOR_SUCCESS || !_KorSelkGpioDrivesPort(value, context->Hw.port)) {
            continue;
        }
        _KorSelkWrite(adapter, offset, on ? (value | kLedSwitchBits) : (value & ~kLedSwitchBits));
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkBlinkAdapterLed(KOR_ADAPTER_HANDLE handle, uint32_t seconds, uint32_t intervalMs) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t saved[kLedPins] = {};
    bool drives[kLedPins] = {};
    for (uint32_t pin = 0; pin < kLedPins; ++pin) {
        if (context->Hw.dev_caps.led_pins[pin] &&
            _KorSelkRead(adapter, KOR_SELK_REG_GPIO_BASE + 4 * pin, &saved[pin]) == KOR_SUCCESS) {
            drives[pin] = _KorSelkGpioDrivesPort(saved[pin], context->Hw.port);
        }
    }
    if (seconds != 0 && intervalMs != 0) {
        bool on = true;
        for (uint64_t passed = 0; passed < (uint64_t)seconds * 1000; passed += intervalMs) {
            KorSetAdapterLed(adapter, on);
            on = !on;
            KorDelayMilliseconds(intervalMs);
        }
    }
    KorSetAdapterLed(adapter, true);
    for (uint32_t pin = 0; pin < kLedPins; ++pin) {
        if (drives[pin]) {
            _KorSelkWrite(adapter, KOR_SELK_REG_GPIO_BASE + 4 * pin, saved[pin]);
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSetWakeUpFilterControl(KOR_ADAPTER_HANDLE handle, uint32_t value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t k = _KorSelkWakeOffset(adapter, context);
    _KorSelkSetRegisterBits(adapter, KOR_SELK_REG_WAKE_CONTROL + k, 0x1);
    _KorSelkSetRegisterBits(adapter, KOR_SELK_REG_WAKE_FILTER_CONTROL + k, 0x20);
    _KorSelkSetRegisterBits(adapter, KOR_SELK_REG_WAKE_PROXY, 0x1);
    const uint32_t mode = value == 2 ? 2 : (value == 0xF00FF ? 11 : 1);
    _KorSelkWriteRegister(adapter, KOR_SELK_REG_WAKE_MODE + k, mode);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkClearWakeUpStatus(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkWriteRegister(adapter, KOR_SELK_REG_WAKE_STATUS + _KorSelkWakeOffset(adapter, context), 0xFFFFFFFF);
}

KOR_STATUS _KorSelkGetWakeUpStatus(KOR_ADAPTER_HANDLE handle, uint32_t* flags) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (flags == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t value = 0;
    const KOR_STATUS status = _KorSelkReadRegister(adapter, KOR_SELK_REG_WAKE_STATUS + 4u * context->Hw.pf_id, &value);
    if (status == KOR_SUCCESS && (value & 0x4) != 0) {
        *flags |= ((value & 0x1) != 0 ? 1u : 0u) | ((value & 0x2) != 0 ? 2u : 0u);
    }
    return status;
}

// ---- Time sync ------------------------------------------------------------------------------------

KOR_STATUS _KorSelkGetSystemTime(KOR_ADAPTER_HANDLE handle, uint64_t* time) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (time == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint64_t low = _KorSelkReadOr(adapter, KOR_SELK_REG_SYSTIME_LOW, 0);
    const uint64_t high = _KorSelkReadOr(adapter, KOR_SELK_REG_SYSTIME_HIGH, 0);
    *time = (high << 32) | low;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkGetTxTimestamp(KOR_ADAPTER_HANDLE handle, uint64_t* stamp) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (stamp != nullptr) {
        *stamp = 0;
    }
    if ((_KorSelkReadOr(adapter, KOR_SELK_REG_TX_STAMP_STATUS, 0) & 0x10) == 0) {
        return KOR_SELK_NO_TIMESTAMP;
    }
    const uint64_t low = _KorSelkReadOr(adapter, KOR_SELK_REG_TX_STAMP_LOW, 0);
    const uint64_t high = _KorSelkReadOr(adapter, KOR_SELK_REG_TX_STAMP_HIGH, 0);
    if (stamp != nullptr) {
        *stamp = (high << 32) | low;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkCheckTxTimestamp(KOR_ADAPTER_HANDLE handle) { return _KorSelkGetTxTimestamp(handle, nullptr); }

KOR_STATUS _KorSelkGetRxTimestamp(KOR_ADAPTER_HANDLE handle, uint64_t* stamp) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t latched = _KorSelkReadOr(adapter, KOR_SELK_REG_RX_STAMP_STATUS, 0) & 0xF;
    if (latched == 0) {
        return KOR_SELK_NO_TIMESTAMP;
    }
    for (uint32_t latch = 0; latch < 4; ++latch) {
        if ((latched & (1u << latch)) == 0) {
            continue;
        }
        const uint64_t low = _KorSelkReadOr(adapter, KOR_SELK_REG_RX_STAMP_LOW + 32 * latch, 0);
        const uint64_t high = _KorSelkReadOr(adapter, KOR_SELK_REG_RX_STAMP_HIGH + 32 * latch, 0);
        if (stamp != nullptr) {
            *stamp = (high << 32) | low;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkCheckRxTimestamp(KOR_ADAPTER_HANDLE handle) { return _KorSelkGetRxTimestamp(handle, nullptr); }

KOR_STATUS _KorSelkSetTimeIncrement(KOR_ADAPTER_HANDLE handle, uint32_t divisor, uint32_t amount) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (divisor == 0) {
        return KOR_SUCCESS;
    }
    const uint64_t current = (uint64_t)_KorSelkReadOr(adapter, KOR_SELK_REG_INCREMENT_LOW, 0) |
                             ((uint64_t)(_KorSelkReadOr(adapter, KOR_SELK_REG_INCREMENT_HIGH, 0) & 0x3F) << 32);
    const uint64_t nominal = adapter->TimeSync.Value;
    uint64_t next = current + amount / divisor;
    const uint64_t limit = nominal + nominal / 2;
    if (next > limit) {
        next = limit;
    }
    _KorSelkWrite(adapter, KOR_SELK_REG_INCREMENT_LOW, (uint32_t)next);
    _KorSelkWrite(adapter, KOR_SELK_REG_INCREMENT_HIGH, (uint32_t)(next >> 32));
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkAdjustSystemTime(KOR_ADAPTER_HANDLE handle, int64_t nanoseconds) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (nanoseconds == 0) {
        return KOR_SUCCESS;
    }
    const uint64_t magnitude = nanoseconds < 0 ? (uint64_t)(-(nanoseconds + 1)) + 1 : (uint64_t)nanoseconds;
    if (magnitude > 0x7FFFFFFF) {
        uint64_t now = 0;
        _KorSelkGetSystemTime(adapter, &now);
        const uint64_t next = now + (uint64_t)nanoseconds;
        _KorSelkWrite(adapter, KOR_SELK_REG_SYSTIME_LOW, (uint32_t)next);
        _KorSelkWrite(adapter, KOR_SELK_REG_SYSTIME_HIGH, (uint32_t)(next >> 32));
        return KOR_SUCCESS;
    }
    _KorSelkWrite(adapter, KOR_SELK_REG_TIME_ADJUST, (uint32_t)magnitude | (nanoseconds < 0 ? 0x80000000u : 0u));
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkEnableRxFcoeFiltering(KOR_ADAPTER_HANDLE handle, bool enable) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    selk_hw* hw = &context->Hw;
    const uint32_t control = selk_read_rx_ctl(hw, KOR_SELK_REG_RX_HASH_ENABLE_1);
    if (!enable) {
        selk_write_rx_ctl(hw, KOR_SELK_REG_RX_HASH_ENABLE_1, control & ~0x30u);
        return KOR_NOT_IMPLEMENTED;
    }
    uint32_t value = 0;
    if (_KorSelkRead(adapter, SELK_REG_FILTER_CTL, &value) == KOR_SUCCESS) {
        _KorSelkWrite(adapter, SELK_REG_FILTER_CTL, value | (1u << 18));
    }
    selk_write_rx_ctl(hw, KOR_SELK_REG_RX_HASH_ENABLE_1, control | 0x30u);
    if (_KorSelkRead(adapter, KOR_SELK_REG_FCOE_FILTER, &value) == KOR_SUCCESS) {
        _KorSelkWrite(adapter, KOR_SELK_REG_FCOE_FILTER, value & ~0x4u);
    }
    if (_KorSelkRead(adapter, KOR_SELK_REG_FCOE_CONTROL, &value) == KOR_SUCCESS) {
        _KorSelkWrite(adapter, KOR_SELK_REG_FCOE_CONTROL, value & ~0xEEu);
    }
    const uint32_t vsi = KOR_SELK_REG_VSI_FCOE + 4u * context->MainVsiSeid;
    const KOR_STATUS status = _KorSelkRead(adapter, vsi, &value);
    if (status == KOR_SUCCESS) {
        _KorSelkWrite(adapter, vsi, value | (1u << 11));
    }
    return status;
}

// ---- Alternate RAM ------------------------------------------------------------------------------------

KOR_STATUS _KorSelkReadAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t* value) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr || selk_aq_alternate_read(&context->Hw, address, value, 0, nullptr) != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_FW, "_KorSelkReadAltRam32: read failed at address: %x", address);
        return KOR_ALTRAM_READ_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkWriteAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t value) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return selk_aq_alternate_write(&context->Hw, address, value, 0, 0, nullptr) == SELK_SUCCESS
               ? KOR_SUCCESS
               : KOR_ALTRAM_WRITE_FAILED;
}

KOR_STATUS _KorSelkReadAltRam(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t count, uint32_t* buffer) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || selk_aq_alternate_read_indirect(&context->Hw, address, count, buffer) != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_FW, "_KorSelkReadAltRam: read failed at address: %x", address);
        return KOR_ALTRAM_READ_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkWriteAltRam(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t count, const uint32_t* buffer) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return buffer != nullptr && selk_aq_alternate_write_indirect(&context->Hw, address, count,
                                                                 const_cast<uint32_t*>(buffer)) == SELK_SUCCESS
               ? KOR_SUCCESS
               : KOR_ALTRAM_WRITE_FAILED;
}

KOR_STATUS _KorSelkCloseAltRamConfiguration(KorAdapter* adapter) {
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering %s.\n", __func__);
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    bool resetNeeded = false;
    if (context == nullptr || selk_aq_alternate_write_done(&context->Hw, 0, &resetNeeded) != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't finish AltRAM configuration.\n");
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    if (resetNeeded) {
        KorResetAdapterEx(adapter, 5);
    }
    return KOR_SUCCESS;
}
