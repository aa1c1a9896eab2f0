// Sequenced flash access through the FLSW registers: the adapter's hardware runs each flash
// cycle by itself once the tool has written a command and a 24-bit address into the control
// register and the byte count into the burst-count register; data moves through the 32-bit data
// register. The register offsets come from the flash information. The gigabit module installs
// these as its flash operations for the adapters that reach their flash this way.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

// Control register fields.
constexpr uint32_t KOR_FLSW_ADDRESS_MASK = 0x00FFFFFF;
constexpr uint32_t KOR_FLSW_COMMAND_MASK = 0x0F000000;
constexpr uint32_t KOR_FLSW_COMMAND_READ = 0x00000000;
constexpr uint32_t KOR_FLSW_COMMAND_WRITE = 0x01000000;
constexpr uint32_t KOR_FLSW_COMMAND_ERASE_SECTOR = 0x02000000;
constexpr uint32_t KOR_FLSW_ACCEPTED = 0x10000000;
constexpr uint32_t KOR_FLSW_CYCLE_BUSY = 0x20000000;
constexpr uint32_t KOR_FLSW_CYCLE_DONE = 0x40000000;
constexpr uint32_t KOR_FLSW_ERROR = 0x80000000;
// What the control register reads on a function gone from the bus: busy and done at once,
// which no cycle shows, so a wait that reads it ends there.
constexpr uint32_t KOR_FLSW_GONE = 0xFFFFFFFF;
constexpr uint32_t KOR_FLSW_BURST_MAX = 4095;
constexpr uint32_t KOR_FLSW_SECTOR_SIZE = 4096;
constexpr uint32_t KOR_FLSW_READ_BURST_DWORDS = 1023;
constexpr uint32_t KOR_FLSW_WRITE_BURST_DWORDS = 64;
constexpr uint32_t KOR_FLSW_ERASE_CHUNK = 0x4000;

// ---- Cycles -----------------------------------------------------------------------------------
// Up to 10,000,000 control reads 1 us apart until the cycle is done; `error` (optional) gets the
// error indication of the last read. 0 or 0xC86A0004.
KOR_STATUS _KorHwSeqWaitForCycleDone(KorAdapter* adapter, bool* error);
// 0, or 1 for an address above 24 bits, a command outside bits 27..24 or a command the hardware
// did not accept.
KOR_STATUS _KorHwSeqIssueCommand(KorAdapter* adapter, uint32_t command, uint32_t address);
KOR_STATUS _KorHwSeqSetByteCount(KorAdapter* adapter, uint32_t count);

// ---- Small accesses -----------------------------------------------------------------------------
KOR_STATUS _KorFlswWriteFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t count, uint32_t value);
KOR_STATUS _KorFlswReadFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t count, uint32_t* value);
KOR_STATUS _KorFlswWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS _KorFlswWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS _KorFlswWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS _KorFlswReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorFlswReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorFlswReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
// EnableFlashWrites/DisableFlashWrites for flashes that need no write enabling.
KOR_STATUS _KorEnableFlashWritesNoOp(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorDisableFlashWritesNoOp(KOR_ADAPTER_HANDLE handle);

// ---- Erase and bulk transfers -------------------------------------------------------------------
// Erases the 4 KB sectors the region touches, in chunks of 16 KB under write ownership with
// 10 ms between them. A chunk whose ownership is refused is not erased: the erase ends with that
// status (an adapter without ownership to take, 0xC86A0003, erases as it is).
KOR_STATUS KorFlswEraseFlashRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size);
// Reads `count` bytes (a multiple of 4) from `start` into dwords, in bursts of 1023 dwords.
KOR_STATUS _KorFlswReadFlashData(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t count, uint32_t* buffer,
                                 KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorFlswReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size,
                                  KOR_PROGRESS_CALLBACK progress);
// Writes the whole dwords in bursts of 64 under write ownership, then the last 1 to 3 bytes one
// by one through WriteFlash8.
KOR_STATUS _KorFlswWriteFlashData(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t count, const uint8_t* data,
                                  KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorFlswWriteFlashRegion(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint32_t offset,
                                    KOR_PROGRESS_CALLBACK progress);
