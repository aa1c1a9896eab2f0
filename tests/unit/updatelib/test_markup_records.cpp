// The keyword-table engine on record-line files and on the two XML readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "log/vem_log.h"
#include "markup_rows.h"
#include "support.h"
#include "textfiles/markup_state.h"
#include "textfiles/vem_markup.h"

using lumora_test::readFile;
using lumora_test::TempDir;
using namespace markup_rows;

namespace {

class RecordsTest : public ::testing::Test {
protected:
    void TearDown() override { VemCloseLogFile(); }

    // One parse of the text in the mode, with the user log captured.
    VEM_STATUS Parse(const std::string& text, VEM_MARKUP_ENTRY* root, uint32_t mode, std::string* log) {
        std::string logPath = dir.str() + "/parse.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        EXPECT_EQ(VemOpenLogFile(logPath.c_str()), 0u);
        std::string path = dir.write("input.txt", text);
        FILE* file = fopen(path.c_str(), "rb");
        EXPECT_NE(file, nullptr);
        _VemResetKeywordTable(root);
        _VemSetMarkupFileVersion(1, 0, 0);
        VEM_STATUS status = _VemParseMarkupFile(file, root, mode);
        fclose(file);
        VemCloseLogFile();
        *log = readFile(logPath);
        return status;
    }

