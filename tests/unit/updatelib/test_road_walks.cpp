// The walks after the update over device records whose family operations are test doubles:
// the minimum-security-revision opt-in, the two key revocations and the VPD update from
// template. Each walk handles every device and reports the first failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/vem_options.h"
#include "devices/vem_device.h"
#include "inventory/vem_inventory.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_module_state.h"
#include "revocation/vem_revocation.h"
#include "srev/vem_srev.h"
#include "support.h"
#include "vpd/vem_vpd_template.h"

namespace {

// What the doubles saw.
struct Calls {
    std::vector<const VEM_DEVICE*> revoked;
    int prepared = 0;
    int completed = 0;
};
Calls gCalls;
VEM_STATUS gRevokeAnswer[4] = {};  // per device index of the walk
VEM_STATUS gPrepareAnswer = 0;
std::vector<VEM_DEVICE*> gOrder;

uint32_t IndexOf(const VEM_DEVICE* device) {
    for (uint32_t i = 0; i < gOrder.size(); i++) {
        if (gOrder[i] == device) {
            return i;
        }
    }
    return 0;
}

VEM_STATUS FakeRevoke(VEM_DEVICE* device) {
    gCalls.revoked.push_back(device);
    return gRevokeAnswer[IndexOf(device)];
}
bool FakeOptInSupported(VEM_DEVICE*) { return true; }
uint64_t FakeMask(VEM_DEVICE*, uint32_t index) { return index == 7 || index == 13 || index == 14 ? 1ull << index : 0; }
VEM_STATUS FakePrepare(VEM_DEVICE*) {
    gCalls.prepared++;
    return gPrepareAnswer;
}
VEM_STATUS FakeComplete(VEM_DEVICE*) {
    gCalls.completed++;
    return 0;
}

class RoadWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        VemListInitialize(&devices_);
        gCalls = {};
        memset(gRevokeAnswer, 0, sizeof(gRevokeAnswer));
        gPrepareAnswer = 0;
        gOrder.clear();
        logPath_ = tmp_.str() + "/log.txt";
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile(logPath_.c_str()), 0u);
    }
    void TearDown() override {
        VemCloseLogFile();
        VemClearOptionFlags(VEM_OPTION_OPT_IN_MIN_SREV);
        VemSetKeyRevocationAllowed(0);
        VemFreeDevicesList(&devices_, false);
    }
    // Appends a selected device record.
    VEM_DEVICE* Add() {
        EXPECT_EQ(_VemAddNewAdapter(&devices_), 0u);
        VEM_DEVICE* device = static_cast<VEM_DEVICE*>(VemListGetItemData(VemListGetTail(&devices_)));
        device->State = VEM_STATE_SELECTED;
        gOrder.push_back(device);
        return device;
    }
    std::string Log() {
        VemCloseLogFile();
        std::string text = lumora_test::readFile(logPath_);
        // The level prefixes depend on what earlier tests set; the walks' texts are compared.
        for (const char* prefix : {"Error:   ", "Warning: ", "Info: "}) {
            for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) {
                text.erase(at, strlen(prefix));
            }
        }
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        VemOpenLogFile(logPath_.c_str());
        return text;
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            n++;
        }
        return n;
    }

    lumora_test::TempDir tmp_;
    std::string logPath_;
    VEM_LIST devices_;
};

const char kHeading[] = "[00:000:00:00]: \n";

// ---- Opt-in -----------------------------------------------------------------------------------

void MarkForOptIn(VEM_DEVICE* device, bool extendedSecurity) {
    device->SrevModule.State = VEM_MODULE_UPDATE_REQUIRED;
    device->SrevModule.Reason = VEM_SKIP_OPT_IN_POSSIBLE;
    device->SrevModule.MinSrev[14] = 3;
    if (extendedSecurity) {
        device->KfoFunctions.VemFuncIsOptInSupported = FakeOptInSupported;
        device->KfoFunctions.VemFuncGetMaskForExtendedSecurityModule = FakeMask;
        device->KfoFunctions.VemFuncPrepareModuleUpdate = FakePrepare;
        device->KfoFunctions.VemFuncCompleteModuleUpdate = FakeComplete;
    }
}

