// The 10-gigabit cable test of slot 44 on optical and direct-attach serial links: the link's
// signal-to-noise ratio on a scale of 0 to 5.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_cable_diagnostics.h"

// The record's status that marks a serial-link answer (its quality runs 0-5, not 0-9).
constexpr uint32_t BRUN_CABLE_SERIAL_LINK = 5;

// 0 with the quality (5 best) by the link's physical layer, and the record's status set to 5
// when a record is given; the status of the estimate when it fails. A physical layer outside
// both scales leaves the quality as it was.
KOR_STATUS _BrunParvoxGetCableQualitySerialLink(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);
// True when the node's physical layer takes this method.
bool _BrunParvoxSerialLinkCableTestServes(BRUN_ADAPTER_NODE* node);
