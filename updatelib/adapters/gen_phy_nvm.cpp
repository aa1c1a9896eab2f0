// The generic PHY NVM operations: a PHY whose firmware lives in its own NVM (flash or EEPROM),
// read through its registers or by the adapter, written from a PHY image file (after a helper
// firmware when the PHY needs one) and read back to verify.
#include <cstdio>
#include <cstring>

#include "adapters/kfo_dispatch.h"
#include "adapters/vem_phy_operations.h"
#include "core/vem_exit_code.h"
#include "core/vem_options.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_phy_nvm_type.h"
#include "kor_status.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_phy_nvm.h"
#include "platform/vem_platform.h"
#include "steps/vem_module_action.h"

namespace {

constexpr uint32_t kOnePhyIds[] = {16, 0x1540250, 0x1540251, 0x1540252};
constexpr uint32_t kTwoPhyIds[] = {20, 0x1540240, 0x1540241, 0x1540242};

void _VemGenPhyProgress(uint8_t percent) { VemShowProgress(percent); }

// The decision by versions alone; false when the contents must be compared.
bool _VemGenDecideByVersions(const VEM_PHY& phy, uint64_t* action) {
    const bool skipCompare = (VemOptionFlags & VEM_OPTION_SKIP_BINARY_COMPARE) != 0;
    if (!_VemIsPhyVersionKnown(&phy.Version) || !_VemIsPhyVersionKnown(&phy.DeviceVersion)) {
        if (skipCompare || (VemOptionFlags & VEM_OPTION_SKIP_VERIFICATION) != 0) {
            *action = VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, 0);
            return true;
        }
        return false;
    }
    const int order = _VemComparePhyVersions(&phy.Version, &phy.DeviceVersion);
    if (order > 0) {
        *action = VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, 0);
    } else if (order < 0) {
        *action = phy.Downgrade != 0 ? VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, 0)
                                     : VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_OLDER_VERSION);
    } else {
        *action = skipCompare ? VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, 0)
                              : VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION);
    }
    return true;
}

}  // namespace

