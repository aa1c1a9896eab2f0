// The NVM settings file: its version gate, the record lines of its TLV section (writes and
// masked modifies, hexadecimal and decimal values) and the status and message of every
// format error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_fixture.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "fault_sweep.h"
#include "support.h"
#include "textfiles/vem_nvm_settings.h"

using lumora_test::readFile;
using lumora_test::TempDir;

namespace {

// A record as one line of text, so that whole lists compare at once.
std::string Describe(const VEM_NVM_SETTINGS_TLV& r) {
    char text[64];
    snprintf(text, sizeof text, "%s %X @%X mask %X:", r.Cmd == VEM_NVM_SETTINGS_WRITE ? "write" : "modify", r.Type,
             r.Offset, r.Mask);
    std::string line = text;
    for (uint32_t i = 0; i < r.WordsCount; i++) {
        snprintf(text, sizeof text, " %X", r.Words[i]);
        line += text;
    }
    return line;
}

std::vector<std::string> Describe(const VEM_LIST* list) {
    std::vector<std::string> out;
    for (VEM_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        out.push_back(Describe(*static_cast<const VEM_NVM_SETTINGS_TLV*>(VemListGetItemData(item))));
    }
    return out;
}

class NvmSettingsFile : public ::testing::Test {
protected:
    void SetUp() override { baseline_ = lumora_test::OutstandingAllocations(); }
    void TearDown() override {
        VemCloseLogFile();
        if (list_ != nullptr) {
            _VemFreeNvmSettingsList(list_);
        }
        EXPECT_EQ(lumora_test::OutstandingAllocations(), baseline_);
    }

    VEM_STATUS ReadPath(const std::string& path) {
        if (list_ != nullptr) {
            _VemFreeNvmSettingsList(list_);
            list_ = nullptr;
        }
        const std::string logPath = dir_.str() + "/user.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        EXPECT_EQ(VemOpenLogFile(logPath.c_str()), 0u);
        const VEM_STATUS status = _VemReadNvmSettingsFile(path.c_str(), &list_);
        VemCloseLogFile();
        log_ = readFile(logPath);
        return status;
    }
    VEM_STATUS Read(const std::string& text) { return ReadPath(dir_.write("settings.txt", text)); }
    // A file of version 2.0.0 whose TLV section holds the lines.
    VEM_STATUS ReadRecords(const std::string& lines) {
        return Read("EEPROM MAP FILE VERSION: 2.0.0\nBEGIN OVERWRITE\nBEGIN TLV\n" + lines +
                    "END TLV\nEND OVERWRITE\n");
    }

