// Interactive mode past the selection: the UEFI certificate check against the simulated
// host's database (read through its parseSB command), the certificate and backup questions on
// scripted standard input, and what the dialogue makes of the update step's answer.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/vem_options.h"
#include "devices/vem_device.h"
#include "host/host.h"
#include "interactive/lumora_interactive.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "messages/vem_messages.h"
#include "host_fixture.h"

namespace {

using lumora_test::TempDir;

const char* const kCertificateWarning =
    "Using this tool may cause unintended platform behavior because the Microsoft\n"
    "Option ROM UEFI CA 2023 certificate is missing from the platform's Secure Boot\n"
    "database. Please refer to the documentation before proceeding.\n";

// What the message function handed to the certificate check received.
std::vector<std::string> gMessages;
uint32_t gMessageLevel = 0;
void RecordMessage(uint32_t level, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    gMessageLevel = level;
    gMessages.push_back(text);
}

// The family's preparation of an update, failing: the update run ends with the update error.
VEM_STATUS FailingPrepare(VEM_DEVICE*) { return VEM_DEVICE_ERROR; }

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        count++;
    }
    return count;
}

// A simulated host whose UEFI database the test sets, with the OS layer started on it, and
// three adapters in the configuration each with an EEPROM update to offer.
class InteractiveUpdate : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartOs(hostsim::Host::preset("default")));
        gMessages.clear();
        VemClearOptionFlags(0xFFFFFFFF);

        VemListInitialize(&list_);
        node_ = std::make_unique<BRUN_ADAPTER_NODE>();
        *node_ = BRUN_ADAPTER_NODE{};
        for (int i = 0; i < 3; i++) {
            records_[i] = std::make_unique<VEM_DEVICE>();
            VEM_DEVICE& record = *records_[i];
            record = VEM_DEVICE{};
            record.State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED | VEM_STATE_IN_CONFIG | VEM_STATE_NORMAL_MODE;
            record.EepromModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
            functions_[i] = VEM_FUNCTION{};
            functions_[i].Node = node_.get();
            functions_[i].Device = &record;
            functions_[i].State = record.State;
            record.CurrentFunction = &functions_[i];
            VemListInitialize(&record.Functions);
            VemListAddItem(&record.Functions, &functions_[i]);
            record.KfoFunctions.VemFuncPrepareModuleUpdate = FailingPrepare;
            VemListAddItem(&list_, &record);
        }
    }
    void TearDown() override {
        clearerr(stdin);
        for (auto& record : records_) {
            VemListRemoveAllItems(&record->Functions);
        }
        VemListRemoveAllItems(&list_);
        VemClearOptionFlags(0xFFFFFFFF);
        SimulatedHostTest::TearDown();
    }

    void SetDatabase(const std::vector<std::string>& db, bool readerFails = false) {
        hostsim::Host::open(dir_)->updateSettings([&](hostsim::HostSettings& s) {
            s.uefiDb = db;
            s.faults["parsesb_fail"] = readerFails ? 1 : 0;
        });
    }

    // Runs the dialogue with the script on standard input; the console output in *output.
    uint32_t Run(const std::string& script, std::string* output) {
        const std::string path = tmp_.write("input.txt", script);
        EXPECT_NE(freopen(path.c_str(), "r", stdin), nullptr);
        testing::internal::CaptureStdout();
        uint32_t code = InteractiveMode(&list_);
        fflush(stdout);
        *output = testing::internal::GetCapturedStdout();
        return code;
    }

    VEM_LIST list_ = {};
    std::unique_ptr<BRUN_ADAPTER_NODE> node_;
    std::unique_ptr<VEM_DEVICE> records_[3];
    VEM_FUNCTION functions_[3] = {};
};

TEST_F(InteractiveUpdate, CertificateCheckReadsTheHostDatabase) {
    struct Case {
        std::vector<std::string> db;
        bool readerFails;
        uint32_t code;
        bool warned;
    } cases[] = {
        {{"UEFI CA 2011", "UEFI CA 2023"}, false, 0, false},
        {{"UEFI CA 2011"}, false, VEM_UEFI_VERIFICATION_ERROR, true},
        {{"UEFI Other CA"}, false, VEM_UEFI_VERIFICATION_ERROR, true},
        // The host cannot tell: no certificate line, or the reader fails.
        {{}, false, 0, false},
        {{"UEFI CA 2011"}, true, 0, false},
    };
    for (const Case& c : cases) {
        SetDatabase(c.db, c.readerFails);
        gMessages.clear();
        EXPECT_EQ(DetermineUefiCertificate(RecordMessage), c.code) << c.db.size() << c.readerFails;
        if (c.warned) {
            ASSERT_EQ(gMessages.size(), 1u);
            EXPECT_EQ(gMessages[0], kCertificateWarning);
            EXPECT_EQ(gMessageLevel, 3u);
        } else {
            EXPECT_TRUE(gMessages.empty());
        }
    }
    // Without a message function the answer is the same, silently.
    SetDatabase({"UEFI CA 2011"});
    EXPECT_EQ(DetermineUefiCertificate(nullptr), VEM_UEFI_VERIFICATION_ERROR);
}

