// The OS layer's per-process state record: driver mode, the tool driver's connection handle
// and the base-driver interface table. Zero until start-up clears it again.
#pragma once

#include <cstdint>

#include "esxin_adapter_os.h"

constexpr uint8_t KOR_OS_MODE_DRIVERLESS = 0;
constexpr uint8_t KOR_OS_MODE_TOOL_DRIVER = 1;

struct KOR_OS_STATE {
    uint8_t Initialized;
    uint8_t CurrentMode;
    uint8_t StartupMode;
    uint64_t ZtDriverHandle;
    KOR_BASE_DRIVER_INTERFACE BaseDrivers[KOR_BASE_DRIVER_COUNT];
};

// The process's state record.
KOR_OS_STATE* _KorOsSpecState();
// Clears the whole record (start-up).
void _KorOsSpecClearState();
