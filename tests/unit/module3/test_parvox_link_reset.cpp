// The 10-gigabit link and reset operations on simulated functions: the media type, physical
// layer, link capabilities and link modes the access layer answers for the shared code's
// figures, the link reset's capability checks and waits, the link state of a link that is down,
// and what an adapter reset (and the EMP reset of Tqk) leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kor_generic_services.h"
#include "kor_names.h"
#include "kor_ops_logic.h"
#include "private/parvox_i_txrx.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_api.h"
#include "test_parvox_loopback_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint64_t kMs = 1000000;  // KorGetTimeStamp counts nanoseconds

// What the stand-in shared-code operations below answer.
uint32_t gSharedMedia = 0;
uint32_t gSharedSpeeds = 0;
bool gSharedAutoneg = true;
uint64_t gSharedLayer = 0;
uint32_t StubMedia(parvox_hw*) { return gSharedMedia; }
int StubCapabilities(parvox_hw*, uint32_t* speed, bool* autoneg) {
    *speed = gSharedSpeeds;
    *autoneg = gSharedAutoneg;
    return PARVOX_SUCCESS;
}
uint64_t StubLayer(parvox_hw*) { return gSharedLayer; }
// A link that comes up once it has been set up again.
uint32_t gLinkSetups = 0;
int StubSetupLink(parvox_hw*, uint32_t, bool) {
    ++gLinkSetups;
    return PARVOX_SUCCESS;
}
int StubCheckLink(parvox_hw*, uint32_t* speed, bool* up, bool) {
    *up = gLinkSetups > 0;
    *speed = *up ? PARVOX_LINK_SPEED_10GB_FULL : 0;
    return PARVOX_SUCCESS;
}

class ParvoxLinkReset : public ParvoxLoopback {
protected:
    void SetUp() override {
        ParvoxLoopback::SetUp();
        gSharedAutoneg = true;
    }
    KOR_ADAPTER_HANDLE Handle() const { return node_->AdapterHandle; }
    parvox_hw* Hw() { return &Context(Handle())->Hw; }
    void HoldClock() { hostsim::VirtualClock(dir()).hold(true); }
    // The shared code's capabilities replaced by the stand-in's, from PHY init on (which may
    // install the generation's own again).
    void StubCapabilitiesAfterInit() {
        Hw()->phy.ops.init = nullptr;
        Hw()->mac.ops.get_link_capabilities = StubCapabilities;
    }
    KOR_LINK_STATE State() {
        KOR_LINK_STATE s = {};
        memset(&s, 0xA5, sizeof(s));
        EXPECT_EQ(Adapter(Handle())->Operations.GetLinkState(Handle(), &s.Size), KOR_SUCCESS);
        return s;
    }
};

TEST_F(ParvoxLinkReset, MediaTypeOfEachSharedCodeKind) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqe));
    Hw()->mac.ops.get_media_type = StubMedia;
    const struct {
        uint32_t shared;
        uint32_t answer;
    } cases[] = {
        {PARVOX_MEDIA_FIBER, 1},
        {PARVOX_MEDIA_FIBER_FIXED, 1},
        {6, 1},
        {PARVOX_MEDIA_FIBER_QSFP, 2},
        {PARVOX_MEDIA_COPPER, 0},
        {PARVOX_MEDIA_BACKPLANE, 3},
        {PARVOX_MEDIA_DA, 6},
        {PARVOX_MEDIA_AUI, 0xFFFF},
        {PARVOX_MEDIA_UNKNOWN, 0xFFFF},
        {7, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shared);
        gSharedMedia = c.shared;
        EXPECT_EQ(KorGetMediaType(Handle()), c.answer);
    }
    EXPECT_EQ(Adapter(Handle())->Operations.GetMediaType(nullptr), 0xFFFFu);
}

