// Word, element and string readers and the string utilities of the update library.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "kor_debug.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"
#include "support.h"

using lumora_test::TempDir;

namespace {

// Routes the user log and the debug trace into a file of a temporary folder.
class CapturedLog {
public:
    // The old mask is saved before the trace is switched on, and the write flag is set before the
    // log file is opened.
    CapturedLog() {
        path_ = dir_.str() + "/log.txt";
        savedMask_ = VemGetDebugMask();
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        EXPECT_EQ(VemOpenLogFile(path_.c_str()), 0u);
        VemSetDebugMask(VEM_DEBUG_TRACE);
    }
    // Undoes the constructor, as log file, flags and mask are process-wide. Members are destroyed
    // after this body, so the log is closed before the temporary folder goes away.
    ~CapturedLog() {
        VemCloseLogFile();
        VemClearLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        VemSetDebugMask(savedMask_);
    }
    // Reads the file again on every call while the log is still open, so a test can look at the
    // log between two steps.
    std::string text() const { return lumora_test::readFile(path_); }

private:
    TempDir dir_;
    std::string path_;
    uint32_t savedMask_ = 0;
};

// One file read through the process-wide word reader.
class ReaderFile : public ::testing::Test {
protected:
    // May be called several times in one test. It closes the previous file, sets the line counter
    // back and resets the reader, which keeps the current line between calls and would otherwise
    // go on with text of the old file.
    void open(const std::string& content, const char* commentMarker = ";") {
        std::string path = dir_.write("input.txt", content);
        if (file_ != nullptr) {
            fclose(file_);
        }
        lines_ = 0;
        // Binary mode keeps the line ends exactly as the test wrote them.
        file_ = fopen(path.c_str(), "rb");
        ASSERT_NE(file_, nullptr);
        _VemResetGetWord();
        _VemSetCommentMarker(commentMarker);
    }
    // The comment marker and the buffered line outlive the fixture, so both are cleared for the
    // next test.
    void TearDown() override {
        if (file_ != nullptr) {
            fclose(file_);
        }
        _VemSetCommentMarker(nullptr);
        _VemResetGetWord();
    }
    struct Word {
        VEM_STATUS status;
        std::string text;
        char delimiter;
    };
    // Runs one read and bundles status, text and delimiter. The reader is told a size one smaller
    // than the buffer, so the last byte stays a terminator. Text left at Z or a delimiter left at
    // '?' shows that the call did not write it.
    Word word(const char* delimiters, uint8_t acceptColon = 0, uint32_t size = 256) {
        std::vector<char> buffer(size + 1, 'Z');
        buffer[size] = '\0';  // a call that writes nothing still leaves a readable text
        char delimiter = '?';
        VEM_STATUS status = _VemGetWord(file_, delimiters, buffer.data(), size, &lines_, &delimiter, acceptColon);
        return {status, std::string(buffer.data()), delimiter};
    }
    Word tag(uint32_t size = 256) {
        std::vector<char> buffer(size + 1, 'Z');
        buffer[size] = '\0';
        VEM_STATUS status = _VemGetXmlTag(file_, buffer.data(), size);
        // The element reader has no delimiter to report, so the field is 0.
        return {status, std::string(buffer.data()), 0};
    }

    TempDir dir_;
    FILE* file_ = nullptr;
    uint32_t lines_ = 0;
};

}  // namespace

TEST_F(ReaderFile, ReadsKeywordsValuesAndCommentsLineByLine) {
    // The last line has no line end; the comment is cut but the blank before it stays.
    open("VERSION: 1.2.3\nBEGIN DEVICE ; note\n; only a comment\n\tLAST: x");
    struct Step {
        const char* delimiters;
        const char* text;
        char delimiter;
    };
    // Blanks at the start of a line are skipped, as before LAST, but blanks after a delimiter
    // belong to the word, as in " 1.2.3". The line that holds just a comment yields an empty word
    // instead of being passed over. The last word reports a line end although the file has none
    // there.
    const Step steps[] = {
        {":\n", "VERSION", ':'}, {"\n", " 1.2.3", '\n'}, {":\n", "BEGIN DEVICE ", '\n'},
        {":\n", "", '\n'},       {":\n", "LAST", ':'},   {"\n", " x", '\n'},
    };
    for (const Step& step : steps) {
        Word w = word(step.delimiters);
        ASSERT_EQ(w.status, VEM_READER_SUCCESS) << step.text;
        EXPECT_EQ(w.text, step.text);
        EXPECT_EQ(w.delimiter, step.delimiter) << step.text;
    }
    EXPECT_EQ(word(":\n").status, VEM_READER_END_OF_FILE);
    // The caller's counter and the reader's own one agree; the comment line is counted too.
    EXPECT_EQ(lines_, 4u);
    EXPECT_EQ(_VemGetLineNumber(), 4u);
}

