// The Tqd flash modules and the flash register access of the register-access MACs, on a
// simulated Tqd in both driver modes: module lookup in an image (banks, pointer forms, empty
// and corrupt pointers, the option ROM cut to the image), the module table on the device,
// the write-enable field, the ownership's wait for the busy bit, and the sector erase
// sequence with its hand-back of the ownership every four sectors.
#include <gtest/gtest.h>

#include <vector>

#include "kor_ops_logic.h"
#include "model/parvox/parvox_model.h"
#include "private/parvox_i_tqd_flash.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint16_t kTqd = 0x1528;
constexpr uint8_t kTqdBus = 0x3E;
constexpr uint32_t kEec = 0x10010;
constexpr uint32_t kFla = 0x1001C;
constexpr uint32_t kSync = 0x10160;

struct WriteLog {
    KOR_SLOT_WriteMacRegister32 next = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> writes;
};
WriteLog* gTqdLog = nullptr;

KOR_STATUS TqdLoggedWrite(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    gTqdLog->writes.emplace_back(offset, value);
    return gTqdLog->next(handle, offset, value);
}

class TqdFlash : public ParvoxHost, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        gTqdLog = nullptr;
        ParvoxHost::TearDown();
    }
    void OpenTqd() {
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqd, kTqdBus)}, GetParam()));
        ASSERT_EQ(ParvoxHost::Open(kNvmFlags, &handle_, Location(kTqdBus)), KOR_SUCCESS);
    }
    std::string Where() const { return LocationText(kTqdBus, 0); }
    void SetWord(uint32_t word, uint16_t value) {
        static_cast<hostsim::parvox::ParvoxModel&>(Function(Where()).model()).eeprom().setWord(word, value);
    }
    void LogWrites() {
        log_.next = Adapter(handle_)->Operations.WriteMacRegister32;
        Adapter(handle_)->Operations.WriteMacRegister32 = TqdLoggedWrite;
        gTqdLog = &log_;
    }
    std::vector<uint32_t> WritesTo(uint32_t offset) const {
        std::vector<uint32_t> values;
        for (const auto& w : log_.writes) {
            if (w.first == offset) {
                values.push_back(w.second);
            }
        }
        return values;
    }
    uint64_t NowMs() { return KorGetTimeStamp() / 1000000ull; }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    WriteLog log_;
};

// An image with an invalid first bank and a valid second one holding the pointer words.
std::vector<uint8_t> ImageWith(uint32_t size, const std::vector<std::pair<uint16_t, uint16_t>>& words) {
    std::vector<uint8_t> image(size, 0xFF);
    if (size >= 8192) {
        image[0] = 0x80;
        image[4096] = 0x40;
        for (const auto& [word, value] : words) {
            image[4096 + 2 * word] = (uint8_t)value;
            image[4096 + 2 * word + 1] = (uint8_t)(value >> 8);
        }
    }
    return image;
}

TEST_P(TqdFlash, ModulesOfAnImage) {
    ASSERT_NO_FATAL_FAILURE(OpenTqd());
    const uint32_t size = 0x200000;
    std::vector<uint8_t> image = ImageWith(size, {{0x05, 0x8040}, {0x04, 0x8080}, {0x0F, 0x81F0}, {0x3E, 0x0000}});
    struct Case {
        const char* name;
        KOR_FLASH_MODULE_ID module;
        KOR_STATUS status;
        uint32_t offset;
        uint32_t length;
    };
    const Case cases[] = {
        {"shadow RAM: the valid second bank", 0, KOR_SUCCESS, 4096, 4096},
        {"option ROM in 4 KB units", 7, KOR_SUCCESS, 0x40000, 0x80000},
        {"PHY firmware", 9, KOR_SUCCESS, 0x80000, 0x40000},
        {"EMP image past the image's end", 21, KOR_FLASH_IMAGE_BAD, 0, 0},
        {"empty free-area pointer", 30, KOR_FLASH_REGION_EMPTY, 0, 0},
        {"a module Tqd does not have", 12, KOR_INVALID_PARAMETER, 0, 0xEEEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* start = nullptr;
        uint32_t length = 0xEEEE;
        EXPECT_EQ(KorGetModuleFromComboImage(handle_, c.module, image.data(), size, &start, &length), c.status);
        EXPECT_EQ(length, c.length);
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(start - image.data(), (ptrdiff_t)c.offset);
        }
    }
    // A byte pointer; the option ROM cut to the end of the image.
    image = ImageWith(size, {{0x04, 0x4000}, {0x05, 0x81C0}});
    uint8_t* start = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(KorGetModuleFromComboImage(handle_, 9, image.data(), size, &start, &length), KOR_SUCCESS);
    EXPECT_EQ(start - image.data(), 0x4000);
    ASSERT_EQ(KorGetModuleFromComboImage(handle_, 7, image.data(), size, &start, &length), KOR_SUCCESS);
    EXPECT_EQ(length, 0x40000u);
    // Too small, or no valid bank.
    EXPECT_EQ(KorGetModuleFromComboImage(handle_, 0, image.data(), 4096, &start, &length), KOR_FLASH_IMAGE_BAD);
    image[4096] = 0xC0;
    EXPECT_EQ(KorGetModuleFromComboImage(handle_, 0, image.data(), size, &start, &length), KOR_FLASH_IMAGE_BAD);
}