// Tqk and Vqh ask the firmware through the tools mailbox: a mailbox that cannot be had is an
// unknown medium, not copper.
TEST_F(ParvoxLinkReset, FirmwareMediaTypeNeedsTheToolsMailbox) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqk));
    ASSERT_NE(Hw()->aci.use_tools, 0);
    const uint32_t media = KorGetMediaType(Handle());
    EXPECT_NE(media, 0xFFFFu) << "the firmware port has a medium";
    SetFault("tools_disabled", 1);
    EXPECT_EQ(KorGetMediaType(Handle()), 0xFFFFu);
    SetFault("tools_disabled", 0);
    EXPECT_EQ(KorGetMediaType(Handle()), media);
    EXPECT_EQ(Context(Handle())->ToolsAciRefCount, 0);
}

TEST_F(ParvoxLinkReset, LinkCapabilitiesKeepTheSpeedsTheAccessLayerNames) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqe));
    StubCapabilitiesAfterInit();
    const struct {
        uint32_t shared;
        uint32_t answer;
    } cases[] = {
        {0x2 | 0x8, 0xA},             // 10 and 100 Mb/s
        {0x8, 0x8},                   // alone
        {0x2, 0x2},                   // alone
        {0x20 | 0x400, 0x420},        // 1 Gb/s and 2.5 Gb/s as they stand
        {0x80 | 0x800, 0x880},        // 10 Gb/s with 5 Gb/s
        {0x800, 0x800},               // 5 Gb/s without 10 Gb/s
        {0x80 | 0x4000 | 0x1, 0x80},  // bits of no named speed are dropped
        {0x4 | 0x10 | 0x40 | 0x100 | 0x200 | 0x1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shared);
        gSharedSpeeds = c.shared;
        uint32_t answer = 0xDEAD;
        ASSERT_EQ(KorGetLinkCapabilities(Handle(), &answer), KOR_SUCCESS);
        EXPECT_EQ(answer, c.answer);
    }
    const auto slot = Adapter(Handle())->Operations.GetLinkCapabilities;
    uint32_t answer = 0;
    EXPECT_EQ(slot(Handle(), nullptr), 1u);
    EXPECT_EQ(slot(nullptr, &answer), 1u);
}

// The bits the shared code keeps low move to where the access layer's names have them; the
// name of a value above 32 bits reaches the caller whole.
TEST_F(ParvoxLinkReset, PhysicalLayerBitsMoveToTheAccessLayersPlaces) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqe));
    Hw()->mac.ops.get_supported_physical_layer = StubLayer;
    const struct {
        uint64_t shared;
        uint64_t answer;
        const char* name;
    } cases[] = {
        {0x1, 0x1, "10GBase-T"},
        {0xFFFE, 0, "Unknown"},
        {0x4000, 0x80000000, "1000Base-SX"},
        {0x8000, 0x20000000, "10Base-T"},
        {0x10000, 0x40000000, "2.5GBASE-KX"},
        {0x20000, 0x100000000ull, "2.5GBase-T"},
        {0x40000, 0x200000000ull, "5GBase-T"},
        {0x4000 | 0x80, 0x80000080, "None"},
        {0x8000 | 0x10000 | 0x40000 | 0x1, 0x260000001ull, "None"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shared);
        gSharedLayer = c.shared;
        uint64_t answer = 0xDEAD;
        ASSERT_EQ(KorGetPhysicalLayerType(Handle(), &answer), KOR_SUCCESS);
        EXPECT_EQ(answer, c.answer);
        char name[64] = {};
        uint32_t length = sizeof(name);
        (void)KorGetPhysicalLayerTypeName(Handle(), name, &length);
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_EQ(Adapter(Handle())->Operations.GetPhysicalLayerType(Handle(), nullptr), 1u);
}

class ParvoxLinkModes : public ParvoxLinkReset, public ::testing::WithParamInterface<Generation> {};

