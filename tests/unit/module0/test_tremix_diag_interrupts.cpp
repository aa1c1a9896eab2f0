// The gigabit interrupt test and the engine's MSI operations on a node of the adapter list: the
// causes show in ICR, the MSI message 0xBEEF lands in the node's DMA page through the simulated
// kernel's memory, and a device that sends no message, or whose MSI enable never takes, fails.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "diag/tremix_diag_interrupts.h"
#include "kor_pci.h"
#include "test_tremix_diag_node_fixture.h"

namespace {

using namespace tremixtest;

// KorReadPciConfig32 takes a dword index, not a byte offset: byte 0x50 becomes dword 20, and + 1
// there means byte 0x54.
constexpr uint32_t kMsiCapabilityDword = 0x50 / 4;
// Message Control is the upper half of the capability's first dword, so its bit 0, MSI Enable,
// shows up as bit 16 here.
constexpr uint32_t kMsiEnableBit = 1u << 16;

class TremixDiagInterrupts : public TremixDiagNode {
protected:
    void StartNode(uint16_t deviceId, const nlohmann::json& faults = nlohmann::json::object()) {
        // An ASSERT in the base only returns from the base, so it is wrapped here and again in
        // each test; without that a test would go on with a null node_.
        ASSERT_NO_FATAL_FAILURE(TremixDiagNode::StartNode({TremixFunction(kBus, deviceId, faults)}));
    }
    uint32_t Config(uint32_t dword) {
        uint32_t value = 0;
        // ASSERT macros need a void function, hence EXPECT; a failed read is recorded and the
        // caller gets 0.
        EXPECT_EQ(KorReadPciConfig32(node_->Location, dword, &value), KOR_SUCCESS);
        return value;
    }
};

struct InterruptCase {
    const char* name;
    uint16_t deviceId;
    const char* knob;  // nullptr: a sound device
    KOR_STATUS expected;
};

class TremixInterruptCases : public TremixDiagInterrupts, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(TremixInterruptCases, TheMessageLandsOrTheTestFails) {
    const InterruptCase& c = GetParam();
    nlohmann::json faults = nlohmann::json::object();
    if (c.knob != nullptr) {
        // The knob goes in with the function's description, so the fault is present from the start
        // of the host.
        faults[c.knob] = 1;
    }
    ASSERT_NO_FATAL_FAILURE(StartNode(c.deviceId, faults));
    ASSERT_NE(node_->Diagnostics.BrunFuncTestInterrupt, nullptr);
    const uint32_t controlBefore = Config(kMsiCapabilityDword);
    const uint32_t addressBefore = Config(kMsiCapabilityDword + 1);
    // Dword 3 holds the message data in the 64-bit capability layout, where dword 2 is the upper
    // half of the address.
    const uint32_t dataBefore = Config(kMsiCapabilityDword + 3);
    EXPECT_EQ(Run(BRUN_TEST_INTERRUPT), c.expected);
    // Counted after the first run, so a block that run allocates once and keeps is not taken for a
    // leak; the second run must add none.
    const size_t blocksAfterFirst = Dma().blockCount();
    EXPECT_EQ(Run(BRUN_TEST_INTERRUPT), c.expected) << "a second run";
    EXPECT_EQ(Config(kMsiCapabilityDword), controlBefore) << "Message Control restored";
    EXPECT_EQ(Config(kMsiCapabilityDword + 1), addressBefore) << "the message address restored";
    EXPECT_EQ(Config(kMsiCapabilityDword + 3), dataBefore) << "the message data restored";
    EXPECT_EQ(Dma().blockCount(), blocksAfterFirst) << "the MSI pages were given back";
    EXPECT_EQ(node_->MsiPage, nullptr);
    EXPECT_EQ(node_->MsixVectors, nullptr);
}

const InterruptCase kInterruptCases[] = {
    {"Gqai", 0x1521, nullptr, KOR_SUCCESS},
    {"Gqm", 0x10A7, nullptr, KOR_SUCCESS},
    {"Gqi", 0x105E, nullptr, KOR_SUCCESS},
    {"GqaiNoMessage", 0x1521, "msi_none", BRUN_STATUS_INTERRUPT_TEST_FAILED},
    {"GqmNoMessage", 0x10A7, "msi_none", BRUN_STATUS_INTERRUPT_TEST_FAILED},
    {"GqaiMsiNeverEnabled", 0x1521, "msi_enable_stuck", BRUN_STATUS_INTERRUPT_TEST_FAILED},
};

INSTANTIATE_TEST_SUITE_P(Generations, TremixInterruptCases, ::testing::ValuesIn(kInterruptCases),
                         [](const ::testing::TestParamInfo<InterruptCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TremixDiagInterrupts, TheMsiPageHoldsTheMessageOfTheLastCause) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1521));
    ASSERT_EQ(_BrunInitializeMsiTestContext(node_), KOR_SUCCESS);
    ASSERT_NE(node_->MsiPage, nullptr);
    EXPECT_EQ(node_->MsiCapabilityOffset, 0x50u);
    // With this offset zeroed the node offers just its MSI capability to the call below.
    node_->MsixCapabilityOffset = 0;
    uint8_t flags[BRUN_INTERRUPT_CAUSES] = {};
    // Cause 3 alone is flagged, which stands for bit 3 (0x8) of the cause mask.
    flags[3] = 1;
    EXPECT_EQ(_BrunGenericTestMsiInterrupt(node_, 0xC0, 0xC8, 0xD8, 0xD0, flags), KOR_SUCCESS);
    uint16_t landed = 0;
    ASSERT_TRUE(Dma().read(node_->MsiPagePhysical, &landed, sizeof(landed)));
    EXPECT_EQ(landed, 0xBEEF);

    // No cause flagged: the addresses are programmed and restored, nothing lands.
    ASSERT_TRUE(Dma().write(node_->MsiPagePhysical, "\0\0\0\0", 4));
    // The page was cleared just before, since the 0xBEEF of the first call would otherwise still
    // be there and hide whether this call sent anything.
    uint8_t none[BRUN_INTERRUPT_CAUSES] = {};
    EXPECT_EQ(_BrunGenericTestMsiInterrupt(node_, 0xC0, 0xC8, 0xD8, 0xD0, none), KOR_SUCCESS);
    ASSERT_TRUE(Dma().read(node_->MsiPagePhysical, &landed, sizeof(landed)));
    EXPECT_EQ(landed, 0u);
    EXPECT_EQ(Config(kMsiCapabilityDword) & kMsiEnableBit, 0u);
    // The test set up the context itself by a direct call, so it must also release it.
    _BrunReleaseMsiTestContext(node_);
}

