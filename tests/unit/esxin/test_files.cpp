/*
 * Checks the stream helpers and the environment lookup against real files in temporary folders and
 * real environment variables. The stream tests open through KorOpenFile, scan or write, and close
 * through KorCloseFile, while refusals are expected as a null stream or a zero count. The
 * null-close test also changes the process-wide host root and debug mask, which it must put back
 * before later tests run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "kor_debug.h"
#include "kor_os.h"
#include "seam/host_paths.h"
#include "support.h"

namespace {

using lumora_test::ScopedEnv;
using lumora_test::TempDir;

TEST(OpenFile, RefusesDirectoriesAndPathsThatCannotBeExamined) {
    TempDir dir;
    std::string file = dir.write("plain.txt", "x");
    std::filesystem::create_directory(dir.path() / "sub");
    struct Case {
        std::string path;
        const char* mode;
    };
    // Plain fopen on Linux can open a directory with "r", so the first row needs a check of its
    // own in KorOpenFile. With file + "/below" the lookup fails because a parent is no folder, so
    // even "w" cannot create it.
    const Case cases[] = {
        {dir.str(), "r"},
        {(dir.path() / "sub").string(), "a+"},
        {(dir.path() / "sub/").string(), "w"},
        {file + "/below", "w"},  // a regular file used as a folder
        {(dir.path() / "missing.txt").string(), "r"},
    };
    for (const Case& c : cases) {
        FILE* stream = KorOpenFile(c.path.c_str(), c.mode);
        EXPECT_EQ(stream, nullptr) << c.path << " " << c.mode;
        if (stream != nullptr) {
            fclose(stream);
        }
    }
    EXPECT_EQ(KorOpenFile(nullptr, "r"), nullptr);
    EXPECT_EQ(KorOpenFile(file.c_str(), nullptr), nullptr);
    // The refused read must not have created the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.txt"));
}

TEST(OpenFile, OpensFilesAndCreatesMissingOnesForAppend) {
    TempDir dir;
    std::string created = (dir.path() / "new.log").string();
    FILE* stream = KorOpenFile(created.c_str(), "a");
    ASSERT_NE(stream, nullptr);
    fputs("line\n", stream);
    EXPECT_EQ(KorCloseFile(stream), 0);
    // Read only after the close, since the text may stay in the stream's buffer until then.
    EXPECT_EQ(lumora_test::readFile(created), "line\n");

    // A symbolic link to a file is opened like the file.
    std::filesystem::create_symlink(created, dir.path() / "link.log");
    stream = KorOpenFile((dir.path() / "link.log").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    char text[8] = {};
    EXPECT_EQ(KorScanFormattedFile(stream, "%7s", text), 1);
    EXPECT_STREQ(text, "line");
    EXPECT_EQ(KorCloseFile(stream), 0);
}

TEST(ScanFormattedFile, ConvertsFieldsAndAnswersZeroForMissingArguments) {
    TempDir dir;
    std::string path = dir.write("values.txt", "0x10 25 tail");
    FILE* stream = KorOpenFile(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    int a = 0;
    unsigned int b = 0;
    // %i takes the base from the prefix, so 0x10 gives 16; %X reads 25 as hexadecimal, giving 37.
    EXPECT_EQ(KorScanFormattedFile(stream, "%i %X", &a, &b), 2);
    EXPECT_EQ(a, 16);
    EXPECT_EQ(b, 0x25u);
    const char* noFormat = nullptr;
    // A missing format or stream counts as zero conversions, not as EOF.
    EXPECT_EQ(KorScanFormattedFile(stream, noFormat, &a), 0);
    EXPECT_EQ(KorScanFormattedFile(nullptr, "%d", &a), 0);
    EXPECT_EQ(KorCloseFile(stream), 0);
}

TEST(CloseFile, NullStreamIsLoggedAndGivesZero) {
    TempDir host;
    std::filesystem::create_directories(host.path() / "var/log");
    std::string savedRoot = KorSeamHostRoot();
    uint32_t savedMask = KorGetDebugPrintMask();
    KorSeamSetHostRoot(host.str().c_str());
    _KorOsSpecSetSyslogDestination(false);
    // Root, destination and reset all come before the close that logs, because the message is
    // looked for below the temporary root.
    _KorOsSpecResetDebugPrintFile();
    KorSetDebugPrintMask(0x4000);

    EXPECT_EQ(KorCloseFile(nullptr), 0);

    KorSetDebugPrintMask(savedMask);
    _KorOsSpecResetDebugPrintFile();
    KorSeamSetHostRoot(savedRoot.empty() ? "/" : savedRoot.c_str());
    std::string log = lumora_test::readFile((host.path() / "var/log/kztesxin.log").string());
    EXPECT_NE(log.find("There was an attempt to close NULL Stream\n"), std::string::npos) << log;
}

TEST(GetEnvironmentVariable, CopiesOnlyValuesShorterThanTheBuffer) {
    struct Case {
        const char* name;
        size_t valueLength;
        size_t bufferSize;
        bool copied;
    };
    // The terminator needs room too: 20 characters take 21 bytes and are not copied into 20, while
    // 19 just fit.
    const Case cases[] = {
        {"long value", 25, 20, false},
        {"exactly the buffer size", 20, 20, false},
        {"one shorter than the buffer", 19, 20, true},
        {"short value", 3, 20, true},
    };
    for (const Case& c : cases) {
        std::string value(c.valueLength, 'v');
        ScopedEnv env("LUMORA_TEST_OSBASE_VALUE", value);
        // Larger than the size passed in, so a copy of the 25-character value that ignored the
        // limit would stay inside the array and overwrite the '#' marks.
        char buffer[32];
        memset(buffer, '#', sizeof(buffer));
        const char* result = KorGetEnvironmentVariable("LUMORA_TEST_OSBASE_VALUE", buffer, c.bufferSize);
        // Stops here on null, since building a std::string from it is undefined.
        ASSERT_NE(result, nullptr) << c.name;
        EXPECT_EQ(std::string(result), value) << c.name;
        if (c.copied) {
            EXPECT_EQ(std::string(buffer), value) << c.name;
        } else {
            EXPECT_EQ(buffer[0], '#') << c.name;
            EXPECT_EQ(buffer[c.bufferSize - 1], '#') << c.name;
        }
    }
}

TEST(GetEnvironmentVariable, UnsetVariableAndNoBuffer) {
    ScopedEnv unset("LUMORA_TEST_OSBASE_UNSET", std::nullopt);
    char buffer[8] = "keep";
    EXPECT_EQ(KorGetEnvironmentVariable("LUMORA_TEST_OSBASE_UNSET", buffer, sizeof(buffer)), nullptr);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(KorGetEnvironmentVariable(nullptr, buffer, sizeof(buffer)), nullptr);

    ScopedEnv set("LUMORA_TEST_OSBASE_SET", "abc");
    // Without a buffer the value is still available through the returned pointer.
    const char* value = KorGetEnvironmentVariable("LUMORA_TEST_OSBASE_SET", nullptr, 0);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "abc");
}

}  // namespace
