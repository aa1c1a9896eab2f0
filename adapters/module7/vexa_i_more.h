// Further operations of the 100-gigabit module: NVM configuration records, PHY registers over
// MDIO and the PHY-flash ownership pair, the media type with the media's PHY capabilities,
// module I2C access on legacy firmware, forwarding-rule batches, and the installer that puts
// them into the adapter's operation slots.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "vexa_i.h"

// ---- NVM configuration records (flash ownership around one firmware exchange) ----------------
KOR_STATUS _KorVexaWriteNvmConfig(KOR_ADAPTER_HANDLE handle, const void* buffer, uint16_t size, uint16_t count,
                                  bool immediate);
KOR_STATUS _KorVexaReadNvmConfig(KOR_ADAPTER_HANDLE handle, uint32_t id, void* buffer, uint16_t size,
                                 uint32_t* count, bool immediate);
KOR_STATUS _KorVexaWriteNvmFeatureConfig(KOR_ADAPTER_HANDLE handle, const void* buffer, uint16_t size,
                                         uint16_t count);
KOR_STATUS _KorVexaWriteNvmImmediateFields(KOR_ADAPTER_HANDLE handle, const void* buffer, uint16_t size,
                                           uint16_t count);
KOR_STATUS _KorVexaReadNvmFeatureConfig(KOR_ADAPTER_HANDLE handle, uint32_t id, void* buffer, uint16_t size,
                                        uint32_t* count);
KOR_STATUS _KorVexaReadNvmImmediateFields(KOR_ADAPTER_HANDLE handle, uint32_t id, void* buffer, uint16_t size,
                                          uint32_t* count);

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
KOR_STATUS _KorVexaGetTopologyHandle(KOR_ADAPTER_HANDLE handle, uint8_t typeAndContext, uint8_t index,
                                     uint8_t port, uint8_t idEeprom, void* partNumber);
// Looks for a node with the wanted part number at indexes 0..19 of the PF's port;
// 0xC86A1031 when none has it.
KOR_STATUS _KorVexaDiscoverPhyHandle(KOR_ADAPTER_HANDLE handle, uint8_t wanted, uint8_t typeAndContext,
                                     bool idEeprom);
// The bring-up's search for an external PHY (part numbers 0x2F, 0x31, 0x32, 0x3B in turn);
// the status of the last discovery.
KOR_STATUS _KorVexaDiscoverExternalPhy(KOR_ADAPTER_HANDLE handle);
bool _KorVexaIsPhyIdNvmSupported(KOR_ADAPTER_HANDLE handle);
// PHY debug mode: firmware link management off for the tool (second), and the first flag.
KOR_STATUS _KorVexaSetPhyDebugMode(KOR_ADAPTER_HANDLE handle, bool first, bool second);
KOR_STATUS _KorVexaAcquirePhyInterface(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaReleasePhyInterface(KOR_ADAPTER_HANDLE handle);

// ---- Media type and module I2C ----------------------------------------------------------------
// The highest single PHY-type bit of the two masks (high mask first), in place; both 0: unchanged.
void _KorVexaKeepHighestPhyType(uint64_t* low, uint64_t* high);
KOR_STATUS _KorVexaReadI2CEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorVexaWriteI2CEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);

// ---- Forwarding-rule batches ------------------------------------------------------------------
constexpr uint32_t KOR_VEXA_FILTER_MAC = 0;
constexpr uint32_t KOR_VEXA_FILTER_MAC_VLAN = 1;
constexpr uint32_t KOR_VEXA_FILTER_VLAN = 2;
constexpr uint32_t KOR_VEXA_FILTER_ETHERTYPE_MAC = 3;
// One caller's request (36 bytes).
struct KOR_VEXA_FILTER_REQUEST {
    uint32_t Kind;
    uint8_t Match[8];  // MAC [+ VLAN], VLAN, or ethertype + MAC
    uint32_t Flags;    // low 16 bits passed on
    uint32_t Action;   // 0..4
    uint32_t SourceVsi;
    uint32_t DestinationId;
    uint16_t RuleId;   // out
    uint32_t Status;   // in and out (after two bytes of padding)
};
static_assert(sizeof(KOR_VEXA_FILTER_REQUEST) == 36, "a forwarding-rule request is 36 bytes");

// The shared code's description of one rule, as the batch converts a request into it.
struct KOR_VEXA_FILTER_RULE {
    uint32_t Lookup;  // 1 MAC, 2 MAC+VLAN, 4 VLAN, 8 ethertype+MAC
    uint8_t Mac[6];
    uint16_t Vlan;
    uint16_t Ethertype;
    uint16_t Flags;
    uint32_t Action;
    uint16_t SourceVsi;
    uint16_t DestinationId;
    uint16_t RuleId;
    uint32_t Status;
};
// Converts one request; false for a kind, action, VSI or destination out of range.
bool _KorVexaConvertFilterRequest(const KOR_VEXA_FILTER_REQUEST* request, KOR_VEXA_FILTER_RULE* rule);
// The batches: 1 when a request cannot be converted (nothing sent), 0xC86A2013 without memory,
// 0xC86A0003 while the shared rule commands are not part of the build.
KOR_STATUS _KorVexaAddFilterRules(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_FILTER_REQUEST* requests,
                                  uint32_t count);
KOR_STATUS _KorVexaRemoveFilterRules(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_FILTER_REQUEST* requests,
                                     uint32_t count);
KOR_STATUS _KorVexaAddFilterRule(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_FILTER_REQUEST* request);
KOR_STATUS _KorVexaRemoveFilterRule(KOR_VEXA_ADAPTER_INTERFACE* context, KOR_VEXA_FILTER_REQUEST* request);

// ---- Installer --------------------------------------------------------------------------------
// Fills the slots of the operations above (conditions as the main installer's steps 3, 6, 7).
void _KorVexaInstallMoreOperations(KorAdapter* adapter);

// ---- Diagnostic slots 7, 9 and 108 of a 100-gigabit adapter node --------------------------------
#include "brun.h"

// Position of the packets-sent count in the node's test statistics (the test engine names its
// fields; placeholder until it publishes the index).
constexpr uint32_t BRUN_VEXA_PACKETS_SENT_FIELD = 0;
struct BRUN_VEXA_TRAFFIC_STATISTICS {
    uint64_t Value[7];
};
KOR_STATUS _BrunVexaPacketHook(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunVexaGetDefaultLinkSettings(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* settings);
KOR_STATUS _BrunVexaGetTrafficStatistics(BRUN_ADAPTER_NODE* node, BRUN_VEXA_TRAFFIC_STATISTICS* out);
// Fills slots 7, 9 and 108 (to run after _BrunVexaInitFunctionPointers).
void _BrunVexaInstallMoreDiagnosticSlots(BRUN_ADAPTER_NODE* node);
