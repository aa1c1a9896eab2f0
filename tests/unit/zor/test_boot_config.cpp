// The boot-configuration words on a stand-in adapter of each family: the handle, the setup
// word layouts and boot types, the boot-control test, the alternate and SAN MAC blocks with
// the world wide names, the FCoE target table and the iSCSI boot block with its port records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "vosk_mac_types.h"
#include "vexa_mac_types.h"
#include "zor.h"
#include "host/host.h"
#include "host_fixture.h"
#include "kor_adapter_modules.h"
#include "kor_ops_logic.h"
#include "zor_adapter_fixture.h"

using namespace zortest;

namespace {

constexpr KOR_MAC_TYPE kPlainMacType = 0x10001;  // no buffered NVM access

class BootConfig : public ZorAdapterTest {
protected:
    // An adapter of the module's family with an NVM of 4096 words, all 0.
    void Open(KOR_MODULE_ID module, uint8_t function = 0, KOR_MAC_TYPE macType = kPlainMacType) {
        nvm = FakeNvm{};
        nvm.words.assign(0x1000, 0);
        open(macType, module, function);
        ASSERT_EQ(BcfInitializeHandle(handle, &bcf), BCF_SUCCESS);
    }
    void TearDown() override {
        BcfReleaseHandle(&bcf);
        ZorAdapterTest::TearDown();
    }
    uint16_t& Word(uint32_t i) { return nvm.words.at(i); }
    // An iSCSI block of `size` at 0x200 behind the family's pointer word.
    void PutIscsiBlock(uint16_t size) {
        Word(bcf.Family == BCF_FAMILY_GIGABIT ? 0x3D : 0x17) = 0x200;
        Word(0x200) = 0x5369;
        Word(0x201) = size;
        Word(BCF_WORD_BOOT_CAPABILITIES) |= BCF_CAP_ISCSI;
    }

    BCF_HANDLE bcf = {};
};

TEST_F(BootConfig, HandlesTakeTheFamilyFromTheClaimingModuleAndThePortFromTheFunction) {
    const struct {
        KOR_MODULE_ID module;
        uint8_t function;
        KOR_MAC_TYPE macType;
        uint32_t family;
        uint32_t port;
    } cases[] = {
        {KOR_TREMIX_MODULE_ID, 1, kPlainMacType, BCF_FAMILY_GIGABIT, 1},
        {KOR_PARVOX_MODULE_ID, 3, kPlainMacType, BCF_FAMILY_10G, 3},
        {KOR_SELK_MODULE_ID, 2, kPlainMacType, BCF_FAMILY_40G, 2},
        {KOR_VEXA_MODULE_ID, 0, kPlainMacType, BCF_FAMILY_100G, 0},
        {KOR_TREMIX_MODULE_ID, 1, 57, BCF_FAMILY_GIGABIT, 0},  // a one-port MAC type
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        Open(c.module, c.function, c.macType);
        EXPECT_EQ(bcf.Family, c.family);
        EXPECT_EQ(bcf.Port, c.port);
        EXPECT_EQ(bcf.Adapter, handle);
        closeAdapter();
    }
    nvm.claim = false;  // no module claims the location
    nvm.words.assign(16, 0);
    open(kPlainMacType, KOR_TREMIX_MODULE_ID);
    BCF_HANDLE unclaimed = {};
    EXPECT_EQ(BcfInitializeHandle(handle, &unclaimed), BCF_NOT_SUPPORTED);
    EXPECT_EQ(BcfInitializeHandle(nullptr, &unclaimed), BCF_BAD_ARGUMENT);
}

// The setup word of every layout, and a boot type set and read back through it.
TEST_F(BootConfig, SetupWordLayoutsAndBootTypeRoundTrips) {
    const struct {
        KOR_MODULE_ID module;
        uint8_t function;
        KOR_MAC_TYPE macType;
        uint16_t base;  // word 0x30
        uint32_t address;
    } layouts[] = {
        {KOR_TREMIX_MODULE_ID, 0, kPlainMacType, 0, 0x30},    {KOR_TREMIX_MODULE_ID, 1, kPlainMacType, 0, 0x34},
        {KOR_PARVOX_MODULE_ID, 2, kPlainMacType, 0, 0x38},    {KOR_PARVOX_MODULE_ID, 3, kPlainMacType, 0, 0x3A},
        {KOR_PARVOX_MODULE_ID, 1, 0x30007, 0x400, 0x401},     {KOR_SELK_MODULE_ID, 1, kPlainMacType, 0x400, 0x402},
        {KOR_VEXA_MODULE_ID, 1, kPlainMacType, 0x400, 0x401},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(testing::Message() << l.module << " port " << (int)l.function);
        Open(l.module, l.function, l.macType);
        Word(0x30) = l.base;
        Word(BCF_WORD_BOOT_CAPABILITIES) = BCF_CAP_PXE | BCF_CAP_FCOE;
        uint32_t address = 0;
        ASSERT_EQ(BcfGetSetupWordAddress(&bcf, &address), BCF_SUCCESS);
        EXPECT_EQ(address, l.address);
        Word(address) = 0xA8F1;  // other bits stay; setup 1, no boot
        uint32_t type = 99;
        ASSERT_EQ(BcfGetBootType(&bcf, &type), BCF_SUCCESS);
        EXPECT_EQ(type, BCF_BOOT_NONE);
        ASSERT_EQ(BcfSetBootType(&bcf, BCF_BOOT_PXE), BCF_SUCCESS);
        EXPECT_EQ(Word(address), 0xA8F0);
        ASSERT_EQ(BcfGetBootType(&bcf, &type), BCF_SUCCESS);
        EXPECT_EQ(type, BCF_BOOT_PXE);
        ASSERT_EQ(BcfSetBootType(&bcf, BCF_BOOT_FCOE), BCF_SUCCESS);
        ASSERT_EQ(BcfGetBootType(&bcf, &type), BCF_SUCCESS);
        EXPECT_EQ(type, BCF_BOOT_FCOE);
        EXPECT_EQ(nvm.checksumUpdates, 2);
        // Without the FCoE capability setup 4 means nothing and cannot be set.
        Word(BCF_WORD_BOOT_CAPABILITIES) = BCF_CAP_PXE;
        ASSERT_EQ(BcfGetBootType(&bcf, &type), BCF_SUCCESS);
        EXPECT_EQ(type, BCF_BOOT_NONE);
        EXPECT_EQ(BcfSetBootType(&bcf, BCF_BOOT_FCOE), BCF_BAD_ARGUMENT);
        closeAdapter();
    }
    Open(KOR_TREMIX_MODULE_ID, 4);
    uint32_t address = 0;
    EXPECT_EQ(BcfGetSetupWordAddress(&bcf, &address), BCF_ACCESS_FAILED) << "port 4 has no setup word";
}

TEST_F(BootConfig, BootControlFollowsTheLockBitWhenTheControlWordAsksForIt) {
    const struct {
        uint16_t pointer;
        uint16_t control;
        bool hasRegister;
        uint32_t reg;
        bool allowed;
    } cases[] = {
        {0, 0x5, true, 0x8, true},       // no pointer
        {0x7FFF, 0x5, true, 0x8, true},  // low 15 bits all set
        {0x300, 0x0, true, 0x8, true},   // the control word does not ask
        {0x300, 0x1, true, 0x8, false},  // bit 0 asks; locked
        {0x300, 0x4, true, 0x8, false},  // bit 2 asks; locked
        {0x300, 0x4, true, 0x7, true},   // not locked
        {0x300, 0x1, false, 0, true},    // the register cannot be read
    };
    Open(KOR_SELK_MODULE_ID);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pointer << " " << c.control << " " << c.reg);
        Word(BCF_WORD_BOOT_CONTROL_POINTER) = c.pointer;
        Word(0x303) = c.control;
        nvm.registers.clear();
        if (c.hasRegister) {
            nvm.registers[BCF_REG_BOOT_CONTROL] = c.reg;
        }
        EXPECT_EQ(BcfIsBootControlAllowed(&bcf), c.allowed);
    }
}

