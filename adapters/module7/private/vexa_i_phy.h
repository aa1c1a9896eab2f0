// The 100-gigabit module's PHY side: PHY registers over MDIO and the PHY-flash ownership pair,
// the link topology with the external PHY and the identification EEPROM, the media type with
// the media's PHY capabilities and module I2C access on legacy firmware.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "shared/vexa_type.h"

// The device whose topology addresses carry no port-valid flag.
constexpr uint16_t KOR_VEXA_DEVICE_WITHOUT_PORT_VALID = 0x579F;

// ---- PHY registers over MDIO and PHY-flash ownership ------------------------------------------
// The external PHY's topology node that MDIO commands address: the one found at bring-up,
// or node index 0 of the port when none was found.
struct KOR_VEXA_PHY_NODE {
    uint8_t Port;
    uint8_t NodeIndex;
    uint16_t NodeHandle;
};
// The 6-byte topology address of the external PHY node as MDIO commands carry it.
void _KorVexaBuildPhyTopologyAddress(const KOR_VEXA_PHY_NODE* node, uint16_t deviceId, uint8_t address[6]);
KOR_STATUS _KorVexaReadPhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t deviceAddress, uint32_t reg,
                                       uint16_t* value);
KOR_STATUS _KorVexaWritePhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t deviceAddress, uint32_t reg,
                                        uint16_t value);
KOR_STATUS _KorVexaReadPhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value);
KOR_STATUS _KorVexaWritePhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value);
KOR_STATUS _KorVexaAcquirePhyFlashOwnership(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaReleasePhyFlashOwnership(KOR_ADAPTER_HANDLE handle);
// Whether the PHY-flash ownership pair is held on the adapter.
bool _KorVexaIsPhyFlashOwned(KOR_ADAPTER_HANDLE handle);

// ---- Link topology, external PHY and identification EEPROM ----------------------------------
KOR_STATUS _KorVexaGetPortIndex(KOR_ADAPTER_HANDLE handle, uint32_t port, uint32_t* index);
// Sends the get-topology-handle command; the answer is read from `desc`. 0xC86A0A02 on failure.
KOR_STATUS _KorVexaSendGetTopologyHandleCommand(vexa_hw* hw, vexa_aq_desc* desc, uint8_t port, uint8_t type,
                                                uint8_t context, uint8_t index);
// Node type in bits 3:0 and context in bits 7:4 of `typeAndContext`; the node's part number
// goes to `partNumber` (a uint8_t). The ID-EEPROM form stores the node handle as the
// identification EEPROM's, the other form as the external PHY's (with port and index).
KOR_STATUS _KorVexaGetTopologyHandle(KOR_ADAPTER_HANDLE handle, uint8_t typeAndContext, uint8_t index, uint8_t port,
                                     uint8_t idEeprom, void* partNumber);
// Looks for a node with the wanted part number at indexes 0..19 of the PF's port;
// 0xC86A1031 when none has it.
KOR_STATUS _KorVexaDiscoverPhyHandle(KOR_ADAPTER_HANDLE handle, uint8_t wanted, uint8_t typeAndContext, bool idEeprom);
// The bring-up's search for an external PHY (part numbers 0x2F, 0x31, 0x32, 0x3B in turn);
// the status of the last discovery.
KOR_STATUS _KorVexaDiscoverExternalPhy(KOR_ADAPTER_HANDLE handle);
bool _KorVexaIsPhyIdNvmSupported(KOR_ADAPTER_HANDLE handle);
// PHY debug mode: firmware link management off for the tool (second), and the first flag.
KOR_STATUS _KorVexaSetPhyDebugMode(KOR_ADAPTER_HANDLE handle, bool first, bool second);
// The extended form: 0x21 (first), 0x22 (second only) or 0x20, sent the same way.
KOR_STATUS _KorVexaSetPhyDebugModeEx(KOR_ADAPTER_HANDLE handle, bool first, bool second);
KOR_STATUS _KorVexaAcquirePhyInterface(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaReleasePhyInterface(KOR_ADAPTER_HANDLE handle);

// ---- Media type and module I2C ----------------------------------------------------------------
// The highest single PHY-type bit of the two masks (high mask first), in place; both 0: unchanged.
void _KorVexaKeepHighestPhyType(uint64_t* low, uint64_t* high);
KOR_STATUS _KorVexaReadI2CEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorVexaWriteI2CEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
