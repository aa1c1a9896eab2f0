// The 100-gigabit family's slots of the port tool (port options over the admin queue, the
// device-view columns, base driver, recovery mode and firmware version) and the helpers the
// views and the family's other features share.
#pragma once

#include "devices/orva_device.h"

// Source name of the family's failure lines in the tool's log.
constexpr const char* ORVA_SOURCE_VEXA = "orva_vexa_device";

constexpr uint32_t ORVA_LANE_COUNT = 8;  // logical ports L0..L7, two quads of four

// One port option, in the order the firmware lists them.
struct ORVA_PORT_OPTION {
    char Description[ORVA_DESCRIPTION_SIZE];
    uint8_t PmdCount;
    uint32_t Speeds[ORVA_LANE_COUNT];  // speed code per logical port, 0 = no port
    uint8_t Invalid;
};

// The family's option record in a device (orva_device.h), of kind ORVA_OPTIONS_VEXA.
constexpr uint32_t ORVA_OPTIONS_VEXA = 2;
struct ORVA_VEXA_OPTIONS {
    uint8_t ActiveOption;
    uint8_t ActiveForced;
    uint8_t ActiveValid;
    uint8_t PendingOption;
    uint8_t PendingValid;
    ORVA_PORT_OPTION* Options;  // owned; freed by the release
    uint32_t OptionCount;
};
// The device's option record of this family, or NULL when it holds none.
inline ORVA_VEXA_OPTIONS* _OrvaVexaOptions(const ORVA_DEVICE* device) {
    return static_cast<ORVA_VEXA_OPTIONS*>(OrvaGetDeviceOptions(device, ORVA_OPTIONS_VEXA));
}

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
