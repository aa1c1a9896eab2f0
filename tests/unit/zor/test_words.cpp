// NVM word access on images and adapters, the identity queries and the status texts.
#include <gtest/gtest.h>

#include "parvox_mac_types.h"
#include "vosk_mac_types.h"
#include "kor_status.h"
#include "zor.h"
#include "zor_adapter_fixture.h"
#include "zor_module_fixture.h"
#include "selk_mac_types.h"
#include "vexa_mac_types.h"

using namespace zortest;

TEST(ZorStatus, EveryCodeHasItsTextUnderItsValue) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0x0001, "Invalid adapter selected"},
        {0x0003, "Unsupported feature"},
        {0x0004, "Resource allocation failure"},
        {0x0005, "Bad parameter"},
        {0x0006, "ZOR error"},
        {0x2000, "EEPROM read failed"},
        {0x2001, "EEPROM write failed"},
        {0x2002, "Bad EEPROM Image"},
        {0x2003, "EEPROM word out of bounds"},
        {0x3000, "Flash is unsupported"},
        {0x3001, "Flash operation failed"},
        {0x3003, "Option ROM area in the flash is not supported for this device"},
        {0x3004, "FLASH image authentication failed"},
        {0x5000, "Invalid flash firmware image"},
        {0x5001, "Flash firmware image too big"},
        {0x5002, "Flash firmware access disabled"},
        {0x5003, "Adapter not supported by flash firmware"},
        {0x5004, "Invalid iSCSI boot configuration"},
        {0x5007, "Invalid FLB File Format"},
    };
    ZorRegisterStatusCodes();
    for (auto [code, text] : cases) {
        EXPECT_EQ(_ZorError(code), 0xC86E0000u | code);
        const char* registered = KorGetStatusCodeDescription(0xC86E0000u | code);
        ASSERT_NE(registered, nullptr) << std::hex << code;
        EXPECT_STREQ(registered, text);
    }
}

