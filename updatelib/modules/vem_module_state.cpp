// Texts and lookups of the module states, skip reasons and module names.

#include "modules/vem_module_state.h"

uint32_t VemReportKind = VEM_REPORT_INVENTORY;

namespace {

struct VEM_SKIP_REASON_TEXT {
    uint32_t Reason;
    const char* Text;
};

constexpr VEM_SKIP_REASON_TEXT gVemSkipReasonTexts[] = {
    {VEM_SKIP_NO_IMAGE, "No image - skipping update"},
    {VEM_SKIP_SAME_VERSION, "Requested image is same as on the NIC - skipping update"},
    {VEM_SKIP_OLDER_VERSION, "Requested image version is older than on the NIC - skipping update"},
    {VEM_SKIP_NOT_REQUESTED, "Image update is not requested - skipping update"},
    {VEM_SKIP_NO_ACCESS, "Cannot access component - skipping update"},
    {VEM_SKIP_NON_SECURE, "The device is running in non-secure mode - skipping update"},
    {VEM_SKIP_MODULE_FAILED, "One of the module updates failed - skipping update"},
    {VEM_SKIP_PENDING_REBOOT, "Pending reboot - skipping update"},
    {VEM_SKIP_RECOVERY_REVERT,
     "Cannot revert the last update while in recovery mode. Reboot the system and then perform the desired "
     "update"},
    {VEM_SKIP_NOT_COMPATIBLE, "Requested image is not compatible with the image on the device - skipping update"},
    {VEM_SKIP_ROLLBACK_NOT_SUPPORTED, "Rollback option is not supported on this device"},
    {VEM_SKIP_VALIDATION_FAILED, "Image validation failed for this device"},
    {VEM_SKIP_RECOVERY_MODE,
     "Cannot update the module while in recovery mode. Reboot the system and then run the Lumora tool again"},
    {VEM_SKIP_ROLLBACK_BLOCKED, "Rollback blocked - skipping update"},
    {VEM_SKIP_PREPARE_FAILED, "Cannot prepare the update image - skipping update"},
    {VEM_SKIP_LOCKDOWN, "NVM/Firmware Lockdown Feature is on - skipping update"},
    {VEM_SKIP_PHY_DEVLINK, "PHY NVM is not supported in devlink. Run the Lumora tool again with ioctl interface"},
};

// Flash module ids 1, 2, 7, 13 and 16 to 19: the modules with a signature header.
constexpr uint32_t VEM_CSS_HEADER_MODULES = 0xF2086;
constexpr uint32_t VEM_CSS_HEADER_MODULE_LIMIT = 20;

}  // namespace

const char* _VemGetSkipReasonText(uint32_t reason) {
    for (const VEM_SKIP_REASON_TEXT& row : gVemSkipReasonTexts) {
        if (row.Reason == reason) {
            return row.Text;
        }
    }
    return "Incorrect action comment";
}

const char* _VemGetModuleLogName(uint32_t maskBit) {
    for (const VEM_MODULE_LOG_NAME& row : VEM_MODULE_LOG_NAMES) {
        if (row.Mask == maskBit) {
            return row.Name;
        }
    }
    return nullptr;
}

bool _VemModuleHasCssHeader(uint32_t flashModuleId) {
    if (flashModuleId >= VEM_CSS_HEADER_MODULE_LIMIT) {
        return false;
    }
    return ((VEM_CSS_HEADER_MODULES >> flashModuleId) & 1) != 0;
}
