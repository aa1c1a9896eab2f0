// Flash access of the 40-gigabit module by register, beside the firmware's NVM commands: the
// bit-banged SPI bus of the flash control register (blank mode, no firmware running), the
// control register's erases, sector and region access, the image write of a blank flash and
// its checksum, the SPI controller of MAC type 0x50003, the memory-mapped flash window, and
// the halving search for the flash size every access road shares.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

constexpr uint32_t KOR_SELK_FLASH_SECTOR = 4096;

// ---- Size search ------------------------------------------------------------------------------------
// One probe of the search: KOR_SUCCESS when the byte (or dword) at `offset` reads,
// KOR_FLASH_READ_FAILED when it does not; any other status ends the search with it.
typedef KOR_STATUS (*KOR_SELK_FLASH_PROBE)(void* state, uint32_t offset);
// The halving search of 11 probes from 0x400000 (steps 0x200000 down to 0x1000, down after a
// failed probe, up after a good one): the last good probe + 4096, 0 when the probe at 4096
// failed, else the failed address.
KOR_STATUS _KorSelkSearchFlashSize(void* state, KOR_SELK_FLASH_PROBE probe, uint32_t* size);

// ---- Bit-banged reads and the status clean-up ----------------------------------------------------------
KOR_STATUS _KorSelkBitBangReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorSelkBitBangReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorSelkBitBangReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
// MAC type 0x50001 before every register write, erase and region write: a status register
// with any of the bits 0xBC set (block protection) is written back unprotected, then 15 ms.
void _KorSelkCleanFlashStatus(KorAdapter* adapter);
// One byte through the EMP's flash-write registers, without the clean-up (the EMP writes of
// the module's slots run it first).
KOR_STATUS _KorSelkEmpWriteByte(KorAdapter* adapter, uint32_t offset, uint8_t value);

// ---- Erases, sectors and regions through the flash control register ------------------------------------
KOR_STATUS _KorSelkEraseFlashImage(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkEraseFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector);
KOR_STATUS _KorSelkReadFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, uint8_t* buffer, uint32_t length);
KOR_STATUS _KorSelkWriteFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, const uint8_t* buffer, uint32_t length);
KOR_STATUS _KorSelkEraseFlashRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size);
KOR_STATUS _KorSelkWriteFlashRegion(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint32_t offset,
                                    KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkWriteFlashRegionEx(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint32_t offset,
                                      uint32_t flags, KOR_PROGRESS_CALLBACK progress);

// ---- Image writes of a blank flash -----------------------------------------------------------------------
// Whether the flash holds an image: its first ten bytes are not all 0xFF.
KOR_STATUS _KorSelkFlashHoldsImage(KOR_ADAPTER_HANDLE handle, bool* holds);
// The checks both image writers without firmware start with: the handle, a size (0:
// KOR_RESOURCE_UNAVAILABLE) and an image; `keepDevice` is whether the device's MACs are carried
// into what is written (the flash already holds an image and the flags do not say otherwise).
KOR_STATUS _KorSelkStartBlankImageWrite(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t flags,
                                        KorAdapter** adapter, bool* keepDevice);
// The device's MAC addresses carried into the shadow RAM of a whole-flash image (its one valid
// basic bank); `copy` is the image, changed in place.
KOR_STATUS _KorSelkCarryMacsIntoFlashImage(KorAdapter* adapter, uint8_t* copy, uint32_t size);
// The blank flash's shadow RAM: its one valid basic bank (0xC86A200F with none or both).
KOR_STATUS _KorSelkBlankSrBank(KorAdapter* adapter, uint32_t* bank);
// Bytes of the flash without the firmware, and one 4 KB sector written back whole.
KOR_STATUS _KorSelkReadFlashBytes(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t count, uint8_t* buffer);
KOR_STATUS _KorSelkWriteBlankSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, const uint8_t* bytes);
// A MAC address by kind and index into the blank flash (the port and PCIe serial MACs also into
// the immediate-field module), and one immediate field's value ({id, value} pairs after the
// module's length word; 0xC86A0007 without the module or the field). The checksum is left to
// the caller.
KOR_STATUS _KorSelkBlankFlashWriteMacAddressByIndex(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* mac,
                                                    uint32_t index);
KOR_STATUS _KorSelkBlankFlashWriteImmediateField(KOR_ADAPTER_HANDLE handle, uint16_t fieldId, uint16_t value);
// The software checksum of the blank flash's valid bank, and its write into word 0x3F there.
KOR_STATUS _KorSelkBlankFlashCalculateChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum);
KOR_STATUS _KorSelkBlankFlashUpdateChecksum(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkWriteFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t flags,
                                     KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                   KOR_PROGRESS_CALLBACK progress);

// ---- The SPI controller of MAC type 0x50003 --------------------------------------------------------------
constexpr uint32_t KOR_QRN_REG_CONTROL = 0xB7020;  // command and start; bit 31 busy
constexpr uint32_t KOR_QRN_REG_STATUS = 0xB7024;   // bit 31 SPI error, bit 30 data size mismatch
constexpr uint32_t KOR_QRN_REG_OPERATION = 0xB70F4;
constexpr uint32_t KOR_QRN_REG_OFFSET = 0xB70F8;
constexpr uint32_t KOR_QRN_REG_COUNT = 0xB70FC;
constexpr uint32_t KOR_QRN_REG_WRITE_DATA = 0xB7100;
constexpr uint32_t KOR_QRN_REG_READ_DATA = 0xB7300;
constexpr uint32_t KOR_QRN_CONTROL_BUSY = 1u << 31;
constexpr uint32_t KOR_QRN_TRANSFER_MAX = 64;
KOR_STATUS _KorQrnEraseFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector);
// `size` a multiple of 4, at most 64 (else 1).
KOR_STATUS _KorQrnWriteFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, const uint8_t* data, uint32_t size);
KOR_STATUS _KorQrnReadFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* data, uint32_t size);
KOR_STATUS _KorQrnWriteFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, const uint8_t* buffer, uint32_t length);
KOR_STATUS _KorQrnEraseFlashImage(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorQrnWriteFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t flags,
                                    KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorQrnWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                  KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorQrnDiscoverFlashSize(KorAdapter* adapter, uint32_t* size);
KOR_STATUS _KorQrnBaseDriverDiscoverFlashSize(KorAdapter* adapter, uint32_t* size);
KOR_STATUS _KorQrnGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS _KorQrnBaseDriverGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);

// ---- The memory-mapped flash window --------------------------------------------------------------------
KOR_STATUS _KorSelkReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorSelkReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorSelkReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
// The whole flash in dwords; a buffer shorter than the flash gets the length needed and
// 0xC86A0002.
KOR_STATUS _KorSelkReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length,
                                  KOR_PROGRESS_CALLBACK progress);
