// A small test module for the adapter-list tests on a simulated host: it recognises two
// device ids of the maker as gigabit functions, gives the opened adapter a MAC reader, and
// its slot filler sets one diagnostic slot that counts its calls.
#pragma once

#include <cstring>

#include "vosk_mac_types.h"
#include "brun.h"
#include "kor_adapter.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"

namespace brun_test {

constexpr uint16_t kClaimedA = 0x1521;
constexpr uint16_t kClaimedB = 0x1572;

inline bool ClaimsIds(KOR_VENDOR_INFORMATION information) {
    return information.VendorId == KOR_MAKER_VENDOR_ID &&
           (information.DeviceId == kClaimedA || information.DeviceId == kClaimedB);
}

inline bool ClaimsLocation(KOR_DEVICE_LOCATION location) {
    KOR_DEVICE device = {};
    if (KorGetDeviceInformation(location, &device) != KOR_SUCCESS) {
        return false;
    }
    KOR_VENDOR_INFORMATION information = {device.VendorId, device.DeviceId, device.SubsystemVendorId,
                                          device.SubsystemId, device.Revision};
    return ClaimsIds(information);
}

inline KOR_STATUS GetMacType(KOR_DEVICE_LOCATION, KOR_MAC_TYPE* macType) {
    *macType = KorMakeMacType(KOR_TREMIX_MODULE_ID, 34);
    return KOR_SUCCESS;
}

inline KOR_STATUS ReadMac(KOR_ADAPTER_HANDLE, uint8_t* mac) {
    const uint8_t address[6] = {0x00, 0x1B, 0x21, 0x0A, 0x0B, 0x0C};
    memcpy(mac, address, sizeof(address));
    return KOR_SUCCESS;
}

inline KOR_STATUS Initialize(KOR_DEVICE_LOCATION, KOR_DEVICE*, KOR_ADAPTER_HANDLE handle, uint32_t) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    adapter->MacType = KorMakeMacType(KOR_TREMIX_MODULE_ID, 34);
    adapter->Operations.ReadAdapterMacAddress = ReadMac;
    return KOR_SUCCESS;
}

inline bool Present() { return true; }
inline uint32_t InterfaceVersion() { return KorModuleInterfaceVersions[KOR_TREMIX_MODULE_ID]; }

inline const KOR_MODULE_INTERFACE kTestModule = {
    ClaimsLocation, ClaimsIds, GetMacType, Initialize, nullptr, nullptr, Present, InterfaceVersion, nullptr, nullptr,
};

// Calls of the diagnostic-state slot since the module was last registered.
inline int g_stateCalls = 0;

inline KOR_STATUS SetState(BRUN_ADAPTER_NODE* node, uint32_t) {
    g_stateCalls++;
    node->PreferredLoopbackMode = 3;
    return KOR_SUCCESS;
}

inline KOR_STATUS FillSlots(BRUN_ADAPTER_NODE* node) {
    node->Diagnostics.BrunFuncSetDiagnosticState = SetState;
    return KOR_SUCCESS;
}

// Registers the module and its slot filler for the gigabit family, and takes them away.
inline void RegisterTestModule() {
    _KorRegisterModule(KOR_TREMIX_MODULE_ID, &kTestModule);
    BrunRegisterFamilySlotFiller(KOR_TREMIX_MODULE_ID, FillSlots);
    g_stateCalls = 0;
}

inline void UnregisterTestModule() {
    BrunRegisterFamilySlotFiller(KOR_TREMIX_MODULE_ID, nullptr);
    _KorRegisterModule(KOR_TREMIX_MODULE_ID, nullptr);
}

}  // namespace brun_test
