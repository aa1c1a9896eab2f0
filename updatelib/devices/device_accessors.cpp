// What the library reads of one device or function: the kind of its NVM, its MAC
// addresses, the family version in its VPD, its PCI identity, and the module-state queries
// and setters that the update and report steps share.
#include <cstdio>
#include <cstring>

#include "devices/vem_device.h"
#include "devices/vem_device_init.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"

namespace {

// VPD lookup result for a missing field.
constexpr VEM_STATUS VEM_VPD_FIELD_NOT_FOUND = 7;
constexpr uint32_t VEM_VPD_VALUE_SIZE = 256;

VEM_VPD_FIELD_FINDER gVpdFieldFinder = nullptr;

// The module record of one mask bit (the ones that carry a VEM_MODULE_STATE).
const VEM_MODULE_STATE* _VemModuleStateOf(const VEM_DEVICE* device, uint32_t moduleBit) {
    switch (moduleBit) {
    case VEM_MODULE_MASK_EEPROM: return &device->EepromModule.ModuleState;
    case VEM_MODULE_MASK_NVM: return &device->NvmModule.ModuleState;
    case VEM_MODULE_MASK_OROM: return &device->OromModule.ModuleState;
    case VEM_MODULE_MASK_PHY_NVM: return &device->PhyModule.ModuleState;
    case VEM_MODULE_MASK_RO: return &device->RoModule.ModuleState;
    case VEM_MODULE_MASK_NETLIST: return &device->NetlistModule.ModuleState;
    case VEM_MODULE_MASK_VPD: return &device->VpdTemplateState;
    case VEM_MODULE_MASK_ACTIVATION: return &device->ActivationState;
    default: return nullptr;
    }
}

}  // namespace

bool _VemIsPhysicalEepromSupported(const VEM_DEVICE* device) {
    if (device == nullptr || _VemUsesDevlinkInterface(device)) {
        return false;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        return false;
    }
    const KOR_EEPROM_INFO* info = KorGetEepromInfo(handle);
    return info != nullptr && (info->Type == 0 || info->Type == 1);
}

bool _VemIsFlashNvmDevice(const VEM_DEVICE* device) { return !_VemIsPhysicalEepromSupported(device); }

