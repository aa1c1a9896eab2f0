// The operations of Tqe and the embedded generations (TQF_x, TQF_a) whose NVM the
// manageability firmware owns and which the module reaches through the host interface.
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "kor_types.h"

struct KorAdapter;

// The modules whose minimal security revision the firmware keeps: Option ROM (7), PHY
// Firmware (9), EMP Image (21), one bit per module id.
constexpr uint64_t KOR_TQE_SREV_MODULES = (1ull << 7) | (1ull << 9) | (1ull << 21);

bool _KorTqeIsOptInSupported(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqeUpdateMinimalSecurityRevision(KOR_ADAPTER_HANDLE handle, uint64_t modules);
// Passes a caller-built command through, without reading an answer back.
KOR_STATUS _KorParvoxSendHostInterfaceCmd(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t length);

// ---- Flash through the host interface ----------------------------------------------------------
// The firmware-state register (bit 5: recovery mode) by MAC type.
constexpr uint32_t KOR_TQE_REG_FIRMWARE_STATE = 0x10148;
constexpr uint32_t KOR_TQE_REG_FIRMWARE_STATE_TQF_A = 0x15F74;
constexpr uint32_t KOR_TQE_EEC_FLASH_PRESENT = 0x100;  // bit 8 of the EEPROM/flash control
constexpr uint32_t KOR_TQE_FLA_HOST_INTERFACE = 0x40;  // bit 6 of the flash access register
// Flash access modes.
constexpr uint32_t KOR_TQE_FLASH_MODE_HOST_INTERFACE = 0;
constexpr uint32_t KOR_TQE_FLASH_MODE_SPI = 1;
constexpr uint32_t KOR_TQE_FLASH_MODE_NONE = 2;
constexpr uint32_t KOR_TQE_FLASH_MODE_MEMORY = 4;
constexpr uint32_t KOR_TQE_RECOVERY_NVM = 4;  // GetFirmwareRecoveryMode: the NVM needs recovery
constexpr uint32_t KOR_TQE_VERSION_TEXT = 64;

// The apply code of a flash module (0: none).
uint8_t _KorParvoxHostIfModuleCode(uint32_t module);
// Reads `length` bytes (a multiple of 4) from `start`, 1024 at a time; progress in 0..scale.
KOR_STATUS _KorParvoxHostIfReadFlashData(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t length, uint8_t* buffer,
                                         KOR_PROGRESS_CALLBACK progress, uint32_t scale);
KOR_STATUS _KorParvoxHostIfWriteFlashData(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t length,
                                          const uint8_t* data, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorParvoxHostIfEraseFlashRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size);
KOR_STATUS _KorParvoxHostIfWriteFlashRegion(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t length,
                                            uint32_t offset, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorTqeReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length);
// Has the firmware authenticate and apply the module written to the free area; the EMP image
// then runs once the firmware's restart counter has moved.
KOR_STATUS _KorParvoxHostIfFlashModuleUpdate(KOR_ADAPTER_HANDLE handle, uint32_t module);
// The firmware's update behaviour (1 when it cannot be read).
uint8_t _KorParvoxHostIfGetUpdateBehaviour(KOR_ADAPTER_HANDLE handle);
// Applies the flash part and size the firmware reports; always success.
KOR_STATUS _KorTqeIdentifyFlash(KOR_ADAPTER_HANDLE handle);
// In the direct access modes (debug mode) the byte access, whole erase, image write and verify
// reach the flash over the SPI pins or the window; the host-interface set stays otherwise.
void _KorTqeInstallDirectFlashOperations(KorAdapter* adapter);
uint32_t _KorTqeGetFlashAccessMode(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqeGetFirmwareRecoveryMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode);
KOR_STATUS _KorTqeGetFirmwareVersion(KOR_ADAPTER_HANDLE handle, void* text);
KOR_STATUS _KorTqeReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorTqeReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorTqeReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorTqeWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS _KorTqeWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS _KorTqeWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);

// ---- Flash modules ---------------------------------------------------------------------------------
constexpr uint32_t KOR_TQE_WORD_MODULE_SIZE = 0x41;      // 4-KB units of the free area and module slots
constexpr uint16_t KOR_TQE_POINTER_IN_SECTORS = 0x8000;  // a pointer word counting 4-KB units

// The byte offset a module pointer word names.
uint32_t _KorTqePointerToOffset(uint16_t pointer);
// The shadow-RAM pointer word of a module (1 for a module without one).
KOR_STATUS _KorTqeModulePointerWord(uint32_t module, uint32_t* word);
// The modules the generation's NVM has (the option ROM before its pointer is looked at).
bool _KorTqeModuleOfGeneration(KOR_MAC_TYPE macType, uint32_t module);
// A module's size and place in an NVM image of this MAC type; only the image's bytes are read.
KOR_STATUS _KorTqeModuleSizeInImage(KOR_MAC_TYPE macType, uint32_t module, const uint8_t* image, uint32_t length,
                                    uint32_t* size);