TEST_P(TqdFlash, ModuleTableOnTheDevice) {
    ASSERT_NO_FATAL_FAILURE(OpenTqd());
    EXPECT_TRUE(KorIsFlashModuleSupported(handle_, 21));
    EXPECT_FALSE(KorIsFlashModuleSupported(handle_, 12));
    SetWord(0x0F, 0x8100);
    SetWord(0x3E, 0x4000);
    uint32_t offset = 0;
    ASSERT_EQ(KorGetFlashModuleOffset(handle_, 21, &offset), KOR_SUCCESS);
    EXPECT_EQ(offset, 0x100000u);
    ASSERT_EQ(KorGetFlashModuleOffset(handle_, 30, &offset), KOR_SUCCESS);
    EXPECT_EQ(offset, 0x4000u);
    for (uint16_t corrupt : {(uint16_t)0, (uint16_t)0xFFFF}) {
        SetWord(0x0F, corrupt);
        EXPECT_EQ(KorGetFlashModuleOffset(handle_, 21, &offset), KOR_SHADOW_RAM_POINTERS_CORRUPTED);
    }
    uint32_t word = 0;
    ASSERT_EQ(KorGetFlashModulePointerOffset(handle_, 9, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 4u);
    uint32_t start = 0x100;
    ASSERT_EQ(KorGetFlashVerifyStartOffset(handle_, &start), KOR_SUCCESS);
    EXPECT_EQ(start, 0x100u + 8192u);
    // The shadow RAM's bank follows control register bit 25, which a flash update (bit 23)
    // sets by moving the shadow RAM into the second bank.
    SetDeviceRegister(kEec, DeviceRegister(kEec, Where()) | 0x00800000, Where());
    ASSERT_NE(DeviceRegister(kEec, Where()) & 0x02000000, 0u);
    ASSERT_EQ(KorGetFlashModuleOffset(handle_, 0, &offset), KOR_SUCCESS);
    EXPECT_EQ(offset, 4096u);
}

TEST_P(TqdFlash, WriteEnableOwnershipAndSectorErase) {
    ASSERT_NO_FATAL_FAILURE(OpenTqd());
    SetDeviceRegister(kEec, (DeviceRegister(kEec, Where()) & ~0x30u) | 0x10, Where());
    ASSERT_EQ(KorEnableFlashWrites(handle_), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(kEec, Where()) & 0x30, 0x20u);
    ASSERT_EQ(KorDisableFlashWrites(handle_), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(kEec, Where()) & 0x30, 0x10u);

    LogWrites();
    EXPECT_EQ(_KorTqdEraseFlashRegion(handle_, 0x800, 4096), KOR_INVALID_PARAMETER);
    EXPECT_TRUE(log_.writes.empty()) << "an unaligned region touches nothing";
    EXPECT_EQ(_KorParvoxFlashEraseStep(handle_, 512), KOR_INVALID_PARAMETER);

    // Sectors 3 to 9: each number in bits 28:20 with bit 29, the write-enable field 00 while
    // erasing and restored after; the ownership handed back after sectors 4 and 8.
    ASSERT_EQ(_KorTqdEraseFlashRegion(handle_, 3 * 4096, 6 * 4096 + 1), KOR_SUCCESS);
    std::vector<uint32_t> sectors;
    for (uint32_t v : WritesTo(kFla)) {
        EXPECT_NE(v & 0x20000000, 0u);
        sectors.push_back((v >> 20) & 0x1FF);
    }
    EXPECT_EQ(sectors, (std::vector<uint32_t>{3, 4, 5, 6, 7, 8, 9}));
    const std::vector<uint32_t> eec = WritesTo(kEec);
    ASSERT_EQ(eec.size(), 2 * sectors.size());
    for (size_t i = 0; i < eec.size(); i += 2) {
        EXPECT_EQ(eec[i] & 0x30, 0u) << "disabled while erasing";
        EXPECT_EQ(eec[i + 1] & 0x30, 0x10u) << "restored";
    }
    size_t takes = 0;
    uint32_t held = 0;
    for (uint32_t v : WritesTo(kSync)) {
        takes += (v & 0x1) != 0 && held == 0;  // the EEPROM bit newly set
        held = v & 0x1;
    }
    EXPECT_EQ(takes, 3u) << "taken at the start and again after sectors 4 and 8";
    uint32_t sync = DeviceRegister(kSync, Where());
    SetDeviceRegister(kSync, sync & 0x7FFFFFFF, Where());  // what the look took is given back
    EXPECT_EQ(sync & 0x1, 0u) << "released at the end";

    // A flash the hardware keeps busy: ten tries 800 ms apart, then a time-out.
    SetFault("flash_busy", 1, Where());
    const uint64_t start = NowMs();
    EXPECT_EQ(KorAcquireFlashOwnership(handle_, 1), KOR_TIMEOUT_ERROR);
    EXPECT_GE(NowMs() - start, 8000u);
}

INSTANTIATE_TEST_SUITE_P(BothModes, TqdFlash, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ToolDriver" : "BaseDriver";
                         });

