// The device-list steps of a run: the list itself, its filters, device initialisation, the
// count of the devices taking part, the NVM settings path and the release at the end.
//
// The run's other files reach the device records only through these routines (the device
// records' header brings the configuration records with it, whose exit-code names the
// message tables define again).
#include <cstdio>

#include "cmdline/lumora_cmdline.h"
#include "devices/vem_device.h"
#include "devices/vem_device_init.h"
#include "log/vem_log.h"
#include "match/vem_match.h"
#include "run/run_internal.h"

VEM_STATUS _LumoraGetDevicesList(VEM_LIST* devices) { return VemGetDevicesList(devices); }

VEM_STATUS _LumoraFilterDevicesByLocation(VEM_LIST* devices, const char* location) {
    return VemFilterDevicesByPciSegmentBus(devices, location);
}

VEM_STATUS _LumoraCheckParallelMode(VEM_LIST* devices) {
    return VemCheckAvailabilityForParallelModeForDevicesOnList(devices);
}

VEM_STATUS _LumoraInitializeDevices(VEM_LIST* devices) {
    VEM_STATUS status = VemInitializeDevices(devices);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("VemInitializeDevices error", status);
    }
    return status;
}

VEM_STATUS _LumoraFilterDevicesByMac(VEM_LIST* devices, const char* mac) { return VemFilterDevicesByMac(devices, mac); }

VEM_STATUS _LumoraFilterDevicesByMode(VEM_LIST* devices, uint32_t mode) {
    VEM_STATUS status = VemFilterDevicesByMode(devices, mode);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("VemFilterDevicesByRecoveryMode error", status);
    }
    return status;
}

VEM_STATUS _LumoraFilterDevicesExcludedByPackage(VEM_LIST* devices) {
    return VemFilterDevicesUnsupportedByQel(devices);
}

VEM_STATUS _LumoraCountSelectedDevices(const VEM_LIST* devices, uint32_t* count) {
    *count = 0;
    VEM_STATUS status = VemCountDeviceNumberByState(devices, VEM_STATE_SELECTED, count);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("VemCountDeviceNumberByState error", status);
    }
    return status;
}

void _LumoraApplyModeAction(VEM_LIST* devices) {
    bool update = IsOptionSet("UpdateDevices");
    bool recovery = IsOptionSet("RecoveryDevices");
    if (update && !recovery) {
        VemSetActionByMode(devices, VEM_STATE_RECOVERY_MODE, 0);
    } else if (recovery && !update) {
        VemSetActionByMode(devices, VEM_STATE_NORMAL_MODE, 0);
    }
}

VEM_STATUS _LumoraSetDevicesNvmSettingsPath(VEM_LIST* devices, const char* path) {
    if (devices == nullptr || path == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = (VEM_DEVICE*)VemListGetItemData(item);
        if (device == nullptr) {
            continue;
        }
        snprintf(device->NvmSettingsFilePath, sizeof(device->NvmSettingsFilePath), "%s", path);
    }
    return VEM_STATUS_SUCCESS;
}

void _LumoraFreeDevices(VEM_LIST* devices) {
    VemFreeDevicesList(devices, true);
    VemFreeAdapterList();
}
