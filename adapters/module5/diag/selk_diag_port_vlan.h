// The 40-gigabit port VLAN test.
#pragma once

#include "brun.h"
#include "brun_diagnostics.h"

// The VLAN ids the test walks through (i = 1 .. 4096, id i mod 4096: the last one is 0).
constexpr uint32_t BRUN_SELK_PORT_VLAN_ROUNDS = 4096;
// Every id that is a multiple of this also checks that a frame of the next id is dropped.
constexpr uint32_t BRUN_SELK_PORT_VLAN_NEGATIVE_EVERY = 50;

// Slot 53: in switch loopback with promiscuous mode off, each VLAN id in turn is filtered and
// made the port VLAN; a frame sent must come back tagged with it, and (every 50th id) a frame
// tagged with the next id must not come back. 1 without a node or parameters, else 0 or the
// first failure: 0xC86B7024 (promiscuous mode, a VLAN filter or the port VLAN not set),
// 0xC86B7012 (no buffer), 0xC86B7014 (a frame did not come back), 0x486B7020 (it came back
// with another tag), 0xC86B7022 (a frame of another VLAN came back). The stop flag ends the
// walk early. The adapter is left stopped, loopback off and promiscuous mode 7 on.
KOR_STATUS _BrunSelkTestPortVlan(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                 KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);

void _BrunSelkInstallPortVlanTest(BRUN_DIAGNOSTIC_FUNCTIONS& slots);
