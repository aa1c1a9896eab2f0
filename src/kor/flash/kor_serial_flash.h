// Serial flash over the bit-banged SPI bus: reads, raw writes, the two programming strategies
// (256-byte pages, or words with address increment), erases and the status-register write, with
// the commands, sizes and erase units of the part applied to the adapter's flash information.
// The gigabit and 10-gigabit modules install these as their flash operations; the 40-gigabit
// module installs the status-register write.
//
// Every sequence leaves chip select released. The pre-access and post-access hooks of the flash
// information run around each sequence that names them below.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

// Serial-flash commands.
constexpr uint8_t KOR_SPI_READ = 0x03;
constexpr uint8_t KOR_SPI_PAGE_PROGRAM = 0x02;
constexpr uint8_t KOR_SPI_WRITE_ENABLE = 0x06;
constexpr uint8_t KOR_SPI_WRITE_DISABLE = 0x04;
constexpr uint8_t KOR_SPI_READ_STATUS = 0x05;
constexpr uint8_t KOR_SPI_WRITE_STATUS = 0x01;
constexpr uint8_t KOR_SPI_ENABLE_WRITE_STATUS = 0x50;
constexpr uint8_t KOR_SPI_STATUS_BUSY = 0x01;
// Status bytes of the status-register write: all block protection off, or on (status-register
// protect and block-protect bits 3 to 0).
constexpr uint8_t KOR_SPI_STATUS_UNPROTECT = 0x02;
constexpr uint8_t KOR_SPI_STATUS_PROTECT = 0xBE;

// Flags of the image and region writers.
constexpr uint32_t KOR_FLASH_WRITE_NO_ERASE = 0x1;
constexpr uint32_t KOR_FLASH_WRITE_NO_MAC_PRESERVATION = 0x2;

constexpr uint32_t KOR_SPI_PAGE_SIZE = 256;

// ---- Reads ---------------------------------------------------------------------------------------
uint8_t _KorSpiReadStatusRegister(KorAdapter* adapter);  // no hooks
KOR_STATUS _KorSpiReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorSpiReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorSpiReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
// Reads `count` bytes from `start` in one continuous transfer. Progress after every 50th byte as
// base + (100 - base) x bytes received / count.
KOR_STATUS KorSerialReadFlashImageFromOffset(KOR_ADAPTER_HANDLE handle, uint32_t count, uint8_t* buffer, uint32_t start,
                                             KOR_PROGRESS_CALLBACK progress, uint32_t basePercent);
// The same from offset 0 without progress.
KOR_STATUS KorSerialReadFlashImage(KOR_ADAPTER_HANDLE handle, uint32_t count, uint8_t* buffer);

// ---- Raw writes (no write enable, no completion poll) -------------------------------------------
KOR_STATUS _KorSpiWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS _KorSpiWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS _KorSpiWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
void _KorSpiWriteEnable(KorAdapter* adapter);
void _KorSpiWriteDisable(KorAdapter* adapter);

// ---- Programming ---------------------------------------------------------------------------------
// Write strategy 0: 256-byte page programs, each polled up to 1000 x 5 us.
KOR_STATUS _KorSerialFlashPageProgramImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                           uint32_t start, KOR_PROGRESS_CALLBACK progress);
// Write strategy 1: word programming with address increment, 21 us a word, chunks of 256 bytes
// each polled like a page. An odd count completes its last word with 0xFF (the erased value).
KOR_STATUS _KorSerialFlashWordProgramImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                           uint32_t start, KOR_PROGRESS_CALLBACK progress);
// The common write path: the window first, then the operation slots, then bit-banging for what
// the window did not reach or when the window write failed.
KOR_STATUS _KorSerialFlashProgram(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint32_t start,
                                  KOR_PROGRESS_CALLBACK progress);

// ---- Erases --------------------------------------------------------------------------------------
// Sector erases (or block erases on a part without sectors) covering [start, start + count);
// each polled up to 100 x 100 ms. A part with neither unit is refused (0xC86A0004).
KOR_STATUS _KorSerialFlashEraseSectors(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t count);
KOR_STATUS _KorSerialFlashEraseRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size);
// Erases [0, count) with `opcode` every `step` bytes, without hooks; step 0 is refused.
KOR_STATUS _KorSerialFlashEraseRange(KorAdapter* adapter, uint32_t count, uint8_t opcode, uint32_t step);
// The erase before an image write: block erases when the part has no sector erase or the image
// is larger than one sector, else sector erases.
KOR_STATUS _KorSerialFlashEraseForImage(KOR_ADAPTER_HANDLE handle, uint32_t count);
// Chip erase, polled up to 600 x 100 ms.
KOR_STATUS _KorSerialFlashEraseImage(KOR_ADAPTER_HANDLE handle);

// ---- Image and region writers --------------------------------------------------------------------
KOR_STATUS _KorSerialFlashWriteImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint32_t flags,
                                       KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSerialFlashWriteImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                     KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSerialFlashWriteRegion(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                      uint32_t regionOffset, uint32_t flags, KOR_PROGRESS_CALLBACK progress);
// `unprotect` true writes KOR_SPI_STATUS_UNPROTECT, false KOR_SPI_STATUS_PROTECT.
KOR_STATUS _KorSerialFlashWriteStatusRegister(KOR_ADAPTER_HANDLE handle, uint8_t unprotect);
