// A virtual-time host with one 100-gigabit function opened for test traffic, for the tests of
// its transmit scheduler: the adapter context, its port record and the firmware's tree.
#pragma once

#include <gtest/gtest.h>

#include "kor_ops_logic.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_txrx.h"
#include "shared/vexa_sched.h"
#include "test_vexa_bringup_fixture.h"

namespace vexatest {

class VexaSchedPort : public VexaHost {
protected:
    void SetUp() override {
        VexaHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({VexaFunction(0xAF, 0, 0x1592, {{"tx_sched_compat_absent", 1}})}));
        ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags | KOR_INIT_FLAG_TX_RX),
                  KOR_SUCCESS);
        context = _KorVexaGetContext(handle);
        ASSERT_NE(context, nullptr);
        pi = context->Hw.port_info;
        ASSERT_NE(pi->sched, nullptr);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    hostsim::Function& Fn() { return *host().function(hostsim::PciLocation{0, 0xAF, 0, 0}); }
    hostsim::vexa::Scheduler& Tree() {
        return dynamic_cast<hostsim::vexa::VexaModel&>(Fn().model()).firmware().scheduler();
    }

    KOR_ADAPTER_HANDLE handle = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    vexa_port_info* pi = nullptr;
};

}  // namespace vexatest
