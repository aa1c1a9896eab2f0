// The NVM configuration words that depend on the classification and the LAN port, on a
// stand-in adapter: the MAC address (on the adapter and into an image), the alternate MAC
// addresses, the image version and part number texts, the subsystem vendor id, the port
// configuration word, the boot agent kind and the boot protocol bits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "vexa_mac_types.h"
#include "vosk_mac_types.h"
#include "zor.h"
#include "zor_adapter_fixture.h"

using namespace zortest;

namespace {

constexpr KOR_MAC_TYPE kClass7 = KOR_MAC_TYPE_GEMLO_GQH;
constexpr KOR_MAC_TYPE kClass8 = KOR_MAC_TYPE_GEMLO_GQI;
constexpr KOR_MAC_TYPE kClass9 = KOR_MAC_TYPE_GEMLO_GQL;
constexpr KOR_MAC_TYPE kClass10 = KOR_MAC_TYPE_GEMLO_GQU;
constexpr KOR_MAC_TYPE kClass13 = KOR_MAC_TYPE_GEMLO_GQN;
constexpr KOR_MAC_TYPE kClass15 = KOR_MAC_TYPE_GEMLO_GQAI_VF;
constexpr KOR_MAC_TYPE kClass3 = KOR_MAC_TYPE_GEMLO_GQC;
constexpr KOR_MAC_TYPE kClass14 = KOR_MAC_TYPE_PARVOX_TQF_A;
constexpr KOR_MAC_TYPE kClass18 = KOR_MAC_TYPE_PARVOX_TQK;
constexpr KOR_MAC_TYPE kClass16 = KOR_MAC_TYPE_SELK_SQD;
constexpr KOR_MAC_TYPE kClass17 = KOR_MAC_TYPE_VEXA_VQF;

KOR_MODULE_ID ModuleOf(KOR_MAC_TYPE mac) { return KorMacTypeModule(mac); }

const uint8_t kMac[6] = {0x02, 0x1E, 0x6C, 0x40, 0x51, 0x62};

// What the stand-in's slots answer for the queries that are not NVM words.
uint32_t g_mediaType = 0;
const char* g_versionText = nullptr;     // null: the slot answers not implemented
const char* g_partNumberText = nullptr;  // null: the slot answers not implemented

class NvmConfigWords : public ZorAdapterTest {
protected:
    // An adapter of the MAC type on the given LAN port (and PCI function), NVM of 0x400 zeros.
    void Open(KOR_MAC_TYPE mac, uint8_t port = 0) {
        nvm = FakeNvm{};
        nvm.words.assign(0x400, 0);
        nvm.registers[ZOR_REG_GIGABIT_STATUS] = (uint32_t)port << 2;
        nvm.registers[ZOR_REG_40G_LAN_PORT] = port;
        nvm.registers[ZOR_REG_100G_LAN_PORT] = port;
        open(mac, ModuleOf(mac), port);
        adapter->Operations.GetMediaType = [](KOR_ADAPTER_HANDLE) { return g_mediaType; };
        adapter->Operations.GetNvmVersion = [](KOR_ADAPTER_HANDLE, char* text) -> KOR_STATUS {
            if (g_versionText == nullptr)
                return KOR_NOT_IMPLEMENTED;
            strcpy(text, g_versionText);
            return KOR_SUCCESS;
        };
        adapter->Operations.ReadPartNumberString = [](KOR_ADAPTER_HANDLE, char* text, uint32_t* size) -> KOR_STATUS {
            if (g_partNumberText == nullptr)
                return KOR_NOT_IMPLEMENTED;
            snprintf(text, *size, "%s", g_partNumberText);
            return KOR_SUCCESS;
        };
        adapter->Operations.ReadAdapterMacAddress = [](KOR_ADAPTER_HANDLE, uint8_t* mac) -> KOR_STATUS {
            const uint8_t fromAdapter[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
            memcpy(mac, fromAdapter, 6);
            return KOR_SUCCESS;
        };
        g_mediaType = 0;
        g_versionText = nullptr;
        g_partNumberText = nullptr;
    }
    void SetUp() override {
        ZorAdapterTest::SetUp();
        saved = ZorUpdateChecksumAfterWrite;
        ZorRegisterStatusCodes();
    }
    void TearDown() override {
        ZorUpdateChecksumAfterWrite = saved;
        ZorAdapterTest::TearDown();
    }
    uint16_t& Word(uint32_t i) { return nvm.words.at(i); }
    static uint16_t Pair(const uint8_t* bytes) { return (uint16_t)(bytes[0] | bytes[1] << 8); }

    uint8_t saved = 1;
};

// Where each layout keeps the MAC address: the words hold the given address, except on a
// plain layout's port 1, which keeps port 0's (bit 0 of the last byte inverted). The device
// write always ends with the checksum update, even with the setting off.
TEST_F(NvmConfigWords, MacAddressByLayoutAndPort) {
    const struct {
        KOR_MAC_TYPE mac;
        uint8_t port;
        uint32_t first;  // the first MAC word
        bool inverted;
    } cases[] = {
        {kClass7, 0, 0, false},      {kClass8, 1, 0, true},       {kClass16, 1, 0, true},
        {kClass17, 0, 0, false},     {kClass14, 0, 0x101, false},  // behind word 9 = 0x100
        {kClass14, 1, 0x121, false},                               // behind word 10 = 0x120
        {kClass18, 1, 0x121, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mac << " port " << (int)c.port);
        Open(c.mac, c.port);
        Word(9) = 0x100;
        Word(10) = 0x120;
        ZorUpdateChecksumAfterWrite = 0;
        ASSERT_EQ(_ZorWriteMacAddress(handle, kMac, nullptr, 0), ZOR_SUCCESS);
        EXPECT_EQ(nvm.checksumUpdates, 1);
        uint8_t stored[6];
        memcpy(stored, kMac, 6);
        if (c.inverted)
            stored[5] ^= 1;
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(Word(c.first + i), Pair(stored + 2 * i)) << "word " << c.first + i;
        EXPECT_EQ(nvm.writes, 3) << "no other word written";
        uint8_t back[6] = {};
        ASSERT_EQ(_ZorReadMacAddress(handle, back), ZOR_SUCCESS);
        EXPECT_EQ(0, memcmp(back, kMac, 6));
        closeAdapter();
    }
}

// Tqb keeps a second copy of port 0's address behind word 6 (+ 17..19), on the adapter and in
// an image; port 1 and the other 10-gigabit types have none.
TEST_F(NvmConfigWords, TqbPortZeroKeepsASecondMacCopyBehindWordSix) {
    const struct {
        KOR_MAC_TYPE mac;
        uint8_t port;
        bool copy;
    } cases[] = {{KOR_MAC_TYPE_PARVOX_TQB, 0, true}, {KOR_MAC_TYPE_PARVOX_TQB, 1, false}, {kClass14, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mac << " port " << (int)c.port);
        Open(c.mac, c.port);
        Word(6) = 0x200;
        Word(9) = 0x100;
        Word(10) = 0x120;
        ASSERT_EQ(_ZorWriteMacAddress(handle, kMac, nullptr, 0), ZOR_SUCCESS);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(Word(0x211 + i), c.copy ? Pair(kMac + 2 * i) : 0) << "word " << 0x211 + i;
        EXPECT_EQ(nvm.writes, c.copy ? 6 : 3);

        std::vector<uint16_t> image(0x400, 0);
        image[6] = 0x300;
        image[9] = 0x180;
        image[10] = 0x1A0;
        const int writes = nvm.writes;
        ASSERT_EQ(_ZorWriteMacAddress(handle, kMac, image.data(), (uint32_t)image.size()), ZOR_SUCCESS);
        EXPECT_EQ(image[0x311], c.copy ? Pair(kMac) : 0);
        EXPECT_EQ(image[0x313], c.copy ? Pair(kMac + 4) : 0);
        EXPECT_EQ(nvm.writes, writes) << "an image write leaves the adapter alone";
        closeAdapter();
    }
}

TEST_F(NvmConfigWords, MacAddressRefusals) {
    uint8_t mac[6] = {};
    Open(kClass14, 0);
    Word(9) = 0xFFFF;  // unset pointer
    EXPECT_EQ(_ZorReadMacAddress(handle, mac), ZorStatusValue(ZOR_ERROR));
    EXPECT_EQ(_ZorWriteMacAddress(handle, kMac, nullptr, 0), ZorStatusValue(ZOR_ERROR));
    EXPECT_EQ(nvm.writes, 0);
    EXPECT_EQ(nvm.checksumUpdates, 0) << "no checksum update after a refused write";
    closeAdapter();

    // A pointer-layout port above 1 has no MAC block of its own: port 0's is not overwritten.
    Open(kClass14, 2);
    Word(9) = 0x100;
    Word(10) = 0x120;
    EXPECT_EQ(_ZorWriteMacAddress(handle, kMac, nullptr, 0), ZorStatusValue(ZOR_UNSUPPORTED_FEATURE));
    EXPECT_EQ(_ZorReadPortMacAddress(handle, mac), ZorStatusValue(ZOR_UNSUPPORTED_FEATURE));
    EXPECT_EQ(nvm.writes, 0);
    closeAdapter();

    // An adapter without an NVM of its own answers with the access layer's address.
    Open(kClass7, 0);
    adapter->EepromInfo.Size = 0x400;
    adapter->EepromInfo.Type = 3;
    Word(0) = 0x1111;
    ASSERT_EQ(_ZorReadMacAddress(handle, mac), ZOR_SUCCESS);
    const uint8_t fromAdapter[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    EXPECT_EQ(0, memcmp(mac, fromAdapter, 6));
    EXPECT_EQ(_ZorReadMacAddress(handle, nullptr), ZorStatusValue(ZOR_BAD_PARAMETER));
}

// Into an image: the words change there, the pointer comes from the image, and nothing reads
// or writes the adapter's NVM.
TEST_F(NvmConfigWords, MacAddressIntoAnImageLeavesTheAdapterAlone) {
    const struct {
        KOR_MAC_TYPE mac;
        uint8_t port;
        uint32_t first;
        bool inverted;
    } cases[] = {{kClass8, 1, 0, true}, {kClass14, 1, 0x41, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mac);
        Open(c.mac, c.port);
        Word(10) = 0x300;  // the adapter's pointer differs from the image's
        std::vector<uint16_t> image(0x80, 0xFFFF);
        image[10] = 0x40;
        ASSERT_EQ(_ZorWriteMacAddress(handle, kMac, image.data(), (uint32_t)image.size()), ZOR_SUCCESS);
        uint8_t stored[6];
        memcpy(stored, kMac, 6);
        if (c.inverted)
            stored[5] ^= 1;
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(image[c.first + i], Pair(stored + 2 * i));
        EXPECT_EQ(nvm.writes, 0);
        EXPECT_EQ(nvm.singleReads + nvm.bufferReads, 0);
        EXPECT_EQ(nvm.checksumUpdates, 0);

        // A block that runs past the image's end is refused before any word changes.
        std::vector<uint16_t> tooShort(0x42, 0xFFFF);
        tooShort[10] = 0x40;
        const std::vector<uint16_t> before = tooShort;
        if (c.first != 0) {
            EXPECT_EQ(_ZorWriteMacAddress(handle, kMac, tooShort.data(), (uint32_t)tooShort.size()),
                      ZorStatusValue(ZOR_EEPROM_WORD_OUT_OF_BOUNDS));
            EXPECT_EQ(tooShort, before);
        }
        closeAdapter();
    }
}

TEST_F(NvmConfigWords, AlternateMacAddressesByClassification) {
    const uint8_t second[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x77};
    uint8_t both[12];
    memcpy(both, kMac, 6);
    memcpy(both + 6, second, 6);
    const struct {
        KOR_MAC_TYPE mac;
        uint32_t count;
        uint32_t words[2];
    } cases[] = {{kClass8, 2, {82, 66}}, {kClass10, 2, {82, 66}}, {kClass7, 1, {155}}, {kClass9, 1, {128}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mac);
        Open(c.mac, 0);
        EXPECT_EQ(_ZorWriteAlternateMacAddresses(handle, both, c.count + 1), ZorStatusValue(ZOR_BAD_PARAMETER));
        EXPECT_EQ(nvm.writes, 0);
        ASSERT_EQ(_ZorWriteAlternateMacAddresses(handle, both, c.count), ZOR_SUCCESS);
        for (uint32_t a = 0; a < c.count; ++a)
            for (uint32_t i = 0; i < 3; ++i)
                EXPECT_EQ(Word(c.words[a] + i), Pair(both + 6 * a + 2 * i));
        uint8_t back[12] = {};
        uint32_t count = c.count - 1;
        EXPECT_EQ(_ZorReadAlternateMacAddresses(handle, back, &count), ZorStatusValue(ZOR_BAD_PARAMETER))
            << "room for fewer addresses than there are";
        count = 4;
        ASSERT_EQ(_ZorReadAlternateMacAddresses(handle, back, &count), ZOR_SUCCESS);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(0, memcmp(back, both, 6 * c.count));
        closeAdapter();
    }
    Open(kClass13, 0);
    uint8_t back[12] = {};
    uint32_t count = 2;
    EXPECT_EQ(_ZorReadAlternateMacAddresses(handle, back, &count), ZorStatusValue(ZOR_UNSUPPORTED_FEATURE));
}

TEST_F(NvmConfigWords, ImageVersionText) {
    char text[32] = {};
    Open(kClass14, 0);
    Word(41) = 0x0001;
    Word(42) = 0x00A3;
    ASSERT_EQ(_ZorGetImageVersionString(handle, text, sizeof text), ZOR_SUCCESS);
    EXPECT_STREQ(text, "0001.00a3");
    EXPECT_EQ(_ZorGetImageVersionString(handle, text, 9), ZorStatusValue(ZOR_BAD_PARAMETER)) << "no room for the end";
    Word(41) = Word(42) = 0xFFFF;
    EXPECT_EQ(_ZorGetImageVersionString(handle, text, sizeof text), ZorStatusValue(ZOR_UNSUPPORTED_FEATURE));
    closeAdapter();

    // The gigabit layouts take the access layer's text for the device and MAC type.
    Open(kClass7, 0);
    EXPECT_EQ(_ZorGetImageVersionString(handle, text, sizeof text), ZorStatusValue(ZOR_UNSUPPORTED_FEATURE));
    g_versionText = "1.2.3";
    ASSERT_EQ(_ZorGetImageVersionString(handle, text, sizeof text), ZOR_SUCCESS);
    EXPECT_STREQ(text, "1.2.3");
}

TEST_F(NvmConfigWords, SubsystemVendorId) {
    Open(kClass7, 0);
    Word(14) = 0x1E6C;
    uint16_t id = 0;
    ASSERT_EQ(_ZorReadSubsystemVendorId(handle, &id), ZOR_SUCCESS);
    EXPECT_EQ(id, 0x1E6C);
    ASSERT_EQ(_ZorWriteSubsystemVendorId(handle, 0x1A2B), ZOR_SUCCESS);
    EXPECT_EQ(Word(14), 0x1A2B);
    EXPECT_EQ(nvm.checksumUpdates, 1);
    closeAdapter();
    for (KOR_MAC_TYPE mac : {kClass14, kClass18}) {
        Open(mac, 0);
        EXPECT_EQ(_ZorReadSubsystemVendorId(handle, &id), ZorStatusValue(ZOR_UNSUPPORTED_FEATURE));
        EXPECT_EQ(_ZorWriteSubsystemVendorId(handle, 1), ZorStatusValue(ZOR_UNSUPPORTED_FEATURE));
        EXPECT_EQ(nvm.writes, 0);
        closeAdapter();
    }
}

TEST_F(NvmConfigWords, PartNumberText) {
    Open(kClass7, 0);
    char text[16] = {};
    // Without a text of the access layer: the numeric part number of words 8 and 9.
    Word(8) = 0x1234;
    Word(9) = 0x5678;
    ASSERT_EQ(_ZorGetPartNumberString(handle, text, sizeof text), ZOR_SUCCESS);
    EXPECT_STREQ(text, "123456-078");
    EXPECT_EQ(_ZorGetPartNumberString(handle, text, 10), ZorStatusValue(ZOR_BAD_PARAMETER));
    g_partNumberText = "K12345-001";
    ASSERT_EQ(_ZorGetPartNumberString(handle, text, sizeof text), ZOR_SUCCESS);
    EXPECT_STREQ(text, "K12345-001");
}

TEST_F(NvmConfigWords, PortConfigWordByLayoutAndPort) {
    const uint32_t refused = 0;
    const struct {
        KOR_MAC_TYPE mac;
        uint8_t port;
        uint32_t word;  // 0: refused
    } cases[] = {
        {kClass7, 0, 13},     {kClass7, 1, 17},       {kClass7, 2, refused}, {kClass15, 0, 13},
        {kClass15, 1, 141},   {kClass15, 3, 269},     {kClass14, 0, 0x202},  // behind word 7 = 0x200
        {kClass14, 1, 0x242},                                                // behind word 8 = 0x240
        {kClass18, 0, 0x202}, {kClass14, 2, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mac << " port " << (int)c.port);
        Open(c.mac, c.port);
        Word(7) = 0x200;
        Word(8) = 0x240;
        if (c.word == refused) {
            EXPECT_EQ(_ZorWritePortConfigWord(handle, 0xC0DE), ZorStatusValue(ZOR_UNSUPPORTED_FEATURE));
            EXPECT_EQ(nvm.writes, 0);
        } else {
            ASSERT_EQ(_ZorWritePortConfigWord(handle, 0xC0DE), ZOR_SUCCESS);
            EXPECT_EQ(Word(c.word), 0xC0DE);
            EXPECT_EQ(nvm.writes, 1);
            EXPECT_EQ(nvm.checksumUpdates, 1);
        }
        closeAdapter();
    }
}

TEST_F(NvmConfigWords, BootAgentKindByClassification) {
    const std::pair<KOR_MAC_TYPE, uint32_t> cases[] = {{kClass8, 7}, {kClass13, 7}, {kClass14, 7}, {kClass18, 7},
                                                       {kClass7, 3}, {kClass9, 3},  {kClass16, 3}};
    for (auto [mac, kind] : cases) {
        Open(mac, 0);
        uint32_t got = 0;
        ASSERT_EQ(_ZorGetBootAgentKind(handle, &got), ZOR_SUCCESS) << mac;
        EXPECT_EQ(got, kind) << mac;
        closeAdapter();
    }
    Open(kClass3, 0);
    uint32_t got = 0;
    EXPECT_EQ(_ZorGetBootAgentKind(handle, &got), ZorStatusValue(ZOR_UNSUPPORTED_FEATURE));
}

// Bits 10-12 of the port's first setup word; the other bits stay.
TEST_F(NvmConfigWords, BootProtocolBitsOfTheFirstSetupWord) {
    const std::pair<uint32_t, uint16_t> kinds[] = {{1, 0x400}, {2, 0x1400}, {4, 0x800}, {8, 0x1800}};
    const struct {
        KOR_MAC_TYPE mac;
        uint8_t port;
        uint32_t word;
    } layouts[] = {{kClass7, 0, 0x30}, {kClass7, 1, 0x34}, {kClass17, 1, 0x301}};  // 100G: word 0x30 = 0x300
    for (const auto& l : layouts) {
        SCOPED_TRACE(testing::Message() << std::hex << l.mac << " port " << (int)l.port);
        Open(l.mac, l.port);
        if (l.word >= 0x300)
            Word(0x30) = 0x300;
        Word(l.word) = 0xE3FF;
        for (auto [kind, bits] : kinds) {
            ASSERT_EQ(_ZorSetBootProtocolBits(handle, kind), ZOR_SUCCESS) << kind;
            EXPECT_EQ(Word(l.word), (uint16_t)(0xE3FF | bits)) << kind;
        }
        EXPECT_EQ(_ZorSetBootProtocolBits(handle, 3), ZorStatusValue(ZOR_BAD_PARAMETER));
        g_mediaType = 1;
        EXPECT_EQ(_ZorSetBootProtocolBits(handle, 1), ZorStatusValue(ZOR_UNSUPPORTED_FEATURE)) << "not copper";
        EXPECT_EQ(Word(l.word), (uint16_t)(0xE3FF | 0x1800));
        closeAdapter();
    }
    for (KOR_MAC_TYPE mac : {kClass14, kClass16, kClass18}) {
        Open(mac, 0);
        EXPECT_EQ(_ZorSetBootProtocolBits(handle, 1), ZorStatusValue(ZOR_UNSUPPORTED_FEATURE)) << mac;
        EXPECT_EQ(nvm.writes, 0);
        closeAdapter();
    }
}

}  // namespace
