// The gigabit module's EEPROM operations, shared by its files (and its tests): detection and
// geometry, word access, the word checksum, the MAC-address words, the image writers that keep
// the device's settings, and the manageability CRCs and checksums.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "tremix_i.h"

// ---- EEPROM words and registers --------------------------------------------------------------
constexpr uint32_t KOR_TREMIX_WORD_INIT_CONTROL3 = 0x03;
constexpr uint32_t KOR_TREMIX_WORD_NVM_VERSION = 0x05;
constexpr uint32_t KOR_TREMIX_WORD_PBA0 = 0x08;
constexpr uint32_t KOR_TREMIX_WORD_PBA1 = 0x09;
constexpr uint32_t KOR_TREMIX_WORD_SIZE = 0x12;
constexpr uint32_t KOR_TREMIX_WORD_SIZE_FLASH = 0x0F;  // MAC types 30 and 31
constexpr uint32_t KOR_TREMIX_WORD_CHECKSUM = 0x3F;
constexpr uint32_t KOR_TREMIX_WORD_ALT_MAC_POINTER = 0x37;
constexpr uint32_t KOR_TREMIX_WORD_ETRACK_LOW = 0x42;
constexpr uint32_t KOR_TREMIX_WORD_ETRACK_HIGH = 0x43;
constexpr uint32_t KOR_TREMIX_WORD_FIRMWARE_MODULE = 0x51;
constexpr uint16_t KOR_TREMIX_CHECKSUM_TARGET = 0xBABA;
constexpr uint32_t KOR_TREMIX_EEPROM_MINIMUM_WORDS = 64;
constexpr uint32_t KOR_TREMIX_EEPROM_LARGEST = 0x8000;

constexpr uint32_t KOR_TREMIX_REG_EECD = 0x00010;
constexpr uint32_t KOR_TREMIX_REG_STATUS = 0x00008;
constexpr uint32_t KOR_TREMIX_REG_CTRL_EXT = 0x00018;
constexpr uint32_t KOR_TREMIX_REG_FWSM = 0x05B54;
constexpr uint32_t KOR_TREMIX_REG_HICR = 0x08F00;
constexpr uint32_t KOR_TREMIX_REG_FLASH_MAC_PLACE = 0x12010;

constexpr uint32_t KOR_TREMIX_EECD_PRESENT = 1u << 8;  // on MAC type 20 also: word 0x12 locked
constexpr uint32_t KOR_TREMIX_EECD_SIZE_CHECKED = 1u << 13;
constexpr uint32_t KOR_TREMIX_EECD_SPI_8BIT = 1u << 15;
constexpr uint32_t KOR_TREMIX_EECD_SPI_16BIT = 1u << 16;
constexpr uint32_t KOR_TREMIX_EECD_ACCESS = 1u << 18;
constexpr uint32_t KOR_TREMIX_EECD_FLASH_IN_USE = 1u << 20;
constexpr uint32_t KOR_TREMIX_CTRL_EXT_RELOAD = 1u << 13;

// ---- Statuses of the EEPROM operations the base header does not name -----------------------------
constexpr KOR_STATUS KOR_TREMIX_EEPROM_SIZE_WRITE_FAILED = 0xC86A201D;
constexpr KOR_STATUS KOR_TREMIX_ASF1_CRC_FAILED = 0xC86A202B;
constexpr KOR_STATUS KOR_TREMIX_ASF2_CHECKSUM_FAILED = 0xC86A202C;
constexpr KOR_STATUS KOR_TREMIX_BLOCK_CRC_FAILED = 0xC86A202D;
constexpr KOR_STATUS KOR_TREMIX_MERGE_FAILED = 0xC86A2037;
constexpr KOR_STATUS KOR_TREMIX_FIRMWARE_CRC_FAILED = 0xC86A2042;
constexpr KOR_STATUS KOR_TREMIX_HOST_INTERFACE_SEND_FAILED = 0xC86A1010;

// ---- The EEPROM information record ---------------------------------------------------------------
// KOR_EEPROM_INFO keeps the kind in Type; the module's fields live in its flag bytes and words.
constexpr uint32_t KOR_TREMIX_EEPROM_KIND_MICROWIRE = 0;
constexpr uint32_t KOR_TREMIX_EEPROM_KIND_SPI = 1;
constexpr uint32_t KOR_TREMIX_EEPROM_KIND_EMULATED = 2;
constexpr uint32_t KOR_TREMIX_EEPROM_KIND_NONE = 3;
inline uint8_t& _KorTremixEepromPresent(KorAdapter* a) { return a->EepromInfo.Flags[0]; }
inline uint8_t& _KorTremixEepromDetected(KorAdapter* a) { return a->EepromInfo.Flags[1]; }
inline uint32_t& _KorTremixEepromAddressBits(KorAdapter* a) { return a->EepromInfo.ModuleWords[0]; }
inline uint32_t& _KorTremixEepromPageSize(KorAdapter* a) { return a->EepromInfo.ModuleWords[1]; }
inline uint32_t& _KorTremixEepromKindDetermined(KorAdapter* a) { return a->EepromInfo.ModuleWords[2]; }

