// The gigabit module's flash code: where the modules of the shadow-RAM parts (MAC types 70 and
// 72) lie on the device and inside a combo image, how the flash is identified and reached, and
// the flash slots installed per access mode. Module-private.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

// ---- Flash modules ------------------------------------------------------------------------------
constexpr KOR_FLASH_MODULE_ID KOR_TREMIX_MODULE_SHADOW_RAM = 0;
constexpr KOR_FLASH_MODULE_ID KOR_TREMIX_MODULE_OPTION_ROM = 7;
constexpr KOR_FLASH_MODULE_ID KOR_TREMIX_MODULE_FIRMWARE = 21;
constexpr KOR_FLASH_MODULE_ID KOR_TREMIX_MODULE_FREE_AREA = 30;
constexpr KOR_FLASH_MODULE_ID KOR_TREMIX_MODULE_SECURED = 37;

// Shadow-RAM words that place the modules.
constexpr uint32_t KOR_TREMIX_WORD_FIRMWARE_POINTER = 0x10;
constexpr uint32_t KOR_TREMIX_WORD_FREE_AREA_POINTER = 0x40;
constexpr uint32_t KOR_TREMIX_WORD_FREE_AREA_SIZE = 0x41;
constexpr uint32_t KOR_TREMIX_WORD_OROM_POINTER = 0x4A;              // MAC type 72
constexpr uint32_t KOR_TREMIX_WORD_SECURED_POINTER_NO_OROM = 0x7F0;  // MAC type 72 without an option ROM

constexpr uint32_t KOR_TREMIX_SHADOW_RAM_BANK_BYTES = 4096;
constexpr uint32_t KOR_TREMIX_FLASH_OROM_OFFSET = 0x2000;
constexpr uint32_t KOR_TREMIX_FLASH_ONE_MB = 0x100000;
constexpr uint32_t KOR_TREMIX_POINTER_UNIT = 4096;
constexpr uint16_t KOR_TREMIX_POINTER_IN_UNITS = 0x8000;

// EECD bits of the shadow-RAM parts.
constexpr uint32_t KOR_TREMIX_EECD_FLASH_PRESENT = 1u << 19;
constexpr uint32_t KOR_TREMIX_EECD_VALID_BANK_HIGH = 1u << 25;
constexpr uint32_t KOR_TREMIX_EECD_DUMP_GOOD = 1u << 26;

// The flash access modes of MAC types 70 to 72.
constexpr uint32_t KOR_TREMIX_FLASH_ACCESS_DIRECT = 0;
constexpr uint32_t KOR_TREMIX_FLASH_ACCESS_FIRMWARE = 1;
constexpr uint32_t KOR_TREMIX_FLASH_ACCESS_NONE = 2;
constexpr uint32_t KOR_TREMIX_FLASH_ACCESS_CORRUPTED = 4;

// A pointer word as a byte offset: bit 15 counts 4 KB units, otherwise the value as it is.
constexpr uint32_t _KorTremixPointerToOffset(uint16_t value) {
    return (value & KOR_TREMIX_POINTER_IN_UNITS) != 0 ? (uint32_t)(value & 0x7FFF) * KOR_TREMIX_POINTER_UNIT : value;
}
constexpr bool _KorTremixPointerIsEmpty(uint16_t value) { return value == 0x0000 || value == 0xFFFF; }

// ---- Module geometry (MAC types 70 and 72) -----------------------------------------------------------
bool _KorGqabIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module);
bool _KorGqagIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module);
bool _KorGqabIsFlashModuleSigned(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module);
KOR_STATUS _KorTremixGetFlashModulePointerOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                                 uint32_t* wordIndex);
KOR_STATUS _KorGqagReadOromPointer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* wordIndex);
KOR_STATUS _KorGqabGetFlashModuleOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* offset);
KOR_STATUS _KorGqagGetFlashModuleOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* offset);
KOR_STATUS _KorGqabGetFlashModuleSize(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* size);
KOR_STATUS _KorGqagGetFlashModuleSize(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* size);
KOR_STATUS _KorGqabGetFlashModuleSizeFromBuffer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                                const uint8_t* image, uint32_t length, uint32_t* size);
KOR_STATUS _KorGqagGetFlashModuleSizeFromBuffer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                                const uint8_t* image, uint32_t length, uint32_t* size);
KOR_STATUS _KorGqabGetModuleOffsetFromBuffer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                             const uint8_t* image, uint32_t length, uint32_t* offset);
KOR_STATUS _KorGqagGetModuleOffsetFromBuffer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                             const uint8_t* image, uint32_t length, uint32_t* offset);

