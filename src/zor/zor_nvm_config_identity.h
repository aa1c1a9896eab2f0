// The identity words among the NVM configuration word operations: the adapter's MAC address
// by classification, the image version text, the subsystem vendor id and the part number text.
//
// "Port" is the LAN port id (zor_words.h). Each call takes the adapter first; the failures are
// those of zor_nvm_config.h.
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "zor_status.h"

constexpr uint32_t ZOR_PORT0_MAC_POINTER_WORD = 9;  // the 10-gigabit pointer layout
constexpr uint32_t ZOR_PORT1_MAC_POINTER_WORD = 10;
constexpr uint32_t ZOR_IMAGE_VERSION_WORD = 41;  // and 42, on the 10-gigabit pointer layout
constexpr uint32_t ZOR_SUBSYSTEM_VENDOR_WORD = 14;

// The port's MAC address on the 10-gigabit pointer layout: pointer word 10 (port 1) or 9
// (port 0), the address at pointer + 1..3 (two bytes a word, the first byte low). Ports above
// 1 have no MAC block there: 0xC86E0003.
ZOR_STATUS _ZorReadPortMacAddress(KOR_ADAPTER_HANDLE adapter, uint8_t mac[6]);
// The adapter's MAC address: the port's block on the pointer layout; the access layer's
// address for an adapter without an NVM of its own (NVM type 3); otherwise words 0-2, where
// LAN port 1 keeps port 0's address with bit 0 of the last byte inverted.
ZOR_STATUS _ZorReadMacAddress(KOR_ADAPTER_HANDLE adapter, uint8_t mac[6]);
// Stores the MAC address where _ZorReadMacAddress reads it (its inverse on port 1), into the
// image when one is given (the pointer words read from it too; nothing goes to the adapter's
// NVM), else to the adapter, whose write always ends with the checksum update.
ZOR_STATUS _ZorWriteMacAddress(KOR_ADAPTER_HANDLE adapter, const uint8_t mac[6], uint16_t* image, uint32_t imageWords);
// The image version text: "%04x.%04x" from words 41 and 42 on the pointer layout, otherwise the
// access layer's NVM version text of the device and MAC type. Blank words (or a text the
// access layer has no form for): 0xC86E0003; `size` too small for the text: 0xC86E0005.
ZOR_STATUS _ZorGetImageVersionString(KOR_ADAPTER_HANDLE adapter, char* text, uint32_t size);
// Classification 1: word 12 when bit 13 of word 10 is set, else the maker's vendor id; the
// pointer layout: 0xC86E0003; others word 14. The writer writes word 14 and refuses (0003)
// classifications 1, 14 and 18.
ZOR_STATUS _ZorReadSubsystemVendorId(KOR_ADAPTER_HANDLE adapter, uint16_t* id);
ZOR_STATUS _ZorWriteSubsystemVendorId(KOR_ADAPTER_HANDLE adapter, uint16_t id);
// The access layer's part-number text; when it has none, the numeric part number as "%X-%03X"
// (value >> 8, value & 0xFF). 0xC86E0005 when `size` is too small, 0xC86E2000 when neither
// can be read.
ZOR_STATUS _ZorGetPartNumberString(KOR_ADAPTER_HANDLE adapter, char* text, uint32_t size);
