// The recovery rows: which row a MAC type takes on each side, how the engine pairs their
// records with the family routines installed in the slots, and the part-number routine.
#include <gtest/gtest.h>

#include <vector>

#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "families/vem_family_update_facts.h"
#include "recovery/vem_recovery.h"
#include "test_preserve_fixture.h"

namespace {

using preserve_test::Device;
using preserve_test::Image;

constexpr KOR_MAC_TYPE kSelk = 0x50001;
constexpr KOR_MAC_TYPE kSelkSqd = 0x50003;

// The recovery rows in the order of their families' tables: the 40-gigabit family's four, then
// the 10-gigabit family's three.
const VEM_DEVICE_CONFIG& FamilyRecoveryRow(uint32_t index) {
    std::vector<const VEM_DEVICE_CONFIG*> rows;
    for (KOR_MODULE_ID id : {KOR_SELK_MODULE_ID, KOR_PARVOX_MODULE_ID}) {
        const VEM_FAMILY_UPDATE_FACTS* family = VemGetFamilyUpdateFacts(id);
        for (uint32_t i = 0;
             family != nullptr && family->PreserveRules != nullptr && i < family->PreserveRules->RecoveryRowCount;
             ++i) {
            rows.push_back(&family->PreserveRules->RecoveryRows[i]);
        }
    }
    EXPECT_EQ(rows.size(), 7u);
    static const VEM_DEVICE_CONFIG kNone = {};
    return index < rows.size() ? *rows[index] : kNone;
}

class RecoveryRules : public preserve_test::PreserveTest {
protected:
    void TearDown() override {
        VemClearRecoveryRoutines();
        PreserveTest::TearDown();
    }
};

TEST_F(RecoveryRules, EachMacTypeFindsItsSourceAndTargetRows) {
    struct Case {
        KOR_MAC_TYPE macType;
        int sourceRow;  // -1: no row
        int targetRow;
    };
    const Case cases[] = {
        {kSelkSqd, 0, 1},  {kSelk, 2, 3},     {0x30005, 4, 4}, {0x30006, 5, 5},   {0x30004, 6, 6},
        {0x30007, -1, -1}, {0x70001, -1, -1}, {0x40, -1, -1},  {0x5FFFF, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.macType);
        const VEM_DEVICE_CONFIG* row = reinterpret_cast<const VEM_DEVICE_CONFIG*>(1);
        const VEM_STATUS source = _VemFindRecoveryDeviceConfigRecord(c.macType, VEM_RECOVERY_SOURCE_VERSION, &row);
        if (c.sourceRow < 0) {
            EXPECT_EQ(source, 101u);
            EXPECT_EQ(row, nullptr);
        } else {
            ASSERT_EQ(source, 0u);
            EXPECT_EQ(row, &FamilyRecoveryRow(c.sourceRow));
        }
        const VEM_STATUS target = _VemFindRecoveryDeviceConfigRecord(c.macType, VEM_RECOVERY_TARGET_VERSION, &row);
        if (c.targetRow < 0) {
            EXPECT_EQ(target, 101u);
        } else {
            ASSERT_EQ(target, 0u);
            EXPECT_EQ(row, &FamilyRecoveryRow(c.targetRow));
        }
    }
    const VEM_DEVICE_CONFIG* row = nullptr;
    EXPECT_EQ(_VemFindRecoveryDeviceConfigRecord(kSelk, 0x4002, &row), 101u) << "only 0 and 0xA000 are rows";
}

TEST_F(RecoveryRules, TheArraysOfTheDeviceComeFromBothRows) {
    Device device(kSelk, 0x100);
    VEM_NVM_SOURCE source = device.source();
    const VEM_NVM_LOCATION* target = nullptr;
    const VEM_NVM_LOCATION* adapter = nullptr;
    const VEM_NVM_LOCATION* crc = nullptr;
    uint32_t targetCount = 0, adapterCount = 0, crcCount = 0;
    ASSERT_EQ(_VemGetRecoveryNvmArray(&source, &target, &targetCount, &adapter, &adapterCount, &crc, &crcCount), 0u);
    EXPECT_EQ(target, FamilyRecoveryRow(3).PreserveArray);
    EXPECT_EQ(adapter, FamilyRecoveryRow(2).PreserveArray);
    EXPECT_EQ(targetCount, 5u);
    EXPECT_EQ(adapterCount, 5u);
    EXPECT_EQ(crcCount, 4u);
    EXPECT_EQ(FamilyRecoveryRow(3).ExcludeArraySize, 55u);
    // The management MACs come before the port MACs on both sides, from the count word.
    EXPECT_EQ(adapter[3].Id, VEM_RECOVERY_ITEM_MNG_MAC_ADDRESSES);
    EXPECT_EQ(adapter[3].Offset1, 0x59u);
    EXPECT_EQ(adapter[3].Offset2, 9u);
    EXPECT_EQ(target[3].Type, VEM_LOCATION_POINTER2);
    EXPECT_EQ(target[3].Offset2, 0x17u);
    EXPECT_EQ(target[3].Offset3, 1u);

    // Without the source side only the target and the CRCs are given.
    target = nullptr;
    ASSERT_EQ(_VemGetRecoveryNvmArray(&source, &target, &targetCount, nullptr, nullptr, &crc, &crcCount), 0u);
    EXPECT_EQ(target, FamilyRecoveryRow(3).PreserveArray);

    Device tengig(0x30005, 0x100);
    source = tengig.source();
    ASSERT_EQ(_VemGetRecoveryNvmArray(&source, &target, &targetCount, &adapter, &adapterCount, &crc, &crcCount), 0u);
    EXPECT_EQ(target, adapter) << "each record pairs with itself";
    EXPECT_EQ(targetCount, 3u);
    EXPECT_EQ(crcCount, 0u);

    Device other(0x40, 0x100);
    source = other.source();
    EXPECT_EQ(_VemGetRecoveryNvmArray(&source, &target, &targetCount, &adapter, &adapterCount, &crc, &crcCount), 101u);
}

// What the installed routines were handed.
struct Call {
    uint32_t slot;
    uint32_t imageId;
    uint32_t adapterId;
    uint32_t adapterOffset1;
};
std::vector<Call> gCalls;
template <uint32_t Slot>
VEM_STATUS Recording(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION* image, VEM_NVM_LOCATION* adapter) {
    gCalls.push_back({Slot, image->Id, adapter->Id, adapter->Offset1});
    return Slot == VEM_RECOVERY_ROUTINE_SUB_IDS && image->Id == VEM_RECOVERY_ITEM_SUBSYSTEM_ID ? VEM_RECOVERY_ERROR : 0;
}

TEST_F(RecoveryRules, TheEnginePairsTheRowsAndCallsTheInstalledRoutines) {
    gCalls.clear();
    VemSetRecoveryRoutine(VEM_RECOVERY_ROUTINE_SUB_IDS, Recording<VEM_RECOVERY_ROUTINE_SUB_IDS>);
    VemSetRecoveryRoutine(VEM_RECOVERY_ROUTINE_PBA, Recording<VEM_RECOVERY_ROUTINE_PBA>);
    VemSetRecoveryRoutine(VEM_RECOVERY_ROUTINE_MAC_ADDRESSES, Recording<VEM_RECOVERY_ROUTINE_MAC_ADDRESSES>);
    VemSetRecoveryRoutine(VEM_RECOVERY_ROUTINE_COUNT, Recording<99>);  // out of range: ignored
    Device device(kSelk, 0x100);
    Image image(0x100);
    VEM_NVM_SOURCE source = device.source();
    source.Report = &report;
    const VEM_NVM_LOCATION* target = nullptr;
    const VEM_NVM_LOCATION* adapter = nullptr;
    const VEM_NVM_LOCATION* crc = nullptr;
    uint32_t targetCount = 0, adapterCount = 0, crcCount = 0;
    ASSERT_EQ(_VemGetRecoveryNvmArray(&source, &target, &targetCount, &adapter, &adapterCount, &crc, &crcCount), 0u);
    std::vector<VEM_NVM_LOCATION> targetCopy(target, target + targetCount);
    std::vector<VEM_NVM_LOCATION> adapterCopy(adapter, adapter + adapterCount);
    // The management MAC slot is empty: its item fails with 100, the others still run, and the
    // last failure is the run's result.
    const VEM_STATUS status =
        _VemPreserveNvm(&source, image.h(), targetCopy.data(), targetCount, adapterCopy.data(), adapterCount);
    EXPECT_EQ(status, 100u);
    ASSERT_EQ(gCalls.size(), 4u);
    const Call expected[] = {
        {VEM_RECOVERY_ROUTINE_SUB_IDS, 201, 201, 0x5A},
        {VEM_RECOVERY_ROUTINE_SUB_IDS, 202, 202, 0x5A},
        {VEM_RECOVERY_ROUTINE_PBA, VEM_ITEM_PBA, VEM_ITEM_PBA, 0x59},
        {VEM_RECOVERY_ROUTINE_MAC_ADDRESSES, 112, 112, 0x59},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(gCalls[i].slot, expected[i].slot) << i;
        EXPECT_EQ(gCalls[i].imageId, expected[i].imageId) << i;
        EXPECT_EQ(gCalls[i].adapterId, expected[i].adapterId) << i;
        EXPECT_EQ(gCalls[i].adapterOffset1, expected[i].adapterOffset1) << i;
    }
    EXPECT_EQ(Outcome(VEM_RECOVERY_ITEM_SUBSYSTEM_ID), VEM_KEPT_FAILED);
    EXPECT_EQ(Outcome(VEM_RECOVERY_ITEM_MNG_MAC_ADDRESSES), VEM_KEPT_FAILED);
    EXPECT_EQ(Outcome(VEM_RECOVERY_ITEM_SUBSYSTEM_VENDOR_ID), VEM_KEPT_SKIPPED);
}

// The part number: secure section at word 0x40, its part-number block at +4.
constexpr uint32_t kSecure = 0x40;
constexpr uint16_t kPba[5] = {0x4A31, 0x3233, 0x3435, 0x2D30, 0x3031};

class RecoveryPba : public RecoveryRules {
protected:
    Device device{kSelk, 0x100};
    Image image{0x100};
    VEM_NVM_LOCATION imageRecord{};
    VEM_NVM_LOCATION adapterRecord{};
    void SetUp() override {
        RecoveryRules::SetUp();
        device.set(0x59, kSecure);
        for (uint32_t i = 0; i < 5; ++i) {
            device.set(kSecure + 4 + i, kPba[i]);
        }
        for (uint32_t i = 0; i < image.words(); ++i) {
            image.set(i, 0xEEEE);
        }
        imageRecord = FamilyRecoveryRow(3).PreserveArray[2];
        adapterRecord = FamilyRecoveryRow(2).PreserveArray[2];
        ASSERT_EQ(imageRecord.Id, VEM_ITEM_PBA);
        ASSERT_EQ(adapterRecord.Id, VEM_ITEM_PBA);
    }
    VEM_STATUS Run() {
        VEM_NVM_SOURCE source = device.source();
        return _VemRecoveryPba(&source, image.h(), &imageRecord, &adapterRecord);
    }
};

TEST_F(RecoveryPba, APointerFormBlockTooLongIsClippedToSixWordsBeforeTheCopy) {
    image.set(0x15, 0xFAFA);
    image.set(0x16, 0x80);
    image.set(0x80, 9);
    ASSERT_EQ(Run(), 0u);
    EXPECT_EQ(image.get(0x80), 6u) << "the image's length word is rewritten";
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(image.get(0x81 + i), kPba[i]) << i;
    }
    EXPECT_EQ(image.get(0x86), 0xEEEEu) << "the adapter's block has five words";
    EXPECT_EQ(image.get(0x15), 0xFAFAu);
    EXPECT_EQ(imageRecord.Type, VEM_LOCATION_DIRECT) << "the row's record is not the routine's copy";
}

