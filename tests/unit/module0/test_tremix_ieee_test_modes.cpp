// The PHY compliance test modes on the simulated gigabit PHYs: every mode of every PHY kind
// programs the PHY's test registers (register 9 for the 1000BASE-T modes) and the model shows
// the mode with the link down; the stop clears it and the run gives the link back; a mode a PHY
// has no routine for answers its status and touches nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "brun_diagnostics.h"
#include "brun_ieee_test_modes.h"
#include "brun_packet_builder.h"
#include "diag/tremix_diag.h"
#include "model/vosk/vosk_model.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

// What a mode shows in the model: "" is normal operation.
struct Shown {
    uint32_t mode;
    const char* name;
    const char* pattern;
    const char* field = "pattern";
};
constexpr const char* k100 = "100 Mb/s test pattern";
constexpr const char* k10 = "10 Mb/s test pattern";
constexpr const char* kGenerator = "test pattern generator";

// One gigabit PHY kind: the function that carries it and the modes 1-14 it shows as a test
// signal (every kind shows the 1000BASE-T modes 16-19 through register 9).
struct PhyKindCase {
    const char* name;
    uint16_t device;
    uint32_t phyId;  // 0: the device's own PHY
    std::vector<Shown> shown;
};

const std::vector<PhyKindCase>& Kinds() {
    static const std::vector<PhyKindCase> kinds = {
        {"Phy02A80380", 0x105E, 0, {{10, k100, "0x9"}, {12, k100, "0x8"}}},
        {"Phy02A80390", 0x10C9, 0, {{10, k100, "0x9"}, {12, k100, "0x8"}}},
        {"Phy01410C20Debug", 0x100E, 0, {{10, k100, "0x8"}, {12, k100, "0xC"}}},
        {"Phy01410C00Mac", 0x1533, 0, {{10, k100, "0x8"}, {12, k100, "0xC"}}},
        {"Phy01410CB1", 0x10D3, 0, {{10, k100, "0x8"}, {12, k100, "0xC"}}},
        {"Phy004DD040",
         0x1502,
         0x004DD040,
         {{1, k10, "0x20"},
          {2, k10, "0x2"},
          {3, k10, "0x1"},
          {5, k10, "0x2"},
          {8, k10, "0x3"},
          {9, k10, "0x20"},
          {10, k100, "0x40"},
          {12, k100, "0x20"},
          {13, k100, "0x80"}}},
        {"Phy015403A0", 0x1521, 0, {{10, k100, "0x3"}, {12, k100, "0x1"}}},
        {"Phy01540050", 0x1502, 0, {{10, k100, "0x3"}, {12, k100, "0x1"}}},
        {"Phy015400A0", 0x15B7, 0, {{10, k100, "0x3"}, {12, k100, "0x1"}}},
        {"Phy67C9",
         0x1502,
         0x67C90400,
         {{1, kGenerator, "0xAA"},
          {3, kGenerator, "0xFF"},
          {5, kGenerator, "0xA", "source"},
          {13, kGenerator, "0xA", "source"}}},
    };
    return kinds;
}

const PhyKindCase& Kind(const char* name) {
    for (const PhyKindCase& k : Kinds()) {
        if (strcmp(k.name, name) == 0) {
            return k;
        }
    }
    ADD_FAILURE() << name;
    return Kinds()[0];
}

// Register 9 in the 1000BASE-T test modes 1-4 (modes 16-19).
constexpr uint16_t kRegister9[] = {0x3B00, 0x5B00, 0x7300, 0x9B00};

class TremixIeee : public TremixHost {
protected:
    void TearDown() override {
        Drop();
        TremixHost::TearDown();
    }
    void Drop() {
        if (node_ != nullptr) {
            KOR_FREE(node_->PacketHeaders);
        }
        node_.reset();
    }

