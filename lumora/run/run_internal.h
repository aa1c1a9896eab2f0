// What the files of the run share and nobody outside the front end needs.
#pragma once

#include <cstdint>

#include "log/vem_log.h"
#include "list/vem_list.h"
#include "log/vem_result_codes.h"

// Failure line of a front-end step: "file:function:line: message [0xSTATUS]".
#define LUMORA_TRACE_FAILURE(message, status) \
    VemDebugTrace("%s:%s:%d: %s [0x%X]\n", __FILE_NAME__, __func__, __LINE__, (message), (unsigned)(status))

// The fold through the current FilterReturnCode slot.
VEM_STATUS _LumoraFold(VEM_STATUS code, VEM_STATUS fallback);

// An optional step of the run (key revocation, opt-in after an update, the VPD templates)
// that answers "not supported" (100) did nothing: that is no failure of the run.
inline bool _LumoraOptionalStepFailed(VEM_STATUS code) {
    return code != VEM_STATUS_SUCCESS && code != VEM_STATUS_NOT_SUPPORTED;
}

// The execution options read at the start of LumoraMain.
uint32_t _LumoraGetExecutionOptions();
void _LumoraSetExecutionOptions(uint32_t options);

// Releases the configuration list and its records.
void _LumoraFreeConfiguration(VEM_LIST* configuration);
// VemMarkFunctionsShouldNotBeInitialized, traced on failure.
VEM_STATUS _LumoraMarkFunctionsNotToInitialize(VEM_LIST* devices, VEM_LIST* configuration);
// VemUpdateDevicesList with the flags of the front end, or of the first OEM flow's
// discovery file; traced on failure.
VEM_STATUS _LumoraMatchDevices(VEM_LIST* devices, VEM_LIST* configuration, bool oemDiscovery);
// VemCheckUpdateAvailability, traced on failure.
VEM_STATUS _LumoraCheckUpdateAvailability(VEM_LIST* devices, VEM_LIST* configuration);
// The action by mode after a pre-update inventory: with only -UpdateDevices the devices in
// recovery mode show no pending action, with only -RecoveryDevices those in normal mode.
void _LumoraApplyModeAction(VEM_LIST* devices);

// ---- Device-list steps (VemGetDevicesList and the others, traced where the run traces) ----
VEM_STATUS _LumoraGetDevicesList(VEM_LIST* devices);
VEM_STATUS _LumoraFilterDevicesByLocation(VEM_LIST* devices, const char* location);
VEM_STATUS _LumoraCheckParallelMode(VEM_LIST* devices);
VEM_STATUS _LumoraInitializeDevices(VEM_LIST* devices);
VEM_STATUS _LumoraFilterDevicesByMac(VEM_LIST* devices, const char* mac);
VEM_STATUS _LumoraFilterDevicesByMode(VEM_LIST* devices, uint32_t mode);
VEM_STATUS _LumoraFilterDevicesExcludedByPackage(VEM_LIST* devices);
// The devices carrying VEM_STATE_SELECTED.
VEM_STATUS _LumoraCountSelectedDevices(const VEM_LIST* devices, uint32_t* count);
// Copies the path into the NvmSettingsFilePath of every device record of the list.
VEM_STATUS _LumoraSetDevicesNvmSettingsPath(VEM_LIST* devices, const char* path);
// The device list with its adapters, then the library's adapter list.
void _LumoraFreeDevices(VEM_LIST* devices);
