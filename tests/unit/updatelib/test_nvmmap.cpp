// The EEPROM map file: its records, its version gate and its line-numbered errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_fixture.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "nvmmap/vem_nvmmap.h"
#include "support.h"

using lumora_test::readFile;
using lumora_test::TempDir;

namespace {

// One record as a line of text, so that whole lists compare at once.
std::string Describe(const VEM_NVMMAP_RECORD& record) {
    char text[512];
    switch (record.Type) {
    case VEM_NVMMAP_RECORD_NVM: {
        const VEM_NVM_LOCATION& n = record.Nvm;
        snprintf(text, sizeof(text), "%u nvm t%u %X %X %X mask %X size %u value %u:%X id %u attr %u fn %d", record.Id,
                 n.Type, n.Offset1, n.Offset2, n.Offset3, n.Mask, n.Size, n.WriteValueValid, n.WriteValue, n.Id,
                 n.Attribute, n.PreserveFunction != nullptr);
        break;
    }
    case VEM_NVMMAP_RECORD_VPD:
        snprintf(text, sizeof(text), "%u vpd a%u '%s' %s", record.Id, record.Vpd.Access, record.Vpd.Keyword,
                 record.Vpd.Text != nullptr ? ("'" + std::string(record.Vpd.Text) + "'").c_str() : "null");
        break;
    case VEM_NVMMAP_RECORD_TLV: {
        std::string values;
        for (uint32_t i = 0; i < record.Tlv.Count; i++) {
            values += " " + std::to_string(record.Tlv.Values[i]);
        }
        snprintf(text, sizeof(text), "%u tlv %X @%X n%u%s", record.Id, record.Tlv.TlvType, record.Tlv.Offset,
                 record.Tlv.Count, values.c_str());
        break;
    }
    default: snprintf(text, sizeof(text), "%u type %u", record.Id, record.Type);
    }
    return text;
}

class NvmMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        baseline = lumora_test::OutstandingAllocations();
        VemListInitialize(&list);
    }
    void TearDown() override {
        VemCloseLogFile();
        _VemFreeNvmMapList(&list);
        EXPECT_EQ(lumora_test::OutstandingAllocations(), baseline);
    }

    VEM_STATUS ReadPath(const std::string& path, std::string* log, VEM_LIST* target) {
        std::string logPath = dir.str() + "/user.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        EXPECT_EQ(VemOpenLogFile(logPath.c_str()), 0u);
        VEM_STATUS status = _VemReadNvmMapFile(path.c_str(), target);
        VemCloseLogFile();
        *log = readFile(logPath);
        return status;
    }

    VEM_STATUS Read(const std::string& text, std::string* log) {
        _VemFreeNvmMapList(&list);
        return ReadPath(dir.write("map.txt", text), log, &list);
    }

    std::vector<std::string> Records() const {
        std::vector<std::string> lines;
        for (VEM_LIST_ITEM* item = VemListGetHead(&list); item != nullptr; item = VemListGetNextItem(item)) {
            lines.push_back(Describe(*static_cast<VEM_NVMMAP_RECORD*>(VemListGetItemData(item))));
        }
        return lines;
    }

    int64_t baseline = 0;
    VEM_LIST list{};
    TempDir dir;
};

TEST_F(NvmMapTest, FullFileGivesEveryRecordInFileOrder) {
    std::string log;
    ASSERT_EQ(ReadPath(std::string(LUMORA_TEST_DATA_DIR) + "/nvmmap/full_1_1_0.txt", &log, &list), 0u) << log;
    EXPECT_EQ(log, "");
    const std::vector<std::string> expected = {
        "1 nvm t0 10 0 0 mask FFFF size 3 value 0:0 id 0 attr 0 fn 0",
        "1 nvm t0 1A 0 0 mask 2345 size 1 value 0:0 id 0 attr 0 fn 0",  // the mask keeps one word
        "1 nvm t1 2F 4 0 mask FF size 2 value 0:0 id 0 attr 0 fn 0",
        "1 nvm t2 1 2 3 mask F size 10 value 0:0 id 0 attr 0 fn 0",
        "1 vpd a3 'PN' null",
        "1 vpd a4 '' null",
        "1 vpd a1 'SN' null",  // ALL does not change the section's access
        "1 vpd a3 'V1' null",
        "1 tlv 123 @0 n0",
        "2 nvm t0 30 0 0 mask 8000 size 1 value 0:0 id 0 attr 0 fn 0",
        "2 vpd a2 'RV' null",
        "3 nvm t0 40 0 0 mask 0 size 0 value 1:BEEF id 0 attr 0 fn 0",
        "3 nvm t0 41 0 0 mask 0 size 0 value 0:0 id 0 attr 0 fn 0",
        "3 nvm t1 5 6 0 mask 0 size 0 value 1:7 id 0 attr 0 fn 0",
        "3 nvm t2 8 9 A mask 0 size 0 value 0:0 id 0 attr 0 fn 0",
        "3 vpd a2 'PN' 'Part 1234'",
        "3 vpd a2 'SN' null",
        "3 tlv 11 @2 n3 1 2 65535",
    };
    EXPECT_EQ(Records(), expected);
}

