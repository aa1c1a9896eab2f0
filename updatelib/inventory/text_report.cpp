// The text inventory report: after an inventory run, one block of labelled lines per
// selected function of every selected device, written to the tool log at information level:
// identity, MAC addresses, versions, checksums, VPD state and, per firmware module, whether
// the configuration asks for an update, followed by the versions an update would bring.
#include "inventory/inventory_internal.h"

#include <cstring>

#include "inventory/vem_inventory.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"

// Option-ROM component types the report names by number.
constexpr uint32_t VEM_OROM_PXE = 1;
constexpr uint32_t VEM_OROM_SMCLP = 2;
constexpr uint32_t VEM_OROM_ISCSI = 3;
constexpr uint32_t VEM_OROM_ISCSI_SETUP = 4;
constexpr uint32_t VEM_OROM_FCOE = 5;
constexpr uint32_t VEM_OROM_EFI = 6;
constexpr uint32_t VEM_OROM_EFI_SECOND = 7;
constexpr uint32_t VEM_OROM_EFI_AARCH64 = 8;
constexpr uint32_t VEM_OROM_CLP_LOADER = 13;
constexpr uint32_t VEM_OROM_IMAGE_SHARED_40G = 14;
constexpr uint32_t VEM_OROM_IMAGE_SHARED_10G = 15;
constexpr uint32_t VEM_OROM_IMAGE_SHARED_1G = 16;
constexpr uint32_t VEM_OROM_EFI_FCOE = 17;
constexpr uint32_t VEM_OROM_FCODE = 19;
// Flags of a component record.
constexpr uint32_t VEM_OROM_ON_DEVICE = 0x1;
constexpr uint32_t VEM_OROM_IN_IMAGE = 0x2;
// Checksum states the report gives components (the others keep the state the inventory
// recorded for the device's copy).
constexpr uint32_t VEM_CHECKSUM_NOT_RELEVANT = 3;
constexpr uint32_t VEM_CHECKSUM_NONE = 4;

// Byte offsets in the PCI configuration header.
constexpr uint32_t VEM_PCI_VENDOR_ID = 0;
constexpr uint32_t VEM_PCI_DEVICE_ID = 2;
constexpr uint32_t VEM_PCI_REVISION_ID = 8;
constexpr uint32_t VEM_PCI_SUBSYSTEM_VENDOR_ID = 44;
constexpr uint32_t VEM_PCI_SUBSYSTEM_ID = 46;

static uint16_t _VemReportPciWord(const VEM_FUNCTION* function, uint32_t offset) {
    const uint8_t* header = function->Node->PciConfigSpace;
    return (uint16_t)(header[offset] | header[offset + 1] << 8);
}

