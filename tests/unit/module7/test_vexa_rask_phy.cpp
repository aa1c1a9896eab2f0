// The external PHY of part 0x31 on a simulated host: its slots, reset, EEPROM arbitration
// (with the saved arbitration value kept per adapter), its SerDes and SBus firmware versions
// over the SBus window, and the PHY id every external PHY answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kor_ops_logic.h"
#include "kor_sbus.h"
#include "model/vexa/vexa_external_phy.h"
#include "private/vexa_i_internal.h"
#include "private/vexa_i_phy.h"
#include "private/vexa_i_rask_phy.h"
#include "private/vexa_i_topology_nvm.h"
#include "test_vexa_bringup_fixture.h"

namespace {

namespace sim = hostsim::vexa;

// Each direct register access in these tests goes to this MDIO device, apart from the PHY id
// registers in the last test, which sit on device 1.
constexpr uint32_t kDevice = KOR_VEXA_RASK_MDIO_DEVICE;

// The fixture keeps no handle of its own, so a test can hold two adapters open at once, and each
// test releases the handles it opened.
class VexaRaskPhy : public vexatest::VexaHost {
protected:
    // A function that returns a value cannot use the fatal ASSERT macros, so a failed open is only
    // recorded here. The handle starts out null, which is why callers assert that it is not null
    // before they use it.
    KOR_ADAPTER_HANDLE Open(uint8_t bus) {
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(KorInitializeAdapter(vexatest::Location(bus, 0), nullptr, &handle, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        return handle;
    }
    // The fault map is taken by value so that the part can be added to it; a netlist_phy_part
    // passed by the caller is overwritten.
    static nlohmann::json Rask(uint8_t bus, std::map<std::string, int64_t> faults = {}) {
        faults["netlist_phy_part"] = sim::kPartRask;
        return vexatest::VexaFunction(bus, 0, 0x1592, faults);
    }
    // The value starts at 0xFFFF, so a read that fails without storing anything cannot pass for a
    // cleared register in the checks against 0.
    static uint16_t Register(KOR_ADAPTER_HANDLE handle, uint32_t reg) {
        uint16_t value = 0xFFFF;
        EXPECT_EQ(KorReadPhyRegister16Ex(handle, kDevice, reg, &value), KOR_SUCCESS);
        return value;
    }
};

TEST_F(VexaRaskPhy, OnlyTheRaskPhyGetsItsSlotsAndEveryAdapterTheTopologySet) {
    // The second function carries a different PHY part, 0x3B, and shows which slots depend on the
    // part.
    StartHost({Rask(0xA0), vexatest::VexaFunction(0xA1, 0, 0x1592, {{"netlist_phy_part", 0x3B}})});
    KOR_ADAPTER_HANDLE rask = Open(0xA0);
    KOR_ADAPTER_HANDLE other = Open(0xA1);
    ASSERT_NE(rask, nullptr);
    ASSERT_NE(other, nullptr);
    // These references point into the adapters' own operation tables, so they are used only before
    // the two releases at the end.
    const KOR_ADAPTER_OPERATIONS& r = _KorGetAdapterFromHandle(rask)->Operations;
    const KOR_ADAPTER_OPERATIONS& o = _KorGetAdapterFromHandle(other)->Operations;
    EXPECT_EQ(r.ResetPhy, &_KorVexaRaskResetPhy);
    EXPECT_EQ(r.AcquirePhyFlashOwnership, &_KorVexaRaskPrepareEepromAccess);
    EXPECT_EQ(r.ReleasePhyFlashOwnership, &_KorVexaRaskReleaseEepromAccess);
    EXPECT_EQ(r.GetPhyFirmwareVersionEx, &_KorVexaRaskGetFirmwareVersionEx);
    EXPECT_EQ(o.ResetPhy, nullptr);
    // The other part still has an acquire slot, but the general one; its reset and extended
    // version slots stay null.
    EXPECT_EQ(o.AcquirePhyFlashOwnership, &_KorVexaAcquirePhyFlashOwnership);
    EXPECT_EQ(o.GetPhyFirmwareVersionEx, nullptr);
    for (const KOR_ADAPTER_OPERATIONS* ops : {&r, &o}) {
        EXPECT_EQ(ops->GetPhyId, &_KorVexaGetPhyId);
        EXPECT_EQ(ops->ProgramTopologyDeviceNvm, &_KorVexaProgramTopologyDeviceNvm);
        EXPECT_EQ(ops->ReadTopologyDeviceNvm, &_KorVexaReadTopologyDeviceNvm);
        EXPECT_EQ(ops->GetPhyFwVersion, &_KorVexaGetPhyFwVersion);
    }
    EXPECT_EQ(KorReleaseAdapter(rask), KOR_SUCCESS);
    EXPECT_EQ(KorReleaseAdapter(other), KOR_SUCCESS);
}

TEST_F(VexaRaskPhy, ResetWritesTheBitsOfItsFlags) {
    StartHost({Rask(0xA0)});
    KOR_ADAPTER_HANDLE handle = Open(0xA0);
    ASSERT_NE(handle, nullptr);
    struct Case {
        uint32_t flags;
        KOR_STATUS status;
        uint16_t written;
    };
    // Flag 2 gives 0x8000, and flags 1 and 4 together give 0x6000. With 15 the result is 0x8000 |
    // 0x6000 = 0xE000, so flag 8 adds no register bit, and alone it is refused just as 0 is.
    const Case cases[] = {{15, KOR_SUCCESS, 0xE000},
                          {5, KOR_SUCCESS, 0x6000},
                          {2, KOR_SUCCESS, 0x8000},
                          {8, KOR_INVALID_PARAMETER, 0x1234},
                          {0, KOR_INVALID_PARAMETER, 0x1234}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The register is seeded again for each case. A refused call must leave 0x1234 in place,
        // while an accepted one replaces the whole value: 0xE000 keeps none of the seed's bits.
        ASSERT_EQ(KorWritePhyRegister16Ex(handle, kDevice, KOR_VEXA_RASK_REG_RESET, 0x1234), KOR_SUCCESS);
        EXPECT_EQ(_KorVexaRaskResetPhyEx(handle, c.flags), c.status);
        EXPECT_EQ(Register(handle, KOR_VEXA_RASK_REG_RESET), c.written);
    }
    // The public reset gives the same result as flags 15. The last refused case left 0x1234 in the
    // register, so 0xE000 can only come from this call.
    EXPECT_EQ(KorResetPhy(handle), KOR_SUCCESS);
    EXPECT_EQ(Register(handle, KOR_VEXA_RASK_REG_RESET), 0xE000);
    EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
}

TEST_F(VexaRaskPhy, EepromArbitrationTakesAndGivesBackThePhyAndTheNvm) {
    StartHost({Rask(0xA0)});
    KOR_ADAPTER_HANDLE handle = Open(0xA0);
    ASSERT_NE(handle, nullptr);
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    ASSERT_EQ(KorAcquirePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(adapter->RaskEepromAccessPrepared, 1);
    EXPECT_EQ(context->FlashOwnershipHeld, 1) << "the firmware's NVM stays with the tool";
    // Acquiring keeps the arbitration value and sets bit 0 in it; the release below must bring
    // back the value without that bit.
    EXPECT_EQ(Register(handle, KOR_VEXA_RASK_REG_EEPROM_ARBITRATION), hostsim::kRaskArbitrationDefault | 1);
    // Bit 0x2000 of the reset register is set for as long as the access is held, and the release
    // clears it again.
    EXPECT_EQ(Register(handle, KOR_VEXA_RASK_REG_RESET), 0x2000);
    ASSERT_EQ(KorReleasePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(adapter->RaskEepromAccessPrepared, 0);
    EXPECT_EQ(context->FlashOwnershipHeld, 0);
    EXPECT_EQ(adapter->PhyInterfaceOwned, 0);
    EXPECT_EQ(Register(handle, KOR_VEXA_RASK_REG_EEPROM_ARBITRATION), hostsim::kRaskArbitrationDefault);
    EXPECT_EQ(Register(handle, KOR_VEXA_RASK_REG_RESET), 0);
    // A second release finds nothing to give back.
    ASSERT_EQ(KorWritePhyRegister16Ex(handle, kDevice, KOR_VEXA_RASK_REG_EEPROM_ARBITRATION, 0x0777), KOR_SUCCESS);
    EXPECT_EQ(KorReleasePhyFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(Register(handle, KOR_VEXA_RASK_REG_EEPROM_ARBITRATION), 0x0777);
    EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
}

TEST_F(VexaRaskPhy, TwoAdaptersPreparedAtOnceEachGetTheirOwnArbitrationValueBack) {
    StartHost({Rask(0xA0), Rask(0xA1)});
    KOR_ADAPTER_HANDLE first = Open(0xA0);
    KOR_ADAPTER_HANDLE second = Open(0xA1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The two values differ from each other and have bit 0 clear, the bit that acquiring sets, so
    // both a swapped value and a bit left set would show.
    ASSERT_EQ(KorWritePhyRegister16Ex(first, kDevice, KOR_VEXA_RASK_REG_EEPROM_ARBITRATION, 0x1110), KOR_SUCCESS);
    ASSERT_EQ(KorWritePhyRegister16Ex(second, kDevice, KOR_VEXA_RASK_REG_EEPROM_ARBITRATION, 0x2220), KOR_SUCCESS);
    ASSERT_EQ(KorAcquirePhyFlashOwnership(first), KOR_SUCCESS);
    // Both adapters must be prepared before either is released. With one saved value shared
    // between them, this call would replace 0x1110 by 0x2220, and the first release would then
    // write the wrong value.
    ASSERT_EQ(KorAcquirePhyFlashOwnership(second), KOR_SUCCESS);
    ASSERT_EQ(KorReleasePhyFlashOwnership(first), KOR_SUCCESS);
    ASSERT_EQ(KorReleasePhyFlashOwnership(second), KOR_SUCCESS);
    EXPECT_EQ(Register(first, KOR_VEXA_RASK_REG_EEPROM_ARBITRATION), 0x1110);
    EXPECT_EQ(Register(second, KOR_VEXA_RASK_REG_EEPROM_ARBITRATION), 0x2220);
    EXPECT_EQ(KorReleaseAdapter(first), KOR_SUCCESS);
    EXPECT_EQ(KorReleaseAdapter(second), KOR_SUCCESS);
}

TEST_F(VexaRaskPhy, FirmwareVersionsComeFromTheSbusAndThePhyRegister) {
    StartHost({Rask(0xA0), Rask(0xA1, {{"rask_sbus_stuck", 1}})});
    KOR_ADAPTER_HANDLE handle = Open(0xA0);
    ASSERT_NE(handle, nullptr);
    struct Case {
        uint32_t kind;
        uint16_t version;
        // The signed 64-bit type leaves -1 free to mean that there is no build, whatever 32-bit
        // build number the other cases use.
        int64_t build;  // -1: absent
        const char* text;
    };
    const Case cases[] = {
        {KOR_VEXA_RASK_VERSION_SBUS, hostsim::kRaskSbusVersion, hostsim::kRaskSbusBuild, "0019.4001"},
        {KOR_VEXA_RASK_VERSION_SERDES, hostsim::kRaskSerdesVersion, hostsim::kRaskSerdesBuild, "10A5.2047"},
        {KOR_VEXA_RASK_VERSION_REGISTER, hostsim::kRaskRegisterVersion, -1, "0213"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        KOR_VEXA_PHY_VERSION_RECORD record;
        // The non-zero fill means that the 0 expected in Entry[2] for the register version has to
        // be stored by the call.
        memset(&record, 0xA5, sizeof(record));
        ASSERT_EQ(KorGetPhyFirmwareVersionEx(handle, c.kind, &record), KOR_SUCCESS);
        // Entry 0 carries the version and entry 2 the build, each with the present flag. The text
        // joins them as four hex digits each, as in "0019.4001", or is the version alone when no
        // build exists, as in "0213".
        EXPECT_EQ(record.Entry[0], KOR_VEXA_PHY_VERSION_PRESENT | c.version);
        EXPECT_EQ(record.Entry[2], c.build < 0 ? 0u : (KOR_VEXA_PHY_VERSION_PRESENT | (uint32_t)c.build));
        // Only the present flag is checked in these entries; their other bits are left open.
        for (uint32_t absent : {1u, 3u, 4u})
            EXPECT_EQ(record.Entry[absent] & KOR_VEXA_PHY_VERSION_PRESENT, 0u);
        char text[16] = {};
        uint32_t size = sizeof(text);
        ASSERT_EQ(KorGetPhyFirmwareVersionExString(handle, c.kind, text, &size), KOR_SUCCESS);
        EXPECT_STREQ(text, c.text);
    }
    KOR_VEXA_PHY_VERSION_RECORD record = {};
    EXPECT_EQ(KorGetPhyFirmwareVersionEx(handle, 4, &record), KOR_INVALID_PARAMETER);
    char text[16] = {};
    // A buffer size of 0 is refused, although the kind itself is valid.
    uint32_t size = 0;
    EXPECT_EQ(KorGetPhyFirmwareVersionExString(handle, 1, text, &size), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);

    // An SBus whose results never become ready: a timeout, and no text.
    KOR_ADAPTER_HANDLE stuck = Open(0xA1);
    ASSERT_NE(stuck, nullptr);
    EXPECT_EQ(KorGetPhyFirmwareVersionEx(stuck, KOR_VEXA_RASK_VERSION_SERDES, &record), KOR_TIMEOUT_ERROR);
    // The size was 0 for the refused call above. It must give the real capacity again, so that the
    // timeout is what ends this call and not the size check.
    size = sizeof(text);
    EXPECT_EQ(KorGetPhyFirmwareVersionExString(stuck, KOR_VEXA_RASK_VERSION_SBUS, text, &size), KOR_TIMEOUT_ERROR);
    // The register version does not pass through the SBus, so it can still be read while the SBus
    // is stuck.
    EXPECT_EQ(KorGetPhyFirmwareVersionEx(stuck, KOR_VEXA_RASK_VERSION_REGISTER, &record), KOR_SUCCESS);
    EXPECT_EQ(KorReleaseAdapter(stuck), KOR_SUCCESS);
}

TEST_F(VexaRaskPhy, SbusInterruptChecksTheExpectedBitsAndItsKind) {
    StartHost({Rask(0xA0)});
    KOR_ADAPTER_HANDLE handle = Open(0xA0);
    ASSERT_NE(handle, nullptr);
    uint16_t value = 0;
    // SerDes version 0x10A5 has bit 0 set but not bit 1 (the check: expected << 16 | mask).
    EXPECT_EQ(_KorSbusReadInterrupt(handle, 1, {2, 0, 0x00010001}, 0, &value), KOR_SUCCESS);
    EXPECT_EQ(value, hostsim::kRaskSerdesVersion);
    // The low half, 2, selects bit 1 and the high half expects it set. 0x10A5 & 2 is 0, not 2, so
    // the check fails; the next call expects 0 under the same mask and passes.
    EXPECT_EQ(_KorSbusReadInterrupt(handle, 1, {2, 0, 0x00020002}, 0, &value), KOR_IO_FAILURE);
    EXPECT_EQ(_KorSbusReadInterrupt(handle, 1, {2, 0, 0x00000002}, 0, &value), KOR_SUCCESS)
        << "bit 1 clear, as expected";
    // An expected value of 0 under a mask of 0 would match any answer, so it is the first member,
    // 3, that gets this call refused.
    EXPECT_EQ(_KorSbusReadInterrupt(handle, 1, {3, 0, 0}, 0, &value), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
}

TEST_F(VexaRaskPhy, PhyIdIsReadOnceAndKept) {
    StartHost({Rask(0xA0)});
    KOR_ADAPTER_HANDLE handle = Open(0xA0);
    ASSERT_NE(handle, nullptr);
    // The id is register 2 in the high half and register 3 in the low half: 0x0154 and 0x0251 make
    // 0x01540251.
    ASSERT_EQ(KorWritePhyRegister16Ex(handle, 1, 2, 0x0154), KOR_SUCCESS);
    ASSERT_EQ(KorWritePhyRegister16Ex(handle, 1, 3, 0x0251), KOR_SUCCESS);
    // Without this mark, an id cached earlier would be returned and the two values written above
    // would not be read.
    _KorGetAdapterFromHandle(handle)->CachedPhyId = 0xDEADBEAF;  // the mark of an id not read yet
    uint32_t id = 0;
    ASSERT_EQ(KorGetPhyId(handle, &id), KOR_SUCCESS);
    EXPECT_EQ(id, 0x01540251u);
    // Only the low half changes here; reading the registers again would give 0x01540240.
    ASSERT_EQ(KorWritePhyRegister16Ex(handle, 1, 3, 0x0240), KOR_SUCCESS);
    ASSERT_EQ(KorGetPhyId(handle, &id), KOR_SUCCESS);
    EXPECT_EQ(id, 0x01540251u) << "the id is kept for the adapter's life";
    EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
}

}  // namespace
