// The generic rows of the device-configuration table: the set kept by the firmware has no
// arrays (those devices are written by the dual-bank update, which hands the preservation
// level to the firmware). Each family's rows are in its folder (families/<family>/), reached
// through its update record; the lookup (rule_selection.cpp) searches these rows first.
#include "preserve/rule_lists.h"

const VEM_DEVICE_CONFIG VemDeviceConfigTable[] = {
    VEM_DEVICE_CONFIG{KOR_PRESERVE_RULES_BY_FIRMWARE, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0},
};

const uint32_t VemDeviceConfigTableSize = sizeof(VemDeviceConfigTable) / sizeof(VemDeviceConfigTable[0]);
