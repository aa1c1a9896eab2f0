// The register, FIFO, PHY-register and EEPROM self tests read and write the device through the
// access layer: a device that holds what is written passes, a register with a stuck bit, a
// FIFO dword that does not hold its pattern or an access that fails makes the test fail.
#include <gtest/gtest.h>

#include "diagnostics_fixture.h"

namespace {

using diagnostics_test::DiagnosticsHost;

using RegisterSelfTests = DiagnosticsHost;

TEST_F(RegisterSelfTests, RegisterTestThroughTheDispatcherSeesWhatTheRegistersHold) {
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_REGISTER, &stop, nullptr, nullptr), KOR_SUCCESS);
    EXPECT_GE(device_.resets, 1u) << "the adapter is reset into a known state first";
    // One bit of the third register never takes a 1: the pattern 0xA5A5A5A5 shows it.
    device_.stuckLow[0x108] = 0x00000100;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_REGISTER, &stop, nullptr, nullptr),
              BRUN_STATUS_REGISTER_TEST_FAILED);
}

TEST_F(RegisterSelfTests, BlockTestCountsEveryRegisterThatDoesNotHoldTheValue) {
    device_.stuckLow[0x204] = 0x1;
    device_.failingRegisters.insert(0x20C);
    EXPECT_EQ(_BrunBlockMemoryTest(node_, 0x200, 0xFFFFFFFF, 0xFFFFFFFF, 4, 4, nullptr), 2u);
    EXPECT_EQ(_BrunBlockMemoryTest(node_, 0x200, 0xFFFFFFFE, 0xFFFFFFFF, 2, 4, nullptr), 0u);
    EXPECT_EQ(_BrunBlockMemoryTest(node_, 0x200, 0xFFFFFFFF, 0xFFFFFFFF, 0, 4, nullptr), 0u) << "count 0";
    // The compare mask selects the bits the register must read back; the others read 0.
    EXPECT_EQ(_BrunBlockMemoryTest(node_, 0x200, 0xFFFFFFFF, 0x0000FFFF, 1, 4, nullptr), 1u);
}

TEST_F(RegisterSelfTests, PatternTestStopsAtTheFirstFailingPatternAndHonoursTheStopWord) {
    device_.stuckLow[0x100] = 0x80000000;  // 0x5A5A5A5A passes, 0xA5A5A5A5 fails
    EXPECT_EQ(_BrunRegisterPatternTest(node_, 0x100, 0xFFFFFFFF, 0xFFFFFFFF, 4, nullptr), 1u);
    volatile uint32_t stop = BRUN_STOP;
    device_.registers.clear();
    EXPECT_EQ(_BrunRegisterPatternTest(node_, 0x100, 0xFFFFFFFF, 0xFFFFFFFF, 4, &stop), 0u) << "stopped: nothing ran";
    EXPECT_TRUE(device_.registers.empty());
}

TEST_F(RegisterSelfTests, FifoTestWritesEveryDwordWithEachPattern) {
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_FIFO, &stop, nullptr, nullptr), KOR_SUCCESS);
    EXPECT_EQ(device_.fifo[63], 0xFFFFFFFFu) << "the last pattern is all ones";
    device_.stuckFifoDword = 17;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_FIFO, &stop, nullptr, nullptr),
              BRUN_STATUS_FIFO_TEST_FAILED);
    EXPECT_EQ(_BrunFifoPatternTest(node_, 0, nullptr), KOR_SUCCESS) << "no dwords";
}

TEST_F(RegisterSelfTests, SequenceTableRowsAreJudgedOneByOneAndPassedRowsNotReadAgain) {
    device_.stuckLow[0x304] = 0xF;
    BRUN_REGISTER_TEST_ENTRY table[] = {
        {0x300, 0xFFFFFFFF, 0x12345678, 0, 0xFFFFFFFF, 0x12345678, 0, 1, 0},
        {0x304, 0x000000FF, 0x000000AA, 0, 0xFFFFFFFF, 0x000000AA, 0, 1, 0},  // reads 0xA0
        {0x308, 0x0000FFFF, 0x0000FFFF, 0, 0xFFFFFFFF, 0, 0, 1, 0},           // writes the mask
    };
    EXPECT_EQ(_BrunRegisterSequenceTest(node_, table, 3, nullptr), BRUN_STATUS_REGISTER_TEST_FAILED);
    EXPECT_EQ(table[0].Passed, 1);
    EXPECT_EQ(table[1].Passed, 0);
    EXPECT_EQ(table[1].ReadValue, 0xA0u);
    EXPECT_EQ(table[2].Passed, 1) << "the rows after a failure still run";
    // Passed rows are not read again: a failing register behind them goes unnoticed.
    device_.failingRegisters.insert(0x300);
    table[1].Passed = 1;
    EXPECT_EQ(_BrunRegisterSequenceTest(node_, table, 3, nullptr), KOR_SUCCESS);
}

