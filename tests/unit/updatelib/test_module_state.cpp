// Module states, skip-reason texts and the signature-header module set.

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "modules/vem_module_state.h"

// Pins the numbers as well as the texts, since the reasons are written as plain values. Adding a
// text for a reason now in the fallback list means moving it to the table above.
TEST(ModuleState, SkipReasonTexts) {
    struct Case {
        uint32_t reason;
        const char* text;
    };
    const Case cases[] = {
        {1, "No image - skipping update"},
        {2, "Requested image is same as on the NIC - skipping update"},
        {3, "Requested image version is older than on the NIC - skipping update"},
        {4, "Image update is not requested - skipping update"},
        {5, "Cannot access component - skipping update"},
        {6, "The device is running in non-secure mode - skipping update"},
        {8, "One of the module updates failed - skipping update"},
        {9, "Pending reboot - skipping update"},
        {10, "Cannot revert the last update while in recovery mode. Reboot the system and then perform the "
             "desired update"},
        {11, "Requested image is not compatible with the image on the device - skipping update"},
        {12, "Rollback option is not supported on this device"},
        {13, "Image validation failed for this device"},
        {14, "Cannot update the module while in recovery mode. Reboot the system and then run the Lumora tool "
             "again"},
        {17, "Rollback blocked - skipping update"},
        {19, "Cannot prepare the update image - skipping update"},
        {21, "NVM/Firmware Lockdown Feature is on - skipping update"},
        {22, "PHY NVM is not supported in devlink. Run the Lumora tool again with ioctl interface"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(_VemGetSkipReasonText(c.reason), c.text) << c.reason;
    }
    // Reasons without a text of their own, the interactive deselection among them.
    for (uint32_t reason : {0u, 7u, 15u, 16u, 18u, 20u, 23u, 0xFFFFFFFFu}) {
        // The fallback is a real string, so a caller can print the result without a null check. 0,
        // the gaps between known reasons, 23 just past the last one and the largest value all get
        // it.
        EXPECT_STREQ(_VemGetSkipReasonText(reason), "Incorrect action comment") << reason;
    }
}

TEST(ModuleState, SignatureHeaderModules) {
    const std::set<uint32_t> signedModules = {1, 2, 7, 13, 16, 17, 18, 19};
    // Goes through all ids from 0 to 63, so a module wrongly added to the signed set fails just
    // like a missing one. For id 7 the count is 1 and the answer must be true; for id 8 it is 0
    // and must be false.
    for (uint32_t id = 0; id < 64; id++) {
        EXPECT_EQ(_VemModuleHasCssHeader(id), signedModules.count(id) == 1) << id;
    }
    // An id far outside the range must be answered with false, which a bare table index or bit
    // shift by the id would not ensure.
    EXPECT_FALSE(_VemModuleHasCssHeader(0xFFFFFFFF));
}

TEST(ModuleState, StateAndReasonTravelAsOneWord) {
    // Result starts at 42 to show that setting state and reason together leaves it alone.
    VEM_MODULE_STATE module = {VEM_MODULE_DONE, 0, 42};
    uint64_t skipped = VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_LOCKDOWN);
    VemSetStateAndReason(&module, skipped);
    EXPECT_EQ(module.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(module.Reason, VEM_SKIP_LOCKDOWN);
    EXPECT_EQ(module.Result, 42u);
    // The same value written over the record's first eight bytes: state in the low half.
    VEM_MODULE_STATE raw = {};
    // Holds on a little-endian machine, where the low half is stored first and lands in State, the
    // high half in Reason. Reordering or widening these two fields would break it.
    memcpy(&raw, &skipped, sizeof(skipped));
    EXPECT_EQ(raw.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(raw.Reason, VEM_SKIP_LOCKDOWN);
}

TEST(ModuleState, ModuleNamesInLogLines) {
    EXPECT_STREQ(_VemGetModuleLogName(VEM_MODULE_MASK_NVM), "Flash");
    EXPECT_STREQ(_VemGetModuleLogName(VEM_MODULE_MASK_PHY_NVM), "PHY NVM");
    EXPECT_STREQ(_VemGetModuleLogName(VEM_MODULE_MASK_ID_EEPROM), "ID EEPROM");
    // Null, not a placeholder, is the answer for a module without a log name and for a mask of two
    // modules, so callers must pass one bit at a time and check the result.
    EXPECT_EQ(_VemGetModuleLogName(VEM_MODULE_MASK_VPD), nullptr);
    EXPECT_EQ(_VemGetModuleLogName(VEM_MODULE_MASK_NVM | VEM_MODULE_MASK_OROM), nullptr);
}
