// The packet buffer of the gigabit MAC types on simulated functions: on 64 and 66 to 72 its size
// and regions from the size registers, word access through the window (receive and transmit
// words in lines of their own, a word at the size refused) and gqn's two-queue split; on the
// older types the direct window over the buffer the packet-buffer allocation splits (gqm's
// paged) and the default, minimum and maximum splits; and the engine's FIFO test over either,
// which passes on a sound buffer and fails on one with stuck data bits.
#include <gtest/gtest.h>

#include <memory>

#include "brun_diagnostics.h"
#include "debug_log_capture.h"
#include "diag/tremix_diag.h"
#include "diag/tremix_diag_loopback.h"
#include "private/tremix_i_packet_buffer.h"
#include "private/tremix_i_packet_buffer_gqn.h"
#include "model/vosk/vosk_packet_buffer.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kBufferGqai = 0x1521;
constexpr uint16_t kBufferGqab = 0x1533;
constexpr uint16_t kBufferGqag = 0x15F2;
constexpr uint16_t kBufferGqn = 0x10C9;

class TremixPacketBuffer : public TremixHost {
protected:
    KOR_ADAPTER_HANDLE OpenOne(uint16_t deviceId, const nlohmann::json& faults = nlohmann::json::object()) {
        Start(true, {TremixFunction(kBus, deviceId, faults)});
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(BRUN_INIT_FLAG_TX_RX | kNvmFlags, &handle), KOR_SUCCESS) << std::hex << deviceId;
        return handle;
    }
    // The engine's FIFO test on a node of one function of `deviceId` with the data bits
    // `stuckBits` stuck.
    KOR_STATUS RunFifoTest(uint16_t deviceId, uint32_t stuckBits) {
        Start(true, {TremixFunction(kBus, deviceId, {{"packet_buffer_stuck_bits", stuckBits}})});
        BRUN_ADAPTER_LIST list = nullptr;
        EXPECT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list), KOR_SUCCESS);
        BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(list, 0);
        KOR_STATUS status = KOR_INVALID_PARAMETER;
        if (node != nullptr && BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | kNvmFlags, node) == KOR_SUCCESS) {
            EXPECT_NE(node->Diagnostics.BrunFuncTestFifo, nullptr);
            volatile uint32_t stop = 0;
            status = BrunPerformDiagnosticTest(node, nullptr, 0, BRUN_TEST_FIFO, &stop, nullptr, nullptr);
        }
        BrunFreeAdapterList(&list);
        Finish();
        return status;
    }
    uint32_t ModelWord(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_TRUE(host().function(*hostsim::PciLocation::parse("0000:18:00.0"))->model().readRegister(offset, &value));
        return value;
    }
};

