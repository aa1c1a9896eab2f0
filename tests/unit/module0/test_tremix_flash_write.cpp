// Combo-image writes on the simulated shadow-RAM parts, on the host's virtual clock: the new
// firmware placed after the running one and handed over, the free area moved, the shadow RAM
// written last with the device's addresses; the failures that leave the running firmware alone
// (no room, a refused image, the firmware's last shadow-RAM copy not done, a secured module of
// another size); the option ROM left alone on request and written in place otherwise; and the
// verification, which passes over the device's own words and finds a changed firmware byte.
#include <gtest/gtest.h>

#include <vector>

#include "model/vosk/vosk_flash_nvm.h"
#include "private/tremix_i_flash.h"
#include "private/tremix_i_internal.h"
#include "support.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kGqab = 0x1533;
constexpr uint16_t kGqag = 0x15F2;
// Flag bit 1 lets the image's MAC words overwrite the device's (the update library keeps the
// addresses itself); without it the module keeps them.
constexpr uint32_t kKeepMac = 0x0;
constexpr uint32_t kImageMac = 0x2;
constexpr uint32_t kSkipOptionRom = 0x4;
constexpr uint16_t kFactoryFirmware = 0x8010;  // the running module at 64 KB
constexpr uint16_t kNewVersion = 0x1064;
constexpr uint16_t kImageFirmwarePages = 2;

class TremixFlashWrite : public TremixHost {
protected:
    KOR_ADAPTER_HANDLE OpenOne(uint16_t deviceId, const nlohmann::json& faults = nlohmann::json::object()) {
        EXPECT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, deviceId, faults)}));
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        return handle;
    }
    uint16_t Word(KOR_ADAPTER_HANDLE handle, uint32_t index) {
        uint16_t value = 0;
        EXPECT_EQ(KorReadEeprom16(handle, index, &value), KOR_SUCCESS);
        return value;
    }
    // The maker's image of the device's own words: blank MAC words, a new version, a firmware
    // module of `version` (`bad`: one that fails its check).
    std::vector<uint8_t> Combo(KOR_ADAPTER_HANDLE handle, uint16_t deviceId, uint16_t version, bool bad = false) {
        std::vector<uint16_t> words(2048);
        EXPECT_EQ(KorReadEepromBuffer16(handle, 0, (uint32_t)words.size(), words.data()), KOR_SUCCESS);
        words[0] = words[1] = words[2] = 0xFFFF;
        words[5] = kNewVersion;
        std::vector<uint8_t> image =
            hostsim::vosk::buildComboImage(*hostsim::vosk::flashNvmBoardOf(deviceId), words, version, bad);
        // An 8 KB firmware area (word 0x41, outside the checksummed words): the module alone.
        SetImageWord(image, 0x41, kImageFirmwarePages);
        image.resize(0x10000 + kImageFirmwarePages * 4096);
        return image;
    }
    static void SetImageWord(std::vector<uint8_t>& image, uint32_t word, uint16_t value) {
        image[2 * word] = (uint8_t)value;
        image[2 * word + 1] = (uint8_t)(value >> 8);
    }
    uint8_t FlashByte(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
        uint8_t value = 0;
        EXPECT_EQ(KorReadFlash8(handle, offset, &value), KOR_SUCCESS);
        return value;
    }
};