    void Bring(const PhyKindCase& kind) {
        nlohmann::json faults = nlohmann::json::object();
        if (kind.phyId != 0) {
            faults["phy_id"] = kind.phyId;
        }
        ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, kind.device, faults)}));
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(KOR_INIT_FLAG_TX_RX | kNvmFlags, &handle), KOR_SUCCESS);
        ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
        node_ = std::make_unique<BRUN_ADAPTER_NODE>();
        node_->AdapterHandle = handle;
        node_->InitFlags = KOR_INIT_FLAG_TX_RX;
        ASSERT_EQ(_BrunTremixInitFunctionPointers(node_.get()), KOR_SUCCESS);
        ASSERT_EQ(_BrunAllocatePacketHeaders(node_.get()), KOR_SUCCESS);
    }

    hostsim::vosk::VoskModel* Model() {
        auto* f = host().function(*hostsim::PciLocation::parse("0000:18:00.0"));
        return dynamic_cast<hostsim::vosk::VoskModel*>(&f->model());
    }
    nlohmann::json Show() {
        nlohmann::json state;
        Model()->addToShow(state);
        return state["vosk"];
    }
    std::string ShownMode() { return Show()["phy"]["test_mode"]["mode"]; }
    uint16_t Register(uint32_t reg) {
        uint16_t value = 0;
        EXPECT_EQ(KorReadPhyRegister16(node_->AdapterHandle, reg, &value), KOR_SUCCESS);
        return value;
    }
    // Every register the PHY holds on page 0 and on the pages the routines use, the MAC's link
    // control and the adapter's link settings.
    std::vector<uint32_t> Snapshot() {
        std::vector<uint32_t> values;
        hostsim::vosk::Phy* phy = Model()->phy();
        for (uint32_t page : {0u, 6u, 0x308u}) {
            for (uint32_t reg = 0; reg < 32; reg++) {
                values.push_back(phy->paged(page, reg));
            }
        }
        for (uint32_t device : {31u}) {
            for (uint32_t address : {0x0841u, 0x0FA0u, 0x0FA1u, 0x0FA2u, 0x0FA3u, 0x0FA4u, 0x0E04u}) {
                values.push_back(phy->mmd(device, address));
            }
        }
        uint32_t mac = 0;
        EXPECT_EQ(KorReadMacRegister32(node_->AdapterHandle, 0x0E14, &mac), KOR_SUCCESS);
        values.push_back(mac);
        KOR_LINK_SETTINGS settings = {};
        settings.Size = sizeof(settings);
        (void)KorGetLinkSettings(node_->AdapterHandle, &settings);
        values.insert(values.end(), {settings.Word1, settings.Word2, settings.Word3, settings.Word4});
        return values;
    }

    std::unique_ptr<BRUN_ADAPTER_NODE> node_;
};

class TremixIeeeKinds : public TremixIeee, public ::testing::WithParamInterface<PhyKindCase> {};

std::string KindName(const ::testing::TestParamInfo<PhyKindCase>& info) { return info.param.name; }

