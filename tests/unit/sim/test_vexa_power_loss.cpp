// Power cuts at a flash step of the simulated 100-gigabit firmware: the step is left half
// done, the adapter answers nothing until a power cycle, and a shadow-RAM commit cut at any
// of its steps leaves one valid bank to boot from.
#include <gtest/gtest.h>

#include <vector>

#include "model/vexa/vexa_flash_layout.h"
#include "test_vexa_nvm_support.h"

namespace {

using vexatest::NvmHost;

constexpr uint32_t kCsrControl = 0x82040;
constexpr uint32_t kCsrPending = 0x2;
constexpr uint32_t kReadiness = 0xB6008;

// The second step (a page program after the bank erase) is cut: half the page is written,
// the command is never answered, registers read all ones; a power cycle brings the adapter
// back with what the flash holds.
TEST_F(NvmHost, APowerCutTearsThePageAndSilencesTheAdapter) {
    hostsim::Function& f = fn("0000:a0:00.0");
    auto& nvm = model(f).firmware().nvm();
    const uint32_t bank = nvm.inactiveBank(hostsim::vexa::kModuleNetlist);
    const uint32_t stepsBefore = nvm.flashSteps();
    setFault(f, "power_loss_after", 2);
    ASSERT_EQ(nvmErase(f, hostsim::vexa::kModuleNetlist), 0);
    programNvm(f, hostsim::vexa::kModuleNetlist, 0, std::vector<uint8_t>(4096, 0x00));
    EXPECT_TRUE(model(f).firmware().poweredOff());
    // The step count an observer reads counts the cut step too, and nothing after it.
    EXPECT_EQ(nvm.flashSteps() - stepsBefore, 2u);
    EXPECT_EQ(rd(f, kReadiness), 0xFFFFFFFFu);
    EXPECT_EQ(rd(f, kCsrControl), 0xFFFFFFFFu);
    std::vector<uint8_t> page(4096, 0xAA);
    ASSERT_TRUE(nvm.flash().read(bank, page.data(), 4096));
    EXPECT_EQ(std::vector<uint8_t>(page.begin(), page.begin() + 2048), std::vector<uint8_t>(2048, 0x00));
    EXPECT_EQ(std::vector<uint8_t>(page.begin() + 2048, page.end()), std::vector<uint8_t>(2048, 0xFF));

    setFault(f, "power_loss_after", 0);
    model(f).powerCycle();
    EXPECT_FALSE(model(f).firmware().poweredOff());
    EXPECT_EQ(rd(f, kCsrControl) & kCsrPending, 0u);
    EXPECT_EQ(word(f, hostsim::vexa::kSrNvmVersion), 0x4028);
    // Power cycles keep the count; a cut-free erase and page add two.
    const uint32_t afterCycle = nvm.flashSteps();
    EXPECT_EQ(afterCycle - stepsBefore, 2u);
    ASSERT_EQ(nvmErase(f, hostsim::vexa::kModuleNetlist), 0);
    programNvm(f, hostsim::vexa::kModuleNetlist, 0, std::vector<uint8_t>(4096, 0x00));
    EXPECT_EQ(nvm.flashSteps() - afterCycle, 2u);
    // Both erases are in the journal, at the step each was.
    const auto journal = nvm.eraseJournal();
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal.back().step, afterCycle + 1);
    EXPECT_EQ(journal.back().offset, bank);
    EXPECT_EQ(journal[journal.size() - 2].step, stepsBefore + 1);
}

// A shadow-RAM commit has four steps: erase the other bank, write its body, mark it valid,
// retire the old bank. Cut at any of them, the adapter boots from one valid bank: the old
// contents before the new bank is marked, the new ones after.
TEST_F(NvmHost, ACommitCutAtAnyStepLeavesOneValidBank) {
    hostsim::Function& f = fn("0000:a0:00.0");
    constexpr uint32_t kWord = 0x50;
    const uint16_t old = word(f, kWord);
    struct Case {
        int64_t cut;
        bool newContents;
    };
    const Case cases[] = {{1, false}, {2, false}, {3, false}, {4, true}};
    uint16_t value = old;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        const uint16_t before = word(f, kWord);
        value = (uint16_t)(value + 0x1111);
        setFault(f, "power_loss_after", c.cut);
        writeWord(f, kWord, value, 0x01);  // the last-command flag commits
        EXPECT_TRUE(model(f).firmware().poweredOff());
        setFault(f, "power_loss_after", 0);
        model(f).powerCycle();
        uint32_t bank = 0;
        EXPECT_TRUE(model(f).firmware().nvm().validBank(&bank));
        EXPECT_EQ(word(f, kWord), c.newContents ? value : before);
        EXPECT_EQ(word(f, hostsim::vexa::kSrNvmVersion), 0x4028);
    }
}

}  // namespace
