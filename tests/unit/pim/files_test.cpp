// Directory handle, listings with filters, orders and patterns, wildcard matching, and
// the working-directory services.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kor_os.h"
#include "pim.h"
#include "support.h"

namespace {

using lumora_test::TempDir;

struct Listed {
    std::string name;
    uint32_t type;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> List(const std::string& path, uint32_t filter, uint32_t order,
                         std::vector<const char*> patterns = {}) {
    PIM_DIRECTORY_ENTRY* list = nullptr;
    const char* const* patternList = nullptr;
    if (!patterns.empty()) {
        patterns.push_back(nullptr);
        patternList = patterns.data();
    }
    uint32_t count = PimGetDirectoryList(path.c_str(), &list, filter, order, patternList);
    std::vector<Listed> out;
    for (uint32_t i = 0; i < count; i++) {
        out.push_back({list[i].EntryName, list[i].EntryType});
    }
    if (count == 0) {
        EXPECT_EQ(list, nullptr);
    }
    PimFreeDirectoryList(list, count);
    return out;
}

constexpr uint32_t F = PIM_ENTRY_FILE;
constexpr uint32_t D = PIM_ENTRY_DIRECTORY;

class PimDirectoryList : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("b.bin", "1");
        dir.write("A.TXT", "2");
        dir.write("c.cfg", "3");
        std::filesystem::create_directory(dir.path() / "Sub");
        std::filesystem::create_symlink(dir.path() / "Sub", dir.path() / "link");
#if defined(KOR_TRACK_ALLOCATIONS)
        before = KorGetOutstandingAllocations();
#endif
    }
    void TearDown() override {
#if defined(KOR_TRACK_ALLOCATIONS)
        EXPECT_EQ(KorGetOutstandingAllocations(), before);
#endif
    }
    TempDir dir;
    int64_t before = 0;
};

