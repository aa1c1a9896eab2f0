// What "-devices" and "-get" print: the device list in its default or branding view, the
// report of devices whose active port option is invalid, and the per-device option tables.
#pragma once

#include "devices/orva_device.h"

// "-devices" with its value (empty, "branding", "tx_balancing" or "siov").
ORVA_STATUS OrvaPrintDevicesListView(ORVA_LIST* list, const char* value);
ORVA_STATUS OrvaPrintDevicesListDefaultView(ORVA_LIST* list);
ORVA_STATUS OrvaPrintDevicesListBrandingView(ORVA_LIST* list);
// The row format of a group by the positions of its first and last port; 1 when last < first.
ORVA_STATUS OrvaGetDeviceFormatString(const char** format, uint32_t first, uint32_t last);
ORVA_STATUS OrvaGetDeviceBrandingFormatString(const char** format, uint32_t first, uint32_t last);
ORVA_STATUS OrvaReportInvalidActivePortOption(ORVA_LIST* list);
// "-get" with its value (empty, "tx_balancing", "siov" or "max_pwr").
ORVA_STATUS OrvaPrintDevicesData(ORVA_LIST* list, const char* value);
ORVA_STATUS OrvaPrintDevicesOptions(ORVA_LIST* list);