bool _VemGenIsPhyNvmSupported(VEM_FUNCTION* function) {
    if (function == nullptr) {
        VemDebugTrace("_VemGenIsPhyNvmSupported: Invalid parameter\n");
        return false;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetPhyAdapterHandle(function);
    return handle != nullptr && KorGetPhyNvmType(handle) != KOR_PHY_NVM_NONE;
}

uint32_t _VemGenCheckNumberOfPhysOne(VEM_FUNCTION* function) {
    (void)function;
    return 1;
}

uint32_t _VemGenCheckNumberOfPhys(VEM_FUNCTION* function) {
    if (function == nullptr || _VemGetPhyType(function) >= VEM_PHY_TYPE_RASK) {
        return 0;
    }
    uint32_t identifier = 0;
    if (_VemGetPhyIdentifier(function, &identifier) != VEM_SUCCESS) {
        return 0;
    }
    for (uint32_t id : kOnePhyIds) {
        if (id == identifier) {
            return 1;
        }
    }
    for (uint32_t id : kTwoPhyIds) {
        if (id == identifier) {
            return 2;  // each port has its own PHY image file
        }
    }
    return 0;
}

VEM_STATUS _VemGenReadPhyRegister(VEM_FUNCTION* function, uint32_t page, uint32_t reg, uint16_t* value) {
    const KOR_ADAPTER_HANDLE handle = _VemGetPhyAdapterHandle(function);
    if (handle == nullptr || value == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS status = KorReadPhyRegister16Ex(handle, page, reg, value);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadPhyRegister16Ex error", status);
        return VEM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenReadPhyNvmVersion(VEM_FUNCTION* function, VEM_PHY_VERSION* version) {
    if (function == nullptr || version == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const uint32_t type = _VemGetPhyType(function);
    if (type == VEM_PHY_TYPE_REGISTERS) {
        const uint32_t registers[3] = {VEM_GEN_PHY_VERSION_REGISTER_MAJOR, VEM_GEN_PHY_VERSION_REGISTER_MINOR,
                                       VEM_GEN_PHY_VERSION_REGISTER_BUILD};
        uint16_t values[3] = {};
        for (uint32_t i = 0; i < 3; i++) {
            const VEM_STATUS status =
                _VemReadPhyRegister(function, VEM_GEN_PHY_VERSION_DEVICE, registers[i], &values[i]);
            if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemReadPhyRegister error", status);
                return status;
            }
        }
        *version = {{(uint32_t)(values[0] >> 8), (uint32_t)(values[0] & 0xFF), (uint32_t)((values[1] >> 4) & 0xF),
                     (uint32_t)(values[1] & 0xF), (uint32_t)(values[2] & 0xFF)}};
        return VEM_SUCCESS;
    }
    if (type == VEM_PHY_TYPE_ADAPTER) {
        uint16_t word = 0;
        const KOR_STATUS status = KorGetPhyFirmwareVersion(_VemGetPhyAdapterHandle(function), &word);
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorGetPhyFirmwareVersion error", status);
            return VEM_DEVICE_ERROR;
        }
        *version = {{(uint32_t)(word >> 12), (uint32_t)((word >> 8) & 0xF), (uint32_t)(word & 0xFF), 0, 0}};
    }
    return VEM_SUCCESS;
}

char* _VemGenFormatPhyNvmVersion(VEM_FUNCTION* function, const VEM_PHY_VERSION* version, char* text, uint32_t size) {
    (void)function;
    if (version != nullptr && text != nullptr && size != 0) {
        const uint32_t* p = version->Parts;
        snprintf(text, size, "%u.%u.%u.%u.%u", p[0], p[1], p[2], p[3], p[4]);
    }
    return text;
}

VEM_STATUS _VemGenInventoryPhyNvm(VEM_FUNCTION* function) {
    if (!_VemIsPhyNvmSupported(function)) {
        VemDebugTrace("PHY NVM is not supported for this function.\n");
        return VEM_SUCCESS;
    }
    if (!_VemSysIsMmioAccessAllowed(function->Device)) {
        return _VemSetUpdateActionForLimitedPhy(function);
    }
    VEM_PHY* phy = function->Phy;
    if (phy == nullptr) {
        return VEM_INVENTORY_ERROR;
    }
    VEM_STATUS status = _VemReadPhyNvmVersion(function, &phy->DeviceVersion);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadPhyNvmVersion error", status);
        return status;
    }
    VEM_IMAGE_HANDLE image = {};
    if (phy->ImagePath[0] == '\0') {
        phy->ModuleState.State = VEM_MODULE_NONE;
    } else {
        uint64_t action = 0;
        const bool decided = _VemGenDecideByVersions(*phy, &action);
        const bool saveImage = (VemOptionFlags & VEM_OPTION_DEBUG_SAVE_IMAGE) != 0;
        if (!decided || saveImage) {
            status = _VemCreatePhyImage(function, &image, false);
            if (status == VEM_SUCCESS && saveImage) {
                _VemSaveImage("preupdate_lumora_phy.bin", image.Payload, image.PayloadSize);
            }
        }
        if (status == VEM_SUCCESS && !decided) {
            status = _VemVerifyPhyNvm(function, VemShowProgress, image);
            if (status == VEM_PHY_NVM_DIFFERS) {
                action = VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, 0);
                status = VEM_SUCCESS;
            } else if (status == VEM_SUCCESS && _VemIsUtilityImageRequired(function)) {
                VemLogMessage(VEM_LOG_WARNING, "\t Utility image required, thus image verification is immpossible, "
                                               "enabling PHY udpate\n");
                action = VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, 0);
            } else if (status == VEM_SUCCESS) {
                VemLogMessage(VEM_LOG_INFO, "\tPHY NVM is up to date.\n");
                action = VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION);
            }
        }
        if (status == VEM_SUCCESS) {
            VemSetStateAndReason(&phy->ModuleState, action);
            if (phy->ModuleState.State == VEM_MODULE_UPDATE_REQUIRED) {
                phy->PreviousVersion = phy->DeviceVersion;
            }
        } else {
            VEM_TRACE_FAILURE("PHY image comparison error", status);
        }
    }
    _VemUpdateDevicePhyState(function);
    _VemReleaseImageHandle(&image);
    return status;
}

