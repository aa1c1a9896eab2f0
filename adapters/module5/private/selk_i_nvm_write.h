// The 40-gigabit module's NVM write side: the update flow bracket, the module write through
// the firmware's staging areas, the structured, flat and transition writes, module validation,
// security revisions, verification and the reset level an update leaves behind.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_nvm.h"
#include "shared/selk_nvm_layout.h"
#include "shared/selk_nvm_protected.h"

// Image writes and checks list the module ids 0 to this one.
constexpr uint32_t KOR_SELK_LAST_LISTED_MODULE = 27;

// ---- Statuses ----------------------------------------------------------------------------------
constexpr KOR_STATUS KOR_SELK_FW_LOCKDOWN = 0xC86A2E00;
constexpr KOR_STATUS KOR_SELK_UPDATE_FLOW_NOT_STARTED = 0xC86A2E01;
// A failed module of an image write: this base ORed with the module id's low byte.
constexpr KOR_STATUS KOR_SELK_MODULE_UPDATE_FAILED = KOR_FLASH_MODULE_UPDATE_FAILED;
constexpr KOR_STATUS KOR_SELK_PRESERVATION_RULES_FAILED = 0xC86A2F14;
constexpr KOR_STATUS KOR_SELK_CANNOT_MERGE = 0xC86A2037;
constexpr KOR_STATUS KOR_SELK_PRESERVATION_FAILED = 0xC86A2056;

// ---- Update flags besides the layout's (shared/selk_nvm_layout.h) --------------------------------------
constexpr uint32_t KOR_SELK_UPDATE_KEEP_PXE = 0x40;  // keep PXE version and boot-agent words
// What a recovery-mode write must leave to the image: MACs, feature configuration, PXE words
// and PF allocations.
constexpr uint32_t KOR_SELK_UPDATE_RECOVERY_FLAGS = 0x8000004A;

// ---- Preservation selectors of the module write -----------------------------------------------------
constexpr uint8_t KOR_SELK_PRESERVE_NOTHING = 0;
constexpr uint8_t KOR_SELK_PRESERVE_SELECTED = 1;
constexpr uint8_t KOR_SELK_PRESERVE_ALL = 2;

// ---- Timing ------------------------------------------------------------------------------------
constexpr uint32_t KOR_SELK_NVM_CHUNK_BYTES = 4096;
constexpr uint32_t KOR_SELK_NVM_COMPLETION_MS = 80000;
constexpr uint32_t KOR_SELK_NVM_COMPLETION_SLOW_MS = 200000;  // the slow platforms
constexpr uint32_t KOR_SELK_NVM_BUSY_RETRY_MS = 50;
constexpr uint32_t KOR_SELK_NVM_BUSY_LIMIT_MS = 8000;
constexpr uint32_t KOR_SELK_NVM_ERASE_MS = 80000;

// The write side's slots (the installer calls it after the EEPROM and flash groups).
void _KorSelkInstallNvmWriteOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops, bool baseDriver);

// ---- Update flow (firmware lockdown) -------------------------------------------------------------
KOR_STATUS _KorSelkGetFwLockdownSupport(KOR_ADAPTER_HANDLE handle, bool* support);
KOR_STATUS _KorSelkGetFwLockdownStatus(KOR_ADAPTER_HANDLE handle, bool* lockdown);
KOR_STATUS _KorSelkStartUpdateFlow(KorAdapter* adapter);
KOR_STATUS _KorSelkEndUpdateFlow(KorAdapter* adapter);
KOR_STATUS _KorSelkPrepareUpdate(KOR_ADAPTER_HANDLE handle, void* components, uint32_t count, const uint8_t* image,
                                 uint32_t size, uint8_t mode, KOR_UPDATE_FLAGS flags);
KOR_STATUS _KorSelkCompleteUpdate(KOR_ADAPTER_HANDLE handle, uint32_t flags);

// ---- Module write ------------------------------------------------------------------------------
// The completion of one NVM update chunk: event 0x0703 with the expected pointer, offset and
// length (another one is 0xC86A0A02); for module 14 its reset indicator sets the required
// reset level.
// Notes the firmware's answer to a failed NVM command ("update", "erase") as the cause of the
// write's failure (nothing when the firmware gave no answer).
void _KorSelkNoteNvmRefusal(KorAdapter* adapter, const char* command);
// The same for a write through the base driver: its answer (a status word) as the cause.
void _KorSelkNoteBaseDriverRefusal(KorAdapter* adapter, const char* command, KOR_STATUS status);
KOR_STATUS _KorSelkWaitForNvmWriteCompletion(KorAdapter* adapter, uint32_t module, uint8_t pointer, uint32_t offset,
                                             uint32_t length);