    TempDir dir_;
    VEM_LIST* list_ = nullptr;
    std::string log_;
    int64_t baseline_ = 0;
};

TEST_F(NvmSettingsFile, RecordLinesBecomeRecordsInFileOrder) {
    struct Case {
        const char* line;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {"0x12 0x4 : 0x1234 0x5678", {"write 12 @4 mask 0: 1234 5678"}},
        {"0x12 0x4 0xFF00 : 0x1200", {"modify 12 @4 mask FF00: 1200"}},
        {"0x12 0x4 0xFF00 : 4660", {"modify 12 @4 mask FF00: 1234"}},
        // type and offset are hexadecimal with or without the prefix; values decimal without it
        {"18 4 : 4660", {"write 18 @4 mask 0: 1234"}},
        {"18 4 : 1 2 65535", {"write 18 @4 mask 0: 1 2 FFFF"}},
        {"0X1a\t0xb:0x1", {"write 1A @B mask 0: 1"}},
        // the second value decides whether the third and later ones carry the prefix
        {"0x12 0 : 0x1234 5678 9ABC", {"write 12 @0 mask 0: 1234 5678 9ABC"}},
        {"0x12 0 : 0x1234 0x5678 0x9ABC", {"write 12 @0 mask 0: 1234 5678 9ABC"}},
        {"0x12 0 :   0x1234    0x5678   ", {"write 12 @0 mask 0: 1234 5678"}},
        {"0x12 0 : 0x1 ; a comment", {"write 12 @0 mask 0: 1"}},
        {"0x12 0 : 0x1\n0x13 0x1 0x00F0 : 0x30", {"write 12 @0 mask 0: 1", "modify 13 @1 mask F0: 30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(ReadRecords(std::string(c.line) + "\n"), 0u) << log_;
        ASSERT_NE(list_, nullptr);
        EXPECT_EQ(Describe(list_), c.records);
        EXPECT_EQ(log_, "");
    }
}

// Every format error of a record line ends the read with 43 and the line's message.
TEST_F(NvmSettingsFile, FormatErrorsGive43WithTheirMessage) {
    const std::string invalid = "Failed to update NVM settings. Invalid parameters for selected command.";
    const std::string aligned = "Failed to update NVM settings. Buffer is not word aligned.";
    const std::string wide = "Failed to update NVM settings. Size of value or mask exceeds size of word.";
    struct Case {
        const char* line;
        std::string message;  // empty: only traced
    };
    const Case cases[] = {
        {"0x12 0x4 0xFF00 : 0x12 0x34", invalid},  // a modify takes one value
        {"0x12 0x4 : 0x12 0x5678", aligned},
        {"0x12 0x4 : 0x1234 0x56789", aligned},
        {"0x12 0x4 : 1 65536", aligned},
        {"0x12 0x4 : 0x1234 0x5678 9ABC", invalid},  // the third lacks the second's prefix
        {"0x12 0x4 : 0x1234 5678 0x9ABC", invalid},  // the third carries a prefix the second lacks
        {"0x12345 0x4 : 0x1", "Failed to update NVM settings. TLV type out of scope."},
        {"0x12 0x12345 : 0x1", "Failed to update NVM settings. Offset out of TLV range."},
        {"0x12 0x4 0x12345 : 0x1", wide},
        {"0x12 0x4 0xFF : 0x12345", wide},
        {"0x12 0x4 0xFF : 70000", wide},
        {"0x12 0x4 :", invalid},
        {"0x12 0x4 : 0x12G4", invalid},
        {"0x12 0x4 : 0x1234 0x0x12", invalid},  // one prefix only
        {"0x12 0x4 : 0x0x12", invalid},
        {"0x12 0x4 : 12 0x34", invalid},
        {"0x12 0x4 : 70000", invalid},
        {"0xZ2 0x4 : 1", invalid},
        {"0x12 0xQ : 1", invalid},
        {"0x12 0x4 0xR : 1", invalid},
        {"0x12:0x4 : 1", ""},      // a blank must follow the type
        {"0x12 0x4 1 2 : 1", ""},  // after the mask only ':'
        {"0x12 0x4", ""},          // no ':'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ReadRecords(std::string(c.line) + "\n"), 43u);
        if (c.message.empty()) {
            EXPECT_EQ(log_.find("Failed to update NVM settings."), std::string::npos) << log_;
        } else {
            EXPECT_NE(log_.find("Error:   " + c.message + "\n"), std::string::npos) << log_;
        }
    }
}

TEST_F(NvmSettingsFile, TheVersionMustBe200) {
    struct Case {
        const char* text;
        VEM_STATUS status;
        const char* message;
    };
    const Case cases[] = {
        {"EEPROM MAP FILE VERSION: 2.0.0\n", 0, nullptr},
        {"EEPROM MAP FILE VERSION: 2.0.1\n", 12, "Unsupported EEPROM MAP version."},
        {"EEPROM MAP FILE VERSION: 1.1.0\nBEGIN OVERWRITE\nEND OVERWRITE\n", 12, "Unsupported EEPROM MAP version."},
        {"EEPROM MAP FILE VERSION: 2.0\n", 2,
         "NVM Settings file line 1: Incorrect format of 'EEPROM MAP FILE VERSION'."},
        {"; no version\nBEGIN OVERWRITE\nEND OVERWRITE\n", 104,
         "Cannot find markup 'EEPROM MAP FILE VERSION' with correct format."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Read(c.text), c.status);
        if (c.message == nullptr) {
            ASSERT_NE(list_, nullptr);
            EXPECT_EQ(VemListGetCount(list_), 0u);
            EXPECT_EQ(log_, "");
        } else {
            EXPECT_NE(log_.find(std::string("Error:   ") + c.message + "\n"), std::string::npos) << log_;
            EXPECT_NE(log_.find("Cannot parse EEPROM VERSION parameter due to the mistakes in NVM settings file.\n"),
                      std::string::npos);
        }
    }
}

TEST_F(NvmSettingsFile, ReadFailuresAndTheOutput) {
    EXPECT_EQ(ReadPath(dir_.str() + "/missing.txt"), 104u);
    EXPECT_NE(log_.find("Error:   Can't open NVM settings file '" + dir_.str() + "/missing.txt'.\n"),
              std::string::npos);
    EXPECT_EQ(list_, nullptr);
    // The output must be empty on entry.
    VEM_LIST other;
    VemListInitialize(&other);
    VEM_LIST* given = &other;
    EXPECT_EQ(_VemReadNvmSettingsFile(dir_.write("s.txt", "EEPROM MAP FILE VERSION: 2.0.0\n").c_str(), &given), 101u);
    EXPECT_EQ(given, &other);
    // A record line outside the TLV section is an unknown keyword of the engine.
    EXPECT_NE(Read("EEPROM MAP FILE VERSION: 2.0.0\nBEGIN OVERWRITE\n0x12 0 : 1\nEND OVERWRITE\n"), 0u);
    // A second read starts from an empty list.
    ASSERT_EQ(ReadRecords("0x12 0 : 1\n0x13 0 : 2\n"), 0u);
    ASSERT_EQ(ReadRecords("0x14 0 : 3\n"), 0u);
    EXPECT_EQ(Describe(list_), std::vector<std::string>{"write 14 @0 mask 0: 3"});
}

#if defined(KOR_TRACK_ALLOCATIONS)
// Running out of memory anywhere in a read gives back every block; a read that succeeds has
// every record.
TEST_F(NvmSettingsFile, AllocationFailuresLoseNothing) {
    const std::string path =
        dir_.write("settings.txt", "EEPROM MAP FILE VERSION: 2.0.0\nBEGIN OVERWRITE\nBEGIN TLV\n"
                                   "0x12 0 : 0x1234 0x5678\n0x13 1 0xFF : 7\nEND TLV\nEND OVERWRITE\n");
    lumora_test::AllocationFault fault(false);
    lumora_test::SweepScenario scenario;
    scenario.run = [&]() -> KOR_STATUS {
        VEM_LIST* list = nullptr;
        const VEM_STATUS status = _VemReadNvmSettingsFile(path.c_str(), &list);
        if (status == 0) {
            EXPECT_EQ(Describe(list),
                      (std::vector<std::string>{"write 12 @0 mask 0: 1234 5678", "modify 13 @1 mask FF: 7"}));
        }
        if (list != nullptr) {
            _VemFreeNvmSettingsList(list);
        }
        return status;
    };
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, scenario);
    EXPECT_GT(report.chances, 3u);
}
#endif

}  // namespace