TEST_P(TremixIeeeKinds, EachModeProgramsThePhyAndTheStopClearsIt) {
    const PhyKindCase& kind = GetParam();
    ASSERT_NO_FATAL_FAILURE(Bring(kind));
    ASSERT_EQ(ShownMode(), "normal");
    for (uint32_t mode = IEEE_MODE_FIRST_10; mode <= IEEE_MODE_LAST_1000; mode++) {
        const bool refused =
            mode == 7 && (kind.phyId == 0x004DD040 || (kind.device == 0x1521 || kind.device == 0x15B7) ||
                          (kind.device == 0x1502 && kind.phyId == 0));
        SCOPED_TRACE("mode " + std::to_string(mode));
        IEEE_TEST_RECORD record = {};
        EXPECT_EQ(IeeeSetupTest(node_.get(), mode, &record), refused ? KOR_NOT_IMPLEMENTED : KOR_SUCCESS);
        const nlohmann::json shown = Show()["phy"]["test_mode"];
        if (mode > IEEE_MODE_NORMAL_1000) {
            const uint16_t value = kRegister9[mode - IEEE_MODE_NORMAL_1000 - 1];
            EXPECT_EQ(Register(9) & 0xFF00, value);
            EXPECT_EQ(shown["mode"], "1000BASE-T test mode " + std::to_string(mode - IEEE_MODE_NORMAL_1000));
            EXPECT_EQ(record.Action, 0u) << "no frames in the 1000BASE-T modes";
        } else {
            std::string name = "normal";
            std::string pattern;
            std::string field;
            for (const Shown& s : kind.shown) {
                if (s.mode == mode) {
                    name = s.name;
                    pattern = s.pattern;
                    field = s.field;
                }
            }
            EXPECT_EQ(shown["mode"], name);
            if (!pattern.empty()) {
                EXPECT_EQ(shown[field], pattern);
            }
            EXPECT_EQ(Register(9) & 0xE000, 0);
        }
        if (shown["mode"] != "normal") {
            EXPECT_FALSE(Show()["link"]["up"]) << "a test signal stops the link";
        }
        EXPECT_EQ(IeeeStopTest(node_.get()), KOR_SUCCESS);
        EXPECT_EQ(ShownMode(), "normal");
        EXPECT_EQ(Register(9) & 0xE000, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TremixIeeeKinds, ::testing::ValuesIn(Kinds()), KindName);

// The record the generic link set-up fills, by mode (modes 1-14, then 15-19).
TEST_F(TremixIeee, TheRecordOfEachModeAsTheLinkSetUpFillsIt) {
    ASSERT_NO_FATAL_FAILURE(Bring(Kind("Phy02A80390")));
    const struct {
        uint32_t mode, speed, size, high, low;
        int32_t a, b, c, d;
        uint32_t autoNeg, action;
    } rows[] = {
        {1, 1, 1500, 0, 6, 1, 2, 2, 2, 1, 3},  {2, 1, 512, 1, 1, 1, 2, 2, 2, 1, 3},
        {3, 1, 1500, 0, 5, 1, 2, 2, 2, 1, 3},  {4, 1, 0, 0, 0, 1, 2, 2, 2, 1, 2},
        {5, 1, 1500, 0, 1, 1, 2, 2, 2, 1, 3},  {6, 1, 0, 0, 0, 2, 2, 2, 2, 1, 4},
        {7, 1, 1500, 1, 1, 2, 2, 2, 2, 1, 3},  {8, 1, 0, 0, 0, 2, 2, 2, 2, 2, 1},
        {9, 1, 1500, 0, 11, 1, 2, 2, 2, 1, 3}, {10, 8, 512, 0, 10, 1, 1, 1, 2, 0, 3},
        {11, 8, 0, 0, 0, 1, 1, 1, 2, 0, 2},    {12, 8, 64, 0, 0, 1, 1, 2, 1, 0, 3},
        {13, 8, 0, 0, 0, 1, 2, 2, 2, 0, 2},    {14, 8, 0, 0, 0, 2, 2, 2, 2, 0, 4},
        {17, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("mode " + std::to_string(r.mode));
        IEEE_TEST_RECORD record = {};
        EXPECT_EQ(GenericSetupIeeeTest(node_.get(), r.mode, &record), KOR_SUCCESS);
        EXPECT_EQ(record.LinkSpeedDuplex, r.speed);
        EXPECT_EQ(record.PacketSize, r.size);
        EXPECT_EQ(record.PacketTypeHigh, r.high);
        EXPECT_EQ(record.PacketTypeLow, r.low);
        EXPECT_EQ(record.PhyControlA, r.a);
        EXPECT_EQ(record.PhyControlB, r.b);
        EXPECT_EQ(record.PhyControlC, r.c);
        EXPECT_EQ(record.PhyControlD, r.d);
        EXPECT_EQ(record.AutoNegMode, r.autoNeg);
        EXPECT_EQ(record.Action, r.action);
        KOR_LINK_SETTINGS settings = {};
        settings.Size = sizeof(settings);
        ASSERT_EQ(KorGetLinkSettings(node_->AdapterHandle, &settings), KOR_SUCCESS);
        EXPECT_EQ(settings.Word1, r.speed == 32 ? 1u : 0u) << "autonegotiation";
        EXPECT_EQ(settings.Word4, r.speed) << "forced speed and duplex";
    }
}

// A mode outside the PHY's routines, or a PHY without routines, answers and changes nothing.
TEST_F(TremixIeee, AModeThePhyHasNoRoutineForChangesNoRegister) {
    const struct {
        const char* kind;
        uint16_t device;
        uint32_t phyId;
        uint32_t mode;
        KOR_STATUS status;
    } cases[] = {
        {"Phy02A80390", 0, 0, 20, IEEE_STATUS_MODE_NOT_SUPPORTED},
        {"Phy01410C00Mac", 0, 0, 73, IEEE_STATUS_MODE_NOT_SUPPORTED},
        {"Phy01410C20Debug", 0, 0, 0x10000 + 16, IEEE_STATUS_MODE_NOT_SUPPORTED},
        {"Phy004DD040", 0, 0, 7, KOR_NOT_IMPLEMENTED},
        {"Phy015403A0", 0, 0, 7, KOR_NOT_IMPLEMENTED},
        {"Phy015400A0", 0, 0, 7, KOR_NOT_IMPLEMENTED},
        {"Phy67C9", 0, 0, 52, IEEE_STATUS_MODE_NOT_SUPPORTED},
        {"Phy0154Unknown", 0x1502, 0x01540777, 10, KOR_NOT_IMPLEMENTED},
        {"Phy001378E0", 0x10BD, 0x001378E0, 16, IEEE_STATUS_MODE_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " mode " + std::to_string(c.mode));
        Drop();
        Finish();
        ASSERT_NO_FATAL_FAILURE(c.device != 0 ? Bring({c.kind, c.device, c.phyId, {}}) : Bring(Kind(c.kind)));
        const std::vector<uint32_t> before = Snapshot();
        IEEE_TEST_RECORD record = {};
        EXPECT_EQ(IeeeSetupTest(node_.get(), c.mode, &record), c.status);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(ShownMode(), "normal");
    }
}

// A whole run: the mode's set-up, frames while it lasts, the stop, and the link back as it was.
TEST_F(TremixIeee, ARunEndsWithThePhyAndTheLinkAsTheyWere) {
    for (const char* name : {"Phy02A80390", "Phy01410C00Mac", "Phy004DD040", "Phy015403A0", "Phy67C9"}) {
        for (uint32_t mode : {1u, 10u, 12u, 18u}) {
            SCOPED_TRACE(std::string(name) + " mode " + std::to_string(mode));
            Drop();
            Finish();
            ASSERT_NO_FATAL_FAILURE(Bring(Kind(name)));
            KorDelayMilliseconds(5000);
            ASSERT_TRUE(Show()["link"]["up"]);
            const nlohmann::json linkBefore = Show()["link"];
            KOR_LINK_SETTINGS before = {};
            before.Size = sizeof(before);
            ASSERT_EQ(KorGetLinkSettings(node_->AdapterHandle, &before), KOR_SUCCESS);
            volatile int32_t stop = 1;  // already raised: set up, one frame at most, stop
            EXPECT_EQ(IeeeRunTest(node_.get(), mode, &stop), KOR_SUCCESS);
            EXPECT_EQ(ShownMode(), "normal");
            KOR_LINK_SETTINGS after = {};
            after.Size = sizeof(after);
            ASSERT_EQ(KorGetLinkSettings(node_->AdapterHandle, &after), KOR_SUCCESS);
            EXPECT_EQ(after.Word1, before.Word1) << "autonegotiation as the adapter had it";
            EXPECT_EQ(after.Word2, before.Word2) << "advertised speeds as the adapter had them";
            EXPECT_EQ(after.Word4, before.Word4) << "forced speed as the adapter had it";
            KorDelayMilliseconds(5000);
            EXPECT_EQ(Show()["link"], linkBefore);
        }
    }
}

TEST_F(TremixIeee, ARaisedStopFlagSendsOneFrameOfATransmittingMode) {
    ASSERT_NO_FATAL_FAILURE(Bring(Kind("Phy02A80390")));
    IEEE_TEST_RECORD record = {};
    ASSERT_EQ(IeeeSetupTest(node_.get(), 1, &record), KOR_SUCCESS);
    ASSERT_EQ(record.Action, IEEE_ACTION_TRANSMIT_FRAMES);
    const uint32_t kTransmitHead = 0x03810;  // the descriptors of queue 0 the device has taken
    uint32_t headBefore = 0;
    ASSERT_EQ(KorReadMacRegister32(node_->AdapterHandle, kTransmitHead, &headBefore), KOR_SUCCESS);
    volatile int32_t stop = 1;
    EXPECT_EQ(IeeeTransmitReceive(node_.get(), &record, &stop), KOR_SUCCESS);
    uint32_t head = 0;
    ASSERT_EQ(KorReadMacRegister32(node_->AdapterHandle, kTransmitHead, &head), KOR_SUCCESS);
    EXPECT_EQ(head, headBefore + 1) << "exactly one frame";
    EXPECT_EQ(record.PacketSize, 1500u) << "the length the builder returned";
    EXPECT_EQ(IeeeStopTest(node_.get()), KOR_SUCCESS);
}

// The pattern-word runner: a failed set-up stops at once (the flag is never raised here), a good
// one holds the mode until the flag and gives the PHY back.
TEST_F(TremixIeee, ThePatternRunnerStopsAtOnceAfterAFailedSetUp) {
    ASSERT_NO_FATAL_FAILURE(Bring(Kind("Phy004DD040")));
    volatile int32_t lowered = 0;
    EXPECT_EQ(IeeeRunTestEx(node_.get(), 7, 0x1234, 0x5678, &lowered), KOR_SUCCESS) << "the stop's status";
    EXPECT_EQ(ShownMode(), "normal");
    volatile int32_t raised = 1;
    EXPECT_EQ(IeeeRunTestEx(node_.get(), 19, 0x1234, 0x5678, &raised), KOR_SUCCESS);
    EXPECT_EQ(ShownMode(), "normal");
    EXPECT_EQ(Register(9) & 0xE000, 0);
}

TEST_F(TremixIeee, ModeZeroStopsAndAnswersTheLocationStatus) {
    ASSERT_NO_FATAL_FAILURE(Bring(Kind("Phy02A80390")));
    IEEE_TEST_RECORD record = {};
    ASSERT_EQ(IeeeSetupTest(node_.get(), 17, &record), KOR_SUCCESS);
    ASSERT_EQ(ShownMode(), "1000BASE-T test mode 2");
    EXPECT_EQ(IeeeSetupTest(node_.get(), IEEE_MODE_STOP, &record), KOR_SUCCESS);
    EXPECT_EQ(ShownMode(), "normal");
    EXPECT_EQ(IeeeStopTest(nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(IeeeRunTest(node_.get(), 1, nullptr), KOR_INVALID_PARAMETER);
}

}  // namespace
