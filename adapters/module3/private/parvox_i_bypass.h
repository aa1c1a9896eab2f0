// Bypass adapters (0x155C, 0x155D): the relay pair's controller behind the software-definable
// pins. Set-up at bring-up, the mode fields and the watchdog of its control word, and the
// clearing of its event log.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"
#include "parvox_bypass_slots.h"

constexpr uint16_t KOR_PARVOX_BYPASS_DEVICE_TQD = 0x155C;
constexpr uint16_t KOR_PARVOX_BYPASS_DEVICE_TQB = 0x155D;
// The PCI function that is marked and carries the bypass slots.
constexpr uint32_t KOR_PARVOX_BYPASS_FUNCTION = 0;
constexpr uint32_t KOR_PARVOX_BYPASS_FIELDS = 6;        // mode fields 0-5
constexpr uint32_t KOR_PARVOX_BYPASS_MODE_INDEXES = 5;  // caller's mode index 0-4
constexpr uint32_t KOR_PARVOX_BYPASS_TIMEOUTS = 8;      // watchdog selection 0-7
constexpr uint32_t KOR_PARVOX_BYPASS_LOG_ENTRIES = 43;
constexpr uint32_t KOR_PARVOX_BYPASS_LOG_ENTRY_BYTES = 5;

// True for the function of a bypass adapter that is marked and carries the bypass slots.
bool _KorParvoxIsBypassFunction(const KorAdapter* adapter);
// Marks the adapter as a bypass adapter and fills its bypass fields (bring-up).
void _KorParvoxSetupBypass(KorAdapter* adapter);
KOR_STATUS _KorParvoxSetBypassMode(KOR_ADAPTER_HANDLE handle, uint32_t field, uint32_t modeIndex);
KOR_STATUS _KorParvoxSetBypassWatchdogTimeout(KOR_ADAPTER_HANDLE handle, uint32_t selection);
KOR_STATUS _KorParvoxEnableBypassWatchdog(KOR_ADAPTER_HANDLE handle, bool enable);
KOR_STATUS _KorParvoxGetBypassMode(KOR_ADAPTER_HANDLE handle, uint32_t field, uint32_t* mode);
KOR_STATUS _KorParvoxGetBypassWatchdog(KOR_ADAPTER_HANDLE handle, uint8_t* enabled, uint32_t* selection);
KOR_STATUS _KorParvoxClearBypassLog(KOR_ADAPTER_HANDLE handle);

// Fills the six bypass slots (the five unnamed ones after ReadThermalData and ClearBypassLog).
void _KorParvoxInstallBypassOperations(KOR_ADAPTER_OPERATIONS& ops);
