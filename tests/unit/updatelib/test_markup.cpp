// The keyword-table engine on configuration-like and messages-like files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/vem_log.h"
#include "readers/vem_readers.h"
#include "markup_rows.h"
#include "support.h"
#include "textfiles/vem_markup.h"

using lumora_test::readFile;
using lumora_test::TempDir;
using namespace markup_rows;

namespace {

struct Phy {
    uint16_t Id = 0;
    uint16_t Family = 0;
    char Image[16] = "";
};

// The tables hold the addresses of one global record of each kind, so a section's values land in
// gDevice or gPhy and are copied out when the section ends.
struct Device {
    uint16_t Vendor = 0, DeviceId = 0, SubVendor = 0, SubDevice = 0, Mask = 0;
    char Name[16] = "";
    char Replaces[16] = "";
    char Nvm[16] = "";
    char Eep[16] = "";
    char Orom[16] = "";
    // 0xFF stands for a keyword that was not given, which keeps it apart from FALSE, stored as 0,
    // and TRUE, stored as 1.
    uint8_t Reset = 0xFF;
    int32_t Count = 0;
    uint32_t Feature = 0;
    std::vector<Phy> Phys;
};

char gPackage[16];
Device gDevice;
Phy gPhy;
std::vector<Device> gDevices;
int gPhyOpens;

VEM_STATUS OnVersion(char** text, uint32_t, void*) {
    // With a first argument of false the call reports whether the version pass is running; with
    // true it sets that state. Outside the pass the handler accepts the line and leaves the stored
    // version alone.
    if (!_VemMarkupVersionPass(false, false)) {
        return 0;
    }
    uint32_t major = 0, minor = 0, build = 0;
    // The parser moves the pointer it is given, so it gets a local copy and the engine's own text
    // pointer stays where it was.
    const char* value = *text;
    if (_VemParseVersionString(&value, &major, &minor, &build) != 0) {
        return 27;
    }
    _VemSetMarkupFileVersion(major, minor, build);
    return 0;
}

// A handler on a section's opening row is called without text, count or value; here it just counts
// the openings.
VEM_STATUS OnPhyOpen(char** text, uint32_t count, void* value) {
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(value, nullptr);
    gPhyOpens++;
    return 0;
}

// Stores the finished record in the device that is still open, then resets it. Without the reset,
// a second section with no keywords would repeat the values of the first.
VEM_STATUS OnPhyEnd(char**, uint32_t, void*) {
    gDevice.Phys.push_back(gPhy);
    gPhy = Phy();
    return 0;
}

// Runs after the inner sections have added their records to gDevice. The reset keeps the next
// device from inheriting names, numbers or inner records.
VEM_STATUS OnDeviceEnd(char**, uint32_t, void*) {
    gDevices.push_back(gDevice);
    gDevice = Device();
    return 0;
}

// Describes the keywords that may follow BEGIN PHY on the same line, as in ID=0x10, FAMILY=3. The
// newline row is what closes this small section.
VEM_MARKUP_ENTRY gPhyHeader[] = {
    Key("ID", VEM_VALUE_HEX16, &gPhy.Id),
    Key("FAMILY", VEM_VALUE_HEX16, &gPhy.Family),
    Key("\n", VEM_VALUE_SECTION_END),
    End(),
};

VEM_MARKUP_ENTRY gPhyTable[] = {
    [] {
        // The row has no keyword of its own: its kind makes it the link to the header table, which
        // is read before the lines of the section. The lambda is there to change fields that Key
        // does not take.
        VEM_MARKUP_ENTRY row = Key(nullptr, VEM_VALUE_SECTION_BEGIN, gPhyHeader);
        row.Kind = VEM_MARKUP_HEADER;
        return row;
    }(),
    Key("PHY IMAGE", VEM_VALUE_STRING, gPhy.Image, sizeof(gPhy.Image)),
    Key("END PHY", VEM_VALUE_SECTION_END, nullptr, 0, OnPhyEnd),
    End(),
};

// Required rows must occur before the section ends, or the parse fails with 133. NOTE has no
// target to write to, so giving it a value fails with 131.
VEM_MARKUP_ENTRY gDeviceTable[] = {
    Required(Key("VENDOR", VEM_VALUE_HEX16, &gDevice.Vendor)),
    Required(Key("DEVICE", VEM_VALUE_HEX16, &gDevice.DeviceId)),
    Key("SUBVENDOR", VEM_VALUE_HEX16, &gDevice.SubVendor),
    Key("SUBDEVICE", VEM_VALUE_HEX16, &gDevice.SubDevice),
    [] {
        VEM_MARKUP_ENTRY row = Key("REPLACES", VEM_VALUE_STRING, gDevice.Replaces, sizeof(gDevice.Replaces));
        // One keyword of this semicolon-separated list is enough. If none is present the parse
        // goes on and logs a warning.
        row.Requires = "EEP IMAGE;NVM IMAGE;OROM IMAGE";
        return row;
    }(),
    [] {
        VEM_MARKUP_ENTRY row = Key("DEVICENAME", VEM_VALUE_STRING, gDevice.Name, sizeof(gDevice.Name));
        // The keyword itself may be left out, but once written it needs a value; blanks alone give
        // 133.
        row.ValueRequired = 1;
        return row;
    }(),
    Key("MASK", VEM_VALUE_HEX16, &gDevice.Mask),
    Key("RESET", VEM_VALUE_BOOLEAN, &gDevice.Reset),
    Key("COUNT", VEM_VALUE_DEC32, &gDevice.Count),
    [] {
        VEM_MARKUP_ENTRY row = Key("FEATURE", VEM_VALUE_HEX32, &gDevice.Feature);
        // In a file of version 1.0.0 this keyword is refused with status 2.
        row.SupportedFrom = {2, 0, 0};
        return row;
    }(),
    Key("EEP IMAGE", VEM_VALUE_STRING, gDevice.Eep, sizeof(gDevice.Eep)),
    Key("NVM IMAGE", VEM_VALUE_STRING, gDevice.Nvm, sizeof(gDevice.Nvm)),
    Key("OROM IMAGE", VEM_VALUE_STRING, gDevice.Orom, sizeof(gDevice.Orom)),
    Key("NOTE", VEM_VALUE_STRING, nullptr, 0),
    Key("BEGIN PHY", VEM_VALUE_SECTION_BEGIN, gPhyTable, 0, OnPhyOpen),
    Key("END DEVICE", VEM_VALUE_SECTION_END, nullptr, 0, OnDeviceEnd),
    End(),
};

// The version row has a handler in place of a target, since its value goes to the engine's stored
// file version and not into a record.
VEM_MARKUP_ENTRY gRootTable[] = {
    Required(Key("CONFIG VERSION", VEM_VALUE_HANDLER, nullptr, 0, OnVersion)),
    Key("PACKAGE", VEM_VALUE_STRING, gPackage, sizeof(gPackage)),
    Key("BEGIN DEVICE", VEM_VALUE_SECTION_BEGIN, gDeviceTable),
    End(),
};

struct ParseResult {
    VEM_STATUS Status;
    std::string Log;
};

class MarkupTest : public ::testing::Test {
protected:
    // Closes the log even if a failed check left a test early, so that the next one can open its
    // own.
    void TearDown() override { VemCloseLogFile(); }

