// The update sequence of a family with one NVM bank: the modules of one device in a fixed
// order, each through its module step, the module mask read again after every step because a
// failed step rebuilds it.
#include "adapters/vem_gen_update.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_eeprom.h"
#include "modules/vem_orom.h"
#include "steps/vem_module_steps.h"

namespace {

bool _VemGenStepFailed(VEM_STATUS status) { return status != VEM_SUCCESS && status != VEM_VPD_INTEGRITY_CHANGED; }

// A module skipped before the update says why once, then counts as reported (state 8).
// True when it was skipped because the image's security revision is lower.
bool _VemGenLogSkipped(VEM_MODULE_STATE* module, const char* name) {
    if (module->State != VEM_MODULE_SKIPPED) {
        return false;
    }
    VemLogMessage(VEM_LOG_INFO, "\t%s: %s.\n", name, _VemGetSkipReasonText(module->Reason));
    module->State = VEM_MODULE_SKIP_LOGGED;
    return module->Reason == VEM_SKIP_ROLLBACK_BLOCKED;
}

}  // namespace

VEM_STATUS _VemGenUpdateSequence(VEM_DEVICE* device, VEM_FUNCTION* function, uint32_t* mask, uint8_t* failed) {
    if (device == nullptr || mask == nullptr || failed == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = VEM_SUCCESS;
    if ((*mask & VEM_MODULE_MASK_NVM) != 0) {
        const VEM_STATUS status = _VemUpdateFlashModule(device, mask);
        if (_VemGenStepFailed(status)) {
            // A refused image leaves the flash as it was: the other modules may still go.
            if (status != VEM_FLASH_BAD_IMAGE && status != VEM_LOWER_SECURITY_REVISION &&
                status != VEM_DUAL_BANK_AUTH_REFUSED) {
                *failed = 1;
            }
            result = status;
        }
    } else if (_VemGenLogSkipped(&device->NvmModule.ModuleState, "Flash")) {
        result = VEM_LOWER_SECURITY_REVISION;
    }
    if ((*mask & VEM_MODULE_MASK_EEPROM) != 0) {
        const VEM_STATUS status = _VemUpdateEepromModule(device, mask);
        if (_VemGenStepFailed(status)) {
            result = status;
        }
    } else if (_VemGenLogSkipped(&device->EepromModule.ModuleState, "EEPROM")) {
        result = VEM_LOWER_SECURITY_REVISION;
    }
    if ((*mask & VEM_MODULE_MASK_OROM) != 0) {
        const VEM_STATUS status = _VemUpdateOromModule(device, mask);
        if (status != VEM_SUCCESS) {
            result = status;
        }
    } else {
        _VemGenLogSkipped(&device->OromModule.ModuleState, "OROM");
    }
    if ((*mask & VEM_MODULE_MASK_PHY_NVM) != 0 && function != nullptr) {
        const VEM_STATUS status = _VemUpdatePhyNvmModule(function, mask);
        if (status != VEM_SUCCESS) {
            *failed = 1;
            result = status;
        }
    } else if (function != nullptr && function->Phy != nullptr) {
        VEM_MODULE_STATE* phy = &function->Phy->ModuleState;
        if (phy->State == VEM_MODULE_SKIPPED) {
            _VemGenLogSkipped(phy, "PHY NVM");
            VEM_MODULE_STATE* summary = &device->PhyModule.ModuleState;
            if (summary->State != VEM_MODULE_DONE && summary->State != VEM_MODULE_UPDATE_REQUIRED) {
                summary->State = phy->State;
                summary->Reason = phy->Reason;
            }
        }
    }
    if ((*mask & VEM_MODULE_MASK_RO) != 0) {
        const VEM_STATUS status = _VemUpdateRoModule(device, mask);
        if (status != VEM_SUCCESS) {
            result = status;
        }
    }
    return result;
}
