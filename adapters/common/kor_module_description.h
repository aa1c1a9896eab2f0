// The module interface and family services a family module gives the access layer's module
// registry, built from a small description of the family: the family's classification of an
// identity record, its bring-up, its branding texts, its port number and its diagnostic slot
// filler. What every module does the same way around these (reading the identity of a PCI
// location, refusing a location that is not the family's, the presence and interface-version
// answers, the registration with the access layer and the adapter list) is here once.
#pragma once

#include "brun.h"
#include "kor_adapter.h"

struct KOR_MODULE_DESCRIPTION {
    KOR_MODULE_ID Id;
    // Whether the family drives a device of these ids.
    bool (*IsDeviceFromIds)(const KOR_VENDOR_INFORMATION& ids);
    // The MAC type the family gives a device of these ids; 0 when it is not the family's.
    KOR_MAC_TYPE (*MacTypeFromIds)(const KOR_VENDOR_INFORMATION& ids);
    // Brings up an adapter of the family at the location (already known to be the family's);
    // the handle is the caller's copy.
    KOR_STATUS(*InitializeAdapter)
    (KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE* handle, uint32_t flags);
    KOR_STATUS (*GetBrandingString)(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length);
    KOR_STATUS (*GetBrandingStringFromIds)(KOR_VENDOR_INFORMATION information, char* buffer, uint32_t* length);
    // The port (physical-function) number of an open adapter of the family; `port` is not null.
    KOR_STATUS (*GetPortNumber)(KOR_ADAPTER_HANDLE handle, uint32_t* port);
    // The family's diagnostic slot filler, registered with the adapter list.
    BRUN_FAMILY_SLOT_FILLER SlotFiller;
};

// The identity of the function at a location from its configuration header (a location in the
// virtual-function form: from its device record alone); when
// configuration space cannot be read (a base driver that does not pass it on), from the access
// layer's device record. False when neither answers.
bool KorModuleIdsFromLocation(KOR_DEVICE_LOCATION location, KOR_VENDOR_INFORMATION* ids);

// The interface and service operations of a described module, each a plain function of the
// description.
bool KorDescribedModuleIsDevice(const KOR_MODULE_DESCRIPTION& module, KOR_DEVICE_LOCATION location);
KOR_STATUS KorDescribedModuleGetMacType(const KOR_MODULE_DESCRIPTION& module, KOR_DEVICE_LOCATION location,
                                        KOR_MAC_TYPE* macType);
KOR_STATUS KorDescribedModuleInitializeAdapter(const KOR_MODULE_DESCRIPTION& module, KOR_DEVICE_LOCATION location,
                                               KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle, uint32_t flags);
KOR_STATUS KorDescribedModuleGetPortNumber(const KOR_MODULE_DESCRIPTION& module, KOR_ADAPTER_HANDLE handle,
                                           uint32_t* port);
// Whether the description has every member the operations above call without a check:
// IsDeviceFromIds, MacTypeFromIds, InitializeAdapter and GetPortNumber. The branding texts go
// to the interface as they are and the slot filler to the adapter list (the access layer and
// the adapter list take a null one as "cannot tell" or "nothing to fill").
bool KorModuleDescriptionIsComplete(const KOR_MODULE_DESCRIPTION& module);
// Installs the module's interface and services at its id, then its slot filler with the
// adapter list; the first failure ends it. An incomplete description
// (KorModuleDescriptionIsComplete) is refused with 1 before anything is installed, so the id
// keeps what it had.
KOR_STATUS KorRegisterDescribedModule(const KOR_MODULE_DESCRIPTION& module, const KOR_MODULE_INTERFACE* moduleInterface,
                                      const KOR_MODULE_FAMILY_SERVICES* services);

// The registry's records of one described module. The registry's operations take no context,
// so each described module gets its own set of functions, bound to its description here.
template <const KOR_MODULE_DESCRIPTION& Module>
struct KorDescribedModule {
    static bool IsDevice(KOR_DEVICE_LOCATION location) { return KorDescribedModuleIsDevice(Module, location); }
    static bool IsDeviceFromIds(KOR_VENDOR_INFORMATION information) { return Module.IsDeviceFromIds(information); }
    static KOR_STATUS GetMacType(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType) {
        return KorDescribedModuleGetMacType(Module, location, macType);
    }
    static KOR_STATUS InitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle,
                                        uint32_t flags) {
        return KorDescribedModuleInitializeAdapter(Module, location, device, handle, flags);
    }
    static bool IsPresent() { return true; }
    static uint32_t GetInterfaceVersion() { return KorModuleInterfaceVersions[Module.Id]; }
    static KOR_MAC_TYPE MacTypeFromIds(KOR_VENDOR_INFORMATION information) {
        return Module.MacTypeFromIds(information);
    }
    static KOR_STATUS GetPortNumber(KOR_ADAPTER_HANDLE handle, uint32_t* port) {
        return KorDescribedModuleGetPortNumber(Module, handle, port);
    }

    static constexpr KOR_MODULE_INTERFACE Interface = {
        IsDevice,          IsDeviceFromIds,          GetMacType,
        InitializeAdapter, Module.GetBrandingString, Module.GetBrandingStringFromIds,
        IsPresent,         GetInterfaceVersion,      nullptr,
        nullptr,
    };
    static constexpr KOR_MODULE_FAMILY_SERVICES Services = {MacTypeFromIds, GetPortNumber};

    static KOR_STATUS Register() { return KorRegisterDescribedModule(Module, &Interface, &Services); }
};
