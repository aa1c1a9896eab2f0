// The update sequence of the 100-gigabit family: the module steps in the family's order, the
// activation of the banks written, and the report of the modules that were skipped.
#include "families/vexa/vem_vexa_update_sequence.h"

#include "adapters/vem_kfo.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_module_state.h"
#include "modules/vem_orom.h"
#include "steps/vem_module_steps.h"

namespace {

// Reports a module that is not written because it was skipped, once: its skip line, then
// state 8. True when it was reported.
bool _VemVexaReportSkipped(VEM_MODULE_STATE* module, const char* name) {
    if (module->State != VEM_MODULE_SKIPPED) {
        return false;
    }
    VemLogMessage(VEM_LOG_INFO, "\t%s: %s.\n", name, _VemGetSkipReasonText(module->Reason));
    module->State = VEM_MODULE_SKIP_LOGGED;
    return true;
}

// A flash write failure that does not mark the device as failed: a refused image, a lower
// security revision or a refused authentication leave the device as it was.
bool _VemVexaFlashFailureKeepsDevice(VEM_STATUS status) {
    return status == VEM_FLASH_BAD_IMAGE || status == VEM_LOWER_SECURITY_REVISION ||
           status == VEM_DUAL_BANK_AUTH_REFUSED;
}

bool _VemVexaStepFailed(VEM_STATUS status) { return status != VEM_SUCCESS && status != VEM_VPD_INTEGRITY_CHANGED; }

}  // namespace

VEM_STATUS _VemVexaUpdateSequence(VEM_DEVICE* device, VEM_FUNCTION* function, uint32_t* moduleMask, uint8_t* failed) {
    if (device == nullptr || moduleMask == nullptr || failed == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = VEM_SUCCESS;

    // NVM (flash).
    if ((*moduleMask & VEM_MODULE_MASK_NVM) != 0) {
        const VEM_STATUS status = _VemUpdateFlashModule(device, moduleMask);
        if (_VemVexaStepFailed(status)) {
            if (!_VemVexaFlashFailureKeepsDevice(status)) {
                *failed = 1;
            }
            result = status;
        }
    } else if (_VemVexaReportSkipped(&device->NvmModule.ModuleState, "Flash") &&
               device->NvmModule.ModuleState.Reason == VEM_SKIP_ROLLBACK_BLOCKED) {
        result = VEM_LOWER_SECURITY_REVISION;
    }

    // Option ROM.
    if ((*moduleMask & VEM_MODULE_MASK_OROM) != 0) {
        const VEM_STATUS status = _VemUpdateOromModule(device, moduleMask);
        if (status != VEM_SUCCESS) {
            result = status;
        }
    } else {
        _VemVexaReportSkipped(&device->OromModule.ModuleState, "OROM");
    }

    // Netlist.
    if ((*moduleMask & VEM_MODULE_MASK_NETLIST) != 0) {
        const VEM_STATUS status = _VemUpdateNetlistModule(device, moduleMask);
        if (status != VEM_SUCCESS) {
            if (status == VEM_FLASH_BAD_IMAGE) {
                *failed = 1;
            }
            result = status;
        }
    } else {
        _VemVexaReportSkipped(&device->NetlistModule.ModuleState, "Netlist");
    }

    // Activation of the banks written.
    if (device->ActivationState.State == VEM_MODULE_UPDATE_REQUIRED) {
        const VEM_STATUS status = _VemActivateDevice(device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemActivateDevice error", status);
            result = status;
        }
    }

    // PHY NVM of the function.
    VEM_PHY* phy = function != nullptr ? function->Phy : nullptr;
    if ((*moduleMask & VEM_MODULE_MASK_PHY_NVM) != 0 && function != nullptr) {
        const VEM_STATUS status = _VemUpdatePhyNvmModule(function, moduleMask);
        if (status != VEM_SUCCESS) {
            *failed = 1;
            result = status;
        }
    } else if (phy != nullptr && _VemVexaReportSkipped(&phy->ModuleState, "PHY NVM")) {
        VEM_MODULE_STATE& summary = device->PhyModule.ModuleState;
        if (summary.State != VEM_MODULE_DONE && summary.State != VEM_MODULE_UPDATE_REQUIRED) {
            summary.State = phy->ModuleState.State;
            summary.Reason = phy->ModuleState.Reason;
        }
    }

    // ID EEPROM.
    if ((*moduleMask & VEM_MODULE_MASK_ID_EEPROM) != 0) {
        const VEM_STATUS status = _VemUpdateIdeepromModule(device, moduleMask);
        if (status != VEM_SUCCESS) {
            *failed = 1;
            return status;
        }
    } else {
        _VemVexaReportSkipped(&device->IdeepromModule.ModuleState, "ID EEPROM");
    }
    return result;
}
