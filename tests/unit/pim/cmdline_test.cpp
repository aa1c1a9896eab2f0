// The command-line parser: tokens, separators, quotes, prefixes, value types, ranges,
// repeats, conflicts, list options, the table check and the parse-error record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pim.h"

namespace {

constexpr uint32_t NONE = PIM_PARSE_NO_INDEX;

enum Row : uint32_t { A, C, O, N, H, P, X, R, K, V, U, I, ROWS };

// A fresh table per parse: the parser writes its results into the rows.
struct Table {
    PIM_COMMAND_PARSE_OPTION keywords[3] = {
        {"one", PIM_OPTION_SWITCH, 0, 0, 0, 0, nullptr, nullptr},
        {"two", PIM_OPTION_SWITCH, 0, 0, 0, 0, nullptr, nullptr},
        {"END", PIM_OPTION_END, 0, 0, 0, 0, nullptr, nullptr},
    };
    PIM_COMMAND_PARSE_OPTION values[4] = {
        {"dec", PIM_OPTION_LIST_DECIMAL, 0, 0, 100, 0, nullptr, nullptr},
        {"hex", PIM_OPTION_LIST_HEX, 0, 0, 0, 0, nullptr, nullptr},
        {"str", PIM_OPTION_LIST_STRING, 0, 0, 0, 0, nullptr, nullptr},
        {"END", PIM_OPTION_END, 0, 0, 0, 0, nullptr, nullptr},
    };
    PIM_COMMAND_PARSE_OPTION rows[ROWS + 1] = {
        {"a", PIM_OPTION_SWITCH, 0, 0, 0, 0, nullptr, nullptr},
        {"c", PIM_OPTION_STRING, 0, 0, 0, 0, nullptr, nullptr},
        {"o", PIM_OPTION_OPTIONAL_STRING, 0, 0, 0, 0, nullptr, nullptr},
        {"n", PIM_OPTION_NUMBER, 0, 0, 0, 0, nullptr, nullptr},
        {"h", PIM_OPTION_HEX, 0, 0, 0, 0, nullptr, nullptr},
        {"p", PIM_OPTION_NUMBER_PREFIXED_HEX, 0, 0, 0, 0, nullptr, nullptr},
        {"x", PIM_OPTION_PREFIXED_HEX, 0, 0, 0, 0, nullptr, nullptr},
        {"r", PIM_OPTION_NUMBER, 0, 5, 10, 0, nullptr, nullptr},
        {"k", PIM_OPTION_KEYWORD_LIST, 0, 0, 1, 0, keywords, nullptr},
        {"v", PIM_OPTION_VALUE_LIST, 0, 1, 3, 0, values, nullptr},
        {"u", PIM_OPTION_SWITCH, 0, 0, 0, 0x3, nullptr, nullptr},
        {"Install", PIM_OPTION_SWITCH, 0, 0, 0, 0x2, nullptr, "u || a"},
        {"END", PIM_OPTION_END, 0, 0, 0, 0, nullptr, nullptr},
    };
};

struct Outcome {
    KOR_STATUS status;
    uint32_t first;
    uint32_t second;
    std::string token;  // "<none>" when the record holds no token
};

Outcome Parse(PIM_COMMAND_PARSE_OPTION* table, std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        storage.emplace_back(arg.begin(), arg.end());
        storage.back().push_back('\0');
    }
    for (auto& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    Outcome out{};
    out.status = PimParseCommandLine((int)args.size(), argv.data(), table);
    const char* token = nullptr;
    PimGetCommandLineParseError(&out.first, &out.second, &token);
    out.token = token ? token : "<none>";
    return out;
}

const char* StringValue(const PIM_COMMAND_PARSE_OPTION& row) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(row.Value));
}

TEST(PimCommandLine, ProgramNameOnlyLeavesEveryRowUntouched) {
    Table t;
    Outcome out = Parse(t.rows, {});
    EXPECT_EQ(out.status, KOR_SUCCESS);
    EXPECT_EQ(out.first, NONE);
    EXPECT_EQ(out.token, "<none>");
    for (uint32_t r = 0; r < ROWS; r++) {
        EXPECT_EQ(t.rows[r].Status, 0) << r;
    }
    EXPECT_EQ(t.rows[R].Value, 10u);
}

