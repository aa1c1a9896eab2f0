// The diagnostics' bring-up of the protocol engine on the default host's 40-gigabit function:
// up in its order against the simulated engine and released to nothing; the refusals before
// anything is made; and a failure at every CQP command, DMA block and host allocation of the
// bring-up taking back all that the steps before it made.
#include <gtest/gtest.h>

#include "kernel/tool_driver.h"
#include "model/selk/selk_model.h"
#include "shared/pe/selk_pe_bringup.h"
#include "test_selk_i_fixture.h"
#include "test_selkiw_control_plane.h"
#include "test_selk_pe_host.h"

namespace selktest {
namespace {

// Brings the protocol engine up and down on one opened adapter and checks that both a release and
// a failure return to the starting state. SetUp records the DMA blocks and host allocations held
// once the adapter is open, and ExpectNothingLeft compares against those two baselines, the
// engine's object count and the device pointer. UpAndDown is the single run that the fault sweeps
// repeat, so it has to end at the baseline whether the bring-up succeeded or not.
class SelkPeBringUp : public SelkHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        // Both baselines are taken after Open, so what the adapter itself holds is part of them
        // and does not count as left over from the engine.
        dmaBefore = DmaBlocks();
        blocksBefore = OutstandingAllocations();
    }
    void TearDown() override {
        // The release needs the open handle, so it precedes the host's teardown. It is harmless
        // after a test that already released, because a second release succeeds with nothing to
        // do.
        _KorSelkReleaseProtocolEngine(handle);
        SelkHost::TearDown();
    }
    hostsim::selk::ProtocolEngine& Engine() { return DefaultPeEngine(host()); }
    static size_t DmaBlocks() { return ToolDriverDmaBlocks(); }
    uint32_t Register(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(KorReadMacRegister32(handle, offset, &value), KOR_SUCCESS);
        return value;
    }
    void ExpectNothingLeft(const char* when) {
        EXPECT_EQ(_KorSelkGetProtocolEngineDevice(handle), nullptr) << when;
        EXPECT_EQ(Engine().counts().objects(), 0u) << when;
        EXPECT_EQ(DmaBlocks(), dmaBefore) << when;
        EXPECT_EQ(OutstandingAllocations(), blocksBefore) << when;
    }
    KOR_STATUS UpAndDown() {
        const KOR_STATUS up = _KorSelkInitializeProtocolEngine(handle, 0, 1);
        // Disarms a command failure set for the bring-up, so that it cannot hit the release below.
        Engine().failWqeAt(0);
        // After a failed bring-up no release is called: the bring-up must have undone its own
        // steps, and the check below would show whatever it left.
        if (up == KOR_SUCCESS) {
            EXPECT_EQ(_KorSelkReleaseProtocolEngine(handle), KOR_SUCCESS);
        }
        ExpectNothingLeft("after the run");
        return up;
    }

    KOR_ADAPTER_HANDLE handle = nullptr;
    size_t dmaBefore = 0;
    int64_t blocksBefore = 0;
};

TEST_F(SelkPeBringUp, UpInOrderAndReleasedToNothing) {
    ASSERT_EQ(_KorSelkInitializeProtocolEngine(handle, 7, 1), KOR_SUCCESS);
    const hostsim::selk::PeCounts up = Engine().counts();
    ExpectBroughtUp(up);
    EXPECT_EQ(up.wqes, 8u) << "query, commit, two SD updates, static pages, CCQ, CEQ, AEQ";
    selkiw_sc_dev* dev = _KorSelkGetProtocolEngineDevice(handle);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->hmc_info->hmc_obj[0].cnt, 128u);
    EXPECT_NE(dev->pble_rsrc, nullptr);
    // The registers are 4 bytes apart per VSI, so VSI 7 is at offset 28 from the base. 0x2E is
    // bits 1, 2, 3 and 5; the comparison needs all four set and ignores the rest.
    EXPECT_EQ(Register(KOR_SELK_REG_VSI_PE_CONTROL + 4 * 7) & 0x2E, 0x2Eu) << "engine and both flags on for VSI 7";
    EXPECT_EQ(Register(KOR_SELK_REG_VSI_LOOPBACK + 4 * 7) & 0x100000, 0x100000u);
    EXPECT_EQ(_KorSelkInitializeProtocolEngine(handle, 7, 1), KOR_SUCCESS) << "already up";
    EXPECT_EQ(Engine().counts().wqes, 8u) << "nothing made twice";

    ASSERT_EQ(_KorSelkReleaseProtocolEngine(handle), KOR_SUCCESS);
    ExpectNothingLeft("after the release");
    EXPECT_EQ(Register(KOR_SELK_REG_VSI_LOOPBACK + 4 * 7) & 0x100000, 0x100000u) << "the VSI bits stay";
    EXPECT_EQ(_KorSelkReleaseProtocolEngine(handle), KOR_SUCCESS) << "a second release has nothing to do";
}