// What the module write asked of the flash and the shadow RAM.
struct WriteSlots {
    std::vector<std::pair<uint32_t, uint32_t>> regions;  // offset, length
    uint32_t checksums = 0;
    uint32_t phyRestarts = 0;
    std::vector<uint16_t> sharedWords;
    uint8_t keepPointers = 0;
    bool failRegion = false;
};
WriteSlots* gSlots = nullptr;

KOR_STATUS SlotWriteRegion(KOR_ADAPTER_HANDLE, const uint8_t*, uint32_t length, uint32_t offset,
                           KOR_PROGRESS_CALLBACK) {
    if (gSlots->failRegion) {
        return KOR_FLASH_WRITE_FAILED;
    }
    gSlots->regions.emplace_back(offset, length);
    return KOR_SUCCESS;
}
KOR_STATUS SlotChecksum(KOR_ADAPTER_HANDLE) {
    gSlots->checksums++;
    return KOR_SUCCESS;
}
KOR_STATUS SlotFlashControlState(KOR_ADAPTER_HANDLE, uint32_t*) {
    gSlots->phyRestarts++;
    return KOR_SUCCESS;
}
KOR_STATUS SlotSharedShadowRam(KOR_ADAPTER_HANDLE, const uint16_t* words, uint32_t count, uint8_t, uint8_t keep,
                               void*) {
    gSlots->sharedWords.assign(words, words + count);
    gSlots->keepPointers = keep;
    return KOR_SUCCESS;
}

class TqdModuleWrite : public TqdFlash {
protected:
    void TearDown() override {
        gSlots = nullptr;
        TqdFlash::TearDown();
    }
    // The device's modules: EMP image 0x100000, free area 0x140000, PHY firmware 0x180000,
    // option ROM 0x1C0000 of an 8 MB flash; the flash and shadow-RAM writers stand in slots.
    void OpenWithModules() {
        ASSERT_NO_FATAL_FAILURE(OpenTqd());
        SetWord(0x0F, 0x8100);
        SetWord(0x3E, 0x8140);
        SetWord(0x04, 0x8180);
        SetWord(0x05, 0x81C0);
        KorAdapter* adapter = Adapter(handle_);
        // What the flash set-up finds: an identified serial part of 8 MB.
        adapter->FlashInfo.FlashId = 0x2017;
        adapter->FlashInfo.WindowSize = 0x800000;
        adapter->Operations.WriteFlashRegion = SlotWriteRegion;
        adapter->Operations.UpdateEepromChecksum = SlotChecksum;
        adapter->Operations.ReadFlashControlState = SlotFlashControlState;
        adapter->Operations.WriteSharedShadowRamImage = SlotSharedShadowRam;
        gSlots = &slots_;
    }
    uint16_t Word(uint32_t word) {
        return static_cast<hostsim::parvox::ParvoxModel&>(Function(Where()).model()).eeprom().word(word);
    }
    WriteSlots slots_;
};

