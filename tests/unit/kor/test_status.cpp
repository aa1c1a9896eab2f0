// The status registry: word layout, the built-in vocabulary and run-time registration.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "kor_status.h"

namespace {

// Keeps the process-wide registry as it was, so that tests that register words (or fill the
// registry up) leave nothing behind for the next test in this process.
class StatusRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = KOR_STATUS_REGISTRY; }
    void TearDown() override { KOR_STATUS_REGISTRY = saved_; }

    static uint32_t usedEntries() {
        uint32_t used = 0;
        for (const KOR_STATUS_ENTRY& entry : KOR_STATUS_REGISTRY) {
            used += entry.Used;
        }
        return used;
    }

private:
    std::array<KOR_STATUS_ENTRY, KOR_STATUS_REGISTRY_SIZE> saved_{};
};

TEST_F(StatusRegistryTest, BuiltInVocabularyIsOneRunOfRowsInFacilityOrder) {
    // 187 access-layer rows, then 86 of the adapter list, then 17 of the console library.
    uint32_t perFacility[16] = {};
    uint32_t lastFacility = 0;
    for (uint32_t i = 0; i < KOR_STATUS_REGISTRY_SIZE; ++i) {
        const KOR_STATUS_ENTRY& entry = KOR_STATUS_REGISTRY[i];
        if (i >= KOR_STATUS_BUILTIN_COUNT) {
            EXPECT_EQ(entry.Used, 0) << i;
            EXPECT_EQ(entry.Status, 0u) << i;
            continue;
        }
        ASSERT_EQ(entry.Used, 1) << i;
        ASSERT_NE(entry.Text, nullptr) << i;
        EXPECT_GT(strlen(entry.Text), 0u) << i;
        EXPECT_EQ(entry.Status & 0x3FF00000u, KOR_STATUS_FIXED_BITS) << std::hex << entry.Status;
        const uint32_t facility = (entry.Status >> 16) & 0xF;
        EXPECT_GE(facility, lastFacility) << std::hex << entry.Status;
        lastFacility = facility;
        perFacility[facility]++;
    }
    EXPECT_EQ(perFacility[KOR_FACILITY_ACCESS_LAYER], 187u);
    EXPECT_EQ(perFacility[KOR_FACILITY_ADAPTER_LIST], 86u);
    EXPECT_EQ(perFacility[KOR_FACILITY_CONSOLE], 17u);
    EXPECT_EQ(KOR_STATUS_REGISTRY[0].Status, 0xC86A0002u);
    EXPECT_EQ(KOR_STATUS_REGISTRY[KOR_STATUS_BUILTIN_COUNT - 1].Status, 0x486C2000u);
}

TEST_F(StatusRegistryTest, DescriptionsOfBuiltInAndSpecialWords) {
    struct Case {
        KOR_STATUS status;
        const char* text;  // nullptr: no text
    };
    const Case cases[] = {
        {0, "Success"},
        {1, "A parameter was invalid"},
        {0xC86A0002, "Not enough space"},
        {0xC86A0003, "Not Implemented"},
        {0xC86A2014, "Resource is unavailable"},
        {0xC86A8010, "Debug Stack Space Is Full"},
        // Listed twice with two texts; the one kept.
        {0xC86B6012, "Correlation analysis invalid speed or duplex"},
        {0xC86B6013, "Header Type Invalid"},
        // A severity-0 word has its own entry; the severity-3 word next to it has none.
        {0x086A200E, "Flash ID is unknown"},
        {0xC86A200E, nullptr},
        {0x886A205C, "Mac address read from alternate RAM is invalid"},
        {0x486B7001, "Responder was not found"},
        {0xC86A1036, "Input file size is incorrect"},
        {0x486C2000, "PIM user exit"},
        {0xC86E0005, nullptr},
        {0x00000002, nullptr},
        {0xFFFFFFFF, nullptr},
    };
    for (const Case& c : cases) {
        const char* text = KorGetStatusCodeDescription(c.status);
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr) << std::hex << c.status;
            EXPECT_STREQ(KorGetStatusCodeText(c.status), KOR_STATUS_UNKNOWN_TEXT) << std::hex << c.status;
        } else {
            EXPECT_STREQ(text, c.text) << std::hex << c.status;
            EXPECT_STREQ(KorGetStatusCodeText(c.status), c.text) << std::hex << c.status;
        }
    }
}

TEST_F(StatusRegistryTest, MakeBuildsTheWordFromItsParts) {
    struct Case {
        uint32_t severity, facility, code;
        KOR_STATUS word;
    };
    const Case cases[] = {
        {0, 0xA, 0, 0},  // severity and code 0: success whatever the facility
        {0, 0xE, 0, 0},
        {3, 0xA, 0x0003, 0xC86A0003},
        {0, 0xA, 0x200E, 0x086A200E},
        {2, 0xA, 0x205C, 0x886A205C},
        {1, 0xC, 0x2000, 0x486C2000},
        {3, 0xE, 0x0005, 0xC86E0005},
        {0, 0xE, 0x0001, 0x086E0001},
        {3, 0, 0, 0xC8600000},  // severity alone is a word
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KorMakeStatusCode(c.severity, c.facility, c.code, "x"), c.word)
            << c.severity << " " << c.facility << " " << c.code;
    }
}

