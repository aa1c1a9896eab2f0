// The EEPROM operations of the register-access 10-gigabit generations (tqa to TQF_a): the
// detection of the EEPROM type, addressing width and size, the checked word access, the
// checksum, the size word, the flash size from the NVM words and the ETrack words; the image
// writes with their preparation and kept configuration blocks, and the manageability CRCs.
#pragma once

#include <cstdint>

#include "parvox_i.h"

// Statuses of the image writes that the status table names; these are their only constants.
constexpr KOR_STATUS KOR_PARVOX_MANAGEABILITY_CRC_BAD = 0xC86A202D;
constexpr KOR_STATUS KOR_PARVOX_EEPROM_MERGE_FAILED = 0xC86A2037;

// EEPROM information kinds (KOR_EEPROM_INFO::Type).
constexpr uint32_t KOR_PARVOX_EEPROM_SPI = 1;
constexpr uint32_t KOR_PARVOX_EEPROM_SHADOW_RAM = 2;
constexpr uint32_t KOR_PARVOX_EEPROM_NONE = 3;
// The word written to the last EEPROM word while an addressing mode is tried.
constexpr uint16_t KOR_PARVOX_EEPROM_TEST_WORD = 0xA5A5;

// ---- Detection and word access ----------------------------------------------------------------------
KOR_STATUS _KorParvoxGetEepromSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS _KorParvoxReadEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorParvoxReadEepromBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count, uint16_t* buffer);
KOR_STATUS _KorParvoxWriteEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS _KorParvoxWriteShadowRamBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count,
                                            const uint16_t* buffer);
KOR_STATUS _KorParvoxUpdateEepromChecksum(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxValidateEepromChecksum(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxCalculateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum);
uint32_t _KorParvoxGetEepromType(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxCalculateEepromSizeWord(KOR_ADAPTER_HANDLE handle, uint16_t* word);
// With an image (and use-image set) its word 0 is the base and is replaced; else the device's.
KOR_STATUS _KorParvoxUpdateEepromSizeWord(KOR_ADAPTER_HANDLE handle, uint16_t* image, bool useImage, bool* changed);
KOR_STATUS _KorParvoxVerifyEepromSizeWord(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxManuallyDetectEeprom(KOR_ADAPTER_HANDLE handle);
uint32_t _KorParvoxGetEepromFlashSize(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxReadETrackId(KOR_ADAPTER_HANDLE handle, uint32_t* id);
KOR_STATUS _KorParvoxWriteETrackId(KOR_ADAPTER_HANDLE handle, uint32_t id);
bool _KorParvoxIsEepromPointerWord(KOR_ADAPTER_HANDLE handle, uint32_t word);
bool _KorParvoxIsEepromChecksumValid(KOR_ADAPTER_HANDLE handle);
// Finds the EEPROM size by address wrap-around through the public word read and write.
KOR_STATUS _KorParvoxDetectEepromSizeByWrap(KOR_ADAPTER_HANDLE handle, uint32_t* size);

// ---- Image writes and manageability CRCs ---------------------------------------------------------------
KOR_STATUS _KorParvoxPrepareEepromImage(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words);
KOR_STATUS _KorParvoxKeepFlashModulePointers(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words);
KOR_STATUS _KorParvoxWriteSharedShadowRamImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words,
                                               bool skipPrepare, bool skipKeepPointers, const uint16_t* previous);
KOR_STATUS _KorParvoxWriteEepromImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words,
                                      bool skipPrepare, const uint16_t* previous);
KOR_STATUS KorParvoxWriteEepromImageKeepConfig(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words, bool write,
                                               const uint16_t* current, uint32_t blockMask,
                                               parvox_protected_block* blocks, uint16_t blockCount);
KOR_STATUS _KorParvoxWriteShadowRamImageToBuffer(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words,
                                                 bool skipPrepare, uint16_t* destination, uint32_t destinationWords);
// Verifies (update false) or rewrites (update true) the manageability CRCs of the image, or of
// the device when the image is null.
KOR_STATUS _KorParvoxUpdateManageabilityCrcs(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words, bool update);
// CRC-8 (polynomial 0x07, initial 0, not reflected) over words, each low byte first.
uint8_t _KorParvoxCrc8Words(const uint16_t* words, uint32_t count);

// ---- Slot installation -----------------------------------------------------------------------------------
void _KorParvoxInstallRegisterEepromOperations(KOR_ADAPTER_OPERATIONS& ops, KOR_MAC_TYPE macType);
