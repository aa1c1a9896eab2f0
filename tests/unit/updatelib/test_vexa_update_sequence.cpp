// The update sequence of the 100-gigabit family on a device record over a flash in memory:
// the order of the module steps and of the activation, which failures mark the device as
// failed, the modules skipped before the sequence reported once, and the mask read again
// after a failed step. The family's writes are fakes installed into the operation table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapters/vem_kfo.h"
#include "families/vexa/vem_vexa_update_sequence.h"
#include "modules/vem_module_state.h"
#include "steps/vem_module_steps.h"
#include "test_netlist_flash_fixture.h"

namespace {

using namespace netlisttest;

// The statuses are what the matching fakes return. A fresh object means that every step succeeds
// and that the ID EEPROM is not supported, so a test sets just the answer it is about.
struct SequenceFakes {
    VEM_STATUS flash = 0, orom = 0, netlist = 0, activate = 0, phy = 0;
    bool ideepromSupported = false;
    std::vector<std::string> calls;
    VEM_DEVICE* device = nullptr;
};
// The operation table holds plain function pointers, which cannot carry state, so the fakes share
// this global. It has to be reset before each run, or calls from an earlier run stay in the list.
SequenceFakes gS;

VEM_STATUS Flash(VEM_DEVICE* device) {
    gS.calls.push_back("flash");
    // A flash status other than 0 leaves the activation state alone. That is why code 119, after
    // which the option ROM and the netlist still run, expects no "activate" in its list.
    if (gS.flash == 0) {
        // A dual-bank write leaves the activation of the banks it wrote due.
        device->ActivationState.State = VEM_MODULE_UPDATE_REQUIRED;
    }
    return gS.flash;
}
VEM_STATUS Orom(VEM_DEVICE*) {
    gS.calls.push_back("orom");
    return gS.orom;
}
VEM_STATUS Netlist(VEM_DEVICE*) {
    gS.calls.push_back("netlist");
    return gS.netlist;
}
VEM_STATUS Activate(VEM_DEVICE* device) {
    gS.calls.push_back("activate");
    // The state is settled even when the fake returns a failure, so a failed activation is not
    // left due.
    device->ActivationState.State = VEM_MODULE_DONE;
    return gS.activate;
}
VEM_STATUS Phy(VEM_FUNCTION*) {
    gS.calls.push_back("phy");
    return gS.phy;
}
bool IdeepromSupported(VEM_DEVICE*) {
    // The ID EEPROM step asks twice (its step lines, then its write): one call in the list.
    if (gS.calls.empty() || gS.calls.back() != "ideeprom") {
        // Only a repeat directly after another "ideeprom" is dropped. A question asked after some
        // other step would still show up as a second entry.
        gS.calls.push_back("ideeprom");
    }
    return gS.ideepromSupported;
}

class VexaUpdateSequence : public NetlistFlashTest {
protected:
    void SetUp() override {
        NetlistFlashTest::SetUp();
        gS = SequenceFakes{};
        ASSERT_NO_FATAL_FAILURE(Open());
        // The fakes go in after Open(), which fills the table. VemFuncUpdateSequence is left as
        // the fill set it, so the tests run the real sequence over fake steps.
        VEM_KFO_FUNCTIONS& t = device()->KfoFunctions;
        t.VemFuncUpdateFlash = Flash;
        t.VemFuncUpdateOrom = Orom;
        t.VemFuncUpdateNetlist = Netlist;
        t.VemFuncActivateDevice = Activate;
        t.VemFuncUpdatePhyNvm = Phy;
        t.VemFuncIsIdeepromSupported = IdeepromSupported;
        function_.Phy = &phy_;
        // Drops what opening the device logged, so that later searches see just the lines of the
        // sequence.
        Log();
    }
    // Every module due for an update, and the mask that says so.
    uint32_t AllDue() {
        // The PHY state set here is the one of the function's own phy_, not the summary in the
        // device's PhyModule, which the sequence updates itself.
        for (VEM_MODULE_STATE* m :
             {&device()->NvmModule.ModuleState, &device()->OromModule.ModuleState, &device()->NetlistModule.ModuleState,
              &device()->IdeepromModule.ModuleState, &phy_.ModuleState}) {
            *m = VEM_MODULE_STATE{VEM_MODULE_UPDATE_REQUIRED, 0, 0};
        }
        return _VemGetModulesToUpdateMask(device(), &function_, false);
    }
    // Goes through the operation table rather than calling the family function by name, so the
    // installed entry is what gets tested.
    VEM_STATUS Run(uint32_t* mask, uint8_t* failed) {
        return device()->KfoFunctions.VemFuncUpdateSequence(device(), &function_, mask, failed);
    }
    // Builds the whole log line, from the leading tab to the full stop and newline, so a match
    // also proves the reason text and not just the module name.
    static std::string Skip(const char* module, uint32_t reason) {
        return std::string("\t") + module + ": " + _VemGetSkipReasonText(reason) + ".\n";
    }
    VEM_PHY phy_ = {};
};

TEST_F(VexaUpdateSequence, TheFamilyFillInstallsItAndItRunsTheModulesInTheFamilysOrder) {
    ASSERT_EQ(device()->KfoFunctions.VemFuncUpdateSequence, &_VemVexaUpdateSequence);
    uint32_t mask = AllDue();
    // One bit for each of the five modules that AllDue() marks, 0x256 together.
    ASSERT_EQ(mask, 0x2u | 0x4 | 0x10 | 0x40 | 0x200);
    uint8_t failed = 0;
    EXPECT_EQ(Run(&mask, &failed), 0u);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(gS.calls, (std::vector<std::string>{"flash", "orom", "netlist", "activate", "phy", "ideeprom"}));
    // The module ends as done with overall status 0 although the fake answers that the ID EEPROM
    // is not supported.
    EXPECT_EQ(device()->IdeepromModule.ModuleState.State, VEM_MODULE_DONE);
}

TEST_F(VexaUpdateSequence, WhichFailuresMarkTheDeviceFailedAndWhatRunsAfterThem) {
    // In these cases the PHY step runs after every failure, while the ID EEPROM step is dropped
    // except after code 119 and after a failed activation. The failed flag does not simply follow
    // the status: flash code 6 sets it and 23 does not, whereas for the netlist 23 sets it and 6
    // does not.
    struct Case {
        const char* name;
        // Points into gS. It stays valid across the cases because the reset assigns to the same
        // object.
        VEM_STATUS* answer;
        VEM_STATUS code;
        VEM_STATUS result;
        uint8_t failed;
        std::vector<std::string> calls;
    } cases[] = {
        {"flash write failed", &gS.flash, 6, 6, 1, {"flash", "phy"}},
        {"flash image refused", &gS.flash, 23, 23, 0, {"flash", "phy"}},
        {"lower security revision", &gS.flash, 25, 25, 0, {"flash", "phy"}},
        {"authentication refused", &gS.flash, 121, 121, 0, {"flash", "phy"}},
        {"VPD integrity changed", &gS.flash, 119, 0, 0, {"flash", "orom", "netlist", "phy", "ideeprom"}},
        {"option ROM failed", &gS.orom, 6, 6, 0, {"flash", "orom", "activate", "phy"}},
        {"netlist image refused", &gS.netlist, 23, 23, 1, {"flash", "orom", "netlist", "activate", "phy"}},
        {"netlist write failed", &gS.netlist, 6, 6, 0, {"flash", "orom", "netlist", "activate", "phy"}},
        {"activation failed", &gS.activate, 6, 6, 0, {"flash", "orom", "netlist", "activate", "phy", "ideeprom"}},
        {"PHY NVM failed", &gS.phy, 8, 8, 1, {"flash", "orom", "netlist", "activate", "phy"}},
    };
    for (const Case& c : cases) {
        // The reset must come before the case's answer is stored, since it sets all answers back
        // to 0.
        gS = SequenceFakes{};
        *c.answer = c.code;
        // The device record lives through all cases. Without this an activation state from an
        // earlier case would carry over into one whose flash fake does not set it.
        device()->ActivationState = {};
        uint32_t mask = AllDue();
        uint8_t failed = 0;
        EXPECT_EQ(Run(&mask, &failed), c.result) << c.name;
        EXPECT_EQ(failed, c.failed) << c.name;
        EXPECT_EQ(gS.calls, c.calls) << c.name;
        // Read in every case, even where nothing is searched, so that one case's lines cannot
        // satisfy the next.
        const std::string log = Log();
        if (std::find(c.calls.begin(), c.calls.end(), "netlist") == c.calls.end()) {
            // The modules skipped by the failure are reported once, with their reason.
            EXPECT_NE(log.find(Skip("Netlist", VEM_SKIP_MODULE_FAILED)), std::string::npos) << c.name << log;
            EXPECT_EQ(device()->NetlistModule.ModuleState.State, VEM_MODULE_SKIP_LOGGED) << c.name;
        }
    }
}

TEST_F(VexaUpdateSequence, ModulesSkippedBeforeTheSequenceAreReportedOnce) {
    // Only the NVM is due, and the mask below is written by hand to agree with these states.
    device()->NvmModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    device()->OromModule.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_NO_ACCESS, 0};
    device()->NetlistModule.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION, 0};
    device()->IdeepromModule.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_NOT_REQUESTED, 0};
    phy_.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_NOT_REQUESTED, 0};
    uint32_t mask = VEM_MODULE_MASK_NVM;
    uint8_t failed = 0;
    EXPECT_EQ(Run(&mask, &failed), 0u);
    EXPECT_EQ(gS.calls, (std::vector<std::string>{"flash", "activate"})) << "the written banks are activated";
    const std::string log = Log();
    // Each search starts behind the previous match, so the loop checks the order as well as the
    // presence: OROM, netlist, PHY NVM, ID EEPROM, the same order in which the steps run.
    size_t at = 0;
    for (const std::string& line :
         {Skip("OROM", VEM_SKIP_NO_ACCESS), Skip("Netlist", VEM_SKIP_SAME_VERSION),
          Skip("PHY NVM", VEM_SKIP_NOT_REQUESTED), Skip("ID EEPROM", VEM_SKIP_NOT_REQUESTED)}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << log;
        at = found + line.size();
    }
    for (const VEM_MODULE_STATE* m : {&device()->OromModule.ModuleState, &device()->NetlistModule.ModuleState,
                                      &device()->IdeepromModule.ModuleState, &phy_.ModuleState}) {
        EXPECT_EQ(m->State, VEM_MODULE_SKIP_LOGGED);
    }
    // The device's PHY summary takes the skipped PHY's state and reason.
    EXPECT_EQ(device()->PhyModule.ModuleState.State, VEM_MODULE_SKIP_LOGGED);
    EXPECT_EQ(device()->PhyModule.ModuleState.Reason, VEM_SKIP_NOT_REQUESTED);

    // A second run reports nothing again.
    mask = 0;
    // The states are already marked as logged and Log() has taken the first run's lines, so an
    // OROM line could only come from this run.
    EXPECT_EQ(Run(&mask, &failed), 0u);
    EXPECT_EQ(Log().find("\tOROM: "), std::string::npos);
}

