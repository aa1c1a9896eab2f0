// Message tables and the messages file that replaces their texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_fixture.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "support.h"

using lumora_test::readFile;
using lumora_test::TempDir;

namespace {

// Checks the message tables against a temporary folder and an allocation count. The tables are
// global, so a text left replaced would reach the next test; TearDown therefore restores the
// defaults after each one.
class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override { baseline = lumora_test::OutstandingAllocations(); }
    void TearDown() override {
        VemCloseLogFile();
        // Freed before the count is compared, because replaced texts are allocations of their own
        // and would look like leaks.
        VemFreeMessages();
        EXPECT_EQ(lumora_test::OutstandingAllocations(), baseline);
    }

    // Loads the text as a messages file; the user log is returned in *log.
    VEM_STATUS Load(const std::string& text, std::string* log) {
        // Writes to the same name on each call, so a later text takes the place of the earlier
        // one.
        return LoadPath(dir.write("messages.txt", text), log);
    }

    // Runs one load with the user log sent to a file and hands back the log's whole content. Fixed
    // prefixes make the lines predictable, for example "Error:   " with three blanks. The same
    // user.log serves several loads in one test, and the exact comparisons there need each opening
    // to start with an empty file.
    VEM_STATUS LoadPath(const std::string& path, std::string* log) {
        std::string logPath = dir.str() + "/user.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        EXPECT_EQ(VemOpenLogFile(logPath.c_str()), 0u);
        VEM_STATUS status = VemLoadMessagesFromFile(path.c_str(), VEM_MESSAGES_FORMAT_TEXT);
        // Closed before reading, so that the lines are in the file and the next call can open it
        // again.
        VemCloseLogFile();
        *log = readFile(logPath);
        return status;
    }

    // Copies both tables into strings, exit codes first. Copies are needed because a load can
    // change or free the text a row points to, and a snapshot of pointers could not be compared
    // afterwards. The loops stop at the end row, whose text is left out.
    static std::vector<std::string> AllTexts() {
        std::vector<std::string> texts;
        for (const VEM_MESSAGE* row = VemExitCodeMessages; row->Code != VEM_MESSAGE_END_CODE; row++) {
            texts.push_back(row->Text);
        }
        for (const VEM_MESSAGE* row = VemStatusMessages; row->Code != VEM_MESSAGE_END_CODE; row++) {
            texts.push_back(row->Text);
        }
        return texts;
    }

    int64_t baseline = 0;
    TempDir dir;
};

