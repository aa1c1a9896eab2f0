// The single-bit NVM configuration settings on a stand-in adapter: the wake bit and the bit
// pair where the MAC type's facts place them, the flash-firmware enable bit by classification
// and port, the boot setup bits and port configuration word of classification 1, and a word
// read and written through the boot-configuration library.
#include <gtest/gtest.h>

#include <cstring>

#include "kor_mac_type_facts.h"
#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "vexa_mac_types.h"
#include "vosk_mac_types.h"
#include "zor.h"
#include "zor_adapter_fixture.h"
#include "zor_boot_config.h"
#include "zor_nvm_config_bits.h"
#include "zor_nvm_config_boot.h"

using namespace zortest;

namespace {

// A MAC type of classification 1, which no family registers: the tests register its facts
// under a module id no family uses and open it in the gigabit module's slot.
constexpr KOR_MODULE_ID kClass1Module = 1;
constexpr KOR_MAC_TYPE kClass1 = (KOR_MAC_TYPE)kClass1Module << 16 | 1;
constexpr KOR_MAC_TYPE_FACTS kClass1Facts[] = {{.MacType = kClass1, .GenerationClass = 1}};

const ZOR_STATUS kUnsupported = ZorStatusValue(ZOR_UNSUPPORTED_FEATURE);

class NvmConfigBits : public ZorAdapterTest {
protected:
    void SetUp() override {
        ZorAdapterTest::SetUp();
        saved = ZorUpdateChecksumAfterWrite;
        ZorUpdateChecksumAfterWrite = 1;
        ZorRegisterStatusCodes();
        ASSERT_EQ(_KorRegisterMacTypeFacts(kClass1Module, kClass1Facts, 1), KOR_SUCCESS);
    }
    void TearDown() override {
        ZorUpdateChecksumAfterWrite = saved;
        _KorRegisterMacTypeFacts(kClass1Module, nullptr, 0);
        ZorAdapterTest::TearDown();
    }
    // An adapter of the MAC type on the LAN port (and PCI function); NVM of 0x400 words, word 6
    // pointing at 0x200, words 7 and 8 at 0x280 and 0x2C0.
    void Open(KOR_MAC_TYPE mac, uint8_t port = 0) {
        nvm = FakeNvm{};
        nvm.words.assign(0x400, 0);
        nvm.registers[ZOR_REG_GIGABIT_STATUS] = (uint32_t)port << 2;
        nvm.registers[ZOR_REG_40G_LAN_PORT] = port;
        open(mac, mac == kClass1 ? KOR_TREMIX_MODULE_ID : KorMacTypeModule(mac), port);
        Word(6) = 0x200;
        Word(7) = 0x280;
        Word(8) = 0x2C0;
    }
    uint16_t& Word(uint32_t i) { return nvm.words.at(i); }

