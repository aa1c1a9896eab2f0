// The serial-lane test patterns of the internal PHY behind the sideband on the embedded
// 10-gigabit generations: each mode writes its bank's registers on the sideband port the PCI
// function picks, the model shows the signal with the link down, and the stop clears it and
// gives the link back; the port-2 test bits of the device whose stop clears them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brun_diagnostics.h"
#include "brun_ieee_test_modes_10g40g.h"
#include "brun_ieee_test_modes_sideband.h"
#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "model/parvox/parvox_model.h"
#include "test_parvox_diag_node_fixture.h"

KOR_STATUS KorParvoxRegisterMacTypeFacts();  // the family's MAC-type facts, as the start-up list registers them

namespace {

using namespace parvoxitest;

constexpr uint32_t kLaneLinks = 0x42A4;
constexpr uint32_t kLaneLinksUp = 1u << 30;

// One adapter: the device, its PCI function, and the sideband port and bank its modes reach.
struct LaneKind {
    const char* name;
    uint16_t device;
    uint8_t function;
    uint32_t port;
    uint32_t bank;
    bool firstPlatform;
};

const std::vector<LaneKind>& LaneKinds() {
    static const std::vector<LaneKind> kinds = {
        {"FirstFunction0", 0x15AB, 0, 0, 0x4000, true},   {"FirstFunction1", 0x15AB, 1, 0, 0x8000, true},
        {"FirstFunction2", 0x15AB, 2, 0, 0x4000, true},   {"SecondFunction0", 0x15C2, 0, 0, 0x4000, false},
        {"SecondFunction1", 0x15C2, 1, 0, 0x8000, false}, {"SecondFunction2", 0x15C2, 2, 1, 0x4000, false},
        {"SecondFunction3", 0x15C2, 3, 1, 0x8000, false},
    };
    return kinds;
}

class ParvoxLaneTest : public ParvoxDiagNode {
protected:
    // Functions 0 to `function` of one device; the node is the last.
    void Bring(uint16_t device, uint8_t function) {
        location_ = LocationText(0x41, function);
        std::vector<nlohmann::json> functions;
        for (uint8_t i = 0; i <= function; i++) {
            functions.push_back(ParvoxFunction(device, 0x41, i));
            functions.back()["revision"] = "0x01";
        }
        ASSERT_NO_FATAL_FAILURE(Start(functions, true));
        ASSERT_EQ(KorParvoxRegisterMacTypeFacts(), KOR_SUCCESS);
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        node_ = BrunGetNthAdapter(list_, function);
        ASSERT_NE(node_, nullptr);
        ASSERT_EQ(node_->Location.DeviceFunction >> 5, function);
        ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | kNvmFlags, node_), KOR_SUCCESS);
    }
    void TearDown() override {
        ParvoxDiagNode::TearDown();
        _KorRegisterMacTypeFacts(KOR_PARVOX_MODULE_ID, nullptr, 0);
    }
    nlohmann::json Shown() {
        nlohmann::json state;
        Function(location_).model().addToShow(state);
        return state["parvox"]["lane_test"];
    }
    uint32_t Sideband(uint32_t port, uint32_t reg) {
        uint32_t value = 0;
        EXPECT_EQ(KorReadSbQrhbRegister(node_->AdapterHandle, reg, port, &value), KOR_SUCCESS);
        return value;
    }
    bool LinkUp() { return (DeviceRegister(kLaneLinks, location_) & kLaneLinksUp) != 0; }

    std::string location_;
};

// What a mode shows: the signal ("" none), its select and, for the word patterns, the words.
struct LaneExpected {
    std::string signal;
    uint32_t select;
    std::vector<std::string> words;
};

LaneExpected LaneExpectedOf(uint32_t mode) {
    const std::string z = "0x00000000";
    switch (mode) {
    case 55:
        return {"pattern",
                0x2800,
                {"0x07C1F07C", "0x1F07C1F0", "0x7C1F07C1", "0xF07C1F07", "0xC1F07C1F", z, z, z, z, z, z}};
    case 56: return {"pattern", 0x0800, {"0xAAAAAAAA", z, z, z, z, z, z, z, z, z, z}};
    case 57: return {"test signal", 8, {}};
    case 59: return {"prbs", 0, {}};
    case 60: return {"prbs", 1, {}};
    case 62: return {"prbs", 3, {}};
    default: return {"", 0, {}};  // 58, 61 and the others: only the clearing steps
    }
}

class ParvoxLaneTestKinds : public ParvoxLaneTest, public ::testing::WithParamInterface<LaneKind> {};

std::string LaneKindName(const ::testing::TestParamInfo<LaneKind>& info) { return info.param.name; }

