// The module interface of the gigabit family (module id 0): classification from the location
// or from an identity record, the MAC type and the bring-up, and its registration with the
// access layer (with the services the generic libraries ask of the family), with the shared
// code (its I/O-port register window) and with the adapter list (the family's diagnostic slot
// filler).
#include "diag/tremix_diag.h"
#include "kor_ops_logic.h"
#include "kor_pci.h"
#include "shared/gemlo_osdep.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

// The function's identity from its configuration header; when configuration space cannot be
// read (a base driver that does not pass it on), from the access layer's device record.
bool _KorTremixIdsFromLocation(KOR_DEVICE_LOCATION location, KOR_VENDOR_INFORMATION* ids) {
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

bool _KorModule0IsDevice(KOR_DEVICE_LOCATION location) {
    KOR_VENDOR_INFORMATION ids = {};
    return _KorTremixIdsFromLocation(location, &ids) && _KorTremixIsDeviceFromPci(&ids);
}

bool _KorModule0IsDeviceFromIds(KOR_VENDOR_INFORMATION information) { return _KorTremixIsDeviceFromPci(&information); }

KOR_STATUS _KorModule0GetMacType(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType) {
    if (macType == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_VENDOR_INFORMATION ids = {};
    *macType = _KorTremixIdsFromLocation(location, &ids) && _KorTremixIsDeviceFromPci(&ids)
                   ? _KorTremixGetMacIdFromPci(ids, nullptr)
                   : 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorModule0InitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle,
                                        uint32_t flags) {
    if (!_KorModule0IsDevice(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    KOR_ADAPTER_HANDLE local = handle;
    return _KorTremixInitializeAdapter(location, device, &local, flags);
}

bool _KorModule0IsPresent() { return true; }

uint32_t _KorModule0GetInterfaceVersion() { return KorModuleInterfaceVersions[KOR_TREMIX_MODULE_ID]; }

const KOR_MODULE_INTERFACE kModule0 = {
    _KorModule0IsDevice,
    _KorModule0IsDeviceFromIds,
    _KorModule0GetMacType,
    _KorModule0InitializeAdapter,
    _KorTremixGetBrandingString,
    _KorTremixGetBrandingStringFromIds,
    _KorModule0IsPresent,
    _KorModule0GetInterfaceVersion,
    nullptr,
    nullptr,
};

KOR_MAC_TYPE _KorModule0GetMacTypeFromIds(KOR_VENDOR_INFORMATION information) {
    return _KorTremixIsDeviceFromPci(&information) ? _KorTremixGetMacIdFromPci(information, nullptr) : 0;
}

KOR_STATUS _KorModule0GetPortNumber(KOR_ADAPTER_HANDLE handle, uint32_t* port) {
    if (port == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *port = context->Hw.bus.func;
    return KOR_SUCCESS;
}

const KOR_MODULE_FAMILY_SERVICES kModule0Services = {
    _KorModule0GetMacTypeFromIds,
    _KorModule0GetPortNumber,
};

}  // namespace

const KOR_MODULE_INTERFACE* _KorTremixGetModuleInterface() { return &kModule0; }

KOR_STATUS KorTremixRegisterModule() {
    KOR_STATUS status = _KorRegisterModule(KOR_TREMIX_MODULE_ID, _KorTremixGetModuleInterface());
    if (status == KOR_SUCCESS) {
        status = _KorRegisterModuleServices(KOR_TREMIX_MODULE_ID, &kModule0Services);
    }
    if (status == KOR_SUCCESS) {
        gemlo_set_port_io_window(_KorTremixReadRegisterPortIo, _KorTremixWriteRegisterPortIo);
        status = BrunRegisterFamilySlotFiller(KOR_TREMIX_MODULE_ID, _BrunTremixInitFunctionPointers);
    }
    return status;
}
