// The Tqk/Vqh update sequence on a device record over a flash in memory: NVM, option ROM and
// netlist in that order and then the activation of what was written, which
// failures mark the device as failed, and the modules skipped before the sequence reported
// once. The module writes are fakes installed into the operation table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/vem_kfo.h"
#include "families/parvox/vem_parvox_operations.h"
#include "modules/vem_module_state.h"
#include "test_netlist_flash_fixture.h"
#include "update/vem_update.h"

namespace {

using namespace netlisttest;

struct TqkSequenceFakes {
    VEM_STATUS flash = 0, orom = 0, netlist = 0, activate = 0;
    std::vector<std::string> calls;
};
TqkSequenceFakes gTqk;

VEM_STATUS TqkFlash(VEM_DEVICE* device) {
    gTqk.calls.push_back("flash");
    if (gTqk.flash == 0) {
        device->ActivationState.State = VEM_MODULE_UPDATE_REQUIRED;
    }
    return gTqk.flash;
}
VEM_STATUS TqkOrom(VEM_DEVICE* device) {
    gTqk.calls.push_back("orom");
    if (gTqk.orom == 0) {
        device->ActivationState.State = VEM_MODULE_UPDATE_REQUIRED;
    }
    return gTqk.orom;
}
VEM_STATUS TqkNetlist(VEM_DEVICE* device) {
    gTqk.calls.push_back("netlist");
    if (gTqk.netlist == 0) {
        device->ActivationState.State = VEM_MODULE_UPDATE_REQUIRED;
    }
    return gTqk.netlist;
}
VEM_STATUS TqkActivate(VEM_DEVICE* device) {
    gTqk.calls.push_back("activate");
    device->ActivationState.State = VEM_MODULE_DONE;
    return gTqk.activate;
}

class TqkUpdateSequence : public NetlistFlashTest {
protected:
    void SetUp() override {
        NetlistFlashTest::SetUp();
        gTqk = TqkSequenceFakes{};
        ASSERT_NO_FATAL_FAILURE(Open());
        VEM_KFO_FUNCTIONS& t = device()->KfoFunctions;
        t.VemFuncUpdateFlash = TqkFlash;
        t.VemFuncUpdateOrom = TqkOrom;
        t.VemFuncUpdateNetlist = TqkNetlist;
        t.VemFuncActivateDevice = TqkActivate;
        Log();
    }
    uint32_t AllDue() {
        for (VEM_MODULE_STATE* m : {&device()->NvmModule.ModuleState, &device()->OromModule.ModuleState,
                                    &device()->NetlistModule.ModuleState}) {
            *m = VEM_MODULE_STATE{VEM_MODULE_UPDATE_REQUIRED, 0, 0};
        }
        return VEM_MODULE_MASK_NVM | VEM_MODULE_MASK_OROM | VEM_MODULE_MASK_NETLIST;
    }
    static std::string Skip(const char* module, uint32_t reason) {
        return std::string("\t") + module + ": " + _VemGetSkipReasonText(reason) + ".\n";
    }
};

TEST_F(TqkUpdateSequence, EveryStepRunsAndTheLastFailureIsTheResult) {
    struct Case {
        const char* name;
        VEM_STATUS* answer;
        VEM_STATUS code;
        VEM_STATUS result;
        uint8_t failed;
        std::vector<std::string> calls;
    } cases[] = {
        {"all written", nullptr, 0, 0, 0, {"flash", "orom", "netlist", "activate"}},
        {"flash write failed", &gTqk.flash, 6, 6, 1, {"flash"}},
        {"flash image refused", &gTqk.flash, 23, 23, 0, {"flash"}},
        {"lower security revision", &gTqk.flash, 25, 25, 0, {"flash"}},
        {"authentication refused", &gTqk.flash, 121, 121, 0, {"flash"}},
        // The failed step's module step takes the later modules out of the mask; what was
        // written is still activated.
        {"option ROM failed", &gTqk.orom, 6, 6, 0, {"flash", "orom", "activate"}},
        {"netlist image refused", &gTqk.netlist, 23, 23, 1, {"flash", "orom", "netlist", "activate"}},
        {"netlist write failed", &gTqk.netlist, 6, 6, 0, {"flash", "orom", "netlist", "activate"}},
        {"activation failed", &gTqk.activate, 6, 6, 0, {"flash", "orom", "netlist", "activate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gTqk = TqkSequenceFakes{};
        if (c.answer != nullptr) {
            *c.answer = c.code;
        }
        device()->ActivationState = {};
        uint32_t mask = AllDue();
        uint8_t failed = 0;
        EXPECT_EQ(_VemTqkUpdateSequence(device(), nullptr, &mask, &failed), c.result);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(gTqk.calls, c.calls);
    }
}

TEST_F(TqkUpdateSequence, ANetlistAloneAfterAnNvmBlockedByRollbackEndsWith25) {
    device()->NvmModule.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_BLOCKED, 0};
    device()->OromModule.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION, 0};
    device()->NetlistModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    uint32_t mask = VEM_MODULE_MASK_NETLIST;
    uint8_t failed = 0;
    EXPECT_EQ(_VemTqkUpdateSequence(device(), nullptr, &mask, &failed), 25u);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(gTqk.calls, (std::vector<std::string>{"netlist", "activate"}));
    const std::string log = Log();
    EXPECT_NE(log.find(Skip("Flash", VEM_SKIP_ROLLBACK_BLOCKED)), std::string::npos) << log;
    EXPECT_NE(log.find(Skip("OROM", VEM_SKIP_SAME_VERSION)), std::string::npos) << log;
    EXPECT_EQ(device()->NvmModule.ModuleState.State, VEM_MODULE_SKIP_LOGGED);
    EXPECT_EQ(device()->OromModule.ModuleState.State, VEM_MODULE_SKIP_LOGGED);
    // A netlist failure wins over the blocked NVM; a second run reports nothing again.
    gTqk = TqkSequenceFakes{};
    gTqk.netlist = 6;
    device()->NetlistModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    EXPECT_EQ(_VemTqkUpdateSequence(device(), nullptr, &mask, &failed), 6u);
    EXPECT_EQ(Log().find("\tFlash: "), std::string::npos);
    EXPECT_EQ(_VemTqkUpdateSequence(nullptr, nullptr, &mask, &failed), 101u);
    EXPECT_EQ(_VemTqkUpdateSequence(device(), nullptr, nullptr, &failed), 101u);
    EXPECT_EQ(_VemTqkUpdateSequence(device(), nullptr, &mask, nullptr), 101u);
}

}  // namespace
