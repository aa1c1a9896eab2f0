// The 10-gigabit module's classification and operation table: the MAC types by shared-code
// type, the flags a virtual function keeps (told by its MAC type), the slots each generation
// gets by flags and device id, and the small answers behind them.
#include <gtest/gtest.h>

#include "kor_basedriver_flash.h"
#include "kor_generic_services.h"
#include "private/parvox_i_queries.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

TEST(ParvoxClassification, SharedTypesMapToAdapterMacTypes) {
    const struct {
        uint32_t shared;
        KOR_MAC_TYPE adapter;
    } cases[] = {
        {0, 0},
        {1, KOR_MAC_TYPE_PARVOX_TQA},
        {2, KOR_MAC_TYPE_PARVOX_TQB},
        {3, KOR_MAC_TYPE_PARVOX_OTHER},
        {4, KOR_MAC_TYPE_PARVOX_TQD},
        {5, KOR_MAC_TYPE_PARVOX_OTHER},
        {6, KOR_MAC_TYPE_PARVOX_TQE},
        {7, KOR_MAC_TYPE_PARVOX_TQF_X},
        {8, KOR_MAC_TYPE_PARVOX_TQF_A},
        {9, KOR_MAC_TYPE_PARVOX_OTHER},
        {10, KOR_MAC_TYPE_PARVOX_OTHER},
        {11, KOR_MAC_TYPE_PARVOX_OTHER},
        {12, KOR_MAC_TYPE_PARVOX_TQK},
        {13, KOR_MAC_TYPE_PARVOX_OTHER},
        {14, KOR_MAC_TYPE_PARVOX_VQH},
        {15, 0},  // the Vqh virtual function is not this module's
        {16, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_KorParvoxMacTypeFromSharedType(c.shared), c.adapter) << c.shared;
    }
}

TEST(ParvoxClassification, VirtualFunctionsKeepTheLowFlagBitsByMacTypeNotByIdList) {
    for (uint32_t shared = 0; shared <= 16; shared++) {
        const bool vf =
            shared == 3 || shared == 5 || shared == 9 || shared == 10 || shared == 11 || shared == 13 || shared == 15;
        EXPECT_EQ(_KorParvoxTrimInitFlags(shared, 0xF00000A5), vf ? 0xA5u : 0xF00000A5u) << shared;
    }
    // Two virtual-function ids a fixed id list misses are still virtual functions.
    for (uint16_t id : {0x15C5, 0x57AD}) {
        KOR_VENDOR_INFORMATION ids = {KOR_MAKER_VENDOR_ID, id, KOR_MAKER_VENDOR_ID, 1, 1};
        EXPECT_EQ(_KorParvoxGetMacTypeFromPci(ids), KOR_MAC_TYPE_PARVOX_OTHER) << std::hex << id;
    }
    KOR_VENDOR_INFORMATION foreign = {0x1234, kTqk, 0x1234, 1, 1};
    EXPECT_EQ(_KorParvoxGetMacTypeFromPci(foreign), 0u) << "another vendor's id is never ours";
}

class ParvoxSlots : public ParvoxHost {};

// What the table gives a function of this id opened with these flags.
struct SlotCase {
    const char* name;
    uint16_t deviceId;
    uint32_t flags;
    bool toolDriver;
    bool aciSlots;         // SendAdminQCommand, GetFirmwareRecoveryMode, ReadSerialNumber
    bool olderPhySlots;    // the generic PHY register forwarders (not the firmware's) and ReadPartNumber
    bool afterTqaSlots;    // mailbox, IPsec, supported VFs
    bool altRam;           // GetAltRamSize
    bool baseDriverRoute;  // registers through the base driver
    bool qrhb;             // ReadSbQrhbRegister of the embedded pair
};

