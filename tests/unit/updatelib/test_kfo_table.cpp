// The per-family operation table: every wrapper's answer for an empty slot (a table over all
// 92 slots), the dispatch of arguments unchanged, the generic defaults, the fill by the
// claiming module with the devlink set, and the PHY NVM inventory that reads a shared PHY once.
#include <gtest/gtest.h>

#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "vosk_mac_types.h"
#include "vexa_mac_types.h"
#include "modules/vem_orom.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "adapters/vem_gen_update.h"
#include "adapters/vem_kfo.h"
#include "adapters/vem_nvm_operations.h"
#include "families/parvox/vem_parvox_operations.h"
#include "families/vexa/vem_vexa_operations.h"
#include "devices/vem_device.h"
#include "devices/vem_device_init.h"
#include "modules/vem_orom.h"
#include "modules/vem_dual_bank_nvm.h"
#include "config/vem_config.h"
#include "modules/vem_nvm_location.h"
#include "test_word_image.h"

namespace {

struct DeviceFixture {
    std::unique_ptr<VEM_DEVICE> device = std::make_unique<VEM_DEVICE>();
    std::unique_ptr<BRUN_ADAPTER_NODE> node = std::make_unique<BRUN_ADAPTER_NODE>();
    VEM_FUNCTION function = {};
    VEM_PHY phy = {};
    DeviceFixture() {
        VemListInitialize(&device->Functions);
        VemListInitialize(&device->Phys);
        VemListInitialize(&device->OromModule.Components);
        function.Node = node.get();
        function.Device = device.get();
        function.Phy = &phy;
        device->CurrentFunction = &function;
    }
};

constexpr uint32_t kDirty = 7;

TEST(KfoTable, EveryEmptySlotGivesItsFixedAnswer) {
    DeviceFixture f;
    VEM_DEVICE* d = f.device.get();
    VEM_FUNCTION* fn = &f.function;
    uint32_t u32 = 0;
    uint16_t u16 = 0;
    uint64_t u64 = 0;
    bool flag = false;
    uint8_t mac[6] = {};
    VEM_IMAGE_HANDLE image = {};
    VEM_PHY_VERSION version = {};
    char text[16] = {};
    VEM_CONFIG_DEVICE* section = nullptr;  // no section: counts as naming no NVM image
    struct Row {
        uint32_t slot;
        std::function<uint64_t()> call;
        uint64_t empty;
    };
    const std::vector<Row> rows = {
        {0, [&] { return _VemInitializeAdapterDeviceSpecific(d); }, 100},
        {1, [&] { return _VemCreateNvmImage(d, nullptr, &image); }, 100},
        {2, [&] { return _VemInventoryFlash(d, nullptr); }, 100},
        {3, [&] { return _VemInventoryEeprom(d, nullptr); }, 100},
        {4, [&] { return _VemInventoryEepromPostUpdate(d); }, 100},
        {5, [&] { return _VemInventoryOrom(d); }, 100},
        {6, [&] { return _VemInventoryDeviceOrom(d); }, 100},
        {7, [&] { return _VemInventoryOromPostUpdate(d); }, 100},
        {8, [&] { return _VemInventoryNetlist(d); }, 100},
        {9, [&] { return _VemInventoryNetlistPostUpdate(d); }, 100},
        {10, [&] { return _VemInventoryPhyNvm(fn); }, 100},
        {11, [&] { return _VemInventoryIdeeprom(d); }, 100},
        {12, [&] { return _VemInventoryVpdPostUpdate(d); }, 100},
        {13,
         [&] {
             uint8_t failed = 0;
             return _VemUpdateSequence(d, fn, &u32, &failed);
         },
         100},
        {14, [&] { return _VemUpdateNvmImage(d, nullptr, image); }, 100},
        {15, [&] { return _VemGetNvmVersion(d); }, 100},
        {16, [&] { return _VemGetNvmVersionFromImage(d); }, 100},
        {17, [&] { return _VemVerifyNvm(d, nullptr); }, 100},
        {18, [&] { return _VemGetVpdOffset(d, 0, &u32); }, 100},
        {19, [&] { return _VemGetVpdOffsetFromBuffer(d, &image, &u32); }, 100},
        {20, [&] { return _VemCheckNumberOfPhys(fn); }, 0},
        {21, [&] { return _VemIsRoModuleSupported(d); }, 0},
        {22, [&] { return _VemReadPhyRegister(fn, 1, 2, &u16); }, 100},
        {23, [&] { return _VemIsDebugModeEnabled(d); }, 0},
        {24, [&] { return _VemUpdateFlash(d); }, 100},
        {25, [&] { return _VemUpdateOrom(d); }, 100},
        {26, [&] { return _VemUpdateNetlist(d); }, 100},
        {27, [&] { return _VemUpdatePhyNvm(fn); }, 100},
        {28, [&] { return _VemActivateDevice(d); }, 100},
        {29, [&] { return _VemOromPostUpdateActions(d, nullptr, nullptr, 0, nullptr); }, 100},
        {30, [&] { return _VemIsSecureModeRequired(d); }, 0},
        {31, [&] { return _VemRestoreDevice(d, fn, "backup"); }, 100},
        {33, [&] { return _VemCheckVpdIntegrity(d, &image); }, 100},
        {34, [&] { return _VemGetOromLimit(d, &u32); }, 100},
        {35, [&] { return _VemValidateDeviceUpdateReadiness(d); }, 0},
        {37, [&] { return _VemReadMacAddress(fn, 0, mac); }, 100},
        {38, [&] { return _VemReadMacAddressFromSecureArea(fn); }, 100},
        {39,
         [&] {
             u32 = kDirty;
             return _VemGetOromOffset(d, &image, &u32) + u32;
         },
         0},
        {40, [&] { return _VemGetOromImageCombi(d, &u32); }, 100},
        {41, [&] { return _VemReadETrackId(d, VEM_RUNNING_VERSION_TYPE); }, 100},
        {42, [&] { return _VemGetETrackIdFromBuffer(d, &image, &u32); }, 100},
        {43, [&] { return _VemReadETrackIdFromSecureArea(d); }, 100},
        {44, [&] { return _VemValidateManufacturingData(d, nullptr, &image, nullptr); }, 100},
        {45, [&] { return _VemGetRollbackRequiredReset(d, &u32); }, 100},
        {46, [&] { return _VemIsResetSupported(fn, 1); }, 0},
        {48, [&] { return _VemValidateImageForUpdate(d, &image, 0); }, 100},
        {49, [&] { return _VemValidateImageSignature(d); }, 100},
        {50, [&] { return _VemValidateOromSignature(d); }, 100},
        {51, [&] { return _VemValidateNetlistSignature(d); }, 100},
        {52, [&] { return _VemIsFlashSupported(d); }, 0},
        {53, [&] { return _VemIsOromSupported(d); }, 0},
        {54,
         [&] {
             flag = false;
             return _VemIsOromEnabled(d, &flag) + (flag ? 1000 : 0);
         },
         1000},
        {55, [&] { return _VemIsPhyNvmSupported(fn); }, 0},
        {56, [&] { return _VemIsUtilityImageRequired(fn); }, 0},
        {57, [&] { return _VemIsNetlistSupported(d); }, 0},
        {58, [&] { return _VemIsIdeepromSupported(d); }, 0},
        {59, [&] { return _VemReadNetlistVersion(d); }, 102},
        {61, [&] { return _VemReadGfidModule(d, &image, &u16); }, 0},
        {62, [&] { return _VemDoesGfidMatch(d, section); }, 1},
        {63,
         [&] {
             uint8_t fromNvm = 0;
             return _VemReadMinSrev(d, 14, &fromNvm, &u32);
         },
         100},
        {64, [&] { return _VemReadModuleSecRev(d, 14, &u32); }, 100},
        {65, [&] { return VemReadModuleSecRevFromNvmImage(d, 14, &u32); }, 100},
        {66, [&] { return _VemGetMaskForExtendedSecurityModule(d, 3, &u64); }, 100},
        {67, [&] { return _VemIsRollbackSupported(d); }, 0},
        {68, [&] { return _VemBackupNetlist(d, "netlist.bin", nullptr); }, 100},
        {69, [&] { return _VemCheckImageFwApiVersion(d, &u32); }, 100},
        {70, [&] { return _VemPrepareModuleUpdate(d); }, 100},
        {71, [&] { return _VemCompleteModuleUpdate(d); }, 100},
        {72, [&] { return _VemIsOptInSupported(d); }, 0},
        {73, [&] { return _VemSetUpdateActionForLimitedPhy(fn); }, 0},
        {74, [&] { return _VemGetNParStatus(fn, &flag); }, 0},
        {75, [&] { return _VemReadEeprom16(d, 0, &u16); }, 100},
        {76, [&] { return _VemReadEepromBuffer16(d, 0, 1, &u16, nullptr, nullptr); }, 100},
        {77, [&] { return _VemReadFlash16(d, 0, &u16); }, 100},
        {78, [&] { return _VemWriteEeprom16(d, 0, 0xBEEF); }, 100},
        {79, [&] { return _VemIsModuleUpdateSupported(d, VEM_MODULE_MASK_OROM); }, 1},
        {80, [&] { return (uint64_t)(uintptr_t)_VemFormatPhyNvmVersion(fn, &version, text, sizeof(text)); }, 0},
        {81, [&] { return _VemGetNvmModuleDescriptor(d, 0, nullptr); }, 100},
        {82, [&] { return _VemGetNvmControlWord1Offset(d, &u32); }, 100},
        {83, [&] { return _VemReadNvmVersionFromNvmBank(d, 0, &version); }, 100},
        {84, [&] { return _VemPfaGetVpdModuleDescriptor(d, nullptr); }, 100},
        {85, [&] { return _VemGetPfIndex(d, &u32); }, 100},
        {86, [&] { return _VemReadPhyNvmVersion(fn, &version); }, 100},
        {88, [&] { return _VemGetCssHeaderSize(d, &u32); }, 100},
        {89, [&] { return _VemGetPendingUpdateCapabilities(d); }, 102},
        {90, [&] { return _VemRevokeSigRoTFuses(d); }, 102},
        {91, [&] { return _VemRevokeOemRotKeys(d); }, 102},
    };
    // Slots 32 and 36 belong to the device initialisation, 47 and 60 have no wrapper, and
    // slot 87's empty answer depends on the PHY list (IsSamePhy... below).
    std::set<uint32_t> covered = {32, 36, 47, 60, 87};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slot);
        ASSERT_EQ(_VemGetKfoSlot(&d->KfoFunctions, row.slot), nullptr);
        EXPECT_EQ(row.call(), row.empty);
        covered.insert(row.slot);
    }
    EXPECT_EQ(covered.size(), VEM_KFO_SLOT_COUNT);
}

