// The 100-gigabit module's NVM configuration records: reads and writes of feature records and
// immediate fields, each one firmware exchange under flash ownership.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// ---- NVM configuration records (flash ownership around one firmware exchange) ----------------
KOR_STATUS _KorVexaWriteNvmConfig(KOR_ADAPTER_HANDLE handle, const void* buffer, uint16_t size, uint16_t count,
                                  bool immediate);
KOR_STATUS _KorVexaReadNvmConfig(KOR_ADAPTER_HANDLE handle, uint32_t id, void* buffer, uint16_t size, uint32_t* count,
                                 bool immediate);
KOR_STATUS _KorVexaWriteNvmFeatureConfig(KOR_ADAPTER_HANDLE handle, const void* buffer, uint16_t size, uint16_t count);
KOR_STATUS _KorVexaWriteNvmImmediateFields(KOR_ADAPTER_HANDLE handle, const void* buffer, uint16_t size,
                                           uint16_t count);
KOR_STATUS _KorVexaReadNvmFeatureConfig(KOR_ADAPTER_HANDLE handle, uint32_t id, void* buffer, uint16_t size,
                                        uint32_t* count);
KOR_STATUS _KorVexaReadNvmImmediateFields(KOR_ADAPTER_HANDLE handle, uint32_t id, void* buffer, uint16_t size,
                                          uint32_t* count);
