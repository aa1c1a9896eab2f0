// Fold and conversion of the run's result codes, and the closing message.
#include "core/vem_exit_code.h"

#include <cstring>

#include "kor_os.h"
#include "log/vem_log.h"

namespace {

bool _VemReadOwnOutcome(const void* deviceData, VEM_DEVICE_OUTCOME* outcome) {
    if (deviceData == nullptr) {
        return false;
    }
    memcpy(outcome, deviceData, sizeof(*outcome));
    return true;
}

VEM_DEVICE_OUTCOME_READER _vemOutcomeReader = _VemReadOwnOutcome;

// The order in which the module records are judged.
constexpr uint32_t VEM_MODULE_ORDER[] = {
    VEM_MODULE_MASK_EEPROM,    VEM_MODULE_MASK_NVM,        VEM_MODULE_MASK_OROM,     VEM_MODULE_MASK_PHY_NVM,
    VEM_MODULE_MASK_RO,        VEM_MODULE_MASK_NETLIST,    VEM_MODULE_MASK_MIN_SREV, VEM_MODULE_MASK_VPD,
    VEM_MODULE_MASK_ID_EEPROM, VEM_MODULE_MASK_ACTIVATION,
};

// Every module bit except the user-settings bit 0x8 and the activation.
constexpr uint32_t VEM_MASK_ALL_WRITTEN = 0x3F7;
// The modules whose update asks for the device's reset: EEPROM, NVM, RO and netlist.
constexpr uint32_t VEM_MASK_RESET_MODULES = 0x63;

// A module in state "update required" makes an update required; `needsImage` says whether
// the module record must also name an image file.
struct VEM_REQUIRED_MODULE {
    uint32_t Mask;
    bool NeedsImage;
};
constexpr VEM_REQUIRED_MODULE VEM_REQUIRED_MODULES[] = {
    {VEM_MODULE_MASK_EEPROM, true},    {VEM_MODULE_MASK_NVM, true},      {VEM_MODULE_MASK_OROM, true},
    {VEM_MODULE_MASK_NETLIST, true},   {VEM_MODULE_MASK_PHY_NVM, false}, {VEM_MODULE_MASK_RO, true},
    {VEM_MODULE_MASK_MIN_SREV, false},
};

// The action bits the closing message can name, strongest first, with their texts.
struct VEM_ACTION_TEXT {
    uint32_t Action;
    const char* Text;
};
constexpr VEM_ACTION_TEXT VEM_ACTION_TEXTS[] = {
    {VEM_ACTION_POWER_CYCLE, "power cycle"},
    {VEM_ACTION_DOUBLE_REBOOT, "double reboot"},
    {VEM_ACTION_REBOOT, "reboot"},
    {VEM_ACTION_BMC_RESET, "BMC reset"},
};
constexpr uint32_t VEM_NAMED_ACTIONS =
    VEM_ACTION_POWER_CYCLE | VEM_ACTION_DOUBLE_REBOOT | VEM_ACTION_REBOOT | VEM_ACTION_BMC_RESET;

typedef bool (*VEM_OUTCOME_TEST)(const VEM_DEVICE_OUTCOME* device);
struct VEM_OUTCOME_SEARCH {
    VEM_OUTCOME_TEST Test;
};

int32_t _VemMatchOutcome(void* context, void* data) {
    const VEM_OUTCOME_SEARCH* search = (const VEM_OUTCOME_SEARCH*)context;
    VEM_DEVICE_OUTCOME outcome = {};
    return _vemOutcomeReader(data, &outcome) && search->Test(&outcome) ? 0 : 1;
}

// Sets the flag when some device passes the test and traces that device.
VEM_STATUS _VemFindDevice(const VEM_LIST* devices, uint8_t* flag, VEM_OUTCOME_TEST test, const char* what) {
    if (devices == nullptr || flag == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *flag = 0;
    VEM_OUTCOME_SEARCH search = {test};
    VEM_LIST_ITEM* item = VemListFindItem(devices, nullptr, &search, _VemMatchOutcome);
    if (item != nullptr) {
        VEM_DEVICE_OUTCOME outcome = {};
        _vemOutcomeReader(VemListGetItemData(item), &outcome);
        *flag = 1;
        VemDebugTrace("[%04d.%02d.%02d] device requires %s\n", (int)outcome.Bus, (int)outcome.Device,
                      (int)outcome.Function, what);
    }
    return VEM_STATUS_SUCCESS;
}

}  // namespace

VEM_MODULE_STATE* VemOutcomeModule(VEM_DEVICE_OUTCOME* outcome, uint32_t maskBit) {
    return const_cast<VEM_MODULE_STATE*>(VemOutcomeModule((const VEM_DEVICE_OUTCOME*)outcome, maskBit));
}

const VEM_MODULE_STATE* VemOutcomeModule(const VEM_DEVICE_OUTCOME* outcome, uint32_t maskBit) {
    if (outcome == nullptr || maskBit == 0 || (maskBit & (maskBit - 1)) != 0 || maskBit == 0x8) {
        return nullptr;
    }
    uint32_t index = (uint32_t)__builtin_ctz(maskBit);
    return index < VEM_OUTCOME_MODULE_SLOTS ? &outcome->Modules[index] : nullptr;
}

void VemSetDeviceOutcomeReader(VEM_DEVICE_OUTCOME_READER reader) {
    _vemOutcomeReader = reader != nullptr ? reader : _VemReadOwnOutcome;
}

VEM_STATUS VemFilterReturnCode(VEM_STATUS code, VEM_STATUS fallback) {
    return code < VEM_FIRST_INTERNAL_CODE ? code : fallback;
}

VEM_STATUS FilterReturnCodeCustom3(VEM_STATUS code, VEM_STATUS fallback) {
    VEM_STATUS folded = VemFilterReturnCode(code, fallback);
    return folded == VEM_DEVICE_NOT_FOUND ? VEM_STATUS_SUCCESS : folded;
}

VEM_STATUS ConvertReturnCodeGeneric(const VEM_LIST* devices, VEM_STATUS code) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (code != VEM_STATUS_SUCCESS) {
        return code;
    }
    uint8_t flag = 0;
    VEM_STATUS status = VemIsNextUpdateAvailable(devices, &flag);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemIsNextUpdateAvailable error", status);
        return status;
    }
    if (flag != 0) {
        return VEM_NEXT_UPDATE_AVAILABLE;
    }
    status = VemNextUpdateAvailable(devices, &flag);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemNextUpdateAvailable error", status);
        return status;
    }
    return flag != 0 ? VEM_UPDATE_AVAILABLE : VEM_STATUS_SUCCESS;
}

