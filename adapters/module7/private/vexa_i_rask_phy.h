// The external PHY of part 0x31 (the Rask PHY): its reset, the arbitration that lets the
// tool reach the PHY's EEPROM, its SerDes and SBus firmware versions, and the PHY id that
// every external PHY answers.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The Rask PHY's registers on MDIO device 31.
constexpr uint32_t KOR_VEXA_RASK_MDIO_DEVICE = 31;
constexpr uint32_t KOR_VEXA_RASK_REG_VERSION = 0x0000;
constexpr uint32_t KOR_VEXA_RASK_REG_RESET = 0xF404;
constexpr uint32_t KOR_VEXA_RASK_REG_EEPROM_ARBITRATION = 0xF418;

// The PHY firmware version record: 32-bit entries, bit 31 set when the entry is present;
// entry 0 the version, entry 2 the build.
constexpr uint32_t KOR_VEXA_PHY_VERSION_ENTRIES = 5;
constexpr uint32_t KOR_VEXA_PHY_VERSION_PRESENT = 0x80000000u;
struct KOR_VEXA_PHY_VERSION_RECORD {
    uint32_t Entry[KOR_VEXA_PHY_VERSION_ENTRIES];
};

// Kinds of `_KorVexaRaskGetFirmwareVersionEx`.
constexpr uint32_t KOR_VEXA_RASK_VERSION_SBUS = 1;
constexpr uint32_t KOR_VEXA_RASK_VERSION_SERDES = 2;
constexpr uint32_t KOR_VEXA_RASK_VERSION_REGISTER = 3;

KOR_STATUS _KorVexaGetPhyId(KOR_ADAPTER_HANDLE handle, uint32_t* id);
// Flag bit 0 writes 0x4000, bit 1 0x8000, bit 2 0x2000 to the reset register; none of them: 1.
KOR_STATUS _KorVexaRaskResetPhyEx(KOR_ADAPTER_HANDLE handle, uint32_t flags);
KOR_STATUS _KorVexaRaskResetPhy(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaRaskPrepareEepromAccess(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaRaskReleaseEepromAccess(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaRaskReadSerdesFwVersion(KOR_ADAPTER_HANDLE handle, uint16_t* version, uint16_t* build);
KOR_STATUS _KorVexaRaskReadSbusFwVersion(KOR_ADAPTER_HANDLE handle, uint16_t* version, uint16_t* build);
// `record` is a KOR_VEXA_PHY_VERSION_RECORD.
KOR_STATUS _KorVexaRaskGetFirmwareVersionEx(KOR_ADAPTER_HANDLE handle, uint32_t kind, void* record);
// `size` is the room of `text` in bytes.
KOR_STATUS _KorVexaRaskGetFirmwareVersionExString(KOR_ADAPTER_HANDLE handle, uint32_t kind, char* text, uint32_t* size);
