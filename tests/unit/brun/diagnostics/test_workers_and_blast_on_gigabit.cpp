// The transmit and receive workers, the custom blast with its frame file, and the EEE test's
// callback, on the gigabit adapter of the default host with a loopback plug in the port. The
// gigabit family keeps no custom blast store: the test gives its adapter one (a store that
// sends its frames on the real transmit path when a queue is asked what it sent).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "brun_packet_builder.h"
#include "kor_ops_logic.h"
#include "traffic_fixture.h"

namespace workers_and_blast_on_gigabit {

using traffic_test::GigabitTraffic;
using traffic_test::kFirstPort;

constexpr uint32_t kFrameSize = 300;

class WorkersOnGigabit : public GigabitTraffic {
protected:
    void SetUp() override {
        GigabitTraffic::SetUp();
        Plug(kFirstPort);
        p_.PacketSize = kFrameSize;
        p_.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
        p_.CalculatePacketDataCrc = 1;
        ASSERT_EQ(_BrunStartAdapterForTest(first_, &p_, nullptr, 1), KOR_SUCCESS);
        ASSERT_TRUE(BrunWaitForValidLink(first_, nullptr, 0));
        (void)BrunResetStatistics(first_);
    }
    // Fills queue 0's transmit ring with one diagnostic frame carrying its data CRC.
    void LoadRing() {
        uint8_t frame[BRUN_PACKET_BUFFER_SIZE] = {};
        const uint32_t length = _BrunBuildTestFrame(first_, &p_, first_->MacAddress, 0, nullptr, frame);
        ASSERT_GT(length, 0u);
        uint32_t loaded = 0xFFFFFFFF;
        ASSERT_EQ(KorSetCurrentTxQueue(first_->AdapterHandle, 0), KOR_SUCCESS);
        ASSERT_EQ(KorLoadPackets(first_->AdapterHandle, 0, frame, length, length, &loaded), KOR_SUCCESS);
        ASSERT_GT(loaded, 0u);
    }
    // Runs one transmit worker over the loaded ring, with the node's worker contexts (its
    // count comes back to the node through queue 0's context).
    BRUN_TRANSMIT_WORKER_ARGUMENTS Transmit(uint64_t remaining, uint32_t batch, uint32_t result = 7) {
        KOR_MUTEX mutex;
        BRUN_WORKER_RECORD* record = _BrunAllocateThreadContexts(first_, &mutex, 1);
        EXPECT_NE(record, nullptr);
        if (record == nullptr) {
            return {};
        }
        record->Node = first_;
        record->Parameters = &p_;
        BRUN_TRANSMIT_WORKER_ARGUMENTS* a = _BrunTransmitWorkerArguments(record);
        a->Remaining = remaining;
        a->BatchSize = batch;
        a->Stop = &stop_;
        a->Result = result;
        EXPECT_EQ(_BrunRunWorkers(_BrunTransmitWorker, record, 1), KOR_SUCCESS);
        const BRUN_TRANSMIT_WORKER_ARGUMENTS out = *a;
        _BrunFreeThreadContexts(first_, record, 1);
        return out;
    }
    // Runs one receive worker without worker contexts: it counts into the node.
    BRUN_RECEIVE_WORKER_ARGUMENTS Receive(BRUN_TXRX_PARAMETERS& receive) {
        BRUN_WORKER_RECORD record = {};
        record.Node = first_;
        record.Parameters = &receive;
        BRUN_RECEIVE_WORKER_ARGUMENTS* a = _BrunReceiveWorkerArguments(&record);
        a->Buffer = buffer_.data();
        a->Stop = &stop_;
        EXPECT_EQ(_BrunRunWorkers(_BrunReceiveWorker, &record, 1), KOR_SUCCESS);
        return *a;
    }