static void _VemReportMac(const char* label, const uint8_t* mac) {
    VemLogMessage(VEM_LOG_INFO, "\t%-23s: %02X%02X%02X%02X%02X%02X\n", label, mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
}

// Component versions are kept as three bytes: major, minor, build.
static void _VemReportVersionBytes(uint32_t version, int* major, int* minor, int* build) {
    *major = (int)(version & 0xFF);
    *minor = (int)(version >> 8 & 0xFF);
    *build = (int)(version >> 16 & 0xFF);
}

static void _VemReportCivd(const char* format, uint32_t civd) {
    VemLogMessage(VEM_LOG_INFO, format, (int)(civd >> 24), (int)(civd >> 8 & 0xFFFF), (int)(civd & 0xFF));
}

static bool _VemReportHasComponent(const VEM_LIST* components, uint32_t type) {
    for (VEM_LIST_ITEM* item = VemListGetHead(components); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_OROM_COMPONENT* component = (const VEM_OROM_COMPONENT*)VemListGetItemData(item);
        if (component != nullptr && component->Type == type) {
            return true;
        }
    }
    return false;
}

// The checksum state the report shows for a component: none for the EFI and FCODE images;
// not relevant for the legacy images when a CLP image (SMCLP, or else CLP_LOADER) handles them.
static uint32_t _VemReportComponentChecksum(const VEM_LIST* components, const VEM_OROM_COMPONENT* component) {
    switch (component->Type) {
    case VEM_OROM_EFI:
    case VEM_OROM_EFI_SECOND:
    case VEM_OROM_EFI_AARCH64:
    case VEM_OROM_EFI_FCOE:
    case VEM_OROM_FCODE: return VEM_CHECKSUM_NONE;
    case VEM_OROM_PXE:
    case VEM_OROM_ISCSI:
    case VEM_OROM_ISCSI_SETUP:
    case VEM_OROM_FCOE:
    case VEM_OROM_IMAGE_SHARED_40G:
    case VEM_OROM_IMAGE_SHARED_10G:
    case VEM_OROM_IMAGE_SHARED_1G:
        if (_VemReportHasComponent(components, VEM_OROM_SMCLP) ||
            _VemReportHasComponent(components, VEM_OROM_CLP_LOADER)) {
            return VEM_CHECKSUM_NOT_RELEVANT;
        }
        return component->ChecksumState;
    default: return component->ChecksumState;
    }
}

static void _VemReportOrom(VEM_DEVICE* device) {
    VemLogMessage(VEM_LOG_INFO, "\tOROM update            : %s\n",
                  _VemGetModuleUpdateStatusString(device, nullptr, VEM_REPORT_MODULE_OROM));
    _VemReportCivd("\t  CIVD                 : %d.%d.%d", device->OromModule.Civd);
    VemLogMessage(VEM_LOG_NONE, "\n");
    const VEM_LIST* components = &device->OromModule.Components;
    for (VEM_LIST_ITEM* item = VemListGetHead(components); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_OROM_COMPONENT* component = (const VEM_OROM_COMPONENT*)VemListGetItemData(item);
        if (component == nullptr || (component->Flags & VEM_OROM_ON_DEVICE) == 0) {
            continue;
        }
        int major, minor, build;
        _VemReportVersionBytes(component->DeviceVersion, &major, &minor, &build);
        VemLogMessage(VEM_LOG_INFO, "\t  %-21s: %d.%d.%d, checksum %s\n", _VemGetOromComponentName(component->Type),
                      major, minor, build,
                      _VemGetChecksumStatusString(_VemReportComponentChecksum(components, component)));
    }
}

void _VemLogInventoryTextSrev(VEM_DEVICE* device) {
    if (device == nullptr || !_VemIsMinSrevUpdateEnabled(device)) {
        return;
    }
    VemLogMessage(VEM_LOG_INFO, "\tMinSREV update         : %s\n",
                  _VemGetModuleUpdateStatusString(device, nullptr, VEM_REPORT_MODULE_MIN_SREV));
    const VEM_SREV_MODULE& srev = device->SrevModule;
    for (uint32_t index = 0; index < VEM_SECURITY_MODULE_COUNT; index++) {
        uint64_t mask = 0;
        if (_VemGetMaskForExtendedSecurityModule(device, index, &mask) != VEM_SUCCESS) {
            break;
        }
        if (mask == 0) {
            continue;
        }
        VemLogMessage(VEM_LOG_INFO, "\t  %s\n", _VemGetFlashModuleName(index));
        if (srev.MinSrevValid[index] == 1) {
            VemLogMessage(VEM_LOG_INFO, "\t      MinSREV          : 0x%X\n", srev.MinSrev[index]);
        } else {
            VemLogMessage(VEM_LOG_INFO, "\t      MinSREV          : %s\n", "N/A");
        }
        VemLogMessage(VEM_LOG_INFO, "\t      SREV             : 0x%X\n", srev.Srev[index]);
    }
}

void _VemLogInventoryTextMinSrevUpdate(VEM_DEVICE* device) {
    if (device == nullptr) {
        return;
    }
    const VEM_SREV_MODULE& srev = device->SrevModule;
    const bool nvmImage = device->NvmModule.ImagePath[0] != '\0';
    for (uint32_t index = 0; index < VEM_SECURITY_MODULE_COUNT; index++) {
        uint64_t mask = 0;
        if (_VemGetMaskForExtendedSecurityModule(device, index, &mask) != VEM_SUCCESS) {
            break;
        }
        if (mask == 0 || !_VemIsOptInAvailable(device, index)) {
            continue;
        }
        VemLogMessage(VEM_LOG_INFO, "\t  %s MinSREV", _VemGetFlashModuleName(index));
        _VemLogModuleNameFill(index);
        VemLogMessage(VEM_LOG_INFO, " : 0x%X\n", nvmImage ? srev.ImageSrev[index] : srev.Srev[index]);
    }
}

static bool _VemReportModuleToUpdate(const VEM_MODULE_STATE& module, const char* imagePath) {
    return module.State == VEM_MODULE_UPDATE_REQUIRED && imagePath[0] != '\0';
}

// Step 15: what an update would bring.
static void _VemReportUpdateInformation(VEM_DEVICE* device, VEM_FUNCTION* function) {
    const bool orom = _VemReportModuleToUpdate(device->OromModule.ModuleState, device->OromModule.ImagePath);
    const bool eeprom = _VemReportModuleToUpdate(device->EepromModule.ModuleState, device->EepromModule.ImagePath);
    const bool nvm = _VemReportModuleToUpdate(device->NvmModule.ModuleState, device->NvmModule.ImagePath);
    const bool netlist = _VemReportModuleToUpdate(device->NetlistModule.ModuleState, device->NetlistModule.ImagePath);
    const VEM_PHY* phy = function->Phy;
    const bool phyUpdate = phy != nullptr && _VemReportModuleToUpdate(phy->ModuleState, phy->ImagePath);
    const bool ro = device->RoModule.ModuleState.State == VEM_MODULE_UPDATE_REQUIRED;
    const bool srev = device->SrevModule.State == VEM_MODULE_UPDATE_REQUIRED;
    if (!orom && !eeprom && !nvm && !netlist && !phyUpdate && !ro && !srev) {
        return;
    }
    VemLogMessage(VEM_LOG_INFO, "\tUpdate information\n");
    if (eeprom || nvm) {
        VemLogMessage(VEM_LOG_INFO, "\t  ETrackID             : %08X\n", device->EepromModule.ImageETrackId);
    }
    if (phy != nullptr && phy->ModuleState.State == VEM_MODULE_UPDATE_REQUIRED) {
        char text[VEM_INVENTORY_VERSION_TEXT_SIZE];
        VemLogMessage(VEM_LOG_INFO, "\t  PHY NVM              : %s\n",
                      _VemInventoryPhyVersionText(function, &phy->Version, text, sizeof(text)));
    }
    if (orom) {
        _VemReportCivd("\t  CIVD                 : %d.%d.%d\n", device->OromModule.ImageCivd);
        const VEM_LIST* components = &device->OromModule.Components;
        for (VEM_LIST_ITEM* item = VemListGetHead(components); item != nullptr; item = VemListGetNextItem(item)) {
            const VEM_OROM_COMPONENT* component = (const VEM_OROM_COMPONENT*)VemListGetItemData(item);
            if (component == nullptr || (component->Flags & VEM_OROM_IN_IMAGE) == 0) {
                continue;
            }
            int major, minor, build;
            _VemReportVersionBytes(component->ImageVersion, &major, &minor, &build);
            VemLogMessage(VEM_LOG_INFO, "\t  %-21s: %d.%d.%d\n", _VemGetOromComponentName(component->Type), major,
                          minor, build);
        }
    }
    if (device->NetlistModule.ModuleState.State == VEM_MODULE_UPDATE_REQUIRED) {
        const auto& id = device->NetlistModule.ImageNetlistId;
        VemLogMessage(VEM_LOG_INFO, "\t  Netlist Version      : %i.%i.%X\n", (int)id.Major, (int)id.Minor, id.Revision);
        VemLogMessage(VEM_LOG_INFO, "\t    Customer Version   : %X\n", id.CustVersion);
    }
    if (device->IdeepromModule.ModuleState.State == VEM_MODULE_UPDATE_REQUIRED) {
        const uint32_t* v = device->IdeepromModule.Version.Parts;
        VemLogMessage(VEM_LOG_INFO, "\t  ID EEPROM Version    : %i.%i.%i.%i.%i\n", (int)v[0], (int)v[1], (int)v[2],
                      (int)v[3], (int)v[4]);
    }
    if (ro) {
        VemLogMessage(VEM_LOG_INFO, "\t  RO Module            : %X\n", device->RoModule.Version.Parts[0] & 0xFFFF);
    }
    if (srev) {
        _VemLogInventoryTextMinSrevUpdate(device);
    }
}

// One function's block; 8 when the branding string cannot be read.
static VEM_STATUS _VemReportFunction(VEM_DEVICE* device, VEM_FUNCTION* function) {
    char branding[VEM_INVENTORY_BRANDING_LENGTH + 1];
    uint32_t status = _VemInventoryReadBranding(function, branding);
    if (status != VEM_SUCCESS && branding[0] == '\0') {
        VEM_TRACE_FAILURE("KorGetDeviceBrandingString error", status);
        return VEM_DEVICE_ERROR;
    }
    char location[VEM_INVENTORY_LOCATION_SIZE];
    _VemInventoryFormatLocation(function, location, sizeof(location));
    const bool recovery = (device->State & VEM_STATE_RECOVERY_MODE) != 0;
    const bool physicalEeprom = _VemIsPhysicalEepromSupported(device);
    const VEM_EEPROM_MODULE& eeprom = device->EepromModule;

    VemLogMessage(VEM_LOG_INFO, "%s: %s\n", location, branding);
    if (recovery) {
        VemLogMessage(VEM_LOG_INFO, "DEVICE IS IN RECOVERY MODE!\n");
    }
    VemLogMessage(VEM_LOG_INFO, "\tVendor                 : %04X\n", _VemReportPciWord(function, VEM_PCI_VENDOR_ID));
    VemLogMessage(VEM_LOG_INFO, "\tDevice                 : %04X\n", _VemReportPciWord(function, VEM_PCI_DEVICE_ID));
    VemLogMessage(VEM_LOG_INFO, "\tSubvendor              : %04X\n",
                  _VemReportPciWord(function, VEM_PCI_SUBSYSTEM_VENDOR_ID));
    VemLogMessage(VEM_LOG_INFO, "\tSubdevice              : %04X\n", _VemReportPciWord(function, VEM_PCI_SUBSYSTEM_ID));
    VemLogMessage(VEM_LOG_INFO, "\tRevision               : %X\n",
                  (unsigned)function->Node->PciConfigSpace[VEM_PCI_REVISION_ID]);
    _VemReportMac("LAN MAC", function->LanMac);
    _VemReportMac("Alt MAC", function->AltMac);
    _VemReportMac("SAN MAC", function->SanMac);
    VemLogMessage(VEM_LOG_INFO, "\tETrackId               : %08X\n", eeprom.ETrackId);
    VemLogMessage(VEM_LOG_INFO, "\tSerialNumber           : %s\n", device->SerialNumber);

    char version[VEM_INVENTORY_VERSION_TEXT_SIZE] = "N/A";
    char hexVersion[VEM_INVENTORY_VERSION_TEXT_SIZE] = "N/A";
    if (eeprom.NvmVersion.Parts[0] != 0 || eeprom.NvmVersion.Parts[1] != 0) {
        snprintf(version, sizeof(version), "%d.%02d", (int)eeprom.NvmVersion.Parts[0], (int)eeprom.NvmVersion.Parts[1]);
        snprintf(hexVersion, sizeof(hexVersion), "%X.%02X", eeprom.NvmVersion.Parts[0], eeprom.NvmVersion.Parts[1]);
    }
    VemLogMessage(VEM_LOG_INFO,
                  physicalEeprom ? "\tEEPROM Version         : %s(%s)\n" : "\tNVM Version            : %s(%s)\n",
                  version, hexVersion);
    VemLogMessage(VEM_LOG_INFO, "\tPBA                    : %s\n", _VemGetPbaString(device));
    VemLogMessage(VEM_LOG_INFO, "\tVPD status             : %s\n", _VemGetVpdStatusString(eeprom.VpdStatus));
    VemLogMessage(VEM_LOG_INFO, "\tVPD size               : %d\n", (int)_VemInventoryVpdSize(device));
    if (physicalEeprom) {
        VemLogMessage(VEM_LOG_INFO, "\tEEPROM update          : %s\n",
                      _VemGetModuleUpdateStatusString(device, function, VEM_REPORT_MODULE_EEPROM));
    } else {
        VemLogMessage(VEM_LOG_INFO, "\tNVM update             : %s\n",
                      _VemGetModuleUpdateStatusString(device, function, VEM_REPORT_MODULE_NVM));
    }
    VemLogMessage(VEM_LOG_INFO, "\t  checksum             : %s\n",
                  _VemGetChecksumStatusString(eeprom.NvmChecksumStatus));
    if (eeprom.Inconsistent) {
        VemLogMessage(VEM_LOG_INFO, "%s", VEM_NVM_INCONSISTENT_TEXT);
    }

    if (_VemIsPhyNvmSupported(function)) {
        VemLogMessage(VEM_LOG_INFO, "\tPHY NVM update         : %s\n",
                      _VemGetModuleUpdateStatusString(device, function, VEM_REPORT_MODULE_PHY_NVM));
        char text[VEM_INVENTORY_VERSION_TEXT_SIZE] = "N/A";
        if (function->Phy != nullptr) {
            _VemInventoryPhyVersionText(function, &function->Phy->DeviceVersion, text, sizeof(text));
        }
        VemLogMessage(VEM_LOG_INFO, "\t  version              : %s\n", text);
    }
    if (_VemIsOromSupported(device)) {
        _VemReportOrom(device);
    }
    if (_VemIsNetlistSupported(device)) {
        const auto& id = device->NetlistModule.NetlistId;
        VemLogMessage(VEM_LOG_INFO, "\tNetlist update         : %s\n",
                      _VemGetModuleUpdateStatusString(device, function, VEM_REPORT_MODULE_NETLIST));
        VemLogMessage(VEM_LOG_INFO, "\t  Netlist version      : %i.%i.%X\n", (int)id.Major, (int)id.Minor, id.Revision);
        VemLogMessage(VEM_LOG_INFO, "\t  Customer version     : %X\n", id.CustVersion);
    }
    if (_VemIsIdeepromSupported(device)) {
        const uint32_t* v = device->IdeepromModule.DeviceVersion.Parts;
        VemLogMessage(VEM_LOG_INFO, "\tID EEPROM update       : %s\n",
                      _VemGetModuleUpdateStatusString(device, function, VEM_REPORT_MODULE_ID_EEPROM));
        VemLogMessage(VEM_LOG_INFO, "\t  ID EEPROM version    : %i.%i.%i.%i.%i\n", (int)v[0], (int)v[1], (int)v[2],
                      (int)v[3], (int)v[4]);
    }
    if (eeprom.PendingUpdate && !recovery) {
        VemLogMessage(VEM_LOG_INFO, "\tPending update (reboot):\n");
        VemLogMessage(VEM_LOG_INFO, "\t  ETrackId             : %08X\n", eeprom.PendingETrackId);
    }
    _VemLogInventoryTextSrev(device);
    _VemReportUpdateInformation(device, function);
    return VEM_SUCCESS;
}

VEM_STATUS _VemLogInventoryDeviceText(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = nullptr;
        if (VemGetFunctionStruct(item, VEM_STATE_SELECTED, &function) != VEM_SUCCESS) {
            return VEM_STATUS_BAD_PARAMETER;
        }
        if (function == nullptr) {
            continue;
        }
        if (function->Node == nullptr) {
            return VEM_STATUS_BAD_PARAMETER;
        }
        VEM_STATUS status = _VemReportFunction(device, function);
        if (status != VEM_SUCCESS) {
            return status;
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemLogInventoryText(VEM_LIST* devices) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = VEM_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        if (VemGetDeviceStruct(item, VEM_STATE_SELECTED, &device) != VEM_SUCCESS) {
            return VEM_STATUS_BAD_PARAMETER;
        }
        if (device == nullptr) {
            continue;
        }
        VEM_STATUS status = _VemLogInventoryDeviceText(device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemLogInventoryDeviceText error", status);
            result = status;
        }
    }
    return result;
}
