// The resets of a 40-gigabit adapter on the virtual clock: the table of reset types, the
// global and core reset polls, the EMP reset wait with its delay and its firmware-ready
// check, and the admin queue rebuilt afterwards.
#include <gtest/gtest.h>

#include "shared/selk_adminq.h"
#include "host/virtual_clock.h"
#include "private/selk_i_internal.h"
#include "test_selk_i_fixture.h"

namespace {

using namespace selktest;

// Performs resets on an opened adapter, measures their waits on the virtual clock and checks that
// the admin queue answers afterwards. All tests but the last go through OpenOnRings, which each
// calls itself because the faults must be chosen before the host starts. handle_ and adapter_ hold
// the latest open, so a test that opens more than once has to take the earlier host down in
// between.
class SelkResets : public SelkHost {
protected:
    // The faults are in place during bring-up too, and the open must still succeed with them; they
    // may only take effect at a reset.
    void OpenOnRings(const std::map<std::string, int64_t>& faults = {}) {
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction(faults)}));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
        adapter_ = Adapter(handle_);
    }
    uint64_t NowMs() { return hostsim::VirtualClock(dir()).offsetNs() / 1000000ull; }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KorAdapter* adapter_ = nullptr;
};

TEST_F(SelkResets, ReservedAndUnknownTypesTouchNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenOnRings());
    // Types 8 and 9 are known but not implemented, while 3 and 10 lie just outside the accepted
    // numbers on either side and are invalid.
    const std::pair<uint32_t, KOR_STATUS> cases[] = {{8, KOR_NOT_IMPLEMENTED},
                                                     {9, KOR_NOT_IMPLEMENTED},
                                                     {0, KOR_INVALID_PARAMETER},
                                                     {3, KOR_INVALID_PARAMETER},
                                                     {10, KOR_INVALID_PARAMETER}};
    for (const auto& [type, expected] : cases) {
        EXPECT_EQ(_KorSelkPerformReset(adapter_, type), expected) << type;
    }
    EXPECT_EQ(DeviceRegister(SELK_REG_RESET_TRIGGER), 0u);
}

TEST_F(SelkResets, EveryResetTypeBringsTheQueueBack) {
    ASSERT_NO_FATAL_FAILURE(OpenOnRings());
    for (uint32_t type : {4u, 5u, 6u, 7u}) {
        SCOPED_TRACE(type);
        // The resets run one after another on the same handle, so each later one starts from the
        // queue that the previous one rebuilt.
        EXPECT_EQ(KorResetAdapterEx(handle_, type), KOR_SUCCESS);
        EXPECT_TRUE(Context(handle_)->Hw.aq_initialized);
        uint8_t mac[6] = {};
        // The flag above is only the module's own view; reading the address proves that a command
        // really passes through the rebuilt queue.
        EXPECT_EQ(KorReadAdapterMacAddress(handle_, mac), KOR_SUCCESS);
        EXPECT_EQ(mac[4], 0x5E);
    }
    // The plain reset is a PF reset on a device with firmware.
    EXPECT_EQ(KorResetAdapter(handle_), KOR_SUCCESS);
}

TEST_F(SelkResets, EmpResetWaitsTheDelayThenTheResetItself) {
    ASSERT_NO_FATAL_FAILURE(OpenOnRings());
    // Delay field 5: 500 ms before the second state read.
    const uint32_t control = DeviceRegister(SELK_GLGEN_RSTCTL);
    // Only the delay field is replaced and the other control bits are kept. One unit is 100 ms, so
    // 5 gives the 500 ms checked below.
    SetDeviceRegister(SELK_GLGEN_RSTCTL, (control & ~SELK_RESET_DELAY_MASK) | 5);
    const uint64_t start = NowMs();
    EXPECT_EQ(_KorSelkPerformReset(adapter_, 4), KOR_SUCCESS);
    const uint64_t took = NowMs() - start;
    // The lower bound shows that the delay was waited out; the upper one keeps a reset that
    // completes under a full minute.
    EXPECT_GE(took, 500u);
    EXPECT_LT(took, 60000u);
    EXPECT_EQ(DeviceRegister(SELK_GLGEN_RSTAT) & SELK_RESET_STATE_MASK, 0u);
}

