// Diagnostic data the module pulls out of the firmware: the debug dump, cluster by cluster and
// table by table, and the firmware log, configured per firmware module and collected from the
// admin receive queue or by query. The record below is what the callers of these operations
// pass.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// ---- Debug dump ---------------------------------------------------------------------------------
// The highest cluster type a caller may name.
constexpr uint32_t KOR_VEXA_DUMP_CLUSTER_TYPE_MAX = 17;
// The last-table marker of a dump: with the device's next-cluster capability, and without.
constexpr uint16_t KOR_VEXA_DUMP_LAST_TABLE = 0xFFFF;
constexpr uint16_t KOR_VEXA_DUMP_LAST_TABLE_SHORT = 0x00FF;
constexpr uint32_t KOR_VEXA_DUMP_TABLE_DONE = 0xFFFFFFFFu;

KOR_STATUS _KorVexaIsFwDebugDumpClusterAvailable(KOR_ADAPTER_HANDLE handle, uint32_t clusterType, bool* available);
KOR_STATUS _KorVexaInitializeFwDebugDump(KOR_ADAPTER_HANDLE handle, uint32_t clusterType);
KOR_STATUS _KorVexaGetFwDebugDumpClusterId(KOR_ADAPTER_HANDLE handle, uint32_t clusterType, uint32_t* clusterId);
// `length` in: the buffer size, out: the bytes of this piece.
KOR_STATUS _KorVexaAcquireFwDebugDump(KOR_ADAPTER_HANDLE handle, void* buffer, uint16_t* length, uint8_t* more,
                                      uint16_t* tableId, uint32_t* nextIndex);
KOR_STATUS _KorVexaAcquireFullFwDebugDump(KOR_ADAPTER_HANDLE handle, void* buffer, uint32_t* length, uint8_t* more,
                                          uint16_t* clusterId, uint16_t* tableId, uint32_t* lineIndex);

// ---- Firmware log -------------------------------------------------------------------------------
constexpr uint32_t KOR_VEXA_FWLOG_MODE_EVENTS = 0;
constexpr uint32_t KOR_VEXA_FWLOG_MODE_QUERY = 1;
constexpr uint32_t KOR_VEXA_FWLOG_MODULES = 32;
constexpr uint32_t KOR_VEXA_FWLOG_NOT_PRESENT = 255;  // set: not sent; get: not reported
// The module index that the module-id map leaves out.
constexpr uint32_t KOR_VEXA_FWLOG_UNUSED_MODULE = 22;
constexpr uint16_t KOR_VEXA_FWLOG_EVENT = 0xFF33;
constexpr uint32_t KOR_VEXA_FWLOG_EVENT_TIMEOUT_MS = 1000;
constexpr uint32_t KOR_VEXA_FWLOG_EVENT_POLL_US = 100;

struct KOR_VEXA_FWLOG_CONFIGURATION {
    uint32_t Mode;  // KOR_VEXA_FWLOG_MODE_*
    uint32_t Selector;
    uint32_t Resolution;  // its low byte is used
    uint32_t Levels[KOR_VEXA_FWLOG_MODULES];
    uint32_t ModuleCount;
    uint8_t Uart;
    uint32_t Option4;
};

KOR_STATUS _KorVexaSetFwLogConfiguration(KOR_ADAPTER_HANDLE handle, const KOR_VEXA_FWLOG_CONFIGURATION* config);
KOR_STATUS _KorVexaGetFwLogConfiguration(KOR_ADAPTER_HANDLE handle, KOR_VEXA_FWLOG_CONFIGURATION* config);
// `length` in: the buffer size, out: the data length.
KOR_STATUS _KorVexaAcquireFwLogs(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint16_t* length);
KOR_STATUS _KorVexaResetFwLog(KOR_ADAPTER_HANDLE handle);

// Installs the debug-dump and firmware-log slots.
void _KorVexaInstallFwDiagnosticOperations(KorAdapter* adapter);
