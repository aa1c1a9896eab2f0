// The 40-gigabit link modes over NVM words held in memory: the parse of the metadata and of
// the feature configuration over bad pointers, lengths and versions, the clean-up of the names,
// the current mode and its equivalents, the revision rule and the set sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kor_os.h"
#include "families/selk/orva_selk.h"
#include "host_fixture.h"
#include "support.h"

namespace {

constexpr uint32_t kFlashWords = 0x4000;
constexpr uint32_t kFcp = 0x200;   // feature configuration
constexpr uint32_t kMp = 0x300;    // metadata
constexpr uint32_t kIfp = 0x400;   // immediate fields
constexpr uint32_t kSfo = 0x10;    // super-features, from the metadata
constexpr uint32_t kIfo = 0x40;    // immediate-fields module, from the metadata
constexpr uint32_t kOao = 0x50;    // options of the QSFP super-feature, from the metadata
constexpr uint32_t kNames = 0x80;  // the names, from the metadata
constexpr uint32_t kQsfpEntry = kMp + kSfo + 1 + ORVA_SELK_SUPER_FEATURE_WORDS;  // the second super-feature

// An NVM in memory with the access the parse and the set use; it records what is written.
struct MemoryNvm {
    std::vector<uint16_t> words = std::vector<uint16_t>(kFlashWords, 0);
    KOR_STATUS flashSizeAnswer = 0;
    int32_t failReadAt = -1;  // a word whose read fails
    KOR_STATUS acquireAnswer = 0;
    KOR_STATUS releaseAnswer = 0;
    std::vector<KOR_STATUS> writeAnswers;  // in turn; 0 after the last
    std::vector<KOR_STATUS> checksumAnswers;
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> records;

    void putName(uint32_t at, const std::string& text) {
        const uint32_t length = (uint32_t)(text.size() + 1) / 2;
        words[at] = (uint16_t)length;
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t low = (uint8_t)text[2 * i];
            const uint8_t high = 2 * i + 1 < text.size() ? (uint8_t)text[2 * i + 1] : 0;
            words[at + 1 + i] = (uint16_t)(low | high << 8);
        }
    }
    // A metadata with two super-features (the second QSFP) and the given modes.
    void layout(const std::vector<std::pair<uint16_t, std::string>>& modes, uint16_t current) {
        words[ORVA_SELK_NVM_STRUCTURE_WORD] = 0x3000;
        words[ORVA_SELK_FEATURE_CONFIG_POINTER] = kFcp;
        words[ORVA_SELK_METADATA_POINTER] = kMp;
        words[ORVA_SELK_IMMEDIATE_FIELDS_POINTER] = kIfp;
        words[kFcp] = 6;  // the words of three records
        const uint16_t features[] = {0x0001, 5, ORVA_SELK_QSFP_FEATURE_ID, current, 0x0002, 7};
        std::copy(std::begin(features), std::end(features), words.begin() + kFcp + 1);
        words[kMp + 1] = kSfo;
        words[kMp + 2] = kIfo;
        words[kMp + 4] = 2;
        words[kMp + kSfo] = 2;
        words[kMp + kSfo + 1] = 0x1234;
        words[kQsfpEntry] = ORVA_SELK_QSFP_FEATURE_ID;
        words[kQsfpEntry + 3] = (uint16_t)modes.size();
        words[kQsfpEntry + 5] = kOao;
        words[kMp + kIfo] = 1;
        uint32_t name = kNames;
        for (uint32_t j = 0; j < modes.size(); ++j) {
            words[kMp + kOao + 3 * j] = modes[j].first;
            words[kMp + kOao + 3 * j + 1] = (uint16_t)name;
            putName(kMp + name, modes[j].second);
            name += 1 + (uint32_t)(modes[j].second.size() + 1) / 2;
        }
    }
    uint16_t current() const { return words[kFcp + 4]; }

