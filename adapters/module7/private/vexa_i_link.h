// The 100-gigabit module's link operations: link state and capabilities in the access layer's
// speed flags, the link reset that turns requested speeds into a PHY configuration (lenient
// and strict handling of unqualified modules), MAC loopback, FEC and a few PHY facts.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "shared/vexa_type.h"

// Access-layer speed flags.
constexpr uint32_t KOR_SPEED_10M = 0x2;
constexpr uint32_t KOR_SPEED_100M_HALF = 0x4;  // selects the 100 Mb/s PHY types as well
constexpr uint32_t KOR_SPEED_100M = 0x8;
constexpr uint32_t KOR_SPEED_1G = 0x20;
constexpr uint32_t KOR_SPEED_10G = 0x80;
constexpr uint32_t KOR_SPEED_20G = 0x100;
constexpr uint32_t KOR_SPEED_40G = 0x200;
constexpr uint32_t KOR_SPEED_2_5G = 0x400;
constexpr uint32_t KOR_SPEED_5G = 0x800;
constexpr uint32_t KOR_SPEED_25G = 0x1000;
constexpr uint32_t KOR_SPEED_50G = 0x2000;
constexpr uint32_t KOR_SPEED_100G = 0x4000;
constexpr uint32_t KOR_SPEED_200G = 0x8000;
constexpr uint32_t KOR_SPEED_ALL_CAPABILITIES = 0x80000000;  // take every type the PHY offers
// What a default (FPGA) device reports as its capabilities.
constexpr uint32_t KOR_VEXA_DEFAULT_DEVICE_SPEEDS = 0x28;

// FEC flags of the access layer.
constexpr uint32_t KOR_FEC_NONE = 0x1;
constexpr uint32_t KOR_FEC_AUTO = 0x2;
constexpr uint32_t KOR_FEC_BASE_R = 0x4;
constexpr uint32_t KOR_FEC_RS = 0x8;

// ---- Pure mappings (no device access) ----------------------------------------------------------
// The speed flag of the port's link_speed bit (1, 2, 4 .. 2048); 0 for anything else.
uint32_t _KorVexaDecodeLinkSpeed(uint32_t linkSpeed);
// The speed flag of the MAC link register's 4-bit speed field (0..11); 0 for anything else.
uint32_t _KorVexaDecodeMacSpeedField(uint32_t field);
void _KorVexaGetPhyTypesFromSpeeds(uint32_t speeds, uint64_t* low, uint64_t* high);
uint32_t _KorVexaGetSpeedsFromPhyTypes(uint64_t low, uint64_t high);
// Minimum-speed masking of link capabilities by device id.
uint32_t _KorVexaMaskSpeedsForDevice(uint16_t deviceId, uint32_t speeds);
bool _KorVexaIsCopperOnlyPhy(uint16_t deviceId);
// FEC capabilities and mode from a PHY capability answer (caps byte 16, FEC options byte 34).
uint32_t _KorVexaFecCapabilitiesFromPhyCaps(const uint8_t* caps);
uint32_t _KorVexaFecModeFromPhyCaps(const uint8_t* caps);
// Builds the set-PHY-configuration record for FEC flags from a capability answer.
void _KorVexaFecConfigFromPhyCaps(const uint8_t* caps, uint32_t flags, vexa_aqc_set_phy_cfg_data* cfg);
bool _KorVexaPhyTypesMeetCapabilities(uint64_t low, uint64_t high, uint64_t capsLow, uint64_t capsHigh);
uint32_t _KorVexaExternalPhyTypeFromPart(uint8_t partNumber);

// ---- Slots and module functions ----------------------------------------------------------------
KOR_STATUS _KorVexaGetLinkState(KOR_ADAPTER_HANDLE handle, uint32_t* state);
KOR_STATUS _KorVexaGetLinkCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* flags);
bool _KorVexaHasLinkChanged(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaResetLink(KOR_ADAPTER_HANDLE handle, void* settings, void* state);
KOR_STATUS _KorVexaGetFecCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* flags);
KOR_STATUS _KorVexaGetFecMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode);
KOR_STATUS _KorVexaSetFecMode(KOR_ADAPTER_HANDLE handle, uint32_t flags);
uint32_t _KorVexaGetExternalPhyType(KOR_ADAPTER_HANDLE handle);
bool _KorVexaIsPhyFwUpdatePossible(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaIsBackplaneDevice(KOR_ADAPTER_HANDLE handle, bool* backplane);
bool _KorVexaGetLinkStatus(KOR_ADAPTER_HANDLE handle);
bool _KorVexaSetLoopbackMode(KOR_ADAPTER_HANDLE handle, uint32_t mode);
KOR_STATUS _KorVexaSetMacLoopback(KOR_ADAPTER_HANDLE handle, bool enable);
KOR_STATUS _KorVexaGetLenientMode(KOR_ADAPTER_HANDLE handle, bool* lenient);
// Clears from `flags` the speeds below the adapter's minimum (by its device id): 100 Mb/s on
// the devices that never report it; on all but copper-only devices everything below 25 Gb/s
// when 100 or 200 Gb/s is present, else 100 Mb/s.
KOR_STATUS _KorVexaMaskMinSupportedSpeeds(KOR_ADAPTER_HANDLE handle, uint32_t* flags);
KOR_STATUS _KorIsMode4ReportingModeSupported(KOR_ADAPTER_HANDLE handle, bool* supported);

// Installs the link slots (the installer's always-group).
void _KorVexaInstallLinkOperations(KorAdapter* adapter);