TEST(PimCommandLine, StringValueSpellingsAllGiveTheSameResult) {
    const std::vector<std::vector<std::string>> spellings = {
        {"-c=file"}, {"-c,file"}, {"-c", "file"}, {"/C", "file"}, {"-c", "=", "file"}, {"-c", "=file"},
    };
    for (const auto& args : spellings) {
        Table t;
        Outcome out = Parse(t.rows, args);
        ASSERT_EQ(out.status, KOR_SUCCESS) << args[0];
        EXPECT_EQ(t.rows[C].Status, 1);
        EXPECT_STREQ(StringValue(t.rows[C]), "file") << args[0];
    }
}

// Failures with the exact status and error record.
TEST(PimCommandLine, FailuresReportStatusRowsAndToken) {
    struct Case {
        std::vector<std::string> args;
        KOR_STATUS status;
        uint32_t first, second;
        const char* token;
    };
    const std::vector<Case> cases = {
        // Separators: "=" only straight after an option token.
        {{"-c==file"}, PIM_STATUS_PARSE_INVALID_OPTION, NONE, NONE, "-c"},
        {{"-c,=file"}, PIM_STATUS_PARSE_INVALID_OPTION, NONE, NONE, "-c"},
        {{"-c,", "=file"}, PIM_STATUS_PARSE_INVALID_OPTION, NONE, NONE, "-c"},
        {{"x=1"}, PIM_STATUS_PARSE_INVALID_OPTION, NONE, NONE, "x"},
        // Tokens that are no option, or name no row.
        {{"word"}, PIM_STATUS_PARSE_INVALID_OPTION, NONE, NONE, "word"},
        {{"--a"}, PIM_STATUS_PARSE_INVALID_OPTION, NONE, NONE, "--a"},
        {{"-"}, PIM_STATUS_PARSE_INVALID_OPTION, NONE, NONE, "-"},
        {{"-a", "-zz"}, PIM_STATUS_PARSE_INVALID_OPTION, NONE, NONE, "-zz"},
        // Switch followed by a word.
        {{"-a", "word"}, PIM_STATUS_PARSE_INVALID_OPTION, A, A, "word"},
        // Missing values: the option token itself is named.
        {{"-c"}, PIM_STATUS_PARSE_NO_PARAMETERS, C, C, "-c"},
        {{"-c", "/u"}, PIM_STATUS_PARSE_NO_PARAMETERS, C, C, "/u"},
        {{"-n"}, PIM_STATUS_PARSE_NO_PARAMETERS, N, N, "-n"},
        {{"-n", "-a"}, PIM_STATUS_PARSE_NO_PARAMETERS, N, N, "-a"},
        {{"-c", "f1", "f2"}, PIM_STATUS_PARSE_INVALID_OPTION, C, C, "f2"},
        // Duplicates, also in another case; the second occurrence is named.
        {{"-a", "-A"}, PIM_STATUS_PARSE_DUPLICATE, A, A, "-A"},
        {{"-c", "x", "/c", "y"}, PIM_STATUS_PARSE_DUPLICATE, C, C, "/c"},
        // Conflicts: first is the later option, second the earlier, whatever the table order.
        {{"-u", "-install"}, PIM_STATUS_PARSE_CONFLICT, I, U, "-install"},
        {{"-INSTALL", "-u"}, PIM_STATUS_PARSE_CONFLICT, U, I, "-u"},
        // Number syntax per type.
        {{"-p", "1A"}, PIM_STATUS_PARSE_INVALID_OPTION, P, P, "1A"},
        {{"-x", "26"}, PIM_STATUS_PARSE_INVALID_OPTION, X, X, "26"},
        {{"-n", "12G"}, PIM_STATUS_PARSE_INVALID_OPTION, N, N, "12G"},
        {{"-n", "5", "6"}, PIM_STATUS_PARSE_INVALID_OPTION, N, N, "6"},
        // Ranges.
        {{"-r", "4"}, PIM_STATUS_OUT_OF_RANGE, R, R, "4"},
        {{"-r", "11"}, PIM_STATUS_OUT_OF_RANGE, R, R, "11"},
        // Keyword lists.
        {{"-k", "one", "two"}, PIM_STATUS_OUT_OF_RANGE, K, K, "two"},
        {{"-k", "one", "ONE"}, PIM_STATUS_PARSE_DUPLICATE, K, K, "ONE"},
        {{"-k", "three"}, PIM_STATUS_PARSE_INVALID_OPTION, K, K, "three"},
        // Value lists.
        {{"-v", "1", "2", "s", "extra"}, PIM_STATUS_PARSE_INVALID_OPTION, V, V, "extra"},
        {{"-v", "x1"}, PIM_STATUS_PARSE_INVALID_OPTION, V, V, "x1"},
        {{"-v", "101"}, PIM_STATUS_OUT_OF_RANGE, V, V, "101"},
        {{"-v", "-a"}, PIM_STATUS_PARSE_NO_PARAMETERS, V, V, "-a"},
        {{"-v"}, PIM_STATUS_PARSE_NO_PARAMETERS, V, V, "-v"},
        // Rows before the failure keep their results.
        {{"-a", "-n", "3", "-c"}, PIM_STATUS_PARSE_NO_PARAMETERS, C, C, "-c"},
    };
    for (const Case& c : cases) {
        Table t;
        Outcome out = Parse(t.rows, c.args);
        std::string label = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(out.status, c.status) << label;
        EXPECT_EQ(out.first, c.first) << label;
        EXPECT_EQ(out.second, c.second) << label;
        EXPECT_EQ(out.token, c.token) << label;
        if (c.first != NONE && c.first < ROWS) {
            EXPECT_EQ((KOR_STATUS)t.rows[c.first].Status, c.status) << label;
        }
    }
}