KOR_STATUS _KorTqeFindImageModule(KOR_MAC_TYPE macType, uint32_t module, const uint8_t* image, uint32_t length,
                                  uint32_t* offset, uint32_t* moduleLength);
bool _KorTqeIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module);
bool _KorParvoxIsFlashModuleSigned(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module);
KOR_STATUS _KorTqeGetFlashModuleSize(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* size);
KOR_STATUS _KorTqeGetFlashModuleSizeFromBuffer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                               const uint8_t* image, uint32_t length, uint32_t* size);
KOR_STATUS _KorTqeGetFlashModulePointerOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* word);
KOR_STATUS _KorTqeGetFlashModuleOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* offset);
KOR_STATUS _KorTqeGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint8_t* image,
                                          uint32_t length, uint8_t** start, uint32_t* moduleLength);
// Reads `length` bytes of a module from `offset` in it (0xFF past the module's end).
KOR_STATUS _KorTqeReadFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                  uint8_t* buffer, uint32_t length);

// ---- Module writes, image writes and image validation -----------------------------------------------
// Update flags of the image writes.
constexpr KOR_UPDATE_FLAGS KOR_TQE_WRITE_SKIP_PREPARE = 0x2;      // the shadow RAM goes in as given
constexpr KOR_UPDATE_FLAGS KOR_TQE_WRITE_SKIP_OPTION_ROM = 0x4;   // the option ROM stays as it is
constexpr KOR_UPDATE_FLAGS KOR_TQE_WRITE_SKIP_VALIDATION = 0x20;  // no comparison with the running NVM
// A module of the protected write that failed: this value OR the module id.
constexpr KOR_STATUS KOR_TQE_MODULE_UPDATE_FAILED = KOR_FLASH_MODULE_UPDATE_FAILED;
// Checks of the image validation.
constexpr uint32_t KOR_TQE_VALIDATE_SREV = 0x1;
constexpr uint32_t KOR_TQE_VALIDATE_FREE_AREA_SIZE = 0x2;
constexpr uint32_t KOR_TQE_VALIDATE_LAD_ID = 0x4;
constexpr uint32_t KOR_TQE_VALIDATE_MODULE_SIZE = 0x8;
constexpr uint32_t KOR_TQE_VALIDATE_DEVICE_ID = 0x10;
constexpr uint32_t KOR_TQE_VALIDATE_KEY = 0x20;
constexpr uint32_t KOR_TQE_VALIDATE_ALL = 0x7FFFFFFF;
// The signature header of a signed module (the option ROM's is its last bytes) and its fields.
constexpr uint32_t KOR_TQE_SIGNED_HEADER_BYTES = 660;
constexpr uint32_t KOR_TQE_HEADER_MODULE_SIZE = 24;
constexpr uint32_t KOR_TQE_HEADER_SREV = 40;
constexpr uint32_t KOR_TQE_HEADER_LAD_ID = 60;
constexpr uint32_t KOR_TQE_HEADER_KEY = 128;
constexpr uint32_t KOR_TQE_HEADER_KEY_BYTES = 260;
constexpr uint32_t KOR_TQE_HEADER_DEVICE_ID = 644;
// The firmware's update behaviour that lets a lower security revision in.
constexpr uint8_t KOR_TQE_UPDATE_BEHAVIOUR_ANY_SREV = 3;

// The minimal security revision Tqe keeps for a module in its shadow RAM (low and high word);
// false for a module without one and on the other generations.
bool _KorTqeMinimalSrevWords(KOR_MAC_TYPE macType, KOR_FLASH_MODULE_ID module, uint32_t* low, uint32_t* high);
// Restarts the PHY firmware after a new one was written (Tqd and Tqe; `state` is not used).
KOR_STATUS _KorParvoxRestartPhyFirmware(KOR_ADAPTER_HANDLE handle, uint32_t* state);
// Writes a module into the free area and has the firmware apply it.
KOR_STATUS _KorTqeWriteFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, const uint8_t* data,
                                   uint32_t length);
KOR_STATUS _KorTqeUpdateFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                    const uint8_t* data, uint32_t length);
KOR_STATUS _KorTqeWriteProtectedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                             KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorTqeWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                  KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorTqeWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                          KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorTqeValidateImageForUpdate(KOR_ADAPTER_HANDLE handle, uint32_t flags, const uint8_t* image,
                                         uint32_t length);
