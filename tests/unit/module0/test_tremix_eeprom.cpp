// The gigabit module's EEPROM operations on simulated adapters (virtual time): detection with
// the stored settings and by trial (every trial word put back), the size from word 0x12 or by
// wrap-around, the word access bounds, the checksum, the MAC-address words by generation and
// the image writer (only changed words, kept addresses, a failed write leaving the stale
// checksum, the size-word patch refused on a small part) and the image copied into a buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kor_ops_logic.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_internal.h"
#include "support.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

class TremixEeprom : public TremixHost {
protected:
    void Open1(uint16_t deviceId, const nlohmann::json& faults = nlohmann::json::object()) {
        ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, deviceId, faults)}));
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    }
    // The chip's bytes as the simulator keeps them (the function-0 folder's memory).
    std::vector<uint8_t> Chip() const {
        return lumora_test::readFileBytes(dir() + "/functions/0000:18:00.0/memory/eeprom.bin");
    }
    uint16_t ChipWord(uint32_t index) const {
        const std::vector<uint8_t> bytes = Chip();
        return (uint16_t)(bytes.at(2 * index) | bytes.at(2 * index + 1) << 8);
    }
    void SetChipWord(uint32_t index, uint16_t value) { ASSERT_EQ(KorWriteEeprom16(handle, index, value), KOR_SUCCESS); }
    std::vector<uint16_t> Words(uint32_t count) {
        std::vector<uint16_t> words(count, 0);
        EXPECT_EQ(KorReadEepromBuffer16(handle, 0, count, words.data()), KOR_SUCCESS);
        return words;
    }
    KorAdapter* A() { return Adapter(handle); }

    KOR_ADAPTER_HANDLE handle = nullptr;
};

struct DetectRow {
    const char* name;
    uint16_t deviceId;
    uint32_t words;
    uint32_t kind;
    uint32_t addressBits;
};

TEST_F(TremixEeprom, StoredSettingsAreTakenWithoutWritingAWord) {
    const DetectRow rows[] = {
        {"gqai SPI", 0x1521, 4096, KOR_TREMIX_EEPROM_KIND_SPI, 16},
        {"gqc Microwire", 0x1000, 64, KOR_TREMIX_EEPROM_KIND_MICROWIRE, 6},
        {"gqi SPI", 0x105E, 4096, KOR_TREMIX_EEPROM_KIND_SPI, 16},
        {"gqk flash", 0x108C, 2048, KOR_TREMIX_EEPROM_KIND_EMULATED, 16},
    };
    for (const DetectRow& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(Open1(r.deviceId));
        const std::vector<uint8_t> before = Chip();
        uint32_t words = 0;
        ASSERT_EQ(KorGetEepromSize(handle, &words), KOR_SUCCESS);
        EXPECT_EQ(words, r.words);
        EXPECT_EQ(A()->EepromInfo.Type, r.kind);
        EXPECT_EQ(_KorTremixEepromPresent(A()), 1);
        if (r.kind != KOR_TREMIX_EEPROM_KIND_EMULATED) {
            EXPECT_EQ(_KorTremixEepromAddressBits(A()), r.addressBits);
        }
        // A forced detection trusts nothing stored but still writes nothing on a sound part.
        ASSERT_EQ(KorManuallyDetectEeprom(handle), KOR_SUCCESS);
        EXPECT_EQ(A()->EepromInfo.Size, r.words);
        EXPECT_TRUE(Chip() == before) << "no trial word left behind";
        Finish();
    }
}

TEST_F(TremixEeprom, ABrokenChecksumTakesTheTrialsAndPutsEveryTrialWordBack) {
    // gqh (MAC type 13): no size from word 0x12, so a forced detection of a part whose stored
    // checksum is wrong runs the geometry trials and then finds the size by wrap-around.
    ASSERT_NO_FATAL_FAILURE(Open1(0x1075));
    uint32_t words = 0;
    ASSERT_EQ(KorGetEepromSize(handle, &words), KOR_SUCCESS);
    uint16_t checksum = 0;
    ASSERT_EQ(KorReadEeprom16(handle, KOR_TREMIX_WORD_CHECKSUM, &checksum), KOR_SUCCESS);
    SetChipWord(KOR_TREMIX_WORD_CHECKSUM, (uint16_t)(checksum + 1));
    // A last word that already holds the test pattern takes the other one.
    SetChipWord(words - 1, 0xA5A5);
    const std::vector<uint8_t> before = Chip();
    ASSERT_EQ(KorManuallyDetectEeprom(handle), KOR_SUCCESS);
    EXPECT_EQ(A()->EepromInfo.Size, 1024u) << "wrap-around size of the 1024-word part";
    EXPECT_EQ(A()->EepromInfo.Type, KOR_TREMIX_EEPROM_KIND_SPI);
    EXPECT_EQ(_KorTremixEepromKindDetermined(A()), 1u);
    EXPECT_TRUE(Chip() == before) << "every trial word is put back";
}

