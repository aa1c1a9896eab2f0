// The simulated protocol engine of the default host's 40-gigabit function, the DMA blocks the
// tool driver holds, and what a bring-up leaves up in the engine: for the tests that run the
// engine on the default host.
#pragma once

#include <gtest/gtest.h>

#include "kernel/tool_driver.h"
#include "model/selk/selk_model.h"
#include "test_selk_i_fixture.h"

namespace selktest {

inline hostsim::selk::ProtocolEngine& DefaultPeEngine(hostsim::Host& host) {
    return dynamic_cast<hostsim::selk::SelkModel&>(host.function(*hostsim::PciLocation::parse("0000:5e:00.0"))->model())
        .protocolEngine();
}

inline size_t ToolDriverDmaBlocks() { return hostsim::kernel::ToolDriverInterface::shared()->memory().blockCount(); }

// A bring-up's objects: the CQP, the CCQ, CEQ 0, the AEQ and the FPM commit, no command refused.
inline void ExpectBroughtUp(const hostsim::selk::PeCounts& up) {
    EXPECT_TRUE(up.cqpUp);
    EXPECT_TRUE(up.ccq);
    EXPECT_EQ(up.ceqs, 1u);
    EXPECT_TRUE(up.aeq);
    EXPECT_TRUE(up.fpmCommitted);
    EXPECT_EQ(up.errors, 0u);
}

}  // namespace selktest
