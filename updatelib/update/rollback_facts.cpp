// Gathers what the rollback configuration writer needs of one device from its device and
// function records: branding, PCI identity, module states and ETrack ids, the rollback reset
// the family asks for, the option-ROM components and the functions' PHY records.
#include <cstring>

#include "adapters/vem_kfo.h"
#include "kor_names.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "update/vem_update.h"

namespace {

void _VemRollbackBranding(const VEM_DEVICE* device, VEM_ROLLBACK_DEVICE* record) {
    const VEM_FUNCTION* function = device->CurrentFunction;
    if (function == nullptr || function->Node == nullptr) {
        record->BrandingStatus = VEM_DEVICE_ERROR;
        return;
    }
    uint32_t length = sizeof(record->BrandingString);
    const KOR_STATUS status = KorGetDeviceBrandingString(function->Node->Location, record->BrandingString, &length);
    // A name cut to the field still names the adapter.
    record->BrandingStatus =
        (status == KOR_SUCCESS || length > sizeof(record->BrandingString)) ? VEM_STATUS_SUCCESS : VEM_DEVICE_ERROR;
    record->BrandingString[sizeof(record->BrandingString) - 1] = '\0';
}

VEM_STATUS _VemRollbackComponents(VEM_DEVICE* device, VEM_ROLLBACK_FACTS* facts) {
    const uint32_t count = VemListGetCount(&device->OromModule.Components);
    if (count == 0) {
        return VEM_STATUS_SUCCESS;
    }
    facts->Components =
        static_cast<VEM_ROLLBACK_OROM_COMPONENT*>(KOR_ALLOCATE(count * sizeof(VEM_ROLLBACK_OROM_COMPONENT)));
    if (facts->Components == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    uint32_t n = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->OromModule.Components); item != nullptr && n < count;
         item = VemListGetNextItem(item)) {
        const VEM_OROM_COMPONENT* component = static_cast<const VEM_OROM_COMPONENT*>(VemListGetItemData(item));
        if (component != nullptr) {
            facts->Components[n].Type = component->Type;
            facts->Components[n].Flags = component->Flags & VEM_ROLLBACK_COMPONENT_PRESENT;
            n++;
        }
    }
    facts->Device.OromComponents = facts->Components;
    facts->Device.OromComponentCount = n;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemRollbackFunctions(VEM_DEVICE* device, VEM_ROLLBACK_FACTS* facts) {
    const uint32_t count = VemListGetCount(&device->Functions);
    if (count == 0) {
        return VEM_STATUS_SUCCESS;
    }
    facts->Functions = static_cast<VEM_ROLLBACK_FUNCTION*>(KOR_ALLOCATE(count * sizeof(VEM_ROLLBACK_FUNCTION)));
    if (facts->Functions == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    memset(facts->Functions, 0, count * sizeof(VEM_ROLLBACK_FUNCTION));
    uint32_t n = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr && n < count;
         item = VemListGetNextItem(item), n++) {
        VEM_ROLLBACK_FUNCTION& entry = facts->Functions[n];
        VEM_FUNCTION* function = static_cast<VEM_FUNCTION*>(VemListGetItemData(item));
        if (function == nullptr) {
            continue;  // Available stays 0: the writer stops its PHY part there
        }
        entry.Available = 1;
        entry.FunctionNumber = function->Node != nullptr ? KorLocationFunction(function->Node->Location) : 0;
        entry.PhyRecord = function->Phy;
        entry.PhyNvmSupported = _VemIsPhyNvmSupported(function) ? 1 : 0;
        // No PHY identifier reader is built: the section is written without an id.
        entry.IdentifierStatus = VEM_STATUS_NOT_SUPPORTED;
    }
    facts->Device.Functions = facts->Functions;
    facts->Device.FunctionCount = n;
    return VEM_STATUS_SUCCESS;
}

}  // namespace

VEM_STATUS _VemGatherRollbackFacts(VEM_DEVICE* device, VEM_ROLLBACK_FACTS* facts) {
    if (device == nullptr || facts == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    memset(facts, 0, sizeof(*facts));
    VEM_ROLLBACK_DEVICE& record = facts->Device;
    _VemRollbackBranding(device, &record);

    uint32_t reset = 0;
    record.ResetStatus = _VemGetRollbackRequiredReset(device, &reset);
    if (record.ResetStatus == VEM_STATUS_NOT_SUPPORTED) {
        // A family without a rollback reset asks for none; the file still describes the backup.
        record.ResetStatus = VEM_STATUS_SUCCESS;
        reset = 0;
    }
    record.RollbackReset = record.ResetStatus == VEM_STATUS_SUCCESS ? reset : 0;

    KOR_VENDOR_INFORMATION ids = {};
    if (_VemGetVendorInformation(device, &ids) == VEM_STATUS_SUCCESS) {
        record.VendorId = ids.VendorId;
        record.DeviceId = ids.DeviceId;
        record.SubVendorId = ids.SubsystemVendorId;
        record.SubDeviceId = ids.SubsystemId;
    }
    if (device->CurrentFunction != nullptr) {
        memcpy(record.MacAddress, device->CurrentFunction->LanMac, sizeof(record.MacAddress));
    }
    record.NvmModule = device->NvmModule.ModuleState;
    record.EepromModule = device->EepromModule.ModuleState;
    record.ImageETrackId = device->EepromModule.ImageETrackId;
    // The ETrack id the device ran when the backup was taken (the post-update inventory, which
    // re-reads it, comes later).
    record.ETrackId = device->EepromModule.ETrackId;
    record.HasAdapterHandle = _VemGetDeviceAdapterHandle(device) != nullptr ? 1 : 0;
    record.FlashNvm = _VemIsFlashNvmDevice(device) ? 1 : 0;
    record.OromSupported = _VemIsOromSupported(device) ? 1 : 0;
    record.PhyCount = VemListGetCount(&device->Phys);

    VEM_STATUS status = _VemRollbackComponents(device, facts);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemRollbackFunctions(device, facts);
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", status);
        _VemFreeRollbackFacts(facts);
    }
    return status;
}

void _VemFreeRollbackFacts(VEM_ROLLBACK_FACTS* facts) {
    if (facts == nullptr) {
        return;
    }
    if (facts->Components != nullptr) {
        KOR_FREE(facts->Components);
    }
    if (facts->Functions != nullptr) {
        KOR_FREE(facts->Functions);
    }
    facts->Components = nullptr;
    facts->Functions = nullptr;
    facts->Device.OromComponents = nullptr;
    facts->Device.Functions = nullptr;
}
