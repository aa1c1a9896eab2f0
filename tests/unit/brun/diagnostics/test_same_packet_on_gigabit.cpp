// The transmit-only and the transmit-and-receive-same-packet tests on the gigabit adapter of the
// default host, through their entry points: a loopback plug in the port passes them, and the
// wire's knobs fail each with the status it gives a lost link, lost frames or broken frames.
#include <gtest/gtest.h>

#include <string>

#include "traffic_fixture.h"

namespace same_packet_on_gigabit {

using traffic_test::GigabitTraffic;
using traffic_test::kFirstPort;

constexpr uint64_t kFixedFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;  // low 16 bits 0: one fixed packet
constexpr uint32_t kPackets = 40;
constexpr uint32_t kPacketSize = 300;

BRUN_TXRX_PARAMETERS Parameters(uint64_t format) {
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = kPackets;
    p.PacketSize = kPacketSize;
    p.PacketFormat = format;
    p.PacketVerifyPercentage = 100;
    return p;
}

struct TransmitCase {
    const char* name;
    uint64_t format;
    uint8_t randomSize;
    bool emptyFastSlot;  // the family's TransmitSamePacket slot taken away
    bool linkDown;       // no partner and no plug: no link
    KOR_STATUS expected;
};
const TransmitCase kTransmitCases[] = {
    {"FixedPacket", kFixedFormat, 0, false, false, KOR_SUCCESS},
    // A fixed packet goes to the fast slot, so an empty one is reported, never success.
    {"FixedPacketEmptySlot", kFixedFormat, 0, true, false, KOR_NOT_IMPLEMENTED},
    // 0xFF020001 asks for random data: packet by packet, the fast slot is not needed.
    {"RandomDataFormat", BRUN_FORMAT_DIAGNOSTIC_FRAME_PATTERN1, 0, true, false, KOR_SUCCESS},
    {"RandomSize", kFixedFormat, 1, true, false, KOR_SUCCESS},
    {"FixedPacketNoLink", kFixedFormat, 0, false, true, BRUN_STATUS_ADAPTER_HAS_NO_LINK},
    {"RandomSizeNoLink", kFixedFormat, 1, false, true, BRUN_STATUS_ADAPTER_HAS_NO_LINK},
};

class TransmitOnGigabit : public GigabitTraffic, public ::testing::WithParamInterface<TransmitCase> {};

TEST_P(TransmitOnGigabit, SendsEveryPacketByItsPathOrFailsAsTheLinkDoes) {
    const TransmitCase& c = GetParam();
    if (!c.linkDown) {
        Plug(kFirstPort);
    }
    if (c.emptyFastSlot) {
        first_->Diagnostics.BrunFuncTransmitSamePacket = nullptr;
    }
    BRUN_TXRX_PARAMETERS p = Parameters(c.format);
    p.GenerateRandomPacketSize = c.randomSize;
    p.MinRandomPacketSize = 100;
    p.MaxRandomPacketSize = 1000;
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunTestTransmit(first_, nullptr, nullptr, 0, nullptr, &stop, p), c.expected);
    const uint64_t offered = Offered(kFirstPort);
    if (c.expected == KOR_SUCCESS) {
        EXPECT_EQ(offered, kPackets) << "exactly the packets asked for went out";
        EXPECT_EQ(first_->TestStatistics.PacketsSent, kPackets);
    } else {
        EXPECT_EQ(offered, 0u) << "nothing goes out on a failed run";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, TransmitOnGigabit, ::testing::ValuesIn(kTransmitCases),
                         [](const ::testing::TestParamInfo<TransmitCase>& info) { return info.param.name; });

struct SamePacketCase {
    const char* name;
    uint8_t randomSize;  // 1: the packet-by-packet path
    const char* knob;
    KOR_STATUS expected;
    uint32_t txQueue = 0;  // BRUN_ROTATE_QUEUES: every transmit queue's ring in turn
};
const SamePacketCase kSamePacketCases[] = {
    {"RingClean", 0, nullptr, KOR_SUCCESS},
    {"RingEveryQueueClean", 0, nullptr, KOR_SUCCESS, BRUN_ROTATE_QUEUES},
    {"RingDropAll", 0, "wire.drop_every", BRUN_STATUS_PACKET_NOT_RECEIVED},
    {"RingCorrupt", 0, "wire.corrupt_every", 0xC86B8008},
    {"EachPacketClean", 1, nullptr, KOR_SUCCESS},
    {"EachPacketDropAll", 1, "wire.drop_every", BRUN_STATUS_PACKET_NOT_RECEIVED},
    {"EachPacketCorrupt", 1, "wire.corrupt_every", BRUN_STATUS_PACKET_FAILED_VALIDATION},
};

class SamePacketOnGigabit : public GigabitTraffic, public ::testing::WithParamInterface<SamePacketCase> {};

TEST_P(SamePacketOnGigabit, TakesBackWhatItSentOrFailsAsTheWireDoes) {
    const SamePacketCase& c = GetParam();
    Plug(kFirstPort);
    if (c.knob != nullptr) {
        SetKnob(kFirstPort, c.knob, 1);
        SetKnob(kFirstPort, "wire.corrupt_byte", 60);
    }
    BRUN_TXRX_PARAMETERS p = Parameters(kFixedFormat);
    p.VerifyReceiveData = 1;
    p.GenerateRandomPacketSize = c.randomSize;
    p.MinRandomPacketSize = 100;
    p.MaxRandomPacketSize = 1000;
    p.TxQueueNumber = c.txQueue;
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunTestTransmitAndReceive(first_, nullptr, first_->MacAddress, 0, nullptr, &stop, p), c.expected);
    const BRUN_TEST_STATISTICS& s = first_->TestStatistics;
    EXPECT_EQ(Offered(kFirstPort), s.PacketsSent) << "every frame sent is counted";
    if (c.expected == KOR_SUCCESS) {
        EXPECT_EQ(s.PacketsSent, kPackets);
        EXPECT_EQ(s.PacketsReceived, kPackets);
        EXPECT_EQ(s.PacketsInvalid, 0u);
    } else if (c.knob != nullptr && std::string(c.knob) == "wire.drop_every") {
        EXPECT_EQ(s.PacketsReceived, 0u);
    } else {
        EXPECT_NE(s.PacketsInvalid, 0u) << "the broken frame was seen as broken";
    }
}

INSTANTIATE_TEST_SUITE_P(Wires, SamePacketOnGigabit, ::testing::ValuesIn(kSamePacketCases),
                         [](const ::testing::TestParamInfo<SamePacketCase>& info) { return info.param.name; });

TEST_F(GigabitTraffic, SamePacketRefusesAMissingDestination) {
    BRUN_TXRX_PARAMETERS p = Parameters(kFixedFormat);
    volatile uint32_t stop = 0;
    EXPECT_EQ(_BrunGenericTransmitAndReceiveSamePacket(first_, &p, nullptr, 0, nullptr, &stop), KOR_INVALID_PARAMETER);
    EXPECT_EQ(Offered(kFirstPort), 0u);
}

}  // namespace same_packet_on_gigabit
