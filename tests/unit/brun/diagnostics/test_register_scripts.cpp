// Register scripts: the parser reports the first bad line by its number and keeps the lines
// before it; a script runs its lines in order against the device and stops at the first
// failing compare or access, naming its line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "diagnostics_fixture.h"

namespace {

using diagnostics_test::DiagnosticsHost;

std::vector<BRUN_SCRIPT_LINE> Lines(const BRUN_ADAPTER_NODE& node) {
    std::vector<BRUN_SCRIPT_LINE> lines;
    for (auto* l = static_cast<const BRUN_SCRIPT_LINE*>(node.RegisterScript); l != nullptr; l = l->Next) {
        lines.push_back(*l);
    }
    return lines;
}

class ScriptParser : public ::testing::Test {
protected:
    void TearDown() override { _BrunFreeRegisterScript(&node_); }
    KOR_STATUS Parse(const std::string& text, uint32_t* line) {
        _BrunFreeRegisterScript(&node_);
        return _BrunParseRegisterScriptText(&node_, text.data(), text.size(), line);
    }
    BRUN_ADAPTER_NODE node_ = {};
};

TEST_F(ScriptParser, AcceptsTheFourAndSixFieldFormsAndDelays) {
    uint32_t line = 0;
    ASSERT_EQ(Parse("# a comment\n"
                    "read csr 0x10 0\n"
                    "\n"
                    "compare phy 20010 5 mask 0x0000FFFF\n"
                    "delay 250\n"
                    "\twrite eeprom 3 beef\n"
                    "delay 0x10\n"
                    "write msix 1 2\n",
                    &line),
              KOR_SUCCESS);
    const std::vector<BRUN_SCRIPT_LINE> lines = Lines(node_);
    ASSERT_EQ(lines.size(), 6u);
    struct Expected {
        uint32_t op, type, offset, value, mask, line;
    };
    const Expected expected[] = {
        {BRUN_SCRIPT_READ, BRUN_MEMORY_CSR, 0x10, 0, 0xFFFFFFFF, 2},
        {BRUN_SCRIPT_COMPARE, BRUN_MEMORY_PHY, 0x20010, 5, 0x0000FFFF, 4},
        {BRUN_SCRIPT_DELAY, BRUN_MEMORY_CSR, 0, 250, 0xFFFFFFFF, 5},
        {BRUN_SCRIPT_WRITE, BRUN_MEMORY_EEPROM, 3, 0xBEEF, 0xFFFFFFFF, 6},  // a tab-indented line is parsed
        {BRUN_SCRIPT_DELAY, BRUN_MEMORY_CSR, 0, 0, 0xFFFFFFFF, 7},          // decimal reading stops at the x
        {BRUN_SCRIPT_WRITE, BRUN_MEMORY_MSIX, 1, 2, 0xFFFFFFFF, 8},
    };
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(lines[i].Operation, expected[i].op) << i;
        EXPECT_EQ(lines[i].MemoryType, expected[i].type) << i;
        EXPECT_EQ(lines[i].Offset, expected[i].offset) << i;
        EXPECT_EQ(lines[i].Value, expected[i].value) << i;
        EXPECT_EQ(lines[i].Mask, expected[i].mask) << i;
        EXPECT_EQ(lines[i].LineNumber, expected[i].line) << i;
    }
}

TEST_F(ScriptParser, ReportsTheFirstBadLineByItsNumberAndKeepsTheLinesBeforeIt) {
    struct Case {
        const char* text;
        uint32_t line;  // the failing line
        size_t kept;    // lines parsed before it
    };
    const Case cases[] = {
        {"read csr 0x10\n", 1, 0},                               // three fields
        {"read csr 0x10 0\ncompare csr 0x10 0 mask\n", 2, 1},    // five fields
        {"Write csr 0 0\n", 1, 0},                               // commands are lower case
        {"read csr 0 0\nwrite csr 0 0\nerase csr 0 0\n", 3, 2},  // an unknown command
        {"read dram 0 0\n", 1, 0},                               // an unknown memory type
        {"wait 100\n", 1, 0},                                    // two fields other than delay
        {"read\n", 1, 0},                                        // one field
        {"  write csr 0 0\n#x\n\tread\n", 3, 0},                 // blank-indented: skipped
        {"\t \t\n", 1, 0},                                       // blanks and tabs only
        {"read csr 0 0 mask 1 extra\n", 0, 1},                   // more than six: ignored
    };
    for (const Case& c : cases) {
        uint32_t line = 0;
        const KOR_STATUS status = Parse(c.text, &line);
        if (c.line == 0) {
            EXPECT_EQ(status, KOR_SUCCESS) << c.text;
        } else {
            EXPECT_EQ(status, BRUN_STATUS_SCRIPT_SYNTAX_ERROR) << c.text;
        }
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_EQ(Lines(node_).size(), c.kept) << c.text;
    }
}

TEST_F(ScriptParser, LongLinesAreReadInPiecesThatCountAsLines) {
    // 300 characters: the first 255 are one piece (a comment), the rest a second piece.
    std::string text = "#" + std::string(254, 'x') + std::string(45, 'y') + "\nread csr 4 0\n";
    uint32_t line = 0;
    EXPECT_EQ(Parse(text, &line), BRUN_STATUS_SCRIPT_SYNTAX_ERROR);
    EXPECT_EQ(line, 2u) << "the second piece is line 2";
    text = "#" + std::string(254, 'x') + " \nread csr 4 0\n";
    EXPECT_EQ(Parse(text, &line), KOR_SUCCESS);
    ASSERT_EQ(Lines(node_).size(), 1u);
    EXPECT_EQ(Lines(node_)[0].LineNumber, 3u);
}