    // Runs before each pass, so devices or openings recorded during the version pass are not
    // counted a second time.
    static void ClearRecords() {
        gDevices.clear();
        gDevice = Device();
        gPhy = Phy();
        gPhyOpens = 0;
        gPackage[0] = '\0';
    }

    // Reads a file the way the file readers do: a version pass, then the real parse; the
    // user log goes to a log file whose text is returned.
    ParseResult Parse(const std::string& text, uint32_t mode = VEM_PARSE_CONFIG, VEM_MARKUP_ENTRY* root = gRootTable) {
        std::string logPath = dir.str() + "/parse.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        EXPECT_EQ(VemOpenLogFile(logPath.c_str()), 0u);

        std::string path = dir.write("input.txt", text);
        FILE* file = fopen(path.c_str(), "rb");
        EXPECT_NE(file, nullptr);
        // Starts from 0.0.0, so a file without a version keyword is not judged by the version of
        // the text parsed before it.
        _VemSetMarkupFileVersion(0, 0, 0);
        ClearRecords();
        // The tables are global and keep their flags for found keywords; without a reset, keywords
        // of an earlier parse would look like duplicates.
        _VemResetKeywordTable(root);
        _VemMarkupVersionPass(true, true);
        VEM_STATUS status = _VemParseMarkupFile(file, root, mode);
        // The pass is switched off whatever its result, because it is global state that the next
        // parse would otherwise inherit.
        _VemMarkupVersionPass(true, false);
        // If the first pass fails, its status and log are the result, and the second pass, which
        // could log the same error again, does not run.
        if (status == 0) {
            // The first pass has read to the end of the file, so the second needs it back at the
            // start.
            rewind(file);
            ClearRecords();
            _VemResetKeywordTable(root);
            status = _VemParseMarkupFile(file, root, mode);
        }
        fclose(file);
        VemCloseLogFile();
        return {status, readFile(logPath)};
    }

