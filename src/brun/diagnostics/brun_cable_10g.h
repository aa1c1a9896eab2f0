// The cable-test methods of the 10-gigabit family's slot 44 (GetCableQuality) that run on
// the access layer alone: the TDR of the external copper PHY of shared-code PHY type 2.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_cable_diagnostics.h"

// Up to five TDR runs after an adapter reset: a good channel gives quality 9; a bad one the
// pairs' faults (the nearest as the record's fault) and quality 0; no run completed
// 0xC86B6010. The PHY is reset afterwards.
KOR_STATUS _Brun10GigabitGetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);
// A faulty pair into the record: its status and length, the fault count, quality 0, and the
// record's fault when it is the first or nearer than the one kept.
void _BrunCableRecordFault(uint32_t pair, uint32_t status, uint32_t metres, int32_t* quality,
                           BRUN_CABLE_DETAILS* details);
// One TDR run: true when it completed; `lengths` the four raw reflection distances
// (decimetres), `good` whether no pair has a fault.
bool _Brun10GigabitPerformTdrCheck(BRUN_ADAPTER_NODE* node, uint16_t lengths[BRUN_CABLE_PAIRS], bool* good);
