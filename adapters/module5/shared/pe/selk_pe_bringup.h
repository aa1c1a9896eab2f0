// The bring-up of a 40-gigabit function's protocol engine for the diagnostics: the shared
// code's device record with its FPM buffers, the engine switched on for a VSI with VSI
// loopback, the control queue pair, the host memory cache with its page-buffer-list pool, the
// control completion queue, CEQ 0 and the AEQ, in that order; and their release in reverse.
// Every failing step takes down what the steps before it made, so that a failed bring-up
// leaves neither engine memory nor engine objects behind. The layer decides every size and
// parameter and owns all memory; it keeps its records in the adapter's protocol-engine
// interface.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "shared/pe/selkiw_type.h"

// Statuses of this layer besides the access layer's own.
constexpr KOR_STATUS KOR_SELK_PE_BAD_ARGUMENT = 1;
constexpr KOR_STATUS KOR_SELK_PE_OBJECT_ABSENT = 0xC86A1005;
constexpr KOR_STATUS KOR_SELK_PE_DESTROY_FAILED = 0xC86A1004;
// Register bit 0 says whether the function's protocol engine is enabled.
constexpr uint32_t KOR_SELK_REG_PE_ENABLED = 0xB81A0;
constexpr uint32_t KOR_SELK_REG_VSI_PE_CONTROL = 0x20D800;  // + 4 x VSI
constexpr uint32_t KOR_SELK_REG_VSI_LOOPBACK = 0x209800;    // + 4 x VSI
constexpr uint16_t KOR_SELK_PE_VSI_COUNT = 384;
// Debug classes of the layer's lines.
constexpr uint32_t KOR_SELK_PE_TRACE_ENTRY = 0x10000;
constexpr uint32_t KOR_SELK_PE_TRACE_FAILURE = 0x2000200;
constexpr uint32_t KOR_SELK_PE_TRACE_SHARED = 0x2000000;

KOR_STATUS _KorSelkInitializeProtocolEngine(KOR_ADAPTER_HANDLE handle, uint16_t vsi, uint8_t pf);
KOR_STATUS _KorSelkReleaseProtocolEngine(KOR_ADAPTER_HANDLE handle);
uint8_t _KorSelkIsProtocolEngineEnabled(KOR_ADAPTER_HANDLE handle, uint8_t check);
KOR_STATUS _KorSelkEnableProtocolEngineForVsi(KOR_ADAPTER_HANDLE handle, uint16_t vsi, uint8_t engine, uint8_t second);
KOR_STATUS _KorSelkEnableVsiLoopback(KOR_ADAPTER_HANDLE handle, uint16_t vsi, uint8_t enable);

// The device record of an engine brought up on the adapter (null when it is down).
selkiw_sc_dev* _KorSelkGetProtocolEngineDevice(KOR_ADAPTER_HANDLE handle);