TEST_F(PimDirectoryList, FiltersAndOrders) {
    struct Case {
        uint32_t filter, order;
        std::vector<Listed> expected;
    };
    const std::vector<Case> cases = {
        {0, 0, {{".", D}, {"..", D}, {"Sub", D}, {"A.TXT", F}, {"b.bin", F}, {"c.cfg", F}, {"link", F}}},
        {0, 1, {{"A.TXT", F}, {"b.bin", F}, {"c.cfg", F}, {"link", F}, {".", D}, {"..", D}, {"Sub", D}}},
        {0, 2, {{".", D}, {"Sub", D}, {"A.TXT", F}, {"b.bin", F}, {"c.cfg", F}, {"link", F}, {"..", D}}},
        {0, 3, {{"A.TXT", F}, {"b.bin", F}, {"c.cfg", F}, {"link", F}, {".", D}, {"Sub", D}, {"..", D}}},
        {0, 4, {{".", D}, {"..", D}, {"A.TXT", F}, {"b.bin", F}, {"c.cfg", F}, {"link", F}, {"Sub", D}}},
        {1, 0, {{".", D}, {"..", D}, {"Sub", D}}},
        {2, 4, {{"A.TXT", F}, {"b.bin", F}, {"c.cfg", F}, {"link", F}}},
        {3, 2, {{"A.TXT", F}, {"b.bin", F}, {"c.cfg", F}, {"link", F}, {"..", D}}},
        {4, 0, {{".", D}, {"A.TXT", F}, {"b.bin", F}, {"c.cfg", F}, {"link", F}}},
        {5, 2, {{".", D}, {"A.TXT", F}, {"b.bin", F}, {"c.cfg", F}, {"link", F}, {"..", D}}},
        {6, 0, {}},
        {0, 5, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(List(dir.str(), c.filter, c.order), c.expected) << "filter " << c.filter << " order " << c.order;
    }
}

TEST_F(PimDirectoryList, PatternsSelectNames) {
    EXPECT_EQ(List(dir.str(), 2, 4, {"*.bin", "*.cfg"}), (std::vector<Listed>{{"b.bin", F}, {"c.cfg", F}}));
    // A negated pattern keeps everything it does not match.
    EXPECT_EQ(List(dir.str(), 2, 4, {"*.bin", "!*.txt"}),
              (std::vector<Listed>{{"b.bin", F}, {"c.cfg", F}, {"link", F}}));
    // "." and ".." of filter 5 need no pattern.
    EXPECT_EQ(List(dir.str(), 5, 4, {"*.bin"}), (std::vector<Listed>{{".", D}, {"..", D}, {"b.bin", F}}));
    EXPECT_EQ(List(dir.str(), 1, 0, {"s*"}), (std::vector<Listed>{{"Sub", D}}));
}

TEST_F(PimDirectoryList, EmptyAndMissingDirectoriesGiveNothing) {
    TempDir empty;
    EXPECT_EQ(List(empty.str(), 1, 0), (std::vector<Listed>{{".", D}, {"..", D}}));
    EXPECT_EQ(List(empty.str(), 1, 2), (std::vector<Listed>{{".", D}, {"..", D}}));
    EXPECT_TRUE(List(empty.str(), 2, 0).empty());
    EXPECT_TRUE(List(dir.str() + "/absent", 0, 0).empty());
    PIM_DIRECTORY_ENTRY* list = nullptr;
    EXPECT_EQ(PimGetDirectoryList(nullptr, &list, 0, 0, nullptr), 0u);
    EXPECT_EQ(PimGetDirectoryList(dir.str().c_str(), nullptr, 0, 0, nullptr), 0u);
}

TEST_F(PimDirectoryList, HandleWalksRewindsAndTellsTypes) {
    EXPECT_EQ(PimOpenDirectory((dir.str() + "/absent").c_str()), nullptr);
    EXPECT_EQ(PimOpenDirectory(nullptr), nullptr);

    // A trailing "/" in the path is not doubled when entry paths are built.
    PimDir* handle = PimOpenDirectory((dir.str() + "/").c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->EntryName, nullptr);
    int entries = 0;
    uint32_t subType = 0, linkType = 0;
    while (PimReadDirectory(handle) != nullptr) {
        entries++;
        if (std::string(handle->EntryName) == "Sub") {
            subType = handle->EntryType;
        }
        if (std::string(handle->EntryName) == "link") {
            linkType = handle->EntryType;
        }
    }
    EXPECT_EQ(entries, 7);
    EXPECT_EQ(subType, D);
    EXPECT_EQ(linkType, F);
    EXPECT_EQ(PimRewindDirectory(handle), 0);
    EXPECT_EQ(handle->EntryName, nullptr);
    ASSERT_NE(PimReadDirectory(handle), nullptr);
    EXPECT_EQ(PimCloseDirectory(handle), 0);
    EXPECT_EQ(PimReadDirectory(nullptr), nullptr);
}

TEST(PimWildcard, MatchTable) {
    struct Case {
        const char* name;
        const char* pattern;
        bool noCase, withCase;
    };
    const std::vector<Case> cases = {
        {"anything", "*", true, true},
        {"", "*", true, true},
        {"", "", true, true},
        {"ac", "a*c", true, true},
        {"abc", "a*c", true, true},
        {"abbc", "a*c", true, true},
        {"ab", "a*c", false, false},
        {"ac", "a?c", false, false},
        {"ab", "ab?", true, true},
        {"ab", "ab??", true, true},
        {"abcd", "ab?", false, false},
        {"FILE.BIN", "*.bin", true, false},
        {"file.bin", "*.bin", true, true},
        {"a.b.c", "*.*.*", true, true},
        {"abc", "a**c", true, true},
        {"file.txt", "!*.txt", false, false},
        {"file.bin", "!*.TXT", true, true},
        {"FILE.TXT", "!*.txt", false, true},
        {"abc", "abc", true, true},
        {"abc", "ab", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PimMatchFileName(c.name, c.pattern), c.noCase) << c.name << " ~ " << c.pattern;
        EXPECT_EQ(PimMatchFileNameCase(c.name, c.pattern), c.withCase) << c.name << " ~ " << c.pattern;
    }
    EXPECT_FALSE(PimMatchFileName(nullptr, "*"));
    EXPECT_FALSE(PimMatchFileName("a", nullptr));
}

// Keeps the test runner's working directory whatever a test does.
class PimWorkingDirectory : public ::testing::Test {
protected:
    void SetUp() override { saved = std::filesystem::current_path(); }
    void TearDown() override { std::filesystem::current_path(saved); }
    std::filesystem::path saved;
};

TEST_F(PimWorkingDirectory, ChangeCreateAndName) {
    TempDir dir;
    std::string target = dir.str() + "/made";
    EXPECT_FALSE(PimCreateDirectory(target.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_TRUE(PimCreateDirectory(target.c_str())) << "an existing directory counts as a failure";
    EXPECT_TRUE(PimCreateDirectory(nullptr));

    // The directory is usable by its owner and not writable by everyone.
    struct stat status;
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & S_IRWXU, (mode_t)S_IRWXU);
    EXPECT_EQ(status.st_mode & S_IWOTH, 0u);
    dir.write("made/inside.txt", "x");
    EXPECT_EQ(List(target, 2, 4), (std::vector<Listed>{{"inside.txt", F}}));

    std::string withBackslash = target + "\\";
    EXPECT_FALSE(PimChangeDirectory(withBackslash.data()));
    EXPECT_STREQ(withBackslash.c_str(), target.c_str());
    std::string canonical = std::filesystem::canonical(target).string();
    EXPECT_EQ(std::string(PimGetCurrentDirectory()), canonical + "/");

    std::string absent = dir.str() + "/absent";
    EXPECT_TRUE(PimChangeDirectory(absent.data()));
    EXPECT_TRUE(PimChangeDirectory(nullptr));

    char root[] = "/";
    ASSERT_FALSE(PimChangeDirectory(root));
    EXPECT_STREQ(PimGetCurrentDirectory(), "/");
}

}  // namespace
