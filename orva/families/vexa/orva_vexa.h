// The 100-gigabit family's slots of the port tool (port options over the admin queue, the
// device-view columns, base driver, recovery mode and firmware version) and the helpers the
// views and the family's other features share.
#pragma once

#include "devices/orva_device.h"

// The port-option slots.
ORVA_STATUS _OrvaVexaGetPortOptions(ORVA_DEVICE* device);
ORVA_STATUS _OrvaVexaSetPortOption(ORVA_DEVICE* device, const char* name);
ORVA_STATUS _OrvaVexaPrintPortOptions(ORVA_DEVICE* device);
const char* _OrvaVexaGetConnectorType(ORVA_DEVICE* device, uint32_t port);
const char* _OrvaVexaGetPortSpeed(ORVA_DEVICE* device, uint32_t port);
const char* _OrvaVexaGetQuads(ORVA_DEVICE* device);
const char* _OrvaVexaGetLanesPerPfCount(ORVA_DEVICE* device, uint32_t port);
// The lane of the port-th function in the active option: 0, or 1 when there is none.
ORVA_STATUS _OrvaVexaGetLaneNumber(ORVA_DEVICE* device, uint32_t port, uint32_t* lane);
// True unless the device holds 100-gigabit option data whose active option is unusable.
bool _OrvaVexaIsActiveOptionValid(const ORVA_DEVICE* device);
// 0, 3 (no adapter handle or the query failed) or 24 (an NVM update waits for activation).
ORVA_STATUS _OrvaVexaCheckNoPendingUpdate(ORVA_DEVICE* device);
// Brings the shadow-RAM checksum up to date after an NVM change: 0, 1 or 3.
ORVA_STATUS _OrvaVexaCommitShadowRam(ORVA_DEVICE* device);


// Names an option by its lane speeds (such as 4x25 or 2x50-100) into `name` (80 bytes).
void _OrvaVexaNamePortOption(const uint32_t speeds[ORVA_LANE_COUNT], char* name);
// The text of a speed code ("-" for 0 and unknown codes).
const char* _OrvaVexaSpeedText(uint32_t code);
// The text of a PCI device id's connector ("N/A" when none).
const char* _OrvaVexaConnectorOfDeviceId(uint16_t deviceId);
