// The gigabit family's PHY and thermal tests: the PHY power-down through the device control
// register, the PHY's link-disconnect indication under energy-detect power-down (run twice by
// the caller: to prepare, before the cable is pulled, and to check), and the sweep of a forced
// temperature through the three programmed overheating alarms with their hysteresis.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

constexpr KOR_STATUS BRUN_TREMIX_STATUS_PHY_REGISTER_TEST_FAILED = 0xC86B8011;
constexpr KOR_STATUS BRUN_TREMIX_STATUS_ALARMS_WRONG = 0xC86B8021;

KOR_STATUS _BrunTremixTestPhyPowerDown(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunTremixTestLinkDisconnect(BRUN_ADAPTER_NODE* node, uint8_t prepare);
KOR_STATUS _BrunTremixTestOverheatingAlarms(BRUN_ADAPTER_NODE* node);
