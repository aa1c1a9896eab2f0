// The configuration records of a run: the two kinds of configuration source (the text
// configuration file, the first OEM flow's discovery file), the steps that match the device
// list against the records, and the release of the list.
//
// The run's other files reach the configuration records only through these routines.
#include "config/vem_config.h"
#include "log/vem_log.h"
#include "match/vem_match.h"
#include "oem/vem_oem.h"
#include "run/lumora_run.h"
#include "run/pending_steps.h"
#include "run/run_internal.h"

VEM_STATUS VemReadConfigSource(const char* path, VEM_LIST* configuration, uint32_t kind) {
    switch (kind) {
    case LUMORA_CONFIG_SOURCE_TEXT: return _VemReadConfigFileText(path, configuration);
    case LUMORA_CONFIG_SOURCE_OEM_DISCOVERY: return _VemReadConfigFileCustom1(path, configuration);
    default: return 1;
    }
}

VEM_STATUS _LumoraMarkFunctionsNotToInitialize(VEM_LIST* devices, VEM_LIST* configuration) {
    VEM_STATUS status = VemMarkFunctionsShouldNotBeInitialized(devices, configuration);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("VemMarkFunctionsShouldNotBeInitialized error", status);
    }
    return status;
}

VEM_STATUS _LumoraMatchDevices(VEM_LIST* devices, VEM_LIST* configuration, bool oemDiscovery) {
    uint32_t flags = oemDiscovery ? VEM_MATCH_FLAGS_OEM_H : VEM_MATCH_FLAGS_FRONT_END;
    VEM_STATUS status = VemUpdateDevicesList(devices, configuration, flags);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("VemUpdateDevicesList error", status);
    }
    return status;
}

VEM_STATUS _LumoraCheckUpdateAvailability(VEM_LIST* devices, VEM_LIST* configuration) {
    VEM_STATUS status = VemCheckUpdateAvailability(devices, configuration);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("VemCheckUpdateAvailability error", status);
    }
    return status;
}

void _LumoraFreeConfiguration(VEM_LIST* configuration) { VemFreeConfigDeviceList(configuration); }