    uint8_t saved = 1;
};

// The wake bit and the bit pair: the word and bits each MAC type's facts name, every other
// bit of the word kept, one checksum update a write; a type without them is refused.
TEST_F(NvmConfigBits, WakeBitAndBitPairWhereTheFactsPlaceThem) {
    const struct {
        KOR_MAC_TYPE mac;
        uint32_t word;
        uint16_t first, second;  // second 0: the wake bit
    } cases[] = {
        {KOR_MAC_TYPE_GEMLO_GQL, 26, 1u << 9, 0},
        {KOR_MAC_TYPE_PARVOX_TQB, 0x207, 1u << 12, 0},
        {KOR_MAC_TYPE_GEMLO_GQS, 33, 1u << 9, 1u << 10},
        {KOR_MAC_TYPE_GEMLO_GQAI, 33, 1u << 9, 1u << 10},
        {KOR_MAC_TYPE_GEMLO_GQAB, 33, 1u << 9, 1u << 10},
        {KOR_MAC_TYPE_GEMLO_GQAG, 33, 1u << 9, 1u << 10},
        {KOR_MAC_TYPE_PARVOX_TQB, 0x207, 1u << 14, 1u << 15},
        {KOR_MAC_TYPE_PARVOX_TQD, 0x207, 1u << 14, 1u << 15},
        {KOR_MAC_TYPE_PARVOX_TQE, 0x202, 1u << 0, 1u << 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mac << " word " << c.word);
        Open(c.mac);
        const uint16_t others = 0x5A5A & ~(c.first | c.second);
        if (c.second == 0) {
            Word(c.word) = others;
            bool on = true;
            ASSERT_EQ(_ZorGetWakeBit(handle, &on), ZOR_SUCCESS);
            EXPECT_FALSE(on);
            ASSERT_EQ(_ZorSetWakeBit(handle, true), ZOR_SUCCESS);
            EXPECT_EQ(Word(c.word), others | c.first);
            ASSERT_EQ(_ZorGetWakeBit(handle, &on), ZOR_SUCCESS);
            EXPECT_TRUE(on);
            ASSERT_EQ(_ZorSetWakeBit(handle, false), ZOR_SUCCESS);
            EXPECT_EQ(Word(c.word), others);
        } else {
            Word(c.word) = others | c.second;
            ASSERT_EQ(_ZorSetBitPair(handle, true), ZOR_SUCCESS);
            EXPECT_EQ(Word(c.word), others | c.first);
            ASSERT_EQ(_ZorSetBitPair(handle, false), ZOR_SUCCESS);
            EXPECT_EQ(Word(c.word), others | c.second);
        }
        EXPECT_EQ(nvm.writes, 2);
        EXPECT_EQ(nvm.checksumUpdates, 2);
        closeAdapter();
    }
    for (KOR_MAC_TYPE mac : {KOR_MAC_TYPE_GEMLO_GQH, KOR_MAC_TYPE_SELK, KOR_MAC_TYPE_VEXA}) {
        Open(mac);
        bool on = false;
        EXPECT_EQ(_ZorGetWakeBit(handle, &on), kUnsupported) << mac;
        EXPECT_EQ(_ZorSetWakeBit(handle, true), kUnsupported) << mac;
        EXPECT_EQ(_ZorSetBitPair(handle, true), kUnsupported) << mac;
        EXPECT_EQ(nvm.writes, 0);
        closeAdapter();
    }
}

// Where each classification and port keeps the flash-firmware bit; a set bit reads disabled,
// enabling clears it and disabling sets it.
TEST_F(NvmConfigBits, FlashFirmwareBitByClassificationAndPort) {
    const uint32_t refused = 0;
    const struct {
        KOR_MAC_TYPE mac;
        uint8_t port;
        uint32_t word;  // 0: refused
        uint16_t bit;
    } cases[] = {
        {kClass1, 0, 10, 1u << 11},
        {KOR_MAC_TYPE_GEMLO_GQD, 0, 15, 1u << 8},            // class 2
        {KOR_MAC_TYPE_GEMLO_GQH, 0, 36, 1u << 11},           // class 7
        {KOR_MAC_TYPE_GEMLO_GQH, 1, 20, 1u << 11},           //
        {KOR_MAC_TYPE_GEMLO_GQN, 0, 36, 1u << 7},            // class 13, revision 1
        {KOR_MAC_TYPE_GEMLO_GQAI_VF, 2, 228, 1u << 7},       // class 15
        {KOR_MAC_TYPE_GEMLO_GQAI_VF, 0, 36, 1u << 7},        //
        {KOR_MAC_TYPE_PARVOX_TQF_A, 0, 0x281, 1u << 8},      // class 14 behind word 7
        {KOR_MAC_TYPE_PARVOX_TQE, 1, 0x2C2, 1u << 3},        // class 14 behind word 8
        {KOR_MAC_TYPE_SELK_SQD, 1, 0x2C0 + 2 + 4, 1u << 3},  // class 16: word 8 + 2 x PF + 4
        {KOR_MAC_TYPE_GEMLO_GQL, 0, refused, 0},             // class 9, not a listed device
        {KOR_MAC_TYPE_PARVOX_TQF_A, 2, refused, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mac << " port " << (int)c.port);
        Open(c.mac, c.port);
        bool enabled = false;
        if (c.word == refused) {
            EXPECT_EQ(_ZorIsFlashFirmwareEnabled(handle, &enabled), kUnsupported);
            EXPECT_EQ(_ZorSetFlashFirmwareEnabled(handle, true), kUnsupported);
            EXPECT_EQ(nvm.writes, 0);
            closeAdapter();
            continue;
        }
        Word(c.word) = 0x0A0A | c.bit;
        ASSERT_EQ(_ZorIsFlashFirmwareEnabled(handle, &enabled), ZOR_SUCCESS);
        EXPECT_FALSE(enabled);
        ASSERT_EQ(_ZorSetFlashFirmwareEnabled(handle, true), ZOR_SUCCESS);
        EXPECT_EQ(Word(c.word), 0x0A0A & ~c.bit);
        ASSERT_EQ(_ZorIsFlashFirmwareEnabled(handle, &enabled), ZOR_SUCCESS);
        EXPECT_TRUE(enabled);
        ASSERT_EQ(_ZorSetFlashFirmwareEnabled(handle, false), ZOR_SUCCESS);
        EXPECT_EQ(Word(c.word), 0x0A0A | c.bit);
        EXPECT_EQ(nvm.checksumUpdates, 2);
        closeAdapter();
    }
}

// Classifications 17 and 18 keep the enable as the port's feature-configuration item.
TEST_F(NvmConfigBits, FlashFirmwareFeatureItemOfTheNewerLayouts) {
    static uint16_t stored;
    static uint32_t askedId;
    static uint16_t writtenId;
    for (KOR_MAC_TYPE mac : {KOR_MAC_TYPE_VEXA_VQF, KOR_MAC_TYPE_PARVOX_TQK}) {
        SCOPED_TRACE(testing::Message() << std::hex << mac);
        Open(mac, 1);
        nvm.registers[ZOR_REG_100G_LAN_PORT] = 1;
        adapter->Operations.ReadNvmFeatureConfig = [](KOR_ADAPTER_HANDLE, uint32_t id, void* buffer, uint16_t size,
                                                      uint32_t* count) -> KOR_STATUS {
            askedId = id;
            const uint16_t record[3] = {(uint16_t)id, 0, stored};
            memcpy(buffer, record, size < 6 ? size : 6);
            *count = 1;
            return KOR_SUCCESS;
        };
        adapter->Operations.WriteNvmFeatureConfig = [](KOR_ADAPTER_HANDLE, const void* buffer, uint16_t,
                                                       uint16_t) -> KOR_STATUS {
            uint16_t record[3] = {};
            memcpy(record, buffer, sizeof record);
            writtenId = record[0];
            stored = record[2];
            return KOR_SUCCESS;
        };
        stored = 2;
        bool enabled = true;
        ASSERT_EQ(_ZorIsFlashFirmwareEnabled(handle, &enabled), ZOR_SUCCESS);
        EXPECT_FALSE(enabled);
        EXPECT_EQ(askedId, 0x117u) << "port 1's item";
        ASSERT_EQ(_ZorSetFlashFirmwareEnabled(handle, true), ZOR_SUCCESS);
        EXPECT_EQ(writtenId, 0x117);
        EXPECT_EQ(stored, 1);
        ASSERT_EQ(_ZorIsFlashFirmwareEnabled(handle, &enabled), ZOR_SUCCESS);
        EXPECT_TRUE(enabled);
        stored = 3;
        EXPECT_EQ(_ZorIsFlashFirmwareEnabled(handle, &enabled), ZorStatusValue(ZOR_EEPROM_READ_FAILED));
        EXPECT_EQ(nvm.writes, 0) << "no NVM word written";
        closeAdapter();
    }
}

// Flash firmware access needs the option-ROM area, the enable bit clear and the flash's id.
TEST_F(NvmConfigBits, FlashFirmwareAccessCheck) {
    static uint32_t flashSize;
    static KOR_STATUS flashIdAnswer;
    const struct {
        const char* name;
        uint32_t size;
        bool disabled;
        KOR_STATUS flashId;
        ZOR_STATUS result;
    } cases[] = {
        {"reachable", 0x100000, false, KOR_SUCCESS, ZOR_SUCCESS},
        {"no flash", 0, false, KOR_SUCCESS, ZorStatusValue(ZOR_FLASH_UNSUPPORTED)},
        {"disabled", 0x100000, true, KOR_SUCCESS, ZorStatusValue(ZOR_FLASH_ACCESS_DISABLED)},
        {"no flash id", 0x100000, false, 0xC86A200D, ZorStatusValue(ZOR_OROM_AREA_UNSUPPORTED)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(KOR_MAC_TYPE_GEMLO_GQH, 0);
        flashSize = c.size;
        flashIdAnswer = c.flashId;
        adapter->Operations.GetFlashSize = [](KOR_ADAPTER_HANDLE, uint32_t* size) -> KOR_STATUS {
            *size = flashSize;
            return KOR_SUCCESS;
        };
        adapter->Operations.GetFlashId = [](KOR_ADAPTER_HANDLE, uint16_t* id) -> KOR_STATUS {
            *id = 0x1234;
            return flashIdAnswer;
        };
        Word(36) = c.disabled ? 1u << 11 : 0;
        EXPECT_EQ(_ZorCheckFlashFirmwareAccess(handle), c.result);
        closeAdapter();
    }
}

// On the 40-gigabit layout the bit is refused while the boot-configuration library does not
// allow boot control (word 0x48's block + 3 asks, MAC register 0xBE000 bit 3 says no).
TEST_F(NvmConfigBits, FortyGigabitFlashFirmwareBitFollowsBootControl) {
    Open(KOR_MAC_TYPE_SELK_SQD, 0);
    Word(0x48) = 0x100;
    Word(0x103) = 1;
    nvm.registers[BCF_REG_BOOT_CONTROL] = 1u << 3;
    bool enabled = false;
    EXPECT_EQ(_ZorIsFlashFirmwareEnabled(handle, &enabled), kUnsupported);
    EXPECT_EQ(_ZorSetFlashFirmwareEnabled(handle, true), kUnsupported);
    EXPECT_EQ(nvm.writes, 0);
    nvm.registers[BCF_REG_BOOT_CONTROL] = 0;
    EXPECT_EQ(_ZorSetFlashFirmwareEnabled(handle, false), ZOR_SUCCESS);
    EXPECT_EQ(Word(0x2C0 + 4), 1u << 3);
}

// Classification 1's setup bits: each on and off, the inverted ones cleared when set on; the
// defaults; the port configuration word 35. Other classifications are refused.
TEST_F(NvmConfigBits, ClassificationOneSetupBitsAndPortConfigWord) {
    const struct {
        ZOR_SETUP_BIT bit;
        uint32_t word;
        uint16_t mask;
        bool clearedWhenOn;
    } cases[] = {
        {ZOR_SETUP_BIT_FIRST_9, 48, 1u << 9, false},    {ZOR_SETUP_BIT_SECOND_4, 49, 1u << 4, true},
        {ZOR_SETUP_BIT_SECOND_3, 49, 1u << 3, true},    {ZOR_SETUP_BIT_SECOND_2, 49, 1u << 2, true},
        {ZOR_SETUP_BIT_SECOND_0, 49, 1u << 0, true},    {ZOR_SETUP_BIT_SECOND_1, 49, 1u << 1, true},
        {ZOR_SETUP_BIT_SECOND_11, 49, 1u << 11, false},
    };
    Open(kClass1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bit);
        Word(48) = 0x8000;
        Word(49) = 0x8000;
        ASSERT_EQ(_ZorSetSetupBit(handle, c.bit, true), ZOR_SUCCESS);
        EXPECT_EQ(Word(c.word), c.clearedWhenOn ? 0x8000 : (0x8000 | c.mask));
        ASSERT_EQ(_ZorSetSetupBit(handle, c.bit, false), ZOR_SUCCESS);
        EXPECT_EQ(Word(c.word), c.clearedWhenOn ? (0x8000 | c.mask) : 0x8000);
        EXPECT_EQ(Word(c.word == 48 ? 49 : 48), 0x8000) << "the other setup word";
    }
    EXPECT_EQ(_ZorSetSetupBit(handle, ZOR_SETUP_BIT_COUNT, true), ZorStatusValue(ZOR_BAD_PARAMETER));
    ASSERT_EQ(_ZorSetSetupDefaults(handle), ZOR_SUCCESS);
    EXPECT_EQ(Word(48), ZOR_CLASS1_FIRST_SETUP_DEFAULT);
    EXPECT_EQ(Word(49), ZOR_CLASS1_SECOND_SETUP_DEFAULT);
    ASSERT_EQ(_ZorWritePortConfigWord(handle, 0xC0DE), ZOR_SUCCESS);
    EXPECT_EQ(Word(35), 0xC0DE);
    closeAdapter();

    Open(KOR_MAC_TYPE_GEMLO_GQH);
    EXPECT_EQ(_ZorSetSetupBit(handle, ZOR_SETUP_BIT_FIRST_9, true), kUnsupported);
    EXPECT_EQ(_ZorSetSetupDefaults(handle), kUnsupported);
    EXPECT_EQ(nvm.writes, 0);
}

// A word through the boot-configuration library; an adapter it cannot open is refused with
// a bad parameter and nothing is written, a failing access names the direction.
TEST_F(NvmConfigBits, BootConfigValueGoesThroughTheLibrary) {
    Open(KOR_MAC_TYPE_PARVOX_TQF_A);
    ASSERT_EQ(_ZorWriteBootConfigValue(handle, 0x33, 0x4023), ZOR_SUCCESS);
    EXPECT_EQ(Word(0x33), 0x4023);
    EXPECT_EQ(nvm.checksumUpdates, 1);
    uint16_t value = 0;
    ASSERT_EQ(_ZorReadBootConfigValue(handle, 0x33, &value), ZOR_SUCCESS);
    EXPECT_EQ(value, 0x4023);
    nvm.readFailure = 0xC86A2000;
    EXPECT_EQ(_ZorReadBootConfigValue(handle, 0x33, &value), ZorStatusValue(ZOR_EEPROM_READ_FAILED));
    closeAdapter();

    Open(KOR_MAC_TYPE_PARVOX_TQF_A);
    nvm.claim = false;  // no module claims the location: the library has no family for it
    EXPECT_EQ(_ZorReadBootConfigValue(handle, 0x33, &value), ZorStatusValue(ZOR_BAD_PARAMETER));
    EXPECT_EQ(_ZorWriteBootConfigValue(handle, 0x33, 1), ZorStatusValue(ZOR_BAD_PARAMETER));
    EXPECT_EQ(nvm.writes, 0);
}

}  // namespace