TEST(PimCommandLine, RowsBeforeAFailureKeepTheirValues) {
    Table t;
    Outcome out = Parse(t.rows, {"-a", "-n", "3", "-c"});
    ASSERT_EQ(out.status, PIM_STATUS_PARSE_NO_PARAMETERS);
    EXPECT_EQ(t.rows[A].Status, 1);
    EXPECT_EQ(t.rows[N].Status, 1);
    EXPECT_EQ(t.rows[N].Value, 3u);
    EXPECT_EQ(t.rows[O].Status, 0);
}

TEST(PimCommandLine, NumberValuesByType) {
    struct Case {
        Row row;
        const char* text;
        uint64_t value;
    };
    const std::vector<Case> cases = {
        {N, "10", 10},
        {N, "1A", 26},
        {N, "0x1A", 26},
        {N, "4294967295", 0xFFFFFFFFFFFFFFFFull},
        {N, "3000000000", 0xFFFFFFFFB2D05E00ull},
        {H, "10", 16},
        {H, "0X123456789ABCDEF0", 0x123456789ABCDEull},  // the prefix counts in the 16 digits
        {H, "123456789ABCDEF0", 0x123456789ABCDEF0ull},
        {P, "26", 26},
        {P, "0x1A", 26},
        {X, "0x1a", 26},
        {R, "5", 5},
        {R, "10", 10},
    };
    for (const Case& c : cases) {
        Table t;
        Outcome out = Parse(t.rows, {std::string("-") + t.rows[c.row].Name, c.text});
        ASSERT_EQ(out.status, KOR_SUCCESS) << c.text;
        EXPECT_EQ(t.rows[c.row].Status, 1);
        EXPECT_EQ(t.rows[c.row].Value, c.value) << c.text;
    }
}

