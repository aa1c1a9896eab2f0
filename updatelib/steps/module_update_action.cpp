// The update decision of a module with five-part versions (PHY NVM, ID EEPROM).
#include "steps/vem_module_action.h"

#include "core/vem_options.h"

int _VemComparePhyVersions(const VEM_PHY_VERSION* image, const VEM_PHY_VERSION* device) {
    for (uint32_t part = 0; part < 5; part++) {
        if (image->Parts[part] != device->Parts[part]) {
            return image->Parts[part] > device->Parts[part] ? 1 : -1;
        }
    }
    return 0;
}

bool _VemIsPhyVersionKnown(const VEM_PHY_VERSION* version) {
    for (uint32_t part : version->Parts) {
        if (part != 0) {
            return true;
        }
    }
    return false;
}

uint64_t _VemDetermineModuleUpdateActionFor(const VEM_MODULE_ACTION_INPUT* input) {
    if (input == nullptr) {
        return VemMakeStateAndReason(VEM_MODULE_NONE, 0);
    }
    if (input->Skip || input->ImagePath == nullptr || input->ImagePath[0] == '\0') {
        return VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_NOT_REQUESTED);
    }
    const int order = _VemComparePhyVersions(&input->ImageVersion, &input->DeviceVersion);
    if (order > 0) {
        return VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, 0);
    }
    if (order < 0) {
        return input->Downgrade ? VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, VEM_SKIP_OLDER_VERSION)
                                : VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_OLDER_VERSION);
    }
    if ((VemOptionFlags & VEM_OPTION_SKIP_BINARY_COMPARE) != 0) {
        return VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, VEM_SKIP_SAME_VERSION);
    }
    if ((VemOptionFlags & VEM_OPTION_SKIP_VERIFICATION) != 0) {
        return VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION);
    }
    return VemMakeStateAndReason(VEM_MODULE_SAME_VERSION, VEM_SKIP_SAME_VERSION);
}

namespace {

uint64_t _VemDecideAndStoreNotRequested(const VEM_MODULE_ACTION_INPUT& input, VEM_MODULE_STATE* state) {
    const uint64_t action = _VemDetermineModuleUpdateActionFor(&input);
    if (action == VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_NOT_REQUESTED)) {
        VemSetStateAndReason(state, action);
    }
    return action;
}

}  // namespace

uint64_t _VemDetermineModuleUpdateAction(VEM_MODULE_RECORD* record) {
    if (record == nullptr) {
        return VemMakeStateAndReason(VEM_MODULE_NONE, 0);
    }
    const VEM_MODULE_ACTION_INPUT input = {record->ImagePath, record->Downgrade != 0, record->Skip != 0,
                                           record->DeviceVersion, record->Version};
    return _VemDecideAndStoreNotRequested(input, &record->ModuleState);
}

uint64_t _VemDetermineModuleUpdateAction(VEM_PHY* phy, bool skipPhy) {
    if (phy == nullptr) {
        return VemMakeStateAndReason(VEM_MODULE_NONE, 0);
    }
    const VEM_MODULE_ACTION_INPUT input = {phy->ImagePath, phy->Downgrade != 0, skipPhy, phy->DeviceVersion,
                                           phy->Version};
    return _VemDecideAndStoreNotRequested(input, &phy->ModuleState);
}