TEST_F(SelkResets, StuckResetEndsWithTheTimeoutOfItsKind) {
    ASSERT_NO_FATAL_FAILURE(OpenOnRings({{"reset_stuck", 1}}));
    uint64_t start = NowMs();
    // The polls add up to 600 * 100 = 60000 ms of virtual time before the reset is reported as
    // failed.
    EXPECT_EQ(_KorSelkPerformReset(adapter_, 5), KOR_ADAPTER_RESET_FAILED);
    EXPECT_GE(NowMs() - start, 600u * 100u) << "600 polls 100 ms apart";
    start = NowMs();
    // The EMP wait is called by itself after the reset that never finished, and reports a time-out
    // instead of a failed reset. Its bound is 100 ms short of a minute.
    EXPECT_EQ(_KorSelkWaitForEmpReset(adapter_), KOR_TIMEOUT_ERROR);
    EXPECT_GE(NowMs() - start, 59900u);
}

TEST_F(SelkResets, LateFirmwareReadinessIsAwaitedUpToTwoSeconds) {
    for (const auto& [late, expected] :
         {std::pair<int64_t, KOR_STATUS>{1500, KOR_SUCCESS}, std::pair<int64_t, KOR_STATUS>{5000, KOR_TIMEOUT_ERROR}}) {
        SCOPED_TRACE(late);
        ASSERT_NO_FATAL_FAILURE(OpenOnRings({{"uld_late", late}}));
        EXPECT_EQ(_KorSelkPerformReset(adapter_, 4), expected);
        // Each pass needs a host with its own fault, so this one is taken down by hand in
        // TearDown's order: the adapter first, then the driver connection, the module and the OS
        // layer.
        KorReleaseAdapter(handle_);
        // The handle is already released; left in the list, it would be looked at again by
        // TearDown.
        open_.clear();
        _KorOsSpecExitZtDriver();
        // Without this, TearDown would end the driver connection a second time.
        toolDriverConnected_ = false;
        BrunRegisterFamilySlotFiller(KOR_SELK_MODULE_ID, nullptr);
        _KorRegisterModule(KOR_SELK_MODULE_ID, nullptr);
        StopOs();
    }
}

TEST_F(SelkResets, StartAndStopWithoutTxRxOnlyMoveTheStoppedFlag) {
    ASSERT_NO_FATAL_FAILURE(OpenOnRings());
    EXPECT_TRUE(Context(handle_)->Hw.adapter_stopped) << "bring-up leaves the adapter stopped";
    EXPECT_EQ(KorStartAdapter(handle_), KOR_SUCCESS);
    EXPECT_FALSE(Context(handle_)->Hw.adapter_stopped);
    // Starting an adapter that is already started is no error.
    EXPECT_EQ(KorStartAdapter(handle_), KOR_SUCCESS);
    EXPECT_EQ(KorStopAdapter(handle_), KOR_SUCCESS);
    EXPECT_TRUE(Context(handle_)->Hw.adapter_stopped);
    // The device was not touched: the queue is free and answers as before.
    uint8_t mac[6] = {};
    EXPECT_EQ(KorReadAdapterMacAddress(handle_, mac), KOR_SUCCESS);
}

TEST_F(SelkResets, SwitchedOffRegistersCannotWatchAnEmpReset) {
    ASSERT_NO_FATAL_FAILURE(StartHost({SelkFunction()}));
    // The host has no tool driver and the flag forces the base driver, unlike the ring-based opens
    // above.
    ASSERT_EQ(Open(KOR_INIT_FLAG_FORCE_BASE_DRIVER, &handle_), KOR_SUCCESS);
    const uint64_t start = NowMs();
    EXPECT_EQ(_KorSelkWaitForEmpReset(Adapter(handle_)), KOR_TIMEOUT_ERROR);
    // The wait ends after exactly 2000 ms, far sooner than the 59900 ms or more of a stuck reset
    // on the rings. An exact comparison is possible because the clock is virtual.
    EXPECT_EQ(NowMs() - start, 2000u);
}

}  // namespace
