// The update library's family tables in the module registry: a table missing a required
// member is refused and the family keeps its own; the fill, the interface choice and the
// lookup by location follow the table registered for the claiming module's id, and every
// family of the registry's list has a complete table.
#include <gtest/gtest.h>

#include <memory>

#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "vosk_mac_types.h"
#include "vexa_mac_types.h"
#include "adapters/kfo_fill_internal.h"
#include "adapters/vem_kfo.h"
#include "devices/vem_device.h"
#include "devices/vem_device_init.h"

namespace kfo_family_registry_test {

// A module that claims the locations on one bus.
constexpr uint8_t kClaimedBus = 0x51;
bool ClaimsBus(KOR_DEVICE_LOCATION location) { return location.Bus == kClaimedBus; }
KOR_STATUS NoMacType(KOR_DEVICE_LOCATION, KOR_MAC_TYPE* macType) {
    *macType = 0;
    return KOR_SUCCESS;
}
const KOR_MODULE_INTERFACE kBusModule = {ClaimsBus, nullptr, NoMacType, nullptr, nullptr,
                                         nullptr,   nullptr, nullptr,   nullptr, nullptr};

VEM_STATUS InventoryFlash(VEM_DEVICE*, VEM_LIST*) { return 0; }
VEM_STATUS InventoryEeprom(VEM_DEVICE*, VEM_LIST*) { return 0; }
bool InRecovery(const VEM_KFO_FILL_CONTEXT* context) { return (context->Flags & VEM_INIT_FLAG_RECOVERY_MODE) != 0; }
const VEM_KFO_ENTRY kAlways[] = {VEM_KFO_SET(InventoryFlash, InventoryFlash)};
const VEM_KFO_ENTRY kRecovery[] = {VEM_KFO_SET(InventoryEeprom, InventoryEeprom)};
const VEM_KFO_RULE kRules[] = {
    {nullptr, kAlways, 1, false},
    {InRecovery, kRecovery, 1, false},
};

int g_afterFillCalls = 0;
uint32_t g_afterFillFlags = 0;
void AfterFill(const VEM_KFO_FILL_CONTEXT* context) {
    g_afterFillCalls++;
    g_afterFillFlags = context->Flags;
}
VEM_STATUS DevlinkInterface(VEM_DEVICE*, uint32_t* deviceInterface) {
    *deviceInterface = VEM_DEVICE_INTERFACE_DEVLINK;
    return VEM_SUCCESS;
}

const VEM_KFO_FAMILY_TABLE kTable = {kRules,
                                     2,
                                     VEM_KFO_NEEDS_ADAPTER,
                                     AfterFill,
                                     DevlinkInterface,
                                     VEM_FAMILY_FLASH_BY_REGISTERS | VEM_FAMILY_WAITS_FOR_BASE_DRIVER};

// A device whose one function sits on the claimed bus, with no adapter open.
struct Device {
    std::unique_ptr<VEM_DEVICE> device = std::make_unique<VEM_DEVICE>();
    std::unique_ptr<BRUN_ADAPTER_NODE> node = std::make_unique<BRUN_ADAPTER_NODE>();
    VEM_FUNCTION function = {};
    Device() {
        VemListInitialize(&device->Functions);
        VemListInitialize(&device->Phys);
        VemListInitialize(&device->OromModule.Components);
        node->Location.Bus = kClaimedBus;
        function.Node = node.get();
        function.Device = device.get();
        device->CurrentFunction = &function;
    }
};

// The 10-gigabit id served by the test's module and, where a test registers one, its table;
// both are given back afterwards.
class FamilyRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        savedModule_ = _KorGetRegisteredModule(KOR_PARVOX_MODULE_ID);
        savedTable_ = _VemGetKfoFamilyTable(KOR_PARVOX_MODULE_ID);
        ASSERT_NE(savedTable_, nullptr);
        ASSERT_EQ(_KorRegisterModule(KOR_PARVOX_MODULE_ID, &kBusModule), KOR_SUCCESS);
        g_afterFillCalls = 0;
        g_afterFillFlags = 0;
    }
    void TearDown() override {
        EXPECT_EQ(VemRegisterKfoFamilyTable(KOR_PARVOX_MODULE_ID, savedTable_), KOR_SUCCESS);
        _KorRegisterModule(KOR_PARVOX_MODULE_ID, savedModule_);
    }
    const KOR_MODULE_INTERFACE* savedModule_ = nullptr;
    const VEM_KFO_FAMILY_TABLE* savedTable_ = nullptr;
    Device d;
};

