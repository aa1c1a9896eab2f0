// Flash reads and writes through the memory-mapped flash window: an adapter whose module maps
// its flash through a BAR reaches bytes, words and dwords of it at the mapped address (the
// OS layer's register accessors on an address). The plain forms check the window and the
// reported flash size; the owned forms also take the adapter's flash ownership around the
// access unless the caller already holds it.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

KOR_STATUS KorMemReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS KorMemReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS KorMemReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS KorMemWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS KorMemWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS KorMemWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);

KOR_STATUS _KorMemReadFlash32Owned(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorMemReadFlash16Owned(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorMemReadFlash8Owned(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorMemWriteFlash32Owned(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS _KorMemWriteFlash16Owned(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS _KorMemWriteFlash8Owned(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
