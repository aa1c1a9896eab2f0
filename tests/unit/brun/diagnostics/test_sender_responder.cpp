// The sender/responder pair between the two ports of a gigabit adapter joined by a cable, on
// one thread: the sender's periodic callback serves the responder's pending packets, so each
// side runs its own loop as it would on its own host. The responder echoes the sender's
// packets and obeys only its peer's commands; the peer count pair refuses counts that would
// never end; the dual-adapter test runs both ends itself.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brun_packet_builder.h"
#include "kor_ops_logic.h"
#include "traffic_fixture.h"

namespace {

using traffic_test::GigabitTraffic;
using traffic_test::kFirstPort;
using traffic_test::kSecondPort;

// What the sender's callback does for the far end.
struct FarEnd {
    BRUN_RESPONDER* responder = nullptr;
    int serves = 0;
};

void ServeFarEnd(void* context) {
    auto* far = static_cast<FarEnd*>(context);
    if (far->responder != nullptr && *far->responder->Stop != BRUN_STOP) {
        (void)_BrunResponderServe(far->responder);
        far->serves++;
    }
}

class SenderResponder : public GigabitTraffic {
protected:
    void SetUp() override {
        GigabitTraffic::SetUp();
        Cable();
        ASSERT_EQ(KorStartAdapter(second_->AdapterHandle), KOR_SUCCESS);
        ASSERT_EQ(KorSetTransmitUnit(second_->AdapterHandle, 1), KOR_SUCCESS);
        ASSERT_EQ(KorSetReceiveUnit(second_->AdapterHandle, 1), KOR_SUCCESS);
        ASSERT_EQ(KorStartAdapter(first_->AdapterHandle), KOR_SUCCESS);
        ASSERT_EQ(KorSetTransmitUnit(first_->AdapterHandle, 1), KOR_SUCCESS);
        ASSERT_EQ(KorSetReceiveUnit(first_->AdapterHandle, 1), KOR_SUCCESS);
    }
    void TearDown() override {
        if (far_.responder != nullptr && far_.responder->Buffer != nullptr) {
            (void)_BrunResponderFinish(far_.responder);
        }
        GigabitTraffic::TearDown();
    }
    // The second port becomes a responder served from the first port's callback.
    void StartResponder(const BRUN_TXRX_PARAMETERS& parameters = {}) {
        responderParameters_ = parameters;
        ASSERT_EQ(_BrunResponderStart(&responder_, second_, &responderParameters_, &responderStop_), KOR_SUCCESS);
        far_.responder = &responder_;
        ASSERT_EQ(BrunRegisterTxRxCallback(first_, ServeFarEnd, 1, &far_), KOR_SUCCESS);
    }
    // A command frame as the first port sends it, with the source it claims.
    void SendCommand(uint32_t command, const uint8_t* source, uint64_t data = 0) {
        std::vector<uint8_t> frame(BRUN_COMMAND_PACKET_SIZE, 0);
        memcpy(frame.data(), second_->MacAddress, 6);
        memcpy(frame.data() + 6, source, 6);
        frame[12] = (uint8_t)BRUN_COMMAND_PACKET_SIZE;
        memcpy(frame.data() + 14, "BRUN COMMAND", 12);
        memcpy(frame.data() + BRUN_COMMAND_CODE_OFFSET, &command, 4);
        memcpy(frame.data() + BRUN_COMMAND_DATA_OFFSET, &data, sizeof(data));
        ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(first_->AdapterHandle, 0, frame.data(), (uint32_t)frame.size(),
                                                   KOR_DEFAULT_CONFIRM_WAIT, nullptr),
                  KOR_SUCCESS);
        ASSERT_EQ(_BrunResponderServe(&responder_), KOR_SUCCESS);
    }

    // An adapter-diagnostic frame of `size` bytes from the first port to the second.
    uint32_t BuildFrame(uint32_t size, uint8_t* frame) {
        BRUN_TXRX_PARAMETERS built = {};
        built.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
        built.PacketSize = size;
        return _BrunBuildTestFrame(first_, &built, second_->MacAddress, 0, nullptr, frame);
    }