TEST_F(StatusRegistryTest, FirstRegistrationOfANewWordSticksAtTheFirstFreeEntry) {
    const uint32_t before = usedEntries();
    EXPECT_EQ(KorMakeStatusCode(0, 0xA, 0, "never stored"), 0u);
    EXPECT_EQ(usedEntries(), before);

    static const char badParameter[] = "Bad parameter";
    EXPECT_EQ(KorGetStatusCodeDescription(0xC86E0005), nullptr);
    EXPECT_EQ(KorMakeStatusCode(3, 0xE, 5, badParameter), 0xC86E0005u);
    EXPECT_EQ(usedEntries(), before + 1);
    EXPECT_EQ(KOR_STATUS_REGISTRY[before].Status, 0xC86E0005u);
    // The registry keeps the pointer, it does not copy the text.
    EXPECT_EQ(KorGetStatusCodeDescription(0xC86E0005), badParameter);

    // Later texts for the same word, and built-in words, change nothing.
    EXPECT_EQ(KorMakeStatusCode(3, 0xE, 5, "Another text"), 0xC86E0005u);
    EXPECT_EQ(KorMakeStatusCode(3, 0xA, 3, "Replaced?"), 0xC86A0003u);
    EXPECT_EQ(usedEntries(), before + 1);
    EXPECT_STREQ(KorGetStatusCodeDescription(0xC86E0005), "Bad parameter");
    EXPECT_STREQ(KorGetStatusCodeDescription(0xC86A0003), "Not Implemented");
}

TEST_F(StatusRegistryTest, AFullRegistryStillGivesTheWordButNoText) {
    static std::set<std::string> texts;  // texts must outlive the registrations
    const uint32_t free = KOR_STATUS_REGISTRY_SIZE - usedEntries();
    ASSERT_GT(free, 0u);
    // Image-library words with codes no built-in or library vocabulary uses.
    for (uint32_t i = 0; i < free; ++i) {
        const char* text = texts.insert("image status " + std::to_string(i)).first->c_str();
        const KOR_STATUS word = KorMakeStatusCode(3, 0xE, 0x8000 + i, text);
        ASSERT_STREQ(KorGetStatusCodeDescription(word), text) << i;
    }
    EXPECT_EQ(usedEntries(), KOR_STATUS_REGISTRY_SIZE);
    EXPECT_STREQ(KorGetStatusCodeDescription(0xC86E8000), "image status 0");
    EXPECT_STREQ(KorGetStatusCodeDescription(0xC86E8000 + free - 1),
                 ("image status " + std::to_string(free - 1)).c_str());

    EXPECT_EQ(KorMakeStatusCode(3, 0xE, 0x7FFF, "no room"), 0xC86E7FFFu);
    EXPECT_EQ(KorGetStatusCodeDescription(0xC86E7FFF), nullptr);
    EXPECT_STREQ(KorGetStatusCodeText(0xC86E7FFF), KOR_STATUS_UNKNOWN_TEXT);
    // Built-in words still answer.
    EXPECT_STREQ(KorGetStatusCodeDescription(0x486C2000), "PIM user exit");
}

// Eight hexadecimal digits of a word of facility 0xA, 0xB or 0xC ("C86A2F07"), not followed by
// a ninth digit.
bool IsStatusWord(const std::string& digits) {
    for (size_t i = 0; i < 8; ++i) {
        if (isxdigit((unsigned char)digits[i]) == 0) {
            return false;
        }
    }
    const char facility = (char)toupper((unsigned char)digits[3]);
    return digits[1] == '8' && digits[2] == '6' && facility >= 'A' && facility <= 'C' &&
           (digits.size() == 8 || isxdigit((unsigned char)digits[8]) == 0);
}

// Every status word of the access layer, the adapter list and the console library that the
// product's sources name, whether the registry's vocabulary holds it or not, has a text a
// message can show; so does every word of a failed flash module (the word of the range ORed
// with a module id).
TEST_F(StatusRegistryTest, EveryStatusWordTheProductNamesHasADescription) {
    namespace fs = std::filesystem;
    // The data folder is tests/unit/kor/data: the tree's root is four levels up.
    const fs::path root = fs::path(LUMORA_TEST_DATA_DIR).parent_path().parent_path().parent_path().parent_path();
    std::set<KOR_STATUS> words;
    for (const char* folder : {"src", "adapters", "updatelib", "lumora", "orva"}) {
        ASSERT_TRUE(fs::is_directory(root / folder)) << root / folder;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) {
                continue;
            }
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            for (size_t at = source.find("0x"); at != std::string::npos; at = source.find("0x", at + 2)) {
                const std::string digits = source.substr(at + 2, 9);
                if (digits.size() >= 8 && IsStatusWord(digits)) {
                    words.insert((KOR_STATUS)std::stoul(digits.substr(0, 8), nullptr, 16));
                }
            }
        }
    }
    // The vocabulary alone is more than this: the sources were read.
    ASSERT_GT(words.size(), 200u);
    for (KOR_STATUS status : words) {
        const char* text = KorGetStatusCodeDescription(status);
        EXPECT_TRUE(text != nullptr && text[0] != '\0') << std::hex << status;
    }
    for (uint32_t module = 0; module <= KOR_FLASH_MODULE_ID_MASK; ++module) {
        const char* text = KorGetStatusCodeDescription(KOR_FLASH_MODULE_UPDATE_FAILED | module);
        ASSERT_NE(text, nullptr) << std::hex << module;
        EXPECT_STRNE(KorGetStatusCodeText(KOR_FLASH_MODULE_UPDATE_FAILED | module), KOR_STATUS_UNKNOWN_TEXT);
    }
    // The registered neighbour of the range keeps its own text; words next to the range have none.
    EXPECT_STREQ(KorGetStatusCodeDescription(0xC86A2FFF), "NVM Image/Module update failed.");
    EXPECT_STREQ(KorGetStatusCodeDescription(0xC86A2F07), KOR_FLASH_MODULE_UPDATE_FAILED_TEXT);
    EXPECT_EQ(KorGetStatusCodeDescription(0xC86A2E07), nullptr);
    EXPECT_EQ(KorGetStatusCodeDescription(0x886A2F07), nullptr);
}

}  // namespace