// Each generation's modes in their order, each with its name registered; generations without
// a list answer that the adapter has none.
TEST_P(ParvoxLinkModes, CodesAndNamesByGeneration) {
    const Generation& g = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode(g.deviceId));
    const std::string name = g.name;
    struct Mode {
        uint32_t code;
        const char* text;
    };
    std::vector<Mode> expected;
    KOR_STATUS status = KOR_SUCCESS;
    if (name == "tqa") {
        expected = {{6, "XAUI 10gb No AN"}, {7, "CX4 10gb No AN"},
                    {8, "KX/KX4 1gb/10gb"}, {9, "KX/KX4 1g/10g with Clause 37 1gb AN "},
                    {10, "BX 1gb"},         {11, "BX 1gb with Clause 37 AN"},
                    {12, "KX4 10gb No AN"}, {13, "KX 1gb"}};
    } else if (name == "tqb") {
        expected = {{6, "XAUI 10gb No AN"},
                    {7, "CX4 10gb No AN"},
                    {22, "SGMII KX 100mb/1gb"},
                    {23, "SGMII SFI 100mb/1gb"},
                    {24, "KX/BX 1gb"},
                    {25, "KX/BX 1gb with Clause 37 AN"},
                    {14, "SFI 1gb"},
                    {15, "SFI 1gb with Clause 37 AN"},
                    {16, "SFI 10gb Serial No Backplane AN"},
                    {17, "KR 10gb Serial No Backplane AN"},
                    {18, "XFI 10gb Serial No Backplane AN"},
                    {19, "KR/KX4/KX 1gb/10gb No 1gb AN"},
                    {20, "KR/KX4/KX with Clause 37 1gb AN"},
                    {21, "KR/KX4/KX/SGMII 100mb/1gb/10gb"},
                    {12, "KX4 10gb No AN"}};
    } else if (name == "Tqk" || name == "Vqh") {
        // The simulated firmware's PHY has the 100BASE-TX, 1000BASE-T, 2.5GBASE-T, 5GBASE-T
        // and 10GBASE-T types.
        expected = {{2, "Copper"}, {64, "Copper 5gb"}};
    } else {
        status = KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    uint32_t codes[32] = {};
    uint32_t count = 32;
    ASSERT_EQ(Adapter(Handle())->Operations.GetLinkModeString(Handle(), codes, &count), status);
    ASSERT_EQ(count, expected.size());
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(codes[i], expected[i].code);
        ASSERT_NE(KorGetNameString(codes[i]), nullptr);
        EXPECT_STREQ(KorGetNameString(codes[i]), expected[i].text);
    }
    if (status == KOR_SUCCESS) {
        // The access layer asks for the count first, then for the list.
        uint32_t needed = 0;
        EXPECT_EQ(KorGetLinkModeString(Handle(), nullptr, &needed), KOR_NOT_ENOUGH_SPACE);
        EXPECT_EQ(needed, expected.size());
        uint32_t again[32] = {};
        ASSERT_EQ(KorGetLinkModeString(Handle(), again, &needed), KOR_SUCCESS);
        EXPECT_EQ(memcmp(again, codes, needed * sizeof(uint32_t)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, ParvoxLinkModes, ::testing::ValuesIn(kGenerations),
                         [](const ::testing::TestParamInfo<Generation>& info) { return std::string(info.param.name); });

// The firmware that does not give its PHY abilities leaves Tqk without a list.
TEST_F(ParvoxLinkReset, TqkLinkModesNeedThePhyAbilities) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqk));
    SetFault("fw_fail_opcode", PARVOX_ACI_OPC_GET_PHY_CAPS);
    uint32_t codes[32] = {};
    uint32_t count = 32;
    EXPECT_EQ(Adapter(Handle())->Operations.GetLinkModeString(Handle(), codes, &count), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Context(Handle())->ToolsAciRefCount, 0);
}

