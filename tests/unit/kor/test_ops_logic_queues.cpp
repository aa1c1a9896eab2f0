// Queue checks of the transmit and receive operations, current-queue defaults, MSI-X table
// bounds and the generic LED blink.
#include "test_ops_logic_fixture.h"

namespace {

using kor_ops_test::AdapterTest;

// Checks what the queue, MSI-X, LED, host-command and multi-queue calls do around their slots:
// bounds, defaults and the order of steps. The fakes store their arguments in globals, which the
// tests compare with what was passed in. Globals outlive a test, so the recording lists are
// cleared before each run that is compared. Where a slot is empty, 0xC86A0003 shows that the
// checks ahead of it let the call through.
uint32_t g_queue;
uint32_t g_wait;
std::vector<bool> g_led;
KOR_STATUS Confirm(KOR_ADAPTER_HANDLE, uint32_t queue, void*, uint32_t, uint32_t wait, uint32_t*) {
    g_queue = queue;
    g_wait = wait;
    return KOR_SUCCESS;
}
uint32_t FourQueues(KOR_ADAPTER_HANDLE) { return 4; }
uint32_t CurrentQueue2(KOR_ADAPTER_HANDLE) { return 2; }
uint32_t MsixTable16(KOR_ADAPTER_HANDLE) { return 16; }
// Hands back the offset it was given, so the test can see how an entry number was converted.
KOR_STATUS MsixRead(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
    *value = offset;
    return KOR_SUCCESS;
}
KOR_STATUS Led(KOR_ADAPTER_HANDLE, bool on) {
    g_led.push_back(on);
    return KOR_SUCCESS;
}

class QueueOpsTest : public AdapterTest {};

TEST_F(QueueOpsTest, QueuesBeyondTheCountAreRefusedAndConfirmWaitsDefault) {
    uint32_t sent = 0;
    // Without a count the adapter has one queue.
    EXPECT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 1, nullptr, 0, 0, &sent), 0xC86A2001u);
    // Queue 0 passes the check and meets the empty slot, while queue 1 above was refused before
    // it.
    EXPECT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 0, nullptr, 0, 0, &sent), 0xC86A0003u);
    adapter->Operations.GetTransmitQueueCount = FourQueues;
    adapter->Operations.GetCurrentTxQueue = CurrentQueue2;
    adapter->Operations.TransmitDataAndConfirmOnQueue = Confirm;
    // Queue 3 is the last of four, and a wait of 0 is replaced by the default. The call without a
    // queue below takes the current one, 2, and keeps its wait of 7.
    ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 3, nullptr, 0, 0, &sent), KOR_SUCCESS);
    EXPECT_EQ(g_wait, KOR_DEFAULT_CONFIRM_WAIT);
    ASSERT_EQ(KorTransmitDataAndConfirm(handle, nullptr, 0, 7, &sent), KOR_SUCCESS);
    EXPECT_EQ(g_queue, 2u);
    EXPECT_EQ(g_wait, 7u);
    EXPECT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 4, nullptr, 0, 0, &sent), 0xC86A2001u);
    EXPECT_EQ(KorTransmitPackets(handle, 0, 0, 0, 0, nullptr), 1u);
    uint32_t count = 0;
    // Only the transmit count is installed, so the receive side still has one queue. Its refusal
    // is 1, not the 0xC86A2001 of the transmit side.
    EXPECT_EQ(KorGetReceiveResourceCountOnQueue(handle, 1, &count), 1u);
    EXPECT_EQ(KorGetReceiveResourceCount(handle, nullptr), 1u);

    // Queue 0 can be selected without a slot; any change to queue 1 needs one, even though four
    // transmit queues are reported.
    EXPECT_EQ(KorSetCurrentTxQueue(handle, 0), KOR_SUCCESS);
    EXPECT_EQ(KorSetCurrentTxQueue(handle, 1), 0xC86A0003u);
    EXPECT_EQ(KorSetCurrentRxQueue(kor_ops_test::StrayHandle(), 0), 0xC86A2001u);
}