TEST_F(ScriptParser, EmptyAndCommentOnlyScriptsParseToNothing) {
    uint32_t line = 0;
    EXPECT_EQ(Parse("", &line), KOR_SUCCESS);
    EXPECT_EQ(Parse("# nothing\n\n\r\n", &line), KOR_SUCCESS);
    EXPECT_TRUE(Lines(node_).empty());
    EXPECT_EQ(_BrunRunRegisterScript(&node_, nullptr, nullptr, nullptr), KOR_SUCCESS);
}

class ScriptRun : public DiagnosticsHost {
protected:
    std::string Write(const std::string& text) {
        const std::string path = tmp_.str() + "/script.txt";
        std::ofstream(path) << text;
        return path;
    }
    uint32_t offset_ = 0xFFFF;
    uint32_t value_ = 0xFFFF;
    uint32_t line_ = 0xFFFF;
};

TEST_F(ScriptRun, WritesComparesAndWaitsOnTheDevice) {
    device_.registers[0x20] = 0xFFFF0000;
    device_.phy[(1u << 16) | 4] = 0xAB12;
    const std::string path = Write("write csr 0x10 0xCAFE\n"
                                   "write csr 0x20 0x1234 mask 0x0000FFFF\n"
                                   "compare csr 0x20 0xFFFF1234\n"
                                   "compare phy 10004 0x0012 mask 0x00FF\n"
                                   "write eeprom 2 0xBEEF\n"
                                   "compare eeprom 2 0xBEEF\n"
                                   "delay 250\n");
    const uint64_t start = KorGetTimeStamp();
    EXPECT_EQ(BrunLoadAndExecuteRegisterScript(node_, path.c_str(), &offset_, &value_, &line_), KOR_SUCCESS);
    EXPECT_GE(KorGetTimeStamp() - start, 250 * KorGetTimeStampsPerMicrosecond());
    EXPECT_EQ(device_.registers[0x10], 0xCAFEu);
    EXPECT_EQ(device_.registers[0x20], 0xFFFF1234u) << "the masked write keeps the other bits";
    EXPECT_EQ(device_.eeprom[2], 0xBEEF);
    EXPECT_EQ(line_, 0xFFFFu) << "nothing failed";
}

TEST_F(ScriptRun, AFailedCompareStopsTheScriptAndNamesItsLine) {
    device_.registers[0x30] = 0x5;
    const std::string path = Write("compare csr 0x30 5\n"
                                   "compare csr 0x30 6\n"
                                   "write csr 0x40 1\n");
    EXPECT_EQ(BrunLoadAndExecuteRegisterScript(node_, path.c_str(), &offset_, &value_, &line_),
              BRUN_STATUS_REGISTER_TEST_FAILED);
    EXPECT_EQ(line_, 2u);
    EXPECT_EQ(offset_, 0x30u);
    EXPECT_EQ(value_, 0x5u);
    EXPECT_EQ(device_.registers.count(0x40), 0u) << "the lines after the failure do not run";
}

TEST_F(ScriptRun, EveryAccessIsCheckedAndTheFirstFailureStopsTheScript) {
    struct Case {
        const char* script;
        uint32_t line;
    };
    device_.failingRegisters.insert(0x50);
    device_.eepromWriteFails = true;
    const Case cases[] = {
        {"write csr 0x10 1\nread csr 0x50 0\nwrite csr 0x14 1\n", 2},
        {"write csr 0x10 1\nwrite eeprom 1 2\nwrite csr 0x14 1\n", 2},
        {"write csr 0x10 1\nwrite csr 0x50 1 mask 0xF\nwrite csr 0x14 1\n", 2},
        {"read fifo 1000 0\nwrite csr 0x14 1\n", 1},  // past the FIFO's end
        {"read pci 64 0\nwrite csr 0x14 1\n", 1},     // beyond configuration space
    };
    for (const Case& c : cases) {
        device_.registers.erase(0x14);
        line_ = 0;
        const std::string path = Write(c.script);
        const KOR_STATUS status = BrunLoadAndExecuteRegisterScript(node_, path.c_str(), nullptr, nullptr, &line_);
        EXPECT_NE(status, KOR_SUCCESS) << c.script;
        EXPECT_EQ(line_, c.line) << c.script;
        EXPECT_EQ(device_.registers.count(0x14), 0u) << c.script;
    }
}

TEST_F(ScriptRun, LoadingReplacesTheScriptAndReportsAParseErrorByLine) {
    EXPECT_EQ(BrunLoadRegisterScript(node_, Write("write csr 0x10 1\nwrite csr 0x14 2\n").c_str(), &line_),
              KOR_SUCCESS);
    EXPECT_EQ(Lines(*node_).size(), 2u);
    EXPECT_EQ(BrunLoadRegisterScript(node_, Write("write csr 0x18 3\nwrite csr\n").c_str(), &line_),
              BRUN_STATUS_SCRIPT_SYNTAX_ERROR);
    EXPECT_EQ(line_, 2u);
    ASSERT_EQ(Lines(*node_).size(), 1u) << "the old lines were freed, the good new one kept";
    EXPECT_EQ(Lines(*node_)[0].Offset, 0x18u);
    EXPECT_EQ(BrunLoadRegisterScript(node_, (tmp_.str() + "/missing.txt").c_str(), &line_),
              BRUN_STATUS_SCRIPT_SYNTAX_ERROR);
    EXPECT_EQ(BrunLoadRegisterScript(nullptr, "x", &line_), KOR_SUCCESS);
    EXPECT_EQ(BrunExecuteRegisterScript(nullptr, nullptr, nullptr, nullptr), KOR_INVALID_PARAMETER);
    // The release frees every line of the script (the fixture's leak check sees a lost one).
}

}  // namespace
