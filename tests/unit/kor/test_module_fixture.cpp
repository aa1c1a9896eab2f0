#include "test_module_fixture.h"

#include "host/host.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_pci.h"

namespace kortest {
namespace {

TestModuleState gState;

bool _TestIsDevice(KOR_DEVICE_LOCATION location) {
    uint32_t config[16] = {};
    if (KorReadPciConfigSpace(location, config, 16) != KOR_SUCCESS) {
        return false;
    }
    return (config[0] & 0xFFFF) == KOR_MAKER_VENDOR_ID && (config[0] >> 16) == gState.DeviceId;
}

bool _TestIsDeviceFromIds(KOR_VENDOR_INFORMATION information) {
    return information.VendorId == KOR_MAKER_VENDOR_ID && information.DeviceId == gState.DeviceId;
}

KOR_STATUS _TestGetMacType(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType) {
    *macType = _TestIsDevice(location) ? kTestMacType : 0;
    return KOR_SUCCESS;
}

KOR_STATUS _TestStop(KOR_ADAPTER_HANDLE) {
    gState.StopCalls++;
    return gState.SlotResult;
}
KOR_STATUS _TestStart(KOR_ADAPTER_HANDLE) {
    gState.StartCalls++;
    return gState.SlotResult;
}
KOR_STATUS _TestReset(KOR_ADAPTER_HANDLE) {
    gState.ResetCalls++;
    return gState.SlotResult;
}
uint32_t _TestModuleId(KOR_ADAPTER_HANDLE) { return kTestModuleNumber; }
KOR_STATUS _TestRelease(KOR_ADAPTER_HANDLE h) {
    gState.ReleaseCalls++;
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    KOR_FREE(adapter->ModuleContext);
    adapter->ModuleContext = nullptr;
    return KOR_SUCCESS;
}

KOR_STATUS _TestInitialize(KOR_DEVICE_LOCATION location, KOR_DEVICE*, KOR_ADAPTER_HANDLE h, uint32_t flags) {
    gState.LastFlags = flags;
    if (!_TestIsDevice(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    if (gState.InitializeResult != KOR_SUCCESS) {
        return gState.InitializeResult;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    adapter->MacType = kTestMacType;
    adapter->ModuleContext = KOR_ALLOCATE(64);
    if (gState.FillSlots) {
        adapter->Operations.StopAdapter = _TestStop;
        adapter->Operations.StartAdapter = _TestStart;
        adapter->Operations.ResetAdapter = _TestReset;
        adapter->Operations.GetModuleId = _TestModuleId;
    }
    adapter->Operations.ReleaseAdapter = _TestRelease;
    return KOR_SUCCESS;
}

bool _TestIsPresent() { return true; }
uint32_t _TestInterfaceVersion() {
    return gState.InterfaceVersion != 0 ? gState.InterfaceVersion : KorModuleInterfaceVersions[kTestModuleId];
}

const KOR_MODULE_INTERFACE kTestInterface = {
    _TestIsDevice, _TestIsDeviceFromIds, _TestGetMacType,       _TestInitialize, nullptr,
    nullptr,       _TestIsPresent,       _TestInterfaceVersion, nullptr,         nullptr,
};

}  // namespace

TestModuleState& testModule() { return gState; }
const KOR_MODULE_INTERFACE* testModuleInterface() { return &kTestInterface; }

KOR_DEVICE_LOCATION Location(uint8_t bus, uint8_t device, uint8_t function) {
    KOR_DEVICE_LOCATION l{};
    l.Bus = bus;
    l.DeviceFunction = KorMakeDeviceFunction(device, function);
    return l;
}

void AdapterHost::SetUp() {
    SimulatedHostTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartOs(hostsim::Host::preset("default")));
    gState = TestModuleState{};
    savedModule_ = _KorGetRegisteredModule(kTestModuleId);
    ASSERT_EQ(_KorRegisterModule(kTestModuleId, &kTestInterface), KOR_SUCCESS);
}

void AdapterHost::TearDown() {
    _KorRegisterModule(kTestModuleId, savedModule_);
    SimulatedHostTest::TearDown();
}

}  // namespace kortest
