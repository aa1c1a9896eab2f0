// The base driver's pass-through of admin commands (no tool driver): busy answers retried
// every 5 ms, the driver's readiness before a command, the write-back of another opcode and
// data longer than the caller's buffer.
#include <gtest/gtest.h>

#include "shared/selk_adminq.h"
#include "host/virtual_clock.h"
#include "private/selk_i_internal.h"
#include "test_selk_i_fixture.h"

namespace {

using namespace selktest;

// Drives admin commands through the base driver, both by public adapter calls and by the module's
// own execute, descriptor and readiness functions. SetUp opens one adapter that the tests share
// through handle_ and adapter_, and the base fixture releases it. A descriptor read returns what
// the last executed command left, so the write-back tests execute a command first. Waits are
// measured on the virtual clock.
class SelkPassThrough : public SelkHost {
protected:
    void SetUp() override {
        SelkHost::SetUp();
        // A fatal assertion inside a helper returns only from that helper; the wrapper stops SetUp
        // before it opens an adapter on a host that failed to start.
        ASSERT_NO_FATAL_FAILURE(StartHost({SelkFunction()}));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
        adapter_ = Adapter(handle_);
    }
    uint64_t NowMs() { return hostsim::VirtualClock(dir()).offsetNs() / 1000000ull; }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KorAdapter* adapter_ = nullptr;
};

TEST_F(SelkPassThrough, BusyAnswersAreRetriedEveryFiveMilliseconds) {
    for (int64_t busy : {1, 10, 100}) {
        // The knob is the number of busy answers: 10 of them must cost at least 10 * 5 = 50 ms.
        // Only the lower bound is checked, since the command may take time of its own.
        SetFault("bd_busy", busy);
        const uint64_t start = NowMs();
        uint8_t mac[6] = {};
        EXPECT_EQ(KorReadAdapterMacAddress(handle_, mac), KOR_SUCCESS) << busy;
        // The fifth byte of the fixture's address is 5e; the array starts as zeros, so a success
        // that delivered no data would show here.
        EXPECT_EQ(mac[4], 0x5E);
        EXPECT_GE(NowMs() - start, (uint64_t)busy * KOR_SELK_BD_BUSY_DELAY_MS) << busy;
    }
}

TEST_F(SelkPassThrough, EndlessBusyEndsAfterTheRetries) {
    SetFault("bd_busy", 1000000);
    uint8_t mac[6] = {};
    EXPECT_NE(KorReadAdapterMacAddress(handle_, mac), KOR_SUCCESS);
    // Giving up must leave the adapter usable: once the fault is gone, the same handle reads the
    // address without being reopened.
    SetFault("bd_busy", 0);
    EXPECT_EQ(KorReadAdapterMacAddress(handle_, mac), KOR_SUCCESS);
}

TEST_F(SelkPassThrough, WriteBackOfAnotherOpcodeIsRefused) {
    selk_aq_desc desc = {};
    selk_fill_default_direct_desc(&desc, 0x0001);
    uint32_t size = 0;
    ASSERT_EQ(_KorSelkBaseDriverExecuteAqCommand(adapter_, &desc, nullptr, &size, false), KOR_SUCCESS);
    uint8_t buffer[64] = {};
    uint32_t length = sizeof(buffer);
    // The buffer is large enough, so the opcode alone causes the refusal. The write-back survives
    // it and is read with the right opcode next.
    EXPECT_EQ(_KorSelkBaseDriverGetDescriptor(adapter_, 0x0107, KOR_SELK_BD_WRITE_BACK, buffer, &length),
              KOR_AQ_COMMAND_FAILED);
    // The length goes in as the buffer's size and comes back as the size of the answer, so it is
    // set again before each call.
    length = sizeof(buffer);
    EXPECT_EQ(_KorSelkBaseDriverGetDescriptor(adapter_, 0x0001, KOR_SELK_BD_WRITE_BACK, buffer, &length), KOR_SUCCESS);
    EXPECT_EQ(length, 32u);
    // One byte less than the descriptor is an invalid parameter, not a lack of space; the latter
    // is for a buffer that holds the descriptor but not its data.
    length = 31;
    EXPECT_EQ(_KorSelkBaseDriverGetDescriptor(adapter_, 0x0001, KOR_SELK_BD_WRITE_BACK, buffer, &length),
              KOR_INVALID_PARAMETER);
}

TEST_F(SelkPassThrough, DataLongerThanTheBufferGivesTheSizeNeeded) {
    // The MAC address read answers 24 bytes of data.
    selk_aq_desc desc = {};
    selk_fill_default_direct_desc(&desc, 0x0107);
    desc.flags |= SELK_AQ_FLAG_BUF;
    uint8_t data[24] = {};
    uint32_t size = sizeof(data);
    ASSERT_EQ(_KorSelkBaseDriverExecuteAqCommand(adapter_, &desc, data, &size, false), KOR_SUCCESS);
    EXPECT_EQ(size, 24u);
    uint8_t small[32] = {};
    uint32_t length = sizeof(small);
    // The answer is the 32-byte descriptor followed by 24 bytes of data, so 56 are needed. A
    // caller can retry with the returned length, because the failed read does not use up the
    // write-back.
    EXPECT_EQ(_KorSelkBaseDriverGetDescriptor(adapter_, 0x0107, KOR_SELK_BD_WRITE_BACK, small, &length),
              KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(length, 56u);
    uint8_t whole[56] = {};
    length = sizeof(whole);
    EXPECT_EQ(_KorSelkBaseDriverGetDescriptor(adapter_, 0x0107, KOR_SELK_BD_WRITE_BACK, whole, &length), KOR_SUCCESS);
    EXPECT_EQ(memcmp(whole + 32, data, 24), 0);
}

TEST_F(SelkPassThrough, ReadinessCountsReadingAndWritingAsReady) {
    EXPECT_EQ(_KorSelkBaseDriverGetDriverStatus(adapter_), KOR_SUCCESS);
    EXPECT_EQ(_KorSelkBaseDriverWaitForDriverReadiness(adapter_, 4000, 20000), KOR_SUCCESS);
    // A zero time-out or an interval beyond it is no wait at all.
    EXPECT_EQ(_KorSelkBaseDriverWaitForDriverReadiness(adapter_, 0, 20000), KOR_SUCCESS);
    EXPECT_EQ(_KorSelkBaseDriverWaitForDriverReadiness(adapter_, 1, 20000), KOR_SUCCESS);
}

TEST_F(SelkPassThrough, FailedCommandWithoutDataIsAFailure) {
    SetFault("fw_fail_opcode", 0x0004);
    SetFault("fw_fail_retval", 12);
    selk_aq_desc desc = {};
    selk_fill_default_direct_desc(&desc, 0x0004);
    uint32_t size = 0;
    EXPECT_EQ(_KorSelkBaseDriverExecuteAqCommand(adapter_, &desc, nullptr, &size, false), KOR_AQ_COMMAND_FAILED);
    // The firmware's return code reaches the caller's descriptor even though the call itself
    // fails, so the cause can still be read there.
    EXPECT_EQ(desc.retval & 0xFF, 12);
}

TEST_F(SelkPassThrough, FlashSizeProbeFindsTheChip) {
    uint32_t size = 0;
    EXPECT_EQ(_KorSelkBaseDriverGetFlashSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0x800000u);
}

}  // namespace
