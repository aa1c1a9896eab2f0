// Serial flash over the bit-banged SPI bus, on the simulated serial NOR chip: reads, the two
// programming strategies, erases and their choice, the region and image writers and the
// status-register write.
#include <algorithm>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_serial_flash.h"
#include "test_flash_rig_fixture.h"

namespace {

using flashrig::FlashRig;
using flashrig::Pattern;

constexpr uint16_t kPagePart = 0xEF40;  // page programming, 4 KB sectors (0x20), 64 KB blocks (0xD8)
constexpr uint16_t kWordPart = 0xBF41;  // word programming (0xAD), 0x50 before status writes
constexpr uint32_t kChipSize = 0x40000;

std::vector<uint8_t> g_serialProgress;
void SerialProgress(uint8_t percent) { g_serialProgress.push_back(percent); }

bool Contains(const std::vector<uint8_t>& opcodes, uint8_t opcode) {
    return std::find(opcodes.begin(), opcodes.end(), opcode) != opcodes.end();
}

class SerialFlash : public FlashRig {
protected:
    void SetUp() override {
        FlashRig::SetUp();
        g_serialProgress.clear();
        adapter_->Operations.EraseFlashRegion = _KorSerialFlashEraseRegion;
    }
};

TEST_F(SerialFlash, ReadsFormWordsLowByteFirstAndRangeReadsReportProgress) {
    FitSerialPart(kPagePart, kChipSize);
    const std::vector<uint8_t> bytes = Pattern(0x300, 0x21);
    FillChip(0x100, bytes);

    uint8_t b = 0;
    uint16_t w = 0;
    uint32_t d = 0;
    ASSERT_EQ(_KorSpiReadFlash8(handle_, 0x105, &b), KOR_SUCCESS);
    EXPECT_EQ(b, bytes[5]);
    ASSERT_EQ(_KorSpiReadFlash16(handle_, 0x110, &w), KOR_SUCCESS);
    EXPECT_EQ(w, bytes[0x10] | bytes[0x11] << 8);
    ASSERT_EQ(_KorSpiReadFlash32(handle_, 0x120, &d), KOR_SUCCESS);
    EXPECT_EQ(d, (uint32_t)(bytes[0x20] | bytes[0x21] << 8 | bytes[0x22] << 16 | (uint32_t)bytes[0x23] << 24));
    EXPECT_EQ(preAccess_, postAccess_);
    EXPECT_EQ(preAccess_, 7);  // one sequence a byte

    std::vector<uint8_t> buffer(0x200, 0);
    ASSERT_EQ(KorSerialReadFlashImageFromOffset(handle_, 0x200, buffer.data(), 0x180, SerialProgress, 40), KOR_SUCCESS);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin() + 0x80));
    // Every 50th byte, from the base towards 100.
    ASSERT_EQ(g_serialProgress.size(), 0x200u / 50);
    EXPECT_EQ(g_serialProgress.front(), 40 + 60 * 50 / 0x200);
    EXPECT_TRUE(std::is_sorted(g_serialProgress.begin(), g_serialProgress.end()));
    EXPECT_EQ(TakeOpcodes(), (std::vector<uint8_t>{0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03}));

    const struct {
        const char* Name;
        KOR_STATUS Got;
        KOR_STATUS Expected;
    } refusals[] = {
        {"stray handle", _KorSpiReadFlash8(nullptr, 0, &b), KOR_INVALID_ADAPTER_HANDLE},
        {"no out byte", _KorSpiReadFlash8(handle_, 0, nullptr), KOR_INVALID_PARAMETER},
        {"no buffer", KorSerialReadFlashImageFromOffset(handle_, 4, nullptr, 0, nullptr, 0), KOR_INVALID_PARAMETER},
        {"count 0", KorSerialReadFlashImageFromOffset(handle_, 0, buffer.data(), 0, nullptr, 0), KOR_SUCCESS},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(r.Got, r.Expected) << r.Name;
    }
    EXPECT_TRUE(TakeOpcodes().empty());
}