// ---- Detection and geometry ----------------------------------------------------------------------
void _KorTremixDetectAndIdEeprom(KorAdapter* adapter, bool force);
bool _KorTremixAreStoredSettingsWorkable(KorAdapter* adapter);
void _KorTremixDetermineEepromType(KorAdapter* adapter);
void _KorTremixSetEepromGeometry(KorAdapter* adapter, uint32_t kind, uint32_t bits);
void _KorTremixUpdateEecdForEepromType(KorAdapter* adapter);
bool _KorTremixDoesEepromAccessWork(KorAdapter* adapter);
void _KorTremixDetectSpiEepromSize(KorAdapter* adapter);
KOR_STATUS _KorGenericDetectEepromSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
bool _KorTremixIsEepromValid(KorAdapter* adapter);
bool _KorTremixIsNvmInFlash(KorAdapter* adapter);
// The size word for the EEPROM (from the buffer's word when it holds one); `produced` tells
// whether a value was made (only SPI EEPROMs have one).
KOR_STATUS _KorTremixComputeEepromSizeWord(KorAdapter* adapter, uint16_t* word, const uint16_t* buffer, uint32_t count,
                                           bool* produced);
// The size field of a size word (E of 2^(E+6) words) when the word carries a valid signature
// for the MAC type; -1 otherwise.
int32_t _KorTremixSizeExponent(KOR_MAC_TYPE mac, uint16_t word);

KOR_STATUS _KorTremixGetEepromSize(KOR_ADAPTER_HANDLE handle, uint32_t* words);
// The shared code's NVM parameters, as detection starts from them.
void _KorTremixInitNvmParams(KorAdapter* adapter);
KOR_STATUS _KorTremixManuallyDetectEeprom(KOR_ADAPTER_HANDLE handle);
uint32_t _KorTremixGetEepromType(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTremixCalculateEepromSizeWord(KOR_ADAPTER_HANDLE handle, uint16_t* value);
KOR_STATUS _KorTremixVerifyEepromSizeWord(KOR_ADAPTER_HANDLE handle);
// buffer may be null (the EEPROM's own word); changed receives 1 when the word changed.
KOR_STATUS _KorTremixUpdateEepromSizeWordEx(KOR_ADAPTER_HANDLE handle, uint16_t* buffer, uint32_t count,
                                            uint32_t* changed);
KOR_STATUS _KorTremixUpdateEepromSizeWord(KOR_ADAPTER_HANDLE handle, uint16_t* buffer, uint32_t count,
                                          uint32_t changed);

// ---- Word access, checksum, MAC words ------------------------------------------------------------
KOR_STATUS _KorTremixReadEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t* value);
KOR_STATUS _KorTremixReadEepromBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count, uint16_t* buffer);
KOR_STATUS _KorTremixWriteEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t value);
KOR_STATUS _KorTremixCalculateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum);
bool _KorTremixIsEepromChecksumValid(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorGqabUpdateImageChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* image);
KOR_STATUS _KorTremixValidateEepromChecksum(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTremixUpdateEepromChecksum(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTremixReloadEeprom(KorAdapter* adapter);
uint32_t _KorTremixGetPortNumber(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTremixReadMacAddressFromEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* address);
KOR_STATUS _KorTremixWriteMacAddressToEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* address);
KOR_STATUS _KorGqsReadMacAddressFromEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* address);
KOR_STATUS _KorGqsWriteMacAddressToEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* address);
KOR_STATUS _KorGqagWriteMacAddressToEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* address);
// The number of LAN sections whose address words an image write keeps, and their first words.
uint32_t _KorTremixLanSectionCount(KOR_MAC_TYPE mac);
extern const uint32_t KOR_TREMIX_LAN_SECTIONS[4];
KOR_STATUS _KorTremixPreserveMacAddressWords(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count);

// ---- Version and identity words ------------------------------------------------------------------
KOR_STATUS _KorTremixGetNvmVersion(KOR_ADAPTER_HANDLE handle, char* text);
// The version text of the words for a MAC type (64 bytes); 0xC86A0003 where there is none.
KOR_STATUS _KorTremixFormatNvmVersion(KOR_MAC_TYPE mac, uint16_t word3, uint16_t word5, uint16_t word8, uint16_t word9,
                                      char* text, uint32_t size);
