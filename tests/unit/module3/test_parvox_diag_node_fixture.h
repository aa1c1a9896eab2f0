// One 10-gigabit function on a virtual-time host with the tool kernel driver, opened as a node
// of the adapter list for the diagnostics.
#pragma once

#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "test_parvox_i_fixture.h"

namespace parvoxitest {

class ParvoxDiagNode : public ParvoxHost {
protected:
    // The function of `deviceId` with the knobs, initialised with `initFlags`; the host has
    // `virtualFunctions` of its virtual functions.
    void BringNode(uint16_t deviceId, const nlohmann::json& faults, uint32_t initFlags = BRUN_INIT_FLAG_TX_RX,
                   uint32_t virtualFunctions = 0) {
        nlohmann::json f = ParvoxFunction(deviceId, 0x41, 0, faults);
        f["revision"] = "0x01";  // as the presets make them
        if (virtualFunctions != 0) {
            f["sriov_vfs"] = virtualFunctions;
        }
        ASSERT_NO_FATAL_FAILURE(Start({f}, true));
        ASSERT_NO_FATAL_FAILURE(BeforeList());
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        node_ = BrunGetNthAdapter(list_, 0);
        ASSERT_NE(node_, nullptr);
        ASSERT_EQ(BrunInitializeAdapter(initFlags | kNvmFlags, node_), KOR_SUCCESS);
    }
    // What a test adds once the host runs, before the adapter list is made.
    virtual void BeforeList() {}
    void Drop() {
        BrunFreeAdapterList(&list_);
        node_ = nullptr;
        Finish();
    }
    void TearDown() override {
        BrunFreeAdapterList(&list_);
        ParvoxHost::TearDown();
    }

    BRUN_ADAPTER_LIST list_ = nullptr;
    BRUN_ADAPTER_NODE* node_ = nullptr;
};

}  // namespace parvoxitest
