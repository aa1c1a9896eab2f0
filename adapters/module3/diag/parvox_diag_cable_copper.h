// The 10-gigabit cable test of slot 44 on the copper PHYs of shared-code PHY types 3 and 7:
// the adapter list's TDR check and the PHY's per-pair verdicts.
#pragma once

#include "brun.h"
#include "brun_cable_diagnostics.h"

// A good channel gives quality 9 and a zeroed record; shorts and opens their pairs (the
// nearest as the record's fault) and quality 0; a pair the PHY could not test ends the
// judgement with 0xC86B6010, as does a check that did not complete. The PHY is reset
// afterwards. 1 without a node or an out-parameter.
KOR_STATUS _BrunParvoxGetCableQualityAq(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);

// True when the node's PHY type (shared code) has this method.
bool _BrunParvoxCopperCableTestServes(uint32_t phyType);
