// The EEPROM writers that keep part of what the device holds, through the calls an update makes:
// the keep-configuration write (the device's protected blocks carried into the new image where
// the new image's own pointers place them, a block the new image lacks dropped, a block whose
// size differs refusing the merge before any word is written), the erase of the types that have
// one (every word erased, the size word through its own path), and gqag's flash pointer words,
// which an image write never changes.
#include <gtest/gtest.h>

#include <vector>

#include "host/active_host.h"
#include "host/virtual_clock.h"
#include "kor_ops_logic.h"
#include "private/tremix_i_eeprom.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kGqai = 0x1521;
constexpr uint32_t kAlternateMacPointer = 0x37;
constexpr uint32_t kVlanPointer = 0x3C;
constexpr uint16_t kVlanSignature = 0x4C56;
constexpr int64_t kShortWriteCycleUs = 50;

class TremixEepromKeep : public TremixHost {
protected:
    void OpenOne(uint16_t deviceId) {
        ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, deviceId)}));
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        ASSERT_EQ(KorGetEepromSize(handle, &words), KOR_SUCCESS);
        ASSERT_GT(words, 0x800u);
    }
    std::vector<uint16_t> Device() {
        std::vector<uint16_t> image(words);
        EXPECT_EQ(KorReadEepromBuffer16(handle, 0, words, image.data()), KOR_SUCCESS);
        return image;
    }
    // Words set on the device with a valid checksum after them.
    void SetOnDevice(const std::vector<std::pair<uint32_t, uint16_t>>& set) {
        for (const auto& [word, value] : set) {
            ASSERT_EQ(KorWriteEeprom16(handle, word, value), KOR_SUCCESS);
        }
        ASSERT_EQ(KorUpdateEepromChecksum(handle), KOR_SUCCESS);
    }

    KOR_ADAPTER_HANDLE handle = nullptr;
    uint32_t words = 0;
};

// The device's alternate addresses follow the new image's pointer to their new place; the words
// the image changes elsewhere are written; a signed VLAN block the new image does not have is
// not carried over, and the image's word stands.
TEST_F(TremixEepromKeep, KeepConfigCarriesTheBlocksTheNewImageHasAndDropsTheOthers) {
    ASSERT_NO_FATAL_FAILURE(OpenOne(kGqai));
    ASSERT_NO_FATAL_FAILURE(SetOnDevice({{kAlternateMacPointer, 0x0300},
                                         {0x300, 0xA0A0},
                                         {0x301, 0xA0A1},
                                         {0x302, 0xA0A2},
                                         {kVlanPointer, 0x0400},
                                         {0x400, kVlanSignature},
                                         {0x401, 0x0600},
                                         {0x402, 0x0123}}));
    const std::vector<uint16_t> current = Device();
    std::vector<uint16_t> image = current;
    image[kAlternateMacPointer] = 0x0600;
    for (uint32_t i = 0; i < 3; ++i) {
        image[0x600 + i] = 0x5555;
        image[0x300 + i] = 0x7777;
    }
    image[kVlanPointer] = 0xFFFF;
    image[0x402] = 0x4444;
    image[0x700] = 0x1234;
    ASSERT_EQ(KorWriteShadowRamImageKeepConfig(handle, image.data(), words, (void*)current.data()), KOR_SUCCESS);
    const std::vector<uint16_t> after = Device();
    EXPECT_EQ(after[kAlternateMacPointer], 0x0600);
    EXPECT_EQ(after[0x600], 0xA0A0);
    EXPECT_EQ(after[0x601], 0xA0A1);
    EXPECT_EQ(after[0x602], 0xA0A2);
    EXPECT_EQ(after[0x300], 0x7777) << "the old place takes the image's words";
    EXPECT_EQ(after[kVlanPointer], 0xFFFF);
    EXPECT_EQ(after[0x402], 0x4444) << "the dropped VLAN block is not written back";
    EXPECT_EQ(after[0x700], 0x1234);
    uint16_t sum = 0;
    for (uint32_t i = 0; i <= 0x3F; ++i) {
        sum = (uint16_t)(sum + after[i]);
    }
    EXPECT_EQ(sum, 0xBABA);
}

// A block at the same pointer word whose size differs in the new image cannot be merged: the
// write is refused and no word changes.
TEST_F(TremixEepromKeep, KeepConfigRefusesABlockOfAnotherSizeBeforeWriting) {
    ASSERT_NO_FATAL_FAILURE(OpenOne(kGqai));
    ASSERT_NO_FATAL_FAILURE(
        SetOnDevice({{kVlanPointer, 0x0400}, {0x400, kVlanSignature}, {0x401, 0x0600}, {0x402, 0x0123}}));
    const std::vector<uint16_t> current = Device();
    std::vector<uint16_t> image = current;
    image[kVlanPointer] = 0x0700;
    image[0x700] = kVlanSignature;
    image[0x701] = 0x0A00;  // five words where the device has three
    image[0x710] = 0x1234;
    EXPECT_EQ(KorWriteShadowRamImageKeepConfig(handle, image.data(), words, (void*)current.data()),
              KOR_TREMIX_MERGE_FAILED);
    EXPECT_EQ(Device(), current);
}