    static MemoryNvm& Of(void* context) { return *static_cast<MemoryNvm*>(context); }
    static KOR_STATUS FlashSize(void* c, uint32_t* bytes) {
        *bytes = 2 * (uint32_t)Of(c).words.size();
        return Of(c).flashSizeAnswer;
    }
    static KOR_STATUS Read(void* c, uint32_t index, uint16_t* value) {
        MemoryNvm& m = Of(c);
        if (index >= m.words.size() || (int64_t)index == m.failReadAt) {
            return 0xC86A2000;
        }
        *value = m.words[index];
        return 0;
    }
    static KOR_STATUS Acquire(void* c) {
        Of(c).calls.push_back("acquire");
        return Of(c).acquireAnswer;
    }
    static KOR_STATUS Release(void* c) {
        Of(c).calls.push_back("release");
        return Of(c).releaseAnswer;
    }
    static KOR_STATUS Write(void* c, const void* record, uint16_t size, uint16_t count) {
        MemoryNvm& m = Of(c);
        m.calls.push_back("write");
        const auto* bytes = static_cast<const uint8_t*>(record);
        m.records.emplace_back(bytes, bytes + size);
        const KOR_STATUS answer = m.writeAnswers.empty() ? 0 : m.writeAnswers.front();
        if (!m.writeAnswers.empty()) {
            m.writeAnswers.erase(m.writeAnswers.begin());
        }
        if (answer == 0 && size == 6 && count == 1) {
            m.words[kFcp + 4] = (uint16_t)(bytes[4] | bytes[5] << 8);
        }
        return answer;
    }
    static KOR_STATUS Checksum(void* c) {
        MemoryNvm& m = Of(c);
        m.calls.push_back("checksum");
        const KOR_STATUS answer = m.checksumAnswers.empty() ? 0 : m.checksumAnswers.front();
        if (!m.checksumAnswers.empty()) {
            m.checksumAnswers.erase(m.checksumAnswers.begin());
        }
        return answer;
    }
    static constexpr ORVA_SELK_NVM_OPS kOps = {FlashSize, Read, Acquire, Release, Write, Checksum};
    ORVA_SELK_NVM nvm() { return ORVA_SELK_NVM{&kOps, this}; }
};

const std::vector<std::pair<uint16_t, std::string>> kModes = {
    {0x6403, "1x40"}, {0x0203, "2x40"}, {0x0404, "4x10 (breakout)"}, {0x0505, "2x2x10"}};

// On a host of virtual time (the set's wait costs nothing), with no adapters.
class SelkLinkModes : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartOs({{"functions", nlohmann::json::array()}}));
        memory.layout(kModes, 0x0103);
    }
    void TearDown() override {
        _OrvaSelkFreeLinkModes(&options);
        SimulatedHostTest::TearDown();
    }
    ORVA_STATUS Parse() {
        const ORVA_SELK_NVM nvm = memory.nvm();
        return _OrvaSelkParseNvm(&nvm, &options);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < options.OptionCount; ++i) {
            names.emplace_back(options.Options[i].Name);
        }
        return names;
    }
    MemoryNvm memory;
    ORVA_SELK_OPTIONS options{};
};

TEST_F(SelkLinkModes, TheMetadataGivesTheModesAndTheFeatureConfigurationTheCurrentOne) {
    ASSERT_EQ(Parse(), ORVA_SUCCESS);
    ASSERT_EQ(options.OptionCount, 4u);
    const std::vector<std::string> names = {"1x40", "2x40", "4x10", "2x2x10"};
    EXPECT_EQ(Names(), names);
    EXPECT_EQ(options.Options[2].Value, 0x0404u);
    EXPECT_EQ(options.Options[2].NameLength, 8u);
    EXPECT_EQ(options.CurrentLinkMode, 0x0103u);
    EXPECT_EQ(options.CurrentLinkModeIndex, 1u);
    const ORVA_LINK_MODE* current = _OrvaSelkFindCurrentLinkMode(&options);
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(current->Name, "1x40") << "0x0103 is shown as its equivalent 0x6403";
    // A second parse replaces the first list.
    ASSERT_EQ(Parse(), ORVA_SUCCESS);
    EXPECT_EQ(options.OptionCount, 4u);
}