TEST_F(ReaderFile, OnlyTheFirstThreeDelimitersCountAndWordsAreCut) {
    open("k;v,w\nabcdefgh\n", nullptr);
    // The fourth delimiter, the semicolon, is ignored, so the word runs on to the comma. The file
    // was opened without a comment marker, or the semicolon would have cut the line.
    Word first = word(",:\n;");
    EXPECT_EQ(first.text, "k;v");
    EXPECT_EQ(first.delimiter, ',');
    EXPECT_EQ(word("\n").text, "w");
    // A word longer than the destination is cut to size - 1 and the rest of it is consumed.
    Word cut = word("\n", 0, 4);
    EXPECT_EQ(cut.status, VEM_READER_SUCCESS);
    EXPECT_EQ(cut.text, "abc");
    // The end of the file right after the cut word shows that "defgh" was dropped and is not
    // served as a next word.
    EXPECT_EQ(word("\n").status, VEM_READER_END_OF_FILE);
}

TEST_F(ReaderFile, LineStartingWithColonIsRefused) {
    CapturedLog log;
    open("  :x\n  :y\nnext\n");
    // Leading blanks do not hide the colon: the first character after them decides. The refused
    // line is still counted, which gives the number 1 in the message.
    EXPECT_EQ(word(":\n").status, VEM_READER_PARSE_ERROR);
    EXPECT_NE(log.text().find("Read config file error. Incorrect line 1.\n"), std::string::npos);
    // Without a counter the same refusal logs nothing.
    char buffer[16];
    // The message needs the caller's line counter, and here that is null.
    EXPECT_EQ(_VemGetWord(file_, ":\n", buffer, sizeof(buffer), nullptr, nullptr, 0), VEM_READER_PARSE_ERROR);
    EXPECT_EQ(log.text().find("Incorrect line 2"), std::string::npos);
    // Each refusal used up its whole line, so reading goes on with the third.
    EXPECT_EQ(word(":\n").text, "next");
}

TEST_F(ReaderFile, ColonLineIsAcceptedWhenAsked) {
    open("  :x\n");
    // With the last argument set, the colon ends an empty word instead of refusing the line, and
    // the next call delivers what follows it.
    Word w = word(":\n", 1);
    EXPECT_EQ(w.status, VEM_READER_SUCCESS);
    EXPECT_EQ(w.text, "");
    EXPECT_EQ(w.delimiter, ':');
    EXPECT_EQ(word("\n", 1).text, "x");
}

TEST_F(ReaderFile, StepsBackOverTheLastWord) {
    open("DIRECT 0x10\nOTHER\n");
    EXPECT_EQ(_VemUngetWord("DIRECT"), VEM_READER_PARSE_ERROR);  // nothing read yet
    Word w = word(":\n");
    ASSERT_EQ(w.text, "DIRECT 0x10");
    // The text has to match the end of what was just read: "DIRECT 0x1" lacks the last character.
    // The longer text below would reach back before the start of the line. A refusal leaves the
    // position alone, so the right word is still accepted afterwards.
    EXPECT_EQ(_VemUngetWord("DIRECT 0x1"), VEM_READER_PARSE_ERROR);
    EXPECT_EQ(_VemUngetWord("a much longer word than the line"), VEM_READER_PARSE_ERROR);
    EXPECT_EQ(_VemUngetWord(w.text.c_str()), VEM_READER_SUCCESS);
    // This is what stepping back is good for: a line read whole can be read again with other
    // delimiters, here split at the blank.
    Word again = word(" \n");
    EXPECT_EQ(again.text, "DIRECT");
    EXPECT_EQ(again.delimiter, ' ');
    EXPECT_EQ(word("\n").text, "0x10");
    // A reset drops the buffered line, so even the word just read can no longer be given back.
    _VemResetGetWord();
    EXPECT_EQ(_VemUngetWord("0x10"), VEM_READER_PARSE_ERROR);
}

TEST_F(ReaderFile, OverlongKeywordLinesAreRefusedWholeUnlessTheirCommentStartsInTheBuffer) {
    // A keyword line longer than the buffer is refused with its own number, and its rest is
    // never read as a line of its own.
    open(std::string(9000, 'a') + "\nend\n");
    // In this mode, with the colon argument at 0, a line must fit the reader's line buffer. The
    // destination of 9000 is not the limit here.
    EXPECT_EQ(word("\n", 0, 9000).status, VEM_READER_PARSE_ERROR);
    EXPECT_EQ(lines_, 1u);
    EXPECT_EQ(word("\n").text, "end");
    EXPECT_EQ(lines_, 2u);

    // When its comment starts within the buffer, only comment was passed over.
    open("KEY: value ;" + std::string(9000, 'c') + "\nend\n");
    // The text in front of the marker is complete in the buffer, so nothing of value is lost. The
    // long line counts as one and "end" as the second.
    EXPECT_EQ(word(":\n").text, "KEY");
    EXPECT_EQ(word("\n").text, " value ");
    EXPECT_EQ(word("\n").text, "end");
    EXPECT_EQ(lines_, 2u);

    // Element files read a long line in pieces: an element may span lines anyway.
    open(std::string(9000, 'a') + "\nend\n", nullptr);
    Word first = word("\n", 1, 9000);
    EXPECT_EQ(first.status, VEM_READER_SUCCESS);
    // The first piece has 8190 characters and the second 9000 - 8191 = 809, as the line size is
    // 8192.
    EXPECT_EQ(first.text.size(), VEM_READER_LINE_SIZE - 2);
    Word second = word("\n", 1, 9000);
    EXPECT_EQ(second.text.size(), 9000u - (VEM_READER_LINE_SIZE - 1));
    EXPECT_EQ(word("\n").text, "end");
    // Every piece counts as a line: two for the long line and one for "end".
    EXPECT_EQ(lines_, 3u);
}

