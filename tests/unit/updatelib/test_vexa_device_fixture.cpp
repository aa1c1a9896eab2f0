#include "test_vexa_device_fixture.h"

#include <cstring>
#include <stdexcept>

#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "kor_ops_logic.h"
#include "messages/vem_messages.h"
#include "model/vexa/vexa_identity.h"
#include "vexa_i.h"

namespace vexadevice {

namespace {

// The default preset with its 100-gigabit function's knobs set, or that function made anew
// for `deviceId` (keeping the preset's driver and interface).
nlohmann::json Description(const Faults& faults, uint16_t deviceId) {
    nlohmann::json description = hostsim::Host::preset("default");
    description["settings"]["time_mode"] = "virtual";
    for (auto& f : description["functions"]) {
        if (f["family"] != "100g") {
            continue;
        }
        if (deviceId != 0) {
            nlohmann::json made =
                hostsim::toJson(hostsim::vexa::makeFunctionDescription(kVexaLocation, deviceId, "00:1e:6c:00:10:00"));
            made["driver"] = f["driver"];
            made["interface"] = f["interface"];
            f = made;
        }
        for (const auto& [k, v] : faults) {
            f["faults"][k] = v;
        }
    }
    return description;
}

}  // namespace

void VexaDeviceHost::Start(const Faults& faults, uint16_t deviceId) {
    ASSERT_NO_FATAL_FAILURE(StartHost(faults, deviceId));
    ASSERT_NO_FATAL_FAILURE(BringUp());
}

void VexaDeviceHost::StartHost(const Faults& faults, uint16_t deviceId) {
    ASSERT_NO_FATAL_FAILURE(StartOs(Description(faults, deviceId)));
    // Earlier tests may leave the library's adapter list and options behind.
    VemFreeAdapterList();
    VemClearOptionFlags(0xFFFFFFFF);
    VemSetBaseDriverMode(true);
}

void VexaDeviceHost::BringUp() {
    ASSERT_EQ(KorVexaRegisterModule(), KOR_SUCCESS);
    ASSERT_EQ(VemGetDevicesList(&devices_), 0u);
    ASSERT_EQ(VemInitializeDevices(&devices_), 0u);
    device_ = static_cast<VEM_DEVICE*>(VemListGetItemData(VemListGetHead(&devices_)));
    ASSERT_NE(device_, nullptr);
    handle_ = _VemGetDeviceAdapterHandle(device_);
    ASSERT_NE(handle_, nullptr);
    function_ = device_->CurrentFunction;
    ASSERT_NE(function_, nullptr);
}

void VexaDeviceHost::TearDown() {
    VemFreeDevicesList(&devices_, true);
    device_ = nullptr;
    handle_ = nullptr;
    function_ = nullptr;
    VemFreeAdapterList();
    VemClearOptionFlags(0xFFFFFFFF);
    VemSetBaseDriverMode(true);
    VemFreeMessages();
    _KorRegisterModule(KOR_VEXA_MODULE_ID, nullptr);
    SimulatedHostTest::TearDown();
}

hostsim::Function& VexaDeviceHost::Fn() {
    hostsim::Function* function = host().function(kVexaLocation);
    if (function == nullptr) {
        throw std::runtime_error("the host has no 100-gigabit function");
    }
    return *function;
}

void VexaDeviceHost::SetFault(const std::string& knob, int64_t value) {
    Fn().update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
}

KorAdapter* VexaDeviceHost::Adapter() { return _KorGetAdapterFromHandle(handle_); }

void VexaDeviceHost::ConfigureOptionRom(const std::vector<uint8_t>& flb) {
    const std::string path = tmp_.write("orom.flb", std::string(flb.begin(), flb.end()));
    ASSERT_LT(path.size(), sizeof(device_->OromModule.ImagePath));
    strcpy(device_->OromModule.ImagePath, path.c_str());
    for (uint32_t type : {1u, 7u}) {
        VEM_OROM_COMPONENT c = {};
        c.Type = type;
        c.ImageVersion = 0xFFFFFFFF;
        ASSERT_EQ(VemListAddItemData(&device_->OromModule.Components, &c, sizeof c), 0u);
    }
}

}  // namespace vexadevice
