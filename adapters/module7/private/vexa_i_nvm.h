// The module's NVM operations: flash ownership and the bracket every NVM operation takes,
// shadow-RAM words, checksum and commit, version words, the PFA and its TLVs, MAC addresses
// by kind and index, the shadow-RAM image write, the flash reads through the firmware and
// the completion wait of an NVM update.
#pragma once

#include <cstdint>

#include "vexa_i.h"

// Flash-access modes in which the module drives the flash itself (no ownership, no queue).
constexpr uint32_t KOR_VEXA_FLASH_MODE_SPI = 4;
constexpr uint32_t KOR_VEXA_FLASH_MODE_BIT_BANG = 5;
constexpr uint32_t KOR_VEXA_NVM_VERSION_TEXT_SIZE = 64;
constexpr uint32_t KOR_VEXA_FLASH_PAGE = 4096;

// True in the two blank-flash modes.
bool _KorVexaIsBlankFlashMode(KOR_ADAPTER_HANDLE handle);

// ---- Ownership -----------------------------------------------------------------------------------
KOR_STATUS _KorVexaAcquireFlashOwnership(KOR_ADAPTER_HANDLE handle, uint32_t write);
KOR_STATUS _KorVexaReleaseFlashOwnership(KOR_ADAPTER_HANDLE handle);
// The bracket of an NVM operation: the tools queue, then read or write ownership unless the
// caller already holds it (`*took` tells whether this call took it). On failure nothing is
// left taken.
KOR_STATUS _KorVexaBeginNvmAccess(KOR_ADAPTER_HANDLE handle, bool write, bool* took);
// Gives back the ownership taken by the bracket and the tools queue.
void _KorVexaEndNvmAccess(KOR_ADAPTER_HANDLE handle, bool took);
// Shadow RAM size in words as the NVM initialisation found it (the status register's
// value before that).
uint32_t _KorVexaShadowRamWords(const KOR_VEXA_ADAPTER_INTERFACE* context);

// ---- Shadow RAM --------------------------------------------------------------------------------
KOR_STATUS _KorVexaGetShadowRamSize(KOR_ADAPTER_HANDLE handle, uint32_t* words);
KOR_STATUS _KorVexaReadShadowRam16(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t* value);
KOR_STATUS _KorVexaReadShadowRamBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count, uint16_t* buffer);
KOR_STATUS _KorVexaWriteShadowRam16(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t value);
// A word of a caller's shadow-RAM image, or of the device when `image` is null.
KOR_STATUS _KorVexaReadShadowRamWordFromImageOrDevice(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t* value,
                                                      const uint16_t* image, uint32_t imageWords);