TEST_F(QueueOpsTest, MsixTableEntriesAreBoundedByTheTableSize) {
    uint32_t value = 0;
    EXPECT_EQ(KorReadMsixTable32(handle, 0, &value), 0xC86A0003u);  // no table
    adapter->Operations.GetMsixTableSize = MsixTable16;
    adapter->Operations.ReadMsixTable32 = MsixRead;
    ASSERT_EQ(KorReadMsixTable32(handle, 3, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 12u);  // the slot gets entry x 4
    // The table size is in bytes: 16 bytes hold entries 0 to 3, and entry 4 would start at offset
    // 16, just past the end.
    EXPECT_EQ(KorReadMsixTable32(handle, 4, &value), 1u);
    EXPECT_EQ(KorReadMsixTable32(handle, 0, nullptr), 1u);

    uint32_t a = 9, c = 9, d = 9;
    uint64_t b = 9;
    bool e = true;
    EXPECT_EQ(KorGetMsixCapability(handle, &a, &b, &c, &d, &e), 0xC86A0003u);
    // The outputs started at 9 and true, so a failing query clears them all before it returns.
    EXPECT_EQ(a + b + c + d, 0u);
    EXPECT_FALSE(e);
    EXPECT_EQ(KorGetMsixCapability(handle, &a, &b, &c, nullptr, &e), 1u);
}

TEST_F(QueueOpsTest, GenericBlinkAlternatesTheLedAndEndsWithItOff) {
    adapter->Operations.SetAdapterLed = Led;
    g_led.clear();
    EXPECT_EQ(KorBlinkAdapterLed(handle, 0, 10), 0xC86A0003u);
    // Even a refused blink has switched the LED off once before it answers.
    EXPECT_EQ(g_led, (std::vector<bool>{false}));
    g_led.clear();
    ASSERT_EQ(KorBlinkAdapterLed(handle, 1, 250), KOR_SUCCESS);
    // One write turns the LED off first, then two on and off pairs follow, so the sequence ends
    // dark.
    EXPECT_EQ(g_led, (std::vector<bool>{false, true, false, true, false}));
}

TEST_F(QueueOpsTest, QueueConfigurationDefaultsToOneAndHostCommandsNeedWholeDwords) {
    uint32_t first = 0, second = 0;
    uint8_t third = 0;
    EXPECT_EQ(KorGetQueueConfiguration(handle, &first, &second, &third), KOR_SUCCESS);
    EXPECT_EQ(first + second + third, 3u);
    uint8_t command[8] = {};
    // 6 is not a multiple of 4 and is refused before the slot is looked at; 8 makes two dwords and
    // gets as far as the empty slot.
    EXPECT_EQ(KorSendHostInterfaceCmd(handle, command, 6), 1u);
    EXPECT_EQ(KorSendHostInterfaceCmd(handle, command, 8), 0xC86A0003u);
    EXPECT_EQ(KorSendHostInterfaceCmd(kor_ops_test::StrayHandle(), command, 8), 0xC86A2001u);
}

KOR_STATUS g_splitStatus;
KOR_STATUS g_modeStatus;
std::vector<uint32_t> g_modes;
// Sets the class count even when it returns a failure, which is why the test expects 2 in the
// failing case too.
KOR_STATUS Split(KOR_ADAPTER_HANDLE, bool, uint32_t* classes) {
    *classes = 2;
    return g_splitStatus;
}
// Records the mode before answering, so a refused request still shows up in the list.
KOR_STATUS OffloadMode(KOR_ADAPTER_HANDLE, uint32_t mode, uint32_t) {
    g_modes.push_back(mode);
    return g_modeStatus;
}

// The offload mode follows a made split on an adapter that offers the multi-queue FIFO bit; an
// adapter without the bit keeps its mode and the split's success; a failed split leaves the mode
// alone, and a refused mode is the answer where the bit is offered.
TEST_F(QueueOpsTest, MultiQueueFifoSwitchesTheOffloadModeOnlyWhereTheAdapterOffersIt) {
    constexpr uint32_t kWithBit = KOR_OFFLOAD_MULTI_QUEUE_FIFO | 0x2000;
    constexpr uint32_t kWithoutBit = 0x0809E055;  // holds 0x2000 but not the FIFO bit
    constexpr KOR_STATUS kConfigFailed = 0xC86A0006;
    // Each row sets the capabilities and the mode held before, then the answers of the two fakes,
    // and expects a status, a stored mode and the requests made. Switching on requests the FIFO
    // bit alone, so an earlier 0x2000 is replaced and not kept; switching off requests 0. A
    // refused request leaves 0 stored, while a failed split makes no request and leaves 0x2000.
    struct Case {
        const char* what;
        uint32_t capabilities, modeBefore;
        bool enable;
        KOR_STATUS split, mode;
        KOR_STATUS expected;
        uint32_t modeAfter;
        std::vector<uint32_t> modeCalls;
    } const cases[] = {
        {"offered, on", kWithBit, 0x2000, true, KOR_SUCCESS, KOR_SUCCESS, KOR_SUCCESS, KOR_OFFLOAD_MULTI_QUEUE_FIFO,
         {KOR_OFFLOAD_MULTI_QUEUE_FIFO}},
        {"offered, off", kWithBit, KOR_OFFLOAD_MULTI_QUEUE_FIFO, false, KOR_SUCCESS, KOR_SUCCESS, KOR_SUCCESS, 0, {0}},
        {"not offered, on", kWithoutBit, 0x2000, true, KOR_SUCCESS, KOR_SUCCESS, KOR_SUCCESS, 0x2000, {}},
        {"not offered, off", kWithoutBit, 0x2000, false, KOR_SUCCESS, KOR_SUCCESS, KOR_SUCCESS, 0x2000, {}},
        {"split fails", kWithBit, 0x2000, true, kConfigFailed, KOR_SUCCESS, kConfigFailed, 0x2000, {}},
        {"mode refused", kWithBit, 0x2000, true, KOR_SUCCESS, kConfigFailed, kConfigFailed, 0,
         {KOR_OFFLOAD_MULTI_QUEUE_FIFO}},
    };
    adapter->Operations.SetOffloadMode = OffloadMode;
    uint32_t classes = 0;
    // The offload slot alone is not enough: without a split operation the call ends here.
    EXPECT_EQ(KorSetupMultiQueueFifo(handle, true, &classes), 0xC86A0003u) << "no split operation";
    adapter->Operations.SetupMultiQueueFifo = Split;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        adapter->OffloadCapabilities = c.capabilities;
        adapter->OffloadMode = c.modeBefore;
        g_splitStatus = c.split;
        g_modeStatus = c.mode;
        g_modes.clear();
        classes = 0;
        EXPECT_EQ(KorSetupMultiQueueFifo(handle, c.enable, &classes), c.expected);
        EXPECT_EQ(classes, 2u);
        EXPECT_EQ(KorGetOffloadMode(handle), c.modeAfter);
        EXPECT_EQ(g_modes, c.modeCalls);
    }
    EXPECT_EQ(KorSetupMultiQueueFifo(handle, true, nullptr), 1u);
}

}  // namespace
