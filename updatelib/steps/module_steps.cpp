// The module steps a family update sequence runs, one per firmware module: each announces
// itself in the tool log, runs the module's write, reports the outcome in the tool log and the
// system log, and after a failure rebuilds the module mask so that the modules still due are
// skipped.
#include <cstdio>

#include "adapters/vem_kfo.h"
#include "kor_names.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "steps/vem_module_steps.h"

namespace {

// What differs between the steps: the module's name in the step line and in the system log,
// and what leads in the exit-code text of a failure (NULL: no such line).
struct VEM_STEP_KIND {
    const char* StepName;
    const char* SystemName;
    const char* FailureTextLead;
};
constexpr VEM_STEP_KIND kFlashStep = {"Flash", "Flash", "  "};
constexpr VEM_STEP_KIND kNetlistStep = {"Netlist", "Netlist", ""};
constexpr VEM_STEP_KIND kPhyNvmStep = {"PHY NVM", "PHY NVM", nullptr};
constexpr VEM_STEP_KIND kIdeepromStep = {"ID EEPROM", "ID EEPROM", ""};
constexpr VEM_STEP_KIND kRoStep = {"RO module", "RO Module", ""};

// The failure half of a step: the failed step line, the system-log lines and the mask of the
// modules still due, rebuilt with the failure.
void _VemReportStepFailure(const VEM_STEP_KIND& kind, const VEM_STEP_NAME& name, bool enabled, VEM_STATUS status,
                           VEM_DEVICE* device, uint32_t* mask) {
    VEM_TRACE_FAILURE(kind.StepName, status);
    _VemLogModuleStep(VEM_LOG_ERROR, kind.StepName, "update", "failed", enabled);
    VemLogSystemMessage(VEM_LOG_ERROR, "%s update failed for %s - %s", kind.SystemName, name.Location, name.Branding);
    if (kind.FailureTextLead != nullptr) {
        VemLogSystemMessage(VEM_LOG_ERROR, "%s%s", kind.FailureTextLead,
                            VemGetMessage(VEM_MESSAGES_EXIT_CODES, status));
    }
    *mask = _VemGetModulesToUpdateMask(device, device->CurrentFunction, true);
}

void _VemReportStepSuccess(const VEM_STEP_KIND& kind, const VEM_STEP_NAME& name, bool enabled) {
    _VemLogModuleStep(VEM_LOG_INFO, kind.StepName, "update", "successful", enabled);
    VemLogSystemMessage(VEM_LOG_INFO, "%s update successful for %s - %s", kind.SystemName, name.Location,
                        name.Branding);
}

// "  Updated from a.b.c.d to e.f.g.h" of the netlist and ID EEPROM lines.
void _VemLogUpdatedFromTo(const uint32_t from[4], const uint32_t to[4]) {
    VemLogSystemMessage(VEM_LOG_INFO, "  Updated from %i.%i.%i.%i to %i.%i.%i.%i", (int)from[0], (int)from[1],
                        (int)from[2], (int)from[3], (int)to[0], (int)to[1], (int)to[2], (int)to[3]);
}

}  // namespace

void _VemGetStepName(const VEM_FUNCTION* function, VEM_STEP_NAME* name) {
    const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
    snprintf(name->Location, sizeof(name->Location), "[%02d:%03d:%02d:%02d]", (int)location.Segment, (int)location.Bus,
             (int)KorLocationDevice(location), (int)KorLocationFunction(location));
    name->Branding[0] = '\0';
    if (function == nullptr || function->Node == nullptr) {
        return;
    }
    uint32_t length = sizeof(name->Branding);
    const KOR_STATUS status = KorGetDeviceBrandingString(function->Node->Location, name->Branding, &length);
    // A name cut to the buffer still names the adapter; any other failure leaves none.
    if (status != KOR_SUCCESS && length <= sizeof(name->Branding)) {
        name->Branding[0] = '\0';
    }
    name->Branding[VEM_STEP_BRANDING_LENGTH] = '\0';
}

