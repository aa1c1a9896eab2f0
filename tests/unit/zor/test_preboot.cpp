// Preboot capability, setup and version words on a fake adapter whose PCI device has two
// functions on a simulated host (the port loop follows the functions the host has).
#include <gtest/gtest.h>

#include "host/host.h"
#include "host_fixture.h"
#include "selk_mac_types.h"
#include "zor.h"
#include "zor_adapter_fixture.h"
#include "zor_fixtures.h"

using namespace zortest;

namespace {

class Preboot : public ZorAdapterTestOn<lumora_test::SimulatedHostTest> {
protected:
    // A gigabit MAC type (20 writes a default iSCSI block) at 0000:42:00.<function>.
    void Start(KOR_MAC_TYPE mac = 20, uint8_t function = 0, KOR_MODULE_ID module = 0) {
        nlohmann::json description = hostsim::Host::preset("empty");
        description["functions"] = {
            {{"location", "0000:42:00.0"}, {"family", "1g"}, {"device_id", "0x10D3"}},
            {{"location", "0000:42:00.1"}, {"family", "1g"}, {"device_id", "0x10D3"}},
        };
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        nvm.words.assign(0x1000, 0);
        open(mac, module, function, 0x10D3);
    }
    void TearDown() override {
        closeAdapter();
        lumora_test::SimulatedHostTest::TearDown();
    }
};

TEST(PrebootCombo, ConvertsTypesToCapabilityBits) {
    struct Case {
        std::vector<uint32_t> combo;
        uint16_t caps;
    } cases[] = {{{1, 6}, 0x0203}, {{1, 3, 5}, 0x0033}, {{7, 8}, 0x0408}, {{17, 2, 9}, 0}, {{}, 0}};
    for (const Case& c : cases) {
        uint32_t combo[ZOR_COMBO_LIST_SIZE] = {};
        std::copy(c.combo.begin(), c.combo.end(), combo);
        uint16_t caps = 0xFFFF;
        ASSERT_EQ(ZorConvertCombiToCapabilities(&caps, combo), 0u);
        EXPECT_EQ(caps, c.caps) << c.combo.size();
    }
    uint16_t caps = 0;
    EXPECT_EQ(ZorConvertCombiToCapabilities(&caps, nullptr), ZorStatusValue(ZOR_BAD_PARAMETER));
}

TEST_F(Preboot, MatchingCapabilitiesChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    nvm.words[0x33] = 0x4003;
    EXPECT_EQ(_ZorSetPrebootCapabilities(handle, ZOR_CAPABILITY_PXE), 0u);
    EXPECT_EQ(nvm.writes, 0);
    EXPECT_EQ(nvm.checksumUpdates, 0);
    EXPECT_EQ(_ZorSetPrebootCapabilities(handle, 0), ZorStatusValue(ZOR_BAD_PARAMETER));
}

TEST_F(Preboot, CapabilityWordAndSetupWordsOfEveryPort) {
    ASSERT_NO_FATAL_FAILURE(Start());
    nvm.words[0x33] = 0x0003;  // top bits not 01: taken as 0x4000
    nvm.words[0x30] = 0x0002;  // port 0 boots iSCSI
    nvm.words[0x34] = 0xFFFF;  // port 1 blank
    nvm.words[0x38] = 0x0002;  // no port 2 on this device: untouched
    uint32_t combo[ZOR_COMBO_LIST_SIZE] = {1, 6};
    ASSERT_EQ(ZorUpdateEpromPrebootWordsFromCombi(handle, combo), 0u);
    EXPECT_EQ(nvm.words[0x33], 0x4000 | 0x000B) << "0x0203 with the UEFI rule, stored bits 0x43B";
    EXPECT_EQ(nvm.words[0x30], 0x0001) << "iSCSI no longer offered";
    EXPECT_EQ(nvm.words[0x34], 0x0100) << "a blank word";
    EXPECT_EQ(nvm.words[0x38], 0x0002);
    EXPECT_EQ(nvm.checksumUpdates, 1);
}

// A 40-gigabit function has one setup word of its own: word 0x30 points at a block whose word
// (function + 1) it is. Neither word 0x30 itself nor another function's word changes.
TEST_F(Preboot, FortyGigabitFunctionUpdatesItsOwnSetupWordAfterTheBlockWord0x30PointsAt) {
    struct Case {
        uint8_t function;
        uint16_t before;  // the function's setup word
        uint16_t after;
    } cases[] = {{1, 0x0002, 0x0001}, {0, 0xFFFF, 0x0100}, {1, 0x0010, 0x0010}};
    for (const Case& c : cases) {
        nvm = FakeNvm{};
        ASSERT_NO_FATAL_FAILURE(Start(KOR_MAC_TYPE_SELK, c.function, KOR_SELK_MODULE_ID));
        nvm.words[0x30] = 0x0200;
        nvm.words[0x34] = 0x0002;
        for (uint32_t w = 0x200; w < 0x204; ++w)
            nvm.words[w] = 0x0002;
        const uint32_t own = 0x200 + c.function + 1;
        nvm.words[own] = c.before;
        std::vector<uint16_t> expected = nvm.words;
        expected[0x33] = 0x4003;
        expected[own] = c.after;
        ASSERT_EQ(_ZorSetPrebootCapabilities(handle, ZOR_CAPABILITY_PXE), 0u) << "function " << (int)c.function;
        EXPECT_EQ(nvm.words, expected) << "function " << (int)c.function;
        EXPECT_EQ(nvm.checksumUpdates, 1);
        closeAdapter();
        lumora_test::SimulatedHostTest::TearDown();
        lumora_test::SimulatedHostTest::SetUp();
    }
}

TEST_F(Preboot, IscsiOfferedWritesTheDefaultBlockOnMacType20) {
    ASSERT_NO_FATAL_FAILURE(Start());
    nvm.words[0x30] = 0x0002;
    nvm.words[0x34] = 0x0003;
    ASSERT_EQ(_ZorSetPrebootCapabilities(handle, ZOR_CAPABILITY_ISCSI), 0u);
    EXPECT_EQ(nvm.words[0x3D], 0x400);
    EXPECT_EQ(nvm.words[0x400], 0x5369);
    EXPECT_EQ(nvm.words[0x401], 1504) << "two-port block";
    EXPECT_EQ(nvm.words[0x400 + 296 / 2], 0x3D03);
    EXPECT_EQ(nvm.words[0x400 + 316 / 2], 3260);
    EXPECT_EQ(nvm.words[0x400 + 900 / 2], 0x3D03);
    EXPECT_EQ(nvm.words[0x30], 0x0002) << "iSCSI stays";
    uint16_t pointer = 0, size = 0;
    ASSERT_EQ(_ZorFindIscsiBootBlock(handle, &pointer, &size), 0u);
    EXPECT_EQ(pointer, 0x400);
    EXPECT_EQ(size, 1504);
}

TEST_F(Preboot, IscsiBlockWithoutDefaultIsReportedButTheLoopGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Start(0x30004));
    nvm.words[0x30] = 0xFFFF;
    nvm.words[0x34] = 0xFFFF;
    EXPECT_EQ(_ZorSetPrebootCapabilities(handle, ZOR_CAPABILITY_ISCSI), ZorStatusValue(ZOR_INVALID_ISCSI_BOOT_CONFIG));
    EXPECT_EQ(nvm.words[0x34], 0x0100) << "the second port was still handled";
    EXPECT_EQ(nvm.checksumUpdates, 1);
}

