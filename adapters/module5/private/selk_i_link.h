// The 40-gigabit module's link operations: the adapter's link settings, the link state (from
// the firmware's link information or the MAC's link register), the link capabilities, the
// link events, the link reset that applies new settings through the firmware's PHY
// configuration, the MAC's line loopback, and the loopback modes the link reset sets.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"
#include "selk_i.h"

// MAC registers of the link, each + k (0 when the flash access mode is set, else 4 x the port).
constexpr uint32_t KOR_SELK_REG_LINK_STATUS = 0x1E2420;  // bit 30 up, 29:27 speed, 28 the PHY-loopback check
constexpr uint32_t KOR_SELK_REG_MAC_CONTROL = 0x8C260;
constexpr uint32_t KOR_SELK_REG_MAC_LOOPBACK = 0x1E2000;       // bit 15
constexpr uint32_t KOR_SELK_REG_PCS_LOOPBACK = 0x1E3050;       // bit 0
constexpr uint32_t KOR_SELK_REG_LINE_LOOPBACK_MAC = 0x1E24E0;  // bit 1 (no port offset)
constexpr uint32_t KOR_SELK_REG_LINE_LOOPBACK_PCS = 0x1E3550;  // bit 0 (no port offset)
constexpr uint32_t KOR_SELK_REG_FC_RECEIVE = 0x1E4640;         // bits 4:3
constexpr uint32_t KOR_SELK_REG_FC_TRANSMIT = 0x1E2400;        // bits 3:2
constexpr uint32_t KOR_SELK_REG_FC_REFRESH = 0x1C0980;
// The init flag that asks for the link state from the firmware's link information.
constexpr uint32_t KOR_SELK_INIT_FLAG_FW_LINK_STATE = 0x10;

// The access layer's link-settings record by the names of its fields.
inline uint32_t& KorSelkAutoNegEnabled(KOR_LINK_SETTINGS& s) { return s.Word1; }
inline uint32_t& KorSelkAdvertisedSpeeds(KOR_LINK_SETTINGS& s) { return s.Word2; }
inline uint32_t& KorSelkAdvertisedFlowControl(KOR_LINK_SETTINGS& s) { return s.Word3; }
inline uint32_t& KorSelkForcedSpeed(KOR_LINK_SETTINGS& s) { return s.Word4; }
inline uint32_t KorSelkLoopbackMode(const KOR_LINK_SETTINGS& s) { return (uint32_t)s.Half5 | (uint32_t)s.Half6 << 16; }
inline void KorSelkSetLoopbackModeField(KOR_LINK_SETTINGS& s, uint32_t mode) {
    s.Half5 = (uint16_t)mode;
    s.Half6 = (uint16_t)(mode >> 16);
}
inline uint32_t& KorSelkFecMode(KOR_LINK_SETTINGS& s) { return s.Word9; }

// The register offset k of the link registers.
uint32_t _KorSelkLinkRegisterOffset(KorAdapter* adapter);

KOR_STATUS _KorSelkGetLinkSettings(KOR_ADAPTER_HANDLE handle, KOR_LINK_SETTINGS* settings);
KOR_STATUS _KorSelkGetLinkState(KOR_ADAPTER_HANDLE handle, uint32_t* state);
bool _KorSelkHasLinkChanged(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkGetLinkCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* speeds);
// The adapter's media type: 0 copper, 1 fiber, 6 direct attach, 7 backplane, 0xFFFF unknown.
uint32_t _KorSelkGetMediaType(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkResetLink(KOR_ADAPTER_HANDLE handle, void* settings, void* state);
KOR_STATUS _KorSelkSetLineLoopback(KOR_ADAPTER_HANDLE handle, bool enable);
// FEC through the firmware's PHY configuration (the boards with the Rask PHY). Modes: 1 none,
// 2 automatic, 4 and 8 the FEC of ability bit 0 and 1. The answers come from the PHY
// abilities' initial report; the set mode is also kept in the adapter's link settings.
KOR_STATUS _KorSelkGetFecCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* capabilities);
KOR_STATUS _KorSelkGetFecMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode);
KOR_STATUS _KorSelkSetFecMode(KOR_ADAPTER_HANDLE handle, uint32_t mode);

// Loopback modes: 0 none, 1 MAC, 2 PHY (PMA), 4 external, 6 internal switch, 7 PCS.
constexpr uint32_t KOR_SELK_LOOPBACK_NONE = 0;
constexpr uint32_t KOR_SELK_LOOPBACK_MAC = 1;
constexpr uint32_t KOR_SELK_LOOPBACK_PHY = 2;
constexpr uint32_t KOR_SELK_LOOPBACK_EXTERNAL = 4;
constexpr uint32_t KOR_SELK_LOOPBACK_SWITCH = 6;
constexpr uint32_t KOR_SELK_LOOPBACK_PCS = 7;
KOR_STATUS _KorSelkGetLoopbackMode(KorAdapter* adapter, uint32_t* mode);
bool _KorSelkSetLoopbackMode(KorAdapter* adapter, uint32_t mode);

// Before the release of an adapter opened for transmit and receive: with init flag
// KOR_SELK_INIT_FLAG_RESET_LINK the link is reset with automatic negotiation over every speed it
// can do and its FEC mode, otherwise its loopback is switched off.
constexpr uint32_t KOR_SELK_INIT_FLAG_RESET_LINK = 0x1000000;
void _KorSelkRestoreLinkBeforeRelease(KorAdapter* adapter);

// The link slots of the installer.
void _KorSelkInstallLinkOperations(KOR_ADAPTER_OPERATIONS& ops);
