// The lock-step forms on the gigabit adapter of the default host, whose frames come back from
// a loopback plug in its port: a clean wire passes with every frame back and checked, and the
// wire's knobs fail each form with the status it gives a lost or a corrupted frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "traffic_fixture.h"

namespace {

using traffic_test::GigabitTraffic;
using traffic_test::kFirstPort;

typedef KOR_STATUS (*LockStepForm)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, const uint8_t*, uint16_t, const uint8_t*,
                                   volatile uint32_t*);

constexpr uint32_t kPackets = 30;
constexpr uint32_t kPacketSize = 200;
const uint8_t kForeign[6] = {0x02, 0x77, 0x77, 0x77, 0x77, 0x77};

struct FormCase {
    const char* name;
    LockStepForm form;
    uint32_t copiesPerCycle;  // BytesPerTransmit in packets (0: one packet a cycle)
};
const FormCase kForms[] = {
    {"Basic", _BrunGenericTestTransmitAndReceiveLockStep, 0},
    {"Burst", _BrunGenericTestTransmitAndReceiveLockStep, 3},  // handed on to the burst form
    {"MngTolerant", _BrunGenericTestTransmitAndReceiveLockStepWithMngTolerance, 0},
};

struct WireCase {
    const char* name;
    const char* knob;
    int64_t every;
    bool foreignDestination;
    KOR_STATUS expected[3];  // per form, in the order of kForms
};
const WireCase kWires[] = {
    {"Clean", nullptr, 0, false, {KOR_SUCCESS, KOR_SUCCESS, KOR_SUCCESS}},
    {"DropAll",
     "wire.drop_every",
     1,
     false,
     {BRUN_STATUS_PACKET_NOT_RECEIVED, BRUN_STATUS_PACKET_NOT_RECEIVED, BRUN_STATUS_PACKET_NOT_RECEIVED}},
    {"DropSeventh",
     "wire.drop_every",
     7,
     false,
     // A burst that lost one of its copies after others came is a corrupted burst.
     {BRUN_STATUS_PACKET_NOT_RECEIVED, BRUN_STATUS_PACKET_FAILED_VALIDATION, BRUN_STATUS_PACKET_NOT_RECEIVED}},
    {"CorruptSeventh",
     "wire.corrupt_every",
     7,
     false,
     {BRUN_STATUS_PACKET_FAILED_VALIDATION, BRUN_STATUS_PACKET_FAILED_VALIDATION,
      BRUN_STATUS_PACKET_FAILED_VALIDATION}},
    // Frames for another station: a failure, but for the form that takes them for a
    // management controller's.
    {"ForeignDestination",
     nullptr,
     0,
     true,
     {BRUN_STATUS_PACKET_FAILED_VALIDATION, BRUN_STATUS_PACKET_FAILED_VALIDATION, KOR_SUCCESS}},
};

struct LockStepCase {
    size_t form;
    size_t wire;
};

class LockStepOnGigabit : public GigabitTraffic, public ::testing::WithParamInterface<LockStepCase> {};

TEST_P(LockStepOnGigabit, PassesOnACleanWireAndFailsAsTheWireDoes) {
    const FormCase& form = kForms[GetParam().form];
    const WireCase& wire = kWires[GetParam().wire];
    Plug(kFirstPort);
    if (wire.knob != nullptr) {
        SetKnob(kFirstPort, wire.knob, wire.every);
        SetKnob(kFirstPort, "wire.corrupt_byte", 90);
    }
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = kPackets;
    p.PacketSize = kPacketSize;
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    p.VerifyReceiveData = 1;
    p.PacketVerifyPercentage = 100;
    p.ConfirmEveryTransmit = 1;
    p.BytesPerTransmit = form.copiesPerCycle * kPacketSize;
    ASSERT_EQ(_BrunStartAdapterForTest(first_, &p, nullptr, 1), KOR_SUCCESS);
    (void)BrunResetStatistics(first_);
    volatile uint32_t stop = 0;
    const uint8_t* destination = wire.foreignDestination ? kForeign : first_->MacAddress;
    EXPECT_EQ(form.form(first_, &p, destination, 0, nullptr, &stop), wire.expected[GetParam().form]);
    const BRUN_TEST_STATISTICS& s = first_->TestStatistics;
    EXPECT_EQ(Offered(kFirstPort), s.PacketsSent) << "every frame sent is counted";
    if (wire.knob == nullptr && !wire.foreignDestination) {
        EXPECT_EQ(s.PacketsSent, kPackets);
        EXPECT_EQ(s.PacketsReceived, kPackets);
        EXPECT_EQ(s.DataVerifySuccesses, kPackets);
        EXPECT_EQ(s.DataVerifyErrors, 0u);
    } else if (wire.foreignDestination) {
        EXPECT_EQ(s.DataVerifySuccesses, 0u) << "no frame for another station is taken as ours";
    } else {
        EXPECT_LT(s.PacketsReceived, kPackets) << "the run ended at the fault";
    }
}