TEST_F(MessagesTest, DefaultTablesHoldEveryCodeInOrderWithItsText) {
    // The table's own order, which isn't numeric: 34 stands between 30 and 31, and 50 and 51 come
    // between 35 and 36. A lookup can't use the code as an index or rely on sorted rows.
    const uint32_t exitCodes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  12, 15, 18, 19, 20, 21, 22, 23, 24, 25,
                                  26, 27, 28, 29, 30, 34, 31, 35, 50, 51, 36, 37, 40, 41, 42, 43, 44, 46, 47};
    // Stops the build when a row is added to the table but not here, and keeps the loop below
    // within this array.
    static_assert(sizeof(exitCodes) / sizeof(exitCodes[0]) == VEM_EXIT_CODE_MESSAGE_COUNT);
    for (uint32_t i = 0; i < VEM_EXIT_CODE_MESSAGE_COUNT; i++) {
        EXPECT_EQ(VemExitCodeMessages[i].Code, exitCodes[i]) << "row " << i;
        EXPECT_NE(std::string(VemExitCodeMessages[i].Text), "") << "row " << i;
    }
    // The count leaves out the end row, so this index is still inside the table.
    EXPECT_EQ(VemExitCodeMessages[VEM_EXIT_CODE_MESSAGE_COUNT].Code, VEM_MESSAGE_END_CODE);
    EXPECT_STREQ(VemExitCodeMessages[VEM_EXIT_CODE_MESSAGE_COUNT].Text, "");
    for (uint32_t i = 0; i < VEM_STATUS_MESSAGE_COUNT; i++) {
        // Status codes, unlike exit codes, equal their row number.
        EXPECT_EQ(VemStatusMessages[i].Code, i);
    }
    EXPECT_EQ(VemStatusMessages[VEM_STATUS_MESSAGE_COUNT].Code, VEM_MESSAGE_END_CODE);

    struct Case {
        uint32_t Table;
        uint32_t Code;
        const char* Text;
    };
    // Table 0 holds the exit codes and table 1 the statuses. Lookups that find nothing give an
    // empty string, never null, in these cases; EXPECT_STREQ tells the two apart.
    const Case cases[] = {
        {0, 0, "All operations completed successfully"},
        {0, 15, "Another Lumora instance is already running"},
        {0, 26,
         "The selected adapter cannot be updated due to strict MMIO memory settings in the kernel. Set the iomem "
         "kernel parameter to relaxed and reboot the system before running this utility again.  Consult the "
         "utility documentation for more information"},
        {0, 27, "An error occurred when loading custom messages from file"},
        {0, 44, "Fuse revocation failed. The revocation structure has not been updated for the device."},
        {0, 9, ""},    // not an exit code
        {0, 999, ""},  // the end row is no code
        {1, 8, "No update"},
        {1, 16, "Pending reboot"},
        {1, 17, ""},
        {2, 0, ""},  // no such table
    };
    for (const Case& test : cases) {
        EXPECT_STREQ(VemGetMessage(test.Table, test.Code), test.Text) << test.Table << "/" << test.Code;
    }
}

TEST_F(MessagesTest, FileReplacesNamedTextsUntilFreed) {
    std::string log;
    ASSERT_EQ(LoadPath(std::string(LUMORA_TEST_DATA_DIR) + "/messages/custom_1_1_0.txt", &log), 0u) << log;
    EXPECT_EQ(log, "");
    EXPECT_STREQ(VemGetMessage(0, 0), "Everything went fine");
    EXPECT_STREQ(VemGetMessage(0, 31), "Prerequisite missing");
    EXPECT_STREQ(VemGetMessage(0, 51), "Newer firmware exists");
    EXPECT_STREQ(VemGetMessage(0, 35), "The tool cannot find the correct preservation rules in the NVM on the device. "
                                       "User settings cannot be preserved with this update. To update the NVM, "
                                       "overwrite the user settings by using the '-rd' switch to skip setting "
                                       "preservation");
    EXPECT_STREQ(VemGetMessage(1, 0), "Current");
    // This row needs a file of version 1.1.0: the bad-file test below shows PENDING_REBOOT refused
    // in a 1.0.0 file.
    EXPECT_STREQ(VemGetMessage(1, 16), "Reboot pending");
    EXPECT_STREQ(VemGetMessage(1, 1), "Access error");

    VemFreeMessages();
    EXPECT_STREQ(VemGetMessage(0, 0), "All operations completed successfully");
    EXPECT_STREQ(VemGetMessage(1, 16), "Pending reboot");
    // Checked here as well as in TearDown, to show that this one VemFreeMessages call gives back
    // all the load allocated.
    EXPECT_EQ(lumora_test::OutstandingAllocations(), baseline);
}