TEST_F(ReaderFile, BadArgumentsAndNulLines) {
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end: 1 + 3 + 1 + 2 + 1 = 8 bytes.
    open(std::string("\0abc\nok\n", 8));
    char buffer[8];
    // The four refused calls must not consume input. If one did, the read after them would already
    // return "ok" instead of refusing the first line.
    EXPECT_EQ(_VemGetWord(nullptr, "\n", buffer, sizeof(buffer), nullptr, nullptr, 0), VEM_READER_PARSE_ERROR);
    EXPECT_EQ(_VemGetWord(file_, nullptr, buffer, sizeof(buffer), nullptr, nullptr, 0), VEM_READER_PARSE_ERROR);
    EXPECT_EQ(_VemGetWord(file_, "\n", nullptr, sizeof(buffer), nullptr, nullptr, 0), VEM_READER_PARSE_ERROR);
    EXPECT_EQ(_VemGetWord(file_, "\n", buffer, 0, nullptr, nullptr, 0), VEM_READER_PARSE_ERROR);
    EXPECT_EQ(word("\n").status, VEM_READER_PARSE_ERROR);  // the line begins with a zero byte
    // The line with the zero byte was dropped whole; "abc" does not turn up as a word.
    EXPECT_EQ(word("\n").text, "ok");
}

TEST_F(ReaderFile, ElementsWithNestingAcrossLines) {
    open("junk > <a><!-- <b> --></a>\n<x\n y=\"1\">text</x>\n");
    // Text outside elements is skipped, a stray '>' included. Inside an element the brackets are
    // counted, so the comment with <b> in it comes back as one piece, and a line break stays part
    // of the element.
    const char* expected[] = {"<a>", "<!-- <b> -->", "</a>", "<x\n y=\"1\">", "</x>"};
    for (const char* element : expected) {
        Word w = tag();
        ASSERT_EQ(w.status, VEM_READER_SUCCESS) << element;
        EXPECT_EQ(w.text, element);
    }
    Word end = tag();
    EXPECT_EQ(end.status, VEM_READER_END_OF_FILE);
    // At the end of the file the destination is emptied; it does not keep the previous element.
    EXPECT_EQ(end.text, "");
    EXPECT_EQ(_VemGetLineNumber(), 3u);
}

TEST_F(ReaderFile, ElementThatDoesNotFitIsSkipped) {
    CapturedLog log;
    // Size 4: "<ab>" needs the full size and is skipped, "<a>" fits.
    open("<ab><a>\n<abcdefghijklmn\n>\n<ok>\n");
    // "<ab>" needs 4 characters and a terminator, 5 in all, while "<a>" takes exactly 4. One call
    // skips the first and delivers the second, so this status still comes with a usable element
    // and tells that something was left out before it.
    Word first = tag(4);
    EXPECT_EQ(first.status, VEM_READER_DOES_NOT_FIT);
    EXPECT_EQ(first.text, "<a>");
    // The trace shows as many characters as the size minus 3: one for size 4, and 9 for size 12
    // below.
    EXPECT_NE(log.text().find("String buffer to small - skipping section '<'\n"), std::string::npos);
    // An element spanning lines is skipped whole; the trace shows its first 9 characters.
    Word second = tag(12);
    EXPECT_EQ(second.status, VEM_READER_DOES_NOT_FIT);
    EXPECT_EQ(second.text, "<ok>");
    EXPECT_NE(log.text().find("skipping section '<abcdefgh'\n"), std::string::npos);
    EXPECT_EQ(tag(12).status, VEM_READER_END_OF_FILE);
}

TEST_F(ReaderFile, WordAndElementReadersShareTheLine) {
    open("NAME: <a><b>\n", nullptr);
    // Both readers work on one buffered line and one position: the element reader starts behind
    // the colon, and the word reader then starts behind "<a>".
    EXPECT_EQ(word(":\n").text, "NAME");
    EXPECT_EQ(tag().text, "<a>");
    EXPECT_EQ(word("\n").text, "<b>");
}

// ---- Tokenizer --------------------------------------------------------------------------