KOR_STATUS _KorSelkEraseFlashModuleFpa(KorAdapter* adapter, uint32_t module);
// `length` in: the bytes to write; written whole from offset 0 in 4096-byte chunks.
KOR_STATUS _KorSelkWriteFlashModule(KorAdapter* adapter, uint32_t module, uint8_t preservation, const uint8_t* data,
                                    uint32_t* length);
KOR_STATUS _KorSelkUpdateFlashModuleEx(KOR_ADAPTER_HANDLE handle, uint32_t module, uint8_t preservation,
                                       uint32_t offset, const uint8_t* data, uint32_t length);
KOR_STATUS _KorSelkUpdateFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t offset, const uint8_t* data,
                                     uint32_t length);

// ---- Validation, security revision, reset level --------------------------------------------------
KOR_STATUS _KorSelkValidateModuleForUpdate(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t flags,
                                           const uint8_t* data, uint32_t size);
bool _KorSelkIsOptInSupported(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkUpdateMinimalSecurityRevision(KOR_ADAPTER_HANDLE handle, uint64_t modules);
KOR_STATUS _KorSelkGetRequiredResetLevel(KOR_ADAPTER_HANDLE handle, KOR_RESET_LEVEL* level);
KOR_STATUS _KorSelkIsSecurityCheckDisabled(KOR_ADAPTER_HANDLE handle, bool* disabled);
// The signed-module header fields the validation compares.
constexpr uint32_t KOR_SELK_SIGNED_HEADER_SIZE = 660;
constexpr uint32_t KOR_SELK_HDR_MODULE_SIZE = 24;
constexpr uint32_t KOR_SELK_HDR_SREV = 40;
constexpr uint32_t KOR_SELK_HDR_LAD_ID = 60;
constexpr uint32_t KOR_SELK_HDR_KEY = 128;
constexpr uint32_t KOR_SELK_HDR_KEY_SIZE = 260;
constexpr uint32_t KOR_SELK_HDR_DEVICE_ID = 644;
constexpr uint32_t KOR_SELK_VALIDATE_SREV = 0x1;
constexpr uint32_t KOR_SELK_VALIDATE_LAD_ID = 0x4;
constexpr uint32_t KOR_SELK_VALIDATE_SIZE = 0x8;
constexpr uint32_t KOR_SELK_VALIDATE_DEVICE_ID = 0x10;
constexpr uint32_t KOR_SELK_VALIDATE_KEY = 0x20;
// Where a signed module's header starts inside a module of `size` bytes.
uint32_t _KorSelkSignedHeaderOffset(uint32_t module, uint32_t size);
// The shadow-RAM words of a module's minimal security revision (false: the module has none).
bool _KorSelkMinimalRevisionWords(uint32_t module, uint16_t* low, uint16_t* high);

// ---- Shadow-RAM writes outside the base driver ------------------------------------------------------------
KOR_STATUS _KorSelkWriteShadowRam16(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t value);
KOR_STATUS _KorSelkWriteShadowRamBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count,
                                          const uint16_t* words);
// The checksum word written last: the firmware then stores the shadow RAM in flash.
KOR_STATUS _KorSelkUpdateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle);

// ---- Shadow-RAM images and the preservation of device settings -----------------------------------------
KOR_STATUS _KorSelkWriteSharedShadowRamImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words,
                                             uint8_t keep, uint8_t noPointerCopy, void* deviceCopy);
KOR_STATUS _KorSelkWriteShadowRamImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words, uint8_t keep,
                                       void* deviceCopy);
KOR_STATUS _KorSelkWriteShadowRamImageToBuffer(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t imageWords,
                                               uint8_t keep, uint16_t* destination, uint32_t destinationWords);
// `blocks` null: the protected blocks are read from the image and from `deviceCopy`.
KOR_STATUS _KorSelkWriteShadowRamImageKeepConfig(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words,
                                                 bool write, const uint16_t* deviceCopy, uint32_t flags,
                                                 selk_protected_block* blocks, uint32_t blockCount);