KOR_STATUS _KorVexaCalculateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum);
KOR_STATUS _KorVexaVerifyShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaUpdateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaDumpShadowRam(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaSaveFactorySettings(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaReadETrackId(KOR_ADAPTER_HANDLE handle, uint32_t* etrack);
KOR_STATUS _KorVexaWriteETrackId(KOR_ADAPTER_HANDLE handle, uint32_t etrack);
KOR_STATUS _KorVexaReadPartNumberString(KOR_ADAPTER_HANDLE handle, char* buffer, uint32_t* length);
KOR_STATUS _KorVexaGetNvmVersionStringFromImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords,
                                                char* text);
KOR_STATUS _KorVexaGetNvmVersionString(KOR_ADAPTER_HANDLE handle, char* text);
KOR_STATUS _KorVexaGetNetlistVersion(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t imageSize, char* text);
bool _KorVexaIsListedShadowRamWord(KOR_ADAPTER_HANDLE handle, uint32_t word);

// ---- PFA, TLVs and MAC addresses ----------------------------------------------------------------
KOR_STATUS _KorVexaFindPfaSubmoduleOffsetInBuffer(KOR_ADAPTER_HANDLE handle, uint16_t type, const uint16_t* pfa,
                                                  uint32_t words, uint32_t* index);
KOR_STATUS _KorVexaFindPfaSubmoduleInBuffer(KOR_ADAPTER_HANDLE handle, uint16_t type, const uint16_t* pfa,
                                            uint32_t words, const uint16_t** data, uint16_t* length);
// The PFA length and, when `words` is given (room for the length), its words.
KOR_STATUS _KorVexaReadPfa(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords, uint32_t* length,
                           uint16_t* words, uint32_t room);
KOR_STATUS _KorVexaFindPfaSubmoduleOffset(KOR_ADAPTER_HANDLE handle, uint16_t type, const uint16_t* image,
                                          uint32_t imageWords, uint32_t* offset);
KOR_STATUS _KorVexaGetTlvSize(KOR_ADAPTER_HANDLE handle, uint16_t type, const uint16_t* image, uint32_t imageWords,
                              uint32_t* length);
KOR_STATUS _KorVexaListPfaTlvs(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords, uint32_t* count,
                               uint32_t* types, uint32_t room);
KOR_STATUS _KorVexaGetFactorySettingsTlvOffset(KOR_ADAPTER_HANDLE handle, uint16_t type, uint32_t* offset);
KOR_STATUS _KorVexaGetMacAddressOffset(KOR_ADAPTER_HANDLE handle, uint32_t kind, uint32_t index, uint32_t* offset,
                                       const uint16_t* image, uint32_t imageWords);
KOR_STATUS _KorVexaReadMacAddressFromEepromByIndex(KOR_ADAPTER_HANDLE handle, uint32_t kind, uint8_t* address,
                                                   uint32_t index);
KOR_STATUS _KorVexaReadMacAddressFromEeprom(KOR_ADAPTER_HANDLE handle, uint32_t kind, uint8_t* address);
KOR_STATUS _KorVexaWriteMacAddressToEeprom(KOR_ADAPTER_HANDLE handle, uint32_t kind, const uint8_t* address);
KOR_STATUS _KorVexaWriteMacAddressByIndex(KOR_ADAPTER_HANDLE handle, uint32_t kind, const uint8_t* address,
                                          uint32_t index);
KOR_STATUS _KorVexaWriteMacAddressToImageByIndex(KOR_ADAPTER_HANDLE handle, uint32_t kind, uint32_t index,
                                                 uint16_t* image, uint32_t imageWords);
KOR_STATUS _KorVexaWriteMacAddressToImage(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t imageWords);
KOR_STATUS _KorVexaReadAdapterMacAddressAq(KOR_ADAPTER_HANDLE handle, uint8_t* address);
KOR_STATUS _KorVexaReadAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address);
KOR_STATUS _KorVexaSetAdapterMacAddressAq(KOR_ADAPTER_HANDLE handle, const uint8_t* address);
KOR_STATUS _KorVexaSetAdapterMacAddress(KOR_ADAPTER_HANDLE handle, const uint8_t* address);
KOR_STATUS _KorVexaWriteSharedShadowRamImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words,
                                             bool keep, const uint16_t* current);

// ---- Flash reads through the firmware -------------------------------------------------------------
KOR_STATUS _KorVexaReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorVexaReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorVexaReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorVexaReadFlashBuffer(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* buffer, uint32_t length);
KOR_STATUS _KorVexaReadFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t offset, uint8_t* buffer,
                                   uint32_t length);
KOR_STATUS _KorVexaReadFlashImageByPages(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length,
                                         KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorVexaReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length,
                                  KOR_PROGRESS_CALLBACK progress);

// ---- Completion of an NVM update ---------------------------------------------------------------
// Waits for the completion event of the NVM update command just sent (module, byte offset and
// length as sent); the last page of the NVM module also tells the reset level the new image
// needs. Completions of other pages are dropped. The one rule of every writer: a completion
// that does not come (time runs out, or there is no receive ring) or that reports an error is
// a failure, since the words may not have been written.
KOR_STATUS _KorVexaWaitForNvmUpdateCompletion(KOR_ADAPTER_HANDLE handle, uint8_t module, uint32_t offset,
                                              uint16_t length, bool lastPage);

// ---- Slots ------------------------------------------------------------------------------------------
// Fills the shadow-RAM, PFA, MAC-address, ownership and firmware flash-read slots by the
// adapter's initialisation flags, the installer's flags and the flash-access mode.
void _KorVexaInstallNvmOperations(KorAdapter* adapter, uint32_t flags);