TEST(KfoTable, EmptyInventoriesClearTheirModuleStateAndNullArgumentsAreRefused) {
    DeviceFixture f;
    VEM_DEVICE* d = f.device.get();
    d->EepromModule.ModuleState.State = kDirty;
    d->OromModule.ModuleState.State = kDirty;
    d->NetlistModule.ModuleState.State = kDirty;
    d->IdeepromModule.ModuleState.State = kDirty;
    f.phy.ModuleState.State = kDirty;
    EXPECT_EQ(_VemInventoryEeprom(d, nullptr), 100u);
    EXPECT_EQ(_VemInventoryOrom(d), 100u);
    EXPECT_EQ(_VemInventoryNetlist(d), 100u);
    EXPECT_EQ(_VemInventoryIdeeprom(d), 100u);
    EXPECT_EQ(_VemInventoryPhyNvm(&f.function), 100u);
    EXPECT_EQ(d->EepromModule.ModuleState.State, VEM_MODULE_NONE);
    EXPECT_EQ(d->OromModule.ModuleState.State, VEM_MODULE_NONE);
    EXPECT_EQ(d->NetlistModule.ModuleState.State, VEM_MODULE_NONE);
    EXPECT_EQ(d->IdeepromModule.ModuleState.State, VEM_MODULE_NONE);
    EXPECT_EQ(f.phy.ModuleState.State, VEM_MODULE_NONE);

    EXPECT_EQ(_VemInventoryPhyNvm(nullptr), 101u);
    EXPECT_EQ(_VemValidateDeviceUpdateReadiness(nullptr), 101u);
    EXPECT_EQ(_VemRevokeSigRoTFuses(nullptr), 101u);
    EXPECT_EQ(_VemRevokeOemRotKeys(nullptr), 101u);
    EXPECT_EQ(_VemGetNvmVersion(nullptr), 100u);
    EXPECT_FALSE(_VemIsIdeepromSupported(nullptr));
}