TEST_F(SerialFlash, BothProgrammingStrategiesWriteWhatTheyAreGiven) {
    struct Case {
        uint16_t Part;
        uint32_t Start;
        uint32_t Count;
        uint8_t ProgramOpcode;
    };
    const Case cases[] = {
        {kPagePart, 0x1000, 0x2A0, 0x02},  // three pages, the last one short
        {kPagePart, 0x1080, 0x100, 0x02},  // a chunk would straddle two chip pages: split, no wrap
        {kWordPart, 0x2000, 0x206, 0xAD},
    };
    for (const Case& c : cases) {
        FitSerialPart(c.Part, kChipSize);
        const std::vector<uint8_t> data = Pattern(c.Count, (uint8_t)c.Start);
        const KOR_STATUS status =
            c.Part == kPagePart ? _KorSerialFlashPageProgramImage(handle_, data.data(), c.Count, c.Start, nullptr)
                                : _KorSerialFlashWordProgramImage(handle_, data.data(), c.Count, c.Start, nullptr);
        ASSERT_EQ(status, KOR_SUCCESS) << std::hex << c.Part;
        EXPECT_EQ(ChipBytes(c.Start, c.Count), data) << std::hex << c.Part;
        EXPECT_EQ(ChipBytes(c.Start - 1, 1)[0], 0xFF);
        EXPECT_EQ(ChipBytes(c.Start + c.Count, 1)[0], 0xFF);
        EXPECT_TRUE(Contains(TakeOpcodes(), c.ProgramOpcode));
    }
}

TEST_F(SerialFlash, WordProgrammingOfAnOddCountLeavesTheByteAfterItAlone) {
    FitSerialPart(kWordPart, kChipSize);
    FillChip(0x407, {0x5A});  // the byte the last word's top half lands on
    const std::vector<uint8_t> data = Pattern(7, 3);
    ASSERT_EQ(_KorSerialFlashWordProgramImage(handle_, data.data(), 7, 0x400, nullptr), KOR_SUCCESS);
    EXPECT_EQ(ChipBytes(0x400, 7), data);
    EXPECT_EQ(ChipBytes(0x407, 1)[0], 0x5A);
    // Word programming ends with write disable, and a chunk is polled once.
    const std::vector<uint8_t> opcodes = TakeOpcodes();
    EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), 0xAD), 4);
    EXPECT_TRUE(Contains(opcodes, 0x04));
}

TEST_F(SerialFlash, AProgramThatNeverCompletesFailsAtItsChunk) {
    struct Case {
        uint16_t Part;
        uint32_t FailingProgram;
    };
    // Page 2 of the page part; word 130 (the second chunk) of the word part.
    for (const Case c : {Case{kPagePart, 2}, Case{kWordPart, 130}}) {
        FitSerialPart(c.Part, kChipSize);
        chip_->faults().failingPage = c.FailingProgram;
        const std::vector<uint8_t> data = Pattern(0x400, 9);
        const uint64_t before = flashrig::NowNs();
        const KOR_STATUS status = c.Part == kPagePart
                                      ? _KorSerialFlashPageProgramImage(handle_, data.data(), 0x400, 0, nullptr)
                                      : _KorSerialFlashWordProgramImage(handle_, data.data(), 0x400, 0, nullptr);
        EXPECT_EQ(status, KOR_FLASH_WRITE_FAILED) << std::hex << c.Part;
        // The first chunk is there, and the poll gave up after its 1000 x 5 us.
        EXPECT_EQ(ChipBytes(0, 0x100), std::vector<uint8_t>(data.begin(), data.begin() + 0x100));
        EXPECT_GE(flashrig::NowNs() - before, 5000000u);
        EXPECT_EQ(preAccess_, postAccess_);
    }
}

TEST_F(SerialFlash, SlowStatusAnswersAreWaitedFor) {
    FitSerialPart(kPagePart, kChipSize);
    chip_->faults().extraBusyReads = 900;  // inside the 1000 polls
    const std::vector<uint8_t> data = Pattern(0x100, 1);
    EXPECT_EQ(_KorSerialFlashPageProgramImage(handle_, data.data(), 0x100, 0, nullptr), KOR_SUCCESS);
    chip_->faults().extraBusyReads = 1000;
    EXPECT_EQ(_KorSerialFlashPageProgramImage(handle_, data.data(), 0x100, 0x100, nullptr), KOR_FLASH_WRITE_FAILED);
}