TEST_F(TremixEeprom, SizeWordSignaturesByMacType) {
    struct Row {
        KOR_MAC_TYPE mac;
        uint16_t word;
        int32_t exponent;
    };
    const uint16_t base = (uint16_t)(0x4000 | 2u << 10 | 1u);
    const Row rows[] = {
        {20, base, 2},                     // 256 words, bit 4 not needed on 20
        {64, base, -1},                    // the same word needs bit 4 elsewhere
        {64, (uint16_t)(base | 0x10), 2},  //
        {67, (uint16_t)(0x4000 | 6u << 10 | 0x11), 6},
        {20, (uint16_t)(base & ~0xFu), -1},   // bits 3..0 clear
        {20, (uint16_t)(base | 0x8000), -1},  // signature 11
    };
    for (const Row& r : rows) {
        EXPECT_EQ(_KorTremixSizeExponent(r.mac, r.word), r.exponent) << r.mac << " " << std::hex << r.word;
    }
}

TEST_F(TremixEeprom, WordAccessStopsAtTheEndAndTheChecksumIsTheBabaComplement) {
    ASSERT_NO_FATAL_FAILURE(Open1(0x1521));
    uint16_t value = 0;
    EXPECT_EQ(KorReadEeprom16(handle, 4096, &value), KOR_EEPROM_INDEX_BAD);
    EXPECT_EQ(KorWriteEeprom16(handle, 4096, 0), KOR_EEPROM_INDEX_BAD);
    // A run over the end fills the words that exist and leaves the rest.
    std::vector<uint16_t> tail(8, 0x1234);
    EXPECT_EQ(KorReadEepromBuffer16(handle, 4092, 8, tail.data()), KOR_SUCCESS);
    EXPECT_EQ(tail[4], 0x1234);
    EXPECT_EQ(tail[3], ChipWord(4095));
    // Words 0x00 to 0x3E summing to 0x1234 give 0xA886.
    for (uint32_t i = 0; i < KOR_TREMIX_WORD_CHECKSUM; ++i) {
        SetChipWord(i, i == 0 ? 0x1234 : 0);
    }
    uint16_t checksum = 0;
    ASSERT_EQ(KorCalculateShadowRamSwChecksum(handle, &checksum), KOR_SUCCESS);
    EXPECT_EQ(checksum, 0xA886);
    EXPECT_FALSE(_KorTremixIsEepromChecksumValid(handle));
    ASSERT_EQ(KorUpdateEepromChecksum(handle), KOR_SUCCESS);
    EXPECT_EQ(ChipWord(KOR_TREMIX_WORD_CHECKSUM), 0xA886);
    EXPECT_TRUE(_KorTremixIsEepromChecksumValid(handle));
}