// Every ERRORS key replaces the text of its own exit code.
TEST_F(MessagesTest, EveryErrorKeyReplacesItsOwnCode) {
    const std::pair<const char*, uint32_t> keys[] = {
        {"VEM_SUCCESS", 0},
        {"VEM_GENERIC_ERROR", 1},
        {"VEM_CONFIG_FILE_ERROR", 2},
        {"VEM_INVENTORY_ERROR", 3},
        {"VEM_RESULTANT_FILE_ERROR", 4},
        {"VEM_BAD_COMMAND_PARAMETER", 5},
        {"VEM_UPDATE_ERROR", 6},
        {"VEM_LOG_FILE_ERROR", 7},
        {"VEM_DEVICE_ERROR", 8},
        {"VEM_NVMMAP_FILE_ERROR", 12},
        {"VEM_LOCK_INSTANCE_ERROR", 15},
        {"VEM_RESET_ERROR", 18},
        {"VEM_DEVICE_NOT_FOUND", 19},
        {"VEM_BASE_DRIVER_ERROR", 20},
        {"VEM_UNSUPPORTED_NVM", 21},
        {"VEM_BACKUP_COPY_FAILED", 22},
        {"VEM_FLASH_BAD_IMAGE", 23},
        {"VEM_RECOVERY_ERROR", 24},
        {"VEM_LOWER_SECURITY_REVISION", 25},
        {"VEM_IOMEM_STRICT_ERROR", 26},
        {"VEM_NVM_IMAGE_NOT_COMPATIBLE", 28},
        {"VEM_LOCKDOWN", 29},
        {"VEM_NVM_OPTIN_ERROR", 30},
        {"VEM_DOWNGRADE_SKIPPED_ERROR", 34},
        {"VEM_NVM_PREREQUISITE_ERROR", 31},
        {"VEM_PRESERVATION_RULES_DEVICE_ERROR", 35},
        {"VEM_NEXT_UPDATE_AVAILABLE", 50},
        {"VEM_UPDATE_AVAILABLE", 51},
        {"VEM_UNSUPPORTED_PARALLEL_EXECUTING", 36},
        {"VEM_NONCOMPLIANT_IMAGE", 37},
        {"VEM_UNSUPPORTED_MODULE_UPDATE", 40},
    };
    // A new key in the parser has to be added to this list before the test builds again.
    static_assert(sizeof(keys) / sizeof(keys[0]) == VEM_ERROR_MESSAGE_KEYS);
    std::string text = "MESSAGES VERSION: 1.0.0\nBEGIN ERRORS\n";
    for (const auto& [key, code] : keys) {
        // Each text carries its own code, such as "VEM_LOCKDOWN: text 29", so a key tied to the
        // wrong row shows up as a wrong number.
        text += std::string(key) + ": text " + std::to_string(code) + "\n";
    }
    text += "END ERRORS\n";
    std::string log;
    ASSERT_EQ(Load(text, &log), 0u) << log;
    for (const auto& [key, code] : keys) {
        EXPECT_EQ(std::string(VemGetMessage(0, code)), "text " + std::to_string(code)) << key;
    }
    // Codes without a key keep their defaults.
    EXPECT_STREQ(VemGetMessage(0, 27), "An error occurred when loading custom messages from file");
    // Codes 27, 41 to 44, 46 and 47 have rows in the table but no key in the list above; two of
    // them are sampled here.
    EXPECT_STREQ(VemGetMessage(0, 47), "UEFI image verification failed. The image cannot be applied to the device.");
}

// The accepted side of the length check, with both limits tried in one file. A store without room
// for the terminator would lose the last character here. The refused side is in the bad-file test,
// with a status text of 43 and an error text of 1025 characters.
TEST_F(MessagesTest, TextsAtTheirLengthLimitAreStoredWhole) {
    const std::string error(VEM_ERROR_MESSAGE_LENGTH, 'e');
    const std::string status(VEM_STATUS_MESSAGE_LENGTH, 's');
    std::string log;
    ASSERT_EQ(Load("MESSAGES VERSION: 1.0.0\nBEGIN ERRORS\nVEM_LOCKDOWN: " + error +
                       "\nEND ERRORS\nBEGIN STATUSES\nUPDATE_FAIL: " + status + "\nEND STATUSES\n",
                   &log),
              0u)
        << log;
    EXPECT_EQ(VemGetMessage(0, 29), error);
    EXPECT_EQ(VemGetMessage(1, 7), status);
}