TEST_F(SerialFlash, TheImageEraseTakesSectorsUpToOneSectorAndBlocksAbove) {
    FitSerialPart(kPagePart, kChipSize);
    struct Case {
        uint32_t Count;
        uint8_t Opcode;
        uint32_t ErasedUpTo;
    };
    const Case cases[] = {{0x1000, 0x20, 0x1000}, {0x1001, 0xD8, 0x10000}, {0x2001, 0xD8, 0x10000}};
    for (const Case& c : cases) {
        FillChip(0, std::vector<uint8_t>(0x20000, 0x00));
        ASSERT_EQ(_KorSerialFlashEraseForImage(handle_, c.Count), KOR_SUCCESS) << c.Count;
        const std::vector<uint8_t> opcodes = TakeOpcodes();
        EXPECT_TRUE(Contains(opcodes, c.Opcode)) << c.Count;
        EXPECT_FALSE(Contains(opcodes, c.Opcode == 0x20 ? 0xD8 : 0x20)) << c.Count;
        EXPECT_EQ(ChipBytes(0, c.ErasedUpTo), std::vector<uint8_t>(c.ErasedUpTo, 0xFF)) << c.Count;
        EXPECT_EQ(ChipBytes(c.ErasedUpTo, 1)[0], 0x00) << c.Count;
    }
}

TEST_F(SerialFlash, ErasesWithoutAStepOrPastThePartAreRefused) {
    FitSerialPart(kPagePart, kChipSize);
    KOR_FLASH_PART noUnits = adapter_->FlashInfo.Part;
    noUnits.SectorSize = 0;
    noUnits.BlockSize = 0;
    FitSerialPart(noUnits, kChipSize);
    FillChip(0, {0x00});
    EXPECT_EQ(_KorSerialFlashEraseSectors(handle_, 0, 0x1000), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(_KorSerialFlashEraseForImage(handle_, 0x1000), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(_KorSerialFlashEraseRange(adapter_, 0x1000, 0x20, 0), KOR_TIMEOUT_ERROR);
    EXPECT_TRUE(TakeOpcodes().empty());
    EXPECT_EQ(ChipBytes(0, 1)[0], 0x00);

    FitSerialPart(kPagePart, kChipSize);
    const struct {
        const char* Name;
        KOR_STATUS Got;
    } refusals[] = {
        {"count 0", _KorSerialFlashEraseSectors(handle_, 0, 0)},
        {"stray handle", _KorSerialFlashEraseSectors(nullptr, 0, 0x1000)},
        {"past the part", _KorSerialFlashEraseSectors(handle_, kChipSize - 0x1000, 0x1001)},
        {"range count 0", _KorSerialFlashEraseRange(adapter_, 0, 0x20, 0x1000)},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(r.Got, KOR_TIMEOUT_ERROR) << r.Name;
    }
    EXPECT_TRUE(TakeOpcodes().empty());
}

TEST_F(SerialFlash, SectorErasesCoverTheRangeAndAStuckEraseTimesOut) {
    FitSerialPart(kPagePart, kChipSize);
    FillChip(0, std::vector<uint8_t>(0x5000, 0x11));
    ASSERT_EQ(_KorSerialFlashEraseSectors(handle_, 0x1000, 0x1800), KOR_SUCCESS);
    EXPECT_EQ(ChipBytes(0xFFF, 1)[0], 0x11);
    EXPECT_EQ(ChipBytes(0x1000, 0x2000), std::vector<uint8_t>(0x2000, 0xFF));
    EXPECT_EQ(ChipBytes(0x3000, 1)[0], 0x11);
    EXPECT_EQ(std::count(chip_->opcodes().begin(), chip_->opcodes().end(), 0x20), 2);
    EXPECT_EQ(preAccess_, 1);
    EXPECT_EQ(postAccess_, 1);

    chip_->faults().eraseFails = true;
    const uint64_t before = flashrig::NowNs();
    EXPECT_EQ(_KorSerialFlashEraseSectors(handle_, 0x4000, 0x1000), KOR_TIMEOUT_ERROR);
    EXPECT_GE(flashrig::NowNs() - before, 100u * 100000000u);  // 100 polls of 100 ms
    EXPECT_EQ(postAccess_, 2);
}

TEST_F(SerialFlash, ChipEraseUsesThePartsOpcodeOrErasesThePartBySectors) {
    FitSerialPart(kPagePart, kChipSize);
    FillChip(0, std::vector<uint8_t>(kChipSize, 0x00));
    ASSERT_EQ(_KorSerialFlashEraseImage(handle_), KOR_SUCCESS);
    EXPECT_TRUE(Contains(TakeOpcodes(), 0xC7));
    EXPECT_EQ(ChipBytes(0, kChipSize), std::vector<uint8_t>(kChipSize, 0xFF));

    KOR_FLASH_PART noChipErase = adapter_->FlashInfo.Part;
    noChipErase.ChipEraseOpcode = 0;
    FitSerialPart(noChipErase, kChipSize);
    FillChip(0, std::vector<uint8_t>(kChipSize, 0x00));
    ASSERT_EQ(_KorSerialFlashEraseImage(handle_), KOR_SUCCESS);
    const std::vector<uint8_t> opcodes = TakeOpcodes();
    EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), 0xD8), (long)(kChipSize / 0x10000));
    EXPECT_EQ(ChipBytes(0, kChipSize), std::vector<uint8_t>(kChipSize, 0xFF));
    EXPECT_EQ(_KorSerialFlashEraseImage(nullptr), KOR_INVALID_ADAPTER_HANDLE);
}

