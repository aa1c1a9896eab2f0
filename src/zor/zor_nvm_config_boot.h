// The boot words among the NVM configuration word operations: the port configuration word, the
// boot agent kind and the boot protocol bits of the first setup word.
//
// "Port" is the LAN port id (zor_words.h). Writers to the adapter end with the checksum update
// when ZorUpdateChecksumAfterWrite is set (0xC86E2001 when it fails).
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "zor_status.h"

constexpr uint16_t ZOR_BOOT_PROTOCOL_FIELD = 0x1C00;  // bits 10-12 of the first setup word

// Classification 14 and 18: (pointer word 8 for port 1, 7 for port 0) + 2; 15: 77 + 64 × port
// for ports 1-3, else 13; classification 1: 35; the others: 17 on port 1, 13 on port 0. The
// ports no rule names: 0xC86E0003.
ZOR_STATUS _ZorGetPortConfigWordIndex(KOR_ADAPTER_HANDLE adapter, uint32_t* word);
ZOR_STATUS _ZorWritePortConfigWord(KOR_ADAPTER_HANDLE adapter, uint16_t value);
// Classifications 1 and 3: 0xC86E0003; 8, 13, 14 and 18: 7; the others 3.
ZOR_STATUS _ZorGetBootAgentKind(KOR_ADAPTER_HANDLE adapter, uint32_t* kind);
// The port's first setup word, as the boot-configuration library places it: 0x30 / 0x34 /
// 0x38 / 0x3A for ports 0-3; on the 40-gigabit layout (pointer word 0x30) + port + 1, on the
// 100-gigabit and admin-command layouts pointer + port. 0xC86E0003 when the library does not
// serve the adapter, 0xC86E2000 when the word cannot be placed.
ZOR_STATUS _ZorGetFirstSetupWordIndex(KOR_ADAPTER_HANDLE adapter, uint32_t* word);
// Bits 10-12 of the first setup word by kind: 1 → 0x400, 2 → 0x1400, 4 → 0x800, 8 → 0x1800
// (another kind: 0xC86E0005). Refused (0003) on classifications 14, 16 and 18 and when the
// media type query does not answer 0.
ZOR_STATUS _ZorSetBootProtocolBits(KOR_ADAPTER_HANDLE adapter, uint32_t kind);