TEST_F(RoadWalkTest, OptInHandlesEveryDeviceAndReportsTheFirstFailure) {
    VemSetOptionFlags(VEM_OPTION_OPT_IN_MIN_SREV);
    // Marked, extended security, but no adapter to raise the minimum on: fails with 8.
    VEM_DEVICE* failing = Add();
    MarkForOptIn(failing, true);
    // Marked, without extended security levels: nothing to raise, a success.
    VEM_DEVICE* plain = Add();
    MarkForOptIn(plain, false);
    // Not marked by the validation.
    VEM_DEVICE* unmarked = Add();
    // Marked, but its NVM update failed: left alone without a word.
    VEM_DEVICE* nvmFailed = Add();
    MarkForOptIn(nvmFailed, true);
    nvmFailed->NvmModule.ModuleState = {VEM_MODULE_DONE, 0, VEM_DEVICE_ERROR};

    EXPECT_EQ(VemOptIn(&devices_), VEM_DEVICE_ERROR);
    EXPECT_EQ(VemReportKind, 1u);

    EXPECT_EQ(failing->SrevModule.State, VEM_MODULE_DONE);
    EXPECT_EQ(failing->SrevModule.SrevResult, VEM_DEVICE_ERROR);
    EXPECT_EQ(failing->SrevModule.PreviousMinSrev[14], 3u);
    EXPECT_EQ(gCalls.prepared, 1);
    EXPECT_EQ(gCalls.completed, 1);  // the completion follows the failed raise too
    EXPECT_EQ(plain->SrevModule.State, VEM_MODULE_DONE);
    EXPECT_EQ(plain->SrevModule.SrevResult, 0u);
    EXPECT_EQ(unmarked->SrevModule.State, 0u);
    EXPECT_EQ(nvmFailed->SrevModule.State, VEM_MODULE_UPDATE_REQUIRED);

    const std::string expected = std::string("Update security revisions\n") + kHeading +
                                 "\tMinimum security revision update fail.\n" + kHeading +
                                 "\tMinimum security revision update successful.\n" + kHeading +
                                 "\tSkipping update minimum security revisions.\n" + kHeading;
    EXPECT_NE(Log().find(expected), std::string::npos) << Log();
}

TEST_F(RoadWalkTest, OptInNeverRaisesWithoutTheRequestOrInRecoveryMode) {
    // Marked, but neither the option nor the configuration asks for it.
    VEM_DEVICE* notAsked = Add();
    MarkForOptIn(notAsked, true);
    // Asked for in the configuration, but the firmware is in recovery mode.
    VEM_DEVICE* recovery = Add();
    MarkForOptIn(recovery, true);
    recovery->MinSrevRequested = 1;
    recovery->State |= VEM_STATE_RECOVERY_MODE;

    EXPECT_EQ(VemOptIn(&devices_), 0u);
    EXPECT_EQ(gCalls.prepared, 0);
    EXPECT_EQ(notAsked->SrevModule.State, VEM_MODULE_UPDATE_REQUIRED);
    EXPECT_EQ(recovery->SrevModule.State, VEM_MODULE_UPDATE_REQUIRED);
    EXPECT_EQ(recovery->SrevModule.PreviousMinSrev[14], 3u);
    const std::string log = Log();
    EXPECT_NE(log.find(std::string(kHeading) + "\tUser did not request to update minimum security revisions.\n" +
                       kHeading + "\tSkipping update minimum security revisions.\n"),
              std::string::npos)
        << log;
}

TEST_F(RoadWalkTest, AFailedPreparationIsTheDevicesResultAndNothingIsRaised) {
    VemSetOptionFlags(VEM_OPTION_OPT_IN_MIN_SREV);
    VEM_DEVICE* device = Add();
    MarkForOptIn(device, true);
    gPrepareAnswer = 0x0B;
    EXPECT_EQ(_VemUpdateMinSrev(device), 0x0Bu);
    EXPECT_EQ(gCalls.completed, 0);
    EXPECT_EQ(device->SrevModule.State, VEM_MODULE_DONE);
    EXPECT_EQ(device->SrevModule.SrevResult, 0x0Bu);
    // An internal code becomes the opt-in's exit code.
    gPrepareAnswer = VEM_STATUS_NO_MEMORY;
    EXPECT_EQ(_VemUpdateMinSrev(device), VEM_STATUS_NO_MEMORY);
    EXPECT_EQ(device->SrevModule.SrevResult, VEM_NVM_OPTIN_ERROR);
}

// ---- Key revocation ---------------------------------------------------------------------------

