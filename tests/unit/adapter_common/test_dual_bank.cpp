// The dual-bank helpers: the lookup in a family's module table, the start a pointer word gives
// and the choice of the valid shadow-RAM bank from the two control words, read or given.
#include <gtest/gtest.h>

#include "kor_dual_bank.h"

namespace {

constexpr uint32_t kBank1 = 0x10000;

constexpr KOR_DUAL_BANK_MODULE kRows[] = {
    {14, 0x42, 0x43, 0x20, " (NVM)"},
    {7, 0x44, 0x45, 0x08, " (OROM)"},
};

TEST(DualBankModules, TheLookupFindsTheModulesRowOrNone) {
    ASSERT_NE(KorFindDualBankModule(kRows, 7), nullptr);
    EXPECT_EQ(KorFindDualBankModule(kRows, 7)->SizeWord, 0x45);
    EXPECT_EQ(KorFindDualBankModule(kRows, 14), &kRows[0]);
    EXPECT_EQ(KorFindDualBankModule(kRows, 13), nullptr);
    EXPECT_EQ(KorFindDualBankModule(nullptr, 2, 7), nullptr);
}

TEST(DualBankModules, APointerCountsSectorsWithBit15AndWordsWithout) {
    EXPECT_EQ(KorDualBankPointerOffset(0x8002), 0x2000u);
    EXPECT_EQ(KorDualBankPointerOffset(0x8000), 0u);
    EXPECT_EQ(KorDualBankPointerOffset(0xFFFF), 0x7FFFu * 4096);
    EXPECT_EQ(KorDualBankPointerOffset(0x0010), 0x20u);
    EXPECT_EQ(KorDualBankPointerOffset(0x7FFF), 0xFFFEu);
}

TEST(DualBankShadowRam, ExactlyOneValidBankIsChosen) {
    const struct {
        uint16_t Control0;
        uint16_t Control1;
        KOR_STATUS Status;
        uint32_t Offset;
    } cases[] = {
        {0x0040, 0x0000, KOR_SUCCESS, 0},
        {0x0000, 0x0040, KOR_SUCCESS, kBank1},
        {0x0078, 0x00B8, KOR_SUCCESS, 0},       // the other bits of the word do not count
        {0x00C0, 0x0041, KOR_SUCCESS, kBank1},  // both valid bits set is not valid
        {0x0040, 0x0040, KOR_FLASH_INDEX_BAD, 0xDEAD},
        {0x0080, 0x0000, KOR_FLASH_INDEX_BAD, 0xDEAD},
    };
    for (const auto& c : cases) {
        uint32_t offset = 0xDEAD;
        EXPECT_EQ(KorPickValidShadowRamBank(c.Control0, c.Control1, kBank1, &offset), c.Status)
            << std::hex << c.Control0 << " " << c.Control1;
        EXPECT_EQ(offset, c.Offset) << std::hex << c.Control0 << " " << c.Control1;
    }
}

// A flash of two control words, one of which may fail to read.
struct BankReads {
    uint16_t Words[2] = {0x0000, 0x0040};
    uint32_t FailAt = 0xFFFFFFFF;
    uint32_t Reads = 0;
};
BankReads gBankReads;

KOR_STATUS _BankRead(KOR_ADAPTER_HANDLE, const uint8_t* image, uint32_t at, uint16_t* value) {
    gBankReads.Reads++;
    EXPECT_EQ(image, reinterpret_cast<const uint8_t*>(&gBankReads));
    if (at == gBankReads.FailAt) {
        return KOR_FLASH_READ_FAILED;
    }
    *value = gBankReads.Words[at == 0 ? 0 : 1];
    return KOR_SUCCESS;
}

TEST(DualBankShadowRam, TheReadWordsDecideAndAFailedReadEndsIt) {
    const uint8_t* image = reinterpret_cast<const uint8_t*>(&gBankReads);
    uint32_t offset = 0;
    gBankReads = BankReads{};
    EXPECT_EQ(KorReadValidShadowRamBank(0, image, _BankRead, kBank1, &offset), KOR_SUCCESS);
    EXPECT_EQ(offset, kBank1);

    for (uint32_t failAt : {0u, kBank1}) {
        gBankReads = BankReads{};
        gBankReads.FailAt = failAt;
        offset = 0xDEAD;
        EXPECT_EQ(KorReadValidShadowRamBank(0, image, _BankRead, kBank1, &offset), KOR_FLASH_READ_FAILED);
        EXPECT_EQ(offset, 0xDEADu);
        EXPECT_EQ(gBankReads.Reads, failAt == 0 ? 1u : 2u);
    }
}

}  // namespace
