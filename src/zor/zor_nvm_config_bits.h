// Single-bit NVM configuration settings of the gigabit and 10-gigabit style layouts: the wake
// bit and the bit pair (where a MAC type's facts place them), the flash-firmware enable bit by
// classification, the boot setup bits of classification 1, and a word read or written through
// the boot-configuration library.
//
// Each takes the adapter first. Writers to the adapter end with the checksum update when
// ZorUpdateChecksumAfterWrite is set (0xC86E2001 when it fails); a failing word read gives
// 0xC86E2000; a MAC type or classification no rule names gives 0xC86E0003.
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "zor_status.h"

// The wake bit: word 26 bit 9, or (word 6 pointer) + 7 bit 12, as the MAC type's facts say.
ZOR_STATUS _ZorGetWakeBit(KOR_ADAPTER_HANDLE adapter, bool* on);
ZOR_STATUS _ZorSetWakeBit(KOR_ADAPTER_HANDLE adapter, bool on);
// The bit pair: word 33 bits 9/10, (word 6 pointer) + 7 bits 14/15 or (word 6 pointer) + 2
// bits 0/1. On: the first bit set and the second cleared; off: the reverse.
ZOR_STATUS _ZorSetBitPair(KOR_ADAPTER_HANDLE adapter, bool on);

// The flash-firmware enable bit of the classification, where a set bit means disabled.
// Classification 16 is refused (0003) when the boot-configuration library opens the adapter
// and does not allow boot control. Classifications 17 and 18 keep it as the port's NVM
// feature-configuration item (port x 256 + 23: 1 enabled, 2 disabled; another value or a
// failed read 0xC86E2000, a failed write 0xC86E2001). Classification 5 is enabled while the
// flash starts with the option-ROM signature; the setter rewrites the whole option-ROM area with
// the signature set or cleared over the erased flash (a failed flash read 0xC86E3001, and an
// area without an option ROM is refused 0xC86E5000 when enabling, nothing erased).
ZOR_STATUS _ZorIsFlashFirmwareEnabled(KOR_ADAPTER_HANDLE adapter, bool* enabled);
ZOR_STATUS _ZorSetFlashFirmwareEnabled(KOR_ADAPTER_HANDLE adapter, bool enable);
// The option ROM is supported (its refusal as the flash area check gives it), the flash
// firmware enabled (else 0xC86E5002) and the flash answers its id (else 0xC86E3003).
ZOR_STATUS _ZorCheckFlashFirmwareAccess(KOR_ADAPTER_HANDLE adapter);

// The boot setup bits of classification 1 (port 0's setup words 48 and 49).
enum ZOR_SETUP_BIT : uint32_t {
    ZOR_SETUP_BIT_FIRST_9 = 0,  // word 48 bit 9
    ZOR_SETUP_BIT_SECOND_4,     // word 49 bit 4, cleared when set on
    ZOR_SETUP_BIT_SECOND_3,     // word 49 bits 3, 2, 0 and 1, each cleared when set on
    ZOR_SETUP_BIT_SECOND_2,
    ZOR_SETUP_BIT_SECOND_0,
    ZOR_SETUP_BIT_SECOND_1,
    ZOR_SETUP_BIT_SECOND_11,  // word 49 bit 11
    ZOR_SETUP_BIT_COUNT,
};
constexpr uint16_t ZOR_CLASS1_FIRST_SETUP_DEFAULT = 0x0100;
constexpr uint16_t ZOR_CLASS1_SECOND_SETUP_DEFAULT = 0x4000;
// 0xC86E0005 for an unknown bit.
ZOR_STATUS _ZorSetSetupBit(KOR_ADAPTER_HANDLE adapter, ZOR_SETUP_BIT bit, bool on);
// Both setup words to their defaults.
ZOR_STATUS _ZorSetSetupDefaults(KOR_ADAPTER_HANDLE adapter);

// One NVM word through the boot-configuration library: 0xC86E0005 when the library does not
// open the adapter, 0xC86E2000 / 0xC86E2001 when the word cannot be read or written.
ZOR_STATUS _ZorReadBootConfigValue(KOR_ADAPTER_HANDLE adapter, uint32_t word, uint16_t* value);
ZOR_STATUS _ZorWriteBootConfigValue(KOR_ADAPTER_HANDLE adapter, uint32_t word, uint16_t value);