TEST_F(SerialFlash, RegionWritesCheckTheOffsetAndKeepTheRestOfTheFlash) {
    FitSerialPart(kPagePart, kChipSize);
    const std::vector<uint8_t> data = Pattern(0x1200, 5);
    const struct {
        const char* Name;
        uint32_t Offset;
        uint32_t Count;
        KOR_STATUS Expected;
    } refusals[] = {
        {"offset inside a sector", 0x1800, 0x100, KOR_FLASH_INDEX_BAD},
        {"offset past the part", kChipSize + 0x1000, 0x100, KOR_FLASH_INDEX_BAD},
        {"count past the part", kChipSize - 0x1000, 0x1001, KOR_FLASH_IMAGE_BAD},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(_KorSerialFlashWriteRegion(handle_, data.data(), r.Count, r.Offset, 0, nullptr), r.Expected)
            << r.Name;
    }
    EXPECT_TRUE(TakeOpcodes().empty());

    FillChip(0, std::vector<uint8_t>(0x4000, 0x33));
    ASSERT_EQ(_KorSerialFlashWriteRegion(handle_, data.data(), (uint32_t)data.size(), 0x1000, 0, SerialProgress),
              KOR_SUCCESS);
    EXPECT_EQ(ChipBytes(0x1000, (uint32_t)data.size()), data);
    EXPECT_EQ(ChipBytes(0, 0x1000), std::vector<uint8_t>(0x1000, 0x33));
    // The erase took the two sectors the region touches, no more.
    EXPECT_EQ(ChipBytes(0x1000 + (uint32_t)data.size(), 0x2000 - (uint32_t)data.size() + 0x1000 - 0x1000),
              std::vector<uint8_t>(0x2000 - data.size(), 0xFF));
    EXPECT_EQ(ChipBytes(0x3000, 0x1000), std::vector<uint8_t>(0x1000, 0x33));
    ASSERT_FALSE(g_serialProgress.empty());
    EXPECT_EQ(g_serialProgress.back(), 100);

    // Without a part nothing can be laid out.
    adapter_->FlashInfo.PartApplied = 0;
    EXPECT_EQ(_KorSerialFlashWriteRegion(handle_, data.data(), 4, 0, 0, nullptr), KOR_NOT_IMPLEMENTED);
}