TEST(StringTokenizer, SingleWords) {
    struct Case {
        const char* string;
        const char* startSet;
        const char* endSet;
        uint32_t flags;
        uint32_t size;
        VEM_STATUS status;
        const char* word;
    };
    // Without a start set the word begins at the first character; with one, it begins behind the
    // first match, and having no match means no word. An end set that is never met still delivers
    // the rest of the string, but with its own status. Without an end set, running to the end of
    // the string is a success.
    const Case cases[] = {
        {"name=\"value\" rest", "\"", "\"", 0, 64, VEM_READER_SUCCESS, "value"},
        {"name=\"value\" rest", "\"", "\"", VEM_WORD_KEEP_DELIMITERS, 64, VEM_READER_SUCCESS, "\"value\""},
        {"abc def", nullptr, " ", 0, 64, VEM_READER_SUCCESS, "abc"},
        {"abc def", nullptr, " ", VEM_WORD_KEEP_DELIMITERS, 64, VEM_READER_SUCCESS, "abc "},
        {"abc", nullptr, nullptr, 0, 64, VEM_READER_SUCCESS, "abc"},
        {"abc", nullptr, " ", 0, 64, VEM_READER_NO_END_DELIMITER, "abc"},
        {"<tag attr", "<", ">", VEM_WORD_KEEP_DELIMITERS, 64, VEM_READER_NO_END_DELIMITER, "<tag attr"},
        {"abc", "\"", "\"", 0, 64, VEM_READER_NO_WORD, ""},
        {"", nullptr, nullptr, 0, 64, VEM_READER_NO_WORD, ""},
        {"abcdef", nullptr, nullptr, 0, 8, VEM_READER_SUCCESS, "abcdef"},  // length + 2 == size
        {"abcdef", nullptr, nullptr, 0, 7, VEM_READER_DOES_NOT_FIT, ""},
    };
    for (const Case& c : cases) {
        // The buffer is exactly as large as the size passed in, and the Z filling means that an
        // expected empty word must have been terminated by the call.
        std::vector<char> buffer(c.size, 'Z');
        EXPECT_EQ(_VemGetWordFromString(c.string, c.startSet, c.endSet, c.flags, buffer.data(), c.size), c.status)
            << c.string;
        EXPECT_STREQ(buffer.data(), c.word) << c.string;
    }
}

TEST(StringTokenizer, GoesOnAfterThePreviousWord) {
    char buffer[16];
    EXPECT_EQ(_VemGetWordFromString("a,b,,c", nullptr, ",", 0, buffer, sizeof(buffer)), VEM_READER_SUCCESS);
    EXPECT_STREQ(buffer, "a");
    // Passing null goes on in the string of the previous call, behind the delimiter that ended its
    // word. The position is kept between calls, so two strings cannot be read in turns.
    EXPECT_EQ(_VemGetWordFromString(nullptr, nullptr, ",", 0, buffer, sizeof(buffer)), VEM_READER_SUCCESS);
    EXPECT_STREQ(buffer, "b");
    // The end is looked for after the word's first character, so ",c" is one word.
    EXPECT_EQ(_VemGetWordFromString(nullptr, nullptr, ",", 0, buffer, sizeof(buffer)), VEM_READER_NO_END_DELIMITER);
    EXPECT_STREQ(buffer, ",c");
    EXPECT_EQ(_VemGetWordFromString(nullptr, nullptr, ",", 0, buffer, sizeof(buffer)), VEM_READER_NO_WORD);

    // A word that does not fit is still consumed.
    EXPECT_EQ(_VemGetWordFromString("\"long value\" \"v\"", "\"", "\"", 0, buffer, 6), VEM_READER_DOES_NOT_FIT);
    // The opening quote found here is that of "v", so the long word before it was passed over
    // completely.
    EXPECT_EQ(_VemGetWordFromString(nullptr, "\"", "\"", 0, buffer, 6), VEM_READER_SUCCESS);
    EXPECT_STREQ(buffer, "v");
}

TEST(StringTokenizer, KeepsAtMost8191Characters) {
    std::string text(9000, 'q');
    std::vector<char> buffer(9000);
    // The destination has room for more, yet the word is cut to the line size minus 1, and the
    // status does not show it.
    EXPECT_EQ(_VemGetWordFromString(text.c_str(), nullptr, nullptr, 0, buffer.data(), 9000), VEM_READER_SUCCESS);
    EXPECT_EQ(strlen(buffer.data()), VEM_READER_LINE_SIZE - 1);
}

// ---- String utilities ---------------------------------------------------------------------

