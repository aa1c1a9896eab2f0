// The compliance test modes on simulated 10-gigabit adapters: each mode of each MAC and PHY kind
// writes the pattern or PHY test register values and the model shows the mode with the link
// down; the stop gives the link back; a mode the kind has no routine for answers its status and
// changes no register. The test-control bits are read and set only on this family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brun_diagnostics.h"
#include "brun_ieee_test_modes_10g40g.h"
#include "kor_mac_type_facts.h"
#include "kernel/tool_driver.h"
#include "model/parvox/parvox_model.h"
#include "test_parvox_diag_node_fixture.h"

KOR_STATUS KorParvoxRegisterMacTypeFacts();  // the family's MAC-type facts, as the start-up list registers them

namespace {

using namespace parvoxitest;

constexpr uint32_t kLinks = 0x42A4;
constexpr uint32_t kLinksUp = 1u << 30;

// One 10-gigabit kind: the function and the PHY it carries.
struct ParvoxKind {
    const char* name;
    uint16_t device;
    uint32_t phyId;            // 0: the device's own PHY (or none)
    uint16_t high;             // the PHY identifier's high word the routines go by (0: no PHY)
    bool phyModesAnswerWrite;  // the generation whose 100 Mb/s modes answer their write
};

const std::vector<ParvoxKind>& Kinds() {
    static const std::vector<ParvoxKind> kinds = {
        {"Tqd0154", 0x1528, 0, 0x0154, false},
        {"Tqe0154", 0x1563, 0, 0x0154, true},
        {"Tqd03A1", 0x1528, 0x03A1B4E0, 0x03A1, false},
        {"Tqb00A1", 0x151C, 0, 0x00A1, false},
        {"TqbSerial", 0x10FB, 0, 0, false},
    };
    return kinds;
}

class ParvoxIeee : public ParvoxDiagNode {
protected:
    void Bring(const ParvoxKind& kind) {
        nlohmann::json faults = nlohmann::json::object();
        if (kind.phyId != 0) {
            faults["phy_id"] = kind.phyId;
        }
        ASSERT_NO_FATAL_FAILURE(BringNode(kind.device, faults));
    }
    void BeforeList() override { ASSERT_EQ(KorParvoxRegisterMacTypeFacts(), KOR_SUCCESS); }
    void TearDown() override {
        ParvoxDiagNode::TearDown();
        _KorRegisterMacTypeFacts(KOR_PARVOX_MODULE_ID, nullptr, 0);
    }
    nlohmann::json Shown() {
        nlohmann::json state;
        Function().model().addToShow(state);
        return state["parvox"]["test_mode"];
    }
    uint16_t Phy(uint32_t device, uint32_t reg) {
        uint16_t value = 0;
        EXPECT_EQ(KorReadPhyRegister16Ex(node_->AdapterHandle, device, reg, &value), KOR_SUCCESS);
        return value;
    }
    bool LinkUp() { return (DeviceRegister(kLinks) & kLinksUp) != 0; }
    // The MAC test registers and the PHY registers the routines use.
    std::vector<uint32_t> Snapshot() {
        std::vector<uint32_t> values;
        for (uint32_t reg : {0x42A0u, 0x42B8u, 0x42C4u, 0x42C8u, 0x42F0u}) {
            values.push_back(DeviceRegister(reg));
        }
        const struct {
            uint32_t device, reg;
        } phy[] = {{1, 0}, {1, 0x0084}, {1, 0xC412}, {7, 0xC400}, {29, 0xC501}, {30, 0x013B}};
        for (const auto& r : phy) {
            values.push_back(Phy(r.device, r.reg));
        }
        return values;
    }
};

// What a mode shows on a kind: "" when the kind has no routine for it.
struct Expected {
    std::string mode;
    KOR_STATUS status = KOR_SUCCESS;
    std::vector<std::string> words;  // the MAC pattern words, when the mode sets them
    uint16_t c501 = 0;               // 29.0xC501 bits 15..13 and 1..0, when the mode sets them
};

const char* TenGigName(uint32_t position) {
    static const char* const names[] = {"1", "2", "3", "4", "4", "4", "4", "4", "5", "6", "7"};
    return names[position];
}

Expected ExpectedOf(const ParvoxKind& kind, uint32_t mode) {
    Expected e;
    const bool copper = kind.high == 0x0154 || kind.high == 0x03A1;
    if (mode >= 53 && mode <= 68) {
        switch (mode) {
        case 53: e.mode = "MAC square wave"; break;
        case 54: e.mode = "MAC low-frequency pattern"; break;
        case 58:
        case 61:
        case 63: e.mode = "normal"; break;
        default: e.mode = "MAC user pattern"; break;
        }
        const struct {
            uint32_t mode;
            const char *w1, *w2;
        } words[] = {{55, "0x307C1F07", "0x307"}, {56, "0x15555555", "0x155"}, {64, "0xFFFFFF", "0xFFF"},
                     {65, "0x0", "0x0"},          {66, "0xFAAAB05", "0x155"},  {67, "0xFAC14FA", "0x305"},
                     {68, "0x12345678", "0x9ABC"}};
        for (const auto& w : words) {
            if (w.mode == mode) {
                e.words = {w.w1, w.w2};
            }
        }
    } else if (mode >= 15 && mode <= 19 && (copper || kind.high == 0x00A1)) {
        e.mode = mode == 15 ? "normal" : "1000BASE-T test mode " + std::to_string(mode - 15);
        e.c501 = copper ? (uint16_t)((mode - 15) << 13) : 0;
    } else if (mode >= 20 && mode <= 52 && copper) {
        e.mode = std::string("10GBASE-T test mode ") + TenGigName((mode - 20) % 11);
    } else if (mode >= 10 && mode <= 14 && copper) {
        const uint16_t codes[] = {3, 1, 2, 1, 0};
        e.c501 = codes[mode - 10];
        e.mode = e.c501 == 0 ? "normal" : "100 Mb/s test pattern";
        e.status = kind.phyModesAnswerWrite ? KOR_SUCCESS : IEEE_STATUS_MODE_NOT_SUPPORTED;
    } else {
        e.status = IEEE_STATUS_MODE_NOT_SUPPORTED;
    }
    return e;
}

class ParvoxIeeeKinds : public ParvoxIeee, public ::testing::WithParamInterface<ParvoxKind> {};

std::string KindName(const ::testing::TestParamInfo<ParvoxKind>& info) { return info.param.name; }

TEST_P(ParvoxIeeeKinds, EachModeProgramsItsRegistersAndTheStopClearsThem) {
    const ParvoxKind& kind = GetParam();
    ASSERT_NO_FATAL_FAILURE(Bring(kind));
    ASSERT_EQ(Shown()["mode"], "normal");
    ASSERT_TRUE(LinkUp());
    for (uint32_t mode = 1; mode <= 75; mode++) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const Expected e = ExpectedOf(kind, mode);
        const std::vector<uint32_t> before = Snapshot();
        IEEE_TEST_RECORD record = {};
        record.PatternWord1 = 0x12345678;
        record.PatternWord2 = 0x9ABC;
        EXPECT_EQ(IeeeSetupTest(node_, mode, &record), e.status);
        const nlohmann::json shown = Shown();
        if (e.mode.empty()) {
            EXPECT_EQ(Snapshot(), before) << "a mode without a routine changes nothing";
            EXPECT_EQ(shown["mode"], "normal");
            continue;
        }
        EXPECT_EQ(shown["mode"], e.mode);
        EXPECT_EQ(record.TestMode, mode);
        if (!e.words.empty()) {
            EXPECT_EQ(shown["generator"], "on");
            EXPECT_EQ(shown["words"], nlohmann::json(e.words));
        }
        if (mode >= 15 && mode <= 19 && kind.high != 0x00A1) {
            EXPECT_EQ(Phy(29, 0xC501) & 0xE000, e.c501);
        } else if (mode >= 15 && mode <= 19) {
            EXPECT_EQ(Phy(30, 0x013B) & 0xE000, (mode - 15) << 13);
        } else if (mode >= 10 && mode <= 14) {
            EXPECT_EQ(Phy(29, 0xC501) & 3, e.c501);
        } else if (mode >= 20 && mode <= 52) {
            const uint16_t codes[] = {0x2000, 0x4000, 0x6000, 0x8400, 0x8800, 0x9000,
                                      0x9400, 0x9800, 0xA000, 0xC000, 0xE000};
            EXPECT_EQ(Phy(1, 0x0084) & 0xFC00, codes[(mode - 20) % 11]);
            const uint32_t bank = (mode - 20) / 11;
            EXPECT_EQ(Phy(7, 0xC400) & 0x0C00, bank == 0 ? 0 : bank == 1 ? 0x0400 : 0x0800);
            EXPECT_EQ(Phy(1, 0xC412) & 0xC000, bank == 0 ? 0 : bank == 1 ? 0x8000 : 0x4000);
        }
        if (shown["mode"] != "normal") {
            EXPECT_FALSE(LinkUp()) << "a test signal replaces the link";
        }
        EXPECT_EQ(IeeeStopTest(node_), KOR_SUCCESS);
        EXPECT_EQ(Shown()["mode"], "normal");
        EXPECT_TRUE(LinkUp());
        if (kind.high != 0) {
            EXPECT_EQ(Phy(1, 0) & 0x8000, 0) << "the PMA reset of the stop has ended";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ParvoxIeeeKinds, ::testing::ValuesIn(Kinds()), KindName);

// A whole run holds the mode until the flag and leaves the adapter as it was.
TEST_F(ParvoxIeee, ARunEndsWithTheLinkAndTheRegistersAsTheyWere) {
    ASSERT_NO_FATAL_FAILURE(Bring(Kinds()[0]));
    const std::vector<uint32_t> before = Snapshot();
    for (uint32_t mode : {17u, 33u, 53u, 66u}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        volatile int32_t stop = 1;
        EXPECT_EQ(IeeeRunTest(node_, mode, &stop), KOR_SUCCESS);
        EXPECT_EQ(Shown()["mode"], "normal");
        EXPECT_TRUE(LinkUp());
        std::vector<uint32_t> after = Snapshot();
        // The pattern words stay as the mode left them (the generator is off).
        after[2] = before[2];
        after[3] = before[3];
        EXPECT_EQ(after, before);
    }
}

// Mode 68 takes the caller's words, each only when non-zero.
TEST_F(ParvoxIeee, TheUserPatternKeepsAWordOfZeroAsRead) {
    ASSERT_NO_FATAL_FAILURE(Bring(Kinds()[4]));
    SetDeviceRegister(0x42C4, 0x11111111);
    SetDeviceRegister(0x42C8, 0x222);
    volatile int32_t stop = 1;
    EXPECT_EQ(IeeeRunTestEx(node_, IEEE_MODE_USER_PATTERN, 0, 0x333, &stop), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(0x42C4), 0x11111111u);
    EXPECT_EQ(DeviceRegister(0x42C8), 0x333u);
    EXPECT_EQ(Shown()["mode"], "normal");
}

TEST_F(ParvoxIeee, TheTestControlBitsAreBits25To28) {
    ASSERT_NO_FATAL_FAILURE(Bring(Kinds()[4]));
    SetDeviceRegister(0x42B8, 0x00000800);                              // the line loopback bit stays as it is
    EXPECT_EQ(IeeeSetTestControlBits(node_, 0x01000100), KOR_SUCCESS);  // bytes 1 and 3
    EXPECT_EQ(DeviceRegister(0x42B8), 0x14000800u);
    uint8_t flags[4] = {9, 9, 9, 9};
    EXPECT_EQ(IeeeGetTestControlBits(node_, flags), KOR_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 4), (std::vector<uint8_t>{0, 1, 0, 1}));
    EXPECT_EQ(IeeeSetTestControlBits(node_, 0x00FF0000), KOR_SUCCESS);  // byte 2 only
    EXPECT_EQ(DeviceRegister(0x42B8), 0x08000800u);
    EXPECT_EQ(IeeeGetTestControlBits(nullptr, flags), KOR_INVALID_PARAMETER);
}

}  // namespace