TEST_F(TremixEeprom, MacWordsOfTheFourPortGenerationsAndTheirAlternateBlock) {
    ASSERT_NO_FATAL_FAILURE(Open1(0x1521));
    uint8_t mac[6] = {};
    ASSERT_EQ(KorReadMacAddressFromEeprom(handle, 0, mac), KOR_SUCCESS);
    EXPECT_EQ(mac[0], 0x02);
    EXPECT_EQ(mac[1], 0x00);
    EXPECT_EQ(mac[2], kBus);
    const uint8_t fresh[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    ASSERT_EQ(KorWriteMacAddressToEeprom(handle, 0, fresh), KOR_SUCCESS);
    EXPECT_EQ(ChipWord(0), 0xAA02);
    EXPECT_EQ(ChipWord(2), 0xEEDD);
    // Port 0 of a type above 66 also writes the alternate block behind word 0x37.
    const uint16_t pointer = ChipWord(KOR_TREMIX_WORD_ALT_MAC_POINTER);
    ASSERT_NE(pointer, 0xFFFF);
    EXPECT_EQ(ChipWord(pointer), 0xAA02);
    EXPECT_EQ(KorWriteMacAddressToEeprom(handle, 2, fresh), KOR_FEATURE_UNSUPPORTED_BY_ADAPTER);
    // The image keeps the device's four sections and drops the alternate addresses.
    std::vector<uint16_t> image(0x200, 0x5555);
    image[KOR_TREMIX_WORD_ALT_MAC_POINTER] = 0x180;
    ASSERT_EQ(_KorTremixPreserveMacAddressWords(handle, image.data(), (uint32_t)image.size()), KOR_SUCCESS);
    for (uint32_t section : KOR_TREMIX_LAN_SECTIONS) {
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(image[section + i], ChipWord(section + i)) << std::hex << section + i;
        }
    }
    for (uint32_t i = 0x180; i < 0x18C; ++i) {
        EXPECT_EQ(image[i], 0xFFFF) << std::hex << i;
    }
    EXPECT_EQ(image[0x18C], 0x5555);
}

TEST_F(TremixEeprom, AnImageWriteTouchesOnlyChangedWordsAndKeepsTheAddresses) {
    ASSERT_NO_FATAL_FAILURE(Open1(0x1521));
    const std::vector<uint16_t> current = Words(4096);
    std::vector<uint16_t> image = current;
    image[0] = image[1] = image[2] = 0xFFFF;  // a generic image's blank address
    image[KOR_TREMIX_WORD_NVM_VERSION] = 0x1064;
    image[0x300] = 0x0BAD;
    ASSERT_EQ(KorWriteEepromImage(handle, image.data(), 4096, 0, const_cast<uint16_t*>(current.data())), KOR_SUCCESS);
    const std::vector<uint16_t> after = Words(4096);
    for (uint32_t i = 0; i < 4096; ++i) {
        if (i == KOR_TREMIX_WORD_NVM_VERSION || i == 0x300 || i == KOR_TREMIX_WORD_CHECKSUM) {
            continue;
        }
        EXPECT_EQ(after[i], current[i]) << "word " << std::hex << i;
    }
    EXPECT_EQ(after[KOR_TREMIX_WORD_NVM_VERSION], 0x1064);
    EXPECT_EQ(after[0x300], 0x0BAD);
    EXPECT_TRUE(_KorTremixIsEepromChecksumValid(handle));
    EXPECT_EQ(_KorTremixUpdateManageabilityCrcs(handle, nullptr, 0, false), KOR_SUCCESS);
}

// The adapter's word write with its second call failing (the others reach the device).
uint32_t gWriteCalls = 0;
KOR_STATUS _FailSecondWrite(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t value) {
    return ++gWriteCalls == 2 ? KOR_EEPROM_WRITE_FAILURE : _KorTremixWriteEeprom16(handle, index, value);
}

TEST_F(TremixEeprom, AFailedWordWriteLeavesTheStaleChecksum) {
    ASSERT_NO_FATAL_FAILURE(Open1(0x1521));
    const std::vector<uint16_t> current = Words(4096);
    std::vector<uint16_t> image = current;
    image[KOR_TREMIX_WORD_NVM_VERSION] = 0x1064;
    image[0x20] = (uint16_t)(image[0x20] ^ 0x0100);
    image[0x30] = (uint16_t)(image[0x30] ^ 0x0100);
    gWriteCalls = 0;
    A()->Operations.WriteEeprom16 = _FailSecondWrite;
    EXPECT_EQ(KorWriteEepromImage(handle, image.data(), 4096, 1, const_cast<uint16_t*>(current.data())),
              KOR_EEPROM_WRITE_FAILURE);
    A()->Operations.WriteEeprom16 = _KorTremixWriteEeprom16;
    EXPECT_EQ(ChipWord(KOR_TREMIX_WORD_NVM_VERSION), 0x1064) << "the first word was written";
    EXPECT_EQ(ChipWord(0x30), current[0x30]) << "the loop ended at the failure";
    EXPECT_EQ(ChipWord(KOR_TREMIX_WORD_CHECKSUM), current[KOR_TREMIX_WORD_CHECKSUM]);
    EXPECT_FALSE(_KorTremixIsEepromChecksumValid(handle)) << "the damage stays visible";
}