TEST_F(RoadWalkTest, RevocationWalksTryEveryMarkedDeviceAndKeepTheFirstFailure) {
    struct Case {
        const char* name;
        VEM_STATUS (*walk)(VEM_LIST*);
        uint32_t allowed;
        const char* heading;
        const char* started;
        const char* failed;
        const char* successful;
    } cases[] = {
        {"SigROT", VemUpdateSigRotKeys, VEM_REVOCATION_SIGROT, "SigROT fuses revocation\n",
         "\tSigROT fuses revocation started.\n", "\tSigROT fuses revocation failed.\n",
         "\tSigROT fuses revocation successful.\n"},
        {"OEMROT", VemUpdateOemRotKeys, VEM_REVOCATION_OEMROT, "OEMROT fuses revocation\n",
         "\tOEMROT fuses revocation started.\n", "\tOEMROT fuses revocation failed.\n",
         "\tOEMROT fuses revocation successful.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Marked and failing, not marked, marked and succeeding, marked without the family
        // operation (an internal 102).
        VEM_DEVICE* first = Add();
        Add();
        VEM_DEVICE* third = Add();
        VEM_DEVICE* fourth = Add();
        for (VEM_DEVICE* d : {first, third, fourth}) {
            d->RevokeSigRot = 1;
            snprintf(d->RevokeOemRot, sizeof(d->RevokeOemRot), "00");
        }
        for (VEM_DEVICE* d : {first, third}) {
            d->KfoFunctions.VemFuncRevokeSigRoTFuses = FakeRevoke;
            d->KfoFunctions.VemFuncRevokeOemRotKeys = FakeRevoke;
        }
        gRevokeAnswer[0] = VEM_FUSE_REVOCATION_ERROR;
        VemSetKeyRevocationAllowed(c.allowed);

        EXPECT_EQ(c.walk(&devices_), VEM_FUSE_REVOCATION_ERROR);
        EXPECT_EQ(gCalls.revoked, (std::vector<const VEM_DEVICE*>{first, third}));
        const std::string log = Log();
        EXPECT_EQ(Count(log, c.heading), 1u) << log;
        EXPECT_EQ(Count(log, kHeading), 3u) << log;
        const std::string expected = std::string(c.heading) + kHeading + c.started + c.failed +
                                     "\tDevice update failed.\n" + kHeading + c.started + c.successful +
                                     "\tDevice update successful.\n" + kHeading + c.started + c.failed;
        EXPECT_NE(log.find(expected), std::string::npos) << log;

        // A success of every device is 0; an internal code alone becomes 44.
        gRevokeAnswer[0] = 0;
        fourth->State = 0;
        EXPECT_EQ(c.walk(&devices_), 0u);
        gRevokeAnswer[0] = VEM_STATUS_NOT_AVAILABLE;
        EXPECT_EQ(c.walk(&devices_), VEM_FUSE_REVOCATION_ERROR);
    }
}

TEST_F(RoadWalkTest, AConfigurationKeywordAloneBlowsNoFuseWhereTheRunDoesNotAllowIt) {
    VEM_DEVICE* device = Add();
    device->RevokeSigRot = 1;
    snprintf(device->RevokeOemRot, sizeof(device->RevokeOemRot), "00");
    device->KfoFunctions.VemFuncRevokeSigRoTFuses = FakeRevoke;
    device->KfoFunctions.VemFuncRevokeOemRotKeys = FakeRevoke;
    gRevokeAnswer[0] = VEM_FUSE_REVOCATION_ERROR;

    // Only the signature-root walk allowed (the command-line option of a reading run).
    VemSetKeyRevocationAllowed(VEM_REVOCATION_SIGROT);
    EXPECT_EQ(VemUpdateOemRotKeys(&devices_), 0u);
    EXPECT_TRUE(gCalls.revoked.empty());
    EXPECT_NE(Log().find(std::string("OEMROT fuses revocation\n") + kHeading +
                         "\tSkipping OEMROT fuses revocation: it runs only in update mode.\n"),
              std::string::npos);
    VemSetKeyRevocationAllowed(0);
    EXPECT_EQ(VemUpdateSigRotKeys(&devices_), 0u);
    EXPECT_TRUE(gCalls.revoked.empty());
    EXPECT_NE(Log().find("\tSkipping SigROT fuses revocation: it runs only in update mode or with "
                         "-FusesRevokeSigROT.\n"),
              std::string::npos);
}

TEST_F(RoadWalkTest, ADevlinkDeviceEndsTheRevocationWalk) {
    VEM_DEVICE* devlink = Add();
    VEM_DEVICE* later = Add();
    for (VEM_DEVICE* d : {devlink, later}) {
        d->RevokeSigRot = 1;
        d->KfoFunctions.VemFuncRevokeSigRoTFuses = FakeRevoke;
    }
    VEM_FUNCTION function = {};
    function.UsesDevlink = 1;
    devlink->CurrentFunction = &function;
    VemSetKeyRevocationAllowed(VEM_REVOCATION_SIGROT);
    EXPECT_EQ(VemUpdateSigRotKeys(&devices_), VEM_FUSE_REVOCATION_ERROR);
    EXPECT_TRUE(gCalls.revoked.empty());
    EXPECT_NE(Log().find("Skipping key revocation. Key revocation is not supported when using a devlink "
                         "interface.\n"),
              std::string::npos);
}

TEST_F(RoadWalkTest, RevocationTextBecomesBytesOrIsRefused) {
    uint8_t out[4] = {};
    EXPECT_EQ(_VemParseRevokeStruct("0aFf7C10", 8, out, 4), 0u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x0A, 0xFF, 0x7C, 0x10}));
    const struct {
        const char* text;
        uint32_t length;
        uint16_t size;
        VEM_STATUS expected;
    } refused[] = {
        {"0a0G", 4, 2, VEM_STATUS_BAD_PARAMETER},        // not a hexadecimal digit
        {"0a0b0c", 6, 2, VEM_STATUS_BAD_PARAMETER},      // more digits than bytes
        {"0a0b", 0, 2, VEM_STATUS_BAD_PARAMETER},        // no length
        {"0a0b", 4, 0, VEM_STATUS_BAD_PARAMETER},        // no room
        {"", 4, 2, VEM_REVOKE_TEXT_LENGTH_ERROR},        // an empty text
        {"0a0b0c", 4, 2, VEM_REVOKE_TEXT_LENGTH_ERROR},  // longer than said
        {"0a0", 4, 2, VEM_STATUS_BAD_PARAMETER},         // ends inside a byte
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(_VemParseRevokeStruct(r.text, r.length, out, r.size), r.expected);
    }
    EXPECT_EQ(_VemParseRevokeStruct(nullptr, 4, out, 2), VEM_STATUS_BAD_PARAMETER);
}