TEST_F(SerialFlash, ImageWriterRefusesMacPreservationBeforeAnyErase) {
    FitSerialPart(kPagePart, kChipSize);
    const std::vector<uint8_t> old = Pattern(0x2000, 0x40);
    FillChip(0, old);
    const std::vector<uint8_t> image = Pattern(0x1800, 0x90);
    EXPECT_EQ(_KorSerialFlashWriteImageEx(handle_, image.data(), (uint32_t)image.size(), 0, nullptr),
              KOR_NOT_IMPLEMENTED);
    EXPECT_TRUE(TakeOpcodes().empty());
    EXPECT_EQ(ChipBytes(0, 0x2000), old);

    const std::vector<uint8_t> tooLarge(kChipSize + 1, 0);
    EXPECT_EQ(_KorSerialFlashWriteImage(handle_, tooLarge.data(), (uint32_t)tooLarge.size(), nullptr),
              KOR_FLASH_IMAGE_BAD);
    EXPECT_EQ(_KorSerialFlashWriteImage(handle_, nullptr, 4, nullptr), KOR_INVALID_PARAMETER);

    ASSERT_EQ(_KorSerialFlashWriteImage(handle_, image.data(), (uint32_t)image.size(), nullptr), KOR_SUCCESS);
    EXPECT_EQ(ChipBytes(0, (uint32_t)image.size()), image);
    // A 0x1800-byte image takes a block erase: the old bytes behind it are gone too.
    EXPECT_EQ(ChipBytes((uint32_t)image.size(), 0x800), std::vector<uint8_t>(0x800, 0xFF));

    // Flag 0x1 writes without erasing: programming only clears bits.
    TakeOpcodes();
    const std::vector<uint8_t> zeros(0x10, 0x00);
    FillChip(0x3000, {0xF0});
    ASSERT_EQ(_KorSerialFlashWriteImageEx(handle_, zeros.data(), 0x10,
                                          KOR_FLASH_WRITE_NO_ERASE | KOR_FLASH_WRITE_NO_MAC_PRESERVATION, nullptr),
              KOR_SUCCESS);
    EXPECT_FALSE(Contains(TakeOpcodes(), 0xD8));
    EXPECT_EQ(ChipBytes(0x3000, 1)[0], 0xF0);
}

TEST_F(SerialFlash, StatusWritesSendTheEnableThePartNeedsAndSetTheProtection) {
    struct Case {
        uint16_t Part;
        uint8_t Enable;
    };
    for (const Case c : {Case{kPagePart, 0x06}, Case{kWordPart, 0x50}}) {
        FitSerialPart(c.Part, kChipSize);
        ASSERT_EQ(_KorSerialFlashWriteStatusRegister(handle_, 0), KOR_SUCCESS);
        EXPECT_EQ(TakeOpcodes(), (std::vector<uint8_t>{c.Enable, 0x01})) << std::hex << c.Part;
        EXPECT_EQ(chip_->statusBits(), 0xBC) << std::hex << c.Part;

        // Protected: programs are ignored until the protection is cleared.
        const std::vector<uint8_t> data = Pattern(0x10, 2);
        const KOR_STATUS program = c.Part == kPagePart
                                       ? _KorSerialFlashPageProgramImage(handle_, data.data(), 0x10, 0, nullptr)
                                       : _KorSerialFlashWordProgramImage(handle_, data.data(), 0x10, 0, nullptr);
        EXPECT_EQ(program, KOR_SUCCESS);
        EXPECT_EQ(ChipBytes(0, 0x10), std::vector<uint8_t>(0x10, 0xFF));

        ASSERT_EQ(_KorSerialFlashWriteStatusRegister(handle_, 1), KOR_SUCCESS);
        EXPECT_EQ(chip_->statusBits(), 0x00);
        EXPECT_EQ(c.Part == kPagePart ? _KorSerialFlashPageProgramImage(handle_, data.data(), 0x10, 0, nullptr)
                                      : _KorSerialFlashWordProgramImage(handle_, data.data(), 0x10, 0, nullptr),
                  KOR_SUCCESS);
        EXPECT_EQ(ChipBytes(0, 0x10), data);
    }
    EXPECT_EQ(_KorSerialFlashWriteStatusRegister(nullptr, 1), KOR_INVALID_ADAPTER_HANDLE);
}

