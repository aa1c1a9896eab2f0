// Turns the module states of a device into the mask of modules an update writes.
#include "steps/vem_module_steps.h"

#include "modules/vem_module_state.h"

namespace {

enum class VemMaskRule { Device, PhyNvm };

// Applies the failed and lockdown rules to one module; true when it stays due.
bool _VemModuleStaysDue(VEM_DEVICE* device, uint32_t* state, uint32_t* reason, bool failed, VemMaskRule rule) {
    if (*state != VEM_MODULE_UPDATE_REQUIRED) {
        return false;
    }
    if (failed && rule != VemMaskRule::PhyNvm) {
        *state = VEM_MODULE_SKIPPED;
        *reason = VEM_SKIP_MODULE_FAILED;
        return false;
    }
    if (device->LockdownActive != 0) {
        *state = VEM_MODULE_SKIPPED;
        *reason = VEM_SKIP_LOCKDOWN;
        return false;
    }
    return true;
}

bool _VemModuleStaysDue(VEM_DEVICE* device, VEM_MODULE_STATE* module, bool failed,
                        VemMaskRule rule = VemMaskRule::Device) {
    return _VemModuleStaysDue(device, &module->State, &module->Reason, failed, rule);
}

}  // namespace

uint32_t _VemGetModulesToUpdateMask(VEM_DEVICE* device, VEM_FUNCTION* function, bool failed) {
    if (device == nullptr) {
        return 0;
    }
    uint32_t mask = 0;
    struct {
        VEM_MODULE_STATE* State;
        uint32_t Bit;
    } const modules[] = {
        {&device->EepromModule.ModuleState, VEM_MODULE_MASK_EEPROM},
        {&device->NvmModule.ModuleState, VEM_MODULE_MASK_NVM},
        {&device->OromModule.ModuleState, VEM_MODULE_MASK_OROM},
        {&device->NetlistModule.ModuleState, VEM_MODULE_MASK_NETLIST},
        {&device->IdeepromModule.ModuleState, VEM_MODULE_MASK_ID_EEPROM},
    };
    for (const auto& module : modules) {
        if (_VemModuleStaysDue(device, module.State, failed)) {
            mask |= module.Bit;
        }
    }
    if (function != nullptr && function->Phy != nullptr &&
        _VemModuleStaysDue(device, &function->Phy->ModuleState, failed, VemMaskRule::PhyNvm)) {
        mask |= VEM_MODULE_MASK_PHY_NVM;
    }
    if (_VemModuleStaysDue(device, &device->RoModule.ModuleState, failed)) {
        mask |= VEM_MODULE_MASK_RO;
    } else {
        // The minimum security revision is written with the RO module; on its own it is only
        // ever marked skipped.
        VEM_SREV_MODULE& srev = device->SrevModule;
        (void)_VemModuleStaysDue(device, &srev.State, &srev.Reason, failed, VemMaskRule::Device);
    }
    return mask;
}