// The alternate and SAN MAC blocks and the names made from them, on each family that has them.
TEST_F(BootConfig, SanMacAndWorldWideNamesRoundTrip) {
    for (KOR_MODULE_ID module : {KOR_TREMIX_MODULE_ID, KOR_PARVOX_MODULE_ID, KOR_SELK_MODULE_ID, KOR_VEXA_MODULE_ID}) {
        SCOPED_TRACE(module);
        Open(module, 1);
        const uint8_t factory[6] = {0x02, 0x00, 0x1A, 0x00, 0x00, 0x08};
        const uint8_t moved[6] = {0x02, 0x00, 0x1A, 0x00, 0x00, 0x99};
        uint8_t mac[6] = {};
        EXPECT_EQ(BcfReadSanMac(&bcf, mac), BCF_NOT_PRESENT) << "no SAN bit in word 0x33";
        EXPECT_EQ(BcfWriteSanMac(&bcf, factory), BCF_BAD_ARGUMENT);
        Word(BCF_WORD_BOOT_CAPABILITIES) = BCF_CAP_SAN;
        EXPECT_EQ(BcfReadSanMac(&bcf, mac), BCF_NOT_PRESENT) << "no block pointer";
        Word(BCF_WORD_ALT_MAC_POINTER) = 0x300;
        Word(BCF_WORD_SAN_MAC_POINTER) = 0x320;
        for (uint32_t i = 0x300; i < 0x330; ++i) {
            Word(i) = 0xFFFF;
        }
        ASSERT_EQ(BcfWriteSanMac(&bcf, factory), BCF_SUCCESS);
        EXPECT_EQ(Word(0x323), 0x0002) << "port 1 takes the second slot, first byte low";
        EXPECT_EQ(Word(0x325), 0x0800);
        EXPECT_EQ(BcfReadAlternateMac(&bcf, mac), BCF_NOT_SET);
        char text[24] = {};
        EXPECT_EQ(BcfGetWwpnText(&bcf, text), BCF_NOT_SET) << "no prefix and no moved SAN MAC";

        // Twice: the alternate slot keeps the factory SAN MAC of before the first call.
        ASSERT_EQ(BcfSetSanMacKeepingAlternate(&bcf, moved), BCF_SUCCESS);
        ASSERT_EQ(BcfSetSanMacKeepingAlternate(&bcf, moved), BCF_SUCCESS);
        ASSERT_EQ(BcfReadAlternateMac(&bcf, mac), BCF_SUCCESS);
        EXPECT_EQ(memcmp(mac, factory, 6), 0);
        ASSERT_EQ(BcfGetFcoeMac(&bcf, mac), BCF_SUCCESS);
        EXPECT_EQ(memcmp(mac, factory, 6), 0) << "the alternate MAC when set";
        ASSERT_EQ(BcfGetWwpnText(&bcf, text), BCF_SUCCESS);
        EXPECT_STREQ(text, "20:00:02:00:1A:00:00:99");
        ASSERT_EQ(BcfGetWwnnText(&bcf, text), BCF_SUCCESS);
        EXPECT_STREQ(text, "10:00:02:00:1A:00:00:99");

        const int writes = nvm.writes;
        EXPECT_EQ(BcfSetWwpnText(&bcf, "21:00:02:00:1A:00:00:98"), BCF_BAD_ARGUMENT) << "not the SAN MAC";
        EXPECT_EQ(nvm.writes, writes);
        ASSERT_EQ(BcfSetWwpnText(&bcf, "21:05:02:00:1A:00:00:99"), BCF_SUCCESS);
        EXPECT_EQ(Word(0x308), 0x2105);
        ASSERT_EQ(BcfGetWwpnText(&bcf, text), BCF_SUCCESS);
        EXPECT_STREQ(text, "21:05:02:00:1A:00:00:99");

        ASSERT_EQ(BcfRestoreSanMacAndClear(&bcf), BCF_SUCCESS);
        ASSERT_EQ(BcfReadSanMac(&bcf, mac), BCF_SUCCESS);
        EXPECT_EQ(memcmp(mac, factory, 6), 0);
        EXPECT_EQ(BcfReadAlternateMac(&bcf, mac), BCF_NOT_SET);
        closeAdapter();
    }
}

