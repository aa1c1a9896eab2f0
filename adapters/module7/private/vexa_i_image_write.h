// The write half of a firmware update through the firmware: combined-image and single-module
// writes in 4 KB pages with their completion events, the reset level the firmware asks for,
// and the write-activate command that selects the new banks.
#pragma once

#include <cstdint>

#include "vexa_i.h"

// Update flags (the 32-bit word of the write and activation operations).
constexpr uint32_t KOR_VEXA_UPDATE_SKIP_OPTION_ROM = 0x4;
constexpr uint32_t KOR_VEXA_UPDATE_PRESERVE_SETTINGS = 0x80;  // preservation value 2
constexpr uint32_t KOR_VEXA_UPDATE_CHECK_EARLY_FW = 0x100;    // workaround for the early firmware
constexpr uint32_t KOR_VEXA_UPDATE_PRESERVE_NOTHING = 0x200;  // preservation value 0
constexpr uint32_t KOR_VEXA_UPDATE_PRESERVE_FACTORY = 0x400;  // preservation value 4
constexpr uint32_t KOR_VEXA_UPDATE_SKIP_NETLIST = 0x800;
constexpr uint32_t KOR_VEXA_UPDATE_ACTIVATE_NVM = 0x1000;
constexpr uint32_t KOR_VEXA_UPDATE_ACTIVATE_OPTION_ROM = 0x2000;
constexpr uint32_t KOR_VEXA_UPDATE_ACTIVATE_NETLIST = 0x4000;
constexpr uint32_t KOR_VEXA_UPDATE_ACTIVATE_MASK = 0x7000;
constexpr uint32_t KOR_VEXA_UPDATE_SKIP_ACTIVATION = 0x8000;
constexpr uint32_t KOR_VEXA_UPDATE_NO_RESET = 0x20000;

// Reset levels the firmware asks for after an NVM write (0: none recorded).
constexpr uint32_t KOR_VEXA_RESET_LEVEL_POR = 1;
constexpr uint32_t KOR_VEXA_RESET_LEVEL_PERST = 2;
constexpr uint32_t KOR_VEXA_RESET_LEVEL_EMPR = 4;
// What the firmware's answer held when its reset bits name no reset (both bits set): kept as
// the required level so that the update reports a reset it cannot tell rather than none.
constexpr uint32_t KOR_VEXA_RESET_LEVEL_INVALID = 3;

// The reset kind of ResetAdapterEx that activates new firmware through the firmware.
constexpr uint32_t KOR_VEXA_RESET_KIND_ACTIVATE_FIRMWARE = 9;

// A failed module update: this base ORed with the module id.
constexpr KOR_STATUS KOR_VEXA_MODULE_UPDATE_FAILED = KOR_FLASH_MODULE_UPDATE_FAILED;

// Bytes per NVM update command.
constexpr uint32_t KOR_VEXA_PAGE_BYTES = 4096;

// Flash ownership for writing unless this process holds it; `taken` says whether the caller
// must give it back.
KOR_STATUS _KorVexaTakeWriteOwnership(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context, bool* taken);

KOR_STATUS _KorVexaWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                           uint32_t flags, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorVexaUpdateFlashModuleEx(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t offset,
                                       const uint8_t* buffer, uint32_t size, uint32_t flags);
KOR_STATUS _KorVexaUpdateFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t offset, const uint8_t* buffer,
                                     uint32_t size);
// Records the reset level from a 0x0703 completion of the NVM module or a 0x0707 answer.
KOR_STATUS _KorVexaCheckResetLevel(KOR_ADAPTER_HANDLE handle, const vexa_aq_desc* desc);
// The activation word of the 0x0707 command for these update flags.
uint16_t _KorVexaActivationWord(uint32_t flags);
KOR_STATUS _KorVexaWriteActivate(KOR_ADAPTER_HANDLE handle, uint32_t flags);
KOR_STATUS _KorVexaGetRequiredResetLevel(KOR_ADAPTER_HANDLE handle, uint32_t* level);
KOR_STATUS _KorVexaIsResetRestrictionSupported(KOR_ADAPTER_HANDLE handle, bool* supported);
KOR_STATUS _KorVexaIsNvmUnifiedUpdateSupported(KOR_ADAPTER_HANDLE handle, bool* supported);

// The early firmware's workaround on an NVM module about to be written: the device PFA's
// MAC-address tables (TLVs 0x10F, 0x28, 0x39) copied over those of the module's shadow-RAM copy
// (after its 704-byte header area). A device PFA that cannot be read changes nothing (0); TLVs
// of different lengths, or one that would not fit, give 0xC86A200B.
KOR_STATUS _KorVexaApplyUpdateWorkaround(KOR_ADAPTER_HANDLE handle, uint8_t* module, uint32_t moduleSize);

// Fills the write, activation and reset-level slots; run by the installer after the flash
// layout set.
void _KorVexaInstallImageWriteOperations(KorAdapter* adapter);
