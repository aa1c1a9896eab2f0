// The inventory steps that are not operation-table wrappers: the RO module, the VPD
// template, the post-update re-reads of the ETrack id, the PHY NVM, the security revisions
// and the RO version, the reads the availability check needs, and the version queries on
// the stored NVM identity.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "inventory/inventory_internal.h"
#include "kor_os.h"
#include "images/vem_images.h"
#include "inventory/vem_inventory.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_eeprom.h"
#include "platform/vem_platform.h"

// Selector of the VPD pointer handed to slot 18: the device's own VPD area.
constexpr uint32_t VEM_INVENTORY_VPD_SELECTOR_DEVICE = 0;
// Longest text of one VPD trace line, terminator excluded.
constexpr uint32_t VEM_VPD_TRACE_LENGTH = 1023;

namespace {
VEM_INVENTORY_IMAGE_SERVICES gImageServices = {};
}

void _VemSetInventoryImageServices(const VEM_INVENTORY_IMAGE_SERVICES* services) {
    gImageServices = services != nullptr ? *services : VEM_INVENTORY_IMAGE_SERVICES{};
}

void _VemSetInventoryVpdSize(uint32_t (*getVpdSize)(const void* vpd)) { gImageServices.GetVpdSize = getVpdSize; }

uint32_t _VemInventoryVpdSize(const VEM_DEVICE* device) {
    if (device == nullptr || device->EepromModule.Vpd == nullptr || gImageServices.GetVpdSize == nullptr) {
        return 0;
    }
    return gImageServices.GetVpdSize(device->EepromModule.Vpd);
}

VEM_STATUS _VemInventoryRoModule(VEM_DEVICE* device) {
    if (device != nullptr && device->RoModule.ImagePath[0] != '\0') {
        device->RoModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    }
    return VEM_SUCCESS;
}

// Checks the VPD_DATA image of a whole FLB file against the device.
static VEM_STATUS _VemInventoryVpdCheckFlb(VEM_DEVICE* device, const uint8_t* flb, uint32_t size) {
    VEM_STATUS status = gImageServices.CheckImageExistence(flb, size, VEM_FLB3_IMAGE_VPD_DATA);
    if (status == VEM_FLB3_IMAGE_ABSENT) {
        VemDebugTrace("VPD_DATA image doesn't exist in FLB file. Skipping update.\n");
        return VEM_SUCCESS;
    }
    if (status != VEM_SUCCESS) {
        return status;
    }
    uint64_t deviceId = 0;
    status = gImageServices.Get4PartDeviceId(device, &deviceId);
    if (status != VEM_SUCCESS) {
        return status;
    }
    uint32_t offset = gImageServices.FindImage(flb, size, VEM_FLB3_IMAGE_VPD_DATA);
    if (offset >= size) {
        return VEM_SUCCESS;
    }
    status = gImageServices.ValidateSupportedDevices(flb, size, VEM_FLB3_IMAGE_VPD_DATA, offset, deviceId, 0, 1);
    if (status == VEM_FLB3_IMAGE_ABSENT) {
        VemDebugTrace("VPD_DATA image doesn't support this device. Skipping update.\n");
        return VEM_SUCCESS;
    }
    device->VpdTemplateState.State = VEM_MODULE_UPDATE_REQUIRED;
    return status;
}

