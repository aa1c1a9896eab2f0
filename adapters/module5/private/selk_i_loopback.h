// The 40-gigabit module's register and switch methods of the loopback modes (the modes
// themselves are in selk_i_link.h).
#pragma once

#include "kor_adapter.h"

// The MAC loopback by the MAC control, loopback and port registers; always true.
bool _KorSelkSetLoopbackModeMac(KorAdapter* adapter, bool on);
// The loopback of the internal switch for `mode` (1 or 6): 0, or 0xC86A0006 when the VSI
// cannot be read or updated or a VEB cannot be removed.
KOR_STATUS _KorSelkSetLoopbackOnSwitch(KorAdapter* adapter, uint32_t mode, bool on);

// The 0x1589 board's PHY loopbacks (selk_i_loopback_qrmc.cpp): whether the line-side (external)
// or system-side (PHY) loopback is on, switching each on (true once the PHY reports it, the PHY
// left in debug mode) and off (debug mode off). False on any PHY or register failure.
bool _KorSelkIsExternalLoopbackQrmcEnabled(KorAdapter* adapter);
bool _KorSelkIsPhyLoopbackQrmcEnabled(KorAdapter* adapter);
bool _KorSelkEnableExternalLoopbackQrmc(KorAdapter* adapter);
bool _KorSelkEnablePhyLoopbackQrmc(KorAdapter* adapter);
bool _KorSelkDisableExternalLoopbackQrmc(KorAdapter* adapter);
bool _KorSelkDisablePhyLoopbackQrmc(KorAdapter* adapter);

// The VSI properties' fields the loopback methods and the test set-up change (the properties
// block is the firmware's; these places are this module's reading of it).
constexpr uint32_t KOR_SELK_VSI_SWITCH_FLAGS_AT = 2;    // the switch-flags word
constexpr uint32_t KOR_SELK_VSI_SECURITY_FLAGS_AT = 4;  // the security-flags byte
constexpr uint16_t KOR_SELK_SWITCH_ALLOW_LOOPBACK = 1u << 13;
constexpr uint16_t KOR_SELK_SWITCH_LOCAL_LOOPBACK = 1u << 14;
constexpr uint8_t KOR_SELK_VSI_VALID_SWITCH = 0x1;
