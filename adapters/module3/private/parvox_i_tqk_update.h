// The update side of Tqk and Vqh that the update library reaches through the adapter slots:
// fuse reads and the end-of-manufacturing state, the pending-update rollback and the update
// preparation that hands the firmware the package data and component table.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "shared/parvox_aci.h"

// The fuse address whose answer carries the end-of-manufacturing state.
constexpr uint32_t KOR_TQK_FUSE_EOM_ADDRESS = 0x1001;
// The word the factory settings carry at byte 4 once manufacturing has ended. The value is
// withheld by the maker; 1 is our placeholder (the simulated firmware's fuse answer agrees).
constexpr uint16_t KOR_TQK_EOM_MARKER = 1;

// Update flags read by the preparation.
constexpr uint32_t KOR_TQK_UPDATE_SKIP_OROM = 0x4;
constexpr uint32_t KOR_TQK_UPDATE_SKIP_NETLIST = 0x800;
constexpr uint32_t KOR_TQK_UPDATE_SKIP_IMAGE_CHECK = 0x20;
constexpr uint32_t KOR_TQK_UPDATE_REVERT_FIRST = 0x40000;
constexpr uint32_t KOR_TQK_UPDATE_UNIFIED_FLOW = 0x400000;
constexpr uint32_t KOR_TQK_UPDATE_RECOVERY_IMAGE = 0x800000;
// The activation flag that reverts the last activation.
constexpr uint32_t KOR_TQK_ACTIVATE_REVERT = 0x10000;
// Whole-flash image sizes the preparation accepts.
constexpr uint32_t KOR_TQK_IMAGE_MIN_SIZE = 0x7FF000;
constexpr uint32_t KOR_TQK_IMAGE_MAX_SIZE = 0x1000000;

KOR_STATUS _KorTqkReadFuseBits(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t* value, uint8_t* buffer,
                               uint16_t length);
KOR_STATUS _KorTqkIsFuseEomDone(KOR_ADAPTER_HANDLE handle, bool* done);
KOR_STATUS _KorTqkIsEomDone(KOR_ADAPTER_HANDLE handle, bool* done);

KOR_STATUS _KorTqkCheckAndPerformRollback(KOR_ADAPTER_HANDLE handle, uint32_t updateFlags);
KOR_STATUS _KorTqkPrepareUpdate(KOR_ADAPTER_HANDLE handle, void* record, uint32_t recordSize, const uint8_t* image,
                                uint32_t imageSize, bool validateImage, uint32_t updateFlags);
bool _KorTqkIsOptInSupported(KOR_ADAPTER_HANDLE handle);

// Minimum-security-revision records of the PFA and their sizes in words.
constexpr uint16_t KOR_TQK_TLV_MIN_SREV = 0x130;
constexpr uint16_t KOR_TQK_TLV_MIN_SREV_WORDS = 5;
constexpr uint16_t KOR_TQK_TLV_NETLIST_MIN_SREV = 0x146;
constexpr uint16_t KOR_TQK_TLV_NETLIST_MIN_SREV_WORDS = 3;
// Check flags of the module and image validation.
constexpr uint32_t KOR_TQK_CHECK_SREV = 0x1;
constexpr uint32_t KOR_TQK_CHECK_LAD_ID = 0x4;
constexpr uint32_t KOR_TQK_CHECK_MODULE_SIZE = 0x8;
constexpr uint32_t KOR_TQK_CHECK_DEVICE_ID = 0x10;
constexpr uint32_t KOR_TQK_CHECK_OROM = 0x40;
constexpr uint32_t KOR_TQK_CHECK_RECOVERY = 0x80000000;

KOR_STATUS _KorTqkIsSecurityCheckDisabled(KOR_ADAPTER_HANDLE handle, bool* disabled);
// The minimum-SREV record of `module`: its size in words without a buffer, else its words
// (`*words` must then be that size).
KOR_STATUS _KorTqkGetTlvMinSecRev(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint16_t* words,
                                  uint16_t* buffer);
KOR_STATUS _KorTqkCheckSecurityRevision(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, const uint8_t* image,
                                        uint32_t size);
KOR_STATUS _KorTqkValidateModuleForUpdate(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t checks,
                                          const uint8_t* image, uint32_t size);
KOR_STATUS _KorTqkValidateImageForUpdate(KOR_ADAPTER_HANDLE handle, uint32_t checks, const uint8_t* image,
                                         uint32_t size);

// Raises the minimum SREVs of the modules in `mask` (bits 1 << module id: option ROM, netlist,
// NVM) to those of the running modules.
KOR_STATUS _KorTqkUpdateMinimalSecurityRevision(KOR_ADAPTER_HANDLE handle, uint64_t mask);

// Reset levels the written firmware can need.
constexpr KOR_RESET_LEVEL KOR_TQK_RESET_NONE = 0;
constexpr KOR_RESET_LEVEL KOR_TQK_RESET_POR = 1;
constexpr KOR_RESET_LEVEL KOR_TQK_RESET_PERST = 2;
constexpr KOR_RESET_LEVEL KOR_TQK_RESET_EMPR = 4;
// Takes the required reset level from the firmware's answer to the last page of a module
// write (0x0703) or to an activation of the NVM (0x0707).
KOR_STATUS _KorTqkCheckResetLevel(KOR_ADAPTER_HANDLE handle, const parvox_aci_desc* desc);
// The same as the ACI send entry calls it after such an answer (0 taken, else not).
int _KorTqkResetLevelHook(parvox_hw* hw, const parvox_aci_desc* desc);
KOR_STATUS _KorTqkGetRequiredResetLevel(KOR_ADAPTER_HANDLE handle, KOR_RESET_LEVEL* level);
KOR_STATUS _KorTqkIsResetRestrictionSupported(KOR_ADAPTER_HANDLE handle, bool* supported);
KOR_STATUS _KorTqkIsNvmUnifiedUpdateSupported(KOR_ADAPTER_HANDLE handle, bool* supported);

// Erases the copy of `module` not in use and writes `size` bytes into it (offset non-zero: the
// rest of the module is the running copy's); activates when the flags ask for it.
KOR_STATUS _KorTqkUpdateFlashModuleEx(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                      const uint8_t* data, uint32_t size, uint32_t updateFlags);
// Programs `*size` bytes into the erased copy in 4 KB pages; erases nothing itself.
KOR_STATUS _KorTqkWriteFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, const uint8_t* data,
                                   uint32_t* size, uint32_t updateFlags);

// Writes every supported module of a whole flash image (ascending ids; the recovery bank's with
// flag 0x800000) into its spare copy, activates what was written and, unless flag 0x20000
// asks otherwise, starts it with an EMP reset. 1 when nothing was written.
KOR_STATUS _KorTqkWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                          KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress);
// The EMP reset that starts activated firmware, and its wait: up to 61 polls 500 ms apart for
// the reset counter to pass `countBefore` with the command interface ready, then 10 s.
KOR_STATUS _KorTqkActivateNewFirmware(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkWaitForResetCompletion(KOR_ADAPTER_HANDLE handle, uint32_t countBefore);
// Reset kind 9 is the EMP reset (a function that moves packets is stopped before and started
// after it); the other kinds are the plain adapter reset.
KOR_STATUS _KorTqkResetAdapterEx(KOR_ADAPTER_HANDLE handle, uint32_t level);

// Installs the slots above on Tqk and Vqh.
void _KorTqkInstallUpdateOperations(KOR_ADAPTER_OPERATIONS& ops);
