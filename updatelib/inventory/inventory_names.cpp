// Names the inventory and its reports print: flash modules (the security-revision module
// indices name flash modules) and option-ROM components.
#include <array>

#include "inventory/inventory_internal.h"
#include "inventory/vem_inventory.h"

namespace {

constexpr std::array<const char*, 41> kFlashModuleNames = {
    "Shadow RAM",
    "PCIe Analog",
    "PHY Analog",
    "EMP Global",
    "EMP Core",
    "Manageability",
    "EMP Settings",
    "Option ROM",
    "PE Image",
    "PHY Firmware",
    "PE Settings",
    "PHY Activity List",
    "Configuration Metadata",
    "Netlist",
    "Flat NVM",
    "(no name)",
    "PHY 0 PLL Configuration",
    "PHY 0 Configuration",
    "PHY 1 PLL Configuration",
    "PHY 1 Configuration",
    "(no name)",
    "EMP Image",
    "PHY Config",
    "Base Configuration",
    "Serial Numbers",
    "(no name)",
    "Bank B",
    "Bank A",
    "Invalid",
    "Bank A/B",
    "1ST FREE AREA",
    "2ND FREE AREA",
    "3RD FREE AREA",
    "4TH FREE AREA",
    "(no name)",
    "(no name)",
    "PF Allocations",
    "(no name)",
    "Invalid",
    "Invalid",
    "Generic Flash Image",
};

// Option-ROM component types 0..19; 18 has no name.
constexpr std::array<const char*, 20> kOromComponentNames = {
    "NONE",
    "PXE",
    "SMCLP",
    "ISCSI",
    "ISCSI_SETUP",
    "FCOE",
    "EFI",
    "EFI",
    "EFI_AARCH64",
    "CIVD",
    "COMBO_RULES",
    "OCD",
    "NVM",
    "CLP_LOADER",
    "IMAGE_SHARED_40G",
    "IMAGE_SHARED_10G",
    "IMAGE_SHARED_1G",
    "EFI_FCOE",
    nullptr,
    "FCODE",
};

}  // namespace

const char* _VemGetFlashModuleName(uint32_t flashModuleId) {
    if (flashModuleId >= kFlashModuleNames.size()) {
        return "Invalid";
    }
    return kFlashModuleNames[flashModuleId];
}

const char* _VemGetOromComponentName(uint32_t componentType) {
    if (componentType >= kOromComponentNames.size() || kOromComponentNames[componentType] == nullptr) {
        return "Unknown image type";
    }
    return kOromComponentNames[componentType];
}
