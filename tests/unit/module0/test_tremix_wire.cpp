// The gigabit data path end to end on a simulated host: frames sent through the module's
// public calls come back byte for byte through MAC and PHY loopback and cross a cable between
// the two ports of an adapter, and a faulty wire shows in what is received.
#include <gtest/gtest.h>

#include "test_tremix_txrx_fixture.h"
#include "wire/wire_port.h"

namespace {

using namespace tremixtest;

constexpr uint32_t kStatGoodReceived = 0x04074;
constexpr uint32_t kStatGoodTransmitted = 0x04080;
constexpr uint32_t kStatCrcErrors = 0x04000;
constexpr uint32_t kConfirmTries = 500;

// A broadcast frame of `length` bytes (without FCS) with a payload that differs per frame.
std::vector<uint8_t> TestFrame(size_t length, uint8_t seed) {
    std::vector<uint8_t> frame(length);
    for (size_t i = 0; i < 6; ++i) {
        frame[i] = 0xFF;
    }
    const uint8_t source[6] = {0x02, 0x00, 0x18, 0x00, 0x00, 0x01};
    memcpy(frame.data() + 6, source, sizeof(source));
    frame[12] = 0x88;
    frame[13] = 0xB5;
    for (size_t i = 14; i < length; ++i) {
        frame[i] = (uint8_t)(seed * 31 + i);
    }
    return frame;
}

class TremixWire : public TremixTraffic {
protected:
    // Starts the adapter with both units on and the loopback kind (0xFFFF: none) set up.
    void Ready(KOR_ADAPTER_HANDLE handle, uint32_t loopback, uint32_t forced = 0x20) {
        ASSERT_NO_FATAL_FAILURE(LinkForTraffic(handle, loopback, forced));
        (void)Reg(handle, kStatGoodTransmitted);  // statistics start from zero
        (void)Reg(handle, kStatGoodReceived);
        (void)Reg(handle, kStatCrcErrors);
    }

    static KOR_LINK_STATE LinkState(KOR_ADAPTER_HANDLE handle) {
        KOR_LINK_STATE state = {};
        state.Size = sizeof(state);
        EXPECT_EQ(KorGetLinkState(handle, reinterpret_cast<uint32_t*>(&state)), KOR_SUCCESS);
        return state;
    }
};

struct LoopCase {
    const char* name;
    uint16_t deviceId;
    uint32_t kind;
};

class TremixLoopedFrames : public TremixWire, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(TremixLoopedFrames, FramesComeBackByteForByteWithTheirStatus) {
    const LoopCase& c = GetParam();
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTraffic({c.deviceId}, &handle));
    SetFault("partner_absent", 1);  // nothing at the far end: only the loopback brings frames back
    ASSERT_NO_FATAL_FAILURE(Ready(handle, c.kind));
    EXPECT_EQ(LinkState(handle).Loopback, c.kind);
    const uint32_t freeBuffers = _KorCountFreeTransmitBuffers(Adapter(handle));
    const size_t lengths[] = {60, 61, 128, 1000, 1514};
    uint8_t seed = 1;
    for (size_t length : lengths) {
        const std::vector<uint8_t> frame = TestFrame(length, seed++);
        ASSERT_EQ(
            KorTransmitDataAndConfirmOnQueue(handle, 0, (void*)frame.data(), (uint32_t)length, kConfirmTries, nullptr),
            KOR_SUCCESS)
            << length;
        const Received r = Receive(handle);
        ASSERT_EQ(r.status, KOR_SUCCESS) << length;
        EXPECT_EQ(r.bytes, frame) << length;
        EXPECT_EQ(r.word, 1u) << "end of packet, no error: " << length;
    }
    EXPECT_EQ(_KorCountFreeTransmitBuffers(Adapter(handle)), freeBuffers) << "every confirmed buffer came back";
    EXPECT_EQ(Reg(handle, kStatGoodTransmitted), 5u);
    EXPECT_EQ(Reg(handle, kStatGoodReceived), 5u);
    EXPECT_EQ(Receive(handle).status, KOR_RESOURCE_UNAVAILABLE) << "nothing more arrived";

    // Loopback off: a frame leaves for the (absent) partner and nothing comes back.
    KOR_LINK_SETTINGS off = {};
    off.Size = sizeof(off);
    off.Word1 = 1;
    off.Word2 = 0x2F;
    _KorTremixSetLoopbackField(&off, KOR_TREMIX_LOOPBACK_OFF);
    (void)KorResetLink(handle, &off, nullptr);
    const std::vector<uint8_t> frame = TestFrame(64, 99);
    (void)KorTransmitDataAndConfirmOnQueue(handle, 0, (void*)frame.data(), 64, kConfirmTries, nullptr);
    EXPECT_EQ(Receive(handle).status, KOR_RESOURCE_UNAVAILABLE);
}