TEST_P(TqdModuleWrite, ModulesGoThroughTheFreeAreaAndSwapPointers) {
    ASSERT_NO_FATAL_FAILURE(OpenWithModules());
    const std::vector<uint8_t> data(0x1000, 0x5A);
    // The EMP image goes into the free area, which becomes the module; the old copy is free.
    ASSERT_EQ(KorUpdateFlashModule(handle_, 21, data.data(), (uint32_t)data.size()), KOR_SUCCESS);
    EXPECT_EQ(slots_.regions, (std::vector<std::pair<uint32_t, uint32_t>>{{0x140000, 0x1000}}));
    EXPECT_EQ(Word(0x0F), 0x8140);
    EXPECT_EQ(Word(0x3E), 0x8100);
    EXPECT_EQ(slots_.checksums, 1u);
    EXPECT_EQ(slots_.phyRestarts, 0u);

    // The PHY firmware is written in place, its own word rewritten, the PHY firmware restarted.
    slots_ = {};
    ASSERT_EQ(KorUpdateFlashModule(handle_, 9, data.data(), (uint32_t)data.size()), KOR_SUCCESS);
    EXPECT_EQ(slots_.regions, (std::vector<std::pair<uint32_t, uint32_t>>{{0x180000, 0x1000}}));
    EXPECT_EQ(Word(0x04), 0x8180);
    EXPECT_EQ(slots_.checksums, 1u);
    EXPECT_EQ(slots_.phyRestarts, 1u);

    // The option ROM in place, no pointer touched.
    slots_ = {};
    ASSERT_EQ(KorUpdateFlashModule(handle_, 7, data.data(), (uint32_t)data.size()), KOR_SUCCESS);
    EXPECT_EQ(slots_.regions, (std::vector<std::pair<uint32_t, uint32_t>>{{0x1C0000, 0x1000}}));
    EXPECT_EQ(slots_.checksums, 0u);

    // Refusals: a module Tqd has not, more than the free area holds, a failed flash write.
    slots_ = {};
    EXPECT_EQ(KorUpdateFlashModule(handle_, 12, data.data(), (uint32_t)data.size()), KOR_WRONG_MODULE_FOR_DEVICE);
    const std::vector<uint8_t> big(0x40001, 0);
    EXPECT_EQ(_KorTqdWriteFlashModule(handle_, 21, big.data(), (uint32_t)big.size()), KOR_FLASH_TOO_SMALL);
    slots_.failRegion = true;
    EXPECT_EQ(KorUpdateFlashModule(handle_, 21, data.data(), (uint32_t)data.size()), KOR_FLASH_WRITE_FAILED);
    EXPECT_TRUE(slots_.regions.empty());
    EXPECT_EQ(slots_.checksums, 0u);
    EXPECT_EQ(Word(0x0F), 0x8140) << "pointers unchanged after a failed write";
    EXPECT_EQ(Word(0x3E), 0x8100);
}

TEST_P(TqdModuleWrite, SharedImageWritesModulesThenTheShadowRamKeepingPointers) {
    ASSERT_NO_FATAL_FAILURE(OpenWithModules());
    // An image whose EMP pointer is empty: the option ROM and the PHY firmware are written,
    // the EMP image is skipped with a warning, then the shadow RAM.
    const uint32_t size = 0x200000;
    std::vector<uint8_t> image = ImageWith(size, {{0x05, 0x8040}, {0x04, 0x8080}, {0x0F, 0xFFFF}, {0x3E, 0x80C0}});
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), size, 0, nullptr), KOR_SUCCESS);
    EXPECT_EQ(slots_.regions, (std::vector<std::pair<uint32_t, uint32_t>>{{0x1C0000, 0x80000}, {0x180000, 0x40000}}));
    ASSERT_EQ(slots_.sharedWords.size(), 2048u);
    EXPECT_EQ(slots_.sharedWords[0], 0xFF40) << "the valid bank, low byte first";
    EXPECT_EQ(slots_.keepPointers, 1);

    // Flag 0x4 leaves the option ROM out; a module past the image's end stops the write.
    slots_ = {};
    image = ImageWith(size, {{0x05, 0x8040}, {0x04, 0x81F0}, {0x0F, 0xFFFF}});
    EXPECT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), size, 0x4, nullptr), KOR_FLASH_IMAGE_BAD);
    EXPECT_TRUE(slots_.regions.empty());
    EXPECT_TRUE(slots_.sharedWords.empty()) << "no shadow RAM after a failed module";
}

INSTANTIATE_TEST_SUITE_P(BothModes, TqdModuleWrite, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ToolDriver" : "BaseDriver";
                         });

}  // namespace
