// The flash of the simulated gql 0x10D3 (and gqk 0x108C), whose NVM lives in the flash behind
// the EEPROM registers: the part from the opcode register the NVM set up (shared and protected
// flash, or configured), the identification by trial that only a flash write may start (an
// inventory's queries leave the NVM and the flash as they were), an EEPROM image written through
// the write register and committed into the other bank, and the image paths that keep gql's
// first 8 KB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kor_flash_parts.h"
#include "private/tremix_i_flash.h"
#include "private/tremix_i_internal.h"
#include "support.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kGqlPart = 0x10D3;
constexpr uint16_t kGqkPart = 0x108C;
constexpr uint32_t kGqlFlashFlags = 0x60000000;
constexpr uint32_t kGqlRegFlop = 0x103C;
constexpr uint32_t kGqlKept = 0x2000;
// A flash address for the identification to go on with: the simulated parts have no flash BAR.
constexpr uint64_t kGqlFlashAddress = 0xF0000000;

class TremixFlashGql : public TremixHost {
protected:
    void OpenPart(uint16_t deviceId, const nlohmann::json& faults = nlohmann::json::object()) {
        ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, deviceId, faults)}));
        ASSERT_EQ(Open(kGqlFlashFlags, &handle), KOR_SUCCESS);
        adapter = Adapter(handle);
        Context(handle)->FlashPhysical = kGqlFlashAddress;
    }
    std::string Memory(const char* name) {
        return lumora_test::readFile(host().dir() + "/functions/0000:18:00.0/memory/" + name);
    }
    static uint16_t Word(const std::string& bytes, uint32_t index) {
        return (uint16_t)((uint8_t)bytes.at(2 * index) | (uint8_t)bytes.at(2 * index + 1) << 8);
    }
    static uint16_t PartIdOf(uint16_t id) {
        const KOR_FLASH_PART* part = nullptr;
        (void)_KorLookupFlashPart(&id, &part);
        return part->JedecId;
    }

    KOR_ADAPTER_HANDLE handle = nullptr;
    KorAdapter* adapter = nullptr;
};

struct GqlConfiguredCase {
    const char* what;
    bool unprotected;  // EECD bit 25
    int64_t flop;      // -1: as the NVM set it up
    KOR_STATUS status;
    uint16_t id;
    uint32_t size;
};

TEST_F(TremixFlashGql, ThePartComesFromWhatTheNvmSetUp) {
    const GqlConfiguredCase cases[] = {
        {"shared and protected, FLOP at power-on", false, -1, KOR_SUCCESS, 0xBF00, 0x80000},
        {"shared and protected, sector opcode 0xD7", false, 0xD700, KOR_SUCCESS, 0x9D00, 0x80000},
        {"shared and protected, unknown sector opcode", false, 0x5500, 0x086A200E, 0, 0},
        // 128 << EECD bits 14..11 (the 2048-word NVM: 5).
        {"configured, chip erase 0x62", true, 0x62, KOR_SUCCESS, 0x1F86, 4096},
        {"configured, chip erase 0xC7", true, 0x20C7, KOR_SUCCESS, 0x9D86, 4096},
    };
    for (const GqlConfiguredCase& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json faults = nlohmann::json::object();
        if (c.unprotected) {
            faults["flash_unprotected"] = 1;
        }
        ASSERT_NO_FATAL_FAILURE(OpenPart(kGqlPart, faults));
        if (c.flop >= 0) {
            ASSERT_EQ(_KorTremixWrite(adapter, kGqlRegFlop, (uint32_t)c.flop), KOR_SUCCESS);
        }
        EXPECT_EQ(_KorTremixIdentifyGqlFlash(adapter, handle, KOR_FLASH_DOES_NOT_EXIST, false), c.status);
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(adapter->FlashInfo.FlashId, PartIdOf(c.id));
            EXPECT_EQ(adapter->FlashInfo.PartSize, c.size);
            EXPECT_EQ(adapter->FlashInfo.Part.Size, c.size);
        }
        Finish();
    }
}