    BRUN_TXRX_PARAMETERS p_ = {};
    volatile uint32_t stop_ = 0;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(BRUN_PACKET_BUFFER_SIZE);
};

struct WorkerCase {
    const char* name;
    const char* knob;
    int64_t every;
    KOR_STATUS received;  // the receive worker's result
};
const WorkerCase kWorkerCases[] = {
    {"CleanWire", nullptr, 0, 0},
    {"CorruptedFrame", "wire.corrupt_every", 9, BRUN_STATUS_PACKET_FAILED_VALIDATION},
};

class Workers : public WorkersOnGigabit, public ::testing::WithParamInterface<WorkerCase> {};

TEST_P(Workers, TheTransmitWorkerSendsItsCountAndTheReceiveWorkerChecksEachFrame) {
    const WorkerCase& c = GetParam();
    if (c.knob != nullptr) {
        SetKnob(kFirstPort, c.knob, c.every);
        SetKnob(kFirstPort, "wire.corrupt_byte", 100);
    }
    ASSERT_NO_FATAL_FAILURE(LoadRing());
    constexpr uint64_t kPackets = 40;
    p_.PacketsToSend = kPackets;
    const BRUN_TRANSMIT_WORKER_ARGUMENTS sent = Transmit(kPackets, 6);
    EXPECT_EQ(sent.Result, 0u) << "the last batch went out";
    EXPECT_EQ(first_->TestStatistics.PacketsSent, kPackets);
    EXPECT_EQ(Offered(kFirstPort), kPackets) << "exactly the count, in batches of six";

    BRUN_TXRX_PARAMETERS receive = {};
    receive.PacketsToReceive = kPackets;
    receive.VerifyReceiveData = 1;
    receive.VerifyPacketDataCrc = 1;
    receive.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    const BRUN_RECEIVE_WORKER_ARGUMENTS got = Receive(receive);
    EXPECT_EQ(got.Result, c.received);
    const BRUN_TEST_STATISTICS& s = first_->TestStatistics;
    if (c.knob == nullptr) {
        EXPECT_EQ(s.PacketsReceived, kPackets);
        EXPECT_EQ(s.PacketsValid, kPackets);
        EXPECT_EQ(s.CrcVerifySuccesses, kPackets) << "each frame's data CRC was checked";
    } else {
        EXPECT_EQ(s.PacketsReceived, (uint64_t)c.every) << "the worker ended at the first broken frame";
        EXPECT_EQ(s.PacketsInvalid, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Wire, Workers, ::testing::ValuesIn(kWorkerCases),
                         [](const ::testing::TestParamInfo<WorkerCase>& info) { return info.param.name; });

KOR_STATUS RefuseBatch(KOR_ADAPTER_HANDLE, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*) { return 0xC86A2001; }

TEST_F(WorkersOnGigabit, ATransmitWorkerEndsWhenItsPacketsAreUsedUpEvenIfTheyDoNotGoOut) {
    ASSERT_NO_FATAL_FAILURE(LoadRing());
    // A batch size of 0 sends nothing and ends at once, keeping the caller's result.
    EXPECT_EQ(Transmit(30, 0, 7).Result, 7u);
    EXPECT_EQ(Offered(kFirstPort), 0u);
    // A transmitter that refuses every batch: the worker ends when its share is used up.
    _KorGetAdapterFromHandle(first_->AdapterHandle)->Operations.TransmitPackets = RefuseBatch;
    p_.PacketsToSend = 30;
    const BRUN_TRANSMIT_WORKER_ARGUMENTS a = Transmit(30, 8, 7);
    EXPECT_EQ(a.Remaining, 0u);
    EXPECT_EQ(a.Result, 7u) << "the last batch failed";
    EXPECT_EQ(Offered(kFirstPort), 0u);
    EXPECT_EQ(first_->TestStatistics.PacketsSent, 0u);
}

// ---- The EEE callback ------------------------------------------------------------------------
struct LpiAnswers {
    static inline int calls = 0;
    static inline int idleAt = 0;      // the call that first reports the idle state (0: never)
    static inline bool fails = false;  // the read fails (after writing 0)
    static KOR_STATUS Read(KOR_ADAPTER_HANDLE, uint32_t item, uint32_t* lpi) {
        EXPECT_EQ(item, 7u);
        calls++;
        *lpi = fails || (idleAt != 0 && calls >= idleAt) ? 0 : 1;
        return fails ? KOR_NOT_IMPLEMENTED : KOR_SUCCESS;
    }
};

struct EeeCase {
    const char* name;
    int idleAt;
    bool fails;
    int expectedRuns;  // the run that ends the test
    KOR_STATUS expected;
};
const EeeCase kEeeCases[] = {
    {"IdleAtTheThirdRun", 3, false, 3, 0x12345678},
    // 500 ms a run: the 61st run is past 30 s.
    {"NeverIdle", 0, false, 61, BRUN_STATUS_LPI_NOT_ACHIEVED},
    // A state that cannot be read is never taken for the idle state.
    {"UnreadableState", 0, true, 61, BRUN_STATUS_LPI_NOT_ACHIEVED},
};

class EeeCallback : public GigabitTraffic, public ::testing::WithParamInterface<EeeCase> {};

TEST_P(EeeCallback, EndsAtTheIdleStateOrFailsAfterThirtySeconds) {
    const EeeCase& c = GetParam();
    _KorGetAdapterFromHandle(first_->AdapterHandle)->Operations.GetEeeLpiStatus = LpiAnswers::Read;
    LpiAnswers::calls = 0;
    LpiAnswers::idleAt = c.idleAt;
    LpiAnswers::fails = c.fails;
    first_->TxRxCallbackInterval = 500;
    volatile uint32_t stop = 0;
    KOR_STATUS status = 0x12345678;
    BRUN_EEE_CALLBACK_RECORD record = {first_, &stop, &status, 0, 0};
    int runs = 0;
    while (!record.Done && runs < 100) {
        BrunEeeTestCallback(&record);
        runs++;
    }
    EXPECT_EQ(runs, c.expectedRuns);
    EXPECT_EQ(stop, BRUN_STOP);
    EXPECT_EQ(status, c.expected);
    EXPECT_EQ(record.ElapsedMs, 500u * (uint64_t)c.expectedRuns);
}

INSTANTIATE_TEST_SUITE_P(States, EeeCallback, ::testing::ValuesIn(kEeeCases),
                         [](const ::testing::TestParamInfo<EeeCase>& info) { return info.param.name; });

// ---- The custom blast ------------------------------------------------------------------------
// The store the test gives the adapter: frames loaded in order; asking a queue what it sent
// sends the next stored frame on that queue through the adapter's real transmit path.
struct BlastStore {
    static inline std::vector<std::vector<uint8_t>> frames;
    static inline size_t next = 0;
    static inline bool countFails = false;
    static KOR_STATUS Load(KOR_ADAPTER_HANDLE, void* packet, uint32_t length) {
        const uint8_t* bytes = static_cast<const uint8_t*>(packet);
        frames.emplace_back(bytes, bytes + length);
        return KOR_SUCCESS;
    }
    static KOR_STATUS Sent(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count) {
        if (countFails) {
            return KOR_RESOURCE_UNAVAILABLE;
        }
        *count = 0;
        if (!frames.empty()) {
            std::vector<uint8_t>& f = frames[next++ % frames.size()];
            if (KorTransmitDataAndConfirmOnQueue(handle, queue, f.data(), (uint32_t)f.size(), 500, nullptr) ==
                KOR_SUCCESS) {
                *count = 1;
            }
        }
        return KOR_SUCCESS;
    }
};

class CustomBlast : public GigabitTraffic {
protected:
    void SetUp() override {
        GigabitTraffic::SetUp();
        Plug(kFirstPort);
        KOR_ADAPTER_OPERATIONS& o = _KorGetAdapterFromHandle(first_->AdapterHandle)->Operations;
        o.LoadCustomBlastPackets = BlastStore::Load;
        o.GetReceiveQueueDescriptorStatus = BlastStore::Sent;
        BlastStore::frames.clear();
        BlastStore::next = 0;
        BlastStore::countFails = false;
        first_->Diagnostics.BrunFuncCustomBlastTransmit =
            reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunCustomBlastTransmit);
        p_.PacketsToSend = 5;
        p_.PacketCountLimit = 40;
        p_.PacketSize = 120;
        p_.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    }
    void TearDown() override {
        if (!file_.empty()) {
            unlink(file_.c_str());
        }
        GigabitTraffic::TearDown();
    }
    std::string FrameFile(const char* text) {
        file_ = dir() + "/frames.txt";
        FILE* f = fopen(file_.c_str(), "w");
        EXPECT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
        return file_;
    }
    KOR_STATUS Run(const char* path) {
        (void)BrunResetStatistics(first_);
        return _BrunGenericTestTransmit(first_, &p_, nullptr, nullptr, path, &stop_);
    }

    BRUN_TXRX_PARAMETERS p_ = {};
    volatile uint32_t stop_ = 0;
    std::string file_;
};

TEST_F(CustomBlast, LoadsTheBuiltFramesOnceAndBlastsThemUntilItsLimit) {
    EXPECT_EQ(Run(nullptr), KOR_SUCCESS);
    EXPECT_EQ(BlastStore::frames.size(), 5u) << "PacketsToSend frames are loaded";
    EXPECT_EQ(first_->TestStatistics.PacketsSent, 40u) << "the blast ends at its packet limit";
    EXPECT_EQ(Offered(kFirstPort), 40u);
    EXPECT_EQ(first_->TestState, BRUN_STATE_BLAST);
}

TEST_F(CustomBlast, FramesFromAFileCarryItsFramesInTurnAfterTheHeaders) {
    p_.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME | BRUN_PAYLOAD_PATTERN_FROM_DATA;
    const uint32_t header = BrunGetPacketSteps()->GetDefaultHeaderLength(first_, &p_);
    ASSERT_LT(header, p_.PacketSize);
    // Two frames, each up to its ";": the five loaded frames take them in turn, the file read
    // again from its start when it ends.
    EXPECT_EQ(Run(FrameFile("de ad be ef 42;\n01 02 03;").c_str()), KOR_SUCCESS);
    ASSERT_EQ(BlastStore::frames.size(), 5u);
    const std::vector<uint8_t> frames[2] = {{0xDE, 0xAD, 0xBE, 0xEF, 0x42}, {0x01, 0x02, 0x03}};
    for (size_t i = 0; i < BlastStore::frames.size(); i++) {
        const std::vector<uint8_t>& f = BlastStore::frames[i];
        const std::vector<uint8_t>& bytes = frames[i % 2];
        ASSERT_GE(f.size(), header + bytes.size()) << i;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), f.begin() + header)) << i;
    }
    EXPECT_EQ(p_.PacketSize, 120u) << "the packet size is put back";
}