// Fakes that record what the word dispatchers passed on.
struct WordCall {
    VEM_DEVICE* device = nullptr;
    uint32_t offset = 0;
    uint32_t count = 0;
    uint16_t value = 0;
    void* extra1 = nullptr;
    void* extra2 = nullptr;
} g_word;

VEM_STATUS FakeRead(VEM_DEVICE* d, uint32_t offset, uint16_t* value) {
    g_word.device = d;
    g_word.offset = offset;
    *value = 0x1234;
    return 0;
}
VEM_STATUS FakeReadBuffer(VEM_DEVICE* d, uint32_t offset, uint32_t count, uint16_t* words, void* a, void* b) {
    g_word = {d, offset, count, 0, a, b};
    words[count - 1] = 0x5678;
    return 8;  // a failure comes back unchanged
}
VEM_STATUS FakeWrite(VEM_DEVICE* d, uint32_t offset, uint16_t value) {
    g_word = {d, offset, 0, value, nullptr, nullptr};
    return 0;
}
uint64_t FakeMask(VEM_DEVICE*, uint32_t index) { return 1ull << (index + 32); }
VEM_STATUS FakeFlag(VEM_DEVICE*, bool* out) {
    *out = true;
    return 0;
}
VEM_STATUS FakeFailingFlag(VEM_DEVICE*, bool* out) {
    *out = true;
    return 8;
}

