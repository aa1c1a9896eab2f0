// The fixture of the 100-gigabit switch tests: the default 100G function opened for test
// traffic, its shared-code record, the simulated firmware's VSIs and switch rules, frames by
// destination (and VLAN), MAC filters and a second VSI.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kor_ops_logic.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_txrx.h"
#include "shared/vexa_common.h"
#include "shared/vexa_switch_filters.h"
#include "shared/vexa_switch_rules.h"
#include "shared/vexa_switch_special_rules.h"
#include "shared/vexa_switch_vsi.h"
#include "test_vexa_bringup_fixture.h"

namespace vexatest {

class VexaSwitchHost : public VexaHost {
protected:
    void SetUp() override {
        VexaHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({VexaFunction(0xAF, 0, 0x1592)}));
        ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags | KOR_INIT_FLAG_TX_RX),
                  KOR_SUCCESS);
        context = _KorVexaGetContext(handle);
        ASSERT_NE(context, nullptr);
        hw = &context->Hw;
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    hostsim::vexa::SwitchVsis& Vsis() {
        auto& model =
            dynamic_cast<hostsim::vexa::VexaModel&>(host().function(hostsim::PciLocation{0, 0xAF, 0, 0})->model());
        return model.firmware().switchVsis();
    }

    // Sets a fault knob of the 100G function.
    void SetKnob(const char* name, int64_t value) {
        host().function(hostsim::PciLocation{0, 0xAF, 0, 0})->update([&](hostsim::FunctionDescription& d) {
            d.faults[name] = value;
        });
    }

    hostsim::vexa::SwitchRules& Rules() {
        auto& model =
            dynamic_cast<hostsim::vexa::VexaModel&>(host().function(hostsim::PciLocation{0, 0xAF, 0, 0})->model());
        return model.firmware().switchRules();
    }
    static std::vector<uint8_t> Frame(const uint8_t (&destination)[6], int vlan = -1) {
        std::vector<uint8_t> f(64, 0x5A);
        memcpy(f.data(), destination, 6);
        if (vlan >= 0) {
            f[12] = 0x81;
            f[13] = 0x00;
            f[14] = (uint8_t)(vlan >> 8);
            f[15] = (uint8_t)vlan;
        } else {
            f[12] = 0x88;
            f[13] = 0xB5;
        }
        return f;
    }
    static vexa_fltr_info MacFilter(uint32_t type, const uint8_t (&mac)[6], uint16_t vsi, uint16_t vlan = 0) {
        vexa_fltr_info f = {};
        f.lkup_type = type;
        f.fltr_act = VEXA_FWD_TO_VSI;
        f.flag = VEXA_FLTR_RX;
        f.src_id = VEXA_SRC_ID_VSI;
        f.src = vsi;
        memcpy(f.mac, mac, 6);
        f.vlan_id = vlan;
        f.fwd_id = vsi;
        return f;
    }
    // The start made the test VSI promiscuous and the port's default VSI: those rules go, so
    // that every recipe starts empty.
    void ClearStartRules() {
        ASSERT_EQ(KorSetPromiscuousMode(handle, 0), KOR_SUCCESS);
        ASSERT_EQ(vexa_cfg_dflt_vsi(hw, hw->port_info, context->VsiHandle, false, VEXA_FLTR_TX), VEXA_SUCCESS);
        ASSERT_EQ(vexa_cfg_dflt_vsi(hw, hw->port_info, context->VsiHandle, false, VEXA_FLTR_RX), VEXA_SUCCESS);
    }
    // Port 0's switch record and the test VSI, with the start's rules gone.
    void TakeSwitch() {
        sw = vexa_port0_switch_info(hw);
        ASSERT_NE(sw, nullptr);
        test = context->VsiHandle;
        testNumber = context->VsiNumber;
        ASSERT_NO_FATAL_FAILURE(ClearStartRules());
    }
    // A second VSI under handle 1.
    uint16_t AddSecondVsi() {
        vexa_vsi_ctx v = {};
        v.alloc_from_pool = 1;
        EXPECT_EQ(vexa_vsi_add_handle(hw, 1, &v), VEXA_SUCCESS);
        return v.vsi_num;
    }

    KOR_ADAPTER_HANDLE handle = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    vexa_hw* hw = nullptr;
    vexa_switch_info* sw = nullptr;  // set by TakeSwitch
    uint16_t test = 0;
    uint16_t testNumber = 0;
    const uint8_t kMacA[6] = {0x00, 0x1e, 0x6c, 0x11, 0x22, 0x33};
    const uint8_t kMacB[6] = {0x00, 0x1e, 0x6c, 0x44, 0x55, 0x66};
};

}  // namespace vexatest