TEST_F(TremixFlashWrite, FirmwareGoesAfterTheRunningOneAndTheShadowRamKeepsTheAddresses) {
    KOR_ADAPTER_HANDLE handle = OpenOne(kGqab);
    ASSERT_NE(handle, nullptr);
    const uint16_t mac[3] = {Word(handle, 0), Word(handle, 1), Word(handle, 2)};
    std::vector<uint8_t> image = Combo(handle, kGqab, 0x0314);
    image[0x2003] = FlashByte(handle, 0x2003);  // the device's option ROM, left alone here
    ASSERT_EQ(
        KorWriteSharedFlashImageEx(handle, image.data(), (uint32_t)image.size(), kKeepMac | kSkipOptionRom, nullptr),
        KOR_SUCCESS);
    // The image's firmware place overlapped the running module: the new one went after it
    // (64 KB + 512 KB), the firmware took it, and the free area starts where the old one was.
    EXPECT_EQ(Word(handle, 0x10), 0x8090);
    EXPECT_EQ(Word(handle, 0x40), kFactoryFirmware);
    EXPECT_EQ(Word(handle, 0x41), kImageFirmwarePages);  // the new module's size
    EXPECT_EQ(Word(handle, 5), kNewVersion);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Word(handle, i), mac[i]) << i;
    }
    EXPECT_EQ(KorValidateEepromChecksum(handle), KOR_SUCCESS);
    // The verification passes over the device's own words and finds a changed firmware byte.
    uint32_t module = 0;
    uint32_t offset = 0;
    EXPECT_EQ(KorVerifyNvm(handle, image.data(), (uint32_t)image.size(), &module, &offset, nullptr), KOR_SUCCESS);
    image[0x10000 + 0x100] ^= 0xFF;
    EXPECT_NE(KorVerifyNvm(handle, image.data(), (uint32_t)image.size(), &module, &offset, nullptr), KOR_SUCCESS);
    EXPECT_EQ(offset, 0x90000u + 0x100u);
}

// Each failure leaves the running module and its pointer as they were.
TEST_F(TremixFlashWrite, FailuresLeaveTheRunningFirmware) {
    struct Case {
        const char* name;
        const char* knob;   // a flag of the simulated part, or null
        uint16_t freeSize;  // device word 0x41 (the running module's size), 0: as made
        bool bad;           // the image's module fails its check
        bool dumpRunning;   // a shadow-RAM copy that never ends (EECD bit 26 clear)
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {"no room after the running module", nullptr, 0x1F0, false, false, KOR_FLASH_TOO_SMALL},
        {"refused image", nullptr, 0, true, false, KOR_MODULE_AUTHENTICATION_FAILED},
        {"refused by the firmware", "fw_auth_bad", 0, false, false, KOR_MODULE_AUTHENTICATION_FAILED},
        {"shadow-RAM copy not done", "flash_commit_never", 0, false, true, KOR_NVM_UPDATE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json faults = nlohmann::json::object();
        if (c.knob != nullptr) {
            faults[c.knob] = 1;
        }
        KOR_ADAPTER_HANDLE handle = OpenOne(kGqab, faults);
        ASSERT_NE(handle, nullptr);
        std::vector<uint8_t> image = Combo(handle, kGqab, 0x0314, c.bad);
        if (c.freeSize != 0) {
            ASSERT_EQ(KorWriteEeprom16(handle, 0x41, c.freeSize), KOR_SUCCESS);
        }
        if (c.dumpRunning) {
            uint32_t value = 0;
            ASSERT_EQ(KorReadMacRegister32(handle, 0x10, &value), KOR_SUCCESS);
            ASSERT_EQ(KorWriteMacRegister32(handle, 0x10, value | (1u << 23)), KOR_SUCCESS);
        }
        const uint8_t before = FlashByte(handle, 0x90000);
        // The option ROM is left out here: the cases are about the firmware.
        EXPECT_EQ(KorWriteSharedFlashImageEx(handle, image.data(), (uint32_t)image.size(), kKeepMac | kSkipOptionRom,
                                             nullptr),
                  c.expected);
        EXPECT_EQ(Word(handle, 0x10), kFactoryFirmware);
        if (c.expected == KOR_FLASH_TOO_SMALL || c.dumpRunning) {
            EXPECT_EQ(FlashByte(handle, 0x90000), before) << "nothing was written";
        }
        EXPECT_NE(Word(handle, 5), kNewVersion) << "the shadow RAM is written last";
        Finish();
    }
}

TEST_F(TremixFlashWrite, OptionRomIsLeftAloneOnRequestAndWrittenInPlaceOtherwise) {
    KOR_ADAPTER_HANDLE handle = OpenOne(kGqab);
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> image = Combo(handle, kGqab, 0x0314);
    image[0x2003] = 0x77;  // the image's option ROM differs from the device's
    const uint8_t orom = FlashByte(handle, 0x2003);
    ASSERT_NE(orom, 0x77);
    ASSERT_EQ(
        KorWriteSharedFlashImageEx(handle, image.data(), (uint32_t)image.size(), kKeepMac | kSkipOptionRom, nullptr),
        KOR_SUCCESS);
    EXPECT_EQ(FlashByte(handle, 0x2003), orom);
    EXPECT_EQ(Word(handle, 0x10), 0x8090);
    // Without the skip flag the option ROM is written in place, before the firmware.
    std::vector<uint8_t> second = Combo(handle, kGqab, 0x0315);
    second[0x2003] = 0x77;
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle, second.data(), (uint32_t)second.size(), kImageMac, nullptr),
              KOR_SUCCESS);
    EXPECT_EQ(Word(handle, 0), 0xFFFF) << "the image's blank MAC word, as the flag allows";
    EXPECT_EQ(FlashByte(handle, 0x2003), 0x77);
    // The second module went into the free area the first update left, the old module's place.
    EXPECT_EQ(Word(handle, 0x10), kFactoryFirmware);
}