TEST_F(SelkLinkModes, PointerWordsConvert) {
    struct Case {
        uint16_t word;
        uint32_t index;
    };
    for (const Case& c : {Case{0x0123, 0x123}, Case{0x7FFF, 0x7FFF}, Case{0xFFFF, 0xFFFF}, Case{0x8000, 0},
                          Case{0x8001, 0x800}, Case{0xFFFE, 0x7FFE * 2048u}}) {
        EXPECT_EQ(_OrvaSelkConvertPointer(c.word), c.index) << std::hex << c.word;
    }
}

TEST_F(SelkLinkModes, StructureVersions) {
    struct Case {
        uint16_t version;
        ORVA_STATUS status;
    };
    for (const Case& c :
         {Case{0x0000, 4}, Case{0x0FFF, 4}, Case{0x1000, 7}, Case{0x2FFF, 7}, Case{0x3000, 0}, Case{0x4002, 0}}) {
        memory.words[ORVA_SELK_NVM_STRUCTURE_WORD] = c.version;
        EXPECT_EQ(_OrvaSelkIsNvmStructureVersionValid(c.version), c.status) << std::hex << c.version;
        EXPECT_EQ(Parse(), c.status) << std::hex << c.version;
        EXPECT_EQ(options.Options == nullptr, c.status != 0);
    }
}