// The erase of MAC types 13 and 20 leaves every word erased and the size word at its erased
// value, written through the size word's own path (locked on gqi, where the firmware's patch
// writes it; gqh has no lock). A firmware that lets go of the patch without writing the word
// fails the erase, although every other word was erased after it.
TEST_F(TremixEepromKeep, EraseLeavesEveryWordErasedAndTheSizeWordItsErasedValue) {
    const struct {
        const char* name;
        uint16_t device;
        const char* knob;  // or null
        KOR_STATUS status;
        bool sizeWordErased;
    } cases[] = {
        {"gqh", 0x1075, nullptr, KOR_SUCCESS, true},
        {"gqi", 0x105E, nullptr, KOR_SUCCESS, true},
        {"gqi firmware ignores the patch", 0x105E, "fw_patch_ignored", KOR_TREMIX_EEPROM_SIZE_WRITE_FAILED, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every word is written on its own: a short write cycle keeps the ready polls few.
        nlohmann::json faults = {{"eeprom_write_cycle_us", kShortWriteCycleUs}};
        if (c.knob != nullptr) {
            faults[c.knob] = 1;
        }
        ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, c.device, faults)}));
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        ASSERT_EQ(KorGetEepromSize(handle, &words), KOR_SUCCESS);
        ASSERT_GT(words, 0x12u);
        const std::vector<uint16_t> before = Device();
        ASSERT_NE(before[0x12], 0xFFEF);
        EXPECT_EQ(KorEraseEeprom(handle, nullptr), c.status);
        const std::vector<uint16_t> after = Device();
        for (uint32_t i = 0; i < words; ++i) {
            // gqi's write rule keeps bits of its configuration words 0x19 and 0x1B whatever is
            // written there: those only need to have been written.
            if (c.device == 0x105E && (i == 0x19 || i == 0x1B)) {
                EXPECT_NE(after[i], before[i]) << "word " << i;
                continue;
            }
            const uint16_t expected = i != 0x12 ? 0xFFFF : c.sizeWordErased ? 0xFFEF : before[0x12];
            ASSERT_EQ(after[i], expected) << "word " << i;
        }
        Finish();
    }
}

// A word written to gqh's SPI EEPROM keeps the part busy for its write cycle, which the next
// write waits out on the virtual clock: the part's 5 ms, or the shorter cycle a test sets. The
// writes' own waits are the same in both runs, so the part's cycles show in the difference.
TEST_F(TremixEepromKeep, TheNextWriteWaitsOutThePartsWriteCycle) {
    constexpr uint64_t kPartCycleNs = 5000000;
    constexpr uint32_t kWrites = 10;
    uint64_t elapsedNs[2] = {};
    for (const int64_t cycleUs : {int64_t{0}, kShortWriteCycleUs}) {
        SCOPED_TRACE(cycleUs);
        nlohmann::json faults = nlohmann::json::object();
        if (cycleUs != 0) {
            faults["eeprom_write_cycle_us"] = cycleUs;
        }
        ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x1075, faults)}));
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        // Held, the host's clock moves only by what the writes wait.
        hostsim::VirtualClock* clock = hostsim::activeVirtualClock();
        ASSERT_NE(clock, nullptr);
        clock->hold(true);
        const uint64_t before = KorGetTimeStamp();  // the OS layer's stamps are ns
        for (uint32_t i = 0; i < kWrites; ++i) {
            ASSERT_EQ(KorWriteEeprom16(handle, 0x30 + i, (uint16_t)(0x1234 + i)), KOR_SUCCESS);
        }
        elapsedNs[cycleUs != 0 ? 1 : 0] = KorGetTimeStamp() - before;
        uint16_t value = 0;
        ASSERT_EQ(KorReadEeprom16(handle, 0x30 + kWrites - 1, &value), KOR_SUCCESS);
        EXPECT_EQ(value, 0x1234 + kWrites - 1);
        Finish();
    }
    // Each write after the first waits out the cycle of the one before it.
    EXPECT_GE(elapsedNs[0], elapsedNs[1] + (kWrites - 1) * kPartCycleNs)
        << elapsedNs[0] << " ns with the part's cycle, " << elapsedNs[1] << " ns with the short one";
}

// gqag's words that point into its flash modules stay as the device has them, whatever the
// image says; the words beside them are written.
TEST_F(TremixEepromKeep, GqagImageWriteLeavesTheFlashPointerWords) {
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x15F2)}));
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    ASSERT_EQ(KorGetEepromSize(handle, &words), KOR_SUCCESS);
    ASSERT_GT(words, 0x7F2u);
    const std::vector<uint16_t> current = Device();
    std::vector<uint16_t> image = current;
    const uint32_t pointers[] = {0x10, 0x40, 0x4A, 0x7F0, 0x7F1};
    for (uint32_t word : pointers) {
        image[word] = (uint16_t)(current[word] ^ 0x0101);
    }
    for (uint32_t word : {0x11u, 0x49u, 0x7EFu, 0x7F2u}) {
        image[word] = (uint16_t)(current[word] ^ 0x0202);
    }
    ASSERT_EQ(KorWriteEepromImage(handle, image.data(), words, 1, (void*)current.data()), KOR_SUCCESS);
    const std::vector<uint16_t> after = Device();
    for (uint32_t word : pointers) {
        EXPECT_EQ(after[word], current[word]) << "word " << word;
    }
    for (uint32_t word : {0x11u, 0x49u, 0x7EFu, 0x7F2u}) {
        EXPECT_EQ(after[word], image[word]) << "word " << word;
    }
}

}  // namespace