TEST_F(FamilyRegistry, ATableMissingARequiredMemberIsRefusedAndTheFamilyKeepsItsOwn) {
    struct Case {
        const char* missing;
        VEM_KFO_FAMILY_TABLE table;
    };
    const Case cases[] = {
        {"the interface choice", {kRules, 2, 0, nullptr, nullptr, 0}},
        {"the rules", {nullptr, 2, 0, nullptr, DevlinkInterface, 0}},
        {"every rule", {kRules, 0, 0, nullptr, DevlinkInterface, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VemRegisterKfoFamilyTable(KOR_PARVOX_MODULE_ID, &c.table), KOR_INVALID_PARAMETER) << c.missing;
        EXPECT_EQ(_VemGetKfoFamilyTable(KOR_PARVOX_MODULE_ID), savedTable_) << c.missing;
    }
    // An id without a module slot is refused as well.
    EXPECT_EQ(VemRegisterKfoFamilyTable(4, &kTable), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_VemGetKfoFamilyTable(4), nullptr);
}

TEST_F(FamilyRegistry, FillAndInterfaceFollowTheTableOfTheClaimingModule) {
    ASSERT_EQ(VemRegisterKfoFamilyTable(KOR_PARVOX_MODULE_ID, &kTable), KOR_SUCCESS);
    VEM_DEVICE* device = d.device.get();

    // Normal mode needs the adapter: no rule runs without it, the defaults stay.
    EXPECT_EQ(_VemInitializeKfoFunctions(device, 0), VEM_DEVICE_ERROR);
    EXPECT_EQ(device->KfoFunctions.VemFuncInventoryFlash, nullptr);
    EXPECT_NE(device->KfoFunctions.VemFuncUpdateSequence, nullptr) << "the generic defaults come first";
    EXPECT_EQ(g_afterFillCalls, 0);

    // Recovery mode does not: the rules, then the family's AfterFill with the fill's flags.
    ASSERT_EQ(_VemInitializeKfoFunctions(device, VEM_INIT_FLAG_RECOVERY_MODE), VEM_SUCCESS);
    EXPECT_EQ(device->KfoFunctions.VemFuncInventoryFlash, &InventoryFlash);
    EXPECT_EQ(device->KfoFunctions.VemFuncInventoryEeprom, &InventoryEeprom);
    EXPECT_EQ(g_afterFillCalls, 1);
    EXPECT_EQ(g_afterFillFlags, VEM_INIT_FLAG_RECOVERY_MODE);

    uint32_t deviceInterface = VEM_DEVICE_INTERFACE_NONE;
    EXPECT_EQ(_VemDetermineDeviceInterface(device, &deviceInterface), VEM_SUCCESS);
    EXPECT_EQ(deviceInterface, VEM_DEVICE_INTERFACE_DEVLINK) << "the registered hook chose";

    const KOR_DEVICE_LOCATION claimed = d.node->Location;
    EXPECT_EQ(_VemFindKfoFamilyTable(claimed), &kTable);
    KOR_DEVICE_LOCATION unclaimed = claimed;
    unclaimed.Bus = kClaimedBus + 1;
    EXPECT_EQ(_VemFindKfoFamilyTable(unclaimed), nullptr);

    // Without a table for the claiming module there is nothing to fill or choose by.
    ASSERT_EQ(VemRegisterKfoFamilyTable(KOR_PARVOX_MODULE_ID, nullptr), KOR_SUCCESS);
    EXPECT_EQ(_VemInitializeKfoFunctions(device, 0), VEM_STATUS_NOT_AVAILABLE);
    EXPECT_EQ(_VemDetermineDeviceInterface(device, &deviceInterface), VEM_STATUS_NOT_AVAILABLE);
    EXPECT_EQ(_VemFillKfoFromFamilyTable(nullptr, device, 0), VEM_STATUS_BAD_PARAMETER);
}

TEST(FamilyRegistryList, EveryListedFamilyHasACompleteTable) {
    EXPECT_EQ(VemRegisterAdapterFamilyTables(), KOR_SUCCESS);
    for (KOR_MODULE_ID id : {KOR_TREMIX_MODULE_ID, KOR_PARVOX_MODULE_ID, KOR_SELK_MODULE_ID, KOR_VEXA_MODULE_ID}) {
        const VEM_KFO_FAMILY_TABLE* table = _VemGetKfoFamilyTable(id);
        ASSERT_NE(table, nullptr) << id;
        EXPECT_NE(table->Rules, nullptr) << id;
        EXPECT_NE(table->Count, 0u) << id;
        EXPECT_NE(table->DetermineDeviceInterface, nullptr) << id;
    }
    for (KOR_MODULE_ID id = 0; id < KOR_MODULE_ID_COUNT; id++) {
        if (!_KorIsModulePresent(id)) {
            EXPECT_EQ(_VemGetKfoFamilyTable(id), nullptr) << id;
        }
    }
}

}  // namespace kfo_family_registry_test
