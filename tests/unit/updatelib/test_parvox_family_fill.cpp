// The 10-gigabit filler on a fake adapter of the family: the generations with one NVM image get
// the generic set chosen by MAC type, firmware mode and access mode once their adapter tells
// its flash size, and keep the defaults while it cannot; Tqk and Vqh get the dual-bank set.
#include <gtest/gtest.h>

#include <cstring>

#include "adapters/vem_gen_update.h"
#include "adapters/vem_kfo.h"
#include "adapters/vem_nvm_operations.h"
#include "adapters/vem_parvox_operations.h"
#include "adapters/vem_phy_operations.h"
#include "devices/vem_device_init.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_orom.h"
#include "kor_ops_logic.h"
#include "test_fake_adapter_fixture.h"

namespace {

struct TenGigFake {
    KOR_MAC_TYPE macType = 0x30004;
    bool flash = true;  // the adapter answers its flash size
};
TenGigFake gTenGig;

KOR_MAC_TYPE _TenGigMacType() { return gTenGig.macType; }
KOR_STATUS _TenGigFlashSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    if (!gTenGig.flash) {
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    *size = 0x800000;
    return KOR_SUCCESS;
}
KOR_STATUS _TenGigRelease(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }
void _TenGigSlots(KorAdapter* a) {
    a->Operations.ReleaseAdapter = _TenGigRelease;
    a->Operations.GetFlashSize = _TenGigFlashSize;
}
const fakeadapter::FakeModule kTenGigFake = {KOR_MODULE_10G, 0x3B, _TenGigMacType, _TenGigSlots};

class TenGigFamilyFill : public fakeadapter::FakeAdapterTest {
protected:
    void SetUp() override {
        FakeAdapterTest::SetUp();
        gTenGig = TenGigFake{};
        ASSERT_NO_FATAL_FAILURE(StartFake(kTenGigFake));
        ASSERT_NO_FATAL_FAILURE(OpenAdapter());
        ASSERT_EQ(_VemAddNewFunction(device_, &node_), 0u);
    }
    void TearDown() override {
        if (device_ != nullptr) {
            _VemFreeDeviceStruct(device_, false);
        }
        FakeAdapterTest::TearDown();
    }
    // The fill reads the MAC type of the open adapter.
    const VEM_KFO_FUNCTIONS& Fill(uint32_t flags, uint32_t accessMode = 0) {
        _KorGetAdapterFromHandle(handle())->MacType = gTenGig.macType;
        device()->ForcedBaseDriverMode = accessMode;
        memset(&device()->KfoFunctions, 0, sizeof(device()->KfoFunctions));
        EXPECT_EQ(_VemInitializeKfoFunctions(device(), flags), 0u);
        return device()->KfoFunctions;
    }
};

TEST_F(TenGigFamilyFill, OlderGenerationsGetTheGenericSetByMacTypeModeAndAccessMode) {
    struct Case {
        KOR_MAC_TYPE macType;
        uint32_t flags;
        uint32_t accessMode;
    };
    const Case cases[] = {{0x30002, 0, 0}, {0x30002, 0, 2},     {0x30003, 0, 0}, {0x30004, 0, 0},
                          {0x30005, 0, 0}, {0x30005, 0x200, 0}, {0x30006, 0, 0}, {0x30004, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.macType << " flags " << c.flags << " access " << c.accessMode);
        gTenGig.macType = c.macType;
        const VEM_KFO_FUNCTIONS& t = Fill(c.flags, c.accessMode);
        const bool normal = (c.flags & 1) == 0;
        const bool tqb = c.macType == 0x30002;
        EXPECT_EQ(t.VemFuncIsOromSupported, &_VemParvoxIsOromSupported);
        EXPECT_EQ(t.VemFuncReadETrackId, &_VemGenReadETrackId);
        EXPECT_NE(t.VemFuncUpdateSequence, &_VemTqkUpdateSequence) << "the generic sequence";
        EXPECT_EQ(t.VemFuncInventoryDeviceOrom,
                  c.accessMode == 2 ? &_VemGenInventoryOromOnDevice : &_VemGenInventoryOromCombo);
        EXPECT_EQ(t.VemFuncGetOromOffset, c.macType >= 0x30003 ? &_VemGenGetOromOffset : nullptr);
        // tqb keeps its NVM in an EEPROM: no flash operations, but the limited verify.
        for (void* slot : {(void*)t.VemFuncCreateNvmImage, (void*)t.VemFuncInventoryFlash,
                           (void*)t.VemFuncUpdateNvmImage, (void*)t.VemFuncGetNvmVersionFromImage,
                           (void*)t.VemFuncUpdateFlash, (void*)t.VemFuncValidateImageForUpdate}) {
            EXPECT_EQ(slot != nullptr, normal && !tqb);
        }
        EXPECT_EQ(t.VemFuncInventoryEeprom, normal && tqb ? &_VemGenInventoryEeprom : nullptr);
        EXPECT_EQ(t.VemFuncGetNvmVersion, !normal ? nullptr : tqb ? &_VemParvoxGetNvmVersion : &_VemGenGetNvmVersion);
        EXPECT_EQ(t.VemFuncVerifyNvm, !normal             ? nullptr
                                      : c.accessMode == 2 ? &_VemGenLimitedVerifyNvm
                                      : tqb               ? nullptr
                                                          : &_VemGenVerifyNvm);
        const bool secure = normal && c.macType >= 0x30004 && c.macType <= 0x30006;
        EXPECT_EQ(t.VemFuncIsDebugModeEnabled, secure ? &_VemParvoxIsDebugModeEnabled : nullptr);
        EXPECT_EQ(t.VemFuncIsSecureModeRequired,
                  secure && c.flags != 0x200 ? &_VemParvoxIsSecureModeRequired : nullptr);
        EXPECT_EQ(t.VemFuncIsSamePhy == &_VemParvoxIsSamePhy, normal && c.macType == 0x30005);
        EXPECT_EQ(t.VemFuncCheckNumberOfPhys, !normal                ? nullptr
                                              : c.macType == 0x30005 ? &_VemGenCheckNumberOfPhys
                                                                     : &_VemGenCheckNumberOfPhysOne);
        EXPECT_EQ(t.VemFuncReadPhyRegister != nullptr, normal && (c.macType == 0x30005 || c.macType == 0x30006));
        EXPECT_EQ(t.VemFuncReadPhyNvmVersion != nullptr, normal);
        EXPECT_EQ(t.VemFuncReadMinSrev, normal && c.macType == 0x30004 ? &_VemParvoxReadMinSrev : nullptr);
        EXPECT_EQ(t.VemFuncReadPbaFromDevice, normal ? &_VemParvoxReadPbaFromDevice : nullptr);
        EXPECT_EQ(t.VemFuncGetRollbackRequiredReset, normal ? &_VemParvoxGetRollbackRequiredReset : nullptr);
    }
}

TEST_F(TenGigFamilyFill, AnAdapterWithoutItsNvmKeepsTheDefaultsAndTqkAndVqhTakeTheDualBankSet) {
    gTenGig.flash = false;
    const VEM_KFO_FUNCTIONS& t = Fill(0);
    EXPECT_EQ(t.VemFuncReadETrackId, nullptr);
    EXPECT_EQ(t.VemFuncIsOromSupported, nullptr);
    EXPECT_EQ(t.VemFuncInventoryFlash, nullptr);
    EXPECT_EQ(t.VemFuncGetETrackIdFromBuffer, &_VemParvoxGetETrackIdFromBuffer) << "every function";
    for (KOR_MAC_TYPE macType : {0x30007u, 0x30008u}) {
        SCOPED_TRACE(macType);
        gTenGig.macType = macType;
        for (uint32_t flags : {0u, 1u}) {
            const VEM_KFO_FUNCTIONS& d = Fill(flags);
            EXPECT_EQ(d.VemFuncUpdateSequence, &_VemTqkUpdateSequence);
            EXPECT_EQ(d.VemFuncCreateNvmImage, &_VemDoubleBankDeviceCreateNvmImageWithoutModification);
            EXPECT_EQ(d.VemFuncUpdateFlash, &_VemDoubleBankDeviceUpdateFlash);
            EXPECT_EQ(d.VemFuncActivateDevice, &_VemDoubleBankDeviceActivateDevice);
            EXPECT_EQ(d.VemFuncIsOromSupported, &_VemParvoxIsOromSupported);
            EXPECT_EQ(d.VemFuncGetNvmVersionFromImage, &_VemParvoxGetNvmVersionFromImage);
            EXPECT_EQ(d.VemFuncInventoryFlash,
                      flags != 0 ? &_VemDoubleBankDeviceRecoveryInventoryNvm : &_VemDoubleBankDeviceInventoryNvm);
            EXPECT_EQ(d.VemFuncVerifyNvm, nullptr) << "the generic set stays out";
        }
    }
}

}  // namespace
