// Matching the functions of the device list against the configuration sections, and taking a
// matched section over into the device and function records.
#include "match/vem_match.h"

#include "match/match_internal.h"

#include <cstdio>
#include <cstring>

#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "kor_names.h"

namespace {

constexpr uint32_t kPbaPrefixLength = 6;
constexpr uint32_t kBrandingSize = 1024;
constexpr uint32_t kIdeepromIdentifierOffset = 4;

bool _VemMatchIdInList(uint16_t id, const uint16_t* list, uint32_t count) {
    if (count > VEM_CONFIG_MAX_IDS) {
        count = VEM_CONFIG_MAX_IDS;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (list[i] == id) {
            return true;
        }
    }
    return false;
}

bool _VemMatchReadIds(VEM_FUNCTION* function, KOR_DEVICE* ids) {
    memset(ids, 0, sizeof(*ids));
    if (function == nullptr || function->Node == nullptr ||
        KorGetDeviceInformation(_VemGetFunctionLocation(function), ids) != 0) {
        VEM_TRACE_FAILURE("KorGetDeviceInformation error", VEM_STATUS_NO_MATCH);
        return false;
    }
    return true;
}

bool _VemMatchRevision(const KOR_DEVICE& ids, const VEM_CONFIG_DEVICE* section) {
    return section->Revision == VEM_CONFIG_ANY_REVISION || section->Revision == ids.Revision;
}

// The device's PBA equals the section's, or its first six characters do.
bool _VemMatchPba(const char* devicePba, const char* sectionPba) {
    if (strcmp(devicePba, sectionPba) == 0) {
        return true;
    }
    return strlen(sectionPba) == kPbaPrefixLength && strncmp(devicePba, sectionPba, kPbaPrefixLength) == 0;
}

bool _VemMatchPbaKnown(const VEM_DEVICE* device) {
    return device != nullptr && device->Pba[0] != '\0' && strcmp(device->Pba, VEM_PBA_NOT_AVAILABLE) != 0;
}

// The best section: the last full match, else the last partial match, else none.
typedef VEM_STATUS (*MatchFunction)(VEM_FUNCTION*, const VEM_CONFIG_DEVICE*);
VEM_CONFIG_DEVICE* _VemMatchBestSection(VEM_FUNCTION* function, VEM_LIST* configs, MatchFunction match) {
    VEM_CONFIG_DEVICE* full = nullptr;
    VEM_CONFIG_DEVICE* partial = nullptr;
    for (VEM_LIST_ITEM* item = VemListGetHead(configs); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_CONFIG_DEVICE* section = (VEM_CONFIG_DEVICE*)VemListGetItemData(item);
        if (section == nullptr) {
            continue;
        }
        const VEM_STATUS answer = match(function, section);
        if (answer == VEM_STATUS_FULL_MATCH) {
            full = section;
        } else if (answer == VEM_STATUS_PARTIAL_MATCH) {
            partial = section;
        }
    }
    return full != nullptr ? full : partial;
}

// Copies a path bounded to the record's size.
void _VemMatchCopyPath(char* target, const char* source) { snprintf(target, VEM_PATH_SIZE, "%s", source); }

void _VemMatchSetAction(VEM_MODULE_STATE* module, uint32_t action) {
    module->State = action;
    module->Reason = action == VEM_MODULE_SKIPPED ? VEM_SKIP_NOT_REQUESTED : 0;
}

uint32_t _VemMatchVersionWord(const uint8_t version[4]) {
    return (uint32_t)version[0] << 16 | (uint32_t)version[1] << 8 | version[2];
}

bool _VemMatchNonSecure(VEM_DEVICE* device) {
    return _VemIsDebugModeEnabled(device) && _VemIsSecureModeRequired(device);
}

// Component list of the section's configured versions (flag 0x1).
void _VemMatchRebuildComponents(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section) {
    struct Source {
        uint32_t Type;
        const uint8_t* Version;
    };
    const Source sources[] = {
        {1, section->PxeVersion},  {2, section->SmclpVersion},    {3, section->IscsiVersion},
        {5, section->FcoeVersion}, {7, section->EfiVersion},      {8, section->EfiAarch64Version},
        {11, section->OcdVersion}, {17, section->EfiFcoeVersion}, {19, section->FcodeVersion},
    };
    VemListRemoveAllItems(&device->OromModule.Components);
    if (device->OromModule.ImagePath[0] == '\0') {
        return;
    }
    for (const Source& source : sources) {
        if (source.Version[0] == 0 && source.Version[1] == 0 && source.Version[2] == 0 && source.Version[3] == 0) {
            continue;
        }
        VEM_OROM_COMPONENT component{};
        component.Type = source.Type;
        component.ImageVersion = _VemMatchVersionWord(source.Version);
        component.State = VEM_MODULE_UPDATE_REQUIRED;
        const VEM_STATUS status = VemListAddItemData(&device->OromModule.Components, &component, sizeof(component));
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("VemListAddItemData error", status);
            return;
        }
        device->OromModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    }
}

}  // namespace

