// Flash register access of the register-access 10-gigabit MACs (write enable, ownership,
// sector and device erase through the flash access register) and the Tqd flash modules:
// the module table behind the shadow-RAM pointer words, module reads, and module writes
// through the free area whose pointer word is swapped with the module's.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

// Tqd modules (the access layer's ids) and their pointer words.
constexpr KOR_FLASH_MODULE_ID KOR_TQD_MODULE_SHADOW_RAM = 0;
constexpr KOR_FLASH_MODULE_ID KOR_TQD_MODULE_OPTION_ROM = 7;
constexpr KOR_FLASH_MODULE_ID KOR_TQD_MODULE_PHY_FIRMWARE = 9;
constexpr KOR_FLASH_MODULE_ID KOR_TQD_MODULE_EMP_IMAGE = 21;
constexpr KOR_FLASH_MODULE_ID KOR_TQD_MODULE_FREE_AREA = 30;
constexpr uint32_t KOR_TQD_SHADOW_RAM_BANK = 4096;
constexpr uint32_t KOR_TQD_OPTION_ROM_SIZE = 0x80000;
constexpr uint32_t KOR_TQD_MODULE_SIZE = 0x40000;
constexpr uint32_t KOR_TQD_VERIFY_SKIP = 2 * KOR_TQD_SHADOW_RAM_BANK;

// Flash access register bits.
constexpr uint32_t KOR_PARVOX_FLA_REQUEST = 0x10;
constexpr uint32_t KOR_PARVOX_FLA_GRANT = 0x20;
constexpr uint32_t KOR_PARVOX_FLA_SECTOR_SHIFT = 20;
constexpr uint32_t KOR_PARVOX_FLA_SECTOR_MASK = 0x1FF;
constexpr uint32_t KOR_PARVOX_FLA_SECTOR_ERASE = 0x20000000;
constexpr uint32_t KOR_PARVOX_FLA_BUSY = 0x40000000;
constexpr uint32_t KOR_PARVOX_FLA_DEVICE_ERASE = 0x80000000;
// EEPROM/flash control: the flash write-enable field.
constexpr uint32_t KOR_PARVOX_EEC_FWE_MASK = 0x30;
constexpr uint32_t KOR_PARVOX_EEC_FWE_ENABLE = 0x20;
constexpr uint32_t KOR_PARVOX_EEC_FWE_DISABLE = 0x10;
// A sector number standing for the whole device.
constexpr uint32_t KOR_PARVOX_ERASE_DEVICE = 0xFFFFFFFF;

KOR_STATUS _KorParvoxEnableFlashWrites(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxDisableFlashWrites(KOR_ADAPTER_HANDLE handle);
// Tqd to TQF: the busy bit, then the shared code's EEPROM resource, up to ten times 800 ms apart.
KOR_STATUS _KorParvoxAcquireFlashOwnership(KOR_ADAPTER_HANDLE handle, uint32_t write);
KOR_STATUS _KorParvoxReleaseFlashOwnership(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqbAcquireFlashOwnership(KOR_ADAPTER_HANDLE handle, uint32_t write);
KOR_STATUS _KorTqbReleaseFlashOwnership(KOR_ADAPTER_HANDLE handle);
// One sector erase (n below 512) or the device erase (KOR_PARVOX_ERASE_DEVICE).
KOR_STATUS _KorParvoxFlashEraseStep(KOR_ADAPTER_HANDLE handle, uint32_t sector);

KOR_STATUS _KorTqdEraseFlashRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size);
KOR_STATUS _KorTqdEraseFlashImage(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqdGetFlashVerifyStartOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset);
bool _KorTqdIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module);
KOR_STATUS _KorTqdGetFlashModulePointerOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* word);
KOR_STATUS _KorTqdGetFlashModuleOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* offset);
KOR_STATUS _KorTqdGetFlashModuleSize(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* size);
KOR_STATUS _KorTqdGetFlashModuleSizeFromBuffer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                               const uint8_t* image, uint32_t length, uint32_t* size);
KOR_STATUS _KorTqdGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint8_t* image,
                                          uint32_t length, uint8_t** start, uint32_t* size);
KOR_STATUS _KorTqdReadFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                  uint8_t* buffer, uint32_t length);
KOR_STATUS _KorTqdWriteFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, const uint8_t* data,
                                   uint32_t length);
KOR_STATUS _KorTqdUpdateFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                    const uint8_t* data, uint32_t length);
KOR_STATUS _KorTqdWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                          KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress);

// The Tqd flash module and erase slots, and the ownership pair of tqb and Tqd to TQF.
void _KorParvoxInstallRegisterFlashOperations(KorAdapter* adapter);

// The Tqd's PHY patch version ("DATE:%d-%d-%d REV:%d.%d", 64 bytes), from the chain in its EMP
// image: 0, the failing read's status, or 1 for a link outside the flash.
KOR_STATUS _KorTqdGetPhyPatchVersion(KOR_ADAPTER_HANDLE handle, void* text);
// The Tqd's window slots: flash access, size, region write, whole read, verify, and the PHY
// patch version as its firmware version.
void _KorTqdInstallFlashAccessOperations(KOR_ADAPTER_OPERATIONS& ops);

// Flash set-up of the MACs up to Tqd: the bit-banged SPI record on the flash access register
// with its request and release hooks, filled at bring-up.
void _KorParvoxInitFlashSpiRecord(KorAdapter* adapter);