// ---- Combo-image writes (MAC types 70 and 72) ------------------------------------------------------------
KOR_STATUS _KorGqabGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint8_t* image,
                                           uint32_t length, uint8_t** start, uint32_t* size);
KOR_STATUS _KorGqagGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint8_t* image,
                                           uint32_t length, uint8_t** start, uint32_t* size);
// Writes a module at a flash offset; the firmware modules go through the firmware's hand-over.
KOR_STATUS _KorGqabWriteFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                    const uint8_t* data, uint32_t length);
KOR_STATUS _KorGqabUpdateFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                     const uint8_t* data, uint32_t length);
KOR_STATUS _KorGqagUpdateFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                     const uint8_t* data, uint32_t length);
KOR_STATUS _KorGqabWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                           KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorGqagWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                           KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorGqagReloadGphyImage(KOR_ADAPTER_HANDLE handle);
// The raw whole-flash write (the caller's flags), and the slot form with MAC-address overwrite.
KOR_STATUS _KorGqabWriteFlashImageRaw(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                      KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorGqabWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                   KOR_PROGRESS_CALLBACK progress);

KOR_STATUS _KorGqabVerifyFlash(KOR_ADAPTER_HANDLE handle, uint32_t skip, const uint8_t* image, uint32_t length,
                               uint32_t* failing, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorGqagVerifyFlash(KOR_ADAPTER_HANDLE handle, uint32_t skip, const uint8_t* image, uint32_t length,
                               uint32_t* failing, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorGqabVerifyNvm(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length, uint32_t* module,
                             uint32_t* failing, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorGqagVerifyNvm(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length, uint32_t* module,
                             uint32_t* failing, KOR_PROGRESS_CALLBACK progress);

// ---- Integrated OTP (MAC types 70 to 72) ------------------------------------------------------------------
constexpr uint32_t KOR_TREMIX_VERSION_TEXT_SIZE = 64;
KOR_STATUS _KorGqabInitializeOtp(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorGqabIsOtpAvailable(KOR_ADAPTER_HANDLE handle, bool* available);
KOR_STATUS _KorGqabReadOtp32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorGqabWriteOtp32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS _KorGqabGetOtpLockBit(KOR_ADAPTER_HANDLE handle, uint32_t offset, bool* locked);
KOR_STATUS _KorGqabSetOtpLockBit(KOR_ADAPTER_HANDLE handle, uint32_t offset, bool bit);
KOR_STATUS _KorGqabGetOtpProtectionStatus(KOR_ADAPTER_HANDLE handle, uint32_t* enabled);
KOR_STATUS _KorGqabWriteShadowRamWord(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t value);
// Zeroes the 2048 shadow-RAM words, then writes length / 2 words of `data` from word 0.
KOR_STATUS _KorGqabFinalizeOtpWrite(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t length);
KOR_STATUS _KorGqabGetInvmVersion(KOR_ADAPTER_HANDLE handle, void* text);

// ---- Identification and access ----------------------------------------------------------------------
// Identifies a flash the access layer's flash code reaches, once; sizes it against the NVM's
// setting and, on MAC types 70 and 72, installs the flash slots of the access mode.
KOR_STATUS _KorTremixIdentifyFlash(KorAdapter* adapter, KOR_ADAPTER_HANDLE handle);
// The same, where `trialAllowed` lets types 30 and 31 identify their part by trial writes.
KOR_STATUS _KorTremixIdentifyFlashEx(KorAdapter* adapter, KOR_ADAPTER_HANDLE handle, bool trialAllowed);
// Programs the opcode register (FLOP) from the applied part, in the form of the MAC type.
void _KorTremixSetFlashOpcodes(KorAdapter* adapter);
constexpr uint32_t KOR_TREMIX_REG_FLOP = 0x103C;
void _KorTremixSetSpiBitBangRegisters(KorAdapter* adapter);
void _KorTremixSetFlswRegisters(KorAdapter* adapter);
uint32_t _KorGqabGetFlashAccessMode(KOR_ADAPTER_HANDLE handle);
uint32_t _KorTremixGetEepromFlashSize(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTremixGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS _KorTremixGetFlashId(KOR_ADAPTER_HANDLE handle, uint16_t* id);
KOR_STATUS _KorTremixGetFlashInfo(KOR_ADAPTER_HANDLE handle, KOR_FLASH_INFO* info);
KOR_STATUS _KorTremixGetFlashBarAddress(KOR_ADAPTER_HANDLE handle, uint64_t* address);
// The flash slots of MAC types 70 and 72 by access mode and device id; nothing on other types.
void _KorGqabInstallFlashOperations(KorAdapter* adapter);
void _KorGqagInstallFlashOperations(KorAdapter* adapter);
// The flash slots every other type with a flash gets once identification can run.
void _KorTremixInstallFlashQueries(KOR_ADAPTER_OPERATIONS& ops);

// ---- Chipset hubs (MAC types 50 to 62) ----------------------------------------------------------------
// Byte offsets into the LAN region; the word and dword forms hand the shared code word offsets.
KOR_STATUS _KorGqyReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorGqyReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorGqyReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorGqyWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS _KorGqyWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS _KorGqyWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS _KorGqyEraseFlashImage(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorGqyEraseFlashRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size);
// The platform flash's JEDEC id through the controller's software sequencing.
KOR_STATUS _KorTremixReadFlashId(KOR_ADAPTER_HANDLE handle, uint16_t* id);
void _KorGqyInstallFlashOperations(KOR_ADAPTER_OPERATIONS& ops);

// ---- gqk and gql (MAC types 30 and 31) ----------------------------------------------------------------
// The identification that follows a failed or doubtful serial detection on these types. The
// trial identification writes the shadow RAM, zeroes flash bytes and commits, so it runs only
// when `trialAllowed` (a flash write asked for the part); otherwise the flash stays unidentified.
KOR_STATUS _KorTremixIdentifyGqlFlash(KorAdapter* adapter, KOR_ADAPTER_HANDLE handle, KOR_STATUS detected,
                                      bool trialAllowed);
// Identification for a flash write: the trial may run on types 30 and 31.
KOR_STATUS _KorTremixMapAndIdFlashForWrite(KorAdapter* adapter);
// FLOP of types 30 and 31 for a part: its chip and sector erase opcodes, 4 KB sectors, maker.
uint32_t _KorTremixGqlFlopValue(const KOR_FLASH_PART& part);
KOR_STATUS _KorGqlEraseFlashImage(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorGqlWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                  KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorTremixGetFlashVerifyStartOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset);
// gql's image paths that keep its first 8 KB, and the verification start every type has.
void _KorGqlInstallFlashOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);

// ---- The module's own flash paths ----------------------------------------------------------------
KOR_STATUS _KorTremixEnableFlashWrites(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTremixDisableFlashWrites(KOR_ADAPTER_HANDLE handle);
// FLA's chip erase with the flash writes held off; EECD comes back as it was.
KOR_STATUS _KorTremixEraseFlashImage(KOR_ADAPTER_HANDLE handle);
// The first *length bytes through the mapped window, 32 bits at a time; a length above the
// flash size is cut to it and answered with 1 (the caller asks again).
KOR_STATUS _KorGqaiReadFlashImageMemoryMappedIoEx(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length,
                                                  KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorGqaiReadFlashImageMemoryMappedIo(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length);
KOR_STATUS _KorTremixIoReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorTremixIoReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorTremixIoReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorTremixIoWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS _KorTremixIoWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS _KorTremixIoWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
// The flash window while the part is identified (0x5555 bytes), its release, and the window over
// the whole usable flash once its size is known.
void _KorTremixMapFirstFlashWindow(KorAdapter* adapter);
void _KorTremixUnmapFlashWindow(KorAdapter* adapter);
KOR_STATUS _KorTremixMapFinalFlashWindow(KorAdapter* adapter, uint32_t size);
// The flash byte, word and dword slots by register access, I/O window and mapped window, and
// the erase and image-write slots by MAC type (the base driver's flash access comes after).
void _KorTremixInstallFlashPaths(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops, uint32_t flags);
// The parallel parts answer on the mapped window alone: while the first window is mapped for
// their identification, the window's byte functions take the flash slots that the filler gave
// the bit-banged bus because nothing was mapped yet (the filler chooses again afterwards).
void _KorTremixInstallParallelIdAccess(KorAdapter* adapter);
