// The option-ROM area of an adapter's flash: whether the adapter can hold an option ROM, where
// the area starts, how large it may be, the writer that puts an option ROM into it by the
// method of the adapter's family, and the CIVD record read from it in place.
//
// Everything here works on the live adapter through the access layer, except the
// LAN-on-motherboard test of an NVM image held in memory.
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "zor_civd.h"
#include "zor_status.h"

// Progress of an option-ROM write, in percent (0, 50 and 100 from the library itself).
typedef void (*ZOR_PROGRESS_CALLBACK)(uint32_t percent);

// Bit of the NVM configuration word that marks a LAN-on-motherboard port (no option ROM).
constexpr uint16_t ZOR_LOM_BIT = 0x0800;
constexpr uint32_t ZOR_NVM_CONFIG_WORD = 0x10;     // 40- and 100-gigabit, 10-gigabit module devices
constexpr uint32_t ZOR_NVM_CONFIG_WORD_OLD = 0x3;  // the other adapters
constexpr uint32_t ZOR_NVM_OROM_POINTER_WORD = 0x5;
constexpr uint32_t ZOR_NVM_OROM_POINTER_WORD_72 = 0x4A;
constexpr uint32_t ZOR_NVM_DUAL_BANK_OROM_POINTER_WORD = 0x44;
constexpr uint32_t ZOR_NVM_DUAL_BANK_CONTROL_WORD = 0x0;
constexpr uint16_t ZOR_DUAL_BANK_OROM_BIT = 0x0008;  // the second option-ROM bank runs
// The access layer's answer when a signed module is refused by the firmware.
constexpr KOR_STATUS ZOR_KOR_IMAGE_AUTHENTICATION_FAILED = 0xC86A2039;
// The update flags of the generic option-ROM write.
constexpr uint32_t ZOR_GENERIC_OROM_UPDATE_FLAGS = 8192;
// The smallest option-ROM area whose images can be walked (one 64-byte header).
constexpr uint32_t ZOR_OROM_HEADER_READ = 64;

// supported := 1 before the checks and 0 on every negative outcome: 0xC86E3003 for a device
// of the option-ROM-less list, a LAN-on-motherboard port or (10-gigabit module devices) an
// option-ROM pointer of 0xFFFF; 0xC86E3000 when the flash size is 0 or unreadable. A failing
// vendor-information read is returned and leaves `supported` alone.
ZOR_STATUS ZorGetFlashSupportInformation(KOR_ADAPTER_HANDLE adapter, uint8_t* supported);
// 1 when the adapter's LAN-on-motherboard bit is clear (0 also when the word cannot be read).
uint8_t _ZorIsLomBitClear(KOR_ADAPTER_HANDLE adapter);
// The same test on an NVM image (words); 0xC86E0005 for a missing image or output.
ZOR_STATUS ZorIsLomBitSetInImage(KOR_ADAPTER_HANDLE adapter, const uint16_t* image, uint8_t* isLom);
// The FLB image variant for the option ROM built for this adapter.
uint8_t _ZorGetOromBuildVariant(KOR_ADAPTER_HANDLE adapter);
// Byte offset of the option-ROM area in the flash; every "not supported" outcome is
// 0xC86E3003, a failing NVM read 0xC86E2000. On dual-bank flash it is the running bank.
ZOR_STATUS ZorGetOpRomStart(KOR_ADAPTER_HANDLE adapter, uint32_t* start);
// One byte of the option-ROM area.
ZOR_STATUS _ZorReadOpRomByte(KOR_ADAPTER_HANDLE adapter, uint32_t offset, uint8_t* value);
// Largest option ROM the area can hold (0xC86E3001 when the flash or module size is unknown).
ZOR_STATUS ZorGetMaximumOpRomSize(KOR_ADAPTER_HANDLE adapter, uint32_t* size);
// Writes an option ROM by the family's method. `flags` is handed to the module writer of the
// dual-bank families. A refused signed image gives 0xC86E3004, other failures 0xC86E3001.
ZOR_STATUS ZorWriteFlashImageEx(KOR_ADAPTER_HANDLE adapter, const uint8_t* image, uint32_t imageSize, uint32_t flags,
                                ZOR_PROGRESS_CALLBACK progress);
ZOR_STATUS ZorWriteFlashImage(KOR_ADAPTER_HANDLE adapter, const uint8_t* image, uint32_t imageSize,
                              ZOR_PROGRESS_CALLBACK progress);
// The flash offset of the first "$CIV" signature on a 512-byte step of an area (`start`,
// `size` bytes) whose whole record lies inside it: 0xC86E5000 without one, 0xC86E3001 when a
// read fails.
ZOR_STATUS _ZorFindCivdInFlash(KOR_ADAPTER_HANDLE adapter, uint32_t start, uint32_t size, uint32_t* offset);
// The CIVD record of the option-ROM area, found on a 512-byte step and checked; 0xC86E5000
// without a good record, 0xC86E3001 when the area is unknown or a read fails.
ZOR_STATUS _ZorReadCivdFromFlash(KOR_ADAPTER_HANDLE adapter, uint8_t civd[ZOR_CIVD_SIZE]);
