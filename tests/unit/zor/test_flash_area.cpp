// The option-ROM area of an adapter's flash on fake adapters of each family: support, start,
// maximum size, the family writers and the CIVD record read in place.
#include <gtest/gtest.h>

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
