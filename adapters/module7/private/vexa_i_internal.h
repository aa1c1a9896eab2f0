// Helpers shared by the module's own source files: trace classes, register access through
// the adapter's slots and the fixed texts of the module's logs.
#pragma once

#include <cstdint>

#include "kor_debug.h"
#include "vexa_i.h"

// Debug classes of the module's traces.
constexpr uint32_t KOR_VEXA_TRACE_ENTRY = 0x10000;
constexpr uint32_t KOR_VEXA_TRACE_ERROR = 0x80000;

// Register read through the adapter's ReadMacRegister32 slot; the status of the read.
KOR_STATUS _KorVexaRead(KorAdapter* adapter, uint32_t offset, uint32_t* value);
// Register read that answers `fallback` when the read fails.
uint32_t _KorVexaReadOr(KorAdapter* adapter, uint32_t offset, uint32_t fallback);
KOR_STATUS _KorVexaWrite(KorAdapter* adapter, uint32_t offset, uint32_t value);

// The adapter and its context for a handle, or false (both left null).
bool _KorVexaResolve(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter, KOR_VEXA_ADAPTER_INTERFACE** context);

// Unmaps the register window (BAR 0) when this module mapped it, and forgets it.
void _KorVexaUnmapRegisterWindow(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context);
// Frees what the context owns (the transmit/receive buffers and control arrays).
void _KorVexaFreeContextBuffers(KOR_VEXA_ADAPTER_INTERFACE* context);
// Takes down what a bring-up that fails late left running: the admin queue (queue mode)
// and the tools-queue reference of the bring-up.
void _KorVexaReleaseBringUpQueues(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context);

// The access layer's media type for the shared code's media type of a port, with its trace
// line; 0xFFFF for a media type the access layer has no value for.
uint32_t _KorVexaMediaTypeFromPort(uint32_t sharedMediaType);