static VEM_STATUS _VemConvertForOem(const VEM_LIST* devices, VEM_STATUS code) {
    VEM_STATUS converted = ConvertReturnCodeGeneric(devices, code);
    if (converted == VEM_DEVICE_NOT_FOUND || converted == VEM_UPDATE_AVAILABLE) {
        return VEM_STATUS_SUCCESS;
    }
    return converted;
}

VEM_STATUS ConvertReturnCodeCustom1(const VEM_LIST* devices, VEM_STATUS code) {
    return _VemConvertForOem(devices, code);
}

VEM_STATUS ConvertReturnCodeCustom3(const VEM_LIST* devices, VEM_STATUS code) {
    return _VemConvertForOem(devices, code);
}

bool _VemAreModulesUpdated(const VEM_DEVICE_OUTCOME* device, uint32_t mask) {
    if (device == nullptr) {
        return false;
    }
    bool updated = false;
    for (uint32_t bit : VEM_MODULE_ORDER) {
        if ((mask & bit) == 0) {
            continue;
        }
        const VEM_MODULE_STATE* module = VemOutcomeModule(device, bit);
        if (module == nullptr || module->State != VEM_MODULE_DONE) {
            continue;
        }
        if (module->Result != VEM_STATUS_SUCCESS) {
            return false;
        }
        updated = true;
    }
    return updated;
}

bool _VemIsUpdateRequired(const VEM_DEVICE_OUTCOME* device) {
    if (device == nullptr) {
        return false;
    }
    for (const VEM_REQUIRED_MODULE& rule : VEM_REQUIRED_MODULES) {
        const VEM_MODULE_STATE* module = VemOutcomeModule(device, rule.Mask);
        if (module != nullptr && module->State == VEM_MODULE_UPDATE_REQUIRED &&
            (!rule.NeedsImage || (device->ImageNamedMask & rule.Mask) != 0)) {
            return true;
        }
    }
    return false;
}

bool _VemIsNextUpdateRequired(const VEM_DEVICE_OUTCOME* device) {
    return device != nullptr && _VemAreModulesUpdated(device, VEM_MASK_ALL_WRITTEN) && device->UpdateAvailable != 0;
}

VEM_STATUS VemIsNextUpdateAvailable(const VEM_LIST* devices, uint8_t* flag) {
    return _VemFindDevice(devices, flag, _VemIsNextUpdateRequired, "next update");
}

VEM_STATUS VemNextUpdateAvailable(const VEM_LIST* devices, uint8_t* flag) {
    return _VemFindDevice(devices, flag, _VemIsUpdateRequired, "update");
}

const char* _VemGetRequiredActionText(const VEM_LIST* devices) {
    if (devices == nullptr || VemListGetCount(devices) == 0) {
        return "";
    }
    bool found = false;
    VEM_DEVICE_OUTCOME chosen = {};
    uint32_t strongest = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE_OUTCOME outcome = {};
        if (!_vemOutcomeReader(VemListGetItemData(item), &outcome) ||
            !_VemAreModulesUpdated(&outcome, VEM_MASK_ALL_WRITTEN) ||
            !_VemAreModulesUpdated(&outcome, VEM_MASK_RESET_MODULES)) {
            continue;
        }
        // Only the actions the message can name are compared: a device asking for an action
        // without a text (a delayed reboot, a PHY reset) must not hide another's power cycle.
        uint32_t actions = outcome.RequiredActions & VEM_NAMED_ACTIONS;
        if (!found || actions > strongest) {
            found = true;
            strongest = actions;
            chosen = outcome;
        }
    }
    for (const VEM_ACTION_TEXT& action : VEM_ACTION_TEXTS) {
        if ((strongest & action.Action) != 0) {
            VemDebugTrace("[%04d.%02d.%02d] device requires %s\n", (int)chosen.Bus, (int)chosen.Device,
                          (int)chosen.Function, action.Text);
            return action.Text;
        }
    }
    return "";
}

VEM_STATUS GetExitMessage(const VEM_LIST* devices, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0 || devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const char* action = _VemGetRequiredActionText(devices);
    if (action[0] == '\0') {
        return VEM_STATUS_SUCCESS;
    }
    uint8_t nextRun = 0;
    VEM_STATUS status = VemIsNextUpdateAvailable(devices, &nextRun);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemIsNextUpdateAvailable error", status);
        return status;
    }
    if (nextRun != 0) {
        KorPrintStringFormattedSafe(buffer, size,
                                    "Please %s your system now and run the Lumora utility again to complete the "
                                    "update. Failure to do so will result in an incomplete NVM update.\n",
                                    action);
    } else {
        KorPrintStringFormattedSafe(buffer, size, "A %s is required to complete the update process.\n", action);
    }
    return VEM_STATUS_SUCCESS;
}
