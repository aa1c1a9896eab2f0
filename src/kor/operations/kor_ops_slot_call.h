// How the operations of the access layer reach an adapter's slot: the record of a handle
// already validated, the call of a slot or the "Not Implemented" answer when it is empty, and
// the debug classes of their traces.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_status.h"

constexpr uint32_t KOR_OPS_TRACE_READ = 0x2;
constexpr uint32_t KOR_OPS_TRACE_WRITE = 0x4;
constexpr uint32_t KOR_OPS_TRACE_ENTRY = 0x10000;
constexpr uint32_t KOR_OPS_TRACE_EEPROM = 0x40000;

// The record of a handle the caller has validated.
inline KorAdapter* _KorOpsRecord(KOR_ADAPTER_HANDLE handle) { return _KorGetAdapterFromHandle(handle); }

// Calls slot SLOT of `handle`'s record, or gives KOR_NOT_IMPLEMENTED when it is empty.
#define KOR_OPS_SLOT_OR_EMPTY(SLOT, ...)                                                                     \
    (_KorOpsRecord(handle)->Operations.SLOT != nullptr ? _KorOpsRecord(handle)->Operations.SLOT(__VA_ARGS__) \
                                                       : KOR_NOT_IMPLEMENTED)
