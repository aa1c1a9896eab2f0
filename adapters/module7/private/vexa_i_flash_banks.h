// The flash layout of the family: shadow RAM banks, module geometry on the device and in a
// full flash image, the image checksum, CSS headers, signatures and minimum security
// revision TLVs.
#pragma once

#include <cstdint>

#include "vexa_i.h"

// Module ids of the access layer that this family knows.
constexpr uint32_t KOR_VEXA_MODULE_SHADOW_RAM = 0;
constexpr uint32_t KOR_VEXA_MODULE_OPTION_ROM = 7;
constexpr uint32_t KOR_VEXA_MODULE_NETLIST = 13;
constexpr uint32_t KOR_VEXA_MODULE_NVM = 14;
// Module id a netlist's CSS header carries.
constexpr uint32_t KOR_VEXA_CSS_NETLIST_ID = 8;
// Byte offset of the security revision inside a CSS header.
constexpr uint32_t KOR_VEXA_CSS_SREV_OFFSET = 40;
// PFA TLVs of the minimum security revisions (NVM and option ROM; netlist).
constexpr uint32_t KOR_VEXA_TLV_MIN_SREV = 0x130;
constexpr uint32_t KOR_VEXA_TLV_NETLIST_MIN_SREV = 0x146;

// CSS header size for the adapter's shared-code MAC type (916, 1684 or 660 bytes).
uint32_t _KorVexaCssHeaderSize(KOR_ADAPTER_HANDLE handle);
// The shadow RAM pointer word (and NVM command module type) of a module; 0 for none.
uint16_t _KorVexaModulePointerWord(uint32_t module);

KOR_STATUS _KorVexaGetShadowRamValidBankOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset);
KOR_STATUS _KorVexaSpiGetShadowRamValidBankOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset);
// Refuses (0xC86A2010) an image too short to hold the control word of bank 1.
KOR_STATUS _KorVexaGetShadowRamValidBankOffsetFromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                                        uint32_t* offset);
bool _KorVexaIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, uint32_t module);
KOR_STATUS _KorVexaGetFlashModulePointerOffset(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t* word);
// Stores the size only when the size word was read.
KOR_STATUS _KorVexaGetFlashModuleSize(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t* bytes);
// 0xC86A200F for a module of size 0 or whose two banks do not fit the flash.
KOR_STATUS _KorVexaGetFlashModuleOffset(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t* offset);
KOR_STATUS _KorVexaGetFlashModuleSizeFromBuffer(KOR_ADAPTER_HANDLE handle, uint32_t module, const uint8_t* image,
                                                uint32_t size, uint32_t* bytes);
KOR_STATUS _KorVexaGetFlashModuleOffsetFromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                                 uint32_t module, uint32_t* offset);
// 0xC86A2010 for a module of size 0 or one that runs past the end of the image.
KOR_STATUS _KorVexaGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, uint32_t module, uint8_t* image, uint32_t size,
                                           uint8_t** pointer, uint32_t* moduleSize);
KOR_STATUS _KorVexaUpdateChecksumInBuffer(KOR_ADAPTER_HANDLE handle, uint8_t* image, uint32_t size);
// 0 with the type (1..4), or 1 for a null buffer or fewer than 20 bytes.
uint32_t _KorVexaGetFlashImageType(const uint8_t* image, uint32_t size, uint32_t* type);
KOR_STATUS _KorVexaIsNetlistModuleSigned(KOR_ADAPTER_HANDLE handle, const uint8_t* module, uint32_t moduleSize,
                                         bool* isSigned);
bool _KorVexaIsFlashModuleSigned(KOR_ADAPTER_HANDLE handle, uint32_t module);
KOR_STATUS _KorVexaGetTlvMinSecRev(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t* count, uint16_t* words);
// The netlist's minimum security revision kept in the factory settings area (TLV 0x146 of its
// PFA, three words: a valid bit, then the revision): 1 for a null output, 0xC86A200B for a TLV
// of another length, else the status of the failing read.
KOR_STATUS _KorVexaReadFactoryNetlistMinSecRev(KOR_ADAPTER_HANDLE handle, uint32_t* value);