TEST_F(ParvoxSlots, TheTableFollowsMacTypeFlagsAndDeviceId) {
    const SlotCase cases[] = {
        {"tqa", kTqa, kNvmFlags, false, false, true, false, false, false, false},
        {"tqb", kTqb, kNvmFlags, false, false, true, true, false, false, false},
        {"Tqe", kTqe, kNvmFlags, false, false, true, true, false, false, false},
        {"Tqe served by its base driver", kTqe, kNvmFlags | 0x4000, false, false, true, true, false, true, false},
        {"Tqe forced to the base driver", kTqe, kNvmFlags | 0x2000, false, false, true, true, false, true, false},
        {"TQF_x", 0x15AB, kNvmFlags, false, false, true, true, false, false, true},
        {"Tqk, tools ACI", kTqk, kNvmFlags, false, true, false, true, true, false, false},
        {"Tqk, base-driver mode without tools ACI", kTqk, KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE, false, true, false, true,
         false, false, false},
        {"Tqk, tool driver", kTqk, KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE, true, true, false, true, true, false, false},
        {"Tqk without flags", kTqk, 0, true, true, false, true, false, false, false},
        {"Vqh", kVqh, kNvmFlags, false, true, false, true, true, false, false},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(c.deviceId)}, c.toolDriver));
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(c.flags, &handle), KOR_SUCCESS);
        const KOR_ADAPTER_OPERATIONS& ops = Adapter(handle)->Operations;
        EXPECT_NE(ops.SetupAdapterOperations, nullptr);
        EXPECT_EQ(ops.GetModuleId(handle), KOR_PARVOX_MODULE_ID);
        EXPECT_EQ(ops.SendAdminQCommand != nullptr, c.aciSlots);
        EXPECT_EQ(ops.GetFirmwareRecoveryMode != nullptr,
                  c.aciSlots || Adapter(handle)->MacType >= KOR_MAC_TYPE_PARVOX_TQE);
        EXPECT_EQ(ops.ReadSerialNumber != nullptr, c.aciSlots);
        // Tqk and Vqh reach the PHY registers through the firmware instead.
        EXPECT_NE(ops.ReadPhyRegister16, nullptr);
        EXPECT_EQ(ops.ReadPhyRegister16 == &_KorParvoxReadPhyRegister16, c.olderPhySlots);
        EXPECT_EQ(ops.ReadPartNumber != nullptr, c.olderPhySlots);
        EXPECT_EQ(ops.SendMailboxMessage != nullptr, c.afterTqaSlots);
        EXPECT_EQ(ops.GetIpSecSaTableSize != nullptr, c.afterTqaSlots);
        EXPECT_EQ(ops.GetAltRamSize != nullptr, c.altRam);
        EXPECT_EQ(ops.ReadMacRegister32 == &_KorBaseDriverReadRegister32, c.baseDriverRoute);
        EXPECT_EQ(ops.GetFlashWindowSize != nullptr, c.baseDriverRoute);
        EXPECT_EQ(ops.ReadSbQrhbRegister != nullptr, c.qrhb || c.deviceId == kTqk) << "sideband on Tqk, not Vqh";
        // The installer is a pure function of the adapter's state: a second run changes nothing.
        const KOR_ADAPTER_OPERATIONS before = ops;
        EXPECT_EQ(ops.SetupAdapterOperations(handle), KOR_SUCCESS);
        EXPECT_EQ(memcmp(&before, &ops, sizeof(before)), 0);
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        open_.clear();
        Finish();
    }
}

TEST_F(ParvoxSlots, SmallAnswersOfTheModule) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqe, 0x41), ParvoxFunction(kTqa, 0x42)}));
    KOR_ADAPTER_HANDLE tqe = nullptr;
    KOR_ADAPTER_HANDLE tqa = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &tqe, Location(0x41)), KOR_SUCCESS);
    ASSERT_EQ(Open(kNvmFlags, &tqa, Location(0x42)), KOR_SUCCESS);
    // Register window bounds by generation.
    uint32_t value = 0;
    EXPECT_EQ(KorReadMacRegister32(tqe, 0x3FFFC, &value), KOR_SUCCESS);
    EXPECT_EQ(KorReadMacRegister32(tqe, 0x40000, &value), KOR_INVALID_MAC_REGISTER);
    EXPECT_EQ(KorReadMacRegister32(tqa, 0x20000, &value), KOR_INVALID_MAC_REGISTER);
    // FIFO and packet-buffer figures.
    EXPECT_EQ(KorGetFifoSize(tqe, 0), 0x28000u + 0x60000u);
    EXPECT_EQ(KorGetFifoSize(tqa, 0), 0x50000u) << "the second figure is 0 on tqa after bring-up";
    EXPECT_EQ(KorGetMaxFilterCount(tqe, 2), 8191u);
    EXPECT_EQ(KorGetMaxFilterCount(tqa, 2), 0u);
    uint32_t frame = 0;
    ASSERT_EQ(KorGetMaxFrameSize(tqa, &frame), KOR_SUCCESS);
    EXPECT_EQ(frame, 8128u);
    ASSERT_EQ(KorGetMaxFrameSize(tqe, &frame), KOR_SUCCESS);
    EXPECT_EQ(frame, 0x3E00u);
    // PHY address range.
    const uint32_t phy = KorGetPhyAddress(tqe);
    EXPECT_EQ(KorSetPhyAddress(tqe, 32), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetPhyAddress(tqe), phy) << "the old address is kept";
    EXPECT_EQ(KorSetPhyAddress(tqe, 31), KOR_SUCCESS);
    EXPECT_EQ(KorGetPhyAddress(tqe), 31u);
    // SFP kinds.
    const struct {
        uint32_t sfp;
        uint32_t kind;
    } sfps[] = {{0, 0}, {1, 1}, {10, 0}, {11, 1}, {16, 1}, {17, 3}, {0xFFFE, 2}, {0xFFFF, 3}};
    for (const auto& s : sfps) {
        EXPECT_EQ(_KorParvoxSfpKind(s.sfp), s.kind) << s.sfp;
    }
    // The part number from the EEPROM's PBA block; a buffer too small is told the size.
    char pba[32] = {};
    uint32_t length = sizeof(pba);
    ASSERT_EQ(KorReadPartNumberString(tqe, pba, &length), KOR_SUCCESS);
    EXPECT_EQ(strlen(pba), 10u) << pba;
    char small[4] = {};
    length = sizeof(small);
    EXPECT_EQ(KorReadPartNumberString(tqe, small, &length), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(length, 11u);
    uint32_t index = 0;
    EXPECT_EQ(KorGetPortIndex(tqe, 5, &index), KOR_SUCCESS);
    EXPECT_EQ(index, 5u);
}

}  // namespace
