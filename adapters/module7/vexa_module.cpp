// The module interface of the 100-gigabit family (module id 7): classification from the
// location or from an identity record, the MAC type and the bring-up, and its registration
// with the access layer (with the services the generic libraries ask of the family) and with
// the adapter list (the family's diagnostic slot filler).
#include <cstring>

#include "diag/vexa_diag.h"
#include "kor_ops_logic.h"
#include "kor_pci.h"
#include "vexa_i.h"
#include "vexa_i_internal.h"

namespace {

// The function's first 16 configuration dwords; when configuration space cannot be read
// (a base driver that does not pass it on), the header is built from the access layer's
// device record of the location instead.
bool _KorVexaHeaderFromLocation(KOR_DEVICE_LOCATION location, uint8_t* header) {
    uint32_t dwords[16] = {};
    if (KorReadPciConfigSpace(location, dwords, 16) == KOR_SUCCESS) {
        memcpy(header, dwords, 64);
        return true;
    }
    KOR_DEVICE device = {};
    KOR_VENDOR_INFORMATION ids = {};
    if (KorGetDeviceInformation(location, &device) != KOR_SUCCESS ||
        KorGetVendorInformationFromKorDevice(&device, &ids) != KOR_SUCCESS) {
        return false;
    }
    _KorVexaHeaderFromIds(ids, header);
    return true;
}

bool _KorModule7IsDevice(KOR_DEVICE_LOCATION location) {
    uint8_t header[64];
    return _KorVexaHeaderFromLocation(location, header) && _KorVexaIsDeviceFromPci(header);
}

bool _KorModule7IsDeviceFromIds(KOR_VENDOR_INFORMATION ids) {
    uint8_t header[64];
    _KorVexaHeaderFromIds(ids, header);
    return _KorVexaIsDeviceFromPci(header);
}

KOR_STATUS _KorModule7GetMacType(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType) {
    if (macType == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t header[64];
    *macType = _KorVexaHeaderFromLocation(location, header) ? _KorVexaGetMacTypeFromPci(header) : 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorModule7InitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle,
                                        uint32_t flags) {
    if (!_KorModule7IsDevice(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    KOR_ADAPTER_HANDLE local = handle;
    return _KorVexaInitializeAdapter(location, device, &local, flags);
}

bool _KorModule7IsPresent() { return true; }

uint32_t _KorModule7GetInterfaceVersion() { return KorModuleInterfaceVersions[KOR_VEXA_MODULE_ID]; }

const KOR_MODULE_INTERFACE kModule7 = {
    _KorModule7IsDevice,
    _KorModule7IsDeviceFromIds,
    _KorModule7GetMacType,
    _KorModule7InitializeAdapter,
    _KorVexaGetBrandingString,
    _KorVexaGetBrandingStringFromIds,
    _KorModule7IsPresent,
    _KorModule7GetInterfaceVersion,
    nullptr,
    nullptr,
};

KOR_MAC_TYPE _KorModule7GetMacTypeFromIds(KOR_VENDOR_INFORMATION ids) {
    uint8_t header[64];
    _KorVexaHeaderFromIds(ids, header);
    return _KorVexaGetMacTypeFromPci(header);
}

KOR_STATUS _KorModule7GetPortNumber(KOR_ADAPTER_HANDLE handle, uint32_t* port) {
    if (port == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *port = _KorVexaGetPfNumber(handle);
    return KOR_SUCCESS;
}

const KOR_MODULE_FAMILY_SERVICES kModule7Services = {
    _KorModule7GetMacTypeFromIds,
    _KorModule7GetPortNumber,
};

}  // namespace

const KOR_MODULE_INTERFACE* _KorVexaGetModuleInterface() { return &kModule7; }

KOR_STATUS KorVexaRegisterModule() {
    KOR_STATUS status = _KorRegisterModule(KOR_VEXA_MODULE_ID, _KorVexaGetModuleInterface());
    if (status == KOR_SUCCESS) {
        status = _KorRegisterModuleServices(KOR_VEXA_MODULE_ID, &kModule7Services);
    }
    if (status == KOR_SUCCESS) {
        status = BrunRegisterFamilySlotFiller(KOR_VEXA_MODULE_ID, _BrunVexaInitFunctionPointers);
    }
    return status;
}