std::vector<LockStepCase> LockStepCases() {
    std::vector<LockStepCase> cases;
    for (size_t f = 0; f < sizeof(kForms) / sizeof(kForms[0]); f++) {
        for (size_t w = 0; w < sizeof(kWires) / sizeof(kWires[0]); w++) {
            cases.push_back({f, w});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Forms, LockStepOnGigabit, ::testing::ValuesIn(LockStepCases()),
                         [](const ::testing::TestParamInfo<LockStepCase>& info) {
                             return std::string(kForms[info.param.form].name) + kWires[info.param.wire].name;
                         });

TEST_F(GigabitTraffic, BurstSendsThePacketUntilItsByteCountWentOut) {
    Plug(kFirstPort);
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 12;
    p.PacketSize = 1000;
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    p.VerifyReceiveData = 1;
    p.PacketVerifyPercentage = 100;
    p.BytesPerTransmit = 3000;  // three copies of a 1,000-byte packet a cycle
    ASSERT_EQ(_BrunStartAdapterForTest(first_, &p, nullptr, 1), KOR_SUCCESS);
    (void)BrunResetStatistics(first_);
    volatile uint32_t stop = 0;
    EXPECT_EQ(_BrunGenericTestTransmitAndReceiveLockStepEx(first_, &p, first_->MacAddress, 0, nullptr, &stop),
              KOR_SUCCESS);
    EXPECT_EQ(first_->TestStatistics.PacketsSent, 12u) << "four bursts of three";
    EXPECT_EQ(first_->TestStatistics.PacketsReceived, 12u);
    EXPECT_EQ(Offered(kFirstPort), 12u);
    p.BytesPerTransmit = 0;
    EXPECT_EQ(_BrunGenericTestTransmitAndReceiveLockStepEx(first_, &p, first_->MacAddress, 0, nullptr, &stop),
              KOR_INVALID_PARAMETER)
        << "a burst of no bytes is no test";
}

TEST_F(GigabitTraffic, QuickLockStepRunsItsFixedRecordThroughThePlug) {
    Plug(kFirstPort);
    BRUN_TXRX_PARAMETERS p = {};
    ASSERT_EQ(_BrunStartAdapterForTest(first_, &p, nullptr, 1), KOR_SUCCESS);
    volatile uint32_t stop = 0;
    EXPECT_EQ(_BrunQuickTestTransmitAndReceiveLockStep(first_, 25, 0, nullptr, BRUN_FORMAT_DIAGNOSTIC_FRAME_PATTERN1,
                                                       first_->MacAddress, &stop),
              KOR_SUCCESS);
    EXPECT_EQ(first_->TestStatistics.DataVerifySuccesses, 25u);
    SetKnob(kFirstPort, "wire.corrupt_every", 5);
    SetKnob(kFirstPort, "wire.corrupt_byte", 60);
    EXPECT_EQ(_BrunQuickTestTransmitAndReceiveLockStep(first_, 25, 0, nullptr, BRUN_FORMAT_DIAGNOSTIC_FRAME_PATTERN1,
                                                       first_->MacAddress, &stop),
              BRUN_STATUS_PACKET_FAILED_VALIDATION);
}

}  // namespace