TEST_P(ParvoxLaneTestKinds, EachModeRunsOnItsBankAndTheStopGivesTheLinkBack) {
    const LaneKind& kind = GetParam();
    ASSERT_NO_FATAL_FAILURE(Bring(kind.device, kind.function));
    ASSERT_TRUE(Shown().empty());
    ASSERT_TRUE(LinkUp());
    for (uint32_t mode : {55u, 56u, 57u, 58u, 59u, 60u, 61u, 62u, 63u}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const LaneExpected e = LaneExpectedOf(mode);
        IEEE_TEST_RECORD record = {};
        EXPECT_EQ(IeeeSetupTest(node_, mode, &record), KOR_SUCCESS);
        const nlohmann::json shown = Shown();
        if (e.signal.empty()) {
            EXPECT_TRUE(shown.empty()) << shown.dump();
            EXPECT_TRUE(LinkUp());
        } else {
            ASSERT_EQ(shown.size(), 1u) << shown.dump();
            EXPECT_EQ(shown[0]["signal"], e.signal);
            EXPECT_EQ(shown[0]["target"], kind.port);
            char bank[16];
            snprintf(bank, sizeof(bank), "0x%08X", kind.bank);
            EXPECT_EQ(shown[0]["bank"], bank);
            if (e.signal == "pattern") {
                char kindText[16];
                snprintf(kindText, sizeof(kindText), "0x%08X", e.select);
                EXPECT_EQ(shown[0]["kind"], kindText);
                EXPECT_EQ(shown[0]["words"], nlohmann::json(e.words));
            } else {
                EXPECT_EQ(shown[0]["select"], e.select);
            }
            if (e.signal == "prbs") {
                // The first platform turns the PMD test on and sets the PRBS control.
                EXPECT_EQ(Sideband(kind.port, kind.bank + 0x0264) & 0x100, kind.firstPlatform ? 0x100u : 0u);
                EXPECT_EQ(Sideband(kind.port, kind.bank + 0x0294), kind.firstPlatform ? 0x00120100u : 0u);
            }
            EXPECT_FALSE(LinkUp()) << "a test signal replaces the link";
        }
        // Both platforms write the link control of the bank; the first also applies the lanes.
        EXPECT_EQ(Sideband(kind.port, kind.bank + 0x020C), kind.firstPlatform ? 0u : 0x40048400u);
        EXPECT_EQ(Sideband(kind.port, kind.bank + 0x0224) & 0x200000, kind.firstPlatform ? 0x200000u : 0u);
        // The other bank is left alone.
        const uint32_t other = kind.bank == 0x4000 ? 0x8000 : 0x4000;
        EXPECT_EQ(Sideband(kind.port, other + 0x0E50), 0u);
        EXPECT_EQ(Sideband(kind.port, other + 0x0EA8), 0u);
        EXPECT_EQ(IeeeStopTest(node_), KOR_SUCCESS);
        EXPECT_TRUE(Shown().empty()) << Shown().dump();
        EXPECT_TRUE(LinkUp());
    }
}

INSTANTIATE_TEST_SUITE_P(LaneKinds, ParvoxLaneTestKinds, ::testing::ValuesIn(LaneKinds()), LaneKindName);

// The KR interface type makes the first platform restart its link control before the pattern.
TEST_F(ParvoxLaneTest, TheKrInterfaceRestartsTheLinkControlFirst) {
    ASSERT_NO_FATAL_FAILURE(Bring(0x15AB, 0));
    IEEE_TEST_RECORD record = {};
    record.InterfaceType = IEEE_INTERFACE_KR;
    EXPECT_EQ(IeeeSetupTest(node_, 56, &record), KOR_SUCCESS);
    // The model runs the restart at once: bit 31 clears, the rest stays as written.
    EXPECT_EQ(Sideband(0, 0x420C), 0x40000400u);
    EXPECT_EQ(Sideband(0, 0x4224) & 0x600000, 0x600000u);
    EXPECT_EQ(IeeeStopTest(node_), KOR_SUCCESS);
    EXPECT_TRUE(LinkUp());
}

// The device whose stop clears the port-2 test bits: each set-up mode of those bits shows, and
// the stop clears them together with the bank's patterns its set-up started.
TEST_F(ParvoxLaneTest, ThePortTwoTestBitsAndTheirStop) {
    ASSERT_NO_FATAL_FAILURE(Bring(0x15AA, 0));
    const struct {
        uint32_t mode;
        uint32_t testMode, pattern, low, high;
        bool shown;
    } rows[] = {
        {53, 0xBF000000, 0xF00003FF, 0, 0, true},
        {54, 0xAF000000, 0xF00003FF, 0, 0, true},
        {55, 0x8F000000, 0xF00003FF, 0x3E0F83E0, 0x3E0, true},
        {56, 0x8F000000, 0xF00003FF, 0x2AAAAAAA, 0x2AA, true},
        {60, 0x8F000000, 0xF003F0AA, 0, 0, true},
        {61, 0, 0, 0, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("mode " + std::to_string(row.mode));
        ASSERT_EQ(_IeeeHestmoorSidebandSetupTest(node_->AdapterHandle, row.mode), KOR_SUCCESS);
        EXPECT_EQ(Sideband(2, 0x6C), 1u);
        EXPECT_EQ(Sideband(2, 0x100), row.testMode);
        EXPECT_EQ(Sideband(2, 0x10C), row.pattern);
        if (row.low != 0) {
            EXPECT_EQ(Sideband(2, 0x110), row.low);
            EXPECT_EQ(Sideband(2, 0x114), row.high);
        }
        EXPECT_EQ(Sideband(2, 0x104), row.testMode != 0 ? 0x8F000800u : 0u);
        const nlohmann::json shown = Shown();
        ASSERT_EQ(shown.size(), 1u) << shown.dump();
        EXPECT_EQ(shown[0]["signal"], "test bits");
        EXPECT_FALSE(LinkUp());
        // A bank pattern beside the bits: the stop of this device clears both.
        IEEE_TEST_RECORD record = {};
        EXPECT_EQ(IeeeSetupTest(node_, 57, &record), KOR_SUCCESS);
        EXPECT_EQ(Shown().size(), 2u);
        EXPECT_EQ(IeeeStopTest(node_), KOR_SUCCESS);
        for (uint32_t reg : {0x6Cu, 0x100u, 0x104u, 0x10Cu}) {
            EXPECT_EQ(Sideband(2, reg), 0u) << std::hex << reg;
        }
        EXPECT_TRUE(Shown().empty()) << Shown().dump();
        EXPECT_TRUE(LinkUp());
    }
}

}  // namespace