TEST(ZorWords, ImageReadsAndWritesStayInsideTheImage) {
    uint16_t image[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    uint16_t value = 0;
    EXPECT_EQ(_ZorReadWord(nullptr, 3, &value, image, 4), 0u);
    EXPECT_EQ(value, 0x4444);
    EXPECT_EQ(_ZorReadWord(nullptr, 4, &value, image, 4), 0xC86E2003u);
    EXPECT_EQ(_ZorReadWord(nullptr, 1, nullptr, image, 4), 1u) << "the plain 1, not a library status";
    uint16_t* words = image;
    EXPECT_EQ(_ZorWriteWord(nullptr, 2, 0xABCD, &words, 4), 0u);
    EXPECT_EQ(image[2], 0xABCD);
    EXPECT_EQ(_ZorWriteWord(nullptr, 4, 0xABCD, &words, 4), 0xC86E2003u);
    uint16_t run[3] = {};
    EXPECT_EQ(_ZorReadWords(nullptr, 1, 3, run, image, 4), 0u);
    EXPECT_EQ(run[0], 0x2222);
    EXPECT_EQ(run[2], 0x4444);
    EXPECT_EQ(_ZorReadWords(nullptr, 2, 3, run, image, 4), 0xC86E2003u) << "a run past the image";
    char text[4];
    const uint16_t letters[3] = {0x4141, 0x0042, 0x1243};
    _ZorWordsToText(letters, 3, text);
    EXPECT_STREQ(text, "ABC");
}

TEST_F(ZorAdapterTest, AdapterWordsGoThroughTheAccessLayer) {
    open(0x50001, KOR_SELK_MODULE_ID);
    nvm.words = {0x0001, 0x0002, 0x7FFF, 0xFFFF, 0x0005};
    uint16_t value = 0;
    EXPECT_EQ(_ZorReadWord(handle, 4, &value, nullptr, 0), 0u);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(_ZorReadWord(handle, 5, &value, nullptr, 0), 0xC86E2003u);
    nvm.readFailure = 0xC86A2017;
    EXPECT_EQ(_ZorReadWord(handle, 1, &value, nullptr, 0), 0xC86A2017u) << "the access layer's status as it is";
    EXPECT_EQ(_ZorReadPointerWord(handle, 1, &value), 0xC86E2000u);
    nvm.readFailure = 0;
    EXPECT_EQ(_ZorReadPointerWord(handle, 2, &value), 0xC86E0006u);
    EXPECT_EQ(_ZorReadPointerWord(handle, 3, &value), 0xC86E0006u);
    EXPECT_EQ(_ZorReadPointerWord(handle, 1, &value), 0u);

    EXPECT_EQ(_ZorWriteWordIfChanged(handle, 0, 0x0001), 0u);
    EXPECT_EQ(nvm.writes, 0) << "same value: nothing written";
    EXPECT_EQ(_ZorWriteWordIfChanged(handle, 0, 0x0009), 0u);
    EXPECT_EQ(nvm.writes, 1);
    EXPECT_EQ(nvm.words[0], 0x0009);
    EXPECT_EQ(_ZorWriteWord(handle, 5, 1, nullptr, 0), 0xC86E2003u);

    // No word operation asks for a checksum update, whatever the setting says.
    ZorSetUpdateChecksumAfterWrite(1);
    uint16_t image[2] = {};
    uint16_t* words = image;
    EXPECT_EQ(_ZorWriteWord(handle, 1, 7, &words, 2), 0u);
    EXPECT_EQ(nvm.writes, 1) << "an image write never touches the adapter";
    EXPECT_EQ(nvm.checksumUpdates, 0);
    EXPECT_EQ(ZorUpdateChecksumAfterWrite, 1);
    EXPECT_EQ(ZorSetUpdateChecksumAfterWrite(0), 0u);
    EXPECT_EQ(ZorUpdateChecksumAfterWrite, 0);
    ZorSetUpdateChecksumAfterWrite(1);
}

TEST_F(ZorAdapterTest, WordRunsByFamily) {
    struct Case {
        KOR_MAC_TYPE macType;
        bool oneBufferRead;
    };
    const Case cases[] = {{70, true},      {72, true},       {0x30003, true}, {0x30005, true},
                          {0x30007, true}, {0x30006, false}, {71, false},     {0x70001, false}};
    open(0, KOR_TREMIX_MODULE_ID);
    nvm.words = {10, 11, 12, 13, 14, 15};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macType);
        adapter->MacType = c.macType;
        nvm.singleReads = nvm.bufferReads = 0;
        uint16_t out[3] = {};
        ASSERT_EQ(_ZorReadWords(handle, 2, 3, out, nullptr, 0), 0u);
        EXPECT_EQ(out[0], 12);
        EXPECT_EQ(out[2], 14);
        EXPECT_EQ(nvm.bufferReads, c.oneBufferRead ? 1 : 0);
        EXPECT_EQ(nvm.singleReads, c.oneBufferRead ? 0 : 3);
    }
    adapter->MacType = 0x70001;
    nvm.failFromWord = 3;
    uint16_t out[3] = {};
    EXPECT_EQ(_ZorReadWords(handle, 2, 3, out, nullptr, 0), 6u) << "the plain 6 at the first failing read";
    EXPECT_EQ(_ZorReadWords(handle, 6, 1, out, nullptr, 0), 0xC86E2003u);
}

TEST_F(ZorAdapterTest, SubsystemIdOfASecond40GigabitFunctionComesFromItsRegister) {
    open(0x50001, KOR_SELK_MODULE_ID, 1);
    nvm.registers[ZOR_REG_40G_SUBSYSTEM_ID] = 0xABCD0042;
    ZOR_4PART_DEVICE_ID id = {};
    ASSERT_EQ(ZorGet4PartDeviceId(handle, &id), 0u);
    EXPECT_EQ(id.VendorId, KOR_MAKER_VENDOR_ID);
    EXPECT_EQ(id.DeviceId, 0x1593);
    EXPECT_EQ(id.SubsystemVendorId, 0x1E6C);
    EXPECT_EQ(id.SubsystemDeviceId, 0x0042);
    nvm.registers.clear();
    EXPECT_EQ(ZorGet4PartDeviceId(handle, &id), 0xC86E0006u) << "a failing register read";
    // Function 0 keeps the header copy.
    adapter->Location.DeviceFunction = 0;
    ASSERT_EQ(ZorGet4PartDeviceId(handle, &id), 0u);
    EXPECT_EQ(id.SubsystemDeviceId, 0x0003);
    EXPECT_EQ(ZorGet4PartDeviceId(nullptr, &id), 0xC86E0006u);
}