// A link request outside the capabilities answers 1, sets nothing up and still fills the
// caller's link state; one inside them is taken.
TEST_F(ParvoxLinkReset, RequestsOutsideTheCapabilitiesAreRefusedAndTheStateStillFilled) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqe));
    StubCapabilitiesAfterInit();
    gSharedSpeeds = 0x80;
    const struct {
        uint32_t autoneg;
        uint32_t advertised;
        uint32_t forced;
        KOR_STATUS status;
    } cases[] = {
        {1, 0x80 | 0x20, 0xFFFFFFFF, 1},
        {1, 0x80, 0xFFFFFFFF, KOR_SUCCESS},
        {0, 0xFFFFFFFF, 0x20, 1},
        {0, 0xFFFFFFFF, 0x80, KOR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.autoneg << std::hex << " 0x" << c.advertised << " 0x" << c.forced);
        KOR_LINK_SETTINGS settings = {};
        settings.Size = sizeof(settings);
        settings.Word1 = c.autoneg;
        settings.Word2 = c.advertised;
        settings.Word4 = c.forced;
        KOR_LINK_STATE state = {};
        memset(&state, 0xA5, sizeof(state));
        EXPECT_EQ(KorResetLink(Handle(), &settings, &state), c.status);
        EXPECT_EQ(state.Size, sizeof(KOR_LINK_STATE));
        EXPECT_EQ(state.LinkUp, 1) << "the simulated port has its link";
        EXPECT_EQ(state.Speed, 0x80u);
        EXPECT_EQ(state.Loopback, 0u);
    }
    // A loopback mode is applied without the speed checks.
    gSharedSpeeds = 0;
    KOR_LINK_SETTINGS settings = {};
    ASSERT_EQ(KorGetLinkSettings(Handle(), &settings), KOR_SUCCESS);
    settings.Half5 = KOR_PARVOX_LOOPBACK_MAC;
    settings.Word1 = 1;
    settings.Word2 = 0x80;
    EXPECT_EQ(KorResetLink(Handle(), &settings, nullptr), KOR_SUCCESS);
    EXPECT_EQ(Context(Handle())->LoopbackMode, KOR_PARVOX_LOOPBACK_MAC);
}

struct SettleCase {
    const char* name;
    uint16_t device;
    bool waits;
};
class ParvoxLinkSettle : public ParvoxLinkReset, public ::testing::WithParamInterface<SettleCase> {};

// tqa lets its link settle 150 ms before a link reset answers, refused or not; the others
// answer at once (Tqk and Vqh once their link information is fresh).
TEST_P(ParvoxLinkSettle, OnlyTqaWaitsBeforeTheLinkResetAnswers) {
    const SettleCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode(c.device));
    HoldClock();
    KOR_LINK_SETTINGS settings = {};
    ASSERT_EQ(KorGetLinkSettings(Handle(), &settings), KOR_SUCCESS);
    settings.Half5 = KOR_PARVOX_LOOPBACK_NONE;
    uint64_t start = KorGetTimeStamp();
    EXPECT_EQ(KorResetLink(Handle(), &settings, nullptr), KOR_SUCCESS);
    uint64_t spent = KorGetTimeStamp() - start;
    if (c.waits) {
        EXPECT_GE(spent, 150 * kMs);
        EXPECT_LT(spent, 300 * kMs);
    } else {
        EXPECT_LT(spent, 100 * kMs);
    }
    // A refused request waits the same.
    settings.Word1 = 0;
    settings.Word4 = 0x80000000;
    start = KorGetTimeStamp();
    EXPECT_EQ(KorResetLink(Handle(), &settings, nullptr), 1u);
    spent = KorGetTimeStamp() - start;
    EXPECT_EQ(spent >= 150 * kMs, c.waits) << spent;
}

// Every generation takes its own default settings (its capabilities hold what they advertise).
const SettleCase kSettleCases[] = {
    {"tqa", kTqa, true},      {"tqb", kTqb, false},     {"Tqd", 0x1528, false},          {"Tqe", kTqe, false},
    {"TQF_x", 0x15AB, false}, {"TQF_a", 0x15C2, false}, {"TQF_x_copper", 0x15AD, false}, {"Tqk", kTqk, false},
    {"Vqh", kVqh, false}};
