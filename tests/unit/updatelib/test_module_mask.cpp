// The module mask an update builds from the module states of a device.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "modules/vem_module_state.h"
#include "steps/vem_module_steps.h"

namespace {

struct MaskFixture {
    std::unique_ptr<VEM_DEVICE> device = std::make_unique<VEM_DEVICE>();
    VEM_PHY phy{};
    VEM_FUNCTION function{};
    MaskFixture() {
        function.Phy = &phy;
        function.Device = device.get();
    }
    // Every module of the device, and the function's PHY, due for an update.
    void AllDue() {
        for (VEM_MODULE_STATE* state : States()) {
            state->State = VEM_MODULE_UPDATE_REQUIRED;
        }
        device->SrevModule.State = VEM_MODULE_UPDATE_REQUIRED;
    }
    std::vector<VEM_MODULE_STATE*> States() {
        return {&device->EepromModule.ModuleState,   &device->NvmModule.ModuleState,
                &device->OromModule.ModuleState,     &device->NetlistModule.ModuleState,
                &device->IdeepromModule.ModuleState, &phy.ModuleState,
                &device->RoModule.ModuleState};
    }
};

}  // namespace

TEST(ModuleMask, ModulesDueEnterTheMaskAndOthersStayAsTheyAre) {
    MaskFixture f;
    f.device->NvmModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    f.device->OromModule.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_NO_ACCESS, 0};
    f.device->NetlistModule.ModuleState = {VEM_MODULE_SAME_VERSION, VEM_SKIP_SAME_VERSION, 0};
    f.phy.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    f.device->SrevModule.State = VEM_MODULE_UPDATE_REQUIRED;

    EXPECT_EQ(_VemGetModulesToUpdateMask(f.device.get(), &f.function, false),
              VEM_MODULE_MASK_NVM | VEM_MODULE_MASK_PHY_NVM);
    EXPECT_EQ(f.device->OromModule.ModuleState.Reason, VEM_SKIP_NO_ACCESS);
    EXPECT_EQ(f.device->NetlistModule.ModuleState.State, VEM_MODULE_SAME_VERSION);
    // The minimum security revision never enters the mask and stays due when nothing stops it.
    EXPECT_EQ(f.device->SrevModule.State, VEM_MODULE_UPDATE_REQUIRED);

    f.AllDue();
    EXPECT_EQ(_VemGetModulesToUpdateMask(f.device.get(), &f.function, false),
              VEM_MODULE_MASK_EEPROM | VEM_MODULE_MASK_NVM | VEM_MODULE_MASK_OROM | VEM_MODULE_MASK_NETLIST |
                  VEM_MODULE_MASK_ID_EEPROM | VEM_MODULE_MASK_PHY_NVM | VEM_MODULE_MASK_RO);
    // Without a function (or a PHY record) there is no PHY NVM bit.
    EXPECT_EQ(_VemGetModulesToUpdateMask(f.device.get(), nullptr, false) & VEM_MODULE_MASK_PHY_NVM, 0u);
}

TEST(ModuleMask, FailedAndLockdownSkipWhatIsDue) {
    struct Case {
        bool failed;
        uint8_t lockdown;
        uint32_t mask;    // what is left in the mask
        uint32_t reason;  // the skip reason of the device-wide modules
        uint32_t phyState;
    };
    const Case cases[] = {
        {true, 0, VEM_MODULE_MASK_PHY_NVM, VEM_SKIP_MODULE_FAILED, VEM_MODULE_UPDATE_REQUIRED},
        {false, 1, 0, VEM_SKIP_LOCKDOWN, VEM_MODULE_SKIPPED},
        // A failure is the first reason given even on a device in lockdown; the PHY NVM is
        // then skipped for the lockdown.
        {true, 1, 0, VEM_SKIP_MODULE_FAILED, VEM_MODULE_SKIPPED},
    };
    for (const Case& c : cases) {
        MaskFixture f;
        f.AllDue();
        f.device->LockdownActive = c.lockdown;
        EXPECT_EQ(_VemGetModulesToUpdateMask(f.device.get(), &f.function, c.failed), c.mask);
        for (VEM_MODULE_STATE* state : f.States()) {
            if (state == &f.phy.ModuleState) {
                EXPECT_EQ(state->State, c.phyState);
                continue;
            }
            EXPECT_EQ(state->State, VEM_MODULE_SKIPPED);
            EXPECT_EQ(state->Reason, c.reason);
        }
        EXPECT_EQ(f.device->SrevModule.State, VEM_MODULE_SKIPPED);
        EXPECT_EQ(f.device->SrevModule.Reason, c.reason);
    }
}

TEST(ModuleMask, MinimumSecurityRevisionFollowsTheRoModule) {
    MaskFixture f;
    f.device->RoModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    f.device->SrevModule.State = VEM_MODULE_UPDATE_REQUIRED;
    f.device->LockdownActive = 0;
    EXPECT_EQ(_VemGetModulesToUpdateMask(f.device.get(), &f.function, false), VEM_MODULE_MASK_RO);
    EXPECT_EQ(f.device->SrevModule.State, VEM_MODULE_UPDATE_REQUIRED);
    // A failed module skips both.
    EXPECT_EQ(_VemGetModulesToUpdateMask(f.device.get(), &f.function, true), 0u);
    EXPECT_EQ(f.device->RoModule.ModuleState.Reason, VEM_SKIP_MODULE_FAILED);
    EXPECT_EQ(f.device->SrevModule.Reason, VEM_SKIP_MODULE_FAILED);
}
