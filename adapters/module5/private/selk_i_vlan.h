// The 40-gigabit module's VLAN filtering and port VLAN of the main VSI, which the family's
// port VLAN test drives.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

// The VLAN filtering of the main VSI: with `enable` one VLAN (`firstVlan`) is filtered, else
// the 127 from `firstVlan` on. Filters set before are removed first; with `changeVsi` the VSI
// is then set for VLAN filtering (the port VLAN `firstVlan` inserted on transmit) and the
// filters added; without it, a removal puts the VSI back to taking every frame. 0, or
// 0xC86A0A02 when the VSI or a filter command fails (a failed read of the MAC address is
// returned as it is).
KOR_STATUS _KorSelkSetupVlanFilteringEx(KorAdapter* adapter, bool enable, bool changeVsi, uint16_t firstVlan);
// The port VLAN of the main VSI becomes `vlan`: 0, or 0xC86A0A02.
KOR_STATUS _KorSelkChangeVlanTag(KorAdapter* adapter, uint16_t vlan);

// The access layer's VLAN filtering slots: switching the filtering of VLANs 1 to 127 on and off,
// and whether a VLAN id passes it.
void _KorSelkInstallVlanFiltering(KOR_ADAPTER_OPERATIONS& ops);

// The VSI properties' VLAN fields (this module's reading of the firmware's block): the valid
// sections word, the port VLAN, the VLAN flags, and the byte whose bits 1-2 the filtering
// clears.
constexpr uint32_t KOR_SELK_VSI_VALID_AT = 0;
constexpr uint32_t KOR_SELK_VSI_PORT_VLAN_AT = 8;
constexpr uint32_t KOR_SELK_VSI_VLAN_FLAGS_AT = 12;
constexpr uint32_t KOR_SELK_VSI_VLAN_SECURITY_AT = 6;