    BRUN_RESPONDER responder_ = {};
    BRUN_TXRX_PARAMETERS responderParameters_ = {};
    volatile uint32_t responderStop_ = 0;
    FarEnd far_;
    volatile uint32_t stop_ = 0;
};

TEST_F(SenderResponder, SenderFindsTheResponderAndItsPacketsComeBack) {
    ASSERT_NO_FATAL_FAILURE(StartResponder());
    constexpr uint32_t kPackets = 60;
    EXPECT_EQ(_BrunGenericTestSender(first_, kPackets, nullptr, 0, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(first_->TestStatistics.PacketsSent, kPackets);
    EXPECT_EQ(first_->TestStatistics.PacketsReceived, kPackets) << "every packet of the pass came back";
    EXPECT_EQ(memcmp(responder_.Peer, first_->MacAddress, 6), 0) << "the probe named the responder's peer";
    EXPECT_GE(responder_.Echoed, kPackets);
    EXPECT_EQ(_BrunResponderFinish(&responder_), KOR_SUCCESS) << "more than a quarter came back";
}

TEST_F(SenderResponder, WithoutAResponderTheFinderGivesUpAfterNineAttempts) {
    uint8_t address[6] = {};
    const uint64_t before = Offered(kFirstPort);
    EXPECT_EQ(_BrunFindResponder(first_, address, nullptr, &stop_), BRUN_STATUS_RESPONDER_NOT_FOUND);
    // Attempt n sends 8 n probes: 8 (1 + 2 + ... + 9) in all.
    EXPECT_EQ(Offered(kFirstPort) - before, 8u * 45u);
    EXPECT_EQ(first_->TestState, BRUN_STATE_PROBING);
}

TEST_F(SenderResponder, PeerLockStepRunsAgainstTheResponderItFinds) {
    ASSERT_NO_FATAL_FAILURE(StartResponder());
    EXPECT_EQ(
        _BrunPeerTestTransmitAndReceiveLockStep(first_, 40, nullptr, 0, nullptr, BRUN_FORMAT_DIAGNOSTIC_FRAME, &stop_),
        KOR_SUCCESS);
    EXPECT_EQ(first_->TestStatistics.DataVerifySuccesses, 40u);
    EXPECT_EQ(first_->TestStatistics.DataVerifyErrors, 0u);
}

TEST_F(SenderResponder, PeerLockStepFailsWhenTheCableCorruptsTheEcho) {
    ASSERT_NO_FATAL_FAILURE(StartResponder());
    SetKnob(kSecondPort, "wire.corrupt_every", 7);
    SetKnob(kSecondPort, "wire.corrupt_byte", 80);
    EXPECT_EQ(
        _BrunPeerTestTransmitAndReceiveLockStep(first_, 40, nullptr, 0, nullptr, BRUN_FORMAT_DIAGNOSTIC_FRAME, &stop_),
        BRUN_STATUS_PACKET_FAILED_VALIDATION);
    EXPECT_LT(first_->TestStatistics.DataVerifySuccesses, 40u);
}

// The commands that act on the responder, each from its peer and from a forger.
struct CommandCase {
    const char* name;
    uint32_t command;
};
const CommandCase kCommands[] = {
    {"Stop", BRUN_COMMAND_STOP},
    {"ClearStatistics", BRUN_COMMAND_CLEAR_STATISTICS},
    {"Reset", BRUN_COMMAND_RESET_ADAPTER},
    {"Statistics", BRUN_COMMAND_GET_IEEE_STATISTICS},
};

class ResponderCommands : public SenderResponder, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ResponderCommands, OnlyThePeerTheResponderFoundIsObeyed) {
    const uint32_t command = GetParam().command;
    ASSERT_NO_FATAL_FAILURE(StartResponder());
    const uint8_t forger[6] = {0x02, 0x66, 0x66, 0x66, 0x66, 0x66};
    // Before any probe the responder has no peer: even the sender's own command is refused.
    ASSERT_NO_FATAL_FAILURE(SendCommand(command, first_->MacAddress));
    EXPECT_EQ(responder_.IgnoredCommands, 1u);
    uint8_t found[6] = {};
    ASSERT_EQ(_BrunFindResponder(first_, found, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(memcmp(found, second_->MacAddress, 6), 0);
    ASSERT_EQ(_BrunResponderServe(&responder_), KOR_SUCCESS);
    const uint64_t echoed = second_->TestStatistics.PacketsReceived;
    ASSERT_NE(echoed, 0u);
    const uint64_t repliesBefore = Offered(kSecondPort);

    // A forged command is neither obeyed nor echoed.
    ASSERT_NO_FATAL_FAILURE(SendCommand(command, forger));
    EXPECT_EQ(responder_.IgnoredCommands, 2u);
    EXPECT_EQ(responderStop_, 0u);
    EXPECT_EQ(second_->TestStatistics.PacketsReceived, echoed) << "statistics untouched";
    EXPECT_EQ(Offered(kSecondPort), repliesBefore) << "nothing sent back to the forger";

    // The peer's command is obeyed and not echoed.
    ASSERT_NO_FATAL_FAILURE(SendCommand(command, first_->MacAddress));
    EXPECT_EQ(responder_.IgnoredCommands, 2u);
    switch (command) {
    case BRUN_COMMAND_STOP:
        EXPECT_EQ(responderStop_, BRUN_STOP);
        EXPECT_EQ(Offered(kSecondPort), repliesBefore);
        break;
    case BRUN_COMMAND_CLEAR_STATISTICS: EXPECT_EQ(second_->TestStatistics.PacketsReceived, 0u); break;
    case BRUN_COMMAND_GET_IEEE_STATISTICS: {
        // One reply of 100 bytes that carries command 6.
        EXPECT_EQ(Offered(kSecondPort), repliesBefore + 1);
        uint8_t reply[BRUN_PACKET_BUFFER_SIZE] = {};
        uint32_t length = sizeof(reply);
        ASSERT_EQ(KorReceiveDataOnQueue(first_->AdapterHandle, 0, reply, &length, nullptr), KOR_SUCCESS);
        EXPECT_EQ(length, BRUN_COMMAND_PACKET_SIZE);
        EXPECT_EQ(_BrunGetCommandPacketCode(reply, length), BRUN_COMMAND_GET_IEEE_STATISTICS);
        EXPECT_EQ(memcmp(reply, first_->MacAddress, 6), 0);
        break;
    }
    default:
        EXPECT_EQ(responderStop_, 0u);
        EXPECT_EQ(Offered(kSecondPort), repliesBefore) << "a reset is not echoed";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ResponderCommands, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandCase>& info) {
                             return std::string(info.param.name);
                         });

// The second half of the sender's traffic, sent when the responder's loop has served the
// first batch (the loop runs its callback between batches).
struct LateTraffic {
    BRUN_ADAPTER_NODE* sender;
    BRUN_ADAPTER_NODE* responder;
    const uint8_t* frame;
    uint32_t length;
    int calls;
};

void SendLateTraffic(void* context) {
    auto* t = static_cast<LateTraffic*>(context);
    if (++t->calls == 2) {
        (void)KorTransmitDataAndConfirmOnQueue(t->sender->AdapterHandle, 0, (void*)t->frame, t->length, 500, nullptr);
        (void)_BrunSendCommandPacket(t->sender, t->responder->MacAddress, BRUN_COMMAND_STOP, nullptr, 0);
    }
}

TEST_F(SenderResponder, ResponderLoopEchoesUntilItsPeersStopCommand) {
    // Five frames and a forged stop wait on the responder's port when its loop starts; the
    // loop serves them, goes on, and ends at its peer's stop command that comes later.
    BRUN_TXRX_PARAMETERS p = {};
    p.RestrictToExpectedSource = 1;
    memcpy(p.ExpectedSourceAddress, first_->MacAddress, 6);
    uint8_t frame[BRUN_PACKET_BUFFER_SIZE] = {};
    const uint32_t length = BuildFrame(300, frame);
    ASSERT_NE(length, 0u);
    constexpr int kFrames = 5;
    for (int i = 0; i < kFrames; i++) {
        ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(first_->AdapterHandle, 0, frame, length, 500, nullptr), KOR_SUCCESS);
    }
    const uint8_t forger[6] = {0x02, 0x66, 0x66, 0x66, 0x66, 0x66};
    uint8_t forged[BRUN_COMMAND_PACKET_SIZE] = {};
    memcpy(forged, second_->MacAddress, 6);
    memcpy(forged + 6, forger, 6);
    memcpy(forged + 14, "BRUN COMMAND", 12);
    forged[BRUN_COMMAND_CODE_OFFSET] = BRUN_COMMAND_STOP;
    ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(first_->AdapterHandle, 0, forged, sizeof(forged), 500, nullptr),
              KOR_SUCCESS);
    LateTraffic late = {first_, second_, frame, length, 0};
    ASSERT_EQ(BrunRegisterTxRxCallback(second_, SendLateTraffic, 1, &late), KOR_SUCCESS);
    volatile uint32_t stop = 0;
    EXPECT_EQ(_BrunResponderLoop(second_, &p, &stop), KOR_SUCCESS) << "every packet went back";
    EXPECT_EQ(stop, BRUN_STOP);
    EXPECT_GE(late.calls, 2) << "the loop went on after the forged stop";
    EXPECT_EQ(second_->TestStatistics.PacketsReceived, (uint64_t)kFrames + 1);
    // The echoes are on the sender's port, addressed back to it from the responder.
    for (int i = 0; i < kFrames + 1; i++) {
        uint8_t echo[BRUN_PACKET_BUFFER_SIZE] = {};
        uint32_t size = sizeof(echo);
        ASSERT_EQ(KorReceiveDataOnQueue(first_->AdapterHandle, 0, echo, &size, nullptr), KOR_SUCCESS) << i;
        EXPECT_EQ(memcmp(echo, first_->MacAddress, 6), 0);
        EXPECT_EQ(memcmp(echo + 6, second_->MacAddress, 6), 0);
        EXPECT_EQ(memcmp(echo + 12, frame + 12, length - 12), 0);
    }
    uint8_t rest[BRUN_PACKET_BUFFER_SIZE] = {};
    uint32_t size = sizeof(rest);
    EXPECT_NE(KorReceiveDataOnQueue(first_->AdapterHandle, 0, rest, &size, nullptr), KOR_SUCCESS)
        << "commands are not echoed";
}

// The peer count pair: the receiving side asks, the sending side sends as many.
struct CountCase {
    const char* name;
    uint64_t count;
    KOR_STATUS expected;
};

class PeerCounts : public SenderResponder {
protected:
    struct Context {
        BRUN_ADAPTER_NODE* node;
        BRUN_TXRX_PARAMETERS* parameters;
        KOR_STATUS status;
        bool ran;
        volatile uint32_t* stop;  // the receiving side's, ended after a minute of the host's clock
        uint64_t start;
    };
    // The sending side runs once the receiving side's request waits on its port.
    static void RunTransmitter(void* context) {
        auto* c = static_cast<Context*>(context);
        uint32_t waiting = 0;
        (void)KorGetReceiveResourceCount(c->node->AdapterHandle, &waiting);
        if (!c->ran && waiting != 0) {
            c->ran = true;
            c->status = _BrunTransmitToPeer(c->node, nullptr, c->parameters, nullptr);
        }
        if (KorGetTimeStamp() - c->start > 60000 * KorGetTimeStampsPerMillisecond()) {
            *c->stop = BRUN_STOP;
        }
    }
};

TEST_F(PeerCounts, TheSendingSideSendsWhatTheReceivingSideAsksFor) {
    constexpr uint64_t kCount = 30;  // all wait in the receiving side's ring at once
    BRUN_TXRX_PARAMETERS sending = {};
    sending.PacketFormat = 0xFF010001;
    sending.PacketSize = 256;
    sending.AcceptBroadcastPackets = 1;
    sending.ConfirmEveryTransmit = 1;
    sending.DontResetAdapter = 1;  // the request already waits on the port
    sending.DontStartAdapter = 1;
    volatile uint32_t stop = 0;
    Context context = {first_, &sending, 1, false, &stop, KorGetTimeStamp()};
    ASSERT_EQ(BrunRegisterTxRxCallback(second_, RunTransmitter, 1, &context), KOR_SUCCESS);
    BRUN_TXRX_PARAMETERS receiving = {};
    receiving.PacketsToReceive = kCount;
    receiving.AcceptBroadcastPackets = 1;
    uint64_t statistics[64] = {};
    EXPECT_EQ(_BrunReceiveFromPeer(second_, nullptr, &receiving, &stop, statistics), KOR_SUCCESS);
    EXPECT_TRUE(context.ran);
    EXPECT_EQ(context.status, KOR_SUCCESS);
    EXPECT_EQ(sending.PacketsToSend, kCount);
    EXPECT_EQ(first_->TestStatistics.PacketsSent, kCount - 1) << "the test packets, then the stop command";
    EXPECT_EQ(second_->TestStatistics.PacketsReceived, kCount);
    EXPECT_EQ(stop, BRUN_STOP);
    EXPECT_EQ(statistics[3], kCount);
}

TEST_F(PeerCounts, TheReceivingSideRefusesACountOfZeroOrBeyondTheBound) {
    for (uint64_t count : {(uint64_t)0, BRUN_PEER_PACKET_COUNT_LIMIT + 1, (uint64_t)0xFFFFFFFF}) {
        BRUN_TXRX_PARAMETERS receiving = {};
        receiving.PacketsToReceive = count;
        volatile uint32_t stop = 0;
        const uint64_t before = Offered(kSecondPort);
        EXPECT_EQ(_BrunReceiveFromPeer(second_, nullptr, &receiving, &stop, nullptr), KOR_INVALID_PARAMETER) << count;
        EXPECT_EQ(Offered(kSecondPort), before) << "nothing was asked of the peer: " << count;
    }
}

TEST_F(PeerCounts, TheSendingSideRefusesAPeerCountOfZeroOrBeyondTheBound) {
    for (uint64_t count : {(uint64_t)0, BRUN_PEER_PACKET_COUNT_LIMIT + 1}) {
        // The request is waiting on the sending side's port when it starts.
        ASSERT_EQ(
            _BrunSendCommandPacket(second_, first_->MacAddress, BRUN_COMMAND_PACKETS_TO_SEND, &count, sizeof(count)),
            KOR_SUCCESS);
        BRUN_TXRX_PARAMETERS sending = {};
        sending.PacketFormat = 0xFF010001;
        sending.PacketSize = 256;
        sending.AcceptBroadcastPackets = 1;
        sending.DontResetAdapter = 1;
        sending.DontStartAdapter = 1;
        const uint64_t before = Offered(kFirstPort);
        EXPECT_EQ(_BrunTransmitToPeer(first_, nullptr, &sending, nullptr), KOR_INVALID_PARAMETER) << count;
        EXPECT_EQ(Offered(kFirstPort) - before, 1u) << "only the stop command went out: " << count;
        // The stop command reached the other side.
        uint8_t frame[BRUN_PACKET_BUFFER_SIZE] = {};
        uint32_t size = sizeof(frame);
        ASSERT_EQ(KorReceiveDataOnQueue(second_->AdapterHandle, 0, frame, &size, nullptr), KOR_SUCCESS);
        EXPECT_EQ(_BrunGetCommandPacketCode(frame, size), BRUN_COMMAND_STOP);
        ASSERT_EQ(KorStartAdapter(first_->AdapterHandle), KOR_SUCCESS);
        ASSERT_EQ(KorSetTransmitUnit(first_->AdapterHandle, 1), KOR_SUCCESS);
        ASSERT_EQ(KorSetReceiveUnit(first_->AdapterHandle, 1), KOR_SUCCESS);
    }
}

TEST_F(SenderResponder, CommandPacketCarriesAtMostSeventyDataBytes) {
    uint8_t data[100];
    for (int i = 0; i < 100; i++) {
        data[i] = (uint8_t)(i + 1);
    }
    ASSERT_EQ(BrunSendCommandPacket(first_, second_->MacAddress, 0x77, data, sizeof(data)), KOR_SUCCESS);
    uint8_t frame[BRUN_PACKET_BUFFER_SIZE] = {};
    uint32_t size = sizeof(frame);
    ASSERT_EQ(KorReceiveDataOnQueue(second_->AdapterHandle, 0, frame, &size, nullptr), KOR_SUCCESS);
    ASSERT_EQ(size, BRUN_COMMAND_PACKET_SIZE);
    EXPECT_EQ(memcmp(frame, second_->MacAddress, 6), 0);
    EXPECT_EQ(memcmp(frame + 6, first_->MacAddress, 6), 0);
    EXPECT_EQ(frame[12], 0x64);
    EXPECT_EQ(frame[13], 0x00);
    EXPECT_EQ(_BrunGetCommandPacketCode(frame, size), 0x77u);
    EXPECT_EQ(memcmp(frame + BRUN_COMMAND_DATA_OFFSET, data, BRUN_COMMAND_DATA_SIZE), 0);
    EXPECT_EQ(BrunSendCommandPacket(nullptr, second_->MacAddress, 3, nullptr, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(BrunSendCommandPacket(first_, nullptr, 3, nullptr, 0), KOR_INVALID_PARAMETER);
}

// The dual-adapter test over the cable, on a clean wire and under the knobs that break it.
struct DualCase {
    const char* name;
    const char* knob;
    int64_t every;
    KOR_STATUS expected;
};
const DualCase kDualCases[] = {
    {"Clean", nullptr, 0, KOR_SUCCESS},
    {"CorruptEcho", "wire.corrupt_every", 9, BRUN_STATUS_PACKET_FAILED_VALIDATION},
    {"DropEcho", "wire.drop_every", 9, BRUN_STATUS_PACKET_NOT_RECEIVED},
};

class DualAdapter : public GigabitTraffic, public ::testing::WithParamInterface<DualCase> {};

TEST_P(DualAdapter, EachPacketGoesOutAndComesBackVerified) {
    const DualCase& c = GetParam();
    Cable();
    if (c.knob != nullptr) {
        SetKnob(kSecondPort, c.knob, c.every);
        SetKnob(kSecondPort, "wire.corrupt_byte", 70);
    }
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 50;
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    p.PacketSize = 400;
    p.VerifyReceiveData = 1;
    p.PacketVerifyPercentage = 100;
    p.ClearStatsCounts = 1;
    p.RestrictToExpectedSource = 1;
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunTestDualAdapterSenderResponder(first_, second_, &p, nullptr, 0, nullptr, &stop), c.expected);
    if (c.knob == nullptr) {
        EXPECT_EQ(first_->TestStatistics.PacketsSent, 50u);
        EXPECT_EQ(second_->TestStatistics.PacketsSent, 50u) << "the responder sent each back";
        EXPECT_EQ(first_->TestStatistics.DataVerifySuccesses, 50u);
    } else {
        EXPECT_EQ(first_->TestStatistics.PacketsSent, 9u) << "the run ended at the ninth echo";
    }
}

INSTANTIATE_TEST_SUITE_P(Wire, DualAdapter, ::testing::ValuesIn(kDualCases),
                         [](const ::testing::TestParamInfo<DualCase>& info) { return std::string(info.param.name); });

TEST_F(GigabitTraffic, DualAdapterWithTheLinkDownSendsNothing) {
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 5;
    volatile uint32_t stop = 0;
    SetKnob(kSecondPort, "wire.link_down", 1);
    EXPECT_EQ(BrunTestDualAdapterSenderResponder(first_, second_, &p, nullptr, 0, nullptr, &stop),
              BRUN_STATUS_ADAPTER_HAS_NO_LINK);
    EXPECT_EQ(Offered(kFirstPort), 0u);
}

TEST_F(GigabitTraffic, PeerSenderResponderRunsAtTheCommonSpeeds) {
    Cable();
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    p.PacketSize = 128;
    p.VerifyReceiveData = 1;
    p.PacketVerifyPercentage = 100;
    volatile uint32_t stop = 0;
    uint32_t capabilities = 0;
    ASSERT_EQ(KorGetLinkCapabilities(first_->AdapterHandle, &capabilities), KOR_SUCCESS);
    EXPECT_EQ(_BrunGenericTestPeerSenderResponder(first_, second_, &p, &stop), KOR_SUCCESS);
    // The last speed tried is the fastest in common; its count was sent.
    EXPECT_EQ(p.PacketsToSend, (capabilities & 0x20) != 0 ? 15000u : 5000u);
    EXPECT_EQ(first_->TestStatistics.DataVerifySuccesses, p.PacketsToSend);
}

}  // namespace

namespace {

using traffic_test::GigabitTraffic;

// The family's sender and responder slots through the entry points.
TEST_F(SenderResponder, SenderEntryPointRunsTheFamilysSenderSlot) {
    ASSERT_NE(first_->Diagnostics.BrunFuncTestSender, nullptr) << "the gigabit family installs the engine's sender";
    ASSERT_NO_FATAL_FAILURE(StartResponder());
    volatile uint32_t stop = 1;  // the entry point clears it
    EXPECT_EQ(BrunTestSender(first_, 20, nullptr, 0, nullptr, &stop), KOR_SUCCESS);
    EXPECT_EQ(first_->TestStatistics.PacketsReceived, 20u);
    EXPECT_EQ(first_->TestState, BRUN_STATE_IDLE);
    EXPECT_EQ(BrunTestSender(nullptr, 20, nullptr, 0, nullptr, &stop), KOR_INVALID_PARAMETER);
    EXPECT_EQ(BrunTestSender(first_, 20, nullptr, 0, nullptr, nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(SenderResponder, ResponderEntryPointServesUntilItsPeerStopsIt) {
    ASSERT_NE(second_->Diagnostics.BrunFuncTestResponder, nullptr);
    uint8_t frame[BRUN_PACKET_BUFFER_SIZE] = {};
    const uint32_t length = BuildFrame(200, frame);
    ASSERT_NE(length, 0u);
    LateTraffic late = {first_, second_, frame, length, 0};
    ASSERT_EQ(BrunRegisterTxRxCallback(second_, SendLateTraffic, 1, &late), KOR_SUCCESS);
    BRUN_TXRX_PARAMETERS p = {};
    p.RestrictToExpectedSource = 1;
    p.DontResetAdapter = 1;
    memcpy(p.ExpectedSourceAddress, first_->MacAddress, 6);
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunTestResponder(second_, nullptr, &stop, p), KOR_SUCCESS);
    EXPECT_EQ(stop, BRUN_STOP) << "the peer's stop command ended it";
    EXPECT_EQ(second_->TestStatistics.PacketsReceived, 1u);
    EXPECT_EQ(second_->TestState, BRUN_STATE_IDLE);
}

// A family without the slots answers Not Implemented, never success.
TEST_F(GigabitTraffic, EntryPointsWithoutTheirSlotAnswerNotImplemented) {
    first_->Diagnostics.BrunFuncTestSender = nullptr;
    first_->Diagnostics.BrunFuncTestResponder = nullptr;
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunTestSender(first_, 20, nullptr, 0, nullptr, &stop), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(BrunTestResponder(first_, nullptr, &stop, BRUN_TXRX_PARAMETERS{}), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(Offered(kFirstPort), 0u);
}

TEST_F(GigabitTraffic, PeerCountEntryPointRefusesACountOfZero) {
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunTestReceiveFromPeer(first_, 0x20, 0, &stop, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(Offered(kFirstPort), 0u) << "no request went to the peer";
    EXPECT_EQ(first_->TestState, BRUN_STATE_IDLE);
}

}  // namespace