const LoopCase kLoopCases[] = {
    {"MacGqai", 0x1521, KOR_TREMIX_LOOPBACK_MAC}, {"PhyGqai", 0x1521, KOR_TREMIX_LOOPBACK_PHY},
    {"MacGqm", 0x10A7, KOR_TREMIX_LOOPBACK_MAC},  {"PhyGqm", 0x10A7, KOR_TREMIX_LOOPBACK_PHY},
    {"MacGqi", 0x105E, KOR_TREMIX_LOOPBACK_MAC},  {"PhyGqi", 0x105E, KOR_TREMIX_LOOPBACK_PHY},
};

INSTANTIATE_TEST_SUITE_P(Kinds, TremixLoopedFrames, ::testing::ValuesIn(kLoopCases),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST_F(TremixWire, FramesCrossACableBetweenTheTwoPortsOfAnAdapter) {
    KOR_ADAPTER_HANDLE first = nullptr;
    KOR_ADAPTER_HANDLE second = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCabledPorts(0x1521, &first, &second));
    ASSERT_NO_FATAL_FAILURE(Ready(first, KOR_TREMIX_LOOPBACK_AS_IS, 0xFFFFFFFF));
    ASSERT_NO_FATAL_FAILURE(Ready(second, KOR_TREMIX_LOOPBACK_AS_IS, 0xFFFFFFFF));
    EXPECT_EQ(LinkState(first).LinkUp, 1) << "the cable carries the link";

    struct Direction {
        KOR_ADAPTER_HANDLE from;
        KOR_ADAPTER_HANDLE to;
    };
    uint8_t seed = 7;
    for (const Direction& d : {Direction{first, second}, Direction{second, first}}) {
        const std::vector<uint8_t> frame = TestFrame(300, seed++);
        ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(d.from, 0, (void*)frame.data(), 300, kConfirmTries, nullptr),
                  KOR_SUCCESS);
        const Received r = Receive(d.to);
        ASSERT_EQ(r.status, KOR_SUCCESS);
        EXPECT_EQ(r.bytes, frame);
        EXPECT_EQ(r.word, 1u);
        EXPECT_EQ(Receive(d.from).status, KOR_RESOURCE_UNAVAILABLE) << "the sender does not see its own frame";
    }

    // The cable out: the frame is lost and the link reads down.
    hostsim::wire::disconnectPort(host(), *hostsim::PciLocation::parse("0000:18:00.0"));
    const std::vector<uint8_t> frame = TestFrame(300, 1);
    (void)KorTransmitDataAndConfirmOnQueue(first, 0, (void*)frame.data(), 300, kConfirmTries, nullptr);
    EXPECT_EQ(Receive(second).status, KOR_RESOURCE_UNAVAILABLE);
}

// The ones' complement sum of 16-bit words.
uint32_t Sum(const uint8_t* data, size_t length, uint32_t acc = 0) {
    for (size_t i = 0; i < length; i += 2) {
        acc += (uint32_t)data[i] << 8 | (i + 1 < length ? data[i + 1] : 0);
    }
    while ((acc >> 16) != 0) {
        acc = (acc & 0xFFFF) + (acc >> 16);
    }
    return acc;
}

