// The module interface of the 40-gigabit family (module id 5): its description (classification
// of an identity record, the bring-up, the branding texts, the port number, the diagnostic
// slot filler), from which the common module interface is built, and its registration with
// the access layer and the adapter list.
#include "diag/selk_diag.h"
#include "kor_module_description.h"
#include "selk_i.h"
#include "selk_i_internal.h"

namespace {

KOR_SELK_PCI_IDS _KorSelkIdsFromVendorInformation(const KOR_VENDOR_INFORMATION& v) {
    return {v.VendorId, v.DeviceId, v.SubsystemVendorId, v.SubsystemId, v.Revision};
}

bool _KorSelkModuleIsDeviceFromIds(const KOR_VENDOR_INFORMATION& ids) {
    return _KorSelkIsDeviceFromPci(_KorSelkIdsFromVendorInformation(ids));
}

KOR_MAC_TYPE _KorSelkModuleMacTypeFromIds(const KOR_VENDOR_INFORMATION& ids) {
    return _KorSelkGetMacTypeFromPci(_KorSelkIdsFromVendorInformation(ids));
}

KOR_STATUS _KorSelkModuleGetPortNumber(KOR_ADAPTER_HANDLE handle, uint32_t* port) {
    *port = _KorSelkGetPfNumber(handle);
    return KOR_SUCCESS;
}

constexpr KOR_MODULE_DESCRIPTION kSelkModule = {
    KOR_SELK_MODULE_ID,          _KorSelkModuleIsDeviceFromIds, _KorSelkModuleMacTypeFromIds,
    _KorSelkInitializeAdapter,   _KorSelkGetBrandingString,     _KorSelkGetBrandingStringFromIds,
    _KorSelkModuleGetPortNumber, _BrunSelkInitFunctionPointers,
};

using SelkModule = KorDescribedModule<kSelkModule>;

}  // namespace

const KOR_MODULE_INTERFACE* _KorSelkGetModuleInterface() { return &SelkModule::Interface; }

KOR_STATUS KorSelkRegisterModule() { return SelkModule::Register(); }
