// The module interface of the 100-gigabit family (module id 7): its description
// (classification of an identity record, the bring-up, the branding texts, the port number,
// the diagnostic slot filler), from which the common module interface is built, and its
// registration with the access layer and the adapter list.
#include "diag/vexa_diag.h"
#include "kor_module_description.h"
#include "vexa_i.h"
#include "vexa_i_internal.h"

namespace {

// The family classifies a configuration header; only its identity fields count.
KOR_MAC_TYPE _KorVexaModuleMacTypeFromIds(const KOR_VENDOR_INFORMATION& ids) {
    uint8_t header[64];
    _KorVexaHeaderFromIds(ids, header);
    return _KorVexaGetMacTypeFromPci(header);
}

bool _KorVexaModuleIsDeviceFromIds(const KOR_VENDOR_INFORMATION& ids) {
    uint8_t header[64];
    _KorVexaHeaderFromIds(ids, header);
    return _KorVexaIsDeviceFromPci(header);
}

KOR_STATUS _KorVexaModuleGetPortNumber(KOR_ADAPTER_HANDLE handle, uint32_t* port) {
    *port = _KorVexaGetPfNumber(handle);
    return KOR_SUCCESS;
}

constexpr KOR_MODULE_DESCRIPTION kVexaModule = {
    KOR_VEXA_MODULE_ID,          _KorVexaModuleIsDeviceFromIds, _KorVexaModuleMacTypeFromIds,
    _KorVexaInitializeAdapter,   _KorVexaGetBrandingString,     _KorVexaGetBrandingStringFromIds,
    _KorVexaModuleGetPortNumber, _BrunVexaInitFunctionPointers,
};

using VexaModule = KorDescribedModule<kVexaModule>;

}  // namespace

const KOR_MODULE_INTERFACE* _KorVexaGetModuleInterface() { return &VexaModule::Interface; }

KOR_STATUS KorVexaRegisterModule() { return VexaModule::Register(); }