TEST_F(RegisterSelfTests, PhyTableRestoresTheInitialValueAndFailsOnAnAccessThatFails) {
    device_.phy[(2u << 16) | 0x10] = 0x1234;
    BRUN_PHY_REGISTER_TEST_ENTRY table[] = {
        {(2u << 16) | 0x10, 0x00FF, 0x00AA, 0, 0x55AA, {0, 0, 0}, 0, 1, 0},
        {0x11, 0xFFFF, 0x0000, 0, 0, {0, 0, 0}, 0, 0, 0},
    };
    EXPECT_EQ(_BrunPhyRegisterTest(node_, table, 2, nullptr), KOR_SUCCESS);
    EXPECT_EQ(table[0].InitialValue, 0x1234u);
    EXPECT_EQ(device_.phy[(2u << 16) | 0x10], 0x1234) << "initial value written back";
    EXPECT_EQ(table[0].Passed, 1);
    table[1].ExpectedValue = 0x0001;
    EXPECT_EQ(_BrunPhyRegisterTest(node_, table, 2, nullptr), BRUN_STATUS_REGISTER_TEST_FAILED);
    EXPECT_EQ(table[1].Passed, 0);
    device_.failingPhy.insert(0x11);
    table[1].ExpectedValue = 0;
    EXPECT_EQ(_BrunPhyRegisterTest(node_, table, 2, nullptr), BRUN_STATUS_REGISTER_TEST_FAILED);
}

TEST(MaskedBits, CompareAndMergeLookOnlyAtTheMaskedBitsBelowTheWidth) {
    struct Case {
        uint32_t read, expected, mask, width;
        bool equal;
    };
    const Case compares[] = {
        {0x1234, 0x1234, 0xFFFF, 16, true},    {0x1234, 0x1235, 0xFFFF, 16, false}, {0xAB34, 0xCD34, 0x00FF, 16, true},
        {0x10034, 0x34, 0xFFFFFFFF, 16, true}, {0x80, 0x00, 0x80, 8, false},        {0x100, 0x000, 0x100, 8, true},
    };
    for (const Case& c : compares) {
        EXPECT_EQ(_BrunCompareMaskedBits(c.read, c.expected, c.mask, c.width), c.equal)
            << std::hex << c.read << " " << c.expected << " " << c.mask;
    }
    EXPECT_EQ(_BrunMergeMaskedBits(0xAAAA, 0x5555, 0x00FF, 16), 0xAA55u);
    EXPECT_EQ(_BrunMergeMaskedBits(0xFFFFFFFF, 0, 0x0F, 8), 0xF0u) << "bits from the width up are 0";
    EXPECT_EQ(_BrunMergeMaskedBits(0x12345678, 0x9ABCDEF0, 0xFFFF0000, 32), 0x9ABC5678u);
}

TEST(TestPatterns, FixedPatternsInOrderAndTheRandomOneDrawnAnew) {
    EXPECT_EQ(_BrunGetTestPattern(0), 0x5A5A5A5Au);
    EXPECT_EQ(_BrunGetTestPattern(1), 0xA5A5A5A5u);
    EXPECT_EQ(_BrunGetTestPattern(3), 0x00000000u);
    EXPECT_EQ(_BrunGetTestPattern(4), 0xFFFFFFFFu);
    EXPECT_EQ(_BrunGetTestPattern(5), 0x5A5A5A5Au);
    bool differs = false;
    const uint32_t first = _BrunGetTestPattern(2);
    for (int i = 0; i < 8 && !differs; i++) {
        differs = _BrunGetTestPattern(2) != first;
    }
    EXPECT_TRUE(differs) << "the random pattern is drawn on each use";
}

}  // namespace

namespace {

uint16_t g_checksum = 0;
KOR_STATUS g_sizeWord = KOR_SUCCESS;
KOR_STATUS Checksum(KOR_ADAPTER_HANDLE, uint16_t* value) {
    *value = g_checksum;
    return KOR_SUCCESS;
}
KOR_STATUS SizeWord(KOR_ADAPTER_HANDLE) { return g_sizeWord; }

TEST_F(RegisterSelfTests, EepromChecksumWordMustMatchAndTheSizeWordVerify) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(node_->AdapterHandle);
    adapter->Operations.CalculateShadowRamSwChecksum = Checksum;
    device_.eeprom[0x3F] = 0xBABA;
    struct Case {
        uint16_t computed;
        KOR_STATUS sizeWord, expected;
    };
    const Case cases[] = {
        {0xBABA, KOR_SUCCESS, KOR_SUCCESS},
        {0xBABB, KOR_SUCCESS, BRUN_STATUS_EEPROM_TEST_FAILED},
        {0xBABA, KOR_EEPROM_SIZE_INCORRECT, BRUN_STATUS_EEPROM_UNCONFIGURED},
    };
    for (const Case& c : cases) {
        g_checksum = c.computed;
        g_sizeWord = c.sizeWord;
        adapter->Operations.VerifyEepromSizeWord = SizeWord;
        EXPECT_EQ(_BrunTestEepromChecksumWord(node_, 0x3F), c.expected) << std::hex << c.computed;
    }
    adapter->Operations.VerifyEepromSizeWord = nullptr;  // not implemented counts as verified
    g_checksum = 0xBABA;
    EXPECT_EQ(_BrunTestEepromChecksumWord(node_, 0x3F), KOR_SUCCESS);
    EXPECT_EQ(_BrunTestEepromChecksumWord(node_, 0x400), BRUN_STATUS_EEPROM_TEST_FAILED) << "an unreadable word";
}

}  // namespace
