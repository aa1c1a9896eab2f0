// Flash-part identification over the bit-banged SPI bus, parallel identification, and
// application of a part to the adapter record. A small serial-flash model sits behind the
// adapter's 32-bit register slots and answers the identification commands bit by bit.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "kor_adapter.h"
#include "kor_flash_parts.h"

namespace {

// Register layout of the model: clock, chip select, data out and data in share one register.
constexpr uint32_t kSpiRegister = 0x1C;
constexpr uint32_t kClock = 0x1;
constexpr uint32_t kChipSelect = 0x2;
constexpr uint32_t kDataOut = 0x4;
constexpr uint32_t kDataIn = 0x8;

// A serial flash part on the bit-banged bus. Each command (opcode plus address bytes) is
// answered with the bytes configured for its opcode, or with 0xFF bytes (nothing drives the
// line) when none are configured.
struct SpiFlashModel {
    std::map<uint8_t, std::vector<uint8_t>> answers;
    std::vector<uint8_t> opcodesSeen;
    uint32_t reg = kChipSelect;
    uint32_t bitsIn = 0;
    uint32_t shiftIn = 0;
    uint8_t opcode = 0;
    bool answering = false;
    uint32_t bitOut = 0;

    static uint32_t commandBits(uint8_t op) { return (op == 0x90 || op == 0xAB) ? 32 : 8; }

    uint32_t outputBit() const {
        auto it = answers.find(opcode);
        if (!answering || it == answers.end() || bitOut / 8 >= it->second.size()) {
            return 1;
        }
        return (it->second[bitOut / 8] >> (7 - bitOut % 8)) & 1u;
    }

    uint32_t read() const { return (reg & ~kDataIn) | (outputBit() ? kDataIn : 0); }

    void write(uint32_t value) {
        const uint32_t old = reg;
        reg = value & ~kDataIn;
        if (value & kChipSelect) {
            bitsIn = 0;
            shiftIn = 0;
            answering = false;
            return;
        }
        const bool rising = !(old & kClock) && (value & kClock);
        const bool falling = (old & kClock) && !(value & kClock);
        if (rising && !answering) {
            shiftIn = (shiftIn << 1) | ((value & kDataOut) ? 1u : 0u);
            bitsIn++;
            if (bitsIn == 8) {
                opcode = (uint8_t)shiftIn;
                opcodesSeen.push_back(opcode);
            }
        }
        if (falling) {
            if (answering) {
                bitOut++;
            } else if (bitsIn == commandBits(opcode) && bitsIn >= 8) {
                answering = true;
                bitOut = 0;
            }
        }
    }
};

SpiFlashModel* g_model = nullptr;
int g_statusRegisterWrites = 0;
uint8_t g_statusRegisterValue = 0;
int g_preHooks = 0;
int g_postHooks = 0;
KOR_STATUS g_preAnswer = KOR_SUCCESS;  // what the request hook answers

KOR_STATUS ModelRead32(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
    *value = offset == kSpiRegister ? g_model->read() : 0;
    return KOR_SUCCESS;
}

KOR_STATUS ModelWrite32(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
    if (offset == kSpiRegister) {
        g_model->write(value);
    }
    return KOR_SUCCESS;
}

KOR_STATUS RecordStatusRegisterWrite(KOR_ADAPTER_HANDLE, uint8_t value) {
    g_statusRegisterWrites++;
    g_statusRegisterValue = value;
    return KOR_SUCCESS;
}

KOR_STATUS PreHook(void*) {
    g_preHooks++;
    return g_preAnswer;
}
void PostHook(void*) { g_postHooks++; }

class FlashPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_model = &model_;
        g_statusRegisterWrites = 0;
        g_statusRegisterValue = 0;
        g_preHooks = 0;
        g_postHooks = 0;
        g_preAnswer = KOR_SUCCESS;
        KOR_DEVICE_LOCATION location = {};
        ASSERT_EQ(_KorAllocateAdapter(location, &adapter_), KOR_SUCCESS);
        adapter_->ValidStamp = _KorGetAdapterStamp(adapter_);
        adapter_->Operations.ReadMacRegister32 = ModelRead32;
        adapter_->Operations.WriteMacRegister32 = ModelWrite32;
        KOR_FLASH_INFO& info = adapter_->FlashInfo;
        info.SpiControlRegister = kSpiRegister;
        info.SpiDataRegister = kSpiRegister;
        info.ClockMask = kClock;
        info.ChipSelectMask = kChipSelect;
        info.DataOutMask = kDataOut;
        info.DataInMask = kDataIn;
        info.DataInShift = 3;
        info.PreAccess = PreHook;
        info.PostAccess = PostHook;
    }
    void TearDown() override {
        _KorFreeAdapter(adapter_);
        g_model = nullptr;
    }

    SpiFlashModel model_;
    KorAdapter* adapter_ = nullptr;
};

