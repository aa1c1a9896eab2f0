// The list-level operations of the optional 100-gigabit features: transmit balancing,
// S-IOV mode and the per-cage maximum power. Each walks the device list and runs the
// feature's family slot; a family without the slot answers "not implemented", which these
// report as a feature the device does not support.
#pragma once

#include "devices/orva_device.h"

// Feature numbers of the feature-status table.
constexpr uint32_t ORVA_FEATURE_TX_BALANCING = 0;
constexpr uint32_t ORVA_FEATURE_SIOV = 1;

// "enable" -> 1, "disable" -> 2; 0, 1 (missing arguments) or 26.
ORVA_STATUS OrvaGetRequestedMode(const char* text, uint32_t* state);
ORVA_STATUS OrvaGetDevicesTxbalancingData(ORVA_LIST* list);
ORVA_STATUS OrvaSetDevicesTxbalancing(ORVA_LIST* list, const char* text);
ORVA_STATUS OrvaGetDevicesSiovMode(ORVA_LIST* list);
ORVA_STATUS OrvaSetDevicesSiovMode(ORVA_LIST* list, const char* text);
ORVA_STATUS OrvaGetDevicesMaxPowerData(ORVA_LIST* list);
// `cage` is the 1-based "-cage" number.
ORVA_STATUS OrvaSetDevicesMaxPower(ORVA_LIST* list, const char* text, uint32_t cage);
// The state of a feature per device; the "-get" form for one device, else numbered rows.
ORVA_STATUS OrvaPrintDeviceFeatureStatus(ORVA_LIST* list, bool get, uint32_t feature);
// The per-cage power table.
ORVA_STATUS OrvaPrintDevicesListMaxPowerStatus(ORVA_LIST* list, bool get);