// A part the serial detection found: FLOP is programmed in these types' form (chip erase,
// sector erase << 8, 4 KB sectors, a maker other than 0xBF) only when the NVM is not valid.
TEST_F(TremixFlashGql, ADetectedPartProgramsTheOpcodesOnlyForAnInvalidNvm) {
    for (bool invalid : {true, false}) {
        SCOPED_TRACE(invalid);
        nlohmann::json faults = nlohmann::json::object();
        if (invalid) {
            faults["flash_nvm_invalid"] = 1;
        }
        ASSERT_NO_FATAL_FAILURE(OpenPart(kGqlPart, faults));
        uint16_t id = 0x9D86;
        const KOR_FLASH_PART* part = nullptr;
        ASSERT_TRUE(_KorLookupFlashPart(&id, &part));
        ASSERT_EQ(_KorApplyFlashPart(adapter, part, 0x100000), KOR_SUCCESS);
        uint32_t before = 0;
        ASSERT_EQ(_KorTremixRead(adapter, kGqlRegFlop, &before), KOR_SUCCESS);
        EXPECT_EQ(_KorTremixIdentifyGqlFlash(adapter, handle, KOR_SUCCESS, false), KOR_SUCCESS);
        uint32_t flop = 0;
        ASSERT_EQ(_KorTremixRead(adapter, kGqlRegFlop, &flop), KOR_SUCCESS);
        const uint32_t expected = (uint32_t)part->ChipEraseOpcode | (uint32_t)part->SectorEraseOpcode << 8 |
                                  (part->SectorSize == 4096 ? 1u << 16 : 0u) | 1u << 18;
        EXPECT_EQ(flop, invalid ? expected : before);
        Finish();
    }
}

TEST_F(TremixFlashGql, OnlyAFlashWriteRunsTheTrialIdentification) {
    // An unprotected flash whose NVM is not valid: the part can only be found by trial.
    ASSERT_NO_FATAL_FAILURE(OpenPart(kGqlPart, {{"flash_unprotected", 1}, {"flash_nvm_invalid", 1}}));
    const std::string eeprom = Memory("eeprom.bin");
    const std::string flash = Memory("flash.bin");
    uint32_t flop = 0;
    ASSERT_EQ(_KorTremixRead(adapter, kGqlRegFlop, &flop), KOR_SUCCESS);

    // What an inventory or a backup asks: the flash stays unidentified, nothing is written.
    uint32_t size = 1;
    EXPECT_EQ(KorGetFlashSize(handle, &size), KOR_FLASH_DOES_NOT_EXIST);
    uint16_t id = 0;
    (void)KorGetFlashId(handle, &id);
    EXPECT_EQ(id, 0xFFFF);
    KOR_FLASH_INFO info = {};
    (void)KorGetFlashInfo(handle, &info);
    EXPECT_EQ(info.WindowSize, 0u);
    EXPECT_EQ(Memory("eeprom.bin"), eeprom) << "no test header in the shadow RAM";
    EXPECT_EQ(Memory("flash.bin"), flash) << "no commit";
    uint32_t flopAfter = 0;
    ASSERT_EQ(_KorTremixRead(adapter, kGqlRegFlop, &flopAfter), KOR_SUCCESS);
    EXPECT_EQ(flopAfter, flop);

    // A flash write may take the trial's cost: the test header is written and committed.
    (void)KorEraseFlashImage(handle);
    const std::string trialed = Memory("eeprom.bin");
    EXPECT_EQ(Word(trialed, 0x00), 0x8888);
    EXPECT_EQ(Word(trialed, 0x0C), KOR_MAKER_VENDOR_ID);
    EXPECT_EQ(Word(trialed, 0x4F), 0x000C);
    EXPECT_EQ(Word(trialed, 0x50), 0xFFFF);
    const std::string committed = Memory("flash.bin");
    EXPECT_EQ(Word(committed, 2048 + 0x00), 0x8888) << "the commit filled the other bank";
}

