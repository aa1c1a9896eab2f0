// The fill of a device's operation table: the generic defaults first, then the overrides of
// the family whose adapter module claims the current function's location, chosen by the
// rules of the table the family registered (MAC type, firmware mode, access mode, devlink).
#include <cstring>

#include "adapters/kfo_dispatch.h"
#include "adapters/kfo_fill_internal.h"
#include "adapters/vem_gen_update.h"
#include "brun.h"
#include "devices/vem_device_init.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom.h"

namespace {

// The generic defaults.
const VEM_KFO_ENTRY kGenericDefaults[] = {
    VEM_KFO_SET(InventoryOromPostUpdate, _VemGenInventoryOromPostUpdate),
    VEM_KFO_SET(GetOromImageCombi, _VemGenGetOromImageCombi),
    VEM_KFO_SET(InventoryEepromPostUpdate, _VemGenInventoryEepromPostUpdate),
    VEM_KFO_SET(InventoryVpdPostUpdate, _VemGenInventoryVpdPostUpdate),
    VEM_KFO_SET(IsFlashSupported, _VemGenIsFlashSupported),
    VEM_KFO_SET(ReadEeprom16, _VemGenReadEeprom16),
    VEM_KFO_SET(ReadEepromBuffer16, _VemGenReadEepromBuffer16),
    VEM_KFO_SET(ReadFlash16, _VemGenReadFlash16),
    VEM_KFO_SET(WriteEeprom16, _VemGenWriteEeprom16),
    VEM_KFO_SET(IsSamePhy, _VemGenIsSamePhy),
    VEM_KFO_SET(UpdateSequence, _VemGenUpdateSequence),
};

KOR_DEVICE_LOCATION _VemKfoCurrentLocation(const VEM_DEVICE* device) {
    return _VemGetFunctionLocation(device->CurrentFunction);
}

// The fill context of a device whose adapter may or may not be open.
VEM_KFO_FILL_CONTEXT _VemKfoMakeContext(VEM_DEVICE* device, uint32_t flags, KOR_ADAPTER_HANDLE handle) {
    VEM_KFO_FILL_CONTEXT context = {};
    context.Device = device;
    context.Flags = flags;
    context.AccessMode = device->ForcedBaseDriverMode;
    context.UsesDevlink = _VemUsesDevlinkInterface(device);
    context.MacType =
        handle != nullptr ? KorGetMacType(handle) : KorGetMacTypeFromLocation(_VemKfoCurrentLocation(device));
    return context;
}

}  // namespace

void* _VemGetKfoSlot(const VEM_KFO_FUNCTIONS* table, uint32_t slot) {
    if (table == nullptr || slot >= VEM_KFO_SLOT_COUNT) {
        return nullptr;
    }
    void* pointer = nullptr;
    memcpy(&pointer, reinterpret_cast<const char*>(table) + slot * sizeof(void*), sizeof(pointer));
    return pointer;
}

void _VemSetKfoSlot(VEM_KFO_FUNCTIONS* table, const VEM_KFO_ENTRY* entry) {
    if (table == nullptr || entry == nullptr || entry->Slot >= VEM_KFO_SLOT_COUNT) {
        return;
    }
    memcpy(reinterpret_cast<char*>(table) + entry->Slot * sizeof(void*), &entry->Operation, sizeof(void*));
}

void _VemApplyKfoRules(const VEM_KFO_FILL_CONTEXT* context, const VEM_KFO_FAMILY_TABLE* table) {
    if (context == nullptr || context->Device == nullptr || table == nullptr) {
        return;
    }
    for (uint32_t r = 0; r < table->Count; r++) {
        const VEM_KFO_RULE& rule = table->Rules[r];
        if (rule.Applies != nullptr && !rule.Applies(context)) {
            continue;
        }
        for (uint32_t e = 0; e < rule.Count; e++) {
            _VemSetKfoSlot(&context->Device->KfoFunctions, &rule.Entries[e]);
        }
        if (rule.EndsFill) {
            return;
        }
    }
}

VEM_STATUS _VemGenInitializeKfoFunctions(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (const VEM_KFO_ENTRY& entry : kGenericDefaults) {
        _VemSetKfoSlot(&device->KfoFunctions, &entry);
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemFillKfoFromFamilyTable(const VEM_KFO_FAMILY_TABLE* table, VEM_DEVICE* device, uint32_t flags) {
    if (table == nullptr || device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const bool recovery = (flags & VEM_INIT_FLAG_RECOVERY_MODE) != 0;
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    const uint32_t adapterNeed = recovery ? VEM_KFO_NEEDS_ADAPTER_IN_RECOVERY : VEM_KFO_NEEDS_ADAPTER;
    if ((table->FillNeeds & adapterNeed) != 0 && handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const VEM_KFO_FILL_CONTEXT context = _VemKfoMakeContext(device, flags, handle);
    if (!recovery && (table->FillNeeds & VEM_KFO_NEEDS_MAC_TYPE) != 0 && context.MacType == 0) {
        VEM_TRACE_FAILURE("KorGetMacType error", 0);
        return VEM_DEVICE_ERROR;
    }
    _VemApplyKfoRules(&context, table);
    if (table->AfterFill != nullptr) {
        table->AfterFill(&context);
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemInitializeKfoFunctions(VEM_DEVICE* device, uint32_t flags) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VEM_STATUS defaults = _VemGenInitializeKfoFunctions(device);
    if (defaults != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenInitializeKfoFunctions error", defaults);
        return defaults;
    }
    // The first module, in id order, that claims the location; a location no module claims
    // is filled as module id 0's.
    KOR_MODULE_ID moduleId = 0;
    if (!_KorFindModuleForLocation(_VemKfoCurrentLocation(device), &moduleId)) {
        moduleId = 0;
    }
    const VEM_KFO_FAMILY_TABLE* table = _VemGetKfoFamilyTable(moduleId);
    if (table == nullptr) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    return _VemFillKfoFromFamilyTable(table, device, flags);
}