TEST_F(SelkLinkModes, UnusablePointersLengthsAndCountsAreABadImage) {
    struct Case {
        const char* name;
        uint32_t word;
        uint16_t value;
    };
    const Case cases[] = {
        {"feature configuration pointer 0", ORVA_SELK_FEATURE_CONFIG_POINTER, 0},
        {"metadata pointer all ones", ORVA_SELK_METADATA_POINTER, 0xFFFF},
        {"metadata pointer 0x7FFF", ORVA_SELK_METADATA_POINTER, 0x7FFF},
        {"metadata pointer past the flash", ORVA_SELK_METADATA_POINTER, 0x8010},
        {"immediate fields pointer past the flash", ORVA_SELK_IMMEDIATE_FIELDS_POINTER, kFlashWords},
        {"feature configuration length", kFcp, kFlashWords},
        {"super-feature offset", kMp + 1, 0x7FFF},
        {"immediate-fields offset", kMp + 2, (uint16_t)(kFlashWords - kMp)},
        {"number of features", kMp + 4, 0xFFFF},
        {"number of super-features", kMp + kSfo, kFlashWords},
        {"immediate-fields length", kMp + kIfo, kFlashWords + 1},
        {"no QSFP super-feature", kQsfpEntry, 0xFFF2},
        {"options array past the flash", kQsfpEntry + 5, (uint16_t)(kFlashWords - kMp)},
        {"option count", kQsfpEntry + 3, 0xFFFF},
        {"name past the flash", kMp + kOao + 1, (uint16_t)(kFlashWords - kMp)},
        {"name running past the flash", kMp + kNames, 0x7F00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryNvm bad;
        bad.layout(kModes, 0x0103);
        bad.words[c.word] = c.value;
        const ORVA_SELK_NVM nvm = bad.nvm();
        EXPECT_EQ(_OrvaSelkParseNvm(&nvm, &options), ORVA_INVALID_IMAGE);
        EXPECT_EQ(options.Options, nullptr);
        EXPECT_EQ(options.OptionCount, 0u);
    }
}

TEST_F(SelkLinkModes, FailedReadsAndAMissingFeatureEntry) {
    memory.failReadAt = (int32_t)(kMp + kNames + 1);
    EXPECT_EQ(Parse(), ORVA_ADAPTER_ACCESS_FAILED);
    memory.failReadAt = (int32_t)(kFcp + 3);
    EXPECT_EQ(Parse(), ORVA_ADAPTER_ACCESS_FAILED) << "the feature configuration's read";
    memory.failReadAt = -1;
    memory.flashSizeAnswer = 0xC86A2000;
    EXPECT_EQ(Parse(), ORVA_ADAPTER_ACCESS_FAILED);
    memory.flashSizeAnswer = 0;

    memory.words[kFcp + 3] = 0x0003;  // no 0xFFF1 entry
    EXPECT_EQ(Parse(), ORVA_INVALID_PARAMETER);
    memory.words[kFcp] = 0;
    EXPECT_EQ(Parse(), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(options.Options, nullptr);
}

// The feature configuration's length word counts words, two a record: the 0xFFF1 record (the
// second) is in the area from a length of 4 on; with 3 its value word lies outside, so the
// area holds no such record (counted in records, the length would take it).
TEST_F(SelkLinkModes, TheFeatureConfigurationLengthCountsWords) {
    struct Case {
        uint16_t length;
        ORVA_STATUS expected;
    };
    const Case cases[] = {{6, ORVA_SUCCESS},
                          {5, ORVA_SUCCESS},
                          {4, ORVA_SUCCESS},
                          {3, ORVA_INVALID_PARAMETER},
                          {2, ORVA_INVALID_PARAMETER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        memory.words[kFcp] = c.length;
        EXPECT_EQ(Parse(), c.expected);
        if (c.expected == ORVA_SUCCESS) {
            EXPECT_EQ(options.CurrentLinkModeIndex, 1u);
            EXPECT_EQ(options.CurrentLinkMode, 0x0103u);
        }
    }
}

TEST_F(SelkLinkModes, NamesLoseTheirRemarkTrailingBlanksAndALastAllOnesCharacter) {
    struct Case {
        std::string raw;
        std::string shown;
    };
    const Case cases[] = {{"4x10G (QSFP+ breakout)", "4x10G"},
                          {"2x40\t \r", "2x40"},
                          {std::string("1x40") + "\xFF", "1x40"},
                          {"2x2x10", "2x2x10"},
                          {"(all remark)", ""}};
    std::vector<std::pair<uint16_t, std::string>> modes;
    for (uint32_t i = 0; i < 5; ++i) {
        modes.emplace_back((uint16_t)(0x100 + i), cases[i].raw);
    }
    memory.layout(modes, 0x0100);
    ASSERT_EQ(Parse(), ORVA_SUCCESS);
    ASSERT_EQ(options.OptionCount, 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(std::string(options.Options[i].Name), cases[i].shown) << i;
    }
}

TEST_F(SelkLinkModes, TheCurrentModeByValueOrItsEquivalent) {
    struct Case {
        uint16_t current;
        std::vector<uint16_t> offered;
        int found;  // index in offered, -1 none
    };
    const Case cases[] = {
        {0x0103, {0x6403, 0x0404}, 0}, {0x6403, {0x0404, 0x0103}, 1}, {0x0501, {0xF401}, 0},  {0xF401, {0x0501}, 0},
        {0x0404, {0x6403, 0x0404}, 1}, {0x0103, {0x0404}, -1},        {0x0777, {0x0404}, -1},
    };
    for (const Case& c : cases) {
        std::vector<ORVA_LINK_MODE> modes;
        for (uint16_t value : c.offered) {
            modes.push_back({value, 1, nullptr});
        }
        ORVA_SELK_OPTIONS o{};
        o.Options = modes.data();
        o.OptionCount = (uint16_t)modes.size();
        o.CurrentLinkMode = c.current;
        const ORVA_LINK_MODE* found = _OrvaSelkFindCurrentLinkMode(&o);
        EXPECT_EQ(found, c.found < 0 ? nullptr : &modes[c.found]) << std::hex << c.current;
    }
}

TEST_F(SelkLinkModes, RevisionOneAdaptersHaveNoFortyGigabitModes) {
    EXPECT_FALSE(_OrvaSelkIsModeSupportedOnRevision(1, "1x40"));
    EXPECT_FALSE(_OrvaSelkIsModeSupportedOnRevision(1, "2x40"));
    EXPECT_TRUE(_OrvaSelkIsModeSupportedOnRevision(1, "4x10"));
    EXPECT_TRUE(_OrvaSelkIsModeSupportedOnRevision(2, "1x40"));
    EXPECT_TRUE(_OrvaSelkIsModeSupportedOnRevision(0, "2x40"));
}

class SelkLinkModeSet : public SelkLinkModes {
protected:
    void SetUp() override {
        SelkLinkModes::SetUp();
        ASSERT_EQ(Parse(), ORVA_SUCCESS);
    }
    ORVA_STATUS Set(const char* name) {
        const ORVA_SELK_NVM nvm = memory.nvm();
        testing::internal::CaptureStdout();
        const ORVA_STATUS status = _OrvaSelkWriteLinkMode(&nvm, &options, name);
        printed = testing::internal::GetCapturedStdout();
        return status;
    }
    static std::vector<uint8_t> Record(uint16_t value) {
        return {0xF1, 0xFF, 0, 0, (uint8_t)(value & 0xFF), (uint8_t)(value >> 8)};
    }
    std::string printed;
};

TEST_F(SelkLinkModeSet, TheSequenceWritesTheRecordUnderOwnershipAndUpdatesTheChecksum) {
    ASSERT_EQ(Set("4X10"), ORVA_SUCCESS) << "any letter case";
    const std::vector<std::string> calls = {"acquire", "write", "checksum", "release"};
    EXPECT_EQ(memory.calls, calls);
    ASSERT_EQ(memory.records.size(), 1u);
    EXPECT_EQ(memory.records[0], Record(0x0404));
    EXPECT_EQ(options.CurrentLinkMode, 0x0404u);
    EXPECT_EQ(printed, "\nChanging the configuration...Done.\n");
}

TEST_F(SelkLinkModeSet, TheCurrentModeOrAnUnknownNameWritesNothing) {
    options.CurrentLinkMode = 0x6403;
    EXPECT_EQ(Set("1x40"), ORVA_SAME_OPTION);
    EXPECT_EQ(Set("8x5"), ORVA_OPTION_NOT_SUPPORTED);
    EXPECT_EQ(Set("4x10 (breakout)"), ORVA_OPTION_NOT_SUPPORTED) << "the name as listed";
    EXPECT_TRUE(memory.calls.empty());
    EXPECT_TRUE(printed.empty());
    const ORVA_SELK_NVM nvm = memory.nvm();
    EXPECT_EQ(_OrvaSelkWriteLinkMode(&nvm, &options, nullptr), ORVA_INVALID_PARAMETER);
}

TEST_F(SelkLinkModeSet, FailuresOfTheSequence) {
    struct Case {
        const char* name;
        KOR_STATUS acquire;
        std::vector<KOR_STATUS> writes;
        std::vector<KOR_STATUS> checksums;
        KOR_STATUS release;
        ORVA_STATUS result;
        std::vector<std::string> calls;
        std::vector<uint16_t> written;
        uint16_t finalValue;  // in the NVM
    };
    const uint16_t old = 0x0103;
    const Case cases[] = {
        {"ownership refused", 0xC86A2000, {}, {}, 0, ORVA_ADAPTER_ACCESS_FAILED, {"acquire"}, {}, old},
        {"write refused",
         0,
         {0xC86A2000},
         {},
         0,
         ORVA_OPTION_NOT_SUPPORTED,
         {"acquire", "write", "release"},
         {0x0404},
         old},
        // The checksum could not be brought up to date: the old value goes back with a checksum.
        {"checksum failed",
         0,
         {},
         {0xC86A2000},
         0,
         ORVA_ADAPTER_ACCESS_FAILED,
         {"acquire", "write", "checksum", "write", "checksum", "release"},
         {0x0404, old},
         old},
        {"release refused",
         0,
         {},
         {},
         0xC86A2000,
         ORVA_ADAPTER_ACCESS_FAILED,
         {"acquire", "write", "checksum", "release"},
         {0x0404},
         0x0404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory.calls.clear();
        memory.records.clear();
        memory.words[kFcp + 4] = old;
        options.CurrentLinkMode = old;
        memory.acquireAnswer = c.acquire;
        memory.writeAnswers = c.writes;
        memory.checksumAnswers = c.checksums;
        memory.releaseAnswer = c.release;
        EXPECT_EQ(Set("4x10"), c.result);
        EXPECT_EQ(memory.calls, c.calls);
        ASSERT_EQ(memory.records.size(), c.written.size());
        for (size_t i = 0; i < c.written.size(); ++i) {
            EXPECT_EQ(memory.records[i], Record(c.written[i])) << i;
        }
        EXPECT_EQ(memory.current(), c.finalValue);
        EXPECT_EQ(options.CurrentLinkMode, old) << "the device record keeps the mode it read";
    }
}

}  // namespace
