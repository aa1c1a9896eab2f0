// The external flash-part table read from "fparts.txt" in the working directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "kor_flash_parts.h"
#include "kor_os.h"
#include "support.h"

namespace {

// Runs each test in a fresh working directory and leaves no table loaded behind.
class ExternalFlashTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(saved_, sizeof(saved_)), nullptr);
        ASSERT_EQ(chdir(dir_.str().c_str()), 0);
    }
    void TearDown() override {
        KorDisableExternalFlashTable();
        EXPECT_EQ(chdir(saved_), 0);
    }
    void writeTable(const std::string& text) { dir_.write(KOR_EXTERNAL_FLASH_TABLE_FILE, text); }

    lumora_test::TempDir dir_;
    char saved_[PATH_MAX] = {};
};

constexpr const char* kTwoParts =
    "; vendor parts\n"
    "\n"
    "  \t\n"
    "0xAB12, 1048576, 4096, 65536, Test Part One, 0, C7, 20, D8, 03, 02, 0006, 1\n"
    "\t0x1F65, 2097152, 0, 32768, Shadowed Part, 1, 60, 20, 52, 0B, AD, 5006, 0 trailing text\r\n";

TEST_F(ExternalFlashTableTest, LoadsGoodLinesAndBuiltInRowsWin) {
    writeTable(kTwoParts);
#if defined(KOR_TRACK_ALLOCATIONS)
    const int64_t before = KorGetOutstandingAllocations();
#endif
    ASSERT_EQ(KorEnableExternalFlashTable(), KOR_SUCCESS);
    EXPECT_EQ(KorGetExternalFlashTableCount(), 2u);

    uint16_t id = 0xAB12;
    const KOR_FLASH_PART* part = nullptr;
    ASSERT_TRUE(_KorLookupFlashPart(&id, &part));
    EXPECT_EQ(id, 0xAB12);
    EXPECT_STREQ(part->Name, "Test Part One");
    EXPECT_EQ(part->Size, 0x100000u);
    EXPECT_EQ(part->SectorSize, 0x1000u);
    EXPECT_EQ(part->BlockSize, 0x10000u);
    EXPECT_EQ(part->ChipEraseOpcode, 0xC7);
    EXPECT_EQ(part->BlockEraseOpcode, 0xD8);
    EXPECT_EQ(part->WriteEnableOpcodes, 0x0006);
    EXPECT_EQ(part->Unprotect, 1);

    // The same id as a built-in row resolves to the built-in row.
    id = 0x1F65;
    ASSERT_TRUE(_KorLookupFlashPart(&id, &part));
    EXPECT_STREQ(part->Name, "Atmel 25F512");

    KorDisableExternalFlashTable();
    EXPECT_EQ(KorGetExternalFlashTableCount(), 0u);
    id = 0xAB12;
    EXPECT_FALSE(_KorLookupFlashPart(&id, &part));
#if defined(KOR_TRACK_ALLOCATIONS)
    EXPECT_EQ(KorGetOutstandingAllocations(), before);
#endif
}

TEST_F(ExternalFlashTableTest, ReloadingReplacesTheTable) {
    writeTable(kTwoParts);
#if defined(KOR_TRACK_ALLOCATIONS)
    const int64_t before = KorGetOutstandingAllocations();
#endif
    ASSERT_EQ(KorEnableExternalFlashTable(), KOR_SUCCESS);
    writeTable("0xAB34, 1, 2, 3, Only, 2, 0, 0, 0, 3, 2, 6, 0\n");
    ASSERT_EQ(KorEnableExternalFlashTable(), KOR_SUCCESS);
    EXPECT_EQ(KorGetExternalFlashTableCount(), 1u);
    uint16_t id = 0xAB12;
    const KOR_FLASH_PART* part = nullptr;
    EXPECT_FALSE(_KorLookupFlashPart(&id, &part));
    KorDisableExternalFlashTable();
#if defined(KOR_TRACK_ALLOCATIONS)
    EXPECT_EQ(KorGetOutstandingAllocations(), before);
#endif
}

TEST_F(ExternalFlashTableTest, BadLinesStopTheLoadAfterTheGoodOnes) {
    const std::string good = "0xAB12, 1048576, 4096, 65536, Good, 0, C7, 20, D8, 03, 02, 0006, 1\n";
    const std::string longName(50, 'N');
    struct Case {
        std::string badLine;
        KOR_STATUS status;
    };
    const Case cases[] = {
        {"0xAB13, 1, 2, 3, Bad Strategy, 3, 0, 0, 0, 3, 2, 6, 0\n", KOR_INVALID_PARAMETER},
        {"0xAB13, 1, 2, 3, Bad Unprotect, 0, 0, 0, 0, 3, 2, 6, 2\n", KOR_INVALID_PARAMETER},
        {"0xAB13, 1, 2, 3, Too Few, 0, 0, 0\n", 0xC86A1011},
        {"0xAB13, 1, 2, 3, " + longName + ", 0, 0, 0, 0, 3, 2, 6, 0\n", 0xC86A1011},
        {"0x1AB13, 1, 2, 3, Wide Id, 0, 0, 0, 0, 3, 2, 6, 0\n", 0xC86A1011},
        {"0xAB13, 1, 2, 3, Wide Opcode, 0, 1C7, 0, 0, 3, 2, 6, 0\n", 0xC86A1011},
        {"  ; not a comment once blanks come first\n", 0xC86A1011},
    };
    for (const Case& c : cases) {
        writeTable(good + c.badLine + good);
        uint32_t count = 99;
        EXPECT_EQ(_KorReadExternalFlashTable(nullptr, &count), c.status) << c.badLine;
        EXPECT_EQ(count, 1u) << c.badLine;
        EXPECT_EQ(KorEnableExternalFlashTable(), c.status) << c.badLine;
        KorDisableExternalFlashTable();
    }
    EXPECT_EQ(_KorReadExternalFlashTable(nullptr, nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(ExternalFlashTableTest, FillingPassHonoursItsCapacity) {
    writeTable(kTwoParts);
    KOR_EXTERNAL_FLASH_PART rows[2] = {};
    uint32_t count = 1;
    EXPECT_EQ(_KorReadExternalFlashTable(rows, &count), 0xC86A1011u);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(rows[0].Name, "Test Part One");
    EXPECT_EQ(rows[1].JedecId, 0) << "nothing is written past the capacity";

    count = 2;
    ASSERT_EQ(_KorReadExternalFlashTable(rows, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(rows[1].Name, "Shadowed Part");
    EXPECT_EQ(rows[1].WriteStrategy, KOR_FLASH_STRATEGY_WORD_AAI);
    EXPECT_EQ(rows[1].ProgramOpcode, 0xAD);
    EXPECT_EQ(rows[1].WriteEnableOpcodes, 0x5006);
}

TEST_F(ExternalFlashTableTest, MissingFileAndEmptyTable) {
    uint32_t count = 7;
    EXPECT_EQ(_KorReadExternalFlashTable(nullptr, &count), 0xC86A1012u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(KorEnableExternalFlashTable(), 0xC86A1012u);
    EXPECT_EQ(KorGetExternalFlashTableCount(), 0u);

    writeTable("; only comments\n\n");
    EXPECT_EQ(KorEnableExternalFlashTable(), KOR_SUCCESS);
    EXPECT_EQ(KorGetExternalFlashTableCount(), 0u);
}

}  // namespace