TEST(KfoTable, FilledSlotsReceiveTheArgumentsUnchangedAndTheirResultsComeBack) {
    DeviceFixture f;
    VEM_DEVICE* d = f.device.get();
    d->KfoFunctions.VemFuncReadEeprom16 = FakeRead;
    d->KfoFunctions.VemFuncReadFlash16 = FakeRead;
    d->KfoFunctions.VemFuncReadEepromBuffer16 = FakeReadBuffer;
    d->KfoFunctions.VemFuncWriteEeprom16 = FakeWrite;
    d->KfoFunctions.VemFuncGetMaskForExtendedSecurityModule = FakeMask;

    uint16_t value = 0;
    g_word = {};
    EXPECT_EQ(_VemReadEeprom16(d, 0x2F, &value), 0u);
    EXPECT_EQ(g_word.device, d);
    EXPECT_EQ(g_word.offset, 0x2Fu);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(_VemReadFlash16(d, 0x1000, &value), 0u);
    EXPECT_EQ(g_word.offset, 0x1000u);

    uint16_t words[4] = {};
    int a = 0, b = 0;
    EXPECT_EQ(_VemReadEepromBuffer16(d, 0x10, 4, words, &a, &b), 8u);
    EXPECT_EQ(g_word.count, 4u);
    EXPECT_EQ(g_word.extra1, &a);
    EXPECT_EQ(g_word.extra2, &b);
    EXPECT_EQ(words[3], 0x5678);

    EXPECT_EQ(_VemWriteEeprom16(d, 0x3, 0xBEEF), 0u);
    EXPECT_EQ(g_word.value, 0xBEEF);
    EXPECT_EQ(g_word.offset, 0x3u);

    uint64_t mask = 0;
    EXPECT_EQ(_VemGetMaskForExtendedSecurityModule(d, 5, &mask), 0u);
    EXPECT_EQ(mask, 1ull << 37);

    // Support queries answer the operation's flag, and false when the operation fails.
    d->KfoFunctions.VemFuncIsOromSupported = FakeFlag;
    d->KfoFunctions.VemFuncIsFlashSupported = FakeFailingFlag;
    EXPECT_TRUE(_VemIsOromSupported(d));
    EXPECT_FALSE(_VemIsFlashSupported(d));
}

// A counting PHY NVM inventory.
int g_phyReads = 0;
VEM_STATUS FakePhyInventory(VEM_FUNCTION*) {
    g_phyReads++;
    return 0;
}