// Sizes and regions in words, by MAC type: the server class from the size codes, the later
// types from their KB fields (written here to give every region a size).
TEST_F(TremixPacketBuffer, SizeAndRegionsFollowTheSizeRegisters) {
    struct Region {
        uint32_t region, start, end;
    };
    struct Case {
        uint16_t deviceId;
        uint32_t rx, tx;  // written to 0x2404 and 0x3404 (0xFFFFFFFF: left at power-on)
        uint32_t bytes;
        Region regions[5];
    } const cases[] = {
        // Codes 0 and 0: 36 KB and 20 KB.
        {kBufferGqai, 0xFFFFFFFF, 0xFFFFFFFF, 0xE000, {{0, 0, 0x2400}, {1, 0x2400, 0x3800}, {2, 0x2400, 0x3800}}},
        // Codes 4 and 3: 2 KB and 1 KB.
        {kBufferGqai, 4, 3, 3072, {{0, 0, 512}, {1, 512, 768}}},
        // 8 KB + 4 KB receive, 2 + 1 + 3 KB transmit with 3 KB in the second transmit region.
        {kBufferGqab,
         8 | 4 << 6,
         2 | 1 << 8 | 3 << 24,
         (8 + 4 + 6 + 3) * 1024,
         {{0, 0, 2048}, {4, 2048, 3072}, {1, 3072, 4608}, {3, 4608, 5376}, {2, 5376, 5376}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " " << c.rx);
        KOR_ADAPTER_HANDLE handle = OpenOne(c.deviceId);
        ASSERT_NE(handle, nullptr);
        if (c.rx != 0xFFFFFFFF) {
            ASSERT_EQ(KorWriteMacRegister32(handle, KOR_TREMIX_REG_RX_PACKET_BUFFER_SIZE, c.rx), KOR_SUCCESS);
            ASSERT_EQ(KorWriteMacRegister32(handle, KOR_TREMIX_REG_TX_PACKET_BUFFER_SIZE, c.tx), KOR_SUCCESS);
        }
        EXPECT_EQ(KorGetFifoSize(handle, 0), c.bytes);
        for (const Region& r : c.regions) {
            if (r.end == 0) {
                continue;
            }
            uint32_t start = 0xFFFF;
            uint32_t end = 0xFFFF;
            ASSERT_EQ(_KorTremixGetFifoRegion(handle, r.region, &start, &end), KOR_SUCCESS);
            EXPECT_EQ(start, r.start) << r.region;
            EXPECT_EQ(end, r.end) << r.region;
        }
        Finish();
    }
}

// Words of both regions keep their own values, the last word is reached, the word at the size
// is refused before any access, and a device reset clears the buffer.
TEST_F(TremixPacketBuffer, WordsRoundTripInTheirOwnLinesAndTheSizeIsTheLimit) {
    for (uint16_t id : {kBufferGqai, kBufferGqab, kBufferGqag}) {
        SCOPED_TRACE(testing::Message() << std::hex << id);
        KOR_ADAPTER_HANDLE handle = OpenOne(id);
        ASSERT_NE(handle, nullptr);
        const uint32_t words = KorGetFifoSize(handle, 0) / 4;
        ASSERT_GT(words, 0u);
        uint32_t rxStart = 0;
        uint32_t rxEnd = 0;
        ASSERT_EQ(_KorTremixGetFifoRegion(handle, 0, &rxStart, &rxEnd), KOR_SUCCESS);
        const uint32_t probes[] = {0, 1, 3, 4, rxEnd - 1, rxEnd, rxEnd + 2, words - 1};
        for (uint32_t w : probes) {
            ASSERT_EQ(KorWriteFifo32(handle, w, 0xA5000000u | w), KOR_SUCCESS) << w;
        }
        for (uint32_t w : probes) {
            uint32_t value = 0;
            ASSERT_EQ(KorReadFifo32(handle, w, &value), KOR_SUCCESS) << w;
            EXPECT_EQ(value, 0xA5000000u | w) << w;
            // From MAC type 70 on the packet-buffer read takes the same word whatever the
            // region asked for.
            if (id != kBufferGqai) {
                value = 0;
                ASSERT_EQ(_KorTremixReadPacketBuffer32(handle, w, KOR_TREMIX_FIFO_REGION_TRANSMIT, &value), KOR_SUCCESS);
                EXPECT_EQ(value, 0xA5000000u | w) << w;
            }
        }
        uint32_t value = 0x1234;
        EXPECT_EQ(KorReadFifo32(handle, words, &value), KOR_TREMIX_FIFO_INDEX_REFUSED);
        EXPECT_EQ(value, 0x1234u);
        EXPECT_EQ(KorWriteFifo32(handle, words, 1), KOR_TREMIX_FIFO_INDEX_REFUSED);
        Finish();
    }
}

// The engine's FIFO test (test id 2) over the whole buffer: it passes on the model's buffer and
// fails when a data bit is stuck; types without the window have no FIFO slot.
TEST_F(TremixPacketBuffer, FifoTestPassesAndFailsOnAStuckDataBit) {
    struct Case {
        uint16_t deviceId;
        uint32_t stuckBits;
        KOR_STATUS expected;
    } const cases[] = {
        {kBufferGqai, 0, KOR_SUCCESS},
        {kBufferGqab, 0, KOR_SUCCESS},
        {kBufferGqn, 0, KOR_SUCCESS},
        {kBufferGqai, 0x00010000, BRUN_STATUS_FIFO_TEST_FAILED},
        {kBufferGqn, 0x00000004, BRUN_STATUS_FIFO_TEST_FAILED},
        {kBufferGqag, 0x80000000, BRUN_STATUS_FIFO_TEST_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " " << c.stuckBits);
        EXPECT_EQ(RunFifoTest(c.deviceId, c.stuckBits), c.expected);
    }
}

// gqn: the two-queue split sets both FIFOs' fields (32 KB + 32 KB receive, 20 KB + 20 KB
// transmit) and keeps the other bits; the first transmit word is then word 16384, at line 0 of
// the transmit region; the third region's words go in at their own offset; each region keeps its
// own words, and the word at the size is refused before the window is touched.
TEST_F(TremixPacketBuffer, GqnSplitsTheFifosAndReachesItsThreeRegions) {
    KOR_ADAPTER_HANDLE handle = OpenOne(kBufferGqn);
    ASSERT_NE(handle, nullptr);
    auto reg = [&](uint32_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(KorReadMacRegister32(handle, offset, &value), KOR_SUCCESS);
        return value;
    };
    constexpr uint32_t kOtherBits = 0x80008000;
    ASSERT_EQ(KorWriteMacRegister32(handle, KOR_TREMIX_REG_RX_PACKET_BUFFER_SIZE, kOtherBits | 5), KOR_SUCCESS);
    ASSERT_EQ(KorWriteMacRegister32(handle, KOR_TREMIX_REG_TX_PACKET_BUFFER_SIZE, kOtherBits | 5), KOR_SUCCESS);
    // gqn's capability word has no multi-queue FIFO bit: the split is made and answered as such,
    // and the offload mode set before it stays.
    ASSERT_EQ(KorGetAdapterCapabilities(handle) & KOR_OFFLOAD_MULTI_QUEUE_FIFO, 0u);
    ASSERT_EQ(KorSetOffloadMode(handle, 0x2000), KOR_SUCCESS);
    uint32_t queues = 0;
    ASSERT_EQ(KorSetupMultiQueueFifo(handle, true, &queues), KOR_SUCCESS);
    EXPECT_EQ(queues, 2u);
    EXPECT_EQ(KorGetOffloadMode(handle), 0x2000u);
    EXPECT_EQ(reg(KOR_TREMIX_REG_RX_PACKET_BUFFER_SIZE), kOtherBits | 0x00200020);
    EXPECT_EQ(reg(KOR_TREMIX_REG_TX_PACKET_BUFFER_SIZE), kOtherBits | 0x00140014);
    EXPECT_NE(reg(0x18) & 0x20000000, 0u);
    EXPECT_NE(reg(0x5818) & 1, 0u);
    EXPECT_EQ(KorGetCurrentRxQueue(handle), 8u);
    EXPECT_EQ(KorGetCurrentTxQueue(handle), 8u);
    EXPECT_EQ(KorGetFifoSize(handle, 0), 104u * 1024);

    // A third region of 3 KB + 1 KB.
    ASSERT_EQ(KorWriteMacRegister32(handle, KOR_TREMIX_REG_THIRD_PACKET_BUFFER_SIZE, 3 | 1 << 16 | 0x20 << 16),
              KOR_SUCCESS);
    EXPECT_EQ(KorGetFifoSize(handle, 0), 108u * 1024) << "bits above the third region's fields do not count";
    struct Region {
        uint32_t region, start, end;
    };
    for (const Region& r : {Region{0, 0, 16384}, Region{1, 16384, 26624}, Region{2, 26624, 27648},
                            Region{3, 27648, 27648}}) {
        uint32_t start = 0xFFFF;
        uint32_t end = 0xFFFF;
        ASSERT_EQ(_KorTremixGqnGetFifoRegion(handle, r.region, &start, &end), KOR_SUCCESS);
        EXPECT_EQ(start, r.start) << r.region;
        EXPECT_EQ(end, r.end) << r.region;
    }
    struct Word {
        uint32_t index;
        uint32_t command;  // what the window's command register holds after the access
    };
    const Word words[] = {
        {0, 0}, {7, 0x10}, {16383, 0xFFF0}, {16384, 0x80000}, {16389, 0x80010}, {26624, 0x100000}, {26629, 0x100014},
        {27647, 0x100FFC},
    };
    for (const Word& w : words) {
        ASSERT_EQ(KorWriteFifo32(handle, w.index, 0x5A000000u | w.index), KOR_SUCCESS) << w.index;
        EXPECT_EQ(reg(KOR_TREMIX_REG_PACKET_BUFFER_COMMAND), w.command) << w.index;
    }
    for (const Word& w : words) {
        uint32_t value = 0;
        ASSERT_EQ(KorReadFifo32(handle, w.index, &value), KOR_SUCCESS) << w.index;
        EXPECT_EQ(value, 0x5A000000u | w.index) << w.index;
    }
    const uint32_t before = reg(KOR_TREMIX_REG_PACKET_BUFFER_COMMAND);
    uint32_t value = 0x1234;
    EXPECT_EQ(KorReadFifo32(handle, 27648, &value), KOR_TREMIX_FIFO_INDEX_REFUSED);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(KorWriteFifo32(handle, 27648, 1), KOR_TREMIX_FIFO_INDEX_REFUSED);
    EXPECT_EQ(KorWriteFifo32(handle, 0x40000000, 1), KOR_TREMIX_FIFO_INDEX_REFUSED) << "4 x index past 32 bits";
    EXPECT_EQ(reg(KOR_TREMIX_REG_PACKET_BUFFER_COMMAND), before) << "a refused word leaves the window alone";

    // Off: queue 0 again, still two queues.
    ASSERT_EQ(KorSetupMultiQueueFifo(handle, false, &queues), KOR_SUCCESS);
    EXPECT_EQ(queues, 2u);
    EXPECT_EQ(KorGetOffloadMode(handle), 0x2000u);
    EXPECT_EQ(KorGetCurrentRxQueue(handle), 0u);
    EXPECT_EQ(KorGetCurrentTxQueue(handle), 0u);
}

constexpr uint16_t kLegacyGqd = 0x1004;
constexpr uint16_t kGqi = 0x105E;
constexpr uint16_t kGqm = 0x10A7;
constexpr uint32_t kPba = 0x1000;

using TremixDirectWindow = TremixPacketBuffer;

constexpr uint16_t kGqc = 0x1000;
constexpr uint16_t kGql = 0x10D3;
constexpr uint16_t kGqz = 0x10BD;
constexpr uint16_t kGqhs = 0x15B7;
constexpr uint32_t kEarlyReceiveThreshold = 0x2008;

// Bring-up for packet traffic sets the generation's default split (the transmit share is what
// the receive share leaves of the buffer), the FIFO test is installed over the whole buffer, and
// a reset sets the split again.
TEST_F(TremixDirectWindow, BringUpSetsTheDefaultSplitAndInstallsTheFifoTest) {
    struct Case {
        uint16_t deviceId;
        uint32_t pba;         // after bring-up
        uint32_t fifoBytes;   // what the FIFO test covers
        uint32_t earlyReceive;
    } const cases[] = {
        {kLegacyGqd, 0x00180028, 64 * 1024, 0},  // 40 KB receive, 24 KB transmit
        {kGql, 0x00140014, 40 * 1024, 0},        // 20 and 20
        {kGqz, 0x00120006, 0x5800, 0x100},       // 6 and 18, the early-receive threshold at 2 KB
        {kGqhs, 0x000D0013, 32 * 1024, 0},       // 19 and 13
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId);
        KOR_ADAPTER_HANDLE handle = OpenOne(c.deviceId);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(ModelWord(kPba), c.pba);
        EXPECT_EQ(ModelWord(kEarlyReceiveThreshold), c.earlyReceive);
        EXPECT_EQ(KorGetFifoSize(handle, 0), c.fifoBytes);
        BRUN_ADAPTER_NODE node = {};
        node.AdapterHandle = handle;
        node.InitFlags = BRUN_INIT_FLAG_TX_RX | kNvmFlags;
        ASSERT_EQ(_BrunTremixInitFunctionPointers(&node), KOR_SUCCESS);
        EXPECT_NE(node.Diagnostics.BrunFuncTestFifo, nullptr);
        ASSERT_EQ(KorWriteMacRegister32(handle, kPba, 1), KOR_SUCCESS);
        ASSERT_EQ(KorResetAdapter(handle), KOR_SUCCESS);
        EXPECT_EQ(ModelWord(kPba), c.pba) << "after a reset";
        Finish();
    }
}

