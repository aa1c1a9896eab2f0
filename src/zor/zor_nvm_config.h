// Word-level NVM configuration operations of the gigabit and 10-gigabit style layouts: the
// NVM map version, the alternate MAC addresses, the two identity words 11 and 12, the setup
// protocol, an NVM reload, the record search of a word list and the capability-flag fix-up.
//
// Each takes the adapter first; a null image means the adapter, a non-null one the words
// given instead (see zor_words.h). Writers to the adapter end with the checksum update when
// ZorUpdateChecksumAfterWrite is set (0xC86E2001 when it fails).
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "zor_platform.h"
#include "zor_status.h"

constexpr uint32_t ZOR_REG_NVM_CONTROL = 0x10;
constexpr uint32_t ZOR_NVM_RELOAD_START = 1u << 18;
constexpr uint32_t ZOR_NVM_RELOAD_DONE = 1u << 21;
constexpr uint32_t ZOR_NVM_RELOAD_POLLS = 10000;  // 1 ms apart
constexpr uint32_t ZOR_NVM_MAP_VERSION_WORD = 0x18;
constexpr uint32_t ZOR_POINTER_LAYOUT_WORD = 6;  // the 10-gigabit pointer layout's block
constexpr uint32_t ZOR_SETUP_PROTOCOL_WORD = 15;

// Word 0x18: bits 12-15 and bits 0-7.
ZOR_STATUS _ZorGetNvmMapVersion(KOR_ADAPTER_HANDLE adapter, uint8_t* major, uint8_t* minor);
// Classifications 8 and 10: words 82..84 on LAN port 1, else 66..68; 7: 155..157; 9:
// 128..130; others 0xC86E0003.
ZOR_STATUS _ZorReadAlternateMacAddress(KOR_ADAPTER_HANDLE adapter, uint8_t mac[6]);
ZOR_STATUS _ZorWriteAlternateMacAddress(KOR_ADAPTER_HANDLE adapter, const uint8_t mac[6]);
// Every alternate MAC address of the classification, six bytes each: two on 8 and 10 (words
// 82 then 66), one on 7 (155) and on 9 (128); others 0xC86E0003. `count` holds the room of
// `macs` in addresses and gets the number of addresses (too little room: 0xC86E0005, nothing
// read). The writer takes exactly that many addresses.
ZOR_STATUS _ZorReadAlternateMacAddresses(KOR_ADAPTER_HANDLE adapter, uint8_t* macs, uint32_t* count);
ZOR_STATUS _ZorWriteAlternateMacAddresses(KOR_ADAPTER_HANDLE adapter, const uint8_t* macs, uint32_t count);
// Word 11 / 12; on the 10-gigabit pointer layout (word 6 pointer) + 8 / + 9.
ZOR_STATUS _ZorReadWord11(KOR_ADAPTER_HANDLE adapter, uint16_t* value);
ZOR_STATUS _ZorReadWord12(KOR_ADAPTER_HANDLE adapter, uint16_t* value);
ZOR_STATUS _ZorWriteWord11(KOR_ADAPTER_HANDLE adapter, uint16_t value);
ZOR_STATUS _ZorWriteWord12(KOR_ADAPTER_HANDLE adapter, uint16_t value);
// Word 15 (pointer layout: word 6 pointer + 7); protocol bits 8-10 on classifications 8, 13,
// 14, 15 and 18, bits 7-10 on 9, bits 9-10 on the others; the value is the field shifted down.
ZOR_STATUS _ZorGetSetupProtocol(KOR_ADAPTER_HANDLE adapter, uint16_t* protocol);
ZOR_STATUS _ZorSetSetupProtocol(KOR_ADAPTER_HANDLE adapter, uint16_t protocol);
// Needs NVM type 2: sets bit 18 of MAC register 0x10, waits for it to clear (10,000 polls 1 ms
// apart), then sets bit 21. A reload that does not end: 0xC86E2002.
ZOR_STATUS _ZorReloadNvm(KOR_ADAPTER_HANDLE adapter);
// Records {u16 type, u16 length in words, data} from the list's start: the data offset (in
// words) of the first record of the type; 0xC86A0007 at the end marker (0xFFFF) or past `words`.
ZOR_STATUS _ZorFindNvmRecord(uint16_t type, const uint16_t* list, uint32_t words, uint32_t* offset);
// Sets bit 6 when it is clear and bits 4-5 (when bits 0-1 are non-zero) or bit 4 (when they
// are zero) hold a set bit.
void _ZorAdjustCapabilityFlags(uint16_t* word);

// Used by the configuration word operations of the other files.
bool _ZorIsPointerLayout(ZOR_ADAPTER_FAMILY family);
// `plain`, or on the 10-gigabit pointer layout (word 6 pointer) + `fromPointer`.
ZOR_STATUS _ZorLayoutWord(KOR_ADAPTER_HANDLE adapter, uint32_t plain, uint32_t fromPointer, uint32_t* word);
// The checksum update when ZorUpdateChecksumAfterWrite asks for it (0xC86E2001 when it fails).
ZOR_STATUS _ZorChecksumAfterWrite(KOR_ADAPTER_HANDLE adapter);
// One adapter word: the write ends with _ZorChecksumAfterWrite (0xC86E2001 when the write
// fails); a failing read gives 0xC86E2000.
ZOR_STATUS _ZorWriteConfigWord(KOR_ADAPTER_HANDLE adapter, uint32_t word, uint16_t value);
ZOR_STATUS _ZorReadConfigWord(KOR_ADAPTER_HANDLE adapter, uint32_t word, uint16_t* value);
