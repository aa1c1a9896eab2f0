// Register and flash access through the base driver's NVM-access requests, used when the
// program reaches an adapter through its native base driver (the default mode). The modules
// install these as their register and flash operations.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// "Flash is busy" answers are waited out 10 ms apart, at most this many requests in all.
constexpr uint32_t KOR_BASE_DRIVER_BUSY_TRIES = 1000;
constexpr uint32_t KOR_BASE_DRIVER_BUSY_WAIT_MS = 10;

// 4-byte register request at the register offset; retried while the driver is busy.
KOR_STATUS _KorBaseDriverReadRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorBaseDriverWriteRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);

// One request of 1, 2 or 4 bytes at the flash window size + offset. 0xC86A2001 for an invalid
// handle, 1 for an access beyond the reported flash size (or a null out value), 0xC86A200F
// for a misaligned 16-bit (offset 3 mod 4) or 32-bit (offset not a multiple of 4) access.
KOR_STATUS _KorBaseDriverReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorBaseDriverReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorBaseDriverReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorBaseDriverWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS _KorBaseDriverWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS _KorBaseDriverWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);

// Reads `count` bytes from `start` dword by dword through the adapter's ReadFlash32
// operation, under read ownership that is given up for 5 ms every 4096 dwords.
KOR_STATUS _KorBaseDriverReadFlashData(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t count, uint8_t* buffer,
                                       KOR_PROGRESS_CALLBACK progress);
// Reads the whole reported flash into the buffer; a short buffer gets the needed size and
// 0xC86A0002, a size above the part size is cut to it and answered with 1.
KOR_STATUS _KorBaseDriverReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size,
                                        KOR_PROGRESS_CALLBACK progress);
// Compares the flash byte by byte with an image of exactly the reported flash size.
KOR_STATUS _KorBaseDriverVerifyFlash(KOR_ADAPTER_HANDLE handle, uint32_t ignored, const uint8_t* image, uint32_t count,
                                     uint32_t* mismatchOffset, KOR_PROGRESS_CALLBACK progress);