TEST_F(BootConfig, DefaultNamesComparisonsAndPrefixes) {
    Open(KOR_SELK_MODULE_ID);
    const uint8_t factory[6] = {0x02, 0x00, 0x5A, 0x00, 0x00, 0x01};
    const uint8_t moved[6] = {0x02, 0x00, 0x5A, 0x00, 0x00, 0x77};
    char text[24] = {};
    EXPECT_EQ(BcfGetDefaultWwpnText(&bcf, text), BCF_BAD_ARGUMENT) << "no SAN bit";
    Word(BCF_WORD_BOOT_CAPABILITIES) = BCF_CAP_SAN;
    Word(BCF_WORD_ALT_MAC_POINTER) = 0x300;
    Word(BCF_WORD_SAN_MAC_POINTER) = 0x320;
    for (uint32_t i = 0x300; i < 0x330; ++i) {
        Word(i) = 0xFFFF;
    }
    ASSERT_EQ(BcfWriteSanMac(&bcf, factory), BCF_SUCCESS);
    uint8_t san[6] = {};
    EXPECT_EQ(BcfCompareAlternateWithSanMac(&bcf, san), BCF_SUCCESS) << "no alternate: they differ";
    EXPECT_EQ(memcmp(san, factory, 6), 0);
    ASSERT_EQ(BcfGetDefaultWwnnText(&bcf, text), BCF_SUCCESS);
    EXPECT_STREQ(text, "10:00:02:00:5A:00:00:01");

    ASSERT_EQ(BcfWriteAlternateMac(&bcf, factory), BCF_SUCCESS);
    EXPECT_EQ(BcfCompareAlternateWithSanMac(&bcf, san), BCF_NOT_SET) << "equal";
    ASSERT_EQ(BcfSetSanMac(&bcf, moved), BCF_SUCCESS);
    uint8_t mac[6] = {};
    ASSERT_EQ(BcfReadAlternateMac(&bcf, mac), BCF_SUCCESS);
    EXPECT_EQ(memcmp(mac, factory, 6), 0) << "the alternate slot is left alone";
    ASSERT_EQ(BcfGetDefaultWwpnText(&bcf, text), BCF_SUCCESS);
    EXPECT_STREQ(text, "20:00:02:00:5A:00:00:01") << "the FCoE MAC is the alternate one";

    ASSERT_EQ(BcfSetWwnnText(&bcf, "11:22:02:00:5A:00:00:77"), BCF_SUCCESS);
    EXPECT_EQ(Word(0x307), 0x1122);
    ASSERT_EQ(BcfClearWwnnPrefix(&bcf), BCF_SUCCESS);
    EXPECT_EQ(Word(0x307), 0xFFFF);
    ASSERT_EQ(BcfGetWwnnText(&bcf, text), BCF_SUCCESS);
    EXPECT_STREQ(text, "10:00:02:00:5A:00:00:77") << "the default prefix: the SAN MAC moved off the alternate";

    ASSERT_EQ(BcfRestoreSanMac(&bcf), BCF_SUCCESS);
    ASSERT_EQ(BcfReadSanMac(&bcf, mac), BCF_SUCCESS);
    EXPECT_EQ(memcmp(mac, factory, 6), 0);
    ASSERT_EQ(BcfReadAlternateMac(&bcf, mac), BCF_SUCCESS) << "kept";
}

TEST_F(BootConfig, IscsiBlockAddressAndHeaderNeedTheCapability) {
    Open(KOR_TREMIX_MODULE_ID);
    PutIscsiBlock(900);
    Word(BCF_WORD_BOOT_CAPABILITIES) = 0;
    uint32_t address = 0;
    EXPECT_EQ(BcfGetIscsiBlockAddress(&bcf, &address), BCF_ACCESS_FAILED);
    Word(BCF_WORD_BOOT_CAPABILITIES) = BCF_CAP_ISCSI_BLOCK;
    ASSERT_EQ(BcfGetIscsiBlockAddress(&bcf, &address), BCF_SUCCESS);
    EXPECT_EQ(address, 0x200u);
    Word(0x200 + 147) = 0xBEEF;
    uint16_t header[BCF_ISCSI_HEADER_WORDS] = {};
    ASSERT_EQ(BcfReadIscsiBlockHeader(&bcf, header), BCF_SUCCESS);
    EXPECT_EQ(header[0], 0x5369);
    EXPECT_EQ(header[147], 0xBEEF);
}