TEST_F(SerialFlash, WithoutAWindowTheProgramPathBitBangsThePartsStrategy) {
    FitSerialPart(kWordPart, kChipSize);
    const std::vector<uint8_t> data = Pattern(0x300, 0x77);
    ASSERT_EQ(_KorSerialFlashProgram(handle_, data.data(), 0x300, 0x800, SerialProgress), KOR_SUCCESS);
    EXPECT_EQ(ChipBytes(0x800, 0x300), data);
    EXPECT_TRUE(Contains(TakeOpcodes(), 0xAD));
    ASSERT_FALSE(g_serialProgress.empty());
    EXPECT_EQ(g_serialProgress.back(), 100);

    // A protected part cannot be bit-banged; no part at all is unknown.
    KOR_FLASH_PART locked = adapter_->FlashInfo.Part;
    locked.WriteStrategy = KOR_FLASH_STRATEGY_PROTECTED;
    FitSerialPart(locked, kChipSize);
    EXPECT_EQ(_KorSerialFlashProgram(handle_, data.data(), 0x10, 0, nullptr), KOR_FLASH_ID_UNKNOWN);
    adapter_->FlashInfo.PartApplied = 0;
    EXPECT_EQ(_KorSerialFlashProgram(handle_, data.data(), 0x10, 0, nullptr), KOR_FLASH_ID_UNKNOWN);
    EXPECT_EQ(ChipBytes(0, 0x10), std::vector<uint8_t>(0x10, 0xFF));
}

TEST_F(SerialFlash, IdentificationFindsThePartTheChipAnswersAs) {
    FitSerialPart(kWordPart, 0x200000);
    adapter_->FlashInfo = {};
    adapter_->FlashInfo.SpiControlRegister = flashrig::kPinRegister;
    adapter_->FlashInfo.SpiDataRegister = flashrig::kPinRegister;
    adapter_->FlashInfo.ClockMask = flashrig::kClock;
    adapter_->FlashInfo.ChipSelectMask = flashrig::kChipSelect;
    adapter_->FlashInfo.DataOutMask = flashrig::kDataOut;
    adapter_->FlashInfo.DataInMask = flashrig::kDataIn;
    adapter_->FlashInfo.DataInShift = 3;
    ASSERT_EQ(_KorDetectFlash(adapter_), KOR_SUCCESS);
    EXPECT_EQ(adapter_->FlashInfo.FlashId, kWordPart);
    EXPECT_EQ(adapter_->FlashInfo.PartSize, 0x200000u);
    EXPECT_EQ(adapter_->FlashInfo.Part.WriteStrategy, KOR_FLASH_STRATEGY_WORD_AAI);
}

TEST_F(SerialFlash, PartsWithoutTheJedecAnswerAreFoundByTheirLegacyIds) {
    struct Case {
        uint8_t Opcode;  // the one legacy command the part answers
        uint16_t Id;
    };
    for (const Case c : {Case{0x90, 0xBF49}, Case{0xAB, 0xBF44}, Case{0x15, 0x1F65}}) {
        FitSerialPart(c.Id, 0x20000);
        hostsim::SerialNorPart part = flashrig::ChipFor(adapter_->FlashInfo.Part, 0x20000);
        part.jedec.reset();
        (c.Opcode == 0x90 ? part.id90 : c.Opcode == 0xAB ? part.idAB : part.id15) = c.Id;
        chip_ = std::make_unique<hostsim::SerialNorChip>(*store_, part, [] { return flashrig::NowNs(); });
        pins_ = std::make_unique<hostsim::SerialNorPins>(
            *chip_, hostsim::SerialNorPinMasks{flashrig::kClock, flashrig::kChipSelect, flashrig::kDataOut,
                                               flashrig::kDataIn, 0, 0});
        ReroutePins();
        adapter_->FlashInfo.PartApplied = 0;
        adapter_->FlashInfo.FlashId = 0;
        ASSERT_EQ(_KorDetectFlash(adapter_), KOR_SUCCESS) << std::hex << c.Id;
        EXPECT_EQ(adapter_->FlashInfo.FlashId, c.Id);
        EXPECT_TRUE(Contains(TakeOpcodes(), c.Opcode));
    }
}

}  // namespace