// A power cut at a sample of the update's write steps (shadow-RAM words, commits, the firmware
// hand-over, FLSW erases and bursts): after the power cycle the adapter shows the new version
// only with valid words, and a second write completes the update. The whole sweep is the
// bench's.
TEST_F(TremixFlashWrite, PowerCutAtASampleOfStepsIsFoundAndMendedByASecondWrite) {
    for (int64_t step : {1, 36}) {  // the first step (word 0x40); one past the firmware's bursts
        SCOPED_TRACE(step);
        KOR_ADAPTER_HANDLE handle = OpenOne(kGqab);
        ASSERT_NE(handle, nullptr);
        std::vector<uint8_t> image = Combo(handle, kGqab, 0x0314);
        image[0x2003] = FlashByte(handle, 0x2003);  // the device's option ROM, which stays
        SetFault("power_loss_after", step);
        EXPECT_NE(KorWriteSharedFlashImageEx(handle, image.data(), (uint32_t)image.size(), kKeepMac | kSkipOptionRom,
                                             nullptr),
                  KOR_SUCCESS)
            << "the cut fell inside the update";
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        open_.clear();
        SetFault("power_loss_after", 0);
        host().function(*hostsim::PciLocation::parse("0000:18:00.0"))->model().powerCycle();
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        uint32_t module = 0;
        uint32_t offset = 0;
        if (Word(handle, 5) == kNewVersion) {
            // Shown as updated: then every word must be right.
            EXPECT_EQ(KorValidateEepromChecksum(handle), KOR_SUCCESS);
            EXPECT_EQ(KorVerifyNvm(handle, image.data(), (uint32_t)image.size(), &module, &offset, nullptr),
                      KOR_SUCCESS);
        }
        ASSERT_EQ(KorWriteSharedFlashImageEx(handle, image.data(), (uint32_t)image.size(), kKeepMac | kSkipOptionRom,
                                             nullptr),
                  KOR_SUCCESS);
        EXPECT_EQ(Word(handle, 5), kNewVersion);
        EXPECT_EQ(KorValidateEepromChecksum(handle), KOR_SUCCESS);
        EXPECT_EQ(KorVerifyNvm(handle, image.data(), (uint32_t)image.size(), &module, &offset, nullptr), KOR_SUCCESS);
        Finish();
    }
}

TEST_F(TremixFlashWrite, GqagRefusesASecuredModuleOfAnotherSizeBeforeWriting) {
    KOR_ADAPTER_HANDLE handle = OpenOne(kGqag);
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> image = Combo(handle, kGqag, 0x0314);
    SetImageWord(image, 0x4A, 0x8010);  // an option-ROM area in the image: 0xFB000-byte modules
    const uint16_t freeArea = Word(handle, 0x40);
    EXPECT_EQ(KorWriteSharedFlashImageEx(handle, image.data(), (uint32_t)image.size(), kKeepMac, nullptr),
              KOR_FLASH_INDEX_BAD);
    EXPECT_EQ(Word(handle, 0x40), freeArea);
    EXPECT_NE(Word(handle, 5), kNewVersion);
}

}  // namespace
