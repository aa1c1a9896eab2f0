// The module interface of the 10-gigabit family (module id 3): classification from the
// location or from an identity record, the MAC type and the bring-up, and its registration
// with the access layer (with the services the generic libraries ask of the family) and with
// the adapter list (the family's diagnostic slot filler).
#include "brun.h"
#include "diag/parvox_diag.h"
#include "kor_ops_logic.h"
#include "kor_pci.h"
#include "parvox_i.h"
#include "parvox_i_internal.h"

namespace {

// The function's identity from its configuration header; when configuration space cannot be
// read (a base driver that does not pass it on), from the access layer's device record.
bool _KorParvoxIdsFromLocation(KOR_DEVICE_LOCATION location, KOR_VENDOR_INFORMATION* ids) {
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
    return KorGetDeviceInformation(location, &device) == KOR_SUCCESS &&
           KorGetVendorInformationFromKorDevice(&device, ids) == KOR_SUCCESS;
}

// The family's names by generation: the embedded pair are connections, the others controllers.
const char* _KorParvoxBrandingName(KOR_MAC_TYPE macType) {
    switch (macType) {
    case KOR_MAC_TYPE_PARVOX_TQF_X:
    case KOR_MAC_TYPE_PARVOX_TQF_A: return "Ethernet Connection 10G";
    case KOR_MAC_TYPE_PARVOX_OTHER: return "Ethernet Virtual Function 10G";
    default: return "Ethernet Controller 10G";
    }
}

KOR_STATUS _KorParvoxBrandingFromIds(const KOR_VENDOR_INFORMATION& ids, char* buffer, uint32_t* length) {
    const KOR_MAC_TYPE macType = _KorParvoxGetMacTypeFromPci(ids);
    // One row for the device when the family drives it; none (the unknown name) otherwise.
    const KOR_BRANDING_ENTRY row = {
        KOR_MAKER_VENDOR_ID, ids.DeviceId, 0xFFFF, 0xFFFF, 0xFF, 0, _KorParvoxBrandingName(macType), ""};
    return _KorGetBrandingStringFromIdsTable(&ids, buffer, length, &row, macType != 0 ? 1 : 0);
}

bool _KorModule3IsDevice(KOR_DEVICE_LOCATION location) {
    KOR_VENDOR_INFORMATION ids = {};
    return _KorParvoxIdsFromLocation(location, &ids) && _KorParvoxIsDeviceFromPci(ids);
}

bool _KorModule3IsDeviceFromIds(KOR_VENDOR_INFORMATION information) { return _KorParvoxIsDeviceFromPci(information); }

KOR_STATUS _KorModule3GetMacType(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType) {
    if (macType == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_VENDOR_INFORMATION ids = {};
    *macType = _KorParvoxIdsFromLocation(location, &ids) ? _KorParvoxGetMacTypeFromPci(ids) : 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorModule3InitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle,
                                        uint32_t flags) {
    if (!_KorModule3IsDevice(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    return _KorParvoxInitializeAdapter(location, device, handle, flags);
}

bool _KorModule3IsPresent() { return true; }

uint32_t _KorModule3GetInterfaceVersion() { return KorModuleInterfaceVersions[KOR_PARVOX_MODULE_ID]; }

const KOR_MODULE_INTERFACE kModule3 = {
    _KorModule3IsDevice,
    _KorModule3IsDeviceFromIds,
    _KorModule3GetMacType,
    _KorModule3InitializeAdapter,
    _KorParvoxGetBrandingString,
    _KorParvoxGetBrandingStringFromIds,
    _KorModule3IsPresent,
    _KorModule3GetInterfaceVersion,
    nullptr,
    nullptr,
};

KOR_MAC_TYPE _KorModule3GetMacTypeFromIds(KOR_VENDOR_INFORMATION information) {
    return _KorParvoxGetMacTypeFromPci(information);
}

KOR_STATUS _KorModule3GetPortNumber(KOR_ADAPTER_HANDLE handle, uint32_t* port) {
    if (port == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *port = context->Hw.bus.func;
    return KOR_SUCCESS;
}

const KOR_MODULE_FAMILY_SERVICES kModule3Services = {
    _KorModule3GetMacTypeFromIds,
    _KorModule3GetPortNumber,
};

}  // namespace

const KOR_MODULE_INTERFACE* _KorParvoxGetModuleInterface() { return &kModule3; }

KOR_STATUS _KorParvoxGetBrandingString(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length) {
    KOR_VENDOR_INFORMATION ids = {};
    if (!_KorParvoxIdsFromLocation(location, &ids) || !_KorParvoxIsDeviceFromPci(ids)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    return _KorParvoxBrandingFromIds(ids, buffer, length);
}

KOR_STATUS _KorParvoxGetBrandingStringFromIds(KOR_VENDOR_INFORMATION information, char* buffer, uint32_t* length) {
    return _KorParvoxBrandingFromIds(information, buffer, length);
}

KOR_STATUS KorParvoxRegisterModule() {
    KOR_STATUS status = _KorRegisterModule(KOR_PARVOX_MODULE_ID, _KorParvoxGetModuleInterface());
    if (status == KOR_SUCCESS) {
        status = _KorRegisterModuleServices(KOR_PARVOX_MODULE_ID, &kModule3Services);
    }
    if (status == KOR_SUCCESS) {
        status = BrunRegisterFamilySlotFiller(KOR_PARVOX_MODULE_ID, _BrunParvoxInitFunctionPointers);
    }
    return status;
}