INSTANTIATE_TEST_SUITE_P(Presets, ParvoxLinkSettle, ::testing::ValuesIn(kSettleCases),
                         [](const ::testing::TestParamInfo<SettleCase>& info) { return std::string(info.param.name); });

// Tqk's link reset waits for the firmware's link information: twenty tries 100 ms apart, then
// the admin command's failure.
TEST_F(ParvoxLinkReset, TqkLinkResetGivesUpWhenTheLinkInformationStaysAway) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqk));
    HoldClock();
    KOR_LINK_SETTINGS settings = {};
    ASSERT_EQ(KorGetLinkSettings(Handle(), &settings), KOR_SUCCESS);
    SetFault("fw_fail_opcode", PARVOX_ACI_OPC_GET_LINK_INFO);
    const uint64_t start = KorGetTimeStamp();
    EXPECT_EQ(KorResetLink(Handle(), &settings, nullptr), KOR_AQ_COMMAND_FAILED);
    const uint64_t spent = KorGetTimeStamp() - start;
    EXPECT_GE(spent, 20 * 100 * kMs);
    EXPECT_LT(spent, 21 * 100 * kMs + 100 * kMs);
    SetFault("fw_fail_opcode", 0);
    EXPECT_EQ(KorResetLink(Handle(), &settings, nullptr), KOR_SUCCESS);
}

class ParvoxLinkStates : public ParvoxLinkReset, public ::testing::WithParamInterface<Generation> {};

// The link state answers 0 whether the link is up or down; a link that is down has no speed
// and no duplex, one that is up has the speed of the link register.
TEST_P(ParvoxLinkStates, DownHasNoSpeedAndTheAnswerIsAlwaysZero) {
    ASSERT_NO_FATAL_FAILURE(StartNode(GetParam().deviceId));
    const bool tqa = GetParam().deviceId == kTqa;
    SetFault("link", 1);
    KOR_LINK_STATE s = State();
    EXPECT_EQ(s.Size, sizeof(KOR_LINK_STATE));
    EXPECT_EQ(s.LinkUp, 0);
    EXPECT_EQ(s.Speed, 0u);
    EXPECT_EQ(s.MediaPresent, 0);
    EXPECT_EQ(s.Loopback, 0u);
    EXPECT_EQ(s.MediaType, KorGetMediaType(Handle()));
    SetFault("link", tqa ? 0x80 : 0x20);
    Hw()->fc.current_mode = PARVOX_FC_TX_PAUSE;
    s = State();
    EXPECT_EQ(s.LinkUp, 1);
    EXPECT_EQ(s.MediaPresent, 1);
    EXPECT_EQ(s.Speed, tqa ? 0x80u : 0x20u);
    EXPECT_EQ(s.FlowControl, PARVOX_FC_TX_PAUSE) << "the flow control in force";
    EXPECT_EQ(Adapter(Handle())->Operations.GetLinkState(Handle(), nullptr), KOR_SUCCESS);
}

const Generation kRegisterLinkGenerations[] = {{"tqa", kTqa}, {"tqb", kTqb},     {"Tqd", 0x1528},
                                               {"Tqe", kTqe}, {"TQF_x", 0x15AB}, {"TQF_a", 0x15C2}};
INSTANTIATE_TEST_SUITE_P(Presets, ParvoxLinkStates, ::testing::ValuesIn(kRegisterLinkGenerations),
                         [](const ::testing::TestParamInfo<Generation>& info) { return std::string(info.param.name); });

