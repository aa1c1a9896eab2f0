// The security-revision check an update run makes after it wrote a device's option ROM or
// NVM when the configuration asked for MINSREV: a device whose revisions cannot be read ends
// the run with the device's error, a family that does not support the check leaves the run's
// result alone, and without MINSREV, extended security or a written module no check runs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/vem_options.h"
#include "devices/vem_device.h"
#include "host_fixture.h"
#include "inventory/vem_inventory.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_module_state.h"
#include "support.h"
#include "update/vem_update.h"

namespace {

// What the family answers: the revision read and the image revision read.
VEM_STATUS gReadAnswer = 0;
uint32_t gReads = 0;

VEM_STATUS Prepare(VEM_DEVICE*) { return 0; }
// Writes the option ROM (and the netlist) that the mask names.
VEM_STATUS Sequence(VEM_DEVICE* device, VEM_FUNCTION*, uint32_t* mask, uint8_t*) {
    if ((*mask & VEM_MODULE_MASK_OROM) != 0) {
        device->OromModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    }
    if ((*mask & VEM_MODULE_MASK_NETLIST) != 0) {
        device->NetlistModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    }
    return 0;
}
VEM_STATUS Complete(VEM_DEVICE*) { return 0; }
uint64_t OneModule(VEM_DEVICE*, uint32_t index) { return index == 0 ? 0x2 : 0; }
uint64_t EveryModule(VEM_DEVICE*, uint32_t) { return 0x2; }
VEM_STATUS ReadSecRev(VEM_DEVICE*, uint32_t, uint32_t* value) {
    ++gReads;
    *value = 3;
    return gReadAnswer;
}

class UpdateSecurityRevisionCheck : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        gReadAnswer = 0;
        gReads = 0;
        VemClearOptionFlags(0xFFFFFFFFu);
        VemListInitialize(&devices_);
    }
    void TearDown() override {
        VemClearOptionFlags(0xFFFFFFFFu);
        VemFreeDevicesList(&devices_, false);
        SimulatedHostTest::TearDown();
    }
    // A selected device of one function, MINSREV asked for, extended security supported, the
    // option ROM due.
    VEM_DEVICE* AddDevice() {
        EXPECT_EQ(_VemAddNewAdapter(&devices_), 0u);
        VEM_DEVICE* device = static_cast<VEM_DEVICE*>(VemListGetItemData(VemListGetTail(&devices_)));
        node_ = std::make_unique<BRUN_ADAPTER_NODE>();
        *node_ = BRUN_ADAPTER_NODE{};
        node_->Location.Bus = 0x10;
        EXPECT_EQ(_VemAddNewFunction(device, node_.get()), 0u);
        VEM_FUNCTION* function =
            static_cast<VEM_FUNCTION*>(VemListGetItemData(VemListGetItemByIndex(&device->Functions, 0)));
        function->State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED;
        device->State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED;
        device->CurrentFunction = function;
        VEM_KFO_FUNCTIONS& t = device->KfoFunctions;
        t.VemFuncPrepareModuleUpdate = Prepare;
        t.VemFuncUpdateSequence = Sequence;
        t.VemFuncCompleteModuleUpdate = Complete;
        t.VemFuncGetMaskForExtendedSecurityModule = OneModule;
        t.VemFuncReadModuleSecRev = ReadSecRev;
        device->MinSrevRequested = 1;
        device->SrevModule.ExtendedSecuritySupported = 1;
        device->OromModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
        return device;
    }

    VEM_LIST devices_ = {};
    std::unique_ptr<BRUN_ADAPTER_NODE> node_;
};

TEST_F(UpdateSecurityRevisionCheck, TheChecksAnswerDecidesTheRun) {
    struct Case {
        const char* what;
        VEM_STATUS readAnswer;
        bool maskSlot;       // the family tells which modules have a revision
        bool imageRevision;  // an NVM image is configured and its revision read is not supported
        VEM_STATUS result;
    } cases[] = {
        {"revisions read", 0, true, false, 0},
        {"the revision read fails", 0xC86A2052, true, false, VEM_DEVICE_ERROR},
        {"the revision read answers an internal failure", VEM_STATUS_NOT_SUPPORTED, true, false, VEM_DEVICE_ERROR},
        {"no mask slot: not supported", 0xC86A2052, false, false, 0},
        {"the image revision is not supported", 0, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VemFreeDevicesList(&devices_, false);
        VemListInitialize(&devices_);
        VEM_DEVICE* device = AddDevice();
        gReadAnswer = c.readAnswer;
        gReads = 0;
        if (!c.maskSlot) {
            device->KfoFunctions.VemFuncGetMaskForExtendedSecurityModule = nullptr;
        }
        if (c.imageRevision) {
            // Every index has a module; the last one's image read answers 100.
            device->KfoFunctions.VemFuncGetMaskForExtendedSecurityModule = EveryModule;
            strcpy(device->NvmModule.ImagePath, "/no/such/image.bin");
        }
        EXPECT_EQ(VemUpdateDevices(&devices_), c.result);
        EXPECT_EQ(device->OromModule.ModuleState.State, VEM_MODULE_DONE);
        EXPECT_EQ(gReads, !c.maskSlot ? 0u : c.imageRevision ? VEM_SECURITY_MODULE_COUNT : 1u);
    }
}

// The check runs only after an option ROM or NVM update of a device with extended security
// whose configuration asked for MINSREV; a failing read elsewhere never reaches the run.
TEST_F(UpdateSecurityRevisionCheck, RunsOnlyWhenAskedForAndSomethingSignedWasWritten) {
    struct Case {
        const char* what;
        bool minSrev;
        bool extended;
        bool orom;  // else only the netlist is written
    } cases[] = {
        {"MINSREV not asked", false, true, true},
        {"no extended security", true, false, true},
        {"only the netlist written", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VemFreeDevicesList(&devices_, false);
        VemListInitialize(&devices_);
        VEM_DEVICE* device = AddDevice();
        device->MinSrevRequested = c.minSrev ? 1 : 0;
        device->SrevModule.ExtendedSecuritySupported = c.extended ? 1 : 0;
        if (!c.orom) {
            device->OromModule.ModuleState = {};
            device->NetlistModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
        }
        gReadAnswer = 0xC86A2052;
        gReads = 0;
        EXPECT_EQ(VemUpdateDevices(&devices_), 0u);
        EXPECT_EQ(gReads, 0u);
    }
}

}  // namespace
