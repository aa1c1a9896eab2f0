// The addresses an NVM of the register-access generations (tqa to TQF_a) holds for a port,
// its port number and its NVM version string, all through the adapter's EEPROM word slots.
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "kor_types.h"

// Address kinds of ReadMacAddressFromEeprom and WriteMacAddressToEeprom.
constexpr uint32_t KOR_PARVOX_ADDRESS_LAN = 0;
constexpr uint32_t KOR_PARVOX_ADDRESS_SAN = 1;
constexpr uint32_t KOR_PARVOX_ADDRESS_SERIAL = 5;
constexpr uint32_t KOR_PARVOX_ADDRESS_ALTERNATE = 6;

// NVM words these operations read.
constexpr uint32_t KOR_PARVOX_WORD_CONTROL = 0x01;       // bit 15: LAN functions swapped (after Tqd)
constexpr uint32_t KOR_PARVOX_WORD_PCI_SECTION = 0x06;   // pointer to the PCI configuration section
constexpr uint32_t KOR_PARVOX_WORD_LAN0_SECTION = 0x09;  // LAN MAC at section words 1 to 3
constexpr uint32_t KOR_PARVOX_WORD_LAN1_SECTION = 0x0A;
constexpr uint32_t KOR_PARVOX_WORD_NVM_VERSION = 0x18;  // Tqd and later
constexpr uint32_t KOR_PARVOX_WORD_SAN_POINTER = 0x27;
constexpr uint32_t KOR_PARVOX_WORD_EEPROM_VERSION = 0x29;  // with 0x2A: tqa, tqb
constexpr uint32_t KOR_PARVOX_WORD_ALTERNATE_BLOCK = 0x37;
// The PCI section word that holds the LAN-function swap bit.
constexpr uint32_t KOR_PARVOX_PCI_SECTION_SWAP_WORD = 5;

// Bytes GetNvmVersion may write, its terminator included.
constexpr uint32_t KOR_PARVOX_NVM_VERSION_TEXT = 64;

KOR_STATUS _KorIParvoxReadSerialMacAddress(KOR_ADAPTER_HANDLE handle, uint16_t* words);
// Writes the address into the image when one is given, else onto the device.
KOR_STATUS _KorParvoxWriteSerialMacAddress(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t imageWords,
                                           const uint8_t* address);
// The word offset of the serial MAC address in the image given, or on the device.
KOR_STATUS _KorParvoxGetSerialMacLocation(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords,
                                          uint32_t* location);
bool _KorParvoxAreLanFunctionsSwapped(KOR_ADAPTER_HANDLE handle);
uint32_t _KorParvoxGetPortNumber(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxGetNvmVersionString(KOR_ADAPTER_HANDLE handle, char* text);

// The slots.
KOR_STATUS _KorParvoxReadMacAddressFromEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* address);
KOR_STATUS _KorParvoxWriteMacAddressToEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* address);
KOR_STATUS _KorParvoxReadMacAddressFromEepromByIndex(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* address,
                                                     uint32_t index);