TEST_F(RecoveryPba, APointerFormBlockWithinSixWordsKeepsItsLength) {
    image.set(0x15, 0xFAFA);
    image.set(0x16, 0x80);
    image.set(0x80, 4);
    ASSERT_EQ(Run(), 0u);
    EXPECT_EQ(image.get(0x80), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(image.get(0x81 + i), kPba[i]) << i;
    }
    EXPECT_EQ(image.get(0x85), 0xEEEEu) << "only the image's four words";
}

TEST_F(RecoveryPba, TheDirectFormCopiesTwoWords) {
    image.set(0x15, 0x1234);
    image.set(0x16, 0x5678);
    ASSERT_EQ(Run(), 0u);
    EXPECT_EQ(image.get(0x15), kPba[0]);
    EXPECT_EQ(image.get(0x16), kPba[1]);
    EXPECT_EQ(image.get(0x17), 0xEEEEu);
}

TEST_F(RecoveryPba, AnImageBlockPastTheImageFails) {
    image.set(0x15, 0xFAFA);
    image.set(0x16, 0x4000);
    EXPECT_NE(Run(), 0u);
    Image tiny(0x15);
    VEM_NVM_SOURCE source = device.source();
    EXPECT_NE(_VemRecoveryPba(&source, tiny.h(), &imageRecord, &adapterRecord), 0u);
}

}  // namespace
