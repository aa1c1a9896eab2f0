// The module registry (the interfaces and the services each module registers for the generic
// libraries) and the core's dispatch to the adapter modules: device recognition,
// MAC type, the interface-identity check before a module initialises an adapter, branding
// names, virtual-function information and the device property of the adapter scan.
//
// Ids 0, 3, 5 and 7 have a module (one family each); the others answer false, 0 or a failure.
// A present id whose module has not been installed recognises nothing and fails the identity
// check. What a family is asked beyond its module's interface is in its facts
// (kor_mac_type_facts.h).
#include <cstring>

#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "kor_os.h"
#include "kor_pci.h"

// Non-zero, pairwise different; the modules' GetInterfaceVersion give the same values.
const uint32_t KorModuleInterfaceVersions[KOR_MODULE_ID_COUNT] = {
    0x4B4D0A00, 0x4B4D0A01, 0x4B4D0A02, 0x4B4D0A03, 0x4B4D0A04,
    0x4B4D0A05, 0x4B4D0A06, 0x4B4D0A07, 0x4B4D0A08, 0x4B4D0A09,
};

namespace {

const KOR_MODULE_INTERFACE* KorModules[KOR_MODULE_ID_COUNT] = {};
const KOR_MODULE_FAMILY_SERVICES* KorModuleServices[KOR_MODULE_ID_COUNT] = {};

// The ids that have a module (bit n: id n).
constexpr uint32_t KOR_PRESENT_MODULE_IDS = (1u << 0) | (1u << 3) | (1u << 5) | (1u << 7);

const KOR_MODULE_INTERFACE* _KorModule(KOR_MODULE_ID id) { return id < KOR_MODULE_ID_COUNT ? KorModules[id] : nullptr; }

// True when the device record of the location can be read and its device id is listed.
bool _KorModuleDeviceIdIn(KOR_DEVICE_LOCATION location, const uint16_t* ids, uint32_t count) {
    KOR_DEVICE* device = static_cast<KOR_DEVICE*>(KOR_ALLOCATE(sizeof(KOR_DEVICE)));
    if (device == nullptr) {
        return false;
    }
    const bool found =
        KorGetDeviceInformation(location, device) == KOR_SUCCESS && KorIsDeviceIdListed(ids, count, device->DeviceId);
    KOR_FREE(device);
    return found;
}

// Copies the name cut to the buffer, terminated, and applies the buffer-and-length rule.
KOR_STATUS _KorModuleCopyName(const char* name, uint32_t nameLength, char* buffer, uint32_t* length) {
    const uint32_t capacity = *length;
    if (capacity > 0) {
        const uint32_t copied = nameLength < capacity ? nameLength : capacity - 1;
        memcpy(buffer, name, copied);
        buffer[copied] = '\0';
    }
    *length = nameLength;
    return nameLength < capacity ? KOR_SUCCESS : KOR_NOT_ENOUGH_SPACE;
}

}  // namespace

KOR_STATUS _KorRegisterModule(KOR_MODULE_ID id, const KOR_MODULE_INTERFACE* module) {
    if (!_KorIsModulePresent(id)) {
        return KOR_INVALID_PARAMETER;
    }
    KorModules[id] = module;
    KorModuleServices[id] = nullptr;
    return KOR_SUCCESS;
}

const KOR_MODULE_INTERFACE* _KorGetRegisteredModule(KOR_MODULE_ID id) { return _KorModule(id); }

KOR_STATUS _KorRegisterModuleServices(KOR_MODULE_ID id, const KOR_MODULE_FAMILY_SERVICES* services) {
    if (!_KorIsModulePresent(id)) {
        return KOR_INVALID_PARAMETER;
    }
    KorModuleServices[id] = services;
    return KOR_SUCCESS;
}

const KOR_MODULE_FAMILY_SERVICES* _KorGetRegisteredModuleServices(KOR_MODULE_ID id) {
    return id < KOR_MODULE_ID_COUNT && KorModules[id] != nullptr ? KorModuleServices[id] : nullptr;
}

KOR_MAC_TYPE _KorModuleGetMacTypeFromIds(const KOR_VENDOR_INFORMATION* information, KOR_MODULE_ID id) {
    const KOR_MODULE_FAMILY_SERVICES* services = _KorGetRegisteredModuleServices(id);
    if (information == nullptr || services == nullptr || services->GetMacTypeFromIds == nullptr) {
        return KOR_MAC_TYPE_NONE;
    }
    return services->GetMacTypeFromIds(*information);
}