TEST(PimCommandLine, OutOfRangeKeepsTheMaximum) {
    Table t;
    ASSERT_EQ(Parse(t.rows, {"-r=11"}).status, PIM_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(t.rows[R].Value, 10u);
}

TEST(PimCommandLine, StringValuesMayLookLikeForeignOptions) {
    Table t;
    ASSERT_EQ(Parse(t.rows, {"-c", "/tmp/x", "-a"}).status, KOR_SUCCESS);
    EXPECT_STREQ(StringValue(t.rows[C]), "/tmp/x");
    EXPECT_EQ(t.rows[A].Status, 1);
}

TEST(PimCommandLine, OptionalStringAtTheEndHasNoValue) {
    Table t;
    ASSERT_EQ(Parse(t.rows, {"-a", "-o"}).status, KOR_SUCCESS);
    EXPECT_EQ(t.rows[O].Status, 1);
    EXPECT_EQ(t.rows[O].Value, 0u);

    Table t2;
    ASSERT_EQ(Parse(t2.rows, {"-o", "name", "-a"}).status, KOR_SUCCESS);
    EXPECT_STREQ(StringValue(t2.rows[O]), "name");
}

TEST(PimCommandLine, QuotesKeepSeparatorsAndStayInTheToken) {
    Table t;
    ASSERT_EQ(Parse(t.rows, {"-c", "\"b,c=d\""}).status, KOR_SUCCESS);
    EXPECT_STREQ(StringValue(t.rows[C]), "\"b,c=d\"");

    // a,"b,c" splits into a and the quoted stretch; as the values of -c the second is extra.
    Table t2;
    Outcome out = Parse(t2.rows, {"-c", "a,\"b,c\""});
    EXPECT_EQ(out.status, PIM_STATUS_PARSE_INVALID_OPTION);
    EXPECT_EQ(out.token, "\"b,c\"");
    EXPECT_STREQ(StringValue(t2.rows[C]), "a");
}

TEST(PimCommandLine, KeywordAndValueLists) {
    Table t;
    ASSERT_EQ(Parse(t.rows, {"-k", "TWO", "-v", "7,ff,name"}).status, KOR_SUCCESS);
    EXPECT_EQ(t.rows[K].Value, 1u);
    uint32_t index = 99;
    EXPECT_TRUE(PimIsCommandLineOptionSet("two", t.keywords, &index));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(PimIsCommandLineOptionSet("one", t.keywords, &index));
    EXPECT_EQ(t.rows[V].Value, 3u);
    EXPECT_EQ(t.values[0].Value, 7u);
    EXPECT_EQ(t.values[1].Value, 0xFFu);
    EXPECT_STREQ(StringValue(t.values[2]), "name");
    for (const auto& sub : t.values) {
        if (sub.Type != PIM_OPTION_END) {
            EXPECT_EQ(sub.Status, 1);
        }
    }
}

TEST(PimCommandLine, TokenLimits) {
    // 255 tokens with the program name are accepted; the 256th is refused and named, and
    // no option is read.
    std::vector<std::string> names;
    for (int i = 0; i < 255; i++) {
        names.push_back("s" + std::to_string(i));
    }
    std::vector<PIM_COMMAND_PARSE_OPTION> many;
    for (const std::string& name : names) {
        many.push_back({name.c_str(), PIM_OPTION_SWITCH, 0, 0, 0, 0, nullptr, nullptr});
    }
    many.push_back({"END", PIM_OPTION_END, 0, 0, 0, 0, nullptr, nullptr});
    std::vector<std::string> line;
    for (int i = 0; i < 254; i++) {
        line.push_back("-" + names[i]);
    }
    std::vector<PIM_COMMAND_PARSE_OPTION> table = many;
    ASSERT_EQ(Parse(table.data(), line).status, KOR_SUCCESS);
    EXPECT_EQ(table[253].Status, 1);

    line.push_back("-" + names[254]);
    table = many;
    Outcome over = Parse(table.data(), line);
    EXPECT_EQ(over.status, PIM_STATUS_PARSE_INVALID_OPTION);
    EXPECT_EQ(over.first, NONE);
    EXPECT_EQ(over.token, "-s254");
    EXPECT_EQ(table[0].Status, 0);
    const char* argument = "not reset";
    EXPECT_EQ(PimGetCommandLineTokenLimit(&argument), PIM_TOKEN_LIMIT_COUNT);
    EXPECT_EQ(argument, nullptr);

    // A token of 8,191 characters is kept whole; one more character is refused.
    Table t3;
    std::string longest(PIM_MAX_TOKEN_LENGTH, 'z');
    ASSERT_EQ(Parse(t3.rows, {"-c", longest}).status, KOR_SUCCESS);
    EXPECT_EQ(strlen(StringValue(t3.rows[C])), PIM_MAX_TOKEN_LENGTH);
    Table t4;
    Outcome tooLong = Parse(t4.rows, {"-c", longest + "z"});
    EXPECT_EQ(tooLong.status, PIM_STATUS_PARSE_INVALID_OPTION);
    EXPECT_EQ(tooLong.token, "-c");
    // The broken limit and the over-long token itself (here after a separator), which points
    // into the caller's argument, can be asked for.
    Table t5;
    std::string overLong = "-c=" + longest + "y";
    char program[] = "prog";
    char* arguments[] = {program, overLong.data(), nullptr};
    ASSERT_EQ(PimParseCommandLine(2, arguments, t5.rows), PIM_STATUS_PARSE_INVALID_OPTION);
    EXPECT_EQ(PimGetCommandLineTokenLimit(&argument), PIM_TOKEN_LIMIT_LENGTH);
    EXPECT_EQ(argument, overLong.data() + 3);
    // Any other failure, and a parse that succeeds, break no limit.
    Table t6;
    ASSERT_EQ(Parse(t6.rows, {"-nosuch"}).status, PIM_STATUS_PARSE_INVALID_OPTION);
    EXPECT_EQ(PimGetCommandLineTokenLimit(nullptr), PIM_TOKEN_LIMIT_NONE);
    Table t7;
    ASSERT_EQ(Parse(t7.rows, {"-c", longest}).status, KOR_SUCCESS);
    EXPECT_EQ(PimGetCommandLineTokenLimit(&argument), PIM_TOKEN_LIMIT_NONE);
    EXPECT_EQ(argument, nullptr);
}

TEST(PimCommandLine, TableCheckRunsBeforeAnyToken) {
    struct Case {
        const char* label;
        void (*spoil)(Table&);
        KOR_STATUS status;
        uint32_t first;
    };
    const std::vector<Case> cases = {
        {"dash in name", [](Table& t) { t.rows[O].Name = "o-x"; }, PIM_STATUS_PARSE_LIST_MALFORMED, O},
        {"empty name", [](Table& t) { t.rows[H].Name = ""; }, PIM_STATUS_PARSE_LIST_MALFORMED, H},
        {"status set", [](Table& t) { t.rows[N].Status = 1; }, PIM_STATUS_PARSE_LIST_MALFORMED, N},
        {"minimum above maximum", [](Table& t) { t.rows[R].Minimum = 11; }, PIM_STATUS_PARSE_LIST_MALFORMED, R},
        {"keyword sub-row of type 8", [](Table& t) { t.keywords[1].Type = PIM_OPTION_LIST_DECIMAL; },
         PIM_STATUS_PARSE_LIST_MALFORMED, K},
        {"value sub-row of type 1", [](Table& t) { t.values[2].Type = PIM_OPTION_SWITCH; },
         PIM_STATUS_PARSE_LIST_MALFORMED, V},
        {"list without sub-table", [](Table& t) { t.rows[K].SubTable = nullptr; }, KOR_INVALID_PARAMETER, K},
        // An unknown type marks the table bad; the check goes on and ends with the row count.
        {"unknown type", [](Table& t) { t.rows[A].Type = 13; }, PIM_STATUS_PARSE_LIST_MALFORMED, ROWS},
        {"unknown type then bad name",
         [](Table& t) {
             t.rows[A].Type = PIM_OPTION_LIST_HEX;
             t.rows[U].Name = "u/v";
         },
         PIM_STATUS_PARSE_LIST_MALFORMED, U},
        {"unknown type hides later sub-tables",
         [](Table& t) {
             t.rows[A].Type = 99;
             t.rows[K].SubTable = nullptr;
         },
         PIM_STATUS_PARSE_LIST_MALFORMED, ROWS},
    };
    for (const Case& c : cases) {
        Table t;
        c.spoil(t);
        Outcome out = Parse(t.rows, {"-n", "5"});
        EXPECT_EQ(out.status, c.status) << c.label;
        EXPECT_EQ(out.first, c.first) << c.label;
        EXPECT_EQ(out.second, NONE) << c.label;
        EXPECT_EQ(out.token, "<none>") << c.label;
        EXPECT_EQ(t.rows[N].Value, 0u) << c.label;
    }
    EXPECT_EQ(PimParseCommandLine(1, nullptr, nullptr), KOR_INVALID_PARAMETER);
}

TEST(PimCommandLine, ParsingAGivenTableAgainIsRefused) {
    Table t;
    ASSERT_EQ(Parse(t.rows, {"-a"}).status, KOR_SUCCESS);
    Outcome again = Parse(t.rows, {"-a"});
    EXPECT_EQ(again.status, PIM_STATUS_PARSE_LIST_MALFORMED);
    EXPECT_EQ(again.first, (uint32_t)A);
}

TEST(PimCommandLine, EmptyTableAcceptsOnlyTheProgramName) {
    PIM_COMMAND_PARSE_OPTION empty[] = {{"END", PIM_OPTION_END, 0, 0, 0, 0, nullptr, nullptr}};
    EXPECT_EQ(Parse(empty, {}).status, KOR_SUCCESS);
    EXPECT_EQ(Parse(empty, {"-a"}).status, PIM_STATUS_PARSE_INVALID_OPTION);
}

TEST(PimCommandLine, ErrorRecordNeedsAllThreeOutArguments) {
    Table t;
    Parse(t.rows, {"-c"});
    uint32_t first = 7, second = 7;
    PimGetCommandLineParseError(&first, &second, nullptr);
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(second, 7u);
}

TEST(PimOptionQueries, IndexAndSetAndOptionTokens) {
    Table t;
    ASSERT_EQ(Parse(t.rows, {"/install"}).status, KOR_SUCCESS);
    EXPECT_EQ(PimGetCommandLineOptionIndex("install", t.rows), (uint32_t)I);
    EXPECT_EQ(PimGetCommandLineOptionIndex("-INSTALL", t.rows), (uint32_t)I);
    EXPECT_EQ(PimGetCommandLineOptionIndex("/c", t.rows), (uint32_t)C);
    EXPECT_EQ(PimGetCommandLineOptionIndex("-", t.rows), (uint32_t)ROWS);
    EXPECT_EQ(PimGetCommandLineOptionIndex("nothing", t.rows), (uint32_t)ROWS);
    EXPECT_EQ(PimGetCommandLineOptionIndex(nullptr, t.rows), 0u);
    EXPECT_EQ(PimGetCommandLineOptionIndex("a", nullptr), 0u);

    uint32_t index = 99;
    EXPECT_TRUE(PimIsCommandLineOptionSet("-Install", t.rows, &index));
    EXPECT_EQ(index, (uint32_t)I);
    EXPECT_FALSE(PimIsCommandLineOptionSet("a", t.rows, &index));
    EXPECT_EQ(index, (uint32_t)A);
    EXPECT_FALSE(PimIsCommandLineOptionSet("zz", t.rows, &index));
    EXPECT_EQ(index, (uint32_t)ROWS);
    index = 99;
    EXPECT_FALSE(PimIsCommandLineOptionSet("a", nullptr, &index));
    EXPECT_EQ(index, 99u);
    EXPECT_FALSE(PimIsCommandLineOptionSet("a", t.rows, nullptr));
    t.rows[A].Status = 1;
    EXPECT_FALSE(PimIsCommandLineOptionSet(nullptr, t.rows, &index));

    struct Case {
        const char* token;
        bool withoutTable, withTable;
    };
    const std::vector<Case> cases = {
        {"-a", true, true},    {"/A", true, true},  {"-zz", true, false}, {"--a", false, false},
        {"-/a", false, false}, {"-", false, false}, {"a", false, false},  {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PimIsCommandLineOption(c.token, nullptr), c.withoutTable) << c.token;
        EXPECT_EQ(PimIsCommandLineOption(c.token, t.rows), c.withTable) << c.token;
    }
    EXPECT_FALSE(PimIsCommandLineOption(nullptr, nullptr));
}

}  // namespace