VEM_STATUS _VemInventoryVpd(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t vpdOffset = 0;
    if (_VemGetVpdOffset(device, VEM_INVENTORY_VPD_SELECTOR_DEVICE, &vpdOffset) != VEM_SUCCESS) {
        VemDebugTrace("VPD pointer is incorrect. Skipping update.\n");
        return VEM_SUCCESS;
    }
    if (device->OromModule.ImagePath[0] == '\0') {
        VemDebugTrace("FLB file not found. Skipping update.\n");
        return VEM_SUCCESS;
    }
    if (gImageServices.CheckImageExistence == nullptr || gImageServices.FindImage == nullptr ||
        gImageServices.ValidateSupportedDevices == nullptr || gImageServices.Get4PartDeviceId == nullptr) {
        // Without the image library nothing in the FLB file can be inspected: no template.
        VemDebugTrace("FLB image services not installed. Skipping update.\n");
        return VEM_SUCCESS;
    }
    uint32_t size = 0;
    VEM_STATUS status =
        _VemReadImageFromFile(device, device->OromModule.ImagePath, VEM_IMAGE_KIND_OROM, nullptr, &size);
    if (status != VEM_SUCCESS) {
        return status;
    }
    if (size == 0) {
        VemDebugTrace("VPD_DATA image doesn't exist in FLB file. Skipping update.\n");
        return VEM_SUCCESS;
    }
    uint8_t* buffer = (uint8_t*)KOR_ALLOCATE(size);
    if (buffer == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    memset(buffer, 0, size);
    status = _VemReadImageFromFile(device, device->OromModule.ImagePath, VEM_IMAGE_KIND_OROM, buffer, &size);
    if (status == VEM_SUCCESS) {
        status = _VemInventoryVpdCheckFlb(device, buffer, size);
    }
    KOR_FREE(buffer);
    return status;
}

VEM_STATUS _VemInventoryFlashPostUpdate(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS status = _VemReadETrackId(device, VEM_RUNNING_VERSION_TYPE);
    if (status == VEM_STATUS_NOT_SUPPORTED) {
        return status;
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadETrackId error", status);
        device->EepromModule.ETrackId = 0;
        return VEM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemInventoryPhyNvmPostUpdate(VEM_FUNCTION* function) {
    if (function == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (!_VemIsPhyNvmSupported(function) || !_VemSysIsMmioAccessAllowed(function->Device)) {
        return VEM_SUCCESS;
    }
    if (function->Phy == nullptr || function->Phy->ModuleState.State != VEM_MODULE_DONE) {
        VemLogMessage(VEM_LOG_INFO, "\tNo PHY NVM update taken - skipping inventory.\n");
        return VEM_SUCCESS;
    }
    _VemLogModuleStep(VEM_LOG_INFO, "PHY NVM", "inventory", "started", true);
    VEM_STATUS status = _VemReadPhyNvmVersion(function, &function->Phy->DeviceVersion);
    if (_VemInventoryStepFailed(status)) {
        VEM_TRACE_FAILURE("_VemReadPhyNvmVersion error", status);
        _VemLogModuleStep(VEM_LOG_INFO, "PHY NVM", "inventory", "failed", true);
        return status;
    }
    _VemLogModuleStep(VEM_LOG_INFO, "PHY NVM", "inventory", "finished", true);
    return status;
}

VEM_STATUS _VemInventorySecurityPostUpdate(VEM_DEVICE* device) {
    uint64_t mask = 0;
    VEM_STATUS status = _VemCheckExtendedSecuritySupport(device, &mask);
    if (status == VEM_STATUS_NOT_AVAILABLE) {
        VemDebugTrace("Adapter does not support extended security levels.\n");
        return VEM_SUCCESS;
    }
    if (status != VEM_SUCCESS) {
        return status;
    }
    return VemReadMinSrevs(device);
}

VEM_STATUS _VemInventoryRoModulePostUpdate(VEM_DEVICE* device) {
    if (device != nullptr) {
        device->RoModule.DeviceVersion.Parts[0] = device->RoModule.Version.Parts[0];
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemInventoryDeviceToDetermineUpdateAvailability(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS status = _VemReadETrackId(device, VEM_RUNNING_VERSION_TYPE);
    if (status != VEM_SUCCESS) {
        return status;
    }
    status = _VemReadETrackId(device, VEM_PENDING_VERSION_TYPE);
    if (status != VEM_SUCCESS && status != VEM_STATUS_NOT_AVAILABLE) {
        return status;
    }
    status = _VemGetNvmVersion(device);
    // An adapter that keeps no NVM version (the oldest generations) is inventoried with its
    // version not available; the check after an update takes it the same way rather than
    // failing a run whose update succeeded.
    if (status != VEM_SUCCESS && !_VemAdapterHasNoNvmVersion(device)) {
        return status;
    }
    if (_VemInventoryIsEepromImageAvailable(device)) {
        status = _VemGetNvmVersionFromImage(device);
        if (status != VEM_SUCCESS && status != VEM_STATUS_NOT_SUPPORTED) {
            return status;
        }
    }
    return VEM_SUCCESS;
}

// Version-compare modes of the configuration.
constexpr uint32_t VEM_VERSION_COMPARE_ETRACK = 1;
constexpr uint32_t VEM_VERSION_COMPARE_NVM_VERSION = 2;

static const VEM_PHY_VERSION& _VemInventoryDeviceNvmVersion(const VEM_DEVICE* device) {
    return device->EepromModule.PendingUpdate ? device->EepromModule.PendingNvmVersion
                                              : device->EepromModule.NvmVersion;
}

static uint32_t _VemInventoryDeviceETrackId(const VEM_DEVICE* device) {
    return device->EepromModule.PendingUpdate ? device->EepromModule.PendingETrackId : device->EepromModule.ETrackId;
}

bool _VemIsSameNvmVersion(const VEM_DEVICE* device) {
    if (device == nullptr) {
        return false;
    }
    if (device->VersionCompare == VEM_VERSION_COMPARE_ETRACK) {
        return device->EepromModule.ImageETrackId == _VemInventoryDeviceETrackId(device);
    }
    if (device->VersionCompare == VEM_VERSION_COMPARE_NVM_VERSION) {
        return memcmp(device->EepromModule.ImageNvmVersion.Parts, _VemInventoryDeviceNvmVersion(device).Parts,
                      sizeof(VEM_PHY_VERSION::Parts)) == 0;
    }
    return false;
}

bool _VemIsNvmImageOlder(const VEM_DEVICE* device) {
    if (device == nullptr) {
        return false;
    }
    if (device->VersionCompare == VEM_VERSION_COMPARE_ETRACK) {
        return device->EepromModule.ImageETrackId < _VemInventoryDeviceETrackId(device);
    }
    if (device->VersionCompare == VEM_VERSION_COMPARE_NVM_VERSION) {
        const VEM_PHY_VERSION& image = device->EepromModule.ImageNvmVersion;
        const VEM_PHY_VERSION& current = _VemInventoryDeviceNvmVersion(device);
        for (uint32_t part = 0; part < 5; part++) {
            if (image.Parts[part] != current.Parts[part]) {
                return image.Parts[part] < current.Parts[part];
            }
        }
    }
    return false;
}

static bool _VemInventoryIsRollbackBlockedModule(const VEM_MODULE_STATE& module) {
    return module.State == VEM_MODULE_SKIPPED && module.Reason == VEM_SKIP_ROLLBACK_BLOCKED;
}

bool _VemIsRollbackBlocked(const VEM_DEVICE* device) {
    return device != nullptr && (_VemInventoryIsRollbackBlockedModule(device->NvmModule.ModuleState) ||
                                 _VemInventoryIsRollbackBlockedModule(device->EepromModule.ModuleState));
}

void _VemVpdDebugPrint(const char* format, ...) {
    if (format == nullptr) {
        return;
    }
    char text[VEM_VPD_TRACE_LENGTH + 1];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    VemDebugTrace("VPD: %s", text);
}
