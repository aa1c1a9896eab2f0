// The NVM module decision, the update-availability check on deep copies of the device
// records, and the reset of module actions by firmware mode.
#include "match/vem_match.h"

#include "match/match_internal.h"

#include <cstring>

#include "inventory/vem_inventory.h"
#include "kor_ops_logic.h"
#include "modules/vem_orom.h"

namespace {

constexpr uint32_t kActivationRebootNeeded = 129;
constexpr uint32_t kMinSrevModuleMask = 0xF4;

// Copies an image handle; in deep mode the copy is a holder of the same shared file bytes or
// has a buffer of its own, else the target is emptied.
VEM_STATUS _VemAvailCopyImage(VEM_IMAGE_HANDLE* target, const VEM_IMAGE_HANDLE* source, bool deep) {
    memset(target, 0, sizeof(*target));
    if (!deep) {
        return VEM_SUCCESS;
    }
    const VEM_STATUS status = _VemCopyImageHandle(target, source);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCopyImageHandle error", status);
    }
    return status;
}

// Copies every item of a list of records of `size` bytes into a new list.
VEM_STATUS _VemAvailCopyList(VEM_LIST* target, const VEM_LIST* source, uint32_t size) {
    VemListInitialize(target);
    for (VEM_LIST_ITEM* item = VemListGetHead(source); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_STATUS status = VemListAddItemData(target, VemListGetItemData(item), size);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("VemListAdd error", status);
            return status;
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemAvailCopyFunctionsAndPhys(VEM_DEVICE* target, const VEM_DEVICE* source, bool deep) {
    VEM_STATUS status = _VemAvailCopyList(&target->Functions, &source->Functions, sizeof(VEM_FUNCTION));
    if (status == VEM_SUCCESS) {
        status = _VemAvailCopyList(&target->Phys, &source->Phys, sizeof(VEM_PHY));
    }
    if (status != VEM_SUCCESS) {
        return status;
    }
    // No copy may keep a buffer of its source, whatever step fails below.
    for (VEM_LIST_ITEM* item = VemListGetHead(&target->Phys); item != nullptr; item = VemListGetNextItem(item)) {
        memset(&((VEM_PHY*)VemListGetItemData(item))->Image, 0, sizeof(VEM_IMAGE_HANDLE));
    }
    VEM_LIST_ITEM* sourcePhy = VemListGetHead(&source->Phys);
    for (VEM_LIST_ITEM* item = VemListGetHead(&target->Phys); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_PHY* phy = (VEM_PHY*)VemListGetItemData(item);
        status = _VemAvailCopyImage(&phy->Image, &((const VEM_PHY*)VemListGetItemData(sourcePhy))->Image, deep);
        if (status != VEM_SUCCESS) {
            return status;
        }
        sourcePhy = VemListGetNextItem(sourcePhy);
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(&target->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = (VEM_FUNCTION*)VemListGetItemData(item);
        function->Device = target;
        if (function->Phy == nullptr) {
            continue;
        }
        VEM_PHY* original = function->Phy;
        function->Phy = nullptr;
        uint32_t index = 0;
        for (VEM_LIST_ITEM* phyItem = VemListGetHead(&source->Phys); phyItem != nullptr;
             phyItem = VemListGetNextItem(phyItem), index++) {
            if (VemListGetItemData(phyItem) == original) {
                VEM_LIST_ITEM* copied = VemListGetItemByIndex(&target->Phys, index);
                if (copied == nullptr) {
                    VEM_TRACE_FAILURE("VemListGetItemByIndex error", VEM_STATUS_NOT_FOUND);
                    return VEM_STATUS_NOT_FOUND;
                }
                function->Phy = (VEM_PHY*)VemListGetItemData(copied);
                break;
            }
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemAvailCopyCurrentFunction(VEM_DEVICE* target, const VEM_DEVICE* source) {
    target->CurrentFunction = nullptr;
    if (source->CurrentFunction == nullptr) {
        return VEM_SUCCESS;
    }
    uint32_t index = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(&source->Functions); item != nullptr;
         item = VemListGetNextItem(item), index++) {
        if (VemListGetItemData(item) == source->CurrentFunction) {
            VEM_LIST_ITEM* copied = VemListGetItemByIndex(&target->Functions, index);
            if (copied == nullptr) {
                break;
            }
            target->CurrentFunction = (VEM_FUNCTION*)VemListGetItemData(copied);
            return VEM_SUCCESS;
        }
    }
    VEM_TRACE_FAILURE("VemListFindItem error", VEM_GENERIC_ERROR);
    return VEM_GENERIC_ERROR;
}

}  // namespace

uint64_t _VemDetermineNvmModuleAction(VEM_DEVICE* device, uint32_t kind, bool applyOptions, bool skipEqual) {
    if (device == nullptr) {
        return VemMakeStateAndReason(VEM_MODULE_NONE, 0);
    }
    const char* path = kind == VEM_NVM_ACTION_KIND_EEPROM ? device->EepromModule.ImagePath
                       : kind == VEM_NVM_ACTION_KIND_NVM  ? device->NvmModule.ImagePath
                                                          : "";
    if (path[0] == '\0') {
        return VemMakeStateAndReason(VEM_MODULE_NONE, 0);
    }
    const bool force = applyOptions && VemAreOptionFlagsSet(VEM_OPTION_SKIP_BINARY_COMPARE);
    const bool skipVerification = applyOptions && VemAreOptionFlagsSet(VEM_OPTION_SKIP_VERIFICATION);

    uint64_t result;
    if (_VemIsRollbackBlocked(device)) {
        result = VemMakeStateAndReason(VEM_MODULE_NONE, 0);
    } else if (_VemIsSameNvmVersion(device) && !force) {
        result = (skipVerification || skipEqual) ? VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION)
                                                 : VemMakeStateAndReason(VEM_MODULE_SAME_VERSION, 0);
    } else if (device->EepromModule.ReplacesGiven != 0 || !_VemIsNvmImageOlder(device) ||
               device->EepromModule.ImageDowngrade != 0) {
        result = VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, 0);
        if (device->ActivationState.Result == kActivationRebootNeeded &&
            (device->RequiredActions & VEM_ACTION_REBOOT) != 0) {
            VemDebugTrace("New FW activation failed. Reboot required.\n");
            result = VemMakeStateAndReason(VEM_MODULE_NONE, 0);
        }
    } else {
        result = VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_OLDER_VERSION);
    }
    if (kind == VEM_NVM_ACTION_KIND_NVM && _VemIsDebugModeEnabled(device) && _VemIsSecureModeRequired(device)) {
        result = VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_NON_SECURE);
    }
    return result;
}