VEM_STATUS VemGetFunctionsData(VEM_FUNCTION* function) {
    if (function == nullptr || function->Device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if ((function->Device->State & VEM_STATE_RECOVERY_MODE) != 0) {
        return _VemReadMacAddressFromSecureArea(function);
    }
    struct Read {
        uint32_t Kind;
        uint8_t* Address;
        const char* NotSet;
    };
    const Read reads[] = {
        {VEM_MAC_ADDRESS_LAN, function->LanMac, nullptr},
        {VEM_MAC_ADDRESS_SAN, function->SanMac, "\tSAN MAC address is not set.\n"},
        {VEM_MAC_ADDRESS_ALTERNATE, function->AltMac, "\tAlternate MAC address is not set.\n"},
    };
    for (const Read& read : reads) {
        const VEM_STATUS status = _VemReadMacAddress(function, read.Kind, read.Address);
        if (status != VEM_SUCCESS) {
            memset(read.Address, 0, VEM_MAC_ADDRESS_SIZE);
            if (read.NotSet != nullptr && status != VEM_STATUS_NOT_AVAILABLE) {
                VemLogMessage(VEM_LOG_INFO, "%s", read.NotSet);
            }
        }
    }
    return VEM_SUCCESS;
}

void _VemSetVpdFieldFinder(VEM_VPD_FIELD_FINDER finder) { gVpdFieldFinder = finder; }

bool _VemParseFamilyVersion(const char* value, uint8_t version[3]) {
    if (value == nullptr || version == nullptr) {
        return false;
    }
    char letters[4] = {};
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    int consumed = 0;
    if (sscanf(value, "%3c%u.%u.%u%n", letters, &major, &minor, &build, &consumed) != 4 || value[consumed] != '\0' ||
        strcmp(letters, "FFV") != 0 || major > 0xFF || minor > 0xFF || build > 0xFF) {
        return false;
    }
    version[0] = (uint8_t)major;
    version[1] = (uint8_t)minor;
    version[2] = (uint8_t)build;
    return true;
}

VEM_STATUS _VemReadFamilyVersion(VEM_EEPROM_MODULE* eeprom) {
    if (eeprom == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    char value[VEM_VPD_VALUE_SIZE] = {};
    const VEM_STATUS found = (gVpdFieldFinder != nullptr && eeprom->Vpd != nullptr)
                                 ? gVpdFieldFinder(eeprom->Vpd, "V0", value, sizeof(value))
                                 : VEM_VPD_FIELD_NOT_FOUND;
    if (found == VEM_VPD_FIELD_NOT_FOUND) {
        VemDebugTrace("No VPD 'V0' field (Family Version)\n");
        return VEM_SUCCESS;
    }
    if (found != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("FindVPDField error", found);
        return VEM_INVENTORY_ERROR;
    }
    value[sizeof(value) - 1] = '\0';
    if (!_VemParseFamilyVersion(value, eeprom->FamilyVersion)) {
        VemDebugTrace("VPD 'V0' value not relevant for Family Version\n");
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemGetVendorInformation(const VEM_DEVICE* device, KOR_VENDOR_INFORMATION* information) {
    if (device == nullptr || information == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *information = KOR_VENDOR_INFORMATION{};
    if (_VemUsesDevlinkInterface(device)) {
        return VEM_SUCCESS;
    }
    if (device->CurrentFunction == nullptr || device->CurrentFunction->Node == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    // The node's copy of the PCI header, little-endian as configuration space holds it.
    const uint8_t* header = device->CurrentFunction->Node->PciConfigSpace;
    auto word = [header](uint32_t offset) { return (uint16_t)(header[offset] | header[offset + 1] << 8); };
    information->VendorId = word(0);
    information->DeviceId = word(2);
    information->SubsystemVendorId = word(44);
    information->SubsystemId = word(46);
    information->Revision = header[8];
    return VEM_SUCCESS;
}

VEM_STATUS _VemGetZorVendorInformation(const VEM_DEVICE* device, KOR_VENDOR_INFORMATION* information) {
    if (device == nullptr || information == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *information = KOR_VENDOR_INFORMATION{};
    if (_VemUsesDevlinkInterface(device)) {
        return VEM_SUCCESS;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS status = KorGetVendorInformation(handle, information);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetVendorInformation error", status);
        return VEM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

bool _VemAreBitsSet16(uint16_t value, uint16_t mask) { return (value & mask) == mask; }

bool _VemIsModuleUpdated(const VEM_DEVICE* device, uint32_t moduleBit) {
    if (device == nullptr) {
        return false;
    }
    if (moduleBit == VEM_MODULE_MASK_MIN_SREV) {
        return device->SrevModule.State == VEM_MODULE_DONE && device->SrevModule.SrevResult == VEM_SUCCESS;
    }
    const VEM_MODULE_STATE* module = _VemModuleStateOf(device, moduleBit);
    return module != nullptr && module->State == VEM_MODULE_DONE && module->Result == VEM_SUCCESS;
}

bool _VemIsAnyModuleUpdated(const VEM_DEVICE* device) {
    const uint32_t order[] = {VEM_MODULE_MASK_EEPROM,  VEM_MODULE_MASK_NVM, VEM_MODULE_MASK_OROM,
                              VEM_MODULE_MASK_PHY_NVM, VEM_MODULE_MASK_RO,  VEM_MODULE_MASK_NETLIST};
    for (uint32_t bit : order) {
        if (_VemIsModuleUpdated(device, bit)) {
            return true;
        }
    }
    return false;
}

void _VemSetModuleStates(VEM_DEVICE* device, uint32_t moduleBits, uint32_t state, uint32_t reason) {
    if (device == nullptr) {
        return;
    }
    VEM_MODULE_STATE* const records[] = {
        (moduleBits & VEM_MODULE_MASK_NVM) ? &device->NvmModule.ModuleState : nullptr,
        (moduleBits & VEM_MODULE_MASK_EEPROM) ? &device->EepromModule.ModuleState : nullptr,
        (moduleBits & VEM_MODULE_MASK_OROM) ? &device->OromModule.ModuleState : nullptr,
        (moduleBits & VEM_MODULE_MASK_PHY_NVM) ? &device->PhyModule.ModuleState : nullptr,
        (moduleBits & VEM_MODULE_MASK_RO) ? &device->RoModule.ModuleState : nullptr,
    };
    for (VEM_MODULE_STATE* record : records) {
        if (record != nullptr) {
            record->State = state;
            record->Reason = reason;
        }
    }
    if ((moduleBits & VEM_MODULE_MASK_MIN_SREV) != 0) {
        device->SrevModule.State = state;
        device->SrevModule.Reason = reason;
    }
}

VEM_STATUS _VemIsPhyNvmPending(VEM_FUNCTION* function, bool* pending) {
    if (function == nullptr || pending == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *pending = false;
    if (_VemIsPhyNvmSupported(function) && function->Phy != nullptr) {
        const uint32_t state = function->Phy->ModuleState.State;
        *pending = state != VEM_MODULE_NONE && state != VEM_MODULE_DONE && state != VEM_MODULE_SKIP_LOGGED;
    }
    return VEM_SUCCESS;
}

uint8_t _VemIsUpdatePending(const VEM_DEVICE* device) {
    if (device == nullptr) {
        return 0;
    }
    if (device->EepromModule.PendingUpdate != 0) {
        return device->EepromModule.PendingUpdate;
    }
    if (device->OromModule.PendingUpdate != 0) {
        return device->OromModule.PendingUpdate;
    }
    return device->NetlistModule.PendingUpdate;
}

VEM_STATUS _VemCheckBaseDriverFeatures(VEM_DEVICE* device, uint8_t* features) {
    const VEM_STATUS status = _VemGetBaseDriverCapabilities(device, features);
    if (status != 0) {
        VemDebugTrace("_VemCheckBaseDriverFeatures error [0x%X]\n", (unsigned)status);
    }
    return status;
}
