// The 40-gigabit wake-up filter test (slot 69) on the simulated adapter: a magic packet in the
// node's loopback comes back and latches the magic-packet cause on a clean model; a model that
// latches nothing fails with 0xC86B8020, a lost frame with 0xC86B7014. The adapter is left with
// loopback off in every case.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diag/selk_diag_wake_up.h"
#include "model/selk/selk_wake_up.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"

namespace {

using namespace selktest;

struct WakeUpCase {
    const char* name;
    const char* knob;  // nullptr: a clean model
    int64_t value;
    bool givenLink;  // the caller's link settings (MAC loopback) instead of the node's default
    KOR_STATUS expected;
    const char* line;
};
void PrintTo(const WakeUpCase& c, std::ostream* out) { *out << c.name; }

const WakeUpCase kWakeUpCases[] = {
    {"CleanDefaultLink", nullptr, 0, false, KOR_SUCCESS, "Filter check for MAG / MC / BC passed!"},
    {"CleanGivenLink", nullptr, 0, true, KOR_SUCCESS, "Filter check for MAG / MC / BC passed!"},
    {"NothingLatched", "wake_up_none", 1, false, BRUN_STATUS_WAKE_UP_NOT_DETECTED,
     "Error, filter check fail for MAG / MC / BC."},
    {"FrameLost", "wire.drop_every", 1, false, BRUN_STATUS_PACKET_NOT_RECEIVED, "Packet was not received."},
};

class SelkWakeUpHost : public SelkTraffic {
protected:
    uint32_t LatchedCauses() {
        return host()
            .function(*hostsim::PciLocation::parse("0000:5e:00.0"))
            ->storedRegister(hostsim::selk::kRegWakeStatus);
    }
};

class SelkWakeUp : public SelkWakeUpHost, public ::testing::WithParamInterface<WakeUpCase> {};

TEST_P(SelkWakeUp, MagicPacketLatchesItsCause) {
    const WakeUpCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    ASSERT_NE(node_->Diagnostics.BrunFuncTestWakeUpFilters, nullptr);
    if (c.knob != nullptr) {
        SetFault(c.knob, c.value);
    }
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketSize = 512;
    p.PacketsToSend = 1;
    p.PacketsToReceive = 1;
    p.AcceptBroadcastPackets = 1;  // as the engine's wake-up entry gives its record
    KOR_LINK_SETTINGS settings = {};
    settings.Size = sizeof(settings);
    if (c.givenLink) {
        ASSERT_EQ(KorGetLinkSettings(node_->AdapterHandle, &settings), KOR_SUCCESS);
        BRUN_LINK_LOOPBACK_MODE(settings) = 1;
    }
    volatile uint32_t stop = 0;
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = CaptureDebugLog(
        [&] { status = _BrunSelkTestWakeUpFilters(node_, &p, c.givenLink ? &settings : nullptr, &stop); });
    EXPECT_EQ(status, c.expected) << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(p.PacketFormat, 0xFF37000Eu);
    const uint32_t causes = LatchedCauses();
    EXPECT_EQ((causes & hostsim::selk::kWakeMagic) != 0, c.expected == KOR_SUCCESS) << std::hex << causes;
    EXPECT_EQ(Model().dataPath().loopback(), hostsim::wire::Loopback::None);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkWakeUp, ::testing::ValuesIn(kWakeUpCases),
                         [](const ::testing::TestParamInfo<WakeUpCase>& info) { return std::string(info.param.name); });

// The engine's wake-up entry runs the slot: it passes on a clean model and fails on one that
// latches nothing.
TEST_F(SelkWakeUpHost, TheEngineEntryRunsTheSlot) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunTestWakeUp(node_, &stop), KOR_SUCCESS);
    SetFault("wake_up_none", 1);
    EXPECT_EQ(BrunTestWakeUp(node_, &stop), BRUN_STATUS_WAKE_UP_NOT_DETECTED);
}

// The model's wake-up filters: which causes a frame latches under the mode the module sets for
// 0x000F00FF, and what the module's status read makes of them.
struct FrameCase {
    const char* name;
    bool broadcast;  // else to another station's address
    bool magic;      // the address repeated sixteen times after the sync bytes
    bool syncOnly;   // the sync bytes without the repeats
    uint32_t latched;
    uint32_t reported;
};
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

const FrameCase kFrameCases[] = {
    {"MagicBroadcast", true, true, false, 0x7, 0x3},          {"PlainBroadcast", true, false, false, 0x5, 0x1},
    {"SyncWithoutRepeats", true, false, true, 0x5, 0x1},      {"MagicToAnotherStation", false, true, false, 0x6, 0x2},
    {"PlainToAnotherStation", false, false, false, 0x0, 0x0},
};

class SelkWakeUpFrame : public SelkWakeUpHost, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(SelkWakeUpFrame, LatchesTheCausesOfTheFrame) {
    const FrameCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    ASSERT_EQ(KorSetWakeUpFilterControl(h, 0x000F00FF), KOR_SUCCESS);
    ASSERT_EQ(KorClearWakeUpStatus(h), KOR_SUCCESS);
    uint8_t own[6] = {};
    ASSERT_EQ(KorReadAdapterMacAddress(h, own), KOR_SUCCESS);
    std::vector<uint8_t> frame(160, 0);
    const uint8_t other[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    for (size_t i = 0; i < 6; ++i) {
        frame[i] = c.broadcast ? 0xFF : other[i];
        frame[6 + i] = other[i];
    }
    frame[12] = 0x08;
    frame[13] = 0x42;
    if (c.magic || c.syncOnly) {
        memset(frame.data() + 20, 0xFF, 6);
    }
    for (size_t r = 0; c.magic && r < 16; ++r) {
        memcpy(frame.data() + 26 + 6 * r, own, 6);
    }
    hostsim::Function& function = *host().function(*hostsim::PciLocation::parse("0000:5e:00.0"));
    hostsim::selk::wakeUpFrame(function, frame.data(), frame.size());
    EXPECT_EQ(LatchedCauses(), c.latched);
    uint32_t reported = 0;
    ASSERT_EQ(KorGetWakeUpStatus(h, &reported), KOR_SUCCESS);
    EXPECT_EQ(reported, c.reported);
    // The module's clear takes every cause away again.
    ASSERT_EQ(KorClearWakeUpStatus(h), KOR_SUCCESS);
    EXPECT_EQ(LatchedCauses(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Frames, SelkWakeUpFrame, ::testing::ValuesIn(kFrameCases),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

}  // namespace