TEST_F(Preboot, IscsiBlockSizeByPciFunction) {
    struct Case {
        uint16_t size;
        uint8_t function;
        bool accepted;
    } cases[] = {{900, 0, true}, {900, 1, false}, {1504, 1, true}, {2712, 1, true}, {1000, 0, false}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Start(20, c.function));
        nvm.words[0x3D] = 0x200;
        nvm.words[0x200] = 0x5369;
        nvm.words[0x201] = c.size;
        uint16_t pointer = 0, size = 0;
        EXPECT_EQ(_ZorFindIscsiBootBlock(handle, &pointer, &size),
                  c.accepted ? 0u : ZorStatusValue(ZOR_INVALID_ISCSI_BOOT_CONFIG))
            << c.size << " on function " << (int)c.function;
        closeAdapter();
        lumora_test::SimulatedHostTest::TearDown();
        lumora_test::SimulatedHostTest::SetUp();
    }
}

TEST_F(Preboot, VersionWordsOfPresentVersionsOnly) {
    ASSERT_NO_FATAL_FAILURE(Start());
    nvm.words[0x36] = 0x1234;
    ZOR_OROM_VERSIONS versions = {};
    versions.Entry[2][0] = 2, versions.Entry[2][1] = 4, versions.Entry[2][2] = 16;
    ASSERT_EQ(ZorUpdatePrebootVersionInNvm(handle, &versions, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(nvm.words[0x32], 0x2410);
    EXPECT_EQ(nvm.words[0x36], 0x1234) << "no iSCSI version: its word stays";
    EXPECT_EQ(nvm.checksumUpdates, 1);
    versions.Entry[1][0] = 16;  // a major that does not fit four bits
    EXPECT_EQ(ZorUpdatePrebootVersionInNvm(handle, &versions, nullptr, 0, nullptr), ZorStatusValue(ZOR_BAD_PARAMETER));
    EXPECT_EQ(nvm.checksumUpdates, 1) << "no checksum update after a failure";
}

// The combo image version goes to the boot-configuration words behind the iSCSI block (words
// 131 and 132 of the block): the option ROM's CIVD version where a multi-component combo needs
// one, 0xFFFFFFFF where the combo needs none or the option ROM has no record; without the block
// there is nowhere to put it and the version words are still written.
TEST_F(Preboot, ComboImageVersionGoesBehindTheIscsiBlock) {
    Bytes oprom(1024, 0);
    const Bytes civd = Civd(0x01020304, "combo");
    std::copy(civd.begin(), civd.end(), oprom.begin() + 512);
    const Bytes noRecord(1024, 0);
    const uint32_t multi[ZOR_COMBO_LIST_SIZE] = {1, 7};
    const uint32_t single[ZOR_COMBO_LIST_SIZE] = {1};
    struct Case {
        const char* name;
        const uint32_t* combo;
        const Bytes* oprom;
        bool block;
        uint16_t high, low;
    } cases[] = {
        {"multi-component combo with its record", multi, &oprom, true, 0x0102, 0x0304},
        {"multi-component combo without a record", multi, &noRecord, true, 0xFFFF, 0xFFFF},
        {"one component needs no record", single, &oprom, true, 0xFFFF, 0xFFFF},
        {"no iSCSI block", multi, &oprom, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start());
        if (c.block) {
            nvm.words[0x3D] = 0x200;
            nvm.words[0x200] = 0x5369;
            nvm.words[0x201] = 1504;
        }
        ZOR_OROM_VERSIONS versions = {};
        versions.Entry[2][0] = 2, versions.Entry[2][1] = 4, versions.Entry[2][2] = 16;
        const int checksums = nvm.checksumUpdates;
        ASSERT_EQ(ZorUpdatePrebootVersionInNvm(handle, &versions, c.oprom->data(), (uint32_t)c.oprom->size(), c.combo),
                  0u);
        EXPECT_EQ(nvm.words[0x200 + 131], c.high);
        EXPECT_EQ(nvm.words[0x200 + 132], c.low);
        EXPECT_EQ(nvm.words[0x32], 0x2410) << "the PXE version word follows in any case";
        EXPECT_EQ(nvm.checksumUpdates, checksums + 1) << "one checksum update after all the writes";
        closeAdapter();
        lumora_test::SimulatedHostTest::TearDown();
        lumora_test::SimulatedHostTest::SetUp();
    }
}

}  // namespace