// A TQF_x copper port whose internal link to its PHY is not set up yet handles the PHY's
// alarm and checks the link again waiting for it (up to the link-up limit of 9 s); once set up,
// the link state answers at once. Either way a link that stays down has no speed.
TEST_F(ParvoxLinkReset, TqfCopperStateHandlesTheAlarmUntilTheInternalLinkIsSetUp) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x15AD));
    ASSERT_EQ(Hw()->phy.type, PARVOX_PHY_EXT_COPPER_TQF);
    HoldClock();
    SetFault("link", 1);
    Hw()->phy.internal_link_status = 0;
    uint64_t start = KorGetTimeStamp();
    KOR_LINK_STATE s = State();
    EXPECT_GE(KorGetTimeStamp() - start, 9000 * kMs) << "the second check waited for the link";
    EXPECT_EQ(s.LinkUp, 0);
    EXPECT_EQ(s.Speed, 0u);
    Hw()->phy.internal_link_status = PARVOX_PHY_INTERNAL_LINK_SET_UP;
    start = KorGetTimeStamp();
    s = State();
    EXPECT_LT(KorGetTimeStamp() - start, 1000 * kMs);
    EXPECT_EQ(s.LinkUp, 0);
}

// A multispeed module without link has its link set up again; on TQF_x the check after it
// gives the state. Without that flag the link state sets nothing up.
TEST_F(ParvoxLinkReset, MultispeedModuleWithoutLinkIsSetUpAgain) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x15AB));
    Hw()->phy.ops.init = nullptr;
    Hw()->mac.ops.setup_link = StubSetupLink;
    Hw()->mac.ops.check_link = StubCheckLink;
    Adapter(Handle())->LinkSettings.Half5 = KOR_PARVOX_LOOPBACK_NONE;
    gLinkSetups = 0;
    Hw()->phy.multispeed_fiber = 0;
    KOR_LINK_STATE s = State();
    EXPECT_EQ(gLinkSetups, 0u);
    EXPECT_EQ(s.LinkUp, 0);
    Hw()->phy.multispeed_fiber = 1;
    s = State();
    EXPECT_EQ(gLinkSetups, 1u) << "one link reset";
    EXPECT_EQ(s.LinkUp, 1);
    EXPECT_EQ(s.Speed, 0x80u);
    s = State();
    EXPECT_EQ(gLinkSetups, 1u) << "a link that is up is left alone";
}

class ParvoxAdapterReset : public ParvoxLinkReset, public ::testing::WithParamInterface<Generation> {};

// An adapter reset gives back the state a restarted adapter starts from, whatever the one
// before it changed: free transmit buffers, offload mode 0x50, the first queues, no packets
// counted, the generation's FIFO figures, the driver-loaded bit, the rings programmed again.
TEST_P(ParvoxAdapterReset, RestoresTheStateARestartStartsFrom) {
    const Generation& g = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode(g.deviceId));
    const KOR_ADAPTER_HANDLE h = Handle();
    KOR_PARVOX_ADAPTER_INTERFACE* c = Context(h);
    KorAdapter* a = Adapter(h);
    ASSERT_EQ(KorStartAdapter(h), KOR_SUCCESS);
    ASSERT_NE(c->TxQueues[0].BufferIndex, nullptr);
    c->TxQueues[0].BufferIndex[0] = 3;
    a->OffloadMode = 0x3;
    c->CurrentTxQueue = 1;
    c->CurrentRxQueue = 1;
    c->FifoSize[0] = c->FifoSize[1] = 0x1234;
    c->Statistics[KOR_PARVOX_STAT_TOTAL_RECEIVED] = 7;
    c->Statistics[KOR_PARVOX_STAT_TOTAL_TRANSMITTED] = 9;
    SetDeviceRegister(0x18, DeviceRegister(0x18) & ~0x10000000u);

    ASSERT_EQ(KorResetAdapter(h), KOR_SUCCESS);
    const std::string name = g.name;
    EXPECT_EQ(c->TxQueues[0].BufferIndex[0], KOR_NO_TRANSMIT_BUFFER);
    EXPECT_EQ(a->OffloadMode, 0x50u);
    EXPECT_EQ(c->CurrentTxQueue, 0u);
    EXPECT_EQ(c->CurrentRxQueue, 0u);
    EXPECT_EQ(c->FifoSize[0], name == "tqa" ? 0x50000u : 0x28000u);
    EXPECT_EQ(c->FifoSize[1], name == "tqa" || name == "tqb" ? 0x80000u : 0x60000u);
    EXPECT_EQ(c->Statistics[KOR_PARVOX_STAT_TOTAL_RECEIVED], 0u);
    EXPECT_EQ(c->Statistics[KOR_PARVOX_STAT_TOTAL_TRANSMITTED], 0u);
    EXPECT_NE(DeviceRegister(0x18) & 0x10000000u, 0u) << "the driver-loaded bit";
    EXPECT_EQ(c->Hw.reset_in_progress, 0);
    EXPECT_EQ(c->Hw.adapter_stopped, 0) << "started again";
    EXPECT_EQ(DeviceRegister(0x2100) & 0x3F, 16u) << "the receive ring set up again";
    EXPECT_EQ(ShortMacLoopback(20), KOR_SUCCESS) << "frames move after the reset";
}