TEST_F(VexaUpdateSequence, ASkippedNvmBlockedByRollbackGives25AndASettledPhySummaryIsKept) {
    // Nothing is due and no step is called, so the 25 comes from the skip reason alone. It is the
    // code the flash step gives for a lower security revision, and here too the failed flag stays
    // 0.
    device()->NvmModule.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_BLOCKED, 0};
    phy_.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_NOT_REQUESTED, 0};
    // A summary that is already done is not overwritten by the skipped state of phy_, unlike the
    // empty summary in the test before.
    device()->PhyModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    uint32_t mask = 0;
    uint8_t failed = 0;
    EXPECT_EQ(Run(&mask, &failed), 25u);
    EXPECT_EQ(failed, 0);
    EXPECT_NE(Log().find(Skip("Flash", VEM_SKIP_ROLLBACK_BLOCKED)), std::string::npos);
    EXPECT_EQ(device()->PhyModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_TRUE(gS.calls.empty());
}

TEST_F(VexaUpdateSequence, AFailedIdEepromEndsTheSequenceAtOnce) {
    gS.ideepromSupported = true;  // and no image file: building the image fails
    device()->IdeepromModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    uint32_t mask = VEM_MODULE_MASK_ID_EEPROM;
    uint8_t failed = 0;
    const VEM_STATUS status = Run(&mask, &failed);
    EXPECT_NE(status, 0u);
    EXPECT_EQ(failed, 1);
    // Done means that the step was carried out, not that it succeeded: the outcome is in Result,
    // here 6.
    EXPECT_EQ(device()->IdeepromModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device()->IdeepromModule.ModuleState.Result, 6u);

    // The device, the mask and the failed flag are each required; leaving out any one of them
    // gives 101.
    EXPECT_EQ(_VemVexaUpdateSequence(nullptr, &function_, &mask, &failed), 101u);
    EXPECT_EQ(_VemVexaUpdateSequence(device(), &function_, nullptr, &failed), 101u);
    EXPECT_EQ(_VemVexaUpdateSequence(device(), &function_, &mask, nullptr), 101u);
}

}  // namespace