TEST(BootConfigChecks, ValueRules) {
    EXPECT_TRUE(_BcfIsValidAddressText("10.0.0.1"));
    EXPECT_FALSE(_BcfIsValidAddressText("10.0.0.256"));
    EXPECT_TRUE(_BcfIsValidNetmaskText("255.255.240.0"));
    EXPECT_FALSE(_BcfIsValidNetmaskText("255.0.255.0"));
    EXPECT_TRUE(_BcfIsValidShortNameText(std::string(127, 'a').c_str()));
    EXPECT_FALSE(_BcfIsValidShortNameText(std::string(128, 'a').c_str()));
    EXPECT_TRUE(_BcfIsValidIscsiNameText(std::string(223, 'b').c_str()));
    EXPECT_FALSE(_BcfIsValidIscsiNameText(std::string(224, 'b').c_str()));
    EXPECT_FALSE(_BcfIsValidFcoeTargetId(0));
    EXPECT_TRUE(_BcfIsValidFcoeTargetId(4093));
    EXPECT_FALSE(_BcfIsValidFcoeTargetId(4094));
    EXPECT_TRUE(_BcfIsValidFcoeOrder(4));
    EXPECT_FALSE(_BcfIsValidFcoeOrder(5));
    EXPECT_TRUE(_BcfIsValidPortNumber(1024));
    EXPECT_FALSE(_BcfIsValidPortNumber(1023));
}

TEST_F(BootConfig, FcoeTargetTableNeedsTheBlockSignature) {
    Open(KOR_PARVOX_MODULE_ID, 1);
    uint16_t table[BCF_FCOE_TABLE_WORDS] = {};
    EXPECT_EQ(BcfReadFcoeTargetTable(&bcf, table), BCF_BAD_ARGUMENT) << "no SAN bit";
    Word(BCF_WORD_BOOT_CAPABILITIES) = BCF_CAP_SAN;
    Word(0x17) = 0x200;
    EXPECT_EQ(BcfReadFcoeTargetTable(&bcf, table), BCF_BAD_ARGUMENT) << "no signature";
    Word(0x200) = 0x5369;
    for (uint32_t i = 0; i < BCF_FCOE_TABLE_WORDS; ++i) {
        table[i] = (uint16_t)(0x100 + i);
    }
    ASSERT_EQ(BcfWriteFcoeTargetTable(&bcf, table), BCF_SUCCESS);
    EXPECT_EQ(Word(0x200 + 672), 0x100) << "port 1's table";
    EXPECT_EQ(Word(0x200 + 672 + 35), 0x123);
    uint16_t back[BCF_FCOE_TABLE_WORDS] = {};
    ASSERT_EQ(BcfReadFcoeTargetTable(&bcf, back), BCF_SUCCESS);
    EXPECT_EQ(memcmp(back, table, sizeof table), 0);
    EXPECT_EQ(nvm.checksumUpdates, 1);
}

TEST_F(BootConfig, IscsiBlockPresenceBySizeCodeAndPort) {
    const struct {
        uint16_t pointer;
        uint16_t size;
        uint8_t port;
        bool present;
    } cases[] = {
        {0x200, 900, 0, true},  {0x200, 900, 1, false},  {0x200, 1504, 1, true}, {0x200, 1504, 2, false},
        {0x200, 2712, 3, true}, {0x200, 1000, 0, false}, {0x30, 2712, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " port " << (int)c.port << " at " << c.pointer);
        Open(KOR_TREMIX_MODULE_ID, c.port);
        Word(0x3D) = c.pointer;
        Word(c.pointer) = 0x5369;
        Word(c.pointer + 1) = c.size;
        EXPECT_EQ(BcfIsIscsiBlockPresent(&bcf), c.present);
        closeAdapter();
    }
    Open(KOR_VEXA_MODULE_ID);
    bool present = true;
    uint32_t address = 0;
    uint16_t size = 0;
    EXPECT_EQ(BcfFindIscsiBlock(&bcf, &present, &address, &size), BCF_NOT_PRESENT) << "no block on 100-gigabit";
}

// The option-ROM version words, the initiator name and port-record fields through the block of
// each family that has one.
TEST_F(BootConfig, IscsiBlockRoundTrips) {
    for (KOR_MODULE_ID module : {KOR_TREMIX_MODULE_ID, KOR_PARVOX_MODULE_ID, KOR_SELK_MODULE_ID}) {
        SCOPED_TRACE(module);
        Open(module, 1);
        EXPECT_EQ(BcfSetOromVersion(&bcf, 0x01020304), BCF_NOT_SUPPORTED) << "no block yet";
        PutIscsiBlock(2712);
        ASSERT_EQ(BcfSetOromVersion(&bcf, 0x01020304), BCF_SUCCESS);
        EXPECT_EQ(Word(0x200 + 131), 0x0102);
        EXPECT_EQ(Word(0x200 + 132), 0x0304);
        uint32_t version = 0;
        ASSERT_EQ(BcfGetOromVersion(&bcf, &version), BCF_SUCCESS);
        EXPECT_EQ(version, 0x01020304u);

        ASSERT_EQ(BcfSetInitiatorName(&bcf, "iqn.2026-12.host:boot"), BCF_SUCCESS);
        EXPECT_EQ(Word(0x203), 'i' | 'q' << 8);
        char name[224] = {};
        ASSERT_EQ(BcfGetInitiatorName(&bcf, sizeof name, name), BCF_SUCCESS);
        EXPECT_STREQ(name, "iqn.2026-12.host:boot");
        EXPECT_EQ(BcfGetInitiatorName(&bcf, 5, name), BCF_BAD_ARGUMENT) << "no room for the name";
        EXPECT_EQ(BcfSetInitiatorName(&bcf, "bad name"), BCF_BAD_ARGUMENT);

        const uint32_t record = 0x200 + 148 + 302;  // port 1
        ASSERT_EQ(BcfSetPortNumber(&bcf, 3260), BCF_SUCCESS);
        EXPECT_EQ(Word(record + 10), 3260);
        EXPECT_EQ(BcfSetPortNumber(&bcf, 1023), BCF_BAD_ARGUMENT);
        ASSERT_EQ(BcfSetPortAddressA(&bcf, "192.168.7.20"), BCF_SUCCESS);
        EXPECT_EQ(Word(record + 1), 0x0714) << "low byte first";
        EXPECT_EQ(Word(record + 2), 0xC0A8);
        char address[16] = {};
        ASSERT_EQ(BcfGetPortAddressA(&bcf, sizeof address, address), BCF_SUCCESS);
        EXPECT_STREQ(address, "192.168.7.20");
        ASSERT_EQ(BcfSetPortTargetName(&bcf, "iqn.2026-12.target"), BCF_SUCCESS);
        char target[224] = {};
        ASSERT_EQ(BcfGetPortTargetName(&bcf, sizeof target, target), BCF_SUCCESS);
        EXPECT_STREQ(target, "iqn.2026-12.target");
        uint16_t number = 0;
        ASSERT_EQ(BcfGetPortNumber(&bcf, &number), BCF_SUCCESS);
        EXPECT_EQ(number, 3260);
        closeAdapter();
    }
}

