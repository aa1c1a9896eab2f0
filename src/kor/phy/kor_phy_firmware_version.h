// The extended firmware version of external PHYs, and the reader of the PHY of part 0x32,
// which keeps its version in three registers of MDIO device 0x1E.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

// The extended PHY firmware version: five fields, bit 31 of each says it is valid and bits
// 30..0 hold the value.
struct KOR_PHY_FIRMWARE_VERSION {
    uint32_t Field[5];
};
constexpr uint32_t KOR_PHY_VERSION_FIELD_VALID = 0x80000000;
constexpr uint32_t KOR_PHY_VERSION_FIELD_VALUE = 0x7FFFFFFF;

// Prints the valid fields of `version` in hexadecimal joined by "." into the buffer (at most
// `size` bytes with the terminator); `fields` is how many fields the PHY has.
void _KorFormatPhyFirmwareVersion(const KOR_PHY_FIRMWARE_VERSION* version, uint32_t fields, char* buffer,
                                  uint32_t size);

// The PHY of part 0x32: device 0x1E registers 0x0020, 0xC885 and 0xC88F give five fields.
constexpr uint32_t KOR_PART32_PHY_DEVICE = 0x1E;
constexpr uint32_t KOR_PART32_PHY_REG_VERSION = 0x0020;
constexpr uint32_t KOR_PART32_PHY_REG_REVISION = 0xC885;
constexpr uint32_t KOR_PART32_PHY_REG_BUILD = 0xC88F;
KOR_STATUS _KorPart32PhyGetFirmwareVersionEx(KOR_ADAPTER_HANDLE handle, uint32_t flag, void* version);
KOR_STATUS _KorPart32PhyGetFirmwareVersionExString(KOR_ADAPTER_HANDLE handle, uint32_t flag, char* buffer,
                                                   uint32_t* size);