TEST(KfoTable, FunctionsSharingAPhyReadItOnce) {
    DeviceFixture f;
    f.device->KfoFunctions.VemFuncInventoryPhyNvm = FakePhyInventory;
    VEM_FUNCTION second = f.function;  // same device, same PHY record
    VEM_PHY otherPhy = {};
    VEM_FUNCTION third = f.function;
    third.Phy = &otherPhy;
    _VemResetPhyNvmInventoryMemory(f.device.get());
    g_phyReads = 0;
    EXPECT_EQ(_VemInventoryPhyNvm(&f.function), 0u);
    EXPECT_EQ(_VemInventoryPhyNvm(&second), 100u);
    EXPECT_EQ(_VemInventoryPhyNvm(&third), 0u);
    EXPECT_EQ(g_phyReads, 2);

    // Another device whose PHY record sits where this device's did (a freed record's memory
    // reused) is read: what was read is remembered per device, not by address alone.
    DeviceFixture other;
    other.device->KfoFunctions.VemFuncInventoryPhyNvm = FakePhyInventory;
    VEM_FUNCTION elsewhere = other.function;
    elsewhere.Phy = third.Phy;
    EXPECT_EQ(_VemInventoryPhyNvm(&elsewhere), 0u);
    EXPECT_EQ(g_phyReads, 3);

    // A new walk over the same device reads its PHY again.
    _VemResetPhyNvmInventoryMemory(f.device.get());
    EXPECT_EQ(_VemInventoryPhyNvm(&third), 0u);
    EXPECT_EQ(g_phyReads, 4);
}

TEST(KfoTable, IsSamePhyAsksTheSlotOnlyWithAPreviousFunctionAndAPhyRecord) {
    DeviceFixture f;
    VEM_FUNCTION previous = f.function;
    bool needsNew = false;
    // No previous function, or no PHY record yet: a record of its own.
    EXPECT_EQ(_VemIsSamePhy(&f.function, nullptr, &needsNew), 0u);
    EXPECT_TRUE(needsNew);
    needsNew = false;
    EXPECT_EQ(_VemIsSamePhy(&f.function, &previous, &needsNew), 0u);
    EXPECT_TRUE(needsNew);
    // With a PHY record and an empty slot the PHY is shared.
    VEM_PHY phy = {};
    ASSERT_EQ(VemListAddItemData(&f.device->Phys, &phy, sizeof(phy)), 0u);
    EXPECT_EQ(_VemIsSamePhy(&f.function, &previous, &needsNew), 0u);
    EXPECT_FALSE(needsNew);
    // The generic default: a different PCI device id means a different PHY.
    _VemGenInitializeKfoFunctions(f.device.get());
    BRUN_ADAPTER_NODE* otherNode = new BRUN_ADAPTER_NODE{};
    otherNode->Device.DeviceId = 0x1593;
    previous.Node = otherNode;
    EXPECT_EQ(_VemIsSamePhy(&f.function, &previous, &needsNew), 0u);
    EXPECT_TRUE(needsNew);
    previous.Node = f.node.get();
    EXPECT_EQ(_VemIsSamePhy(&f.function, &previous, &needsNew), 0u);
    EXPECT_FALSE(needsNew);
    EXPECT_EQ(_VemIsSamePhy(nullptr, &previous, &needsNew), 101u);
    delete otherNode;
    VemListRemoveAllItems(&f.device->Phys);
}

std::set<uint32_t> FilledSlots(const VEM_DEVICE* d) {
    std::set<uint32_t> filled;
    for (uint32_t slot = 0; slot < VEM_KFO_SLOT_COUNT; slot++) {
        if (_VemGetKfoSlot(&d->KfoFunctions, slot) != nullptr) {
            filled.insert(slot);
        }
    }
    return filled;
}

VEM_STATUS FamilyLeftOver(VEM_DEVICE*) { return 0; }

TEST(KfoFill, GenericDefaultsFillTheirSlotsAndLeaveTheOthers) {
    DeviceFixture f;
    EXPECT_EQ(_VemGenInitializeKfoFunctions(nullptr), 101u);
    EXPECT_EQ(_VemInitializeKfoFunctions(nullptr, 0), 101u);
    f.device->KfoFunctions.VemFuncActivateDevice = FamilyLeftOver;  // from an earlier fill
    ASSERT_EQ(_VemGenInitializeKfoFunctions(f.device.get()), 0u);
    EXPECT_EQ(FilledSlots(f.device.get()), (std::set<uint32_t>{4, 7, 12, 13, 28, 40, 52, 75, 76, 77, 78, 87}));
    EXPECT_EQ(f.device->KfoFunctions.VemFuncUpdateSequence, &_VemGenUpdateSequence);
    // Without an adapter handle the generic word accessors give a device error.
    uint16_t value = 0;
    EXPECT_EQ(_VemReadEeprom16(f.device.get(), 0, &value), 8u);
    EXPECT_EQ(_VemWriteEeprom16(f.device.get(), 0, 1), 8u);
    EXPECT_FALSE(_VemIsFlashSupported(f.device.get()));
}