// A repeated key is no failure: the load gives 0, logs one warning, and the later line wins.
TEST_F(MessagesTest, DuplicateKeyKeepsTheLastTextAndWarns) {
    std::string log;
    ASSERT_EQ(
        Load("MESSAGES VERSION: 1.0.0\nBEGIN STATUSES\nNOT_FOUND: first\nNOT_FOUND: second\nEND STATUSES\n", &log), 0u);
    EXPECT_EQ(log, "Warning: Found duplicated keyword in configuration file: 'NOT_FOUND' - using last found value.\n");
    EXPECT_STREQ(VemGetMessage(1, 3), "second");
}

TEST_F(MessagesTest, BadFileGives27AndKeepsEveryDefault) {
    struct Case {
        const char* Name;
        std::string Text;
        std::string Log;
    };
    const std::string versionFailure =
        "Error:   Cannot parse MESSAGES VERSION parameter due to a mistake in messages file.\n";
    // Errors met while the file is parsed for its version end with both lines. A file without the
    // version markup adds only versionFailure, and a key too new for the file or an empty value
    // adds neither, as these are reported after the version is known.
    const std::string passFailure =
        "Error:   Error when parsing messages file in order to obtain messages version.\n" + versionFailure;
    const Case cases[] = {
        {"no version", "BEGIN STATUSES\nUP_TO_DATE: x\nEND STATUSES\n",
         "Error:   Cannot find markup 'MESSAGES VERSION' with correct format.\n" + versionFailure},
        {"version with blanks", "MESSAGES VERSION: 1. 0.0\n",
         "Error:   Messages file line 1: Incorrect format of 'MESSAGES VERSION'.\n" + passFailure},
        {"unsupported version", "; comment\nMESSAGES VERSION: 1.2.0\n",
         "Error:   Messages file line 2: Not supported messages file version.\n" + passFailure},
        {"key of a newer version", "MESSAGES VERSION: 1.0.0\nBEGIN STATUSES\nPENDING_REBOOT: x\nEND STATUSES\n",
         "Error:   Keyword 'PENDING_REBOOT' is invalid for this file version (1.0.0). The keyword is supported "
         "from 1.1.0.\n"},
        {"empty text", "MESSAGES VERSION: 1.0.0\nBEGIN ERRORS\nVEM_LOCKDOWN:   \nEND ERRORS\n",
         "Error:   Value for keyword 'VEM_LOCKDOWN' is required.\n"},
        {"status text too long",
         "MESSAGES VERSION: 1.0.0\nBEGIN STATUSES\nUP_TO_DATE: x\nUPDATE_FAIL: " + std::string(43, 's') +
             "\nEND STATUSES\n",
         "Error:   Message file line 4: Incorrect length of status message.\n" + passFailure},
        {"error text too long",
         "MESSAGES VERSION: 1.0.0\nBEGIN ERRORS\nVEM_LOCKDOWN: " + std::string(1025, 'e') + "\nEND ERRORS\n",
         "Error:   Message file line 3: Incorrect length of error message.\n" + passFailure},
        {"unknown key", "MESSAGES VERSION: 1.0.0\nBEGIN ERRORS\nVEM_NO_SUCH_ERROR: x\nEND ERRORS\n",
         "Error:   Unknown keyword 'VEM_NO_SUCH_ERROR' in line 3.\n" + passFailure},
        {"key-less code", "MESSAGES VERSION: 1.0.0\nBEGIN ERRORS\n27: x\nEND ERRORS\n",
         "Error:   Unknown keyword '27' in line 3.\n" + passFailure},
        {"status key in errors", "MESSAGES VERSION: 1.0.0\nBEGIN ERRORS\nUP_TO_DATE: x\nEND ERRORS\n",
         "Error:   Unknown keyword 'UP_TO_DATE' in line 3.\n" + passFailure},
        // The engine wants the last keyword of a file to close a section: a file holding only
        // its version is refused like any other broken file, and changes nothing.
        {"only the version", "MESSAGES VERSION: 1.1.0\n",
         "Error:   Missing end of section declaration.\n" + passFailure},
        {"section never closed", "MESSAGES VERSION: 1.0.0\nBEGIN ERRORS\nVEM_LOCKDOWN: x\n",
         "Error:   Missing end of section declaration.\n" + passFailure},
        {"binary content", std::string("MESSAGES VERSION: 1.0.0\n\x01\xff\xfe: x\n", 30),
         "Error:   Unknown keyword '\x01\xff\xfe' in line 2.\n" + passFailure},
    };
    // One snapshot serves all cases, since no load below may alter a text.
    const std::vector<std::string> before = AllTexts();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        std::string log;
        EXPECT_EQ(Load(test.Text, &log), VEM_CUSTOM_MESSAGES_ERROR);
        // Compares the whole log, so an extra or repeated line fails as well as a missing one.
        EXPECT_EQ(log, test.Log);
        EXPECT_EQ(AllTexts(), before);
    }

    std::string log;
    EXPECT_EQ(LoadPath(dir.str() + "/missing.txt", &log), VEM_CUSTOM_MESSAGES_ERROR);
    EXPECT_EQ(log, "Error:   Can't open config file '" + dir.str() + "/missing.txt'.\n");
    // Only the status is checked for a folder; the log text is left open.
    EXPECT_EQ(LoadPath(dir.str(), &log), VEM_CUSTOM_MESSAGES_ERROR);  // a folder
    // A null path is a caller's mistake and has its own status, apart from the one for a file that
    // can't be used.
    EXPECT_EQ(VemLoadMessagesFromFile(nullptr, VEM_MESSAGES_FORMAT_TEXT), VEM_STATUS_BAD_PARAMETER);
    std::string good = dir.write("good.txt", "MESSAGES VERSION: 1.0.0\n");
    // In text format a file holding only its version gives VEM_CUSTOM_MESSAGES_ERROR, so the
    // result 1 comes from the format argument.
    EXPECT_EQ(VemLoadMessagesFromFile(good.c_str(), 1), 1u);
    EXPECT_EQ(AllTexts(), before);
}