TEST_F(BootConfig, SecretsAreCheckedAndAnEmptyOneClearsTheField) {
    Open(KOR_PARVOX_MODULE_ID);
    PutIscsiBlock(2712);
    char secret[17] = {};
    const struct {
        const char* text;
        BCF_STATUS status;
    } cases[] = {
        {"abcdefghijk", BCF_BAD_ARGUMENT},        // 11 characters
        {"abcdefghijklmnopq", BCF_BAD_ARGUMENT},  // 17
        {"abcdef ghijklm", BCF_BAD_ARGUMENT},     // a blank
        {"abcdefghijkl", BCF_SUCCESS},            // 12
        {"abcdefghijklmnop", BCF_SUCCESS},        // 16
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BcfSetPortSecretA(&bcf, c.text), c.status);
    }
    ASSERT_EQ(BcfGetPortSecretA(&bcf, sizeof secret, secret), BCF_SUCCESS);
    EXPECT_STREQ(secret, "abcdefghijklmnop");
    EXPECT_EQ(BcfGetPortSecretA(&bcf, 16, secret), BCF_BAD_ARGUMENT) << "no room for the terminator";
    ASSERT_EQ(BcfSetPortSecretB(&bcf, "Secret-B.1234"), BCF_SUCCESS);
    ASSERT_EQ(BcfSetPortSecretA(&bcf, ""), BCF_SUCCESS);
    ASSERT_EQ(BcfGetPortSecretA(&bcf, sizeof secret, secret), BCF_SUCCESS);
    EXPECT_STREQ(secret, "");
    ASSERT_EQ(BcfGetPortSecretB(&bcf, sizeof secret, secret), BCF_SUCCESS);
    EXPECT_STREQ(secret, "Secret-B.1234");
}

// The port record kept after a read belongs to the adapter, not to the handle record: another
// handle of the same adapter is served from it, the handle's release drops it, and a handle
// record reused for another adapter never sees the first one's record.
TEST_F(BootConfig, ThePortRecordKeptAfterAReadBelongsToItsAdapter) {
    Open(KOR_PARVOX_MODULE_ID);
    PutIscsiBlock(2712);
    ASSERT_EQ(BcfSetPortSecretA(&bcf, "first-secret"), BCF_SUCCESS);
    char secret[17] = {};
    ASSERT_EQ(BcfGetPortSecretA(&bcf, sizeof secret, secret), BCF_SUCCESS);
    int reads = nvm.singleReads;
    const BCF_HANDLE copy = bcf;
    ASSERT_EQ(BcfGetPortSecretA(&copy, sizeof secret, secret), BCF_SUCCESS);
    EXPECT_EQ(nvm.singleReads, reads) << "the same adapter's record, kept";

    BcfReleaseHandle(&bcf);
    reads = nvm.singleReads;
    ASSERT_EQ(BcfGetPortSecretA(&bcf, sizeof secret, secret), BCF_SUCCESS);
    EXPECT_GT(nvm.singleReads, reads) << "released: read again from the NVM";

    // The same handle record, now for a second adapter whose record holds another secret.
    const uint32_t record = 0x200 + 148;
    KorAdapter* second = nullptr;
    KOR_DEVICE_LOCATION location = {};
    location.Bus = 0x42;
    location.DeviceFunction = 1;  // device 1, function 0: port 0 as well
    ASSERT_EQ(_KorAllocateAdapter(location, &second), 0u);
    second->ValidStamp = _KorGetAdapterStamp(second);
    second->MacType = kPlainMacType;
    second->Operations = adapter->Operations;
    BCF_HANDLE& reused = bcf;
    ASSERT_EQ(BcfInitializeHandle(second, &reused), BCF_SUCCESS);
    // Both stand-ins share one NVM: change the stored secret behind the library's back.
    Word(record + 139) = 'o' | 't' << 8;
    ASSERT_EQ(BcfGetPortSecretA(&reused, sizeof secret, secret), BCF_SUCCESS);
    EXPECT_STREQ(secret, "otrst-secret") << "the second adapter's own record";
    BcfReleaseHandle(&reused);
    _KorFreeAdapter(second);

    // The first adapter released without a word to the library, and its record taken by an
    // adapter elsewhere (the same record now describing another location, as a released
    // record the allocator hands out again does): that one reads its own record, not the
    // bytes kept for the first.
    Word(record + 139) = 'f' | 'i' << 8;
    ASSERT_EQ(BcfInitializeHandle(adapter, &bcf), BCF_SUCCESS);
    ASSERT_EQ(BcfGetPortSecretA(&bcf, sizeof secret, secret), BCF_SUCCESS);
    ASSERT_STREQ(secret, "first-secret");
    adapter->Location.Bus = 0x43;
    adapter->ValidStamp = _KorGetAdapterStamp(adapter);
    Word(record + 139) = 0;  // the other adapter's NVM stores no secret
    ASSERT_EQ(BcfGetPortSecretA(&bcf, sizeof secret, secret), BCF_SUCCESS);
    EXPECT_STREQ(secret, "") << "another adapter behind the same record";
}