bool _VemCheckNvmModuleAvailability(VEM_DEVICE* device) {
    uint32_t kind;
    KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    const KOR_EEPROM_INFO* info = handle != nullptr ? KorGetEepromInfo(handle) : nullptr;
    if (info != nullptr && info->Type == 2) {
        kind = VEM_NVM_ACTION_KIND_NVM;  // the EEPROM words live in shadow RAM
    } else if (_VemIsPhysicalEepromSupported(device)) {
        kind = VEM_NVM_ACTION_KIND_EEPROM;
    } else {
        return false;
    }
    const uint64_t action = _VemDetermineNvmModuleAction(device, kind, false, false);
    if ((uint32_t)action != VEM_MODULE_UPDATE_REQUIRED) {
        return false;
    }
    VemDebugTrace("NVM update is available: Device EtrackId: %08X, Image EtrackId: %08X\n",
                  device->EepromModule.ETrackId, device->EepromModule.ImageETrackId);
    return true;
}

VEM_STATUS _VemCheckPhyUpdateAvailability(VEM_DEVICE* device, bool* available) {
    if (device == nullptr || available == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = nullptr;
        if (VemGetFunctionStruct(item, VEM_STATE_SELECTED, &function) != VEM_SUCCESS) {
            return VEM_STATUS_BAD_PARAMETER;
        }
        if (function == nullptr || function->Phy == nullptr) {
            continue;
        }
        const VEM_MODULE_STATE& state = function->Phy->ModuleState;
        if ((state.State == VEM_MODULE_PHY_LIMITED || state.State == VEM_MODULE_PHY_LIMITED_CHECKED) &&
            function->Phy->ImagePath[0] != '\0') {
            VemDebugTrace("PHY NVM update is available (action VEM_UPDATE_PENDING)\n");
            *available = true;
            return VEM_SUCCESS;
        }
        if (state.State == VEM_MODULE_SKIPPED && state.Reason == VEM_SKIP_PHY_DEVLINK) {
            VemDebugTrace("PHY NVM update is available with ioctl\n");
            *available = true;
            return VEM_SUCCESS;
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemCheckOromUpdateAvailability(VEM_DEVICE* device, bool* available) {
    if (device == nullptr || available == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *available = false;
    if (_VemUsesDevlinkInterface(device) || !_VemIsOromSupported(device)) {
        return VEM_SUCCESS;
    }
    if (!_VemIsModuleUpdateSupported(device, VEM_MODULE_MASK_OROM)) {
        VemDebugTrace("OROM must be updated with next tool run\n");
        *available = true;
        return VEM_SUCCESS;
    }
    // The option ROM as the device holds it now, compared with the configured image.
    const VEM_STATUS status = _VemInventoryDeviceOrom(device);
    if (status != VEM_SUCCESS && status != VEM_STATUS_NOT_SUPPORTED) {
        return status;
    }
    if ((uint32_t)_VemGenCheckOromUpdateRequired(device, false) == VEM_MODULE_UPDATE_REQUIRED) {
        const uint32_t civd = device->OromModule.Civd;
        const uint32_t image = device->OromModule.ImageCivd;
        VemDebugTrace("OROM update is available: Device CIVD: %d.%d.%d, Image CIVD: %d.%d.%d\n", (int)(civd >> 24),
                      (int)(civd >> 8 & 0xFFFF), (int)(civd & 0xFF), (int)(image >> 24), (int)(image >> 8 & 0xFFFF),
                      (int)(image & 0xFF));
        *available = true;
    }
    return VEM_SUCCESS;
}

// _VemCheckNetlistUpdateAvailability belongs to the netlist module (modules/netlist_checks.cpp).

VEM_STATUS _VemDetermineUpdateAvailability(VEM_LIST* devices) {
    VEM_STATUS result = VEM_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        VEM_STATUS status = VemGetDeviceStruct(item, VEM_STATE_IN_CONFIG, &device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetDeviceStruct return value", status);
            return status;
        }
        if (device == nullptr) {
            continue;
        }
        const uint32_t nvmReason = device->NvmModule.ModuleState.Reason;
        const uint32_t eepromReason = device->EepromModule.ModuleState.Reason;
        if (nvmReason == 17 || nvmReason == 18 || eepromReason == 17 || eepromReason == 18) {
            _VemSetModuleStates(device, kMinSrevModuleMask, VEM_MODULE_NONE, 0);
            if (nvmReason == VEM_SKIP_ROLLBACK_BLOCKED || eepromReason == VEM_SKIP_ROLLBACK_BLOCKED) {
                result = VEM_LOWER_SECURITY_REVISION;
            }
            continue;
        }
        status = _VemInventoryDeviceToDetermineUpdateAvailability(device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemInventoryDeviceToDetermineUpdateAvailability error", status);
            return status;
        }
        const bool nvm = _VemCheckNvmModuleAvailability(device);
        bool orom = false;
        bool netlist = false;
        bool phy = false;
        if ((status = _VemCheckOromUpdateAvailability(device, &orom)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCheckOromUpdateAvailability error", status);
            return status;
        }
        if ((status = _VemCheckNetlistUpdateAvailability(device, &netlist)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCheckNetlistUpdateAvailability error", status);
            return status;
        }
        if ((status = _VemCheckPhyUpdateAvailability(device, &phy)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCheckPhyUpdateAvailability error", status);
            return status;
        }
        if (nvm || orom || netlist || phy) {
            const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(device->CurrentFunction);
            VemDebugTrace("[%04d:%02d:%02d] Update available for: %s%s%s%s\n", location.Bus,
                          KorLocationDevice(location), KorLocationFunction(location), nvm ? "NVM " : "",
                          orom ? "Orom " : "", netlist ? "Netlist " : "", phy ? "PHY " : "");
            device->UpdateAvailable = 1;
        } else {
            device->UpdateAvailable = 0;
        }
    }
    return result;
}

VEM_STATUS _VemCopyDeviceInformation(VEM_DEVICE* target, const VEM_DEVICE* source, bool deep) {
    if (target == nullptr || source == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    memcpy(target, source, sizeof(VEM_DEVICE));
    VemListInitialize(&target->Functions);
    VemListInitialize(&target->Phys);
    VemListInitialize(&target->OromModule.Components);
    memset(&target->EepromModule.Image, 0, sizeof(VEM_IMAGE_HANDLE));
    memset(&target->NvmModule.Image, 0, sizeof(VEM_IMAGE_HANDLE));
    memset(&target->IdeepromModule.Image, 0, sizeof(VEM_IMAGE_HANDLE));
    memset(&target->RoModule.Image, 0, sizeof(VEM_IMAGE_HANDLE));
    memset(&target->PhyModule.Image, 0, sizeof(VEM_IMAGE_HANDLE));
    target->CurrentFunction = nullptr;
    // The VPD buffer read from the adapter stays the original's: a copy that took the
    // pointer would free it a second time when it is released.
    target->EepromModule.Vpd = nullptr;

    // The PHY records and the device-level PHY module image go together.
    VEM_STATUS status = _VemAvailCopyFunctionsAndPhys(target, source, deep);
    if (status == VEM_SUCCESS) {
        status = _VemAvailCopyImage(&target->PhyModule.Image, &source->PhyModule.Image, deep);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCopyFunctionListAndPhyListInformation error", status);
        return status;
    }
    struct ImageStep {
        const char* Failure;
        VEM_IMAGE_HANDLE* Target;
        const VEM_IMAGE_HANDLE* Source;
    };
    const ImageStep steps[] = {
        {"_VemCopyEepromInformation error", &target->EepromModule.Image, &source->EepromModule.Image},
        {"_VemCopyFlashInformation error", &target->NvmModule.Image, &source->NvmModule.Image},
    };
    for (const ImageStep& step : steps) {
        if ((status = _VemAvailCopyImage(step.Target, step.Source, deep)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE(step.Failure, status);
            return status;
        }
    }
    status =
        _VemAvailCopyList(&target->OromModule.Components, &source->OromModule.Components, sizeof(VEM_OROM_COMPONENT));
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCopyOromInformation error", status);
        return status;
    }
    const ImageStep lateSteps[] = {
        {"_VemCopyIdeepromInformation error", &target->IdeepromModule.Image, &source->IdeepromModule.Image},
        {"_VemCopyRoModuleInformation error", &target->RoModule.Image, &source->RoModule.Image},
    };
    for (const ImageStep& step : lateSteps) {
        if ((status = _VemAvailCopyImage(step.Target, step.Source, deep)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE(step.Failure, status);
            return status;
        }
    }
    status = _VemAvailCopyCurrentFunction(target, source);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCopyDefaultFunctionInformation error", status);
    }
    return status;
}

namespace {

// Appends a deep copy of the record to the target list, which takes the copy over (even a
// copy that failed, so that one release frees it). 0, 103, 1, or the list's failure.
VEM_STATUS _VemAddDeviceCopy(VEM_LIST* target, const VEM_DEVICE* original) {
    VEM_DEVICE* copy = (VEM_DEVICE*)KOR_ALLOCATE(sizeof(VEM_DEVICE));
    if (copy == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    memset(copy, 0, sizeof(VEM_DEVICE));
    VEM_STATUS result = VEM_SUCCESS;
    if (original == nullptr || _VemCopyDeviceInformation(copy, original, true) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCopyDeviceInformation error", VEM_GENERIC_ERROR);
        result = VEM_GENERIC_ERROR;
    }
    // The list item takes the record over: the record is moved, not copied again, so the
    // pointers of its functions to it stay right.
    const VEM_STATUS status = VemListAddItem(target, copy);
    if (status != VEM_SUCCESS) {
        _VemFreeDeviceStruct(copy, false);
        KOR_FREE(copy);
        return status;
    }
    target->Last->Owned = 1;
    target->Last->Size = sizeof(VEM_DEVICE);
    return result;
}

// The check of one device on a copy of its record: the copy rematched and examined, its
// UpdateAvailable given back through *available, the copy released. The first failure of the
// copy, the matching or the examination (25 included), else 0.
VEM_STATUS _VemCheckOneDeviceAvailability(const VEM_DEVICE* original, VEM_LIST* configs, uint8_t* available) {
    VEM_LIST copies;
    VemListInitialize(&copies);
    VEM_STATUS status = _VemAddDeviceCopy(&copies, original);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemAddDeviceList error", status);
    } else if ((status = VemUpdateDevicesList(&copies, configs, VEM_MATCH_REBUILD_OROM_COMPONENTS)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("VemUpdateDevicesList error", status);
    } else {
        status = _VemDetermineUpdateAvailability(&copies);
        *available = ((const VEM_DEVICE*)VemListGetItemData(VemListGetHead(&copies)))->UpdateAvailable;
    }
    VemFreeDevicesList(&copies, false);
    return status;
}

}  // namespace

VEM_STATUS _VemAddDeviceList(VEM_LIST* target, const VEM_LIST* source) {
    if (target == nullptr || source == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = VEM_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(source); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_STATUS status = _VemAddDeviceCopy(target, (const VEM_DEVICE*)VemListGetItemData(item));
        if (status == VEM_GENERIC_ERROR) {
            result = status;
        } else if (status != VEM_SUCCESS) {
            return status;
        }
    }
    return result;
}

VEM_STATUS VemCheckUpdateAvailability(VEM_LIST* devices, VEM_LIST* configs) {
    if (devices == nullptr || configs == nullptr) {
        VemDebugTrace("Invalid parameters\n");
        return VEM_STATUS_BAD_PARAMETER;
    }
    // One copy at a time: a device record is large (its paths and images), and the check of one
    // device needs no other. The originals take the answers only when every device was checked.
    const uint32_t count = devices->Count;
    auto* answers = (uint8_t*)KOR_ALLOCATE(count != 0 ? count : 1);
    if (answers == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VemFilterReturnCode(VEM_STATUS_NO_MEMORY, VEM_INVENTORY_ERROR);
    }
    VEM_STATUS status = VEM_SUCCESS;
    uint32_t index = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr && index < count;
         item = VemListGetNextItem(item), index++) {
        const VEM_DEVICE* original = (const VEM_DEVICE*)VemListGetItemData(item);
        answers[index] = original != nullptr ? original->UpdateAvailable : 0;
        const VEM_STATUS checked = _VemCheckOneDeviceAvailability(original, configs, &answers[index]);
        if (checked == VEM_LOWER_SECURITY_REVISION) {
            status = checked;  // the others are still examined
        } else if (checked != VEM_SUCCESS) {
            status = checked;
            break;
        }
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemDetermineUpdateAvailability error", status);
    } else {
        index = 0;
        for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr && index < count;
             item = VemListGetNextItem(item), index++) {
            VEM_DEVICE* original = (VEM_DEVICE*)VemListGetItemData(item);
            if (original != nullptr) {
                original->UpdateAvailable = answers[index];
            }
        }
    }
    KOR_FREE(answers);
    return VemFilterReturnCode(status, VEM_INVENTORY_ERROR);
}

void VemSetActionByMode(VEM_LIST* devices, uint32_t modeMask, uint64_t stateAndReason) {
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        if (VemGetDeviceStruct(item, VEM_STATE_SELECTED, &device) != VEM_SUCCESS || device == nullptr ||
            (device->State & modeMask) != modeMask) {
            continue;
        }
        VemSetStateAndReason(&device->EepromModule.ModuleState, stateAndReason);
        VemSetStateAndReason(&device->NvmModule.ModuleState, stateAndReason);
        VemSetStateAndReason(&device->OromModule.ModuleState, stateAndReason);
        VemSetStateAndReason(&device->RoModule.ModuleState, stateAndReason);
        VemSetStateAndReason(&device->PhyModule.ModuleState, stateAndReason);
        for (VEM_LIST_ITEM* phy = VemListGetHead(&device->Phys); phy != nullptr; phy = VemListGetNextItem(phy)) {
            VemSetStateAndReason(&((VEM_PHY*)VemListGetItemData(phy))->ModuleState, stateAndReason);
        }
    }
}