TEST_F(SelkPeBringUp, RefusedBeforeAnythingIsMade) {
    struct Case {
        const char* what;
        KOR_ADAPTER_HANDLE handle;
        uint16_t vsi;
        uint8_t pf;
        const char* knob;
        KOR_STATUS status;
    };
    // 384 is the first VSI out of range, as 383 is accepted further down. The last two rows share
    // a status but differ in cause: a zero argument in one, the knob in the other.
    const Case cases[] = {
        {"no adapter", nullptr, 0, 1, nullptr, KOR_INVALID_ADAPTER_HANDLE},
        {"VSI 384", handle, 384, 1, nullptr, KOR_SELK_PE_BAD_ARGUMENT},
        {"not asked to check the engine", handle, 0, 0, nullptr, KOR_INITIALIZATION_FAILED},
        {"the engine disabled", handle, 0, 1, "pe_disabled", KOR_INITIALIZATION_FAILED},
    };
    for (const Case& c : cases) {
        if (c.knob != nullptr) {
            SetFault(c.knob, 1);
        }
        EXPECT_EQ(_KorSelkInitializeProtocolEngine(c.handle, c.vsi, c.pf), c.status) << c.what;
        // Checked besides the object count, because a command sent and then undone would leave no
        // object.
        EXPECT_EQ(Engine().counts().wqes, 0u) << c.what;
        ExpectNothingLeft(c.what);
        // The knob is cleared within its own row, since the calls after the loop need a working
        // engine.
        if (c.knob != nullptr) {
            SetFault(c.knob, 0);
        }
    }
    EXPECT_EQ(_KorSelkEnableVsiLoopback(handle, 384, 1), KOR_SELK_PE_BAD_ARGUMENT);
    EXPECT_EQ(_KorSelkEnableProtocolEngineForVsi(handle, 384, 1, 1), KOR_SELK_PE_BAD_ARGUMENT);
    EXPECT_EQ(_KorSelkIsProtocolEngineEnabled(handle, 1), 1);
    ASSERT_EQ(_KorSelkInitializeProtocolEngine(handle, 383, 1), KOR_SUCCESS) << "the last VSI";
    ASSERT_EQ(_KorSelkReleaseProtocolEngine(handle), KOR_SUCCESS);
    ExpectNothingLeft("after VSI 383");
}

TEST_F(SelkPeBringUp, EveryFailedCommandOrDmaBlockTakesBackWhatWasMade) {
    lumora_test::SweepScenario s;
    s.run = [this] { return UpAndDown(); };
    selk_hw& hw = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(_KorGetAdapterFromHandle(handle)->ModuleContext)->Hw;
    SweepCommandsAndDmaBlocks(
        s, [this]() -> hostsim::selk::ProtocolEngine& { return Engine(); }, hw, handle);
}

#if defined(KOR_TRACK_ALLOCATIONS)
TEST_F(SelkPeBringUp, EveryFailedAllocationTakesBackWhatWasMade) {
    lumora_test::SweepScenario s;
    s.run = [this] { return UpAndDown(); };
    lumora_test::AllocationFault fault(false);
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, s);
    // Guards against an empty sweep, which would pass without having failed a single allocation.
    EXPECT_GT(report.chances, 5u);
}
#endif

}  // namespace
}  // namespace selktest
