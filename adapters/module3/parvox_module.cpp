// The module interface of the 10-gigabit family (module id 3): its description (classification
// of an identity record, the bring-up, the branding texts, the port number, the diagnostic
// slot filler), from which the common module interface is built, the branding texts
// themselves, and its registration with the access layer and the adapter list.
#include "brun.h"
#include "diag/parvox_diag.h"
#include "kor_module_description.h"
#include "kor_ops_logic.h"
#include "parvox_i.h"
#include "parvox_i_internal.h"
#include "parvox_i_vf.h"

namespace {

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

KOR_STATUS _KorParvoxModuleInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device,
                                             KOR_ADAPTER_HANDLE* handle, uint32_t flags) {
    // A location in the virtual-function form is a virtual function of a parent the module
    // drives; any other is a physical function.
    if (_KorParvoxIsVirtualFunctionLocation(&location)) {
        return _KorParvoxVirtInitializeAdapter(location, device, *handle, flags);
    }
    return _KorParvoxInitializeAdapter(location, device, *handle, flags);
}

KOR_STATUS _KorParvoxModuleGetPortNumber(KOR_ADAPTER_HANDLE handle, uint32_t* port) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *port = context->Hw.bus.func;
    return KOR_SUCCESS;
}

constexpr KOR_MODULE_DESCRIPTION kParvoxModule = {
    KOR_PARVOX_MODULE_ID,          _KorParvoxIsDeviceFromPci,
    _KorParvoxGetMacTypeFromPci,   _KorParvoxModuleInitializeAdapter,
    _KorParvoxGetBrandingString,   _KorParvoxGetBrandingStringFromIds,
    _KorParvoxModuleGetPortNumber, _BrunParvoxInitFunctionPointers,
};

using ParvoxModule = KorDescribedModule<kParvoxModule>;

// The described interface with the family's virtual-function information entry: the device
// record of a virtual function comes from its parent physical function.
constexpr KOR_MODULE_INTERFACE kParvoxInterface = [] {
    KOR_MODULE_INTERFACE moduleInterface = ParvoxModule::Interface;
    moduleInterface.GetVirtualFunctionInfo = _KorParvoxVirtGetParentDeviceInfo;
    return moduleInterface;
}();

}  // namespace

const KOR_MODULE_INTERFACE* _KorParvoxGetModuleInterface() { return &kParvoxInterface; }

KOR_STATUS _KorParvoxGetBrandingString(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length) {
    KOR_VENDOR_INFORMATION ids = {};
    if (!KorModuleIdsFromLocation(location, &ids) || !_KorParvoxIsDeviceFromPci(ids)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    return _KorParvoxBrandingFromIds(ids, buffer, length);
}

KOR_STATUS _KorParvoxGetBrandingStringFromIds(KOR_VENDOR_INFORMATION information, char* buffer, uint32_t* length) {
    return _KorParvoxBrandingFromIds(information, buffer, length);
}

KOR_STATUS KorParvoxRegisterModule() {
    return KorRegisterDescribedModule(kParvoxModule, &kParvoxInterface, &ParvoxModule::Services);
}