TEST_F(TremixEeprom, TheSizeWordPatchIsRefusedOnASmallPartAndPutsItsWordsBack) {
    // gqi (MAC type 20): word 0x12 is locked while EECD bit 8 is set.
    ASSERT_NO_FATAL_FAILURE(Open1(0x105E, {{"eeprom_words", 512}}));
    ASSERT_EQ(_KorTremixIsSizeWordLocked(handle), 1u);
    const std::vector<uint8_t> before = Chip();
    EXPECT_EQ(_KorTremixWriteSizeWordWithFirmwarePatch(handle, 0x5C11, 512), KOR_EEPROM_INDEX_BAD);
    EXPECT_TRUE(Chip() == before) << "nothing written before the refusal";
    Finish();

    ASSERT_NO_FATAL_FAILURE(Open1(0x105E));
    // The words the patch path borrows: the patch area and its pointer word.
    const auto borrowed = [&] {
        std::vector<uint16_t> words(KOR_TREMIX_PATCH_WORDS + 1, 0);
        EXPECT_EQ(KorReadEepromBuffer16(handle, KOR_TREMIX_PATCH_FIRST_WORD, KOR_TREMIX_PATCH_WORDS, words.data()),
                  KOR_SUCCESS);
        EXPECT_EQ(KorReadEeprom16(handle, KOR_TREMIX_WORD_PATCH_POINTER, &words.back()), KOR_SUCCESS);
        return words;
    };
    const std::vector<uint16_t> lent = borrowed();
    uint16_t size = 0;
    ASSERT_EQ(KorReadEeprom16(handle, KOR_TREMIX_WORD_SIZE, &size), KOR_SUCCESS);
    // Firmware that never lets go of the patch: the failure, and every borrowed word back
    // (the patch area, word 0xF8 and word 0x3F).
    uint16_t checksum = 0;
    ASSERT_EQ(KorReadEeprom16(handle, KOR_TREMIX_WORD_CHECKSUM, &checksum), KOR_SUCCESS);
    SetFault("fw_patch_never_done", 1);
    EXPECT_EQ(_KorTremixWriteSizeWordWithFirmwarePatch(handle, (uint16_t)(size ^ 0x0400), 4096),
              KOR_TREMIX_EEPROM_SIZE_WRITE_FAILED);
    EXPECT_TRUE(borrowed() == lent);
    uint16_t after = 0;
    ASSERT_EQ(KorReadEeprom16(handle, KOR_TREMIX_WORD_CHECKSUM, &after), KOR_SUCCESS);
    EXPECT_EQ(after, checksum);
}

}  // namespace

