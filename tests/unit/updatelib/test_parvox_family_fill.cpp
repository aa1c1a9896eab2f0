// The 10-gigabit filler on a fake adapter of the family: the generations with one NVM image get
// the generic set chosen by MAC type, firmware mode and access mode once their adapter tells
// its flash size, and keep the defaults while it cannot; Tqk and Vqh get the dual-bank set.
// The family's small operations over the same adapter: minimum security revisions, debug and
// secure mode, reset support, the reset a rollback needs, the NVM version text and whether a
// function needs a PHY record of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "parvox_mac_types.h"
#include "adapters/vem_gen_update.h"
#include "adapters/vem_kfo.h"
#include "adapters/vem_nvm_operations.h"
#include "families/parvox/vem_parvox_operations.h"
#include "adapters/vem_phy_operations.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_orom.h"
#include "kor_ops_logic.h"
#include "recovery/vem_recovery.h"
#include "test_fake_adapter_fixture.h"

namespace {

// What the fake adapter answers with. The slot functions below read it when they are called, so a
// test can change a field between two fills without opening the adapter again.
struct TenGigFake {
    KOR_MAC_TYPE macType = 0x30004;
    bool flash = true;                   // the adapter answers its flash size
    std::map<uint32_t, uint16_t> words;  // shadow-RAM words the adapter answers
    uint32_t debugRegister = 0;          // MAC register 0x1001C
    bool phyModule = false;              // flash module 9 (PHY firmware) supported
    const char* nvmVersion = "1A05";     // the adapter's NVM version text (NULL: its read fails)
};
// Global because the adapter's slots are plain function pointers that get only an adapter handle.
// SetUp puts the defaults back, so nothing a test sets here reaches the next one.
TenGigFake gTenGig;

// A word missing from the map fails with KOR_EEPROM_INDEX_BAD and leaves the output alone. A test
// makes a read fail by leaving the word out; an entry holding 0 is a successful read of zero.
KOR_STATUS _TenGigReadWord(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t* value) {
    const auto at = gTenGig.words.find(word);
    if (at == gTenGig.words.end()) {
        return KOR_EEPROM_INDEX_BAD;
    }
    *value = at->second;
    return KOR_SUCCESS;
}
// Answers for the single register the tests drive. Another offset fails instead of reading as
// zero, because a zero here would pass for a register with its 0x40 bit clear.
KOR_STATUS _TenGigReadRegister(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
    if (offset != 0x1001C) {
        return KOR_INVALID_MAC_REGISTER;
    }
    *value = gTenGig.debugRegister;
    return KOR_SUCCESS;
}
bool _TenGigModuleSupported(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module) { return module == 9 && gTenGig.phyModule; }
// Answers kind 0 alone, with a fixed address. The last test compares against the same six bytes,
// so the two places have to change together.
KOR_STATUS _TenGigMac(KOR_ADAPTER_HANDLE, uint32_t kind, uint8_t* address) {
    if (kind != 0) {
        return KOR_INVALID_PARAMETER;
    }
    const uint8_t mac[6] = {0x02, 0x00, 0x3B, 0x00, 0x00, 0x07};
    memcpy(address, mac, 6);
    return KOR_SUCCESS;
}
// A null version stands for a read that fails, while an empty string is a successful read of an
// empty text. The version test uses both.
KOR_STATUS _TenGigNvmVersion(KOR_ADAPTER_HANDLE, char* text) {
    if (gTenGig.nvmVersion == nullptr) {
        return KOR_FLASH_READ_FAILED;
    }
    strcpy(text, gTenGig.nvmVersion);
    return KOR_SUCCESS;
}

KOR_MAC_TYPE _TenGigMacType() { return gTenGig.macType; }
// With flash set to false the size query fails, which is how a test gets an adapter whose NVM
// cannot be reached. Otherwise it reports 0x800000 bytes, which is 8 MB.
KOR_STATUS _TenGigFlashSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    if (!gTenGig.flash) {
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    *size = 0x800000;
    return KOR_SUCCESS;
}
KOR_STATUS _TenGigRelease(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }
// Puts the fake's answers into the adapter's operation table. An operation added to this family's
// fake needs its slot set here, or the adapter will not reach it.
void _TenGigSlots(KorAdapter* a) {
    a->Operations.ReleaseAdapter = _TenGigRelease;
    a->Operations.GetFlashSize = _TenGigFlashSize;
    a->Operations.ReadEeprom16 = _TenGigReadWord;
    a->Operations.ReadMacRegister32 = _TenGigReadRegister;
    a->Operations.IsFlashModuleSupported = _TenGigModuleSupported;
    a->Operations.GetNvmVersion = _TenGigNvmVersion;
    a->Operations.ReadMacAddressFromEeprom = _TenGigMac;
}
const fakeadapter::FakeModule kTenGigFake = {KOR_PARVOX_MODULE_ID, 0x3B, _TenGigMacType, _TenGigSlots};

// Opens the fake adapter and adds one function to the device, so a test can fill the operation
// table repeatedly and look at which routine landed in each slot.
class TenGigFamilyFill : public fakeadapter::FakeAdapterTest {
protected:
    void SetUp() override {
        FakeAdapterTest::SetUp();
        // The state is reset before StartFake and OpenAdapter, since opening may already ask the
        // slots for answers. The ASSERT_NO_FATAL_FAILURE wrappers are needed because a fatal
        // failure inside a helper returns only from that helper, and SetUp would carry on with no
        // adapter.
        gTenGig = TenGigFake{};
        ASSERT_NO_FATAL_FAILURE(StartFake(kTenGigFake));
        ASSERT_NO_FATAL_FAILURE(OpenAdapter());
        ASSERT_EQ(_VemAddNewFunction(device_, &node_), 0u);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after SetUp stopped at a fatal failure, so the device may
        // still be null here. It is freed before the base class takes down the fake underneath it.
        if (device_ != nullptr) {
            _VemFreeDeviceStruct(device_, false);
        }
        FakeAdapterTest::TearDown();
    }
    // The fill reads the MAC type of the open adapter.
    const VEM_KFO_FUNCTIONS& Fill(uint32_t flags, uint32_t accessMode = 0) {
        // Changing gTenGig.macType alone would not reach an adapter that is already open, so the
        // value is written into its structure before the table is filled.
        _KorGetAdapterFromHandle(handle())->MacType = gTenGig.macType;
        device()->ForcedBaseDriverMode = accessMode;
        // Clears what the previous fill stored. Without this, a slot the current fill leaves alone
        // would still hold the routine of the last case, and the checks for nullptr would fail or
        // depend on the order of the cases.
        memset(&device()->KfoFunctions, 0, sizeof(device()->KfoFunctions));
        EXPECT_EQ(_VemInitializeKfoFunctions(device(), flags), 0u);
        // This is a reference to the device's own table, not a copy: the next Fill overwrites what
        // an earlier reference shows, so check one result before asking for another.
        return device()->KfoFunctions;
    }
};

TEST_F(TenGigFamilyFill, OlderGenerationsGetTheGenericSetByMacTypeModeAndAccessMode) {
    struct Case {
        KOR_MAC_TYPE macType;
        uint32_t flags;
        uint32_t accessMode;
    };
    // The rows vary one thing at a time: the MAC type, access mode 2 on 0x30002, flag 0x200 on
    // 0x30005, and flag 1, which is recovery mode, on 0x30004. An expectation below for a
    // combination that has no row, such as 0x30002 in recovery mode, is not exercised.
    const Case cases[] = {{0x30002, 0, 0}, {0x30002, 0, 2},     {0x30003, 0, 0}, {0x30004, 0, 0},
                          {0x30005, 0, 0}, {0x30005, 0x200, 0}, {0x30006, 0, 0}, {0x30004, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.macType << " flags " << c.flags << " access " << c.accessMode);
        gTenGig.macType = c.macType;
        const VEM_KFO_FUNCTIONS& t = Fill(c.flags, c.accessMode);
        // Only bit 0 decides the mode, so the row with flags 0x200 still counts as normal.
        const bool normal = (c.flags & 1) == 0;
        const bool tqb = c.macType == 0x30002;
        EXPECT_EQ(t.VemFuncIsOromSupported, &_VemParvoxIsOromSupported);
        EXPECT_EQ(t.VemFuncReadETrackId, &_VemGenReadETrackId);
        EXPECT_NE(t.VemFuncUpdateSequence, &_VemTqkUpdateSequence) << "the generic sequence";
        EXPECT_EQ(t.VemFuncInventoryDeviceOrom,
                  c.accessMode == 2 ? &_VemGenInventoryOromOnDevice : &_VemGenInventoryOromCombo);
        EXPECT_EQ(t.VemFuncGetOromOffset, c.macType >= 0x30003 ? &_VemGenGetOromOffset : nullptr);
        // tqb keeps its NVM in an EEPROM: no flash operations, but the limited verify; recovery
        // mode writes a whole image built by the recovery flow.
        for (void* slot : {(void*)t.VemFuncCreateNvmImage, (void*)t.VemFuncInventoryFlash,
                           (void*)t.VemFuncUpdateNvmImage, (void*)t.VemFuncUpdateFlash}) {
            EXPECT_EQ(slot != nullptr, !normal || !tqb);
        }
        // Unlike the four slots above, these two stay empty in recovery mode as well as for
        // 0x30002.
        for (void* slot : {(void*)t.VemFuncGetNvmVersionFromImage, (void*)t.VemFuncValidateImageForUpdate}) {
            EXPECT_EQ(slot != nullptr, normal && !tqb);
        }
        EXPECT_EQ(t.VemFuncInventoryFlash, !normal ? &_VemGenRecoveryInventoryNvm
                                           : tqb   ? nullptr
                                                   : &_VemGenInventoryNvm);
        EXPECT_EQ(t.VemFuncReadMacAddressFromSecureArea, normal ? nullptr : &_VemParvoxReadMacAddressFromSecureArea);
        EXPECT_EQ(t.VemFuncReadETrackIdFromSecureArea, normal ? nullptr : &_VemParvoxReadETrackIdFromSecureArea);
        EXPECT_EQ(t.VemFuncInventoryEeprom, normal && tqb ? &_VemGenInventoryEeprom : nullptr);
        EXPECT_EQ(t.VemFuncGetNvmVersion, !normal ? &_VemGenRecoveryGetNvmVersion
                                          : tqb   ? &_VemParvoxGetNvmVersion
                                                  : &_VemGenGetNvmVersion);
        // The order of the conditions matters. Row {0x30002, 0, 2} is normal with access mode 2,
        // so it expects the limited verify; testing tqb first would wrongly expect an empty slot.
        // Row {0x30002, 0, 0} falls through to tqb and expects nullptr.
        EXPECT_EQ(t.VemFuncVerifyNvm, !normal             ? nullptr
                                      : c.accessMode == 2 ? &_VemGenLimitedVerifyNvm
                                      : tqb               ? nullptr
                                                          : &_VemGenVerifyNvm);
        // Covers 0x30004 to 0x30006 in normal mode. Flag 0x200 takes away only the secure-mode
        // question: row {0x30005, 0x200, 0} still expects the debug-mode routine but an empty
        // VemFuncIsSecureModeRequired.
        const bool secure = normal && c.macType >= 0x30004 && c.macType <= 0x30006;
        EXPECT_EQ(t.VemFuncIsDebugModeEnabled, secure ? &_VemParvoxIsDebugModeEnabled : nullptr);
        EXPECT_EQ(t.VemFuncIsSecureModeRequired,
                  secure && c.flags != 0x200 ? &_VemParvoxIsSecureModeRequired : nullptr);
        // Compares two truth values, so for the other rows it says only that this routine is not
        // in the slot; the slot itself may be empty or hold another one.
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

// The VPD check is chosen when the table is filled, for the generations with one flash image
// other than tqb and Tqd, in normal mode.
TEST_F(TenGigFamilyFill, VpdIntegrityCheckWhileItsOptionIsSetAtFillTime) {
    const struct {
        KOR_MAC_TYPE macType;
        uint32_t flags;
        bool installed;
    } cases[] = {{0x30004, 0, true},  {0x30005, 0, true},  {0x30006, 0, true}, {0x30001, 0, true},
                 {0x30002, 0, false}, {0x30003, 0, false}, {0x30004, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.macType << " flags " << c.flags);
        gTenGig.macType = c.macType;
        // Option flags are global to the process, so the test clears them before the first fill
        // and again after the second. A flag left set would change the fills of later cases and
        // tests.
        VemClearOptionFlags(VEM_OPTION_CHECK_VPD_INTEGRITY);
        EXPECT_EQ(Fill(c.flags).VemFuncCheckVpdIntegrity, nullptr) << "not without the option";
        VemSetOptionFlags(VEM_OPTION_CHECK_VPD_INTEGRITY);
        EXPECT_EQ(Fill(c.flags).VemFuncCheckVpdIntegrity, c.installed ? &_VemGenCheckVpdIntegrity : nullptr);
        VemClearOptionFlags(VEM_OPTION_CHECK_VPD_INTEGRITY);
    }
}

TEST_F(TenGigFamilyFill, AnAdapterWithoutItsNvmKeepsTheDefaultsAndTqkAndVqhTakeTheDualBankSet) {
    gTenGig.flash = false;
    // The MAC type is still the default 0x30004 here. The checks on t have to stand before the
    // loop, because its fills rewrite the table t refers to.
    const VEM_KFO_FUNCTIONS& t = Fill(0);
    EXPECT_EQ(t.VemFuncReadETrackId, nullptr);
    EXPECT_EQ(t.VemFuncIsOromSupported, nullptr);
    EXPECT_EQ(t.VemFuncInventoryFlash, nullptr);
    EXPECT_EQ(t.VemFuncGetETrackIdFromBuffer, &_VemParvoxGetETrackIdFromBuffer) << "every function";
    // The flash size still fails during this loop, so it also shows that the dual-bank set is
    // installed without that answer. Of the slots checked, only the flash inventory and the
    // secure-area MAC address depend on the mode.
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
            EXPECT_EQ(d.VemFuncReadMacAddressFromSecureArea, flags != 0 ? &_VemTqkMacAddressFromSecureArea : nullptr);
        }
    }
}

TEST_F(TenGigFamilyFill, MinimumSecurityRevisionsOfTheTqeTable) {
    // A revision is two words, the low one first: module 7 reads 0x0002 at 0x48 and 0x0001 at
    // 0x49, giving 0x00010002, and module 9 reads 5 and 0 at 0x46 and 0x47, giving 5. Word 0x4A is
    // listed without 0x4B, so a pair starting there cannot be completed, and module 21 expects
    // VEM_DEVICE_ERROR.
    gTenGig.words = {{0x48, 0x0002}, {0x49, 0x0001}, {0x46, 0x0005}, {0x47, 0}, {0x4A, 0x0003}};
    struct Case {
        uint32_t module;
        VEM_STATUS status;
        uint32_t revision;
    };
    const Case cases[] = {{7, 0, 0x00010002}, {9, 0, 5}, {21, VEM_DEVICE_ERROR, 0}, {14, 102, 0}, {22, 102, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // Both outputs start at zero, so the failing cases also check that no revision and no
        // presence mark is left behind.
        uint8_t present = 0;
        uint32_t revision = 0;
        EXPECT_EQ(_VemParvoxReadMinSrev(device(), c.module, &present, &revision), c.status);
        EXPECT_EQ(revision, c.revision);
        EXPECT_EQ(present, c.status == 0 ? 1 : 0);
    }
}

TEST_F(TenGigFamilyFill, ResetSupportDebugModeAndTheResetARollbackNeeds) {
    VEM_FUNCTION* function = device()->CurrentFunction;
    ASSERT_NE(function, nullptr);
    struct Case {
        KOR_MAC_TYPE macType;
        uint32_t debugRegister;
        bool phyModule;
        uint32_t kinds;
        bool supported;
    };
    // Bit 0x40 of the debug register set means debug mode is off. The last row asks for two kinds
    // at once: the HICR reset alone is refused in that state, but together with a power cycle the
    // answer is yes, so one unsupported kind does not sink the whole mask.
    const Case cases[] = {
        {0x30004, 0x40, false, VEM_ACTION_HICR_RESET, false},  // secure mode: no HICR reset
        {0x30004, 0x00, false, VEM_ACTION_HICR_RESET, true},   // debug mode allows it
        {0x30003, 0x40, false, VEM_ACTION_HICR_RESET, true},
        {0x30004, 0x40, true, VEM_ACTION_PHY_RESET, true},  // the PHY firmware module
        {0x30004, 0x40, false, VEM_ACTION_PHY_RESET, false},
        {0x30004, 0x40, false, VEM_ACTION_REBOOT, true},
        {0x30004, 0x40, false, VEM_ACTION_POWER_CYCLE | VEM_ACTION_HICR_RESET, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.macType << " kinds " << c.kinds);
        gTenGig.macType = c.macType;
        gTenGig.debugRegister = c.debugRegister;
        gTenGig.phyModule = c.phyModule;
        // Fills again for each case because the secure-mode and debug-mode slots depend on the MAC
        // type: 0x30003 has neither, and its HICR reset is allowed even with bit 0x40 set.
        Fill(0);
        EXPECT_EQ(_VemParvoxIsDebugModeEnabled(device()), (c.debugRegister & 0x40) == 0);
        EXPECT_EQ(_VemParvoxIsResetSupported(function, c.kinds), c.supported);
    }
    EXPECT_FALSE(_VemParvoxIsResetSupported(nullptr, VEM_ACTION_PHY_RESET));
    // Relies on what the last case left behind: MAC type 0x30004 with the debug register at 0x40.
    // Adding a row at the end of the table can change this answer and the fill that follows.
    EXPECT_TRUE(_VemParvoxIsSecureModeRequired(device()));

    // A rollback of a written NVM needs a power cycle and a PHY reset; of an EEPROM a reboot.
    gTenGig.phyModule = false;
    Fill(0);
    // Starts from a value no expected result has, so the zero checked below proves that the
    // routine wrote its output even though no module had been updated.
    uint32_t kinds = 0xFF;
    ASSERT_EQ(_VemParvoxGetRollbackRequiredReset(device(), &kinds), 0u);
    EXPECT_EQ(kinds, 0u);
    device()->NvmModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    device()->EepromModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    ASSERT_EQ(_VemParvoxGetRollbackRequiredReset(device(), &kinds), 0u);
    EXPECT_EQ(kinds, (uint32_t)(VEM_ACTION_POWER_CYCLE | VEM_ACTION_PHY_RESET | VEM_ACTION_REBOOT));
    // The module still counts as done, but the nonzero third value marks its write as failed.
    // Clearing the EEPROM state drops the reboot, and with the PHY module now supported only the
    // PHY reset remains.
    device()->NvmModule.ModuleState = {VEM_MODULE_DONE, 0, 6};
    device()->EepromModule.ModuleState = {};
    gTenGig.phyModule = true;
    ASSERT_EQ(_VemParvoxGetRollbackRequiredReset(device(), &kinds), 0u);
    EXPECT_EQ(kinds, (uint32_t)VEM_ACTION_PHY_RESET) << "a failed NVM write needs no power cycle";
    EXPECT_EQ(_VemParvoxGetRollbackRequiredReset(nullptr, &kinds), 101u);
}

// Each generation's version text: tqa/tqb give their two version words ("%04X.%04X"), Tqd
// "M.mm.i", the later ones "M.mm". The major version is the number the first two characters
// begin with, the minor the one from the third character on.
TEST_F(TenGigFamilyFill, NvmVersionTextOfEachGenerationsForm) {
    struct Case {
        const char* text;
        VEM_STATUS status;
        uint32_t major, minor;
    };
    // Parts are read as hexadecimal. "3.10" gives 3 from "3." and 0x10 from "10"; "4.A3.5" stops
    // at its second point and gives 0xA3. In "123456789AB" nine digits follow "12" and eight are
    // taken, giving 0x3456789A. "1A" has nothing left for the minor version, and "50.x" has a
    // point where its first digit must be, so both fail.
    const Case cases[] = {
        {"5004.0105", 0, 0x50, 0x04},                                            // tqb: word 0x29's high and low bytes
        {"a0bF.0000", 0, 0xA0, 0xBF},     {"3.10", 0, 3, 0x10},                  // Tqe and later
        {"4.A3.5", 0, 4, 0xA3},                                                  // Tqd, the image id dropped
        {"1A05", 0, 0x1A, 0x05},          {"123456789AB", 0, 0x12, 0x3456789A},  // at most eight digits
        {"1A", VEM_DEVICE_ERROR, 0, 0},   {"1", VEM_DEVICE_ERROR, 0, 0},
        {"xy05", VEM_DEVICE_ERROR, 0, 0}, {"5004", 0, 0x50, 0x04},
        {"50.x", VEM_DEVICE_ERROR, 0, 0}, {"", VEM_DEVICE_ERROR, 0, 0},
        {nullptr, VEM_DEVICE_ERROR, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "read fails");
        gTenGig.nvmVersion = c.text;
        // Seeds both parts with 0x77, a value no case expects, so a parse that stores nothing, or
        // stores something before failing, is noticed.
        device()->EepromModule.NvmVersion = {0x77, 0x77};
        EXPECT_EQ(_VemParvoxGetNvmVersion(device()), c.status);
        if (c.status == 0) {
            EXPECT_EQ(device()->EepromModule.NvmVersion.Parts[0], c.major);
            EXPECT_EQ(device()->EepromModule.NvmVersion.Parts[1], c.minor);
        } else if (c.text != nullptr) {
            EXPECT_EQ(device()->EepromModule.NvmVersion.Parts[0], 0x77u) << "a text not understood changes nothing";
        }
    }
}

// The recovery rows of the Tqe name the family's LAN MAC (ids 2, 3) and SAN MAC (id 7)
// routines: a recovery-mode fill installs them, a normal fill leaves their slots empty (100).
TEST_F(TenGigFamilyFill, ARecoveryModeFillInstallsTheRoutinesTheRecoveryRowsName) {
    const VEM_DEVICE_CONFIG* row = nullptr;
    ASSERT_EQ(_VemFindRecoveryDeviceConfigRecord(0x30004, VEM_RECOVERY_TARGET_VERSION, &row), 0u);
    ASSERT_NE(row, nullptr);
    for (uint32_t flags : {0u, 1u}) {
        SCOPED_TRACE(flags);
        // The installed recovery routines live outside the device's table, so the memset in Fill
        // does not remove them. They are cleared before each fill so that the normal-mode pass
        // sees empty slots whatever ran earlier.
        VemClearRecoveryRoutines();
        Fill(flags);
        uint32_t reached = 0;
        for (uint32_t i = 0; i < row->PreserveArraySize; ++i) {
            // Works on a copy, so the configuration row stays as it is whatever a routine does
            // with the record it is given.
            VEM_NVM_LOCATION record = row->PreserveArray[i];
            if (record.Id != 2 && record.Id != 3 && record.Id != 7) {
                continue;
            }
            SCOPED_TRACE(record.Id);
            ASSERT_NE(record.PreserveFunction, nullptr);
            // Without an adapter the family's routines fail the item with 24; an empty slot
            // answers 100 before any routine runs.
            EXPECT_EQ(record.PreserveFunction(nullptr, nullptr, &record, &record),
                      flags != 0 ? VEM_RECOVERY_ERROR : VEM_STATUS_NOT_SUPPORTED);
            ++reached;
        }
        // Guards against a loop that checks nothing: if the row lost one of these ids, the
        // expectations above would be skipped silently and still pass.
        EXPECT_EQ(reached, 3u) << "the row names both ports' LAN MAC and the SAN MAC addresses";
    }
    // The last pass filled in recovery mode and left its routines installed; they are removed here
    // so that later tests do not find them.
    VemClearRecoveryRoutines();
}

TEST_F(TenGigFamilyFill, ARecoveryModeTqkTakesItsMacAddressAsInNormalMode) {
    VEM_FUNCTION* function = device()->CurrentFunction;
    ASSERT_NE(function, nullptr);
    // Zeroed first, so an address stored when the function was added cannot satisfy the
    // comparison. The bytes found afterwards must come from this call, which gets them from the
    // fake's ReadMacAddressFromEeprom slot.
    memset(function->LanMac, 0, sizeof(function->LanMac));
    ASSERT_EQ(_VemTqkMacAddressFromSecureArea(function), 0u);
    const uint8_t expected[6] = {0x02, 0x00, 0x3B, 0x00, 0x00, 0x07};
    EXPECT_EQ(memcmp(function->LanMac, expected, 6), 0);
    EXPECT_EQ(_VemTqkMacAddressFromSecureArea(nullptr), 101u);
}

}  // namespace
