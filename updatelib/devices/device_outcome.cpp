// The outcome reader of the run's device list: the result-code routines read each device's
// module states, required actions and next-update flag through it, so they need not know the
// device record's layout.
#include "core/vem_exit_code.h"
#include "devices/vem_device.h"

namespace {

void _VemSetOutcomeModule(VEM_DEVICE_OUTCOME* outcome, uint32_t maskBit, const VEM_MODULE_STATE& state,
                          const char* imagePath) {
    *VemOutcomeModule(outcome, maskBit) = state;
    if (imagePath != nullptr && imagePath[0] != '\0') {
        outcome->ImageNamedMask |= maskBit;
    }
}

}  // namespace

bool _VemReadDeviceOutcome(const void* deviceData, VEM_DEVICE_OUTCOME* outcome) {
    const VEM_DEVICE* device = static_cast<const VEM_DEVICE*>(deviceData);
    if (device == nullptr || outcome == nullptr) {
        return false;
    }
    *outcome = VEM_DEVICE_OUTCOME{};
    _VemSetOutcomeModule(outcome, VEM_MODULE_MASK_EEPROM, device->EepromModule.ModuleState,
                         device->EepromModule.ImagePath);
    _VemSetOutcomeModule(outcome, VEM_MODULE_MASK_NVM, device->NvmModule.ModuleState, device->NvmModule.ImagePath);
    _VemSetOutcomeModule(outcome, VEM_MODULE_MASK_OROM, device->OromModule.ModuleState, device->OromModule.ImagePath);
    _VemSetOutcomeModule(outcome, VEM_MODULE_MASK_PHY_NVM, device->PhyModule.ModuleState, device->PhyModule.ImagePath);
    _VemSetOutcomeModule(outcome, VEM_MODULE_MASK_RO, device->RoModule.ModuleState, device->RoModule.ImagePath);
    _VemSetOutcomeModule(outcome, VEM_MODULE_MASK_NETLIST, device->NetlistModule.ModuleState,
                         device->NetlistModule.ImagePath);
    const VEM_MODULE_STATE srev = {device->SrevModule.State, device->SrevModule.Reason, device->SrevModule.SrevResult};
    _VemSetOutcomeModule(outcome, VEM_MODULE_MASK_MIN_SREV, srev, nullptr);
    _VemSetOutcomeModule(outcome, VEM_MODULE_MASK_VPD, device->VpdTemplateState, nullptr);
    _VemSetOutcomeModule(outcome, VEM_MODULE_MASK_ID_EEPROM, device->IdeepromModule.ModuleState,
                         device->IdeepromModule.ImagePath);
    _VemSetOutcomeModule(outcome, VEM_MODULE_MASK_ACTIVATION, device->ActivationState, nullptr);
    outcome->RequiredActions = device->RequiredActions;
    outcome->UpdateAvailable = device->UpdateAvailable;
    if (device->CurrentFunction != nullptr && device->CurrentFunction->Node != nullptr) {
        const KOR_DEVICE_LOCATION& location = device->CurrentFunction->Node->Location;
        outcome->Bus = location.Bus;
        outcome->Device = KorLocationDevice(location);
        outcome->Function = KorLocationFunction(location);
    }
    return true;
}

void VemUseDeviceRecordOutcomes() { VemSetDeviceOutcomeReader(_VemReadDeviceOutcome); }
