// The adapter list's cable check: one TDR run of a 10-gigabit copper PHY through its vendor
// registers (device 30), which the families' cable tests build on.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_cable_diagnostics.h"

// Resets the adapter and runs the PHY's TDR, polling up to 20 s of the clock. True when the
// run completed: `distances` then hold the pairs' worst reflections in metres (distance i from
// PHY register 30.(0xC807 - 2i); the PHY's pair A is the fourth) and `cableGood` is 1 when no
// pair has a fault. Both are cleared first; false when the run did not end in time (or there
// is no node).
bool _BrunPerformTdrCheck(BRUN_ADAPTER_NODE* node, uint32_t distances[BRUN_CABLE_PAIRS], uint8_t* cableGood);

// The PHY's result register: four 4-bit fields, pair i in bits 4i+2..4i (bit 4i+3 is set on a
// pair without a fault).
constexpr uint32_t BRUN_TDR_CHECK_VENDOR_DEVICE = 30;
constexpr uint32_t BRUN_TDR_CHECK_STATUS_REGISTER = 0xC800;
constexpr uint16_t BRUN_TDR_CHECK_FAULT_BITS = 0x7777;