TEST_F(RoadWalkTest, OemRevocationWithoutAnAdapterTouchesNothing) {
    VEM_DEVICE* device = Add();
    EXPECT_EQ(_VemGenRevokeOemRotKeys(device), VEM_FUSE_REVOCATION_ERROR);
    EXPECT_EQ(_VemGenRevokeSigRotKeys(device), VEM_FUSE_REVOCATION_ERROR);
    EXPECT_EQ(_VemGenRevokeOemRotKeys(nullptr), VEM_STATUS_BAD_PARAMETER);
    EXPECT_FALSE(_VemIsKeyRevocationSupported(device));
}

// ---- VPD update from template -----------------------------------------------------------------

TEST_F(RoadWalkTest, VpdWalkTriesMarkedDevicesAndKeepsTheFirstFailure) {
    VEM_DEVICE* marked = Add();
    marked->VpdTemplateState.State = VEM_MODULE_UPDATE_REQUIRED;
    VEM_DEVICE* unmarked = Add();
    VEM_DEVICE* notSelected = Add();
    notSelected->State = 0;
    notSelected->VpdTemplateState.State = VEM_MODULE_UPDATE_REQUIRED;

    const VEM_STATUS result = VemUpdateVpd(&devices_);
    EXPECT_NE(result, 0u);  // the later device's skip does not hide the failure
    EXPECT_EQ(marked->VpdTemplateState.State, VEM_MODULE_DONE);
    EXPECT_EQ(marked->VpdTemplateState.Result, VEM_FLASH_BAD_IMAGE);
    EXPECT_EQ(unmarked->VpdTemplateState.State, 0u);
    EXPECT_EQ(notSelected->VpdTemplateState.State, VEM_MODULE_UPDATE_REQUIRED);
    const std::string log = Log();
    EXPECT_NE(log.find(std::string("Update VPD with VPD template\n") + kHeading +
                       "\tVPD update with VPD template started.\n" + "\tVPD update with VPD template failed.\n" +
                       kHeading + "\tSkipping VPD update with VPD template.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(Count(log, kHeading), 2u);
}

}  // namespace