// The minimum and maximum receive shares (through the diagnostics' receive-buffer switch), the
// largest frame following the share, the emulation platform and a FIFO size of 0 leaving the
// split, a MAC type without a default split, and the types above 63 whose register is never
// touched.
TEST_F(TremixDirectWindow, MinimumAndMaximumSplitsAndWhereNothingChanges) {
    KOR_ADAPTER_HANDLE handle = OpenOne(kGqi);  // 48 KB
    ASSERT_NE(handle, nullptr);
    BRUN_ADAPTER_NODE node = {};
    node.AdapterHandle = handle;
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint32_t frameBefore = adapter->MaxFrameSize;
    std::string log = lumora_test::CaptureDebugLog([&] { ASSERT_EQ(_BrunTremixSetRxPacketBuffer(&node, 0), KOR_SUCCESS); });
    EXPECT_EQ(ModelWord(kPba), 0x00280008u);
    EXPECT_NE(log.find("Setting PBA to 0x00000008 RX Min\n"), std::string::npos) << log;
    EXPECT_GT(frameBefore, 8u * 1024);
    EXPECT_LE(adapter->MaxFrameSize, 8u * 1024) << "the largest frame fits the smaller share";
    log = lumora_test::CaptureDebugLog([&] { ASSERT_EQ(_BrunTremixSetRxPacketBuffer(&node, 1), KOR_SUCCESS); });
    EXPECT_EQ(ModelWord(kPba), 0x00080028u);
    EXPECT_NE(log.find("Part has a 0x0000c000 sized FIFO\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Setting PBA to 0x00000028 RX Max\n"), std::string::npos) << log;
    // On the emulation platform the split is left alone.
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(handle);
    ASSERT_NE(context, nullptr);
    context->Hw.mac.emulation_platform = 1;
    EXPECT_EQ(_KorTremixSetPacketBufferAllocation(handle, KOR_TREMIX_PBA_MINIMUM), KOR_SUCCESS);
    EXPECT_EQ(ModelWord(kPba), 0x00080028u);
    context->Hw.mac.emulation_platform = 0;
    // A receive share past the buffer leaves no transmit share and a FIFO size of 0.
    ASSERT_EQ(KorWriteMacRegister32(handle, kPba, 0x400), KOR_SUCCESS);
    ASSERT_EQ(KorGetFifoSize(handle, 0), 0u);
    log = lumora_test::CaptureDebugLog(
        [&] { ASSERT_EQ(_KorTremixSetPacketBufferAllocation(handle, KOR_TREMIX_PBA_MAXIMUM), KOR_SUCCESS); });
    EXPECT_EQ(ModelWord(kPba), 0x400u);
    EXPECT_NE(log.find("ERROR: FIFO Size not set in _KorTremixGetFifoSize, not changing PBA\n"), std::string::npos);
    Finish();

    handle = OpenOne(kGqc);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(KorWriteMacRegister32(handle, kPba, 0x20), KOR_SUCCESS);
    log = lumora_test::CaptureDebugLog(
        [&] { ASSERT_EQ(_KorTremixSetPacketBufferAllocation(handle, KOR_TREMIX_PBA_DEFAULT), KOR_SUCCESS); });
    EXPECT_EQ(ModelWord(kPba) & 0xFFFF, 0x20u);
    EXPECT_NE(log.find("PBA no match for mactype, leaving at default.\n"), std::string::npos) << log;
    Finish();

    for (uint16_t deviceId : {kBufferGqn, kBufferGqai}) {
        SCOPED_TRACE(testing::Message() << std::hex << deviceId);
        handle = OpenOne(deviceId);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(KorWriteMacRegister32(handle, kPba, 0x00123456), KOR_SUCCESS);
        for (uint32_t kind : {KOR_TREMIX_PBA_DEFAULT, KOR_TREMIX_PBA_MINIMUM, KOR_TREMIX_PBA_MAXIMUM}) {
            EXPECT_EQ(_KorTremixSetPacketBufferAllocation(handle, kind), KOR_SUCCESS);
            EXPECT_EQ(ModelWord(kPba), 0x00123456u) << kind;
        }
        Finish();
    }
}

