// The NVM of Tqk and Vqh as the module reaches it: flash buffer, module and page reads, the
// write-activate command, shadow-RAM words and checksum, the identity words, the shadow-RAM
// banks and module copies on the device and in an image, the netlist version text, the
// image type, and the PFA with its TLV records and MAC address locations.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_dual_bank.h"

// Flash module ids of the family.
constexpr KOR_FLASH_MODULE_ID KOR_TQK_MODULE_SHADOW_RAM = 0;
constexpr KOR_FLASH_MODULE_ID KOR_TQK_MODULE_OPTION_ROM = 7;
constexpr KOR_FLASH_MODULE_ID KOR_TQK_MODULE_NETLIST = 13;
constexpr KOR_FLASH_MODULE_ID KOR_TQK_MODULE_FLAT_NVM = 14;
constexpr KOR_FLASH_MODULE_ID KOR_TQK_MODULE_RECOVERY_OPTION_ROM = 0xFF07;
constexpr KOR_FLASH_MODULE_ID KOR_TQK_MODULE_RECOVERY_NETLIST = 0xFF0D;
constexpr KOR_FLASH_MODULE_ID KOR_TQK_MODULE_RECOVERY_FLAT_NVM = 0xFF0E;
// The ACI addresses a recovery-bank module by its pointer word plus this.
constexpr uint16_t KOR_TQK_RECOVERY_MODULE_TYPE = 0x200;
// Shadow-RAM bank offsets in the flash and their size.
constexpr uint32_t KOR_TQK_SR_BANK_SIZE = 0x10000;
constexpr uint32_t KOR_TQK_SR_BANK_COUNT = 2;
constexpr uint32_t KOR_VQH_SR_BANK_COUNT = 3;
// The adapter record's EEPROM type of a shadow RAM kept in the flash.
constexpr uint32_t KOR_TQK_EEPROM_TYPE_SHADOW_RAM = 2;

// ---- Flash reads and activation -----------------------------------------------------------------
// The row of a banked module (the recovery copies included) in the family's table; null for
// another module.
const KOR_DUAL_BANK_MODULE* _KorTqkDualBankModule(KOR_FLASH_MODULE_ID module);
KOR_STATUS _KorTqkGetFlashModulePointerOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* pointer);
KOR_STATUS _KorTqkReadFlashBuffer(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* buffer, uint32_t length);
KOR_STATUS _KorTqkReadFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                  uint8_t* buffer, uint32_t length);
using KorTqkProgress = void (*)(uint32_t percent);
KOR_STATUS _KorTqkReadFlashImageByPages(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length,
                                        KorTqkProgress progress);
KOR_STATUS _KorTqkWriteActivate(KOR_ADAPTER_HANDLE handle, uint32_t updateFlags);

// Pending activations, ORed into the caller's bits.
constexpr uint32_t KOR_TQK_PENDING_NVM = 0x200000;
constexpr uint32_t KOR_TQK_PENDING_OROM = 0x80000;
constexpr uint32_t KOR_TQK_PENDING_NETLIST = 0x100000;
KOR_STATUS _KorTqkIsPendingUpdate(KOR_ADAPTER_HANDLE handle, uint32_t* pending);

// ---- Shadow RAM, checksum and identity words -----------------------------------------------------
KOR_STATUS _KorTqkGetEepromSize(KOR_ADAPTER_HANDLE handle, uint32_t* words);
KOR_STATUS _KorTqkReadShadowRam16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorTqkReadShadowRamBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count, uint16_t* buffer);
KOR_STATUS _KorTqkWriteShadowRam16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
// The word of `image` (`imageWords` long) when given, else the device's.
KOR_STATUS _KorTqkReadShadowRamWord(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t* value, const uint16_t* image,
                                    uint32_t imageWords);
KOR_STATUS _KorTqkDumpShadowRam(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkUpdateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkCalculateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum);
KOR_STATUS _KorTqkVerifyShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkGetNvmVersionString(KOR_ADAPTER_HANDLE handle, char* text);
KOR_STATUS _KorTqkReadPartNumberString(KOR_ADAPTER_HANDLE handle, char* text, uint32_t* size);
KOR_STATUS _KorTqkReadETrackId(KOR_ADAPTER_HANDLE handle, uint32_t* id);
KOR_STATUS _KorTqkSaveFactorySettings(KOR_ADAPTER_HANDLE handle);

// ---- Banks and modules ---------------------------------------------------------------------------
KOR_STATUS _KorTqkGetShadowRamValidBankOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset);
KOR_STATUS _KorVqhGetShadowRamValidBankOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset);
KOR_STATUS _KorVqhGetShadowRamRecoveryBankOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset);
// The valid bank of this adapter's MAC type.
KOR_STATUS _KorTqkGetValidBankOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset);
KOR_STATUS _KorTqkGetShadowRamValidBankOffsetFromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                                       uint32_t* offset);
KOR_STATUS _KorVqhGetShadowRamValidBankOffsetFromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                                       uint32_t* offset);
KOR_STATUS _KorVqhGetShadowRamRecoveryBankOffsetFromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image,
                                                          uint32_t size, uint32_t* offset);