KOR_STATUS _KorModuleGetPortNumber(KOR_ADAPTER_HANDLE handle, KOR_MODULE_ID id, uint32_t* port) {
    if (port == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_MODULE_FAMILY_SERVICES* services = _KorGetRegisteredModuleServices(id);
    if (services == nullptr || services->GetPortNumber == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return services->GetPortNumber(handle, port);
}

bool _KorIsModulePresent(KOR_MODULE_ID id) {
    return id < KOR_MODULE_ID_COUNT && (KOR_PRESENT_MODULE_IDS >> id & 1u) != 0;
}

bool _KorModuleIsDevice(KOR_DEVICE_LOCATION location, KOR_MODULE_ID id) {
    const KOR_MODULE_INTERFACE* module = _KorModule(id);
    return module != nullptr && module->IsDevice != nullptr && module->IsDevice(location);
}

bool _KorFindModuleForLocation(KOR_DEVICE_LOCATION location, KOR_MODULE_ID* id) {
    for (KOR_MODULE_ID candidate = 0; candidate < KOR_MODULE_ID_COUNT; candidate++) {
        if (_KorModuleIsDevice(location, candidate)) {
            if (id != nullptr) {
                *id = candidate;
            }
            return true;
        }
    }
    return false;
}

bool _KorModuleIsDeviceFromIds(const KOR_VENDOR_INFORMATION* information, KOR_MODULE_ID id) {
    const KOR_MODULE_INTERFACE* module = _KorModule(id);
    return information != nullptr && module != nullptr && module->IsDeviceFromIds != nullptr &&
           module->IsDeviceFromIds(*information);
}

bool _KorFindModuleForIds(const KOR_VENDOR_INFORMATION* information, KOR_MODULE_ID* id) {
    for (KOR_MODULE_ID candidate = 0; candidate < KOR_MODULE_ID_COUNT; candidate++) {
        if (_KorModuleIsDeviceFromIds(information, candidate)) {
            if (id != nullptr) {
                *id = candidate;
            }
            return true;
        }
    }
    return false;
}

KOR_MAC_TYPE _KorGetMacTypeFromIds(const KOR_VENDOR_INFORMATION* information) {
    KOR_MODULE_ID id = 0;
    return _KorFindModuleForIds(information, &id) ? _KorModuleGetMacTypeFromIds(information, id) : KOR_MAC_TYPE_NONE;
}

KOR_MAC_TYPE KorGetMacTypeFromLocation(KOR_DEVICE_LOCATION location) {
    KOR_MODULE_ID id = 0;
    if (!_KorFindModuleForLocation(location, &id)) {
        return KOR_MAC_TYPE_NONE;
    }
    const KOR_MODULE_INTERFACE* module = _KorModule(id);
    KOR_MAC_TYPE macType = KOR_MAC_TYPE_NONE;
    if (module->GetMacType == nullptr || module->GetMacType(location, &macType) != KOR_SUCCESS) {
        return KOR_MAC_TYPE_NONE;
    }
    return macType;
}

KOR_STATUS _KorModuleGetBrandingString(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length, KOR_MODULE_ID id) {
    if (id >= KOR_MODULE_ID_COUNT) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    const KOR_MODULE_INTERFACE* module = _KorModule(id);
    if (module == nullptr || module->GetBrandingString == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return module->GetBrandingString(location, buffer, length);
}

KOR_STATUS _KorModuleGetBrandingStringFromIds(const KOR_VENDOR_INFORMATION* information, char* buffer, uint32_t* length,
                                              KOR_MODULE_ID id) {
    if (id >= KOR_MODULE_ID_COUNT) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    const KOR_MODULE_INTERFACE* module = _KorModule(id);
    if (module == nullptr || module->GetBrandingStringFromIds == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    if (information == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return module->GetBrandingStringFromIds(*information, buffer, length);
}

uint32_t _KorGetModuleInterfaceVersion(KOR_MODULE_ID id) {
    const KOR_MODULE_INTERFACE* module = _KorModule(id);
    if (module == nullptr || module->GetInterfaceVersion == nullptr) {
        return 0;
    }
    return module->GetInterfaceVersion();
}

KOR_STATUS _KorModuleInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle,
                                       uint32_t flags, KOR_MODULE_ID id) {
    if (id >= KOR_MODULE_ID_COUNT) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    if (_KorGetModuleInterfaceVersion(id) != KorModuleInterfaceVersions[id]) {
        return KOR_MODULE_SIGNATURE_MISMATCH;
    }
    const KOR_MODULE_INTERFACE* module = _KorModule(id);
    if (module->InitializeAdapter == nullptr) {
        return KOR_MODULE_SIGNATURE_MISMATCH;
    }
    return module->InitializeAdapter(location, device, handle, flags);
}

bool _KorCheckModuleInterfaceVersion(KOR_DEVICE_LOCATION location) {
    for (KOR_MODULE_ID id = 0; id < KOR_MODULE_ID_COUNT; id++) {
        if (_KorModuleIsDevice(location, id) && _KorGetModuleInterfaceVersion(id) == KorModuleInterfaceVersions[id]) {
            return true;
        }
    }
    return false;
}

KOR_STATUS _KorModuleGetVirtualFunctionInfo(KOR_DEVICE_LOCATION location, KOR_DEVICE* device) {
    KOR_MODULE_ID id = 0;
    if (!_KorFindModuleForLocation(location, &id)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    const KOR_MODULE_INTERFACE* module = _KorModule(id);
    if (module->GetVirtualFunctionInfo == nullptr) {
        return KOR_SUCCESS;
    }
    return module->GetVirtualFunctionInfo(location, device);
}

bool _KorGetDeviceSpecialProperty(const KOR_DEVICE_LOCATION* location) {
    KOR_MODULE_ID id = 0;
    if (location == nullptr || !_KorFindModuleForLocation(*location, &id)) {
        return false;
    }
    // The claiming module's family answers: for every device, or for the devices it lists.
    const KOR_FAMILY_FACTS* facts = KorGetFamilyFacts(id);
    if (facts == nullptr) {
        return false;
    }
    if ((facts->Traits & KOR_FAMILY_TRAIT_PROPERTY_ON_EVERY_DEVICE) != 0) {
        return true;
    }
    return facts->PropertyDeviceIdCount != 0 &&
           _KorModuleDeviceIdIn(*location, facts->PropertyDeviceIds, facts->PropertyDeviceIdCount);
}

// ---- Branding tables ---------------------------------------------------------------------------

const char* _KorFindBrandingEntry(const KOR_VENDOR_INFORMATION* information, const KOR_BRANDING_ENTRY* table,
                                  uint32_t count, uint32_t* nameLength) {
    const char* name = KOR_UNKNOWN_DEVICE_NAME;
    if (information != nullptr && table != nullptr) {
        for (uint32_t i = 0; i < count; i++) {
            const KOR_BRANDING_ENTRY& row = table[i];
            if (row.VendorId == information->VendorId && row.DeviceId == information->DeviceId &&
                (row.Revision == 0xFF || row.Revision == information->Revision) &&
                (row.SubsystemVendorId == 0xFFFF || row.SubsystemVendorId == information->SubsystemVendorId) &&
                (row.SubsystemId == 0xFFFF || row.SubsystemId == information->SubsystemId)) {
                if (row.BrandingName != nullptr) {
                    name = row.BrandingName;
                }
                break;
            }
        }
    }
    if (nameLength != nullptr) {
        *nameLength = (uint32_t)strlen(name);
    }
    return name;
}

KOR_STATUS _KorGetBrandingStringFromTable(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length,
                                          const KOR_BRANDING_ENTRY* table, uint32_t count) {
    if (buffer == nullptr || length == nullptr || table == nullptr || count == 0) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_VENDOR_INFORMATION information = {};
    if (location.Signature == KOR_RECORD_SIGNATURE) {
        KOR_DEVICE* device = static_cast<KOR_DEVICE*>(KOR_ALLOCATE(sizeof(KOR_DEVICE)));
        if (device != nullptr) {
            if (KorGetDeviceInformation(location, device) == KOR_SUCCESS) {
                information = {device->VendorId, device->DeviceId, device->SubsystemVendorId, device->SubsystemId,
                               device->Revision};
            }
            KOR_FREE(device);
        }
    } else {
        uint32_t* config = static_cast<uint32_t*>(KOR_ALLOCATE(16 * sizeof(uint32_t)));
        if (config != nullptr) {
            if (KorReadPciConfigSpace(location, config, 16) == KOR_SUCCESS) {
                information = {(uint16_t)(config[0] & 0xFFFF), (uint16_t)(config[0] >> 16),
                               (uint16_t)(config[11] & 0xFFFF), (uint16_t)(config[11] >> 16),
                               (uint8_t)(config[2] & 0xFF)};
            }
            KOR_FREE(config);
        }
    }
    uint32_t nameLength = 0;
    const char* name = _KorFindBrandingEntry(&information, table, count, &nameLength);
    return _KorModuleCopyName(name, nameLength, buffer, length);
}

KOR_STATUS _KorGetBrandingStringFromIdsTable(const KOR_VENDOR_INFORMATION* information, char* buffer, uint32_t* length,
                                             const KOR_BRANDING_ENTRY* table, uint32_t count) {
    if (information == nullptr || buffer == nullptr || length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t nameLength = 0;
    const char* name = _KorFindBrandingEntry(information, table, count, &nameLength);
    return _KorModuleCopyName(name, nameLength, buffer, length);
}
