// The 10-gigabit family's register, autoload, fan and overheating test slots.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

// Slot 24, by MAC type: resets the MAC, runs the generation's register script (write/compare
// pairs of 0xAAAAAAAA and 0x55555555 over the registers' writable bits), frees it and resets the
// MAC again. 0 or 0xC86B8001 with the failing register's offset through `failedRegister` (0 when
// every compare passed).
KOR_STATUS _BrunParvoxTestRegisters_tqa(BRUN_ADAPTER_NODE* node, uint32_t* failedRegister, volatile uint32_t* stop);
KOR_STATUS _BrunParvoxTestRegisters_tqb(BRUN_ADAPTER_NODE* node, uint32_t* failedRegister, volatile uint32_t* stop);
KOR_STATUS _BrunParvoxTestRegisters(BRUN_ADAPTER_NODE* node, uint32_t* failedRegister, volatile uint32_t* stop);
// Slot 76 (TQF_x only): the firmware status and restart counter the NVM autoload leaves.
KOR_STATUS _BrunParvoxTestAutoload(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
// Slot 84: the fan-failure input of the tqa copper part (device 0x10C8).
KOR_STATUS _BrunParvoxCheckThermalAlarm(BRUN_ADAPTER_NODE* node);
// Slot 96: the overheating check the adapter's PHY offers.
KOR_STATUS _BrunParvoxTestOverheating(BRUN_ADAPTER_NODE* node);
// Installs the slots above for the node's MAC type.
void _BrunParvoxInstallSelfTests(BRUN_ADAPTER_NODE* node);
