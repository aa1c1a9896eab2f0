// The fill of a device's operation table: the generic defaults first, then the overrides of
// the family whose adapter module claims the current function's location, chosen by the
// family's rules (MAC type, firmware mode, access mode, devlink).
#include <cstring>

#include "adapters/kfo_dispatch.h"
#include "adapters/kfo_fill_internal.h"
#include "adapters/vem_gen_update.h"
#include "families/parvox/vem_parvox_operations.h"
#include "families/selk/vem_selk_family.h"
#include "families/selk/vem_selk_recovery.h"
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

VEM_STATUS _VemVoskInitializeKfoFunctions(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const VEM_KFO_FILL_CONTEXT context = _VemKfoMakeContext(device, 0, handle);
    _VemApplyKfoRules(&context, &VemVoskKfoTable);
    return VEM_SUCCESS;
}

VEM_STATUS _VemParvoxInitializeKfoFunctions(VEM_DEVICE* device, uint32_t flags) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VEM_KFO_FILL_CONTEXT context = _VemKfoMakeContext(device, flags, _VemGetDeviceAdapterHandle(device));
    _VemApplyKfoRules(&context, &VemParvoxKfoTable);
    if ((flags & VEM_INIT_FLAG_RECOVERY_MODE) != 0) {
        VemParvoxInstallRecoveryRoutines();  // the recovery rows' routines
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemSelkInitializeKfoFunctions(VEM_DEVICE* device, uint32_t flags) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    // Recovery mode chooses nothing by MAC type and needs no adapter yet.
    if ((flags & VEM_INIT_FLAG_RECOVERY_MODE) != 0) {
        const VEM_KFO_FILL_CONTEXT context = _VemKfoMakeContext(device, flags, handle);
        _VemApplyKfoRules(&context, &VemSelkKfoTable);
        _VemSelkInstallPreserveRoutines();
        VemSelkInstallRecoveryRoutines();  // the recovery rows' routines
        return VEM_SUCCESS;
    }
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const VEM_KFO_FILL_CONTEXT context = _VemKfoMakeContext(device, flags, handle);
    if (context.MacType == 0) {
        VEM_TRACE_FAILURE("KorGetMacType error", 0);
        return VEM_DEVICE_ERROR;
    }
    _VemApplyKfoRules(&context, &VemSelkKfoTable);
    // The family's preserve routines serve the rows of its NVM images.
    _VemSelkInstallPreserveRoutines();
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaInitializeKfoFunctions(VEM_DEVICE* device, uint32_t flags) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VEM_KFO_FILL_CONTEXT context = _VemKfoMakeContext(device, flags, _VemGetDeviceAdapterHandle(device));
    _VemApplyKfoRules(&context, &VemVexaKfoTable);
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
    // The first module, in id order, that claims the location; 0 when none does.
    KOR_MODULE_ID moduleId = KOR_MODULE_GIGABIT;
    if (!_KorFindModuleForLocation(_VemKfoCurrentLocation(device), &moduleId)) {
        moduleId = KOR_MODULE_GIGABIT;
    }
    switch (moduleId) {
    case KOR_MODULE_GIGABIT: return _VemVoskInitializeKfoFunctions(device);
    case KOR_MODULE_10G: return _VemParvoxInitializeKfoFunctions(device, flags);
    case KOR_MODULE_40G: return _VemSelkInitializeKfoFunctions(device, flags);
    case KOR_MODULE_100G: return _VemVexaInitializeKfoFunctions(device, flags);
    default: return VEM_STATUS_NOT_AVAILABLE;
    }
}
