// The option-ROM area of an adapter's flash on fake adapters of each family: support, start,
// maximum size, the family writers and the CIVD record read in place.
#include <gtest/gtest.h>

#include "vosk_mac_types.h"
#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "vexa_mac_types.h"
#include "zor.h"
#include "zor_fixtures.h"
#include "zor_flash_fixture.h"

using namespace zortest;

namespace {

constexpr uint32_t kFlash = 0x100000;

struct SupportCase {
    const char* name;
    KOR_MAC_TYPE mac;
    KOR_MODULE_ID module;
    uint16_t deviceId;
    uint32_t word;  // NVM word set before the call (0xFFFFFFFF: none)
    uint16_t value;
    uint32_t reportedFlash;  // 0: the fake's own size
    uint32_t code;           // 0 success
    uint8_t supported;
};

class FlashSupport : public ZorFlashTest, public ::testing::WithParamInterface<SupportCase> {};

TEST_P(FlashSupport, AnswersByDeviceListLomBitPointerAndFlashSize) {
    const SupportCase& c = GetParam();
    openFlash(c.mac, c.module, kFlash, c.deviceId);
    if (c.word != 0xFFFFFFFF)
        nvm.words[c.word] = c.value;
    flash.reportedSize = c.reportedFlash;
    uint8_t supported = 7;
    const ZOR_STATUS status = ZorGetFlashSupportInformation(handle, &supported);
    EXPECT_EQ(status, c.code == 0 ? 0u : ZorStatusValue(c.code)) << c.name;
    EXPECT_EQ(supported, c.supported) << c.name;
}

constexpr uint32_t kNone = 0xFFFFFFFF;
INSTANTIATE_TEST_SUITE_P(
    Cases, FlashSupport,
    ::testing::Values(SupportCase{"listed device id", 20, 0, 0x1000, kNone, 0, 0, 0x3003, 0},
                      SupportCase{"listed MAC type", 30, 0, 0x10D3, kNone, 0, 0, 0x3003, 0},
                      SupportCase{"gigabit LOM bit in word 3", 20, 0, 0x10D3, 3, 0x0800, 0, 0x3003, 0},
                      SupportCase{"40-gigabit LOM bit in word 0x10", 0x50001, 5, 0x1572, 0x10, 0x0800, 0, 0x3003, 0},
                      SupportCase{"100-gigabit LOM bit in word 0x10", 0x70001, 7, 0x1592, 0x10, 0x0800, 0, 0x3003, 0},
                      SupportCase{"word 3 ignored where word 0x10 holds it", 0x70001, 7, 0x1592, 3, 0x0800, 0, 0, 1},
                      SupportCase{"10-gigabit pointer 0xFFFF", 0x30004, 3, 0x15AB, 5, 0xFFFF, 0, 0x3003, 0},
                      SupportCase{"10-gigabit pointer set", 0x30004, 3, 0x15AB, 5, 0x0010, 0, 0, 1},
                      SupportCase{"supported", 20, 0, 0x10D3, kNone, 0, 0, 0, 1}));

// The LAN-on-motherboard word on the device and in an image, by family. On the 10-gigabit
// classification a blank word (0xFFFF) counts as "no LOM", the module generations that choose
// word 0x10 by MAC type included; the admin-command generation has a classification of its
// own, where a blank word is a set bit like everywhere else.
struct LomCase {
    const char* name;
    KOR_MAC_TYPE mac;
    KOR_MODULE_ID module;
    uint16_t word3;
    uint16_t word10;
    uint8_t deviceClear;  // _ZorIsLomBitClear
    uint8_t imageLom;     // ZorIsLomBitSetInImage on the same words
};

class LomWord : public ZorFlashTest, public ::testing::WithParamInterface<LomCase> {};

TEST_P(LomWord, ByFamilyOnTheDeviceAndInAnImage) {
    const LomCase& c = GetParam();
    openFlash(c.mac, c.module, kFlash, 0x1592);
    nvm.words[3] = c.word3;
    nvm.words[0x10] = c.word10;
    EXPECT_EQ(_ZorIsLomBitClear(handle), c.deviceClear) << c.name;
    uint8_t lom = 9;
    ASSERT_EQ(ZorIsLomBitSetInImage(handle, nvm.words.data(), &lom), 0u) << c.name;
    EXPECT_EQ(lom, c.imageLom) << c.name;
    EXPECT_EQ(nvm.writes, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LomWord,
    ::testing::Values(LomCase{"Tqd blank word", KOR_MAC_TYPE_PARVOX_TQD, 3, 0, 0xFFFF, 1, 0},
                      LomCase{"Tqe blank word", KOR_MAC_TYPE_PARVOX_TQE, 3, 0, 0xFFFF, 1, 0},
                      LomCase{"TQF_x blank word", KOR_MAC_TYPE_PARVOX_TQF_X, 3, 0, 0xFFFF, 1, 0},
                      LomCase{"TQF_a blank word (classification only)", KOR_MAC_TYPE_PARVOX_TQF_A, 3, 0, 0xFFFF, 1, 0},
                      LomCase{"Tqd LOM bit", KOR_MAC_TYPE_PARVOX_TQD, 3, 0, 0x0800, 0, 1},
                      LomCase{"Tqd word 3 not consulted", KOR_MAC_TYPE_PARVOX_TQD, 3, 0x0800, 0, 1, 0},
                      LomCase{"Tqk blank word is a LOM", KOR_MAC_TYPE_PARVOX_TQK, 3, 0, 0xFFFF, 0, 0},
                      LomCase{"Tqk image reads word 3", KOR_MAC_TYPE_PARVOX_TQK, 3, 0x0800, 0, 1, 1},
                      LomCase{"100-gigabit blank word is a LOM", KOR_MAC_TYPE_VEXA, 7, 0, 0xFFFF, 0, 1},
                      LomCase{"40-gigabit word 0x10", KOR_MAC_TYPE_SELK, 5, 0x0800, 0x0800, 0, 1},
                      LomCase{"gigabit word 3", KOR_MAC_TYPE_GEMLO_GQI, 0, 0x0800, 0, 0, 1},
                      LomCase{"gigabit blank word 3 is a LOM", KOR_MAC_TYPE_GEMLO_GQI, 0, 0xFFFF, 0, 0, 1}));

TEST_F(ZorFlashTest, ListedDeviceIsRefusedBeforeAnyNvmRead) {
    openFlash(20, 0, kFlash, 0x1000);
    uint8_t supported = 1;
    EXPECT_EQ(ZorGetFlashSupportInformation(handle, &supported), ZorStatusValue(0x3003));
    EXPECT_EQ(nvm.singleReads, 0);
    EXPECT_EQ(ZorGetFlashSupportInformation(handle, nullptr), ZorStatusValue(ZOR_BAD_PARAMETER));
}

TEST_F(ZorFlashTest, FlashOfSizeZeroIsUnsupportedFlash) {
    openFlash(0x30004, 3, kFlash, 0x15AB);
    nvm.words[5] = 0x0010;
    flash.bytes.clear();  // the fake then reports 0 bytes
    uint8_t supported = 1;
    EXPECT_EQ(ZorGetFlashSupportInformation(handle, &supported), ZorStatusValue(ZOR_FLASH_UNSUPPORTED));
    EXPECT_EQ(supported, 0);
}

struct StartCase {
    const char* name;
    KOR_MAC_TYPE mac;
    KOR_MODULE_ID module;
    uint32_t word;
    uint16_t value;
    uint16_t control;  // word 0
    uint32_t start;
};

class OromStart : public ZorFlashTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(OromStart, FollowsTheFamilysPointerWord) {
    const StartCase& c = GetParam();
    openFlash(c.mac, c.module, kFlash, 0x1592);
    flash.moduleSize = 0x40000;
    nvm.words[0] = c.control;
    if (c.word != kNone)
        nvm.words[c.word] = c.value;
    uint32_t start = 0xDEAD;
    ASSERT_EQ(ZorGetOpRomStart(handle, &start), 0u) << c.name;
    EXPECT_EQ(start, c.start) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, OromStart,
                         ::testing::Values(StartCase{"4 KB units", 0x50001, 5, 5, 0x8010, 0, 0x10000},
                                           StartCase{"plain value", 0x50001, 5, 5, 0x0400, 0, 0x400},
                                           StartCase{"MAC type 72 word 0x4A", 72, 0, 0x4A, 0x8002, 0, 0x2000},
                                           StartCase{"fixed start", 31, 0, kNone, 0, 0, 0x2000},
                                           StartCase{"start 0 elsewhere", 20, 0, kNone, 0, 0, 0},
                                           StartCase{"first bank runs", 0x70001, 7, 0x44, 0x8420, 0x0000, 0x420000},
                                           StartCase{"second bank runs", 0x70001, 7, 0x44, 0x8420, 0x0008, 0x460000}));

TEST_F(ZorFlashTest, StartOfAnUnsupportedAdapterIsOneStatusAndReadFailuresAnother) {
    openFlash(20, 0, kFlash, 0x1000);
    uint32_t start = 9;
    EXPECT_EQ(ZorGetOpRomStart(handle, &start), ZorStatusValue(ZOR_OROM_AREA_UNSUPPORTED));
    EXPECT_EQ(start, 0u);
    TearDown();
    openFlash(0x70001, 7, kFlash, 0x1592);
    nvm.failFromWord = 0x44;  // the LOM word reads, the pointer word does not
    EXPECT_EQ(ZorGetOpRomStart(handle, &start), ZorStatusValue(ZOR_EEPROM_READ_FAILED));
}

struct SizeCase {
    const char* name;
    KOR_MAC_TYPE mac;
    KOR_MODULE_ID module;
    std::vector<std::pair<uint32_t, uint16_t>> words;
    uint32_t size;
};

class OromSize : public ZorFlashTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(OromSize, ByFamily) {
    const SizeCase& c = GetParam();
    openFlash(c.mac, c.module, 0x400000, 0x1592);
    flash.moduleSize = 0x30000;
    for (auto [w, v] : c.words)
        nvm.words[w] = v;
    uint32_t size = 0xDEAD;
    ASSERT_EQ(ZorGetMaximumOpRomSize(handle, &size), 0u) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OromSize,
    ::testing::Values(SizeCase{"rest of the flash", 20, 0, {}, 0x400000},
                      SizeCase{"capped at 512 KB", 72, 0, {{0x4A, 0x8010}}, 0x80000},
                      SizeCase{"MAC type 72 with the option ROM off", 72, 0, {{0x4A, 0x8010}, {0x10, 0x8002}}, 0},
                      SizeCase{"word 0x41 in 4 KB units", 0x30004, 3, {{5, 0x8010}, {0x41, 0x20}}, 0x20000},
                      SizeCase{"module size of a dual-bank flash", 0x70001, 7, {{0x44, 0x8100}}, 0x30000}));

// The 10-gigabit generations whose NVM keeps its own flash size N and flag F beside the part
// size P the access layer identified. F is bit 13 of the word that word 6 points at (+ 7); N is
// 64 KB << bits 8-10 of that same word on Tqb, but of word 0 on Tqd. The two words disagree in
// every case, so a size or flag taken from the wrong word gives another answer.
struct NvmFlashSizeCase {
    const char* name;
    KOR_MAC_TYPE mac;
    uint32_t part;      // P (0: the part was not identified)
    uint32_t reported;  // S before the adjustment
    uint16_t word0;
    uint16_t pointed;  // the word at (word 6) + 7
    uint32_t size;     // the area: adjusted S - start (0x10000 on Tqd), at most 512 KB on Tqd
};

class NvmFlashSize : public ZorFlashTest, public ::testing::WithParamInterface<NvmFlashSizeCase> {};

TEST_P(NvmFlashSize, TakesSizeAndFlagFromTheGenerationsWords) {
    const NvmFlashSizeCase& c = GetParam();
    openFlash(c.mac, KOR_PARVOX_MODULE_ID, 0x400000, 0x10FB);
    flash.reportedSize = c.reported;
    static uint32_t part;
    part = c.part;
    adapter->Operations.GetFlashInfo = [](KOR_ADAPTER_HANDLE, KOR_FLASH_INFO* info) -> KOR_STATUS {
        *info = {};
        info->PartSize = part;
        return KOR_SUCCESS;
    };
    nvm.words[5] = 0x8010;  // the area starts at 0x10000
    nvm.words[6] = 0x0100;
    nvm.words[0x107] = c.pointed;
    nvm.words[0] = c.word0;
    uint32_t size = 0xDEAD;
    ASSERT_EQ(ZorGetMaximumOpRomSize(handle, &size), 0u) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
}

// Bits 8-10: 1 = 128 KB, 2 = 256 KB, 3 = 512 KB. Bit 13 (0x2000): the flag.
INSTANTIATE_TEST_SUITE_P(Cases, NvmFlashSize,
                         ::testing::Values(
                             // P >= S with F set: S = N, from word 0 (128 KB), not the pointed word (512 KB).
                             NvmFlashSizeCase{"Tqd size from word 0", KOR_MAC_TYPE_PARVOX_TQD, 0x80000, 0x40000, 0x0100,
                                              0x2300, 0x10000},
                             // F clear in the pointed word although word 0 has bit 13: S + 128 KB < N = 512 KB, so
                             // S = min(P, N - 128 KB) = 384 KB.
                             NvmFlashSizeCase{"Tqd flag from the pointed word", KOR_MAC_TYPE_PARVOX_TQD, 0x80000,
                                              0x40000, 0x2300, 0x0100, 0x50000},
                             // P < S, F clear, S + 128 KB > N = 256 KB: S = N - 128 KB.
                             NvmFlashSizeCase{"Tqd part smaller than reported", KOR_MAC_TYPE_PARVOX_TQD, 0x20000,
                                              0x40000, 0x0200, 0x0300, 0x10000},
                             // No part identified: S stays, and the area is capped at 512 KB.
                             NvmFlashSizeCase{"Tqd capped without adjustment", KOR_MAC_TYPE_PARVOX_TQD, 0, 0x200000,
                                              0x2100, 0x2100, 0x80000},
                             // Tqb takes N and F from the pointed word alone (128 KB, flag set); its area starts at 0.
                             NvmFlashSizeCase{"Tqb size and flag from the pointed word", KOR_MAC_TYPE_PARVOX_TQB,
                                              0x80000, 0x40000, 0x0300, 0x2100, 0x20000}));

TEST_F(ZorFlashTest, MaximumSizeFailsWhenTheFlashSizeIsUnknown) {
    openFlash(20, 0, kFlash, 0x10D3);
    adapter->Operations.GetFlashSize = [](KOR_ADAPTER_HANDLE, uint32_t*) -> KOR_STATUS { return 0xC86A2052; };
    uint32_t size = 0;
    // The support check asks the flash size first: the whole area counts as unsupported.
    EXPECT_EQ(ZorGetMaximumOpRomSize(handle, &size), ZorStatusValue(ZOR_OROM_AREA_UNSUPPORTED));
    EXPECT_EQ(ZorGetMaximumOpRomSize(handle, nullptr), ZorStatusValue(ZOR_BAD_PARAMETER));
}

// ---- Writers ------------------------------------------------------------------------------------

std::vector<uint32_t> g_progress;
void RecordProgress(uint32_t percent) { g_progress.push_back(percent); }

TEST_F(ZorFlashTest, DualBankWriterHandsTheFlagsToTheModuleWriter) {
    openFlash(0x70001, 7, kFlash, 0x1592);
    g_progress.clear();
    const std::vector<uint8_t> image(1024, 0x5A);
    ASSERT_EQ(ZorWriteFlashImageEx(handle, image.data(), (uint32_t)image.size(), 0x40000, RecordProgress), 0u);
    EXPECT_EQ(flash.lastModule, 7u);
    EXPECT_EQ(flash.lastFlags, 0x40000u);
    EXPECT_EQ(flash.written, image);
    EXPECT_EQ(g_progress, (std::vector<uint32_t>{0, 100}));
}

TEST_F(ZorFlashTest, ModuleWriterFailuresBecomeAuthenticationOrFlashOperationFailures) {
    const std::vector<uint8_t> image(512, 0x5A);
    struct Case {
        KOR_MAC_TYPE mac;
        KOR_MODULE_ID module;
        KOR_STATUS answer;
        uint32_t code;
    } cases[] = {{0x70001, 7, 0xC86A2039, ZOR_FLASH_AUTHENTICATION_FAILED},
                 {0x70001, 7, 0xC86A2052, ZOR_FLASH_OPERATION_FAILED},
                 {0x50001, 5, 0xC86A2039, ZOR_FLASH_AUTHENTICATION_FAILED},
                 {0x30004, 3, 0xC86A0003, ZOR_FLASH_OPERATION_FAILED}};
    for (const Case& c : cases) {
        openFlash(c.mac, c.module, kFlash, 0x1592);
        flash.writeAnswer = c.answer;
        g_progress.clear();
        EXPECT_EQ(ZorWriteFlashImage(handle, image.data(), (uint32_t)image.size(), RecordProgress),
                  ZorStatusValue(c.code))
            << std::hex << c.mac << " " << c.answer;
        EXPECT_EQ(flash.moduleWrites, 1);
        EXPECT_TRUE(std::find(g_progress.begin(), g_progress.end(), 100u) == g_progress.end())
            << "no completion after a failure";
        TearDown();
    }
}

TEST_F(ZorFlashTest, FortyGigabitWriterReportsProgressAndRunsTheOemFlow) {
    openFlash(0x50001, 5, kFlash, 0x1572);
    g_progress.clear();
    const std::vector<uint8_t> image(512, 1);
    ASSERT_EQ(ZorWriteFlashImage(handle, image.data(), 512, RecordProgress), 0u);
    EXPECT_EQ(g_progress, (std::vector<uint32_t>{0, 50, 100}));
    EXPECT_EQ(flash.oemFlows, 1) << "its failure does not fail the write";
}

TEST_F(ZorFlashTest, RegionWriterErasesTheWholeAreaThenWrites) {
    openFlash(72, 0, 0x400000, 0x10D3);
    nvm.words[0x4A] = 0x8010;
    const std::vector<uint8_t> image(2048, 3);
    ASSERT_EQ(ZorWriteFlashImage(handle, image.data(), 2048, nullptr), 0u);
    EXPECT_EQ(flash.regionStart, 0x10000u);
    EXPECT_EQ(flash.regionSize, 0x80000u);
    EXPECT_EQ(flash.written, image);
    flash.writeAnswer = 0xC86A2025;  // the erase fails
    EXPECT_EQ(ZorWriteFlashImage(handle, image.data(), 2048, nullptr), ZorStatusValue(ZOR_FLASH_OPERATION_FAILED));
    EXPECT_EQ(flash.writeRegion, 1) << "nothing written after a failed erase";
}

TEST_F(ZorFlashTest, WholeImageWriterOfTheOtherFamilies) {
    openFlash(20, 0, kFlash, 0x10D3);
    const std::vector<uint8_t> image(512, 4);
    ASSERT_EQ(ZorWriteFlashImage(handle, image.data(), 512, nullptr), 0u);
    EXPECT_EQ(flash.eraseImage, 1);
    EXPECT_EQ(flash.writeImage, 1);
    EXPECT_EQ(ZorWriteFlashImage(nullptr, image.data(), 512, nullptr), ZorStatusValue(ZOR_BAD_PARAMETER));
}

// ---- LOM bit in an image, build variant -------------------------------------------------------------

TEST_F(ZorFlashTest, LomBitInAnImageAndTheBuildVariant) {
    openFlash(0x50003, 5, kFlash, 0x1572);
    std::vector<uint16_t> image(0x20, 0);
    uint8_t lom = 9;
    ASSERT_EQ(ZorIsLomBitSetInImage(handle, image.data(), &lom), 0u);
    EXPECT_EQ(lom, 0);
    image[0x10] = 0x0800;
    ASSERT_EQ(ZorIsLomBitSetInImage(handle, image.data(), &lom), 0u);
    EXPECT_EQ(lom, 1);
    EXPECT_EQ(ZorIsLomBitSetInImage(handle, nullptr, &lom), ZorStatusValue(ZOR_BAD_PARAMETER));
    EXPECT_EQ(_ZorGetOromBuildVariant(handle), 0);
    nvm.words[0] = 0x1000;
    EXPECT_EQ(_ZorGetOromBuildVariant(handle), 1);
}

// ---- CIVD record in the flash -----------------------------------------------------------------------

TEST_F(ZorFlashTest, CivdRecordIsFoundOnA512ByteStepOnly) {
    struct Case {
        uint32_t at;
        bool sum;
        uint32_t code;
    } cases[] = {{1024, true, 0}, {1000, true, ZOR_INVALID_FLASH_IMAGE}, {1536, false, ZOR_INVALID_FLASH_IMAGE}};
    for (const Case& c : cases) {
        openFlash(0x50001, 5, 0x40000, 0x1572);
        nvm.words[5] = 0x8010;  // area at 0x10000
        flash.moduleSize = 0x8000;
        put(0x10000 + c.at, Civd(0x01020304, "1.2.3", c.sum));
        uint8_t civd[ZOR_CIVD_SIZE] = {};
        EXPECT_EQ(_ZorReadCivdFromFlash(handle, civd), c.code == 0 ? 0u : ZorStatusValue(c.code)) << c.at;
        if (c.code == 0) {
            EXPECT_EQ(ZorGetCivdVersion(civd), 0x01020304u);
        }
        TearDown();
    }
}

TEST_F(ZorFlashTest, CivdReadFailureInTheAreaIsAFlashFailure) {
    openFlash(0x50001, 5, 0x40000, 0x1572);
    nvm.words[5] = 0x8010;
    flash.moduleSize = 0x8000;
    flash.failByteReadsFrom = 0x10000 + 2048;
    uint8_t civd[ZOR_CIVD_SIZE] = {};
    EXPECT_EQ(_ZorReadCivdFromFlash(handle, civd), ZorStatusValue(ZOR_FLASH_OPERATION_FAILED));
}

}  // namespace
