// The 10-gigabit family's cable test: the method of slot 44 (GetCableQuality) chosen by the
// adapter's PHY, for adapters brought up for transmit and receive. The family has no slot-82
// method.
#pragma once

#include "brun.h"

#include <cstdint>

#include "brun_cable_diagnostics.h"

void _BrunParvoxInstallCableTests(BRUN_ADAPTER_NODE* node);

// Termination codes of the admin-command cable test, one byte a pair (A-D).
constexpr uint8_t BRUN_TQK_TDR_INVALID = 0;
constexpr uint8_t BRUN_TQK_TDR_OKAY = 1;
constexpr uint8_t BRUN_TQK_TDR_OPEN = 2;
constexpr uint8_t BRUN_TQK_TDR_INTRA_SHORT = 3;
constexpr uint8_t BRUN_TQK_TDR_INTER_SHORT = 4;
// The admin-command generations' cable test (MAC types 0x30007 and 0x30008): the firmware's
// TDR after an adapter reset. 0 with the record; 1 without a node or an out-parameter; 3 when
// the reset or the test failed.
KOR_STATUS _BrunTqkGetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);
// One run: 0 with the codes and lengths (metres), 1 without a node or an array, 0xC86B6010
// when the test cannot be started, read, or does not end within 130 reads 100 ms apart.
KOR_STATUS _BrunTqkPerformTdrCheck(BRUN_ADAPTER_NODE* node, uint8_t codes[BRUN_CABLE_PAIRS],
                                   uint8_t lengths[BRUN_CABLE_PAIRS]);