TEST(StringUtilities, TrimCutAndPrefix) {
    char text[64];
    // A plain function pointer is enough, since lambdas without captures convert to it.
    struct Edit {
        const char* input;
        void (*edit)(char*);
        const char* output;
    };
    // The line-end edit cuts at the first line end and drops all that follows, not just trailing
    // ones. The last argument of the prefix edit selects case: 0 ignores it, 1 compares exactly. A
    // prefix that is empty or longer than the text changes nothing.
    const Edit edits[] = {
        {" \t x y \t", [](char* s) { _VemTrimLeft(s, " \t"); }, "x y \t"},
        {" \t x y \t", [](char* s) { _VemTrimRight(s, " \t"); }, " \t x y"},
        {"   ", [](char* s) { _VemTrimRight(s, " "); }, ""},
        {"ab\ncd\r", [](char* s) { _VemRemoveLineEnd(s); }, "ab"},
        {"0xABcd", [](char* s) { _VemRemovePrefix(s, "0X", 0); }, "ABcd"},
        {"0xABcd", [](char* s) { _VemRemovePrefix(s, "0X", 1); }, "0xABcd"},
        {"0x", [](char* s) { _VemRemovePrefix(s, "0x1", 1); }, "0x"},
        {"0x", [](char* s) { _VemRemovePrefix(s, "", 1); }, "0x"},
        {"name=value", [](char* s) { _VemCutAtChar(s, '='); }, "name"},
        {"abc-def", [](char* s) { _VemStringToUpper(s); }, "ABC-DEF"},
    };
    for (const Edit& e : edits) {
        // The functions edit in place, so every input is copied out of its literal into a writable
        // buffer.
        strcpy(text, e.input);
        e.edit(text);
        EXPECT_STREQ(text, e.output) << e.input;
    }

    strcpy(text, "=value");
    // Cutting at the very first character leaves an empty text and has a status of its own. A
    // character that does not occur, as below, counts as success and changes nothing.
    EXPECT_EQ(_VemCutAtChar(text, '='), VEM_READER_STARTS_WITH_CUT);
    EXPECT_STREQ(text, "");
    strcpy(text, "value");
    EXPECT_EQ(_VemCutAtChar(text, '='), VEM_READER_SUCCESS);
    EXPECT_STREQ(text, "value");
    EXPECT_EQ(_VemStringToUpper(nullptr), VEM_READER_BAD_ARGUMENT);

    const char* cursor = " \t x";
    // Moves the caller's pointer over blanks and tabs; the text itself is not edited.
    _VemSkipSpaces(&cursor);
    EXPECT_STREQ(cursor, "x");
}

TEST(StringUtilities, FileNameCharacters) {
    struct Case {
        const char* name;
        bool valid;
    };
    // Quotes, angle brackets, the ampersand, the control character 0x01 and bytes above 0x7F are
    // refused, while tab, blank, slash and 0x7F itself pass. The literal with \x01 is split
    // because a following b would be read as another hexadecimal digit.
    const Case cases[] = {
        {"image.bin", true},
        {"dir/a b\tc", true},
        {"", false},
        {"a\"b", false},
        {"a'b", false},
        {"a<b", false},
        {"a>b", false},
        {"a&b", false},
        {"a\x01"
         "b",
         false},
        {"a\x7f", true},
        {"caf\xc3\xa9", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_VemValidateFileNameCharacters(c.name), c.valid) << c.name;
    }
    EXPECT_FALSE(_VemValidateFileNameCharacters(nullptr));
}

TEST(StringUtilities, DigitBuffers) {
    // The bytes have no terminator, so the length argument alone sets the end. Length 0 answers
    // false, not an empty truth.
    const uint8_t text[] = {'1', '2', 'a', 'F', 'x'};
    EXPECT_TRUE(_VemIsHexBuffer(text, 4));
    EXPECT_FALSE(_VemIsHexBuffer(text, 5));
    EXPECT_FALSE(_VemIsHexBuffer(text, 0));
    EXPECT_TRUE(_VemIsDecimalBuffer(text, 2));
    EXPECT_FALSE(_VemIsDecimalBuffer(text, 3));
    EXPECT_FALSE(_VemIsDecimalBuffer(nullptr, 2));
}

// ---- Numbers and versions -------------------------------------------------------------------

TEST(NumberParsers, VersionStrings) {
    uint32_t major = 0, minor = 0, patch = 0;
    const char* text = "1.27.0";
    // Takes the address of the string pointer, not the string.
    EXPECT_EQ(_VemParseVersionString(&text, &major, &minor, &patch), VEM_READER_SUCCESS);
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(minor, 27u);
    EXPECT_EQ(patch, 0u);
    // Stricter than the number lists below: there must be exactly three numbers, none of them
    // empty, with no blanks and nothing behind the last one.
    for (const char* bad : {"1.27", "1.27.0a", "1. 2.3", "1.2.3.", ".1.2", "1..2", "", "a.b.c", "1.2.3 "}) {
        EXPECT_EQ(_VemParseVersionString(&bad, &major, &minor, &patch), VEM_READER_BAD_NUMBER) << bad;
    }
}

TEST(NumberParsers, NumberLists) {
    struct Case {
        const char* text;
        uint32_t count;
        VEM_STATUS status;
        std::vector<uint32_t> values;
    };
    // An empty field in the middle reads as 0, but an empty last field is refused, and so are too
    // many or too few numbers. The largest 32-bit value passes, while one more is refused although
    // it also has ten digits. An empty text is valid when no numbers are asked for.
    const Case cases[] = {
        {"1.2.3", 3, VEM_READER_SUCCESS, {1, 2, 3}},
        {"1..3", 3, VEM_READER_SUCCESS, {1, 0, 3}},
        {"4294967295", 1, VEM_READER_SUCCESS, {4294967295u}},
        {"1.2.3.4", 3, VEM_READER_BAD_NUMBER, {}},
        {"1.2", 3, VEM_READER_BAD_NUMBER, {}},
        {"1.2.", 3, VEM_READER_BAD_NUMBER, {}},
        {"1.a.3", 3, VEM_READER_BAD_NUMBER, {}},
        {"12345678901", 1, VEM_READER_BAD_NUMBER, {}},  // 11 digits
        {"4294967296", 1, VEM_READER_BAD_NUMBER, {}},   // does not fit 32 bits
        {"", 1, VEM_READER_BAD_NUMBER, {}},
        {"", 0, VEM_READER_SUCCESS, {}},
    };
    for (const Case& c : cases) {
        uint32_t values[4] = {};
        EXPECT_EQ(_VemParseNumberList(c.text, values, c.count), c.status) << c.text;
        // Refused cases list no values, so what a failed call leaves in the array is not checked.
        for (size_t i = 0; i < c.values.size(); i++) {
            EXPECT_EQ(values[i], c.values[i]) << c.text << " #" << i;
        }
    }
}