// A module that claims the locations on one bus, registered for one test.
uint8_t g_claimedBus = 0;
bool ClaimsBus(KOR_DEVICE_LOCATION location) { return location.Bus == g_claimedBus; }
KOR_STATUS MacType(KOR_DEVICE_LOCATION, KOR_MAC_TYPE* macType) {
    *macType = 0x70002;
    return KOR_SUCCESS;
}
const KOR_MODULE_INTERFACE kBusModule = {ClaimsBus, nullptr, MacType, nullptr, nullptr,
                                         nullptr,   nullptr, nullptr, nullptr, nullptr};

class ClaimedFill : public ::testing::TestWithParam<KOR_MODULE_ID> {
protected:
    void SetUp() override {
        saved_ = _KorGetRegisteredModule(GetParam());
        ASSERT_EQ(_KorRegisterModule(GetParam(), &kBusModule), KOR_SUCCESS);
        g_claimedBus = 0x42;
        f.node->Location.Bus = 0x42;
    }
    void TearDown() override { _KorRegisterModule(GetParam(), saved_); }
    const KOR_MODULE_INTERFACE* saved_ = nullptr;
    DeviceFixture f;
};

TEST_P(ClaimedFill, FamilyFillOnADevice) {
    const std::set<uint32_t> defaults = {4, 7, 12, 13, 40, 52, 75, 76, 77, 78, 87};
    VEM_DEVICE* d = f.device.get();
    const VEM_STATUS status = _VemInitializeKfoFunctions(d, 0);
    if (GetParam() == KOR_TREMIX_MODULE_ID || GetParam() == KOR_SELK_MODULE_ID) {
        // No adapter is open: the filler fails and the table keeps the defaults.
        EXPECT_EQ(status, 8u);
    } else {
        EXPECT_EQ(status, 0u);
    }
    // The 100-gigabit family installs its NVM inventory and identity operations and its netlist
    // and GFID and option-ROM operations on any function; the other families have no rows of their own yet.
    const std::set<uint32_t> vexaNvm = {0,  2,  15, 21, 36, 37, 41, 42, 49, 57, 63,
                                        64, 65, 66, 72, 81, 82, 83, 84, 88, 89};
    const std::set<uint32_t> vexaFirst = {57, 61, 62};
    const std::set<uint32_t> vexaNetlist = {8, 9, 26, 51, 59, 68};
    const std::set<uint32_t> vexaNvmUpdate = {1, 14, 24, 48};  // the NVM image, its check and write
    // Activation, the lockdown check, the VPD location and the PF index.
    const std::set<uint32_t> vexaActivation = {18, 19, 28, 70, 85};
    std::set<uint32_t> filled = defaults;
    if (GetParam() == KOR_VEXA_MODULE_ID) {
        filled.insert(vexaNvm.begin(), vexaNvm.end());
        filled.insert(vexaNvmUpdate.begin(), vexaNvmUpdate.end());
        filled.insert(vexaActivation.begin(), vexaActivation.end());
        filled.insert(vexaFirst.begin(), vexaFirst.end());
        filled.insert(vexaNetlist.begin(), vexaNetlist.end());
        filled.insert(13);                                        // the family's update sequence
        filled.insert({5, 6, 25, 34, 39, 50, 53, 54});            // the option-ROM operations of the family
        filled.insert(29);                                        // the PFA words kept about the option ROM
        filled.insert({10, 11, 20, 22, 27, 55, 56, 58, 80, 86});  // PHY NVM and ID EEPROM
    }
    if (GetParam() == KOR_PARVOX_MODULE_ID) {
        // The image ETrack reader and the RO module answer, every function; a generation with
        // one NVM image whose adapter cannot tell its flash size keeps the defaults otherwise.
        filled.insert({21, 42});
    }
    EXPECT_EQ(FilledSlots(d), filled);
    if (GetParam() == KOR_VEXA_MODULE_ID) {
        // MAC type 0x70002 takes the NVM settings file into its package.
        EXPECT_EQ(d->KfoFunctions.VemFuncCreateNvmImage, &_VemDoubleBankDeviceCreateNvmImage);
        EXPECT_EQ(d->KfoFunctions.VemFuncValidateImageForUpdate, &_VemDoubleBankDeviceValidateImageForUpdate);
    }

    if (GetParam() == KOR_VEXA_MODULE_ID) {
        // Recovery mode: the recovery NVM inventory and the MAC address from the secure area.
        memset(&d->KfoFunctions, 0, sizeof(d->KfoFunctions));
        ASSERT_EQ(_VemInitializeKfoFunctions(d, VEM_INIT_FLAG_RECOVERY_MODE), 0u);
        EXPECT_EQ(d->KfoFunctions.VemFuncInventoryFlash, &_VemDoubleBankDeviceRecoveryInventoryNvm);
        EXPECT_EQ(d->KfoFunctions.VemFuncReadMacAddressFromSecureArea, &_VemVexaMacAddressFromSecureArea);
        EXPECT_EQ(d->KfoFunctions.VemFuncIsModuleUpdateSupported, &_VemVexaIsModuleUpdateSupported);
        EXPECT_EQ(d->KfoFunctions.VemFuncActivateDevice, &_VemDoubleBankDeviceActivateDevice);
        memset(&d->KfoFunctions, 0, sizeof(d->KfoFunctions));
        ASSERT_EQ(_VemInitializeKfoFunctions(d, 0), 0u);
        EXPECT_EQ(d->KfoFunctions.VemFuncInventoryFlash, &_VemDoubleBankDeviceInventoryNvm);
        EXPECT_EQ(d->KfoFunctions.VemFuncReadMacAddressFromSecureArea, nullptr);
        EXPECT_EQ(d->KfoFunctions.VemFuncIsModuleUpdateSupported, nullptr) << "recovery mode only";
        EXPECT_EQ(d->KfoFunctions.VemFuncPrepareModuleUpdate, &_VemVexaPrepareUpdateSequence);
        // The option-ROM inventory of a device in recovery mode asks first whether it may update.
        EXPECT_EQ(d->KfoFunctions.VemFuncInventoryOrom, &_VemDoubleBankDeviceInventoryOrom);
        memset(&d->KfoFunctions, 0, sizeof(d->KfoFunctions));
        ASSERT_EQ(_VemInitializeKfoFunctions(d, VEM_INIT_FLAG_RECOVERY_MODE), 0u);
        EXPECT_EQ(d->KfoFunctions.VemFuncInventoryOrom, &_VemVexaRecoveryInventoryOrom);
    }

    if (GetParam() == KOR_PARVOX_MODULE_ID || GetParam() == KOR_VEXA_MODULE_ID) {
        f.function.UsesDevlink = 1;
        memset(&d->KfoFunctions, 0, sizeof(d->KfoFunctions));
        ASSERT_EQ(_VemInitializeKfoFunctions(d, 0), 0u);
        std::set<uint32_t> stubs = {15, 24, 25, 26, 37, 41, 53, 64};
        std::set<uint32_t> expected = stubs;
        expected.insert({13, 78, 87});  // defaults the devlink set does not empty
        if (GetParam() == KOR_VEXA_MODULE_ID) {
            expected.insert({0, 1, 13, 42, 57, 81, 82});          // installed before the devlink choice
            expected.insert(vexaFirst.begin(), vexaFirst.end());  // netlist and GFID, likewise
        } else {
            expected.insert({21, 42});                 // installed before the devlink choice
            expected.insert({0, 57, 61, 62, 81, 82});  // the family's devlink set
        }
        EXPECT_EQ(FilledSlots(d), expected);
        for (uint32_t slot : stubs) {
            EXPECT_NE(_VemGetKfoSlot(&d->KfoFunctions, slot), nullptr) << slot;
        }
        EXPECT_EQ(_VemGetNvmVersion(d), 100u);
        EXPECT_EQ(_VemUpdateFlash(d), 100u);
        EXPECT_FALSE(_VemIsOromSupported(d));
        EXPECT_EQ(_VemReadEeprom16(d, 0, nullptr), 100u);
    }
}