TEST_F(ZorAdapterTest, LanPortIdByFamily) {
    struct Case {
        KOR_MAC_TYPE macType;
        uint32_t reg;
        uint32_t value;
        uint8_t expected;
    };
    const Case cases[] = {
        {0x50001, ZOR_REG_40G_LAN_PORT, 0xFFFFFFF6, 2},                 // bits 0-1
        {0x70002, ZOR_REG_100G_LAN_PORT, 0xFFFFFFF5, 5},                // bits 0-2
        {20, ZOR_REG_GIGABIT_STATUS, 0x0000000C, 3},                    // classification 8: bits 2-3
        {69, ZOR_REG_GIGABIT_STATUS, 0x00000004, 1},     {1, 0, 0, 3},  // anything else: the PCI function
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macType);
        TearDown();
        nvm = FakeNvm{};
        open(c.macType, KOR_SELK_MODULE_ID, 3);
        if (c.reg != 0)
            nvm.registers[c.reg] = c.value;
        uint8_t port = 0xEE;
        ASSERT_EQ(_ZorGetLanPortId(handle, &port), 0u);
        EXPECT_EQ(port, c.expected);
        if (c.reg != 0) {
            nvm.registers.clear();
            EXPECT_EQ(_ZorGetLanPortId(handle, &port), 0xC86E0006u);
        }
    }
}

