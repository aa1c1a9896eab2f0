// The Tqd NVM operations on a simulated Tqd in both driver modes: the checksum rule with its
// skipped module pointers and the sections it refuses, checksum check and update, the flash
// update with its poll limit, and the SW/FW sync that gives up past its attempt limit.
#include <gtest/gtest.h>

#include <vector>

#include "shared/parvox_api.h"
#include "shared/parvox_eeprom.h"
#include "shared/parvox_generations.h"
#include "shared/parvox_registers.h"
#include "shared/parvox_tqd_nvm.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

constexpr uint32_t kTqdEec = 0x10010;
constexpr uint32_t kTqdSync = 0x10160;

class TqdNvm : public ParvoxTest, public ::testing::WithParamInterface<bool> {
protected:
    void StartTqd(const nlohmann::json& faults = nlohmann::json::object()) {
        FunctionSpec spec;
        spec.deviceId = 0x1528;
        spec.macType = 4;
        spec.extra = {{"faults", faults}};
        ASSERT_NO_FATAL_FAILURE(Start(spec, GetParam()));
        hw.revision_id = 1;
        ASSERT_EQ(parvox_init_ops_Tqd(&hw), PARVOX_SUCCESS);
        ASSERT_EQ(parvox_init_eeprom_params(&hw), PARVOX_SUCCESS);
    }
    // The SW/FW sync register as another agent finds it: a read that finds REGSMP clear
    // takes it, so what the look took is given back.
    uint32_t PeekSync() {
        const uint32_t value = Reg(kTqdSync);
        if ((value & 0x80000000u) == 0) {
            SetReg(kTqdSync, value);
        }
        return value;
    }
    // Words 0x00-0x3F zero, every pointer word empty: the checksum is 0xBABA less what a
    // case adds.
    void ClearHeader() {
        for (uint32_t w = 0; w < 0x40; w++) {
            SetEepromWord(w, (w >= 3 && w <= 0x0E) ? 0xFFFF : 0);
        }
    }
};

