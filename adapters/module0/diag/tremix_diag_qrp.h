// The gigabit family's management-firmware tests: the firmware interface (the null
// host-interface command), the QRP test (the part carries QRP, the firmware answers the null
// command and its built-in self test reports the pass value) and the QRP status, which runs
// the QRP test and turns its outcome and the firmware's registers into a pass flag, a code and
// the firmware's state.
#pragma once

#include <cstdint>

#include "brun.h"

constexpr KOR_STATUS BRUN_TREMIX_STATUS_QRP_SELF_DIAGNOSTIC_FAILED = 0xC86B800E;
constexpr KOR_STATUS BRUN_TREMIX_STATUS_QRP_NOT_ON_ADAPTER = 0xC86B800F;
constexpr KOR_STATUS BRUN_TREMIX_STATUS_QRP_BIST_FAILED = 0xC86B8010;

// The self test's pass value.
constexpr uint32_t BRUN_TREMIX_QRP_BIST_PASS = 0x119;

// The pass flag of the QRP status.
constexpr uint32_t BRUN_QRP_NOT_OFFERED = 0;
constexpr uint32_t BRUN_QRP_PASSED = 1;
constexpr uint32_t BRUN_QRP_FAILED = 2;
// Its codes (any other value is the self test's result).
constexpr uint32_t BRUN_QRP_ADAPTER_NOT_QRP = 1;
constexpr uint32_t BRUN_QRP_WRONG_NVM_TYPE = 2;
constexpr uint32_t BRUN_QRP_DISABLED = 3;
constexpr uint32_t BRUN_QRP_FW_CLOCK_ERROR = 5;
constexpr uint32_t BRUN_QRP_FW_RESET_LOOP = 6;
constexpr uint32_t BRUN_QRP_LAN_CONNECTIVITY_ERROR = 8;
constexpr uint32_t BRUN_QRP_PACKET_TYPE_FILTERS_ERROR = 9;

KOR_STATUS _BrunTremixTestFirmwareInterface(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunTremixTestQrp(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunTremixGetQrpStatus(BRUN_ADAPTER_NODE* node, uint32_t* passed, uint32_t* code, uint32_t* state);
KOR_STATUS _BrunTremixRunQrpSelfTest(BRUN_ADAPTER_NODE* node, uint32_t* result);
KOR_STATUS _BrunTremixGetQrpFirmwareState(BRUN_ADAPTER_NODE* node, uint32_t* state);
bool _BrunTremixIsQrpDevice(uint16_t deviceId);