// The remaining fields of a port record: where each lies, what its setter refuses.
TEST_F(BootConfig, PortRecordFieldsRoundTrip) {
    Open(KOR_PARVOX_MODULE_ID, 1);
    PutIscsiBlock(2712);
    const uint32_t record = 0x200 + 148 + 302;  // port 1
    const struct {
        BCF_STATUS (*set)(const BCF_HANDLE*, const char*);
        BCF_STATUS (*get)(const BCF_HANDLE*, uint32_t, char*);
        uint32_t byte;
        const char* good;
        const char* bad;
    } addresses[] = {
        {BcfSetPortNetmask, BcfGetPortNetmask, 6, "255.255.240.0", "255.0.255.0"},
        {BcfSetPortAddressB, BcfGetPortAddressB, 10, "10.1.2.3", "10.1.2.300"},
        {BcfSetPortAddressC, BcfGetPortAddressC, 16, "172.16.0.9", "172.16.0"},
    };
    for (const auto& a : addresses) {
        SCOPED_TRACE(a.good);
        ASSERT_EQ(a.set(&bcf, a.good), BCF_SUCCESS);
        const uint32_t value = _ZorParseIpv4(a.good);
        EXPECT_EQ(Word(record + a.byte / 2), (uint16_t)value) << "low byte first";
        EXPECT_EQ(Word(record + a.byte / 2 + 1), (uint16_t)(value >> 16));
        char text[16] = {};
        EXPECT_EQ(a.get(&bcf, 15, text), BCF_BAD_ARGUMENT) << "an address getter needs 16 bytes";
        ASSERT_EQ(a.get(&bcf, sizeof text, text), BCF_SUCCESS);
        EXPECT_STREQ(text, a.good);
        const int writes = nvm.writes;
        EXPECT_EQ(a.set(&bcf, a.bad), BCF_BAD_ARGUMENT);
        EXPECT_EQ(nvm.writes, writes);
    }

    Word(record) = 0xFF00;   // the count field byte and the flags byte
    BcfReleaseHandle(&bcf);  // changed behind the library's back: no kept record
    bool on = false;
    ASSERT_EQ(BcfSetPortFlag1(&bcf, true), BCF_SUCCESS);
    EXPECT_EQ(Word(record), 0xFF02);
    ASSERT_EQ(BcfSetPortFlag0(&bcf, true), BCF_SUCCESS);
    ASSERT_EQ(BcfSetPortFlag1(&bcf, false), BCF_SUCCESS);
    EXPECT_EQ(Word(record), 0xFF01);
    ASSERT_EQ(BcfGetPortFlag0(&bcf, &on), BCF_SUCCESS);
    EXPECT_TRUE(on);
    ASSERT_EQ(BcfGetPortFlag1(&bcf, &on), BCF_SUCCESS);
    EXPECT_FALSE(on);

    // The mode field is stored as (value - 1) & 3 in bits 4-5, the count as value * 4 + 1.
    const std::pair<uint32_t, uint16_t> modes[] = {{1, 0x00}, {2, 0x10}, {3, 0x20}, {0, 0x30}};
    for (auto [value, bits] : modes) {
        ASSERT_EQ(BcfSetPortModeField(&bcf, value), BCF_SUCCESS);
        EXPECT_EQ(Word(record), 0xFF01 | bits) << value;
    }
    EXPECT_EQ(BcfSetPortModeField(&bcf, 4), BCF_BAD_ARGUMENT);
    ASSERT_EQ(BcfSetPortCountField(&bcf, 5), BCF_SUCCESS);
    EXPECT_EQ(Word(record), 0x1531);
    EXPECT_EQ(BcfSetPortCountField(&bcf, 64), BCF_BAD_ARGUMENT) << "does not fit the byte";

    ASSERT_EQ(BcfSetPortByteValue(&bcf, 0x5A), BCF_SUCCESS);
    EXPECT_EQ(Word(record + 7), 0x005A);
    uint8_t byte = 0;
    ASSERT_EQ(BcfGetPortByteValue(&bcf, &byte), BCF_SUCCESS);
    EXPECT_EQ(byte, 0x5A);

    bool set = true;
    ASSERT_EQ(BcfIsPortControlValueSet(&bcf, &set), BCF_SUCCESS);
    EXPECT_FALSE(set);
    ASSERT_EQ(BcfSetPortControlValue(&bcf, 0x1234), BCF_SUCCESS);
    EXPECT_EQ(Word(record + 212), 0x1234);
    ASSERT_EQ(BcfIsPortControlValueSet(&bcf, &set), BCF_SUCCESS);
    EXPECT_TRUE(set);
    ASSERT_EQ(BcfClearPortControlValue(&bcf), BCF_SUCCESS);
    EXPECT_EQ(Word(record + 212), 0);

    ASSERT_EQ(BcfSetPortShortName(&bcf, "boot-disk.1"), BCF_SUCCESS);
    EXPECT_EQ(Word(record + 148), 'b' | 'o' << 8);
    char name[128] = {};
    ASSERT_EQ(BcfGetPortShortName(&bcf, sizeof name, name), BCF_SUCCESS);
    EXPECT_STREQ(name, "boot-disk.1");
    EXPECT_EQ(BcfSetPortShortName(&bcf, std::string(128, 'a').c_str()), BCF_BAD_ARGUMENT);
    EXPECT_EQ(BcfSetPortShortName(&bcf, "has space"), BCF_BAD_ARGUMENT);
    ASSERT_EQ(BcfSetPortShortName(&bcf, "b"), BCF_SUCCESS);
    EXPECT_EQ(Word(record + 148), 'b') << "the old name's rest is cleared";
}

