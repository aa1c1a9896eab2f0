// Flash access through the SPI flash controller, the blank-flash detection, the flash size
// probe and the flash window; the flash geometry and module operations built beside them.
#pragma once

#include <cstdint>

#include "kor_spi_flash.h"
#include "vexa_i.h"

// One controller transfer moves at most this many bytes, inside one window of this size.
constexpr uint32_t KOR_VEXA_SPI_WINDOW = KOR_SPI_WINDOW_BYTES;
constexpr uint32_t KOR_VEXA_FLASH_SECTOR = 4096;
// The flash appears this far into the memory BAR when it is exposed there.
constexpr uint64_t KOR_VEXA_FLASH_BAR_OFFSET = 0x1000000;

// ---- SPI controller ---------------------------------------------------------------------------
// 1 when the controller stays busy for `limit` microseconds (0: 500,000), polled every `step`
// (0: 10,000).
KOR_STATUS _KorVexaSpiWaitWhileBusy(KOR_ADAPTER_HANDLE handle, uint32_t limit, uint32_t step);
// `count` bytes (a multiple of 4, at most 64, inside one 64-byte window; else 1).
KOR_STATUS _KorVexaSpiReadFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* buffer, uint32_t count);
KOR_STATUS _KorVexaSpiWriteFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, const uint32_t* dwords, uint32_t count);
KOR_STATUS _KorVexaSpiWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t dword);
KOR_STATUS _KorVexaSpiEraseFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector);
KOR_STATUS _KorVexaSpiReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorVexaSpiReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorVexaSpiReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorVexaSpiReadFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, uint8_t* buffer, uint32_t* length);
KOR_STATUS _KorVexaSpiWriteFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, const uint8_t* buffer,
                                       uint32_t length);
KOR_STATUS _KorVexaSpiEraseFlashImage(KOR_ADAPTER_HANDLE handle);
// The shadow RAM checksum over the valid bank in the flash (VPD and alternate auto-load areas
// and the checksum word left out); 0xC86A2038 when a pointer area reaches the end.
KOR_STATUS _KorVexaSpiCalculateChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum);
// Writes that checksum into word 0x3F of the valid bank by rewriting its sector.
KOR_STATUS _KorVexaSpiUpdateChecksum(KOR_ADAPTER_HANDLE handle);

// ---- Ownership for the SPI-mode operations ----------------------------------------------------------
// Takes the NVM write ownership for one operation when nobody in this process holds it;
// `taken` tells whether the caller must give it back. Blank-flash modes need none.
KOR_STATUS _KorVexaSpiTakeWriteOwnership(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context, bool* taken);
void _KorVexaSpiGiveBackOwnership(KOR_ADAPTER_HANDLE handle, bool taken);

// ---- Writers in SPI mode ------------------------------------------------------------------------
// Update flags the SPI image writer knows: leave the flash as it is (no erase first), and
// write the image as given (keep no MAC address of the device).
constexpr uint32_t KOR_VEXA_SPI_WRITE_NO_ERASE = 0x1;
constexpr uint32_t KOR_VEXA_SPI_WRITE_NO_PRESERVE = 0x200;
// A MAC address of a kind and index into the valid shadow RAM bank, each 4 KB sector it
// touches read once and rewritten once; kinds 1 and 8 are refused with 1.
KOR_STATUS _KorVexaSpiWriteMacAddressByIndex(KOR_ADAPTER_HANDLE handle, uint32_t kind, const uint8_t* address,
                                             uint32_t index);
// A whole flash image through the controller: the device's MAC addresses kept when the flash
// already holds an image (unless flags has 0x200), the flash erased first (unless 0x1), and
// every 64-byte piece that is not blank written. The caller's image is never changed.
KOR_STATUS _KorVexaSpiWriteFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t flags,
                                        KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorVexaSpiWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                      KOR_PROGRESS_CALLBACK progress);

// ---- Blank flash, size and window ---------------------------------------------------------------
// The flash status and access registers into the context (bring-up).
KOR_STATUS _KorVexaReadDebugFlashInfo(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaStoreFlashAddress(KOR_ADAPTER_HANDLE handle);
// The flash size by a binary search of readable dwords; always 0, the size in `size`
// (0 when nothing is readable, or on a global blank flash, whose size no read can find).
KOR_STATUS _KorVexaDiscoverFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS _KorVexaMapAndIdFlash(KOR_ADAPTER_HANDLE handle);
// Unmaps the flash window when it is mapped, and forgets it.
void _KorVexaUnmapFlashWindow(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context);
KOR_STATUS _KorVexaSpiGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS _KorVexaGetFlashAddress(KOR_ADAPTER_HANDLE handle, void** virtualAddress, uint64_t* physicalAddress);
