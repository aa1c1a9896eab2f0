// The module interface of the 40-gigabit family (module id 5): classification from the
// location or from an identity record, the MAC type and the bring-up, and its registration
// with the access layer (with the services the generic libraries ask of the family) and with
// the adapter list (the family's diagnostic slot filler).
#include <cstring>

#include "diag/selk_diag.h"
#include "kor_ops_logic.h"
#include "kor_pci.h"
#include "selk_i.h"
#include "selk_i_internal.h"

namespace {

KOR_SELK_PCI_IDS _KorSelkIdsFromVendorInformation(const KOR_VENDOR_INFORMATION& v) {
    return {v.VendorId, v.DeviceId, v.SubsystemVendorId, v.SubsystemId, v.Revision};
}

// The function's identity from its configuration header; when configuration space cannot be
// read (a base driver that does not pass it on), from the access layer's device record.
bool _KorSelkIdsFromLocation(KOR_DEVICE_LOCATION location, KOR_SELK_PCI_IDS* ids) {
    uint32_t dwords[16] = {};
    if (KorReadPciConfigSpace(location, dwords, 16) == KOR_SUCCESS) {
        ids->VendorId = (uint16_t)dwords[0];
        ids->DeviceId = (uint16_t)(dwords[0] >> 16);
        ids->Revision = (uint8_t)dwords[2];
        ids->SubsystemVendorId = (uint16_t)dwords[11];
        ids->SubsystemId = (uint16_t)(dwords[11] >> 16);
        return true;
    }
    KOR_DEVICE device = {};
    KOR_VENDOR_INFORMATION information = {};
    if (KorGetDeviceInformation(location, &device) != KOR_SUCCESS ||
        KorGetVendorInformationFromKorDevice(&device, &information) != KOR_SUCCESS) {
        return false;
    }
    *ids = _KorSelkIdsFromVendorInformation(information);
    return true;
}

bool _KorModule5IsDevice(KOR_DEVICE_LOCATION location) {
    KOR_SELK_PCI_IDS ids = {};
    return _KorSelkIdsFromLocation(location, &ids) && _KorSelkIsDeviceFromPci(ids);
}

bool _KorModule5IsDeviceFromIds(KOR_VENDOR_INFORMATION information) {
    return _KorSelkIsDeviceFromPci(_KorSelkIdsFromVendorInformation(information));
}

KOR_STATUS _KorModule5GetMacType(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType) {
    if (macType == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_SELK_PCI_IDS ids = {};
    *macType = _KorSelkIdsFromLocation(location, &ids) ? _KorSelkGetMacTypeFromPci(ids) : 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorModule5InitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle,
                                        uint32_t flags) {
    if (!_KorModule5IsDevice(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    KOR_ADAPTER_HANDLE local = handle;
    return _KorSelkInitializeAdapter(location, device, &local, flags);
}

bool _KorModule5IsPresent() { return true; }

uint32_t _KorModule5GetInterfaceVersion() { return KorModuleInterfaceVersions[KOR_SELK_MODULE_ID]; }

const KOR_MODULE_INTERFACE kModule5 = {
    _KorModule5IsDevice,
    _KorModule5IsDeviceFromIds,
    _KorModule5GetMacType,
    _KorModule5InitializeAdapter,
    _KorSelkGetBrandingString,
    _KorSelkGetBrandingStringFromIds,
    _KorModule5IsPresent,
    _KorModule5GetInterfaceVersion,
    nullptr,
    nullptr,
};

KOR_MAC_TYPE _KorModule5GetMacTypeFromIds(KOR_VENDOR_INFORMATION information) {
    return _KorSelkGetMacTypeFromPci(_KorSelkIdsFromVendorInformation(information));
}

KOR_STATUS _KorModule5GetPortNumber(KOR_ADAPTER_HANDLE handle, uint32_t* port) {
    if (port == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *port = _KorSelkGetPfNumber(handle);
    return KOR_SUCCESS;
}

const KOR_MODULE_FAMILY_SERVICES kModule5Services = {
    _KorModule5GetMacTypeFromIds,
    _KorModule5GetPortNumber,
};

}  // namespace

const KOR_MODULE_INTERFACE* _KorSelkGetModuleInterface() { return &kModule5; }

KOR_STATUS KorSelkRegisterModule() {
    KOR_STATUS status = _KorRegisterModule(KOR_SELK_MODULE_ID, _KorSelkGetModuleInterface());
    if (status == KOR_SUCCESS) {
        status = _KorRegisterModuleServices(KOR_SELK_MODULE_ID, &kModule5Services);
    }
    if (status == KOR_SUCCESS) {
        status = BrunRegisterFamilySlotFiller(KOR_SELK_MODULE_ID, _BrunSelkInitFunctionPointers);
    }
    return status;
}