namespace {

using namespace tremixtest;

// gqi's size word is locked: a plain write leaves it, and the image writer hands it to the
// manageability firmware's patch; the patch area is the device's again afterwards.
TEST_F(TremixEeprom, TheLockedSizeWordOfGqiGoesThroughTheFirmwarePatch) {
    ASSERT_NO_FATAL_FAILURE(Open1(0x105E));
    std::vector<uint16_t> current(4096, 0);
    ASSERT_EQ(KorReadEepromBuffer16(handle, 0, 4096, current.data()), KOR_SUCCESS);
    const uint16_t size = current[KOR_TREMIX_WORD_SIZE];
    const uint16_t wanted = (uint16_t)(size ^ 0x0002);  // bits the size computation keeps
    EXPECT_EQ(KorWriteEeprom16(handle, KOR_TREMIX_WORD_SIZE, wanted), KOR_SUCCESS);
    EXPECT_EQ(ChipWord(KOR_TREMIX_WORD_SIZE), size) << "the host cannot write it";

    std::vector<uint16_t> image = current;
    image[KOR_TREMIX_WORD_SIZE] = wanted;
    image[KOR_TREMIX_WORD_NVM_VERSION] = 0x1070;
    ASSERT_EQ(KorWriteEepromImage(handle, image.data(), 4096, 1, current.data()), KOR_SUCCESS);
    EXPECT_EQ(ChipWord(KOR_TREMIX_WORD_SIZE), wanted) << "written by the firmware";
    EXPECT_EQ(ChipWord(KOR_TREMIX_WORD_NVM_VERSION), 0x1070);
    for (uint32_t i = KOR_TREMIX_PATCH_FIRST_WORD; i < KOR_TREMIX_PATCH_FIRST_WORD + KOR_TREMIX_PATCH_WORDS; ++i) {
        EXPECT_EQ(ChipWord(i), current[i]) << "patch word " << std::hex << i;
    }
    EXPECT_EQ(ChipWord(KOR_TREMIX_WORD_PATCH_POINTER), current[KOR_TREMIX_WORD_PATCH_POINTER]);
    EXPECT_TRUE(_KorTremixIsEepromChecksumValid(handle));
}

// The image-to-buffer call: gqs and later take the module's routine (the destination keeps
// every port's address words), the older types the access layer's generic one (only the first
// port's); both put the size word in and leave the caller's image as it was.
TEST_F(TremixEeprom, AnImageIsCopiedIntoABufferKeepingTheDestinationsAddresses) {
    const struct {
        const char* name;
        uint16_t deviceId;
        bool keepsFurtherSections;
    } rows[] = {{"gqs", 0x150E, true}, {"gqai", 0x1521, true}, {"gqm", 0x10A7, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(Open1(row.deviceId));
        std::vector<uint16_t> image(4096);
        for (uint32_t i = 0; i < image.size(); ++i) {
            image[i] = (uint16_t)(0x4000 + i);
        }
        const std::vector<uint16_t> given = image;
        std::vector<uint16_t> buffer(4096, 0xD00D);
        ASSERT_EQ(KorWriteShadowRamImageToBuffer(handle, image.data(), 4096, buffer.data()), KOR_SUCCESS);
        EXPECT_EQ(image, given) << "the caller's image is not changed";
        // The size word as the adapter computes it (its EEPROM detected by now).
        std::vector<uint16_t> expectedSize = image;
        ASSERT_EQ(KorUpdateEepromSizeWord(handle, expectedSize.data(), 4096, 0), KOR_SUCCESS);
        for (uint32_t i = 0; i < 4096; ++i) {
            const bool further = (i >= 0x80 && i < 0x83) || (i >= 0xC0 && i < 0xC3) || (i >= 0x100 && i < 0x103);
            const uint16_t expected = i < 3 || (further && row.keepsFurtherSections) ? 0xD00D : expectedSize[i];
            ASSERT_EQ(buffer[i], expected) << "word " << std::hex << i;
        }
        Finish();
    }
}

// Word writes that reach nothing, and word reads that always answer the test value.
KOR_STATUS _DropWrite(KOR_ADAPTER_HANDLE, uint32_t, uint16_t) { return KOR_SUCCESS; }
KOR_STATUS _ReadTestValue(KOR_ADAPTER_HANDLE, uint32_t, uint16_t* value) {
    *value = 0xA5A5;
    return KOR_SUCCESS;
}

// The size found by wrap-around when the trial cannot tell (gqh takes no size from word 0x12):
// a test word that never reads back ends at the last round's 256 words, and an EEPROM whose
// every word reads the test value keeps the first round's 0x8000 words.
TEST_F(TremixEeprom, TheWrapAroundSizeWhenTheTestWordTellsNothing) {
    ASSERT_NO_FATAL_FAILURE(Open1(0x1075));
    uint32_t words = 0;
    ASSERT_EQ(KorGetEepromSize(handle, &words), KOR_SUCCESS);
    EXPECT_EQ(words, 1024u) << "the part's own size, found by the trial";

    A()->Operations.WriteEeprom16 = _DropWrite;
    ASSERT_EQ(KorManuallyDetectEeprom(handle), KOR_SUCCESS);
    ASSERT_EQ(KorGetEepromSize(handle, &words), KOR_SUCCESS);
    EXPECT_EQ(words, 256u) << "the test word never read back";
    A()->Operations.WriteEeprom16 = _KorTremixWriteEeprom16;

    A()->Operations.ReadEeprom16 = _ReadTestValue;
    ASSERT_EQ(KorManuallyDetectEeprom(handle), KOR_SUCCESS);
    ASSERT_EQ(KorGetEepromSize(handle, &words), KOR_SUCCESS);
    EXPECT_EQ(words, 0x8000u) << "every word read the test value";
    A()->Operations.ReadEeprom16 = _KorTremixReadEeprom16;
}

}  // namespace