TEST_F(ZorAdapterTest, PciFunctionAndPortNumber) {
    open(0x30006, KOR_PARVOX_MODULE_ID, 5);
    uint8_t function = 0;
    ASSERT_EQ(_ZorGetPciFunctionNumber(handle, &function), 0u);
    EXPECT_EQ(function, 5);
    uint32_t port = 0;
    ASSERT_EQ(_ZorGetPortNumber(handle, &port), 0u);
    EXPECT_EQ(port, 5u);
    EXPECT_EQ(_ZorGetPciFunctionNumber(nullptr, &function), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(_ZorGetPciFunctionNumber(handle, nullptr), 0xC86E0005u);
}

// The port number of a 40- or 100-gigabit adapter is the module's answer through the registry;
// a module that registered no such service leaves the adapter unusable for the question.
KOR_STATUS PortSeven(KOR_ADAPTER_HANDLE, uint32_t* port) {
    *port = 7;
    return KOR_SUCCESS;
}
KOR_STATUS PortRefused(KOR_ADAPTER_HANDLE, uint32_t*) { return KOR_NOT_IMPLEMENTED; }
const KOR_MODULE_FAMILY_SERVICES kPortSeven = {nullptr, PortSeven};
const KOR_MODULE_FAMILY_SERVICES kPortRefused = {nullptr, PortRefused};

TEST_F(ZorAdapterTest, PortNumberOfTheFortyAndHundredGigabitModulesComesFromTheModule) {
    struct Case {
        KOR_MAC_TYPE mac;
        KOR_MODULE_ID module;
        const KOR_MODULE_FAMILY_SERVICES* services;
        uint32_t status;
        uint32_t port;
    } cases[] = {
        {KOR_MAC_TYPE_VEXA, KOR_VEXA_MODULE_ID, &kPortSeven, 0, 7},
        {KOR_MAC_TYPE_SELK, KOR_SELK_MODULE_ID, &kPortSeven, 0, 7},
        {KOR_MAC_TYPE_VEXA, KOR_VEXA_MODULE_ID, nullptr, 0xC86E0001, 0xAA},
        {KOR_MAC_TYPE_SELK, KOR_SELK_MODULE_ID, &kPortRefused, 0xC86E0001, 0xAA},
    };
    for (const Case& c : cases) {
        open(c.mac, c.module, 2);
        ASSERT_EQ(_KorRegisterModuleServices(c.module, c.services), KOR_SUCCESS);
        uint32_t port = 0xAA;
        EXPECT_EQ(_ZorGetPortNumber(handle, &port), c.status) << std::hex << c.mac;
        EXPECT_EQ(port, c.port) << std::hex << c.mac;
        closeAdapter();  // puts the module registered before back, without the stand-in services
    }
}

TEST(ZorPlatform, FamilyTable) {
    struct Case {
        uint64_t macType;
        uint32_t module;
        uint16_t device;
        uint32_t family;
    };
    const uint32_t none = ZOR_FAMILY_NONE;
    const Case cases[] = {
        {0x30006, 3, 0x1000, 14},   {0x30008, 3, 0x1000, 14}, {0x30007, 3, 0x1000, 18}, {1, 0, 0x1000, 3},
        {3, 0, 0x1000, 2},          {2, 0, 0x1003, 4},        {6, 0, 0x1000, 5},        {8, 0, 0x1000, 6},
        {12, 0, 0x1000, 7},         {20, 0, 0x1000, 8},       {31, 0, 0x1000, 9},       {40, 0, 0x1000, 10},
        {52, 0, 0x10C4, 11},        {52, 0, 0x10CC, 12},      {55, 0, 0x153B, 12},      {55, 0, 0x15A0, none},
        {64, 0, 0x1000, 13},        {68, 0, 0x1000, 15},      {72, 0, 0x1000, 15},      {0x30004, 5, 0x1000, 14},
        {0x50003, 5, 0x1000, 16},   {0x70003, 7, 0x1000, 17}, {57, 0, 0x1000, none},    {71, 0, 0x1000, none},
        {0x50064, 5, 0x1000, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_ZorClassifyAdapter(c.macType, c.module, c.device), c.family) << std::hex << c.macType;
    }
}

TEST_F(ZorAdapterTest, FamilyOfAnOpenAdapter) {
    open(0x30006, KOR_PARVOX_MODULE_ID);
    EXPECT_EQ(_ZorGetAdapterFamily(handle), 14u) << "the module test comes before the MAC types";
    nvm.claim = false;
    EXPECT_EQ(_ZorGetAdapterFamily(handle), ZOR_FAMILY_NONE) << "no module claims the location";
    EXPECT_EQ(_ZorGetAdapterFamily(nullptr), ZOR_FAMILY_NONE);
    EXPECT_STREQ(KorGetStatusCodeDescription(0xC86E0005), "Bad parameter");
}

TEST(ZorPlatform, HundredGigabitDeviceClasses) {
    struct Case {
        uint16_t vendor, device;
        bool vqa, vqf;
    };
    const Case cases[] = {{KOR_MAKER_VENDOR_ID, 0x1593, true, false},
                          {KOR_MAKER_VENDOR_ID, 0x12DE, false, true},
                          {KOR_MAKER_VENDOR_ID, 0x1590, false, false},
                          {0x1234, 0x1593, false, false}};
    {
        const RegisteredVexaModule vexa;
        for (const Case& c : cases) {
            ZOR_4PART_DEVICE_ID id = {c.vendor, c.device, 0xFFFF, 0xFFFF};
            EXPECT_EQ(_ZorTakesUefiPxeAarch64Combo(&id), c.vqa) << std::hex << c.device;
            EXPECT_EQ(_ZorTakesUefiPxeCombo(&id), c.vqf) << std::hex << c.device;
        }
        EXPECT_FALSE(_ZorTakesUefiPxeAarch64Combo(nullptr));
        // The classes are the module's: without it registered nothing is of either class.
        _KorRegisterModule(KOR_VEXA_MODULE_ID, nullptr);
        const ZOR_4PART_DEVICE_ID vqa = {KOR_MAKER_VENDOR_ID, 0x1593, 0xFFFF, 0xFFFF};
        EXPECT_FALSE(_ZorTakesUefiPxeAarch64Combo(&vqa));
    }
}