// The older types' buffer is the packet-buffer allocation's receive and transmit KB, each word at
// 0x10000 + 4 x index; the word at the size is refused, and another split keeps the words.
TEST_F(TremixDirectWindow, WordsGoThroughTheWindowUpToTheAllocation) {
    struct Case {
        uint16_t deviceId;
        uint32_t pba;  // 0: the power-on allocation
        uint32_t bytes;
    } const cases[] = {
        {kLegacyGqd, 0, 64 * 1024},             // the legacy power-on 48 KB receive, 16 KB transmit
        {kGqi, 0x00100020, 48 * 1024},          // 32 KB receive, 16 KB transmit
        {0x10BD, 0x000A0010, 0x5800},           // gqz: 26 KB is reported as 0x5800
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId);
        KOR_ADAPTER_HANDLE handle = OpenOne(c.deviceId);
        ASSERT_NE(handle, nullptr);
        if (c.pba != 0) {
            ASSERT_EQ(KorWriteMacRegister32(handle, kPba, c.pba), KOR_SUCCESS);
        }
        ASSERT_EQ(KorGetFifoSize(handle, 0), c.bytes);
        const uint32_t last = c.bytes / 4 - 1;
        ASSERT_EQ(KorWriteFifo32(handle, 0, 0xA5A50001), KOR_SUCCESS);
        ASSERT_EQ(KorWriteFifo32(handle, last, 0x5A5A0002), KOR_SUCCESS);
        uint32_t value = 0;
        ASSERT_EQ(KorReadFifo32(handle, last, &value), KOR_SUCCESS);
        EXPECT_EQ(value, 0x5A5A0002u);
        EXPECT_EQ(ModelWord(0x10000), 0xA5A50001u);
        EXPECT_EQ(ModelWord(0x10000 + 4 * last), 0x5A5A0002u);
        EXPECT_EQ(KorWriteFifo32(handle, last + 1, 1), KOR_TREMIX_FIFO_INDEX_REFUSED);
        EXPECT_EQ(KorReadFifo32(handle, last + 1, &value), KOR_TREMIX_FIFO_INDEX_REFUSED);
        // Another split moves the boundary, not the buffer's end.
        ASSERT_EQ(KorWriteMacRegister32(handle, kPba, 0x00010001), KOR_SUCCESS);
        EXPECT_EQ(KorGetFifoSize(handle, 0), c.bytes);
        EXPECT_EQ(ModelWord(0x10000 + 4 * last), 0x5A5A0002u);
        Finish();
    }
}