INSTANTIATE_TEST_SUITE_P(Presets, ParvoxAdapterReset, ::testing::ValuesIn(kGenerations),
                         [](const ::testing::TestParamInfo<Generation>& info) { return std::string(info.param.name); });

// A device that asks for a pause after its reset gets one second before the restart.
TEST_F(ParvoxLinkReset, TheResetPausesWhenTheDeviceAsksForIt) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqe));
    HoldClock();
    uint64_t start = KorGetTimeStamp();
    ASSERT_EQ(KorResetAdapter(Handle()), KOR_SUCCESS);
    const uint64_t plain = KorGetTimeStamp() - start;
    Hw()->post_reset_delay = 1;
    start = KorGetTimeStamp();
    ASSERT_EQ(KorResetAdapter(Handle()), KOR_SUCCESS);
    EXPECT_GE(KorGetTimeStamp() - start, plain + 1000 * kMs);
}

// The EMP reset of an open without packet moving answers once the firmware restarted, with
// nothing started again.
TEST_F(ParvoxLinkReset, EmpResetWithoutPacketMovingRestartsNothing) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqk, kBus)}, true));
    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &h, Location(kBus, 0)), KOR_SUCCESS);
    KOR_PARVOX_ADAPTER_INTERFACE* c = Context(h);
    c->EmprAvailable = 1;
    Adapter(h)->OffloadMode = 0x3;
    c->FifoSize[0] = 0x1234;
    const uint32_t resets = DeviceRegister(0x83100, LocationText(kBus, 0));
    EXPECT_EQ(KorResetAdapterEx(h, 9), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(0x83100, LocationText(kBus, 0)), resets + 1) << "the firmware was reset";
    EXPECT_EQ(Adapter(h)->OffloadMode, 0x3u) << "no restart";
    EXPECT_EQ(c->FifoSize[0], 0x1234u);
}

// With packet moving the EMP reset brings the adapter back as an adapter reset does.
TEST_F(ParvoxLinkReset, EmpResetOfAnAdapterThatMovesPacketsRestartsIt) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqk));
    const KOR_ADAPTER_HANDLE h = Handle();
    KOR_PARVOX_ADAPTER_INTERFACE* c = Context(h);
    c->EmprAvailable = 1;
    Adapter(h)->OffloadMode = 0x3;
    c->FifoSize[0] = c->FifoSize[1] = 0x1234;
    c->CurrentTxQueue = 1;
    const uint32_t resets = DeviceRegister(0x83100, LocationText(kBus, 0));
    EXPECT_EQ(KorResetAdapterEx(h, 9), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(0x83100, LocationText(kBus, 0)), resets + 1);
    EXPECT_EQ(Adapter(h)->OffloadMode, 0x50u);
    EXPECT_EQ(c->FifoSize[0], 0x28000u);
    EXPECT_EQ(c->FifoSize[1], 0x60000u);
    EXPECT_EQ(c->CurrentTxQueue, 0u);
    EXPECT_EQ(ShortMacLoopback(20), KOR_SUCCESS) << "frames move after the EMP reset";
}

}  // namespace