TEST(FlashPartTable, LookupFindsBuiltInRowsAndFallsBackToGeneric) {
    struct Case {
        uint16_t id;
        bool found;
        uint16_t idAfter;
        const char* name;
        uint32_t blockSize;
    };
    const Case cases[] = {
        {0xFDFD, true, 0xFDFD, "Generic JEDEC Flash", 0x10000},
        {0x1F65, true, 0x1F65, "Atmel 25F512", 0x8000},
        {0xBF8D, true, 0xBF8D, "SST 25VF040B", 0x1000A},
        {0x1C30, true, 0x1C30, "EON EN25Q  Family", 0x10000},
        {0xC840, true, 0xC840, "GigaDevice GD25Q127C", 0x10000},
        {0x1234, false, 0xFDFD, "Generic JEDEC Flash", 0x10000},
        {0xFFFF, false, 0xFDFD, "Generic JEDEC Flash", 0x10000},
    };
    for (const Case& c : cases) {
        uint16_t id = c.id;
        const KOR_FLASH_PART* part = nullptr;
        EXPECT_EQ(_KorLookupFlashPart(&id, &part), c.found) << std::hex << c.id;
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(id, c.idAfter);
        EXPECT_STREQ(part->Name, c.name);
        EXPECT_EQ(part->BlockSize, c.blockSize);
    }
    const KOR_FLASH_PART* part = nullptr;
    EXPECT_FALSE(_KorLookupFlashPart(nullptr, &part));
}

TEST(FlashPartTable, ParallelSizesByIdAndUnknownIsZero) {
    const std::pair<uint16_t, uint32_t> cases[] = {
        {0x31B9, 0x8000},  {0xBFD4, 0x10000},  {0x89B4, 0x20000}, {0x012A, 0x40000},
        {0xBFD7, 0x80000}, {0xEF70, 0xFA0000}, {0x1F65, 0},
    };
    for (const auto& [id, size] : cases) {
        EXPECT_EQ(_KorGetParallelFlashSize(id), size) << std::hex << id;
    }
}

TEST_F(FlashPartsTest, JedecIdentificationResolvesFamiliesAndSizes) {
    struct Case {
        std::vector<uint8_t> answer;
        bool found;
        uint16_t id;
        uint32_t size;
        const char* name;
    };
    const Case cases[] = {
        {{0xEF, 0x40, 0x16}, true, 0xEF40, 0x400000, "Winbond W25Q Family"},  // size from 2^capacity
        {{0x1F, 0x66, 0x04}, true, 0x1F66, 0x80000, "Atmel 25FS Family"},     // maker 0x1F: capacity << 17
        {{0x20, 0x20, 0x11}, true, 0x20FD, 0x20000, "Numonyx M25P10"},
        {{0x20, 0x20, 0x14}, true, 0x20FE, 0x100000, "Numonyx M25P"},
        {{0x20, 0x20, 0x09}, true, 0x2020, 0x200, "Numonyx M25P Family"},
        {{0x20, 0x80, 0x15}, true, 0x20FB, 0x200000, "Numonyx M25PE16"},
        {{0xC2, 0x24, 0x15}, true, 0xC224, 0x200000, "MX 25L1633E"},   // table size wins
        {{0xEF, 0x40, 0x20}, true, 0xEF40, 0, "Winbond W25Q Family"},  // 2^32 does not fit
        {{0x12, 0x34, 0x15}, false, 0x1234, 0, "Generic JEDEC Flash"},
    };
    for (const Case& c : cases) {
        model_.answers[0x9F] = c.answer;
        uint32_t size = 0xDEAD;
        uint16_t id = 0;
        const KOR_FLASH_PART* part = nullptr;
        EXPECT_EQ(_KorSpiReadJedecId(adapter_, &size, &id, &part), c.found) << c.name;
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(id, c.id) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        EXPECT_STREQ(part->Name, c.name);
    }
    EXPECT_EQ(g_preHooks, (int)(sizeof(cases) / sizeof(cases[0])));
    EXPECT_EQ(g_postHooks, g_preHooks);
    uint32_t size = 0;
    uint16_t id = 0;
    const KOR_FLASH_PART* part = nullptr;
    EXPECT_FALSE(_KorSpiReadJedecId(nullptr, &size, &id, &part));
    EXPECT_FALSE(_KorSpiReadJedecId(adapter_, &size, nullptr, &part));
}

