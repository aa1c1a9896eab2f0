// NVM word access on an adapter or on an image held in memory, the checksum-after-write
// setting, and the small adapter-identity queries (PCI function, port, LAN port id, device
// ids).
//
// A null image means the adapter: words go through the access layer's public operations. A
// non-null image (an array of 16-bit words and its length in words) means every read and write
// goes to that array and nothing touches the adapter. Writers take the image as a pointer to
// the array pointer.
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "zor_device_id.h"
#include "zor_status.h"

// When non-zero (the start value), the single-purpose NVM writes of the library that write to
// the adapter end by asking the access layer to update the NVM checksum.
extern uint8_t ZorUpdateChecksumAfterWrite;
ZOR_STATUS ZorSetUpdateChecksumAfterWrite(uint8_t value);

// One word. With an image: the index must be below the image length (0xC86E2003) and a
// missing `value` gives the plain 1. On the adapter: the index must be below the NVM size
// (0xC86E2003); the access layer's read status is returned as it is.
ZOR_STATUS _ZorReadWord(KOR_ADAPTER_HANDLE adapter, uint32_t index, uint16_t* value, const uint16_t* image,
                        uint32_t imageWords);
// `count` words from `index`. With an image the whole run must lie inside it (0xC86E2003).
// On the adapter the first index is checked against the NVM size; the families that read
// runs of words get one buffer read, the others word by word, where the first failing read
// ends the call with the plain value 6.
ZOR_STATUS _ZorReadWords(KOR_ADAPTER_HANDLE adapter, uint32_t index, uint32_t count, uint16_t* words,
                         const uint16_t* image, uint32_t imageWords);
// One word, into the image or to the adapter (the access layer's status). No checksum update.
ZOR_STATUS _ZorWriteWord(KOR_ADAPTER_HANDLE adapter, uint32_t index, uint16_t value, uint16_t** image,
                         uint32_t imageWords);
// Reads the adapter's word and writes the value only when it differs.
ZOR_STATUS _ZorWriteWordIfChanged(KOR_ADAPTER_HANDLE adapter, uint32_t index, uint16_t value);
// A word that points at a block: 0xC86E2000 when the read fails, 0xC86E0006 when its low 15
// bits are all ones.
ZOR_STATUS _ZorReadPointerWord(KOR_ADAPTER_HANDLE adapter, uint32_t index, uint16_t* value);

// The PCI function number (bits 5-7 of the location's second byte).
ZOR_STATUS _ZorGetPciFunctionNumber(KOR_ADAPTER_HANDLE adapter, uint8_t* function);
// The port number by the claiming module: the PCI function for the gigabit and 10-gigabit
// modules; for the 40- and 100-gigabit modules the physical-function number the module keeps,
// asked through the module registry (0xC86E0001 when the module does not answer it).
ZOR_STATUS _ZorGetPortNumber(KOR_ADAPTER_HANDLE adapter, uint32_t* port);
// The LAN port id from the family's register, or the PCI function number. A failed register
// read gives 0xC86E0006.
ZOR_STATUS _ZorGetLanPortId(KOR_ADAPTER_HANDLE adapter, uint8_t* port);
// The PCI device id (0xC86E0006 when it cannot be read).
ZOR_STATUS _ZorGetDeviceId(KOR_ADAPTER_HANDLE adapter, uint16_t* deviceId);
// The adapter's four-part id; on a 40-gigabit function other than 0 the subsystem device id
// comes from the MAC register that holds it for that function. Any failing query gives
// 0xC86E0006.
ZOR_STATUS ZorGet4PartDeviceId(KOR_ADAPTER_HANDLE adapter, ZOR_4PART_DEVICE_ID* id);
// The low byte of each word, ended by 0 (the text needs count + 1 bytes).
void _ZorWordsToText(const uint16_t* words, uint32_t count, char* text);
// The NVM word offset of the first value word of the TLV of `type`, asked of the access layer for the adapter a
// boot-configuration handle carries. The plain value 1 for missing arguments, 6 when the
// access layer cannot give it.
ZOR_STATUS _ZorGetTlvOffset(KOR_ADAPTER_HANDLE adapter, uint32_t type, uint32_t* offset);

// Register addresses of the identity queries.
constexpr uint32_t ZOR_REG_40G_LAN_PORT = 0x1C0480;
constexpr uint32_t ZOR_REG_100G_LAN_PORT = 0x1D2400;
constexpr uint32_t ZOR_REG_GIGABIT_STATUS = 0x8;
constexpr uint32_t ZOR_REG_40G_SUBSYSTEM_ID = 0xBE100;
