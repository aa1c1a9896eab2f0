#include "parvox_mac_types.h"
#include "test_parvox_fixture.h"

#include <cstdio>

#include "host/active_host.h"
#include "host/host.h"
#include "host/virtual_clock.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "model/parvox/parvox_model.h"
#include "shared/parvox_api.h"
#include "shared/parvox_mac.h"
#include "shared/parvox_phy.h"

namespace parvoxtest {
namespace {

constexpr uint32_t kWindow = 0x20000;  // the smallest register window of the family
RegisterCounts gCounts;
uint32_t gMacType = 0;

KOR_STATUS _Read(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    gCounts.reads++;
    gCounts.readsOf[offset]++;
    *value = KorReadRegister32Ex(adapter, adapter->RegisterBase + offset);
    return KOR_SUCCESS;
}

KOR_STATUS _Write(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    gCounts.writes++;
    gCounts.writesOf[offset]++;
    if (offset == gCounts.logged) {
        gCounts.log.push_back(value);
    }
    return KorWriteRegister32Ex(adapter, adapter->RegisterBase + offset, value) ? KOR_SUCCESS : 1;
}

bool _Claims(KOR_DEVICE_LOCATION location) { return location.Bus == kBus; }
KOR_STATUS _MacType(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType) {
    *macType = _Claims(location) ? 0x30000 | gMacType : 0;
    return KOR_SUCCESS;
}
KOR_STATUS _Initialize(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle, uint32_t) {
    if (!_Claims(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    adapter->MacType = 0x30000 | gMacType;
    const uint64_t physical = device != nullptr ? KorGetDeviceBarAddress(device, 0, 2) : 0;
    void* mapped = nullptr;
    uint32_t length = kWindow;
    if (physical == 0 || KorMmapAddress(&mapped, physical, &length) != KOR_SUCCESS) {
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    adapter->RegisterBase = (uintptr_t)mapped;
    adapter->Operations.ReadMacRegister32 = _Read;
    adapter->Operations.WriteMacRegister32 = _Write;
    return KOR_SUCCESS;
}
bool _Present() { return true; }
uint32_t _InterfaceVersion() { return KorModuleInterfaceVersions[KOR_PARVOX_MODULE_ID]; }
const KOR_MODULE_INTERFACE kInterface = {_Claims, nullptr,  _MacType,          _Initialize, nullptr,
                                         nullptr, _Present, _InterfaceVersion, nullptr,     nullptr};

KOR_DEVICE_LOCATION _Location() {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = kBus;
    return location;
}

}  // namespace

void ParvoxTest::Start(const FunctionSpec& spec, bool toolDriver) {
    gMacType = spec.macType;
    char location[16];
    snprintf(location, sizeof(location), "0000:%02x:00.0", kBus);
    char device[8];
    snprintf(device, sizeof(device), "0x%04X", spec.deviceId);
    nlohmann::json function = {{"location", location},
                               {"family", "10g"},
                               {"device_id", device},
                               {"mac_type", std::to_string(spec.macType)},
                               {"driver", "parvoxn"},
                               {"interface", "vmnic1"},
                               {"mac_address", "00:1e:6c:12:34:56"}};
    for (auto it = spec.extra.begin(); it != spec.extra.end(); ++it) {
        function[it.key()] = it.value();
    }
    nlohmann::json description = {
        {"settings",
         {{"time_mode", "virtual"}, {"loaded_drivers", {"parvoxn"}}, {"driver_versions", {{"parvoxn", "1.13.1.0"}}}}},
        {"functions", {function}}};
    if (toolDriver) {
        description["settings"]["tool_driver"] = {
            {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
    }
    ASSERT_NO_FATAL_FAILURE(StartOs(description));
    if (toolDriver) {
        ASSERT_EQ(KorInitializeZtDriverConnection(false), KOR_SUCCESS);
        ASSERT_TRUE(_KorOsSpecIsZtDriverConnected());
        _KorOsSpecSetZtDriverMode();
        toolDriver_ = true;
    }
    ASSERT_EQ(_KorRegisterModule(KOR_PARVOX_MODULE_ID, &kInterface), KOR_SUCCESS);
    registered_ = true;
    ASSERT_EQ(KorInitializeAdapter(_Location(), nullptr, &handle_, 0), KOR_SUCCESS);

    hw = {};
    hw.adapter = handle_;
    hw.vendor_id = KOR_MAKER_VENDOR_ID;
    hw.device_id = spec.deviceId;
    ASSERT_EQ(parvox_set_mac_type(&hw), PARVOX_SUCCESS);
    ASSERT_EQ(parvox_init_phy_ops_generic(&hw), PARVOX_SUCCESS);
    ASSERT_EQ(parvox_init_ops_generic(&hw), PARVOX_SUCCESS);
    ResetCounts();
}

void ParvoxTest::Stop() {
    if (handle_ != nullptr) {
        EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        handle_ = nullptr;
    }
    if (registered_) {
        _KorRegisterModule(KOR_PARVOX_MODULE_ID, nullptr);
        registered_ = false;
    }
    if (toolDriver_) {
        _KorOsSpecExitZtDriver();
        toolDriver_ = false;
    }
    if (started_) {
        StopOs();
    }
}

void ParvoxTest::TearDown() {
    Stop();
    SimulatedHostTest::TearDown();
}

hostsim::parvox::EepromStore& ParvoxTest::Chip() {
    return static_cast<hostsim::parvox::ParvoxModel&>(function().model()).eeprom();
}

uint16_t ParvoxTest::EepromWord(uint32_t word) { return Chip().word(word); }

void ParvoxTest::SetEepromWord(uint32_t word, uint16_t value) { Chip().setWord(word, value); }

uint64_t ParvoxTest::NowUs() { return KorGetTimeStamp() / 1000; }

uint64_t ParvoxTest::VirtualUs() { return hostsim::VirtualClock(dir()).offsetNs() / 1000; }

hostsim::Function& ParvoxTest::function() {
    hostsim::PciLocation location;
    location.bus = kBus;
    return *host().function(location);
}

uint32_t ParvoxTest::Reg(uint32_t offset) {
    uint32_t value = 0;
    EXPECT_TRUE(function().readRegister(offset, &value));
    return value;
}

void ParvoxTest::SetReg(uint32_t offset, uint32_t value) { EXPECT_TRUE(function().writeRegister(offset, value)); }

uint32_t ParvoxTest::PeekSoftwareSemaphore() {
    const uint32_t offset = hw.reg_map->entry[PARVOX_MAP_SWSM];
    const uint32_t value = Reg(offset);
    if ((value & 1) == 0) {
        SetReg(offset, value);
    }
    return value;
}

void ParvoxTest::SetKnob(const std::string& knob, int64_t value) {
    function().update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
}

RegisterCounts& ParvoxTest::counts() { return gCounts; }
void ParvoxTest::ResetCounts() { gCounts = {}; }

}  // namespace parvoxtest
