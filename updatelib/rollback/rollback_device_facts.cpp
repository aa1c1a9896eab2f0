// The rollback configuration of a device record: what the writer needs is gathered from the
// device and its functions (branding, ids, module states, ETrack ids, option-ROM components,
// PHY records), so that the file names exactly the backup files of the same device.
#include <cstring>

#include "adapters/vem_kfo.h"
#include "backup/vem_backup.h"
#include "devices/vem_device.h"
#include "kor_names.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "vem_rollback.h"

namespace {

// The option-ROM components of the device into a new array (NULL for none).
VEM_STATUS _VemRollbackComponents(VEM_DEVICE* device, VEM_ROLLBACK_DEVICE* facts) {
    const uint32_t count = VemListGetCount(&device->OromModule.Components);
    if (count == 0) {
        return VEM_STATUS_SUCCESS;
    }
    auto* components =
        static_cast<VEM_ROLLBACK_OROM_COMPONENT*>(KOR_ALLOCATE((uint64_t)count * sizeof(VEM_ROLLBACK_OROM_COMPONENT)));
    if (components == nullptr) {
        VEM_TRACE_FAILURE("Memory allocation error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    uint32_t used = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->OromModule.Components); item != nullptr && used < count;
         item = VemListGetNextItem(item)) {
        const auto* component = static_cast<const VEM_OROM_COMPONENT*>(VemListGetItemData(item));
        if (component != nullptr) {
            components[used++] = {component->Type, component->Flags & VEM_ROLLBACK_COMPONENT_PRESENT};
        }
    }
    facts->OromComponents = components;
    facts->OromComponentCount = used;
    return VEM_STATUS_SUCCESS;
}

// The functions of the device in list order with their PHY records (NULL for none).
VEM_STATUS _VemRollbackFunctions(VEM_DEVICE* device, VEM_ROLLBACK_DEVICE* facts, const char* macText) {
    const uint32_t count = VemListGetCount(&device->Functions);
    if (count == 0) {
        return VEM_STATUS_SUCCESS;
    }
    auto* functions =
        static_cast<VEM_ROLLBACK_FUNCTION*>(KOR_ALLOCATE((uint64_t)count * sizeof(VEM_ROLLBACK_FUNCTION)));
    if (functions == nullptr) {
        VEM_TRACE_FAILURE("Memory allocation error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    uint32_t used = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr && used < count;
         item = VemListGetNextItem(item)) {
        VEM_ROLLBACK_FUNCTION& entry = functions[used++];
        entry = {};
        VEM_FUNCTION* function = nullptr;
        if (VemGetFunctionStruct(item, 0xFFFFFFFF, &function) != VEM_STATUS_SUCCESS || function == nullptr) {
            continue;  // Available stays 0: the writer ends the PHY sections there
        }
        entry.Available = 1;
        entry.FunctionNumber = KorLocationFunction(_VemGetFunctionLocation(function));
        entry.PhyRecord = function->Phy;
        entry.PhyNvmSupported = function->Phy != nullptr && _VemIsPhyNvmSupported(function) ? 1 : 0;
        entry.IdentifierStatus = VEM_STATUS_NOT_SUPPORTED;
        if (entry.PhyNvmSupported != 0) {
            char path[VEM_BACKUP_PHY_PATH_SIZE];
            entry.IdentifierStatus = _VemPreparePhyNvmFileName(function, macText, &entry.Identifier, path);
        }
    }
    facts->Functions = functions;
    facts->FunctionCount = used;
    return VEM_STATUS_SUCCESS;
}

}  // namespace

VEM_STATUS _VemGetRollbackDevice(VEM_DEVICE* device, VEM_ROLLBACK_DEVICE* facts) {
    if (device == nullptr || facts == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    memset(facts, 0, sizeof(*facts));
    const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(device->CurrentFunction);
    uint32_t length = VEM_ROLLBACK_BRANDING_SIZE;
    facts->BrandingStatus = KorGetDeviceBrandingString(location, facts->BrandingString, &length);
    if (facts->BrandingStatus == KOR_NOT_ENOUGH_SPACE) {
        facts->BrandingStatus = VEM_STATUS_SUCCESS;  // the name is used cut to its field
    }
    facts->BrandingString[VEM_ROLLBACK_BRANDING_SIZE - 1] = '\0';
    facts->ResetStatus = _VemGetRollbackRequiredReset(device, &facts->RollbackReset);
    if (facts->ResetStatus == VEM_STATUS_NOT_SUPPORTED) {
        // A family without the query asks for no reset after a restore; its rollback
        // configuration still names the backup images rather than being left empty.
        facts->ResetStatus = VEM_STATUS_SUCCESS;
        facts->RollbackReset = 0;
    }

    KOR_VENDOR_INFORMATION ids = {};
    (void)_VemGetVendorInformation(device, &ids);
    facts->VendorId = ids.VendorId;
    facts->DeviceId = ids.DeviceId;
    facts->SubVendorId = ids.SubsystemVendorId;
    facts->SubDeviceId = ids.SubsystemId;
    // The folder's name: the address the backup named it after, else the function's LAN address.
    if (_VemBackupReadMac(device, facts->MacAddress) != VEM_STATUS_SUCCESS && device->CurrentFunction != nullptr) {
        memcpy(facts->MacAddress, device->CurrentFunction->LanMac, sizeof(facts->MacAddress));
    }
    facts->NvmModule = device->NvmModule.ModuleState;
    facts->EepromModule = device->EepromModule.ModuleState;
    facts->ImageETrackId = device->EepromModule.ImageETrackId;
    facts->ETrackId = device->EepromModule.ETrackId;
    facts->HasAdapterHandle = _VemGetDeviceAdapterHandle(device) != nullptr ? 1 : 0;
    facts->FlashNvm = _VemIsFlashNvmDevice(device) ? 1 : 0;
    facts->OromSupported = _VemIsOromSupported(device) ? 1 : 0;
    facts->PhyCount = VemListGetCount(&device->Phys);

    char macText[VEM_BACKUP_MAC_TEXT_LENGTH + 1];
    _VemBackupMacText(facts->MacAddress, macText, sizeof(macText));
    VEM_STATUS status = _VemRollbackComponents(device, facts);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemRollbackFunctions(device, facts, macText);
    }
    if (status != VEM_STATUS_SUCCESS) {
        _VemFreeRollbackDevice(facts);
    }
    return status;
}

void _VemFreeRollbackDevice(VEM_ROLLBACK_DEVICE* facts) {
    if (facts == nullptr) {
        return;
    }
    KOR_FREE(const_cast<VEM_ROLLBACK_OROM_COMPONENT*>(facts->OromComponents));
    KOR_FREE(const_cast<VEM_ROLLBACK_FUNCTION*>(facts->Functions));
    facts->OromComponents = nullptr;
    facts->OromComponentCount = 0;
    facts->Functions = nullptr;
    facts->FunctionCount = 0;
}

VEM_STATUS _VemSaveConfigFile(VEM_DEVICE* device, const char* fileName) {
    if (device == nullptr || fileName == nullptr || fileName[0] == '\0') {
        VEM_TRACE_FAILURE("Invalid input parameter", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_ROLLBACK_DEVICE facts;
    const VEM_STATUS status = _VemGetRollbackDevice(device, &facts);
    if (status != VEM_STATUS_SUCCESS) {
        // A file without the device's PHY sections would restore less than the backup holds.
        VEM_TRACE_FAILURE("_VemGetRollbackDevice error", status);
        return status;
    }
    const VEM_STATUS saved = _VemSaveConfigFile(&facts, fileName);
    _VemFreeRollbackDevice(&facts);
    return saved;
}