KOR_STATUS _KorSelkWritePointersToImage(KorAdapter* adapter, uint16_t* image, uint32_t words);
// The device's OEM field and PF allocation block into the image's shadow-RAM words; a block of
// another length is 0xC86A2037 (nothing copied).
KOR_STATUS _KorSelkPreservePfAllocations(KorAdapter* adapter, uint16_t* words, uint32_t count, const uint8_t* image,
                                         uint32_t imageSize);
// The feature records (4 bytes each) of the device (image null) or of an image, allocated for
// the caller (null when there are none).
KOR_STATUS _KorSelkFeatureRecords(KorAdapter* adapter, const uint16_t* image, uint32_t words, uint8_t** records,
                                  uint32_t* count);
// The device's protected blocks (from its shadow-RAM words, `device`) into the image's words
// under each block's mask; blocks of another count or size: 0xC86A2037 (nothing merged).
KOR_STATUS _KorSelkPreserveProtectedBlocks(KorAdapter* adapter, uint16_t* words, uint32_t count, const uint16_t* device,
                                           uint32_t deviceCount);
// The device's feature values into the image's entries of the same id; 0xC86A0005 when the
// device has no feature configuration.
KOR_STATUS _KorSelkPreserveFeatureConfig(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words);
KOR_STATUS _KorSelkSetPfaImmediateField(uint16_t* pfa, uint32_t length, uint16_t field, uint16_t value);
KOR_STATUS _KorSelkKeepConfigInTransitionToFlat(KorAdapter* adapter, uint16_t* image, uint32_t words,
                                                const uint16_t* deviceCopy, uint32_t flags);
KOR_STATUS _KorSelkCopyFeatureConfigFromDeviceToPfaBuffer(KorAdapter* adapter, uint16_t* pfa, uint32_t length);
KOR_STATUS _KorSelkPreserveFieldsInTransitionToFlat(KorAdapter* adapter, uint32_t flags, uint16_t* image,
                                                    uint32_t words);
KOR_STATUS _KorSelkPreserveFieldsInTransitionToStructured(KorAdapter* adapter, uint32_t flags, uint16_t* image,
                                                          uint32_t words);

// ---- Image writes ----------------------------------------------------------------------------------------
KOR_STATUS _KorSelkValidateImageForUpdate(KOR_ADAPTER_HANDLE handle, uint32_t flags, const uint8_t* image,
                                          uint32_t size);
KOR_STATUS _KorSelkWriteStructuredFlashImage(KorAdapter* adapter, const uint8_t* image, uint32_t size, uint32_t flags,
                                             KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                           KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkWriteFlatFlashImage(KorAdapter* adapter, const uint8_t* image, uint32_t size, uint32_t flags,
                                       KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkTransitionToFlatNvm(KorAdapter* adapter, const uint8_t* image, uint32_t size, uint32_t flags,
                                       KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkTransitionToStructuredNvm(KorAdapter* adapter, const uint8_t* image, uint32_t size, uint32_t flags,
                                             KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkGetRequiredUpdateType(KorAdapter* adapter, uint32_t* type, const uint8_t* image, uint32_t size);
bool _KorSelkIsTransitionFwRunning(KorAdapter* adapter);
KOR_STATUS _KorSelkRearrangeFlash(KorAdapter* adapter, uint8_t direction);
KOR_STATUS _KorSelkSwitchNvmBank(KOR_ADAPTER_HANDLE handle);
// The preservation selector the flat write passes for these update flags.
uint8_t _KorSelkFlatPreservationSelector(uint32_t flags);
// Where NVM bank 2 (the transition firmware in a flat image) starts: module 14's start by the
// pointer rule plus its size; false when the pointer names no module.
bool _KorSelkNvmBank2Offset(uint16_t pointer, uint32_t bankSize, uint32_t* offset);
KOR_STATUS _KorSelkVerifyNvm(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t* failingModule,
                             uint32_t* detail, KOR_PROGRESS_CALLBACK progress);

// The module update through the base driver (pieces with the preservation selector).
KOR_STATUS _KorSelkBaseDriverUpdateFlashModuleEx(KOR_ADAPTER_HANDLE handle, uint32_t module, uint8_t preservation,
                                                 uint32_t offset, const uint8_t* data, uint32_t length);