    TempDir dir;
};

// ---- Record lines (EEPROM map, NVM settings) -------------------------------------------
std::vector<std::string> gRecords;
uint8_t gEnabled;

VEM_STATUS OnRecord(char** text, uint32_t count, void*) {
    EXPECT_EQ(count, 1u);
    gRecords.push_back(*text);
    return 0;
}

VEM_MARKUP_ENTRY gPreserve[] = {
    Key("ENABLED", VEM_VALUE_BOOLEAN, &gEnabled),
    Row(VEM_MARKUP_ANY, nullptr, VEM_VALUE_HANDLER, nullptr, 0, OnRecord),
    Key("END PRESERVE", VEM_VALUE_SECTION_END),
    End(),
};

VEM_MARKUP_ENTRY gMapRoot[] = {
    Key("MAP VERSION", VEM_VALUE_IGNORE),
    Key("BEGIN PRESERVE", VEM_VALUE_SECTION_BEGIN, gPreserve),
    End(),
};

TEST_F(RecordsTest, RecordLinesReachTheFallbackRowWhole) {
    gRecords.clear();
    gEnabled = 0xFF;
    std::string log;
    VEM_STATUS status = Parse("MAP VERSION: 1.0.0\n"
                              "BEGIN PRESERVE\n"
                              "  ENABLED: True\n"
                              "  0x0010 0x0002   ; MAC address words\n"
                              "\n"
                              "  0x0020: 0x0001\n"
                              "END PRESERVE",
                              gMapRoot, VEM_PARSE_NVM_MAP, &log);
    ASSERT_EQ(status, 0u) << log;
    EXPECT_EQ(log, "");
    EXPECT_EQ(gEnabled, 1);
    EXPECT_EQ(gRecords, (std::vector<std::string>{"0x0010 0x0002", "0x0020: 0x0001"}));
}

TEST_F(RecordsTest, RecordFileErrors) {
    struct Case {
        const char* Name;
        std::string Text;
        VEM_STATUS Status;
        std::string Log;
    };
    const Case cases[] = {
        {"unknown keyword outside a record section", "MAP VERSION: 1\nSIZE: 4\n", 130,
         "Error:   Unknown keyword 'SIZE' in line 2.\n"},
        {"unterminated section", "BEGIN PRESERVE\n0x1 0x2\n", 104, "Error:   Section closed incorrectly.\n"},
        {"bad boolean", "BEGIN PRESERVE\nENABLED: yes\nEND PRESERVE\n", 131,
         "Error:   Incorrect value record for keyword 'ENABLED'.\n"},
        {"colon line", "BEGIN PRESERVE\n: 0x1\nEND PRESERVE\n", 131,
         "Error:   Read config file error. Incorrect line 2.\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        std::string log;
        EXPECT_EQ(Parse(test.Text, gMapRoot, VEM_PARSE_NVM_MAP, &log), test.Status);
        EXPECT_EQ(log, test.Log);
    }
}

// ---- XML element by element -------------------------------------------------------------
uint16_t gVendorId;
char gCardName[16];

VEM_MARKUP_ENTRY gXmlDevice[] = {
    Key("<venid", VEM_VALUE_HEX16, &gVendorId),
    Key("<name", VEM_VALUE_STRING, gCardName, sizeof(gCardName)),
    Key("</device>", VEM_VALUE_SECTION_END),
    End(),
};

VEM_MARKUP_ENTRY gXmlRoot[] = {
    Key("<device>", VEM_VALUE_SECTION_BEGIN, gXmlDevice),
    End(),
};

TEST_F(RecordsTest, XmlElementsCarryQuotedValues) {
    gVendorId = 0;
    gCardName[0] = '\0';
    std::string log;
    ASSERT_EQ(Parse("<device>\n  <venid value=\"0x1E6C\"/>\n  <name value=\"Card A\" />\n</device>\n", gXmlRoot,
                    VEM_PARSE_XML, &log),
              0u)
        << log;
    EXPECT_EQ(gVendorId, 0x1E6C);
    EXPECT_STREQ(gCardName, "Card A");

    EXPECT_EQ(Parse("<device>\n<venid value=\"0xZZ\"/>\n</device>\n", gXmlRoot, VEM_PARSE_XML, &log), 131u);
    EXPECT_EQ(log, "Error:   Value record for keyword '<venid' is incorrect.\n");
    EXPECT_EQ(Parse("<device>\n<devid value=\"1\"/>\n</device>\n", gXmlRoot, VEM_PARSE_XML, &log), 130u);
}

// ---- XML tag by tag ----------------------------------------------------------------------
char gTagId[8];
char gTagName[16];

VEM_MARKUP_ENTRY gNameAttributes[] = {
    Key("value", VEM_VALUE_STRING, gTagName, sizeof(gTagName)),
    Key("/>", VEM_VALUE_SECTION_END),
    End(),
};

VEM_MARKUP_ENTRY gComponentContent[] = {
    Key("<name", VEM_VALUE_SECTION_BEGIN, gNameAttributes),
    Key("</component>", VEM_VALUE_SECTION_END),
    End(),
};

VEM_MARKUP_ENTRY gComponentAttributes[] = {
    Key("id", VEM_VALUE_STRING, gTagId, sizeof(gTagId)),
    Key(">", VEM_VALUE_TAG_END),
    End(),
};

VEM_MARKUP_ENTRY gComponentOpener[] = {
    Key("<component", VEM_VALUE_SECTION_BEGIN, gComponentAttributes),
    End(),
};

VEM_MARKUP_ENTRY gTagRoot[] = {
    Row(VEM_MARKUP_REFERENCE, gComponentOpener, VEM_VALUE_SECTION_BEGIN, gComponentContent),
    End(),
};

TEST_F(RecordsTest, XmlTagsFillAttributesAndSkipUnknownElements) {
    gTagId[0] = '\0';
    gTagName[0] = '\0';
    std::string log;
    VEM_STATUS status = Parse("<?xml version=\"1.0\"?>\n"
                              "<!-- components -->\n"
                              "<component id=\"7\">\n"
                              "  <name value=\"Card\"/>\n"
                              "  <vendor><name value=\"not this\"/></vendor>\n"
                              "  <empty/>\n"
                              "</component>\n",
                              gTagRoot, VEM_PARSE_XML_TAGS, &log);
    ASSERT_EQ(status, 0u) << log;
    EXPECT_STREQ(gTagId, "7");
    EXPECT_STREQ(gTagName, "Card");
}

}  // namespace

namespace {

TEST(MarkupStackTest, RemoveItemsUnwindsToTheGivenEntry) {
    VEM_LIST stack;
    VemListInitialize(&stack);
    int tables[3] = {};
    for (int& table : tables) {
        ASSERT_EQ(VemListAddItem(&stack, &table), 0u);
    }
    VEM_LIST_ITEM* root = stack.First;
    EXPECT_EQ(_VemMarkupAddressRemoveItems(&stack, root), 0u);
    EXPECT_EQ(stack.Count, 1u);
    EXPECT_EQ(stack.Last, root);
    EXPECT_EQ(_VemMarkupAddressRemoveItems(&stack, nullptr), 0u);  // unwinds everything
    EXPECT_EQ(stack.Count, 0u);
}

}  // namespace

namespace {

TEST_F(RecordsTest, XmlElementValueNeedsTwoQuotes) {
    struct Case {
        const char* Name;
        const char* Element;
        const char* Value;
    };
    const Case cases[] = {
        {"two quotes", "<name value=\"Card B\"/>", "Card B"},
        // Without a closed pair of quotes there is no value: the target keeps its text.
        {"one quote", "<name value=\"Card B />", "before"},
        {"no quote", "<name value=Card />", "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        strcpy(gCardName, "before");
        std::string log;
        ASSERT_EQ(Parse(std::string("<device>\n") + c.Element + "\n</device>\n", gXmlRoot, VEM_PARSE_XML, &log), 0u)
            << log;
        EXPECT_STREQ(gCardName, c.Value);
    }
}

// ---- XML tags: a table that leads into two different elements ----------------------------
char gBoardId[8];
char gPortName[16];
char gBoardName[16];

VEM_MARKUP_ENTRY gPortNameAttributes[] = {
    Key("value", VEM_VALUE_STRING, gPortName, sizeof(gPortName)),
    Key("/>", VEM_VALUE_SECTION_END),
    End(),
};
VEM_MARKUP_ENTRY gPortContent[] = {
    Key("<name", VEM_VALUE_SECTION_BEGIN, gPortNameAttributes),
    Key("</port>", VEM_VALUE_SECTION_END),
    End(),
};
char gPortId[8];
VEM_MARKUP_ENTRY gPortAttributes[] = {
    Key("id", VEM_VALUE_STRING, gPortId, sizeof(gPortId)),
    Key(">", VEM_VALUE_TAG_END),
    End(),
};
VEM_MARKUP_ENTRY gPortOpener[] = {
    Key("<port", VEM_VALUE_SECTION_BEGIN, gPortAttributes),
    End(),
};

VEM_MARKUP_ENTRY gBoardNameAttributes[] = {
    Key("value", VEM_VALUE_STRING, gBoardName, sizeof(gBoardName)),
    Key("/>", VEM_VALUE_SECTION_END),
    End(),
};
VEM_MARKUP_ENTRY gBoardContent[] = {
    Key("<name", VEM_VALUE_SECTION_BEGIN, gBoardNameAttributes),
    Key("</board>", VEM_VALUE_SECTION_END),
    End(),
};
VEM_MARKUP_ENTRY gBoardAttributes[] = {
    Key("id", VEM_VALUE_STRING, gBoardId, sizeof(gBoardId)),
    Key(">", VEM_VALUE_TAG_END),
    End(),
};
VEM_MARKUP_ENTRY gBoardOpener[] = {
    Key("<board", VEM_VALUE_SECTION_BEGIN, gBoardAttributes),
    End(),
};

// The first row of the table is the port's; the board comes second.
VEM_MARKUP_ENTRY gTwoElementRoot[] = {
    Row(VEM_MARKUP_REFERENCE, gPortOpener, VEM_VALUE_SECTION_BEGIN, gPortContent),
    Row(VEM_MARKUP_REFERENCE, gBoardOpener, VEM_VALUE_SECTION_BEGIN, gBoardContent),
    End(),
};

TEST_F(RecordsTest, XmlTagEndEntersTheContentOfTheElementItOpened) {
    gBoardId[0] = '\0';
    gPortId[0] = '\0';
    gPortName[0] = '\0';
    gBoardName[0] = '\0';
    std::string log;
    ASSERT_EQ(Parse("<board id=\"3\">\n"
                    "  <name value=\"Board\"/>\n"
                    "</board>\n"
                    "<port id=\"4\">\n"
                    "  <name value=\"Port\"/>\n"
                    "</port>\n",
                    gTwoElementRoot, VEM_PARSE_XML_TAGS, &log),
              0u)
        << log;
    EXPECT_STREQ(gBoardId, "3");
    EXPECT_STREQ(gPortId, "4");
    // Each element's children are read against its own content table.
    EXPECT_STREQ(gBoardName, "Board");
    EXPECT_STREQ(gPortName, "Port");
}

}  // namespace