TEST_F(MessagesTest, SetMessageOwnsOneCopyPerRow) {
    // A writable array rather than a literal, so the caller's buffer can be changed after the
    // call.
    char text[] = "first";
    ASSERT_EQ(_VemSetMessage(0, 8, text), 0u);
    text[0] = 'F';  // the row keeps its own copy
    EXPECT_STREQ(VemGetMessage(0, 8), "first");
    ASSERT_EQ(_VemSetMessage(0, 8, "second"), 0u);
    EXPECT_STREQ(VemGetMessage(0, 8), "second");
#if defined(KOR_TRACK_ALLOCATIONS)
    // Two texts were set on one row but a single allocation remains. The count is compared only in
    // builds that track allocations.
    EXPECT_EQ(lumora_test::OutstandingAllocations() - baseline, 1);  // the first copy was freed
#endif

    // Codes 9 and 17 have no row in their tables, which gives 1; a table that doesn't exist or a
    // null text gives VEM_STATUS_BAD_PARAMETER.
    EXPECT_EQ(_VemSetMessage(0, 9, "x"), 1u);
    EXPECT_EQ(_VemSetMessage(1, 17, "x"), 1u);
    EXPECT_EQ(_VemSetMessage(2, 0, "x"), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(_VemSetMessage(0, 0, nullptr), VEM_STATUS_BAD_PARAMETER);
    // The refused null left the row's default in place.
    EXPECT_STREQ(VemGetMessage(0, 0), "All operations completed successfully");

    VemFreeMessages();
    EXPECT_STREQ(VemGetMessage(0, 8), "An error occurred accessing the device");
}

}  // namespace
