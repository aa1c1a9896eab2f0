// The value texts of the text inventory report: module update states, PBA, VPD and checksum
// states, the PHY NVM version text and the padding after a module name.
#include "inventory/inventory_internal.h"

#include <cstdio>
#include <cstring>

#include "inventory/vem_inventory.h"
#include "log/vem_log.h"
#include "modules/vem_phy_nvm.h"
#include "steps/vem_module_action.h"

// Width a module name is padded to in the minimum-SREV update lines.
constexpr size_t VEM_REPORT_MODULE_NAME_WIDTH = 12;

static const char* _VemReportStateText(bool configured, uint32_t state) {
    if (!configured) {
        return "No config file entry";
    }
    return state == VEM_MODULE_UPDATE_REQUIRED ? "Update Required" : "Update Not Available";
}

const char* _VemGetModuleUpdateStatusString(const VEM_DEVICE* device, const VEM_FUNCTION* function, uint32_t kind) {
    if (kind > VEM_REPORT_MODULE_MIN_SREV) {
        return "Unrecognized module";
    }
    if (device == nullptr) {
        return "No config file entry";
    }
    switch (kind) {
    case VEM_REPORT_MODULE_EEPROM:
    case VEM_REPORT_MODULE_EEPROM_ALT:
        return _VemReportStateText(device->EepromModule.ImagePath[0] != '\0', device->EepromModule.ModuleState.State);
    case VEM_REPORT_MODULE_NVM:
        return _VemReportStateText(device->NvmModule.ImagePath[0] != '\0', device->NvmModule.ModuleState.State);
    case VEM_REPORT_MODULE_OROM:
        return _VemReportStateText(device->OromModule.ImagePath[0] != '\0', device->OromModule.ModuleState.State);
    case VEM_REPORT_MODULE_NETLIST:
        return _VemReportStateText(device->NetlistModule.ImagePath[0] != '\0', device->NetlistModule.ModuleState.State);
    case VEM_REPORT_MODULE_PHY_NVM: {
        const VEM_PHY* phy = function != nullptr ? function->Phy : nullptr;
        return _VemReportStateText(phy != nullptr && phy->ImagePath[0] != '\0',
                                   phy != nullptr ? phy->ModuleState.State : VEM_MODULE_NONE);
    }
    case VEM_REPORT_MODULE_ID_EEPROM:
        return _VemReportStateText(device->IdeepromModule.ImagePath[0] != '\0',
                                   device->IdeepromModule.ModuleState.State);
    default: return _VemReportStateText(true, device->SrevModule.State);
    }
}

const char* _VemGetPbaString(const VEM_DEVICE* device) {
    if (device == nullptr || device->Pba[0] == '\0') {
        return "N/A";
    }
    return device->Pba;
}

const char* _VemGetVpdStatusString(uint32_t vpdStatus) {
    switch (vpdStatus) {
    case 0: return "Not set";
    case 1: return "Valid";
    default: return "Corrupted";
    }
}

const char* _VemGetChecksumStatusString(uint32_t checksumStatus) {
    switch (checksumStatus) {
    case 1: return "Valid";
    case 2: return "Invalid";
    case 3: return "Not Relevant";
    case 4: return "None";
    default: return "N/A";
    }
}

void _VemLogModuleNameFill(uint32_t flashModuleId) {
    size_t length = strlen(_VemGetFlashModuleName(flashModuleId));
    if (length >= VEM_REPORT_MODULE_NAME_WIDTH) {
        return;
    }
    char blanks[VEM_REPORT_MODULE_NAME_WIDTH + 1];
    memset(blanks, ' ', VEM_REPORT_MODULE_NAME_WIDTH - length);
    blanks[VEM_REPORT_MODULE_NAME_WIDTH - length] = '\0';
    VemLogMessage(VEM_LOG_INFO, "%s", blanks);
}

// The PHY version text of the PHY's kind ("N/A" when no version is known; the family's own
// format for register-read PHYs). A PHY whose kind cannot be told keeps the family's text,
// else the four parts in decimal.
const char* _VemInventoryPhyVersionText(VEM_FUNCTION* function, const VEM_PHY_VERSION* version, char* text,
                                        uint32_t size) {
    if (text == nullptr || size == 0 || version == nullptr) {
        return text;
    }
    if (_VemGetPhyType(function) != VEM_PHY_TYPE_UNKNOWN) {
        snprintf(text, size, "N/A");
        return _VemGetPhyNvmVersionString(function, version, text, size);
    }
    if (!_VemIsPhyVersionKnown(version)) {
        snprintf(text, size, "N/A");  // nothing read: the family's form would print zeros
        return text;
    }
    const char* family = _VemFormatPhyNvmVersion(function, version, text, size);
    if (family != nullptr) {
        return family;
    }
    const uint32_t* parts = version->Parts;
    if (parts[0] == 0 && parts[1] == 0 && parts[2] == 0 && parts[3] == 0 && parts[4] == 0) {
        snprintf(text, size, "N/A");
    } else {
        snprintf(text, size, "%d.%d.%d.%d", (int)parts[0], (int)parts[1], (int)parts[2], (int)parts[3]);
    }
    return text;
}
