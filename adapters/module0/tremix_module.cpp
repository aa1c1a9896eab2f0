// The module interface of the gigabit family (module id 0): its description (classification
// of an identity record, the bring-up, the branding texts, the port number, the diagnostic
// slot filler), from which the common module interface is built, and its registration with
// the access layer, with the shared code (its I/O-port register window) and with the adapter
// list.
#include "diag/tremix_diag.h"
#include "kor_module_description.h"
#include "shared/gemlo_osdep.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"
#include "tremix_i_vf.h"

namespace {

bool _KorTremixModuleIsDeviceFromIds(const KOR_VENDOR_INFORMATION& ids) { return _KorTremixIsDeviceFromPci(&ids); }

KOR_MAC_TYPE _KorTremixModuleMacTypeFromIds(const KOR_VENDOR_INFORMATION& ids) {
    return _KorTremixIsDeviceFromPci(&ids) ? _KorTremixGetMacIdFromPci(ids, nullptr) : 0;
}

KOR_STATUS _KorTremixModuleGetPortNumber(KOR_ADAPTER_HANDLE handle, uint32_t* port) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *port = context->Hw.bus.func;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixModuleInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device,
                                             KOR_ADAPTER_HANDLE* handle, uint32_t flags) {
    // A location in the virtual-function form is a virtual function of a parent the module
    // drives; any other is a physical function (or a virtual function the host lists itself).
    if (_KorTremixIsVirtualFunctionLocation(&location)) {
        return handle != nullptr ? _KorTremixVirtInitializeAdapter(location, device, *handle, flags)
                                 : KOR_INVALID_PARAMETER;
    }
    return _KorTremixInitializeAdapter(location, device, handle, flags);
}

constexpr KOR_MODULE_DESCRIPTION kTremixModule = {
    KOR_TREMIX_MODULE_ID,          _KorTremixModuleIsDeviceFromIds,   _KorTremixModuleMacTypeFromIds,
    _KorTremixModuleInitializeAdapter, _KorTremixGetBrandingString,   _KorTremixGetBrandingStringFromIds,
    _KorTremixModuleGetPortNumber, _BrunTremixInitFunctionPointers,
};

using TremixModule = KorDescribedModule<kTremixModule>;

// The described interface with the family's virtual-function information entry: the device
// record of a virtual function comes from its parent physical function.
constexpr KOR_MODULE_INTERFACE kTremixInterface = [] {
    KOR_MODULE_INTERFACE moduleInterface = TremixModule::Interface;
    moduleInterface.GetVirtualFunctionInfo = _KorTremixVirtGetParentDeviceInfo;
    return moduleInterface;
}();

}  // namespace

const KOR_MODULE_INTERFACE* _KorTremixGetModuleInterface() { return &kTremixInterface; }

KOR_STATUS KorTremixRegisterModule() {
    gemlo_set_port_io_window(_KorTremixReadRegisterPortIo, _KorTremixWriteRegisterPortIo);
    return KorRegisterDescribedModule(kTremixModule, &kTremixInterface, &TremixModule::Services);
}
