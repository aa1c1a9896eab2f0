// A flash write of the simulated 40-gigabit firmware that fails (`flash_write_fail_after`): the
// N-th flash step answers an error once, the firmware goes on answering, and a failed
// shadow-RAM commit never leaves the adapter without a valid bank.
#include "model/selk/selk_flash_layout.h"
#include "model/selk/selk_nvm_engine.h"
#include "model/selk/selk_registers.h"
#include "test_selk_support.h"

namespace {

namespace sk = hostsim::selk;
using selktest::command;
using selktest::run;
using selktest::SelkHost;

struct SelkFailedWrite : SelkHost {
    uint16_t nvmCommand(hostsim::Function& f, uint16_t opcode, uint8_t pointer, uint32_t offset,
                        std::vector<uint8_t> data, uint8_t flags = 0) {
        return selktest::nvmCommand(model(f), opcode, pointer, offset, std::move(data), flags);
    }
    uint16_t view(hostsim::Function& f, uint32_t w) { return model(f).ram().state().shadowRam[w]; }
    int64_t knob(hostsim::Function& f) {
        const auto& faults = f.description().faults;
        const auto it = faults.find("flash_write_fail_after");
        return it == faults.end() ? 0 : it->second;
    }
};

// The commit's four steps (erase the other bank, program it, mark it valid, retire the old one):
// the failing one answers 5 and the adapter still answers; the step count goes on as a cut
// would count it, and the knob is gone once it fired. Failed before the mark, the old words are
// what the next power-up finds; failed at the retirement, the new bank holds. Either way one
// bank is valid, the firmware boots normally and a commit after it succeeds.
TEST_F(SelkFailedWrite, AFailedCommitStepAnswersAnErrorAndKeepsAValidBank) {
    constexpr uint32_t kWord = 0x100;
    struct Case {
        int64_t failAt;
        bool newWords;
    } cases[] = {{1, false}, {2, false}, {3, false}, {4, true}};
    for (const Case& c : cases) {
        const std::string what = "failed at step " + std::to_string(c.failAt);
        hostsim::Function& f = fn();
        const uint16_t old = view(f, kWord);
        const uint16_t value = (uint16_t)(old + 0x1111);
        std::vector<uint16_t> words(model(f).ram().state().shadowRam,
                                    model(f).ram().state().shadowRam + sk::kShadowRamWords);
        words[kWord] = value;
        const uint16_t checksum = sk::shadowRamChecksum(words);
        ASSERT_EQ(nvmCommand(f, 0x0703, 0, 2 * kWord, {(uint8_t)value, (uint8_t)(value >> 8)}), 0) << what;
        const uint32_t stepsBefore = model(f).firmware().nvm().flashSteps();
        setFault(f, "flash_write_fail_after", c.failAt);
        EXPECT_EQ(nvmCommand(f, 0x0703, 0, 2 * sk::kWordChecksum, {(uint8_t)checksum, (uint8_t)(checksum >> 8)},
                             sk::kNvmLastCommand),
                  sk::kRcIoError)
            << what;
        EXPECT_EQ(model(f).firmware().nvm().flashSteps(), stepsBefore + (uint32_t)c.failAt) << what;
        EXPECT_NE(rd(f, sk::kRegPfNumber), 0xFFFFFFFFu) << what << ": the adapter stopped answering";
        EXPECT_EQ(model(f).flashReport()["power_lost"], false) << what;
        EXPECT_EQ(knob(f), 0) << what << ": the knob fires once";

        model(f).powerCycle();
        EXPECT_EQ(view(f, kWord), c.newWords ? value : old) << what;
        uint32_t bank = 0;
        EXPECT_TRUE(model(f).firmware().nvm().validBank(&bank)) << what << ": exactly one bank";
        EXPECT_EQ((rd(f, sk::kRegFirmwareMode) >> 16) & 0xFF, 0u) << what;
        EXPECT_EQ(model(f).flashReport()["checksum_valid"], true) << what;

        // The next commit (back to the old words) goes through.
        words[kWord] = old;
        const uint16_t back = sk::shadowRamChecksum(words);
        ASSERT_EQ(nvmCommand(f, 0x0703, 0, 2 * kWord, {(uint8_t)old, (uint8_t)(old >> 8)}), 0) << what;
        EXPECT_EQ(
            nvmCommand(f, 0x0703, 0, 2 * sk::kWordChecksum, {(uint8_t)back, (uint8_t)(back >> 8)}, sk::kNvmLastCommand),
            0)
            << what;
    }
}

// A module chunk whose program step fails answers 5 with half of it written; the free area's
// erase that fails answers 5 with half of the area cleared. The firmware takes the next
// command, and a whole module written after it is swapped in.
TEST_F(SelkFailedWrite, AFailedEraseOrProgramOfAModuleAnswersAnErrorAndTheNextWriteSucceeds) {
    hostsim::Function& f = fn();
    const sk::FactorySpec spec = sk::factorySpecOf(f);
    const std::vector<uint8_t> image = sk::buildFactoryImage(spec);
    uint32_t at = 0;
    ASSERT_TRUE(sk::pointerToBytes(sk::buildFactoryShadowRam(spec)[0x0B], &at));
    constexpr uint32_t kSize = 0x122000;
    constexpr uint32_t kChunks = kSize / 4096;
    const uint16_t running = view(f, 0x0B);
    const uint16_t fpa = view(f, 0x40);

    setFault(f, "flash_write_fail_after", 1);
    EXPECT_EQ(nvmCommand(f, 0x0702, 0x40, 0, {}), sk::kRcIoError);
    EXPECT_EQ(knob(f), 0);
    ASSERT_EQ(nvmCommand(f, 0x0702, 0x40, 0, {}), 0);

    setFault(f, "flash_write_fail_after", 3);
    std::vector<uint16_t> answers;
    for (uint32_t i = 0; i < kChunks; ++i) {
        std::vector<uint8_t> chunk(image.begin() + at + 4096 * i, image.begin() + at + 4096 * (i + 1));
        answers.push_back(nvmCommand(f, 0x0703, 0x0B, 4096 * i, chunk, i + 1 == kChunks ? 1 : 0));
        if (answers.back() != 0) {
            break;
        }
    }
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers.back(), sk::kRcIoError);
    EXPECT_EQ(view(f, 0x0B), running) << "a failed write swapped the module in";

    ASSERT_EQ(nvmCommand(f, 0x0702, 0x40, 0, {}), 0);
    for (uint32_t i = 0; i < kChunks; ++i) {
        std::vector<uint8_t> chunk(image.begin() + at + 4096 * i, image.begin() + at + 4096 * (i + 1));
        ASSERT_EQ(nvmCommand(f, 0x0703, 0x0B, 4096 * i, chunk, i + 1 == kChunks ? 1 : 0), 0) << i;
    }
    EXPECT_EQ(view(f, 0x0B), fpa);
}

}  // namespace