TEST_F(TremixWire, TheChecksumContextMakesTheMacFillTheIpAndUdpChecksums) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTraffic({0x1521}, &handle));
    ASSERT_EQ(KorSetTxDescriptorType(handle, 1), KOR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(Ready(handle, KOR_TREMIX_LOOPBACK_MAC));
    // IPv4 (20 bytes) and UDP (8 bytes) after 14 bytes of Ethernet, both checksums left 0.
    std::vector<uint8_t> frame(14 + 20 + 8 + 40, 0);
    memset(frame.data(), 0xFF, 6);
    frame[6] = 0x02;
    frame[12] = 0x08;
    frame[13] = 0x00;
    uint8_t* ip = frame.data() + 14;
    ip[0] = 0x45;
    ip[3] = 20 + 8 + 40;
    ip[8] = 64;
    ip[9] = 17;
    const uint8_t addresses[8] = {10, 0, 0, 1, 10, 0, 0, 2};
    memcpy(ip + 12, addresses, 8);
    uint8_t* udp = ip + 20;
    udp[0] = 0x12;
    udp[1] = 0x34;
    udp[2] = 0x56;
    udp[3] = 0x78;
    udp[5] = 8 + 40;
    for (size_t i = 0; i < 40; ++i) {
        udp[8 + i] = (uint8_t)(i * 3 + 1);
    }
    uint8_t context[36] = {};
    const uint16_t words[6] = {0x1 | 0x20, 14, 20, 1, 8, 0};  // IPv4 UDP, lengths, IPv4, UDP
    memcpy(context, words, sizeof(words));
    ASSERT_EQ(KorUpdatePacketContextInfo(handle, context), KOR_SUCCESS);
    Adapter(handle)->OffloadMode = 0x1 | 0x200000;  // IP and L4 checksums

    ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 0, frame.data(), (uint32_t)frame.size(), kConfirmTries, nullptr),
              KOR_SUCCESS);
    const KOR_TREMIX_TX_RING ring = TxRing(handle, 0);
    const Descriptor context0 = DeviceDescriptor(ring.RingPhysical, 0);
    EXPECT_EQ(context0.d[2] & 0x20F00000, 0x20200000u) << "a context descriptor first";
    EXPECT_EQ(context0.d[2] & (1u << 10), 1u << 10) << "IPv4";
    EXPECT_EQ(context0.d[0], 14u << 9 | 20u);
    EXPECT_EQ(DeviceDescriptor(ring.RingPhysical, 1).d[3] & 0x300, 0x300u) << "both checksums asked of the MAC";

    const Received r = Receive(handle);
    ASSERT_EQ(r.status, KOR_SUCCESS);
    ASSERT_EQ(r.bytes.size(), frame.size());
    const uint8_t* rip = r.bytes.data() + 14;
    EXPECT_NE(rip[10] | rip[11], 0) << "the IP checksum was filled";
    EXPECT_EQ(Sum(rip, 20), 0xFFFFu) << "and is right";
    const uint8_t* rudp = rip + 20;
    uint8_t pseudo[12] = {};
    memcpy(pseudo, rip + 12, 8);
    pseudo[9] = 17;
    pseudo[11] = 8 + 40;
    EXPECT_NE(rudp[6] | rudp[7], 0) << "the UDP checksum was filled";
    EXPECT_EQ(Sum(rudp, 48, Sum(pseudo, sizeof(pseudo))), 0xFFFFu) << "and is right";
    EXPECT_TRUE(std::equal(frame.begin() + 42, frame.end(), r.bytes.begin() + 42)) << "the payload as sent";
}

// What a knob on the wire does to a frame in MAC loopback.
struct FaultCase {
    const char* name;
    const char* knob;
    bool storeBad;        // receive frames with a bad FCS too
    bool received;        // a frame arrives
    int corruptedAt;      // the byte that differs (-1: none)
    uint32_t statusWord;  // of the frame that arrives
    uint32_t crcErrors;
};

class TremixWireFault : public TremixWire, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TremixWireFault, AFaultyWireNeverGivesACleanFrame) {
    const FaultCase& c = GetParam();
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTraffic({0x1521}, &handle));
    ASSERT_NO_FATAL_FAILURE(Ready(handle, KOR_TREMIX_LOOPBACK_MAC));
    SetFault(std::string("wire.") + c.knob, 1);
    if (std::string(c.knob) == "corrupt_every") {
        SetFault("wire.corrupt_byte", 20);
    }
    KorSetStoreBadPackets(handle, c.storeBad ? 1 : 0);
    const std::vector<uint8_t> frame = TestFrame(200, 3);
    (void)KorTransmitDataAndConfirmOnQueue(handle, 0, (void*)frame.data(), 200, kConfirmTries, nullptr);
    const Received r = Receive(handle);
    EXPECT_EQ(Reg(handle, kStatCrcErrors), c.crcErrors);
    if (!c.received) {
        EXPECT_EQ(r.status, KOR_RESOURCE_UNAVAILABLE);
        return;
    }
    ASSERT_EQ(r.status, KOR_SUCCESS);
    EXPECT_EQ(r.word, c.statusWord);
    ASSERT_GE(r.bytes.size(), frame.size());
    for (size_t i = 0; i < frame.size(); ++i) {
        if ((int)i == c.corruptedAt) {
            EXPECT_NE(r.bytes[i], frame[i]) << i;
        } else {
            EXPECT_EQ(r.bytes[i], frame[i]) << i;
        }
    }
}

const FaultCase kFaultCases[] = {
    {"CorruptedByteKeepsAGoodFcs", "corrupt_every", false, true, 20, 0x1, 0},
    {"BadFcsIsDropped", "bad_fcs_every", false, false, -1, 0, 1},
    {"BadFcsStoredCarriesTheCrcError", "bad_fcs_every", true, true, -1, 0x3, 1},
    {"DroppedFrame", "drop_every", false, false, -1, 0, 0},
    {"LinkDown", "link_down", false, false, -1, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Knobs, TremixWireFault, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