// What the generic transmit refuses before it loads or sends anything.
struct RefusedCase {
    const char* name;
    const char* path;  // "file": a frame file the test writes; "dir": the host's folder
    uint32_t packetSize;
    uint64_t packets;
};
const RefusedCase kRefused[] = {
    {"Directory", "dir", 120, 5},
    {"CharacterDevice", "/dev/null", 120, 5},
    {"Pipe", "pipe", 120, 5},
    {"MissingFile", "/nonexistent/frames.txt", 120, 5},
    {"NoPath", nullptr, 120, 5},
    {"SizeBelowTheHeaders", "file", 10, 5},
    {"SizeAboveTheFrameBuffer", "file", BRUN_PACKET_BUFFER_SIZE + 1, 5},
    {"NoPackets", "file", 120, 0},
    {"EndlessLoad", "file", 120, BRUN_NO_PACKET_LIMIT},
};

class CustomBlastRefuses : public CustomBlast, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(CustomBlastRefuses, BadInputIsRefusedBeforeAnythingIsLoaded) {
    const RefusedCase& c = GetParam();
    p_.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME | BRUN_PAYLOAD_PATTERN_FROM_DATA;
    p_.PacketSize = c.packetSize;
    p_.PacketsToSend = c.packets;
    std::string path = c.path != nullptr ? c.path : "";
    if (path == "file") {
        path = FrameFile("0102030405060708");
    } else if (path == "dir") {
        path = dir();
    } else if (path == "pipe") {
        file_ = dir() + "/frames.pipe";
        ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
        path = file_;
    }
    EXPECT_EQ(Run(c.path != nullptr ? path.c_str() : nullptr), KOR_INVALID_PARAMETER);
    EXPECT_TRUE(BlastStore::frames.empty());
    EXPECT_EQ(Offered(kFirstPort), 0u);
}

INSTANTIATE_TEST_SUITE_P(Input, CustomBlastRefuses, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(CustomBlast, FailsWithoutLinkAnUnreadableQueueOrAnEmptySlot) {
    SetKnob(kFirstPort, "wire.loopback_plug", 0);
    SetKnob(kFirstPort, "partner_absent", 1);
    EXPECT_EQ(Run(nullptr), BRUN_STATUS_ADAPTER_HAS_NO_LINK);
    EXPECT_EQ(Offered(kFirstPort), 0u);
    Plug(kFirstPort);
    BlastStore::countFails = true;
    EXPECT_EQ(Run(nullptr), KOR_RESOURCE_UNAVAILABLE) << "what the queue sent can no longer be counted";
    BlastStore::countFails = false;
    first_->Diagnostics.BrunFuncCustomBlastTransmit = nullptr;
    EXPECT_EQ(Run(nullptr), KOR_NOT_IMPLEMENTED);
}

}  // namespace workers_and_blast_on_gigabit
