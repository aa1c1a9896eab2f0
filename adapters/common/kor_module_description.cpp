// The operations every described family module offers the access layer's module registry.
#include "kor_module_description.h"

#include "kor_ops_logic.h"
#include "kor_pci.h"

bool KorModuleIdsFromLocation(KOR_DEVICE_LOCATION location, KOR_VENDOR_INFORMATION* ids) {
    uint32_t dwords[16] = {};
    // A virtual function's identity is the device record its owning module builds from the
    // parent physical function; its own configuration space is not read.
    if (!_KorIsVirtualFunctionLocation(location) && KorReadPciConfigSpace(location, dwords, 16) == KOR_SUCCESS) {
        ids->VendorId = (uint16_t)dwords[0];
        ids->DeviceId = (uint16_t)(dwords[0] >> 16);
        ids->Revision = (uint8_t)dwords[2];
        ids->SubsystemVendorId = (uint16_t)dwords[11];
        ids->SubsystemId = (uint16_t)(dwords[11] >> 16);
        return true;
    }
    KOR_DEVICE device = {};
    return KorGetDeviceInformation(location, &device) == KOR_SUCCESS &&
           KorGetVendorInformationFromKorDevice(&device, ids) == KOR_SUCCESS;
}

bool KorDescribedModuleIsDevice(const KOR_MODULE_DESCRIPTION& module, KOR_DEVICE_LOCATION location) {
    KOR_VENDOR_INFORMATION ids = {};
    return KorModuleIdsFromLocation(location, &ids) && module.IsDeviceFromIds(ids);
}

KOR_STATUS KorDescribedModuleGetMacType(const KOR_MODULE_DESCRIPTION& module, KOR_DEVICE_LOCATION location,
                                        KOR_MAC_TYPE* macType) {
    if (macType == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_VENDOR_INFORMATION ids = {};
    *macType = KorModuleIdsFromLocation(location, &ids) ? module.MacTypeFromIds(ids) : 0;
    return KOR_SUCCESS;
}

KOR_STATUS KorDescribedModuleInitializeAdapter(const KOR_MODULE_DESCRIPTION& module, KOR_DEVICE_LOCATION location,
                                               KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle, uint32_t flags) {
    if (!KorDescribedModuleIsDevice(module, location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    KOR_ADAPTER_HANDLE local = handle;
    return module.InitializeAdapter(location, device, &local, flags);
}

KOR_STATUS KorDescribedModuleGetPortNumber(const KOR_MODULE_DESCRIPTION& module, KOR_ADAPTER_HANDLE handle,
                                           uint32_t* port) {
    if (port == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return module.GetPortNumber(handle, port);
}

bool KorModuleDescriptionIsComplete(const KOR_MODULE_DESCRIPTION& module) {
    return module.IsDeviceFromIds != nullptr && module.MacTypeFromIds != nullptr &&
           module.InitializeAdapter != nullptr && module.GetPortNumber != nullptr;
}

KOR_STATUS KorRegisterDescribedModule(const KOR_MODULE_DESCRIPTION& module, const KOR_MODULE_INTERFACE* moduleInterface,
                                      const KOR_MODULE_FAMILY_SERVICES* services) {
    if (!KorModuleDescriptionIsComplete(module)) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorRegisterModule(module.Id, moduleInterface);
    if (status == KOR_SUCCESS) {
        status = _KorRegisterModuleServices(module.Id, services);
    }
    if (status == KOR_SUCCESS) {
        status = BrunRegisterFamilySlotFiller(module.Id, module.SlotFiller);
    }
    return status;
}
