// The protocol engine brought up on the default host's 40-gigabit function as a PF, for the
// tests of its channel to VFs: the PF's device record, the engine model, and the DMA blocks and
// host allocations there were before the bring-up; and a VF's own view of its cache.
#pragma once

#include <gtest/gtest.h>

#include "model/selk/selk_model.h"
#include "model/selk/selk_pe_engine.h"
#include "shared/pe/selk_pe_bringup.h"
#include "shared/pe/selkiw_type.h"
#include "test_selk_i_fixture.h"
#include "test_selk_pe_host.h"

namespace selktest {

class SelkiwPfEngine : public SelkHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        dmaBefore = ToolDriverDmaBlocks();
        blocksBefore = OutstandingAllocations();
        ASSERT_EQ(_KorSelkInitializeProtocolEngine(handle, 0, 1), KOR_SUCCESS);
        pf = _KorSelkGetProtocolEngineDevice(handle);
        ASSERT_NE(pf, nullptr);
    }
    void TearDown() override {
        _KorSelkReleaseProtocolEngine(handle);
        SelkHost::TearDown();
    }
    hostsim::selk::ProtocolEngine& Engine() { return DefaultPeEngine(host()); }
    static size_t DmaBlocks() { return ToolDriverDmaBlocks(); }

    KOR_ADAPTER_HANDLE handle = nullptr;
    selkiw_sc_dev* pf = nullptr;
    size_t dmaBefore = 0;
    int64_t blocksBefore = 0;
};

// The VF's own view of its host memory cache: the counts its PF gave it, one SD entry.
struct VfSideHmc {
    selkiw_hmc_obj_info obj[SELKIW_HMC_OBJ_TYPES] = {};
    selkiw_hmc_sd_entry sd[1] = {};
    selkiw_hmc_info hmc = {};
    VfSideHmc() {
        for (uint32_t t = 0; t < SELKIW_HMC_OBJ_TYPES; ++t) {
            obj[t].cnt = hostsim::selk::kPeVfFpmQuery.maxCount[t];
        }
        hmc.signature = SELKIW_TAG_HMC;
        hmc.hmc_obj = obj;
        hmc.sd_table.sd_entry = sd;
        hmc.sd_table.sd_cnt = 1;
    }
};

}  // namespace selktest
