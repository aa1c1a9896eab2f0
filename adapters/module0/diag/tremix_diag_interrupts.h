// The gigabit interrupt test (slot 25): each cause of the MAC type's set triggered through ICS
// must show in ICR, then the MSI message must land in the node's MSI page.
#pragma once

#include <cstdint>

#include "brun.h"

// Installs the interrupt test slot into the node's table.
void _BrunTremixInstallInterruptTests(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunTremixTestInterrupt(BRUN_ADAPTER_NODE* node);
// IMC <- all ones, a 10 ms wait and a read of ICR (which clears it).
void _BrunTremixMaskAllInterrupts(KOR_ADAPTER_HANDLE handle);
// The ICR bits the legacy test triggers for a MAC type: flags[i] set for each bit i.
void _BrunTremixGetInterruptCauses(KOR_MAC_TYPE mac, uint8_t flags[32]);
// True when every cause of the MAC type's set shows in ICR after its ICS write.
bool _BrunTremixTestInterruptCauses(BRUN_ADAPTER_NODE* node);