TEST_F(NvmMapTest, VersionOnlyFileGivesAnEmptyList) {
    std::string log;
    ASSERT_EQ(Read("EEPROM MAP FILE VERSION: 1.0.0\n", &log), 0u) << log;
    EXPECT_EQ(VemListGetCount(&list), 0u);
}

TEST_F(NvmMapTest, TlvSectionsNeedVersion110) {
    const std::string body = "BEGIN OVERWRITE\nBEGIN TLV\n1 0 : 5\nEND TLV\nEND OVERWRITE\n";
    std::string log;
    EXPECT_EQ(Read("EEPROM MAP FILE VERSION: 1.0.0\n" + body, &log), 12u);
    EXPECT_EQ(log,
              "Error:   Keyword 'BEGIN TLV' is invalid for this file version (1.0.0). The keyword is supported from "
              "1.1.0.\n");
    ASSERT_EQ(Read("EEPROM MAP FILE VERSION: 1.1.0\n" + body, &log), 0u) << log;
    EXPECT_EQ(Records(), (std::vector<std::string>{"3 tlv 1 @0 n1 5"}));
}

TEST_F(NvmMapTest, TlvOverwriteTakesAtMostSixteenValues) {
    std::string values;
    for (int i = 1; i <= 16; i++) {
        values += " " + std::to_string(i);
    }
    const std::string head = "EEPROM MAP FILE VERSION: 1.1.0\nBEGIN OVERWRITE\nBEGIN TLV\n7 1 :";
    const std::string tail = "\nEND TLV\nEND OVERWRITE\n";
    std::string log;
    ASSERT_EQ(Read(head + values + tail, &log), 0u) << log;
    EXPECT_EQ(Records(), (std::vector<std::string>{"3 tlv 7 @1 n16 1 2 3 4 5 6 7 8 9 16 17 18 19 20 21 22"}));
    EXPECT_EQ(Read(head + values + " 17" + tail, &log), 12u);
    EXPECT_EQ(log, "Error:   EEPROM map file line 4: Too many values to write to TLV.\n"
                   "Error:   Cannot parse EEPROM VERSION parameter due to the mistakes in EEPROM map file.\n");
}

TEST_F(NvmMapTest, BadFilesGive12WithTheirLineMessage) {
    struct Case {
        const char* Name;
        std::string Text;
        std::string Log;  // what the user sees before the summary of the failed version pass
    };
    const std::string v = "EEPROM MAP FILE VERSION: 1.1.0\n";
    auto preserve = [&](const char* section, const std::string& line) {
        return v + "BEGIN PRESERVE\nBEGIN " + section + "\n" + line + "\nEND " + section + "\nEND PRESERVE\n";
    };
    auto overwrite = [&](const char* section, const std::string& line) {
        return v + "BEGIN OVERWRITE\nBEGIN " + section + "\n" + line + "\nEND " + section + "\nEND OVERWRITE\n";
    };
    const Case cases[] = {
        {"no version", "BEGIN PRESERVE\nEND PRESERVE\n",
         "Error:   Cannot find markup 'EEPROM MAP FILE VERSION' with correct format.\n"},
        {"version format", "EEPROM MAP FILE VERSION: 1.0\n",
         "Error:   EEPROM map file line 1: Incorrect format of 'EEPROM MAP FILE VERSION'.\n"},
        {"unsupported version", "EEPROM MAP FILE VERSION: 2.0.0\n", "Error:   Unsupported EEPROM MAP version.\n"},
        {"direct with a fourth field", preserve("DIRECT", "10 FFFF 1 2"),
         "Error:   EEPROM map file line 4: 'DIRECT' value incorrect.\n"},
        {"direct with a letter in its size", preserve("DIRECT", "10 FFFF 1A"),
         "Error:   EEPROM map file line 4: 'DIRECT' value incorrect.\n"},
        {"direct with a negative size", preserve("DIRECT", "10 FFFF -1"),
         "Error:   EEPROM map file line 4: 'DIRECT' value incorrect.\n"},
        {"offset beyond 32 bits", preserve("DIRECT", "100000000 FFFF 1"),
         "Error:   EEPROM map file line 4: 'DIRECT' value incorrect.\n"},
        {"pointer missing a field", preserve("POINTER", "1 2 3"),
         "Error:   EEPROM map file line 4: 'POINTER' value incorrect.\n"},
        {"double pointer not hexadecimal", preserve("DOUBLE POINTER", "1 2 G 4 5"),
         "Error:   EEPROM map file line 4: 'DOUBLE POINTER' value incorrect.\n"},
        {"overwrite value beyond 16 bits", overwrite("DIRECT", "10 : 10000"),
         "Error:   EEPROM map file line 4: 'DIRECT' value incorrect.\n"},
        {"overwrite colon without value", overwrite("POINTER", "1 2 :"),
         "Error:   EEPROM map file line 4: 'POINTER' value incorrect.\n"},
        {"overwrite two values", overwrite("DIRECT", "1 : 2 3"),
         "Error:   EEPROM map file line 4: 'DIRECT' value incorrect.\n"},
        {"vpd keyword of three characters", preserve("VPD", "PNX"),
         "Error:   EEPROM map file line 4: VPD value incorrect.\n"},
        {"tlv preserve with two fields", preserve("TLV", "1 2"), "Error:   EEPROM map file line 4: Incorrect value.\n"},
        {"tlv overwrite without colon", overwrite("TLV", "1 2 3"),
         "Error:   EEPROM map file line 4: Incorrect value.\n"},
        {"tlv overwrite value not hexadecimal", overwrite("TLV", "1 2 : 3 x"),
         "Error:   EEPROM map file line 4: Incorrect value in buffer to write.\n"},
        {"tlv overwrite value beyond 16 bits", overwrite("TLV", "1 2 : 12345"),
         "Error:   EEPROM map file line 4: Incorrect value in buffer to write.\n"},
        {"tlv in verification excluded",
         v + "BEGIN VERIFICATION EXCLUDED\nBEGIN TLV\n1\nEND TLV\nEND VERIFICATION EXCLUDED\n",
         "Error:   Unknown keyword 'BEGIN TLV' in line 3.\n"},
        {"keyword outside a record section", v + "BEGIN PRESERVE\nFOO: 1\nEND PRESERVE\n",
         "Error:   Unknown keyword 'FOO' in line 3.\n"},
        {"section never closed", v + "BEGIN PRESERVE\nBEGIN DIRECT\n1 2 3\n", "Error:   Section closed incorrectly.\n"},
        // A letter after the two keyword characters ends the read without a message of its own.
        {"vpd value keyword followed by a letter", overwrite("VPD", "BEGIN READ\nPNX: text\nEND READ"), ""},
    };
    const std::string summary =
        "Error:   Cannot parse EEPROM VERSION parameter due to the mistakes in EEPROM map file.\n";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        std::string log;
        EXPECT_EQ(Read(test.Text, &log), 12u);
        EXPECT_EQ(log, test.Log + summary);
        EXPECT_EQ(VemListGetCount(&list), 0u);
    }
    std::string log;
    EXPECT_EQ(ReadPath(dir.str() + "/none.txt", &log, &list), 12u);
    EXPECT_EQ(log, "Error:   Can't open NVM map file '" + dir.str() + "/none.txt'.\n");
}