TEST_F(InteractiveUpdate, DeclinedCertificateQuestionEndsWithNothingUpdated) {
    SetDatabase({"UEFI CA 2011"});
    std::string output;
    EXPECT_EQ(Run("a\nN\n", &output), VEM_UEFI_VERIFICATION_ERROR);
    EXPECT_NE(output.find(kCertificateWarning), std::string::npos);
    EXPECT_EQ(Count(output, "Do you want to proceed with the update? [Y]es/[N]o: "), 1);
    EXPECT_EQ(Count(output, "Would you like to back up"), 0);
    // The table was shown once: no update, no second table.
    EXPECT_EQ(Count(output, "Num Description"), 1);
    for (auto& record : records_) {
        EXPECT_EQ(record->EepromModule.ModuleState.State, VEM_MODULE_UPDATE_REQUIRED);
    }
}

TEST_F(InteractiveUpdate, DialogueReachesTheUpdateAndReportsItsFailure) {
    struct Case {
        const char* name;
        std::vector<std::string> db;
        std::string script;
        bool backupPreset;
        int certificateQuestions;
        int backupQuestions;
        bool backupAfter;
    } cases[] = {
        {"current certificate, backup wanted", {"UEFI CA 2023"}, "1,3\nyes\n", false, 0, 1, true},
        {"missing certificate accepted, backup refused", {"UEFI CA 2011"}, "ALL\ny\nn\n", false, 1, 1, false},
        // End of input at a yes/no question is not "no": the update goes on without a backup.
        {"input ends at the certificate question", {"UEFI CA 2011"}, "a\n", false, 1, 1, false},
        {"backup already asked for on the command line", {"UEFI CA 2023"}, "a\n", true, 0, 0, true},
    };
    for (const Case& c : cases) {
        SetDatabase(c.db);
        VemClearOptionFlags(0xFFFFFFFF);
        if (c.backupPreset) {
            VemSetOptionFlags(VEM_OPTION_BACKUP);
        }
        std::string output;
        // The family's preparation fails on every adapter: the dialogue must not report that
        // as a success, so the run ends with the update error.
        EXPECT_EQ(Run(c.script, &output), VEM_UPDATE_ERROR) << c.name;
        EXPECT_EQ(Count(output, "Do you want to proceed with the update?"), c.certificateQuestions) << c.name;
        EXPECT_EQ(Count(output, "Would you like to back up the NVM images? [Y]es/[N]o: "), c.backupQuestions) << c.name;
        EXPECT_EQ(VemAreOptionFlagsSet(VEM_OPTION_BACKUP), c.backupAfter) << c.name;
        // The table is shown again after the update.
        EXPECT_EQ(Count(output, "Num Description"), 2) << c.name;
    }
    // Rows 1 and 3 were chosen in the first case: the second device was deselected.
    EXPECT_EQ(records_[1]->EepromModule.ModuleState.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(records_[1]->EepromModule.ModuleState.Reason, VEM_SKIP_DESELECTED);
}

TEST_F(InteractiveUpdate, RecoverAsksNoBackupQuestion) {
    // One adapter in recovery mode and two in normal mode offer both keywords.
    VEM_DEVICE& recovering = *records_[0];
    recovering.State = (recovering.State & ~VEM_STATE_NORMAL_MODE) | VEM_STATE_RECOVERY_MODE;
    functions_[0].State = recovering.State;
    snprintf(recovering.NvmModule.ImagePath, sizeof(recovering.NvmModule.ImagePath), "nvm.bin");
    recovering.NvmModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    SetDatabase({"UEFI CA 2023"});
    std::string output;
    // The update fails; the post-update inventory after it cannot read the recovering adapter's
    // MAC addresses (its family has no such step here) and is the failure reported last.
    EXPECT_EQ(Run("r\n", &output), VEM_INVENTORY_ERROR);
    EXPECT_NE(output.find("Options: Adapter Index List (comma-separated), [A]ll, [U]pdate, [R]ecover, e[X]it"),
              std::string::npos);
    EXPECT_EQ(Count(output, "Would you like to back up"), 0);
    EXPECT_NE(recovering.State & VEM_STATE_SELECTED, 0u);
    EXPECT_EQ(records_[1]->State & VEM_STATE_SELECTED, 0u);
    EXPECT_EQ(records_[2]->State & VEM_STATE_SELECTED, 0u);
}

}  // namespace