// Authentication levels in bits 2-3 of the flags byte and the mutual switch between them.
TEST_F(BootConfig, PortAuthenticationLevels) {
    Open(KOR_TREMIX_MODULE_ID, 0);
    PutIscsiBlock(900);
    const uint32_t record = 0x200 + 148;
    EXPECT_EQ(BcfSetPortAuthLevel(&bcf, 3), BCF_BAD_ARGUMENT);
    const struct {
        uint16_t stored;  // the level before
        bool on;
        BCF_STATUS result;
        uint16_t after;
    } cases[] = {
        {1, true, BCF_SUCCESS, 2},      {2, false, BCF_SUCCESS, 1}, {2, true, BCF_SUCCESS, 2},
        {0, true, BCF_BAD_ARGUMENT, 0}, {0, false, BCF_SUCCESS, 0}, {3, true, BCF_ACCESS_FAILED, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " " << c.on);
        Word(record) = (uint16_t)(0x4001 | c.stored << 2);
        BcfReleaseHandle(&bcf);  // the record changed behind the library's back
        EXPECT_EQ(BcfSetPortAuthMutual(&bcf, c.on), c.result);
        EXPECT_EQ(Word(record), (uint16_t)(0x4001 | c.after << 2)) << "the other bits stay";
        bool enabled = false, mutual = false;
        ASSERT_EQ(BcfIsPortAuthEnabled(&bcf, &enabled), BCF_SUCCESS);
        ASSERT_EQ(BcfIsPortAuthMutual(&bcf, &mutual), BCF_SUCCESS);
        EXPECT_EQ(enabled, c.after == 1 || c.after == 2);
        EXPECT_EQ(mutual, c.after == 2);
    }
    ASSERT_EQ(BcfSetPortAuthLevel(&bcf, 1), BCF_SUCCESS);
    EXPECT_EQ(Word(record), 0x4005);
}

// The entries of a port's FCoE target table, each changed in place.
TEST_F(BootConfig, FcoeTargetEntriesRoundTrip) {
    Open(KOR_PARVOX_MODULE_ID, 0);
    Word(BCF_WORD_BOOT_CAPABILITIES) = BCF_CAP_SAN;
    Word(0x17) = 0x200;
    Word(0x200) = 0x5369;
    const uint32_t table = 0x200 + 370;
    const uint32_t entry2 = table + 4 + 8;  // header 4 words, an entry 8
    Word(entry2 + 7) = 0xBEEF;              // the bytes the library leaves alone

    ASSERT_EQ(BcfSetFcoeTargetWwpn(&bcf, 2, "20:00:00:1b:21:0a:0b:0c"), BCF_SUCCESS);
    EXPECT_EQ(Word(entry2), 0x0020);
    EXPECT_EQ(Word(entry2 + 3), 0x0C0B);
    char text[24] = "untouched";
    EXPECT_EQ(BcfGetFcoeTargetWwpn(&bcf, 2, 23, text), BCF_ACCESS_FAILED);
    EXPECT_STREQ(text, "untouched");
    ASSERT_EQ(BcfGetFcoeTargetWwpn(&bcf, 2, sizeof text, text), BCF_SUCCESS);
    EXPECT_STREQ(text, "20:00:00:1B:21:0A:0B:0C");
    const int writes = nvm.writes;
    EXPECT_EQ(BcfSetFcoeTargetWwpn(&bcf, 2, "20:00:00:1b:21:0a:0b"), BCF_BAD_ARGUMENT);
    EXPECT_EQ(nvm.writes, writes) << "a bad name writes nothing";

    ASSERT_EQ(BcfSetFcoeTargetValue(&bcf, 2, 0xA1B2), BCF_SUCCESS);
    EXPECT_EQ(Word(entry2 + 4), 0xA1B2);
    ASSERT_EQ(BcfSetFcoeTargetId(&bcf, 2, 4093), BCF_SUCCESS);
    EXPECT_EQ(Word(entry2 + 5), 4093);
    for (uint16_t id : {0, 4094})
        EXPECT_EQ(BcfSetFcoeTargetId(&bcf, 2, id), BCF_BAD_ARGUMENT) << id;
    uint16_t value = 0;
    ASSERT_EQ(BcfGetFcoeTargetValue(&bcf, 2, &value), BCF_SUCCESS);
    EXPECT_EQ(value, 0xA1B2);
    ASSERT_EQ(BcfGetFcoeTargetId(&bcf, 2, &value), BCF_SUCCESS);
    EXPECT_EQ(value, 4093);
    EXPECT_EQ(Word(entry2 + 7), 0xBEEF);
    for (uint32_t index : {0u, 5u}) {
        EXPECT_EQ(BcfSetFcoeTargetValue(&bcf, index, 1), BCF_BAD_ARGUMENT) << index;
        EXPECT_EQ(BcfGetFcoeTargetId(&bcf, index, &value), BCF_BAD_ARGUMENT) << index;
    }
    EXPECT_EQ(BcfSetFcoeTargetOrder(&bcf, 1, 5), BCF_BAD_ARGUMENT);

    // The order walks every adapter of the system: without a host to enumerate, nothing is
    // written and the enumeration's failure comes back.
    const int before = nvm.writes;
    EXPECT_EQ(BcfSetFcoeTargetOrder(&bcf, 1, 2), BCF_NOT_SUPPORTED);
    EXPECT_EQ(nvm.writes, before);
    uint8_t order = 9;
    ASSERT_EQ(BcfGetFcoeTargetOrder(&bcf, 1, &order), BCF_SUCCESS);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(Word(entry2 + 7), 0xBEEF);
}

}  // namespace

