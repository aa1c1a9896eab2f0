#include "vosk_mac_types.h"
#include "test_gemlo_fixture.h"

#include <cstdio>

#include "host/active_host.h"
#include "host/host.h"
#include "host/virtual_clock.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_nvm.h"
#include "shared/gemlo_registers.h"

namespace gemlotest {
namespace {

constexpr uint32_t kWindow = 0x20000;
RegisterCounts gCounts;
MdioBus gBus;
RegisterHooks gHooks;

// The test's MDIO bus: a command completes at once with the register field echoed.
void _BusCommand(uint32_t value) {
    const uint32_t reg = (value >> GEMLO_MDIC_REG_SHIFT) & 0x1F;
    const uint32_t address = (value >> GEMLO_MDIC_PHY_SHIFT) & 0x1F;
    const bool write = (value & GEMLO_MDIC_OP_WRITE) != 0;
    const uint32_t key = address << 16 | reg;
    const uint16_t data = write ? (uint16_t)(value & 0xFFFF) : gBus.registers[key];
    gBus.log.push_back({address, reg, write, write ? data : (uint16_t)0});
    if (write) {
        gBus.registers[key] = data;
    }
    uint32_t answer = (value & ~0xFFFFu) | data | GEMLO_MDIC_READY;
    for (uint32_t n : gBus.failAt) {
        if (n == gBus.log.size()) {
            answer |= GEMLO_MDIC_ERROR;
        }
    }
    gBus.mdic = answer;
}

KOR_STATUS _Read(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    gCounts.reads++;
    gCounts.readsOf[offset]++;
    if (gHooks.read && gHooks.read(offset, value)) {
        return KOR_SUCCESS;
    }
    if (gBus.enabled && offset == GEMLO_MDIC) {
        *value = gBus.mdic;
        return KOR_SUCCESS;
    }
    if (offset >= kWindow) {
        *value = 0;
        return 1;
    }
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
    if (gHooks.write && gHooks.write(offset, value)) {
        return KOR_SUCCESS;
    }
    if (gBus.enabled && offset == GEMLO_MDIC) {
        _BusCommand(value);
        return KOR_SUCCESS;
    }
    if (offset >= kWindow) {
        return 1;
    }
    return KorWriteRegister32Ex(adapter, adapter->RegisterBase + offset, value) ? KOR_SUCCESS : 1;
}

bool _Claims(KOR_DEVICE_LOCATION location) { return location.Bus == kBus; }
KOR_STATUS _MacType(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType) {
    *macType = _Claims(location) ? 67 : 0;
    return KOR_SUCCESS;
}
KOR_STATUS _Initialize(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle, uint32_t) {
    if (!_Claims(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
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
uint32_t _InterfaceVersion() { return KorModuleInterfaceVersions[KOR_TREMIX_MODULE_ID]; }
const KOR_MODULE_INTERFACE kInterface = {_Claims, nullptr,  _MacType,          _Initialize, nullptr,
                                         nullptr, _Present, _InterfaceVersion, nullptr,     nullptr};

KOR_DEVICE_LOCATION _Location(uint8_t device) {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = kBus;
    location.DeviceFunction = device;  // device in bits 4..0, function 0
    return location;
}

}  // namespace

void GemloTest::Start(const FunctionSpec& spec, bool toolDriver) {
    char location[16];
    snprintf(location, sizeof(location), "0000:%02x:%02x.0", kBus, spec.device);
    device_ = spec.device;
    char device[8];
    snprintf(device, sizeof(device), "0x%04X", spec.deviceId);
    nlohmann::json function = {{"location", location}, {"family", "gigabit"},   {"device_id", device},
                               {"driver", "voskn"},    {"interface", "vmnic0"}, {"mac_address", "02:00:18:00:00:00"},
                               {"faults", spec.faults}};
    nlohmann::json description = {
        {"settings",
         {{"time_mode", "virtual"}, {"loaded_drivers", {"voskn"}}, {"driver_versions", {{"voskn", "1.5.2.0"}}}}},
        {"functions", {function}}};
    for (const nlohmann::json& companion : spec.companions) {
        description["functions"].push_back(companion);
    }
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
    ASSERT_EQ(_KorRegisterModule(KOR_TREMIX_MODULE_ID, &kInterface), KOR_SUCCESS);
    registered_ = true;
    ASSERT_EQ(KorInitializeAdapter(_Location(device_), nullptr, &handle_, 0), KOR_SUCCESS);

    hw = {};
    hw.adapter = handle_;
    hw.reg_base = (uint8_t*)_KorGetAdapterFromHandle(handle_)->RegisterBase;
    hw.vendor_id = KOR_MAKER_VENDOR_ID;
    hw.device_id = spec.deviceId;
    ASSERT_EQ(gemlo_setup_init_funcs(&hw, false), GEMLO_STATUS_SUCCESS);
    gBus = {};
    gHooks = {};
    ResetCounts();
}

void GemloTest::Stop() {
    if (handle_ != nullptr) {
        EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        handle_ = nullptr;
    }
    if (registered_) {
        _KorRegisterModule(KOR_TREMIX_MODULE_ID, nullptr);
        registered_ = false;
    }
    if (toolDriver_) {
        _KorOsSpecExitZtDriver();
        toolDriver_ = false;
    }
    if (started_) {
        StopOs();
    }
    gBus = {};
    gHooks = {};
}

void GemloTest::TearDown() {
    Stop();
    SimulatedHostTest::TearDown();
}

hostsim::Function& GemloTest::function() {
    hostsim::PciLocation location;
    location.bus = kBus;
    location.device = device_;
    return *host().function(location);
}

hostsim::vosk::VoskModel& GemloTest::model() { return static_cast<hostsim::vosk::VoskModel&>(function().model()); }

uint32_t GemloTest::Reg(uint32_t offset) {
    uint32_t value = 0;
    EXPECT_TRUE(function().readRegister(offset, &value));
    return value;
}

void GemloTest::SetReg(uint32_t offset, uint32_t value) { EXPECT_TRUE(function().writeRegister(offset, value)); }

uint16_t GemloTest::EepromWord(uint32_t word) { return model().eeprom().word(word); }

void GemloTest::SetEepromWord(uint32_t word, uint16_t value) { model().eeprom().setWord(word, value); }

void GemloTest::SetKnob(const std::string& knob, int64_t value) {
    function().update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
}

uint64_t GemloTest::NowUs() { return KorGetTimeStamp() / 1000; }

uint64_t GemloTest::VirtualUs() { return hostsim::VirtualClock(dir()).offsetNs() / 1000; }

void GemloTest::UseSpi(uint16_t words, uint16_t addressBits, uint16_t pageBytes) {
    hw.nvm.type = GEMLO_NVM_EEPROM_SPI;
    hw.nvm.word_size = words;
    hw.nvm.address_bits = addressBits;
    hw.nvm.opcode_bits = 8;
    hw.nvm.page_size = pageBytes;
    hw.nvm.clock_delay_us = 1;
    hw.nvm.write_delay_ms = 10;
    hw.nvm.ops.acquire = gemlo_acquire_nvm_generic;
    hw.nvm.ops.release = gemlo_release_nvm_generic;
    hw.nvm.ops.read = gemlo_read_nvm_spi;
    hw.nvm.ops.write = gemlo_write_nvm_spi;
}

void GemloTest::UseEerd(uint16_t words) {
    UseSpi(words, 16, 32);
    hw.nvm.ops.read = gemlo_read_nvm_eerd;
}

void GemloTest::UseMicrowire(uint16_t words, uint16_t addressBits) {
    hw.nvm.type = GEMLO_NVM_EEPROM_MICROWIRE;
    hw.nvm.word_size = words;
    hw.nvm.address_bits = addressBits;
    hw.nvm.opcode_bits = 3;
    hw.nvm.clock_delay_us = 50;
    hw.nvm.ops.read = gemlo_read_nvm_microwire;
    hw.nvm.ops.write = gemlo_write_nvm_microwire;
    hw.nvm.ops.release = gemlo_stop_nvm;
}

RegisterCounts& GemloTest::counts() { return gCounts; }
void GemloTest::ResetCounts() { gCounts = {}; }
MdioBus& GemloTest::bus() { return gBus; }
RegisterHooks& GemloTest::hooks() { return gHooks; }

}  // namespace gemlotest