// Records read before a failure of the second pass reach a caller's list; without a list
// everything read is freed.
TEST_F(NvmMapTest, RecordsBeforeALateFailureAreHandedOver) {
    const std::string text = "EEPROM MAP FILE VERSION: 1.0.0\n"
                             "BEGIN OVERWRITE\nBEGIN VPD\nBEGIN WRITE\nPN: kept text\nEND WRITE\nEND VPD\n"
                             "BEGIN TLV\n1 0 : 5\nEND TLV\nEND OVERWRITE\n";
    std::string log;
    EXPECT_EQ(Read(text, &log), 12u);
    EXPECT_EQ(Records(), (std::vector<std::string>{"3 vpd a2 'PN' 'kept text'", "3 tlv 1 @0 n1 5"}));

    std::string path = dir.write("late.txt", text);
    EXPECT_EQ(ReadPath(path, &log, nullptr), 12u);
    _VemFreeNvmMapList(&list);
    EXPECT_EQ(lumora_test::OutstandingAllocations(), baseline);
}

}  // namespace

namespace {

TEST_F(NvmMapTest, OverwriteRecordsTakeExactlyTheirPointerFields) {
    const std::string v = "EEPROM MAP FILE VERSION: 1.1.0\n";
    struct Case {
        const char* Section;
        std::string Line;
        bool Accepted;
    };
    const Case cases[] = {
        {"DIRECT", "10 : 5", true},
        {"DIRECT", "10 20 : 5", false},
        {"DIRECT", "10 20", false},
        {"POINTER", "1 2 : 5", true},
        {"POINTER", "1 2 3 : 5", false},
        {"DOUBLE POINTER", "1 2 3 : 5", true},
        {"DOUBLE POINTER", "1 2 3 4 : 5", false},
        {"DOUBLE POINTER", "1 2 3 4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Section) + " " + c.Line);
        std::string log;
        const std::string text =
            v + "BEGIN OVERWRITE\nBEGIN " + c.Section + "\n" + c.Line + "\nEND " + c.Section + "\nEND OVERWRITE\n";
        if (c.Accepted) {
            EXPECT_EQ(Read(text, &log), 0u) << log;
            EXPECT_EQ(VemListGetCount(&list), 1u);
        } else {
            EXPECT_EQ(Read(text, &log), 12u);
            EXPECT_NE(log.find(std::string("EEPROM map file line 4: '") + c.Section + "' value incorrect.\n"),
                      std::string::npos)
                << log;
            EXPECT_EQ(VemListGetCount(&list), 0u);
        }
    }
}

}  // namespace