// The 10-gigabit module claiming the bus, with the MAC type the test chooses.
KOR_MAC_TYPE g_tenGigMacType = 0;
KOR_STATUS TenGigMacType(KOR_DEVICE_LOCATION, KOR_MAC_TYPE* macType) {
    *macType = g_tenGigMacType;
    return KOR_SUCCESS;
}
const KOR_MODULE_INTERFACE kTenGigModule = {ClaimsBus, nullptr, TenGigMacType, nullptr, nullptr,
                                            nullptr,   nullptr, nullptr,       nullptr, nullptr};

TEST(TenGigFill, DualBankGenerationsGetTheDualBankInventory) {
    const KOR_MODULE_INTERFACE* saved = _KorGetRegisteredModule(KOR_PARVOX_MODULE_ID);
    ASSERT_EQ(_KorRegisterModule(KOR_PARVOX_MODULE_ID, &kTenGigModule), KOR_SUCCESS);
    DeviceFixture f;
    g_claimedBus = 0x43;
    f.node->Location.Bus = 0x43;
    VEM_DEVICE* d = f.device.get();
    for (KOR_MAC_TYPE macType : {0x30007u, 0x30008u, 0x30004u}) {
        SCOPED_TRACE(macType);
        g_tenGigMacType = macType;
        for (uint32_t flags : {0u, (uint32_t)VEM_INIT_FLAG_RECOVERY_MODE}) {
            memset(&d->KfoFunctions, 0, sizeof(d->KfoFunctions));
            ASSERT_EQ(_VemInitializeKfoFunctions(d, flags), 0u);
            const bool dualBank = macType != 0x30004;
            EXPECT_EQ(d->KfoFunctions.VemFuncGetETrackIdFromBuffer, &_VemParvoxGetETrackIdFromBuffer);
            EXPECT_EQ(d->KfoFunctions.VemFuncReadETrackId, dualBank ? &_VemTqkReadETrackId : nullptr);
            EXPECT_EQ(d->KfoFunctions.VemFuncUpdateSequence == &_VemTqkUpdateSequence, dualBank);
            EXPECT_EQ(d->KfoFunctions.VemFuncActivateDevice, dualBank ? &_VemDoubleBankDeviceActivateDevice : nullptr);
            EXPECT_EQ(d->KfoFunctions.VemFuncGetNvmModuleDescriptor,
                      dualBank ? &_VemTqkGetNvmModuleDescriptor : nullptr);
            EXPECT_EQ(d->KfoFunctions.VemFuncInventoryFlash, !dualBank    ? nullptr
                                                             : flags != 0 ? &_VemDoubleBankDeviceRecoveryInventoryNvm
                                                                          : &_VemDoubleBankDeviceInventoryNvm);
        }
    }
    _KorRegisterModule(KOR_PARVOX_MODULE_ID, saved);
}