namespace {

// The enumeration on the simulated default host with every family module registered.
class BootConfigHost : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        nlohmann::json description = hostsim::Host::preset("default");
        description["settings"]["time_mode"] = "virtual";
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        ASSERT_EQ(KorRegisterAdapterModules(), KOR_SUCCESS);
    }
};

TEST_F(BootConfigHost, EnumeratesTheHostsAdaptersAndReleasesThem) {
    BRUN_ADAPTER_LIST list = nullptr;
    ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list), KOR_SUCCESS);
    const uint32_t listed = BrunGetAdapterCount(list);
    BrunFreeAdapterList(&list);
    ASSERT_GE(listed, 2u);

    const uint32_t openBefore = _KorGetOpenAdapterCount();
    BCF_HANDLE handles[128] = {};
    uint32_t count = 99;
    EXPECT_EQ(BcfEnumerateAdapters(listed - 1, handles, &count), BCF_TOO_MANY_ADAPTERS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(_KorGetOpenAdapterCount(), openBefore);

    ASSERT_EQ(BcfEnumerateAdapters(128, handles, &count), BCF_SUCCESS);
    EXPECT_EQ(count, listed);
    bool families[5] = {};
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(handles[i].AdapterList, handles[0].AdapterList) << "one list for the enumeration";
        KOR_DEVICE_LOCATION location = {};
        ASSERT_EQ(KorGetAdapterLocation(handles[i].Adapter, &location), KOR_SUCCESS);
        const uint32_t module = KorGetDeviceModuleId(&location);
        const uint32_t expected = module == KOR_TREMIX_MODULE_ID   ? BCF_FAMILY_GIGABIT
                                  : module == KOR_PARVOX_MODULE_ID ? BCF_FAMILY_10G
                                  : module == KOR_SELK_MODULE_ID   ? BCF_FAMILY_40G
                                                                   : BCF_FAMILY_100G;
        EXPECT_EQ(handles[i].Family, expected);
        EXPECT_EQ(handles[i].Port, (uint32_t)(location.DeviceFunction >> 5));
        families[handles[i].Family] = true;
        uint16_t capabilities = 0;
        EXPECT_EQ(BcfReadWord(&handles[i], BCF_WORD_BOOT_CAPABILITIES, &capabilities), BCF_SUCCESS);
    }
    EXPECT_TRUE(families[BCF_FAMILY_GIGABIT]);
    EXPECT_TRUE(families[BCF_FAMILY_100G]);
    BcfReleaseAdapters(count, handles);
    EXPECT_EQ(_KorGetOpenAdapterCount(), openBefore);
}

// An FCoE boot order is taken from every other FCoE-capable port of the host when one port's
// entry takes it; a port without the capability keeps its table.
TEST_F(BootConfigHost, AnFcoeOrderIsTakenFromTheOtherPortsOfTheHost) {
    BCF_HANDLE handles[128] = {};
    uint32_t count = 0;
    ASSERT_EQ(BcfEnumerateAdapters(128, handles, &count), BCF_SUCCESS);
    // Every port gets a block behind word 0x17 and a table whose entry 2 holds order 3.
    std::vector<uint32_t> ports;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t pointer = KorGetEepromInfo(handles[i].Adapter)->Size - 0x300;
        uint16_t table[BCF_FCOE_TABLE_WORDS] = {};
        table[4 + 8 + 6] = 3;  // entry 2's order byte
        ASSERT_EQ(BcfWriteWord(&handles[i], BCF_WORD_ISCSI_POINTER, (uint16_t)pointer), BCF_SUCCESS);
        ASSERT_EQ(BcfWriteWord(&handles[i], pointer, BCF_ISCSI_SIGNATURE), BCF_SUCCESS);
        ASSERT_EQ(BcfWriteWord(&handles[i], BCF_WORD_BOOT_CAPABILITIES, BCF_CAP_FCOE), BCF_SUCCESS);
        ASSERT_EQ(BcfWriteFcoeTargetTable(&handles[i], table), BCF_SUCCESS);
        ports.push_back(i);
    }
    ASSERT_GE(ports.size(), 3u) << "a changed port, a capable one and one without the capability";
    BCF_HANDLE& changed = handles[ports[0]];
    BCF_HANDLE& without = handles[ports.back()];
    ASSERT_EQ(BcfWriteWord(&without, BCF_WORD_BOOT_CAPABILITIES, BCF_CAP_SAN), BCF_SUCCESS);

    ASSERT_EQ(BcfSetFcoeTargetOrder(&changed, 4, 3), BCF_SUCCESS);
    for (uint32_t i : ports) {
        SCOPED_TRACE(i);
        uint8_t entry2 = 9, entry4 = 9;
        ASSERT_EQ(BcfGetFcoeTargetOrder(&handles[i], 2, &entry2), BCF_SUCCESS);
        ASSERT_EQ(BcfGetFcoeTargetOrder(&handles[i], 4, &entry4), BCF_SUCCESS);
        EXPECT_EQ(entry2, &handles[i] == &without ? 3 : 0) << "entry 2 gives up order 3";
        EXPECT_EQ(entry4, &handles[i] == &changed ? 3 : 0);
    }
    BcfReleaseAdapters(count, handles);
}

}  // namespace
