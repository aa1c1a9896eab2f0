// Flash reads and writes through the memory-mapped flash window: an adapter whose module maps
// its flash through a BAR reaches bytes, words and dwords of it at the mapped address (the
// OS layer's register accessors on an address). The plain forms check the window and the
// reported flash size; the owned forms also take the adapter's flash ownership around the
// access unless the caller already holds it.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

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

// ---- Bulk transfers through the window --------------------------------------------------------
// Reads [start, start + count) byte by byte through the window under read ownership, given up
// for 5 ms every 4096 bytes so that the adapter's firmware reaches the flash; what lies beyond
// the reported flash size is read over the bit-banged bus. Without a window everything is.
KOR_STATUS KorMemReadFlashData(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t count, uint8_t* buffer,
                               KOR_PROGRESS_CALLBACK progress);
// The checks of a whole-flash read: 0xC86A0002 with the size needed in *size when the buffer is
// missing or smaller than the reported flash, 1 with the part size when *size is larger than
// the part; 0 when [0, *size) may be read.
KOR_STATUS KorCheckFlashImageBuffer(KOR_ADAPTER_HANDLE handle, const uint8_t* buffer, uint32_t* size);
// The whole reported flash, with the checks above.
KOR_STATUS KorMemReadFlashImageWithSemaphore(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size,
                                             KOR_PROGRESS_CALLBACK progress);
// Writes the bytes of [start, start + count) that the window reaches, under write ownership
// (given up every 4096 bytes), each up to 25 times until it reads back. 0xC86A0003 when the
// adapter has no ownership to take: the caller writes by the operation slots instead.
KOR_STATUS _KorMemWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint32_t start,
                                  KOR_PROGRESS_CALLBACK progress);
// The same without ownership, byte by byte through the adapter's flash operations.
KOR_STATUS _KorSerialFlashUsingBarsWriteImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                              uint32_t start, KOR_PROGRESS_CALLBACK progress);