TEST(TenGigFill, ETrackOfAnImageInEitherLayout) {
    std::vector<uint16_t> words(0x40, 0);
    words[0x2D] = 0x1234;
    const struct {
        uint16_t high;
        VEM_STATUS status;
        uint32_t id;
    } cases[] = {{0x8001, 0, 0x80011234}, {0x0012, 0, 0x12340012}, {0xA000, VEM_CONFIG_BAD_ETRACK, 0}};
    for (const auto& c : cases) {
        words[0x2E] = c.high;
        VEM_IMAGE_HANDLE image = wordimage::WordImage(words);
        uint32_t id = 0;
        EXPECT_EQ(_VemParvoxGetETrackIdFromBuffer(&image, &id), c.status) << std::hex << c.high;
        if (c.status == 0) {
            EXPECT_EQ(id, c.id) << std::hex << c.high;
        }
    }
    uint32_t descriptor = 0;
    ASSERT_EQ(_VemTqkPfaGetVpdModuleDescriptor(nullptr, &descriptor), 0u);
    EXPECT_EQ(descriptor, 0x0200002Fu);
    VEM_NVM_MODULE_DESCRIPTOR module = {};
    ASSERT_EQ(_VemTqkGetNvmModuleDescriptor(nullptr, VEM_FLASH_MODULE_NETLIST, &module), 0u);
    const VEM_NVM_MODULE_DESCRIPTOR netlist = {0x46, 0x47, 0x10};
    EXPECT_EQ(memcmp(&module, &netlist, sizeof(module)), 0);
    EXPECT_EQ(_VemTqkGetNvmModuleDescriptor(nullptr, 9, &module), VEM_STATUS_BAD_PARAMETER);
}

INSTANTIATE_TEST_SUITE_P(Families, ClaimedFill,
                         ::testing::Values(KOR_TREMIX_MODULE_ID, KOR_PARVOX_MODULE_ID, KOR_SELK_MODULE_ID,
                                           KOR_VEXA_MODULE_ID));

}  // namespace