TEST_F(FlashPartsTest, LegacyIdentificationTriesCommandsInOrderWithOneHookPair) {
    model_.answers[0x90] = {0x12, 0x34};  // unknown but plausible
    model_.answers[0xAB] = {0xBF, 0x49};  // SST 25VF010
    uint32_t size = 0;
    uint16_t id = 0;
    const KOR_FLASH_PART* part = nullptr;
    EXPECT_TRUE(_KorSpiReadLegacyId(adapter_, &size, &id, &part));
    EXPECT_EQ(id, 0xBF49);
    EXPECT_EQ(size, 0x20000u);
    EXPECT_STREQ(part->Name, "SST 25VF010");
    EXPECT_EQ(model_.opcodesSeen, (std::vector<uint8_t>{0x90, 0xAB}));
    EXPECT_EQ(g_preHooks, 1);
    EXPECT_EQ(g_postHooks, 1);

    // Nothing known: the first plausible raw answer is reported.
    model_.answers.clear();
    model_.answers[0x90] = {0x00, 0xFE};
    // 0xAB is left unanswered: all ones.
    model_.answers[0x15] = {0x56, 0x78};
    model_.opcodesSeen.clear();
    id = 0;
    EXPECT_FALSE(_KorSpiReadLegacyId(adapter_, &size, &id, &part));
    EXPECT_EQ(id, 0x5678);
    EXPECT_EQ(model_.opcodesSeen, (std::vector<uint8_t>{0x90, 0xAB, 0x15}));
}

TEST_F(FlashPartsTest, ARefusedPinRequestDrivesNothingAndSkipsTheRelease) {
    model_.answers[0x9F] = {0xEF, 0x40, 0x16};
    model_.answers[0xAB] = {0xBF, 0x49};
    g_preAnswer = KOR_TIMEOUT_ERROR;
    uint32_t size = 0;
    uint16_t id = 0;
    const KOR_FLASH_PART* part = nullptr;
    EXPECT_FALSE(_KorSpiReadJedecId(adapter_, &size, &id, &part));
    EXPECT_FALSE(_KorSpiReadLegacyId(adapter_, &size, &id, &part));
    EXPECT_EQ(g_preHooks, 2);
    EXPECT_EQ(g_postHooks, 0);
    EXPECT_TRUE(model_.opcodesSeen.empty());
    EXPECT_EQ(model_.reg, kChipSelect) << "the pins as the firmware left them";

    g_preAnswer = KOR_SUCCESS;
    EXPECT_TRUE(_KorSpiReadJedecId(adapter_, &size, &id, &part));
    EXPECT_EQ(g_postHooks, 1);
}

TEST_F(FlashPartsTest, DetectAppliesThePartAndClearsProtection) {
    model_.answers[0x9F] = {0xEF, 0x40, 0x16};
    adapter_->Operations.SerialFlashWriteStatusRegister = RecordStatusRegisterWrite;
    EXPECT_EQ(_KorDetectFlash(adapter_), KOR_SUCCESS);
    const KOR_FLASH_INFO& info = adapter_->FlashInfo;
    EXPECT_EQ(info.FlashId, 0xEF40);
    EXPECT_EQ(info.PartSize, 0x400000u);
    EXPECT_EQ(info.Part.Size, 0x400000u);
    EXPECT_EQ(info.Part.SectorEraseOpcode, 0x20);
    EXPECT_EQ(info.PartApplied, 1);
    EXPECT_STREQ(info.Part.Name, "Winbond W25Q Family");
    // Winbond rows do not ask for unprotection.
    EXPECT_EQ(g_statusRegisterWrites, 0);

    // A legacy SST part asks for it: the slot is called with 1.
    model_.answers.clear();
    model_.answers[0x15] = {0xBF, 0x8E};
    EXPECT_EQ(_KorDetectFlash(adapter_), KOR_SUCCESS);
    EXPECT_EQ(info.FlashId, 0xBF8E);
    EXPECT_EQ(info.PartSize, 0x100000u);
    EXPECT_EQ(info.Part.WriteEnableOpcodes, 0x5006);
    EXPECT_EQ(g_statusRegisterWrites, 1);
    EXPECT_EQ(g_statusRegisterValue, 1);
}