TEST_F(TremixDiagInterrupts, AMessageControlWriteThatNeverTakesIsReported) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1521, {{"msi_enable_stuck", 1}}));
    ASSERT_EQ(_BrunInitializeMsiTestContext(node_), KOR_SUCCESS);
    node_->MsixCapabilityOffset = 0;
    // A marker value: it has to be overwritten even though the call fails, because a caller needs
    // the old dword to restore from.
    uint32_t savedMsi = 0xDEAD;
    // The first flag picks MSI over MSI-X, the second picks enable over restore. The enable bit
    // stays clear under this fault, so the call must notice that its write had no effect.
    EXPECT_EQ(_BrunSetPciExpressMsiMode(node_, true, true, &savedMsi, nullptr), BRUN_STATUS_INTERRUPT_TEST_FAILED);
    EXPECT_EQ(savedMsi, Config(kMsiCapabilityDword)) << "the dword found was kept";
    // Restoring with no saved values touches nothing and succeeds.
    EXPECT_EQ(_BrunSetPciExpressMsiMode(node_, true, false, nullptr, nullptr), KOR_SUCCESS);
    _BrunReleaseMsiTestContext(node_);
}

TEST(TremixInterruptCauses, EachMacTypeTriggersItsSet) {
    // Bit i of the mask stands for flags[i]: 0x1FF is causes 0 to 8, and 0xDF is causes 0 to 7
    // without cause 5.
    const struct {
        KOR_MAC_TYPE mac;
        uint32_t bits;
    } cases[] = {
        {1, 0x000001FF},  {2, 0x000000DF},  {5, 0x000000DF},  {3, 0x000006DF},  {31, 0x000782D7},
        {51, 0x003F92FF}, {63, 0x17F47EDF}, {64, 0x57D4FBFD}, {67, 0x000196DF}, {20, 0x000196DF},
    };
    for (const auto& c : cases) {
        // Left uninitialised, so the call has to write each entry, the zeros included; a skipped
        // one could show as a stray bit.
        uint8_t flags[BRUN_INTERRUPT_CAUSES];
        _BrunTremixGetInterruptCauses(c.mac, flags);
        uint32_t bits = 0;
        for (uint32_t i = 0; i < BRUN_INTERRUPT_CAUSES; ++i) {
            // Folds the flag bytes into one mask so that a mismatch prints as a single number. The
            // shift needs BRUN_INTERRUPT_CAUSES to be at most 32.
            bits |= flags[i] != 0 ? 1u << i : 0;
        }
        EXPECT_EQ(bits, c.bits) << "MAC type " << c.mac;
    }
}

}  // namespace