    TempDir dir;
};

// Mixes accepted spellings on purpose: hexadecimal with and without 0x, blanks and tabs as
// indents, remarks after values and on lines of their own, and an inner section with and without
// header keywords. The last line has no newline, so the test can add each ending.
const char* const kPackageFile = "; update package\n"
                                 "CONFIG VERSION: 1.0.0\n"
                                 "PACKAGE: lumora-package-with-long-name   ; cut to its field\n"
                                 "\n"
                                 "BEGIN DEVICE\n"
                                 "  VENDOR: 0x1E6C\n"
                                 "\tDEVICE: 1F\n"
                                 "  SUBVENDOR: 0x0001\n"
                                 "  SUBDEVICE: 0002\n"
                                 "  DEVICENAME: Adapter X ; remark\n"
                                 "  RESET: TRUE\n"
                                 "  COUNT: -12\n"
                                 "  NVM IMAGE: nvm.bin\n"
                                 "  BEGIN PHY: ID=0x10, FAMILY=3\n"
                                 "    PHY IMAGE: phy.bin\n"
                                 "  END PHY\n"
                                 "  BEGIN PHY\n"
                                 "  END PHY\n"
                                 "END DEVICE\n"
                                 "   ; second device\n"
                                 "BEGIN DEVICE\n"
                                 "  VENDOR: 1E6C\n"
                                 "  DEVICE: 0x20\n"
                                 "  REPLACES: 1F\n"
                                 "  DEVICENAME: Adapter Y\n"
                                 "  RESET: FALSE\n"
                                 "END DEVICE";

TEST_F(MarkupTest, PackageFileRoundTripsToItsRecords) {
    for (const char* ending : {"", "\n", "\r\n"}) {
        SCOPED_TRACE(std::string("ending size ") + std::to_string(strlen(ending)));
        ParseResult result = Parse(std::string(kPackageFile) + ending);
        ASSERT_EQ(result.Status, 0u) << result.Log;
        // Just the second device warns, as it has REPLACES but no image keyword; the first has an
        // image and no REPLACES. The warning appears once although the file is read twice.
        EXPECT_EQ(result.Log, "Warning: Keyword REPLACES requires keyword EEP IMAGE or NVM IMAGE or OROM IMAGE\n");
        // The 16-byte field holds 15 characters and the terminator, and the rest of the value is
        // dropped without an error.
        EXPECT_STREQ(gPackage, "lumora-package-");
        // The nines would show an output that the call did not write.
        uint32_t major = 9, minor = 9, build = 9;
        _VemGetMarkupFileVersion(&major, &minor, &build);
        EXPECT_EQ((std::vector<uint32_t>{major, minor, build}), (std::vector<uint32_t>{1, 0, 0}));

        ASSERT_EQ(gDevices.size(), 2u);
        const Device& first = gDevices[0];
        EXPECT_EQ(first.Vendor, 0x1E6C);
        // The file has 1F without a prefix, which still reads as hexadecimal, 31 in decimal.
        EXPECT_EQ(first.DeviceId, 0x1F);
        EXPECT_EQ(first.SubVendor, 1);
        EXPECT_EQ(first.SubDevice, 2);
        // The remark and the blank before its semicolon are not part of the value.
        EXPECT_STREQ(first.Name, "Adapter X");
        EXPECT_EQ(first.Reset, 1);
        EXPECT_EQ(first.Count, -12);
        EXPECT_STREQ(first.Nvm, "nvm.bin");
        ASSERT_EQ(first.Phys.size(), 2u);
        EXPECT_EQ(first.Phys[0].Id, 0x10);
        EXPECT_EQ(first.Phys[0].Family, 3);
        EXPECT_STREQ(first.Phys[0].Image, "phy.bin");
        // The second inner section gives no keywords, so its record must hold the defaults and not
        // 0x10 and phy.bin from the first.
        EXPECT_EQ(first.Phys[1].Id, 0);
        EXPECT_STREQ(first.Phys[1].Image, "");
        // Two openings, not four: the counter is cleared between the passes.
        EXPECT_EQ(gPhyOpens, 2);

        const Device& second = gDevices[1];
        EXPECT_EQ(second.DeviceId, 0x20);
        EXPECT_STREQ(second.Replaces, "1F");
        EXPECT_STREQ(second.Name, "Adapter Y");
        EXPECT_EQ(second.Reset, 0);
        EXPECT_TRUE(second.Phys.empty());
    }
}

TEST_F(MarkupTest, DuplicateKeywordWarnsPerRepetitionAndKeepsLastValue) {
    ParseResult result =
        Parse("CONFIG VERSION: 1.0.0\n"
              "BEGIN DEVICE\nVENDOR: 1\nVENDOR: 2\nVENDOR: 3\nDEVICE: 4\nREPLACES: 5\nNVM IMAGE: a\nDEVICENAME: x\nEND "
              "DEVICE\n"
              "BEGIN DEVICE\nVENDOR: 6\nDEVICE: 7\nREPLACES: 8\nNVM IMAGE: b\nDEVICENAME: y\nEND DEVICE\n");
    ASSERT_EQ(result.Status, 0u) << result.Log;
    const std::string warning =
        "Warning: Found duplicated keyword in configuration file: 'VENDOR' - using last found value.\n";
    // Three VENDOR lines are two repetitions and give two warnings. The VENDOR of the second
    // device adds none, so the found flags start afresh with each section.
    EXPECT_EQ(result.Log, warning + warning);
    ASSERT_EQ(gDevices.size(), 2u);
    EXPECT_EQ(gDevices[0].Vendor, 3);
    EXPECT_EQ(gDevices[1].Vendor, 6);
}

// A device section whose required keywords are all present, with room for one more line.
std::string DeviceWith(const std::string& extra) {
    return "CONFIG VERSION: 1.0.0\n"
           "BEGIN DEVICE\nVENDOR: 1\nDEVICE: 2\nREPLACES: 3\nNVM IMAGE: n\nDEVICENAME: x\n" +
           extra + "END DEVICE\n";
}

TEST_F(MarkupTest, MalformedInputGivesItsStatusAndLineNumberedMessage) {
    struct Case {
        const char* Name;
        std::string Text;
        VEM_STATUS Status;
        std::string Log;
    };
    const std::string version = "CONFIG VERSION: 1.0.0\n";
    // The limits are tested one step beyond: hexadecimal 10000 is 65536 and needs 17 bits, and
    // 2147483648 is one more than a signed 32-bit number can hold. A file that ends inside a
    // section gives 131 if its last line is no end keyword, but 104 if that line closes just the
    // inner section.
    const Case cases[] = {
        {"unknown keyword", DeviceWith("BOGUS: 1\n"), 130, "Error:   Unknown keyword 'BOGUS' in line 8.\n"},
        {"colon line", DeviceWith("   : 5\n"), 131, "Error:   Read config file error. Incorrect line 8.\n"},
        {"bad hex digit", DeviceWith("MASK: 1G\n"), 131, "Error:   Value record for keyword 'MASK' is incorrect.\n"},
        {"hex out of 16 bits", DeviceWith("MASK: 10000\n"), 131,
         "Error:   Value record for keyword 'MASK' is incorrect.\n"},
        {"bad decimal", DeviceWith("COUNT: 12a\n"), 131, "Error:   Value record for keyword 'COUNT' is incorrect.\n"},
        {"decimal overflow", DeviceWith("COUNT: 2147483648\n"), 131,
         "Error:   Value record for keyword 'COUNT' is incorrect.\n"},
        {"lower-case boolean", DeviceWith("RESET: true\n"), 131,
         "Error:   Incorrect value record for keyword 'RESET'.\n"},
        {"value without target", DeviceWith("NOTE: hello\n"), 131,
         "Error:   Value record for keyword 'NOTE' is NULL.\n"},
        {"keyword of a newer version", DeviceWith("FEATURE: 1\n"), 2,
         "Error:   Keyword 'FEATURE' is invalid for this file version (1.0.0). The keyword is supported from "
         "2.0.0.\n"},
        // Without its version keyword a file stays at version 0.0.0, in which every keyword is
        // required: the first section to close already fails.
        {"missing version keyword",
         "BEGIN DEVICE\nVENDOR: 1\nDEVICE: 2\nREPLACES: 3\nNVM IMAGE: n\nDEVICENAME: x\nEND DEVICE\n", 133,
         "Error:   Keyword 'SUBVENDOR' is required.\n"},
        {"required keyword missing in its section",
         version + "BEGIN DEVICE\nDEVICE: 2\nREPLACES: 3\nNVM IMAGE: n\nDEVICENAME: x\nEND DEVICE\n", 133,
         "Error:   Keyword 'VENDOR' is required.\n"},
        {"required value missing",
         version + "BEGIN DEVICE\nVENDOR: 1\nDEVICE: 2\nREPLACES: 3\nNVM IMAGE: n\nDEVICENAME:   \nEND DEVICE\n", 133,
         "Error:   Value for keyword 'DEVICENAME' is required.\n"},
        {"SUBVENDOR without SUBDEVICE",
         version + "BEGIN DEVICE\nVENDOR: 1\nDEVICE: 2\nSUBVENDOR: 3\nDEVICENAME: x\nEND DEVICE\n", 131,
         "Error:   SUBVENDOR and SUBDEVICE are required both to be present or both to be removed from config "
         "file.\n"},
        {"neither SUBVENDOR pair nor REPLACES",
         version + "BEGIN DEVICE\nVENDOR: 1\nDEVICE: 2\nDEVICENAME: x\nEND DEVICE\n", 131,
         "Error:   Config file should contain REPLACES keyword or combination of SUBVENDOR and SUBDEVICE "
         "keywords.\n"},
        {"nested section", version + "BEGIN DEVICE\nVENDOR: 1\nBEGIN DEVICE\n", 130,
         "Error:   Unknown keyword 'BEGIN DEVICE' in line 4.\n"},
        {"end without begin", version + "END DEVICE\n", 130, "Error:   Unknown keyword 'END DEVICE' in line 2.\n"},
        {"unterminated section", version + "BEGIN DEVICE\nVENDOR: 1\n", 131,
         "Error:   Missing end of section declaration.\n"},
        {"unterminated section, last line cut", version + "BEGIN DEVICE\nVENDOR: 1", 131,
         "Error:   Missing end of section declaration.\n"},
        {"last end closes only the inner section",
         version + "BEGIN DEVICE\nVENDOR: 1\nDEVICE: 2\nREPLACES: 3\nNVM IMAGE: n\nDEVICENAME: x\nBEGIN PHY\nEND PHY\n",
         104, "Error:   Section closed incorrectly.\n"},
        {"unknown header keyword", DeviceWith("BEGIN PHY: SPEED=1\nEND PHY\n"), 130,
         "Error:   Unknown keyword 'SPEED' in line 8.\n"},
        {"file without sections", version, 131, "Error:   Missing end of section declaration.\n"},
        {"empty file", "", 131, "Error:   Missing end of section declaration.\n"},
        {"binary garbage", std::string("\x7f\x80\xff\x01: 1\n", 8), 130,
         std::string("Error:   Unknown keyword '\x7f\x80\xff\x01' in line 1.\n")},
        // The mark an editor writes in front of the file does not show in the first line.
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + version + "BEGIN DEVICE\n", 130,
         "Error:   Unknown keyword '\xEF\xBB\xBF"
         "CONFIG VERSION' in line 1.\n"
         "Error:   The keyword begins with a UTF-8 byte-order mark (bytes EF BB BF); save the file without it.\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        ParseResult result = Parse(test.Text);
        EXPECT_EQ(result.Status, test.Status);
        // The whole log is compared, so an additional message, or the same one from both passes,
        // fails the case too.
        EXPECT_EQ(result.Log, test.Log);
    }
}

TEST_F(MarkupTest, HostileBytesEndTheParseWithoutReadingPastBuffers) {
    struct Case {
        const char* Name;
        std::string Text;
        VEM_STATUS Status;
        const char* Log;  // a message the log holds; "" for an empty log
    };
    const std::string version = "CONFIG VERSION: 1.0.0\n";
    // The NUL bytes are built with a count because a string literal would end at the first one.
    // The other texts have a very long line without a colon, nothing but colons, and a header cut
    // off in the middle of a keyword.
    const Case cases[] = {
        {"line starting with NUL", version + std::string(2, '\0') + "BEGIN DEVICE\n", 131, ""},
        {"overlong keyword line", version + std::string(20000, 'A') + "\n", 131,
         "Error:   Read config file error. Incorrect line 2.\n"},
        {"colons only", std::string(5000, ':'), 131, "Error:   Read config file error. Incorrect line 1.\n"},
        {"header never ended", version + "BEGIN DEVICE\nBEGIN PHY: ID=1, FAMILY=2, ID=3, ID", 131,
         "Error:   Missing end of section declaration.\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        ParseResult result = Parse(test.Text);
        EXPECT_EQ(result.Status, test.Status);
        // An empty string is found in any text, so a case that expects no message needs a
        // comparison of its own.
        if (test.Log[0] == '\0') {
            EXPECT_EQ(result.Log, "");
        } else {
            // The message may quote a very long line, so a failure prints just the first 300
            // characters of the log.
            EXPECT_NE(result.Log.find(test.Log), std::string::npos) << result.Log.substr(0, 300);
        }
    }
}

TEST_F(MarkupTest, StringLongerThanItsTargetIsStoredCut) {
    // Unlike a number out of range, a text that does not fit is no error: of 5000 characters 15
    // are stored, and the lines after it are still read up to the end of the device.
    ParseResult result = Parse("CONFIG VERSION: 1.0.0\nBEGIN DEVICE\nVENDOR: 1\nDEVICE: 2\nREPLACES: 3\n"
                               "NVM IMAGE: " +
                               std::string(5000, 'C') + "\nDEVICENAME: x\nEND DEVICE\n");
    ASSERT_EQ(result.Status, 0u) << result.Log;
    ASSERT_EQ(gDevices.size(), 1u);
    EXPECT_EQ(std::string(gDevices[0].Nvm), std::string(15, 'C'));
}

// Messages-like file: its version is kept apart from the configuration file's.
char gMessageText[64];

// Works like the configuration handler but asks for the messages pass and stores the messages
// version, so reading one kind of file leaves the version of the other alone.
VEM_STATUS OnMessagesVersion(char** text, uint32_t, void*) {
    if (!_VemMessagesVersionPass(false, false)) {
        return 0;
    }
    uint32_t major = 0, minor = 0, build = 0;
    const char* value = *text;
    if (_VemParseVersionString(&value, &major, &minor, &build) != 0) {
        return 27;
    }
    _VemSetMessagesFileVersion(major, minor, build);
    return 0;
}

// Both keywords write to the same buffer. The second is accepted from version 1.1.0 on, which lets
// the version alone decide the result of the test.
VEM_MARKUP_ENTRY gErrorsTable[] = {
    Key("GENERAL_ERROR", VEM_VALUE_STRING, gMessageText, sizeof(gMessageText)),
    [] {
        VEM_MARKUP_ENTRY row = Key("PENDING_REBOOT", VEM_VALUE_STRING, gMessageText, sizeof(gMessageText));
        row.SupportedFrom = {1, 1, 0};
        return row;
    }(),
    Key("END ERRORS", VEM_VALUE_SECTION_END),
    End(),
};

VEM_MARKUP_ENTRY gMessagesRoot[] = {
    Required(Key("MESSAGES VERSION", VEM_VALUE_HANDLER, nullptr, 0, OnMessagesVersion)),
    Key("BEGIN ERRORS", VEM_VALUE_SECTION_BEGIN, gErrorsTable),
    End(),
};

TEST_F(MarkupTest, MessagesFileIsCheckedAgainstItsOwnVersion) {
    struct Case {
        const char* Version;
        VEM_STATUS Status;
        std::string Log;
    };
    const Case cases[] = {
        {"1.1.0", 0, ""},
        {"1.0.0", 2,
         "Error:   Keyword 'PENDING_REBOOT' is invalid for this file version (1.0.0). The keyword is supported "
         "from 1.1.0.\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Version);
        // The stored messages version is global, so it is cleared before each case, or 1.1.0 from
        // the first would still stand when the second begins.
        _VemSetMessagesFileVersion(0, 0, 0);
        std::string logPath = dir.str() + "/messages.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile(logPath.c_str()), 0u);
        std::string path = dir.write("messages.txt", std::string("MESSAGES VERSION: ") + test.Version +
                                                         "\nBEGIN ERRORS\nPENDING_REBOOT: Reboot now\nEND ERRORS\n");
        FILE* file = fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        _VemResetKeywordTable(gMessagesRoot);
        _VemMessagesVersionPass(true, true);
        // The version pass must succeed for 1.0.0 as well: the keyword that is too new is not
        // reported until the real parse, when the version is known.
        ASSERT_EQ(_VemParseMarkupFile(file, gMessagesRoot, VEM_PARSE_MESSAGES), 0u);
        _VemMessagesVersionPass(true, false);
        rewind(file);
        _VemResetKeywordTable(gMessagesRoot);
        // The configuration file's version is far newer; the messages file's own one counts.
        _VemSetMarkupFileVersion(9, 0, 0);
        EXPECT_EQ(_VemParseMarkupFile(file, gMessagesRoot, VEM_PARSE_MESSAGES), test.Status);
        fclose(file);
        VemCloseLogFile();
        EXPECT_EQ(readFile(logPath), test.Log);
        // The messages mode must not outlast the call, even when the parse fails, as in the second
        // case.
        EXPECT_FALSE(_VemIsMessagesParse());
        uint32_t major = 0;
        // Null is accepted for the parts that are not wanted. The 9 shows that the messages parse
        // did not overwrite the configuration version.
        _VemGetMarkupFileVersion(&major, nullptr, nullptr);
        EXPECT_EQ(major, 9u);
    }
}

TEST_F(MarkupTest, ResetClearsFlagsOfNestedTables) {
    ASSERT_EQ(Parse(kPackageFile).Status, 0u);
    // The flags are set by hand so the test does not depend on what the parse left behind. The
    // header table lies deepest, reached from the root through the device table and the section
    // table.
    gPhyHeader[0].Found = 1;
    gDeviceTable[0].Found = 1;
    gDeviceTable[0].ValueGiven = 1;
    _VemResetKeywordTable(gRootTable);
    for (VEM_MARKUP_ENTRY* table : {gRootTable, gDeviceTable, gPhyTable, gPhyHeader}) {
        // Each table ends with a row of the end kind, which is the only mark of its length.
        for (VEM_MARKUP_ENTRY* row = table; row->Kind != VEM_MARKUP_END; row++) {
            EXPECT_EQ(row->Found, 0);
            EXPECT_EQ(row->ValueGiven, 0);
        }
    }
}

TEST_F(MarkupTest, MissingArgumentsAndUnknownModeParseNothing) {
    EXPECT_EQ(_VemParseMarkupFile(nullptr, gRootTable, VEM_PARSE_CONFIG), 101u);
    std::string path = dir.write("x.txt", "BOGUS\n");
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(_VemParseMarkupFile(file, nullptr, VEM_PARSE_CONFIG), 101u);
    // An unknown mode counts as success but reads nothing: the position stays at 0, and the
    // invalid keyword in the file goes unreported.
    EXPECT_EQ(_VemParseMarkupFile(file, gRootTable, 9), 0u);
    EXPECT_EQ(ftell(file), 0);
    fclose(file);
}

}  // namespace