KOR_STATUS _KorTqkGetFlashModuleSize(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* size);
KOR_STATUS _KorTqkGetFlashModuleOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* offset);
KOR_STATUS _KorTqkGetFlashModuleSizeFromBuffer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                               const uint8_t* image, uint32_t size, uint32_t* moduleSize);
KOR_STATUS _KorTqkGetFlashModuleOffsetFromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                                KOR_FLASH_MODULE_ID module, uint32_t* offset);
KOR_STATUS _KorTqkGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint8_t* image,
                                          uint32_t size, uint8_t** start, uint32_t* moduleSize);
KOR_STATUS _KorTqkGetNetlistVersion(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, char* text);
// Formats the netlist version of the module words `words` (`bytes` long); no device I/O.
KOR_STATUS _KorTqkFormatNetlistVersion(const uint8_t* module, uint32_t bytes, char* text);
KOR_STATUS _KorTqkGetFlashImageType(const uint8_t* image, uint32_t size, uint32_t* type);

// ---- PFA, TLVs and MAC address locations ----------------------------------------------------------
constexpr uint16_t KOR_TQK_TLV_PFA_CHECKSUM = 0x3F;
constexpr uint16_t KOR_TQK_TLV_PORT_MACS = 0x10F;
constexpr uint16_t KOR_TQK_TLV_SERIAL_MAC = 0x133;
KOR_STATUS _KorTqkFindPfaSubmoduleOffsetInBuffer(uint16_t type, const uint16_t* words, uint32_t count,
                                                 uint32_t* dataOffset);
KOR_STATUS _KorTqkFindPfaSubmoduleInBuffer(uint16_t type, const uint16_t* words, uint32_t count, const uint16_t** data,
                                           uint16_t* length);
KOR_STATUS _KorTqkGetTlvOffset(KOR_ADAPTER_HANDLE handle, uint16_t type, const uint16_t* image, uint32_t imageWords,
                               uint32_t* offset);
KOR_STATUS _KorTqkGetTlvSize(KOR_ADAPTER_HANDLE handle, uint16_t type, const uint16_t* image, uint32_t imageWords,
                             uint16_t* length);
// The TLV types of the PFA in order (into `types` when given, 32 bits each) and their count.
KOR_STATUS _KorTqkGetPfaTlvTypes(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords, uint32_t* count,
                                 uint32_t* types);
// The PFA's length in words, and its words (length word first) into `words` when given.
KOR_STATUS _KorTqkReadPfa(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords, uint32_t* length,
                          uint16_t* words);
// The arguments of the two unnamed slots beside the TLV lookups: the type list (after
// GetTlvSize) and the PFA read (after FindPfaSubmoduleInBuffer). Image NULL: the device.
struct KOR_TQK_PFA_TYPES_ARGUMENT {
    const uint16_t* Image;
    uint32_t ImageWords;
    uint32_t* Count;
    uint32_t* Types;
};
struct KOR_TQK_PFA_READ_ARGUMENT {
    const uint16_t* Image;
    uint32_t ImageWords;
    uint32_t* Length;
    uint16_t* Words;
};
KOR_STATUS _KorTqkGetMacAddressOffset(KOR_ADAPTER_HANDLE handle, uint32_t type, uint32_t index, uint32_t* offset,
                                      const uint16_t* image, uint32_t imageWords);
KOR_STATUS _KorTqkReadMacAddressFromEepromByIndex(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* address,
                                                  uint32_t index);
// Types 0, 3 and 4 at the LAN function number, the others at index 0.
KOR_STATUS _KorTqkReadMacAddressFromEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* address);
KOR_STATUS _KorTqkWriteMacAddressByIndex(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* address,
                                         uint32_t index);
// Type 0 and 3 at the LAN function number, the others at index 0, through the by-index slot.
KOR_STATUS _KorTqkWriteMacAddressToEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* address);
KOR_STATUS _KorTqkWriteMacAddressToImageByIndex(KOR_ADAPTER_HANDLE handle, uint32_t type, uint32_t index,
                                                uint16_t* image, uint32_t imageWords);
// Carries the serial address and the first two port addresses of the device into `image`.
KOR_STATUS _KorTqkWriteMacAddressToImage(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t imageWords);
// Sets the PFA checksum record of the valid shadow-RAM bank of a whole-flash image so that
// the PFA's words sum to 0xBABA.
KOR_STATUS _KorTqkUpdateChecksumInBuffer(KOR_ADAPTER_HANDLE handle, uint8_t* image, uint32_t length);
// The flash word offset of TLV `type`'s data in the factory settings' PFA.
KOR_STATUS _KorTqkGetFactorySettingsTlvOffset(KOR_ADAPTER_HANDLE handle, uint16_t type, uint32_t* offset);
// Erases the copy of `module` the firmware does not run (the shadow RAM and unknown modules:
// nothing to do).
KOR_STATUS _KorTqkEraseFlashModuleFpa(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module);