TEST_P(TqdNvm, ChecksumCoversSectionsButTheModulePointers) {
    // A shadow RAM of 0x4000 words, so that the cases reach far from the header.
    ASSERT_NO_FATAL_FAILURE(StartTqd({{"eeprom_words", 0x4000}}));
    ASSERT_EQ(hw.eeprom.word_size, 0x4000u);
    const uint16_t pointerWords = (uint16_t)(12 * 0xFFFF);  // the empty pointer words 0x03-0x0E
    struct Case {
        const char* name;
        uint16_t pointerWord;
        uint16_t pointer;
        uint16_t length;
        uint16_t section;  // each section word's value
        bool added;
    };
    const Case cases[] = {
        {"section behind word 3", 0x03, 0x100, 3, 0x0101, true},
        {"section behind word 0x0E", 0x0E, 0x200, 2, 0x0011, true},
        {"option ROM pointer 5 is skipped", 0x05, 0x100, 3, 0x0101, false},
        {"PHY pointer 4 is skipped", 0x04, 0x100, 3, 0x0101, false},
        {"pointer 0", 0x06, 0x0000, 3, 0x0101, false},
        {"pointer at the size", 0x06, 0x4000, 3, 0x0101, false},
        {"length 0", 0x07, 0x300, 0, 0x0101, false},
        {"length 0xFFFF", 0x07, 0x300, 0xFFFF, 0x0101, false},
        {"section reaching the last word", 0x08, 0x3FFD, 3, 0x0101, false},
        {"section ending before the last word", 0x08, 0x3FFC, 2, 0x0101, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearHeader();
        SetEepromWord(0x10, 0x1234);
        SetEepromWord(0x3F, 0x5555);  // the checksum word is not summed
        uint16_t header = (uint16_t)(pointerWords + 0x1234);
        if (c.pointerWord != 0) {
            SetEepromWord(c.pointerWord, c.pointer);
            header = (uint16_t)(header - 0xFFFF + c.pointer);
        }
        if (c.pointer != 0 && c.pointer < 0x4000) {
            SetEepromWord(c.pointer, c.length);
            for (uint32_t i = 1; i <= 3 && c.pointer + i < 0x4000; i++) {
                SetEepromWord(c.pointer + i, c.section);
            }
        }
        const uint16_t added = c.added ? (uint16_t)(c.section * (c.length == 0xFFFF ? 0 : c.length)) : 0;
        EXPECT_EQ(parvox_calc_eeprom_checksum_Tqd(&hw), (uint16_t)(0xBABA - header - added));
    }
    // Header words summing to 0xBABA with every pointer empty give 0.
    ClearHeader();
    SetEepromWord(0x20, (uint16_t)(0xBABA - pointerWords));
    EXPECT_EQ(parvox_calc_eeprom_checksum_Tqd(&hw), 0);
}

TEST_P(TqdNvm, ValidateAndUpdateRunTheFlashUpdateUnderTheEepromResource) {
    ASSERT_NO_FATAL_FAILURE(StartTqd());
    ClearHeader();
    SetEepromWord(0x3F, 0x1111);
    uint16_t computed = 0;
    EXPECT_EQ(parvox_validate_eeprom_checksum(&hw, &computed), PARVOX_ERR_EEPROM_CHECKSUM);
    EXPECT_EQ(computed, (uint16_t)(0xBABA - 12 * 0xFFFF)) << "handed back on a mismatch too";
    EXPECT_EQ(PeekSync() & 0x1F, 0u);

    counts().logged = kTqdEec;
    ASSERT_EQ(parvox_update_eeprom_checksum(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(EepromWord(0x3F), computed);
    size_t requests = 0;
    for (uint32_t v : counts().log) {
        requests += (v & PARVOX_EEC_FLASH_UPDATE) != 0;
    }
    EXPECT_EQ(requests, 1u) << "one flash update on revision 1";
    EXPECT_EQ(parvox_validate_eeprom_checksum(&hw, nullptr), PARVOX_SUCCESS);
    EXPECT_EQ(PeekSync() & 0x1F, 0u) << "the EEPROM resource is given back";

    // Firmware holding the EEPROM: nothing is written and nobody's bits change.
    SetKnob("swfw_fw_held", 0x20);
    SetEepromWord(0x3F, 0x2222);
    const uint64_t start = NowUs();
    EXPECT_EQ(parvox_update_eeprom_checksum(&hw), PARVOX_ERR_SWFW_SYNC);
    EXPECT_GE(NowUs() - start, 200u * 5000u) << "200 attempts 5 ms apart";
    EXPECT_EQ(EepromWord(0x3F), 0x2222);
    EXPECT_EQ(PeekSync() & 0x1F, 0u) << "not taken by force";
}

TEST_P(TqdNvm, FlashUpdateTimesOutAfterItsPollLimit) {
    ASSERT_NO_FATAL_FAILURE(StartTqd({{"flash_update_stuck", 1}}));
    const uint64_t start = NowUs();
    EXPECT_EQ(parvox_update_flash_Tqd(&hw), PARVOX_ERR_EEPROM);
    EXPECT_GE(NowUs() - start, 20000ull * 5000ull) << "20000 polls 5 ms apart";
    EXPECT_LT(NowUs() - start, 2 * 20000ull * 5000ull) << "the wait before the request passed at once";

    // Revision 0: an update that leaves the first bank valid polls a third time without a
    // second request; one that leaves the second bank valid asks again. Each update moves the
    // shadow RAM into the other bank, so the device starts from bank 1 for the first case.
    SetKnob("flash_update_stuck", 0);
    ASSERT_EQ(parvox_update_flash_Tqd(&hw), PARVOX_SUCCESS);
    hw.revision_id = 0;
    for (size_t expected : {1u, 2u}) {
        SCOPED_TRACE(expected);
        counts().logged = kTqdEec;
        counts().log.clear();
        EXPECT_EQ(parvox_update_flash_Tqd(&hw), PARVOX_SUCCESS);
        size_t requests = 0;
        for (uint32_t v : counts().log) {
            requests += (v & PARVOX_EEC_FLASH_UPDATE) != 0;
        }
        EXPECT_EQ(requests, expected);
    }
}

TEST_P(TqdNvm, SwFwSyncGivesUpWithoutTouchingOthersBits) {
    ASSERT_NO_FATAL_FAILURE(StartTqd());
    // Another software agent holds PHY 1 and an I2C bus; we ask for PHY 1.
    SetReg(kTqdSync, 0x4 | 0x800);
    EXPECT_EQ(parvox_acquire_swfw_sync_Tqd(&hw, 0x4), PARVOX_ERR_SWFW_SYNC);
    EXPECT_EQ(PeekSync() & 0x1FFF, 0x804u) << "the other agent keeps its bits";
    EXPECT_EQ(PeekSoftwareSemaphore() & 0x1, 0u);
    SetReg(kTqdSync, 0);
    EXPECT_EQ(parvox_acquire_swfw_sync_Tqd(&hw, 0x4), PARVOX_SUCCESS);
    EXPECT_EQ(PeekSync() & 0x1FFF, 0x4u);
    parvox_release_swfw_sync_Tqd(&hw, 0x4);
    EXPECT_EQ(PeekSync() & 0x1FFF, 0u);
}

INSTANTIATE_TEST_SUITE_P(BothModes, TqdNvm, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ToolDriver" : "BaseDriver";
                         });

}  // namespace
}  // namespace parvoxtest