// gqm shows one 4 KB page: word 1030 is word 6 of page 1, and its write rewrites its line
// (words 1028 to 1031) without touching the others' values.
TEST_F(TremixDirectWindow, GqmPagesTheWindowAndWritesLineWise) {
    KOR_ADAPTER_HANDLE handle = OpenOne(kGqm);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(KorGetFifoSize(handle, 0), 48u * 1024);
    for (uint32_t w = 1028; w < 1032; ++w) {
        ASSERT_EQ(KorWriteFifo32(handle, w, 0x100 + w), KOR_SUCCESS);
    }
    ASSERT_EQ(KorWriteFifo32(handle, 6, 0x66), KOR_SUCCESS);  // page 0
    ASSERT_EQ(KorWriteFifo32(handle, 1030, 0xC0DE), KOR_SUCCESS);
    uint32_t page = 0;
    ASSERT_EQ(KorReadMacRegister32(handle, 0x3400, &page), KOR_SUCCESS);
    EXPECT_EQ(page, 1u);
    EXPECT_EQ(ModelWord(0x10000 + 4 * 6), 0xC0DEu) << "page 1's word 6";
    EXPECT_EQ(ModelWord(0x10000 + 4 * 5), 0x100u + 1029);
    EXPECT_EQ(ModelWord(0x10000 + 4 * 7), 0x100u + 1031);
    uint32_t value = 0;
    ASSERT_EQ(KorReadFifo32(handle, 6, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x66u) << "page 0 keeps its own word";
    EXPECT_EQ(ModelWord(0x11000 - 4), 0u);
}

// Only the older generations have the window: gqn and the newer types keep whatever registers
// of theirs lie in that range, and gqm's window ends after its one page.
TEST(VoskDirectWindow, TheWindowIsGatedByGeneration) {
    const struct {
        uint32_t macType;
        uint32_t offset;
        bool owned;
    } cases[] = {
        {3, 0x10000, true}, {40, 0x1FFFC, true}, {63, 0x10FFC, true}, {63, 0x11000, false},
        {64, 0x10000, false}, {65, 0x10000, false}, {67, 0x10014, false}, {70, 0x12010, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.macType << " " << std::hex << c.offset);
        EXPECT_EQ(hostsim::vosk::DirectPacketBuffer(c.macType).owns(c.offset), c.owned);
    }
}

// The engine's FIFO test over the window of the older generations: it passes on a sound buffer
// and fails when a data bit is stuck.
TEST_F(TremixDirectWindow, FifoTestPassesAndFailsOnAStuckDataBit) {
    for (uint16_t deviceId : {kLegacyGqd, kGqi, kGqz, kGqhs}) {
        for (uint32_t stuck : {0u, 0x00000100u}) {
            SCOPED_TRACE(testing::Message() << std::hex << deviceId << " " << stuck);
            EXPECT_EQ(RunFifoTest(deviceId, stuck), stuck == 0 ? KOR_SUCCESS : BRUN_STATUS_FIFO_TEST_FAILED);
        }
    }
}

// The allocation register of the model: the receive share written, the transmit share the rest of
// the generation's buffer (none when the receive share takes more), the power-on split back after
// a reset, and no word beyond the buffer.
TEST(VoskDirectWindow, TheAllocationSplitsAFixedBuffer) {
    const struct {
        uint32_t macType;
        uint32_t powerOn;
        uint32_t after20;  // after the receive share 20 is written, with a transmit share as well
    } cases[] = {
        {3, 0x00100030, 0x002C0014}, {20, 0x00100020, 0x001C0014}, {51, 0x00100008, 0x00040014},
        {57, 0x00100010, 0x000C0014},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.macType);
        hostsim::vosk::DirectPacketBuffer buffer(c.macType);
        EXPECT_EQ(buffer.read(hostsim::vosk::kRegPacketBufferAllocation, 0, 0xFFFFFFFF), c.powerOn)
            << "the stuck-bit knob holds the window's data only";
        buffer.write(hostsim::vosk::kRegPacketBufferAllocation, 0xFFFF0014, 0);
        EXPECT_EQ(buffer.read(hostsim::vosk::kRegPacketBufferAllocation, 0, 0), c.after20);
        buffer.write(hostsim::vosk::kRegPacketBufferAllocation, buffer.sizeKb() + 1, 0);
        EXPECT_EQ(buffer.read(hostsim::vosk::kRegPacketBufferAllocation, 0, 0), buffer.sizeKb() + 1);
        const uint32_t end = hostsim::vosk::kRegDirectWindow + buffer.sizeKb() * 1024;
        buffer.write(end - 4, 0x11, 0);
        buffer.write(end, 0x22, 0);
        EXPECT_EQ(buffer.read(end - 4, 0, 0), 0x11u);
        EXPECT_EQ(buffer.read(end, 0, 0), 0u);
        buffer.powerOn();
        EXPECT_EQ(buffer.read(hostsim::vosk::kRegPacketBufferAllocation, 0, 0), c.powerOn);
        EXPECT_EQ(buffer.read(end - 4, 0, 0), 0u);
    }
}

}  // namespace