// An EEPROM image on these parts goes through the EEPROM write register into the words the
// device loaded, and the checksum update commits them: the bank in use, which the next
// power-on loads, then holds the new image.
TEST_F(TremixFlashGql, AnImageWriteGoesThroughTheWriteRegisterAndCommits) {
    for (uint16_t id : {kGqkPart, kGqlPart}) {
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(OpenPart(id));
        const std::string before = Memory("flash.bin");
        ASSERT_EQ(before.size(), 2u * 2 * 2048);
        std::vector<uint16_t> image(2048);
        for (uint32_t i = 0; i < image.size(); ++i) {
            ASSERT_EQ(KorReadEeprom16(handle, i, &image[i]), KOR_SUCCESS);
        }
        image[0x05] = (uint16_t)(image[0x05] ^ 0x0011);
        image[0x42] = 0x0D60;
        ASSERT_EQ(KorWriteEepromImage(handle, image.data(), (uint32_t)image.size(), 1, nullptr), KOR_SUCCESS);
        const std::string loaded = Memory("eeprom.bin");
        EXPECT_EQ(Word(loaded, 0x05), image[0x05]);
        EXPECT_EQ(Word(loaded, 0x42), 0x0D60);
        uint16_t sum = 0;
        for (uint32_t i = 0; i <= 0x3F; ++i) {
            sum = (uint16_t)(sum + Word(loaded, i));
        }
        EXPECT_EQ(sum, 0xBABA);
        // The bank in use, which the next power-on loads, holds the new image.
        const std::string flash = Memory("flash.bin");
        const uint32_t bank = Word(Memory("device_state.bin"), 1) % 2;
        ASSERT_NE(flash, before) << "a commit ran";
        for (uint32_t i = 0; i < 2048; ++i) {
            ASSERT_EQ(Word(flash, bank * 2048 + i), Word(loaded, i)) << "bank " << bank << " word " << i;
        }
        Finish();
    }
}

// Each image write commits the words once, the first and a later one alike (each commit moves
// the words into the other bank, so a second commit would leave the bank in use unchanged but
// cost another flash erase and program).
TEST_F(TremixFlashGql, EveryImageWriteCommitsOnce) {
    for (uint16_t id : {kGqkPart, kGqlPart}) {
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(OpenPart(id));
        std::vector<uint16_t> image(2048);
        for (uint32_t i = 0; i < image.size(); ++i) {
            ASSERT_EQ(KorReadEeprom16(handle, i, &image[i]), KOR_SUCCESS);
        }
        const uint16_t start = Word(Memory("device_state.bin"), 5);
        for (uint16_t round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            image[0x42] = (uint16_t)(0x0D60 + round);
            ASSERT_EQ(KorWriteEepromImage(handle, image.data(), (uint32_t)image.size(), 1, nullptr), KOR_SUCCESS);
            EXPECT_EQ(Word(Memory("device_state.bin"), 5), (uint16_t)(start + round));
        }
        // A checksum update alone is one commit too.
        ASSERT_EQ(KorUpdateEepromChecksum(handle), KOR_SUCCESS);
        EXPECT_EQ(Word(Memory("device_state.bin"), 5), (uint16_t)(start + 4));
        Finish();
    }
}

TEST_F(TremixFlashGql, GqlImagePathsKeepTheFirst8KB) {
    ASSERT_NO_FATAL_FAILURE(OpenPart(kGqlPart));
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle, &size), KOR_SUCCESS);
    ASSERT_EQ(size, 0x80000u) << "the shared and protected flash";
    const std::string flash = Memory("flash.bin");
    // An image that would reach past the flash once the kept 8 KB precede it.
    std::vector<uint8_t> image(size - kGqlKept + 1, 0x5A);
    EXPECT_EQ(KorWriteFlashImage(handle, image.data(), (uint32_t)image.size(), nullptr), KOR_FLASH_IMAGE_BAD);
    EXPECT_EQ(Memory("flash.bin"), flash);
    uint32_t offset = 0x10;
    ASSERT_EQ(KorGetFlashVerifyStartOffset(handle, &offset), KOR_SUCCESS);
    EXPECT_EQ(offset, kGqlKept + 0x10u) << "verification skips the kept banks";
    Finish();

    ASSERT_NO_FATAL_FAILURE(OpenPart(kGqkPart));
    offset = 0x10;
    ASSERT_EQ(KorGetFlashVerifyStartOffset(handle, &offset), KOR_SUCCESS);
    EXPECT_EQ(offset, 0x10u) << "gqk keeps nothing";
}

}  // namespace
