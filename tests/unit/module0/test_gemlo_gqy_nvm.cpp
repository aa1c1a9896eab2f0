// The chipset-hub NVM on the simulated 0x10BD (older controller layout, its window in BAR1),
// 0x1502 (older layout, bank by signature) and 0x15B7 (newer layout at BAR0 + 0xE000): the
// controller's cycle protocol, bank detection, reads that merge the shadow copy, writes that
// stay in it, the commit into the other bank with a cut at chosen cycles, validation that only
// reads, and the software flag shared with the platform firmware.
#include <gtest/gtest.h>

#include <vector>

#include "model/vosk/vosk_chipset_flash.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_gqy.h"
#include "shared/gemlo_nvm.h"
#include "shared/gemlo_nvm_content.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

constexpr uint16_t kOlderEecd = 0x10BD;  // type 20: the bank from EECD
constexpr uint16_t kOlder = 0x1502;      // type 23: the bank from the byte signature
constexpr uint16_t kNewer = 0x15B7;      // type 25: dword cycles
constexpr uint32_t kPlatformBytes = hostsim::vosk::kChipsetFlashBytes;

class GemloGqyNvmTest : public gemlotest::GemloTest {
protected:
    void StartHub(uint16_t deviceId, nlohmann::json faults = nlohmann::json::object()) {
        gemlotest::FunctionSpec spec;
        spec.deviceId = deviceId;
        spec.faults = faults;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        if (deviceId != kNewer) {
            // The module maps the older layout's window; here it is the simulated BAR1.
            hw.flash_base = hw.reg_base + hostsim::vosk::kRegisterWindow;
        }
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
        ResetCounts();
    }
    hostsim::vosk::ChipsetHub& hub() { return *model().chipset(); }
    uint16_t BankWord(uint32_t bank, uint32_t word) { return hub().bankWord(bank, word); }
    std::vector<uint8_t> PlatformBytes() {
        std::vector<uint8_t> bytes(kPlatformBytes);
        for (uint32_t i = 0; i < kPlatformBytes; ++i) {
            bytes[i] = hub().flash().byte(i);
        }
        return bytes;
    }
    // The platform's regions (outside the LAN region) still hold what the platform put there.
    void ExpectPlatformRegionsIntact() {
        const uint32_t lanStart = hub().lanBase();
        const uint32_t lanEnd = lanStart + 2 * 2 * hostsim::vosk::kChipsetBankWords;
        for (uint32_t i = 0; i < kPlatformBytes; ++i) {
            if (i < lanStart || i >= lanEnd) {
                ASSERT_EQ(hub().flash().byte(i), hostsim::vosk::kChipsetPlatformFill) << "byte " << i;
            }
        }
    }
};

TEST_F(GemloGqyNvmTest, ParametersFollowTheLayout) {
    ASSERT_NO_FATAL_FAILURE(StartHub(kOlder));
    EXPECT_EQ(hw.nvm.type, GEMLO_NVM_FLASH_SW);
    EXPECT_EQ(hw.nvm.flash_base_addr, 2u * 4096u) << "FLREGION's first sector";
    EXPECT_EQ(hw.nvm.flash_bank_size, 2048u) << "two sectors hold both banks";
    EXPECT_EQ(hw.nvm.word_size, 2048u);
    EXPECT_EQ(hw.nvm.ops.read, gemlo_read_nvm_gqy);
    Stop();

    ASSERT_NO_FATAL_FAILURE(StartHub(kNewer));
    EXPECT_EQ(hw.nvm.flash_base_addr, 0u);
    EXPECT_EQ(hw.nvm.flash_bank_size, 2048u) << "register 0x0C bits 5..1 + 1, in 1024 words";
    EXPECT_EQ(hw.flash_base, hw.reg_base + GEMLO_FLASH_WINDOW_GQHS);
    EXPECT_EQ(hw.nvm.ops.read, gemlo_read_nvm_gqhs);
    EXPECT_EQ(hw.nvm.ops.update, gemlo_update_nvm_checksum_gqhs);
    Stop();

    // FLREGION is outside input: a region that ends before it begins, one too small for two
    // images and one past the controller's 16 MB are refused, nothing installed.
    for (uint32_t region : {0x00010003u, 0x00020002u, 0x1FFF0FFFu}) {
        SCOPED_TRACE(region);
        gemlotest::FunctionSpec spec;
        spec.deviceId = kOlder;
        spec.faults = {{"hub_flregion", region}};
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        hw.flash_base = hw.reg_base + hostsim::vosk::kRegisterWindow;
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_CONFIG_ERROR);
        EXPECT_EQ(hw.nvm.ops.read, gemlo_null_read_nvm);
        Stop();
    }

    // The older layout without its window mapped installs nothing.
    gemlotest::FunctionSpec spec;
    spec.deviceId = kOlder;
    ASSERT_NO_FATAL_FAILURE(Start(spec));
    ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(hw.nvm.ops.read, gemlo_null_read_nvm);
}