KOR_STATUS _KorTremixReadETrackId(KOR_ADAPTER_HANDLE handle, uint32_t* etrack);
KOR_STATUS _KorTremixWriteETrackId(KOR_ADAPTER_HANDLE handle, uint32_t etrack);
KOR_STATUS _KorGqaiGetFirmwareVersion(KOR_ADAPTER_HANDLE handle, void* text);

// ---- Image writes --------------------------------------------------------------------------------
KOR_STATUS _KorTremixWriteEepromImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count, uint8_t keepMac,
                                      void* current);
KOR_STATUS _KorGqsWriteEepromImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count, uint8_t keepMac,
                                   void* current);
// Copies the smaller count of words of the source into the destination after putting the
// size word (and, with the flags' low byte 0, the device's address words) into the source;
// with the low byte 0 words 0-2 are not copied, and on MAC types 66 and up without flags bit 0
// neither are the address words of the LAN 1-3 sections. 1 for no handle, 0xC86A200B for no
// source or destination.
KOR_STATUS _KorGqsWriteShadowRamImageToBuffer(KOR_ADAPTER_HANDLE handle, uint16_t* source, uint32_t count,
                                              uint32_t flags, uint16_t* destination, uint32_t destinationCount);
KOR_STATUS _KorTremixWriteEepromImageKeepConfig(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, bool write,
                                                const uint16_t* current, uint32_t mask, gemlo_protected_block* blocks,
                                                uint16_t blockCount);
KOR_STATUS _KorTremixMergeProtectedBlocks(KOR_ADAPTER_HANDLE handle, gemlo_protected_block* blocks,
                                          uint16_t* blockCount, uint16_t* image, uint32_t count);
KOR_STATUS _KorTremixWriteSizeWordWithFirmwarePatch(KOR_ADAPTER_HANDLE handle, uint16_t value, uint32_t size);
uint32_t _KorTremixIsSizeWordLocked(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTremixEraseEeprom(KOR_ADAPTER_HANDLE handle, void* argument);
// The firmware patch that writes a locked word 0x12: its first word and its words.
constexpr uint32_t KOR_TREMIX_PATCH_FIRST_WORD = 0x200;
constexpr uint32_t KOR_TREMIX_PATCH_WORDS = 68;
constexpr uint32_t KOR_TREMIX_PATCH_MINIMUM_EEPROM = 581;
constexpr uint32_t KOR_TREMIX_WORD_PATCH_POINTER = 0xF8;
extern const uint16_t KOR_TREMIX_SIZE_WORD_PATCH[KOR_TREMIX_PATCH_WORDS];

// ---- Manageability CRCs and checksums --------------------------------------------------------------
// Every routine takes an image and its word count; a null image with count 0 is the EEPROM.
uint8_t _KorCrc8(uint8_t crc, uint8_t byte);
KOR_STATUS _KorReadEepromBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t index, const uint16_t* image, uint32_t count,
                                  uint16_t* value);
KOR_STATUS _KorGenericWriteEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t* image, uint32_t count,
                                    uint16_t value);
KOR_STATUS _KorCalculateEepromAsf1Crc(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count,
                                      uint32_t byteOffset, uint8_t* crc);
KOR_STATUS _KorGenericVerifyEepromAsf1Crc(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, uint32_t crcWord,
                                          uint32_t byteOffset, bool update);
KOR_STATUS _KorCalculateEepromAsf2Checksum(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count,
                                           uint32_t start, uint16_t* checksum);
KOR_STATUS _KorGenericVerifyEepromAsf2Checksum(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, bool update);
KOR_STATUS _KorGenericCalculateEepromBlockCrc8(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count,
                                               uint32_t pointerWord, uint8_t* crc, uint32_t* start);
KOR_STATUS _KorGenericVerifyEepromBlockCrc8(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count,
                                            uint32_t pointerWord, bool update);
KOR_STATUS _KorCalculateEepromSidebandCrc(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count,
                                          uint32_t pointerWord, uint8_t* crc, uint32_t* start);
KOR_STATUS _KorGenericVerifyEepromSidebandCrc(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count,
                                              uint32_t pointerWord, bool update);
KOR_STATUS _KorCalculateEepromFwCrc(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count, uint32_t start,
                                    uint8_t* crc, uint32_t* end);
KOR_STATUS _KorGenericVerifyEepromFwCrc(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, uint32_t start,
                                        bool update);
KOR_STATUS _KorTremixUpdateManageabilityCrcs(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, bool update);
KOR_STATUS _KorGqaiEvaluateEepromAsfCrc(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, bool update);
KOR_STATUS _KorGqabEvaluateEepromAsfCrc(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, bool update);
KOR_STATUS _KorGqagEvaluateEepromAsfCrc(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, bool update);

// ---- Slots ---------------------------------------------------------------------------------------
// Fills the EEPROM slots of the adapter's MAC type.
void _KorTremixInstallEepromOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
