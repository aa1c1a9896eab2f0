// The restore of a device from its backup images: the modules the backup holds are written
// back unchanged, on a copy of the device record whose image paths name the backup files.
#include "adapters/vem_gen_update.h"
#include "core/vem_options.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "match/vem_match.h"
#include "messages/vem_messages.h"
#include "modules/vem_eeprom.h"
#include "vpd/vem_vpd.h"

namespace {

VEM_ROLLBACK_IMAGE_PATHS gVemRollbackImagePaths = nullptr;

// The copy's record of the function (the same adapter node), so that its PHY NVM is written
// from the copy's image paths.
VEM_FUNCTION* _VemGenRestoreFunction(VEM_DEVICE* copy, VEM_FUNCTION* function) {
    if (function == nullptr) {
        return nullptr;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(&copy->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        auto* candidate = static_cast<VEM_FUNCTION*>(VemListGetItemData(item));
        if (candidate != nullptr && candidate->Node == function->Node) {
            return candidate;
        }
    }
    return nullptr;
}

VEM_STATUS _VemGenRestoreModules(VEM_DEVICE* copy, VEM_FUNCTION* function) {
    VEM_STATUS status = VEM_SUCCESS;
    if (copy->NvmModule.ModuleState.State == VEM_MODULE_UPDATE_REQUIRED) {
        _VemLogModuleStep(VEM_LOG_INFO, "Flash", "restore", "started", true);
        status = _VemUpdateFlash(copy);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemUpdateFlash error", status);
            return status;
        }
        _VemLogModuleStep(VEM_LOG_INFO, "Flash", "restore", "successful", true);
    }
    if (copy->EepromModule.ModuleState.State == VEM_MODULE_UPDATE_REQUIRED) {
        _VemLogModuleStep(VEM_LOG_INFO, "EEPROM", "restore", "started", true);
        status = _VemUpdateEeprom(copy);
        // A VPD field the map names but the backup lacks does not undo the restore.
        if (status != VEM_SUCCESS && status != VEM_VPD_FIELD_ABSENT) {
            VEM_TRACE_FAILURE("_VemUpdateEeprom error", status);
            return status;
        }
        status = VEM_SUCCESS;
        _VemLogModuleStep(VEM_LOG_INFO, "EEPROM", "restore", "successful", true);
    }
    if (copy->OromModule.ModuleState.State == VEM_MODULE_UPDATE_REQUIRED) {
        _VemLogModuleStep(VEM_LOG_INFO, "OROM", "restore", "started", true);
        status = _VemUpdateOrom(copy);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemUpdateOrom error", status);
            return status;
        }
        _VemLogModuleStep(VEM_LOG_INFO, "OROM", "restore", "successful", true);
    }
    VEM_FUNCTION* restored = _VemGenRestoreFunction(copy, function);
    if (restored != nullptr && copy->PhyModule.ModuleState.State == VEM_MODULE_UPDATE_REQUIRED) {
        _VemLogModuleStep(VEM_LOG_INFO, "PHY NVM", "restore", "started", true);
        status = _VemUpdatePhyNvm(restored);
        if (status == VEM_SUCCESS) {
            _VemLogModuleStep(VEM_LOG_INFO, "PHY NVM", "restore", "successful", true);
        } else {
            VEM_TRACE_FAILURE("_VemUpdatePhyNvm error", status);
        }
    }
    return status;
}

}  // namespace

void _VemSetRollbackImagePathsFunction(VEM_ROLLBACK_IMAGE_PATHS function) { gVemRollbackImagePaths = function; }

VEM_STATUS _VemGenRestoreDevice(VEM_DEVICE* device, VEM_FUNCTION* function, const char* folder) {
    if (device == nullptr || folder == nullptr || folder[0] == '\0') {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (gVemRollbackImagePaths == nullptr) {
        VEM_TRACE_FAILURE("No rollback image paths", VEM_STATUS_NOT_SUPPORTED);
        return VEM_STATUS_NOT_SUPPORTED;
    }
    auto* copy = static_cast<VEM_DEVICE*>(KOR_ALLOCATE(sizeof(VEM_DEVICE)));
    if (copy == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    *copy = VEM_DEVICE{};
    // Preservation is off while the backup is written back: the backup holds the device's own
    // words already.
    const bool wasRollback = VemAreOptionFlagsSet(VEM_OPTION_ROLLBACK);
    VemSetOptionFlags(VEM_OPTION_ROLLBACK);
    VEM_STATUS status = _VemCopyDeviceInformation(copy, device, true);
    // The copy shares the device's VPD record; the device keeps it.
    copy->EepromModule.Vpd = nullptr;
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCopyDeviceInformation error", status);
    } else {
        // The images built for the update must not be written in place of the backup.
        _VemReleaseImageHandle(&copy->EepromModule.Image);
        _VemReleaseImageHandle(&copy->NvmModule.Image);
        gVemRollbackImagePaths(copy, folder);
        status = _VemGenRestoreModules(copy, function);
    }
    // Whatever a module answered: later devices are written with preservation again, and the
    // copy goes.
    if (!wasRollback) {
        VemClearOptionFlags(VEM_OPTION_ROLLBACK);
    }
    _VemFreeDeviceStruct(copy, false);
    KOR_FREE(copy);
    return status;
}