VEM_STATUS _VemMatchConfigFile4PartId(VEM_FUNCTION* function, const VEM_CONFIG_DEVICE* section) {
    KOR_DEVICE ids;
    if (section == nullptr || !_VemMatchReadIds(function, &ids)) {
        return VEM_STATUS_NO_MATCH;
    }
    if (!_VemMatchIdInList(ids.VendorId, section->VendorIds, section->VendorCount) ||
        !_VemMatchIdInList(ids.DeviceId, section->DeviceIds, section->DeviceCount)) {
        return VEM_STATUS_NO_MATCH;
    }
    if (section->SubVendorCount != 0 && section->SubDeviceCount != 0 &&
        (!_VemMatchIdInList(ids.SubsystemVendorId, section->SubVendorIds, section->SubVendorCount) ||
         !_VemMatchIdInList(ids.SubsystemId, section->SubDeviceIds, section->SubDeviceCount))) {
        return VEM_STATUS_NO_MATCH;
    }
    return _VemMatchRevision(ids, section) ? VEM_STATUS_FULL_MATCH : VEM_STATUS_NO_MATCH;
}

VEM_STATUS VemMarkFunctionsShouldNotBeInitialized(VEM_LIST* devices, VEM_LIST* configs) {
    if (devices == nullptr || configs == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = (VEM_DEVICE*)VemListGetItemData(item);
        if (device == nullptr) {
            continue;
        }
        VEM_FUNCTION* first = nullptr;
        for (VEM_LIST_ITEM* fitem = VemListGetHead(&device->Functions); fitem != nullptr;
             fitem = VemListGetNextItem(fitem)) {
            VEM_FUNCTION* function = (VEM_FUNCTION*)VemListGetItemData(fitem);
            if (function == nullptr) {
                continue;
            }
            if (first == nullptr) {
                first = function;
            }
            if (_VemMatchBestSection(function, configs, _VemMatchConfigFile4PartId) != nullptr) {
                continue;
            }
            // A function other than 0 of a type that keeps its subsystem id in a register,
            // whose subsystem id reads 0, follows its device's first function.
            KOR_DEVICE ids{};
            const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
            if (function != first &&
                KorMacTypeHasTrait(KorGetMacTypeFromLocation(location), KOR_MAC_TRAIT_SUBSYSTEM_ID_REGISTER) &&
                KorLocationFunction(location) != 0 && KorGetDeviceInformation(location, &ids) == 0 &&
                ids.SubsystemId == 0) {
                function->State |= first->State & VEM_STATE_NOT_IN_CONFIG;
                continue;
            }
            function->State |= VEM_STATE_NOT_IN_CONFIG;
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemMatchFunction(VEM_FUNCTION* function, const VEM_CONFIG_DEVICE* section) {
    KOR_DEVICE ids;
    if (section == nullptr || !_VemMatchReadIds(function, &ids)) {
        return VEM_STATUS_NO_MATCH;
    }
    VEM_DEVICE* device = function->Device;
    const bool bothModes = (section->Mode & VEM_CONFIG_MODE_DEFAULT) == VEM_CONFIG_MODE_DEFAULT;
    if (!bothModes) {
        const bool recovery = (function->State & VEM_STATE_RECOVERY_MODE) != 0;
        const uint8_t needed = recovery ? VEM_CONFIG_MODE_RECOVERY_DEVICES : VEM_CONFIG_MODE_UPDATE_DEVICES;
        if ((section->Mode & needed) == 0) {
            return VEM_STATUS_NO_MATCH;
        }
    }
    if (!_VemMatchIdInList(ids.VendorId, section->VendorIds, section->VendorCount) ||
        !_VemMatchIdInList(ids.DeviceId, section->DeviceIds, section->DeviceCount) ||
        !_VemMatchRevision(ids, section)) {
        return VEM_STATUS_NO_MATCH;
    }
    const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
    if (section->BusNumber != VEM_CONFIG_ANY_BUS || section->DeviceNumber != VEM_CONFIG_ANY_DEVICE) {
        if (section->BusNumber != location.Bus || section->DeviceNumber != KorLocationDevice(location)) {
            return VEM_STATUS_NO_MATCH;
        }
    }
    const bool subsystem = _VemMatchIdInList(ids.SubsystemVendorId, section->SubVendorIds, section->SubVendorCount) &&
                           _VemMatchIdInList(ids.SubsystemId, section->SubDeviceIds, section->SubDeviceCount);
    const bool pbaKnown = _VemMatchPbaKnown(device) && section->Pba[0] != '\0';

    VEM_STATUS answer;
    if (section->ETrackIdReplaceCount == 0) {
        answer = subsystem ? VEM_STATUS_PARTIAL_MATCH : VEM_STATUS_NO_MATCH;
        if (pbaKnown) {
            answer = _VemMatchPba(device->Pba, section->Pba) ? VEM_STATUS_FULL_MATCH : VEM_STATUS_NO_MATCH;
        }
    } else {
        if (!subsystem && (section->SubVendorCount != 0 || section->SubDeviceCount != 0)) {
            return VEM_STATUS_NO_MATCH;
        }
        const VEM_STATUS status = _VemReadETrackId(device, VEM_RUNNING_VERSION_TYPE);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadETrackId error", status);
            return VEM_STATUS_NO_MATCH;
        }
        bool listed = false;
        const uint32_t count = section->ETrackIdReplaceCount < VEM_CONFIG_MAX_REPLACES ? section->ETrackIdReplaceCount
                                                                                       : VEM_CONFIG_MAX_REPLACES;
        for (uint32_t i = 0; i < count && !listed; i++) {
            listed = section->ETrackIdReplace[i] == device->EepromModule.ETrackId;
        }
        if (!listed) {
            return VEM_STATUS_NO_MATCH;
        }
        answer = VEM_STATUS_FULL_MATCH;
        if (pbaKnown && !_VemMatchPba(device->Pba, section->Pba)) {
            answer = VEM_STATUS_NO_MATCH;
        }
    }
    if (answer != VEM_STATUS_NO_MATCH && _VemDoesGfidMatch(device, section) != 1) {
        return VEM_STATUS_NO_MATCH;
    }
    return answer;
}

VEM_STATUS VemUpdateDevicesList(VEM_LIST* devices, VEM_LIST* configs, uint32_t flags) {
    if (devices == nullptr || configs == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_CONFIG_DEVICE* copy = (VEM_CONFIG_DEVICE*)KOR_ALLOCATE(sizeof(VEM_CONFIG_DEVICE));
    if (copy == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_GENERIC_ERROR);
        return VEM_GENERIC_ERROR;
    }
    VEM_STATUS result = VEM_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr && result == VEM_SUCCESS;
         item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        // An item without record ends the call with 1, whatever the accessor answered.
        if (VemGetDeviceStruct(item, VEM_STATE_SELECTED, &device) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetDeviceStruct error", VEM_GENERIC_ERROR);
            result = VEM_GENERIC_ERROR;
            break;
        }
        if (device == nullptr) {
            continue;
        }
        bool firstMatched = true;
        for (VEM_LIST_ITEM* fitem = VemListGetHead(&device->Functions); fitem != nullptr;
             fitem = VemListGetNextItem(fitem)) {
            VEM_FUNCTION* function = nullptr;
            if (VemGetFunctionStruct(fitem, VEM_STATE_SELECTED, &function) != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("VemGetFunctionStruct error", VEM_GENERIC_ERROR);
                result = VEM_GENERIC_ERROR;
                break;
            }
            if (function == nullptr) {
                continue;
            }
            device->CurrentFunction = function;
            VEM_CONFIG_DEVICE* section = _VemMatchBestSection(function, configs, _VemMatchFunction);
            if (section == nullptr) {
                function->State &= ~VEM_STATE_SELECTED;
                continue;
            }
            function->State |= VEM_STATE_IN_CONFIG;
            // The working copy shares the section's PHY and ID EEPROM lists; it is never
            // released item by item.
            memcpy(copy, section, sizeof(VEM_CONFIG_DEVICE));
            result = _VemValidateConfigDevice(device, copy, flags);
            if (result != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemValidateConfigDevice error", result);
                break;
            }
            if (firstMatched) {
                result = _VemUpdateDeviceStruct(device, copy, flags);
                if (result != VEM_SUCCESS) {
                    VEM_TRACE_FAILURE("_VemUpdateDeviceStruct error", result);
                    break;
                }
                device->ConfigDevice = section;
                firstMatched = false;
            }
            result = _VemUpdateFunctionStruct(function, section, flags);
            if (result != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemUpdateFunctionStruct error", result);
                break;
            }
        }
        _VemPropagateDeviceState(device);
    }
    KOR_FREE(copy);
    return VemFilterReturnCode(result, VEM_GENERIC_ERROR);
}

VEM_STATUS _VemUpdateDeviceStruct(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section, uint32_t flags) {
    if (device == nullptr || section == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    _VemMatchCopyPath(device->NvmModule.ImagePath, section->NvmImage);
    device->NvmModule.ImageFileType = VemDetermineFileType(device->NvmModule.ImagePath);
    _VemMatchSetAction(&device->NvmModule.ModuleState, section->NvmAction);

    device->EepromModule.ImageETrackId = section->ETrackId;
    device->EepromModule.ReplacesGiven = section->ETrackIdReplaceCount != 0 ? 1 : 0;
    device->EepromModule.ETrackId = 0;
    if ((flags & VEM_MATCH_KEEP_REQUIRED_ACTIONS) == 0) {
        device->RequiredActions = section->ResetType;
    }
    if ((flags & VEM_MATCH_KEEP_NVM_MAP_PATH) == 0) {
        _VemMatchCopyPath(device->NvmMapPath, section->EepromMap);
    }

    VEM_OROM_MODULE& orom = device->OromModule;
    _VemMatchCopyPath(orom.ImagePath, section->OromImage);
    if ((flags & VEM_MATCH_KEEP_OROM_DOWNGRADE) == 0) {
        orom.Downgrade = section->OromDowngrade;
    }
    if ((flags & VEM_MATCH_KEEP_SKIP_OROM) == 0) {
        orom.Skip = section->SkipOrom;
    }
    _VemMatchSetAction(&orom.ModuleState, section->OromAction);
    orom.ImageCivd = section->Civd;
    orom.Civd = section->DeviceCivd;
    if ((flags & VEM_MATCH_REBUILD_OROM_COMPONENTS) != 0) {
        _VemMatchRebuildComponents(device, section);
    }

    VEM_NETLIST_MODULE& netlist = device->NetlistModule;
    _VemMatchCopyPath(netlist.ImagePath, section->NetlistImage);
    netlist.ConfigNetlistId.Major = section->NetlistVersion.Major;
    netlist.ConfigNetlistId.Minor = section->NetlistVersion.Minor;
    netlist.ConfigNetlistId.Revision = section->NetlistVersion.Build;
    netlist.ConfigNetlistId.CustVersion = (uint16_t)section->NetlistVersion.Type;
    netlist.ConfigNetlistId.Type = (uint32_t)section->NetlistType.Value;
    netlist.TypeGiven = section->NetlistType.Given;
    netlist.Downgrade = section->NetlistDowngrade;
    netlist.Skip = section->SkipNetlist;
    device->PhyModule.Skip = section->SkipPhy;

    if ((device->State & VEM_STATE_RECOVERY_MODE) != 0) {
        return VEM_SUCCESS;
    }
    if ((flags & VEM_MATCH_KEEP_FEATURES) == 0) {
        device->Features = section->Features;
    }
    device->Preservation = section->Preservation;
    device->NvmModule.Downgrade = 0;
    if (device->NvmModule.ModuleState.State == VEM_MODULE_UPDATE_REQUIRED && _VemMatchNonSecure(device)) {
        VemSetStateAndReason(&device->NvmModule.ModuleState,
                             VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_NON_SECURE));
    }

    VEM_EEPROM_MODULE& eeprom = device->EepromModule;
    _VemMatchCopyPath(eeprom.ImagePath, section->EepImage);
    _VemMatchCopyPath(eeprom.SettingsPath, section->EepSettings);
    _VemMatchSetAction(&eeprom.ModuleState, section->EepAction);
    eeprom.CurrentFamily = _VemMatchVersionWord(section->CurrentFamily);
    if ((flags & VEM_MATCH_KEEP_DOWNGRADE) == 0) {
        eeprom.ImageDowngrade = section->ImageDowngrade;
    }
    if (orom.ModuleState.State == VEM_MODULE_UPDATE_REQUIRED && _VemMatchNonSecure(device)) {
        VemSetStateAndReason(&orom.ModuleState, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_NON_SECURE));
    }

    _VemMatchCopyPath(device->RoModule.ImagePath, section->RoImage);
    device->RoModule.Version.Parts[0] = section->RoVersion;
    if ((flags & VEM_MATCH_KEEP_FORCE_UPDATE) == 0) {
        device->ForceUpdate = section->ForceUpdate;
    }

    const VEM_STATUS status = _VemUpdateIdeepromStruct(device, section, flags);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemUpdateIdeepromStruct error", status);
        return status;
    }

    device->MinSrevRequested = section->MinSrev;
    device->RevokeSigRot = section->FusesRevokeSigRot;
    snprintf(device->RevokeOemRot, sizeof(device->RevokeOemRot), "%s", section->FusesRevokeOemRot);

    if (VemAreOptionFlagsSet(VEM_OPTION_OEM_D) && device->KfoFunctions.VemFuncGetNvmVersion != nullptr &&
        device->KfoFunctions.VemFuncGetNvmVersionFromImage != nullptr) {
        device->VersionCompare = section->VersionCompare;
    }
    if (device->VersionCompare == 0) {
        device->VersionCompare = 1;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemReadIdeepromIdentifier(VEM_DEVICE* device, uint16_t* identifier) {
    if (device == nullptr || identifier == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    uint8_t low = 0;
    uint8_t high = 0;
    if (handle == nullptr || KorReadPhyIdNvm8(handle, kIdeepromIdentifierOffset, &low) != 0 ||
        KorReadPhyIdNvm8(handle, kIdeepromIdentifierOffset + 1, &high) != 0) {
        VEM_TRACE_FAILURE("KorReadPhyIdNvm8 error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    *identifier = (uint16_t)(high << 8 | low);
    return VEM_SUCCESS;
}

VEM_STATUS _VemUpdateIdeepromStruct(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section, uint32_t flags) {
    if (device == nullptr || section == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (VemListGetCount(&section->IdEepromList) == 0) {
        return VEM_SUCCESS;
    }
    uint16_t identifier = 0;
    VEM_STATUS status = _VemReadIdeepromIdentifier(device, &identifier);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetIdeepromIdentifier error", status);
        return status;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(&section->IdEepromList); item != nullptr;
         item = VemListGetNextItem(item)) {
        const VEM_CONFIG_PHY* record = (const VEM_CONFIG_PHY*)VemListGetItemData(item);
        if (record == nullptr) {
            continue;
        }
        uint32_t size = 0;
        status = _VemReadImageFromFile(device, record->Image, VEM_IMAGE_KIND_BINARY, nullptr, &size);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadImageFromFile error", status);
            return status;
        }
        uint8_t* buffer = (uint8_t*)KOR_ALLOCATE(size != 0 ? size : 1);
        if (buffer == nullptr) {
            VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
            return VEM_STATUS_NO_MEMORY;
        }
        status = _VemReadImageFromFile(device, record->Image, VEM_IMAGE_KIND_BINARY, buffer, &size);
        if (status != VEM_SUCCESS) {
            KOR_FREE(buffer);
            VEM_TRACE_FAILURE("_VemReadImageFromFile error", status);
            return status;
        }
        uint32_t recordId = record->Id;
        if (recordId == 0 && size >= kIdeepromIdentifierOffset + 2) {
            recordId = (uint32_t)buffer[kIdeepromIdentifierOffset] | (uint32_t)buffer[kIdeepromIdentifierOffset + 1]
                                                                         << 8;
        }
        KOR_FREE(buffer);
        if (recordId == identifier) {
            _VemMatchCopyPath(device->IdeepromModule.ImagePath, record->Image);
            for (uint32_t part = 0; part < VEM_CONFIG_PHY_VERSION_PARTS; part++) {
                device->IdeepromModule.Version.Parts[part] = record->Version[part];
            }
            if ((flags & VEM_MATCH_KEEP_DOWNGRADE) == 0) {
                device->IdeepromModule.Downgrade = record->Downgrade;
            }
        }
    }
    if (device->IdeepromModule.ImagePath[0] == '\0') {
        char branding[kBrandingSize] = "";
        uint32_t length = sizeof(branding);
        if (device->CurrentFunction == nullptr ||
            KorGetDeviceBrandingString(_VemGetFunctionLocation(device->CurrentFunction), branding, &length) != 0) {
            branding[0] = '\0';
        }
        branding[sizeof(branding) - 1] = '\0';
        VemLogMessage(VEM_LOG_ERROR, "Cannot find valid ID EEPROM image in config file for device '%s' with ID 0x%X.\n",
                      branding, identifier);
        return VEM_CONFIG_FILE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemUpdateFunctionStruct(VEM_FUNCTION* function, const VEM_CONFIG_DEVICE* section, uint32_t flags) {
    if (function == nullptr || section == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    memcpy(function->LanMac, section->MacAddress, sizeof(function->LanMac));
    function->SeeOemFlag = section->SeeOem;
    if ((function->State & VEM_STATE_RECOVERY_MODE) != 0) {
        return VEM_SUCCESS;
    }
    const VEM_STATUS status = _VemUpdatePhyStruct(function, section, flags);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemUpdatePhyStruct error", status);
        return status;
    }
    VEM_PHY* phy = function->Phy;
    if (phy != nullptr && phy->ModuleState.State != VEM_MODULE_PHY_LIMITED &&
        phy->ModuleState.State != VEM_MODULE_PHY_LIMITED_CHECKED) {
        _VemMatchSetAction(&phy->ModuleState, section->PhyAction);
    }
    return VEM_SUCCESS;
}

// _VemUpdatePhyStruct lives with the PHY NVM module (modules/phy_nvm_config.cpp).