TEST(NumberParsers, SignedAndHexadecimal64) {
    struct Case {
        const char* text;
        uint32_t base;
        int64_t minimum;
        int64_t maximum;
        VEM_STATUS status;
        int64_t value;  // stored value, or the untouched marker
    };
    // A value that none of the cases produces, so finding it afterwards means that the call stored
    // nothing.
    constexpr int64_t untouched = 0x5A5A;
    // A text that is no valid number leaves the result alone, but a valid number outside the range
    // is stored and then reported as an error: 11 with maximum 10. The lowest 64-bit value must be
    // accepted even though its digits without the sign exceed the highest one. A bare "0X" reads
    // as 0, and base 8 is refused.
    const Case cases[] = {
        {"123", 10, 0, 1000, VEM_READER_SUCCESS, 123},
        {"-5", 10, -10, 10, VEM_READER_SUCCESS, -5},
        {"-9223372036854775808", 10, INT64_MIN, INT64_MAX, VEM_READER_SUCCESS, INT64_MIN},
        {"9223372036854775808", 10, INT64_MIN, INT64_MAX, VEM_READER_PARSE_ERROR, untouched},
        {"11", 10, 0, 10, VEM_READER_PARSE_ERROR, 11},  // out of range, still stored
        {"-", 10, -10, 10, VEM_READER_PARSE_ERROR, untouched},
        {"12a", 10, 0, 1000, VEM_READER_PARSE_ERROR, untouched},
        {"0x1F", 16, 0, 100, VEM_READER_SUCCESS, 31},
        {"ff", 16, 0, 1000, VEM_READER_SUCCESS, 255},
        {"0X", 16, 0, 10, VEM_READER_SUCCESS, 0},
        {"0xG", 16, 0, 10, VEM_READER_PARSE_ERROR, untouched},
        {"10000000000000000", 16, INT64_MIN, INT64_MAX, VEM_READER_PARSE_ERROR, untouched},
        {"17", 8, 0, 100, VEM_READER_PARSE_ERROR, untouched},
    };
    for (const Case& c : cases) {
        int64_t value = untouched;
        EXPECT_EQ(_VemConvertStringToInt64(c.text, c.base, c.minimum, c.maximum, &value), c.status) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(NumberParsers, HexadecimalWords) {
    struct Case {
        const char* text;
        int width;  // 32, 16 or 8
        VEM_STATUS status;
        uint32_t value;
        const char* after;  // the text after the call (the 32- and 16-bit forms edit in place)
    };
    // The three widths do not treat input alike. The 32-bit form removes a 0x prefix from the
    // caller's text, even when a later digit is bad; the 16-bit form turns the text to upper case;
    // the 8-bit form leaves it alone. An empty text is 0 for 32 and 8 bits but an error for 16.
    const Case cases[] = {
        {"0x1f", 32, VEM_READER_SUCCESS, 31, "1f"},
        {"FFFFFFFF", 32, VEM_READER_SUCCESS, 0xFFFFFFFF, "FFFFFFFF"},
        {"123456789", 32, VEM_READER_BAD_ARGUMENT, 0, "123456789"},
        {"", 32, VEM_READER_SUCCESS, 0, ""},
        {"0x1g", 32, VEM_READER_BAD_ARGUMENT, 0, "1g"},
        {"abcd", 16, VEM_READER_SUCCESS, 0xABCD, "ABCD"},
        {"", 16, VEM_READER_BAD_ARGUMENT, 0, ""},
        {"12345", 16, VEM_READER_BAD_ARGUMENT, 0, "12345"},  // does not fit 16 bits
        {"7f", 8, VEM_READER_SUCCESS, 0x7F, "7f"},
        {"", 8, VEM_READER_SUCCESS, 0, ""},
        {"123", 8, VEM_READER_BAD_ARGUMENT, 0, "123"},
        {"g", 8, VEM_READER_BAD_ARGUMENT, 0, "g"},
    };
    for (const Case& c : cases) {
        char text[32];
        strcpy(text, c.text);
        uint32_t value = 0;
        VEM_STATUS status = 0;
        if (c.width == 32) {
            status = _VemConvertHexStringToUint32(text, &value);
        } else if (c.width == 16) {
            // Each converter writes through a pointer of its own width, so the narrow results go
            // through a local of that type before they are compared.
            uint16_t word = 0;
            status = _VemConvertHexStringToUint16(text, &word);
            value = word;
        } else {
            uint8_t byte = 0;
            status = _VemConvertAsciiToUint8Hex(text, &byte);
            value = byte;
        }
        EXPECT_EQ(status, c.status) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_STREQ(text, c.after) << c.text;
    }
    uint32_t value32 = 0;
    uint16_t value16 = 0;
    uint8_t value8 = 0;
    EXPECT_EQ(_VemConvertHexStringToUint32(nullptr, &value32), VEM_READER_BAD_ARGUMENT);
    EXPECT_EQ(_VemConvertHexStringToUint16(nullptr, &value16), VEM_READER_BAD_ARGUMENT);
    EXPECT_EQ(_VemConvertAsciiToUint8Hex(nullptr, &value8), VEM_READER_BAD_ARGUMENT);
}

TEST(NumberParsers, BadDigitOfA16BitWordIsTraced) {
    CapturedLog log;
    char text[] = "12G4";
    uint16_t value = 0;
    EXPECT_EQ(_VemConvertHexStringToUint16(text, &value), VEM_READER_BAD_ARGUMENT);
    // The number in front is the index of the bad digit, counted from 0, and 71 is the character
    // code of G.
    EXPECT_NE(log.text().find("2: char = 71\n"), std::string::npos);
}

// ---- UTF-8 ------------------------------------------------------------------------------------

TEST(Utf8, SignCharactersBecomeSequences) {
    // With a null destination the call returns the bytes needed, terminator included: the sign
    // 0x99 becomes three bytes, plus one. For the mixed text it is 1 + 2 + 1 + 2 + 1 + 1 = 8, as
    // 0xFF is passed through as one byte.
    EXPECT_EQ(_VemConvertToUtf8("\x99", nullptr, 0), 4u);
    // The literals are split because the B would otherwise be read as part of the hexadecimal
    // escape.
    const char* mixed = "A\xA9"
                        "B\xAE\xFF";
    EXPECT_EQ(_VemConvertToUtf8(mixed, nullptr, 0), 8u);
    char out[16];
    // With a destination the result has another meaning: the number of source characters
    // converted, here 5, not the bytes written.
    EXPECT_EQ(_VemConvertToUtf8(mixed, out, sizeof(out)), 5u);
    EXPECT_STREQ(out, "A\xC2\xA9"
                      "B\xC2\xAE\xFF");
    EXPECT_EQ(_VemConvertToUtf8("\x99", out, sizeof(out)), 1u);
    EXPECT_STREQ(out, "\xE2\x84\xA2");
}

TEST(Utf8, ConversionStaysInsideTheDestination) {
    char out[4];
    memset(out, 'Z', sizeof(out));
    // "a" fits; the three-byte sign does not fit beside it and its terminator.
    EXPECT_EQ(_VemConvertToUtf8("a\x99", out, 4), 1u);
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(_VemConvertToUtf8("\x99", out, 4), 1u);
    EXPECT_STREQ(out, "\xE2\x84\xA2");
}

// ---- File paths ----------------------------------------------------------------------------------

TEST(FilePaths, SplitOfAnAbsolutePath) {
    struct Case {
        const char* path;
        uint32_t directorySize;
        uint32_t nameSize;
        const char* directory;
        const char* name;
    };
    // The split is at the last slash. The root keeps its slash, a path without one gives an empty
    // directory, and a trailing one gives an empty name. In the last case both parts are cut to
    // their buffers, and the status is still success.
    const Case cases[] = {
        {"/tmp/a.bin", 64, 64, "/tmp", "a.bin"},
        {"/a.bin", 64, 64, "/", "a.bin"},
        {"a.bin", 64, 64, "", "a.bin"},
        {"/x/dir/", 64, 64, "/x/dir", ""},
        {"/long/folder/name.bin", 6, 5, "/long", "name"},
    };
    for (const Case& c : cases) {
        std::vector<char> directory(c.directorySize, 'Z');
        std::vector<char> name(c.nameSize, 'Z');
        EXPECT_EQ(_VemSplitResolvedFilePathName(c.path, directory.data(), c.directorySize, name.data(), c.nameSize),
                  VEM_READER_SUCCESS)
            << c.path;
        EXPECT_STREQ(directory.data(), c.directory) << c.path;
        EXPECT_STREQ(name.data(), c.name) << c.path;
    }
    char name[16];
    // Either output may be left out, but not both at once.
    EXPECT_EQ(_VemSplitResolvedFilePathName("/a/b", nullptr, 0, name, sizeof(name)), VEM_READER_SUCCESS);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(_VemSplitResolvedFilePathName("/a/b", nullptr, 0, nullptr, 0), VEM_READER_BAD_ARGUMENT);
    EXPECT_EQ(_VemSplitResolvedFilePathName(nullptr, name, sizeof(name), nullptr, 0), VEM_READER_BAD_ARGUMENT);
}

TEST(FilePaths, SplitAnswersTheResolverStatusOnThisHost) {
    CapturedLog log;
    char directory[16];
    char name[16];
    memset(directory, 'Z', sizeof(directory));
    memset(name, 'Z', sizeof(name));
    EXPECT_EQ(_VemSplitFilePathName("/tmp/a.bin", directory, sizeof(directory), name, sizeof(name)),
              VEM_READER_NOT_SUPPORTED);
    // Both outputs are emptied on this failure, as the Z filling set above is gone.
    EXPECT_STREQ(directory, "");
    EXPECT_STREQ(name, "");
    EXPECT_NE(log.text().find("_VemGetAbsoluteFilePathToFile error [0x64]"), std::string::npos);
    EXPECT_EQ(_VemSplitFilePathName(nullptr, directory, sizeof(directory), name, sizeof(name)),
              VEM_READER_BAD_ARGUMENT);
}

TEST(FilePaths, BuildsNamesWithDirectoryAndTimeStamp) {
    struct Case {
        const char* directory;
        const char* name;
        uint32_t size;
        const char* path;
    };
    // A null directory and an empty one differ: null gives the bare name, while an empty one still
    // puts a slash in front. In the last case size 6 holds just the five characters of "/tmp/",
    // and the cut is not reported.
    const Case cases[] = {
        {"/tmp", "a.bin", 64, "/tmp/a.bin"}, {"/tmp/", "a.bin", 64, "/tmp/a.bin"}, {"", "a.bin", 64, "/a.bin"},
        {nullptr, "a.bin", 64, "a.bin"},     {"/tmp", "a.bin", 6, "/tmp/"},
    };
    for (const Case& c : cases) {
        std::vector<char> path(c.size, 'Z');
        EXPECT_EQ(_VemCreateFilePathName(c.directory, c.name, 0, path.data(), c.size), VEM_READER_SUCCESS);
        EXPECT_STREQ(path.data(), c.path);
    }
    char path[64];
    EXPECT_EQ(_VemCreateFilePathName("/tmp", nullptr, 0, path, sizeof(path)), VEM_READER_BAD_ARGUMENT);
    EXPECT_EQ(_VemCreateFilePathName("/tmp", "a", 0, path, 0), VEM_READER_BAD_ARGUMENT);

    // The stamp is the local time of the call; take the clock on both sides of it.
    auto stamp = []() {
        time_t now = (time_t)KorGetTime();
        struct tm local = {};
        EXPECT_EQ(_VemLocaltime(&now, &local), VEM_READER_SUCCESS);
        char text[32];
        strftime(text, sizeof(text), "%Y%m%d%H%M%S_", &local);
        return std::string(text);
    };
    // The second may change during the call, so the stamp inside the name may match either the one
    // taken before or the one taken after.
    std::string before = stamp();
    ASSERT_EQ(_VemCreateFilePathName("/tmp", "a.bin", 1, path, sizeof(path)), VEM_READER_SUCCESS);
    std::string after = stamp();
    std::string built(path);
    // Checked with ASSERT because the substr calls below throw when the name is shorter than their
    // start position. The stamp is 14 digits and an underscore.
    ASSERT_EQ(built.size(), strlen("/tmp/") + VEM_READER_TIME_STAMP_LENGTH + strlen("a.bin"));
    std::string middle = built.substr(5, VEM_READER_TIME_STAMP_LENGTH);
    EXPECT_TRUE(middle == before || middle == after) << built;
    EXPECT_EQ(built.substr(0, 5), "/tmp/");
    EXPECT_EQ(built.substr(5 + VEM_READER_TIME_STAMP_LENGTH), "a.bin");

    struct tm local = {};
    EXPECT_EQ(_VemLocaltime(nullptr, &local), VEM_READER_BAD_ARGUMENT);
}

// ---- Colon-separated hexadecimal identifiers ----------------------------------------------------

TEST(ColonHex, ConvertsEightBytesInMemoryOrder) {
    uint16_t first = 0;
    ZOR_COLON_HEX_TAIL tail = {};
    ASSERT_EQ(ZorConvertColonHexString("01:23:45:67:89:aB:cD:Ef", &first, &tail), 0u);
    const uint8_t head[] = {0x01, 0x23};
    const uint8_t rest[] = {0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // The results are compared as bytes, not as numbers, so the check holds for either byte order
    // of the host: the text's first pair must come first in memory.
    EXPECT_EQ(memcmp(&first, head, sizeof(head)), 0);
    EXPECT_EQ(memcmp(&tail, rest, sizeof(rest)), 0);
    EXPECT_TRUE(ZorIsColonHexString("01:23:45:67:89:aB:cD:Ef"));

    // One digit too few, a trailing colon, a wrong separator, a character that is not a digit, and
    // no text at all. The test and the conversion must agree on each of them.
    for (const char* bad : {"01:23:45:67:89:AB:CD:E", "01:23:45:67:89:AB:CD:EF:", "01-23:45:67:89:AB:CD:EF",
                            "01:23:45:67:89:AB:CD:EG", ""}) {
        EXPECT_EQ(ZorConvertColonHexString(bad, &first, &tail), 1u) << bad;
        EXPECT_FALSE(ZorIsColonHexString(bad)) << bad;
    }
    EXPECT_EQ(ZorConvertColonHexString(nullptr, &first, &tail), 1u);
    EXPECT_EQ(ZorConvertColonHexString("01:23:45:67:89:AB:CD:EF", nullptr, &tail), 1u);
}
