// The fixture of the traffic tests on the real gigabit family: the default simulated host
// (tool-driver mode, virtual time) with a second port beside its gigabit function, every built
// family registered as the programs do, and both ports' nodes opened for transmit/receive work.
// A cable between the two ports is put in on request; a port's wire knobs are set by name.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "brun.h"
#include "brun_diagnostics.h"
#include "diagnostics_fixture.h"
#include "host_fixture.h"
#include "kor_adapter.h"
#include "kor_adapter_modules.h"
#include "model/function.h"
#include "wire/wire_port.h"

namespace traffic_test {

// Takes every family's module and slot filler away again after a test that registered them.
inline void UnregisterEveryFamily() {
    for (uint32_t id = 0; id < KOR_MODULE_ID_COUNT; id++) {
        BrunRegisterFamilySlotFiller(id, nullptr);
        _KorRegisterModule(id, nullptr);
    }
}

constexpr const char* kFirstPort = "0000:18:00.0";
constexpr const char* kSecondPort = "0000:18:00.1";

class GigabitTraffic : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        nlohmann::json description = diagnostics_test::ToolDriverHost();
        for (const nlohmann::json& f : description["functions"]) {
            if (f["location"] == kFirstPort) {
                nlohmann::json second = f;
                second["location"] = kSecondPort;
                second["interface"] = "vmnic9";
                second["mac_address"] = "02:00:18:00:00:09";
                description["functions"].push_back(second);
                break;
            }
        }
        ASSERT_NO_FATAL_FAILURE(StartOs(description, diagnostics_test::kToolDriverOsFlags));
        KorRegisterAdapterMacTypeFacts();
        ASSERT_EQ(KorRegisterAdapterModules(), KOR_SUCCESS);
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        for (uint32_t i = 0; i < BrunGetAdapterCount(list_); i++) {
            BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(list_, i);
            if (node->Location.Bus == 0x18 && node->Location.DeviceFunction == 0) {
                first_ = node;
            } else if (node->Location.Bus == 0x18) {
                second_ = node;
            }
        }
        ASSERT_NE(first_, nullptr);
        ASSERT_NE(second_, nullptr);
        ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | BRUN_INIT_FLAG_EEPROM, first_), KOR_SUCCESS);
        ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | BRUN_INIT_FLAG_EEPROM, second_), KOR_SUCCESS);
        // Only what the test wires up brings frames back: no link partner at the far end.
        SetKnob(kFirstPort, "partner_absent", 1);
        SetKnob(kSecondPort, "partner_absent", 1);
    }
    void TearDown() override {
        BrunFreeAdapterList(&list_);
        UnregisterEveryFamily();
        SimulatedHostTest::TearDown();
    }

    void SetKnob(const char* location, const std::string& knob, int64_t value) {
        host().function(*hostsim::PciLocation::parse(location))->update([&](hostsim::FunctionDescription& d) {
            d.faults[knob] = value;
        });
    }
    // The cable carries the link: each port's partner is the other.
    void Cable() {
        SetKnob(kFirstPort, "partner_absent", 0);
        SetKnob(kSecondPort, "partner_absent", 0);
        hostsim::wire::connectPorts(host(), *hostsim::PciLocation::parse(kFirstPort),
                                    *hostsim::PciLocation::parse(kSecondPort), 3);
    }
    // A loopback plug in the port: it hands every frame back and carries the link.
    void Plug(const char* location) {
        SetKnob(location, "partner_absent", 0);
        SetKnob(location, "wire.loopback_plug", 1);
    }
    // Frames the port's MAC offered to the wire so far.
    uint64_t Offered(const char* location) {
        return hostsim::wire::readPortCounters(*host().function(*hostsim::PciLocation::parse(location))).offered;
    }

    BRUN_ADAPTER_LIST list_ = nullptr;
    BRUN_ADAPTER_NODE* first_ = nullptr;
    BRUN_ADAPTER_NODE* second_ = nullptr;
};

}  // namespace traffic_test