TEST_F(FlashPartsTest, DetectFailureKeepsOnlyAPlausibleRawId) {
    adapter_->FlashInfo.FlashId = 0xABCD;
    // No flash: every answer is all ones.
    EXPECT_EQ(_KorDetectFlash(adapter_), 0xC86A200Du);
    EXPECT_EQ(adapter_->FlashInfo.FlashId, 0xABCD);
    EXPECT_EQ(adapter_->FlashInfo.PartApplied, 0);

    // An unknown part that answers: its id is kept, nothing is applied.
    model_.answers[0x9F] = {0x12, 0x34, 0x15};
    EXPECT_EQ(_KorDetectFlash(adapter_), 0xC86A200Du);
    EXPECT_EQ(adapter_->FlashInfo.FlashId, 0x1234);
    EXPECT_EQ(adapter_->FlashInfo.Part.JedecId, 0x1234);
    EXPECT_EQ(adapter_->FlashInfo.PartApplied, 0);

    EXPECT_EQ(_KorDetectFlash(nullptr), 0xC86A200Du);
}

TEST_F(FlashPartsTest, ApplyCopiesThePartWithTheGivenSize) {
    uint16_t id = 0xFAFA;
    const KOR_FLASH_PART* part = nullptr;
    ASSERT_TRUE(_KorLookupFlashPart(&id, &part));
    EXPECT_EQ(_KorApplyFlashPart(adapter_, part, 0x200000), KOR_SUCCESS);
    EXPECT_EQ(adapter_->FlashInfo.FlashId, 0xFAFA);
    EXPECT_EQ(adapter_->FlashInfo.PartSize, 0x200000u);
    EXPECT_EQ(adapter_->FlashInfo.Part.WriteStrategy, KOR_FLASH_STRATEGY_PROTECTED);
    EXPECT_EQ(part->Size, 0u) << "the table row itself stays unchanged";
    EXPECT_EQ(_KorApplyFlashPart(nullptr, part, 1), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorApplyFlashPart(adapter_, nullptr, 1), KOR_INVALID_PARAMETER);
}

// Parallel flash behind the byte-wide flash slots: the software-identification sequence
// switches the part into id mode, where offsets 0 and 1 give maker and device.
struct ParallelModel {
    std::vector<std::pair<uint32_t, uint8_t>> writes;
    bool idMode = false;
    bool writesEnabled = false;
    uint16_t id = 0;
};
ParallelModel* g_parallel = nullptr;

KOR_STATUS ParallelEnable(KOR_ADAPTER_HANDLE) {
    g_parallel->writesEnabled = true;
    return KOR_SUCCESS;
}
KOR_STATUS ParallelDisable(KOR_ADAPTER_HANDLE) {
    g_parallel->writesEnabled = false;
    return KOR_SUCCESS;
}
KOR_STATUS ParallelWrite8(KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t value) {
    auto& w = g_parallel->writes;
    w.emplace_back(offset, value);
    if (w.size() >= 3 && w[w.size() - 3] == std::make_pair(0x5555u, (uint8_t)0xAA) &&
        w[w.size() - 2] == std::make_pair(0x2AAAu, (uint8_t)0x55) && offset == 0x5555) {
        if (value == 0x90)
            g_parallel->idMode = true;
        if (value == 0xF0)
            g_parallel->idMode = false;
    }
    return KOR_SUCCESS;
}
KOR_STATUS ParallelRead8(KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t* value) {
    *value = !g_parallel->idMode ? 0xFF : offset == 0 ? (uint8_t)(g_parallel->id >> 8) : (uint8_t)g_parallel->id;
    return KOR_SUCCESS;
}

TEST_F(FlashPartsTest, ParallelIdentificationRunsTheIdSequence) {
    ParallelModel parallel;
    g_parallel = &parallel;
    adapter_->Operations.EnableFlashWrites = ParallelEnable;
    adapter_->Operations.DisableFlashWrites = ParallelDisable;
    adapter_->Operations.WriteFlash8 = ParallelWrite8;
    adapter_->Operations.ReadFlash8 = ParallelRead8;

    for (const auto& [partId, expectedSize] : {std::pair<uint16_t, uint32_t>{0xBFD6, 0x40000}, {0x4242, 0}}) {
        parallel = ParallelModel{};
        parallel.id = partId;
        uint32_t size = 0xDEAD;
        uint16_t id = 0;
        EXPECT_EQ(_KorGetFlashIdAndSize(adapter_, &size, &id), KOR_SUCCESS);
        EXPECT_EQ(id, partId);
        EXPECT_EQ(size, expectedSize);
        EXPECT_FALSE(parallel.idMode) << "identification mode is left";
        EXPECT_FALSE(parallel.writesEnabled) << "flash writes are disabled again";
        EXPECT_EQ(parallel.writes.size(), 6u);
    }
    uint32_t size = 0;
    EXPECT_EQ(_KorGetFlashIdAndSize(adapter_, &size, nullptr), KOR_INVALID_PARAMETER);
    g_parallel = nullptr;
}

}  // namespace
