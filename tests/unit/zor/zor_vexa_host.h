// A virtual-time simulated host with one 100-gigabit function (0000:af:00.0) opened by the
// family module for flash access, for the image library's paths on a real module.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/host.h"
#include "host_fixture.h"
#include "kor_adapter.h"
#include "model/vexa/vexa_identity.h"
#include "vexa_i.h"

namespace zortest {

// Tools queue for the NVM, CSR mailbox, NVM and flash operations.
constexpr uint32_t kVexaOpenFlags = 0x68001020;

class ZorVexaHost : public lumora_test::SimulatedHostTest {
protected:
    void StartVexa(uint16_t deviceId = 0x1592, const std::map<std::string, int64_t>& faults = {}) {
        hostsim::PciLocation location;
        location.bus = 0xAF;
        hostsim::FunctionDescription d =
            hostsim::vexa::makeFunctionDescription(location, deviceId, "00:1e:6c:00:00:01", 2);
        d.driver = "vexan";
        d.interfaceName = "vmnic3";
        d.faults = faults;
        nlohmann::json description = hostsim::Host::preset("default");
        description["settings"]["time_mode"] = "virtual";
        description["functions"] = nlohmann::json::array({hostsim::toJson(d)});
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        ASSERT_EQ(KorVexaRegisterModule(), KOR_SUCCESS);
        KOR_DEVICE_LOCATION l = {};
        l.Bus = 0xAF;
        ASSERT_EQ(KorInitializeAdapter(l, nullptr, &handle_, kVexaOpenFlags), KOR_SUCCESS);
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
            handle_ = nullptr;
        }
        _KorRegisterModule(KOR_VEXA_MODULE_ID, nullptr);
        SimulatedHostTest::TearDown();
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

}  // namespace zortest
