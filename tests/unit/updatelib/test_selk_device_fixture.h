// The simulated 40-gigabit adapter of the default host (its other families left out) brought
// up through the device list in base-driver mode, on the virtual clock, for the family's update
// operations over the real module; after a power cycle with a damaged EMP image when asked,
// so that the adapter runs its recovery firmware.
#pragma once

#include <gtest/gtest.h>

#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "host/host.h"
#include "host_fixture.h"
#include "messages/vem_messages.h"
#include "model/function.h"
#include "recovery/vem_recovery.h"
#include "selk_i.h"

namespace selkdevice {

class SelkSimulatedDevice : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        nlohmann::json description = hostsim::Host::preset("default");
        description["settings"]["time_mode"] = "virtual";
        nlohmann::json functions = nlohmann::json::array();
        for (const auto& f : description["functions"]) {
            if (f["family"] == "40g") {
                functions.push_back(f);
            }
        }
        description["functions"] = functions;
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        VemFreeAdapterList();
        VemClearOptionFlags(0xFFFFFFFF);
        VemSetBaseDriverMode(true);
        ASSERT_EQ(KorSelkRegisterModule(), KOR_SUCCESS);
    }
    void BringUp(bool recovery = false) {
        if (recovery) {
            Fn().update([](hostsim::FunctionDescription& d) { d.faults["emp_image_damaged"] = 1; });
            Fn().model().powerCycle();
        }
        ASSERT_EQ(VemGetDevicesList(&devices_), 0u);
        ASSERT_EQ(VemInitializeDevices(&devices_), 0u);
        device_ = static_cast<VEM_DEVICE*>(VemListGetItemData(VemListGetHead(&devices_)));
        ASSERT_NE(device_, nullptr);
        ASSERT_NE(_VemGetDeviceAdapterHandle(device_), nullptr);
    }
    void TearDown() override {
        VemClearRecoveryRoutines();
        VemFreeDevicesList(&devices_, true);
        VemFreeAdapterList();
        VemClearOptionFlags(0xFFFFFFFF);
        VemFreeMessages();
        _KorRegisterModule(KOR_SELK_MODULE_ID, nullptr);
        SimulatedHostTest::TearDown();
    }
    hostsim::Function& Fn() { return *host().function(*hostsim::PciLocation::parse("0000:5e:00.0")); }

    VEM_LIST devices_ = {};
    VEM_DEVICE* device_ = nullptr;
};

}  // namespace selkdevice