TEST_F(GemloGqyNvmTest, CycleProtocolFailures) {
    // A descriptor the controller does not trust stops every cycle at once.
    ASSERT_NO_FATAL_FAILURE(StartHub(kOlder, {{"hub_descriptor_invalid", 1}}));
    uint16_t word = 0;
    EXPECT_EQ(gemlo_read_flash_word_gqy(&hw, 0, &word), GEMLO_STATUS_NVM_ERROR);
    Stop();

    // Cycle errors are retried: ten errors and the eleventh attempt reads; eleven fail the read.
    ASSERT_NO_FATAL_FAILURE(StartHub(kOlder));
    const uint16_t expected = BankWord(0, 0x13);
    SetKnob("hub_cycle_error", 10);
    const uint64_t before = hub().cycles();
    EXPECT_EQ(gemlo_read_flash_word_gqy(&hw, 0x13, &word), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(word, expected);
    EXPECT_EQ(hub().cycles() - before, 11u);
    SetKnob("hub_cycle_error", 11);
    EXPECT_EQ(gemlo_read_flash_word_gqy(&hw, 0x13, &word), GEMLO_STATUS_NVM_ERROR);
    SetKnob("hub_cycle_error", 0);

    // A byte offset past the controller's 24-bit range is refused before any cycle.
    const uint64_t cycles = hub().cycles();
    EXPECT_EQ(gemlo_read_flash_data_gqy(&hw, 0x1000000, 2, &word), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(gemlo_read_flash_data_gqy(&hw, 0, 3, &word), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(hub().cycles(), cycles);
    EXPECT_EQ(gemlo_read_flash_word_gqy(&hw, 0, nullptr), GEMLO_STATUS_NVM_ERROR);
}

TEST_F(GemloGqyNvmTest, NewerLayoutTakesOnlyDwordCycles) {
    ASSERT_NO_FATAL_FAILURE(StartHub(kNewer));
    uint8_t byte = 0;
    uint16_t word = 0;
    EXPECT_EQ(gemlo_read_flash_byte_gqy(&hw, 0, &byte), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(gemlo_write_flash_byte_gqy(&hw, 0, 0), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(gemlo_write_flash_word_gqy(&hw, 0, 0), GEMLO_STATUS_NVM_ERROR);
    uint32_t dword = 0;
    ASSERT_EQ(gemlo_read_flash_dword_gqy(&hw, 0x12, &dword), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(dword, (uint32_t)BankWord(0, 0x13) << 16 | BankWord(0, 0x12));
    // An odd single word is the high half of the dword below it.
    ASSERT_EQ(gemlo_read_nvm_gqhs(&hw, 0x13, 1, &word), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(word, BankWord(0, 0x13));
    std::vector<uint16_t> words(5);
    ASSERT_EQ(gemlo_read_nvm_gqhs(&hw, 0x11, 5, words.data()), GEMLO_STATUS_SUCCESS);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(words[i], BankWord(0, 0x11 + i)) << "word " << 0x11 + i;
    }
}

TEST_F(GemloGqyNvmTest, BankDetection) {
    struct Row {
        const char* name;
        uint16_t deviceId;
        nlohmann::json faults;
        int32_t status;
        uint32_t bank;
        bool flashRead;  // the signature is read from the flash
    };
    const Row rows[] = {
        {"EECD names the bank", kOlderEecd, nlohmann::json::object(), GEMLO_STATUS_SUCCESS, 0, false},
        {"EECD silent: byte signature", kOlderEecd, {{"hub_eecd_bank_unknown", 1}}, GEMLO_STATUS_SUCCESS, 0, true},
        {"byte signature", kOlder, nlohmann::json::object(), GEMLO_STATUS_SUCCESS, 0, true},
        {"dword signature", kNewer, nlohmann::json::object(), GEMLO_STATUS_SUCCESS, 0, true},
        {"both invalid, byte", kOlder, {{"hub_banks", 1}}, GEMLO_STATUS_NVM_ERROR, 0, true},
        {"both invalid, dword", kNewer, {{"hub_banks", 1}}, GEMLO_STATUS_NVM_ERROR, 0, true},
        {"both valid: bank 0 wins", kNewer, {{"hub_banks", 2}}, GEMLO_STATUS_SUCCESS, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(StartHub(r.deviceId, r.faults));
        uint32_t bank = 7;
        const uint64_t before = hub().cycles();
        EXPECT_EQ(gemlo_valid_nvm_bank_detect_gqy(&hw, &bank), r.status);
        if (r.status == GEMLO_STATUS_SUCCESS) {
            EXPECT_EQ(bank, r.bank);
        }
        EXPECT_EQ(hub().cycles() != before, r.flashRead);
        Stop();
    }
}

TEST_F(GemloGqyNvmTest, WritesStayInTheShadowAndReadsMergeIt) {
    for (uint16_t id : {kOlder, kNewer}) {
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(StartHub(id));
        uint16_t values[3] = {0x1111, 0x2222, 0x3333};
        const std::vector<uint8_t> flashBefore = PlatformBytes();
        ASSERT_EQ(hw.nvm.ops.write(&hw, 0x30, 3, values), GEMLO_STATUS_SUCCESS);
        uint16_t again = 0x4444;
        ASSERT_EQ(hw.nvm.ops.write(&hw, 0x31, 1, &again), GEMLO_STATUS_SUCCESS) << "a second write replaces";
        EXPECT_EQ(PlatformBytes(), flashBefore) << "nothing reaches the flash";
        std::vector<uint16_t> read(6);
        ASSERT_EQ(hw.nvm.ops.read(&hw, 0x2F, 6, read.data()), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(read[0], BankWord(0, 0x2F));
        EXPECT_EQ(read[1], 0x1111);
        EXPECT_EQ(read[2], 0x4444);
        EXPECT_EQ(read[3], 0x3333);
        EXPECT_EQ(read[4], BankWord(0, 0x33));
        // A pair of shadow words is read without a data cycle: only the bank detection's.
        if (id == kNewer) {
            const uint64_t cycles = hub().cycles();
            ASSERT_EQ(hw.nvm.ops.read(&hw, 0x30, 2, read.data()), GEMLO_STATUS_SUCCESS);
            EXPECT_EQ(hub().cycles(), cycles + 1);
            EXPECT_EQ(read[1], 0x4444);
        }
        // Bounds: empty, past the end, starting past the end.
        EXPECT_EQ(hw.nvm.ops.read(&hw, 0, 0, read.data()), GEMLO_STATUS_NVM_ERROR);
        EXPECT_EQ(hw.nvm.ops.read(&hw, 2047, 2, read.data()), GEMLO_STATUS_NVM_ERROR);
        EXPECT_EQ(hw.nvm.ops.write(&hw, 2048, 1, values), GEMLO_STATUS_NVM_ERROR);
        Stop();
    }
}

TEST_F(GemloGqyNvmTest, CommitMovesTheImageToTheOtherBank) {
    for (uint16_t id : {kOlder, kNewer}) {
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(StartHub(id));
        std::vector<uint16_t> old(2048);
        for (uint32_t i = 0; i < 2048; ++i) {
            old[i] = BankWord(0, i);
        }
        uint16_t value = 0xA5A5;
        ASSERT_EQ(hw.nvm.ops.write(&hw, 0x7FF, 1, &value), GEMLO_STATUS_SUCCESS);
        const uint64_t start = NowUs();
        ASSERT_EQ(hw.nvm.ops.update(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_GE(NowUs() - start, id == kNewer ? 100000u : 400000u) << "100 us before each program";
        EXPECT_EQ(hub().validBank(), 1);
        EXPECT_EQ(BankWord(0, 0x13) >> 8, 0u) << "the old signature byte given up";
        EXPECT_EQ(BankWord(1, 0x13) & 0xC000, 0x8000);
        EXPECT_EQ(BankWord(1, 0x7FF), 0xA5A5);
        for (uint32_t i = 0; i < 0x3F; ++i) {
            if (i != 0x13) {
                EXPECT_EQ(BankWord(1, i), old[i]) << "word " << i;
            }
        }
        EXPECT_EQ(hw.nvm.ops.validate(&hw), GEMLO_STATUS_SUCCESS);
        // Reads now come from the new bank, the shadow clean.
        uint16_t read = 0;
        ASSERT_EQ(hw.nvm.ops.read(&hw, 0x7FF, 1, &read), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(read, 0xA5A5);
        EXPECT_EQ(hw.dev_spec.hub.shadow_ram[0x7FF].modified, 0);
        // A second commit goes back to bank 0.
        value = 0x5A5A;
        ASSERT_EQ(hw.nvm.ops.write(&hw, 0x40, 1, &value), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(hw.nvm.ops.update(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hub().validBank(), 0);
        EXPECT_EQ(BankWord(0, 0x40), 0x5A5A);
        EXPECT_EQ(BankWord(0, 0x7FF), 0xA5A5);
        ExpectPlatformRegionsIntact();
        Stop();
    }
}

// A cut at chosen program cycles of a commit from bank 0 to bank 1: the erase, the last fill
// cycle, the new bank's signature and the old bank's. Until the
// old signature is given up bank 0 wins the detection (both read valid after the new
// signature), so every cut leaves the whole old image in force; without a cut the whole new
// one. The platform's regions are never touched.
TEST_F(GemloGqyNvmTest, CutDuringTheCommitLeavesOneWholeImage) {
    for (uint16_t id : {kOlder, kNewer}) {
        SCOPED_TRACE(id);
        // Program cycles of one commit: an erase, the fill, the new signature, the old one.
        const uint32_t fill = id == kNewer ? 1024 : 4096;
        const uint32_t total = 1 + fill + 2;
        // Each cut past the fill costs a whole commit: the older layout's byte commit samples
        // the erase and the old signature's cycle.
        const std::vector<uint32_t> cuts = id == kNewer ? std::vector<uint32_t>{1, fill + 1, fill + 2, total, total + 1}
                                                        : std::vector<uint32_t>{1, total};
        for (uint32_t cut : cuts) {
            SCOPED_TRACE(cut);
            ASSERT_NO_FATAL_FAILURE(StartHub(id));
            const uint16_t oldWord = BankWord(0, 0x40);
            uint16_t value = (uint16_t)~oldWord;
            ASSERT_EQ(hw.nvm.ops.write(&hw, 0x40, 1, &value), GEMLO_STATUS_SUCCESS);
            SetKnob("hub_cut_at", cut);
            const int32_t status = hw.nvm.ops.update(&hw);
            SetKnob("hub_cut_at", 0);  // the power comes back
            const int bank = hub().validBank();
            ASSERT_GE(bank, 0) << "a valid bank after the cut";
            const bool newInForce = cut > total;
            EXPECT_EQ(status == GEMLO_STATUS_SUCCESS, cut > total);
            EXPECT_EQ(bank, newInForce ? 1 : 0);
            EXPECT_EQ(BankWord((uint32_t)bank, 0x40), newInForce ? value : oldWord);
            if (status != GEMLO_STATUS_SUCCESS) {
                EXPECT_EQ(hw.dev_spec.hub.shadow_ram[0x40].modified, 1) << "a failed commit keeps the changes";
            }
            ExpectPlatformRegionsIntact();
            Stop();
        }
    }
}

TEST_F(GemloGqyNvmTest, CommitWaitsForTheSoftwareFlagAndLeavesTheFlashAloneWithoutIt) {
    ASSERT_NO_FATAL_FAILURE(StartHub(kOlder, {{"hub_swflag_held", 1}}));
    uint16_t value = 0x1234;
    ASSERT_EQ(hw.nvm.ops.write(&hw, 0x40, 1, &value), GEMLO_STATUS_SUCCESS);
    const std::vector<uint8_t> before = PlatformBytes();
    const uint64_t start = NowUs();
    EXPECT_EQ(hw.nvm.ops.update(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_GE(NowUs() - start, 100u * 1000u) << "100 reads 1 ms apart";
    EXPECT_EQ(PlatformBytes(), before);
    EXPECT_EQ(hw.dev_spec.hub.shadow_ram[0x40].modified, 1);
    // Given back, the same update commits.
    SetKnob("hub_swflag_held", 0);
    ASSERT_EQ(hw.nvm.ops.update(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(BankWord(1, 0x40), 0x1234);
    EXPECT_EQ(Reg(GEMLO_EXTCNF_CTRL) & GEMLO_EXTCNF_CTRL_SWFLAG, 0u) << "the flag given back";
}

TEST_F(GemloGqyNvmTest, SoftwareFlag) {
    ASSERT_NO_FATAL_FAILURE(StartHub(kOlder));
    ASSERT_EQ(gemlo_acquire_swflag_gqy(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_NE(Reg(GEMLO_EXTCNF_CTRL) & GEMLO_EXTCNF_CTRL_SWFLAG, 0u);
    // Held (by us now): a second taker waits its 100 ms and fails.
    uint64_t start = NowUs();
    EXPECT_EQ(gemlo_acquire_swflag_gqy(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_GE(NowUs() - start, 100000u);
    gemlo_release_swflag_gqy(&hw);
    EXPECT_EQ(Reg(GEMLO_EXTCNF_CTRL) & GEMLO_EXTCNF_CTRL_SWFLAG, 0u);
    // A write that never sticks: 1000 read-backs, then the bit is cleared again.
    SetKnob("extcnf_refused", 1);
    start = NowUs();
    EXPECT_EQ(gemlo_acquire_swflag_gqy(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_GE(NowUs() - start, 1000u * 1000u);
}

TEST_F(GemloGqyNvmTest, EraseBlocks) {
    struct Row {
        int64_t knob;  // erase block size + 1
        int32_t status;
        uint64_t cycles;
    };
    // 256-byte blocks: a bank of 4 KB in 16 cycles; a 4 KB block: one cycle. Blocks of 8 and
    // 64 KB would take the other bank with them: refused before any cycle.
    const Row rows[] = {{1, GEMLO_STATUS_SUCCESS, 16},
                        {2, GEMLO_STATUS_SUCCESS, 1},
                        {3, GEMLO_STATUS_NVM_ERROR, 0},
                        {4, GEMLO_STATUS_NVM_ERROR, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.knob);
        ASSERT_NO_FATAL_FAILURE(StartHub(kOlder, {{"hub_erase_block", r.knob}, {"hub_banks", 2}}));
        const uint16_t bank0 = BankWord(0, 0x13);
        const uint64_t before = hub().cycles();
        EXPECT_EQ(gemlo_erase_flash_bank_gqy(&hw, 1), r.status);
        EXPECT_EQ(hub().cycles() - before, r.cycles);
        EXPECT_EQ(BankWord(1, 0), r.status == GEMLO_STATUS_SUCCESS ? 0xFFFF : BankWord(0, 0));
        EXPECT_EQ(BankWord(1, 2047), r.status == GEMLO_STATUS_SUCCESS ? 0xFFFF : BankWord(0, 2047));
        EXPECT_EQ(BankWord(0, 0x13), bank0) << "the other bank untouched";
        ExpectPlatformRegionsIntact();
        Stop();
    }
    // A bank too small for one 256-byte block erases nothing: an error, not a success.
    ASSERT_NO_FATAL_FAILURE(StartHub(kOlder, {{"hub_erase_block", 1}}));
    hw.nvm.flash_bank_size = 100;
    EXPECT_EQ(gemlo_erase_flash_bank_gqy(&hw, 1), GEMLO_STATUS_NVM_ERROR);
    // Ten failed attempts for the whole erase end it.
    hw.nvm.flash_bank_size = 2048;
    SetKnob("hub_cycle_error", 10);
    EXPECT_EQ(gemlo_erase_flash_bank_gqy(&hw, 1), GEMLO_STATUS_NVM_ERROR);
    SetKnob("hub_cycle_error", 9);
    EXPECT_EQ(gemlo_erase_flash_bank_gqy(&hw, 1), GEMLO_STATUS_SUCCESS);
}

TEST_F(GemloGqyNvmTest, ValidationOnlyReads) {
    struct Row {
        uint16_t deviceId;
        gemlo_mac_type type;  // forced, to reach the types the preset does not build
        uint16_t word;
        uint16_t bit;
        int32_t status;
    };
    // The valid bit cleared, checksum still right: types 19 to 26 report not valid, 27 to 30
    // run the checksum.
    const Row rows[] = {
        {kOlder, 23, 0x19, 0x0040, GEMLO_STATUS_NVM_ERROR},
        {kNewer, 25, 0x03, 0x0001, GEMLO_STATUS_NVM_ERROR},
        {kNewer, 27, 0x03, 0x0001, GEMLO_STATUS_SUCCESS},
        {kNewer, 28, 0x03, 0x0001, GEMLO_STATUS_SUCCESS},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        ASSERT_NO_FATAL_FAILURE(StartHub(r.deviceId));
        hw.mac.type = r.type;
        uint16_t word = 0;
        ASSERT_EQ(hw.nvm.ops.read(&hw, r.word, 1, &word), GEMLO_STATUS_SUCCESS);
        ASSERT_NE(word & r.bit, 0);
        // Clear the bit and rebalance the checksum in the flash itself.
        word &= (uint16_t)~r.bit;
        uint16_t checksum = 0;
        ASSERT_EQ(hw.nvm.ops.read(&hw, 0x3F, 1, &checksum), GEMLO_STATUS_SUCCESS);
        checksum = (uint16_t)(checksum + r.bit);
        ASSERT_EQ(hw.nvm.ops.write(&hw, r.word, 1, &word), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(hw.nvm.ops.write(&hw, 0x3F, 1, &checksum), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(gemlo_validate_nvm_checksum_generic(&hw), GEMLO_STATUS_SUCCESS);
        const std::vector<uint8_t> before = PlatformBytes();
        EXPECT_EQ(hw.nvm.ops.validate(&hw), r.status);
        EXPECT_EQ(PlatformBytes(), before) << "validation writes nothing";
        EXPECT_EQ(hw.dev_spec.hub.shadow_ram[0x3F].value, checksum) << "nor changes the shadow";
        if (r.type < 27) {
            // The next update sets the bit and commits a valid image.
            ASSERT_EQ(hw.nvm.ops.update(&hw), GEMLO_STATUS_SUCCESS);
            EXPECT_EQ(hw.nvm.ops.validate(&hw), GEMLO_STATUS_SUCCESS);
        }
        Stop();
    }
}

}  // namespace