VEM_STATUS _VemWritePhyUtilityFw(VEM_FUNCTION* function) {
    if (function == nullptr || function->Phy == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_PHY* phy = function->Phy;
    const bool needed = _VemIsUtilityImageRequired(function);
    VEM_STATUS status = VEM_STATUS_NOT_AVAILABLE;
    if (phy->UtilityImagePath[0] == '\0') {
        if (needed) {
            VemLogMessage(VEM_LOG_ERROR, "PHY NVM image is required but not available in Config File.\n");
            status = VEM_CONFIG_FILE_ERROR;
        }
    } else if (needed) {
        VEM_IMAGE_HANDLE helper = {};
        status = _VemCreatePhyImage(function, &helper, true);
        if (status == VEM_STATUS_BAD_PARAMETER) {
            return status;
        }
        if (status == VEM_SUCCESS) {
            VemLogMessage(VEM_LOG_INFO, "Start writing helper FW\n");
            const KOR_STATUS written = KorProgramPhyHelperImage(_VemGetPhyAdapterHandle(function), helper.Payload,
                                                                helper.PayloadSize, _VemGenPhyProgress);
            VemEndProgress();
            if (written != KOR_SUCCESS) {
                VEM_TRACE_FAILURE("KorProgramPhyHelperImage error", written);
                status = VEM_UPDATE_ERROR;
            }
        }
        _VemReleaseImageHandle(&helper);
    }
    phy->ModuleState.Result = status;
    return status;
}

VEM_STATUS _VemGenUpdatePhyNvm(VEM_FUNCTION* function) {
    if (function == nullptr || function->Device == nullptr || function->Phy == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_PHY* phy = function->Phy;
    VEM_MODULE_STATE& summary = function->Device->PhyModule.ModuleState;
    if (!_VemIsPhyNvmSupported(function)) {
        phy->ModuleState.State = VEM_MODULE_DONE;
        phy->ModuleState.Result = VEM_SUCCESS;
        return VEM_SUCCESS;
    }
    VEM_STATUS status = _VemWritePhyUtilityFw(function);
    if (status == VEM_STATUS_BAD_PARAMETER) {
        return status;
    }
    if (status == VEM_SUCCESS || status == VEM_STATUS_NOT_AVAILABLE) {
        status = VEM_SUCCESS;
        phy->ModuleState.State = VEM_MODULE_IN_PROGRESS;
        VEM_IMAGE_HANDLE image = {};
        status = _VemCreatePhyImage(function, &image, false);
        if (status == VEM_SUCCESS) {
            status = _VemWritePhyImage(_VemGetPhyAdapterHandle(function), VemShowProgress, image);
        }
        if (status == VEM_SUCCESS && _VemGetPhyType(function) == VEM_PHY_TYPE_REGISTERS) {
            function->ResetFlags |= VEM_ACTION_PHY_RESET;
        }
        if (status == VEM_SUCCESS) {
            if ((VemOptionFlags & VEM_OPTION_SKIP_VERIFICATION) != 0 || _VemIsUtilityImageRequired(function)) {
                _VemLogModuleStep(VEM_LOG_INFO, "PHY NVM", "verification", "skipped", true);
            } else {
                KorDelayMilliseconds(VEM_GEN_PHY_VERIFY_DELAY_MS);
                if (_VemVerifyPhyNvm(function, VemShowProgress, image) != VEM_SUCCESS) {
                    status = VEM_UPDATE_ERROR;
                }
            }
        }
        _VemReleaseImageHandle(&image);
    }
    phy->ModuleState.State = VEM_MODULE_DONE;
    phy->ModuleState.Result = VemFilterReturnCode(status, VEM_UPDATE_ERROR);
    summary.State = VEM_MODULE_DONE;
    summary.Result = phy->ModuleState.Result;
    return status;
}