VEM_STATUS _VemUpdateFlashModule(VEM_DEVICE* device, uint32_t* mask) {
    if (device == nullptr || mask == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STEP_NAME name;
    _VemGetStepName(device->CurrentFunction, &name);
    const bool enabled = _VemIsFlashSupported(device);
    _VemLogModuleStep(VEM_LOG_INFO, kFlashStep.StepName, "update", "started", enabled);
    const uint32_t before = device->EepromModule.ETrackId;
    const VEM_STATUS status = _VemUpdateFlash(device);
    if (status != VEM_SUCCESS && status != VEM_VPD_INTEGRITY_CHANGED) {
        _VemReportStepFailure(kFlashStep, name, enabled, status, device, mask);
        return status;
    }
    _VemReportStepSuccess(kFlashStep, name, enabled);
    VemLogSystemMessage(VEM_LOG_INFO, "  Updated from %X to %X", before, device->EepromModule.ImageETrackId);
    return status;
}

VEM_STATUS _VemUpdateNetlistModule(VEM_DEVICE* device, uint32_t* mask) {
    if (device == nullptr || mask == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STEP_NAME name;
    _VemGetStepName(device->CurrentFunction, &name);
    const bool enabled = _VemIsNetlistSupported(device);
    _VemLogModuleStep(VEM_LOG_INFO, kNetlistStep.StepName, "update", "started", enabled);
    const VEM_DEVICE_NETLIST_ID& id = device->NetlistModule.NetlistId;
    const uint32_t before[4] = {id.Major, id.Minor, id.Revision, id.CustVersion};
    const VEM_STATUS status = _VemUpdateNetlist(device);
    if (status != VEM_SUCCESS) {
        _VemReportStepFailure(kNetlistStep, name, enabled, status, device, mask);
        return status;
    }
    _VemReportStepSuccess(kNetlistStep, name, enabled);
    const VEM_DEVICE_NETLIST_ID& image = device->NetlistModule.ImageNetlistId;
    const uint32_t after[4] = {image.Major, image.Minor, image.Revision, image.CustVersion};
    _VemLogUpdatedFromTo(before, after);
    return status;
}

VEM_STATUS _VemUpdatePhyNvmModule(VEM_FUNCTION* function, uint32_t* mask) {
    if (function == nullptr || mask == nullptr || function->Device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STEP_NAME name;
    _VemGetStepName(function, &name);
    const bool enabled = _VemIsPhyNvmSupported(function);
    _VemLogModuleStep(VEM_LOG_INFO, kPhyNvmStep.StepName, "update", "started", enabled);
    const VEM_STATUS status = _VemUpdatePhyNvm(function);
    if (status != VEM_SUCCESS) {
        _VemReportStepFailure(kPhyNvmStep, name, enabled, status, function->Device, mask);
        return status;
    }
    _VemReportStepSuccess(kPhyNvmStep, name, enabled);
    return status;
}

VEM_STATUS _VemUpdateIdeepromModule(VEM_DEVICE* device, uint32_t* mask) {
    if (device == nullptr || mask == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STEP_NAME name;
    _VemGetStepName(device->CurrentFunction, &name);
    const bool enabled = _VemIsIdeepromSupported(device);
    _VemLogModuleStep(VEM_LOG_INFO, kIdeepromStep.StepName, "update", "started", enabled);
    uint32_t before[4];
    uint32_t after[4];
    for (uint32_t part = 0; part < 4; ++part) {
        before[part] = device->IdeepromModule.DeviceVersion.Parts[part];
        after[part] = device->IdeepromModule.Version.Parts[part];
    }
    const VEM_STATUS status = _VemUpdateIdeeprom(device);
    if (status != VEM_SUCCESS) {
        _VemReportStepFailure(kIdeepromStep, name, enabled, status, device, mask);
        return status;
    }
    _VemReportStepSuccess(kIdeepromStep, name, enabled);
    _VemLogUpdatedFromTo(before, after);
    return status;
}

VEM_STATUS _VemUpdateRoModule(VEM_DEVICE* device, uint32_t* mask) {
    if (device == nullptr || mask == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STEP_NAME name;
    _VemGetStepName(device->CurrentFunction, &name);
    const bool enabled = _VemIsRoModuleSupported(device);
    _VemLogModuleStep(VEM_LOG_INFO, kRoStep.StepName, "update", "started", enabled);
    const VEM_STATUS status = _VemUpdateRoTrailer(device);
    if (status != VEM_SUCCESS) {
        _VemReportStepFailure(kRoStep, name, enabled, status, device, mask);
        return status;
    }
    _VemReportStepSuccess(kRoStep, name, enabled);
    VemLogSystemMessage(VEM_LOG_INFO, "  Updated to 0x%X", device->RoModule.Version.Parts[0]);
    return status;
}
